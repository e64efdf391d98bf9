// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "model/rundata.h"

namespace dolab {

/// A stretch [from, to) of one entry of a run, read in place: what a message of the sample stream
/// says has arrived. It keeps the run alive and copies nothing; the stretch never changes while
/// the run grows, since samples are only ever appended after it. The entry is found through the
/// run at each read, so a run that gains entries meanwhile (and moves them) is read right.
class SampleRange {
public:
    SampleRange() = default;
    SampleRange(std::shared_ptr<const RunData> run, int entry, std::size_t from, std::size_t to)
        : run_(std::move(run)), entry_(entry), from_(from), to_(to) {}

    std::size_t size() const { return to_ - from_; }
    bool isEmpty() const { return from_ == to_; }
    bool empty() const { return isEmpty(); }
    double operator[](std::size_t i) const { return series()[from_ + i]; }
    double first() const { return (*this)[0]; }
    double last() const { return (*this)[size() - 1]; }
    /// Positions of the stretch in its entry's samples (a sample's place in the run).
    std::size_t from() const { return from_; }
    std::size_t to() const { return to_; }
    int entry() const { return entry_; }
    const std::shared_ptr<const RunData>& run() const { return run_; }
    /// The entry's samples (only for a range that has a run).
    const SampleSeries& series() const { return run_->devices[std::size_t(entry_)].data; }

    SampleSeries::const_iterator begin() const {
        return run_ ? series().begin() + std::ptrdiff_t(from_) : SampleSeries::const_iterator();
    }
    SampleSeries::const_iterator end() const {
        return run_ ? series().begin() + std::ptrdiff_t(to_) : SampleSeries::const_iterator();
    }
    /// Calls `f(std::span<const double>)` for the contiguous pieces of the stretch, in order.
    template <typename F>
    void forEachSpan(F&& f) const {
        if (run_) series().forEachSpan(from_, to_, std::forward<F>(f));
    }
    std::vector<double> toVector() const {
        return run_ ? series().copy(from_, to_) : std::vector<double>();
    }
    QList<double> toList() const { return QList<double>(begin(), end()); }

private:
    std::shared_ptr<const RunData> run_;
    int entry_ = -1;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
};

}  // namespace dolab
