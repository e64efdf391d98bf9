// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <memory>

#include "ble/bleclient.h"

namespace dolab {

/// The application's BLE client: the simulator in demo mode or when the machine has no Bluetooth
/// adapter (the window then shows that the sensors are simulated), the platform's stack otherwise.
/// Demo mode never touches the system's Bluetooth, not even to look for an adapter.
std::unique_ptr<BleClient> createBleClient(bool demo);
/// The same with the adapter look-up given (tests count its calls).
std::unique_ptr<BleClient> createBleClient(bool demo, const std::function<bool()>& hasAdapter);
/// Whether the system reports a Bluetooth adapter (asks the platform's Bluetooth service).
bool systemHasBluetoothAdapter();

/// The last step before the application ends: asks every link to end and processes events until
/// each has reported its end or the client's bound has passed, so that the sensors are released
/// (and advertise again) rather than left connected to a closed program.
void disconnectAllBeforeExit(BleClient& client);

}  // namespace dolab
