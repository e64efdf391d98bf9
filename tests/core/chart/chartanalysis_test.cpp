// SPDX-License-Identifier: GPL-3.0-or-later

// The range analysis on the live chart: cursors placed on the visible span, taps that snap to
// sample times, and the results posted per channel.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "analysis/analysiscards.h"
#include "chart/chartmodel.h"
#include "chart/seriespath.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::chart;

namespace {

const QString kA = QStringLiteral("A-1,Nhiệt độ");
const QString kB = QStringLiteral("B-1,Nhiệt độ");
constexpr double kWidth = 1070;  // plot from x = 50 to 1050
constexpr int kPeriod = 100;     // 10 samples per second

double kNaN() { return std::numeric_limits<double>::quiet_NaN(); }

CambienHienthi channel(const QString& key) {
    return {key, "Nhiệt độ", "°C", HesoPair{1, 0}, Range{-20, 130}, 2, std::nullopt};
}

/// The time of the last sample, and x of time t on a view of samples [0, 199].
const double kEnd = 199 * 0.1;
double xAt(double t) { return 50 + t / kEnd * 1000; }

class ChartAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.start({channel(kA), channel(kB)});
        std::vector<double> ramp(200), flat(50, 7.0);
        for (int i = 0; i < 200; ++i) ramp[size_t(i)] = i;  // y = 10·t
        model.onNewData(kA, ramp);
        model.onNewData(kB, flat);  // ends at 4.9 s
        connect();
    }

    void connect() {
        QObject::connect(&model, &ChartModel::diemcat,
                         [this](const analysis::Results& r) { posted.push_back(r); });
    }
    void choose(analysis::AnalysisKind kind) {
        model.setKieuPhantich(kind);
        model.updateLimitLines(kPeriod);
    }

    ChartModel model;
    std::vector<analysis::Results> posted;
};

}  // namespace

TEST_F(ChartAnalysisTest, SlopeCursorsSitAtTheQuartersAndATapMovesTheNearestOntoASample) {
    ASSERT_EQ(model.visibleRange(), (VisibleRange{0, 199}));
    choose(analysis::AnalysisKind::doDoc);
    EXPECT_EQ(model.cursorTimes, (QList<double>{kEnd / 4, 3 * kEnd / 4}));
    EXPECT_TRUE(posted.empty());  // results follow the first tap

    LogCapture log;
    model.onTapChart(xAt(13.98), kWidth, kPeriod);  // nearer the right cursor (14.925 s)
    EXPECT_EQ(model.cursorTimes, (QList<double>{kEnd / 4, 140 * 0.1}));
    ASSERT_EQ(posted.size(), 1u);
    // B has no samples between the cursors: only A has a result and a line.
    ASSERT_EQ(posted[0].size(), 1);
    EXPECT_EQ(posted[0][0].key, kA);
    const QVariantMap fit = posted[0][0].result.value("fit").toMap();
    EXPECT_NEAR(fit.value("slope").toDouble(), 10, 1e-9);
    EXPECT_NEAR(fit.value("intercept").toDouble(), 0, 1e-9);
    ASSERT_EQ(model.bestFitLines.size(), 1);
    EXPECT_EQ(model.bestFitLines[0].key, kA);
    EXPECT_NEAR(model.bestFitLines[0].from.y(), 10 * kEnd / 4, 1e-9);
    EXPECT_NEAR(model.bestFitLines[0].to.y(), 140, 1e-9);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("📍 [Phân tích 2] A-1,Nhiệt độ: slope="))
        << qPrintable(log.lines()[0]);

    // Another kind re-places the cursors and drops the line; a cursor past the end of B reads
    // B's last value.
    choose(analysis::AnalysisKind::chenhLech);
    EXPECT_TRUE(model.bestFitLines.isEmpty());
    model.onTapChart(xAt(0.33), kWidth, kPeriod);
    EXPECT_EQ(model.cursorTimes, (QList<double>{3 * 0.1, 3 * kEnd / 4}));
    ASSERT_EQ(posted.size(), 2u);
    ASSERT_EQ(posted[1].size(), 2);
    EXPECT_EQ(posted[1][1].key, kB);
    const QVariantList b = posted[1][1].result.value("coordinates").toList();
    EXPECT_EQ(b[1].toList()[1].toDouble(), 7.0);
    EXPECT_NEAR(posted[1][0].result.value("deltaY").toDouble(), 149.25 - 3, 1e-9);
}

