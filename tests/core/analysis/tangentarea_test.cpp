// SPDX-License-Identifier: GPL-3.0-or-later

// The tangent at a sample and the area under a stretch: the maths, the results of kinds 6 and 8
// with their cards, and the kind numbers of the analysis pop-up.
#include "analysis/tangentarea.h"

#include <gtest/gtest.h>

#include <QSet>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/analysiscards.h"
#include "analysis/rangeanalysis.h"

using namespace dolab::analysis;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kKey = QStringLiteral("Dist-SIM1,Khoảng cách");

/// f(k·p) for k = 0 … n − 1.
template <typename F>
std::vector<double> sampled(std::size_t n, double p, F f) {
    std::vector<double> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = f(double(k) * p);
    return v;
}

/// The least-squares slope through (x, y) pairs, written out plainly.
double plainSlope(const std::vector<std::pair<double, double>>& points) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double(points.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

}  // namespace

TEST(Tangent, OfASquareAtInnerSamplesIsTwiceTheTime) {
    // The least-squares line through five samples of t² centred on t has slope 2t exactly.
    for (const double p : {0.001, 0.02, 0.1, 1.0, 5.0}) {
        const std::vector<double> v = sampled(40, p, [](double t) { return t * t; });
        for (const std::size_t i : {2u, 3u, 17u, 37u}) {
            const auto tangent = tangentAt(v, i, p);
            ASSERT_TRUE(tangent) << p << " " << i;
            EXPECT_NEAR(tangent->slope, 2 * double(i) * p, 1e-9) << p << " " << i;
            EXPECT_EQ(tangent->value, v[i]);  // drawn through the sample itself
            EXPECT_EQ(tangent->used, 5u);
        }
    }
}

TEST(Tangent, AtTheSeriesEndsUsesTheClippedWindow) {
    const double p = 0.1;
    const std::vector<double> v = sampled(10, p, [](double t) { return t * t; });
    const auto points = [&](std::size_t from, std::size_t to) {
        std::vector<std::pair<double, double>> pts;
        for (std::size_t k = from; k <= to; ++k) pts.emplace_back(double(k) * p, v[k]);
        return pts;
    };
    const struct {
        std::size_t i, from, to;
    } cases[] = {{0, 0, 2}, {1, 0, 3}, {8, 6, 9}, {9, 7, 9}};
    for (const auto& c : cases) {
        const auto tangent = tangentAt(v, c.i, p);
        ASSERT_TRUE(tangent) << c.i;
        EXPECT_NEAR(tangent->slope, plainSlope(points(c.from, c.to)), 1e-9) << c.i;
        EXPECT_EQ(tangent->used, c.to - c.from + 1) << c.i;
    }
    // At t = 0 the clipped window (0, h, 2h) gives 2h, not the true 0.
    EXPECT_NEAR(tangentAt(v, 0, p)->slope, 2 * p, 1e-12);
}

TEST(Tangent, LeavesNonFiniteSamplesOutAndNeedsTwo) {
    const double p = 0.5;
    std::vector<double> line = sampled(9, p, [](double t) { return 3 * t - 1; });
    line[3] = kNaN;
    line[5] = std::numeric_limits<double>::infinity();
    const auto t = tangentAt(line, 4, p);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->slope, 3, 1e-12);  // samples 2, 4 and 6
    EXPECT_EQ(t->used, 3u);

    // A NaN at the sample itself: the line goes through the fitted value there.
    line[4] = kNaN;
    const auto atGap = tangentAt(line, 4, p);
    ASSERT_TRUE(atGap);
    EXPECT_NEAR(atGap->slope, 3, 1e-12);
    EXPECT_NEAR(atGap->value, 3 * 4 * p - 1, 1e-12);
    EXPECT_EQ(atGap->used, 2u);

    // Window i − 2 … i + 2 with a single finite sample: no tangent.
    const std::vector<double> sparse{kNaN, 4, kNaN, kNaN, kNaN, 9, 9};
    EXPECT_FALSE(tangentAt(sparse, 2, p));
    EXPECT_TRUE(tangentAt(sparse, 3, p));  // samples 1 and 5
    EXPECT_FALSE(tangentAt(std::vector<double>{7}, 0, p));
    EXPECT_FALSE(tangentAt(line, 9, p));  // not a sample of the series
    EXPECT_FALSE(tangentAt(line, 4, 0));
}

