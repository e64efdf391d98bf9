// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/comparison.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>
#include <vector>

#include "analysis/analysiscards.h"
#include "chart/chartmodel.h"
#include "model/dulieucambien.h"
#include "ultis/listcambien.h"

using namespace dolab;
using namespace dolab::chart;

namespace {

using RunPtr = std::shared_ptr<const RunData>;

// Samples f(0), f(1), … f(count − 1).
template <typename F>
std::vector<double> samples(int count, F f) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back(f(i));
    return v;
}

RunPtr run(int number, int periodMs, std::vector<RunEntry> entries) {
    return std::make_shared<const RunData>(std::move(entries), periodMs, number);
}

// A ball dropped twice: run 1 at 10 Hz for 3 s, run 2 at 1 kHz for 2 s. Run 1 reads 20 + i,
// run 2 reads 50 − i / 100, so that each run's statistics tell its samples apart.
std::vector<RunPtr> twoRuns() {
    return {run(1, 100, {{"Temp-1", "°C", samples(30, [](int i) { return 20.0 + i; })}}),
            run(2, 1, {{"Temp-2", "°C", samples(2000, [](int i) { return 50 - i / 100.0; })}})};
}

const QVariantList& coordinates(const analysis::Results& r, int i) {
    static QVariantList held;
    held = r[i].result.value("coordinates").toList();
    return held;
}

}  // namespace

TEST(Comparison, SeriesAreNamedByRunAndSensorAndKeepTheirRunsPeriod) {
    const auto runs = twoRuns();
    const auto combined = run(3, 40,
                              {{"V&A-01,Dòng điện", "A", {1, 2}},
                               {"V&A-01,Điện áp", "V", {3, 4}},
                               {"Temp-5", "°C", {5}},
                               {"Temp-6", "°C", {6}}});
    const auto series = comparison::seriesOf({runs[0], runs[1], combined});
    ASSERT_EQ(series.size(), 6u);
    const QStringList keys{"Lần 1 · Nhiệt độ",          "Lần 2 · Nhiệt độ",
                           "Lần 3 · Dòng điện",         "Lần 3 · Điện áp",
                           "Lần 3 · Nhiệt độ (Temp-5)", "Lần 3 · Nhiệt độ (Temp-6)"};
    for (std::size_t i = 0; i < series.size(); ++i) EXPECT_EQ(series[i].key, keys[qsizetype(i)]);
    EXPECT_EQ(series[0].periodMs, 100);
    EXPECT_EQ(series[1].periodMs, 1);
    EXPECT_EQ(series[3].unit, "V");
    EXPECT_EQ(series[3].channelKey, "V&A-01,Điện áp");
    EXPECT_EQ(series[4].channelKey, "Temp-5,Nhiệt độ");
    EXPECT_EQ((std::vector<int>{series[0].runIndex, series[1].runIndex, series[5].runIndex}),
              (std::vector<int>{0, 1, 2}));
    // A card names the run and the sensor.
    EXPECT_EQ(analysis::cardTitle(series[2].key, {}), "Lần 3 · Dòng điện");
}

TEST(Comparison, BasePeriodDividesEveryRunsPeriod) {
    const struct {
        std::vector<int> periods;
        int base;
    } cases[] = {{{100, 1}, 1}, {{100, 40}, 20}, {{200, 200, 600}, 200}, {{0, 100}, 1}, {{}, 1}};
    for (const auto& c : cases) {
        std::vector<RunPtr> runs;
        for (int p : c.periods) runs.push_back(run(1, p, {}));
        EXPECT_EQ(comparison::basePeriodMs(runs), c.base) << c.periods.size();
    }
    EXPECT_FALSE(comparison::canCompare(1));
    EXPECT_TRUE(comparison::canCompare(2));
    EXPECT_TRUE(comparison::canCompare(4));
    EXPECT_FALSE(comparison::canCompare(5));
}

