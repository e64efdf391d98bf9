// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A private X server for the benchmarks that start the application on a real display: Xvfb on
// the first free display number, local connections only, with its own authority file.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace dolab::bench {

// Construction claims the first usable display from 90 to 189, skipping any with a lock file or
// socket. After that, running() tells whether it worked and error() tells why not. addTo passes
// the display to a client, and destruction stops the server. Copying is deleted because the object
// owns the process and the temporary directory.
class XServer {
public:
    XServer() {
        // Without either tool, error_ is set and display_ stays empty, so running() is false.
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xauth")).isEmpty()) {
            error_ = QStringLiteral("Xvfb and xauth are needed (./dolab installs them)");
            return;
        }
        // The authority file lives in the temporary directory and goes away with it.
        authority_ = dir_.filePath(QStringLiteral("Xauthority"));
        QFile(authority_).open(QIODevice::WriteOnly);  // xauth complains of a missing file
        // The loop ends at the first number tryDisplay claims. For example, if 90 is locked, 91 is
        // tried next.
        for (int display = 90; display < 190 && !running(); ++display) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
                continue;
            tryDisplay(display);
        }
        // An error already set by a failed xauth call is kept.
        if (!running() && error_.isEmpty()) error_ = QStringLiteral("no free X display");
    }
    ~XServer() {
        // A server that never started, or that already exited, needs no stopping.
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        // The server gets 5 s to exit after terminate, and only then is it killed.
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(2000);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // display_ is set only once the server's socket has appeared.
    bool running() const { return !display_.isEmpty(); }
    QString error() const { return error_; }
    /// What a client needs to reach the server (and to use Qt's X platform).
    void addTo(QProcessEnvironment& env) const {
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("XAUTHORITY"), authority_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

private:
    void tryDisplay(int number) {
        const QString name = QStringLiteral(":%1").arg(number);
        QString cookie;
        // Four random 32-bit values, each as 8 zero-padded hex digits, give a 32-digit cookie.
        for (int i = 0; i < 4; ++i)
            cookie += QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                               QLatin1Char('0'));
        // The entry must be in the file before Xvfb starts, since the server is given the file
        // with -auth.
        if (QProcess::execute(QStringLiteral("xauth"),
                              {QStringLiteral("-q"), QStringLiteral("-f"), authority_,
                               QStringLiteral("add"), name, QStringLiteral("."), cookie}) != 0) {
            error_ = QStringLiteral("xauth failed");
            return;
        }
        server_.setProgram(QStringLiteral("Xvfb"));
        // -nolisten tcp leaves only local connections, on one 1920×1080 screen of depth 24.
        server_.setArguments({name, QStringLiteral("-auth"), authority_,
                              QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1920x1080x24")});
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start();
        // Returning with display_ empty lets the constructor try the next number.
        if (!server_.waitForStarted(5000)) return;
        // Ready once its socket exists; a server that lost the race for the number exits.
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        QElapsedTimer waited;
        waited.start();
        // The socket is polled every 20 ms for up to 10 s.
        while (waited.elapsed() < 10000) {
            if (server_.state() == QProcess::NotRunning) return;
            if (QFile::exists(socket)) {
                display_ = name;
                return;
            }
            QThread::msleep(20);
        }
        // The server is killed so that the reused QProcess is not running when the next number is
        // tried.
        server_.kill();
        server_.waitForFinished(2000);
    }

    // Declared first, so it is destroyed after server_.
    QTemporaryDir dir_;
    QString authority_;
    QString display_;
    QString error_;
    QProcess server_;
};

}  // namespace dolab::bench
