// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "acquisition/decoders.h"
#include "acquisition/frames.h"
#include "runfixture.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::test;

namespace {

const QByteArray kVaPayload = QByteArray::fromHex("02c409d00703");  // 1.0 V, 0.0 A

class RunControlTest : public RunFixture {
protected:
    int ruleStopsTo(const QString& id) const {
        return int(client.writesTo(id).count(stopFrameByRule()));
    }
    int userStopsTo(const QString& id) const {
        return int(client.writesTo(id).count(stopFrameByUser()));
    }
};

}  // namespace

TEST_F(RunControlTest, TwoChannelDeviceIsHandledOncePerFrame) {
    addDevice("va", "V&A-01");
    addDevice("t", "Temp-02");
    state->viewing.showStored(std::make_shared<const StoredRun>());
    QList<bool> running;
    QObject::connect(rc.get(), &RunControl::runningChanged, [&](bool r) { running << r; });

    ASSERT_TRUE(rc->pressStart());
    EXPECT_TRUE(rc->isRunning());
    EXPECT_FALSE(state->viewing.showsStoredRun());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().datLai);
    EXPECT_TRUE(rc->batchTimerActive());
    EXPECT_EQ(client.writesTo("va"), QList<QByteArray>{startFrameGeneral(100)});
    EXPECT_EQ(client.writesTo("t"), QList<QByteArray>{startFrameGeneral(100)});
    EXPECT_EQ(client.calls.count("discover:va"), 1);
    EXPECT_EQ(client.calls.count("subscribe:va"), 1);

    client.notify("va", kVaPayload);
    EXPECT_EQ(tickBatches(), (Batches{{"V&A-01,Điện áp", {1.0}}, {"V&A-01,Dòng điện", {0.0}}}));

    ASSERT_TRUE(rc->pressStart());
    EXPECT_FALSE(rc->isRunning());
    EXPECT_EQ(running, (QList<bool>{true, false}));
    EXPECT_EQ(client.writesTo("va").last(), stopFrameByUser());
    EXPECT_EQ(userStopsTo("va"), 1);
    EXPECT_EQ(client.calls.count("unsubscribe:va"), 1);
    EXPECT_FALSE(rc->batchTimerActive());

    // Stopped: the device's notifications no longer reach run control.
    client.notify("va", kVaPayload);
    EXPECT_TRUE(tickBatches().isEmpty());
}

TEST_F(RunControlTest, BatchIntervalFollowsPeriodAndScreen) {
    struct Case {
        int screen, period, interval;
    };
    const Case cases[] = {{1, 100, 100},   {1, 1, 50},  {2, 50, 50},
                          {4, 1000, 1000}, {6, 1, 200}, {6, 1000, 200}};
    addDevice("t", "Temp-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen * 10000 + c.period);
        state->settings.tanSoLayMau = c.period;
        rc->setScreenId(ScreenId(c.screen));
        rc->startBatchStream();
        EXPECT_EQ(rc->batchIntervalMs(), c.interval);
        rc->stopBatchStream();
        EXPECT_FALSE(rc->batchTimerActive());
    }
}

