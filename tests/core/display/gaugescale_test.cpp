// SPDX-License-Identifier: GPL-3.0-or-later

#include "display/gaugescale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dolab;
using namespace dolab::gauge;

namespace {

// One table row: the range passed to axisFor and the bands expected from it, lowest first.
struct BandCase {
    double min, max;
    std::vector<Band> want;
};

}  // namespace

// Band edges sit at a third and two thirds of the maximum, so with a maximum of 120 the edges are
// 40 and 80. Against a minimum of 50, green (0…40) falls wholly below the axis and orange starts
// at 50. With a maximum of 0 every edge is 0, so the whole axis is green.
TEST(GaugeScale, BandsAreThirdsOfTheMaximumClippedToTheAxis) {
    const BandCase cases[] = {
        {-20, 120, {{-20, 40, kGreen}, {40, 80, kOrange}, {80, 120, kRed}}},
        {kDefaultMin, kDefaultMax, {{0, 40, kGreen}, {40, 80, kOrange}, {80, 120, kRed}}},
        {50, 120, {{50, 80, kOrange}, {80, 120, kRed}}},  // green lies below the axis
        {-30, 0, {{-30, 0, kGreen}}},                     // a maximum of 0: all green
    };
    for (const BandCase& c : cases) {
        // The bands come from axisFor's result, so any range adjustment made by axisFor applies
        // first.
        const std::vector<Band> got = bands(axisFor(c.min, c.max));
        // Stopping on a size mismatch keeps the element loop from indexing past the end of want.
        ASSERT_EQ(got.size(), c.want.size()) << c.min << " … " << c.max;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].from, c.want[i].from) << c.min << " … " << c.max;
            EXPECT_DOUBLE_EQ(got[i].to, c.want[i].to) << c.min << " … " << c.max;
            EXPECT_EQ(got[i].color, c.want[i].color);
        }
    }
}

TEST(GaugeScale, TickStepGivesSixToTenLabelsWithTheDecimalsTheyNeed) {
    // Expected step, label count, decimals and first label for one range.
    struct Case {
        double min, max, step;
        size_t labels;
        int decimals;
        double first;
    };
    // Labels are the multiples of the step inside the range. For example, 0…120 in steps of 20
    // gives 0, 20, …, 120, which is 7 labels, and 0…22.5 in steps of 2.5 gives 10 labels with one
    // decimal. For -50…50, a step of 10 would give 11 labels, so 20 is used; its first multiple is
    // -40, giving 5 labels.
    const Case cases[] = {
        {0, 120, 20, 7, 0, 0},     {-20, 120, 20, 8, 0, -20},   {0, 1, 0.2, 6, 1, 0},
        {0, 10, 2, 6, 0, 0},       {0, 7, 1, 8, 0, 0},          {0, 3, 0.5, 7, 1, 0},
        {0, 22.5, 2.5, 10, 1, 0},  {0, 0.05, 0.01, 6, 2, 0},    {0, 1000, 200, 6, 0, 0},
        {-40, 125, 20, 9, 0, -40}, {300, 1100, 100, 9, 0, 300}, {0, 14, 2, 8, 0, 0},
        {-50, 50, 20, 5, 0, -40},  // no step gives 6 to 10: the finest giving at most 10
    };
    for (const Case& c : cases) {
        const Ticks t = majorTicks(axisFor(c.min, c.max));
        EXPECT_DOUBLE_EQ(t.step, c.step) << c.min << " … " << c.max;
        EXPECT_EQ(t.values.size(), c.labels) << c.min << " … " << c.max;
        EXPECT_EQ(t.decimals, c.decimals) << c.min << " … " << c.max;
        ASSERT_FALSE(t.values.empty());
        EXPECT_DOUBLE_EQ(t.values.front(), c.first) << c.min << " … " << c.max;
        // The tolerance allows for rounding when the labels are added up step by step.
        EXPECT_LE(t.values.back(), c.max + 1e-9);
    }
}

// The sweep runs from 135° at the minimum to 405° at the maximum, 270° over 120 units, so 30 maps
// to 135 + 30 × 270 / 120 = 202.5. Values past either end, including infinities, stop at an end,
// and NaN sits at the minimum.
TEST(GaugeScale, NeedleStaysOnTheAxisWhateverTheValue) {
    const Axis axis = axisFor(0, 120);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value, angle;
    };
    const Case cases[] = {{0, 135},   {60, 270},   {120, 405},          {-5, 135},  {3e38, 405},
                          {inf, 405}, {-inf, 135}, {std::nan(""), 135}, {30, 202.5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(angleOf(c.value, axis), c.angle) << c.value;
}

TEST(GaugeScale, AxisForUnusableRanges) {
    // A range with no width keeps its minimum and gets a maximum one above it. A reversed range is
    // treated the same way, giving 10…11. A NaN bound falls back to the default range.
    const Axis empty = axisFor(5, 5);
    EXPECT_EQ(empty.min, 5);
    EXPECT_EQ(empty.max, 6);
    const Axis reversed = axisFor(10, -10);
    EXPECT_EQ(reversed.min, 10);
    EXPECT_EQ(reversed.max, 11);
    const Axis nan = axisFor(std::nan(""), 3);
    EXPECT_EQ(nan.min, kDefaultMin);
    EXPECT_EQ(nan.max, kDefaultMax);
}
