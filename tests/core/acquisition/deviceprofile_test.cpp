// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/deviceprofile.h"

#include <gtest/gtest.h>

#include "acquisition/stoprule.h"
#include "runfixture.h"
#include "state/runsettings.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::test;

namespace {

struct Case {
    const char* name;
    QByteArray payload;
    bool lessonScreen;
    std::optional<int> k;
    std::vector<double> first;   // what channel [0] (or the first port) receives
    std::vector<double> second;  // what channel [1] (or the second port) receives
};

// Every decoder behind its device name: the count handed to the stop rule is the number of
// samples each channel received, and payloads that never reach the stop rule say so.
TEST(DeviceDispatch, RoutesEachNameToItsDecoderAndReportsTheSamplesPerChannel) {
    const QByteArray board = QByteArray::fromHex("02040102001003");
    const std::vector<Case> cases = {
        {"Temp-01", marked(f32(1.5) + f32(2.5)), false, 2, {1.5, 2.5}, {}},
        {"Temp-01", marked(f32(1.5) + "x"), false, std::nullopt, {}, {}},  // not 2 + 4k
        {"Temp-01", f32(1.5) + char(0x03), false, std::nullopt, {}, {}},   // no start marker
        {"V&A", QByteArray::fromHex("02C409D00703"), false, 1, {1.0}, {0.0}},
        {"QD", marked(f32(2) + f32(0.5)), false, 1, {2.0}, {0.5}},
        {"QD", marked("1234567"), false, 0, {}, {}},  // under 10 bytes: ignored
        {"Alt_Acc", marked(f32(120) + f32(9.5)), false, 1, {120.0}, {9.5}},
        {"Distance", marked(f32(10) + f32(12)), false, 2, {10.0, 12.0}, {0.0, 20.0}},
        {"SoundF", marked(char(0x14) + f32(0.25)), false, 1, {0.25}, {}},
        {"SoundF", marked(char(4) + u16(10000)), false, 0, {}, {}},  // first of four packets
        {"Zelk", board, true, std::nullopt, {258.0}, {16.0}},
        {"Zelk", marked(f32(7)), false, 1, {7.0}, {}},  // off the lesson screens: generic
        {"Car", marked("25.5|60"), false, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.payload.toHex().toStdString());
        PendingSamples pending;
        DecoderState state;
        const DeviceProfile& profile =
            DeviceProfiles::builtIn().forKey(QString::fromUtf8(c.name).section('-', 0, 0));
        std::vector<ChannelSlot> channels = {ChannelSlot{QStringLiteral("a")},
                                             ChannelSlot{QStringLiteral("b")}};
        LogCapture capture;
        {
            PendingSink sink(pending, channels);
            EXPECT_EQ(dispatchPayload(profile, state, c.payload, sink, c.lessonScreen, 100, 2),
                      c.k);
        }
        const auto samples = [&](const char* key) {
            const std::vector<double>* list = pending.find(QString::fromLatin1(key));
            return list ? *list : std::vector<double>{};
        };
        EXPECT_EQ(samples("a"), c.first);
        EXPECT_EQ(samples("b"), c.second);
    }
}

// Each kind names, stores and measures its channels by its row: single sensors under the
// device's name in the unit chosen for them, combined devices under "device,quantity" in the
// unit their device reports in.
TEST(DeviceProfiles, NameStoreAndMeasureEachKindsChannels) {
    struct Row {
        const char* name;
        QStringList keys, stored, units;
    };
    const std::vector<Row> rows = {
        {"Temp-01", {"Temp-01,Nhiệt độ"}, {"Temp-01"}, {"°F"}},
        {"SoundF-01", {"SoundF-01,Âm thanh"}, {"SoundF-01"}, {"°F"}},
        {"Mystery-01", {"Mystery-01,"}, {"Mystery-01"}, {"°F"}},
        {"V&A-01",
         {"V&A-01,Điện áp", "V&A-01,Dòng điện"},
         {"V&A-01,Điện áp", "V&A-01,Dòng điện"},
         {"V", "A"}},
        {"Distance-01",
         {"Distance-01,Vị trí", "Distance-01,Tốc độ"},
         {"Distance-01,Vị trí", "Distance-01,Tốc độ"},
         {"cm", "cm/s"}},
        {"Alt_Acc-01",
         {"Alt_Acc-01,Độ cao", "Alt_Acc-01,Gia tốc Z"},
         {"Alt_Acc-01,Độ cao", "Alt_Acc-01,Gia tốc Z"},
         {"m", "m/s²"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = QString::fromUtf8(r.name);
        const DeviceProfile& p = DeviceProfiles::builtIn().forKey(deviceNameKey(name));
        QStringList keys, stored, units;
        for (const ChannelProfile& c : p.channels) {
            keys << channelKeyOf(name, c);
            stored << storedNameOf(name, c);
            units << unitOf(c, QStringLiteral("°F"));
        }
        EXPECT_EQ(keys, r.keys);
        EXPECT_EQ(stored, r.stored);
        EXPECT_EQ(units, r.units);
    }
}

// The stop rule is a function of the settings and the count before a payload.
TEST(StopRule, CarriesOnByModeAndCount) {
    struct Row {
        StopMode mode;
        int count;
        bool carriesOn;
    };
    const std::vector<Row> rows = {
        {StopMode::OnStopPressed, 0, true},   {StopMode::OnStopPressed, 1000000, true},
        {StopMode::AfterCount, 0, true},      {StopMode::AfterCount, 49, true},
        {StopMode::AfterCount, 50, false},    {StopMode::AfterCount, 51, false},
        {StopMode::AfterDuration, 0, true},   {StopMode::AfterDuration, 39, true},
        {StopMode::AfterDuration, 40, false}, {StopMode::AfterDuration, 41, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.mode) << " at " << r.count);
        RunSettings s;
        s.cheDoKetThuc = r.mode;
        s.soMauToiDa = 50;
        s.tanSoLayMau = 250;  // 40 samples make the 10 s duration
        s.thoiGianDo = 10000;
        EXPECT_EQ(stopRuleCarriesOn(s, r.count), r.carriesOn);
    }
}

TEST(DeviceProfiles, KnowEachSpecialNameAndTakeAnyOtherAsGeneric) {
    const DeviceProfiles& t = DeviceProfiles::builtIn();
    for (const char* key : {"V&A", "SoundF", "QD", "Alt_Acc", "Distance", "Zelk", "Car"})
        EXPECT_EQ(t.forKey(key).key, key);
    EXPECT_TRUE(t.forKey("Temp").key.isEmpty());
    EXPECT_TRUE(t.forKey("").key.isEmpty());
    EXPECT_EQ(t.forKey("Car").route, PayloadRoute::Text);
    EXPECT_EQ(t.forKey("Zelk").route, PayloadRoute::BoardFrames);
}

TEST(LogCaptureDiscard, DropsEveryLineAndHandsBackToTheOuterCapture) {
    LogCapture outer;
    {
        LogCapture discard{LogCapture::Discard{}};
        logLine(QStringLiteral("dropped"));
        EXPECT_TRUE(discard.lines().isEmpty());
    }
    logLine(QStringLiteral("kept"));
    EXPECT_EQ(outer.lines(), QStringList{QStringLiteral("kept")});
}

}  // namespace
