// SPDX-License-Identifier: GPL-3.0-or-later

// Controller messaging: which devices receive a frame, through which identifiers, what the
// console says, and how failures end or continue a call. The scripted client and the simulator.

#include "lesson/bdk_helper.h"

#include <gtest/gtest.h>

#include "ble/sim/controllerdevices.h"
#include "ble/sim/simdevice.h"
#include "ble/simulatedbleclient.h"
#include "support/fakebleclient.h"
#include "support/wait.h"
#include "ultis/listcambien.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::test;

namespace {

// Each int is cut to one char, so 300 becomes 44 (300 − 256).
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// A channel with a fixed sensor name; the device name may be absent to test unnamed devices.
SodoCambien channel(const QString& id, std::optional<QString> name) {
    SodoCambien c;
    c.bluetoothDevice = BleDevice{id, std::move(name)};
    c.tenCambien = QStringLiteral("x");
    return c;
}

// Shared fixture: a scripted client, the channels passed to the helpers, and a capture of the
// console log lines.
class BdkHelper : public ::testing::Test {
protected:
    FakeBleClient client;
    QList<SodoCambien> channels;
    LogCapture console;
};

// Every device offers a generic service and a controller service. The frame must go to the
// controllerChar characteristic in that service, not to 2a01.
TEST_F(BdkHelper, OnlyBoardsThatTakeByteFramesReceiveTheDataOncePerChannel) {
    const QString controllerService = "00004321-0000-1000-8000-00805f9b34fb";
    const QString controllerChar = "00004320-0000-1000-8000-00805f9b34fb";
    for (const QString id : {"bdk", "car", "temp", "zelk", "noname", "lower"}) {
        client.services[id] = {BleService{"00001800-0000-1000-8000-00805f9b34fb", {"2a00"}},
                               BleService{controllerService, {"2a01", controllerChar}}};
    }
    // The launcher's service in its short, upper-case spelling must still be found.
    client.services["launch"] = {BleService{"FFE0", {"FFE1"}}};
    client.linkUp({"bdk", "car", "temp", "zelk", "noname", "lower", "launch"});
    // Only names starting BDK, Zelk or Launch receive the frame. Zelk-02 has two channels and is
    // written twice. Temp-01, the unnamed device, lower-case bdk-03 and CarBot receive nothing.
    channels = {channel("bdk", "BDK-01"),      channel("temp", "Temp-01"),
                channel("zelk", "Zelk-02"),    channel("zelk", "Zelk-02"),
                channel("noname", {}),         channel("lower", "bdk-03"),
                channel("launch", "Launch-1"), channel("car", "CarBot")};

    // The 300 is sent as the byte 44, while the console repeats the list as given.
    test::waitFor(writeDataToBDK(client, channels, {2, 3, 1, 5, 300, 255}));

    QStringList order;
    for (const auto& w : client.writes) {
        order << w.deviceId;
        EXPECT_EQ(w.value, bytes({2, 3, 1, 5, 44, 255}));
    }
    // Writes follow the channel order and skip every non-controller channel.
    EXPECT_EQ(order, (QStringList{"bdk", "zelk", "zelk", "launch"}));  // never the car
    EXPECT_EQ(client.writes[0].characteristic, controllerChar);
    EXPECT_EQ(client.writes[3].service, "FFE0");
    // Each send logs a line naming the device before it, then a line with the list and the
    // characteristic used.
    EXPECT_EQ(console.lines(),
              (QStringList{"Đang gửi tới: BDK-01",
                           "✅ Đã gửi [2, 3, 1, 5, 300, 255] tới BDK-01 (" + controllerChar + ")",
                           "Đang gửi tới: Zelk-02",
                           "✅ Đã gửi [2, 3, 1, 5, 300, 255] tới Zelk-02 (" + controllerChar + ")",
                           "Đang gửi tới: Zelk-02",
                           "✅ Đã gửi [2, 3, 1, 5, 300, 255] tới Zelk-02 (" + controllerChar + ")",
                           "Đang gửi tới: Launch-1",
                           "✅ Đã gửi [2, 3, 1, 5, 300, 255] tới Launch-1 (FFE1)"}));
}

// A failed write is logged and the next channel is still tried. A failed discovery is logged and
// ends the call, so c is never discovered.
TEST_F(BdkHelper, AFailedWriteGoesOnAFailedDiscoveryEndsTheCall) {
    for (const QString id : {"a", "b", "c"}) client.addStandardService(id);
    client.linkUp({"a", "b", "c"});
    channels = {channel("a", "BDK-A"), channel("b", "SGM-B"), channel("c", "Zelk-C")};
    client.failures["write:a"] = "gatt error";
    client.failures["discover:b"] = "discovery failed";
    test::waitFor(writeDataToBDK(client, channels, {1, 1}));
    EXPECT_EQ(client.calls,
              (QStringList{"discover:a", "write:a", "discover:b"}));  // c gets nothing
    EXPECT_TRUE(console.contains("❌ Lỗi khi gửi tới BDK-A: gatt error"));
    EXPECT_EQ(console.lines().last(), "❌ Lỗi khi gửi tới SGM-B: discovery failed");

    // No controller connected: nothing is sent, nothing is said.
    client.calls.clear();
    console.clear();
    // A Temp channel is not a controller, so no call is made and nothing is logged.
    channels = {channel("x", "Temp-1")};
    test::waitFor(writeDataToBDK(client, channels, {1}));
    EXPECT_TRUE(client.calls.isEmpty());
    EXPECT_TRUE(console.lines().isEmpty());
}

// writeStringData only reaches devices whose names start with Car (Car-01, CarBot). writeDataToBDK
// skips those devices and reaches BDK and SGM.
TEST_F(BdkHelper, TextGoesToTheCarsOnlyAndByteFramesToTheBoardsOnly) {
    for (const QString id : {"car", "car2", "bdk", "sgm"}) client.addStandardService(id);
    client.linkUp({"car", "car2", "bdk", "sgm"});
    channels = {channel("bdk", "BDK-01"), channel("car", "Car-01"), channel("sgm", "SGM-01"),
                channel("car2", "CarBot")};
    test::waitFor(writeStringData(client, channels, "kep=\n"));
    QStringList order;
    for (const auto& w : client.writes) order << w.deviceId;
    EXPECT_EQ(order, (QStringList{"car", "car2"}));
    EXPECT_EQ(client.writes[0].value, QByteArray("kep=\n"));
    client.writes.clear();
    test::waitFor(writeDataToBDK(client, channels, {2, 1}));
    order.clear();
    for (const auto& w : client.writes) order << w.deviceId;
    EXPECT_EQ(order, (QStringList{"bdk", "sgm"}));
}

// The robot car keeps what it receives until a line feed: two bytes of a hydroponics switch
// frame left there turned the next command into "\x01\x01start_notify", which it did not know,
// and its readings never came.
TEST_F(BdkHelper, ASwitchFrameForTheBoardsLeavesTheCarsNextCommandWhole) {
    // With a manual clock the simulated devices act only when the test drives them.
    SimulatedBleClient sim(SimulatedBleClient::Clock::Manual);
    sim::SimDevice* car = sim.deviceNamed("Car-SIM1");
    sim::SimDevice* bdk = sim.deviceNamed("BDK-SIM1");
    for (sim::SimDevice* d : {car, bdk}) {
        test::waitFor(sim.connectToDevice(d->id()));
        channels.append(SodoCambien::forDevice(BleDevice{d->id(), d->name()}));
    }
    test::waitFor(writeDataToBDK(sim, channels, {1, 1}));
    // sendCarCommand is not waited on; processing events lets its writes arrive before the checks.
    sendCarCommand(sim, channels, "start_notify");
    QCoreApplication::processEvents();
    // The board gets the two-byte frame and the car gets only its command with a line feed, so the
    // car reads start_notify and starts streaming.
    EXPECT_EQ(bdk->writes(), QList<QByteArray>{bytes({1, 1})});
    EXPECT_EQ(car->writes(), QList<QByteArray>{"start_notify\n"});
    EXPECT_EQ(static_cast<sim::RobotCar*>(car)->commands(), QStringList{"start_notify"});
    EXPECT_TRUE(car->streaming());
}

TEST_F(BdkHelper, TextCommandsReachTheSimulatedCarLineByLine) {
    SimulatedBleClient sim(SimulatedBleClient::Clock::Manual);
    sim::SimDevice* car = sim.deviceNamed("Car-SIM1");
    test::waitFor(sim.connectToDevice(car->id()));
    channels.append(SodoCambien::forDevice(BleDevice{car->id(), car->name()}));
    // Each command gets a trailing line feed, and the console echoes it as "Car Command: "
    // followed by the same text.
    sendCarCommand(sim, channels, "tien=150");
    sendCarCommand(sim, channels, "dung=");
    QCoreApplication::processEvents();
    EXPECT_EQ(car->writes(), (QList<QByteArray>{"tien=150\n", "dung=\n"}));
    EXPECT_TRUE(console.contains("Car Command: tien=150\n"));
}

}  // namespace
