// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QString>

namespace dolab::ui {

/// Asks for one existing CSV file ("Mở file CSV") in `folder`, over the main window; the path
/// chosen, or an empty one when the user cancels. `objectName` names the dialog for tests.
QCoro::Task<QString> chooseCsvFile(QString folder, QString objectName);

}  // namespace dolab::ui