TEST_F(ChartAnalysisTest, NoKindRemovesTheCursorsAndPostsNothing) {
    LogCapture log;
    choose(analysis::AnalysisKind::toaDo);
    EXPECT_EQ(model.cursorTimes, (QList<double>{kEnd / 2}));
    model.onTapChart(xAt(2.04), kWidth, kPeriod);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].size(), 2);
    EXPECT_EQ(log.lines(), (QStringList{"📍 [Calc] Sensor=A-1,Nhiệt độ | t=2.0 s → y=20.0",
                                        "📍 [Calc] Sensor=B-1,Nhiệt độ | t=2.0 s → y=7.0"}));

    choose(analysis::AnalysisKind::none);
    EXPECT_TRUE(model.cursorTimes.isEmpty());
    model.onTapChart(xAt(5), kWidth, kPeriod);
    model.calculateAnalysisPoints(kPeriod);
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(ChartAnalysisTest, ResultsOfAnEmptyRangeArePostedEmpty) {
    choose(analysis::AnalysisKind::rms);
    model.cursorTimes = {15, 10};  // reversed: no sample lies between them
    model.calculateAnalysisPoints(kPeriod);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].isEmpty());

    ChartModel empty;
    empty.start({channel(kA)});
    empty.setKieuPhantich(analysis::AnalysisKind::toaDo);
    empty.updateLimitLines(kPeriod);
    QSignalSpy spy(&empty, &ChartModel::diemcat);
    empty.onTapChart(500, kWidth, kPeriod);  // no sample to snap to
    EXPECT_EQ(spy.count(), 0);
}

