// SPDX-License-Identifier: GPL-3.0-or-later

// Whole measurement runs as a teacher makes them, on the device simulator: devices connected as
// the connection page connects them, the Start button, simulated time, batch ticks, the Stop
// button or the stop rule, lost devices, and the stored history. The samples a run should hold
// are worked out here from the raw payloads the simulator delivered, with the payload layouts
// read independently of the application's decoders.

#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>

#include "acquisition/frames.h"
#include "ble/sim/bytes.h"
#include "simulatedrunfixture.h"
#include "ultis/listcambien.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::test;

namespace {

// Stop by the button on a combined, a generic and a motion device: every sample decoded between
// Start and Stop reaches the stream (in one batch per key per tick, the rest at the Stop) and the
// stored run, each channel of a combined device under its channel key in decoder order; the
// next run starts with none of it, the motion sensor's first velocity included: it is 0, not the
// jump from the last position of the run before.
TEST_F(SimulatedRun, StopPressStoresEverySampleOfTheRunAndNothingElse) {
    const int period = 10;  // two samples per payload, a payload every 20 ms
    state->settings.tanSoLayMau = period;
    sim::SimDevice* va = connectDevice("V&A-SIM1");
    sim::SimDevice* temp = connectDevice("Temp-SIM1");
    sim::SimDevice* dist = connectDevice("Distance-SIM1");
    ASSERT_TRUE(va && temp && dist);
    ASSERT_EQ(state->channels.channels().size(), 5);

    sim->advance(300);  // connected, not started: nothing is sent
    EXPECT_TRUE(delivered.isEmpty());

    ASSERT_TRUE(rc->pressStart());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].datLai);
    EXPECT_EQ(rc->batchIntervalMs(), 50);
    for (int i = 0; i < 10; ++i) {
        sim->advance(50);
        rc->tick();
    }
    sim->advance(30);  // decoded, not yet posted by a tick
    {
        LogCapture log;
        ASSERT_TRUE(rc->pressStart());
        settleHistory();
        EXPECT_EQ(log.lines().count("History saved to storage"), 1);
    }
    EXPECT_FALSE(rc->isRunning());
    sim->advance(500);  // stopped devices send nothing more
    rc->tick();

    for (sim::SimDevice* d : {va, temp, dist})
        EXPECT_EQ(d->writes(), (QList<QByteArray>{startFrameGeneral(period), stopFrameByUser()}))
            << d->name().toStdString();

    std::optional<double> lastPosition;
    Samples expected;
    for (sim::SimDevice* d : {va, temp, dist}) {
        ASSERT_FALSE(delivered.value(d->id()).isEmpty());
        expected.insert(expectedFrom(d->name(), delivered.value(d->id()), period, lastPosition));
    }
    ASSERT_EQ(expected.value("Temp-SIM1,Nhiệt độ").size(), 52);  // samples at 10 … 520 ms

    const QMap<QString, Tally> shown = tallySince(1);
    EXPECT_EQ(shown.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(shown.value(it.key()).batches, 11);  // ten ticks and the Stop
        EXPECT_TRUE(samplesClose(shown.value(it.key()).samples, *it));
    }

    KeyValueStore::Json h = history();
    ASSERT_EQ(h.size(), 1u);
    const KeyValueStore::Json& run = h[0];
    EXPECT_EQ(run.at("tansolaymau"), period);
    const QStringList recorded = names(run);
    EXPECT_EQ(QSet<QString>(recorded.begin(), recorded.end()),
              (QSet<QString>{"V&A-SIM1,Điện áp", "V&A-SIM1,Dòng điện", "Temp-SIM1",
                             "Distance-SIM1,Vị trí", "Distance-SIM1,Tốc độ"}));
    EXPECT_EQ(recorded.indexOf("V&A-SIM1,Điện áp") + 1, recorded.indexOf("V&A-SIM1,Dòng điện"));
    EXPECT_EQ(recorded.indexOf("Distance-SIM1,Vị trí") + 1,
              recorded.indexOf("Distance-SIM1,Tốc độ"));
    const struct {
        const char* name;
        const char* key;
        const char* unit;
    } entries[] = {{"Temp-SIM1", "Temp-SIM1,Nhiệt độ", "°C"},
                   {"V&A-SIM1,Điện áp", "V&A-SIM1,Điện áp", "V"},
                   {"V&A-SIM1,Dòng điện", "V&A-SIM1,Dòng điện", "A"},
                   {"Distance-SIM1,Vị trí", "Distance-SIM1,Vị trí", "cm"},
                   {"Distance-SIM1,Tốc độ", "Distance-SIM1,Tốc độ", "cm/s"}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(samplesClose(data(run, e.name), expected.value(e.key)));
        EXPECT_EQ(unit(run, e.name), e.unit);
    }

    // The second run: a reset first, none of the first run's samples on the stream or in the
    // stored record.
    delivered.clear();
    const qsizetype second = messages.size();
    ASSERT_TRUE(rc->pressStart());
    ASSERT_EQ(messages.size(), second + 1);
    EXPECT_TRUE(messages[second].datLai);
    rc->tick();
    EXPECT_TRUE(tallySince(second).isEmpty());
    sim->advance(100);
    ASSERT_TRUE(rc->pressStart());

    Samples expected2;
    lastPosition.reset();
    for (sim::SimDevice* d : {va, temp, dist})
        expected2.insert(expectedFrom(d->name(), delivered.value(d->id()), period, lastPosition));
    ASSERT_EQ(expected2.value("Temp-SIM1,Nhiệt độ").size(), 10);
    EXPECT_EQ(expected2.value("Distance-SIM1,Tốc độ").first(), 0.0);

    h = history();
    ASSERT_EQ(h.size(), 2u);
    const QMap<QString, Tally> shown2 = tallySince(second);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(samplesClose(data(h[1], e.name), expected2.value(e.key)));
        EXPECT_TRUE(samplesClose(shown2.value(e.key).samples, expected2.value(e.key)));
    }
    EXPECT_TRUE(samplesClose(data(h[0], "Temp-SIM1"), expected.value("Temp-SIM1,Nhiệt độ")));
}

