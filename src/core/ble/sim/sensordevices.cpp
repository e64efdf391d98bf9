// SPDX-License-Identifier: GPL-3.0-or-later

#include "ble/sim/sensordevices.h"

#include "ble/sim/bytes.h"

namespace dolab::sim {

QByteArray GenericSensor::encode(const std::vector<double>& seconds) {
    QByteArray out(1, char(0x02));
    // One float per sample, so at 1 kHz a payload holds 20 of them: 82 bytes with the two markers.
    for (double t : seconds) putFloatLE(out, float(value(0, t)));
    out.append(char(0x03));
    return out;
}

QByteArray VoltAmpSensor::encode(const std::vector<double>& seconds) {
    QByteArray out(1, char(0x02));
    for (double t : seconds) {
        // The offsets keep both values unsigned, so 12 V is sent as 3600 and −0.8 A as 1200.
        // Values below −24 V or −2 A clamp to 0.
        putU16LE(out, toU16((value(0, t) + 24.0) * 100.0));
        putU16LE(out, toU16((value(1, t) + 2.0) * 1000.0));
    }
    out.append(char(0x03));
    return out;
}

QByteArray PairSensor::encode(const std::vector<double>& seconds) {
    QByteArray out(1, char(0x02));
    for (double t : seconds) {
        putFloatLE(out, float(value(0, t)));
        putFloatLE(out, float(value(1, t)));
    }
    out.append(char(0x03));
    return out;
}

void SoundSensor::onGeneralStart(double periodMs, double nowMs) {
    // Clears the waveform mode left by an earlier oscilloscope start, then lets the base class
    // pick the samples per payload from the period.
    wave_ = false;
    SimDevice::onGeneralStart(periodMs, nowMs);
}

void SoundSensor::onScopeStart(double, double nowMs) {
    wave_ = true;
    nextPack_ = 0;
    // The requested period is ignored: 50 samples taken every 0.1 ms make one packet every 5 ms.
    startStream(kWavePeriodMs, nowMs, kWavePackSamples);
}

QByteArray SoundSensor::encode(const std::vector<double>& seconds) {
    QByteArray out(1, char(0x02));
    if (!wave_) {
        // In the level mode the type byte is 20 whatever the number of samples.
        out.append(char(20));
        for (double t : seconds) putFloatLE(out, float(value(0, t)));
    } else {
        out.append(char(nextPack_));
        // The packet number runs 0, 1, 2, 3, 0, …; onScopeStart and onReset both restart it at 0.
        nextPack_ = (nextPack_ + 1) % 4;
        for (double t : seconds) putU16LE(out, toU16((value(1, t) + 10.0) * 1000.0));
    }
    out.append(char(0x03));
    return out;
}

}  // namespace dolab::sim
