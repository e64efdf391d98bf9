// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>

#include "ble/bletypes.h"

namespace dolab {

class BleClient;

/// Watches the BLE client's connection changes for the main screen. When a device that has
/// channels drops its connection without the application asking for it, the manager removes the
/// device's channels, warns the user once with the device's name and then calls the main screen's
/// lost-device action (which ends a running measurement). One instance for the application,
/// started once; it must be the first listener of the client's connection changes so that the
/// channels are still there when it looks them up.
class ConnectionManager : public QObject {
    Q_OBJECT
public:
    /// Shows the "device lost" warning; returns false when there is no window to show it in.
    using DialogHook = std::function<bool(const QString& displayName)>;

    static ConnectionManager& instance();

    /// Starts supervision of `client` (once; later calls do nothing).
    void init(BleClient& client, std::function<void()> onDeviceLost, DialogHook showDialog);
    bool started() const { return _started; }

    /// Back to "not started", listening to nothing (test isolation).
    void resetForTest();

private:
    ConnectionManager() = default;
    void onConnectionChanged(const BleConnectionChange& change);
    void _handleDeviceLost(const QString& deviceId, const QString& displayName);
    void _showDisconnectedDialog(const QString& displayName);

    bool _started = false;
    std::function<void()> _onDeviceLost;
    DialogHook showDialog_;
    QMetaObject::Connection subscription_;
};

}  // namespace dolab
