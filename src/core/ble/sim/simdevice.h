// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "ble/bletypes.h"

namespace dolab::sim {

/// The identifier pair through which a virtual device is reached; the three kinds of real devices
/// use three different pairs, reported in the platform's lower-case 128-bit form.
enum class UuidPair { Sensor, Short4321, Ffe0 };

QString serviceUuidOf(UuidPair pair);
QString characteristicUuidOf(UuidPair pair);

/// The value of one channel of a device at a simulated time in seconds.
using Signal = std::function<double(int channel, double seconds)>;

/// A calibration frame as the device understood it.
struct Calibration {
    int mode = 0;   ///< 1 one-point, 2 two-point
    int point = 0;  ///< 1 or 2 for two-point frames, 0 otherwise
    QList<float> values;
};

/// One virtual device of the simulator: it parses the frames the application writes to its data
/// characteristic exactly as a real device would, and produces its notification payloads on a
/// simulated timeline that the client advances. Subclasses give the payload layout and the
/// device-specific commands. Nothing here knows about wall time.
class SimDevice {
public:
    using Sink = std::function<void(const QByteArray&)>;

    SimDevice(QString id, QString name, UuidPair pair, Signal signal);
    virtual ~SimDevice() = default;
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const QString& id() const { return id_; }
    const QString& name() const { return name_; }
    QString serviceUuid() const { return serviceUuidOf(pair_); }
    QString characteristicUuid() const { return characteristicUuidOf(pair_); }
    /// The GATT table: the generic access service and the data service.
    QList<BleService> services() const;

    /// Where payloads go (the client decides whether they reach the application).
    void setSink(Sink sink) { sink_ = std::move(sink); }

    /// One frame written to the data characteristic at simulated time `nowMs`.
    void write(const QByteArray& frame, double nowMs);
    /// Sends every payload that is due up to `nowMs`.
    void advanceTo(double nowMs);
    /// The connection ended: the device forgets any running measurement and queued answers.
    void reset();

    /// Replaces the built-in signal (tests send known values).
    void setSignal(Signal signal) { signal_ = std::move(signal); }
    double value(int channel, double seconds) const { return signal_(channel, seconds); }

    bool streaming() const { return streaming_; }
    /// Something is due later: a stream runs or answers wait for their time.
    bool hasPending() const { return streaming_ || !outbox_.empty(); }
    double periodMs() const { return periodMs_; }
    const QList<QByteArray>& writes() const { return writes_; }
    const QList<Calibration>& calibrations() const { return calibrations_; }
    /// Output frames of the controller messaging (start 2, length, kind, …, end 255).
    const QList<QByteArray>& controllerFrames() const { return controllerFrames_; }
    /// Sample instants carried by the stream payloads handed to the client since the device was
    /// made (each instant holds one value per channel); the benchmarks compare it with what the
    /// displays received.
    long long samplesSent() const { return samplesSent_; }

protected:
    /// Starts producing one payload per `samplesPerPayload` samples, one sample every `periodMs`,
    /// the first sample one period after `nowMs`.
    void startStream(double periodMs, double nowMs, int samplesPerPayload);
    void stopStream() { streaming_ = false; }
    /// Samples per payload for a period: several at high rates so that a payload carries about
    /// 20 ms of samples (20 at 1 kHz), one at 20 ms and slower.
    static int samplesPerPayloadFor(double periodMs);

    /// One payload built from the samples taken at `seconds`.
    virtual QByteArray encode(const std::vector<double>& seconds) = 0;

    virtual void onGeneralStart(double periodMs, double nowMs);
    virtual void onScopeStart(double periodMs, double nowMs);
    virtual void onDryerStart(const QList<int>& portCodes, int periodMs, double nowMs) {}
    virtual void onStop() { stopStream(); }
    /// Frames the common parser does not know (device-specific commands).
    virtual void onOtherFrame(const QByteArray& frame, double nowMs) {}
    virtual void onReset() {}

    /// Sends a payload at simulated time `dueMs` (at once when it is already due).
    void sendAt(double dueMs, const QByteArray& payload);
    void send(const QByteArray& payload);

    double nowMs_ = 0;

private:
    void flushOutbox(double nowMs);

    QString id_;
    QString name_;
    UuidPair pair_;
    Signal signal_;
    Sink sink_;

    bool streaming_ = false;
    double periodMs_ = 0;
    double streamStartMs_ = 0;
    int perPayload_ = 1;
    long long payloadsSent_ = 0;
    long long samplesSent_ = 0;

    std::multimap<double, QByteArray> outbox_;
    QList<QByteArray> writes_;
    QList<Calibration> calibrations_;
    QList<QByteArray> controllerFrames_;
};

}  // namespace dolab::sim
