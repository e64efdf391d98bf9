#include "bleclientfactory.h"

#include <QBluetoothLocalDevice>

#include "ble/simulatedbleclient.h"
#include "qtbleclient.h"

namespace dolab {

std::unique_ptr<BleClient> createBleClient(bool demo) {
    if (demo || QBluetoothLocalDevice::allDevices().isEmpty())
        return std::make_unique<SimulatedBleClient>(SimulatedBleClient::Clock::RealTime);
    return std::make_unique<QtBleClient>();
}

}  // namespace dolab
