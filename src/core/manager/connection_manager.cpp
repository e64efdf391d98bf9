// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/connection_manager.h"

#include "acquisition/runcontrol.h"
#include "ble/bleclient.h"
#include "model/sodocambien.h"
#include "state/appstate.h"
#include "store/runhistory.h"
#include "util/log.h"

namespace dolab {

// The manager holds references to the state's channels and view, the history and the run control,
// so all of them must outlive it. Disconnections reach it through the client's signal.
ConnectionManager::ConnectionManager(BleClient& client, AppState& state, RunHistory& history,
                                     RunControl& runControl, QObject* parent)
    : QObject(parent),
      channels_(state.channels),
      viewing_(state.viewing),
      history_(history),
      runControl_(runControl) {
    logLine(QStringLiteral("🔌 ConnectionManager started."));
    connect(&client, &BleClient::connectionChanged, this, &ConnectionManager::onConnectionChanged);
}

void ConnectionManager::deviceConnected(const BleDevice& device) {
    // A connection leaves a shown stored run (the panes reload live data) and empties the
    // stored history; its runs go to the archive, from where they can still be put back.
    if (viewing_.showsStoredRun()) {
        // The view switches to live before the reset is posted, so the panes reload live data.
        viewing_.showLive();
        runControl_.postReset();
    }
    // Archiving runs on every connection. The signal fires only when runs were moved.
    const int archived = history_.archive();
    if (archived > 0) emit historyArchived(archived);
    // A device that already has channels is not added again, so a reconnect does not duplicate its
    // channels.
    if (!channels_.hasDevice(device.deviceId))
        channels_.addChannels(SodoCambien::forDevice(device));
    // The archived count is sent even when it is 0. A device without a name is reported as
    // "Unknown".
    emit sensorConnected(device.deviceId, device.nameOr(QStringLiteral("Unknown")), archived);
}

void ConnectionManager::forgetDevice(const QString& deviceId) {
    channels_.removeDeviceChannels(deviceId);
}

void ConnectionManager::forgetAllDevices() {
    // Channels are removed device by device, over the distinct devices listed before the removal
    // starts.
    for (const BleDevice& d : channels_.distinctDevices())
        channels_.removeDeviceChannels(d.deviceId);
}

void ConnectionManager::onConnectionChanged(const BleConnectionChange& change) {
    // Only disconnections are handled here.
    if (change.connected) return;
    // A disconnect that was asked for only drops the device's channels: no log, no dialog and no
    // stop.
    if (change.requested) {
        forgetDevice(change.deviceId);
        return;
    }
    // The first channel of the device decides the name. The fallback stays when that channel's
    // name is missing or empty.
    QString displayName = QStringLiteral("Không rõ tên");
    for (const SodoCambien& c : channels_.channels()) {
        if (c.bluetoothDevice.deviceId != change.deviceId) continue;
        if (c.bluetoothDevice.name && !c.bluetoothDevice.name->isEmpty())
            displayName = *c.bluetoothDevice.name;
        break;
    }
    handleDeviceLost(change.deviceId, displayName);
}

void ConnectionManager::handleDeviceLost(const QString& deviceId, const QString& displayName) {
    // If no channels were removed, the device is already gone, so a repeated loss report does
    // nothing.
    if (channels_.removeDeviceChannels(deviceId) == 0) return;
    logLine(QStringLiteral("💥 Thiết bị ") + displayName + QStringLiteral(" bị mất kết nối (") +
            QStringLiteral("Mất kết nối Bluetooth") + QStringLiteral(")"));
    // The dialog callback may be unset or may return false. Either way a warning is logged
    // instead.
    if (!showDialog_ || !showDialog_(displayName))
        logLine(QStringLiteral("⚠️ Không thể hiển thị dialog: context null"));
    // The run is stopped only after the device's channels are removed, then the loss is signalled.
    runControl_.stop(StopReason::DeviceLost);
    emit deviceLost(deviceId);
}

}  // namespace dolab
