// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runxlsx.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <limits>

#include "support/xlsxfile.h"
#include "util/numberformat.h"

using namespace dolab;
using namespace dolab::test;

namespace {

using RunPtr = std::shared_ptr<const StoredRun>;

// Builds a shared, read-only StoredRun; the arguments come as time, period, devices, while the
// aggregate takes devices, period, time. Here run(4, 100, …) is the run titled "Chạy 4" with a
// period of 100, shown as 0.1Hz.
RunPtr run(int time, int period, std::vector<RunEntry> devices) {
    return std::make_shared<const StoredRun>(StoredRun{std::move(devices), period, time});
}

const double kInf = std::numeric_limits<double>::infinity();

// snprintf follows the C locale in force, so its output shows which decimal separator the C
// library writes: 1.5 gives "1,5" under a decimal-comma locale and "1.5" otherwise.
std::string cFormatted(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// A missing zip member records a failure naming it and yields an empty array, so later checks fail
// instead of crashing.
QByteArray member(const QString& path, const char* name) {
    const std::optional<QByteArray> bytes = zipMember(path, name);
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or(QByteArray());
}

}  // namespace

// In the comma-locale run the C library writes "1,5": the workbook must still hold "1.5".
TEST(RunXlsx, WritesNumericCellsInTheCsvLayoutWhateverTheLocale) {
    // The comma check runs only when the variable is set and non-empty; it first confirms that the
    // locale really writes commas, or the test would prove nothing.
    const bool commaRun = !qEnvironmentVariableIsEmpty("DOLAB_EXPECT_DECIMAL_COMMA");
    if (commaRun) {
        ASSERT_EQ(cFormatted(1.5), "1,5") << "the comma locale is not in force";
    }

    std::vector<double> samples = samplesNeedingEveryDigit();
    // The non-finite values go after the digit samples, so their rows come last and must be text
    // cells.
    samples.insert(samples.end(), {std::nan(""), kInf, -kInf});
    const QString longHeader = QStringLiteral("Nhiệt độ môi trường trong nhà kính");
    // The runs sit side by side: the first takes columns A–C (time and two devices) and the second
    // takes D–E, so its title lands in D1 and B1 stays empty.
    const std::vector<RunPtr> runs{
        run(4, 100, {{"A", "V", samples}, {longHeader, "°C", {0.1}}}),
        run(5, 1000, {{"R&D <\"1\">", "", {25.0}}}),  // markup characters in a name
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("runs.xlsx");
    // No rows-per-sheet argument is given, so the default applies and everything fits on one
    // sheet.
    const xlsx::WriteResult result = xlsx::writeRunsFile(runs, path);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.sheets, 1);
    // Writing must leave the thread's locale as it found it.
    EXPECT_EQ(cFormatted(1.5), commaRun ? "1,5" : "1.5");  // the thread's locale is back

    const QByteArray xml = member(path, "xl/worksheets/sheet1.xml");
    const QMap<QString, XmlCell> cells = sheetCells(xml);
    auto text = [&](const char* ref) { return cells.value(ref).text; };
    EXPECT_EQ(text("A1"), "Chạy 4 (0.1Hz)");
    EXPECT_EQ(text("D1"), "Chạy 5 (1.0Hz)");
    EXPECT_FALSE(cells.contains("B1"));
    EXPECT_EQ(text("A2"), "Thời gian");
    EXPECT_EQ(text("B2"), "A (V)");
    EXPECT_EQ(text("C2"), longHeader + " (°C)");
    EXPECT_EQ(text("D2"), "Thời gian");
    EXPECT_EQ(text("E2"), "R&D <\"1\"> ()");

    // Two header rows push sample i to row 3+i. Time is i × period / 1000, so i = 2 reads 0.2 in A
    // for period 100 and 2 in D for period 1000.
    for (size_t i = 0; i < samples.size(); ++i) {
        const QString row = QString::number(3 + i);
        const XmlCell time = cells.value("A" + row);
        EXPECT_EQ(time.type, "") << i;
        EXPECT_EQ(parseNumber(QStringView(time.text)), double(i) * 100 / 1000) << i;
        EXPECT_EQ(parseNumber(QStringView(cells.value("D" + row).text)), double(i)) << i;

        const XmlCell cell = cells.value("B" + row);
        const double v = samples[i];
        // A finite sample is a plain numeric cell without a type attribute and must match the
        // value to 15 significant digits.
        if (std::isfinite(v)) {
            EXPECT_EQ(cell.type, "") << i;
            // Read strictly: a decimal comma would not read at all.
            const std::optional<double> read = parseNumber(QStringView(cell.text));
            ASSERT_TRUE(read) << i << ": " << cell.text.toStdString();
            EXPECT_TRUE(equalTo15Digits(*read, v)) << i << ": " << cell.text.toStdString()
                                                   << " for " << formatShortest(v).toStdString();
        } else {
            // NaN and the infinities cannot be numeric cells, so they become inline strings
            // spelled "NaN", "Infinity" and "-Infinity".
            EXPECT_EQ(cell.type, "inlineStr") << i;
            EXPECT_EQ(cell.text, std::isnan(v) ? "NaN" : v > 0 ? "Infinity" : "-Infinity") << i;
        }
        // The second device of run 4 and the single device of run 5 each have one sample, so their
        // columns end at row 3.
        if (i > 0) {
            EXPECT_FALSE(cells.contains("C" + row)) << i;  // past the device's last sample
            EXPECT_FALSE(cells.contains("E" + row)) << i;
        }
    }
    EXPECT_EQ(parseNumber(QStringView(text("C3"))), 0.1);
    EXPECT_EQ(parseNumber(QStringView(text("E3"))), 25.0);

    // The two header rows are frozen; the long header's column is as wide as its text.
    EXPECT_TRUE(xml.contains("ySplit=\"2\"") && xml.contains("state=\"frozen\""))
        << xml.left(800).toStdString();
    // Column 3 (C) holds the long header, so its width must be at least the header's length plus
    // 5.
    const QRegularExpression width(QStringLiteral("<col min=\"3\" max=\"3\" width=\"([0-9.]+)\""));
    const QRegularExpressionMatch m = width.match(QString::fromUtf8(xml));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_GE(m.captured(1).toDouble(), double(longHeader.size() + 5));
}

// Sheets of five rows (three samples): every sheet starts with the header rows, the time columns
// run on, and a device's cells end where its samples do.
TEST(RunXlsx, ContinuesOnFurtherSheetsWithTheHeaderRows) {
    // Each case pairs a sample count for device A with the sheet names expected for it.
    const struct {
        size_t samples;
        QStringList sheets;
    } cases[] = {
        {0, {"Dữ liệu"}},
        {3, {"Dữ liệu"}},
        {4, {"Dữ liệu", "Dữ liệu (2)"}},
        {7, {"Dữ liệu", "Dữ liệu (2)", "Dữ liệu (3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        std::vector<double> data(c.samples);
        for (size_t i = 0; i < data.size(); ++i) data[i] = double(i) + 0.25;
        QTemporaryDir dir;
        const QString path = dir.filePath("long.xlsx");
        // The last argument caps a sheet at 5 rows; two are header rows, which leaves three data
        // rows per sheet. Run 2 has a period of 20, shown as 0.02Hz.
        const xlsx::WriteResult result = xlsx::writeRunsFile(
            {run(1, 100, {{"A", "V", data}}), run(2, 20, {{"B", "", {9.5, 8.5}}})}, path, 5);
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.sheets, int(c.sheets.size()));
        EXPECT_EQ(sheetNames(member(path, "xl/workbook.xml")), c.sheets);

        const QByteArray last =
            member(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(c.sheets.size()).toUtf8());
        const QMap<QString, XmlCell> cells = sheetCells(last);
        EXPECT_EQ(cells.value("A1").text, "Chạy 1 (0.1Hz)");
        EXPECT_EQ(cells.value("C1").text, "Chạy 2 (0.02Hz)");
        EXPECT_EQ(cells.value("B2").text, "A (V)");
        EXPECT_EQ(cells.value("D2").text, "B ()");
        // Index of the first sample on the last sheet. For 7 samples there are 3 sheets, so the
        // count starts at 6, and index 6 lands in row 3.
        const size_t first = (c.sheets.size() - 1) * 3;
        // Device B's two samples keep at least two rows even when A has none.
        const size_t rows = std::max<size_t>(c.samples, 2);  // B has two samples
        for (size_t i = first; i < rows; ++i) {
            const QString row = QString::number(3 + i - first);
            // The time columns keep running from sheet to sheet: A is i × 100 / 1000 = i / 10, and
            // C is i × 20 / 1000 = i / 50.
            EXPECT_EQ(parseNumber(QStringView(cells.value("A" + row).text)), double(i) / 10) << i;
            EXPECT_EQ(parseNumber(QStringView(cells.value("C" + row).text)), double(i) / 50) << i;
            if (i < c.samples)
                EXPECT_EQ(parseNumber(QStringView(cells.value("B" + row).text)), double(i) + 0.25)
                    << i;
            else
                EXPECT_FALSE(cells.contains("B" + row)) << i;
            // B's two samples sit only in the rows for i = 0 and 1, and those rows are always on
            // the first sheet.
            EXPECT_EQ(cells.contains("D" + row), i < 2) << i;
        }
        // No time cell follows the last row that has data.
        EXPECT_FALSE(cells.contains(QStringLiteral("A%1").arg(3 + rows - first)));
    }
}

TEST(RunXlsx, AChannelLongerThanASheetGivesTwoSheets) {
    // A sheet holds 1 048 576 rows. After two header rows, 1 048 574 samples fit, so 1 048 577
    // samples leave three for a second sheet.
    std::vector<double> data(1'048'577);
    for (size_t i = 0; i < data.size(); ++i) data[i] = double(i) + 0.5;
    QTemporaryDir dir;
    const QString path = dir.filePath("long.xlsx");
    const xlsx::WriteResult result = xlsx::writeRunsFile({run(3, 1, {{"A", "V", data}})}, path);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.sheets, 2);
    EXPECT_EQ(sheetNames(member(path, "xl/workbook.xml")), (QStringList{"Dữ liệu", "Dữ liệu (2)"}));

    // The first sheet is full (1 048 574 samples under the header rows); three are left.
    const QMap<QString, XmlCell> cells = sheetCells(member(path, "xl/worksheets/sheet2.xml"));
    // One title cell and two column headers, plus a time cell and a value cell for each of the
    // three remaining samples.
    EXPECT_EQ(cells.size(), 2 + 1 + 3 * 2);
    EXPECT_EQ(cells.value("A1").text, "Chạy 3 (0.001Hz)");
    EXPECT_EQ(cells.value("B2").text, "A (V)");
    // Sample 1 048 574 with a period of 1 is at 1048.574 in the time column.
    EXPECT_EQ(parseNumber(QStringView(cells.value("A3").text)), 1048.574);
    EXPECT_EQ(parseNumber(QStringView(cells.value("B3").text)), 1048574.5);
    EXPECT_EQ(parseNumber(QStringView(cells.value("B5").text)), 1048576.5);
}

TEST(RunXlsx, ReplacesTheFileWholeOrNotAtAll) {
    QTemporaryDir dir;
    // The subfolder does not exist yet, so the writer must create it.
    const QString path = dir.filePath("Tài liệu/runs.xlsx");  // the folder is created
    ASSERT_TRUE(xlsx::writeRunsFile({run(1, 100, {{"A", "V", {1.0}}})}, path).error.isEmpty());
    // A second write to the same path must replace the first; B2 then names the second run's
    // device.
    ASSERT_TRUE(xlsx::writeRunsFile({run(2, 100, {{"B", "V", {2.0}}})}, path).error.isEmpty());
    EXPECT_EQ(sheetCells(member(path, "xl/worksheets/sheet1.xml")).value("B2").text, "B (V)");
    // Hidden files are listed too, so a dot-named leftover would also fail this check.
    EXPECT_EQ(QDir(dir.filePath("Tài liệu")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"runs.xlsx"});  // no temporary file left

    // A plain file named "plain" makes "plain/inside" impossible to create, so the write must
    // report an error and zero sheets.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const xlsx::WriteResult failed =
        xlsx::writeRunsFile({run(1, 100, {})}, dir.filePath("plain/inside/x.xlsx"));
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_EQ(failed.sheets, 0);
}
