// SPDX-License-Identifier: GPL-3.0-or-later

#include "ultis/globals.h"

#include <QSet>

#include "ultis/listcambien.h"

namespace dolab {

// A function-local static, built on the first call; every caller gets the same object for the rest
// of the program.
Globals& globals() {
    static Globals g;
    return g;
}

void Globals::addChannels(const QList<SodoCambien>& channels) {
    // An empty list returns before the signal, so listeners only hear of real changes.
    if (channels.isEmpty()) return;
    SodoCambienList.append(channels);
    emit channelsChanged();
}

int Globals::removeDeviceChannels(const QString& deviceId) {
    // removeIf returns how many channels it dropped; the signal fires only when that count is
    // above zero.
    const qsizetype removed = SodoCambienList.removeIf(
        [&](const SodoCambien& c) { return c.bluetoothDevice.deviceId == deviceId; });
    if (removed > 0) emit channelsChanged();
    return int(removed);
}

QList<BleDevice> Globals::distinctDevices() const {
    QList<BleDevice> out;
    QSet<QString> seen;
    for (const SodoCambien& c : SodoCambienList) {
        // The first channel of each device supplies its record; later channels with the same
        // deviceId are skipped.
        if (seen.contains(c.bluetoothDevice.deviceId)) continue;
        seen.insert(c.bluetoothDevice.deviceId);
        out << c.bluetoothDevice;
    }
    return out;
}

int Globals::shownPeriodMs() const {
    const StoredRun* run = shownStoredRun();
    // A stored run whose period is below 1 ms falls back to the live setting.
    return run && run->tansolaymau >= 1 ? run->tansolaymau : settings.tanSoLayMau;
}

void Globals::resetForTest() {
    SodoCambienList.clear();
    // Drops every connection to channelsChanged, whatever the receiver.
    disconnect(this, &Globals::channelsChanged, nullptr, nullptr);
    historyViewMode.resetForTest();
    clearData.resetForTest();
    requestOff.resetForTest();
    historySelected.reset();
    settings = RunSettings{};
    listColorCambien().clear();
}

}  // namespace dolab
