// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace dolab {

/// Assembles the four consecutive packets (first number f, then f + 1, f + 2, f + 3) that make up
/// one group of 16-bit sound samples. A packet outside the group's range restarts the group from
/// that packet; a repeated packet replaces the earlier one. Packet buffers keep their capacity
/// across groups, so a steady stream of groups allocates nothing.
class PackGroup {
public:
    static constexpr int kPacks = 4;

    /// Stores the samples of packet `pack` (with the console lines for an out-of-range or
    /// repeated packet) and returns `isComplete()`.
    bool addPack(int pack, std::span<const double> samples);
    bool isComplete() const;
    /// The samples of packs f … f + 3 joined in order (empty without a first number).
    std::vector<double> merge() const;
    /// Calls `fn` with the samples of each held pack in order: what `merge` returns, piece by
    /// piece.
    template <typename Fn>
    void forEachPack(Fn&& fn) const {
        if (!first_) return;
        for (int i = 0; i < kPacks; ++i)
            if (held_ & (1u << i)) fn(std::span<const double>(packs_[size_t(i)]));
    }
    /// Number of samples `merge` would return.
    size_t mergedSize() const;
    /// Forgets the first number and all packs.
    void reset();

    std::optional<int> firstPack() const { return first_; }
    bool holds(int pack) const;

private:
    std::optional<int> first_;
    std::array<std::vector<double>, kPacks> packs_;
    unsigned held_ = 0;  // bit i: pack first_ + i is held
};

}  // namespace dolab
