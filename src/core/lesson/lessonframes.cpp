// SPDX-License-Identifier: GPL-3.0-or-later

#include "lesson/lessonframes.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace dolab::lesson {

const QStringList& outputPorts() {
    // The list is built once, on first use, and returned by reference.
    static const QStringList ports{"D3", "D4", "D5", "D6", "D7", "D8"};
    return ports;
}

const QStringList& inputPorts() {
    static const QStringList ports{"A1", "A2", "S1", "S2", "S3"};
    return ports;
}

int portPin(const QString& port) {
    const qsizetype i = outputPorts().indexOf(port);
    // The pin is the index plus 3: "D5" is at index 2 and gives pin 5. A name not in the list
    // gives 0.
    return i < 0 ? 0 : int(i) + 3;
}

// Example: −1 gives 255 and 300 gives 44.
int lowByte(qint64 value) { return int(quint8(quint64(value) & 0xFF)); }

QList<int> outputFrame(const QString& target, int kind, qint64 value) {
    // Example: target "D5", kind 1 and value 300 give [2, 3, 1, 5, 44, 255].
    return {2, 3, kind, portPin(target), lowByte(value), 255};
}

namespace {

// A colour value as the board takes it: truncated toward zero, kept within a byte.
int colourByte(double v) {
    // NaN and the infinities give 0. The value is truncated, then held to 0 … 255: 12.9 gives 12,
    // 300.7 gives 255 and −4 gives 0.
    if (!std::isfinite(v)) return 0;
    return lowByte(qint64(std::clamp(std::trunc(v), 0.0, 255.0)));
}

}  // namespace

QList<int> colourFrame(const RgbLamp& lamp) {
    return {2,
            7,
            3,
            portPin(lamp.redPort),
            colourByte(lamp.red),
            portPin(lamp.greenPort),
            colourByte(lamp.green),
            portPin(lamp.bluePort),
            colourByte(lamp.blue),
            255};
}

quint32 offlineFrequency(const QString& text) {
    constexpr quint32 kDefault = 50;
    QByteArray digits = text.trimmed().toLatin1();
    // std::from_chars accepts no leading plus sign, so one is removed here. A minus sign is still
    // parsed and rejected below.
    if (digits.startsWith('+')) digits.remove(0, 1);
    if (digits.isEmpty()) return kDefault;
    qint64 value = 0;
    const char* end = digits.constData() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.constData(), end, value, 10);
    // The whole text must be consumed. "12a", an inner space, or a value overflowing 64 bits gives
    // 50.
    if (ec != std::errc() || ptr != end) return kDefault;
    // Negative values and values above 4294967295 also fall back to 50.
    if (value < 0 || value > qint64(std::numeric_limits<quint32>::max())) return kDefault;
    return quint32(value);
}

QList<int> offlineStartFrame(quint32 hz) {
    // Example: 1000 (0x3E8) gives [4, 232, 3, 0, 0].
    return {4, int(hz & 0xFF), int((hz >> 8) & 0xFF), int((hz >> 16) & 0xFF),
            int((hz >> 24) & 0xFF)};
}

QList<int> offlineFetchFrame() { return {6, 0, 0, 0, 0}; }

std::optional<HydroState> parseHydroReport(const QByteArray& payload) {
    if (payload.size() < 2) return std::nullopt;
    // Only the first two bytes are read, and any value other than 1 means off.
    return HydroState{quint8(payload[0]) == 1, quint8(payload[1]) == 1};
}

QList<int> lampFrame(bool on) { return {1, on ? 1 : 0}; }
QList<int> pumpFrame(bool on) { return {2, on ? 1 : 0}; }

std::optional<CarReadings> parseCarReadings(const QString& trimmedLine) {
    // Fields past the fourth are ignored, and no field is trimmed or checked. "25|60|300|12" gives
    // all four fields.
    const QStringList parts = trimmedLine.split(QLatin1Char('|'));
    if (parts.size() < 4) return std::nullopt;
    return CarReadings{parts[0], parts[1], parts[2], parts[3]};
}

QString intListText(const QList<int>& values) {
    QStringList parts;
    parts.reserve(values.size());
    for (int v : values) parts << QString::number(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString textListText(const QStringList& values) {
    return QLatin1Char('[') + values.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace dolab::lesson