TEST(Comparison, RunsStartAtZeroAndCursorsReadEachRunAtItsOwnTimes) {
    const auto runs = twoRuns();
    ChartModel m;
    QSignalSpy legend(&m, &ChartModel::legendUpdate);
    m.showComparison(comparison::seriesOf(runs), comparison::basePeriodMs(runs));
    ASSERT_TRUE(m.comparing());
    EXPECT_EQ(m.periodMs(100), 1);
    ASSERT_EQ(m.seriesCount(), 2);
    EXPECT_EQ(m.channels()[0].stride, 100u);
    EXPECT_EQ(m.channels()[1].stride, 1u);
    EXPECT_NE(m.channels()[0].colour, m.channels()[1].colour);
    // The longer run (2.9 s at 10 Hz) sets the end of the grid of 1 ms; the view fits it all.
    EXPECT_EQ(m.endIndex(), 2901u);
    EXPECT_EQ(m.visibleRange(), (VisibleRange{0, 2900}));
    ASSERT_EQ(legend.count(), 2);
    const auto entry = legend[0][0].value<CambienHienthi>();
    EXPECT_EQ(entry.name + " (" + entry.donvi + ")", "Lần 1 · Nhiệt độ (°C)");
    EXPECT_EQ(entry.id, "Temp-1,Nhiệt độ");

    // Both runs start at the left edge; sample 10 of run 1 (1 s) lies where sample 1000 of run
    // 2 does.
    const VisibleRange r = m.visibleRange();
    const auto f0 = m.frameOf(m.channels()[0], r, 1000);
    const auto f1 = m.frameOf(m.channels()[1], r, 1000);
    EXPECT_DOUBLE_EQ(f0.xMap.x(0), PlotGeometry::left);
    EXPECT_DOUBLE_EQ(f1.xMap.x(0), PlotGeometry::left);
    EXPECT_NEAR(f0.xMap.x(10), f1.xMap.x(1000), 1e-9);
    // A run's line ends with its samples (run 2 is not drawn on past 2 s).
    EXPECT_EQ(f1.plan.end, 2000);
    EXPECT_EQ(f0.plan.end, 30);

    // Coordinates: a tap snaps the cursor to the common grid, each run is read at its samples.
    m.setKieuPhantich(analysis::AnalysisKind::toaDo);
    m.updateLimitLines(m.periodMs(100));
    QSignalSpy posted(&m, &ChartModel::diemcat);
    // The plot spans 50 … 1050 on a 1070 px area: x = 50 + 1000 × 1.25 / 2.9 is t = 1.25 s.
    m.onTapChart(50 + 1000 * 1.25 / 2.9, 1070, m.periodMs(100));
    ASSERT_EQ(m.cursorTimes.size(), 1);
    EXPECT_NEAR(m.cursorTimes[0], 1.25, 1e-9);
    ASSERT_EQ(posted.count(), 1);
    const auto results = posted[0][0].value<analysis::Results>();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].key, "Lần 1 · Nhiệt độ");
    EXPECT_NEAR(coordinates(results, 0)[0].toDouble(), 1.25, 1e-9);
    EXPECT_NEAR(coordinates(results, 0)[1].toDouble(), 32.5, 1e-9);  // between 1.2 s and 1.3 s
    EXPECT_NEAR(coordinates(results, 1)[1].toDouble(), 37.5, 1e-9);  // sample 1250

    // The comparison takes no live data: a reset keeps the runs.
    DulieuCB reset;
    reset.datLai = true;
    m.onMessage(reset);
    EXPECT_EQ(m.channels()[1].data.size(), 2000u);
}

TEST(Comparison, StatisticsAreEachRunsOwnAndARunThatHasEndedGivesNone) {
    const auto runs = twoRuns();
    ChartModel m;
    m.showComparison(comparison::seriesOf(runs), comparison::basePeriodMs(runs));
    m.setKieuPhantich(analysis::AnalysisKind::trungBinh);
    QSignalSpy posted(&m, &ChartModel::diemcat);

    m.cursorTimes = {0.5, 1.5};
    m.calculateAnalysisPoints(m.periodMs(100));
    auto results = posted.last()[0].value<analysis::Results>();
    ASSERT_EQ(results.size(), 2);
    // Run 1: samples 5 … 15; run 2: samples 500 … 1500.
    EXPECT_EQ(analysis::cardText(analysis::AnalysisKind::trungBinh, results[0].result),
              "min: 25.00  max: 35.00  avg: 30.00");
    EXPECT_EQ(analysis::cardText(analysis::AnalysisKind::trungBinh, results[1].result),
              "min: 35.00  max: 45.00  avg: 40.00");

    // Past run 2's end only run 1 has samples.
    m.cursorTimes = {2.2, 2.6};
    m.calculateAnalysisPoints(m.periodMs(100));
    results = posted.last()[0].value<analysis::Results>();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].key, "Lần 1 · Nhiệt độ");
    EXPECT_EQ(analysis::cardText(analysis::AnalysisKind::trungBinh, results[0].result),
              "min: 42.00  max: 46.00  avg: 44.00");
}

TEST(Comparison, DashesFollowTheLineAcrossCornersAndBreaks) {
    const double nan = std::nan("");
    const double dashed[] = {10, 5};
    std::vector<QPointF> out;
    // A corner: 8 px across, then down; the first dash turns the corner.
    comparison::dashPolyline({{0, 0}, {8, 0}, {8, 20}}, dashed, out);
    const std::vector<QPointF> corner{{0, 0}, {8, 0}, {8, 2}, {nan, 0}, {8, 7}, {8, 17}, {nan, 0}};
    ASSERT_EQ(out.size(), corner.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::isnan(corner[i].x())) {
            EXPECT_TRUE(std::isnan(out[i].x())) << i;
        } else {
            EXPECT_EQ(out[i], corner[i]) << i;
        }
    }
    // A gap in the data stays a gap; the pattern goes on where it stood.
    comparison::dashPolyline({{0, 0}, {4, 0}, {nan, 0}, {20, 0}, {32, 0}}, dashed, out);
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out[1], QPointF(4, 0));
    EXPECT_TRUE(std::isnan(out[2].x()));
    EXPECT_EQ(out[3], QPointF(20, 0));
    EXPECT_EQ(out[4], QPointF(26, 0));  // 4 + 6 = one dash of 10
    EXPECT_TRUE(std::isnan(out[5].x()));
    // The first run is solid: its line is copied as it is.
    comparison::dashPolyline({{0, 0}, {50, 0}}, comparison::dashPattern(0), out);
    EXPECT_EQ(out, (std::vector<QPointF>{{0, 0}, {50, 0}}));
    EXPECT_FALSE(comparison::dashPattern(1).empty());
}
