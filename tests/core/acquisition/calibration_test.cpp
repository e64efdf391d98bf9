// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/calibration.h"

#include <gtest/gtest.h>

using namespace dolab;
using namespace dolab::calibration;

namespace {
// Removes the spaces before fromHex, so expected frames can be written as spaced byte groups.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
}  // namespace

TEST(Calibration, ParsesValuesSplittingAtEveryComma) {
    // `values` is the expected result, with nullopt for text that must be rejected. `oneValue`
    // selects the reading for a device that takes a single value.
    struct Case {
        const char* text;
        std::optional<QList<double>> values;
        bool oneValue = false;
    } cases[] = {
        // A device that takes one value: a comma between digits is its decimal point.
        {"1,5", QList<double>{1.5}, true},
        {"-0,25", QList<double>{-0.25}, true},
        {" 20,75 ", QList<double>{20.75}, true},
        {"5, 1", QList<double>{5, 1}, true},  // not between digits: still a separator
        {"1,2,3", std::nullopt, true},
        {"1.2,5", std::nullopt, true},
        {"5,", std::nullopt, true},
        {"25", QList<double>{25}, true},
        {"25", QList<double>{25}},
        {" 0.5 ", QList<double>{0.5}},
        {"5, 1", QList<double>{5, 1}},
        {"1,5", QList<double>{1, 5}},  // read for two values: the comma separates them
        {"1,2,3", QList<double>{1, 2, 3}},
        {"-1.25e2", QList<double>{-125}},
        {".5", QList<double>{0.5}},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"5,", std::nullopt},
        {",5", std::nullopt},
        {"1,x", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"0x10", std::nullopt},
        {"1e39", std::nullopt},  // beyond single precision
        {"1.5.2", std::nullopt},
    };
    // Each failure prints the input text and, when set, the one-value mode, because many cases
    // share the same text.
    for (const Case& c : cases)
        EXPECT_EQ(parseValues(QString::fromUtf8(c.text), c.oneValue), c.values)
            << c.text << (c.oneValue ? " (one value)" : "");
}

TEST(Calibration, Frames) {
    // Each case gives a step, the values, the device key and the expected frame written as spaced
    // hex.
    struct Case {
        Step step;
        QList<double> values;
        const char* key;
        const char* frame;
    } cases[] = {
        {kOnePoint, {25}, "Temp", "05 01 00 00 C8 41 03"},
        {kTwoPointSecond, {0.5}, "Temp", "05 02 02 00 00 00 3F 03"},
        {kTwoPointFirst, {-2}, "pH", "05 02 01 00 00 00 C0 03"},
        {kOnePoint, {5, 1}, "V&A", "05 01 00 00 A0 40 00 00 80 3F 03"},
        {kTwoPointFirst, {5, 1}, "V&A", "05 02 01 00 00 A0 40 00 00 80 3F 03"},
        {kOnePoint, {5}, "V&A", "05 01 00 00 A0 40 03"},      // one value: no second field
        {kOnePoint, {5, 1}, "Temp", "05 01 00 00 A0 40 03"},  // other devices: first value only
        {kOnePoint, {5, 1, 9}, "V&A", "05 01 00 00 A0 40 00 00 80 3F 03"},
        {kOnePoint, {5, 1}, "", "05 01 00 00 A0 40 03"},
        // 0.1 narrows to the nearest float 0x3DCCCCCD (truncation would give ...CC).
        {kOnePoint, {0.1}, "Temp", "05 01 CD CC CC 3D 03"},
        // 16777217 lies halfway between two floats; ties go to the even one, 16777216.
        {kOnePoint, {16777217}, "Temp", "05 01 00 00 80 4B 03"},
    };
    // Both sides are compared as upper-case spaced hex, so a mismatch shows up byte by byte in the
    // failure message.
    for (const Case& c : cases)
        EXPECT_EQ(buildFrame(c.step, c.values, QString::fromUtf8(c.key)).toHex(' ').toUpper(),
                  hex(c.frame).toHex(' ').toUpper())
            << c.frame;
}

TEST(Calibration, MessagesWriteEveryValueInShortestForm) {
    // Every value is written with at least one decimal place (25 becomes 25.0), and several values
    // are joined by a comma without spaces.
    EXPECT_EQ(successMessage(kOnePoint, {25}, "Temp-01"),
              QStringLiteral("Hiệu chỉnh tại điểm 25.0 thành công cho Temp-01"));
    EXPECT_EQ(successMessage(kOnePoint, {5, 1}, "V&A-7"),
              QStringLiteral("Hiệu chỉnh tại điểm 5.0,1.0 thành công cho V&A-7"));
    // A two-point step names its point number (1 or 2) in the message, and a one-point step names
    // none.
    EXPECT_EQ(successMessage(kTwoPointSecond, {0.5}, "pH-2"),
              QStringLiteral("Hiệu chỉnh điểm 2: 0.5 thành công cho pH-2"));
    EXPECT_EQ(successMessage(kTwoPointFirst, {0.1, -3.25}, "X"),
              QStringLiteral("Hiệu chỉnh điểm 1: 0.1,-3.25 thành công cho X"));
    EXPECT_EQ(failureLogLine("AA:BB", "write refused"),
              QStringLiteral("Lỗi gửi calib cho AA:BB: write refused"));
}

TEST(Calibration, SelectorSummary) {
    // Zero selected gives the "none chosen" text even when the total is also zero, so that check
    // comes before the all-selected one.
    EXPECT_EQ(selectionSummary(0, 3), QStringLiteral("Chưa chọn cảm biến"));
    EXPECT_EQ(selectionSummary(0, 0), QStringLiteral("Chưa chọn cảm biến"));
    // Only a count below the total and above zero gives the numbered text. A count equal to the
    // total gives the "all" text.
    EXPECT_EQ(selectionSummary(2, 3), QStringLiteral("2 cảm biến đã chọn"));
    EXPECT_EQ(selectionSummary(3, 3), QStringLiteral("Tất cả cảm biến"));
}
