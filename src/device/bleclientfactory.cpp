// SPDX-License-Identifier: GPL-3.0-or-later

#include "bleclientfactory.h"

#include <QBluetoothLocalDevice>
#include <QEventLoop>

#include "ble/simulatedbleclient.h"
#include "qtbleclient.h"

namespace dolab {

bool systemHasBluetoothAdapter() { return !QBluetoothLocalDevice::allDevices().isEmpty(); }

std::unique_ptr<BleClient> createBleClient(bool demo, const std::function<bool()>& hasAdapter) {
    // Demo mode asks nothing of the system: the look-up alone talks to the Bluetooth service
    // (and complains on standard error when there is none).
    const bool adapter = !demo && hasAdapter();
    if (demo || !adapter) {
        auto simulator = std::make_unique<SimulatedBleClient>(SimulatedBleClient::Clock::RealTime);
        // In demo mode the simulated room stands for the radio; otherwise it stands in for an
        // adapter the machine lacks.
        simulator->setHostAdapterAvailable(demo);
        return simulator;
    }
    return std::make_unique<QtBleClient>();
}

std::unique_ptr<BleClient> createBleClient(bool demo) {
    return createBleClient(demo, &systemHasBluetoothAdapter);
}

namespace {

QCoro::Task<void> endAll(BleClient* client, bool* done, QEventLoop* loop) {
    try {
        co_await client->disconnectAll();
    } catch (...) {
        // Nothing more can be done for the sensors at this point.
    }
    *done = true;
    loop->quit();
}

}  // namespace

void disconnectAllBeforeExit(BleClient& client) {
    QEventLoop loop;
    bool done = false;
    auto task = endAll(&client, &done, &loop);
    if (!done) loop.exec();
}

}  // namespace dolab