// A whole run ended by the Stop press: batches reach the stream (counted per tick), samples
// still pending at the press are posted, the stored run holds every decoded sample under its
// channel keys, and the next run starts with none of them.
TEST_F(RunControlTest, FullRunEndedByStopPress) {
    addDevice("t", "Temp-1");
    addDevice("va", "V&A-2");
    addDevice("d", "Distance-3");
    addDevice("s", "SoundF-4");
    ASSERT_TRUE(rc->pressStart());
    const qsizetype start = messages.size();

    QList<double> temps;
    int ticksWithData = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 3; ++i) {
            const float v = float(round * 3 + i);
            temps << v << v + 0.5;
            client.notify("t", genericPayload({v, v + 0.5f}));
            client.notify("va", kVaPayload);
            client.notify("d", marked(f32(v)));
        }
        client.notify("s", marked(char(20) + f32(1.25f)));
        const qsizetype before = messages.size();
        rc->tick();
        if (batchMessagesSince(before) > 0) ++ticksWithData;
        // One batch per channel key per tick: temperature, two V&A, two Distance, sound.
        EXPECT_EQ(batchMessagesSince(before), 6);
    }
    EXPECT_EQ(ticksWithData, 5);
    // Left pending at the press: posted by the stop itself.
    client.notify("t", genericPayload({99}));
    temps << 99;
    const qsizetype beforeStop = messages.size();
    {
        LogCapture capture;
        ASSERT_TRUE(rc->pressStart());
        settleHistory();
        EXPECT_TRUE(capture.contains("History saved to storage"));
    }
    EXPECT_EQ(batchesSince(beforeStop), (Batches{{"Temp-1,Nhiệt độ", {99}}}));

    const Batches shown = batchesSince(start);
    EXPECT_EQ(shown.value("Temp-1,Nhiệt độ"), temps);
    EXPECT_EQ(shown.value("V&A-2,Điện áp").size(), 15);

    const KeyValueStore::Json h = history();
    ASSERT_EQ(h.size(), 1u);
    const KeyValueStore::Json& run = h[0];
    EXPECT_EQ(run.at("tansolaymau"), 100);
    EXPECT_EQ(run.at("time"), 1);
    QStringList names;
    for (const auto& [k, v] : run.at("thietbi").items()) names << QString::fromStdString(k);
    EXPECT_EQ(names, (QStringList{"Temp-1", "V&A-2,Điện áp", "V&A-2,Dòng điện", "Distance-3,Vị trí",
                                  "Distance-3,Tốc độ", "SoundF-4"}));
    EXPECT_EQ(data(run, "Temp-1"), temps);
    EXPECT_EQ(data(run, "V&A-2,Điện áp"), shown.value("V&A-2,Điện áp"));
    EXPECT_EQ(data(run, "V&A-2,Dòng điện"), shown.value("V&A-2,Dòng điện"));
    EXPECT_EQ(data(run, "Distance-3,Vị trí"), shown.value("Distance-3,Vị trí"));
    EXPECT_EQ(data(run, "Distance-3,Tốc độ"), shown.value("Distance-3,Tốc độ"));
    EXPECT_EQ(data(run, "SoundF-4"), QList<double>(5, 1.25));
    EXPECT_EQ(run.at("thietbi").at("Temp-1").at("donVi"), "°C");
    EXPECT_EQ(run.at("thietbi").at("V&A-2,Điện áp").at("donVi"), "V");
    EXPECT_EQ(run.at("thietbi").at("V&A-2,Dòng điện").at("donVi"), "A");
    EXPECT_EQ(run.at("thietbi").at("Distance-3,Vị trí").at("donVi"), "cm");
    EXPECT_EQ(run.at("thietbi").at("SoundF-4").at("donVi"), "dB");

    // The next run: a reset first, nothing of the previous run is posted or recorded.
    const qsizetype next = messages.size();
    ASSERT_TRUE(rc->pressStart());
    ASSERT_GT(messages.size(), next);
    EXPECT_TRUE(messages[next].datLai);
    EXPECT_TRUE(tickBatches().isEmpty());
    EXPECT_EQ(rc->runRecord().sampleCount(), 0u);
    client.notify("t", genericPayload({5}));
    ASSERT_TRUE(rc->pressStart());
    const KeyValueStore::Json h2 = history();
    ASSERT_EQ(h2.size(), 2u);
    EXPECT_EQ(h2[1].at("time"), 2);
    EXPECT_EQ(data(h2[1], "Temp-1"), QList<double>{5});
    EXPECT_FALSE(h2[1].at("thietbi").contains("V&A-2,Điện áp"));
}

