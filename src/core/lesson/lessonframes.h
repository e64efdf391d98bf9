// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace dolab::lesson {

/// Output ports of the controller boards and their pin numbers: "D3" → 3 … "D8" → 8; any other
/// name gives pin 0.
int portPin(const QString& port);
/// The output ports, in order.
const QStringList& outputPorts();
/// The input ports a card of the dryer lesson can show.
const QStringList& inputPorts();

/// The low 8 bits of `value`, as the byte that goes on the air (two's complement for negatives).
int lowByte(qint64 value);

/// The six-byte output frame of a command: 2, 3, kind, pin of `target`, value (low 8 bits), 255.
QList<int> outputFrame(const QString& target, int kind, qint64 value);

/// One lamp of the greenhouse: a port and a value (0 … 255) per colour channel.
struct RgbLamp {
    double red = 128, green = 128, blue = 128;
    QString redPort, greenPort, bluePort;
};
/// The ten-byte colour frame: 2, 7, 3, then pin and value (truncated) of red, green and blue,
/// 255.
QList<int> colourFrame(const RgbLamp& lamp);

/// The sampling frequency typed for the launcher: a decimal integer that fits 32 unsigned bits,
/// otherwise 50.
quint32 offlineFrequency(const QString& text);
/// 4 and the frequency's four bytes, least significant first: measure on its own.
QList<int> offlineStartFrame(quint32 hz);
/// 6, 0, 0, 0, 0: send the stored data back.
QList<int> offlineFetchFrame();

/// The hydroponics board's state report: lamp and pump (1 means on). Absent for a report shorter
/// than two bytes.
struct HydroState {
    bool lamp = false;
    bool pump = false;
};
std::optional<HydroState> parseHydroReport(const QByteArray& payload);
/// The two-byte switch frames of the hydroponics board.
QList<int> lampFrame(bool on);
QList<int> pumpFrame(bool on);

/// The robot car's readings, each exactly as received. Absent when the line has fewer than four
/// "|"-separated fields.
struct CarReadings {
    QString temperature, humidity, light, distance;
};
std::optional<CarReadings> parseCarReadings(const QString& trimmedLine);

/// A list of integers as the console shows it: "[2, 3, 1, 5, 44, 255]".
QString intListText(const QList<int>& values);
/// A list of texts as the console shows it: "[A1, S1]".
QString textListText(const QStringList& values);

}  // namespace dolab::lesson
