// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QString>
#include <span>
#include <vector>

#include "model/storedrun.h"

namespace dolab {

/// The samples of one run while it is being recorded, in plain containers: one entry per name
/// (a device's advertised name, or a channel key for devices with several channels), in the
/// order the names first reported, each with its unit and its samples in arrival order. Turned
/// into the stored run-record form only when the run is saved.
class RunRecord {
public:
    using Entry = RunEntry;

    /// Position of the entry `name`, created with `donVi` and no samples when absent (an existing
    /// entry keeps its unit).
    int entryIndex(const QString& name, const QString& donVi);
    void append(int index, std::span<const double> samples);

    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(const QString& name) const;
    /// Moves the entries out, leaving the record empty.
    std::vector<Entry> takeEntries();
    size_t sampleCount() const;

private:
    std::vector<Entry> entries_;
    QHash<QString, int> index_;
};

}  // namespace dolab
