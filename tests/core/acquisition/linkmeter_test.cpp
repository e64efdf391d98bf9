// SPDX-License-Identifier: GPL-3.0-or-later

// The link meter on the device simulator with a manual clock: rates over the sliding window, the
// grace at the start of a run, the warning for a device that falls behind, gaps in numbered
// packets, and where a start is flagged as too much for the Bluetooth links.

#include "acquisition/linkmeter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "acquisition/linkcapacity.h"
#include "acquisition/runcontrol.h"
#include "acquisition/samplingoptions.h"
#include "ble/sim/simdevice.h"
#include "ble/simulatedbleclient.h"
#include "state/appstate.h"
#include "store/runhistory.h"
#include "support/wait.h"
#include "util/clock.h"

using namespace dolab;
using namespace dolab::sampling;

namespace {

class LinkMeterRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        state = std::make_unique<AppState>();
        runs = std::make_unique<RunHistory>(dir.filePath("history.json"));
        sim = std::make_unique<SimulatedBleClient>(SimulatedBleClient::Clock::Manual);
        rc = std::make_unique<RunControl>(*sim, *runs, *state, clock);
    }
    void TearDown() override {
        rc.reset();
        sim.reset();
        QCoro::waitFor(runs->whenIdle());
    }

    sim::SimDevice* connectDevice(const QString& name) {
        sim::SimDevice* d = sim->deviceNamed(name);
        EXPECT_NE(d, nullptr) << name.toStdString();
        if (!d) return nullptr;
        test::waitFor(sim->connectToDevice(d->id()));
        state->channels.addChannels(SodoCambien::forDevice(BleDevice{d->id(), d->name()}));
        return d;
    }

    /// Moves the application's clock and the devices on together, 10 ms at a time, and reads the
    /// meter at the end (its own timer reads it before the devices have caught up).
    void step(int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            sim->advance(10);
        }
        rc->linkMeter().evaluate();
    }

    const LinkReading& reading(const sim::SimDevice* d) {
        const LinkMeter& meter = rc->linkMeter();
        const int row = meter.rowOf(d->id());
        EXPECT_GE(row, 0);
        return meter.readings().at(size_t(std::max(row, 0)));
    }

    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<AppState> state;
    std::unique_ptr<RunHistory> runs;
    std::unique_ptr<SimulatedBleClient> sim;
    std::unique_ptr<RunControl> rc;
};

