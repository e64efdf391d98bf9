// SPDX-License-Identifier: GPL-3.0-or-later

#include "ble/simulatedbleclient.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cmath>
#include <cstring>
#include <functional>

#include "ble/sim/controllerdevices.h"
#include "ble/sim/sensordevices.h"
#include "support/wait.h"
#include "ultis/listcambien.h"

using namespace dolab;

namespace {

// Builds a frame from small integers, keeping only the low byte of each value, so frames can be
// written exactly as the bytes listed in the tests.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// Local decoding, independent of the simulator's encoders.
float f32(const QByteArray& b, int at) {
    // Assembles four bytes least significant first into one 32-bit word, then copies the bits into
    // a float with memcpy rather than a pointer cast; the result does not depend on the host's
    // byte order.
    quint32 bits = 0;
    for (int i = 0; i < 4; ++i) bits |= quint32(quint8(b[at + i])) << (8 * i);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
// Reads an unsigned 16-bit value stored low byte first, so the result is always between 0 and
// 65535.
int u16le(const QByteArray& b, int at) { return quint8(b[at]) | (quint8(b[at + 1]) << 8); }

// The two stop frames differ only in their last byte; the first test checks that either one ends a
// generic sensor's stream.
const QByteArray kUserStop = bytes({0x02, 0x79, 0x00, 0x00, 0xFF});
const QByteArray kRuleStop = bytes({0x02, 0x79, 0x00, 0x00, 0x03});
const QByteArray kStart100ms = bytes({0x01, 0x00, 0x00, 0x00, 0x64});
const QByteArray kStart1ms = bytes({0x01, 0x00, 0x00, 0x00, 0x01});
// Per the sound test, the sound device ignores the period in this frame and samples at 10 kHz.
const QByteArray kScopeStart100ms = bytes({0x03, 0x00, 0x01, 0x86, 0xA0});

class Sim : public ::testing::Test {
protected:
    // With the manual clock, simulated time moves only when a test calls advance(), so the number
    // of payloads after each advance is exact rather than timing-dependent.
    SimulatedBleClient client{SimulatedBleClient::Clock::Manual};
    // Collects every notified payload from every device in arrival order; tests clear it when they
    // need a fresh count.
    QList<QByteArray> received;
    // Collects connection changes in order, so tests can index them by position (changes[0],
    // changes.last()).
    QList<BleConnectionChange> changes;

    void SetUp() override {
        QObject::connect(
            &client, &BleClient::characteristicValue,
            [this](const QString&, const QString&, const QByteArray& v) { received << v; });
        QObject::connect(&client, &BleClient::connectionChanged,
                         [this](const BleConnectionChange& c) { changes << c; });
    }

    /// Connects and subscribes the device of that name, as run control does.
    sim::SimDevice* open(const QString& name) {
        sim::SimDevice* d = client.deviceNamed(name);
        EXPECT_NE(d, nullptr) << name.toStdString();
        // Connection comes before subscription; the lifecycle test shows that a device streaming
        // without a subscription delivers nothing to received.
        test::waitFor(client.connectToDevice(d->id()));
        test::waitFor(client.subscribe(d->id(), d->serviceUuid(), d->characteristicUuid()));
        return d;
    }
    void send(sim::SimDevice* d, const QByteArray& frame) {
        test::waitFor(client.write(d->id(), d->serviceUuid(), d->characteristicUuid(), frame));
    }
};

// Each round connects again and disconnects at the end, so the second stop frame is tested on a
// fresh link; 1000 ms at a 100 ms period gives 10 payloads.
TEST_F(Sim, GenericSensorSendsOneFloatPerPeriodAndStopsOnEitherStopFrame) {
    for (const QByteArray& stop : {kUserStop, kRuleStop}) {
        received.clear();
        sim::SimDevice* d = open("Temp-SIM1");
        d->setSignal([](int, double) { return 1.5; });
        send(d, kStart100ms);
        client.advance(1000);
        ASSERT_EQ(received.size(), 10);
        for (const QByteArray& p : received)
            EXPECT_EQ(p, bytes({0x02, 0x00, 0x00, 0xC0, 0x3F, 0x03}));
        send(d, stop);
        client.advance(1000);
        EXPECT_EQ(received.size(), 10);
        test::waitFor(client.disconnectDevice(d->id()));
    }
}

// The start time is read before the start frame, because sample k is expected at start + k + 1 ms:
// the first sample comes one period after the start, not at it.
TEST_F(Sim, HighRatesPackSeveralSamplesPerPayloadAtTheirSampleTimes) {
    sim::SimDevice* d = open("Force-SIM1");
    const double start = client.nowMs();
    send(d, kStart1ms);
    client.advance(1000);
    // At a 1 ms period the samples are packed 20 to a payload, so 1000 samples arrive as 50
    // payloads, each with one framing byte at each end.
    ASSERT_EQ(received.size(), 50);  // 1000 samples, 20 per payload
    EXPECT_EQ(d->samplesSent(), 1000);
    int k = 0;
    for (const QByteArray& p : received) {
        ASSERT_EQ(p.size(), 2 + 20 * 4);
        EXPECT_EQ(quint8(p.front()), 0x02);
        EXPECT_EQ(quint8(p.back()), 0x03);
        for (int i = 0; i < 20; ++i, ++k)
            EXPECT_FLOAT_EQ(f32(p, 1 + 4 * i), float(d->value(0, (start + k + 1) / 1000.0)));
    }
}

TEST_F(Sim, VoltAmpPayloadsCarryVoltageAndCurrentAsOffsetIntegers) {
    sim::SimDevice* d = open("V&A-SIM1");
    // A constant signal (1 on channel 0, 0 on channel 1) makes the payload predictable enough to
    // compare byte for byte.
    d->setSignal([](int channel, double) { return channel == 0 ? 1.0 : 0.0; });
    send(d, kStart100ms);
    client.advance(100);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], bytes({0x02, 0xC4, 0x09, 0xD0, 0x07, 0x03}));