// The stream carries no copies: each batch of a recorded channel is the stretch of the run's own
// data that grew since the last tick, stretch after stretch, and the finished run handed to the
// history is that same data object.
TEST_F(RunControlTest, BatchesAreStretchesOfTheRunsOwnData) {
    addDevice("t", "Temp-1");
    addDevice("va", "V&A-2");
    ASSERT_TRUE(rc->pressStart());
    const std::shared_ptr<const RunData> data = rc->runData();
    ASSERT_TRUE(data);
    // The data carries its period from the start, so the views time a live run's samples by it.
    EXPECT_GT(state->settings.tanSoLayMau, 0);
    EXPECT_EQ(data->tansolaymau, state->settings.tanSoLayMau);
    const qsizetype start = messages.size();
    for (int round = 0; round < 3; ++round) {
        client.notify("t", genericPayload({float(round), float(round) + 0.5f}));
        client.notify("va", kVaPayload);
        rc->tick();
        rc->tick();  // nothing new: nothing posted
    }
    QMap<QString, std::size_t> next;
    for (qsizetype i = start; i < messages.size(); ++i) {
        const DulieuCB& m = messages[i];
        if (m.datLai) continue;
        SCOPED_TRACE(m.id.toStdString());
        ASSERT_EQ(m.giatri.run(), data);
        EXPECT_EQ(m.giatri.from(), next.value(m.id));
        EXPECT_GT(m.giatri.to(), m.giatri.from());
        next[m.id] = m.giatri.to();
    }
    EXPECT_EQ(next.value("Temp-1,Nhiệt độ"), 6u);
    EXPECT_EQ(next.value("V&A-2,Dòng điện"), 3u);
    EXPECT_EQ(data->find("Temp-1")->data.toVector(), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));

    ASSERT_TRUE(rc->pressStart());
    ASSERT_EQ(runs->runs().size(), 1u);
    EXPECT_EQ(runs->runs()[0], data) << "the stored run is the run's data, not a copy";
    EXPECT_EQ(rc->runRecord().sampleCount(), 0u);

    // The stored run deleted, the next run's stretches start from its own beginning.
    runs->remove({0});
    ASSERT_TRUE(rc->pressStart());
    client.notify("t", genericPayload({7, 8}));
    const Batches second = tickBatches();
    EXPECT_EQ(second.value("Temp-1,Nhiệt độ"), (QList<double>{7, 8}));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().giatri.run(), rc->runData());
    EXPECT_EQ(messages.last().giatri.from(), 0u);
}

