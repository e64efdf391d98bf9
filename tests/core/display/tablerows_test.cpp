// SPDX-License-Identifier: GPL-3.0-or-later

#include "display/tablerows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "display/tableselection.h"

using namespace dolab;

namespace {

std::vector<double> ramp(size_t n, double start = 0) {
    std::vector<double> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

void append(TableRows& t, const QString& key, const std::vector<double>& v) {
    t.append(t.columnIndex(key), v.data(), v.size());
}

QStringList timeTexts(const TableRows& t) {
    QStringList out;
    for (size_t r = 0; r < t.rowCount(); ++r) out << t.timeText(r);
    return out;
}

}  // namespace

TEST(TableRows, RowsFollowTheLongestColumnAndShorterColumnsShowEmptyCells) {
    TableRows t;
    t.addColumn("A,Nhiệt độ");
    t.addColumn("B,Độ ẩm");
    t.addColumn("A,Nhiệt độ");  // already there: keeps its column
    ASSERT_EQ(t.columnCount(), 2);

    append(t, "A,Nhiệt độ", ramp(10, 20.0));
    EXPECT_EQ(t.extendRows(100), 10u);
    append(t, "B,Độ ẩm", ramp(25));
    EXPECT_EQ(t.extendRows(100), 15u);
    EXPECT_EQ(t.extendRows(100), 0u);  // nothing new: no rows

    ASSERT_EQ(t.rowCount(), 25u);
    EXPECT_EQ(t.cellText(0, 0), "20.000");
    EXPECT_EQ(t.cellText(0, 9), "29.000");
    for (size_t r = 10; r < 25; ++r) EXPECT_EQ(t.cellText(0, r), "") << r;
    EXPECT_EQ(t.cellText(1, 24), "24.000");
    EXPECT_EQ(t.timeText(0), "0.0");
    EXPECT_EQ(t.timeText(24), "2.4");
}

TEST(TableRows, CellsShowThreeDecimalsRoundedHalfAwayFromZero) {
    TableRows t;
    t.addColumn("k");
    const std::vector<double> v{0.0625,
                                -0.0625,
                                2.0005,
                                1e-4,
                                -1e-4,
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::infinity()};
    append(t, "k", v);
    t.extendRows(100);
    const QStringList want{"0.063", "-0.063", "2.001", "0.000", "-0.000", "NaN", "-Infinity"};
    for (int r = 0; r < want.size(); ++r) EXPECT_EQ(t.cellText(0, size_t(r)), want[r]) << r;
}

// Row i reads i × period / 1000 in shortest form, with the period in force when the row was added.
TEST(TableRows, TimeTextsKeepThePeriodUnderWhichTheirRowsWereAdded) {
    TableRows t;
    t.addColumn("k");
    append(t, "k", ramp(4));
    t.extendRows(100);  // rows 0–3 at 10 Hz
    append(t, "k", ramp(2));
    t.extendRows(1);  // rows 4–5 at 1 kHz
    append(t, "k", ramp(2));
    t.extendRows(1);
    append(t, "k", ramp(1));
    t.extendRows(3);  // row 8 at 333 Hz
    EXPECT_EQ(timeTexts(t), QStringList({"0.0", "0.1", "0.2", "0.3", "0.004", "0.005", "0.006",
                                         "0.007", "0.024"}));

    // An hour at 1 kHz: whole milliseconds, never a binary leftover such as 0.30000000000000004.
    EXPECT_EQ(t.timeAt(3), 0.3);
    TableRows hour;
    hour.addColumn("k");
    append(hour, "k", ramp(3'600'000));
    hour.extendRows(1);
    EXPECT_EQ(hour.timeText(3'599'999), "3599.999");
    EXPECT_EQ(hour.timeText(1'000), "1.0");
}

TEST(TableRows, ClearingEmptiesEveryColumnAndTheTimeColumnAndStartsTheTimesAgain) {
    TableRows t;
    t.addColumn("a");
    t.addColumn("b");
    append(t, "a", ramp(5));
    t.extendRows(100);
    t.clearRows();
    EXPECT_EQ(t.rowCount(), 0u);
    EXPECT_EQ(t.columnCount(), 2);
    EXPECT_EQ(t.columnSize(0), 0u);
    append(t, "b", ramp(3));
    t.extendRows(500);
    EXPECT_EQ(timeTexts(t), QStringList({"0.0", "0.5", "1.0"}));
}

TEST(TableRows, RemovingAColumnKeepsTheRows) {
    TableRows t;
    t.addColumn("a");
    t.addColumn("b");
    append(t, "a", ramp(25));
    append(t, "b", ramp(10));
    t.extendRows(100);
    t.removeColumn("a");
    EXPECT_EQ(t.columnCount(), 1);
    EXPECT_EQ(t.columnKey(0), "b");
    EXPECT_EQ(t.rowCount(), 25u);
    EXPECT_EQ(t.extendRows(100), 0u);
    EXPECT_EQ(t.cellText(0, 24), "");
    t.removeColumn("unknown");
    EXPECT_EQ(t.columnCount(), 1);
}

// A stored run's samples are shown without a copy; appending to such a column copies them first
// and leaves the stored run as it was.
TEST(TableRows, SharedColumnsCopyOnlyWhenAppendedTo) {
    const std::vector<double> samples = ramp(70'000, 1.0);
    auto stored = std::make_shared<const SampleSeries>(samples);
    TableRows t;
    t.addColumn("a");
    t.setColumnShared("Temp-01", stored);  // added at the end
    ASSERT_EQ(t.columnIndex("Temp-01"), 1);
    EXPECT_EQ(t.columnSize(1), 70'000u);
    EXPECT_EQ(stored.use_count(), 2);

    const double more[] = {-1.0, -2.0};
    t.append(1, more, 2);
    EXPECT_EQ(stored.use_count(), 1);
    EXPECT_EQ(stored->size(), 70'000u);
    ASSERT_EQ(t.columnSize(1), 70'002u);
    // Across the storage's blocks the samples stay in order.
    for (size_t i : {size_t(0), SampleSeries::kChunkSize - 1, SampleSeries::kChunkSize,
                     2 * SampleSeries::kChunkSize + 7, size_t(69'999)})
        EXPECT_EQ(t.value(1, i), double(i) + 1.0) << i;
    EXPECT_EQ(t.value(1, 70'001), -2.0);

    t.clearRows();
    EXPECT_EQ(t.columnSize(1), 0u);
}

TEST(TableSelection, PicksAtMostTwoCellsPerColumnAndPostsTheirRowsAndValues) {
    struct Pick {
        const char* key;
        size_t row;
        const char* text;
        bool posts;
        std::vector<size_t> rowsOfA;  // column A's picks afterwards, in pick order
    };
    const Pick picks[] = {
        {"A", 2, "1.500", false, {2}},
        {"B", 0, "NaN", false, {2}},
        {"A", 7, "-3.250", true, {2, 7}},
        {"A", 20, "", false, {2, 7}},     // an empty cell past the column's end picks nothing
        {"A", 9, "4.000", true, {7, 9}},  // a third pick drops the first picked
        {"A", 9, "4.100", false, {9}},    // row 9 again: row 7 (first) drops, row 9 keeps its place
        {"A", 2, "1.500", true, {9, 2}},
    };
    TableSelection s;
    for (const Pick& p : picks) {
        EXPECT_EQ(s.pick(p.key, p.row, p.text), p.posts) << p.key << " " << p.row;
        std::vector<size_t> rows;
        for (const TableSelection::Cell& c : s.cells("A")) rows.push_back(c.row);
        EXPECT_EQ(rows, p.rowsOfA) << p.key << " " << p.row;
    }
    EXPECT_EQ(s.cells("A")[0].text, "4.100");
    ASSERT_EQ(s.results().size(), 1u);
    EXPECT_EQ(s.results()[0], (TableResult{"A", {QPointF(9, 4.1), QPointF(2, 1.5)}}));
    const QVariantList coordinates{QVariantList{9.0, 4.1}, QVariantList{2.0, 1.5}};
    EXPECT_EQ(toAnalysisResults(s.results()),
              (analysis::Results{{"A", QVariantMap{{"coordinates", coordinates}}}}));

    EXPECT_TRUE(s.pick("B", 4, "2.000"));
    ASSERT_EQ(s.results().size(), 2u);
    EXPECT_EQ(s.results()[1].key, "B");
    EXPECT_TRUE(std::isnan(s.results()[1].coordinates[0].y()));
    EXPECT_TRUE(s.isSelected("B", 0));
    EXPECT_FALSE(s.isSelected("B", 1));
    EXPECT_FALSE(s.isSelected("C", 0));

    s.clear();
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(s.results().empty());
    EXPECT_TRUE(s.cells("A").empty());
}

// A live run's channel is shown from the run's own data while its stretches follow one another,
// also after the run gains entries; a stretch that does not follow is added after what is shown.
TEST(TableRows, LiveStretchesAreReadFromTheRun) {
    auto run = std::make_shared<RunData>();
    const int temp = run->entryIndex("Temp-01", "°C");
    TableRows t;
    t.addColumn("Temp-01,Nhiệt độ");
    run->append(temp, std::vector<double>{1, 2});
    t.append(0, SampleRange(run, temp, 0, 2));
    for (int i = 0; i < 10; ++i) run->entryIndex(QString("Other-%1").arg(i), "V");
    run->append(temp, std::vector<double>{3});
    t.append(0, SampleRange(run, temp, 2, 3));
    ASSERT_EQ(t.columnSize(0), 3u);
    EXPECT_EQ(t.value(0, 2), 3.0);
    EXPECT_EQ(t.extendRows(100), 3u);
    EXPECT_EQ(t.cellText(0, 1), "2.000");

    run->append(temp, std::vector<double>{4, 5});
    t.append(0, SampleRange(run, temp, 4, 5));  // skips sample 4
    ASSERT_EQ(t.columnSize(0), 4u);
    EXPECT_EQ(t.value(0, 3), 5.0);
    t.clearRows();
    EXPECT_EQ(t.columnSize(0), 0u);
}
