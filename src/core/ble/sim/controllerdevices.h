// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>

#include "ble/sim/sensordevices.h"

namespace dolab::sim {

/// The multi-channel controller board. It measures only after the produce-dryer start frame: one
/// frame per period, 0x02, the count of value bytes, one 16-bit BE value per port of the frame's
/// port block (channel = the port code, 1 "A1" … 5 "S3"), 0x03. A general start makes it stop.
class ZelkBoard : public SimDevice {
public:
    using SimDevice::SimDevice;
    const QList<int>& portCodes() const { return codes_; }

protected:
    QByteArray encode(const std::vector<double>& seconds) override;
    void onGeneralStart(double, double) override { stopStream(); }
    void onScopeStart(double, double) override { stopStream(); }
    void onDryerStart(const QList<int>& portCodes, int periodMs, double nowMs) override;

private:
    QList<int> codes_;
};

/// The hydroponics board: the two-byte frames 1, s (lamp) and 2, s (pump) switch its outputs,
/// and it answers each with its state report: lamp, pump (1 on, 0 off).
class BdkBoard : public SimDevice {
public:
    using SimDevice::SimDevice;
    bool lamp() const { return lamp_; }
    bool pump() const { return pump_; }

protected:
    QByteArray encode(const std::vector<double>&) override { return {}; }
    void onGeneralStart(double, double) override {}
    void onScopeStart(double, double) override {}
    void onOtherFrame(const QByteArray& frame, double nowMs) override;
    void onReset() override { lamp_ = pump_ = false; }

private:
    bool lamp_ = false;
    bool pump_ = false;
};

/// The water-rocket launcher: streams its altitude like a sensor during a run; the command
/// 4, f0…f3 sets up measuring on its own at f Hz (LE), and 6, 0, 0, 0, 0 sends back a recorded
/// flight as altitude payloads (0x02, floats LE, 0x03), one payload of up to 20 samples every
/// 20 ms.
class LaunchPad : public GenericSensor {
public:
    using GenericSensor::GenericSensor;
    static constexpr double kFlightSeconds = 6.0;
    int offlineHz() const { return offlineHz_; }

protected:
    void onOtherFrame(const QByteArray& frame, double nowMs) override;

private:
    int offlineHz_ = 50;
};

/// The competition robot car: text commands, one per line. "start_notify" makes it send its
/// readings "temperature|humidity|light|distance" + "\n" at once and then every second
/// (channels 0–3); the driving commands are only recorded.
class RobotCar : public SimDevice {
public:
    using SimDevice::SimDevice;
    static constexpr double kReadingPeriodMs = 1000;
    const QStringList& commands() const { return commands_; }

protected:
    QByteArray encode(const std::vector<double>& seconds) override;
    void onGeneralStart(double, double) override {}
    void onScopeStart(double, double) override {}
    void onOtherFrame(const QByteArray& frame, double nowMs) override;
    void onReset() override { buffer_.clear(); }

private:
    QByteArray reading(double seconds) const;

    QByteArray buffer_;
    QStringList commands_;
};

}  // namespace dolab::sim