// The limit on held samples drops the oldest, never a sample's time: sample i of a channel's
// buffer is drawn, labelled, tapped and analysed at (samples dropped from that channel + i) ×
// period. Two channels whose samples are their own run indices (B 300 samples behind A), for
// periods and run lengths on both sides of the limit.
TEST(ChartRunTimes, SamplesKeepTheirRunTimeWhenTheLimitDropsTheOldest) {
    const std::size_t cap = SeriesBuffer::kDefaultCap;
    for (const int period : {1, 10, 100, 1000}) {
        for (const std::size_t n : {cap - 1, cap, cap + 1, cap + 650, 2 * cap + 7, 3 * cap}) {
            SCOPED_TRACE(testing::Message() << "period " << period << " ms, " << n << " samples");
            const double p = period / 1000.0;
            ChartModel model;
            model.start({channel(kA), channel(kB)});
            const std::size_t nB = n - 300;
            std::vector<double> a, b;
            for (std::size_t from = 0; from < n; from += 997) {
                a.clear();
                b.clear();
                for (std::size_t i = from; i < std::min(n, from + 997); ++i) {
                    a.push_back(double(i));
                    if (i < nB) b.push_back(double(i));
                }
                model.onNewData(kA, a);
                if (!b.empty()) model.onNewData(kB, b);
            }
            const std::size_t dropA = n > cap ? n - cap : 0, dropB = nB > cap ? nB - cap : 0;
            ASSERT_EQ(model.channel(kA)->data.firstIndex(), dropA);
            ASSERT_EQ(model.channel(kB)->data.firstIndex(), dropB);
            EXPECT_EQ(model.channel(kA)->data.at(0), double(dropA));
            EXPECT_EQ(model.maxIndex(), double(n - 1));

            // Following live: the newest sample at the right edge, its time on the grid's end.
            const VisibleRange r = model.visibleRange();
            EXPECT_EQ(r.last, double(n - 1));
            const TimeGrid grid = TimeGrid::make(r, p);
            EXPECT_DOUBLE_EQ(grid.t1, double(n - 1) * p);

            // The drawn line ends next to the right edge (the sample at the range's whole-number
            // end is not drawn) at the value of its own run index.
            const SeriesPlan plan = planSeries(r, model.endIndex(), 1000);
            const IndexMapping xMap{r.first, r.last, 1000};
            const ValueMapping yMap{double(n) / 2, double(n), 600};
            SeriesPath path;
            buildSeriesPath(model.channel(kA)->data, plan, xMap, yMap, path);
            ASSERT_FALSE(path.points.empty());
            EXPECT_DOUBLE_EQ(path.points.back().x(), xMap.x(double(n - 2)));
            EXPECT_NEAR(path.points.back().y(), yMap.y(double(n - 2)), 1e-9);
            if (!plan.envelope) {
                // Every drawn point sits where its own run index maps.
                for (const QPointF& pt : path.points) {
                    const double index = r.first + (pt.x() - 50) / 1000 * (r.last - r.first);
                    EXPECT_NEAR(yMap.y(std::round(index)), pt.y(), 1e-6);
                }
            }

            // A tap at the right edge snaps the cursor onto the newest sample's time; the
            // coordinates read there are the run indices of A and of B (B's last value).
            std::vector<analysis::Results> posted;
            QObject::connect(&model, &ChartModel::diemcat,
                             [&](const analysis::Results& res) { posted.push_back(res); });
            model.setKieuPhantich(analysis::AnalysisKind::toaDo);
            model.updateLimitLines(period);
            model.onTapChart(1050, 1070, period);
            ASSERT_EQ(model.cursorTimes.size(), 1);
            EXPECT_DOUBLE_EQ(model.cursorTimes[0], double(n - 1) * p);
            ASSERT_FALSE(posted.empty());
            ASSERT_EQ(posted.back().size(), 2);
            const QVariantList atA = posted.back()[0].result.value("coordinates").toList();
            EXPECT_DOUBLE_EQ(atA.value(0).toDouble(), double(n - 1) * p);
            EXPECT_DOUBLE_EQ(atA.value(1).toDouble(), double(n - 1));
            // A tap in the middle of the view reads B at its own run time.
            const double mid = std::round((r.first + r.last) / 2);
            model.onTapChart(50 + (mid - r.first) / (r.last - r.first) * 1000, 1070, period);
            const QVariantList atB = posted.back()[1].result.value("coordinates").toList();
            EXPECT_NEAR(atB.value(0).toDouble(), mid * p, 1e-9);
            EXPECT_NEAR(atB.value(1).toDouble(), mid, 1e-6);

            // The mean over two cursors: the samples whose run times lie between them.
            model.setKieuPhantich(analysis::AnalysisKind::trungBinh);
            model.updateLimitLines(period);
            model.calculateAnalysisPoints(period);
            const double t0 = model.cursorTimes[0], t1 = model.cursorTimes[1];
            const QVariantList stats = posted.back()[0].result.value("coordinates").toList();
            EXPECT_NEAR(stats.value(0).toDouble(), std::ceil(t0 / p - 1e-9), 1e-9);
            EXPECT_NEAR(stats.value(1).toDouble(), std::floor(t1 / p + 1e-9), 1e-9);

            // Fit-all shows what is held, from the oldest held sample on (a span one sample
            // wider than the held ones, kept from passing the newest, as it is from index 0).
            model.zoomFitAll();
            const double oldest = double(std::min(dropA, dropB));
            EXPECT_EQ(model.visibleRange(),
                      (VisibleRange{std::max(oldest - 1, 0.0), double(n - 1)}));
        }
    }
}

