// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QString>
#include <vector>

#include "acquisition/batchlock.h"

namespace dolab {

/// A channel key with its position in a `PendingSamples` map, resolved on first use and then
/// kept: keys are never removed from the map, so the position stays valid for the map's life.
/// Decoders hold one per channel of a device so that no key is rebuilt or looked up per payload.
struct ChannelSlot {
    QString key;
    int index = -1;
};

/// Samples decoded since the last batch, per channel key, in the order the keys first appeared.
/// Keys are never removed; a batch empties a list but keeps its key and capacity, so appending
/// to a channel that has reported before allocates nothing in the steady state.
class PendingSamples {
public:
    struct Entry {
        QString key;
        std::vector<double> samples;
        /// The key's quantity (its part after the first comma), worked out once.
        QString ten;
    };

    /// Position of `slot`'s key, creating an empty list at the end when the key has none yet.
    int ensure(ChannelSlot& slot) {
        if (slot.index < 0) slot.index = indexOf(slot.key);
        return slot.index;
    }
    /// The list at a position returned by `ensure` (references stay valid until the next key is
    /// created).
    std::vector<double>& at(int index) { return entries_[size_t(index)].samples; }
    std::vector<double>& list(ChannelSlot& slot) { return at(ensure(slot)); }

    /// Position of `key`, created empty at the end when absent.
    int indexOf(const QString& key);
    /// The list of `key`, or null when the key never appeared.
    const std::vector<double>* find(const QString& key) const;

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>& entries() { return entries_; }
    /// Empties every list (keys stay).
    void emptyAll();
    /// Total number of samples waiting.
    size_t sampleCount() const;

    BatchLock& lock() { return lock_; }

private:
    std::vector<Entry> entries_;
    QHash<QString, int> index_;
    BatchLock lock_;
};

}  // namespace dolab
