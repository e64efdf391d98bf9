// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <functional>
#include <memory>

#include "program/commandmodel.h"
#include "program/expression.h"
#include "program/valuemap.h"
#include "util/clock.h"

namespace dolab::program {

/// Command kinds as sends carry them.
inline constexpr int kSendSet = 1;
inline constexpr int kSendServo = 2;

/// Hands one SET (kind 1) or SET SERVO (kind 2) result on; throws to fail the command.
using SendFn = std::function<void(int kind, const QString& target, double value)>;
/// True when the run must end.
using StopFn = std::function<bool()>;

/// Runs a block program. Walks `commands` (a copy made on entry, as every nested list is
/// copied when entered, so the editor may change the program meanwhile; changes to a command's
/// fields are seen the next time they are read), evaluates expressions against the current
/// readings and variables, and hands SET and SET SERVO results to `send`. A SET whose target is
/// an existing variable stores the value there instead.
///
/// Waits go through `clock`: DELAY waits in slices of at most 50 ms, and every pass of a WHILE or
/// FOR loop ends with a 50 ms pause, so `shouldStop` is asked at least every 50 ms and loops never
/// block the event loop. A failure of one command ("Lỗi khi chạy lệnh CommandType.x: …" through
/// `log`) ends only the list that holds it.
///
/// Completes with true when a BREAK ended the list (directly or in a nested IF), false otherwise.
/// The run holds shared ownership of the maps and commands it reads, so it may outlive the
/// screen that started it.
QCoro::Task<bool> executeCommands(CommandList commands, std::shared_ptr<ValueMap> sensorValues,
                                  std::shared_ptr<ValueMap> variables, SendFn send, LogFn log,
                                  StopFn shouldStop, Clock* clock);

/// The value a command message carries: `value` truncated toward zero, clamped to the 64-bit
/// range. Throws `ProgramError` for NaN and infinities, which have no integer.
qint64 truncateForSend(double value);

}  // namespace dolab::program
