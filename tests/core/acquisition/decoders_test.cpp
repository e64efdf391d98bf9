// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/decoders.h"

#include <gtest/gtest.h>

#include "acquisition/packgroup.h"
#include "runfixture.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::test;

namespace {

// Unlike the calibration helper, this one passes the text straight to fromHex, so it is written
// without spaces.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// 16-bit sound packet: pack number and raw values.
QByteArray soundPack(int pack, std::initializer_list<quint16> raw) {
    // The body begins with the pack number as one byte, followed by each raw value as 16 bits.
    // marked() then wraps the body.
    QByteArray body(1, char(pack));
    for (quint16 r : raw) body += u16(r);
    return marked(body);
}

// Each test drives one device through a started run and keeps the log lines and the batches that
// the run produced.
class Handler : public RunFixture {
protected:
    // Starts a run (stop mode 1) with one device, then sends the payloads.
    void run(const QString& name, const QList<QByteArray>& payloads, int screen = 1,
             QStringList ports = {}) {
        // Every run uses the device id "dev". `screen` defaults to 1, which is off the lesson
        // screens, and `ports` are the ports picked for that screen.
        addDevice("dev", name);
        rc->setScreenId(ScreenId(screen));
        rc->setSelectedPorts(ports);
        // The run must actually start, or none of the payloads would be decoded.
        ASSERT_TRUE(rc->pressStart());
        // The capture lives only while the payloads are sent, so `lines` holds just the lines they
        // caused.
        LogCapture capture;
        for (const QByteArray& p : payloads) client.notify("dev", p);
        lines = capture.lines();
        // Batches are collected once, after every payload, so samples from several payloads add up
        // under one key.
        batches = tickBatches();
    }
    QStringList lines;
    Batches batches;
};

}  // namespace

