// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/screen.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace dolab::ui {
namespace {
// A QPointer, so once the registered window is destroyed mainWindow() returns null and
// screenSize() falls back to the screen.
QPointer<QWidget> registered;
}

void setMainWindow(QWidget* window) { registered = window; }
QWidget* mainWindow() { return registered; }

QSize screenSize() {
    if (registered) return registered->size();
    if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableSize();
    // Used only when there is neither a main window nor a primary screen.
    return QSize(1600, 1000);
}

}  // namespace dolab::ui
