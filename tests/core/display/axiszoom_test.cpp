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
    z.pan(10);  // as far as the full range allows
    EXPECT_EQ(z.visible(-5, 5), std::make_pair(2.5, 5.0));
    // The view follows a moving full range.
    EXPECT_EQ(z.visible(0, 20), std::make_pair(15.0, 20.0));
    z.zoom(100, 0.0);  // zooming out stops at the full range
    EXPECT_EQ(z.visible(-5, 5), std::make_pair(-5.0, 5.0));
    EXPECT_FALSE(z.isZoomed());
    z.zoom(NAN, 0.5);
    z.pan(NAN);
    EXPECT_EQ(z.visible(-5, 5), std::make_pair(-5.0, 5.0));
}

TEST(LineGaps, MissingValuesSplitTheLine) {
    const QList<QPointF> points{{0, 1}, {1, NAN}, {2, 3}, {3, 4}, {NAN, 5}, {5, INFINITY}};
    const QList<LineRun> runs = splitAtGaps(points);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].points, (QList<QPointF>{{0, 1}}));
    EXPECT_EQ(runs[1].points, (QList<QPointF>{{2, 3}, {3, 4}}));
    EXPECT_EQ(runs[1].indexes, (QList<int>{2, 3}));
    EXPECT_TRUE(splitAtGaps({}).isEmpty());
}
