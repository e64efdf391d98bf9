#include "bleclientfactory.h"

#include <QBluetoothLocalDevice>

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

}  // namespace dolab
