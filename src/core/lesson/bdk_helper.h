// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QList>
#include <QString>

#include "model/sodocambien.h"

namespace dolab {

class BleClient;

/// Writes `data` (one byte per value, its low 8 bits) to the data characteristic of every
/// connected controller board that takes byte frames: devices whose advertised name begins with
/// "Zelk", "BDK", "Launch" or "SGM". The robot car gets none: it reads text lines, and bytes
/// without a line feed would stay in its line buffer and spoil its next command. `channels` is
/// the channel list as it stands when the call starts, walked one device after the other, each
/// write awaited; a device standing in several channels gets the data once per channel. Every
/// attempt is written to the console; a failed write goes on with the next characteristic, a failed
/// discovery ends the call. Never throws; callers need not wait for it.
QCoro::Task<void> writeDataToBDK(BleClient& client, QList<SodoCambien> channels, QList<int> data);

/// Sends the character codes of `text` (plain ASCII, one byte each), adding no line ending, to
/// the robot cars only (names beginning with "Car"), as `writeDataToBDK` sends bytes to the
/// boards: the boards take byte frames and have no use for text.
QCoro::Task<void> writeStringData(BleClient& client, QList<SodoCambien> channels, QString text);

/// A robot-car command: `command` + "\n" sent with `writeStringData`, and the console line
/// "Car Command: " with the text and its line feed. Needs nothing of the screen that sent it.
void sendCarCommand(BleClient& client, const QList<SodoCambien>& channels, const QString& command);

}  // namespace dolab