// Stop by duration and by sample count end the run by themselves: each device gets the rule
// stop frame once, stops sending, and the run is saved once, when the last device has stopped.
// The special decoders count the samples per channel their payload yielded; one counter is
// shared by all devices and starts again from 0 when the first device stops.
TEST_F(SimulatedRun, RuleStopsEndRunsByThemselves) {
    struct Case {
        const char* label;
        QStringList devices;
        int mode, limit, durationMs;
        QMap<QString, int> recorded;  // record entry → samples
    };
    const Case cases[] = {
        // Temp sends first at each instant: it counts to 30 with V&A, V&A stops at 30, then Temp
        // counts 30 more from 0 on its own.
        {"count 30, generic and V&A",
         {"Temp-SIM1", "V&A-SIM1"},
         3,
         30,
         0,
         {{"Temp-SIM1", 46}, {"V&A-SIM1,Điện áp", 14}, {"V&A-SIM1,Dòng điện", 14}}},
        {"count 30, V&A",
         {"V&A-SIM1"},
         3,
         30,
         0,
         {{"V&A-SIM1,Điện áp", 30}, {"V&A-SIM1,Dòng điện", 30}}},
        {"duration 500 ms, Distance",
         {"Distance-SIM1"},
         2,
         0,
         500,
         {{"Distance-SIM1,Vị trí", 50}, {"Distance-SIM1,Tốc độ", 50}}},
        {"duration 300 ms, SoundF", {"SoundF-SIM1"}, 2, 0, 300, {{"SoundF-SIM1", 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        RunSettings& s = state->settings;
        s.tanSoLayMau = 10;  // two samples per payload, a payload every 20 ms
        s.cheDoKetThuc = StopMode(c.mode);
        s.soMauToiDa = c.limit;
        s.thoiGianDo = c.durationMs;
        QList<sim::SimDevice*> devices;
        for (const QString& name : c.devices) devices << connectDevice(name);
        ASSERT_FALSE(devices.contains(nullptr));

        LogCapture log;
        ASSERT_TRUE(rc->pressStart());
        // Simulated time moves in the client's own steps of 10 ms, as in the application.
        for (int step = 0; step < 300; ++step) {
            sim->advance(10);
            const auto streaming = std::count_if(devices.begin(), devices.end(),
                                                 [](sim::SimDevice* d) { return d->streaming(); });
            if (streaming > 0) {
                ASSERT_TRUE(history().empty()) << "saved before the last device stopped";
            }
            if (streaming == 0) break;
        }
        sim->advance(1000);
        EXPECT_FALSE(rc->isRunning());
        EXPECT_EQ(rc->countedSamples(), 0);
        EXPECT_TRUE(rc->batchTimerActive());  // the rule leaves the timer posting what is left
        rc->tick();

        for (sim::SimDevice* d : devices) {
            SCOPED_TRACE(d->name().toStdString());
            EXPECT_EQ(d->writes(), (QList<QByteArray>{startFrameGeneral(10), stopFrameByRule()}));
            EXPECT_FALSE(d->streaming());
            EXPECT_FALSE(sim->isSubscribed(d->id()));
        }
        settleHistory();
        EXPECT_EQ(log.lines().count("History saved to storage"), 1);
        const KeyValueStore::Json h = history();
        ASSERT_EQ(h.size(), 1u);
        const QStringList recorded = names(h[0]);
        EXPECT_EQ(QSet<QString>(recorded.begin(), recorded.end()),
                  QSet<QString>(c.recorded.keyBegin(), c.recorded.keyEnd()));
        for (auto it = c.recorded.cbegin(); it != c.recorded.cend(); ++it)
            EXPECT_EQ(data(h[0], it.key()).size(), *it) << it.key().toStdString();

        // The payload that met the rule is still decoded and shown, though not recorded.
        const QMap<QString, Tally> shown = tallySince(1);
        for (auto it = c.recorded.cbegin(); it != c.recorded.cend(); ++it) {
            const QString key = it.key().contains(',')        ? it.key()
                                : it.key().startsWith("Temp") ? it.key() + ",Nhiệt độ"
                                                              : it.key() + ",Âm thanh";
            EXPECT_EQ(shown.value(key).samples.size(), *it + 2) << key.toStdString();
            EXPECT_EQ(shown.value(key).samples.mid(0, *it), data(h[0], it.key()));
        }
    }
}

// A device lost mid-run, with connection supervision started and the main window's lost-device
// action: the warning names the device once, the run ends once and is saved with what arrived,
// the remaining devices get the stop frame. A later loss while idle saves nothing more, and the
// lost device, connected again, takes part in the next run once.
TEST_F(SimulatedRun, DeviceLostMidRunEndsTheRunOnce) {
    QStringList dialogs;
    connections->setWarning([&](const QString& name) {
        dialogs << name;
        return true;
    });
    int runsEnded = 0;
    QObject::connect(rc.get(), &RunControl::runningChanged, [&](bool on) { runsEnded += !on; });

    state->settings.tanSoLayMau = 20;
    sim::SimDevice* va = connectDevice("V&A-SIM1");
    sim::SimDevice* temp = connectDevice("Temp-SIM1");
    sim::SimDevice* dist = connectDevice("Distance-SIM1");
    ASSERT_TRUE(va && temp && dist);

    ASSERT_TRUE(rc->pressStart());
    for (int i = 0; i < 4; ++i) {
        sim->advance(50);
        rc->tick();
    }
    sim->advance(30);
    LogCapture log;
    sim->dropDevice(temp->id());

    EXPECT_EQ(dialogs, QStringList{"Temp-SIM1"});
    EXPECT_EQ(runsEnded, 1);
    EXPECT_FALSE(rc->isRunning());
    EXPECT_FALSE(rc->batchTimerActive());
    EXPECT_EQ(state->channels.channels().size(), 4);
    settleHistory();
    EXPECT_EQ(log.lines().count("History saved to storage"), 1);
    EXPECT_EQ(temp->writes(), QList<QByteArray>{startFrameGeneral(20)});
    for (sim::SimDevice* d : {va, dist}) {
        EXPECT_EQ(d->writes(), (QList<QByteArray>{startFrameGeneral(20), stopFrameByRule()}));
        EXPECT_FALSE(d->streaming());
    }

    std::optional<double> lastPosition;
    Samples expected;
    for (sim::SimDevice* d : {va, temp, dist})
        expected.insert(expectedFrom(d->name(), delivered.value(d->id()), 20, lastPosition));
    ASSERT_EQ(expected.value("Temp-SIM1,Nhiệt độ").size(), 11);  // 20 … 220 ms
    const KeyValueStore::Json h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_TRUE(samplesClose(data(h[0], "Temp-SIM1"), expected.value("Temp-SIM1,Nhiệt độ")));
    EXPECT_TRUE(
        samplesClose(data(h[0], "V&A-SIM1,Dòng điện"), expected.value("V&A-SIM1,Dòng điện")));
    EXPECT_TRUE(
        samplesClose(data(h[0], "Distance-SIM1,Vị trí"), expected.value("Distance-SIM1,Vị trí")));
    const QMap<QString, Tally> shown = tallySince(1);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(samplesClose(shown.value(it.key()).samples, *it)) << it.key().toStdString();

    // Lost while idle: warned, nothing stopped or saved again.
    sim->advance(500);
    sim->dropDevice(va->id());
    EXPECT_EQ(dialogs, (QStringList{"Temp-SIM1", "V&A-SIM1"}));
    EXPECT_EQ(runsEnded, 1);
    EXPECT_EQ(history().size(), 1u);
    EXPECT_EQ(dist->writes().size(), 2);

    // Connected again: the next run hears it once.
    ASSERT_EQ(connectDevice("Temp-SIM1"), temp);
    delivered.clear();
    const qsizetype next = messages.size();
    ASSERT_TRUE(rc->pressStart());
    sim->advance(100);
    rc->tick();
    EXPECT_EQ(delivered.value(temp->id()).size(), 5);
    EXPECT_EQ(tallySince(next).value("Temp-SIM1,Nhiệt độ").samples.size(), 5);
    ASSERT_TRUE(rc->pressStart());
    ASSERT_EQ(history().size(), 2u);
    EXPECT_EQ(data(history()[1], "Temp-SIM1").size(), 5);
}

// The oscilloscope screen: the sound sensor's 16-bit packets come as groups of four at 10 kHz,
// and only whole groups reach the stream, in sample order.
TEST_F(SimulatedRun, OscilloscopeSoundGroupsDecodeIntoWholeGroups) {
    rc->setScreenId(ScreenId::Oscilloscope);
    sim::SimDevice* sound = connectDevice("SoundF-SIM1");
    ASSERT_TRUE(sound);
    const double startMs = sim->nowMs();
    ASSERT_TRUE(rc->pressStart());
    EXPECT_EQ(sound->writes(), QList<QByteArray>{QByteArray::fromHex("03000186a0")});
    EXPECT_EQ(rc->batchIntervalMs(), 200);

    const QString key = "SoundF-SIM1,Âm thanh";
    const qsizetype from = messages.size();
    sim->advance(200);  // 40 packets, ten groups
    rc->tick();
    sim->advance(10);  // half a group: held back
    rc->tick();
    EXPECT_EQ(tallySince(from).value(key).samples.size(), 2000);
    sim->advance(10);  // the group completes
    rc->tick();
    EXPECT_EQ(delivered.value(sound->id()).size(), 44);

    const Tally shown = tallySince(from).value(key);
    EXPECT_EQ(shown.batches, 2);
    ASSERT_EQ(shown.samples.size(), 2200);
    for (int k = 0; k < shown.samples.size(); ++k) {
        const double t = (startMs + (k + 1) * 0.1) / 1000.0;  // the sensor's sample times
        ASSERT_NEAR(shown.samples[k], sound->value(1, t), 0.0006) << "sample " << k;
    }

    ASSERT_TRUE(rc->pressStart());
    const KeyValueStore::Json h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(data(h[0], "SoundF-SIM1"), shown.samples);
}

// A run stopped halfway through a sound group leaves packets behind; they are samples of that
// run and never complete a group of the next one, whose packets start a group of their own.
TEST_F(SimulatedRun, SoundGroupLeftIncompleteByARunDoesNotCarryIntoTheNext) {
    rc->setScreenId(ScreenId::Oscilloscope);
    sim::SimDevice* sound = connectDevice("SoundF-SIM1");
    ASSERT_TRUE(sound);
    sound->setSignal([](int, double) { return 0.5; });
    ASSERT_TRUE(rc->pressStart());
    sim->advance(10);  // packets 0 and 1 of a group
    ASSERT_TRUE(rc->pressStart());

    const qsizetype from = messages.size();
    LogCapture log;  // the device's own restart of its numbering is reported on the console
    ASSERT_TRUE(rc->pressStart());
    // The sensor's numbering goes on where the last run left it: packets 2 and 3, then a group.
    for (int pack : {2, 3})
        sim->injectPayload(sound->id(), char(0x02) + QByteArray(1, char(pack)) +
                                            QByteArray::fromHex(QByteArray("1027").repeated(50)) +
                                            char(0x03));
    rc->tick();
    EXPECT_TRUE(tallySince(from).isEmpty());
    sim->advance(20);  // packets 0–3 from the device
    rc->tick();
    const Tally shown = tallySince(from).value("SoundF-SIM1,Âm thanh");
    EXPECT_EQ(shown.samples, QList<double>(200, 0.5));  // none of the injected zeros
    ASSERT_TRUE(rc->pressStart());
    EXPECT_EQ(data(history()[1], "SoundF-SIM1"), shown.samples);
}

// The produce-dryer lesson screen: the controller board answers the port block with one value
// per selected port, and each value reaches its port's channel.
TEST_F(SimulatedRun, ControllerBoardPortFramesDecodePerPort) {
    rc->setScreenId(ScreenId::ProduceDryer);
    rc->setSelectedPorts({"A1", "S2", "S3"});
    sim::SimDevice* board = connectDevice("Zelk-SIM1");
    ASSERT_TRUE(board);
    // Port code × 1000 plus the number of the sample.
    board->setSignal([](int code, double t) { return code * 1000 + std::round(t * 10); });
    ASSERT_TRUE(rc->pressStart());
    EXPECT_EQ(board->writes(), QList<QByteArray>{QByteArray::fromHex("020600010405"
                                                                     "0064ff")});

    const qsizetype from = messages.size();
    sim->advance(1000);
    rc->tick();
    EXPECT_EQ(delivered.value(board->id()).size(), 10);
    const QMap<QString, Tally> shown = tallySince(from);
    EXPECT_EQ(shown.keys(), (QStringList{"Zelk-SIM1,A1", "Zelk-SIM1,S2", "Zelk-SIM1,S3"}));
    const struct {
        const char* port;
        int code;
    } ports[] = {{"A1", 1}, {"S2", 4}, {"S3", 5}};
    for (const auto& p : ports) {
        QList<double> expected;
        for (int k = 1; k <= 10; ++k) expected << p.code * 1000 + k;
        EXPECT_EQ(shown.value(QStringLiteral("Zelk-SIM1,") + p.port).samples, expected) << p.port;
        EXPECT_EQ(shown.value(QStringLiteral("Zelk-SIM1,") + p.port).batches, 1);
    }
    ASSERT_TRUE(rc->pressStart());
    EXPECT_EQ(board->writes().last(), stopFrameByUser());
    EXPECT_FALSE(board->streaming());
}

}  // namespace

namespace dolab::test {
namespace {

// A made-up kind of device: a temperature–humidity sensor that sends, per sample, the
// temperature in hundredths of a degree as a signed 16-bit value and the humidity in hundredths
// of a percent as an unsigned one, both LE, between the usual markers.
class ThermoHygrometer : public sim::SimDevice {
public:
    using SimDevice::SimDevice;

protected:
    QByteArray encode(const std::vector<double>& seconds) override {
        QByteArray out(1, char(0x02));
        for (double t : seconds) {
            sim::putU16LE(out, std::uint16_t(std::int16_t(std::lround(value(0, t) * 100))));
            sim::putU16LE(out, std::uint16_t(std::lround(value(1, t) * 100)));
        }
        out.append(char(0x03));
        return out;
    }
};

std::optional<int> decodeThermoHygrometer(QByteArrayView payload, SampleSink& out, DecoderState&,
                                          int) {
    if ((payload.size() - 2) % 4 != 0) return std::nullopt;
    const int count = int((payload.size() - 2) / 4);
    std::vector<double> temperature, humidity;
    for (int i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(payload.data()) + 1 + 4 * i;
        temperature.push_back(std::int16_t(p[0] | (p[1] << 8)) / 100.0);
        humidity.push_back(std::uint16_t(p[2] | (p[3] << 8)) / 100.0);
    }
    out.append(0, temperature);
    out.append(1, humidity);
    return count;
}

}  // namespace

// A new kind of sensor is one profile row, one decoder and one virtual device: a run records
// both its channels under their channel keys, in their reporting units, and shows them live.
TEST_F(SimulatedRun, AMadeUpKindOfDeviceRecordsThroughItsProfileRow) {
    DeviceProfiles profiles = DeviceProfiles::builtIn();
    profiles.add({QStringLiteral("TH"),
                  PayloadRoute::Samples,
                  decodeThermoHygrometer,
                  {{pos::Temp, false, false}, {pos::Humid, false, false}}});
    connections.reset();
    rc = std::make_unique<RunControl>(*sim, *runs, *state, Clock::system(), profiles);
    connections = std::make_unique<ConnectionManager>(*sim, *state, *runs, *rc);
    QObject::connect(rc->stream(), &SampleStream::message, rc.get(),
                     [this](const DulieuCB& m) { messages << m; });
    sim->addDevice(std::make_unique<ThermoHygrometer>(
        QStringLiteral("5A:1D:00:00:00:F0"), QStringLiteral("TH-SIM1"), sim::UuidPair::Sensor,
        [](int channel, double t) { return channel == 0 ? -5.25 + t : 40.5 + 2 * t; }));

    sim::SimDevice* th = sim->deviceNamed(QStringLiteral("TH-SIM1"));
    ASSERT_NE(th, nullptr);
    test::waitFor(sim->connectToDevice(th->id()));
    SodoCambien channel;
    channel.bluetoothDevice = BleDevice{th->id(), th->name()};
    channel.tenCambien = kUnknownName;
    state->channels.addChannels({channel});

    state->settings.tanSoLayMau = 100;
    ASSERT_TRUE(rc->pressStart());
    for (int i = 0; i < 10; ++i) {
        sim->advance(50);
        rc->tick();
    }
    ASSERT_TRUE(rc->pressStart());
    settleHistory();

    const KeyValueStore::Json h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(names(h[0]), (QStringList{"TH-SIM1,Nhiệt độ", "TH-SIM1,Độ ẩm"}));
    EXPECT_EQ(unit(h[0], "TH-SIM1,Nhiệt độ"), "°C");
    EXPECT_EQ(unit(h[0], "TH-SIM1,Độ ẩm"), "%");
    const QList<double> temperature = data(h[0], "TH-SIM1,Nhiệt độ");
    const QList<double> humidity = data(h[0], "TH-SIM1,Độ ẩm");
    ASSERT_GE(temperature.size(), 4);
    ASSERT_EQ(humidity.size(), temperature.size());
    for (qsizetype i = 0; i < temperature.size(); ++i) {
        const double t = 0.1 * double(i + 1);  // the first sample is taken one period in
        EXPECT_NEAR(temperature[i], -5.25 + t, 0.006) << i;
        EXPECT_NEAR(humidity[i], 40.5 + 2 * t, 0.006) << i;
    }
    const QMap<QString, Tally> shown = tallySince(1);
    EXPECT_EQ(shown.value("TH-SIM1,Nhiệt độ").samples, temperature);
    EXPECT_EQ(shown.value("TH-SIM1,Độ ẩm").samples, humidity);
}

}  // namespace dolab::test
