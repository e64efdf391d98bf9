// SPDX-License-Identifier: GPL-3.0-or-later

#include "display/axiszoom.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dolab;

TEST(AxisZoom, ZoomsAboutTheAnchorAndStaysInsideTheFullRange) {
    AxisZoom z;
    EXPECT_EQ(z.visible(-5, 5), std::make_pair(-5.0, 5.0));
    z.zoom(0.5, 0.5);  // about the middle
    EXPECT_EQ(z.visible(-5, 5), std::make_pair(-2.5, 2.5));
    z.zoom(0.5, 1.0);  // keeps the right edge
    EXPECT_EQ(z.visible(-5, 5), std::make_pair(0.0, 2.5));
    // Panning is clamped, so the right edge stops at 5, giving 2.5…5; as the top quarter of -5…5
    // this becomes 15…20 on 0…20.
    z.pan(10);  // as far as the full range allows
    EXPECT_EQ(z.visible(-5, 5), std::make_pair(2.5, 5.0));
    // The view follows a moving full range.
    EXPECT_EQ(z.visible(0, 20), std::make_pair(15.0, 20.0));
    // A factor of 100 would reach past -5…5, so the view becomes the whole range and no longer
    // counts as zoomed.
    z.zoom(100, 0.0);  // zooming out stops at the full range
    EXPECT_EQ(z.visible(-5, 5), std::make_pair(-5.0, 5.0));
    EXPECT_FALSE(z.isZoomed());
    // NaN factors and pans leave the view unchanged.
    z.zoom(NAN, 0.5);
    z.pan(NAN);
    EXPECT_EQ(z.visible(-5, 5), std::make_pair(-5.0, 5.0));
}

// Points 1, 4 and 5 each have a NaN or infinite coordinate, so the runs are {0} and {2, 3};
// indexes give each point's position in the input, and the back-to-back gaps 4 and 5 add no empty
// run.
TEST(LineGaps, MissingValuesSplitTheLine) {
    const QList<QPointF> points{{0, 1}, {1, NAN}, {2, 3}, {3, 4}, {NAN, 5}, {5, INFINITY}};
    const QList<LineRun> runs = splitAtGaps(points);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].points, (QList<QPointF>{{0, 1}}));
    EXPECT_EQ(runs[1].points, (QList<QPointF>{{2, 3}, {3, 4}}));
    EXPECT_EQ(runs[1].indexes, (QList<int>{2, 3}));
    EXPECT_TRUE(splitAtGaps({}).isEmpty());
}

// Bounds widen outward to multiples of a round step: -0.013…0.041 in steps of 0.02 becomes
// -0.02…0.06, and 5 alone becomes 4.4…5.6.
TEST(NiceRange, RoundNumbersAroundTheData) {
    EXPECT_EQ(niceRange(0.3, 9.2), std::make_pair(0.0, 10.0));
    EXPECT_EQ(niceRange(1, 3), std::make_pair(1.0, 3.0));
    const auto small = niceRange(-0.013, 0.041);  // steps of 0.02
    EXPECT_NEAR(small.first, -0.02, 1e-15);
    EXPECT_NEAR(small.second, 0.06, 1e-15);
    const auto single = niceRange(5, 5);  // 4.5 … 5.5 in steps of 0.2
    EXPECT_NEAR(single.first, 4.4, 1e-12);
    EXPECT_NEAR(single.second, 5.6, 1e-12);
    EXPECT_EQ(niceRange(0, 0), std::make_pair(-1.0, 1.0));
    EXPECT_EQ(niceRange(NAN, 1), std::make_pair(0.0, 10.0));
}
