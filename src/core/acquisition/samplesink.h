// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <span>

#include "acquisition/pendingsamples.h"

namespace dolab {

/// Where a decoder writes the samples of one payload, per channel of the device (0 and 1 in the
/// decoder's channel order; one channel per selected port for a controller board on a lesson
/// screen). Decoders hand over whole stretches, never one sample at a time, so a sink may put
/// them straight where they are kept: run control's sink writes a recorded channel into its
/// entry of the run's data, which every view reads, and nothing else holds a copy.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void append(int channel, std::span<const double> samples) = 0;
};

/// Writes channel i to the pending list of `channels[i]`, holding the pending map's lock for as
/// long as it lives (one payload): create it in plain code, never across a suspension point.
class PendingSink final : public SampleSink {
public:
    PendingSink(PendingSamples& pending, std::span<ChannelSlot> channels)
        : pending_(pending), slots_(channels), guard_(pending.lock()) {}

    void append(int channel, std::span<const double> samples) override {
        std::vector<double>& list = pending_.list(slots_[size_t(channel)]);
        list.insert(list.end(), samples.begin(), samples.end());
    }

private:
    PendingSamples& pending_;
    std::span<ChannelSlot> slots_;
    BatchLock::Guard guard_;
};

}  // namespace dolab
