// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/connection_manager.h"

#include "ble/bleclient.h"
#include "ultis/globals.h"
#include "util/log.h"

namespace dolab {

ConnectionManager& ConnectionManager::instance() {
    static ConnectionManager manager;
    return manager;
}

void ConnectionManager::init(BleClient& client, std::function<void()> onDeviceLost,
                             DialogHook showDialog) {
    if (_started) return;
    _started = true;
    _onDeviceLost = std::move(onDeviceLost);
    showDialog_ = std::move(showDialog);
    logLine(QStringLiteral("🔌 ConnectionManager started."));
    subscription_ = connect(&client, &BleClient::connectionChanged, this,
                            &ConnectionManager::onConnectionChanged);
}

void ConnectionManager::resetForTest() {
    disconnect(subscription_);
    _started = false;
    _onDeviceLost = {};
    showDialog_ = {};
}

void ConnectionManager::onConnectionChanged(const BleConnectionChange& change) {
    // Connections, and disconnections the application asked for, are not losses.
    if (change.connected || change.requested) return;
    QString displayName = QStringLiteral("Không rõ tên");
    for (const SodoCambien& c : globals().SodoCambienList) {
        if (c.bluetoothDevice.deviceId != change.deviceId) continue;
        if (c.bluetoothDevice.name && !c.bluetoothDevice.name->isEmpty())
            displayName = *c.bluetoothDevice.name;
        break;
    }
    _handleDeviceLost(change.deviceId, displayName);
}

void ConnectionManager::_handleDeviceLost(const QString& deviceId, const QString& displayName) {
    if (globals().removeDeviceChannels(deviceId) == 0) return;
    logLine(QStringLiteral("💥 Thiết bị ") + displayName + QStringLiteral(" bị mất kết nối (") +
            QStringLiteral("Mất kết nối Bluetooth") + QStringLiteral(")"));
    _showDisconnectedDialog(displayName);
    if (_onDeviceLost) _onDeviceLost();
}

void ConnectionManager::_showDisconnectedDialog(const QString& displayName) {
    if (!showDialog_ || !showDialog_(displayName))
        logLine(QStringLiteral("⚠️ Không thể hiển thị dialog: context null"));
}

}  // namespace dolab
