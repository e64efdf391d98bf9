// SPDX-License-Identifier: GPL-3.0-or-later

// Runs are never lost without a word: the start-up question about the runs an earlier start
// left, the archive's undo after a connection, the close that saves, and one program at a time.

#include "main/runkeeper.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <future>

#include "acquisition/frames.h"
#include "acquisition/runcontrol.h"
#include "common/modaldialog.h"
#include "common/snackbar.h"
#include "main/mainwidget.h"
#include "manager/connection_manager.h"
#include "state/appstate.h"
#include "store/instancelock.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "store/runjournal.h"
#include "support/fakebleclient.h"
#include "support/fakeserialports.h"
#include "ultis/listcambien.h"
#include "util/clock.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Tests how the main window keeps runs against a real RunHistory journal in a temporary directory,
// a fake BLE client and a manual clock. init makes a fresh directory and key-value store. Each
// slot then builds a RunHistory on journalPath(), and makeWindow wires AppState, RunControl,
// ConnectionManager and MainWidget onto it in that order, because each later object takes
// references to the earlier ones. Time-dependent behaviour is stepped with the manual clock given
// to the window. Results are checked on the live history, by rereading the journal with a second
// RunHistory, and by counting files in the "archive" subdirectory.
StoredRun makeRun(int time) {
    StoredRun run;
    run.tansolaymau = 100;
    run.time = time;
    run.devices.push_back(RunEntry{"Temp-1", "°C", std::vector<double>{double(time), 1.5}});
    return run;
}

// Reduces runs to their time fields so a run list compares as a vector of ints; makeRun stores its
// argument there, so makeRun(1) and makeRun(2) read back as {1, 2}.
std::vector<int> numbers(const std::vector<RunHistory::RunPtr>& runs) {
    std::vector<int> out;
    for (const auto& r : runs) out.push_back(r->time);
    return out;
}

}  // namespace

