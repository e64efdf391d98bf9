// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>
#include <QWidget>

namespace dolab::ui {

/// A vertical segmented toggle: labelled segments stacked one above the other, each as wide as
/// the control, at most one selected. Tapping a segment selects it; tapping the selected segment
/// again leaves none selected. Up and Down move the focus between segments; Space or Enter taps
/// the focused one.
class SwitchList : public QWidget {
    Q_OBJECT
public:
    /// `selected`: the segment selected at first, or -1 for none.
    explicit SwitchList(QStringList labels, int selected = -1, QWidget* parent = nullptr);

    int count() const { return int(labels_.size()); }
    const QStringList& labels() const { return labels_; }
    /// The selected segment, or -1.
    int selected() const { return selected_; }
    QRect segmentRect(int index) const;
    /// A tap on segment `index`, as the user makes it.
    void tap(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kSegmentHeight = 44;

signals:
    /// The selection after a tap: the selected segment, or -1 when the tap cleared it.
    void toggled(int selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int segmentAt(QPoint pos) const;

    QStringList labels_;
    int selected_;
    int hovered_ = -1;
    int pressed_ = -1;
    int focused_ = 0;
};

}  // namespace dolab::ui
