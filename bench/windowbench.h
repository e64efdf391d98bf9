// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Helpers of the benchmarks that drive the whole window: event-loop turns, the channel a pane is
// given, paint counts, CPU time of the main thread and resident memory.

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTimer>

#include "model/cambienhienthi.h"
#include "model/sodocambien.h"

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace dolab::bench {

// Runs the event loop for `ms` of wall time.
inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds or `ms` have passed; whether it holds.
template <typename Pred>
bool spinUntil(Pred done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) spin(10);
    return done();
}

// The channel as the pane's channel pop-up would give it: the first unit and its pair.
inline CambienHienthi shownChannel(const SodoCambien& c) {
    CambienHienthi out;
    out.id = c.channelKey();
    out.name = c.tenCambien;
    const QStringList units = c.donvi.value_or(QStringList());
    out.donvi = units.value(0);
    if (c.heso && !c.heso->isEmpty()) out.heso = c.heso->first();
    out.daido = c.daido;
    out.doPhangiai = c.doPhangiai;
    return out;
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    long long count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Main-thread CPU milliseconds (user + system), or -1 where the system does not tell.
inline double threadCpuMs() {
#if defined(Q_OS_LINUX)
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
#else
    return -1;
#endif
}

// Resident memory in MiB: VmRSS of /proc/self/status; elsewhere the peak the system reports
// (an upper bound); -1 when neither is known.
/// Starts a new peak of resident memory for this process (Linux: the peak is otherwise that of the
/// whole process life, earlier benchmarks included). False where it cannot.
inline bool resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly)) return false;
    return refs.write("5") == 1;
}

/// The peak resident memory since the last `resetPeakResident` (VmHWM), MiB; -1 when unknown.
inline double peakResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

inline double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
#if defined(Q_OS_UNIX)
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
#if defined(Q_OS_MACOS)
    return double(u.ru_maxrss) / (1024.0 * 1024.0);  // bytes there
#else
    return double(u.ru_maxrss) / 1024.0;
#endif
#else
    return -1;
#endif
}

}  // namespace dolab::bench