// Two sensors at 1000 Hz (20 samples a notification, one every 20 ms), one of which loses every
// tenth notification: the lossy one shows 90 % of the expected rate, the other 100 %. Neither is
// judged in the first 2 s, when the window is still filling; the lossy one is flagged after 3 s
// below 95 %, that is at 5 s and not before, and the clean one never.
TEST_F(LinkMeterRun,
       ADeviceLosingEveryTenthNotificationShowsNinetyPercentAndIsFlaggedAfterThreeSeconds) {
    state->settings.tanSoLayMau = 1;
    sim::SimDevice* lossy = connectDevice("Temp-SIM1");
    sim::SimDevice* clean = connectDevice("Humid-SIM1");
    ASSERT_TRUE(lossy && clean);
    sim->dropEveryNthNotification(lossy->id(), 10);
    ASSERT_TRUE(rc->pressStart());

    step(500);
    EXPECT_FALSE(reading(lossy).judged);
    EXPECT_LT(reading(clean).receivedPerSecond, 0.95 * 1000);  // the window is half full
    EXPECT_FALSE(reading(clean).falling);

    step(1400);  // 1.9 s
    EXPECT_FALSE(reading(lossy).judged);
    EXPECT_FALSE(reading(lossy).falling);

    step(100);  // 2 s: judged from now on
    EXPECT_TRUE(reading(lossy).judged);
    for (const sim::SimDevice* d : {lossy, clean}) {
        const LinkReading& r = reading(d);
        SCOPED_TRACE(d->name().toStdString());
        EXPECT_EQ(r.expectedPerSecond, 1000);
        EXPECT_EQ(r.channels, 1);
        EXPECT_FALSE(r.gaps.has_value());  // this protocol does not number its packets
    }
    const LinkReading& l = reading(lossy);
    EXPECT_NEAR(l.receivedPerSecond / l.expectedPerSecond, 0.90, 0.02);
    EXPECT_NEAR(l.notificationsPerSecond, 45, 1);
    EXPECT_NEAR(l.bytesPerSecond, 45 * 82, 82);
    EXPECT_NEAR(l.storedBytesPerMinute, 900 * 8 * 60, 20 * 8 * 60);
    EXPECT_EQ(reading(clean).receivedPerSecond, 1000);
    EXPECT_EQ(reading(clean).notificationsPerSecond, 50);
    EXPECT_EQ(reading(clean).storedBytesPerMinute, 1000 * 8 * 60);

    step(2900);  // 4.9 s: below for 2.9 s
    EXPECT_FALSE(reading(lossy).falling);
    step(100);  // 5 s
    EXPECT_TRUE(reading(lossy).falling);
    EXPECT_FALSE(reading(clean).falling);
    EXPECT_NEAR(rc->linkMeter().storedBytesPerMinute(), 1900 * 8 * 60, 20 * 8 * 60);

    step(3000);
    EXPECT_TRUE(reading(lossy).falling);
    EXPECT_FALSE(reading(clean).falling);

    // Stopped: nothing is judged any more, and the readings fall to nothing within the window.
    ASSERT_TRUE(rc->pressStart());
    EXPECT_FALSE(reading(lossy).falling);
    step(1100);
    EXPECT_EQ(reading(clean).receivedPerSecond, 0);
    EXPECT_EQ(reading(clean).storedBytesPerMinute, 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// A device that recovers is no longer flagged, and a new run is judged afresh: its first 2 s
// are not held against it even though the previous run flagged the device.
TEST_F(LinkMeterRun, AFlagClearsWhenTheRateRecoversAndEachRunHasItsOwnGrace) {
    state->settings.tanSoLayMau = 2;  // 500 Hz: 10 samples a notification
    sim::SimDevice* d = connectDevice("Temp-SIM1");
    ASSERT_TRUE(d);
    sim->dropEveryNthNotification(d->id(), 5);
    ASSERT_TRUE(rc->pressStart());
    step(5000);
    EXPECT_NEAR(reading(d).receivedPerSecond, 400, 10);
    EXPECT_TRUE(reading(d).falling);

    sim->dropEveryNthNotification(d->id(), 0);
    step(1000);
    EXPECT_EQ(reading(d).receivedPerSecond, 500);
    EXPECT_FALSE(reading(d).falling);

    ASSERT_TRUE(rc->pressStart());  // stop
    sim->dropEveryNthNotification(d->id(), 5);
    ASSERT_TRUE(rc->pressStart());  // a new run
    step(1900);
    EXPECT_FALSE(reading(d).judged);
    EXPECT_FALSE(reading(d).falling);
    step(3100);
    EXPECT_TRUE(reading(d).falling);
}

// A combined device's expected and received rates are per channel; the sound sensor on the
// oscilloscope samples at its own 10 kHz whatever the choice, and its numbered waveform packets
// (0–3 over and over) show a gap for each lost packet and none where the numbering starts again.
TEST_F(LinkMeterRun, CombinedDevicesCountPerChannelAndNumberedPacketsShowTheirGaps) {
    state->settings.tanSoLayMau = 10;
    sim::SimDevice* va = connectDevice("V&A-SIM1");
    sim::SimDevice* sound = connectDevice("SoundF-SIM1");
    ASSERT_TRUE(va && sound);
    ASSERT_TRUE(rc->pressStart());
    step(2000);
    EXPECT_EQ(reading(va).channels, 2);
    EXPECT_EQ(reading(va).expectedPerSecond, 100);
    EXPECT_EQ(reading(va).receivedPerSecond, 100);
    EXPECT_EQ(reading(va).storedBytesPerMinute, 2 * 100 * 8 * 60);
    EXPECT_EQ(reading(sound).expectedPerSecond, 100);
    EXPECT_FALSE(reading(sound).gaps.has_value());  // level packets are not numbered
    ASSERT_TRUE(rc->pressStart());

    rc->setScreenId(ScreenId::Oscilloscope);
    ASSERT_TRUE(rc->pressStart());
    step(1000);
    EXPECT_EQ(reading(sound).expectedPerSecond, 10000);
    EXPECT_EQ(reading(sound).notificationsPerSecond, 200);
    EXPECT_EQ(reading(sound).gaps, 0);
    EXPECT_EQ(reading(va).expectedPerSecond, 100);
    ASSERT_TRUE(rc->pressStart());

    sim->dropEveryNthNotification(sound->id(), 10);
    ASSERT_TRUE(rc->pressStart());
    step(1000);
    // 200 packets sent, every tenth lost; the last one lost has no successor yet.
    EXPECT_EQ(reading(sound).notificationsPerSecond, 180);
    EXPECT_EQ(reading(sound).gaps, 19);
}

// Where a start may be too much for Bluetooth: per kind of device, the lowest of the sampling
// choices at which one device of that kind is flagged (none: never), on the screen given. A
// generic or combined sensor carries 20 samples a notification, so 666 Hz at one notification
// per 30 ms; the sound waveform runs at 10 kHz whatever the choice; a controller board sends one
// frame per sample; the car and boards outside their lesson stream nothing.
TEST(LinkCapacity, EachKindIsFlaggedFromTheRateItsLinkCannotCarry) {
    struct Case {
        const char* name;
        ScreenId screen;
        int flaggedFromHz;  // 0: never
    };
    const Case cases[] = {
        {"Temp-1", ScreenId::Layout1, 1000},       {"V&A-1", ScreenId::Layout1, 1000},
        {"QD-1", ScreenId::Layout2Vertical, 1000}, {"Alt_Acc-1", ScreenId::Layout1, 1000},
        {"Distance-1", ScreenId::Layout1, 1000},   {"SoundF-1", ScreenId::Layout1, 1000},
        {"SoundF-1", ScreenId::Oscilloscope, 1},   {"Temp-1", ScreenId::Oscilloscope, 1000},
        {"Zelk-1", ScreenId::ProduceDryer, 50},    {"Zelk-1", ScreenId::Layout1, 0},
        {"BDK-1", ScreenId::Hydroponics, 0},       {"Car-1", ScreenId::RobotCar, 0},
        {"Launch-1", ScreenId::WaterRocket, 1000},
    };
    for (const Case& c : cases) {
        for (const SamplingOption& f : frequencyOptions()) {
            const int hz = f.value;
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(hz) + " Hz on screen " +
                         std::to_string(toInt(c.screen)));
            const LinkLoad load =
                linkLoadFor({QString::fromUtf8(c.name)}, periodForFrequency(hz), c.screen);
            EXPECT_EQ(load.exceeds(), c.flaggedFromHz > 0 && hz >= c.flaggedFromHz);
            EXPECT_FALSE(load.adapterOver());  // one device alone never fills the adapter
        }
    }
}

// Devices that each fit their own link may together need more air time than one adapter gives
// them in an interval (15 ms of every 30): seven single sensors at 500 Hz fit (2.7 ms each for
// three notifications in four intervals), eight do not; float-pair sensors take longer
// notifications, so four fit and five do not.
TEST(LinkCapacity, TheDevicesTogetherAreFlaggedWhenTheyExceedOneAdapter) {
    struct Case {
        const char* key;
        int count;
        int hz;
        bool flagged;
    };
    const Case cases[] = {
        {"Temp", 6, 500, false}, {"Temp", 7, 500, false}, {"Temp", 8, 500, true},
        {"Temp", 8, 200, false}, {"QD", 4, 500, false},   {"QD", 5, 500, true},
        {"V&A", 7, 500, false},  {"V&A", 8, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " ×" + std::to_string(c.count) + " at " +
                     std::to_string(c.hz) + " Hz");
        QStringList names;
        for (int i = 0; i < c.count; ++i)
            names << QString::fromUtf8(c.key) + QStringLiteral("-%1").arg(i);
        const LinkLoad load = linkLoadFor(names, periodForFrequency(c.hz), ScreenId::Layout3);
        EXPECT_FALSE(load.deviceOver);
        EXPECT_EQ(load.adapterOver(), c.flagged);
        EXPECT_EQ(load.exceeds(), c.flagged);
    }
}

// Run control weighs what is connected: each device once, however many channels it has.
TEST_F(LinkMeterRun, AStartIsWeighedOnTheConnectedDevicesAtTheChosenPeriod) {
    connectDevice("V&A-SIM1");
    connectDevice("Temp-SIM1");
    state->settings.tanSoLayMau = 2;
    EXPECT_FALSE(rc->startLinkLoad().exceeds());
    EXPECT_NEAR(rc->startLinkLoad().adapterMs, 2 * 0.75 * 4 * kLinkPacketAirMs, 1e-9);
    state->settings.tanSoLayMau = 1;
    EXPECT_TRUE(rc->startLinkLoad().deviceOver);
    state->settings.tanSoLayMau = 100;
    rc->setScreenId(ScreenId::Oscilloscope);
    EXPECT_FALSE(rc->startLinkLoad().exceeds());
    connectDevice("SoundF-SIM1");
    EXPECT_TRUE(rc->startLinkLoad().deviceOver);
}

}  // namespace
