#pragma once

#include <memory>

#include "ble/bleclient.h"

namespace dolab {

/// The application's BLE client: the simulator in demo mode or when the machine has no Bluetooth
/// adapter (the window then shows that the sensors are simulated), the platform's stack otherwise.
std::unique_ptr<BleClient> createBleClient(bool demo);

}  // namespace dolab
