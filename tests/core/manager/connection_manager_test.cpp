// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/connection_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "acquisition/runcontrol.h"
#include "ble/simulatedbleclient.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "store/runhistory.h"
#include "support/fakebleclient.h"
#include "support/wait.h"
#include "ultis/listcambien.h"
#include "util/log.h"

using namespace dolab;

namespace {

// Builds channels from the catalogue by the device's name key. A mapped name gives one channel per
// listed catalogue position (two for V&A-01), an unmapped name gives the single matching entry,
// and an unknown name gives none.
QList<SodoCambien> channelsOf(const BleDevice& device) {
    QList<SodoCambien> channels;
    const QString key = deviceNameKey(device.nameOr(QString()));
    if (auto mapped = cambienMapping(key)) {
        for (int pos : *mapped) channels << SodoCambien::fromCatalogue(device, cambiens()[pos]);
    } else if (const Cambien* c = findCambien(key)) {
        channels << SodoCambien::fromCatalogue(device, *c);
    }
    return channels;
}

// Members are built in the order they are declared. dir comes before history, which takes its path
// from dir, and runControl comes before connections. log is set up before connections, so the
// start-up line is captured, and lost is set up after connections, whose signal it watches.
class ConnectionManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::FakeBleClient client;
    AppState state;
    RunHistory history{dir.filePath("history.json")};
    RunControl runControl{client, history, state};
    LogCapture log;
    ConnectionManager connections{client, state, history, runControl};
    QSignalSpy lost{&connections, &ConnectionManager::deviceLost};
    QStringList dialogs;
    bool windowPresent = true;

    void SetUp() override {
        // Records the name only while a window exists, and returns whether the warning could be
        // shown.
        connections.setWarning([this](const QString& name) {
            if (windowPresent) dialogs << name;
            return windowPresent;
        });
    }
    const QList<SodoCambien>& channels() const { return state.channels.channels(); }
};

