// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/rangeanalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/analysiscards.h"
#include "analysis/combinedstream.h"
#include "store/runcsv.h"
#include "util/numberformat.h"

using namespace dolab::analysis;

namespace {

// A live channel key: the device name, a comma, then the channel's name. Trace lines repeat it
// whole.
const QString kKey = QStringLiteral("Temp-SIM1,Nhiệt độ");

QVariantList coords(const QVariantMap& result) {
    return result.value(QStringLiteral("coordinates")).toList();
}

QVariantList xy(double x, double y) { return QVariantList{x, y}; }

}  // namespace

// With samples 0.5 s apart, 0.25 s lies half way between 10 and 20 and gives 15, and 0.75 s lies
// half way between 20 and 40 and gives 30. A time past the end, before the start or not a number
// falls back to the last value. One sample gives itself, and none gives NaN.
TEST(Interpolation, LinearInsideTheFirstIntervalAndTheLastValueOutside) {
    const std::vector<double> v{10, 20, 40};  // at 0, 0.5 and 1.0 s
    struct Case {
        double x;
        double y;
    } cases[] = {{0, 10},   {0.25, 15}, {0.5, 20},  {0.75, 30},
                 {1.0, 40}, {1.2, 40},  {-0.1, 40}, {std::nan(""), 40}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(interpolateY(v, 0.5, c.x), c.y) << c.x;
    EXPECT_EQ(interpolateY(std::vector<double>{7}, 0.5, 0), 7);
    EXPECT_TRUE(std::isnan(interpolateY({}, 0.5, 0)));
}

// For the scatter, x̄ = 1.5 and ȳ = 0.5. Σ(x−x̄)(y−ȳ) = 1 and Σ(x−x̄)² = 5 give slope 0.2 and
// intercept 0.5 − 0.2·1.5 = 0.2. Σ(y−ȳ)² = 1, so r² = 1/(5·1) = 0.2. With no point or one point
// every figure is 0. With a single x the intercept is the mean of y and r² is 0.
TEST(LinearFit, LeastSquaresWithItsDegenerateCases) {
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        double slope, intercept, r2;
    } cases[] = {
        {"exact line", {{0, 1}, {1, 3}, {2, 5}}, 2, 1, 1},
        {"scatter", {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 0.2, 0.2, 0.2},
        {"no point", {}, 0, 0, 0},
        {"one point", {{4, 9}}, 0, 0, 0},
        {"one x: mean of y", {{3, 1}, {3, 5}}, 0, 3, 0},
        {"constant y fits perfectly", {{0, 2}, {1, 2}, {2, 2}}, 0, 2, 1},
    };
    for (const Case& c : cases) {
        const LinearFit f = linearBestFit(c.points);
        EXPECT_NEAR(f.slope, c.slope, 1e-12) << c.name;
        EXPECT_NEAR(f.intercept, c.intercept, 1e-12) << c.name;
        EXPECT_NEAR(f.r2, c.r2, 1e-12) << c.name;
    }
    // As a map the fit holds exactly these three keys, in QVariantMap's key order, each figure
    // stored as a double.
    const QVariantMap m = linearBestFit(std::vector<QPointF>{{0, 1}, {1, 3}}).toMap();
    EXPECT_EQ(m.keys(), (QStringList{"intercept", "r2", "slope"}));
    EXPECT_EQ(m.value("slope").typeId(), QMetaType::Double);
}

TEST(Cursors, PlacedOnTheVisibleSpanAndMovedByTaps) {
    // Samples 0 … 100 visible at 10 per second: 0 s to 10 s.
    EXPECT_EQ(limitCursors(AnalysisKind::toaDo, 0, 100, 0.1), (QList<double>{5}));
    // One cursor goes to the middle of the visible span, and two go at a quarter and three
    // quarters of it. So samples 40 … 80 at 1 s give 50 and 70. No kind, or a value outside the
    // enum, gives no cursor.
    EXPECT_EQ(limitCursors(AnalysisKind::doDoc, 0, 100, 0.1), (QList<double>{2.5, 7.5}));
    EXPECT_EQ(limitCursors(AnalysisKind::rms, 40, 80, 1), (QList<double>{50, 70}));
    EXPECT_TRUE(limitCursors(AnalysisKind::none, 0, 100, 0.1).isEmpty());
    EXPECT_EQ(limitCursors(AnalysisKind::duongCong, 0, 100, 0.1), (QList<double>{2.5, 7.5}));
    EXPECT_TRUE(limitCursors(AnalysisKind(9), 0, 100, 0.1).isEmpty());

    // A chart area 1070 px wide: the plot runs from x = 50 to 1050.
    EXPECT_DOUBLE_EQ(tappedTime(50, 1070, 0, 100, 0.1), 0);
    // Half way across the 1000 px plot is half way through 0 … 10 s. With samples 20 … 100, the
    // right edge is 100 · 0.1 = 10 s.
    EXPECT_DOUBLE_EQ(tappedTime(550, 1070, 0, 100, 0.1), 5);
    EXPECT_DOUBLE_EQ(tappedTime(1050, 1070, 20, 100, 0.1), 10);

    // Snapping to the nearest sample time; the lower index on a tie; the ends outside.
    EXPECT_EQ(snapIndex(10, 0.5, 0.7), std::optional<std::size_t>(1));
    // 0.7 s is 1.4 periods of 0.5 s and snaps to 1. 0.8 s is 1.6 periods and snaps to 2. 0.75 s is
    // exactly 1.5 and takes 1. Times past either end clamp to the last or first index, and with no
    // samples there is no index.
    EXPECT_EQ(snapIndex(10, 0.5, 0.8), std::optional<std::size_t>(2));
    EXPECT_EQ(snapIndex(10, 0.5, 0.75), std::optional<std::size_t>(1));
    EXPECT_EQ(snapIndex(10, 0.5, 100), std::optional<std::size_t>(9));
    EXPECT_EQ(snapIndex(10, 0.5, -3), std::optional<std::size_t>(0));
    EXPECT_EQ(snapIndex(1, 0.5, 2), std::optional<std::size_t>(0));
    EXPECT_EQ(snapIndex(0, 0.5, 1), std::nullopt);

    // Gives the position in the list of the closest cursor, so the list's order matters. With no
    // cursors it gives −1.
    EXPECT_EQ(nearestCursor({2, 8}, 6), 1);
    EXPECT_EQ(nearestCursor({2, 8}, 5), 0);  // a tie: the first
    EXPECT_EQ(nearestCursor({8, 2}, 1), 1);
    EXPECT_EQ(nearestCursor({}, 1), -1);

    // At 0.5 s per sample, 1.0 s and 2.0 s are indices 2 and 4. Reversed ends select nothing, as
    // does 0.1 … 0.4 s, which holds no sample time. A span wider than the data is clamped to its
    // three samples.
    const IndexRange r = samplesBetween(10, 0.5, 1.0, 2.0);
    EXPECT_EQ(r.first, 2u);
    EXPECT_EQ(r.count(), 3u);  // 1.0, 1.5 and 2.0 s: both ends count
    EXPECT_EQ(samplesBetween(10, 0.5, 2.0, 1.0).count(), 0u);
    EXPECT_EQ(samplesBetween(3, 0.5, 0.1, 0.4).count(), 0u);
    EXPECT_EQ(samplesBetween(3, 0.5, -5, 50).count(), 3u);
}

TEST(SeriesAnalysis, EachKindGivesItsResultAndTraceLine) {
    const std::vector<double> v{1, 3, 5};  // at 0, 1 and 2 s

    // Only the first cursor counts: 0.5 s lies half way between 1 and 3 and gives 2. The 9 is
    // ignored.
    auto toaDo = analyseSeries(kKey, AnalysisKind::toaDo, v, 1, {0.5, 9});
    ASSERT_TRUE(toaDo);
    EXPECT_EQ(coords(toaDo->result), xy(0.5, 2));
    EXPECT_EQ(toaDo->trace, "📍 [Calc] Sensor=Temp-SIM1,Nhiệt độ | t=0.5 s → y=2.0");

    // The points keep the cursors' order, and deltaY is the second y minus the first, 1 − 5 = −4.
    // The card still shows 2.00 and 4.00, and this kind writes no trace line.
    auto diff = analyseSeries(kKey, AnalysisKind::chenhLech, v, 1, {2, 0});
    ASSERT_TRUE(diff);
    EXPECT_EQ(coords(diff->result), (QVariantList{xy(2, 5), xy(0, 1)}));
    EXPECT_EQ(diff->result.value("deltaY").toDouble(), -4);
    EXPECT_TRUE(diff->trace.isEmpty());
    EXPECT_EQ(cardText(AnalysisKind::chenhLech, diff->result), "ΔX: 2.00  ΔY: 4.00");

    // The samples lie exactly on y = 1 + 2t, so r² is 1. The drawn line runs between the fitted
    // values at the two cursors.
    auto slope = analyseSeries(kKey, AnalysisKind::doDoc, v, 1, {0, 2});
    ASSERT_TRUE(slope);
    EXPECT_EQ(coords(slope->result), (QVariantList{xy(0, 1), xy(2, 5)}));
    const QVariantMap fit = slope->result.value("fit").toMap();
    EXPECT_EQ(fit.value("slope").toDouble(), 2);
    EXPECT_EQ(fit.value("intercept").toDouble(), 1);
    EXPECT_EQ(fit.value("r2").toDouble(), 1);
    ASSERT_TRUE(slope->line);
    EXPECT_EQ(slope->line->first, QPointF(0, 1));
    EXPECT_EQ(slope->line->second, QPointF(2, 5));
    EXPECT_EQ(slope->trace, "📍 [Phân tích 2] Temp-SIM1,Nhiệt độ: slope=2.0, intercept=1.0, r2=1.0");
    EXPECT_EQ(cardText(AnalysisKind::doDoc, slope->result), "m: 2.00  b: 1.00");

    // The fitted line spans the cursors, not only the samples between them.
    auto wide = analyseSeries(kKey, AnalysisKind::doDoc, v, 1, {-1, 2.5});
    ASSERT_TRUE(wide);
    // At the cursors −1 s and 2.5 s the line gives 1 + 2·(−1) = −1 and 1 + 2·2.5 = 6, beyond the
    // samples at 0 … 2 s.
    EXPECT_EQ(coords(wide->result), (QVariantList{xy(-1, -1), xy(2.5, 6)}));

    const std::vector<double> two{3, 4};
    auto mean = analyseSeries(kKey, AnalysisKind::trungBinh, two, 1, {0, 1});
    ASSERT_TRUE(mean);
    // Min, max and mean come as three bare numbers, not as points.
    EXPECT_EQ(coords(mean->result), (QVariantList{3.0, 4.0, 3.5}));
    EXPECT_EQ(mean->trace, "📍 [Phân tích 3] Temp-SIM1,Nhiệt độ: min=3.0, max=4.0, avg=3.5");
    // The RMS of 3 and 4 is √((9 + 16)/2) = √12.5 ≈ 3.536. The card rounds it to 3.54, while the
    // trace prints formatShortest of the same value.
    auto rms = analyseSeries(kKey, AnalysisKind::rms, two, 1, {0, 1});
    ASSERT_TRUE(rms);
    EXPECT_DOUBLE_EQ(coords(rms->result)[0].toDouble(), std::sqrt(12.5));
    EXPECT_EQ(cardText(AnalysisKind::rms, rms->result), "rms: 3.54");
    EXPECT_EQ(rms->trace,
              "📍 [Phân tích 4] Temp-SIM1,Nhiệt độ: RMS=" + dolab::formatShortest(std::sqrt(12.5)));
}

TEST(SeriesAnalysis, RangesTooSmallOrCursorsOutOfShapeGiveNoResult) {
    const std::vector<double> v{3, 4, 8};
    // One value between the cursors: a mean, but neither an RMS nor a slope.
    auto mean = analyseSeries(kKey, AnalysisKind::trungBinh, v, 1, {0.5, 1.5});
    ASSERT_TRUE(mean);
    // The only sample in range is 4 at 1 s, so min, max and mean are all 4.
    EXPECT_EQ(coords(mean->result), (QVariantList{4.0, 4.0, 4.0}));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::rms, v, 1, {0.5, 1.5}));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::doDoc, v, 1, {0.5, 1.5}));
    // None between them, or the cursors in reverse order.
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::trungBinh, v, 1, {0.2, 0.8}));
    // For the mean, reversed cursors give no result.
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::trungBinh, v, 1, {2, 0}));
    // A two-cursor kind needs exactly two; no kind, no cursor or no sample gives nothing.
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::chenhLech, v, 1, {1}));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::rms, v, 1, {0, 1, 2}));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::none, v, 1, {0, 1}));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::toaDo, v, 1, {}));
    EXPECT_FALSE(analyseSeries(kKey, AnalysisKind::toaDo, {}, 1, {1}));
    // A cursor past the end of a shorter channel reads its last value.
    auto diff = analyseSeries(kKey, AnalysisKind::chenhLech, v, 1, {1, 7});
    ASSERT_TRUE(diff);
    // The data end at 2 s, so the cursor at 7 s reads the last value, 8, while keeping its own
    // time.
    EXPECT_EQ(coords(diff->result), (QVariantList{xy(1, 4), xy(7, 8)}));
    // A gap in the range makes the statistics not-a-number rather than quietly skipping it.
    auto gap = analyseSeries(kKey, AnalysisKind::trungBinh, std::vector<double>{1, std::nan(""), 3},
                             1, {0, 2});
    ASSERT_TRUE(gap);
    EXPECT_EQ(cardText(AnalysisKind::trungBinh, gap->result), "min: NaN  max: NaN  avg: NaN");
}

