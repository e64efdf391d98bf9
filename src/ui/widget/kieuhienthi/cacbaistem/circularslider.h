// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QWidget>

namespace dolab::ui {

/// A round dial from 0 to 255: an arc that starts at the lower left (135° clockwise from
/// 3 o'clock) and sweeps 270° clockwise over the top, drawn in its colour on a track of the same
/// colour at 20 % opacity, with the value as an integer in its centre. Dragging turns it; at the
/// ends the value stays put instead of jumping across the gap at the bottom. A turn is reported
/// by `turned`; the owner decides whether to keep it (`setValue`).
class CircularSlider : public QWidget {
    Q_OBJECT
public:
    explicit CircularSlider(QColor colour, QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    void setDiameter(int size);
    QSize sizeHint() const override { return {diameter_, diameter_}; }

    /// The value for a pointer at `pos` (widget coordinates), given the value before.
    static double valueAt(QPointF centre, QPointF pos, double previous, bool dragging);

signals:
    void turned(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QColor colour_;
    double value_ = 0;
    int diameter_ = 100;
};

}  // namespace dolab::ui
