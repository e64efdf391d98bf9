// SPDX-License-Identifier: GPL-3.0-or-later

#include "state/channelregistry.h"

#include <QSet>

namespace dolab {

bool ChannelRegistry::hasDevice(const QString& deviceId) const {
    return std::any_of(channels_.begin(), channels_.end(), [&](const SodoCambien& c) {
        return c.bluetoothDevice.deviceId == deviceId;
    });
}

QList<BleDevice> ChannelRegistry::distinctDevices() const {
    QList<BleDevice> out;
    QSet<QString> seen;
    for (const SodoCambien& c : channels_) {
        // Only the first channel's record for each device id is returned; later channels of that
        // device are skipped.
        if (seen.contains(c.bluetoothDevice.deviceId)) continue;
        seen.insert(c.bluetoothDevice.deviceId);
        out << c.bluetoothDevice;
    }
    return out;
}

void ChannelRegistry::addChannels(const QList<SodoCambien>& channels) {
    // An empty list changes nothing and emits nothing.
    if (channels.isEmpty()) return;
    channels_.append(channels);
    emit channelsChanged();
}

int ChannelRegistry::removeDeviceChannels(const QString& deviceId) {
    // removeIf keeps the remaining channels in connection order. The signal goes out only when at
    // least one channel was removed.
    const qsizetype removed = channels_.removeIf(
        [&](const SodoCambien& c) { return c.bluetoothDevice.deviceId == deviceId; });
    if (removed > 0) emit channelsChanged();
    return int(removed);
}

}  // namespace dolab
