// SPDX-License-Identifier: GPL-3.0-or-later

#include "lesson/lessonframes.h"

#include <gtest/gtest.h>

using namespace dolab;
using namespace dolab::lesson;

namespace {

// An output frame is 2, 3, kind, pin, low byte of the value, 255. D5 gives pin 5, D9 and
// lower-case d5 give pin 0, and -1 gives 255.
TEST(LessonFrames, CommandsBecomeSixByteOutputFramesWithThePortsPin) {
    struct Case {
        QString target;
        int kind;
        qint64 value;
        QList<int> frame;
    };
    const Case cases[] = {
        {"D5", 1, 300, {2, 3, 1, 5, 44, 255}},  // low 8 bits of the value
        {"D9", 2, 90, {2, 3, 2, 0, 90, 255}},   // not an output port: pin 0
        {"D3", 1, -1, {2, 3, 1, 3, 255, 255}},  // two's complement
        {"D8", 1, 0, {2, 3, 1, 8, 0, 255}},
        {"d5", 1, 1, {2, 3, 1, 0, 1, 255}},  // names are exact
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputFrame(c.target, c.kind, c.value), c.frame) << c.target.toStdString();
}

// A colour frame is 2, 7, 3, then a pin and a value for each colour, then 255. Values are
// truncated, so 200.7 becomes 200 and 0.99 becomes 0, and the unknown pin "X" becomes 0.
TEST(LessonFrames, ColourFrameCarriesPinsAndTruncatedValues) {
    RgbLamp lamp{128, 128, 128, "D3", "D4", "D5"};
    EXPECT_EQ(colourFrame(lamp), (QList<int>{2, 7, 3, 3, 128, 4, 128, 5, 128, 255}));
    lamp = RgbLamp{200.7, 0.99, 255, "D6", "D7", "X"};
    EXPECT_EQ(colourFrame(lamp), (QList<int>{2, 7, 3, 6, 200, 7, 0, 0, 255, 255}));
}

TEST(LessonFrames, LauncherFrequencyIsADecimalIntegerOf32BitsOrFifty) {
    // Text parses only as a decimal integer that fits in 32 unsigned bits, after trimming spaces
    // and allowing a leading plus; anything else, including 4294967296, gives 50.
    const std::pair<QString, quint32> cases[] = {{"1000", 1000},     {"abc", 50},
                                                 {"", 50},           {"12.5", 50},
                                                 {"-1", 50},         {"4294967295", 4294967295u},
                                                 {"4294967296", 50}, {"99999999999999999999", 50},
                                                 {" 60 ", 60},       {"+7", 7}};
    for (const auto& [text, hz] : cases)
        EXPECT_EQ(offlineFrequency(text), hz) << text.toStdString();
    // A start frame is 4 followed by the frequency as four bytes, least significant first: 1000 is
    // 0x03E8, giving 232, 3, 0, 0, and 0x01020304 gives 4, 3, 2, 1.
    EXPECT_EQ(offlineStartFrame(1000), (QList<int>{4, 232, 3, 0, 0}));
    EXPECT_EQ(offlineStartFrame(offlineFrequency("abc")), (QList<int>{4, 50, 0, 0, 0}));
    EXPECT_EQ(offlineStartFrame(0x01020304), (QList<int>{4, 4, 3, 2, 1}));
    EXPECT_EQ(offlineFetchFrame(), (QList<int>{6, 0, 0, 0, 0}));
}

TEST(LessonFrames, HydroponicsReportsAndCarReadings) {
    // The first byte is the lamp and the second the pump; only 1 counts as on, extra bytes are
    // ignored, and a single byte is rejected.
    const auto on = parseHydroReport(QByteArray("\x01\x00", 2));
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->lamp);
    EXPECT_FALSE(on->pump);
    const auto other = parseHydroReport(QByteArray("\x02\x01\x07", 3));  // 2 is not "on"
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->lamp);
    EXPECT_TRUE(other->pump);
    EXPECT_FALSE(parseHydroReport(QByteArray("\x01", 1)));

    // Readings are the first four fields split on '|', kept untrimmed; later fields are ignored
    // and fewer than four fields are rejected.
    const auto r = parseCarReadings("25.5|60|300|12|extra");
    ASSERT_TRUE(r);
    EXPECT_EQ(QStringList({r->temperature, r->humidity, r->light, r->distance}),
              QStringList({"25.5", "60", "300", "12"}));
    const auto spaced = parseCarReadings("a | b|c|d");  // fields are kept as received
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->temperature, "a ");
    EXPECT_FALSE(parseCarReadings("25.5|60"));
    EXPECT_EQ(intListText({2, 3, 1, 5, 44, 255}), "[2, 3, 1, 5, 44, 255]");
    EXPECT_EQ(intListText({}), "[]");
    EXPECT_EQ(textListText({"A1", "S1"}), "[A1, S1]");
}

}  // namespace
