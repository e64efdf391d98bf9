// SPDX-License-Identifier: GPL-3.0-or-later

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>

#include "acquisition/runcontrol.h"
#include "allocator.h"
#include "appinfo.h"
#include "bleclientfactory.h"
#include "common/icons.h"
#include "common/qttranslation.h"
#include "main/mainwidget.h"
#include "manager/connection_manager.h"
#include "manager/journalfeed.h"
#include "serialports.h"
#include "state/appstate.h"
#include "store/instancelock.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "ultis/listcambien.h"
#include "util/log.h"

namespace {

// Start-up benchmark hook: with DOLAB_REPORT_FIRST_FRAME set (to anything), the line
// "dolab: first frame" goes to standard output, flushed, once the window's first frame has been
// painted. The benchmark that starts the application measures the time until it reads the line.
class FirstFrameReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // The window's own paint comes first; its children are painted in the same pass,
            // so the line is written once that pass is over.
            QTimer::singleShot(0, this, [this] {
                std::fputs("dolab: first frame\n", stdout);
                std::fflush(stdout);
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported_ = false;
};

// Idle benchmark hook of demo mode: with DOLAB_DEMO_RUN_MS set to a number of milliseconds, one
// run is made after the window's first frame as a user would make it: the first sensor the scan
// finds is connected, a run starts and is stopped after that time, and the line
// "dolab: demo run done" goes to standard output, flushed. The application then stays idle with
// the sensor connected and the run in its history.
class DemoRun : public QObject {
public:
    DemoRun(dolab::BleClient& client, dolab::ConnectionManager& connections,
            dolab::RunControl& runControl, int runMs, QObject* parent)
        : QObject(parent),
          client_(client),
          connections_(connections),
          runControl_(runControl),
          runMs_(runMs) {}

    void begin() {
        connect(&client_, &dolab::BleClient::scanResult, this, &DemoRun::found);
        connect(&client_, &dolab::BleClient::connectionChanged, this, &DemoRun::changed);
        (void)client_.startScan(dolab::BleScanFilter{dolab::serviceUuid(), dolab::scanFilter()});
    }

private:
    void found(const dolab::BleDevice& device) {
        if (!device_.deviceId.isEmpty()) return;
        device_ = device;
        (void)client_.stopScan();
        (void)client_.connectToDevice(device.deviceId);
    }
    void changed(const dolab::BleConnectionChange& change) {
        if (change.deviceId != device_.deviceId || !change.connected || started_) return;
        started_ = true;
        connections_.deviceConnected(device_);
        runControl_.pressStart();
        QTimer::singleShot(runMs_, this, [this] {
            if (runControl_.isRunning()) runControl_.pressStart();
            std::fputs("dolab: demo run done\n", stdout);
            std::fflush(stdout);
            disconnect(&client_, nullptr, this, nullptr);
        });
    }

    dolab::BleClient& client_;
    dolab::ConnectionManager& connections_;
    dolab::RunControl& runControl_;
    int runMs_;
    dolab::BleDevice device_;
    bool started_ = false;
};

// Answers --version and --help, which print and exit before anything of the GUI exists: they
// work without a display. Returns the exit status when one of them was given.
std::optional<int> answerInformationOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("DoLab %s (commit %s)\n", qPrintable(dolab::appinfo::version()),
                        qPrintable(dolab::appinfo::commit()));
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(
                "Usage: dolab [--demo]\n"
                "A data logger for science lessons: wireless sensors, live charts, analysis.\n"
                "\n"
                "  --demo     simulated sensors instead of the computer's Bluetooth\n"
                "  --version  print the version and exit\n"
                "  --help     print this help and exit\n",
                stdout);
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    dolab::tuneAllocator();
    if (const std::optional<int> status = answerInformationOptions(argc, argv)) return *status;

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DoLab"));
    QApplication::setApplicationName(QStringLiteral("DoLab"));
    QApplication::setApplicationVersion(dolab::appinfo::version());
    // The desktop pairs the window with the menu entry of this name (and shows its icon).
    QGuiApplication::setDesktopFileName(dolab::appinfo::applicationId());
    // Qt's file dialog and the text fields' menus speak Vietnamese as the rest of the window.
    dolab::ui::installQtTranslation();

    // A family with every Vietnamese glyph, installed by the set-up.
    QFont font(QStringLiteral("Noto Sans"));
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);

    const bool demo = QApplication::arguments().contains(QStringLiteral("--demo"));

    // One DoLab at a time: a second one would write the same history.
    dolab::InstanceLock instance(dolab::InstanceLock::defaultPath());
    if (!instance.tryLock()) {
        const QString text = QStringLiteral("DoLab đang chạy");
        dolab::logLine(text);
        // Without a screen (offscreen, tests) nobody could close the box.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            QMessageBox::information(nullptr, QStringLiteral("DoLab"), text);
        return 1;
    }

    // Long-lived objects first: the window and everything in it only refer to them, and they are
    // destroyed after it (in reverse order of creation).
    dolab::KeyValueStore storage(dolab::KeyValueStore::defaultPath());
    dolab::RunHistory history(dolab::RunHistory::defaultPath());
    auto client = dolab::createBleClient(demo);
    // The connected channels, the run settings and what the panes show.
    dolab::AppState state;
    dolab::RunControl runControl(*client, history, state);
    dolab::ConnectionManager connections(*client, state, history, runControl);
    dolab::journalRunsAsTheyGrow(runControl, history);
    auto serialPorts = dolab::makeSerialPorts();

    int status = 0;
    {
        dolab::ui::MainWidget window(*client, storage, history, runControl, *serialPorts, state,
                                     connections);
        if (!qEnvironmentVariableIsEmpty("DOLAB_REPORT_FIRST_FRAME"))
            window.installEventFilter(new FirstFrameReporter(&window));
        // What the first frame does not need follows it. The runs the previous start left (and
        // those of an earlier version's history file) are set aside, however long the history,
        // before anything can be recorded: the history starts empty, and the window asks whether
        // they come back. The window's icon (which loads the image readers) comes then too.
        window.afterFirstFrame([&history, &window] {
            const std::vector<dolab::RunHistory::RunPtr> leftRuns =
                history.setAside(dolab::RunHistory::legacyPath());
            window.offerLeftRuns(int(leftRuns.size()));
            QApplication::setWindowIcon(dolab::ui::applicationIcon());
        });
        bool demoRunOk = false;
        const int demoRunMs = qEnvironmentVariableIntValue("DOLAB_DEMO_RUN_MS", &demoRunOk);
        if (demo && demoRunOk && demoRunMs > 0) {
            auto* run = new DemoRun(*client, connections, runControl, demoRunMs, &window);
            window.afterFirstFrame([run] { run->begin(); });
        }
        window.showMaximizedFixed();

        // An older version kept the runs in the store.
        if (storage.contains(QStringLiteral("history_list")))
            storage.remove(QStringLiteral("history_list"));
        status = app.exec();
    }
    // Released sensors advertise again; a stack that never confirms holds the exit 1 s at most.
    dolab::disconnectAllBeforeExit(*client);
    // A port still opening (a Bluetooth virtual port can wait long for its link) holds the exit
    // 1 s at most: it is then left on its own thread, which holds the handle. Kept ports close
    // when `serialPorts` goes.
    serialPorts->shutDown(1000);
    // The window closed once the history was on disk; whatever is still queued (a session that
    // ended) reaches it too, however long that takes.
    history.waitForIdle(-1);
    return status;
}