TEST(Area, TrapezoidsOfALineASinePeriodAndGaps) {
    // ∫₀⁵ t dt = 12.5 at several sampling periods (the trapezoids of a line are exact).
    for (const int periodMs : {1, 10, 100, 250, 1000}) {
        const double p = periodMs / 1000.0;
        const std::size_t n = std::size_t(std::lround(5 / p)) + 1;
        const auto area = trapezoidArea(sampled(n, p, [](double t) { return t; }), p);
        ASSERT_TRUE(area) << periodMs;
        EXPECT_NEAR(area->area, 12.5, 1e-9) << periodMs;
        EXPECT_EQ(area->first, 0u);
        EXPECT_EQ(area->last, n - 1);
        EXPECT_EQ(area->used, n);
    }

    // One whole sine period: 0 within 1e-9 of the scale (∫|y| dt), whatever the amplitude.
    for (const double amplitude : {1e-3, 1.0, 230.0, 1e6}) {
        const double p = 0.01, period = 2.0;
        const std::size_t n = std::size_t(std::lround(period / p)) + 1;
        const auto area = trapezoidArea(
            sampled(
                n, p,
                [&](double t) { return amplitude * std::sin(2 * std::numbers::pi * t / period); }),
            p);
        ASSERT_TRUE(area);
        const double scale = amplitude * 2 * period / std::numbers::pi;
        EXPECT_LE(std::fabs(area->area), 1e-9 * scale) << amplitude;
    }
    // Signed: a curve under the zero line gives a negative area.
    EXPECT_NEAR(trapezoidArea(std::vector<double>{-1, -3}, 2)->area, -4, 1e-12);

    // A NaN between the ends is bridged: the trapezoid joins its neighbours.
    const double p = 0.1;
    std::vector<double> gappy = sampled(51, p, [](double t) { return t; });
    gappy[7] = kNaN;
    gappy[30] = kNaN;
    gappy[31] = kNaN;
    const auto bridged = trapezoidArea(gappy, p);
    ASSERT_TRUE(bridged);
    EXPECT_NEAR(bridged->area, 12.5, 1e-9);
    EXPECT_EQ(bridged->used, 48u);
    const std::vector<double> steps{kNaN, 2, kNaN, 4, kNaN};  // (2 + 4) / 2 × 2 s
    const auto inner = trapezoidArea(steps, 1);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->area, 6);
    EXPECT_EQ(inner->first, 1u);
    EXPECT_EQ(inner->last, 3u);

    // Fewer than two finite samples: no area.
    EXPECT_FALSE(trapezoidArea(std::vector<double>{}, p));
    EXPECT_FALSE(trapezoidArea(std::vector<double>{5}, p));
    EXPECT_FALSE(trapezoidArea(std::vector<double>{kNaN, 5, kNaN}, p));
    EXPECT_FALSE(trapezoidArea(std::vector<double>{1, 2}, 0));
}

TEST(AnalysisKinds, TheTangentTheAreaAndTheCurveNeverCollideWithNone) {
    EXPECT_EQ(int(AnalysisKind::tiepTuyen), 6);
    EXPECT_EQ(int(AnalysisKind::dienTich), 8);
    EXPECT_EQ(int(AnalysisKind::duongCong), 5);
    EXPECT_EQ(int(AnalysisKind::none), 7);
    const QList<AnalysisKind>& kinds = menuKinds();
    QList<int> numbers;
    for (AnalysisKind k : kinds) numbers << int(k);
    EXPECT_EQ(numbers, (QList<int>{0, 1, 2, 3, 4, 6, 8, 5}));
    EXPECT_EQ(QSet<int>(numbers.begin(), numbers.end()).size(), kinds.size());
    QStringList titles;
    for (AnalysisKind k : kinds) titles << kindTitle(k);
    EXPECT_EQ(titles, (QStringList{"Tọa độ", "Chênh lệch", "Độ dốc", "Trung bình", "RMS",
                                   "Tiếp tuyến", "Diện tích", "Đường cong"}));
    EXPECT_TRUE(kindTitle(AnalysisKind::none).isEmpty());
    EXPECT_EQ(cursorCount(AnalysisKind::duongCong), 2);

    // The tangent places one cursor as kind 0 does, the area two as kind 2 does.
    EXPECT_EQ(cursorCount(AnalysisKind::tiepTuyen), 1);
    EXPECT_EQ(cursorCount(AnalysisKind::dienTich), 2);
    EXPECT_EQ(cursorCount(AnalysisKind::none), 0);
    EXPECT_EQ(limitCursors(AnalysisKind::tiepTuyen, 0, 100, 0.1),
              limitCursors(AnalysisKind::toaDo, 0, 100, 0.1));
    EXPECT_EQ(limitCursors(AnalysisKind::dienTich, 0, 100, 0.1),
              limitCursors(AnalysisKind::doDoc, 0, 100, 0.1));
    EXPECT_TRUE(limitCursors(AnalysisKind::none, 0, 100, 0.1).isEmpty());
}

