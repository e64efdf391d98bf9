// SPDX-License-Identifier: GPL-3.0-or-later

// A live classroom run, end to end and in real time: the main window shown at 1920 × 1080 with
// three chart panes, six simulated devices at 1 kHz in the same process, 30 s of samples. The
// figures are counters, not the loop time: CPU per second of run, samples lost between the
// devices and the panes, the event-loop lag, the frames each pane painted and the heap
// allocations the UI thread makes per batch tick.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "acquisition/runcontrol.h"
#include "allochook.h"
#include "ble/sim/simdevice.h"
#include "ble/simulatedbleclient.h"
#include "main/mainwidget.h"
#include "manager/connection_manager.h"
#include "model/sodocambien.h"
#include "serialports.h"
#include "state/appstate.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/manhinhchinh/bocuc.h"
#include "windowbench.h"

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

using namespace dolab;
using namespace dolab::ui;
using namespace dolab::bench;

namespace {

constexpr int kRunSeconds = 30;

// User + system CPU seconds of the whole process (every thread).
double processCpuSeconds() {
#if defined(Q_OS_UNIX)
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec) +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e6;
#else
    return double(std::clock()) / CLOCKS_PER_SEC;
#endif
}

// The largest delay of a 10 ms timer: how long the event loop kept other work waiting. The main
// thread's own CPU time between two ticks tells the work of the event loop from the time the
// system gave to other processes on a loaded machine. DOLAB_BENCH_LAG_TRACE set: every delay
// above 20 ms, and every gap with more than 15 ms of main-thread CPU, is printed.
class LagProbe : public QObject {
public:
    LagProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = double(clock_.nsecsElapsed()) / 1e6;
            const double cpu = threadCpuMs();
            const double lag = now - last_ - 10.0;
            if (qEnvironmentVariableIsSet("DOLAB_BENCH_LAG_TRACE") &&
                (lag > 20 || cpu - lastCpu_ > 15))
                std::fprintf(stderr, "lag %.1f ms at %.3f s, main thread cpu %.1f ms\n", lag,
                             now / 1000, cpu - lastCpu_);
            maxLagMs = std::max(maxLagMs, lag);
            if (maxBusyMs >= 0) maxBusyMs = std::max(maxBusyMs, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        lastCpu_ = threadCpuMs();
        maxLagMs = 0;
        maxBusyMs = threadCpuMs() < 0 ? -1 : 0;  // -1: not known here
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double maxLagMs = 0;
    double maxBusyMs = 0;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    double lastCpu_ = 0;
};

void BM_LiveRun6x1kHz(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        KeyValueStore store(dir.filePath("store.json"));
        RunHistory history(dir.filePath("history.json"));
        SimulatedBleClient client(SimulatedBleClient::Clock::RealTime);
        AppState appState;
        RunControl runControl(client, history, appState);
        ConnectionManager connections(client, appState, history, runControl);
        auto serialPorts = makeSerialPorts();
        auto window = std::make_unique<MainWidget>(client, store, history, runControl, *serialPorts,
                                                   appState, connections);
        window->resize(1920, 1080);
        window->show();

        // Four generic sensors and the two combined devices: eight channels.
        const QStringList names{"Temp-SIM1",  "Humid-SIM1", "Pressure-SIM1",
                                "Force-SIM1", "V&A-SIM1",   "Distance-SIM1"};
        struct Linked {
            sim::SimDevice* device;
            int channels;
        };
        QList<Linked> linked;
        QList<SodoCambien> channels;
        for (const QString& name : names) {
            sim::SimDevice* d = client.deviceNamed(name);
            if (!d) {
                state.SkipWithError(qPrintable("no simulated device " + name));
                return;
            }
            auto task = client.connectToDevice(d->id());
            if (!spinUntil([&] { return client.isConnected(d->id()); }, 5000)) {
                state.SkipWithError(qPrintable("no connection to " + name));
                return;
            }
            const QList<SodoCambien> own = SodoCambien::forDevice(BleDevice{d->id(), name});
            appState.channels.addChannels(own);
            channels << own;
            linked << Linked{d, int(own.size())};
        }

        window->HandleBocucSelected(ScreenId::Layout3);
        auto* layout = qobject_cast<BocucLayout*>(window->content());
        if (!layout || layout->panes().size() != 3 || channels.size() != 8) {
            state.SkipWithError("layout 4 with three panes and eight channels expected");
            return;
        }
        // Three, three and two channels: every channel is shown in one pane.
        const QList<QPointer<BocucBase>> panes(layout->panes().begin(), layout->panes().end());
        for (int i = 0; i < channels.size(); ++i)
            panes[std::min(i / 3, 2)]->onChoncambien(shownChannel(channels[i]));
        QList<QPointer<ManhinhDothi>> charts;
        QList<PaintCounter*> paints;
        for (const auto& pane : panes) {
            auto* chart = qobject_cast<ManhinhDothi*>(pane->display());
            if (!chart) {
                state.SkipWithError("a pane shows no line chart");
                return;
            }
            charts << chart;
            auto* counter = new PaintCounter(chart->chart()->canvas());
            chart->chart()->canvas()->installEventFilter(counter);
            paints << counter;
        }
        spin(500);  // the window settles: first frames, layouts

        appState.settings.tanSoLayMau = 1;
        LagProbe lag;
        for (PaintCounter* p : paints) p->count = 0;
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runControl.pressStart();
        lag.start();
        // The batch ticks are driven from here, at run control's own pace, so that what each one
        // allocates (batching, the stream, the panes taking the samples in) is counted apart
        // from the rest of the UI thread's work (decoding, the simulated stack, painting).
        spinUntil([&] { return runControl.batchTimerActive(); }, 5000);
        runControl.stopBatchStream();
        long long tickAllocs = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.callOnTimeout([&] {
            const long long before = allocs::count();
            runControl.tick();
            tickAllocs += allocs::count() - before;
            ++ticks;
        });
        ticker.start(runControl.batchIntervalMs());
        const long long allocsBefore = allocs::count();
        allocs::countThisThread(true);
        spin(kRunSeconds * 1000);
        allocs::countThisThread(false);
        ticker.stop();
        const long long uiAllocs = allocs::count() - allocsBefore;
        const double batchTicks = std::max(ticks, 1);
        lag.stop();
        const double cpu = processCpuSeconds() - cpuBefore;
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        runControl.pressStart();  // Stop: what was decoded reaches the panes
        spin(300);

        long long sent = 0, reached = 0, frames = -1;
        for (const Linked& l : linked) sent += l.device->samplesSent() * l.channels;
        for (const auto& chart : charts)
            if (chart) reached += chart->chart()->model().samplesAppended();
        for (PaintCounter* p : paints) frames = frames < 0 ? p->count : std::min(frames, p->count);

        state.SetIterationTime(seconds);
        state.counters["cpu_cores"] = cpu / seconds;
        state.counters["samples_sent"] = double(sent);
        state.counters["samples_lost"] = double(sent - reached);
        state.counters["lag_ms"] = lag.maxLagMs;
        if (lag.maxBusyMs >= 0) state.counters["lag_cpu_ms"] = lag.maxBusyMs;
        state.counters["frames"] = double(std::max(frames, 0LL));
        if (allocs::available()) {
            state.counters["ui_allocs_per_batch"] = double(tickAllocs) / batchTicks;
            state.counters["ui_allocs_per_tick_all"] = double(uiAllocs) / batchTicks;
        }

        window.reset();
        history.waitForIdle(5000);
    }
}
BENCHMARK(BM_LiveRun6x1kHz)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
