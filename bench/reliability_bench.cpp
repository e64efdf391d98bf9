// SPDX-License-Identifier: GPL-3.0-or-later

// Reliability figures of the whole window on the device simulator: how late the event loop gets
// while a burst of payloads arrives between two batch ticks, the resident memory after many
// connect/disconnect cycles, and a long run at six channels × 1 kHz.
//
// The long run lasts one hour of simulated time, driven by the simulator's manual clock as fast
// as the machine goes. Environment:
//   DOLAB_SOAK_MINUTES=N   simulated minutes instead of 60 (a quick look);
//   DOLAB_SOAK_REALTIME=1  real time instead: the simulator follows the wall clock and the batch
//                          timer ticks by itself, so an hour takes an hour.
// Progress (resident memory every 10 simulated minutes) is printed on stderr as it goes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "acquisition/runcontrol.h"
#include "ble/sim/simdevice.h"
#include "ble/simulatedbleclient.h"
#include "main/mainwidget.h"
#include "manager/connection_manager.h"
#include "model/sodocambien.h"
#include "serialports.h"
#include "state/appstate.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "util/log.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/manhinhchinh/bocuc.h"
#include "windowbench.h"

using namespace dolab;
using namespace dolab::ui;
using namespace dolab::bench;

namespace {

// Six one-channel sensors: every sensor offers the 1000 Hz rate (a period of 1 ms).
const QStringList kSixSensors{"Temp-SIM1",   "Humid-SIM1", "Pressure-SIM1",
                              "Oxygen-SIM1", "CO2-SIM1",   "Force-SIM1"};

// Lines that report a failure (device, storage, decoding), as opposed to routine progress lines.
bool isErrorLine(const QString& line) {
    static const char* const marks[] = {"error", "fail", "không", "❌", "⚠", "💥"};
    return std::any_of(std::begin(marks), std::end(marks), [&](const char* m) {
        return line.contains(QString::fromUtf8(m), Qt::CaseInsensitive);
    });
}

/// The application as `main()` builds it, on the simulator: the long-lived objects first, then
/// the window at 1920 × 1080 on the three-pane layout.
struct App {
    explicit App(SimulatedBleClient::Clock clock)
        : store(dir.filePath("store.json")),
          history(dir.filePath("history.json")),
          client(clock),
          runControl(client, history, state),
          connections(client, state, history, runControl),
          serialPorts(makeSerialPorts()) {
        window = std::make_unique<MainWidget>(client, store, history, runControl, *serialPorts,
                                              state, connections);
        window->resize(1920, 1080);
        window->show();
        window->HandleBocucSelected(ScreenId::Layout3);
    }
    ~App() {
        window.reset();
        history.waitForIdle(60000);
    }

    /// Connects the devices (as the connection page does); false when one is missing.
    bool connect(const QStringList& names) {
        for (const QString& name : names) {
            sim::SimDevice* d = client.deviceNamed(name);
            if (!d) return false;
            auto task = client.connectToDevice(d->id());
            if (!spinUntil([&] { return client.isConnected(d->id()); }, 1000)) return false;
            // As the connection page does: the connection's rules (the stored history empties,
            // the device's channels come).
            connections.deviceConnected(BleDevice{d->id(), name});
            devices << d;
        }
        return true;
    }

    /// Shows every channel in one of the three panes, in turn; the charts, or empty when the
    /// layout is not the expected one.
    QList<QPointer<ManhinhDothi>> showChannels() {
        auto* layout = qobject_cast<BocucLayout*>(window->content());
        if (!layout || layout->panes().size() != 3) return {};
        const QList<SodoCambien> channels = state.channels.channels();
        for (int i = 0; i < channels.size(); ++i)
            layout->panes()[i % 3]->onChoncambien(shownChannel(channels[i]));
        QList<QPointer<ManhinhDothi>> charts;
        for (BocucBase* pane : layout->panes()) {
            auto* chart = qobject_cast<ManhinhDothi*>(pane->display());
            if (!chart) return {};
            charts << chart;
        }
        return charts;
    }

    long long samplesSent() const {
        long long n = 0;
        for (const sim::SimDevice* d : devices) n += d->samplesSent();
        return n;
    }

