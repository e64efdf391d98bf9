// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/runrecord.h"

namespace dolab {

// Only a name missing from index_ appends, so every value in index_ stays a valid position in
// entries_, and a repeated name returns the position it got first.
int RunRecord::entryIndex(const QString& name, const QString& donVi) {
    const auto it = index_.constFind(name);
    if (it != index_.constEnd()) return *it;
    const int i = int(entries_.size());
    entries_.push_back(Entry{name, donVi, {}});
    index_.insert(name, i);
    return i;
}

void RunRecord::append(int index, std::span<const double> samples) {
    // There is no bounds check: index must come from entryIndex since the last takeEntries.
    std::vector<double>& data = entries_[size_t(index)].data;
    data.insert(data.end(), samples.begin(), samples.end());
}

const RunRecord::Entry* RunRecord::find(const QString& name) const {
    const auto it = index_.constFind(name);
    // The pointer is into entries_, so an entryIndex that grows the vector, or takeEntries,
    // invalidates it.
    return it == index_.constEnd() ? nullptr : &entries_[size_t(*it)];
}

std::vector<RunRecord::Entry> RunRecord::takeEntries() {
    std::vector<Entry> out = std::move(entries_);
    // A moved-from vector is only valid but unspecified, so clear() makes it surely empty; index_
    // is cleared with it so that no position points past the end.
    entries_.clear();
    index_.clear();
    return out;
}

size_t RunRecord::sampleCount() const {
    size_t n = 0;
    for (const Entry& e : entries_) n += e.data.size();
    return n;
}

}  // namespace dolab