class RunKeeperTest : public QObject {
    Q_OBJECT
private slots:
    // Every slot gets a new temporary directory, and the store and the journal both live in it, so
    // nothing written by one slot is seen by the next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<KeyValueStore>(dir_->filePath("store.json"));
    }
    // Destroys objects in reverse order of construction: the window references connections, run
    // control, history and state, and connections and run control reference history and state, so
    // the objects holding references go first. Reassigning clock_ drops any time advanced by the
    // slot. dir_ and store_ stay alive until the next init replaces them.
    void cleanup() {
        window_.reset();
        connections_.reset();
        runControl_.reset();
        history_.reset();
        state_.reset();
        clock_ = ManualClock();
    }

    // Three answers to the start-up question: the "Khôi phục" button restores the left runs, while
    // "Bỏ qua" and a tap outside both archive them. Each case rebuilds everything, so the cases do
    // not share a journal.
    void runsLeftByTheLastStartComeBackOrGoToTheArchive() {
        const struct {
            const char* answer;  // a button, or "" for a tap outside
            bool restored;
        } cases[] = {{"Khôi phục", true}, {"Bỏ qua", false}, {"", false}};
        for (const auto& c : cases) {
            // QtTest calls init and cleanup only around whole slots, so each case calls them
            // itself to start from an empty directory.
            cleanup();
            init();
            {
                // This first history writes two finished runs and one growing run, then is
                // destroyed without the run finishing, leaving the journal a cut-off start would
                // leave.
                RunHistory previous(journalPath());
                previous.append(makeRun(1));
                previous.append(makeRun(2));
                auto live = std::make_shared<RunData>();
                live->tansolaymau = 100;
                const int e = live->entryIndex("Temp-1", "°C");
                live->append(e, std::vector<double>{4, 5});
                // The live run's growth on entry e is journalled, so the second history finds a
                // third, unfinished run after the two appended ones.
                previous.recordGrowth(live, e, 0, 2);
                // Journal writes finish asynchronously; waiting here makes sure all three runs are
                // on disk before the object goes away and the file is reopened.
                QVERIFY(previous.waitForIdle(10'000));
            }  // cut off mid-run
            history_ = std::make_unique<RunHistory>(journalPath());
            makeWindow();
            // As at start-up: what the last start left is read once the window is on screen.
            int left = -1;
            // The callback stays held until the window has drawn its first frame. The
            // QCOMPARE(left, -1) after the event pass shows it does not run before the window is
            // shown.
            window_->afterFirstFrame([this, &left] {
                left = int(history_->setAside().size());
                window_->offerLeftRuns(left);
            });
            QCoreApplication::processEvents();
            QCOMPARE(left, -1);
            showActive();
            // setAside reports the two finished runs plus the unfinished one, hence 3, which also
            // appears in the question text below.
            QTRY_COMPARE(left, 3);

            ModalDialog* question = nullptr;
            QTRY_VERIFY((question = window_->findChild<ModalDialog*>("LeftRunsQuestion")));
            QTRY_VERIFY(question->isVisible());
            QCOMPARE(question->findChild<QLabel*>("MessageText")->text(),
                     QString("Khôi phục 3 lần đo từ lần mở trước?"));
            // An empty answer is a left click at (3, 3) on the dialog widget, which the case table
            // counts as a tap outside.
            if (*c.answer)
                button(question, c.answer)->click();
            else
                QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(3, 3));
            QTRY_VERIFY(!window_->findChild<ModalDialog*>("LeftRunsQuestion"));
            // Restoring and archiving both write to disk, so the checks wait for the history to be
            // idle before reading files.
            QTRY_VERIFY(history_->isIdle());

            const QStringList archived =
                QDir(dir_->filePath("archive")).entryList({"*.journal"}, QDir::Files);
            if (c.restored) {
                QCOMPARE(numbers(history_->runs()), (std::vector<int>{1, 2, 3}));
                QVERIFY(history_->runs()[2]->unfinished);
                // The next run number is 4 because the restored runs already hold 1 to 3.
                QCOMPARE(runControl_->runNumber(), 4);  // later runs continue after them
                QVERIFY(archived.isEmpty());
            } else {
                // Declining moves the whole left journal into one archive file, and reading that
                // file back still yields all three runs.
                QVERIFY(history_->isEmpty());
                QCOMPARE(archived.size(), 1);
                journal::Content kept;
                QString error;
                QVERIFY(journal::read(dir_->filePath("archive/" + archived[0]), &kept, &error));
                QCOMPARE(numbers(kept.runs), (std::vector<int>{1, 2, 3}));
            }
        }
    }

    // Each connection archives the current runs and offers an undo for ten seconds of manual time.
    // At 9 999 ms the undo restores; at 10 000 ms it is too late. Both passes run on the same
    // window and history.
    void aConnectionArchivesTheHistoryUndoableForTenSeconds() {
        history_ = std::make_unique<RunHistory>(journalPath());
        makeWindow();
        showActive();
        for (const bool inTime : {true, false}) {
            history_->append(makeRun(1));
            history_->append(makeRun(2));
            // The archive happens inside deviceConnected, so the history is already empty on the
            // next line.
            connections_->deviceConnected(BleDevice{"id-t", QString("Temp-1")});
            QVERIFY(history_->isEmpty());
            // A run made after the archive must survive the undo: in time the result is {1, 2, 3},
            // archived runs first; too late it is {3} alone.
            history_->append(makeRun(3));  // a run made since
            // One message says both: the sensor, and the runs its connection put away.
            QTRY_COMPARE(SnackBar::instance()->currentText(),
                         QString("Đã kết nối Temp-1 · Đã cất 2 lần đo"));
            QPushButton* undo = SnackBar::instance()->actionButton();
            QVERIFY(undo->isVisible());
            QCOMPARE(undo->text(), QString("Hoàn tác"));
            clock_.advance(inTime ? 9'999 : 10'000);
            // The button is clicked in both passes; only the clock value decides whether the undo
            // still applies.
            undo->click();
            QTRY_VERIFY(history_->isIdle());
            if (inTime) {
                QCOMPARE(numbers(history_->runs()), (std::vector<int>{1, 2, 3}));
                // Empties the history so the next pass starts from nothing, as the first one did.
                history_->remove({0, 1, 2});
            } else {
                QCOMPARE(numbers(history_->runs()), (std::vector<int>{3}));
                // Rereading the journal shows the late click changed nothing on disk either.
                RunHistory reread(journalPath());
                QVERIFY(reread.load());
                QCOMPARE(numbers(reread.runs()), (std::vector<int>{3}));
                history_->remove({0});
            }
            // Removes the sensor's channels so the next pass connects it again from the same
            // channel state.
            state_->channels.removeDeviceChannels("id-t");
        }
        // After both passes exactly one archive journal remains, so the undone archive does not
        // leave a second file behind.
        QCOMPARE(QDir(dir_->filePath("archive")).entryList({"*.journal"}, QDir::Files).size(), 1);
    }

    // A connection that archived nothing (an empty history, or one already put away) is named
    // alone, with nothing to undo; the next one that does archive says both in one message.
    void aConnectionIsNamedInOneSnackBar() {
        // The first connection archives nothing, so only the sensor is named and the action button
        // stays hidden.
        history_ = std::make_unique<RunHistory>(journalPath());
        makeWindow();
        showActive();
        SnackBar* bar = SnackBar::instance();
        // The ampersand in the device name must appear literally in the message text.
        connections_->deviceConnected(BleDevice{"id-a", QString("V&A-01")});
        QTRY_COMPARE(bar->currentText(), QString("Đã kết nối V&A-01"));
        QVERIFY(bar->actionButton()->isHidden());

        history_->append(makeRun(1));
        connections_->deviceConnected(BleDevice{"id-t", QString("Temp-1")});
        // The first message is still showing, so the second one waits in pending as a single
        // combined entry.
        QCOMPARE(bar->pending(), QStringList{"Đã kết nối Temp-1 · Đã cất 1 lần đo"});
        // Neither half of the combined message is shown as a message of its own.
        QVERIFY(!bar->history().contains("Đã kết nối Temp-1"));
        QVERIFY(!bar->history().contains("Đã cất 1 lần đo"));
    }

    // Closing during a run stops it, sends the user's stop frame to the sensor and saves the one
    // sample before the window hides.
    void closingTheWindowDuringARunKeepsTheRun() {
        history_ = std::make_unique<RunHistory>(journalPath());
        makeWindow();
        showActive();
        startRunWithASample();
        // The first close is refused while the run is stopped and saved; the window then hides by
        // itself, which QTRY_VERIFY waits for.
        QVERIFY(!window_->close());  // saving first
        QVERIFY(runControl_->isRunning() == false);
        QTRY_VERIFY(!window_->isVisible());
        QCOMPARE(history_->runs().size(), size_t(1));
        QVERIFY(client_.writesTo("id-t").last() == stopFrameByUser());
        RunHistory reread(journalPath());
        QVERIFY(reread.load());
        QCOMPARE(reread.runs().size(), size_t(1));
        // The reread run holds the single sample added by startRunWithASample.
        QCOMPARE(reread.runs()[0]->devices[0].data.size(), size_t(1));
    }

    // A slow save says so after 300 ms; a failed one offers to retry or to quit without saving;
    // a second close meanwhile does nothing.
    void aSlowOrFailingSaveIsSaidAndOffersTheChoice() {
        // Runs the same failing save twice: once answered with retry, once with quit without
        // saving. Each pass rebuilds the fixture.
        for (const bool retry : {true, false}) {
            cleanup();
            init();
            history_ = std::make_unique<RunHistory>(journalPath());
            makeWindow();
            showActive();
            startRunWithASample();
            // The write hook blocks the history's writer on this future, so the save stays in
            // progress while the clock is advanced.
            std::promise<void> release;
            std::shared_future<void> released = release.get_future().share();
            history_->setBeforeWriteForTest([released] { released.wait(); });
            // Every write fails with this message until the failure is cleared.
            history_->setWriteFailureForTest("đĩa đầy");

            QVERIFY(!window_->close());
            // The notice appears at exactly 300 ms of manual time and not at 299.
            clock_.advance(299);
            QVERIFY(!window_->keeper().savingNotice());
            clock_.advance(1);
            QVERIFY(window_->keeper().savingNotice()->isVisible());
            QCOMPARE(window_->keeper().savingNotice()->text(), QString("Đang lưu…"));
            QVERIFY(!window_->close());  // a second close while saving does nothing
            // The hook is removed and the writer released, so the failing write completes and the
            // failure question appears.
            history_->setBeforeWriteForTest({});
            release.set_value();

            ModalDialog* question = nullptr;
            QTRY_VERIFY((question = window_->findChild<ModalDialog*>("SaveFailedQuestion")));
            QCOMPARE(question->findChild<QLabel*>("MessageText")->text(),
                     QString("Không lưu được lịch sử: đĩa đầy"));
            // A close while the question is open neither opens a second question nor hides the
            // window.
            QVERIFY(!window_->close());
            QCOMPARE(window_->findChildren<ModalDialog*>("SaveFailedQuestion").size(), 1);
            QVERIFY(window_->isVisible());
            if (retry) {
                // Clearing the failure before the retry lets the retried write succeed, so the
                // reread journal holds 1 run. Quitting leaves 0 runs, because no write ever
                // succeeded.
                history_->setWriteFailureForTest({});
                button(question, "Thử lại")->click();
            } else {
                button(question, "Thoát không lưu")->click();
            }
            QTRY_VERIFY(!window_->isVisible());
            RunHistory reread(journalPath());
            QVERIFY(reread.load());
            QCOMPARE(reread.runs().size(), size_t(retry ? 1 : 0));
        }
    }

    // A second start finds the lock of the first, says so and exits.
    void aSecondDoLabSaysItIsRunningAndExits() {
        // The test holds the instance lock under a temporary data directory, then starts the built
        // application with that directory as XDG_DATA_HOME.
        QTemporaryDir home;
        const QString data = home.filePath("data");
        InstanceLock first(data + "/DoLab/DoLab/dolab.lock");
        // The lock's directory must exist before tryLock.
        QDir().mkpath(data + "/DoLab/DoLab");
        QVERIFY(first.tryLock());
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data);
        env.insert("HOME", home.path());
        // The offscreen platform lets the child run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        second.start(DOLAB_APP, {});
        QVERIFY(second.waitForFinished(60'000));
        // The second instance must exit with code 1 and report on standard error that another one
        // is running.
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains("DoLab đang chạy"));
    }

private:
    QString journalPath() const { return dir_->filePath("history.journal"); }
    // Needs history_ set first; each object takes references to those built before it, and cleanup
    // destroys them in reverse.
    void makeWindow() {
        state_ = std::make_unique<AppState>();
        runControl_ = std::make_unique<RunControl>(client_, *history_, *state_);
        connections_ =
            std::make_unique<ConnectionManager>(client_, *state_, *history_, *runControl_);
        window_ = std::make_unique<MainWidget>(client_, *store_, *history_, *runControl_, serial_,
                                               *state_, *connections_);
        // Passes the fixture's manual clock to the window, so timed steps such as the undo expiry
        // and the saving notice advance only through clock_.advance.
        window_->setClockForTest(clock_);
    }
    // Waits until the window is active, so clicks and closes reach it as they would on screen.
    void showActive() {
        window_->resize(1400, 900);
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }
    // Links device "id-t", adds a Temp-1 channel from the first catalogue entry and starts a run.
    // It then injects one notification and ticks once, leaving exactly one sample in the run
    // record.
    void startRunWithASample() {
        client_.addStandardService("id-t");
        client_.linkUp({"id-t"});
        state_->channels.addChannels(
            {SodoCambien::fromCatalogue(BleDevice{"id-t", QString("Temp-1")}, cambiens()[0])});
        QVERIFY(runControl_->pressStart());
        // Waits until a notification handler is registered, so the injected frame has a handler to
        // reach.
        QTRY_COMPARE(runControl_->handlerCount(), 1);
        client_.notify("id-t", QByteArray("\x02\x00\x00\xc8\x41\x03", 6));  // 25.0
        runControl_->tick();
        QCOMPARE(runControl_->runRecord().sampleCount(), size_t(1));
    }
    // Returns the first push button under `in` whose text matches exactly, or nullptr when none
    // does.
    static QPushButton* button(QWidget* in, const QString& text) {
        for (QPushButton* b : in->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    // client_ and serial_ live as long as the test object and are never reset between slots;
    // clock_ is reassigned in cleanup.
    ManualClock clock_;
    test::FakeBleClient client_;
    test::FakeSerialPorts serial_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<RunHistory> history_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<RunControl> runControl_;
    std::unique_ptr<ConnectionManager> connections_;
    std::unique_ptr<MainWidget> window_;
};

QTEST_MAIN(RunKeeperTest)
#include "runkeeper_test.moc"
