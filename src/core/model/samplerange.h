// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "model/rundata.h"

namespace dolab {

/// One channel of a run as the views read it: the run kept alive and its entry found through the
/// run at each read, so that a run that gains entries meanwhile (and moves them) is read right.
/// Nothing is copied; a live run's samples are only ever appended after what a view has read.
class DataSource {
public:
    DataSource() = default;
    DataSource(std::shared_ptr<const RunData> run, int entry)
        : run_(std::move(run)), entry_(entry) {}

    bool isNull() const { return !run_; }
    const std::shared_ptr<const RunData>& run() const { return run_; }
    int entry() const { return entry_; }
    /// The entry's samples (not for a null source).
    const SampleSeries& series() const { return run_->devices[std::size_t(entry_)].data; }
    std::size_t size() const { return run_ ? series().size() : 0; }
    double operator[](std::size_t i) const { return series()[i]; }

    bool operator==(const DataSource& o) const { return run_ == o.run_ && entry_ == o.entry_; }

private:
    std::shared_ptr<const RunData> run_;
    int entry_ = -1;
};

/// A stretch [from, to) of one channel of a run: what a message of the sample stream says has
/// arrived. The stretch never changes while the run grows.
class SampleRange {
public:
    SampleRange() = default;
    SampleRange(DataSource source, std::size_t from, std::size_t to)
        : source_(std::move(source)), from_(from), to_(to) {}
    SampleRange(std::shared_ptr<const RunData> run, int entry, std::size_t from, std::size_t to)
        : SampleRange(DataSource(std::move(run), entry), from, to) {}

    std::size_t size() const { return to_ - from_; }
    bool isEmpty() const { return from_ == to_; }
    bool empty() const { return isEmpty(); }
    double operator[](std::size_t i) const { return source_[from_ + i]; }
    double first() const { return (*this)[0]; }
    double last() const { return (*this)[size() - 1]; }
    /// Positions of the stretch in its channel's samples (a sample's place in the run).
    std::size_t from() const { return from_; }
    std::size_t to() const { return to_; }
    const DataSource& source() const { return source_; }
    const std::shared_ptr<const RunData>& run() const { return source_.run(); }
    int entry() const { return source_.entry(); }
    /// Whether `next` continues this stretch: the same channel of the same run, from where this
    /// one ends.
    bool isFollowedBy(const SampleRange& next) const {
        return !source_.isNull() && source_ == next.source_ && to_ == next.from_;
    }
    /// This stretch together with `next`, which follows it.
    SampleRange joinedWith(const SampleRange& next) const { return {source_, from_, next.to_}; }

    SampleSeries::const_iterator begin() const {
        return source_.isNull() ? SampleSeries::const_iterator()
                                : source_.series().begin() + std::ptrdiff_t(from_);
    }
    SampleSeries::const_iterator end() const {
        return source_.isNull() ? SampleSeries::const_iterator()
                                : source_.series().begin() + std::ptrdiff_t(to_);
    }
    /// Calls `f(std::span<const double>)` for the contiguous pieces of the stretch, in order.
    template <typename F>
    void forEachSpan(F&& f) const {
        if (!source_.isNull()) source_.series().forEachSpan(from_, to_, std::forward<F>(f));
    }
    std::vector<double> toVector() const {
        return source_.isNull() ? std::vector<double>() : source_.series().copy(from_, to_);
    }
    QList<double> toList() const { return QList<double>(begin(), end()); }

private:
    DataSource source_;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
};

}  // namespace dolab
