// SPDX-License-Identifier: GPL-3.0-or-later

#include "ble/sim/controllerdevices.h"

#include <algorithm>

#include "ble/sim/bytes.h"

namespace dolab::sim {

// Stores the port codes that encode will read, then either stops or restarts the stream.
void ZelkBoard::onDryerStart(const QList<int>& portCodes, int periodMs, double nowMs) {
    codes_ = portCodes;
    // An empty port list stops any running stream instead of starting one whose frames would carry
    // no values.
    if (codes_.isEmpty()) {
        stopStream();
        return;
    }
    // One sample per payload, so encode reads only seconds.front(); the first frame comes one
    // period after nowMs.
    startStream(periodMs, nowMs, 1);
}

QByteArray ZelkBoard::encode(const std::vector<double>& seconds) {
    QByteArray out(1, char(0x02));
    // The count byte is two per port: ports {1, 3} give 02 04 hi lo hi lo 03.
    out.append(char(2 * codes_.size()));
    // The port code is passed as the channel, and toU16 rounds each value, so 47.6 is sent as 48.
    for (int code : codes_) putU16BE(out, toU16(value(code, seconds.front())));
    out.append(char(0x03));
    return out;
}

void BdkBoard::onOtherFrame(const QByteArray& frame, double nowMs) {
    // Frames of another size, or with a first byte other than 1 or 2, change nothing and get no
    // report.
    if (frame.size() != 2) return;
    const int what = byteAt(frame, 0);
    const bool on = byteAt(frame, 1) == 1;
    if (what == 1)
        lamp_ = on;
    else if (what == 2)
        pump_ = on;
    else
        return;
    QByteArray report;
    report.append(char(lamp_ ? 1 : 0));
    report.append(char(pump_ ? 1 : 0));
    // The report is queued at the current time, so it goes out before write returns, because write
    // flushes the outbox after this handler.
    sendAt(nowMs, report);
}

void LaunchPad::onOtherFrame(const QByteArray& frame, double nowMs) {
    if (frame.size() != 5) return;
    if (byteAt(frame, 0) == 4) {
        const std::uint32_t hz = u32LE(frame, 1);
        // A rate of zero is ignored, and rates above 1000 Hz are cut to 1000.
        if (hz > 0) offlineHz_ = int(std::min<std::uint32_t>(hz, 1000));
    } else if (byteAt(frame, 0) == 6) {
        // At the default 50 Hz this is 300 samples, sent as 15 payloads of 20 at nowMs, nowMs +
        // 20, … nowMs + 280 ms. Sample k is taken at k / rate seconds.
        const int total = int(kFlightSeconds * offlineHz_);
        for (int first = 0, i = 0; first < total; first += 20, ++i) {
            QByteArray out(1, char(0x02));
            for (int k = first; k < std::min(first + 20, total); ++k)
                putFloatLE(out, float(value(2, double(k) / offlineHz_)));
            out.append(char(0x03));
            sendAt(nowMs + 20.0 * i, out);
        }
    }
}

QByteArray RobotCar::reading(double seconds) const {
    // Temperature keeps one decimal and the other fields are whole numbers, so time zero gives
    // "27.0|65|320|40\n".
    static const int decimals[4] = {1, 0, 0, 0};
    QStringList fields;
    for (int c = 0; c < 4; ++c) fields << QString::number(value(c, seconds), 'f', decimals[c]);
    return fields.join(QLatin1Char('|')).toLatin1() + '\n';
}

QByteArray RobotCar::encode(const std::vector<double>& seconds) { return reading(seconds.front()); }

void RobotCar::onOtherFrame(const QByteArray& frame, double nowMs) {
    // A line may arrive split over several writes, so the buffer keeps the unfinished tail until
    // its newline comes.
    buffer_.append(frame);
    qsizetype nl;
    while ((nl = buffer_.indexOf('\n')) >= 0) {
        const QString line = QString::fromLatin1(buffer_.left(nl)).trimmed();
        buffer_.remove(0, nl + 1);
        commands_ << line;
        if (line == QLatin1String("start_notify")) {
            // The first reading goes out at once; the streamed ones follow one period later and
            // then every second.
            sendAt(nowMs, reading(nowMs / 1000.0));
            startStream(kReadingPeriodMs, nowMs, 1);
        }
    }
}

}  // namespace dolab::sim
