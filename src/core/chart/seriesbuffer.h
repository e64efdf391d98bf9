// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/cambien.h"
#include "model/samplerange.h"
#include "model/sampleseries.h"

namespace dolab::chart {

/// Smallest and largest finite value of a stretch of samples; `lo > hi` when it holds none.
struct MinMax {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool empty() const { return lo > hi; }
    void add(double v) {
        // Non-finite samples (NaN, ±∞) are gaps, never extremes.
        if (!std::isfinite(v)) return;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    void add(const MinMax& o) {
        if (o.lo < lo) lo = o.lo;
        if (o.hi > hi) hi = o.hi;
    }
};

/// Extremes of the finite values of p[0, n).
MinMax scanFinite(const double* p, std::size_t n);

/// Exact minima and maxima of any index stretch of a long, unchanging series: per-block extremes
/// at block sizes 16, 256, 4096, …, built in one pass. A query scans the unaligned ends and reads
/// whole blocks in between, so a bucket of thousands of samples costs a few dozen steps.
class MinMaxPyramid {
public:
    void build(const SampleSeries& data);
    void clear() { levels_.clear(); }
    bool built() const { return !levels_.empty(); }
    /// Extremes of data[from, to); `data` is the series the pyramid was built from.
    MinMax query(const SampleSeries& data, std::size_t from, std::size_t to) const;

    static constexpr std::size_t kFan = 16;
    static_assert(SampleSeries::kChunkSize % kFan == 0, "a block never spans two chunks");

private:
    std::vector<std::vector<MinMax>> levels_;  ///< level k holds blocks of 16^(k+1) samples
};

/// Extremes of the finite values of data[from, to).
MinMax scanFinite(const SampleSeries& data, std::size_t from, std::size_t to);

/// The samples of one chart channel, oldest first, as the chart shows them (in the channel's unit
/// pair). Live samples are kept to the last `cap`, and the buffer counts the samples it dropped,
/// so that a held sample keeps its place in the run (`firstIndex()` + its position).
///
/// Stretches of a run's data that follow one another are shown in place: the buffer is then a
/// window on the run's own samples, converted as they are read, and copies nothing. Samples that
/// come otherwise (a batch of their own, or a stretch that does not follow) are copied into a
/// vector read from a head offset and compacted only when it reaches twice the cap. A stored run
/// is shown whole and without a copy: the buffer shares the run's series and indexes it with a
/// min–max pyramid.
class SeriesBuffer {
public:
    static constexpr std::size_t kDefaultCap = 20000;

    explicit SeriesBuffer(std::size_t cap = kDefaultCap) : cap_(cap) {}

    std::size_t size() const {
        if (stored_) return stored_->size();
        if (window_) return window_->held.to() - window_->first(cap_);
        return owned_.size() - head_;
    }
    /// The sample at position i (0 is the oldest held).
    double at(std::size_t i) const {
        if (stored_) return (*stored_)[i];
        if (window_) return window_->at(window_->first(cap_) + i);
        return owned_[head_ + i];
    }
    /// Whether the samples are read in place from a live run's data.
    bool isWindow() const { return window_.has_value(); }
    double back() const { return at(size() - 1); }
    /// A contiguous copy of positions [from, to) (analysis of a stretch).
    std::vector<double> copy(std::size_t from, std::size_t to) const;
    /// The run index of position 0: how many of the channel's samples the cap dropped since
    /// it was last cleared (0 for a stored series, which is shown whole).
    std::size_t firstIndex() const {
        if (stored_) return 0;
        if (window_) return window_->first(cap_) - window_->held.from();
        return dropped_;
    }
    /// One past the run index of the newest sample.
    std::size_t endIndex() const { return firstIndex() + size(); }
    bool empty() const { return size() == 0; }

    void clear();
    /// Appends live samples, each as v × a + b when the unit pair [a, b] is given, then drops
    /// the oldest beyond the cap.
    void append(std::span<const double> samples, const std::optional<HesoPair>& heso = {});
    /// Appends a stretch of a run's data: shown in place when it follows the stretch shown last
    /// (or the buffer is empty), copied otherwise.
    void append(const SampleRange& range, const std::optional<HesoPair>& heso = {});
    /// Shows a stored series whole (no cap), sharing its storage; `periodMs` is the sampling
    /// period of its run (0: unknown).
    void loadStored(std::shared_ptr<const SampleSeries> data, int periodMs = 0);
    /// Shows one channel of a stored run whole, sharing the run, with the run's own period.
    void loadStored(const DataSource& source);
    /// The stored series shown, or null.
    const SampleSeries* storedSeries() const { return stored_.get(); }

    /// The sampling period in ms of the run the held samples belong to, as the run carries it
    /// with its data: a sample's time is its run index times this. 0 when it is not known
    /// (samples that came without a run, or a run without a period).
    int runPeriodMs() const;

    /// Extremes of the finite samples in [from, to).
    MinMax minMax(std::size_t from, std::size_t to) const;

    std::size_t cap() const { return cap_; }
    void setCap(std::size_t cap) { cap_ = cap; }

private:
    /// A live run's channel read in place: the stretch `held` of its samples is this channel's,
    /// its first sample at run index 0 of the buffer.
    struct Window {
        SampleRange held;
        std::optional<HesoPair> heso;

        const SampleSeries& series() const { return held.source().series(); }
        double at(std::size_t position) const {
            const double v = series()[position];
            return heso ? v * (*heso)[0] + (*heso)[1] : v;
        }
        /// The first position held under `cap`.
        std::size_t first(std::size_t cap) const {
            return held.size() > cap ? held.to() - cap : held.from();
        }
    };

    void trim();
    /// Leaves window mode: what the window holds becomes the buffer's own copy.
    void ownWindow();

    std::vector<double> owned_;
    std::size_t head_ = 0;
    std::size_t dropped_ = 0;
    std::shared_ptr<const SampleSeries> stored_;
    std::optional<Window> window_;
    /// The period of the run of the samples held outside a window (stored, or copied from a
    /// run's stretches).
    int periodMs_ = 0;
    MinMaxPyramid pyramid_;
    std::size_t cap_;
};

}  // namespace dolab::chart
