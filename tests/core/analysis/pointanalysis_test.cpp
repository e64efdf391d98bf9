// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/pointanalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dolab;

// Each case passes a kind name, the points and a set of selected indices to analysePoints and
// compares the whole text. For every kind but "slope" the fit line must also stay empty.
TEST(PointAnalysis, TextsOfEachKind) {
    struct Case {
        const char* type;
        QList<XYPoint> points;
        QSet<int> selected;
        QString text;
    };
    // Point 0 is at x = 3 and point 1 at x = 1, so the delta reads 1 − 3 = −2 and 5 − 0 = 5.
    const QList<XYPoint> added{{3, 0}, {1, 5}};  // drawn from x = 1 to 3
    const QList<XYPoint> six{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
    // With five or six selected points the text lists the first five in index order, then "...",
    // whatever order the set holds. (0,1), (1,3) and (2,5) give y = 1 + 2x, with (9,9) unselected.
    // (2,−1) and (4,−5) give slope −2 and intercept −1 + 2·2 = 3, printed as "+ -2.00X".
    const QList<Case> cases{
        // Last added minus first added, not right minus left.
        {"delta", added, {0, 1}, "ΔX=-2.00, ΔY=5.00"},
        {"minmax", added, {0, 1}, "Min=0.00, Max=5.00"},
        {"avg", added, {0, 1}, "Avg=2.50"},
        {"coordinate", added, {1}, "(1.00, 5.00)\n"},
        {"coordinate",
         six.mid(0, 5),
         {0, 1, 2, 3, 4},
         "(1.00, 1.00)\n(2.00, 2.00)\n(3.00, 3.00)\n(4.00, 4.00)\n(5.00, 5.00)\n...\n"},
        {"coordinate",
         six,
         {5, 4, 3, 2, 1, 0},
         "(1.00, 1.00)\n(2.00, 2.00)\n(3.00, 3.00)\n(4.00, 4.00)\n(5.00, 5.00)\n...\n"},
        {"slope", {{0, 1}, {1, 3}, {2, 5}, {9, 9}}, {0, 1, 2}, "Y=1.00 + 2.00X"},
        {"slope", {{2, -1}, {4, -5}}, {0, 1}, "Y=3.00 + -2.00X"},
        {"slope", {{4, 7}}, {0}, "Y=7.00 + 0.00X"},  // one point: slope 0, intercept its y
        {"minmax", {{0, NAN}, {1, 2}}, {0, 1}, "Min=NaN, Max=NaN"},
        {"none", added, {0, 1}, ""},
        {"minmax", added, {}, ""},
        {"minmax", added, {7}, ""},  // an index the data set does not have
    };
    for (const Case& c : cases) {
        const PointAnalysis a = analysePoints(c.type, c.points, c.selected);
        EXPECT_EQ(a.text, c.text) << c.type;
        if (QString(c.type) != "slope") EXPECT_TRUE(a.fitLine.isEmpty()) << c.type;
    }
}

// The line is y = 1 + 2x. Its ends take the x of index 0 (x = 2) and index 2 (x = 1), so it runs
// from 5 down to 3 rather than from the smallest x to the largest.
TEST(PointAnalysis, FitLineRunsFromTheFirstToTheLastSelectedPointInIndexOrder) {
    const QList<XYPoint> points{{2, 5}, {0, 1}, {1, 3}};
    const PointAnalysis a = analysePoints("slope", points, {0, 1, 2});
    ASSERT_EQ(a.fitLine.size(), 2);
    EXPECT_DOUBLE_EQ(a.fitLine[0].x, 2);
    EXPECT_NEAR(a.fitLine[0].y, 5, 1e-6);
    EXPECT_DOUBLE_EQ(a.fitLine[1].x, 1);
    EXPECT_NEAR(a.fitLine[1].y, 3, 1e-6);
}

// Sorted by x: index 1 at x = 1, then index 3 at x = 2, then the two at x = 3 in index order 0, 2.
// Each point keeps its own y.
TEST(PointAnalysis, RenderOrderIsByXKeepingTheIndex) {
    const QList<RenderPoint> r = renderPoints({{3, 0}, {1, 5}, {3, 1}, {2, 2}});
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ((QList<int>{r[0].i, r[1].i, r[2].i, r[3].i}), (QList<int>{1, 3, 0, 2}));
    EXPECT_EQ(r[0].y, 5);

    // Points with no x follow the finite ones, in index order.
    const QList<RenderPoint> missing = renderPoints({{NAN, 1}, {2, 2}, {NAN, 3}, {1, 4}});
    EXPECT_EQ((QList<int>{missing[0].i, missing[1].i, missing[2].i, missing[3].i}),
              (QList<int>{3, 1, 0, 2}));
}

// A rectangle that only shares the square's edge at x = 108, or stops at 91.9 short of 92, does
// not select the marker. A zero-size rectangle on the centre does, and so does one given its
// corners in reverse.
TEST(SelectionGeometry, ARectangleSelectsTheMarkersItTouches) {
    struct Case {
        const char* what;
        QRectF rect;
        bool touches;
    };
    const QPointF marker(100, 100);  // its square runs from 92 to 108
    const QList<Case> cases{
        {"around it", {90, 90, 20, 20}, true},
        {"overlapping the square, centre outside", {105, 105, 30, 30}, true},
        {"dragged up and left", QRectF(QPointF(120, 120), QPointF(105, 105)), true},
        {"touching the edge only", {108, 80, 20, 40}, false},
        {"left of it", {50, 50, 41.9, 100}, false},
        {"below it", {80, 108.5, 40, 40}, false},
        {"a point on the marker", {100, 100, 0, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(rectTouchesMarker(c.rect, marker), c.touches) << c.what;

    const QList<QPointF> positions{{100, 100}, {200, 200}, {NAN, 100}, {95, 120}};
    // The rectangle spans y 80 to 120, so (95, 120) sits on its lower edge with its square
    // reaching inside. The point with no x is not chosen.
    EXPECT_EQ(pointsInRect({80, 80, 30, 40}, positions), (QSet<int>{0, 3}));
}

TEST(SelectionGeometry, EstimatedPlotMapsBothWays) {
    // The plot area is 500 × 400 px: 60 px to the left, 20 to the right and top, and 40 below.
    // That gives 50 px per unit of x and 100 px per unit of y, with y growing upward.
    const EstimatedPlot plot(QSizeF(580, 460), {{0, 0}, {10, 4}, {5, 2}});
    const QPointF lowLeft = plot.position(0, 0);
    EXPECT_DOUBLE_EQ(lowLeft.x(), 60);
    EXPECT_DOUBLE_EQ(lowLeft.y(), 420);
    const QPointF topRight = plot.position(10, 4);
    EXPECT_NEAR(topRight.x(), 560, 1e-6);
    EXPECT_NEAR(topRight.y(), 20, 1e-6);
    const QPointF back = plot.value(plot.position(7.5, 1));
    EXPECT_NEAR(back.x(), 7.5, 1e-9);
    EXPECT_NEAR(back.y(), 1, 1e-9);
    // One point: the spans never vanish.
    const QPointF single = EstimatedPlot(QSizeF(580, 460), {{3, 3}}).position(3, 3);
    EXPECT_TRUE(std::isfinite(single.x()) && std::isfinite(single.y()));
}

// Trimmed text parses with a comma or a point as the decimal mark, and exponents are accepted.
// Several commas, empty text, words, "nan" and "inf" all give 0.
TEST(TableCells, CommaIsTheDecimalPointAndNonsenseReadsZero) {
    const QList<std::pair<QString, double>> cases{
        {"2,5", 2.5}, {"2.5", 2.5}, {" -0,75 ", -0.75}, {"1e3", 1000}, {"", 0},
        {"abc", 0},   {"1,2,3", 0}, {"nan", 0},         {"inf", 0},    {"7", 7},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parseCell(text), value) << text.toStdString();
}