// The stop rule per mode, for a generic device and for the devices with their own decoders:
// which payload ends the run, what the stored run holds and what was still shown.
TEST_F(RunControlTest, StopRuleByMode) {
    struct Case {
        const char* label;
        int mode, limit, duration;
        QString name;
        QByteArray payload;  // sent repeatedly
        int payloads;
        int stopAfter;     // payload number that ends the run, 0 = never
        QString recorded;  // record entry checked
        int recordedSamples;
    };
    const QByteArray ten = genericPayload({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const QByteArray one = genericPayload({1});
    const QByteArray va2 = marked(QByteArray::fromHex("c409d007c409d007"));
    const Case cases[] = {
        {"count 100, 10 per payload", 3, 100, 0, "Temp-1", ten, 12, 11, "Temp-1", 100},
        {"count limit 0", 3, 0, 0, "Temp-1", one, 3, 1, "", 0},
        {"duration 1 s at 100 ms", 2, 0, 1000, "Temp-1", one, 12, 11, "Temp-1", 10},
        {"duration 0", 2, 0, 0, "Temp-1", one, 2, 1, "", 0},
        {"on stop press only", 1, 0, 0, "Temp-1", ten, 30, 0, "Temp-1", 300},
        {"unknown mode stops", 7, 100, 100000, "Temp-1", one, 2, 1, "", 0},
        {"count, V&A pairs", 3, 4, 0, "V&A-1", va2, 5, 3, "V&A-1,Dòng điện", 4},
        {"duration, Distance", 2, 0, 300, "Distance-1", marked(f32(1)), 6, 4, "Distance-1,Tốc độ",
         3},
        {"count, SoundF float", 3, 3, 0, "SoundF-1", marked(char(20) + f32(1) + f32(2)), 4, 3,
         "SoundF-1", 4},
        {"count, QD", 3, 1, 0, "QD-1", marked(f32(1) + f32(2)), 3, 2, "QD-1,Điện áp", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        RunSettings& s = state->settings;
        s.cheDoKetThuc = StopMode(c.mode);
        s.soMauToiDa = c.limit;
        s.thoiGianDo = c.duration;
        addDevice("dev", c.name);
        ASSERT_TRUE(rc->pressStart());
        int stoppedAt = 0;
        for (int i = 1; i <= c.payloads; ++i) {
            client.notify("dev", c.payload);
            if (!stoppedAt && ruleStopsTo("dev") > 0) stoppedAt = i;
        }
        EXPECT_EQ(stoppedAt, c.stopAfter);
        EXPECT_LE(ruleStopsTo("dev"), 1);
        if (c.stopAfter) {
            EXPECT_FALSE(rc->isRunning());
            EXPECT_EQ(rc->countedSamples(), 0);
            EXPECT_EQ(client.calls.count("unsubscribe:dev"), 1);
        } else {
            ASSERT_TRUE(rc->pressStart());
        }
        const KeyValueStore::Json h = history();
        ASSERT_EQ(h.size(), 1u);
        if (c.recorded.isEmpty())
            EXPECT_TRUE(h[0].at("thietbi").empty());
        else
            EXPECT_EQ(data(h[0], c.recorded).size(), c.recordedSamples);
    }
}

TEST_F(RunControlTest, RuleStopsEachDeviceAndSavesWhenTheLastHasStopped) {
    RunSettings& s = state->settings;
    s.cheDoKetThuc = StopMode::AfterCount;
    s.soMauToiDa = 2;
    addDevice("a", "Temp-A");
    addDevice("b", "Humid-B");
    ASSERT_TRUE(rc->pressStart());
    const QByteArray two = genericPayload({1, 2});
    client.notify("a", two);  // c 0 → 2
    client.notify("a", two);  // c 2: stops a, counter back to 0
    EXPECT_EQ(ruleStopsTo("a"), 1);
    EXPECT_FALSE(rc->isRunning());
    EXPECT_EQ(rc->countedSamples(), 0);
    EXPECT_TRUE(history().empty());
    const qsizetype shownFrom = messages.size();
    client.notify("b", two);  // b counts from 0
    EXPECT_EQ(ruleStopsTo("b"), 0);
    client.notify("b", two);
    EXPECT_EQ(ruleStopsTo("b"), 1);
    const KeyValueStore::Json h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(data(h[0], "Temp-A").size(), 2);
    EXPECT_EQ(data(h[0], "Humid-B").size(), 2);
    // What b recorded is announced when the run is saved; the payload that met the rule is
    // shown too, by the batch timer, which keeps posting after the rule stop.
    EXPECT_TRUE(rc->batchTimerActive());
    EXPECT_EQ(batchesSince(shownFrom).value("Humid-B,Độ ẩm"), (QList<double>{1, 2}));
    EXPECT_EQ(tickBatches().value("Humid-B,Độ ẩm"), (QList<double>{1, 2}));
    EXPECT_EQ(batchesSince(shownFrom).value("Humid-B,Độ ẩm").size(), 4);
}

TEST_F(RunControlTest, StopRequest) {
    addDevice("t", "Temp-1");
    int rebuilds = 0;
    QObject::connect(rc.get(), &RunControl::rebuildRequested, [&] { ++rebuilds; });

    rc->stop(StopReason::Analysis);  // idle: nothing to stop
    EXPECT_TRUE(client.writes.isEmpty());
    EXPECT_EQ(rebuilds, 0);

    ASSERT_TRUE(rc->pressStart());
    client.notify("t", genericPayload({3}));
    rc->stop(StopReason::Analysis);
    EXPECT_FALSE(rc->isRunning());
    EXPECT_EQ(ruleStopsTo("t"), 1);
    EXPECT_GE(rebuilds, 1);
    EXPECT_EQ(history().size(), 1u);
    EXPECT_FALSE(rc->batchTimerActive());
}

TEST_F(RunControlTest, StartNeedsChannelsButStopDoesNot) {
    EXPECT_FALSE(rc->pressStart());
    EXPECT_FALSE(rc->isRunning());
    EXPECT_TRUE(messages.isEmpty());

    addDevice("t", "Temp-1");
    ASSERT_TRUE(rc->pressStart());
    client.notify("t", genericPayload({4}));
    state->channels.removeDeviceChannels("t");
    EXPECT_TRUE(rc->pressStart());  // ends and saves the run with no device left
    EXPECT_FALSE(rc->isRunning());
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(data(history()[0], "Temp-1"), QList<double>{4});
}

// Notifications that arrive while the stop frames are still being written belong to no run:
// neither the saved run nor the next one holds them.
// Stop pressed while the start is still reaching the devices one by one (slow real devices):
// the devices the start has not reached yet get the stop frame only, never a start frame after it.
TEST_F(RunControlTest, StopDuringAStartLeavesNoDeviceStreaming) {
    addDevice("a", "Temp-A");
    addDevice("b", "Temp-B");
    client.holdWrites = true;
    ASSERT_TRUE(rc->pressStart());  // waiting on the start frame to a
    ASSERT_TRUE(rc->pressStart());  // Stop: saved; waiting on the stop frame to a
    client.holdWrites = false;
    releaseWrites();
    EXPECT_EQ(client.writesTo("a").size(), 2);
    ASSERT_EQ(client.writesTo("b").size(), 1);
    EXPECT_EQ(uchar(client.writesTo("b").first().back()), 0xFF);  // the user stop frame
    client.notify("b", genericPayload({9}));
    EXPECT_TRUE(tickBatches().isEmpty());
    EXPECT_EQ(history().size(), 1u);
}

TEST_F(RunControlTest, LateNotificationsAfterTheSaveAreRecordedNowhere) {
    addDevice("a", "Temp-A");
    addDevice("b", "Temp-B");
    ASSERT_TRUE(rc->pressStart());
    client.notify("a", genericPayload({1}));
    client.notify("b", genericPayload({2}));

    client.holdWrites = true;
    ASSERT_TRUE(rc->pressStart());  // saved; waiting on the stop frame to a
    ASSERT_EQ(history().size(), 1u);
    client.notify("b", genericPayload({50}));  // b still subscribed
    releaseWrites();                           // a done, now waiting on b
    client.notify("b", genericPayload({51}));
    client.holdWrites = false;
    releaseWrites();
    EXPECT_EQ(userStopsTo("b"), 1);

    const KeyValueStore::Json h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(data(h[0], "Temp-B"), QList<double>{2});

    ASSERT_TRUE(rc->pressStart());
    EXPECT_TRUE(tickBatches().isEmpty());
    ASSERT_TRUE(rc->pressStart());
    ASSERT_EQ(history().size(), 2u);
    EXPECT_TRUE(history()[1].at("thietbi").empty());
}

// A device lost after the stop rule has ended the others never stops by itself: the run is
// complete once every device still connected has stopped.
TEST_F(RunControlTest, RuleStoppedRunIsSavedWhenItsLastRunningDeviceIsLost) {
    RunSettings& s = state->settings;
    s.cheDoKetThuc = StopMode::AfterCount;
    s.soMauToiDa = 1;
    addDevice("a", "Temp-A");
    addDevice("b", "Temp-B");
    addDevice("c", "Temp-C");
    ASSERT_TRUE(rc->pressStart());
    client.notify("b", genericPayload({7}));
    client.notify("a", genericPayload({8}));  // a stops by the rule; b and c still run
    ASSERT_FALSE(rc->isRunning());
    state->channels.removeDeviceChannels("b");  // b lost: c is still running
    EXPECT_TRUE(history().empty());
    state->channels.removeDeviceChannels("c");  // every device left has stopped
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(data(history()[0], "Temp-B"), QList<double>{7});
    state->channels.removeDeviceChannels("a");  // saved once
    EXPECT_EQ(history().size(), 1u);
}

// A rule stop that never reached every device leaves its run unsaved; starting again saves it
// first, with its samples, before the new run's reset.
TEST_F(RunControlTest, StartingSavesAnUnfinishedPreviousRun) {
    RunSettings& s = state->settings;
    s.cheDoKetThuc = StopMode::AfterCount;
    s.soMauToiDa = 1;
    addDevice("a", "Temp-A");
    addDevice("b", "Temp-B");
    ASSERT_TRUE(rc->pressStart());
    client.notify("b", genericPayload({7}));
    client.notify("a", genericPayload({8}));  // c = 1: a stops, b never sends again
    EXPECT_FALSE(rc->isRunning());
    EXPECT_TRUE(history().empty());

    bool savedBeforeReset = false;
    QObject::connect(rc->stream(), &SampleStream::message, [&](const DulieuCB& m) {
        if (m.datLai) savedBeforeReset = history().size() == 1;
    });
    ASSERT_TRUE(rc->pressStart());
    EXPECT_TRUE(savedBeforeReset);
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(data(history()[0], "Temp-B"), QList<double>{7});
    EXPECT_FALSE(history()[0].at("thietbi").contains("Temp-A"));
    EXPECT_EQ(rc->runRecord().sampleCount(), 0u);
    EXPECT_EQ(rc->runNumber(), 2);
}

TEST_F(RunControlTest, DeviceFailuresAreLoggedAndTheOthersCarryOn) {
    addDevice("a", "Temp-A");
    addDevice("b", "Temp-B");
    addDevice("c", "Temp-C");
    client.failures["write:a"] = "boom";
    client.failures["discover:b"] = "gone";
    client.failures["subscribe:c"] = "busy";
    LogCapture capture;
    ASSERT_TRUE(rc->pressStart());
    EXPECT_TRUE(capture.contains("Error writing to Temp-A: boom"));
    EXPECT_TRUE(capture.contains("Error in writeToDevices for Temp-B: gone"));
    EXPECT_TRUE(capture.contains(
        "subscribeNotifications failed for Temp-C 4a5c0000-0000-0000-0000-5c1e741f1c00/"
        "4a5c0000-0003-0000-0000-5c1e741f1c00 : busy"));
    EXPECT_EQ(client.writesTo("c"), QList<QByteArray>{startFrameGeneral(100)});
    // a keeps the subscription made before its failed write.
    client.notify("a", genericPayload({1}));
    EXPECT_EQ(tickBatches().value("Temp-A,Nhiệt độ"), QList<double>{1});

    client.failures.remove("subscribe:c");
    client.failures["unsubscribe:c"] = "nope";
    capture.clear();
    ASSERT_TRUE(rc->pressStart());
    EXPECT_TRUE(capture.contains("unsubscribe error for Temp-C: nope"));
    EXPECT_EQ(userStopsTo("c"), 1);
    settleHistory();
    EXPECT_TRUE(capture.contains("History saved to storage"));
}

TEST_F(RunControlTest, RuleStopWriteFailureStillUnsubscribes) {
    state->settings.cheDoKetThuc = StopMode::AfterCount;
    state->settings.soMauToiDa = 0;
    addDevice("a", "Temp-A");
    ASSERT_TRUE(rc->pressStart());
    client.failures["write:a"] = "lost";
    client.failures["unsubscribe:a"] = "lost too";
    LogCapture capture;
    client.notify("a", genericPayload({1}));
    settleHistory();
    EXPECT_EQ(capture.lines(),
              (QStringList{"Error writing stopData to Temp-A: lost",
                           "unsubscribe failed for Temp-A: lost too", "History saved to storage"}));
    client.notify("a", genericPayload({1}));  // no longer handled
    EXPECT_EQ(capture.lines().size(), 3);
}

TEST_F(RunControlTest, FailedHistoryWriteIsReportedAndKeepsTheRunInMemory) {
    addDevice("a", "Temp-A");
    ASSERT_TRUE(rc->pressStart());
    client.notify("a", genericPayload({5}));
    runs->setWriteFailureForTest("disk full");
    LogCapture capture;
    ASSERT_TRUE(rc->pressStart());
    settleHistory();
    EXPECT_EQ(capture.lines(), QStringList{"Không lưu được lịch sử: disk full"});
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(data(history()[0], "Temp-A"), QList<double>{5});
}

TEST_F(RunControlTest, ProduceDryerStartFrameUsesSelectedPorts) {
    addDevice("z", "Zelk-1");
    rc->setScreenId(ScreenId::ProduceDryer);
    rc->setSelectedPorts({"A1", "S2"});
    ASSERT_TRUE(rc->pressStart());
    EXPECT_EQ(client.writesTo("z"), QList<QByteArray>{QByteArray::fromHex("0205000104006"
                                                                          "4ff")});
}

// Start, Stop and Start pressed while frames are still being written: whatever order the three
// calls' writes complete in, each device ends up in the new run, having received the new start
// frame last, subscribed, with a handler, and every sample it sends reaches the new run. A script
// is read left to right: 'S' presses the button, a digit releases the held write at that position
// (oldest first, the last one when fewer are held); then everything left is released in order.
TEST_F(RunControlTest, QuickStopThenStartLeavesEveryDeviceInTheNewRun) {
    const char* scripts[] = {
        "SSS",    "SSS0",   "SSS1",    "SSS2",    "SSS21",   "SSS12", "SSS102",
        "SSS201", "SSS210", "S0SS",    "SS0S",    "SS00S",   "S0S0S", "S00S0S0",
        "SS1S",   "SS10S1", "S0S0S00", "SSS2222", "SS0S222", "S0S1S", "SS11S000",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        SetUp();
        addDevice("a", "Temp-A");
        addDevice("b", "Temp-B");
        client.holdWrites = true;
        for (const char* c = script; *c; ++c) {
            if (*c == 'S') {
                ASSERT_TRUE(rc->pressStart());
            } else {
                const QList<int> held = client.heldWrites();
                if (!held.isEmpty()) client.releaseWrite(held.value(*c - '0', held.last()));
            }
            QCoreApplication::processEvents();
        }
        for (int guard = 0; guard < 50 && !client.heldWrites().isEmpty(); ++guard) {
            client.releaseWrite(client.heldWrites().first());
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(client.heldWrites().isEmpty());
        client.holdWrites = false;

        ASSERT_TRUE(rc->isRunning());
        const QByteArray startFrame =
            startFrameForScreen(ScreenId::Home, state->settings.tanSoLayMau, {}, {});
        for (const QString id : {"a", "b"}) {
            SCOPED_TRACE(id.toStdString());
            ASSERT_FALSE(client.writesTo(id).isEmpty());
            EXPECT_EQ(client.writesTo(id).last().toHex(), startFrame.toHex());
            const qsizetype sub = client.calls.lastIndexOf("subscribe:" + id);
            const qsizetype unsub = client.calls.lastIndexOf("unsubscribe:" + id);
            EXPECT_GT(sub, unsub);
        }
        EXPECT_EQ(rc->countedSamples(), 0);
        tickBatches();
        client.notify("a", genericPayload({1, 2}));
        client.notify("b", genericPayload({3}));
        const Batches b = tickBatches();
        EXPECT_EQ(b.value(genericChannelKey("Temp-A")), (QList<double>{1, 2}));
        EXPECT_EQ(b.value(genericChannelKey("Temp-B")), (QList<double>{3}));
        EXPECT_EQ(rc->countedSamples(), 3);
        ASSERT_TRUE(rc->pressStart());  // stop: the samples are the new run's
        EXPECT_EQ(data(history().back(), "Temp-A"), (QList<double>{1, 2}));
        EXPECT_EQ(data(history().back(), "Temp-B"), (QList<double>{3}));
        TearDown();
    }
}

// A save that throws (not merely fails) is logged, and the devices still get their frames: a
// failed save must never leave devices streaming or keep a new run from starting.
TEST_F(RunControlTest, ThrowingSaveIsLoggedAndTheDevicesStillStopAndStart) {
    addDevice("a", "Temp-A");
    addDevice("b", "Temp-B");
    ASSERT_TRUE(rc->pressStart());
    client.notify("a", genericPayload({1}));
    runs->setAppendThrowsForTest("disk full");
    LogCapture capture;
    ASSERT_TRUE(rc->pressStart());  // stop
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture.lines().contains("Error in writeToDevices: disk full"));
    for (const QString id : {"a", "b"}) {
        EXPECT_EQ(userStopsTo(id), 1) << id.toStdString();
        EXPECT_TRUE(client.calls.contains("unsubscribe:" + id)) << id.toStdString();
    }
    EXPECT_FALSE(rc->isRunning());
    EXPECT_FALSE(rc->batchTimerActive());

    // A rule stop leaves the run unsaved until the next start, whose save throws as well.
    state->settings.cheDoKetThuc = StopMode::AfterCount;
    state->settings.soMauToiDa = 1;
    ASSERT_TRUE(rc->pressStart());
    client.notify("a", genericPayload({1}));
    client.notify("a", genericPayload({2}));  // past the limit: a stops, b still runs
    QCoreApplication::processEvents();
    client.calls.clear();
    client.writes.clear();
    ASSERT_TRUE(rc->pressStart());
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.lines().count("Error in writeToDevices: disk full"), 2);
    EXPECT_EQ(client.writesTo("a").size(), 1);
    EXPECT_EQ(client.writesTo("b").size(), 1);
    EXPECT_TRUE(rc->batchTimerActive());
}

// A motion device's velocity is the change of position over one period within a run. The first
// sample of every run has no earlier position of that run, so its velocity is 0, whether the
// run follows a finished one or a quick Stop then Start.
TEST_F(RunControlTest, EveryRunStartsItsVelocityAtZero) {
    const QString vel = QStringLiteral("Distance-3,Tốc độ");
    for (const bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "quick Stop then Start" : "Stop, then Start later");
        SetUp();
        addDevice("d", "Distance-3");
        state->settings.tanSoLayMau = 100;
        ASSERT_TRUE(rc->pressStart());
        client.notify("d", marked(f32(10) + f32(12)));
        EXPECT_EQ(tickBatches().value(vel), (QList<double>{0, 20}));

        client.holdWrites = quick;
        ASSERT_TRUE(rc->pressStart());  // stop
        if (!quick) settleHistory();
        ASSERT_TRUE(rc->pressStart());  // the next run
        for (int guard = 0; guard < 50 && !client.heldWrites().isEmpty(); ++guard) {
            client.releaseWrite(client.heldWrites().first());
            QCoreApplication::processEvents();
        }
        client.holdWrites = false;
        ASSERT_TRUE(rc->isRunning());
        tickBatches();
        client.notify("d", marked(f32(-80) + f32(-79)));
        EXPECT_EQ(tickBatches().value(vel), (QList<double>{0, 10}));
        ASSERT_TRUE(rc->pressStart());
        settleHistory();
        EXPECT_EQ(data(history().back(), vel), (QList<double>{0, 10}));
        TearDown();
    }
}

// A run records when it was started; the run the live panes show is the current one while it
// goes on and the saved one after, for as long as the history keeps it.
TEST_F(RunControlTest, RunsRecordTheirStartAndTheLatestRunIsKnown) {
    addDevice("t", "Temp-1");
    QDateTime now(QDate(2026, 12, 14), QTime(9, 5, 30));
    rc->setWallClockForTest([&now] { return now; });
    EXPECT_EQ(rc->latestRun(), nullptr);
    EXPECT_FALSE(rc->isRunning());

    ASSERT_TRUE(rc->pressStart());
    EXPECT_TRUE(rc->isRunning());
    ASSERT_NE(rc->latestRun(), nullptr);
    EXPECT_EQ(rc->latestRun()->startedAt, now);
    EXPECT_EQ(rc->latestRun()->time, 0);
    const auto first = rc->latestRun();

    now = now.addSecs(60);
    ASSERT_TRUE(rc->pressStart());
    settleHistory();
    EXPECT_FALSE(rc->isRunning());
    EXPECT_EQ(rc->latestRun(), first);
    EXPECT_EQ(rc->latestRun()->time, 1);
    ASSERT_EQ(runs->runs().size(), 1u);
    EXPECT_EQ(runs->runs()[0]->startedAt, QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30)));

    ASSERT_TRUE(rc->pressStart());
    EXPECT_EQ(rc->latestRun()->startedAt, now);
    ASSERT_TRUE(rc->pressStart());
    settleHistory();
    // A new connection archives the history: once it can no longer be put back, the finished
    // run is let go.
    runs->archive();
    runs->forgetArchived();
    EXPECT_EQ(rc->latestRun(), nullptr);
}
