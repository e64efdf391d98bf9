// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSize>
#include <QWidget>

namespace dolab::ui {

/// "Screen" sizes in the layout rules mean the main window's client area. The main window
/// registers itself; without one (tests of a single dialog) the primary screen's available
/// size stands in.
void setMainWindow(QWidget* window);
QWidget* mainWindow();
QSize screenSize();

}  // namespace dolab::ui
