// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "ble/bletypes.h"

namespace dolab {

class BleClient;
class ChannelRegistry;
class RunControl;
class RunHistory;
class ViewingState;
struct AppState;

/// The rules of connections, and the only writer of the channel list. A device connected from
/// the Bluetooth page brings its channels, ends the showing of a stored run and empties the
/// stored history; a disconnection the application asked for takes the device's channels quietly;
/// a device that drops its connection by itself loses its channels, is named once in a warning,
/// and ends a running measurement. The application owns one, made after run control.
class ConnectionManager : public QObject {
    Q_OBJECT
public:
    /// Shows the "device lost" warning; returns false when there is no window to show it in.
    using DialogHook = std::function<bool(const QString& displayName)>;

    ConnectionManager(BleClient& client, AppState& state, RunHistory& history,
                      RunControl& runControl, QObject* parent = nullptr);

    /// The warning shown for a lost device (the main window's dialog); none until set.
    void setWarning(DialogHook showDialog) { showDialog_ = std::move(showDialog); }

    /// `device` connected from the Bluetooth page: a shown stored run gives way to live data,
    /// the stored history empties and the device's channels are added (once per device).
    void deviceConnected(const BleDevice& device);
    /// Takes the channels of `deviceId` away (a disconnection that failed, or one asked for).
    void forgetDevice(const QString& deviceId);
    /// Takes every device's channels away (runs read from a file replace what was measured).
    void forgetAllDevices();

    ChannelRegistry& channels() { return channels_; }

signals:
    /// A device connected from the Bluetooth page (its channels are in the list by now), with its
    /// advertised name and the number of runs the connection moved into the archive (0: none).
    void sensorConnected(const QString& deviceId, const QString& name, int archived);
    /// A device dropped its connection by itself; its channels are gone and the warning shown.
    void deviceLost(const QString& deviceId);
    /// A connection moved `count` runs of the history into the archive; until the history
    /// forgets them they can be put back.
    void historyArchived(int count);

private:
    void onConnectionChanged(const BleConnectionChange& change);
    void handleDeviceLost(const QString& deviceId, const QString& displayName);

    ChannelRegistry& channels_;
    ViewingState& viewing_;
    RunHistory& history_;
    RunControl& runControl_;
    DialogHook showDialog_;
};

}  // namespace dolab
