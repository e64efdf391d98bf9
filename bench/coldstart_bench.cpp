// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up of the real application in demo mode: from process start to the first painted frame of
// the main window (offscreen), and the resident memory once it is idle. The application reports
// its first frame on standard output when DOLAB_REPORT_FIRST_FRAME is set; this process starts
// it, measures, and ends it. Each start uses an empty temporary data folder.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <vector>

namespace {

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
    double rssMb = -1;
};

// One start of the application; negative figures when it never painted.
StartFigures startOnce() {
    StartFigures out;
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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

}  // namespace