    // A 50 Hz sine sampled every 1 ms survives the encoding to 0.01 V and 1 mA.
    d->setSignal([](int c, double t) {
        return c == 0 ? 12 * std::sin(2 * M_PI * 50 * t) : 0.8 * std::sin(2 * M_PI * 50 * t);
    });
    received.clear();
    const double start = client.nowMs();
    send(d, kStart1ms);
    client.advance(20);
    ASSERT_EQ(received.size(), 1);
    const QByteArray& p = received[0];
    ASSERT_EQ(p.size(), 2 + 20 * 4);
    double vmin = 1e9, vmax = -1e9;
    for (int i = 0; i < 20; ++i) {
        const double t = (start + i + 1) / 1000.0;
        // Decodes voltage as raw/100 − 24 and current as raw/1000 − 2; for example, a raw 2400
        // reads as 0.00 V and a raw 2000 as 0.000 A.
        const double v = u16le(p, 1 + 4 * i) / 100.0 - 24;
        const double a = u16le(p, 3 + 4 * i) / 1000.0 - 2;
        // The tolerances are just over half the encoding steps of 0.01 V and 1 mA, so they allow
        // rounding to the nearest step but not an error of a whole step.
        EXPECT_NEAR(v, d->value(0, t), 0.006);
        EXPECT_NEAR(a, d->value(1, t), 0.0006);
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
    }
    // A 12 V amplitude has a 24 V peak-to-peak swing, so any spread over 20 shows that the 20
    // samples cover the whole 50 Hz period.
    EXPECT_GT(vmax - vmin, 20);  // one full period of the sine in 20 ms
}

