// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/rundata.h"

#include "model/channelkey.h"

namespace dolab {

int RunData::entryIndex(const QString& name, const QString& donVi) {
    // Entries may have been put in directly (readers, tests): index them first.
    if (index_.size() != qsizetype(devices.size())) {
        index_.clear();
        for (size_t i = 0; i < devices.size(); ++i) index_.insert(devices[i].name, int(i));
    }
    const auto it = index_.constFind(name);
    if (it != index_.constEnd()) return *it;
    const int i = int(devices.size());
    devices.push_back(RunEntry{name, donVi, {}});
    index_.insert(name, i);
    ++version_;
    return i;
}

void RunData::append(int index, std::span<const double> samples) {
    if (samples.empty()) return;
    devices[size_t(index)].data.append(samples);
    ++version_;
}

const RunEntry* RunData::find(const QString& name) const {
    for (const RunEntry& e : devices)
        if (e.name == name) return &e;
    // A pane names a channel by its channel key, which for a single sensor is not its stored name.
    const ChannelKey key = ChannelKey::fromAnyForm(name);
    for (const RunEntry& e : devices)
        if (ChannelKey::fromStoredName(e.name) == key) return &e;
    return nullptr;
}

std::size_t RunData::sampleCount() const {
    std::size_t n = 0;
    for (const RunEntry& e : devices) n += e.data.size();
    return n;
}

}  // namespace dolab
