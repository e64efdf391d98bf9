// SPDX-License-Identifier: GPL-3.0-or-later

// Device faults during measurement runs, on the simulator in its manual clock: writes,
// subscriptions and discoveries that fail once or every time, a burst of payloads between two
// batch ticks, and a class connecting and disconnecting devices over and over. Whatever fails,
// the failure is logged, the other devices carry on, nothing is left waiting or streaming
// unnoticed, and the next run works once the fault is gone.

#include <gtest/gtest.h>

#include <algorithm>

#include "acquisition/frames.h"
#include "chart/chartmodel.h"
#include "simulatedrunfixture.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::test;

namespace {

class DeviceFaults : public SimulatedRun {
protected:
    void SetUp() override {
        SimulatedRun::SetUp();
        // The main window's warning for a lost device.
        connections->setWarning([this](const QString& name) {
            lostDialogs << name;
            return true;
        });
        state->settings.tanSoLayMau = 20;  // one sample per payload, a payload every 20 ms
        state->settings.cheDoKetThuc = StopMode::OnStopPressed;  // until Stop is pressed
    }

    QList<sim::SimDevice*> connectAll(const QStringList& names) {
        QList<sim::SimDevice*> out;
        for (const QString& name : names) out << connectDevice(name);
        return out;
    }

    /// The samples a one-channel sensor's delivered payloads carried.
    QList<double> sentBy(sim::SimDevice* d) const {
        std::optional<double> last;
        const Samples sent = expectedFrom(d->name(), delivered.value(d->id()), 20, last);
        return sent.isEmpty() ? QList<double>() : sent.first();
    }

    /// Nothing of run control or the simulator is still held or waiting.
    void expectNothingLeft(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(rc->pendingDeviceCalls(), 0);
        EXPECT_EQ(rc->handlerCount(), 0);
        EXPECT_EQ(rc->heldSubscriptionCount(), 0);
        EXPECT_EQ(sim->activeSubscriptions(), 0);
        EXPECT_EQ(sim->pendingEvents(), 0);
        for (sim::SimDevice* d : sim->devices())
            EXPECT_FALSE(d->streaming()) << d->name().toStdString();
    }

    /// A run of `ms` on every connected device, stopped by the button; the new history entry.
    KeyValueStore::Json cleanRun(double ms) {
        const size_t before = history().size();
        EXPECT_TRUE(rc->pressStart());
        sim->advance(ms);
        EXPECT_TRUE(rc->pressStart());
        const KeyValueStore::Json h = history();
        EXPECT_EQ(h.size(), before + 1);
        return h.size() > before ? h.back() : KeyValueStore::Json::object();
    }