// Payloads through the whole handler: key rules, dispatch, decoding, console lines and the
// number of samples the stop rule counted.
TEST_F(Handler, DecodesEachDeviceKind) {
    // `expected` maps "name,quantity" keys to samples. `lines` are the log lines expected, and
    // `counted` is the number of samples the stop rule saw.
    struct Case {
        const char* label;
        QString name;
        QList<QByteArray> payloads;
        Batches expected;
        QStringList lines;
        int counted;
    };
    // When the part before the dash is unknown, or the name has no dash or starts with one, the
    // key ends in an empty quantity, as in "Foo-1,".
    const Case cases[] = {
        {"generic", "Temp-01", {genericPayload({1.5f})}, {{"Temp-01,Nhiệt độ", {1.5}}}, {}, 1},
        {"generic, several samples",
         "Light-2",
         {genericPayload({1, 2, 3}), genericPayload({4})},
         {{"Light-2,Cường độ sáng", {1, 2, 3, 4}}},
         {},
         4},
        {"generic misaligned", "Temp-01", {hex("0200000003")}, {}, {}, 0},
        {"generic, no samples", "Temp-01", {hex("0203")}, {}, {}, 0},
        {"unmarked payloads ignored",
         "Temp-01",
         {hex("01000000000003"), hex("02"), hex("")},
         {},
         {},
         0},
        {"name without dash", "nodash", {genericPayload({2})}, {{"nodash,", {2}}}, {}, 1},
        {"dash first", "-Temp", {genericPayload({2})}, {{"-Temp,", {2}}}, {}, 1},
        {"unknown key", "Foo-1", {genericPayload({2})}, {{"Foo-1,", {2}}}, {}, 1},
        {"board outside lessons is generic",
         "Zelk-1",
         {genericPayload({7})},
         {{"Zelk-1,Bộ điều khiển đa kênh", {7}}},
         {},
         1},
        {"V&A",
         "V&A-01",
         {hex("02c409d00703")},
         {{"V&A-01,Điện áp", {1.0}}, {"V&A-01,Dòng điện", {0.0}}},
         {},
         1},
        {"V&A two pairs",
         "V&A-01",
         {marked(u16(2500) + u16(2500) + u16(3000) + u16(1500))},
         {{"V&A-01,Điện áp", {1.0, 6.0}}, {"V&A-01,Dòng điện", {0.5, -0.5}}},
         {},
         2},
        {"V&A misaligned",
         "V&A-01",
         {hex("02c409d0070003")},
         {},
         {"BLE: Payload không chia hết cho 4: 5"},
         0},
        {"QD",
         "QD-1",
         {marked(f32(2.5f) + f32(0.25f))},
         {{"QD-1,Điện áp", {2.5}}, {"QD-1,Dòng điện", {0.25}}},
         {},
         1},
        {"QD short, silent", "QD-1", {marked(f32(1) + QByteArray(3, 0))}, {}, {}, 0},
        {"QD misaligned",
         "QD-1",
         {marked(f32(1) + f32(2) + f32(3))},
         {},
         {"BLE: Payload không chia hết cho 8: 12"},
         0},
        {"Alt_Acc",
         "Alt_Acc-9",
         {marked(f32(12) + f32(-9.5f))},
         {{"Alt_Acc-9,Độ cao", {12}}, {"Alt_Acc-9,Gia tốc Z", {-9.5}}},
         {},
         1},
        {"SoundF float",
         "SoundF-3",
         {marked(char(20) + f32(2.5f) + f32(3))},
         {{"SoundF-3,Âm thanh", {2.5, 3}}},
         {},
         2},
        {"SoundF float empty", "SoundF-3", {hex("021403")}, {}, {}, 0},
        {"SoundF float misaligned",
         "SoundF-3",
         {marked(char(20) + QByteArray(5, 0))},
         {},
         {"BLE: Payload không chia hết cho 4: 5"},
         0},
        {"SoundF 16-bit even length",
         "SoundF-3",
         {hex("0205102700"
              "03")},
         {},
         {"BLE: Payload không chia hết cho 2: 3"},
         0},
        {"SoundF 16-bit group of 4-7",
         "SoundF-3",
         {soundPack(4, {10000}), soundPack(5, {12500, 7500}), soundPack(6, {}),
          soundPack(7, {11000})},
         {{"SoundF-3,Âm thanh", {0, 2.5, -2.5, 1}}},
         {},
         4},
        {"SoundF 16-bit 4 then 9",
         "SoundF-3",
         {soundPack(4, {10000}), soundPack(9, {12000}), soundPack(10, {}), soundPack(11, {}),
          soundPack(12, {13000})},
         {{"SoundF-3,Âm thanh", {2, 3}}},
         {"PackGroup: Nhận pack không hợp lệ (9), reset nhóm."},
         2},
        {"SoundF 16-bit repeated pack replaces",
         "SoundF-3",
         {soundPack(0, {10000}), soundPack(1, {10000}), soundPack(1, {11000}), soundPack(2, {}),
          soundPack(3, {})},
         {{"SoundF-3,Âm thanh", {0, 1}}},
         {"PackGroup: Nhận pack lặp (1), ghi đè."},
         2},
    };
    // Each case traces its label, so a failure names the device kind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Tearing down and setting up again gives every case a fresh run, fresh counters and a
        // fresh pack group.
        TearDown();
        SetUp();
        run(c.name, c.payloads);
        EXPECT_EQ(batches, c.expected);
        EXPECT_EQ(lines, c.lines);
        // Counted samples are per channel. A V&A payload with two pairs counts 2, even though each
        // pair fills two keys.
        EXPECT_EQ(rc->countedSamples(), c.counted);
    }
}

TEST_F(Handler, CarTextIsPostedAtOnce) {
    // The lone 0xE9 byte comes out as é, so the car text is not read as UTF-8.
    run("Car-7", {QByteArray("F:12\xe9", 5)});
    EXPECT_EQ(lines, QStringList{QStringLiteral("🚗 Car Device Data: F:12é")});
    ASSERT_FALSE(messages.isEmpty());
    // Car text goes out at once as a CAR_DATA message with the device id. It adds nothing to the
    // batches and nothing to the stop count.
    const DulieuCB& m = messages.last();
    EXPECT_EQ(m.id, "dev");
    EXPECT_EQ(m.ten, "CAR_DATA");
    EXPECT_EQ(m.rawData, QStringLiteral("F:12é"));
    EXPECT_TRUE(batches.isEmpty());
    EXPECT_EQ(rc->countedSamples(), 0);
}