TEST(AnalysisCards, TextsOfEachKindAndTheirDashForms) {
    // Wraps a coordinates value in an otherwise empty result map.
    auto with = [](QVariant c) { return QVariantMap{{"coordinates", c}}; };
    // A fit map for the slope card: the intercept −0.001 shows as -0.00, with its sign kept.
    const QVariantMap fit{{"slope", 2.0}, {"intercept", -0.001}, {"r2", 0.5}};
    struct Case {
        AnalysisKind kind;
        QVariantMap result;
        QString text;
    } cases[] = {
        // Halves round away from zero from the exact binary value.
        {AnalysisKind::toaDo, with(xy(1.125, 2.0625)), "X: 1.13  Y: 2.063"},
        {AnalysisKind::toaDo, with(QVariantList{xy(0.5, 2), 9}), "X: 0.50  Y: 2.000"},
        {AnalysisKind::toaDo, with(QVariantList{1, 2}), "X: 1.00  Y: 2.000"},
        {AnalysisKind::toaDo, with(QVariantList{"a", 1}), "X: —  Y: —"},
        {AnalysisKind::toaDo, with(QVariantList{1}), "X: —  Y: —"},
        {AnalysisKind::toaDo, with(42), "X: —  Y: —"},
        {AnalysisKind::chenhLech, with(QVariantList{xy(7, 4), xy(2, 1.5)}), "ΔX: 5.00  ΔY: 2.50"},
        {AnalysisKind::chenhLech, with(QVariantList{xy(3, -0.0), xy(3, 0.0)}),
         "ΔX: 0.00  ΔY: 0.00"},
        {AnalysisKind::chenhLech, with(QVariantList{xy(3, 1)}), "ΔX: —  ΔY: —"},
        {AnalysisKind::chenhLech, with(QVariantList{QVariantList{1, "x"}, xy(2, 3)}),
         "ΔX: —  ΔY: —"},
        {AnalysisKind::doDoc, QVariantMap{{"coordinates", QVariantList{1}}, {"fit", fit}},
         "m: 2.00  b: -0.00"},
        {AnalysisKind::doDoc, QVariantMap{{"fit", QVariantMap{{"intercept", 1.0}}}},
         "m: NaN  b: 1.00"},
        {AnalysisKind::doDoc, QVariantMap{{"fit", QVariantMap{{"slope", "2"}, {"intercept", 1.0}}}},
         "m: —  b: —"},
        {AnalysisKind::doDoc, QVariantMap{{"fit", 3.0}}, "m: —  b: —"},
        {AnalysisKind::doDoc, with(QVariantList{1}), "m: —  b: —"},
        {AnalysisKind::trungBinh, with(QVariantList{1, 2.005, 1.5}),
         "min: 1.00  max: 2.00  avg: 1.50"},
        {AnalysisKind::trungBinh, with(QVariantList{1, 2}), "min: —  max: —  avg: —"},
        {AnalysisKind::trungBinh, with(QVariantList{1, 2, true}), "min: —  max: —  avg: —"},
        {AnalysisKind::rms, with(QVariantList{std::sqrt(12.5)}), "rms: 3.54"},
        {AnalysisKind::rms, with(QVariantList{"x"}), "rms: —"},
        {AnalysisKind::rms, QVariantMap{}, "rms —"},
        {AnalysisKind::none, with(QVariantList{1}), ""},
    };
    // X shows two decimals and Y three, so 1.125 and 2.0625 give 1.13 and 2.063. The first
    // coordinate may itself be a pair. Non-numbers, too few entries, a non-list, a slope stored as
    // text, or a boolean among the mean's figures give the kind's dashes. A missing slope reads
    // NaN. 2.005 shows 2.00. An empty map gives "rms —", with no colon.
    for (const Case& c : cases) EXPECT_EQ(cardText(c.kind, c.result), c.text) << qPrintable(c.text);

    // No card without coordinates or with an empty list. Coordinates of the wrong type still get a
    // card, filled with dashes.
    EXPECT_FALSE(hasCard({}));
    EXPECT_FALSE(hasCard(with(QVariantList{})));
    EXPECT_TRUE(hasCard(with(QVariantList{1})));
    EXPECT_TRUE(hasCard(with("odd")));  // shown, with the kind's dashes

    EXPECT_EQ(kindTitle(AnalysisKind::toaDo), "Tọa độ");
    EXPECT_EQ(kindTitle(AnalysisKind::rms), "RMS");
    EXPECT_EQ(kindTitle(AnalysisKind::none), "");
}

