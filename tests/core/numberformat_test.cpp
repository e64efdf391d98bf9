#include "util/numberformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dolab;

TEST(NumberFormat, FixedDecimalsRoundHalvesAwayFromZeroFromTheExactValue) {
    const struct {
        double v;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.13"},  // exact tie: away from zero (printf would give 0.12)
        {-0.125, 2, "-0.13"},
        {2.675, 2, "2.67"},  // stored just below the tie
        {1.005, 2, "1.00"},  // stored just below the tie
        {0.5, 0, "1"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {-0.001, 2, "-0.00"},  // keeps its sign
        {-0.0, 2, "0.00"},
        {0.0, 2, "0.00"},
        {99.995, 2, "100.00"},
        {9.9996, 3, "10.000"},
        {123456789.0, 1, "123456789.0"},
        {1e20, 0, "100000000000000000000"},
        {25, 2, "25.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatFixed(c.v, c.decimals), c.text) << c.v;
    EXPECT_EQ(formatFixed(std::nan(""), 2), "NaN");
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::infinity(), 2), "Infinity");
    EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity(), 2), "-Infinity");
}

TEST(NumberFormat, ShortestRoundTripForm) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {25, "25.0"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {-3, "-3.0"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1e21, "1e+21"},
        {123456789012.0, "123456789012.0"},
        {double(float(0.1)), "0.10000000149011612"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatShortest(c.v), c.text) << c.v;
    EXPECT_EQ(formatShortest(std::nan("")), "NaN");
}