TEST(SeriesAnalysis, TangentAtTheCursorsSampleWithItsCard) {
    const double p = 0.1;
    const std::vector<double> v = sampled(50, p, [](double t) { return t * t; });
    const SeriesContext metres{0, "m"};

    const auto out = analyseSeries(kKey, AnalysisKind::tiepTuyen, v, p, {2.0}, 0, metres);
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->result.value("slope").toDouble(), 4, 1e-9);
    const QVariantList c = out->result.value("coordinates").toList();
    ASSERT_EQ(c.size(), 2);
    EXPECT_NEAR(c[0].toDouble(), 2, 1e-12);
    EXPECT_EQ(c[1].toDouble(), v[20]);
    EXPECT_EQ(out->result.value("unit").toString(), "m");
    ASSERT_TRUE(out->tangent);
    EXPECT_EQ(out->tangent->point, QPointF(c[0].toDouble(), v[20]));
    EXPECT_FALSE(out->line);
    EXPECT_FALSE(out->area);
    EXPECT_TRUE(out->trace.startsWith("📍 [Phân tích 6] Dist-SIM1,Khoảng cách: t=2.0 s, slope="));
    EXPECT_EQ(cardText(AnalysisKind::tiepTuyen, out->result), "m: 4.00 m/s");

    // An un-snapped cursor takes the nearest sample; only the first cursor counts.
    const auto near = analyseSeries(kKey, AnalysisKind::tiepTuyen, v, p, {2.04, 0.5}, 0, metres);
    ASSERT_TRUE(near);
    EXPECT_NEAR(near->result.value("slope").toDouble(), 4, 1e-9);

    // The samples the chart dropped before the held ones: sample i is at (first + i)·p.
    const std::vector<double> held(v.begin() + 30, v.end());
    const auto late = analyseSeries(kKey, AnalysisKind::tiepTuyen, held, p, {4.0}, 30, metres);
    ASSERT_TRUE(late);
    EXPECT_NEAR(late->result.value("slope").toDouble(), 8, 1e-9);
    EXPECT_NEAR(late->result.value("coordinates").toList()[0].toDouble(), 4, 1e-12);
    // A cursor on a sample the series does not hold: no tangent.
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::tiepTuyen, held, p, {2.0}, 30, metres));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::tiepTuyen, v, p, {9.0}, 0, metres));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::tiepTuyen, v, p, {}, 0, metres));

    // An hour into a run at 1 kHz, five samples a millisecond apart still give the slope (the
    // plain sums of a line fit over such times are off in the third figure).
    std::vector<double> hour(10);
    for (std::size_t k = 0; k < hour.size(); ++k) {
        const double t = double(3'600'000 + k) * 0.001;
        hour[k] = 0.01 * t * t + 3 * t;
    }
    const auto far = analyseSeries(kKey, AnalysisKind::tiepTuyen, hour, 0.001, {3600.004},
                                   3'600'000, SeriesContext{0.001, "m"});
    ASSERT_TRUE(far);
    EXPECT_NEAR(far->result.value("slope").toDouble(), 0.02 * 3600.004 + 3, 1e-6);

    // The run's own period times the samples; the cursors' p only finds the sample. Sampled at
    // 50 ms, the run's t² over the same values is steeper by the ratio of the periods.
    const auto ownPeriod =
        analyseSeries(kKey, AnalysisKind::tiepTuyen, v, p, {2.0}, 0, SeriesContext{0.05, "m"});
    ASSERT_TRUE(ownPeriod);
    EXPECT_NEAR(ownPeriod->result.value("slope").toDouble(), 8, 1e-9);
    EXPECT_NEAR(ownPeriod->result.value("coordinates").toList()[0].toDouble(), 1, 1e-12);
}