TEST(AnalysisCards, FirstLineNamesTheConnectedChannelOrTheKeysSensorPart) {
    auto channel = [](const QString& device, const QString& name) {
        dolab::SodoCambien s;
        s.bluetoothDevice = {"id-" + device, device};
        s.tenCambien = name;
        return s;
    };
    const QList<dolab::SodoCambien> connected{
        channel("Temp-SIM1", "Nhiệt độ"), channel("V&A-SIM1", "Điện áp"),
        channel("V&A-SIM1", "Dòng điện"), channel("Light-SIM1", "Ánh sáng")};
    struct Case {
        QString key;
        QString title;
    } cases[] = {
        {"Temp-SIM1,Nhiệt độ", "Nhiệt độ"},  // live channel key
        {"Temp-SIM1", "Nhiệt độ"},           // stored key, its device connected
        {"Humi-SIM2", "Humi-SIM2"},          // stored key, device gone
        {"V&A-SIM1,Điện áp", "Điện áp"},     // one channel of a combined device
        {"V&A-SIM1", "Dòng điện"},           // its stored key: the last channel wins
        {"Temp-SIM9,Nhiệt độ", "Nhiệt độ"},  // a live key whose device is gone
        {"Dev-1,a,b", "a,b"},                // commas after the first stay
    };
    // A key with a comma shows everything after its first comma, whether or not the device is
    // connected. A bare device name shows a connected channel of that device, the last listed one
    // when there are several, and otherwise the key itself.
    for (const Case& c : cases)
        EXPECT_EQ(cardTitle(c.key, connected), c.title) << qPrintable(c.key);
}

