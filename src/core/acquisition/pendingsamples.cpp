// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/pendingsamples.h"

#include "model/dulieucambien.h"

namespace dolab {

// Looks the key up first, so only an unseen key gets a new entry. That entry goes at the end, so
// every position already handed out stays valid.
int PendingSamples::indexOf(const QString& key) {
    const auto it = index_.constFind(key);
    if (it != index_.constEnd()) return *it;
    const int i = int(entries_.size());
    entries_.push_back(Entry{key, {}, tenOfKey(key)});
    index_.insert(key, i);
    return i;
}

const std::vector<double>* PendingSamples::find(const QString& key) const {
    const auto it = index_.constFind(key);
    // The pointer points into entries_, so adding a new key can move the vector and leave this
    // pointer dangling.
    return it == index_.constEnd() ? nullptr : &entries_[size_t(*it)].samples;
}

void PendingSamples::emptyAll() {
    for (Entry& e : entries_) e.samples.clear();
}

size_t PendingSamples::sampleCount() const {
    size_t n = 0;
    for (const Entry& e : entries_) n += e.samples.size();
    return n;
}

}  // namespace dolab
