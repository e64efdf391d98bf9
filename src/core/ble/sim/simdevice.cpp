// SPDX-License-Identifier: GPL-3.0-or-later

#include "ble/sim/simdevice.h"

#include <algorithm>
#include <cmath>

#include "ble/sim/bytes.h"
#include "ultis/listcambien.h"

namespace dolab::sim {

QString serviceUuidOf(UuidPair pair) {
    switch (pair) {
        case UuidPair::Sensor:
            // Each pair takes a fixed entry of the shared UUID lists (0, 1 or 3) and reports it in
            // canonical form.
            return canonicalUuid(serviceUuid().at(0));
        case UuidPair::Short4321:
            return canonicalUuid(serviceUuid().at(1));
        case UuidPair::Ffe0:
            return canonicalUuid(serviceUuid().at(3));
    }
    // Reached only for a value outside the enum, and gives an empty string.
    return {};
}

QString characteristicUuidOf(UuidPair pair) {
    switch (pair) {
        case UuidPair::Sensor:
            return canonicalUuid(characteristicUuid().at(0));
        case UuidPair::Short4321:
            return canonicalUuid(characteristicUuid().at(1));
        case UuidPair::Ffe0:
            return canonicalUuid(characteristicUuid().at(3));
    }
    return {};
}

SimDevice::SimDevice(QString id, QString name, UuidPair pair, Signal signal)
    : id_(std::move(id)), name_(std::move(name)), pair_(pair), signal_(std::move(signal)) {}

QList<BleService> SimDevice::services() const {
    // Every device also carries the generic access service, which the application must skip.
    return {BleService{QStringLiteral("00001800-0000-1000-8000-00805f9b34fb"),
                       {QStringLiteral("00002a00-0000-1000-8000-00805f9b34fb"),
                        QStringLiteral("00002a01-0000-1000-8000-00805f9b34fb")}},
            BleService{serviceUuid(), {characteristicUuid()}}};
}

int SimDevice::samplesPerPayloadFor(double periodMs) {
    // Zero, negative or NaN periods all take the densest packing.
    if (!(periodMs > 0)) return 20;
    // The result is floor(20 / period): 1 ms gives 20, 3 ms gives 6, 20 ms gives 1, and 50 ms
    // gives 0, which is raised to 1. The epsilon keeps a quotient that should be whole from
    // falling just below it.
    return std::clamp(int(std::floor(20.0 / periodMs + 1e-9)), 1, 20);
}

void SimDevice::startStream(double periodMs, double nowMs, int samplesPerPayload) {
    streaming_ = true;
    // A non-positive period becomes 1 ms, so the due times in advanceTo always move forward.
    periodMs_ = periodMs > 0 ? periodMs : 1;
    streamStartMs_ = nowMs;
    perPayload_ = std::max(1, samplesPerPayload);
    // Restarting resets the payload count, so sample times count again from the new nowMs.
    payloadsSent_ = 0;
}

void SimDevice::onGeneralStart(double periodMs, double nowMs) {
    startStream(periodMs, nowMs, samplesPerPayloadFor(periodMs));
}

void SimDevice::onScopeStart(double periodMs, double nowMs) { onGeneralStart(periodMs, nowMs); }

void SimDevice::write(const QByteArray& frame, double nowMs) {
    nowMs_ = nowMs;
    // Every frame is recorded, including empty ones and ones the parser rejects.
    writes_ << frame;
    const int n = int(frame.size());
    if (n == 0) return;
    const int b0 = byteAt(frame, 0);
    const int last = byteAt(frame, n - 1);

    if (n == 5 && b0 == 0x01) {
        // General start: bytes 1–4 are the period in ms, big-endian, raised to at least 1.
        onGeneralStart(std::max<std::uint32_t>(u32BE(frame, 1), 1), nowMs);
    } else if (n == 5 && b0 == 0x03) {
        // Oscilloscope start: the period arrives in microseconds, so 100 becomes 0.1 ms.
        onScopeStart(std::max<std::uint32_t>(u32BE(frame, 1), 1) / 1000.0, nowMs);
    } else if (n == 5 && b0 == 0x02 && byteAt(frame, 1) == 0x79 && byteAt(frame, 2) == 0 &&
               byteAt(frame, 3) == 0 && (last == 0xFF || last == 0x03)) {
        // Stop: 02 79 00 00, closed by FF or 03.
        onStop();
    } else if (b0 == 0x02 && n >= 6 && n == byteAt(frame, 1) + 3 && last == 0xFF) {
        if (byteAt(frame, 2) == 0x00) {
            // Port block: codes from offset 3, then the period (16-bit BE), then 0xFF.
            QList<int> codes;
            for (int i = 3; i < n - 3; ++i) codes << byteAt(frame, i);
            // In 02 05 00 01 02 03 E8 FF the codes are 1 and 2 and the period is 0x03E8 = 1000 ms.
            const int period = (byteAt(frame, n - 3) << 8) | byteAt(frame, n - 2);
            onDryerStart(codes, std::max(period, 1), nowMs);
        } else {
            controllerFrames_ << frame;
        }
    } else if (b0 == 0x05 && last == 0x03 && (n == 7 || n == 8 || n == 11 || n == 12)) {
        // Sizes 7 and 11 hold one and two floats in mode 1; sizes 8 and 12 hold the same after the
        // point byte in mode 2.
        Calibration c;
        c.mode = byteAt(frame, 1);
        int at = 2;
        if (c.mode == 2) c.point = byteAt(frame, at++);
        for (; at + 4 <= n - 1; at += 4) c.values << floatLE(frame, at);
        calibrations_ << c;
    } else {
        onOtherFrame(frame, nowMs);
    }
    // Answers the handlers queued at nowMs go out before write returns.
    flushOutbox(nowMs);
}

void SimDevice::advanceTo(double nowMs) {
    nowMs_ = nowMs;
    flushOutbox(nowMs);
    std::vector<double> seconds;
    while (streaming_) {
        const long long first = payloadsSent_ * perPayload_;
        // A payload is due at the time of its last sample. With start 0, period 1 ms and 20
        // samples per payload, the first payload is due at 20 ms and carries samples at 1 … 20 ms.
        const double dueMs = streamStartMs_ + double(first + perPayload_) * periodMs_;
        if (dueMs > nowMs + 1e-9) break;
        seconds.clear();
        for (int k = 0; k < perPayload_; ++k)
            seconds.push_back((streamStartMs_ + double(first + k + 1) * periodMs_) / 1000.0);
        const QByteArray payload = encode(seconds);
        ++payloadsSent_;
        // Samples are counted before sending, so they count even when the client drops the
        // payload.
        samplesSent_ += perPayload_;
        // The application may answer inside the delivery (a stop frame, a new start): the loop
        // then follows the device's new state.
        send(payload);
    }
}

void SimDevice::reset() {
    // The written frames, the calibrations and samplesSent all survive a reset.
    streaming_ = false;
    outbox_.clear();
    onReset();
}

void SimDevice::sendAt(double dueMs, const QByteArray& payload) { outbox_.emplace(dueMs, payload); }

void SimDevice::send(const QByteArray& payload) {
    if (sink_) sink_(payload);
}

void SimDevice::flushOutbox(double nowMs) {
    while (!outbox_.empty() && outbox_.begin()->first <= nowMs + 1e-9) {
        // The payload is copied and removed before sending, because the sink may reenter and
        // change the outbox. Payloads with equal due times leave in the order they were queued.
        const QByteArray payload = outbox_.begin()->second;
        outbox_.erase(outbox_.begin());
        send(payload);
    }
}

}  // namespace dolab::sim
