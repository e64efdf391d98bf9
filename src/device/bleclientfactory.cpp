#include "bleclientfactory.h"

#include <QBluetoothLocalDevice>
#include <QEventLoop>

#include "ble/simulatedbleclient.h"
#include "qtbleclient.h"

namespace dolab {

std::unique_ptr<BleClient> createBleClient(bool demo) {
    const bool adapter = !QBluetoothLocalDevice::allDevices().isEmpty();
    if (demo || !adapter) {
        auto simulator = std::make_unique<SimulatedBleClient>(SimulatedBleClient::Clock::RealTime);
        simulator->setHostAdapterAvailable(adapter);
        return simulator;
    }
    return std::make_unique<QtBleClient>();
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
