// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/sampleseries.h"

namespace dolab {

/// What one name (a device's advertised name, or the channel key of one channel of a combined
/// device) contributed to a run: its unit and its samples in arrival order.
struct RunEntry {
    QString name;
    QString donVi;
    SampleSeries data;

    bool operator==(const RunEntry&) const = default;
};

/// The samples of one run, written once as they arrive and read by every view and writer: the
/// entries in the order they first reported, the sampling period in ms (carried with the data,
/// so a sample's time is its index times this run's own period) and the run number. While the
/// run goes on, run control appends to it; when it ends, the same object becomes the stored run
/// (shared as `std::shared_ptr<const RunData>`, never copied). `version()` changes with every
/// append, so a view can tell whether there is anything new.
class RunData {
public:
    RunData() = default;
    RunData(std::vector<RunEntry> entries, int periodMs = 0, int number = 0)
        : devices(std::move(entries)), tansolaymau(periodMs), time(number) {}

    std::vector<RunEntry> devices;
    /// The sampling period in ms.
    int tansolaymau = 0;
    /// The run number.
    int time = 0;
    /// When the run was started (local time); none for a run read from a file. Kept in memory
    /// with the run, not written to the history or to exported files.
    std::optional<QDateTime> startedAt;
    /// The run was cut off (the program ended without finishing it) and was kept as far as it
    /// got. Not compared.
    bool unfinished = false;

    /// Position of the entry `name`, created with `donVi` and no samples when absent (an existing
    /// entry keeps its unit).
    int entryIndex(const QString& name, const QString& donVi);
    void append(int index, std::span<const double> samples);

    /// The entry of a channel named by its stored name or by its channel key, or null.
    const RunEntry* find(const QString& name) const;
    std::size_t sampleCount() const;
    std::uint64_t version() const { return version_; }

    /// Equal samples, period and run number (what the files keep; the start time is not compared).
    bool operator==(const RunData& o) const {
        return devices == o.devices && tansolaymau == o.tansolaymau && time == o.time;
    }

private:
    QHash<QString, int> index_;
    std::uint64_t version_ = 0;
};

}  // namespace dolab
