#pragma once

#include <memory>

#include "ble/bleclient.h"

namespace dolab {

/// The application's BLE client: the simulator in demo mode or when the machine has no Bluetooth
/// adapter (the window then shows that the sensors are simulated), the platform's stack otherwise.
std::unique_ptr<BleClient> createBleClient(bool demo);

/// The last step before the application ends: asks every link to end and processes events until
/// each has reported its end or the client's bound has passed, so that the sensors are released
/// (and advertise again) rather than left connected to a closed program.
void disconnectAllBeforeExit(BleClient& client);

}  // namespace dolab
