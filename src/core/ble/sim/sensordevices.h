// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ble/sim/simdevice.h"

namespace dolab::sim {

/// A sensor that reports one quantity: each payload is 0x02, one float (LE) per sample, 0x03.
/// Also the greenhouse controller's and the launcher's temperature and altitude readings.
class GenericSensor : public SimDevice {
public:
    using SimDevice::SimDevice;

protected:
    QByteArray encode(const std::vector<double>& seconds) override;
};

/// The combined voltage–current sensor: per sample the voltage as (V + 24) × 100 and the current
/// as (A + 2) × 1000, each 16-bit LE. Channel 0 is the voltage, channel 1 the current.
class VoltAmpSensor : public SimDevice {
public:
    using SimDevice::SimDevice;

protected:
    QByteArray encode(const std::vector<double>& seconds) override;
};

/// Two floats (LE) per sample: the photo-electric sensor (voltage, current) and the
/// altitude–acceleration sensor (altitude, acceleration); channels 0 and 1 in that order.
class PairSensor : public SimDevice {
public:
    using SimDevice::SimDevice;

protected:
    QByteArray encode(const std::vector<double>& seconds) override;
};

/// The sound-wave sensor. After a general start it sends float packets (type byte 20) of the
/// sound level (channel 0); after the oscilloscope start it samples the waveform (channel 1) at
/// 10 kHz whatever the requested period and sends it as groups of four 16-bit packets numbered
/// 0–3, each sample as (value + 10) × 1000 LE.
class SoundSensor : public SimDevice {
public:
    using SimDevice::SimDevice;
    static constexpr int kWavePackSamples = 50;
    static constexpr double kWavePeriodMs = 0.1;

protected:
    QByteArray encode(const std::vector<double>& seconds) override;
    void onGeneralStart(double periodMs, double nowMs) override;
    void onScopeStart(double periodMs, double nowMs) override;
    void onReset() override { nextPack_ = 0; }

private:
    bool wave_ = false;
    int nextPack_ = 0;
};

}  // namespace dolab::sim
