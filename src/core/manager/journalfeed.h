// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMetaObject>

namespace dolab {

class RunControl;
class RunHistory;

/// Journals the samples of the run in progress as run control announces them on its stream, so
/// that a crash keeps all but the last second of it. Both objects outlive the connection.
QMetaObject::Connection journalRunsAsTheyGrow(RunControl& runControl, RunHistory& history);

}  // namespace dolab