    QStringList lostDialogs;
};

// A start frame or a subscription that fails on one device is logged with the device's name
// and the platform's reason; the other devices run and record as usual. The failing device stays
// connected and takes the Stop like the others, and once the fault is gone the next run records
// every device.
TEST_F(DeviceFaults, FailedStartWriteOrSubscriptionSparesTheOtherDevices) {
    struct Case {
        const char* operation;
        const char* logged;
        bool subscribedDuringRun;  // a failed write keeps the subscription made before it
        bool streamingDuringRun;   // a failed subscription still sends the start frame
    };
    const Case cases[] = {
        {"write", "Error writing to Humid-SIM1: CharacteristicWriteError", true, false},
        {"subscribe",
         "subscribeNotifications failed for Humid-SIM1 4a5c0000-0000-0000-0000-5c1e741f1c00/"
         "4a5c0000-0003-0000-0000-5c1e741f1c00 : DescriptorWriteError",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        TearDown();
        SetUp();
        const QList<sim::SimDevice*> devices =
            connectAll({"Temp-SIM1", "Humid-SIM1", "Force-SIM1"});
        ASSERT_FALSE(devices.contains(nullptr));
        sim::SimDevice* faulty = devices[1];
        sim->failNext(c.operation, faulty->id(), 1);

        LogCapture log;
        ASSERT_TRUE(rc->pressStart());
        EXPECT_EQ(log.lines(), QStringList{c.logged});
        EXPECT_EQ(sim->failuresLeft(c.operation, faulty->id()), 0);
        EXPECT_EQ(sim->isSubscribed(faulty->id()), c.subscribedDuringRun);
        EXPECT_EQ(faulty->streaming(), c.streamingDuringRun);
        sim->advance(200);
        rc->tick();
        ASSERT_TRUE(rc->pressStart());

        EXPECT_TRUE(lostDialogs.isEmpty());
        EXPECT_TRUE(sim->isConnected(faulty->id()));
        EXPECT_EQ(state->channels.channels().size(), 3);
        const KeyValueStore::Json h = history();
        ASSERT_EQ(h.size(), 1u);
        for (sim::SimDevice* d : {devices[0], devices[2]}) {
            EXPECT_EQ(sentBy(d).size(), 10) << d->name().toStdString();
            EXPECT_TRUE(samplesClose(data(h[0], d->name()), sentBy(d)));
        }
        EXPECT_FALSE(h[0].at("thietbi").contains(faulty->name().toStdString()));
        EXPECT_EQ(faulty->writes().last(), stopFrameByUser());
        expectNothingLeft("after the faulty run");

        delivered.clear();
        const KeyValueStore::Json next = cleanRun(100);
        for (sim::SimDevice* d : devices) {
            EXPECT_EQ(sentBy(d).size(), 5) << d->name().toStdString();
            EXPECT_TRUE(samplesClose(data(next, d->name()), sentBy(d)));
        }
        EXPECT_EQ(log.lines().count(c.logged), 1);
        expectNothingLeft("after the next run");
    }
}

// A device whose writes fail every time never streams, run after run, while the others record
// each run whole; the user stop frame it cannot take leaves it subscribed until a stop reaches
// it. Once the fault is gone the next run hears it, and its Stop leaves nothing behind.
TEST_F(DeviceFaults, DeviceThatRefusesEveryWriteNeverHoldsUpTheOthers) {
    const QList<sim::SimDevice*> devices = connectAll({"Temp-SIM1", "Humid-SIM1"});
    ASSERT_FALSE(devices.contains(nullptr));
    sim::SimDevice* faulty = devices[1];
    sim->failOperation("write:" + faulty->id(), "CharacteristicWriteError");
    LogCapture log;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        delivered.clear();
        const KeyValueStore::Json h = cleanRun(100);
        EXPECT_TRUE(samplesClose(data(h, "Temp-SIM1"), sentBy(devices[0])));
        EXPECT_EQ(sentBy(devices[0]).size(), 5);
        EXPECT_TRUE(delivered.value(faulty->id()).isEmpty());
        EXPECT_FALSE(faulty->streaming());
        EXPECT_EQ(rc->pendingDeviceCalls(), 0);
        EXPECT_FALSE(devices[0]->streaming());
    }
    EXPECT_EQ(log.lines().count("Error writing to Humid-SIM1: CharacteristicWriteError"), 6);
    EXPECT_TRUE(faulty->writes().isEmpty());
    EXPECT_TRUE(sim->isSubscribed(faulty->id()));  // held since the first start

    sim->clearFailures();
    delivered.clear();
    const KeyValueStore::Json h = cleanRun(100);
    EXPECT_TRUE(samplesClose(data(h, "Humid-SIM1"), sentBy(faulty)));
    EXPECT_EQ(sentBy(faulty).size(), 5);
    EXPECT_EQ(faulty->writes(), (QList<QByteArray>{startFrameGeneral(20), stopFrameByUser()}));
    expectNothingLeft("once the writes go through");
}

// A rule stop whose stop frame fails still lets go of the device (its notifications no longer
// reach the run) and the run is saved when the last device has stopped; the device goes on
// sending into a link nobody listens to until the next run's start reaches it.
TEST_F(DeviceFaults, FailedRuleStopStillEndsTheRunOnTheDevice) {
    RunSettings& s = state->settings;
    s.cheDoKetThuc = StopMode::AfterCount;
    s.soMauToiDa = 5;
    const QList<sim::SimDevice*> devices = connectAll({"Temp-SIM1", "Humid-SIM1"});
    ASSERT_FALSE(devices.contains(nullptr));
    sim::SimDevice* faulty = devices[1];
    ASSERT_TRUE(rc->pressStart());
    sim->failNext("write", faulty->id(), 1);
    sim->failNext("unsubscribe", faulty->id(), 1);
    LogCapture log;
    sim->advance(1000);
    rc->tick();
    settleHistory();
    EXPECT_EQ(log.lines().filter("Humid-SIM1"),
              (QStringList{"Error writing stopData to Humid-SIM1: CharacteristicWriteError",
                           "unsubscribe failed for Humid-SIM1: DescriptorWriteError"}));
    EXPECT_EQ(log.lines().count("History saved to storage"), 1);
    EXPECT_FALSE(rc->isRunning());
    EXPECT_TRUE(faulty->streaming());
    EXPECT_FALSE(devices[0]->streaming());
    EXPECT_EQ(rc->handlerCount(), 0);
    EXPECT_EQ(rc->heldSubscriptionCount(), 0);
    EXPECT_EQ(rc->pendingDeviceCalls(), 0);
    // The client still counts the subscription whose release failed; nothing reaches the run.
    const qsizetype from = messages.size();
    sim->advance(500);
    rc->tick();
    EXPECT_TRUE(tallySince(from).isEmpty());
    ASSERT_EQ(history().size(), 1u);

    // The next run restarts the device and records it.
    s.cheDoKetThuc = StopMode::OnStopPressed;
    delivered.clear();
    const KeyValueStore::Json h = cleanRun(100);
    EXPECT_TRUE(samplesClose(data(h, "Humid-SIM1"), sentBy(faulty)));
    EXPECT_EQ(sentBy(faulty).size(), 5);
    EXPECT_FALSE(faulty->streaming());
}

// A discovery that fails ends the device's link, as the platform's does (it discovers once per
// connection). During a start that is a lost device: the user is warned once, its channels go,
// the run ends on every device that got a start frame and is saved once. Connected again, the
// device takes part in the next run.
TEST_F(DeviceFaults, FailedDiscoveryLosesTheDeviceAndEndsTheStartingRun) {
    const QList<sim::SimDevice*> devices = connectAll({"Temp-SIM1", "Humid-SIM1", "Force-SIM1"});
    ASSERT_FALSE(devices.contains(nullptr));
    sim::SimDevice* faulty = devices[1];
    sim->failNext("discover", faulty->id(), 1);
    LogCapture log;
    ASSERT_TRUE(rc->pressStart());
    settleHistory();

    EXPECT_TRUE(
        log.contains("Error in writeToDevices for Humid-SIM1: "
                     "Bluetooth operation timed out: discoverServices " +
                     faulty->id()));
    EXPECT_EQ(log.lines().count("History saved to storage"), 1);
    EXPECT_EQ(lostDialogs, QStringList{"Humid-SIM1"});
    EXPECT_FALSE(sim->isConnected(faulty->id()));
    EXPECT_EQ(state->channels.channels().size(), 2);
    EXPECT_FALSE(rc->isRunning());
    EXPECT_EQ(devices[0]->writes(), (QList<QByteArray>{startFrameGeneral(20), stopFrameByRule()}));
    EXPECT_TRUE(faulty->writes().isEmpty());
    // The start never reached the device after the lost one: it gets the stop only.
    EXPECT_EQ(devices[2]->writes(), QList<QByteArray>{stopFrameByRule()});
    EXPECT_EQ(history().size(), 1u);
    expectNothingLeft("after the lost start");

    ASSERT_EQ(connectDevice("Humid-SIM1"), faulty);
    delivered.clear();
    const KeyValueStore::Json h = cleanRun(100);
    for (sim::SimDevice* d : devices) {
        EXPECT_EQ(sentBy(d).size(), 5) << d->name().toStdString();
        EXPECT_TRUE(samplesClose(data(h, d->name()), sentBy(d)));
    }
    EXPECT_EQ(lostDialogs.size(), 1);
    expectNothingLeft("after the next run");
}

// Ten thousand payloads between two batch ticks, from four sensors and a combined device: the
// run's sample counter counts every generic sample, and the next tick hands every sample to the
// chart and to the run record, in the order the devices sent them, nothing lost or doubled.
TEST_F(DeviceFaults, BurstBetweenTwoTicksReachesCounterRecordAndChartWhole) {
    const QStringList names{"Temp-SIM1", "Humid-SIM1", "Pressure-SIM1", "Force-SIM1", "V&A-SIM1"};
    const QList<sim::SimDevice*> devices = connectAll(names);
    ASSERT_FALSE(devices.contains(nullptr));
    chart::ChartModel chartModel;
    QList<CambienHienthi> shown;
    for (const SodoCambien& c : state->channels.channels()) {
        CambienHienthi h;
        h.id = c.channelKey();
        h.name = c.tenCambien;
        shown << h;
    }
    ASSERT_EQ(shown.size(), 6);
    chartModel.start(shown);
    QObject::connect(rc->stream(), &SampleStream::message, &chartModel,
                     &chart::ChartModel::onMessage);

    ASSERT_TRUE(rc->pressStart());
    rc->tick();
    constexpr int kPayloadsPerDevice = 2000;
    sim->advance(kPayloadsPerDevice * 20.0);
    qsizetype payloads = 0;
    for (sim::SimDevice* d : devices) payloads += delivered.value(d->id()).size();
    ASSERT_EQ(payloads, 10000);
    // Each payload counts the samples it carries per channel: one here, the combined device's
    // pair included.
    EXPECT_EQ(rc->countedSamples(), 5 * kPayloadsPerDevice);

    const qsizetype from = messages.size();
    rc->tick();
    // What each device sent, under the keys its channels are shown by.
    std::optional<double> last;
    Samples expected;
    for (sim::SimDevice* d : devices) {
        const Samples sent = expectedFrom(d->name(), delivered.value(d->id()), 20, last);
        if (sent.size() > 1) {
            expected.insert(sent);
            continue;
        }
        const auto channel = std::find_if(
            state->channels.channels().cbegin(), state->channels.channels().cend(),
            [d](const SodoCambien& c) { return c.bluetoothDevice.deviceId == d->id(); });
        ASSERT_NE(channel, state->channels.channels().cend());
        expected.insert(channel->channelKey(), sent.first());
    }
    ASSERT_EQ(expected.size(), 6);
    const QMap<QString, Tally> posted = tallySince(from);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_EQ(it->size(), kPayloadsPerDevice);
        EXPECT_EQ(posted.value(it.key()).batches, 1);
        EXPECT_TRUE(samplesClose(posted.value(it.key()).samples, *it));
        const chart::ChartModel::Channel* ch = chartModel.channel(it.key());
        ASSERT_NE(ch, nullptr);
        const std::vector<double> v = ch->data.copy(0, ch->data.size());
        EXPECT_TRUE(samplesClose(QList<double>(v.begin(), v.end()), *it));
    }
    EXPECT_EQ(chartModel.samplesAppended(), 6 * kPayloadsPerDevice);

