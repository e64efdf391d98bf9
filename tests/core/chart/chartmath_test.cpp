// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/chartmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "chart/seriesbuffer.h"
#include "chart/seriespath.h"
#include "util/numberformat.h"

using namespace dolab;
using namespace dolab::chart;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(ChartMath, GeometryAndMapping) {
    const PlotGeometry g{1000, 600};
    EXPECT_EQ(g.plotWidth(), 930);
    EXPECT_EQ(g.plotHeight(), 560);
    EXPECT_EQ(g.right(), 980);
    EXPECT_EQ(g.bottom(), 570);
    EXPECT_TRUE(g.drawable());
    EXPECT_FALSE((PlotGeometry{80, 600}.drawable()));  // plot 10 px wide
    EXPECT_FALSE((PlotGeometry{600, 50}.drawable()));  // plot 10 px high

    // Value c + g on the top edge, c − g on the bottom edge, c in the middle.
    const ValueMapping y{20, 5, 560};
    EXPECT_DOUBLE_EQ(y.y(25), 10);
    EXPECT_DOUBLE_EQ(y.y(15), 570);
    EXPECT_DOUBLE_EQ(y.y(20), 290);
    EXPECT_DOUBLE_EQ((ValueMapping{3, 0, 100}.y(3)), 60);  // g = 0 maps with g = 1
    // Huge and infinite values stay finite so that segments can be clipped; NaN stays NaN.
    EXPECT_TRUE(std::isfinite(y.y(3e38)));
    EXPECT_TRUE(std::isfinite(y.y(-kInf)));
    EXPECT_TRUE(std::isnan(y.y(kNaN)));

    const IndexMapping x{100, 200, 930};
    EXPECT_DOUBLE_EQ(x.x(100), 50);
    EXPECT_DOUBLE_EQ(x.x(200), 980);
    EXPECT_DOUBLE_EQ((IndexMapping{5, 5, 930}.x(5)), 50);

    // Value labels top to bottom: c + g … c − g in tenths.
    EXPECT_EQ(formatFixed(valueGridLabelValue(0, 1.2, 0), 2), "1.20");
    EXPECT_EQ(formatFixed(valueGridLabelValue(5, 1.2, 0), 2), "0.00");
    EXPECT_EQ(formatFixed(valueGridLabelValue(10, 1.2, 0), 2), "-1.20");
    EXPECT_DOUBLE_EQ(valueGridLineY(10, 560), 570);
}

TEST(ChartMath, TimeStepAndDecimalsFollowTheSamplingRate) {
    struct Case {
        int periodMs;
        double step;
        int decimals;
    };
    const Case cases[] =
        {
            {2000, 2, 1},  {1000, 1, 1},  {500, 0.5, 1}, {200, 0.2, 1},
            {100, 0.1, 1}, {50, 0.05, 2}, {20, 0.02, 2}, {10, 0.01, 2},
            {5, 0.005, 3}, {1, 0.005, 3}, {0, 0.005, 3},  // not positive: 1 ms per sample
        };
    for (const Case& c : cases) {
        const double p = secondsPerSample(c.periodMs);
        const double d = timeGridStep(p);
        EXPECT_DOUBLE_EQ(d, c.step) << c.periodMs;
        EXPECT_EQ(timeLabelDecimals(d), c.decimals) << c.periodMs;
    }
    EXPECT_EQ(timeLabelDecimals(0.0005), 4);
}

