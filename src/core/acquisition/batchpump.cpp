// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/batchpump.h"

#include "model/samplestream.h"
#include "util/clock.h"

namespace dolab {

BatchPump::BatchPump(SampleStream& stream, Clock& clock) : stream_(stream), clock_(clock) {}

BatchPump::~BatchPump() = default;

// The old timer is destroyed before the new one is created, so two timers never exist at once.
void BatchPump::start(int intervalMs, std::function<void()> onTick) {
    intervalMs_ = intervalMs;
    timer_.reset();
    timer_ = clock_.start(intervalMs, true, std::move(onTick));
}

void BatchPump::stop() { timer_.reset(); }

bool BatchPump::isActive() const { return timer_ && timer_->isActive(); }

// Announcements are indices into the old record's devices, so a new record drops them. The same
// record keeps them.
void BatchPump::follow(std::shared_ptr<RunData> record) {
    if (record_ == record) return;
    record_ = std::move(record);
    announced_.clear();
}

// The first announcement of an entry wins. `until` starts at the current size, so only later
// growth is reported.
void BatchPump::announce(int entry, const QString& channelKey) {
    if (!record_) return;
    if (size_t(entry) >= announced_.size()) announced_.resize(size_t(entry) + 1);
    Announced& a = announced_[size_t(entry)];
    if (!a.key.isEmpty()) return;
    a.key = channelKey;
    a.ten = tenOfKey(channelKey);
    a.until = record_->devices[size_t(entry)].data.size();
}

// Each announced entry reports [until, to) and then advances until. For example, with until 100
// and size 150, grew(100, 150) is posted and until becomes 150.
void BatchPump::collectGrowth(std::vector<DulieuCB>& out) {
    for (size_t entry = 0; entry < announced_.size(); ++entry) {
        Announced& a = announced_[entry];
        if (a.key.isEmpty()) continue;
        const std::size_t to = record_->devices[entry].data.size();
        if (to <= a.until) continue;
        out.push_back(DulieuCB::grew(a.key, a.ten, record_, int(entry), a.until, to));
        a.until = to;
    }
}

void BatchPump::tick(const std::function<bool()>& alive) {
    // spare_'s capacity from an earlier tick is reused.
    std::vector<DulieuCB> batches = std::move(spare_);
    batches.clear();
    collectGrowth(batches);
    {
        BatchLock::Guard guard(pending_.lock());
        for (PendingSamples::Entry& e : pending_.entries()) {
            if (e.samples.empty()) continue;
            batches.push_back(DulieuCB::batchOf(e.key, e.samples));
            e.samples.clear();
        }
    }
    // Posted outside the lock: a listener that ends the run (and so posts what is pending) must
    // not find the lock held.
    for (const DulieuCB& m : std::as_const(batches)) {
        // When alive() fails, the remaining batches are not posted. The pending samples have
        // already been emptied.
        if (alive && !alive()) return;
        stream_.post(m);
    }
    batches.clear();
    // The larger buffer is kept for the next tick.
    if (spare_.capacity() < batches.capacity()) spare_ = std::move(batches);
}

}  // namespace dolab