// The tangent and the area on the chart: a channel's samples are timed by the period its run
// carries with its data (t_i = run index × that period), whatever the chart's own period and
// however many samples the limit dropped; the chart's period only finds the cursors' samples, and
// stands in for samples that came without a run.
TEST(ChartTangentArea, TimedByTheRunsOwnPeriodAndKeptForDrawing) {
    const QString kPos = QStringLiteral("Pos-1,Vị trí");
    auto run = std::make_shared<RunData>();
    run->tansolaymau = 200;
    const int entry = run->entryIndex(kPos, "m");
    std::vector<double> squares(300), ramp(300);
    for (std::size_t k = 0; k < 300; ++k) {
        squares[k] = (double(k) * 0.2) * (double(k) * 0.2);  // s = t² in the run's own time
        ramp[k] = double(k);
    }
    run->append(entry, squares);

    ChartModel model;
    model.setCapForTest(100);
    CambienHienthi pos = channel(kPos);
    pos.donvi = "m";
    model.start({pos, channel(kA)});
    model.onNewData(kPos, SampleRange(run, entry, 0, 300));
    model.onNewData(kA, ramp);  // samples of no run
    ASSERT_TRUE(model.channel(kPos)->data.isWindow());
    EXPECT_EQ(model.channel(kPos)->data.runPeriodMs(), 200);
    EXPECT_EQ(model.channel(kPos)->data.firstIndex(), 200u);
    EXPECT_EQ(model.channel(kA)->data.runPeriodMs(), 0);
    EXPECT_EQ(model.channel(kA)->data.firstIndex(), 200u);
    std::vector<analysis::Results> posted;
    QObject::connect(&model, &ChartModel::diemcat,
                     [&](const analysis::Results& r) { posted.push_back(r); });
    const int chartPeriod = 100;  // what the chart's time axis is drawn with

    model.setKieuPhantich(analysis::AnalysisKind::tiepTuyen);
    model.updateLimitLines(chartPeriod);
    ASSERT_EQ(model.cursorTimes.size(), 1);
    EXPECT_TRUE(posted.empty());  // results follow the first tap
    model.cursorTimes = {25.0};   // run index 250 on the chart's axis
    LogCapture log;
    model.calculateAnalysisPoints(chartPeriod);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].size(), 2);
    // Pos: t = 250 × 0.2 s = 50 s, where the slope of t² is 100 m/s.
    EXPECT_NEAR(posted[0][0].result.value("slope").toDouble(), 100, 1e-9);
    EXPECT_EQ(analysis::cardText(analysis::AnalysisKind::tiepTuyen, posted[0][0].result),
              "m: 100 m/s");
    // A came without a run: the chart's 0.1 s per sample.
    EXPECT_NEAR(posted[0][1].result.value("slope").toDouble(), 10, 1e-9);
    EXPECT_EQ(analysis::cardText(analysis::AnalysisKind::tiepTuyen, posted[0][1].result),
              "m: 10.0 °C/s");
    ASSERT_EQ(model.tangentLines.size(), 2);
    EXPECT_EQ(model.tangentLines[0].key, kPos);
    EXPECT_NEAR(model.tangentLines[0].point.x(), 50, 1e-9);
    EXPECT_EQ(model.tangentLines[0].point.y(), squares[250]);
    EXPECT_NEAR(model.tangentLines[0].slope, 100, 1e-9);
    EXPECT_TRUE(model.areaShades.isEmpty());
    EXPECT_TRUE(model.bestFitLines.isEmpty());
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[0].startsWith("📍 [Phân tích 6] Pos-1,Vị trí: t=50."));

    // The area over run indices 210 … 290, the cursors in either order.
    model.setKieuPhantich(analysis::AnalysisKind::dienTich);
    model.updateLimitLines(chartPeriod);
    EXPECT_TRUE(model.tangentLines.isEmpty());
    EXPECT_EQ(model.cursorTimes.size(), 2);
    model.cursorTimes = {29.0, 21.0};
    model.calculateAnalysisPoints(chartPeriod);
    ASSERT_EQ(posted.size(), 2u);
    ASSERT_EQ(posted[1].size(), 2);
    double expected = 0;
    for (std::size_t k = 210; k < 290; ++k) expected += 0.2 * (squares[k] + squares[k + 1]) / 2;
    EXPECT_NEAR(posted[1][0].result.value("area").toDouble(), expected, 1e-9 * expected);
    EXPECT_EQ(analysis::cardText(analysis::AnalysisKind::dienTich, posted[1][0].result),
              "S: 40300 m·s");
    EXPECT_NEAR(posted[1][1].result.value("area").toDouble(), 0.1 * 80 * (210 + 290) / 2.0, 1e-9);
    ASSERT_EQ(model.areaShades.size(), 2);
    EXPECT_EQ(model.areaShades[0].key, kPos);
    EXPECT_EQ(model.areaShades[0].from, 210u);
    EXPECT_EQ(model.areaShades[0].to, 291u);
    EXPECT_EQ(model.areaShades[1].key, kA);
    EXPECT_EQ(model.areaShades[1].from, 210u);

    // Fewer than two samples between the cursors: no card, nothing shaded.
    model.cursorTimes = {22.04, 22.06};
    model.calculateAnalysisPoints(chartPeriod);
    EXPECT_TRUE(posted.back().isEmpty());
    EXPECT_TRUE(model.areaShades.isEmpty());

    // No kind, or a reset, removes what was drawn.
    model.cursorTimes = {21.0, 29.0};
    model.calculateAnalysisPoints(chartPeriod);
    EXPECT_EQ(model.areaShades.size(), 2);
    model.onMessage(DulieuCB::reset());
    EXPECT_TRUE(model.areaShades.isEmpty());
    model.onNewData(kA, ramp);
    model.calculateAnalysisPoints(chartPeriod);
    EXPECT_EQ(model.areaShades.size(), 1);
    model.setKieuPhantich(analysis::AnalysisKind::none);
    model.updateLimitLines(chartPeriod);
    model.calculateAnalysisPoints(chartPeriod);
    EXPECT_TRUE(model.areaShades.isEmpty());
    EXPECT_TRUE(model.tangentLines.isEmpty());
}

