// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/linkmeter.h"

#include "ultis/listcambien.h"
#include "util/clock.h"

namespace dolab {
namespace {

// Packets are numbered on by one; a group of four may also start again from 0 (the sound
// sensor numbers its waveform packets 0–3).
bool follows(int previous, int number) {
    // For example, 3 then 0 follows, and so does 7 then 0. But 2 then 0 is a break, and so is 5
    // then 4.
    return number == previous + 1 || (number == 0 && previous % 4 == 3);
}

}  // namespace

LinkMeter::LinkMeter(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

LinkMeter::~LinkMeter() = default;

void LinkMeter::beginRun(const QList<QPair<QString, QString>>& devices, int tanSoLayMau,
                         ScreenId screen) {
    // Bumping the serial lets callers detect row indices they kept from an earlier run.
    ++serial_;
    running_ = true;
    startMs_ = clock_.nowMs();
    // `rows_` and `readings_` are index-aligned with `devices`. Both are reset in full, so no
    // counts survive from the previous run.
    rows_.assign(size_t(devices.size()), Row{});
    readings_.assign(size_t(devices.size()), LinkReading{});
    for (qsizetype i = 0; i < devices.size(); ++i) {
        LinkReading& r = readings_[size_t(i)];
        r.deviceId = devices[i].first;
        r.name = devices[i].second;
        // A device with no link capacity keeps an expected rate of 0 and no gap count. It is never
        // judged.
        if (const auto link = linkCapacityFor(deviceNameKey(r.name, true), screen)) {
            r.channels = link->channels;
            r.expectedPerSecond = link->rateHz(tanSoLayMau);
            rows_[size_t(i)].packetNumber = link->packetNumber;
            if (link->packetNumber) r.gaps = 0;
        }
    }
    timer_ = clock_.start(kEvaluateMs, true, [this] { evaluate(); });
    emit updated();
}

void LinkMeter::endRun() {
    // Ending a run that is not going does nothing.
    if (!running_) return;
    running_ = false;
    // The readings fall to zero over the next window; then the timer rests.
    evaluate();
}

int LinkMeter::rowOf(const QString& deviceId) const {
    for (size_t i = 0; i < readings_.size(); ++i)
        if (readings_[i].deviceId == deviceId) return int(i);
    // Unknown devices give -1, which `notification` and `samples` ignore.
    return -1;
}

// Slot k holds what arrived in (10 (k − 1), 10 k] ms, so that the last kSlots slots are exactly
// the second up to now.
qint64 LinkMeter::slotIndex(qint64 ms) { return (ms + kSlotMs - 1) / kSlotMs; }

LinkMeter::Slot& LinkMeter::slotNow(Row& row) {
    const qint64 index = slotIndex(clock_.nowMs());
    // The window is a ring of `kSlots` slots. A slot whose index is stale is cleared before reuse.
    // For example, 1234 ms gives index 124 and slot 24; at 2234 ms, index 224 lands in slot 24
    // again and the old counts are dropped.
    Slot& slot = row.window[size_t(index % kSlots)];
    if (slot.index != index) slot = Slot{index};
    return slot;
}

void LinkMeter::notification(int row, QByteArrayView payload) {
    if (row < 0 || size_t(row) >= rows_.size()) return;
    Row& r = rows_[size_t(row)];
    Slot& slot = slotNow(r);
    ++slot.notifications;
    slot.bytes += int(payload.size());
    // Traffic is counted for every notification. Gaps are tracked only for numbered protocols.
    if (!r.packetNumber) return;
    const std::optional<int> number = r.packetNumber(payload);
    // An unnumbered packet, such as the sound sensor's float packet, neither breaks the sequence
    // nor moves `lastPacket`.
    if (!number) return;
    // The first numbered packet only sets the baseline; it is never counted as a gap.
    if (r.lastPacket && !follows(*r.lastPacket, *number)) ++r.gaps;
    r.lastPacket = number;
}

void LinkMeter::samples(int row, int instants, int recordedValues) {
    if (row < 0 || size_t(row) >= rows_.size()) return;
    Slot& slot = slotNow(rows_[size_t(row)]);
    slot.instants += instants;
    slot.recorded += recordedValues;
}

void LinkMeter::evaluate() {
    const qint64 now = clock_.nowMs();
    const qint64 last = slotIndex(now);
    const bool pastGrace = running_ && now - startMs_ >= kGraceMs;
    bool anyTraffic = false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        LinkReading& r = readings_[i];
        long long notifications = 0, bytes = 0, instants = 0, recorded = 0;
        for (const Slot& s : row.window) {
            // Only slots with indices in (last − kSlots, last] count. A slot left untouched since
            // its device went quiet is stale and drops out here.
            if (s.index <= last - kSlots || s.index > last) continue;
            notifications += s.notifications;
            bytes += s.bytes;
            instants += s.instants;
            recorded += s.recorded;
        }
        // The window is one second long: its counts are the rates.
        r.notificationsPerSecond = double(notifications);
        r.bytesPerSecond = double(bytes);
        r.receivedPerSecond = double(instants);
        // Each recorded value is stored as a double. For example, 1000 values per second gives 8 ×
        // 1000 × 60 = 480000 bytes per minute.
        r.storedBytesPerMinute = double(recorded) * sizeof(double) * 60.0;
        if (row.packetNumber) r.gaps = row.gaps;
        anyTraffic = anyTraffic || notifications > 0;

        // Judging stops as soon as the run ends, and never applies to a device that is expected to
        // send nothing.
        r.judged = pastGrace && r.expectedPerSecond > 0;
        // For example, with 100 expected per second, 94 received starts the clock. The device is
        // marked falling once the shortfall has lasted 3000 ms without a break.
        if (r.judged && r.receivedPerSecond < kShortFraction * r.expectedPerSecond) {
            if (!row.shortSince) row.shortSince = now;
            r.falling = now - *row.shortSince >= kShortForMs;
        } else {
            row.shortSince.reset();
            r.falling = false;
        }
    }
    // After a run ends, evaluations go on until the window holds no notifications. This lets the
    // readings decay to zero before the timer is dropped.
    if (!running_ && !anyTraffic) timer_.reset();
    emit updated();
}

double LinkMeter::storedBytesPerMinute() const {
    double sum = 0;
    for (const LinkReading& r : readings_) sum += r.storedBytesPerMinute;
    return sum;
}

}  // namespace dolab