TEST_F(ConnectionManagerTest, ConnectionsAreQuietAndARequestedDisconnectionTakesTheChannels) {
    EXPECT_EQ(log.lines(), QStringList{"🔌 ConnectionManager started."});

    state.channels.addChannels(channelsOf(BleDevice{"A", "Temp-01"}));
    state.channels.addChannels(channelsOf(BleDevice{"B", "Temp-02"}));
    // Temp-01 and Temp-02 give one channel each, and a connection report adds nothing.
    client.emitConnection("A", true);
    EXPECT_EQ(channels().size(), 2);
    // A requested disconnection removes A's channel with no dialog, no deviceLost signal and no
    // log line.
    client.emitConnection("A", false, {}, /*requested=*/true);
    ASSERT_EQ(channels().size(), 1);
    EXPECT_EQ(channels()[0].bluetoothDevice.deviceId, "B");
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(ConnectionManagerTest, LostTwoChannelDeviceLosesBothChannelsAndIsNamedOnce) {
    // V&A-01 gives two channels and Temp-02 gives one, three in all.
    state.channels.addChannels(channelsOf(BleDevice{"A", "V&A-01"}));
    state.channels.addChannels(channelsOf(BleDevice{"B", "Temp-02"}));
    ASSERT_EQ(channels().size(), 3);
    log.clear();

    // An unrequested loss removes both of A's channels. It shows one dialog, emits deviceLost once
    // with A's id, and logs one line that reports a Bluetooth loss rather than the given reason.
    client.emitConnection("A", false, "timeout");
    ASSERT_EQ(channels().size(), 1);
    EXPECT_EQ(channels()[0].bluetoothDevice.deviceId, "B");
    EXPECT_EQ(dialogs, QStringList{"V&A-01"});
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost[0][0].toString(), "A");
    EXPECT_EQ(log.lines(), QStringList{"💥 Thiết bị V&A-01 bị mất kết nối (Mất kết nối Bluetooth)"});

    // Reported again (or for a device without channels): nothing more.
    client.emitConnection("A", false, "timeout");
    // Z has no channels.
    client.emitConnection("Z", false, "timeout");
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(ConnectionManagerTest, UnnamedDeviceAndMissingWindow) {
    // A device with no name is logged as "Không rõ tên".
    state.channels.addChannels(
        {SodoCambien::fromCatalogue(BleDevice{"A", std::nullopt}, cambiens()[0])});
    windowPresent = false;
    log.clear();
    // With no window the warning returns false, which adds a second log line.
    client.emitConnection("A", false);
    EXPECT_EQ(log.lines(),
              (QStringList{"💥 Thiết bị Không rõ tên bị mất kết nối (Mất kết nối Bluetooth)",
                           "⚠️ Không thể hiển thị dialog: context null"}));
    EXPECT_EQ(lost.count(), 1);  // the loss is handled even without a window
}

// A device connected from the Bluetooth page: a shown stored run gives way to live data (one
// reset for the panes), the stored history empties into the archive (said once, with its count),
// and the device's channels come once however often the connection is reported.
TEST_F(ConnectionManagerTest, AConnectionLeavesAStoredRunEmptiesTheHistoryAndAddsChannelsOnce) {
    // A stored run is put on show; archived counts are collected, and resets are counted from
    // stream messages with datLai set.
    history.append(StoredRun{});
    state.viewing.showStored(history.runs().front());
    QList<int> archived;
    QObject::connect(&connections, &ConnectionManager::historyArchived,
                     [&](int count) { archived << count; });
    int resets = 0;
    QObject::connect(runControl.stream(), &SampleStream::message, [&](const DulieuCB& m) {
        if (m.datLai) ++resets;
    });

    const BleDevice va{"A", "V&A-01"};
    // One connection ends the stored view with a single reset, archives the one stored run (count
    // 1, undoable) and adds V&A-01's two channels.
    connections.deviceConnected(va);
    EXPECT_FALSE(state.viewing.showsStoredRun());
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(history.runs().empty());
    EXPECT_TRUE(history.canUndoArchive());
    EXPECT_EQ(channels().size(), 2);

    connections.deviceConnected(va);  // the same link reported again
    EXPECT_EQ(channels().size(), 2);
    EXPECT_EQ(resets, 1);                // live already: nothing to reload
    EXPECT_EQ(archived, QList<int>{1});  // an empty history has nothing to archive

    // Forgetting all devices removes every channel.
    connections.forgetAllDevices();
    EXPECT_TRUE(channels().isEmpty());
}

// A device of two channels drops out mid-run on the simulator: the run ends once and the
// warning names the device once.
TEST(ConnectionManagerWithSimulator, LossMidRunEndsTheRunOnce) {
    QTemporaryDir dir;
    // On the manual clock, each 50 ms step is advanced by hand and events are processed, so the
    // run produces data before the device drops.
    SimulatedBleClient sim(SimulatedBleClient::Clock::Manual);
    AppState state;
    RunHistory history(dir.filePath("history.json"));
    RunControl runControl(sim, history, state);
    ConnectionManager connections(sim, state, history, runControl);
    QStringList dialogs;
    connections.setWarning([&](const QString& name) {
        dialogs << name;
        return true;
    });
    int runsEnded = 0;
    QObject::connect(&runControl, &RunControl::runningChanged,
                     [&](bool running) { runsEnded += running ? 0 : 1; });

    sim::SimDevice* va = sim.deviceNamed("V&A-SIM1");
    ASSERT_NE(va, nullptr);
    test::waitFor(sim.connectToDevice(va->id()));
    connections.deviceConnected(BleDevice{va->id(), va->name()});
    // Start must succeed with the V&A channels in place.
    ASSERT_TRUE(runControl.pressStart());
    for (int i = 0; i < 4; ++i) {
        sim.advance(50);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(runControl.isRunning());

    sim.dropDevice(va->id());
    // A second drop of a device already gone produces no report.
    sim.dropDevice(va->id());  // already gone: no second report
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.channels.isEmpty());
    EXPECT_EQ(dialogs, QStringList{"V&A-SIM1"});
    EXPECT_FALSE(runControl.isRunning());
    // The run ends exactly once, and only one dialog names the device.
    EXPECT_EQ(runsEnded, 1);
}

}  // namespace
