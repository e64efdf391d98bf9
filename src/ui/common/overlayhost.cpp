// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/overlayhost.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/snackbar.h"

namespace dolab::ui {

// Uses the top-level window of any widget, so the overlay covers the whole window. The overlay is
// raised over its siblings first, then the snack bar is raised above it so that messages stay
// readable.
Overlay* Overlay::open(QWidget* anyWidget, QWidget* panel) {
    QWidget* window = anyWidget->window();
    auto* overlay = new Overlay(window, panel);
    overlay->show();
    overlay->raise();
    SnackBar::keepOnTop();
    return overlay;
}

Overlay::Overlay(QWidget* window, QWidget* panel) : QWidget(window), panel_(panel) {
    setAttribute(Qt::WA_DeleteOnClose);
    panel_->setParent(this);
    panel_->show();
    setGeometry(window->rect());
    window->installEventFilter(this);
    layoutPanel();
}

void Overlay::layoutPanel() {
    QSize s = panel_->size();
    // A fixed-size panel (minimum equal to maximum) takes that size even before it is laid out.
    // The size is then clamped to the window: a 500×400 panel in a 400×300 window becomes 400×300,
    // placed at (0, 0).
    if (panel_->minimumSize() == panel_->maximumSize()) s = panel_->minimumSize();
    s = s.boundedTo(size());
    panel_->resize(s);
    panel_->move((width() - s.width()) / 2, (height() - s.height()) / 2);
}

void Overlay::close() {
    // A second call finds the overlay already hidden and returns, so `closed` is emitted only
    // once.
    if (!isVisible() && testAttribute(Qt::WA_WState_Hidden)) return;
    emit closed();
    hide();
    deleteLater();
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    // Presses on the panel's own controls are handled there, so this mostly sees presses on the
    // translucent layer.
    if (!panel_->geometry().contains(event->position().toPoint())) close();
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 60));
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace dolab::ui