// The shading follows the samples the area integrates: from the zero line up through every
// finite sample (gaps bridged) and back down; dense views shade each envelope bucket's band.
TEST(ChartTangentArea, AreaOutlineBridgesGapsAndBandsDenseViews) {
    SeriesBuffer s;
    s.append(std::vector<double>{1, kNaN(), 3, -2, 5, 6});
    const SeriesPlan plan = planSeries({0, 10}, s.endIndex(), 1000);
    ASSERT_FALSE(plan.envelope);
    const IndexMapping xMap{0, 10, 1000};
    const ValueMapping yMap{0, 10, 400};
    std::vector<QPointF> outline;
    buildAreaShape(s, 0, 4, plan, xMap, yMap, outline);
    const double zero = yMap.y(0);
    EXPECT_EQ(outline, (std::vector<QPointF>{{xMap.x(0), zero},
                                             {xMap.x(0), yMap.y(1)},
                                             {xMap.x(2), yMap.y(3)},
                                             {xMap.x(3), yMap.y(-2)},
                                             {xMap.x(3), zero}}));
    buildAreaShape(s, 1, 3, plan, xMap, yMap, outline);  // one finite sample: nothing
    EXPECT_TRUE(outline.empty());
    // Far outside the view: nothing to draw.
    buildAreaShape(s, 0, 6, planSeries({100, 200}, s.endIndex(), 1000), xMap, yMap, outline);
    EXPECT_TRUE(outline.empty());

    SeriesBuffer dense(1'000'000);
    std::vector<double> wave(60000);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = std::sin(double(i) / 500) + 0.2;
    dense.append(wave);
    const SeriesPlan env = planSeries({0, 59999}, dense.endIndex(), 1000);
    ASSERT_TRUE(env.envelope);
    const IndexMapping xWide{0, 59999, 1000};
    buildAreaShape(dense, 10000, 50000, env, xWide, yMap, outline);
    ASSERT_FALSE(outline.empty());
    ASSERT_EQ(outline.size() % 4, 0u);
    const std::size_t half = outline.size() / 2;
    EXPECT_NEAR(outline.front().x(), xWide.x(10000), 1e-9);
    EXPECT_NEAR(outline[half - 1].x(), xWide.x(50000), 1e-9);
    for (std::size_t k = 0; k < half; ++k) {
        // Tops left to right above (or on) the zero line, bottoms back below (or on) it.
        EXPECT_LE(outline[k].y(), zero);
        EXPECT_GE(outline[outline.size() - 1 - k].y(), zero);
        EXPECT_EQ(outline[k].x(), outline[outline.size() - 1 - k].x());
        if (k > 0) EXPECT_GE(outline[k].x(), outline[k - 1].x());
    }
}

