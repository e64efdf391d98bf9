// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up of the real application in demo mode: from process start to the first painted frame of
// the main window (offscreen, and on an X server of its own), and the resident memory once it is
// idle. The application reports its first frame on standard output when DOLAB_REPORT_FIRST_FRAME
// is set; this process starts it, measures, and ends it. Each start uses an empty temporary data
// folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <vector>

#include "procstat.h"
#include "xserver.h"

namespace {

using dolab::bench::cpuSeconds;

constexpr int kWarmRuns = 5;   // measured starts, after one start that fills the caches
constexpr int kIdleMs = 2000;  // from the first frame until the memory is read
constexpr int kFrameTimeoutMs = 30000;

// Resident memory of process `pid` in MB, or -1 where the system does not tell.
double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:")) continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2) return parts[1].toDouble() / 1024.0;  // kB
    }
    return -1;
}

struct StartFigures {
    double firstFrameS = -1;
    double firstFrameCpuS = -1;
    double rssMb = -1;
};

// One start of the application; negative figures when it never painted. `display` sets up the
// platform (offscreen when empty).
StartFigures startOnce(const std::function<void(QProcessEnvironment&)>& display = {}) {
    StartFigures out;
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (display) display(env);
    env.insert(QStringLiteral("DOLAB_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setStandardErrorFile(QProcess::nullDevice());

    QElapsedTimer clock;
    clock.start();
    app.start(QStringLiteral(DOLAB_APP_PATH), {QStringLiteral("--demo")});
    QByteArray seen;
    while (clock.elapsed() < kFrameTimeoutMs) {
        if (!app.waitForReadyRead(kFrameTimeoutMs - int(clock.elapsed()))) break;
        seen += app.readAllStandardOutput();
        if (seen.contains("dolab: first frame")) {
            out.firstFrameS = double(clock.nsecsElapsed()) / 1e9;
            out.firstFrameCpuS = cpuSeconds(app.processId());
            break;
        }
    }
    if (out.firstFrameS >= 0) {
        QThread::msleep(kIdleMs);
        out.rssMb = residentMb(app.processId());
    }
    app.kill();
    app.waitForFinished(5000);
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_ColdStart(benchmark::State& state) {
    for (auto _ : state) {
        startOnce();  // the first start pays for the disk and font caches
        std::vector<double> frames, rss;
        for (int i = 0; i < kWarmRuns; ++i) {
            const StartFigures f = startOnce();
            if (f.firstFrameS < 0) {
                state.SkipWithError("the application never reported its first frame");
                return;
            }
            frames.push_back(f.firstFrameS);
            rss.push_back(f.rssMb);
        }
        const double firstFrame = median(frames);
        state.SetIterationTime(firstFrame);
        state.counters["first_frame_s"] = firstFrame;
        state.counters["rss_mb"] = median(rss);
    }
}
BENCHMARK(BM_ColdStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Asks the kernel to forget the cached pages, so that the next start reads the program and its
// libraries from the disk; false where that is not permitted (not root, a container).
bool dropPageCache() {
    ::sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!drop.open(QIODevice::WriteOnly)) return false;
    return drop.write("3\n") == 2 && drop.flush();
}

// The same start on an X server: the connection, the screen's fonts and the window manager's
// absence included. Cold: the first start of the series, after dropping the page cache where
// permitted (`cache_dropped` says whether it was). Warm: the median of the next five starts.
void BM_ColdStartXvfb(benchmark::State& state) {
    for (auto _ : state) {
        dolab::bench::XServer server;
        if (!server.running()) {
            state.SkipWithError(qPrintable(server.error()));
            return;
        }
        const auto onServer = [&server](QProcessEnvironment& env) { server.addTo(env); };
        const bool dropped = dropPageCache();
        const StartFigures cold = startOnce(onServer);
        if (cold.firstFrameS < 0) {
            state.SkipWithError("the application never reported its first frame");
            return;
        }
        std::vector<double> frames, cpu, rss;
        for (int i = 0; i < kWarmRuns; ++i) {
            const StartFigures f = startOnce(onServer);
            if (f.firstFrameS < 0) {
                state.SkipWithError("the application never reported its first frame");
                return;
            }
            frames.push_back(f.firstFrameS);
            cpu.push_back(f.firstFrameCpuS);
            rss.push_back(f.rssMb);
        }
        const double firstFrame = median(frames);
        state.SetIterationTime(firstFrame);
        state.counters["first_frame_s"] = firstFrame;
        state.counters["first_frame_cpu_s"] = median(cpu);
        state.counters["cold_first_frame_s"] = cold.firstFrameS;
        state.counters["cold_first_frame_cpu_s"] = cold.firstFrameCpuS;
        state.counters["cache_dropped"] = dropped ? 1 : 0;
        state.counters["rss_mb"] = median(rss);
    }
}
BENCHMARK(BM_ColdStartXvfb)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
