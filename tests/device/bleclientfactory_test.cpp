// SPDX-License-Identifier: GPL-3.0-or-later

#include "bleclientfactory.h"

#include <gtest/gtest.h>

#include "ble/simulatedbleclient.h"

namespace dolab {
namespace {

// What the application gets at start-up, and whether it asked the system for an adapter.
struct Choice {
    bool demo;
    bool adapter;
    bool simulated;
    bool adapterAvailable;
    int lookUps;
};

TEST(BleClientFactory, DemoModeNeverAsksTheSystemForAnAdapter) {
    const Choice cases[] = {
        {true, true, true, true, 0},     // demo: simulated, whatever the machine has
        {true, false, true, true, 0},    // demo without an adapter: the same, nothing asked
        {false, false, true, false, 1},  // no adapter: the simulator stands in, and says so
    };
    for (const Choice& c : cases) {
        int lookUps = 0;
        const auto hasAdapter = [&] {
            ++lookUps;
            return c.adapter;
        };
        const std::unique_ptr<BleClient> client = createBleClient(c.demo, hasAdapter);
        EXPECT_EQ(lookUps, c.lookUps) << c.demo << c.adapter;
        EXPECT_EQ(client->isSimulated(), c.simulated) << c.demo << c.adapter;
        EXPECT_TRUE(dynamic_cast<SimulatedBleClient*>(client.get())) << c.demo << c.adapter;
        EXPECT_EQ(client->adapterAvailable(), c.adapterAvailable) << c.demo << c.adapter;
    }
}

}  // namespace
}  // namespace dolab
