// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "acquisition/pendingsamples.h"
#include "model/dulieucambien.h"
#include "model/rundata.h"

namespace dolab {

class Clock;
class ClockTimer;
class SampleStream;

/// Moves what the decoders wrote to the sample stream, one batch per tick of its timer (on the
/// `Clock` seam): for every recorded channel of the followed run, the stretch of the run's data
/// that grew since the last tick ("channel k grew from n to m", no sample values); for every
/// channel no run records (a lesson's board ports, samples outside a run), what waits in its
/// pending list. A tick allocates nothing in the steady state.
class BatchPump {
public:
    BatchPump(SampleStream& stream, Clock& clock);
    ~BatchPump();

    /// Calls `onTick` (which ticks) every `intervalMs` from now on, restarting the timer.
    void start(int intervalMs, std::function<void()> onTick);
    void stop();
    bool isActive() const;
    int intervalMs() const { return intervalMs_; }

    /// One tick: collects the batches and posts them. A listener may end the run, or destroy the
    /// pump's owner, while they are posted; `alive` (when given) says whether the pump still
    /// exists after each post.
    void tick(const std::function<bool()>& alive = {});

    /// The run whose recorded channels are announced; null: none. Following another run forgets
    /// what was announced of the previous one.
    void follow(std::shared_ptr<RunData> record);
    /// Announces entry `entry` of the followed run under `channelKey` from now on, from its
    /// current size (an entry already announced keeps its key and position).
    void announce(int entry, const QString& channelKey);
    /// The stretches of the followed run grown since they were last announced, as messages.
    void collectGrowth(std::vector<DulieuCB>& out);

    PendingSamples& pending() { return pending_; }

private:
    struct Announced {
        QString key;
        QString ten;
        std::size_t until = 0;
    };

    SampleStream& stream_;
    Clock& clock_;
    std::unique_ptr<ClockTimer> timer_;
    int intervalMs_ = 0;
    PendingSamples pending_;
    std::shared_ptr<RunData> record_;
    std::vector<Announced> announced_;
    // The list a tick fills, kept between ticks so that a tick allocates nothing.
    std::vector<DulieuCB> spare_;
};

}  // namespace dolab