TEST(SeriesAnalysis, AreaBetweenTheCursorsWithItsCard) {
    const double p = 0.1;
    std::vector<double> v = sampled(80, p, [](double t) { return t; });  // 0 … 7.9 s
    const SeriesContext amperes{0, "A"};

    const auto out = analyseSeries(kKey, AnalysisKind::dienTich, v, p, {0, 5.0}, 0, amperes);
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->result.value("area").toDouble(), 12.5, 1e-9);
    EXPECT_EQ(out->result.value("coordinates").toList(), (QVariantList{0.0, 5.0}));
    ASSERT_TRUE(out->area);
    EXPECT_EQ(out->area->first, 0u);
    EXPECT_EQ(out->area->end, 51u);  // both cursor samples included
    EXPECT_FALSE(out->tangent);
    EXPECT_TRUE(out->trace.startsWith("📍 [Phân tích 8] Dist-SIM1,Khoảng cách: area=12."));
    EXPECT_EQ(cardText(AnalysisKind::dienTich, out->result), "S: 12.5 A·s");

    // The cursors in either order; a NaN between them bridged.
    v[25] = kNaN;
    const auto swapped = analyseSeries(kKey, AnalysisKind::dienTich, v, p, {5.0, 0}, 0, amperes);
    ASSERT_TRUE(swapped);
    EXPECT_NEAR(swapped->result.value("area").toDouble(), 12.5, 1e-9);

    // The first and last finite samples bound what is shaded.
    v[0] = kNaN;
    const auto inner = analyseSeries(kKey, AnalysisKind::dienTich, v, p, {0, 5.0}, 0, amperes);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->area->first, 1u);
    EXPECT_NEAR(inner->result.value("coordinates").toList()[0].toDouble(), 0.1, 1e-12);

    // Held from run index 30, timed by the run's own period of 200 ms: ∫ over indices 40 … 50.
    const std::vector<double> held(v.begin() + 30, v.end());
    const auto late = analyseSeries(kKey, AnalysisKind::dienTich, held, p, {4.0, 5.0}, 30,
                                    SeriesContext{0.2, "A"});
    ASSERT_TRUE(late);
    EXPECT_NEAR(late->result.value("area").toDouble(), 0.2 * 10 * (4.0 + 5.0) / 2, 1e-9);
    EXPECT_EQ(late->area->first, 10u);
    EXPECT_EQ(late->area->end, 21u);

    // Fewer than two finite samples between the cursors: no area card.
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::dienTich, v, p, {2.5, 2.5}, 0, amperes));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::dienTich, v, p, {2.44, 2.56}, 0, amperes));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::dienTich, v, p, {9.0, 12.0}, 0, amperes));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::dienTich, v, p, {1.0}, 0, amperes));
}

TEST(AnalysisCards, TangentAndAreaTextsWithThreeSignificantFigures) {
    const auto tangent = [](QVariant slope, QVariant unit) {
        QVariantMap r{{"coordinates", QVariantList{1.0, 2.0}}};
        if (slope.isValid()) r.insert("slope", slope);
        if (unit.isValid()) r.insert("unit", unit);
        return cardText(AnalysisKind::tiepTuyen, r);
    };
    const auto area = [](QVariant value, QVariant unit) {
        QVariantMap r{{"coordinates", QVariantList{0.0, 5.0}}};
        if (value.isValid()) r.insert("area", value);
        if (unit.isValid()) r.insert("unit", unit);
        return cardText(AnalysisKind::dienTich, r);
    };
    EXPECT_EQ(tangent(2.0, "m"), "m: 2.00 m/s");
    EXPECT_EQ(tangent(-0.012345, "°C"), "m: -0.0123 °C/s");
    EXPECT_EQ(tangent(1234.5, "Pa"), "m: 1230 Pa/s");
    EXPECT_EQ(tangent(0.0, "V"), "m: 0.00 V/s");
    EXPECT_EQ(tangent(2.0, QVariant()), "m: 2.00 1/s");  // a channel without a unit
    EXPECT_EQ(tangent(QVariant(), "m"), "m: —");
    EXPECT_EQ(tangent("2", "m"), "m: —");
    EXPECT_EQ(area(12.5, "A"), "S: 12.5 A·s");
    EXPECT_EQ(area(-0.5, "m/s"), "S: -0.500 m/s·s");
    EXPECT_EQ(area(1.0e7, "mA"), "S: 1.00e+7 mA·s");
    EXPECT_EQ(area(0.0, "A"), "S: 0.00 A·s");
    EXPECT_EQ(area(3.0, ""), "S: 3.00 s");
    EXPECT_EQ(area(QVariant(), "A"), "S: —");
    // Another kind's results under these kinds' rules, as after a change of kind.
    const QVariantMap fit{{"coordinates", QVariantList{QVariantList{0.0, 1.0}}},
                          {"fit", QVariantMap{{"slope", 2.0}}}};
    EXPECT_EQ(cardText(AnalysisKind::tiepTuyen, fit), "m: —");
    EXPECT_EQ(cardText(AnalysisKind::dienTich, fit), "S: —");
}