    ASSERT_TRUE(rc->pressStart());
    const KeyValueStore::Json h = history();
    ASSERT_EQ(h.size(), 1u);
    for (sim::SimDevice* d : devices.mid(0, 4))
        EXPECT_TRUE(samplesClose(data(h[0], d->name()), sentBy(d))) << d->name().toStdString();
    EXPECT_TRUE(samplesClose(data(h[0], "V&A-SIM1,Điện áp"), expected.value("V&A-SIM1,Điện áp")));
    EXPECT_TRUE(
        samplesClose(data(h[0], "V&A-SIM1,Dòng điện"), expected.value("V&A-SIM1,Dòng điện")));
}

// A class connecting and removing devices over and over, with runs in between as pupils make
// them: stopped by the button, by the rule, by a device dropping out mid-run, or by a device
// removed while the run goes on. Afterwards no link, subscription, notification handler, waiting
// call or queued event is left in the simulator or in run control, and the client has exactly
// the listeners it started with.
TEST_F(DeviceFaults, RepeatedConnectDisconnectCyclesLeaveNothingBehind) {
    const int valueListeners = sim->valueListeners();
    const int connectionListeners = sim->connectionListeners();
    const QStringList names{"Temp-SIM1", "V&A-SIM1", "Distance-SIM1"};
    RunSettings& s = state->settings;
    size_t runsSaved = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        const QList<sim::SimDevice*> devices = connectAll(names);
        ASSERT_FALSE(devices.contains(nullptr));
        s.cheDoKetThuc = cycle % 4 == 1 ? StopMode::AfterCount : StopMode::OnStopPressed;
        s.soMauToiDa = 3;
        ASSERT_TRUE(rc->pressStart());
        sim->advance(60);
        rc->tick();
        switch (cycle % 4) {
            case 0:  // Stop by the button
                ASSERT_TRUE(rc->pressStart());
                break;
            case 1:  // the rule stops every device by itself
                sim->advance(200);
                break;
            case 2:  // a device drops out: the run ends
                sim->dropDevice(devices[cycle % 3]->id());
                break;
            case 3:  // a device removed by the user mid-run: the others run on until Stop
                test::waitFor(sim->disconnectDevice(devices[cycle % 3]->id()));
                sim->advance(40);
                ASSERT_TRUE(rc->pressStart());
                break;
        }
        rc->tick();
        ++runsSaved;
        ASSERT_FALSE(rc->isRunning());
        ASSERT_EQ(history().size(), runsSaved);
        for (sim::SimDevice* d : devices) test::waitFor(sim->disconnectDevice(d->id()));
        ASSERT_TRUE(state->channels.channels().isEmpty());
        ASSERT_EQ(sim->linkCount(), 0);
        ASSERT_EQ(rc->handlerCount(), 0) << "notification handlers left";
        ASSERT_EQ(rc->heldSubscriptionCount(), 0);
        ASSERT_EQ(sim->activeSubscriptions(), 0);
        ASSERT_EQ(rc->pendingDeviceCalls(), 0);
        if (cycle % 8 == 7) settleHistory();
    }
    settleHistory();
    expectNothingLeft("after the cycles");
    EXPECT_EQ(sim->valueListeners(), valueListeners);
    EXPECT_EQ(sim->connectionListeners(), connectionListeners);
    EXPECT_EQ(lostDialogs.size(), 50);
}

}  // namespace
