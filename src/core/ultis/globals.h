// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>
#include <memory>

#include "model/sodocambien.h"
#include "model/storedrun.h"
#include "util/observableflag.h"

namespace dolab {

/// The run settings (edited in the sampling dialog) and counters (owned by run control).
struct RunSettings {
    int tanSoLayMau = 100;   ///< sampling period, ms per sample (10 Hz)
    int cheDoBatDau = 1;     ///< start mode: 1 = on pressing Start (the only mode)
    int cheDoKetThuc = 1;    ///< stop mode: 1 Stop pressed, 2 after a duration, 3 after a count
    int thoiGianDo = 10000;  ///< run duration for stop mode 2, ms
    int soMauToiDa = 100;    ///< sample limit for stop mode 3
    int soMauDaNhan = 0;     ///< samples counted by the stop rule in the current run
    bool dangDo = false;     ///< a measurement run is in progress
};

/// State that distant screens share for the whole life of the application: the connected
/// channels, the request flags, the stored run being shown and the run settings. Everything is
/// touched from the UI thread only.
class Globals : public QObject {
    Q_OBJECT
public:
    QList<SodoCambien> SodoCambienList;
    ObservableFlag historyViewMode;
    ObservableFlag clearData;
    ObservableFlag requestOff;
    /// The stored run shown instead of live data; empty when none. Shared, never copied.
    std::shared_ptr<const StoredRun> historySelected;
    RunSettings settings;

    /// The sampling period of what the panes show, in ms: the stored run's own when one is shown
    /// (and is at least 1 ms), otherwise the live period.
    int shownPeriodMs() const;
    /// The stored run being shown, or null when the panes show the live run.
    const StoredRun* shownStoredRun() const {
        return historyViewMode.value() ? historySelected.get() : nullptr;
    }

    /// Appends channels and tells listeners.
    void addChannels(const QList<SodoCambien>& channels);
    /// Removes every channel of `deviceId`; returns how many were removed.
    int removeDeviceChannels(const QString& deviceId);
    /// The distinct device records of the channels, in the order of their first channel.
    QList<BleDevice> distinctDevices() const;

    /// Back to the start-up state with every listener removed (test isolation).
    void resetForTest();

signals:
    /// `SodoCambienList` changed (channels added or removed).
    void channelsChanged();
};

Globals& globals();

}  // namespace dolab