TEST_F(Sim, SoundSendsFloatPacketsAfterGeneralStartAndFourPackGroupsAt10kHzForTheScope) {
    sim::SimDevice* d = open("SoundF-SIM1");
    d->setSignal([](int channel, double) { return channel == 0 ? 1.5 : 0.25; });
    send(d, kStart100ms);
    // Two payloads in 200 ms at a 100 ms period; the general start gives float packets, unlike the
    // scope start below.
    client.advance(200);
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], bytes({0x02, 0x14, 0x00, 0x00, 0xC0, 0x3F, 0x03}));

    received.clear();
    send(d, kScopeStart100ms);  // the requested period does not change the 10 kHz sampling
    client.advance(20);
    // 10 kHz for 20 ms gives 200 samples, sent as four packs of 50; byte 1 of each pack holds its
    // index from 0 to 3.
    ASSERT_EQ(received.size(), 4);  // 200 samples in 20 ms
    for (int pack = 0; pack < 4; ++pack) {
        const QByteArray& p = received[pack];
        EXPECT_EQ(p.size() % 2, 1);
        EXPECT_EQ(quint8(p[1]), pack);
        EXPECT_NE(quint8(p[1]), 20);
        // Takes away three non-sample bytes and counts two bytes per sample; an odd total length
        // is what makes this division exact.
        const int samples = (p.size() - 3) / 2;
        EXPECT_EQ(samples, 50);
        for (int i = 0; i < samples; ++i) EXPECT_EQ(u16le(p, 2 + 2 * i), 10250);  // 0.25
    }
    // Five more milliseconds give 50 more samples, which is one more pack, and its index starts
    // again at 0.
    client.advance(5);
    ASSERT_EQ(received.size(), 5);
    EXPECT_EQ(quint8(received[4][1]), 0);  // the next group starts again
}

TEST_F(Sim, ControllerBoardSendsPortValuesOnlyAfterTheDryerStart) {
    sim::SimDevice* d = open("Zelk-SIM1");
    // Code 1 reads as 258 and every other code as 16, so the port values in the reply can be told
    // apart.
    d->setSignal([](int code, double) { return code == 1 ? 258 : 16; });
    send(d, kStart100ms);
    client.advance(1000);
    // The general start frame streams nothing from this board; only the frame below starts it.
    EXPECT_TRUE(received.isEmpty());

    // Ports A1 and S2 at 100 ms.
    send(d, bytes({0x02, 0x05, 0x00, 0x01, 0x04, 0x00, 0x64, 0xFF}));
    // 300 ms at the requested 100 ms gives three payloads, and the rule stop afterwards adds none.
    client.advance(300);
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[0], bytes({0x02, 0x04, 0x01, 0x02, 0x00, 0x10, 0x03}));
    send(d, kRuleStop);
    client.advance(300);
    EXPECT_EQ(received.size(), 3);
}

TEST_F(Sim, DevicesAcceptCalibrationAndControllerFramesWithoutStreaming) {
    sim::SimDevice* temp = open("Temp-SIM1");
    sim::SimDevice* va = open("V&A-SIM1");
    send(temp, bytes({0x05, 0x01, 0x00, 0x00, 0xC8, 0x41, 0x03}));
    send(temp, bytes({0x05, 0x02, 0x02, 0x00, 0x00, 0x00, 0x3F, 0x03}));
    send(va, bytes({0x05, 0x01, 0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0x80, 0x3F, 0x03}));
    // Calibration frames are only recorded by the device, one entry per frame, and are checked
    // through calibrations() instead of through notifications.
    ASSERT_EQ(temp->calibrations().size(), 2);
    EXPECT_EQ(temp->calibrations()[0].mode, 1);
    EXPECT_EQ(temp->calibrations()[0].values, QList<float>{25.0f});
    EXPECT_EQ(temp->calibrations()[1].mode, 2);
    EXPECT_EQ(temp->calibrations()[1].point, 2);
    EXPECT_EQ(temp->calibrations()[1].values, QList<float>{0.5f});
    EXPECT_EQ(va->calibrations()[0].values, (QList<float>{5.0f, 1.0f}));

    sim::SimDevice* sgm = open("SGM-SIM1");
    const QByteArray set = bytes({2, 3, 1, 5, 44, 255});
    const QByteArray colour = bytes({2, 7, 3, 3, 128, 4, 128, 5, 128, 255});
    send(sgm, set);
    send(sgm, colour);
    // Controller frames are kept in the order written; the advance below shows that they do not
    // start a stream.
    EXPECT_EQ(sgm->controllerFrames(), (QList<QByteArray>{set, colour}));
    client.advance(1000);
    EXPECT_FALSE(sgm->streaming());
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(Sim, HydroponicsBoardAnswersSwitchFramesWithItsState) {
    sim::SimDevice* d = open("BDK-SIM1");
    send(d, bytes({1, 1}));
    send(d, bytes({2, 1}));
    send(d, bytes({1, 0}));
    // Each switch frame is answered at once, with no advance needed, by one payload holding the
    // board's state after that change.
    EXPECT_EQ(received, (QList<QByteArray>{bytes({1, 0}), bytes({1, 1}), bytes({0, 1})}));
}

TEST_F(Sim, RobotCarAnswersStartNotifyWithReadingLines) {
    sim::SimDevice* d = open("Car-SIM1");
    // The four channel values are the readings the car reports; the reply prints 60.0 as 60.
    d->setSignal([](int c, double) { return std::array{25.5, 60.0, 300.0, 12.0}[c]; });
    send(d, QByteArray("tien=150\n"));
    EXPECT_TRUE(received.isEmpty());
    // The command is split across two writes, and nothing is answered until the newline completes
    // "start_notify"; the earlier command is recorded but gets no reply.
    send(d, QByteArray("start_"));
    send(d, QByteArray("notify\n"));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], QByteArray("25.5|60|300|12\n"));
    client.advance(3000);
    // After the immediate reply, one reading line per 1000 ms of simulated time: three more in
    // 3000 ms.
    EXPECT_EQ(received.size(), 4);
    EXPECT_EQ(static_cast<sim::RobotCar*>(d)->commands(),
              (QStringList{"tien=150", "start_notify"}));
}

