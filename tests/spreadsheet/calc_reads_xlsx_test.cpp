// SPDX-License-Identifier: GPL-3.0-or-later

// The exported workbook as a spreadsheet set to Vietnamese reads it: LibreOffice Calc, headless
// under vi_VN.UTF-8 (a decimal comma, "." grouping thousands), converts it to CSV, and every
// number it writes back, read with that decimal comma, is the sample to 15 significant digits.
// Calc runs with its own home and profile folders and within a time bound.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

#include "store/runcsv.h"
#include "store/runxlsx.h"
#include "support/xlsxfile.h"
#include "util/numberformat.h"

using namespace dolab;

namespace {

constexpr int kCalcSeconds = 180;
const char* const kLocale = "vi_VN.UTF-8";

/// A cell of Calc's CSV as a number: its decimal comma made a point; null when it is no number.
std::optional<double> commaNumber(std::string_view cell) {
    std::string text(cell);
    std::replace(text.begin(), text.end(), ',', '.');
    return parseNumber(std::string_view(text));
}

}  // namespace

TEST(CalcReadsXlsx, EveryNumberUnderAVietnameseLocale) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> samples = test::samplesNeedingEveryDigit();
    samples.insert(samples.end(), {std::nan(""), inf, -inf});
    const std::vector<double> second{21.5, -0.001, 1234.5678};
    const std::vector<std::shared_ptr<const StoredRun>> runs{std::make_shared<const StoredRun>(
        StoredRun{{{"Temp-01,Nhiệt độ", "°C", samples}, {"Dual-02", "V", second}}, 100, 4})};

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString xlsxPath = dir.filePath("runs.xlsx");
    const xlsx::WriteResult written = xlsx::writeRunsFile(runs, xlsxPath);
    ASSERT_TRUE(written.error.isEmpty()) << written.error.toStdString();

    // Calc in a home of its own (a first start writes its profile there), the locale alone
    // deciding how numbers are written: ';' between cells, UTF-8, the cells as shown.
    QDir().mkpath(dir.filePath("home"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith("LC_") || key == "LANG" || key == "LANGUAGE" || key == "LOCPATH")
            env.remove(key);
    env.insert("LC_ALL", kLocale);
    env.insert("LANG", kLocale);
    env.insert("HOME", dir.filePath("home"));
    QProcess calc;
    calc.setProcessEnvironment(env);
    calc.setWorkingDirectory(dir.path());
    // `timeout` ends Calc's whole process group should it hang.
    calc.start("timeout",
               {"--kill-after=10", QString::number(kCalcSeconds), DOLAB_SOFFICE, "--headless",
                "--norestore", "--nologo", "--nolockcheck",
                "-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1", "--outdir",
                dir.filePath("out"), xlsxPath});
    ASSERT_TRUE(calc.waitForStarted(10'000)) << calc.errorString().toStdString();
    ASSERT_TRUE(calc.waitForFinished((kCalcSeconds + 20) * 1000)) << "LibreOffice did not end";
    const QString log =
        QString::fromUtf8(calc.readAllStandardOutput() + calc.readAllStandardError());
    ASSERT_EQ(calc.exitStatus(), QProcess::NormalExit) << log.toStdString();
    ASSERT_EQ(calc.exitCode(), 0) << log.toStdString();

    QFile csvFile(dir.filePath("out/runs.csv"));
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly))
        << "no CSV from LibreOffice: " << log.toStdString();
    const QByteArray text = csvFile.readAll();
    csv::Reader reader(std::string_view(text.constData(), size_t(text.size())), ';');
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string_view> cells;
    while (reader.next(cells)) rows.emplace_back(cells.begin(), cells.end());
    ASSERT_EQ(rows.size(), 2 + samples.size()) << text.left(400).toStdString();

    EXPECT_EQ(rows[0][0], "Chạy 4 (0.1Hz)");
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"Thời gian", "Temp-01,Nhiệt độ (°C)", "Dual-02 (V)"}));
    bool sawComma = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::vector<std::string>& row = rows[2 + i];
        ASSERT_EQ(row.size(), 3u) << i;
        const std::optional<double> time = commaNumber(row[0]);
        ASSERT_TRUE(time) << i << ": " << row[0];
        EXPECT_TRUE(test::equalTo15Digits(*time, double(i) / 10)) << i << ": " << row[0];

        const double v = samples[i];
        if (!std::isfinite(v)) {
            EXPECT_EQ(row[1], std::isnan(v) ? "NaN" : v > 0 ? "Infinity" : "-Infinity") << i;
        } else {
            sawComma = sawComma || row[1].find(',') != std::string::npos;
            const std::optional<double> read = commaNumber(row[1]);
            ASSERT_TRUE(read) << i << ": " << row[1];
            EXPECT_TRUE(test::equalTo15Digits(*read, v))
                << i << ": Calc wrote " << row[1] << " for " << formatShortest(v).toStdString();
        }
        if (i < second.size()) {
            const std::optional<double> read = commaNumber(row[2]);
            ASSERT_TRUE(read) << i << ": " << row[2];
            EXPECT_TRUE(test::equalTo15Digits(*read, second[i])) << i << ": " << row[2];
        } else {
            EXPECT_EQ(row[2], "") << i;
        }
    }
    // Calc really wrote with a decimal comma, or this would prove nothing.
    EXPECT_TRUE(sawComma) << "LibreOffice did not use the " << kLocale
                          << " locale; is it generated (./dolab does)?";
}
