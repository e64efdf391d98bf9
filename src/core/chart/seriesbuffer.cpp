// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/seriesbuffer.h"

#include <algorithm>

namespace dolab::chart {

MinMax scanFinite(const double* p, std::size_t n) {
    // A comparison with NaN is false, so NaN never wins; this loop has no branch and
    // vectorises. Only an infinity can come out as an extreme, and then a careful scan decides.
    MinMax m;
    double lo = m.lo, hi = m.hi;
    for (std::size_t i = 0; i < n; ++i) {
        lo = p[i] < lo ? p[i] : lo;
        hi = p[i] > hi ? p[i] : hi;
    }
    if ((std::isinf(lo) && lo < 0) || (std::isinf(hi) && hi > 0)) {
        for (std::size_t i = 0; i < n; ++i) m.add(p[i]);
        return m;
    }
    m.lo = lo;
    m.hi = hi;
    return m;
}

MinMax scanFinite(const SampleSeries& data, std::size_t from, std::size_t to) {
    MinMax m;
    data.forEachSpan(from, to, [&](std::span<const double> piece) {
        m.add(scanFinite(piece.data(), piece.size()));
    });
    return m;
}

void MinMaxPyramid::build(const SampleSeries& data) {
    levels_.clear();
    if (data.size() < kFan * 2) return;
    std::vector<MinMax> level((data.size() + kFan - 1) / kFan);
    std::size_t b = 0;
    // Blocks never straddle a chunk: each piece starts on a block boundary.
    data.forEachSpan(0, data.size(), [&](std::span<const double> piece) {
        for (std::size_t at = 0; at < piece.size(); at += kFan, ++b)
            level[b] = scanFinite(piece.data() + at, std::min(kFan, piece.size() - at));
    });
    levels_.push_back(std::move(level));
    while (levels_.back().size() >= kFan * 2) {
        const std::vector<MinMax>& below = levels_.back();
        std::vector<MinMax> up((below.size() + kFan - 1) / kFan);
        for (std::size_t u = 0; u < up.size(); ++u) {
            const std::size_t end = std::min(below.size(), (u + 1) * kFan);
            MinMax m;
            for (std::size_t i = u * kFan; i < end; ++i) m.add(below[i]);
            up[u] = m;
        }
        levels_.push_back(std::move(up));
    }
}

MinMax MinMaxPyramid::query(const SampleSeries& data, std::size_t from, std::size_t to) const {
    MinMax m;
    to = std::min(to, data.size());
    if (from >= to) return m;
    // Level 0 is the raw data; level k ≥ 1 is levels_[k − 1]. [from, to) is in units of the
    // current level's blocks: the ragged ends are read here, the aligned middle one level up.
    std::size_t level = 0;
    while (true) {
        const bool top = level == levels_.size();
        const std::size_t upFrom = (from + kFan - 1) / kFan;
        const std::size_t upTo = to / kFan;
        if (top || upFrom >= upTo) {
            if (level == 0) {
                m.add(scanFinite(data, from, to));
            } else {
                const std::vector<MinMax>& blocks = levels_[level - 1];
                for (std::size_t i = from; i < to; ++i) m.add(blocks[i]);
            }
            return m;
        }
        if (level == 0) {
            m.add(scanFinite(data, from, upFrom * kFan));
            m.add(scanFinite(data, upTo * kFan, to));
        } else {
            const std::vector<MinMax>& blocks = levels_[level - 1];
            for (std::size_t i = from; i < upFrom * kFan; ++i) m.add(blocks[i]);
            for (std::size_t i = upTo * kFan; i < to; ++i) m.add(blocks[i]);
        }
        from = upFrom;
        to = upTo;
        ++level;
    }
}

std::vector<double> SeriesBuffer::copy(std::size_t from, std::size_t to) const {
    to = std::min(to, size());
    if (from >= to) return {};
    if (stored_) return stored_->copy(from, to);
    if (window_) {
        std::vector<double> out;
        out.reserve(to - from);
        for (std::size_t i = from; i < to; ++i) out.push_back(at(i));
        return out;
    }
    return {owned_.begin() + std::ptrdiff_t(head_ + from),
            owned_.begin() + std::ptrdiff_t(head_ + to)};
}

void SeriesBuffer::clear() {
    owned_.clear();
    head_ = 0;
    dropped_ = 0;
    stored_.reset();
    window_.reset();
    periodMs_ = 0;
    pyramid_.clear();
}

int SeriesBuffer::runPeriodMs() const {
    // A live run's data is read through the run itself, which carries its period from its start.
    if (window_ && window_->held.run()) return window_->held.run()->tansolaymau;
    return periodMs_;
}

void SeriesBuffer::ownWindow() {
    if (!window_) return;
    periodMs_ = runPeriodMs();
    const std::size_t dropped = firstIndex();
    std::vector<double> held = copy(0, size());
    window_.reset();
    owned_ = std::move(held);
    head_ = 0;
    dropped_ = dropped;
}

void SeriesBuffer::append(const SampleRange& range, const std::optional<HesoPair>& heso) {
    if (range.isEmpty()) return;
    if (window_ && window_->heso == heso && window_->held.isFollowedBy(range)) {
        window_->held = window_->held.joinedWith(range);
        return;
    }
    if (range.run() && !stored_ && !window_ && empty() && dropped_ == 0) {
        window_ = Window{range, heso};
        return;
    }
    ownWindow();
    range.forEachSpan([&](std::span<const double> piece) { append(piece, heso); });
    if (range.run()) periodMs_ = range.run()->tansolaymau;
}

void SeriesBuffer::append(std::span<const double> samples, const std::optional<HesoPair>& heso) {
    ownWindow();
    if (stored_) {
        // Live samples after a stored series: keep what the cap allows of it as our own.
        const std::size_t keep = std::min(stored_->size(), cap_);
        owned_ = stored_->copy(stored_->size() - keep, stored_->size());
        head_ = 0;
        dropped_ = stored_->size() - keep;
        stored_.reset();
        pyramid_.clear();
    }
    if (heso) {
        // resize, not an exact reserve: the storage grows geometrically, so a run's first
        // 2 × cap samples are not copied again at every batch.
        const double a = (*heso)[0], b = (*heso)[1];
        const std::size_t at = owned_.size();
        owned_.resize(at + samples.size());
        std::transform(samples.begin(), samples.end(), owned_.begin() + std::ptrdiff_t(at),
                       [a, b](double v) { return v * a + b; });
    } else {
        owned_.insert(owned_.end(), samples.begin(), samples.end());
    }
    trim();
}

void SeriesBuffer::trim() {
    const std::size_t n = owned_.size() - head_;
    if (n > cap_) {
        head_ += n - cap_;
        dropped_ += n - cap_;
    }
    if (head_ > 0 && owned_.size() >= 2 * cap_) {
        owned_.erase(owned_.begin(), owned_.begin() + std::ptrdiff_t(head_));
        head_ = 0;
    }
}

void SeriesBuffer::loadStored(std::shared_ptr<const SampleSeries> data, int periodMs) {
    clear();
    if (!data) return;
    stored_ = std::move(data);
    periodMs_ = periodMs;
    pyramid_.build(*stored_);
}

void SeriesBuffer::loadStored(const DataSource& source) {
    if (source.isNull()) {
        clear();
        return;
    }
    // Shares ownership of the whole run and points at this channel's samples.
    loadStored(std::shared_ptr<const SampleSeries>(source.run(), &source.series()),
               source.run()->tansolaymau);
}

MinMax SeriesBuffer::minMax(std::size_t from, std::size_t to) const {
    if (stored_) {
        if (pyramid_.built()) return pyramid_.query(*stored_, from, to);
        return scanFinite(*stored_, from, to);
    }
    if (window_) {
        to = std::min(to, size());
        if (from >= to) return {};
        const std::size_t first = window_->first(cap_);
        MinMax raw = scanFinite(window_->series(), first + from, first + to);
        if (raw.empty() || !window_->heso) return raw;
        // The unit pair is a straight line: the extremes map to the extremes (swapped when it
        // falls).
        const double a = (*window_->heso)[0], b = (*window_->heso)[1];
        MinMax m;
        m.add(raw.lo * a + b);
        m.add(raw.hi * a + b);
        return m;
    }
    to = std::min(to, size());
    return from < to ? scanFinite(owned_.data() + head_ + from, to - from) : MinMax{};
}

}  // namespace dolab::chart