    QTemporaryDir dir;
    KeyValueStore store;
    RunHistory history;
    SimulatedBleClient client;
    AppState state;
    RunControl runControl;
    ConnectionManager connections;
    std::unique_ptr<SerialPorts> serialPorts;
    std::unique_ptr<MainWidget> window;
    QList<sim::SimDevice*> devices;
};

long long samplesShown(const QList<QPointer<ManhinhDothi>>& charts) {
    long long n = 0;
    for (const auto& c : charts)
        if (c) n += c->chart()->model().samplesAppended();
    return n;
}

// Gaps between the firings of a 0-ms timer: how long the event loop kept other work waiting.
// The main thread's CPU time in the longest gap tells our own work from the time the system gave
// to other processes on a loaded machine.
class LoopProbe : public QObject {
public:
    LoopProbe() {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const double cpu = threadCpuMs();
            const double gap = double(now - last_) / 1e6;
            if (gapsMs.empty() || gap > max()) maxGapCpuMs = cpu < 0 ? -1 : cpu - lastCpu_;
            gapsMs.push_back(gap);
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void start() {
        gapsMs.clear();
        clock_.start();
        last_ = 0;
        lastCpu_ = threadCpuMs();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double max() const {
        return gapsMs.empty() ? 0 : *std::max_element(gapsMs.begin(), gapsMs.end());
    }
    double percentile(double p) const {
        if (gapsMs.empty()) return 0;
        std::vector<double> sorted = gapsMs;
        const size_t at = std::min(sorted.size() - 1, size_t(p * double(sorted.size())));
        std::nth_element(sorted.begin(), sorted.begin() + long(at), sorted.end());
        return sorted[at];
    }
    std::vector<double> gapsMs;
    double maxGapCpuMs = 0;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double lastCpu_ = 0;
};

// Ten thousand payloads from six sensors arrive between two batch ticks (a period of 1 s, one
// sample per payload, the batch timer at 1 s), the window showing every channel on three charts.
// The argument is the number of event-loop turns the burst is spread over: 1 delivers it in one
// go, 100 in slices as a radio stack would. Five bursts; the 0-ms timer's gaps over all of them,
// through the tick that posts each burst and the charts' repaint.
void BM_BurstEventLoopLag(benchmark::State& state) {
    const int slices = int(state.range(0));
    for (auto _ : state) {
        App app(SimulatedBleClient::Clock::Manual);
        if (!app.connect(kSixSensors)) {
            state.SkipWithError("simulated sensors missing");
            return;
        }
        const QList<QPointer<ManhinhDothi>> charts = app.showChannels();
        if (charts.size() != 3) {
            state.SkipWithError("three chart panes expected");
            return;
        }
        app.state.settings.tanSoLayMau = 1000;
        spin(300);
        app.runControl.pressStart();
        spin(300);

        constexpr int kPayloads = 10000;
        const double burstSimMs = double(kPayloads) / kSixSensors.size() * 1000.0;
        LoopProbe probe;
        double deliveryMs = 0;
        long long payloads = 0;
        QElapsedTimer wall;
        wall.start();
        probe.start();
        for (int burst = 0; burst < 5; ++burst) {
            const long long before = app.samplesSent();
            int left = slices;
            QEventLoop loop;
            std::function<void()> slice = [&] {
                QElapsedTimer t;
                t.start();
                app.client.advance(burstSimMs / slices);
                deliveryMs += double(t.nsecsElapsed()) / 1e6;
                if (--left > 0)
                    QTimer::singleShot(0, &loop, slice);
                else
                    loop.quit();
            };
            QTimer::singleShot(0, &loop, slice);
            loop.exec();
            payloads += app.samplesSent() - before;
            spin(2200);  // two batch ticks: the burst is posted and drawn
        }
        probe.stop();
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        app.runControl.pressStart();
        spin(300);

        state.counters["payloads_per_burst"] = double(payloads) / 5;
        state.counters["lag_max_ms"] = probe.max();
        if (probe.maxGapCpuMs >= 0) state.counters["lag_max_cpu_ms"] = probe.maxGapCpuMs;
        state.counters["lag_p99_ms"] = probe.percentile(0.99);
        state.counters["lag_p999_ms"] = probe.percentile(0.999);
        state.counters["delivery_ms_per_burst"] = deliveryMs / 5;
        state.counters["samples_lost"] = double(app.samplesSent() - samplesShown(charts));
    }
}
BENCHMARK(BM_BurstEventLoopLag)
    ->Arg(1)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Two hundred connect/disconnect cycles with the window open, each as a pupil makes it: three
// devices connected, a short run started and stopped (every other one by a device dropping out),
// the devices removed. Resident memory before (after ten warm-up cycles) and after.
void BM_ConnectDisconnectCyclesMemory(benchmark::State& state) {
    const QStringList names{"Temp-SIM1", "V&A-SIM1", "Distance-SIM1"};
    for (auto _ : state) {
        App app(SimulatedBleClient::Clock::Manual);
        LogCapture log(LogCapture::Discard{});
        int runsEnded = 0;
        QObject::connect(&app.runControl, &RunControl::runningChanged,
                         [&runsEnded](bool running) { runsEnded += running ? 0 : 1; });
        app.state.settings.tanSoLayMau = 10;
        const auto cycle = [&](int i) {
            app.devices.clear();
            if (!app.connect(names)) return false;
            app.showChannels();
            app.runControl.pressStart();
            for (int t = 0; t < 10; ++t) {
                app.client.advance(50);
                app.runControl.tick();
                QCoreApplication::processEvents();
            }
            if (i % 2)
                app.client.dropDevice(app.devices[i % 3]->id());
            else
                app.runControl.pressStart();
            QCoreApplication::processEvents();
            for (sim::SimDevice* d : app.devices) {
                auto task = app.client.disconnectDevice(d->id());
            }
            // The pupil closes the lost-device warning.
            for (QDialog* dialog : app.window->findChildren<QDialog*>())
                if (dialog->isVisible()) dialog->close();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return true;
        };
        for (int i = 0; i < 10; ++i)
            if (!cycle(i)) {
                state.SkipWithError("simulated devices missing");
                return;
            }
        app.history.waitForIdle(10000);
        spin(200);
        const double before = residentMiB();
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < 200; ++i) cycle(i);
        app.history.waitForIdle(10000);
        spin(200);
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        const double after = residentMiB();
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_after_MiB"] = after;
        state.counters["rss_growth_MiB"] = after - before;
        state.counters["runs"] = runsEnded;
        state.counters["links_left"] = app.client.linkCount();
        state.counters["subscriptions_left"] = app.client.activeSubscriptions();
        state.counters["handlers_left"] = app.runControl.handlerCount();
    }
}
BENCHMARK(BM_ConnectDisconnectCyclesMemory)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The run record's samples in MiB: the samples it holds, or the room its vectors have reserved
// (untouched room is not resident).
double recordMiB(const RunData& record, bool reserved = false) {
    size_t bytes = 0;
    for (const RunEntry& e : record.devices)
        bytes += reserved ? e.data.capacityBytes() : e.data.size() * sizeof(double);
    return double(bytes) / (1024.0 * 1024.0);
}

// Six channels at 1 kHz for an hour with the window showing them on three charts. The figures:
// resident memory at the start, every 10 simulated minutes and at the end (and the same less
// the run record, which must stay flat), the longest chart series (capped at 20 000 samples),
// the run record's size, samples lost between the sensors and the charts, error lines logged,
// and the wall time.
void BM_Soak6x1kHz(benchmark::State& state) {
    const bool realTime = qEnvironmentVariableIntValue("DOLAB_SOAK_REALTIME") != 0;
    bool minutesGiven = false;
    const int minutes = qEnvironmentVariableIntValue("DOLAB_SOAK_MINUTES", &minutesGiven);
    const int totalMinutes = minutesGiven && minutes > 0 ? minutes : 60;
    for (auto _ : state) {
        App app(realTime ? SimulatedBleClient::Clock::RealTime : SimulatedBleClient::Clock::Manual);
        if (!app.connect(kSixSensors)) {
            state.SkipWithError("simulated sensors missing");
            return;
        }
        const QList<QPointer<ManhinhDothi>> charts = app.showChannels();
        if (charts.size() != 3) {
            state.SkipWithError("three chart panes expected");
            return;
        }
        QList<PaintCounter*> paints;
        for (const auto& chart : charts) {
            auto* counter = new PaintCounter(chart->chart()->canvas());
            chart->chart()->canvas()->installEventFilter(counter);
            paints << counter;
        }
        app.state.settings.tanSoLayMau = 1;
        app.state.settings.cheDoKetThuc = StopMode::OnStopPressed;
        spin(300);
        for (PaintCounter* p : paints) p->count = 0;

        LogCapture log;
        // The peak of this hour alone, whatever ran before in the same process: memory that
        // earlier benchmarks freed and the allocator still holds goes back first, then the peak
        // starts from what is resident now.
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        const bool peakKnown = resetPeakResident();
        const double rssStart = residentMiB();
        if (qEnvironmentVariableIsSet("DOLAB_SOAK_MAPS")) {
            const struct mallinfo2 mi = mallinfo2();
            std::fprintf(stderr, "heap: arena %.1f MiB mmap %.1f MiB in use %.1f MiB free %.1f MiB\n",
                         mi.arena / 1048576.0, mi.hblkhd / 1048576.0, mi.uordblks / 1048576.0,
                         mi.fordblks / 1048576.0);
            QFile maps(QStringLiteral("/proc/self/smaps"));
            maps.open(QIODevice::ReadOnly);
            QByteArray name;
            QMap<QByteArray, double> rss;
            for (const QByteArray& line : maps.readAll().split('\n')) {
                if (!line.isEmpty() && (std::isdigit(uchar(line[0])) || std::islower(uchar(line[0]))) && line.contains('-') && !line.contains(':') ) {}
                const QList<QByteArray> f = line.simplified().split(' ');
                if (f.size() >= 5 && f[0].contains('-') && !f[0].endsWith(':')) name = f.size() >= 6 ? f[5] : QByteArray("[anon]");
                else if (line.startsWith("Rss:")) rss[name] += f.value(1).toDouble() / 1024.0;
            }
            for (auto it = rss.cbegin(); it != rss.cend(); ++it)
                if (*it > 0.5) std::fprintf(stderr, "  %7.1f MiB %s\n", *it, it.key().constData());
        }
        std::fprintf(stderr, "soak: %d simulated minutes, %s; RSS at start %.1f MiB\n",
                     totalMinutes, realTime ? "real time" : "manual clock", rssStart);
        QElapsedTimer wall;
        wall.start();
        app.runControl.pressStart();
        const int tickMs = app.runControl.batchIntervalMs();  // 50
        size_t longest = 0;
        const auto longestSeries = [&] {
            for (const auto& c : charts)
                if (c)
                    for (const auto& ch : c->chart()->model().channels())
                        longest = std::max(longest, ch.data.size());
        };
        for (int minute = 1; minute <= totalMinutes; ++minute) {
            if (realTime) {
                spin(60000);
            } else {
                // One batch tick per 50 simulated ms, the window repainting after each.
                for (int t = 0; t < 60000 / tickMs; ++t) {
                    app.client.advance(tickMs);
                    app.runControl.tick();
                    QCoreApplication::processEvents();
                }
            }
            longestSeries();
            if (minute % 10 == 0 || minute == totalMinutes) {
                const double rss = residentMiB();
                const double record = recordMiB(app.runControl.runRecord());
                const QString label = QStringLiteral("rss_%1min_MiB").arg(minute);
                state.counters[label.toStdString()] = rss;
                state.counters
                    [QStringLiteral("rss_less_record_%1min_MiB").arg(minute).toStdString()] =
                    rss - record;
                std::fprintf(stderr,
                             "soak: %3d min  RSS %.1f MiB  record %.1f MiB  RSS less record %.1f "
                             "MiB  longest chart series %zu  wall %.0f s\n",
                             minute, rss, record, rss - record, longest,
                             double(wall.elapsed()) / 1000);
            }
        }
        const double runWall = double(wall.nsecsElapsed()) / 1e9;
        const size_t recorded = app.runControl.runRecord().sampleCount();
        const double recordSize = recordMiB(app.runControl.runRecord());
        const double recordReserved = recordMiB(app.runControl.runRecord(), true);
        const double peakRss = peakKnown ? peakResidentMiB() : -1;

        QElapsedTimer saving;
        saving.start();
        app.runControl.pressStart();  // Stop: the run goes to the history's writer
        app.history.waitForIdle(600000);
        const double saveSeconds = double(saving.nsecsElapsed()) / 1e9;
        spin(300);
        const double rssEnd = residentMiB();

        int errors = 0;
        for (const QString& line : log.lines())
            if (isErrorLine(line)) {
                if (errors < 20) std::fprintf(stderr, "soak: error line: %s\n", qPrintable(line));
                ++errors;
            }
        state.SetIterationTime(runWall);
        state.counters["rss_start_MiB"] = rssStart;
        if (peakRss >= 0) state.counters["peak_rss_mb"] = peakRss;
        state.counters["rss_end_after_save_MiB"] = rssEnd;
        state.counters["record_samples"] = double(recorded);
        state.counters["record_MiB"] = recordSize;
        state.counters["record_reserved_MiB"] = recordReserved;
        state.counters["chart_longest_series"] = double(longest);
        state.counters["samples_sent"] = double(app.samplesSent());
        state.counters["samples_lost"] = double(app.samplesSent() - samplesShown(charts));
        state.counters["log_lines"] = double(log.lines().size());
        state.counters["error_lines"] = errors;
        long long frames = -1;
        for (PaintCounter* p : paints) frames = frames < 0 ? p->count : std::min(frames, p->count);
        state.counters["chart_frames"] = double(std::max(frames, 0LL));
        state.counters["save_s"] = saveSeconds;
        state.counters["wall_s"] = runWall;
    }
}
BENCHMARK(BM_Soak6x1kHz)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