// The curve fit on the chart: a parabola and a flat channel between two cursors, in the chart's
// time; the curve kept for drawing; another model fits the same cursors at once.
TEST_F(ChartAnalysisTest, CurveFitBetweenTheCursorsAnswersEachModel) {
    ChartModel fall;
    fall.start({channel(kA), channel(kB)});
    std::vector<double> parabola(200), flat(200, 7.0);
    for (int i = 0; i < 200; ++i) {
        const double t = i * 0.1;
        parabola[size_t(i)] = -4.91 * t * t + 98 * t + 2;
    }
    fall.onNewData(kA, parabola);
    fall.onNewData(kB, flat);
    std::vector<analysis::Results> got;
    QObject::connect(&fall, &ChartModel::diemcat,
                     [&](const analysis::Results& r) { got.push_back(r); });
    fall.setKieuPhantich(analysis::AnalysisKind::duongCong);
    fall.updateLimitLines(kPeriod);
    EXPECT_EQ(fall.cursorTimes, (QList<double>{kEnd / 4, 3 * kEnd / 4}));
    EXPECT_TRUE(got.empty());

    // A model chosen before any result computes nothing.
    fall.setCurveModel(analysis::CurveModel::quadratic, kPeriod);
    EXPECT_TRUE(got.empty());
    fall.cursorTimes = {15, 2};  // either order: the range lies between them
    fall.calculateAnalysisPoints(kPeriod);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 2);
    EXPECT_EQ(
        analysis::cardText(analysis::AnalysisKind::duongCong, got[0][0].result).section('\n', 0, 0),
        "y = −4.91·t² + 98.0·t + 2.00");
    // Constant values fit a parabola with r² = 1.
    EXPECT_TRUE(analysis::cardText(analysis::AnalysisKind::duongCong, got[0][1].result)
                    .startsWith("y = 0.00·t² + 0.00·t + 7.00\nr²: 1.00  RMSE: "))
        << analysis::cardText(analysis::AnalysisKind::duongCong, got[0][1].result).toStdString();
    ASSERT_EQ(fall.curveLines.size(), 2);
    EXPECT_EQ(fall.curveLines[0].key, kA);
    EXPECT_EQ(fall.curveLines[0].from, 2);
    EXPECT_EQ(fall.curveLines[0].to, 15);
    EXPECT_NEAR(fall.curveLines[0].fit.valueAt(10), parabola[100], 1e-9);

    // The exponential: no fit of the flat channel (a card without a curve), the parabola's
    // best exponential or none; either way no curve is drawn for the flat channel.
    fall.setCurveModel(analysis::CurveModel::exponential, kPeriod);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[1].size(), 2);
    EXPECT_EQ(analysis::cardText(analysis::AnalysisKind::duongCong, got[1][1].result),
              "— không khớp được —");
    for (const CurveLine& line : fall.curveLines) EXPECT_NE(line.key, kB);

    // Another kind drops the curves.
    fall.setKieuPhantich(analysis::AnalysisKind::doDoc);
    fall.updateLimitLines(kPeriod);
    EXPECT_TRUE(fall.curveLines.isEmpty());
}