TEST_F(Sim, LauncherSendsItsRecordedFlightAtTheConfiguredRate) {
    sim::SimDevice* d = open("Launch-SIM1");
    send(d, bytes({4, 50, 0, 0, 0}));
    send(d, bytes({6, 0, 0, 0, 0}));
    client.advance(1000);
    // 6 s at 50 Hz = 300 samples, 20 per payload.
    ASSERT_EQ(received.size(), 15);
    float top = 0;
    for (const QByteArray& p : received) {
        ASSERT_EQ((p.size() - 2) % 4, 0);
        // Stopping while at + 4 < size skips the trailing framing byte; the maximum over all
        // samples is compared with the flight's recorded peak.
        for (int at = 1; at + 4 < p.size(); at += 4) top = std::max(top, f32(p, at));
    }
    EXPECT_NEAR(top, 31.9, 0.2);
}

TEST_F(Sim, ScanPassesDevicesByAdvertisedServiceOrNamePrefix) {
    QStringList names;
    QObject::connect(&client, &BleClient::scanResult,
                     [&](const BleDevice& d) { names << d.name.value_or(QString()); });

    test::waitFor(client.startScan(BleScanFilter{serviceUuid(), scanFilter()}));
    // One more than the name prefixes, because the car is matched by its advertised service and
    // not by name.
    EXPECT_EQ(names.size(), scanFilter().size() + 1);
    EXPECT_TRUE(names.contains("Car-SIM1"));  // by its 0xFFE0 service (listed in upper case)
    EXPECT_TRUE(names.contains("V&A-SIM1"));

    names.clear();
    // A service-only filter matches just the two boards that advertise that service, reported in
    // this order.
    test::waitFor(client.startScan(BleScanFilter{{"4321"}, {}}));
    EXPECT_EQ(names, (QStringList{"Zelk-SIM1", "BDK-SIM1"}));

    names.clear();
    test::waitFor(client.startScan(BleScanFilter{{}, {"Temp"}}));
    EXPECT_EQ(names, QStringList{"Temp-SIM1"});
}

