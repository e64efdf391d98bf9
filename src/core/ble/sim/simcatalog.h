// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>
#include <vector>

#include "ble/sim/simdevice.h"

namespace dolab::sim {

/// The virtual devices of demo mode: one "<key>-SIM1" for every scan key, in scan-key order, then
/// the robot car "Car-SIM1". Device ids look like the platform's addresses.
std::vector<std::unique_ptr<SimDevice>> makeSimulatedDevices();

}  // namespace dolab::sim
