// SPDX-License-Identifier: GPL-3.0-or-later

// The history's journal: saving a run into a history that already holds long runs, and what
// journaling a live run costs.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <qcorotask.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>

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

// Six channels of one hour at 1 kHz, as a run of the six-device lesson records them.
constexpr int kChannels = 6;
constexpr size_t kBatch = 50;  // samples per channel per 50 ms batch

std::shared_ptr<const StoredRun> sixChannelHour(int number) {
    auto run = std::make_shared<StoredRun>();
    run->tansolaymau = 1;
    run->time = number;
    for (int c = 0; c < kChannels; ++c)
        run->devices.push_back(
            RunEntry{QStringLiteral("Temp-%1").arg(c + 1), "°C", hourOfSamples(number + c)});
    return run;
}

double threadCpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Records `batches` batches of every channel into the run in progress, journaling each as the
// application does at every batch tick. Returns the UI thread's CPU seconds spent journaling.
double recordRun(RunControl& rc, RunHistory& history, size_t batches,
                 const std::function<void()>& afterBatch) {
    RunData& record = rc.runRecordForTest();
    const std::shared_ptr<const RunData> run = rc.runData();
    int entries[kChannels];
    for (int c = 0; c < kChannels; ++c)
        entries[c] = record.entryIndex(QStringLiteral("Temp-%1").arg(c + 1), "°C");
    std::vector<double> batch(kBatch);
    double journalCpu = 0;
    for (size_t b = 0; b < batches; ++b) {
        for (size_t i = 0; i < kBatch; ++i)
            batch[i] = 25.0 + std::sin(0.001 * double(b * kBatch + i));
        const size_t from = b * kBatch;
        for (int c = 0; c < kChannels; ++c) record.append(entries[c], batch);
        const double t0 = threadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int c = 0; c < kChannels; ++c)
            history.recordGrowth(run, entries[c], from, from + kBatch);
        journalCpu += threadCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
        if (afterBatch) afterBatch();
    }
    return journalCpu;
}

// Timed (on_disk_s): from the Stop press that ends a one-hour run of six channels at 1 kHz, with
// four such hours already in the history, until the journal's last sync has returned. The run's
// samples were journaled as they arrived, so Stop leaves only its end to write.
void BM_SaveLongRun(benchmark::State& state) {
    QTemporaryDir dir;
    RunHistory history(dir.filePath("history.journal"));
    for (int r = 0; r < 4; ++r) history.append(sixChannelHour(r + 1));
    QCoro::waitFor(history.whenIdle());

    bench::NullBleClient client;
    AppState appState;
    RunControl rc(client, history, appState);
    appState.channels.addChannels(
        {SodoCambien::fromCatalogue(BleDevice{"dev", QStringLiteral("Temp-01")}, cambiens()[0])});
    double onDisk = 0;
    for (auto _ : state) {
        rc.pressStart();
        recordRun(rc, history, kHourAt1kHz / kBatch, nullptr);
        history.waitForIdle(-1);  // a run in real time keeps its journal current

        const auto t0 = std::chrono::steady_clock::now();
        rc.pressStart();  // Stop: the run goes to the history
        history.waitForIdle(-1);
        onDisk = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(onDisk);
        QCoro::waitFor(history.whenIdle());
    }
    state.counters["on_disk_s"] = onDisk;
    state.counters["file_mb"] = double(QFileInfo(dir.filePath("history.journal")).size()) / 1e6;
}
BENCHMARK(BM_SaveLongRun)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The journal's own CPU while six devices record at 1 kHz for 30 s: its writer thread's CPU time
// plus what journaling costs the UI thread at each batch, per second of run. The writer's clock
// follows the run's time, so it syncs as often as in a real run.
void BM_JournalLiveRun(benchmark::State& state) {
    constexpr size_t kBatches = 30 * 20;
    double cores = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        RunHistory history(dir.filePath("history.journal"));
        std::atomic<std::int64_t> runMs = 0;
        std::atomic<int> syncs = 0;
        history.setWriterClockForTest([&] { return runMs.load(); }, [&] { ++syncs; });
        bench::NullBleClient client;
        AppState appState;
        RunControl rc(client, history, appState);
        appState.channels.addChannels({SodoCambien::fromCatalogue(
            BleDevice{"dev", QStringLiteral("Temp-01")}, cambiens()[0])});
        rc.pressStart();
        clockid_t writerClock;
        pthread_getcpuclockid(history.writerThreadHandle(), &writerClock);
        const double writer0 = threadCpuSeconds(writerClock);
        const double ui = recordRun(rc, history, kBatches, [&] {
            history.waitForWrittenForTest();
            runMs += 50;
        });
        history.waitForIdle(-1);
        const double writer = threadCpuSeconds(writerClock) - writer0;
        cores = (ui + writer) / 30.0;
        state.counters["syncs"] = syncs.load();
        rc.pressStart();
        history.waitForIdle(-1);
        QCoro::waitFor(history.whenIdle());
    }
    state.counters["journal_cpu_cores"] = cores;
}
BENCHMARK(BM_JournalLiveRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
