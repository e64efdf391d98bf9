// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "ultis/screenid.h"

namespace dolab {

/// Port codes written in the produce-dryer start frame ("A1" 1, "A2" 2, "S1" 3, "S2" 4, "S3" 5).
const QHash<QString, int>& defaultPortCodes();

/// General start frame: 0x01 and the sampling period (ms) as a 32-bit big-endian integer.
QByteArray startFrameGeneral(int tanSoLayMau);
/// Oscilloscope start frame: 0x03 and the period in microseconds, 32-bit big-endian.
QByteArray startFrameOscilloscope(int tanSoLayMau);
/// The port block of the produce-dryer start frame: length, 0x00, one code per selected port that
/// has one (in the order of `selectedPorts`), the period's low 16 bits big-endian, 0xFF.
QByteArray buildFrame(const QStringList& selectedPorts, const QHash<QString, int>& portCodes,
                      int tanSoLayMau);
/// Produce-dryer start frame: 0x02 and the port block.
QByteArray startFrameProduceDryer(const QStringList& selectedPorts,
                                  const QHash<QString, int>& portCodes, int tanSoLayMau);
/// The start frame for a screen: the oscilloscope's, the produce dryer's, or the general one.
QByteArray startFrameForScreen(ScreenId screenId, int tanSoLayMau, const QStringList& selectedPorts,
                               const QHash<QString, int>& portCodes);

/// Stop frame written when the user ends the run with the Start button.
QByteArray stopFrameByUser();
/// Stop frame written when the stop rule or a stop request ends the run.
QByteArray stopFrameByRule();

}  // namespace dolab