TEST(ChartMath, TimeGridLinesAndLabels) {
    // 500 ms per sample, samples 0 … 20: 0 s … 10 s every 0.5 s, every second line labelled.
    const TimeGrid g = TimeGrid::make({0, 20}, 0.5);
    EXPECT_DOUBLE_EQ(g.step, 0.5);
    EXPECT_EQ(g.n, 20);
    EXPECT_EQ(g.every, 2);
    EXPECT_EQ(g.firstVisible(), 0);
    EXPECT_EQ(g.lastVisible(), 20);
    QStringList labels;
    for (long long k = g.firstVisible(); k <= g.lastVisible(); ++k) {
        if (g.labelled(k)) labels << formatFixed(g.time(k), g.decimals);
    }
    EXPECT_EQ(labels.join(' '), "0.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0");
    EXPECT_DOUBLE_EQ(g.x(0, 930), 50);
    EXPECT_DOUBLE_EQ(g.x(10, 930), 980);

    // A window that starts between lines: the lines outside [t0, t1] are not drawn.
    const TimeGrid h = TimeGrid::make({1.5, 10.5}, 0.1);  // 0.15 s … 1.05 s, step 0.1
    EXPECT_EQ(h.q, 1);
    EXPECT_EQ(h.u, 11);
    EXPECT_NEAR(h.time(h.firstVisible()), 0.2, 1e-12);
    EXPECT_NEAR(h.time(h.lastVisible()), 1.0, 1e-12);

    // A stored hour at 1 kHz: 720 000 lines, N clamped to 999, labels every 100th line.
    const TimeGrid hour = TimeGrid::make({0, 3'600'000}, 0.001);
    EXPECT_EQ(hour.lineCount(), 720'001);
    EXPECT_EQ(hour.n, 999);
    EXPECT_EQ(hour.every, 100);
    EXPECT_EQ(hour.lastVisible(), 720'000);
    EXPECT_TRUE(hour.labelled(900));
    EXPECT_FALSE(hour.labelled(999));  // N was limited: line 999 is not the last line

    // Without the limit, line N is the last line and is labelled.
    const TimeGrid odd = TimeGrid::make({0, 22}, 0.5);  // 0 … 11 s: N = 22, every 3
    EXPECT_EQ(odd.every, 3);
    EXPECT_TRUE(odd.labelled(22));
    EXPECT_FALSE(odd.labelled(20));

    // An empty window (t0 = t1) still has one line at 0.
    const TimeGrid empty = TimeGrid::make({0, 0}, 0.1);
    EXPECT_EQ(empty.n, 1);
    EXPECT_EQ(empty.firstVisible(), 0);
    EXPECT_EQ(empty.lastVisible(), 0);
    EXPECT_DOUBLE_EQ(empty.x(0, 930), 50);
}

TEST(ChartMath, LabelsThatWouldOverlapTheLastOneAreSkipped) {
    LabelPlacer p;
    EXPECT_TRUE(p.place(100, 20));    // 90 … 110
    EXPECT_FALSE(p.mayFit(115, 20));  // would start at 105
    EXPECT_FALSE(p.place(115, 20));
    EXPECT_TRUE(p.mayFit(120, 20));  // touching is fine
    EXPECT_TRUE(p.place(120, 20));   // 110 … 130
    EXPECT_FALSE(p.place(135, 20));
    EXPECT_TRUE(p.place(141, 20));
}

TEST(ChartMath, DrawingPlanPerVisibleCount) {
    struct Case {
        VisibleRange range;
        std::size_t longest;
        double plotWidth;
        bool envelope;
        long long bucket;
        int dotStep;
        long long first, end;
    };
    const Case cases[] = {
        {{0, 6000}, 6000, 1000, true, 6, 0, 0, 6000},      // envelope, buckets of 6
        {{0, 4000}, 4000, 1000, false, 1, 0, 0, 4000},     // every sample, no dots
        {{0, 250}, 250, 1000, false, 1, 3, 0, 250},        // dots on every third sample
        {{0, 20000}, 20000, 1530, true, 14, 0, 0, 20000},  // 9 × 20k benchmark frame
        {{0, 6000}, 6000, 2000, false, 1, 0, 0, 6000},     // ≤ 3 per column: every sample
        {{0, 50}, 51, 1000, false, 1, 1, 0, 50},           // index m itself is not drawn
        {{2.5, 12.5}, 100, 1000, false, 1, 1, 2, 13},
        {{0, 0}, 1, 1000, false, 1, 0, 0, 0},       // nothing visible
        {{0, 5000}, 10, 1000, false, 1, 1, 0, 10},  // longest series bounds the end
    };
    for (const Case& c : cases) {
        const SeriesPlan p = planSeries(c.range, c.longest, c.plotWidth);
        EXPECT_EQ(p.first, c.first);
        EXPECT_EQ(p.end, c.end);
        if (p.empty()) continue;
        EXPECT_EQ(p.envelope, c.envelope) << c.range.last;
        if (c.envelope) {
            EXPECT_EQ(p.bucket, c.bucket);
        }
        EXPECT_EQ(p.dotStep, c.dotStep) << c.range.last;
    }
}

TEST(ChartMath, SeriesLabelIsTheSensorNameOfTheKey) {
    EXPECT_EQ(seriesLabel("Temp-01,Nhiệt độ"), "Nhiệt độ");
    EXPECT_EQ(seriesLabel("Zelk-1,A1,x"), "A1,x");
    EXPECT_EQ(seriesLabel("plain"), "plain");
}

TEST(SeriesBuffer, KeepsTheLastCapSamplesContiguously) {
    SeriesBuffer b(1000);
    std::vector<double> batch(100);
    for (int i = 0; i < 35; ++i) {
        for (int j = 0; j < 100; ++j) batch[j] = i * 100 + j;
        b.append(batch);
        const auto v = b.copy(0, b.size());
        ASSERT_EQ(v.size(), std::min<std::size_t>((i + 1) * 100, 1000));
        EXPECT_EQ(v.back(), i * 100 + 99);
        EXPECT_EQ(v.front(), std::max(0, (i + 1) * 100 - 1000));
    }
    // Unit pairs convert each value; a batch larger than the cap keeps its own newest samples.
    SeriesBuffer f(3);
    f.append(std::vector<double>{0, 10, 20, 30, 100}, HesoPair{1.8, 32});
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f.at(0), 68);
    EXPECT_EQ(f.at(2), 212);
}

TEST(SeriesBuffer, StoredSeriesIsSharedAndLiveSamplesAfterItObeyTheCap) {
    auto stored = std::make_shared<SampleSeries>(std::vector<double>(30000, 1.0));
    SeriesBuffer b(20000);
    b.loadStored(stored);
    EXPECT_EQ(b.size(), 30000u);  // a stored run loads whole
    EXPECT_EQ(b.storedSeries(), stored.get());
    b.append(std::vector<double>{2.0});
    EXPECT_EQ(b.size(), 20000u);
    EXPECT_EQ(b.back(), 2.0);
    EXPECT_EQ(stored->size(), 30000u);
}

// A live run's data is read in place while its stretches follow one another: converted on
// reading, capped by position, found again after the run gains entries; a stretch that does not
// follow turns the window into the buffer's own copy and nothing shown changes.
TEST(SeriesBuffer, FollowingStretchesOfARunAreShownInPlace) {
    auto run = std::make_shared<RunData>();
    const int temp = run->entryIndex("Temp-01", "°C");
    SeriesBuffer b(5);
    const HesoPair fahrenheit{-1.8, 32};  // falling, so that the extremes swap
    std::size_t announced = 0;
    auto grow = [&](std::vector<double> values) {
        run->append(temp, values);
        const SampleRange r(run, temp, announced, run->devices[0].data.size());
        announced = r.to();
        b.append(r, fahrenheit);
    };
    grow({0, 10});
    grow({20, 30, 40});
    ASSERT_TRUE(b.isWindow());
    EXPECT_EQ(b.size(), 5u);
    EXPECT_EQ(b.at(1), 10 * -1.8 + 32);
    for (int i = 0; i < 20; ++i) run->entryIndex(QString("Other-%1").arg(i), "V");  // moves entries
    grow({50, 60});
    EXPECT_TRUE(b.isWindow());
    EXPECT_EQ(b.firstIndex(), 2u);
    EXPECT_EQ(b.endIndex(), 7u);
    EXPECT_EQ(b.at(0), 20 * -1.8 + 32);
    EXPECT_EQ(b.back(), 60 * -1.8 + 32);
    const MinMax m = b.minMax(0, b.size());
    EXPECT_EQ(m.lo, 60 * -1.8 + 32);
    EXPECT_EQ(m.hi, 20 * -1.8 + 32);

    // A stretch that skips samples is copied after what is held.
    run->append(temp, std::vector<double>{70, 80});
    b.append(SampleRange(run, temp, 8, 9), fahrenheit);
    EXPECT_FALSE(b.isWindow());
    EXPECT_EQ(b.endIndex(), 8u);
    const auto f = [](double c) { return c * -1.8 + 32; };
    EXPECT_EQ(b.copy(0, b.size()), (std::vector<double>{f(30), f(40), f(50), f(60), f(80)}));
    EXPECT_EQ(b.at(0), 30 * -1.8 + 32);
    EXPECT_EQ(b.back(), 80 * -1.8 + 32);
}

TEST(SeriesBuffer, PyramidGivesExactExtremesOfAnyStretch) {
    // Values with NaN, infinities and a huge finite value, long enough for three levels.
    std::vector<double> v(70000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.001 * double(i)) * double(i % 97);
    v[5] = kNaN;
    v[300] = kInf;
    v[40000] = 3e38;
    for (std::size_t i = 1000; i < 1200; ++i) v[i] = kNaN;
    auto data = std::make_shared<SampleSeries>(v);
    SeriesBuffer stored;
    stored.loadStored(data);
    SeriesBuffer scanned(1'000'000);
    scanned.append(v);

    const std::pair<std::size_t, std::size_t> ranges[] = {
        {0, 70000},     {0, 1},         {3, 40},        {17, 4113},   {1000, 1200},
        {1010, 1190},   {39999, 40001}, {255, 65536},   {4096, 8192}, {12345, 67890},
        {69999, 70000}, {500, 500},     {65000, 80000},
    };
    for (auto [from, to] : ranges) {
        const MinMax a = stored.minMax(from, to);
        const MinMax b = scanned.minMax(from, to);
        EXPECT_EQ(a.empty(), b.empty()) << from << " " << to;
        if (!a.empty()) {
            EXPECT_EQ(a.lo, b.lo) << from << " " << to;
            EXPECT_EQ(a.hi, b.hi) << from << " " << to;
        }
    }
    EXPECT_TRUE(stored.minMax(1000, 1200).empty());
    EXPECT_EQ(stored.minMax(0, 70000).hi, 3e38);
}

TEST(SeriesPath, EnvelopeAndPerSamplePaths) {
    const ValueMapping y{0, 10, 100};  // value v at 60 − 5v
    SeriesBuffer s(100000);
    std::vector<double> v(6000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = double(i % 6);  // 0 … 5 per bucket of 6
    s.append(v);
    SeriesPath path;

    const SeriesPlan env = planSeries({0, 6000}, 6000, 1000);
    buildSeriesPath(s, env, IndexMapping{0, 6000, 1000}, y, path);
    ASSERT_EQ(path.points.size(), 2000u);  // one (min, max) pair per bucket
    EXPECT_DOUBLE_EQ(path.points[0].x(), 50 + 3.0 / 6000 * 1000);
    EXPECT_DOUBLE_EQ(path.points[0].y(), 60);  // min 0
    EXPECT_DOUBLE_EQ(path.points[1].y(), 35);  // max 5
    EXPECT_TRUE(path.dots.empty());

    // Per sample with breaks at non-finite samples and dots that skip them.
    SeriesBuffer sparse;
    sparse.append(std::vector<double>{1, 2, kNaN, 3, kInf, -kInf, 4, 5, 6, 7});
    const SeriesPlan p = planSeries({0, 10}, 10, 1000);
    buildSeriesPath(sparse, p, IndexMapping{0, 10, 1000}, y, path);
    int breaks = 0;
    for (QPointF q : path.points) breaks += SeriesPath::isBreak(q);
    EXPECT_EQ(path.points.size(), 7u + 2u);
    EXPECT_EQ(breaks, 2);
    EXPECT_EQ(path.dots.size(), 7u);  // every sample (step 1) that is finite

    // A bucket of only non-finite samples breaks the envelope.
    SeriesBuffer gaps(100000);
    std::vector<double> g(6000, 1.0);
    for (int i = 600; i < 700; ++i) g[i] = kNaN;
    gaps.append(g);
    buildSeriesPath(gaps, env, IndexMapping{0, 6000, 1000}, y, path);
    breaks = 0;
    for (QPointF q : path.points) breaks += SeriesPath::isBreak(q);
    EXPECT_EQ(breaks, 1);

    // A shorter channel is drawn at its last value up to the end of the longest.
    SeriesBuffer shortOne;
    shortOne.append(std::vector<double>{2, 4});
    buildSeriesPath(shortOne, planSeries({0, 5}, 5, 1000), IndexMapping{0, 5, 1000}, y, path);
    ASSERT_EQ(path.points.size(), 5u);
    EXPECT_DOUBLE_EQ(path.points[4].y(), y.y(4));
}