TEST_F(Sim, ServicesAreReportedInThePlatformForm) {
    const struct {
        const char* name;
        const char* service;
        const char* characteristic;
        // Writing through this entry of the identifier lists, spelled differently from the
        // reported form, must still reach the device; writes().last() confirms it.
        int listEntry;  // a spelling of the identifier lists that must reach it
    } cases[] = {
        {"Temp-SIM1", "4a5c0000-0000-0000-0000-5c1e741f1c00",
         "4a5c0000-0003-0000-0000-5c1e741f1c00", 0},
        {"SGM-SIM1", "4a5c0000-0000-0000-0000-5c1e741f1c00", "4a5c0000-0003-0000-0000-5c1e741f1c00",
         0},
        {"Zelk-SIM1", "00004321-0000-1000-8000-00805f9b34fb",
         "00004320-0000-1000-8000-00805f9b34fb", 2},
        {"BDK-SIM1", "00004321-0000-1000-8000-00805f9b34fb", "00004320-0000-1000-8000-00805f9b34fb",
         1},
        {"Launch-SIM1", "0000ffe0-0000-1000-8000-00805f9b34fb",
         "0000ffe1-0000-1000-8000-00805f9b34fb", 3},
        {"Car-SIM1", "0000ffe0-0000-1000-8000-00805f9b34fb", "0000ffe1-0000-1000-8000-00805f9b34fb",
         3},
    };
    for (const auto& c : cases) {
        sim::SimDevice* d = open(c.name);
        const QList<BleService> services = test::waitFor(client.discoverServices(d->id()));
        // Each device reports two services, and its own is the second one.
        ASSERT_EQ(services.size(), 2) << c.name;
        EXPECT_EQ(services[1].uuid, c.service) << c.name;
        EXPECT_EQ(services[1].characteristics, QStringList{c.characteristic}) << c.name;
        test::waitFor(client.write(d->id(), serviceUuid()[c.listEntry],
                                   characteristicUuid()[c.listEntry], kUserStop));
        EXPECT_EQ(d->writes().last(), kUserStop);
    }
}

TEST_F(Sim, ConnectionLifecycleAndFailures) {
    sim::SimDevice* d = client.deviceNamed("Humid-SIM1");
    const QString id = d->id();
    // Writing before any connection throws rather than being queued.
    EXPECT_THROW(
        test::waitFor(client.write(id, d->serviceUuid(), d->characteristicUuid(), kStart100ms)),
        BleError);

    test::waitFor(client.connectToDevice(id));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes[0].connected);
    send(d, kStart100ms);
    client.advance(300);
    // The device streams from the start frame, but payloads are dropped until there is a
    // subscription; after subscribing, 300 ms gives three.
    EXPECT_TRUE(received.isEmpty());  // not subscribed: nothing reaches the application
    // The service is given in upper case while the device reports it in lower case, so subscribe
    // must match either case.
    test::waitFor(client.subscribe(id, "4A5C0000-0000-0000-0000-5C1E741F1C00",
                                   "4a5c0000-0003-0000-0000-5c1e741f1c00"));
    client.advance(300);
    EXPECT_EQ(received.size(), 3);

    // An unrequested drop reports requested = false with a non-empty error, stops delivery, and
    // makes later discovery throw.
    client.dropDevice(id);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes[1].connected);
    EXPECT_FALSE(changes[1].requested);
    EXPECT_FALSE(changes[1].error.isEmpty());
    client.advance(1000);
    EXPECT_EQ(received.size(), 3);
    EXPECT_THROW(test::waitFor(client.discoverServices(id)), BleError);

    test::waitFor(client.connectToDevice(id));
    test::waitFor(client.disconnectDevice(id));
    ASSERT_EQ(changes.size(), 4);
    EXPECT_FALSE(changes[3].connected);
    // A disconnect the test asked for is reported as requested.
    EXPECT_TRUE(changes[3].requested);

    // The "connect:" + id failure makes connectToDevice itself throw; the "connectOutcome" failure
    // lets the call finish but reports a failed connection with that text.
    client.failOperation("connect:" + id, "busy");
    EXPECT_THROW(test::waitFor(client.connectToDevice(id)), BleError);
    client.clearFailures();
    client.failOperation("connectOutcome", "timeout");
    test::waitFor(client.connectToDevice(id));
    EXPECT_FALSE(changes.last().connected);
    EXPECT_EQ(changes.last().error, "timeout");
    EXPECT_FALSE(client.isConnected(id));

    client.clearFailures();
    test::waitFor(client.connectToDevice(id));
    // This failure lasts until clearFailures, so every later write fails with the given text.
    client.failOperation("write", "gatt error");
    try {
        send(d, kStart100ms);
        ADD_FAILURE() << "write should fail";
    } catch (const BleError& e) {
        EXPECT_EQ(e.message(), "gatt error");
    }
    EXPECT_THROW(test::waitFor(client.write(id, d->serviceUuid(), "ffe1", kStart100ms)), BleError);

    received.clear();
    // Injected bytes are emitted as a notification without passing through the device.
    client.injectPayload(id, bytes({0x02, 0x03}));
    EXPECT_EQ(received, QList<QByteArray>{bytes({0x02, 0x03})});
}

}  // namespace

