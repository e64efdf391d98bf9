// SPDX-License-Identifier: GPL-3.0-or-later

// CSV and Excel export and CSV import of the history dialog: ten runs of one device with 100 000
// samples each.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "store/runcsv.h"
#include "store/runxlsx.h"

using namespace dolab;

namespace {

std::vector<std::shared_ptr<const StoredRun>> tenRuns() {
    std::vector<std::shared_ptr<const StoredRun>> runs;
    for (int r = 0; r < 10; ++r) {
        StoredRun run;
        run.tansolaymau = 10;
        run.time = r + 1;
        RunEntry e{QStringLiteral("Temp-%1,Nhiệt độ").arg(r), QStringLiteral("°C"), {}};
        for (size_t i = 0; i < 100'000; ++i)
            e.data.push_back(25.0 + 3.0 * std::sin(0.001 * double(i) + r) + 1e-7 * double(i % 7));
        run.devices.push_back(std::move(e));
        runs.push_back(std::make_shared<const StoredRun>(std::move(run)));
    }
    return runs;
}

// Timed: the selected runs to a committed file (formatting, writing, renaming into place).
void BM_CsvExport1M(benchmark::State& state) {
    const auto runs = tenRuns();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    for (auto _ : state) {
        const QString error = csv::writeRunsFile(runs, path);
        if (!error.isEmpty()) state.SkipWithError(error.toStdString().c_str());
    }
    state.counters["file_mb"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK(BM_CsvExport1M)->Unit(benchmark::kMillisecond);

// Timed: the same runs as a workbook (numeric cells, streamed row by row, then compressed into
// the zip container), committed under its name.
void BM_XlsxExport1M(benchmark::State& state) {
    const auto runs = tenRuns();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    for (auto _ : state) {
        const xlsx::WriteResult result = xlsx::writeRunsFile(runs, path);
        if (!result.error.isEmpty()) state.SkipWithError(result.error.toStdString().c_str());
    }
    state.counters["file_mb"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK(BM_XlsxExport1M)->Unit(benchmark::kMillisecond);

// Timed: the file read whole and converted into runs.
void BM_CsvImport1M(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("import.csv"));
    csv::writeRunsFile(tenRuns(), path);
    size_t samples = 0;
    for (auto _ : state) {
        const csv::ReadResult read = csv::readRunsFile(path);
        if (!read.error.isEmpty() || read.runs.size() != 10)
            state.SkipWithError("the file did not read back");
        samples = 0;
        for (const StoredRun& r : read.runs) samples += r.devices.front().data.size();
    }
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_CsvImport1M)->Unit(benchmark::kMillisecond);

}  // namespace