TEST(AnalysisCards, BoxHeightFollowsTheResultsOnWideWindows) {
    // The shares are compared exactly. From 600 px wide the share grows with the number of
    // results. At 599 px it is 0.15 for one result or three.
    EXPECT_EQ(boxHeightShare(1, 1400), 0.16);
    EXPECT_EQ(boxHeightShare(2, 1400), 0.26);
    EXPECT_EQ(boxHeightShare(5, 600), 0.35);
    EXPECT_EQ(boxHeightShare(1, 599), 0.15);
    EXPECT_EQ(boxHeightShare(3, 599), 0.15);
}

TEST(CombinedStream, FirstOnceBothArrivedThenOnEveryArrival) {
    CombinedStream s;
    std::vector<std::pair<AnalysisKind, qsizetype>> seen;
    QObject::connect(&s, &CombinedStream::combined,
                     [&](AnalysisKind k, const Results& r) { seen.emplace_back(k, r.size()); });
    // Two kinds before any results emit nothing. The first results then emit once, with the latest
    // kind, trungBinh. After that each new kind emits with the results held, and each new result
    // set emits with the kind held.
    s.addKind(AnalysisKind::doDoc);
    s.addKind(AnalysisKind::trungBinh);
    EXPECT_TRUE(seen.empty());
    s.addResults({{kKey, {}}});
    s.addKind(AnalysisKind::none);
    s.addResults({});
    EXPECT_EQ(seen,
              (std::vector<std::pair<AnalysisKind, qsizetype>>{
                  {AnalysisKind::trungBinh, 1}, {AnalysisKind::none, 1}, {AnalysisKind::none, 0}}));
}

