// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/frames.h"

#include <gtest/gtest.h>

using namespace dolab;

// Each case pairs a screen, a sampling period and port names with the exact start frame expected,
// built with the default port codes.
TEST(Frames, StartFrameByScreen) {
    struct Case {
        int screen;
        int period;
        QStringList ports;
        // The expected frame in lowercase hex, since toHex produces lowercase, so an uppercase
        // string here would never match.
        const char* hex;
    };
    const Case cases[] = {
        {1, 100, {}, "0100000064"},
        {15, 1000, {}, "01000003e8"},
        {6, 100, {}, "03000186a0"},
        {11,
         100,
         {"A1", "S2"},
         "020500010400"
         "64ff"},
        // Ports without a code are skipped; only the period's low 16 bits are sent.
        {11,
         0x12345,
         {"S3", "B7", "A2"},
         "0205000502"
         "2345ff"},
        {11,
         50,
         {},
         "02030000"
         "32ff"},
    };
    for (const Case& c : cases) {
        // Several cases share screen 11, so a failure names the screen but not which of its cases.
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(
            startFrameForScreen(ScreenId(c.screen), c.period, c.ports, defaultPortCodes()).toHex(),
            QByteArray(c.hex));
    }
}

// Neither stop frame takes a screen or a period, so each is checked against one fixed value.
TEST(Frames, StopFramesDifferOnlyInTheirLastByte) {
    EXPECT_EQ(stopFrameByUser().toHex(), QByteArray("02790000ff"));
    EXPECT_EQ(stopFrameByRule().toHex(), QByteArray("0279000003"));
}