namespace {

TEST_F(Sim, NotificationsStayOnUntilTheLastSubscriberLeaves) {
    // A lesson and a run listen to one board: the run's stop must not silence the lesson.
    sim::SimDevice* bdk = open("BDK-SIM1");  // first subscriber
    const QString id = bdk->id();
    // open() already subscribed once, so this second subscription brings the count to two.
    test::waitFor(client.subscribe(id, bdk->serviceUuid(), bdk->characteristicUuid()));
    EXPECT_EQ(client.subscriptionCount(id), 2);
    test::waitFor(client.unsubscribe(id, bdk->serviceUuid(), bdk->characteristicUuid()));
    // With one subscriber left, the board's answer to the switch frame still arrives.
    send(bdk, bytes({1, 1}));
    EXPECT_EQ(received, QList<QByteArray>{bytes({1, 0})});

    test::waitFor(client.unsubscribe(id, bdk->serviceUuid(), bdk->characteristicUuid()));
    EXPECT_FALSE(client.isSubscribed(id));
    send(bdk, bytes({2, 1}));
    EXPECT_EQ(received.size(), 1);
    // One unsubscribe too many changes nothing; a new link starts with none.
    test::waitFor(client.unsubscribe(id, bdk->serviceUuid(), bdk->characteristicUuid()));
    test::waitFor(client.subscribe(id, bdk->serviceUuid(), bdk->characteristicUuid()));
    client.dropDevice(id);
    test::waitFor(client.connectToDevice(id));
    EXPECT_EQ(client.subscriptionCount(id), 0);
}

}  // namespace

