// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace dolab::ui {

/// Raises `widget` above what lies under it with a soft black shadow falling `offsetY` pixels
/// below it (leave room around the widget: the shadow is clipped to its parent).
inline void setElevation(QWidget* widget, int blurRadius, int offsetY, int alpha) {
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(blurRadius);
    shadow->setOffset(0, offsetY);
    shadow->setColor(QColor(0, 0, 0, alpha));
    widget->setGraphicsEffect(shadow);
}

}  // namespace dolab::ui
