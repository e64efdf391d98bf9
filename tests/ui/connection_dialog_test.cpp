// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/connection_dialog.h"

#include <qcorotask.h>

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "acquisition/runcontrol.h"
#include "common/modaldialog.h"
#include "manager/connection_manager.h"
#include "state/appstate.h"
#include "store/runhistory.h"
#include "support/fakebleclient.h"
#include "support/fakeserialports.h"
#include "support/wait.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::ui;

// Each test slot gets fresh fakes from init() and loses them in cleanup(), so no dialog, port or
// log line carries over from one test to the next.
class ConnectionDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RunHistory> store;
    std::unique_ptr<test::FakeBleClient> client;
    std::unique_ptr<test::FakeSerialPorts> serial;
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<AppState> state;
    std::unique_ptr<RunControl> run;
    // The connection manager is built over the client, state, history and run control, so
    // cleanup() destroys it before any of those.
    std::unique_ptr<ConnectionManager> connections;

    // Each call builds a new dialog over the same fakes; a new dialog has not scanned yet, so its
    // USB list starts empty until scanUsbPorts() or the rescan button runs.
    std::unique_ptr<ConnectionDialog> makeDialog() {
        return std::make_unique<ConnectionDialog>(*client, *connections, *serial);
    }
    // The link button of each row, after the rows replaced by a rebuild are gone.
    static QList<bool> openIcons(ConnectionDialog& d) {
        // Rows replaced by a rescan are only deleted later, so deferred deletes are flushed first;
        // otherwise the buttons of old rows could still be found. The loop stops at the first row
        // that has no link button, so a row that shows a spinner ends the list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<bool> out;
        for (int i = 0; d.usbLinkButton(i); ++i)
            out << d.usbLinkButton(i)->property("portOpen").toBool();
        return out;
    }
    // Clicking row 0 opens or closes the first listed port; the open or close finishes later, so
    // callers wait with portsIdle().
    static void click(ConnectionDialog& d, int row) {
        QTest::mouseClick(d.usbLinkButton(row), Qt::LeftButton);
    }
    // No open or close of any port made is still running.
    bool portsIdle() const {
        // The fake records every port handle it has made, including those from earlier scans, so
        // this waits on stale handles too.
        for (const auto& port : serial->made)
            if (port->isBusy()) return false;
        return true;
    }

