// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include "model/storedrun.h"

namespace dolab::history {

/// A run's row in the history dialog: "Lần <run number> - <frequency> Hz", the frequency being
/// 1000 / period truncated to a whole number; "?" for a run without a period. A run that was cut
/// off before it ended says so: "Lần 3 - 10 Hz (chưa kết thúc)".
QString rowText(const StoredRun& run);

/// An offered saved file: the path's last two "/"-separated parts joined by "/", the whole path
/// when it has no "/".
QString savedPathLabel(const QString& path);

/// Whether `name` (already trimmed, without ".csv") can name a file in the documents folder on
/// every system: no / \ : * ? " < > |, no control character, not "." or "..".
bool isValidFileName(const QString& name);

}  // namespace dolab::history
