// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/packgroup.h"

#include <QString>
#include <algorithm>

#include "util/log.h"

namespace dolab {

// The first pack anchors the group. Packs from the anchor to anchor + 3 fill slot pack − anchor,
// and a repeated pack overwrites its slot. Any other pack clears the group and anchors a new one:
// with anchor 0, pack 5 restarts the group at 5. The return value says whether the group is now
// complete.
bool PackGroup::addPack(int pack, std::span<const double> samples) {
    if (!first_) {
        first_ = pack;
    } else if (pack < *first_ || pack > *first_ + 3) {
        logLine(QStringLiteral("PackGroup: Nhận pack không hợp lệ (%1), reset nhóm.").arg(pack));
        reset();
        first_ = pack;
    } else if (holds(pack)) {
        logLine(QStringLiteral("PackGroup: Nhận pack lặp (%1), ghi đè.").arg(pack));
    }
    const int slot = pack - *first_;
    packs_[size_t(slot)].assign(samples.begin(), samples.end());
    held_ |= 1u << slot;
    return isComplete();
}

bool PackGroup::holds(int pack) const {
    if (!first_) return false;
    const int slot = pack - *first_;
    return slot >= 0 && slot < kPacks && (held_ & (1u << slot));
}

// Complete only when the bit of every one of the `kPacks` slots is set.
bool PackGroup::isComplete() const { return first_ && held_ == (1u << kPacks) - 1; }

size_t PackGroup::mergedSize() const {
    if (!first_) return 0;
    size_t n = 0;
    // Only held slots contribute, so cleared or missing packs add nothing.
    for (int i = 0; i < kPacks; ++i)
        if (held_ & (1u << i)) n += packs_[size_t(i)].size();
    return n;
}

std::vector<double> PackGroup::merge() const {
    std::vector<double> out;
    // Packs are appended in the order `forEachPack` visits them, into storage reserved once.
    out.reserve(mergedSize());
    forEachPack(
        [&out](std::span<const double> pack) { out.insert(out.end(), pack.begin(), pack.end()); });
    return out;
}

void PackGroup::reset() {
    first_.reset();
    held_ = 0;
    // Clears the anchor, the held bits and every pack's samples, so the next pack starts a new
    // group.
    for (auto& p : packs_) p.clear();
}

}  // namespace dolab