namespace {

// Counted faults: the next calls of one operation on one device fail with the platform's text,
// the calls after them succeed, other devices are never touched. A failed discovery ends the
// link, as the platform's does.
TEST_F(Sim, CountedFaultsFailTheNextCallsOnlyAndADiscoveryFaultEndsTheLink) {
    sim::SimDevice* temp = open("Temp-SIM1");
    sim::SimDevice* humid = open("Humid-SIM1");
    const QString id = temp->id();
    const QString s = temp->serviceUuid(), c = temp->characteristicUuid();
    // Turns a task's outcome into text: the BleError message, or "(succeeded)", so each case
    // compares strings.
    const auto failure = [](QCoro::Task<void> task) -> QString {
        try {
            test::waitFor(std::move(task));
        } catch (const BleError& e) {
            return e.message();
        }
        return "(succeeded)";
    };
    const struct {
        const char* operation;
        std::function<QCoro::Task<void>()> call;
        QString text;
    } cases[] = {
        {"write", [&] { return client.write(id, s, c, kStart100ms); }, "CharacteristicWriteError"},
        {"subscribe", [&] { return client.subscribe(id, s, c); }, "DescriptorWriteError"},
        {"unsubscribe", [&] { return client.unsubscribe(id, s, c); }, "DescriptorWriteError"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.operation);
        // Arms two failures of this operation for temp only; the write to humid just after must
        // still succeed.
        client.failNext(k.operation, id, 2);
        EXPECT_EQ(failure(client.write(humid->id(), s, c, kUserStop)), "(succeeded)");
        EXPECT_EQ(failure(k.call()), k.text);
        EXPECT_EQ(client.failuresLeft(k.operation, id), 1);
        EXPECT_EQ(failure(k.call()), k.text);
        // The third call succeeds because the count is used up; then one failure is armed with
        // custom text instead of the default.
        EXPECT_EQ(failure(k.call()), "(succeeded)");
        client.failNext(k.operation, id, 1, "gatt busy");
        EXPECT_EQ(failure(k.call()), "gatt busy");
    }
    // The counted faults leave the links alone: still just the two connections made by open().
    EXPECT_TRUE(changes.size() == 2 && changes.last().connected);

    client.failNext("discover", id, 1);
    // A discovery fault fails with a timeout message that includes the device id, and it also ends
    // that device's link.
    const QString timedOut = "Bluetooth operation timed out: discoverServices " + id;
    try {
        test::waitFor(client.discoverServices(id));
        ADD_FAILURE() << "discovery should fail";
    } catch (const BleError& e) {
        EXPECT_EQ(e.message(), timedOut);
    }
    ASSERT_EQ(changes.size(), 3);
    EXPECT_FALSE(changes.last().connected);
    EXPECT_FALSE(changes.last().requested);
    EXPECT_EQ(changes.last().error, timedOut);
    EXPECT_FALSE(client.isConnected(id));
    EXPECT_TRUE(client.isConnected(humid->id()));
    // Only humid's subscription is left; temp's was removed when its link ended.
    EXPECT_EQ(client.activeSubscriptions(), 1);
    test::waitFor(client.connectToDevice(id));
    // A new connection has no leftover faults, and discovery reports both services again.
    EXPECT_EQ(test::waitFor(client.discoverServices(id)).size(), 2);
}

// In real time the simulator's timer runs only while something is due, and simulated time stands
// still while nothing is: a stream started after a long rest sends what the new stream owes, not
// the rest's worth of samples.
TEST(SimRealTime, TicksOnlyWhileSomethingIsDueAndNeverReplaysARest) {
    ManualClock time;
    // Real-time mode with a manual clock, so the test decides when timers fire and can check that
    // none are pending.
    SimulatedBleClient client(SimulatedBleClient::Clock::RealTime, nullptr, time);
    int payloads = 0, connected = 0, seen = 0;
    QObject::connect(&client, &BleClient::characteristicValue,
                     [&](const QString&, const QString&, const QByteArray&) { ++payloads; });
    QObject::connect(&client, &BleClient::connectionChanged,
                     [&](const BleConnectionChange& c) { connected += c.connected ? 1 : 0; });
    QObject::connect(&client, &BleClient::scanResult, [&](const BleDevice&) { ++seen; });
    // Idle means both that the client is not ticking and that the clock has no pending timers;
    // either alone could hide a timer still waiting.
    const auto idle = [&] { return !client.isTicking() && time.pendingTimers() == 0; };
    EXPECT_TRUE(idle()) << "a fresh room has nothing due";

    // A scan: results arrive one by one, then the timer rests although the scan goes on.
    test::waitFor(client.startScan(BleScanFilter{}));
    EXPECT_TRUE(client.isTicking());
    // 5000 ms is enough for every device's scan result, after which the timer stops although the
    // scan is still running.
    time.advance(5000);
    EXPECT_EQ(seen, client.devices().size());
    EXPECT_TRUE(idle());
    test::waitFor(client.stopScan());

    // A connection takes a moment of its own.
    sim::SimDevice* d = client.deviceNamed("Temp-SIM1");
    ASSERT_NE(d, nullptr);
    test::waitFor(client.connectToDevice(d->id()));
    EXPECT_TRUE(client.isTicking());
    // The connection is reported only after the clock moves, not when the connect call returns.
    EXPECT_EQ(connected, 0);
    time.advance(1000);
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(idle());
    test::waitFor(client.subscribe(d->id(), d->serviceUuid(), d->characteristicUuid()));
    EXPECT_TRUE(idle()) << "a subscription alone sends nothing";

    const auto write = [&](const QByteArray& frame) {
        test::waitFor(client.write(d->id(), d->serviceUuid(), d->characteristicUuid(), frame));
    };
    // Two rounds: the second begins after an hour's rest and must still send exactly 10 payloads
    // per second, not a backlog from the rest.
    for (int round = 0; round < 2; ++round) {
        payloads = 0;
        write(kStart100ms);
        EXPECT_TRUE(client.isTicking()) << round;
        time.advance(1000);
        EXPECT_EQ(payloads, 10) << round;
        write(kUserStop);
        // Stopping leaves at most a short pending tick, so 10 ms is enough to become idle.
        time.advance(10);
        EXPECT_TRUE(idle()) << round;
        // A long rest: nothing moves and nothing is owed afterwards.
        time.advance(60 * 60 * 1000);
        EXPECT_EQ(payloads, 10) << round;
    }

    // A link that drops while streaming ends what was due.
    write(kStart100ms);
    time.advance(200);
    // Dropping the link while streaming cancels the stream's timer, so the client goes idle
    // without a stop frame.
    client.dropDevice(d->id());
    time.advance(10);
    EXPECT_TRUE(idle());
}

}  // namespace
