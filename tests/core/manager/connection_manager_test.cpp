// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/connection_manager.h"

#include <gtest/gtest.h>

#include "ble/simulatedbleclient.h"
#include "support/fakebleclient.h"
#include "support/wait.h"
#include "ultis/globals.h"
#include "ultis/listcambien.h"
#include "util/log.h"

using namespace dolab;

namespace {

void addChannels(const BleDevice& device) {
    QList<SodoCambien> channels;
    const QString key = deviceNameKey(device.nameOr(QString()));
    if (auto mapped = cambienMapping(key)) {
        for (int pos : *mapped) channels << SodoCambien::fromCatalogue(device, cambiens()[pos]);
    } else if (const Cambien* c = findCambien(key)) {
        channels << SodoCambien::fromCatalogue(device, *c);
    }
    globals().addChannels(channels);
}

class ConnectionManagerTest : public ::testing::Test {
protected:
    test::FakeBleClient client;
    LogCapture log;
    QStringList dialogs;
    int lostActions = 0;
    bool windowPresent = true;

    void SetUp() override {
        globals().resetForTest();
        ConnectionManager::instance().resetForTest();
        ConnectionManager::instance().init(
            client, [this] { ++lostActions; },
            [this](const QString& name) {
                if (windowPresent) dialogs << name;
                return windowPresent;
            });
    }
    void TearDown() override {
        ConnectionManager::instance().resetForTest();
        globals().resetForTest();
    }
};

TEST_F(ConnectionManagerTest, StartsOnceAndIgnoresConnectionsAndRequestedDisconnections) {
    ConnectionManager::instance().init(client, [] { FAIL() << "second action kept"; }, {});
    EXPECT_EQ(log.lines(), QStringList{"🔌 ConnectionManager started."});

    addChannels(BleDevice{"A", "Temp-01"});
    client.emitConnection("A", true);
    client.emitConnection("A", false, {}, /*requested=*/true);
    EXPECT_EQ(globals().SodoCambienList.size(), 1);
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(lostActions, 0);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(ConnectionManagerTest, LostTwoChannelDeviceLosesBothChannelsAndIsNamedOnce) {
    addChannels(BleDevice{"A", "V&A-01"});
    addChannels(BleDevice{"B", "Temp-02"});
    ASSERT_EQ(globals().SodoCambienList.size(), 3);
    log.clear();

    client.emitConnection("A", false, "timeout");
    ASSERT_EQ(globals().SodoCambienList.size(), 1);
    EXPECT_EQ(globals().SodoCambienList[0].bluetoothDevice.deviceId, "B");
    EXPECT_EQ(dialogs, QStringList{"V&A-01"});
    EXPECT_EQ(lostActions, 1);
    EXPECT_EQ(log.lines(), QStringList{"💥 Thiết bị V&A-01 bị mất kết nối (Mất kết nối Bluetooth)"});

    // Reported again (or for a device without channels): nothing more.
    client.emitConnection("A", false, "timeout");
    client.emitConnection("Z", false, "timeout");
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(lostActions, 1);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(ConnectionManagerTest, UnnamedDeviceAndMissingWindow) {
    addChannels(BleDevice{"A", std::nullopt});
    globals().addChannels(
        {SodoCambien::fromCatalogue(BleDevice{"A", std::nullopt}, cambiens()[0])});
    windowPresent = false;
    log.clear();
    client.emitConnection("A", false);
    EXPECT_EQ(log.lines(),
              (QStringList{"💥 Thiết bị Không rõ tên bị mất kết nối (Mất kết nối Bluetooth)",
                           "⚠️ Không thể hiển thị dialog: context null"}));
    EXPECT_EQ(lostActions, 1);  // the action runs even without a window
}

// A device of two channels drops out mid-run on the simulator: the main screen's action asks
// run control to stop once, and the warning names the device once.
TEST(ConnectionManagerWithSimulator, LossMidRunRequestsOneStop) {
    globals().resetForTest();
    ConnectionManager::instance().resetForTest();
    SimulatedBleClient sim(SimulatedBleClient::Clock::Manual);
    LogCapture log;
    QStringList dialogs;
    int stopRequests = 0;
    QObject::connect(&globals().requestOff, &ObservableFlag::changed, [&](bool on) {
        if (!on) return;
        ++stopRequests;
        globals().requestOff.setValue(false);
    });
    ConnectionManager::instance().init(
        sim,
        [] {
            if (globals().settings.dangDo) globals().requestOff.setValue(true);
        },
        [&](const QString& name) {
            dialogs << name;
            return true;
        });

    sim::SimDevice* va = sim.deviceNamed("V&A-SIM1");
    test::waitFor(sim.connectToDevice(va->id()));
    addChannels(BleDevice{va->id(), va->name()});
    globals().settings.dangDo = true;

    sim.dropDevice(va->id());
    sim.dropDevice(va->id());  // already gone: no second report
    EXPECT_TRUE(globals().SodoCambienList.isEmpty());
    EXPECT_EQ(dialogs, QStringList{"V&A-SIM1"});
    EXPECT_EQ(stopRequests, 1);

    ConnectionManager::instance().resetForTest();
    globals().resetForTest();
}

}  // namespace
