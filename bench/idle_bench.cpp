// SPDX-License-Identifier: GPL-3.0-or-later

// What an idle application costs: the real application in demo mode on an X server of its own
// makes one run (DOLAB_DEMO_RUN_MS: it connects the first sensor it finds, measures for a moment
// and stops), then is left alone. Over the next 30 s this process reads, from /proc, the CPU time
// the application used and how often its threads woke up (voluntary context switches, summed over
// every thread, including threads that end meanwhile).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "procstat.h"
#include "xserver.h"

namespace {

using dolab::bench::cpuSeconds;

constexpr int kRunMs = 3000;     // the one run's length
constexpr int kSettleMs = 1000;  // after the run: the link readings fall to zero over a second
constexpr int kIdleS = 30;       // the measured stretch
constexpr int kStartTimeoutMs = 30000;

// Voluntary context switches of each thread of process `pid`, by thread id.
QHash<QString, long long> wakeupsByThread(qint64 pid) {
    QHash<QString, long long> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("voluntary_ctxt_switches:")) continue;
            out.insert(tid, line.mid(line.indexOf(':') + 1).trimmed().toLongLong());
        }
    }
    return out;
}

void BM_IdleDemo(benchmark::State& state) {
    for (auto _ : state) {
        dolab::bench::XServer server;
        if (!server.running()) {
            state.SkipWithError(qPrintable(server.error()));
            return;
        }
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("DOLAB_DEMO_RUN_MS"), QString::number(kRunMs));
        server.addTo(env);
        QProcess app;
        app.setProcessEnvironment(env);
        app.setStandardErrorFile(QProcess::nullDevice());
        app.start(QStringLiteral(DOLAB_APP_PATH), {QStringLiteral("--demo")});

        QElapsedTimer waited;
        waited.start();
        QByteArray seen;
        while (!seen.contains("dolab: demo run done") && waited.elapsed() < kStartTimeoutMs) {
            if (!app.waitForReadyRead(kStartTimeoutMs - int(waited.elapsed()))) break;
            seen += app.readAllStandardOutput();
        }
        if (!seen.contains("dolab: demo run done")) {
            app.kill();
            app.waitForFinished(5000);
            state.SkipWithError("the application never finished its demo run");
            return;
        }
        QThread::msleep(kSettleMs);

        // Sampled every second, so that a thread that ends meanwhile still counts what it did.
        const qint64 pid = app.processId();
        QHash<QString, long long> first = wakeupsByThread(pid), last = first;
        const double cpuBefore = cpuSeconds(pid);
        QElapsedTimer wall;
        wall.start();
        for (int s = 0; s < kIdleS; ++s) {
            QThread::msleep(1000);
            const QHash<QString, long long> now = wakeupsByThread(pid);
            for (auto it = now.begin(); it != now.end(); ++it) last.insert(it.key(), it.value());
        }
        const double cpu = cpuSeconds(pid) - cpuBefore;
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        long long wakeups = 0;
        for (auto it = last.begin(); it != last.end(); ++it)
            wakeups += it.value() - first.value(it.key(), 0);
        const int threads = int(wakeupsByThread(pid).size());
        app.kill();
        app.waitForFinished(5000);

        state.SetIterationTime(seconds);
        state.counters["cpu_cores"] = cpu / seconds;
        state.counters["wakeups_per_s"] = double(wakeups) / seconds;
        state.counters["threads"] = threads;
    }
}
BENCHMARK(BM_IdleDemo)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
