// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/devicedispatch.h"

#include <gtest/gtest.h>

#include "runfixture.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::test;

namespace {

// `k` is the count dispatchPayload must return. nullopt stands for a payload that never reaches
// the stop rule, and 0 for one that reaches it with no samples.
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
    // The same board frame as the decoder tests. On a lesson screen its two values go to the first
    // and second port.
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
    // Every case builds its own pending samples, last position and pack group, so nothing carries
    // over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.payload.toHex().toStdString());
        PendingSamples pending;
        std::optional<double> lastPosition;
        PackGroup group;
        DeviceDecoder d;
        d.kind = decoderKindFor(QString::fromUtf8(c.name));
        d.channels[0].key = QStringLiteral("a");
        d.channels[1].key = QStringLiteral("b");
        d.lastPosition = &lastPosition;
        d.packGroup = &group;
        d.portSlots = {ChannelSlot{QStringLiteral("a")}, ChannelSlot{QStringLiteral("b")}};
        LogCapture capture;
        {
            // Samples go into the decoder's channels when the payload reaches the stop rule, and
            // into the port slots otherwise. Both use the keys "a" and "b", so the checks below
            // read them the same way.
            PendingSink sink(pending, reachesStopRule(d, c.lessonScreen)
                                          ? std::span<ChannelSlot>(d.channels)
                                          : std::span<ChannelSlot>(d.portSlots));
            // The final 100 is the same sample setting as in the distance test, and here too
            // positions 10 then 12 give velocities 0 then 20.
            EXPECT_EQ(dispatchPayload(d, c.payload, sink, c.lessonScreen, 100), c.k);
        }
        // A key that never received samples reads as an empty list rather than failing the lookup.
        const auto samples = [&](const char* key) {
            const std::vector<double>* list = pending.find(QString::fromLatin1(key));
            return list ? *list : std::vector<double>{};
        };
        EXPECT_EQ(samples("a"), c.first);
        EXPECT_EQ(samples("b"), c.second);
    }
}

// Only the exact special names listed here get their own decoder. Every other name, the empty one
// included, is decoded as generic.
TEST(DeviceDispatch, KnowsEachSpecialNameAndTakesAnyOtherAsGeneric) {
    EXPECT_EQ(decoderKindFor("V&A"), DecoderKind::Dongap);
    EXPECT_EQ(decoderKindFor("SoundF"), DecoderKind::Amthanh);
    EXPECT_EQ(decoderKindFor("QD"), DecoderKind::Quangdien);
    EXPECT_EQ(decoderKindFor("Alt_Acc"), DecoderKind::Docao);
    EXPECT_EQ(decoderKindFor("Distance"), DecoderKind::ChuyenDong);
    EXPECT_EQ(decoderKindFor("Zelk"), DecoderKind::Zelk);
    EXPECT_EQ(decoderKindFor("Car"), DecoderKind::Car);
    EXPECT_EQ(decoderKindFor("Temp"), DecoderKind::Generic);
    EXPECT_EQ(decoderKindFor(""), DecoderKind::Generic);
}

TEST(LogCaptureDiscard, DropsEveryLineAndHandsBackToTheOuterCapture) {
    LogCapture outer;
    {
        // A discarding capture swallows every line logged while it exists, and those lines are not
        // passed on to the outer capture either.
        LogCapture discard{LogCapture::Discard{}};
        logLine(QStringLiteral("dropped"));
        EXPECT_TRUE(discard.lines().isEmpty());
    }
    // Once the discarding capture is gone, lines reach the outer capture again.
    logLine(QStringLiteral("kept"));
    EXPECT_EQ(outer.lines(), QStringList{QStringLiteral("kept")});
}

}  // namespace