// What a teacher checks in a spreadsheet: the figures of a simulated run agree with those computed
// from its CSV export (three decimals), the slope within what that rounding allows.
TEST(SeriesAnalysis, AgreesWithTheFiguresOfTheExportedRun) {
    // A run of 19 999 samples is written as CSV and read back. Each analysis must then give the
    // same figures from either copy.
    auto run = std::make_shared<dolab::StoredRun>();
    run->tansolaymau = 50;
    dolab::RunEntry entry{"Temp-SIM1", "°C", {}};
    quint32 seed = 12345;
    for (int i = 0; i < 19999; ++i) {
        seed = seed * 1664525u + 1013904223u;  // fixed noise, the same on every machine
        // The seed's top 24 bits are scaled into [0, 1), centred and scaled again, giving noise in
        // [−0.1, 0.1).
        const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.2;
        // Each sample is 25, plus a drift of 0.003 per sample, a slow sine of amplitude 2, and the
        // noise.
        entry.data.push_back(25 + 0.003 * i + 2 * std::sin(i * 0.01) + noise);
    }
    run->devices.push_back(entry);
    const dolab::csv::ReadResult back = dolab::csv::parseRuns(
        dolab::csv::formatRuns({std::shared_ptr<const dolab::StoredRun>(run)}));
    ASSERT_TRUE(back.error.isEmpty());
    // The values as read back from the CSV, rounded to three decimals there.
    const std::vector<double> exported = back.runs.at(0).devices.at(0).data.toVector();
    const std::vector<double> samples = entry.data.toVector();
    ASSERT_EQ(exported.size(), samples.size());

    const double p = 0.05;
    // Cursors at the times of samples 123 and 15 873.
    const QList<double> cursors{123 * p, 15873 * p};
    auto number = [](const QVariant& v) { return v.toDouble(); };
    // Flattens a result's coordinates, whether points or bare numbers, and adds deltaY when
    // present, so each figure is compared on its own within 0.001.
    auto flat = [&](const QVariantMap& r) {
        std::vector<double> out;
        for (const QVariant& c : coords(r)) {
            if (c.typeId() == QMetaType::QVariantList)
                for (const QVariant& x : c.toList()) out.push_back(number(x));
            else
                out.push_back(number(c));
        }
        if (r.contains("deltaY")) out.push_back(number(r.value("deltaY")));
        return out;
    };
    // The slope is left out here, because its tolerance is derived below.
    for (AnalysisKind k : {AnalysisKind::toaDo, AnalysisKind::chenhLech, AnalysisKind::trungBinh,
                           AnalysisKind::rms}) {
        const auto live = analyseSeries(kKey, k, samples, p, cursors);
        const auto fromCsv = analyseSeries(kKey, k, exported, p, cursors);
        ASSERT_TRUE(live && fromCsv) << int(k);
        const std::vector<double> a = flat(live->result), b = flat(fromCsv->result);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 0.001) << int(k) << " " << i;
    }

    // Each exported value is within 0.0005 of the sample, so the slope, a weighted sum of the
    // values, moves by at most 0.0005 · Σ|t − t̄| / Σ(t − t̄)².
    const IndexRange r = samplesBetween(entry.data.size(), p, cursors[0], cursors[1]);
    double mean = 0, spread = 0, squares = 0;
    // The mean time of the selected samples, each term divided by the count as it is added.
    for (size_t i = r.first; i < r.end; ++i) mean += double(i) * p / double(r.count());
    for (size_t i = r.first; i < r.end; ++i) {
        spread += std::abs(double(i) * p - mean);
        squares += (double(i) * p - mean) * (double(i) * p - mean);
    }
    const auto slope = [&](const std::vector<double>& v) {
        return analyseSeries(kKey, AnalysisKind::doDoc, v, p, cursors)
            ->result.value("fit")
            .toMap()
            .value("slope")
            .toDouble();
    };
    // The bound 0.0005 · spread / squares is the most the slope can move when each value moves by
    // 0.0005.
    EXPECT_NEAR(slope(samples), slope(exported), 0.0005 * spread / squares);
    // A drift of 0.003 per sample at 0.05 s per sample is 0.06 per second. The test allows 0.01
    // for the sine and the noise.
    EXPECT_NEAR(slope(samples), 0.003 / p, 0.01);  // and it finds the drift
}