// Screen 11 is passed to run() as a lesson screen. There, board frames are split across the
// selected ports, and the keys are the port names.
TEST_F(Handler, BoardFramesOnLessonScreensGoToTheirPorts) {
    struct Case {
        const char* label;
        QStringList ports;
        QByteArray frame;
        Batches expected;
        QStringList lines;
    };
    // When the number of selected ports does not fit the frame, nothing is emitted and only the
    // error line is logged.
    const Case cases[] = {
        {"two ports",
         {"A1", "S2"},
         hex("02040102001003"),
         {{"Zelk-1,A1", {258}}, {"Zelk-1,S2", {16}}},
         {}},
        {"port count mismatch",
         {"A1", "S2", "S3"},
         hex("02040102001003"),
         {},
         {"Frame error: port count mismatch"}},
        {"odd length takes the end marker",
         {"A1", "A2"},
         hex("020301020503"),
         {{"Zelk-1,A1", {258}}, {"Zelk-1,A2", {0x0503}}},
         {}},
        {"wrong markers", {"A1"}, hex("0102000103"), {}, {"Frame error: wrong markers"}},
        {"length mismatch", {"A1"}, hex("0205000103"), {}, {"Frame error: len mismatch"}},
        {"too short", {}, hex("020003"), {}, {}},
    };
    // Each case rebuilds the fixture, because each selects different ports.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        run("Zelk-1", {c.frame}, 11, c.ports);
        EXPECT_EQ(batches, c.expected);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(rc->countedSamples(), 0);  // board frames are not counted
    }
}

// Within a run the velocity is the change of position over one period; a new run starts from
// no position, so its first velocity is 0 like the first run's.
TEST_F(Handler, DistanceVelocityFollowsThePositionWithinARunOnly) {
    // With this sample setting, a position step of 2 gives a velocity of 20 and a step of -1 gives
    // -10, which is ten times the change.
    state->settings.tanSoLayMau = 100;
    run("Distance-5", {marked(f32(10)), marked(f32(12) + f32(11))});
    EXPECT_EQ(batches,
              (Batches{{"Distance-5,Vị trí", {10, 12, 11}}, {"Distance-5,Tốc độ", {0, 20, -10}}}));
    // The first press ends the run and the second starts a new one, which must clear the last
    // position kept from the earlier run.
    ASSERT_TRUE(rc->pressStart());  // stop
    ASSERT_TRUE(rc->pressStart());  // next run
    client.notify("dev", marked(f32(15)));
    EXPECT_EQ(tickBatches(), (Batches{{"Distance-5,Vị trí", {15}}, {"Distance-5,Tốc độ", {0}}}));
}

// A group holds four consecutive pack numbers starting at the first one accepted. Packs can arrive
// in any order within that window.
TEST(PackGroup, CollectsFourConsecutivePacks) {
    PackGroup g;
    const double a[] = {1}, b[] = {2, 3};
    EXPECT_TRUE(g.merge().empty());
    // Pack 7 opens the group at 7, so 9 and 10 are accepted into the window 7 to 10.
    EXPECT_FALSE(g.addPack(7, a));
    EXPECT_FALSE(g.addPack(9, b));
    EXPECT_FALSE(g.addPack(10, a));
    LogCapture capture;
    // The reset drops packs 7, 9 and 10, which is why holds(7) is false right after it.
    EXPECT_FALSE(g.addPack(6, b));  // below the first: restarts at 6
    EXPECT_EQ(capture.lines(), QStringList{"PackGroup: Nhận pack không hợp lệ (6), reset nhóm."});
    EXPECT_EQ(g.firstPack(), 6);
    EXPECT_FALSE(g.holds(7));
    EXPECT_FALSE(g.addPack(8, a));
    EXPECT_FALSE(g.addPack(7, a));
    // Packs 8 and 7, then 9, fill the window 6 to 9, and the group is complete on 9.
    EXPECT_TRUE(g.addPack(9, b));
    // Merge concatenates in pack order: 6 gives {2,3}, 7 gives {1}, 8 gives {1} and 9 gives {2,3}.
    EXPECT_EQ(g.merge(), (std::vector<double>{2, 3, 1, 1, 2, 3}));
    g.reset();
    EXPECT_FALSE(g.isComplete());
    EXPECT_FALSE(g.firstPack().has_value());
}

// Each position asked for has its own unit. The device entry for V&A, which is not one of those
// positions, gives an empty unit.
TEST(Decoders, ReportingUnitIsTheUnitWithThePairOneZero) {
    EXPECT_EQ(reportingUnit(pos::Position), "cm");
    EXPECT_EQ(reportingUnit(pos::Voltage), "V");
    EXPECT_EQ(reportingUnit(pos::Current), "A");
    EXPECT_EQ(reportingUnit(pos::Velocity), "cm/s");
    EXPECT_EQ(reportingUnit(findCambienIndex("V&A")), "");
}
