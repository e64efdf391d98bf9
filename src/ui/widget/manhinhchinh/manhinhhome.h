// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "ultis/screenid.h"

class QGraphicsDropShadowEffect;

namespace dolab::ui {

namespace manhinhhome {

/// The home screen's large button: 130 px high and `width` wide, rounded (16), light blue, a
/// 42 px icon above a semi-bold 18 px label. Under the mouse pointer it grows to 105 % (180 ms,
/// easing out), its shadow rises from 4 to 8 and its background turns 88 % opaque. The growth is
/// painted, so the layout never moves.
class FunctionButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 130;
    static constexpr int kMargin = 14;  ///< room around the button for growth and shadow

    FunctionButton(QString label, QString iconName, std::function<void()> action, int width,
                   QWidget* parent = nullptr);

    QString label() const { return label_; }
    void setButtonWidth(int width);
    /// Current growth: 1.0 at rest, 1.05 under the pointer.
    double scale() const { return scale_; }
    int elevation() const;
    void click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void animateTo(double target);

    QString label_;
    QString iconName_;
    std::function<void()> action_;
    int buttonWidth_;
    double scale_ = 1.0;
    bool hovered_ = false;
    QVariantAnimation animation_;
    QGraphicsDropShadowEffect* shadow_;
};

}  // namespace manhinhhome

/// The home screen: a centred, scrollable wrap of three large buttons, 32 px apart, leading to
/// automatic reading (one pane), point-by-point reading and the oscilloscope.
class ManhinhHome : public QWidget {
    Q_OBJECT
public:
    explicit ManhinhHome(std::function<void(ScreenId)> handleBocucSelected, QWidget* parent = nullptr);

    QList<manhinhhome::FunctionButton*> buttons() const { return buttons_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    QWidget* area_;
    QList<manhinhhome::FunctionButton*> buttons_;
};

}  // namespace dolab::ui
