// SPDX-License-Identifier: GPL-3.0-or-later

// Saving a run into a history that already holds long runs: the window must not notice it.
#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>

#include "acquisition/runcontrol.h"
#include "ble/bleclient.h"
#include "nullbleclient.h"
#include "state/appstate.h"
#include "store/runhistory.h"
#include "ultis/listcambien.h"

using namespace dolab;

namespace {

constexpr size_t kHourAt1kHz = 3'600'000;

std::vector<double> hourOfSamples(double phase) {
    std::vector<double> v(kHourAt1kHz);
    for (size_t i = 0; i < v.size(); ++i) v[i] = 25.0 + 3.0 * std::sin(phase + 0.001 * double(i));
    return v;
}

// Timed: from run control handing the fifth one-hour run to the history (the Stop press) until
// control is back with the event loop. The background write is measured separately (write_s,
// file_mb) and finishes before the next iteration.
void BM_SaveLongRun(benchmark::State& state) {
    QTemporaryDir dir;
    RunHistory history(dir.filePath("history.json"));
    for (int r = 0; r < 4; ++r) {
        StoredRun run;
        run.tansolaymau = 1;
        run.time = r + 1;
        run.devices.push_back(RunEntry{QStringLiteral("Temp-0%1").arg(r), "°C", hourOfSamples(r)});
        history.append(std::move(run));
    }
    QCoro::waitFor(history.whenIdle());

    bench::NullBleClient client;
    AppState appState;
    RunControl rc(client, history, appState);
    appState.channels.addChannels(
        {SodoCambien::fromCatalogue(BleDevice{"dev", QStringLiteral("Temp-01")}, cambiens()[0])});
    double writeSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rc.pressStart();
        RunData& record = rc.runRecordForTest();
        const std::vector<double> samples = hourOfSamples(9);
        record.append(record.entryIndex(QStringLiteral("Temp-01"), QStringLiteral("°C")), samples);
        state.ResumeTiming();

        rc.pressStart();  // Stop: the run goes to the history

        state.PauseTiming();
        const auto t0 = std::chrono::steady_clock::now();
        QCoro::waitFor(history.whenIdle());
        writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["file_mb"] = double(QFileInfo(dir.filePath("history.json")).size()) / 1e6;
        history.remove({4});
        QCoro::waitFor(history.whenIdle());
        state.ResumeTiming();
    }
    state.counters["write_s"] = writeSeconds;
}
BENCHMARK(BM_SaveLongRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
