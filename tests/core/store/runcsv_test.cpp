// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runcsv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store/historytexts.h"

using namespace dolab;
using namespace dolab::csv;

namespace {

using RunPtr = std::shared_ptr<const StoredRun>;

// Builds a shared, immutable run for the writer; StoredRun is filled in as devices, period in ms,
// then run number, the same order the later StoredRun literals use.
RunPtr run(int time, int period, std::vector<RunEntry> devices) {
    return std::make_shared<const StoredRun>(StoredRun{std::move(devices), period, time});
}

// Reads the whole text back with the CSV reader, copying each row's cells out of their string
// views before the next call to next() reuses the vector.
std::vector<std::vector<std::string>> rowsOf(std::string_view text, char separator = ',') {
    Reader reader(text, separator);
    std::vector<std::string_view> cells;
    std::vector<std::vector<std::string>> rows;
    while (reader.next(cells)) rows.emplace_back(cells.begin(), cells.end());
    return rows;
}

const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(RunCsv, WritesRunsSideBySideWithLabelsHeadersAndThreeDecimals) {
    const std::vector<RunPtr> runs{
        run(4, 100, {{"A", "V", {1.25, 1.3, 1.35}}, {"B", "A", {0.1, 0.12}}}),
        run(5, 1000, {{"C", "°C", {25.0}}}),
    };
    EXPECT_EQ(formatRuns(runs),
              "Chạy 4 (0.1Hz),,,Chạy 5 (1.0Hz),\r\n"
              "Thời gian,A (V),B (A),Thời gian,C (°C)\r\n"
              "0.000,1.250,0.100,0.000,25.000\r\n"
              "0.100,1.300,0.120,1.000,\r\n"
              "0.200,1.350,,2.000,");
}

TEST(RunCsv, WritesEdgeCases) {
    const struct {
        const char* what;
        std::vector<RunPtr> runs;
        std::string text;
    } cases[] = {
        {"no runs: two empty rows", {}, "\r\n"},
        {"a run without devices: one column", {run(1, 100, {})}, "Chạy 1 (0.1Hz)\r\nThời gian"},
        {"1 kHz, a missing period as 1 s",
         {run(2, 1, {{"T", "", {0.0625, -0.0625}}}), run(3, 0, {})},
         "Chạy 2 (0.001Hz),,Chạy 3 (1.0Hz)\r\nThời gian,T (),Thời gian\r\n"
         "0.000,0.063,0.000\r\n0.001,-0.063,1.000"},
        {"quoted keys, non-finite samples",
         {run(7, 20, {{"Dual-01,Điện áp", "V", {std::nan(""), kInf, -kInf}}, {"Q\"x", "", {}}})},
         "Chạy 7 (0.02Hz),,\r\nThời gian,\"Dual-01,Điện áp (V)\",\"Q\"\"x ()\"\r\n"
         "0.000,NaN,\r\n0.020,Infinity,\r\n0.040,-Infinity,"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatRuns(c.runs), c.text) << c.what;
}

// A row end at the very end of the text adds no row, so "\r\n" is one row holding one empty cell
// and the empty text has no rows at all.
TEST(RunCsv, ReaderSplitsQuotedCellsAndEveryKindOfRowEnd) {
    using Rows = std::vector<std::vector<std::string>>;
    const struct {
        const char* text;
        char separator;
        Rows rows;
    } cases[] = {
        {"", ',', {}},
        {"a,b\r\nc", ',', {{"a", "b"}, {"c"}}},
        {"a,b\nc\rd\r\n", ',', {{"a", "b"}, {"c"}, {"d"}}},  // LF, lone CR; a last row end
        {"\r\n", ',', {{""}}},
        {"\"x,y\",\"say \"\"hi\"\"\",\"line\r\nbreak\"",
         ',',
         {{"x,y", "say \"hi\"", "line\r\nbreak"}}},
        {"a;\"1,5\";2,5", ';', {{"a", "1,5", "2,5"}}},
        {"ab\"c,\"d\"e,\"open", ',', {{"ab\"c", "de", "open"}}},  // malformed quoting, tolerated
        {",,\r\n,", ',', {{"", "", ""}, {"", ""}}},
    };
    // Cells are compared as copied strings because the reader's views point into the text it was
    // given.
    for (const auto& c : cases) EXPECT_EQ(rowsOf(c.text, c.separator), c.rows) << c.text;
}

// Everything the writer puts out comes back: runs, numbers at three decimals, units, keys that
// need quoting, not-a-number and the infinities, periods down to 1 ms.
TEST(RunCsv, ExportThenImportGivesTheSameRuns) {
    // 1.23449 is written as 1.234 and -0.0004 as "-0.000", which must read back as a negative
    // zero. The run with no devices must keep its period and number.
    const std::vector<RunPtr> runs{
        run(3, 1,
            {{"Dual-01,Điện áp", "V", {1.23449, std::nan(""), kInf, -kInf, -0.0004}},
             {"Dual-01,Dòng điện", "A", {0.5}}}),
        run(9, 200, {}),
        run(12, 1000, {{"Temp-02", "", {25.0, 26.5}}}),
    };
    // parseRuns returns StoredRun values, not pointers, so the runs are compared field by field
    // against StoredRun literals.
    const ReadResult back = parseRuns(formatRuns(runs));
    ASSERT_TRUE(back.error.isEmpty()) << back.error.toStdString();
    ASSERT_EQ(back.runs.size(), 3u);
    EXPECT_EQ(back.runs[0].tansolaymau, 1);
    EXPECT_EQ(back.runs[0].time, 3);
    ASSERT_EQ(back.runs[0].devices.size(), 2u);
    const RunEntry& volts = back.runs[0].devices[0];
    EXPECT_EQ(volts.name, "Dual-01,Điện áp");
    EXPECT_EQ(volts.donVi, "V");
    ASSERT_EQ(volts.data.size(), 5u);
    EXPECT_EQ(volts.data[0], 1.234);
    EXPECT_TRUE(std::isnan(volts.data[1]));
    EXPECT_EQ(volts.data[2], kInf);
    EXPECT_EQ(volts.data[3], -kInf);
    EXPECT_EQ(volts.data[4], 0.0);
    EXPECT_TRUE(std::signbit(volts.data[4]));  // "-0.000"
    EXPECT_EQ(back.runs[0].devices[1], (RunEntry{"Dual-01,Dòng điện", "A", {0.5}}));
    EXPECT_EQ(back.runs[1], (StoredRun{{}, 200, 9}));
    EXPECT_EQ(back.runs[2], (StoredRun{{{"Temp-02", "", {25.0, 26.5}}}, 1000, 12}));
}

// Each case should read without error. A period below 1 ms, or one that is no number, falls back
// to 1000 ms, and 0.0125 s rounds to 13 ms. A label without a run number gives run 1. A text cell
// reads as 0, while blank cells add no sample. With a repeated header, the entry keeps its first
// position but takes the last unit and value: A (mV) with 4.
TEST(RunCsv, ReadsWhatSpreadsheetsAndHandsMakeOfTheFile) {
    const struct {
        const char* what;
        std::string text;
        std::vector<StoredRun> runs;
    } cases[] = {
        {"';' between cells, decimal commas",
         "Chạy 2 (0.1Hz);;\r\nThời gian;A (V);B\r\n0,000;1,250;3\r\n0,100;-2,5e1;\r\n",
         {{{{"A", "V", {1.25, -25.0}}, {"B", "", {3.0}}}, 100, 2}}},
        {"LF rows, a byte-order mark, ',' as saved by a spreadsheet",
         "\xEF\xBB\xBF"
         "Chạy 1 (0.5Hz),\nThời gian,T (°C)\n0.000,20.5\n0.500,21\n",
         {{{{"T", "°C", {20.5, 21.0}}}, 500, 1}}},
        {"lone CR rows",
         "Chạy 6 (0.25Hz),\rThời gian,X (m)\r0,1\r",
         {{{{"X", "m", {1.0}}}, 250, 6}}},
        {"labels without period or run number; headers without parentheses",
         "Lần đo,,x\r\nThời gian,Light-1,Thời gian đo\r\n0,5,0\r\n",
         {{{{"Light-1", "", {5.0}}}, 1000, 1}, {{}, 1000, 1}}},
        {"a period of 0 s or below 1 ms reads as 1 s",
         "Chạy 1 (0Hz),Chạy 2 (0.0004Hz)\r\nThời gian,Thời gian",
         {{{}, 1000, 1}, {{}, 1000, 2}}},
        {"a period that is no number reads as 1 s; the nearest ms",
         "Chạy 3 (.Hz),Chạy 4 (0.0125Hz)\r\nThời gian,Thời gian",
         {{{}, 1000, 3}, {{}, 13, 4}}},
        {"blank headers and blank cells skipped, text as 0, short rows",
         "Chạy 1 (0.1Hz),,,\r\nThời gian,  ,A (V),\r\n0,9,abc\r\n0.1,9,\r\n0.2\r\n0.3,9, 4 \r\n",
         {{{{"A", "V", {0.0, 4.0}}}, 100, 1}}},
        {"a repeated header reads its first column; a later same name replaces the entry in place",
         "Chạy 1 (0.1Hz),,,,\r\nThời gian,A (V),B,A (V),A (mV)\r\n0,1,2,3,4\r\n",
         {{{{"A", "mV", {4.0}}, {"B", "", {2.0}}}, 100, 1}}},
        {"nested parentheses: the last pair is the unit",
         "x,\r\nThời gian,Dev (1) (kPa)\r\n0,1\r\n",
         {{{{"Dev (1)", "kPa", {1.0}}}, 1000, 1}}},
        {"cells trimmed of the same white space as headers: a no-break space alone is blank",
         "Chạy 1 (0.1Hz),,\r\nThời gian,A (V),\xC2\xA0"
         "B\xE2\x80\x83\r\n"
         "0,\xC2\xA0,\xC2\xA0\r\n0.1,\xC2\xA0 7.5\xE2\x80\x83,\xE2\x80\x83\xC2\xA0-2\xC2\xA0\r\n",
         {{{{"A", "V", {7.5}}, {"B", "", {-2.0}}}, 100, 1}}},
        {"no run: no start column", "a,b\r\nc,d\r\n1,2", {}},
        {"one row: no runs", "Thời gian", {}},
        {"the empty export", "\r\n", {}},
    };
    for (const auto& c : cases) {
        const ReadResult r = parseRuns(c.text);
        EXPECT_TRUE(r.error.isEmpty()) << c.what;
        EXPECT_EQ(r.runs, c.runs) << c.what;
    }
}

// The bytes after the second header cell make the text unreadable, and parseRuns must report this.
TEST(RunCsv, TextThatCannotBeReadIsAnError) {
    // A "Thời gian" column whose label cell above is missing (the label row has one cell only) is
    // an error, and no runs are returned, not even the first one.
    EXPECT_FALSE(parseRuns("Chạy 1 (0.1Hz)\r\nThời gian,T\xFF\xFE\r\n").error.isEmpty());
    // A run start without a label cell above it.
    const ReadResult noLabel = parseRuns("Chạy 1 (0.1Hz)\r\nThời gian,A,Thời gian\r\n0,1,0");
    EXPECT_FALSE(noLabel.error.isEmpty());
    EXPECT_TRUE(noLabel.runs.empty());
}

// Only the last parenthesised pair counts, and only when it closes the header. "Bad) (" and "x)(y"
// keep the whole text as the name, while "(u)" gives an empty name.
TEST(RunCsv, SplitsHeadersAtTheirLastParentheses) {
    const struct {
        const char* header;
        const char* name;
        const char* unit;
    } cases[] = {
        {" Temp-01 (°C) ", "Temp-01", "°C"},
        {"NoUnit", "NoUnit", ""},
        {"A ()", "A", ""},
        {"Bad) (", "Bad) (", ""},
        {"x)(y", "x)(y", ""},
        {"(u)", "", "u"},
    };
    for (const auto& c : cases) {
        const auto [name, unit] = splitHeader(QString::fromUtf8(c.header));
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.header;
        EXPECT_EQ(unit, QString::fromUtf8(c.unit)) << c.header;
    }
}

// The frequency is 1000 divided by the period in ms, with the fraction dropped: 3 ms gives 333 Hz,
// and 3000 ms gives 0 Hz. A period of 0 shows as "?".
TEST(HistoryTexts, RowsPathsAndFileNames) {
    const struct {
        int period, time;
        const char* text;
    } rows[] = {{100, 1, "Lần 1 - 10 Hz"}, {1000, 2, "Lần 2 - 1 Hz"}, {3, 7, "Lần 7 - 333 Hz"},
                {1, 3, "Lần 3 - 1000 Hz"}, {0, 4, "Lần 4 - ? Hz"},    {3000, 5, "Lần 5 - 0 Hz"}};
    for (const auto& r : rows)
        EXPECT_EQ(history::rowText(StoredRun{{}, r.period, r.time}), QString::fromUtf8(r.text));
    // A cut-off run gets the "(chưa kết thúc)" suffix after its frequency.
    StoredRun cutOff{{}, 100, 3};
    cutOff.unfinished = true;
    EXPECT_EQ(history::rowText(cutOff), "Lần 3 - 10 Hz (chưa kết thúc)");

    // Only the last two path components are kept; a bare name or a name directly under the root is
    // shown unchanged.
    EXPECT_EQ(history::savedPathLabel("/home/an/Documents/lab.csv"), "Documents/lab.csv");
    EXPECT_EQ(history::savedPathLabel("lab.csv"), "lab.csv");
    EXPECT_EQ(history::savedPathLabel("/lab.csv"), "/lab.csv");

    // A name may contain dots as long as it is not "." or "..". Path separators, a drive colon,
    // wildcard, quote, angle-bracket and pipe characters, and control characters such as a tab are
    // all refused.
    for (const char* ok : {"Bài 1", "lab.v2", "Nhiệt độ – lớp 8A", "..x"})
        EXPECT_TRUE(history::isValidFileName(QString::fromUtf8(ok))) << ok;
    for (const char* bad :
         {"", ".", "..", "a/b", "a\\b", "c:", "x*", "y?", "\"q\"", "<", ">", "p|q", "tab\there"})
        EXPECT_FALSE(history::isValidFileName(QString::fromUtf8(bad))) << bad;
}
