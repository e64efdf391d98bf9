// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <memory>

#include "model/storedrun.h"
#include "state/runsettings.h"

namespace dolab {

/// What the panes show: the live run, or a stored run picked in the history ("Xem"). A stored
/// run carries its own sampling period; the live period stays as the settings have it.
class ViewingState : public QObject {
    Q_OBJECT
public:
    explicit ViewingState(const RunSettings& settings, QObject* parent = nullptr)
        : QObject(parent), settings_(settings) {}

    /// Shows `run` (shared, never copied) instead of live data.
    void showStored(std::shared_ptr<const StoredRun> run);
    /// Back to live data (the stored run is let go).
    void showLive();

    /// The stored run shown, or null when the panes show the live run.
    const StoredRun* storedRun() const { return stored_.get(); }
    const std::shared_ptr<const StoredRun>& storedRunShared() const { return stored_; }
    bool showsStoredRun() const { return stored_ != nullptr; }

    /// The sampling period of what the panes show, in ms: the stored run's own when one is shown
    /// (and is at least 1 ms), otherwise the live period.
    int shownPeriodMs() const;

signals:
    /// Switched between live data and a stored run, or to another stored run.
    void changed();

private:
    const RunSettings& settings_;
    std::shared_ptr<const StoredRun> stored_;
};

}  // namespace dolab