private slots:
    // Runs before each test slot. Two port names are listed by default, so a scan makes two rows:
    // ttyUSB0 first and ttyACM0 second.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<RunHistory>(dir->filePath("history.json"));
        client = std::make_unique<test::FakeBleClient>();
        state = std::make_unique<AppState>();
        run = std::make_unique<RunControl>(*client, *store, *state);
        connections = std::make_unique<ConnectionManager>(*client, *state, *store, *run);
        serial = std::make_unique<test::FakeSerialPorts>();
        serial->names = {"/dev/ttyUSB0", "/dev/ttyACM0"};
        log = std::make_unique<LogCapture>();
    }
    // The gate is released first so that an open still held by a test can finish before the fakes
    // it uses are destroyed. The temporary directory is not reset here; the next init() replaces
    // it.
    void cleanup() {
        serial->gate->release();
        log.reset();
        serial.reset();
        connections.reset();
        run.reset();
        client.reset();
        store.reset();
        state.reset();
    }

    // The Bluetooth tab is shown first. Leaving it destroys the page and stops the client's scan,
    // and returning to it builds the page again and restarts the scan.
    void bluetoothPageLivesOnlyWhileItsTabIsShown() {
        auto d = makeDialog();
        auto* tabs = d->findChild<QTabBar*>();
        QCOMPARE(tabs->tabText(0), QStringLiteral("Bluetooth"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("USB"));
        QCOMPARE(d->currentTab(), 0);
        QVERIFY(d->bluetoothPage());
        QVERIFY(client->scanning);

        d->setCurrentTab(1);
        QVERIFY(!d->bluetoothPage());
        QVERIFY(!client->scanning);
        // With the page gone, a connection event from the client adds no channel to the state and
        // writes no log line.
        client->emitConnection("X", true);  // nobody on the page hears it
        QVERIFY(state->channels.isEmpty());
        QVERIFY(!log->contains("onConnectionChange"));

        d->setCurrentTab(0);
        QVERIFY(d->bluetoothPage());
        QVERIFY(client->scanning);
    }

    // The port list is never silently empty: before the first scan it says what to press, after
    // a scan that found nothing it says so; listed ports take the line away.
    void usbHintFollowsTheScans() {
        auto d = makeDialog();
        d->setCurrentTab(1);
        auto* hint = d->findChild<QLabel*>("UsbHint");
        QVERIFY(hint);
        auto shown = [hint] { return hint->isHidden() ? QString() : hint->text(); };
        QCOMPARE(shown(), QStringLiteral("Nhấn “Quét lại” để tìm cổng"));

        // A scan that lists ports hides the hint label, and usbHint() returns an empty string.
        d->scanUsbPorts();
        QCOMPARE(d->usbPorts().size(), 2);
        QCOMPARE(shown(), QString());
        QCOMPARE(d->usbHint(), QString());

        // With no names left, the scan finds nothing and the hint changes to the not-found text.
        serial->names.clear();  // both unplugged
        d->scanUsbPorts();
        QCOMPARE(shown(), QStringLiteral("Không tìm thấy cổng nào"));
        serial->names = {"/dev/ttyUSB0"};
        d->scanUsbPorts();
        QCOMPARE(shown(), QString());

        // A new dialog has not scanned yet.
        d = makeDialog();
        d->setCurrentTab(1);
        QCOMPARE(d->usbHint(), QStringLiteral("Nhấn “Quét lại” để tìm cổng"));
    }

    // The rescan button is found by its text, not by its object name.
    void usbScanOpenAndRescan() {
        auto d = makeDialog();
        d->setCurrentTab(1);
        QVERIFY(d->usbPorts().isEmpty());
        QToolButton* rescan = nullptr;
        for (QToolButton* b : d->findChildren<QToolButton*>())
            if (b->text() == QStringLiteral("Quét lại")) rescan = b;
        QVERIFY(rescan);
        QTest::mouseClick(rescan, Qt::LeftButton);
        QCOMPARE(d->usbPorts().size(), 2);
        // Freshly scanned ports are all closed, so every link button shows the port as not open.
        QCOMPARE(openIcons(*d), (QList<bool>{false, false}));

        // The open runs asynchronously, so the test waits until no port is busy. The port is
        // configured exactly once, and it becomes the dialog's only open port.
        click(*d, 0);
        QTRY_VERIFY(portsIdle());
        QCOMPARE(serial->made[0]->configured, 1);
        QVERIFY(serial->made[0]->isOpen());
        QCOMPARE(d->openPorts().size(), 1);
        QCOMPARE(openIcons(*d), (QList<bool>{true, false}));

        // A new scan makes new handles: the port opened before shows the green link again.
        QTest::mouseClick(rescan, Qt::LeftButton);
        QCOMPARE(d->usbPorts().size(), 2);
        QCOMPARE(openIcons(*d), (QList<bool>{false, false}));
        QVERIFY(serial->made[0]->isOpen());

        // Closing.
        QTest::mouseClick(rescan, Qt::LeftButton);
        click(*d, 1);
        QTRY_VERIFY(portsIdle());
        QVERIFY(serial->made.last()->isOpen());
        click(*d, 1);
        QTRY_VERIFY(portsIdle());
        QVERIFY(!serial->made.last()->isOpen());
        QCOMPARE(openIcons(*d), (QList<bool>{false, false}));
        // Successful opens and closes write nothing about USB to the log.
        QVERIFY(!log->contains("USB"));
    }

    void usbFailures() {
        // ttyUSB0 refuses to open. The list gains an empty name and an rfcomm name marked as
        // Bluetooth, giving four rows. The empty name is shown as "Unknown port", and the
        // Bluetooth one is shown with a suffix.
        serial->refuseOpen = {"/dev/ttyUSB0"};
        serial->names << QString() << "/dev/rfcomm0";
        serial->bluetooth = {"/dev/rfcomm0"};
        auto d = makeDialog();
        d->setCurrentTab(1);
        d->scanUsbPorts();
        QStringList labels;
        for (QLabel* l : d->findChildren<QLabel*>()) labels << l->text();
        QVERIFY(labels.contains("Unknown port"));
        QVERIFY(labels.contains("/dev/rfcomm0 (Bluetooth)"));
        QVERIFY(labels.contains("/dev/ttyACM0"));
        QVERIFY(labels.contains("Các cổng USB khả dụng:"));

        click(*d, 0);  // does not open: still green, the reason on the console only
        QTRY_VERIFY(portsIdle());
        QVERIFY(d->openPorts().isEmpty());
        QCOMPARE(openIcons(*d).value(0), false);
        QVERIFY(log->lines().contains("Lỗi kết nối USB: Permission denied"));

        // Here the open succeeds but configuring fails. The error is logged, and the port is not
        // added to the dialog's open ports.
        serial->errors["configure"] = "Invalid argument";
        d->scanUsbPorts();
        click(*d, 1);
        QTRY_VERIFY(portsIdle());
        QVERIFY(log->lines().contains("Lỗi kết nối USB: Invalid argument"));
        QVERIFY(d->openPorts().isEmpty());
        QVERIFY(!serial->made[4]->isOpen());  // closed again, not left open unlisted

        serial->errors.clear();
        // A failed close is logged, but the port still counts as open: openPorts() keeps it.
        serial->errors["close"] = "I/O error";
        d->scanUsbPorts();
        const auto port = d->usbPorts()[1];
        test::waitFor(d->connectUsb(port));
        test::waitFor(d->disconnectUsb(port));
        QVERIFY(log->lines().contains("Lỗi ngắt USB: I/O error"));
        QCOMPARE(d->openPorts().size(), 1);
    }

    void rescanClosesPortsThatWereUnplugged() {
        serial->names = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"};
        // This port is opened by a dialog that is then destroyed, so the second dialog never
        // listed it. The second dialog's scan still closes it once its name disappears.
        std::shared_ptr<SerialPort> fromEarlier;
        {
            auto d = makeDialog();
            d->scanUsbPorts();
            test::waitFor(d->connectUsb(d->usbPorts()[0]));
            fromEarlier = d->usbPorts()[0];
        }
        auto d = makeDialog();
        d->scanUsbPorts();
        const auto here = d->usbPorts()[1];
        const auto stays = d->usbPorts()[2];
        test::waitFor(d->connectUsb(here));
        test::waitFor(d->connectUsb(stays));

        // Only ttyACM0 remains. Ports whose names vanished are closed and dropped from the kept
        // set; the port still present stays open.
        serial->names = {"/dev/ttyACM0"};  // both USB adapters pulled out
        d->scanUsbPorts();
        QVERIFY(!fromEarlier->isOpen());
        QVERIFY(!here->isOpen());
        QVERIFY(stays->isOpen());
        QCOMPARE(d->openPorts(), QList<std::shared_ptr<SerialPort>>{stays});
        QVERIFY(serial->keptPorts().empty());
        QCOMPARE(d->usbPorts().size(), 1);
        QVERIFY(!log->contains("USB"));
    }

    // After the dialog is destroyed and the fake's handle list is cleared, the weak pointer shows
    // that the serial service still holds the opened port.
    void openedPortsStayOpenAfterTheDialogCloses() {
        std::weak_ptr<SerialPort> kept;
        {
            auto d = makeDialog();
            d->scanUsbPorts();
            test::waitFor(d->connectUsb(d->usbPorts()[0]));
            kept = d->usbPorts()[0];
        }
        serial->made.clear();  // only the serial service holds it now
        QVERIFY(!kept.expired());
        QVERIFY(kept.lock()->isOpen());
    }

    // An open that blocks runs on its own thread: its row spins instead of offering the link,
    // the window's loop keeps running, the port takes no second click meanwhile, and the other
    // rows still work. Released, the row shows the port open.
    void aBlockedOpenSpinsItsRowWhileTheWindowKeepsRunning() {
        // Opens of ttyUSB0 wait on the fake's gate until it is released.
        serial->holdOpen = {"/dev/ttyUSB0"};
        auto d = makeDialog();
        d->setCurrentTab(1);
        d->show();
        d->scanUsbPorts();
        const auto held = d->usbPorts()[0];
        click(*d, 0);
        // Exactly one open is waiting on the gate. Its row shows a spinner instead of a link
        // button, and the other row shows no spinner.
        QTRY_COMPARE(serial->gate->waiting(), 1);
        QTRY_VERIFY(d->usbSpinner(0) && d->usbSpinner(0)->isVisible());
        QVERIFY(!d->usbLinkButton(0));
        QVERIFY(!d->usbSpinner(1));
        bool ticked = false;
        // A zero-delay timer that fires proves that the window's event loop keeps running during
        // the blocked open.
        QTimer::singleShot(0, d.get(), [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);

        // While the port is busy, both calls return tasks that are already complete and do
        // nothing.
        QVERIFY(d->connectUsb(held).isReady());  // ignored while busy
        QVERIFY(d->disconnectUsb(held).isReady());
        // Row 1 opens on its own while row 0 stays blocked, and still only one open is waiting on
        // the gate.
        click(*d, 1);
        QTRY_VERIFY(d->usbLinkButton(1) && d->usbLinkButton(1)->property("portOpen").toBool());
        QVERIFY(d->usbSpinner(0));
        QCOMPARE(serial->gate->waiting(), 1);

        // Once released, the held open completes. Both rows then show open ports, and the held
        // port was configured only once.
        serial->gate->release();
        QTRY_VERIFY(portsIdle());
        QCOMPARE(openIcons(*d), (QList<bool>{true, true}));
        QVERIFY(!d->usbSpinner(0));
        QVERIFY(held->isOpen());
        QCOMPARE(serial->made[0]->configured, 1);
        QCOMPARE(d->openPorts().size(), 2);
        QVERIFY(!log->contains("USB"));
    }

    // Each row runs the test twice: once with an open that succeeds after the gate, once with an
    // open that is refused.
    void closingTheDialogDuringABlockedOpen_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("opens") << false;
        QTest::newRow("refused") << true;
    }
    // The dialog may go while an open blocks. A port that then opens is kept open like the ones
    // opened before (and closes once unplugged); one that does not logs why and is let go.
    void closingTheDialogDuringABlockedOpen() {
        QFETCH(bool, refused);
        serial->holdOpen = {"/dev/ttyUSB0"};
        if (refused) serial->refuseOpen = {"/dev/ttyUSB0"};
        // open() returns the modal wrapper around the dialog. The QPointer turns null once the
        // wrapper is deleted.
        ModalDialog* dialog = ConnectionDialog::open(*client, *connections, *serial);
        QPointer<ModalDialog> guard(dialog);
        auto* content = qobject_cast<ConnectionDialog*>(dialog->content());
        content->setCurrentTab(1);
        content->scanUsbPorts();
        const std::shared_ptr<SerialPort> port = content->usbPorts()[0];
        click(*content, 0);
        QTRY_COMPARE(serial->gate->waiting(), 1);
        // The dialog is closed while the open still waits on the gate, and the test waits until
        // the wrapper is deleted.
        dialog->close();
        QTRY_VERIFY(!guard);

        // After release, the port is open unless it was refused, and the refusal is logged.
        serial->gate->release();
        QTRY_VERIFY(portsIdle());
        QCOMPARE(port->isOpen(), !refused);
        QCOMPARE(log->lines().contains("Lỗi kết nối USB: Permission denied"), refused);
        // Passing the current names closes nothing, because the port's name is still listed.
        QVERIFY(serial->closeVanished(serial->names).isEmpty());
        QCOMPARE(serial->keptPorts().size(), refused ? 0u : 1u);
        if (!refused) {
            QCOMPARE(serial->keptPorts()[0], port);
            // An empty name list counts as every port unplugged, so the kept port closes.
            serial->closeVanished({});  // unplugged
            QVERIFY(!port->isOpen());
        }
    }

    // The done button is found by its text. Clicking it hides the wrapper at once, and the wrapper
    // is deleted once deferred deletes are flushed; the Bluetooth scan stops with it.
    void doneClosesTheModalDialog() {
        ModalDialog* dialog = ConnectionDialog::open(*client, *connections, *serial);
        QPointer<ModalDialog> guard(dialog);
        QVERIFY(dialog->isVisible());
        auto* content = qobject_cast<ConnectionDialog*>(dialog->content());
        QVERIFY(content);
        QPushButton* done = nullptr;
        for (QPushButton* b : content->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Hoàn thành")) done = b;
        QVERIFY(done);
        QTest::mouseClick(done, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        QVERIFY(!client->scanning);  // the page closed with it
    }
};

// Provides main(), which runs every private slot above between init() and cleanup().
QTEST_MAIN(ConnectionDialogTest)
#include "connection_dialog_test.moc"
