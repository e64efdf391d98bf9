// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/sampleseries.h"

namespace dolab {

// The last chunk is filled to kChunkSize before a new one opens, so chunk i holds indices [i·8192,
// (i+1)·8192), which operator[] relies on. Example: 8000 samples held and 500 appended put 192 in
// the last chunk and 308 in a new one.
void SampleSeries::append(std::span<const double> values) {
    while (!values.empty()) {
        if (chunks_.empty() || chunks_.back().size() == kChunkSize) {
            chunks_.emplace_back();
            // Later chunks are whole at once; the first grows in steps (short series stay small).
            if (chunks_.size() > 1) chunks_.back().reserve(kChunkSize);
        }
        std::vector<double>& last = chunks_.back();
        const std::size_t n = std::min(values.size(), kChunkSize - last.size());
        // The first chunk grows to at least size + n, doubling otherwise, capped at kChunkSize.
        // Example: capacity 3, size 3, append 1 gives max(4, 6) = 6.
        if (last.capacity() < last.size() + n)
            last.reserve(std::min(kChunkSize, std::max(last.size() + n, 2 * last.capacity())));
        last.insert(last.end(), values.begin(), values.begin() + std::ptrdiff_t(n));
        size_ += n;
        values = values.subspan(n);
    }
}

void SampleSeries::reserve(std::size_t n) {
    if (chunks_.empty()) chunks_.emplace_back();
    // Once a second chunk exists this does nothing.
    if (chunks_.size() == 1) chunks_.front().reserve(std::min(n, kChunkSize));
}

std::vector<double> SampleSeries::copy(std::size_t from, std::size_t to) const {
    std::vector<double> out;
    // `to` is clipped to the size, and from ≥ to yields an empty vector.
    if (from < std::min(to, size_)) out.reserve(std::min(to, size_) - from);
    forEachSpan(from, to, [&](std::span<const double> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
    });
    return out;
}

std::size_t SampleSeries::capacityBytes() const {
    std::size_t n = 0;
    for (const auto& c : chunks_) n += c.capacity();
    // Counts reserved room, not samples held.
    return n * sizeof(double);
}

bool SampleSeries::operator==(const SampleSeries& o) const {
    if (size_ != o.size_) return false;
    for (std::size_t i = 0; i < size_; ++i) {
        const double a = (*this)[i], b = o[i];
        // Two gaps are the same sample (NaN never equals itself).
        if (!(a == b) && !(a != a && b != b)) return false;
    }
    return true;
}

}  // namespace dolab
