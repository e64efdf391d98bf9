// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/mainwidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "acquisition/runcontrol.h"
#include "acquisition/samplingoptions.h"
#include "common/modaldialog.h"
#include "common/snackbar.h"
#include "main/functionbutton.h"
#include "main/thanhcongcu.h"
#include "manager/connection_manager.h"
#include "state/appstate.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "support/fakebleclient.h"
#include "support/fakeserialports.h"
#include "ultis/listcambien.h"
#include "util/log.h"
#include "widget/dialog/history_diaglog.h"
#include "widget/dialog/thumuc_dialog.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/cong_widget.h"
#include "widget/kieuhienthi/cacbaistem/dieukhienrobot.h"
#include "widget/kieuhienthi/cacbaistem/lenmensuachua.h"
#include "widget/kieuhienthi/cacbaistem/nhakinhthongminh.h"
#include "widget/kieuhienthi/cacbaistem/stemlosaynongsan.h"
#include "widget/kieuhienthi/cacbaistem/stemtenluanuoc.h"
#include "widget/kieuhienthi/cacbaistem/stemthuycanh.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/manhinhchinh/bocuc.h"
#include "widget/manhinhchinh/manhinhdoctheodiem.h"
#include "widget/manhinhchinh/manhinhdongxoaychieu.h"
#include "widget/manhinhchinh/manhinhhome.h"
#include "widget/popup/popupbocuc.h"

using namespace dolab;
using namespace dolab::ui;

// Qt Test fixture that drives MainWidget end to end through a fake Bluetooth client and fake
// serial ports. Each test function gets a freshly built window, because init and cleanup rebuild
// every collaborator around it.
class MainWidgetTest : public QObject {
    Q_OBJECT
private slots:
    // Builds the collaborators in dependency order. The two stores point into a new temporary
    // directory, run control borrows the client, history and state, the connection manager borrows
    // run control, and the window borrows all of them. Each object must therefore be created after
    // everything it references.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<KeyValueStore>(dir_->filePath("store.json"));
        history_ = std::make_unique<RunHistory>(dir_->filePath("history.json"));
        state_ = std::make_unique<AppState>();
        runControl_ = std::make_unique<RunControl>(client_, *history_, *state_);
        connections_ =
            std::make_unique<ConnectionManager>(client_, *state_, *history_, *runControl_);
        window_ = std::make_unique<MainWidget>(client_, *store_, *history_, *runControl_, serial_,
                                               *state_, *connections_);
    }
    // Tears down in reverse of construction so that nothing outlives an object it references. The
    // window goes first, since it holds references to run control, connections, history and state.
    // store_ and dir_ stay until the next init replaces them.
    void cleanup() {
        window_.reset();
        connections_.reset();
        runControl_.reset();
        history_.reset();
        state_.reset();
    }

    // Collects the labels of the toolbar's regular buttons, then appends the start button, which
    // is fetched separately and cast to FunctionButton to read its label. A fresh window shows no
    // simulated-mode note.
    void toolbarHasItsEightButtonsInOrder() {
        QStringList labels;
        for (auto* b : window_->toolbar()->buttons()) labels << b->label();
        auto* start = qobject_cast<main::FunctionButton*>(window_->toolbar()->startButton());
        QVERIFY(start);
        labels << start->label();
        QCOMPARE(labels, (QStringList{"Home", "Kết nối", "Công cụ", "Bố cục", "Thư mục", "Cài đặt",
                                      "Lịch sử", "Bắt đầu"}));
        QVERIFY(!window_->toolbar()->simulatedNote());
    }

    // Reselecting the current id keeps the same widget pointer. Ids 8, 9, 16 and 99 have no screen
    // of their own and all fall back to a widget named "EmptyScreen", while selectedBocuc still
    // reports the id that was asked for.
    void screenIdsChooseTheContentAndKeepItAcrossRebuilds() {
        QVERIFY(qobject_cast<ManhinhHome*>(window_->content()));
        QWidget* home = window_->content();
        window_->HandleBocucSelected(ScreenId::Home);  // same id: the screen is not recreated
        QCOMPARE(window_->content(), home);
        for (int id : {8, 9, 16, 99}) {
            window_->HandleBocucSelected(ScreenId(id));
            QCOMPARE(window_->selectedBocuc(), ScreenId(id));
            QCOMPARE(window_->content()->objectName(), QString("EmptyScreen"));
        }
        // Clicking the Home toolbar button goes through the same selection path and builds a
        // ManhinhHome again.
        window_->toolbar()->button("Home")->click();
        QCOMPARE(window_->selectedBocuc(), ScreenId::Home);
        QVERIFY(qobject_cast<ManhinhHome*>(window_->content()));
    }

    // Each layout id must build a BocucLayout with its own pane count (for example,
    // Layout2Vertical gives two panes). Run control must also learn the selected screen id.
    void layoutsShowTheirPanesAndRunControlLearnsTheScreen() {
        const QList<QPair<ScreenId, int>> layouts{{ScreenId::Layout1, 1},
                                                  {ScreenId::Layout2Horizontal, 2},
                                                  {ScreenId::Layout2Vertical, 2},
                                                  {ScreenId::Layout3, 3}};
        for (const auto& [id, panes] : layouts) {
            window_->HandleBocucSelected(id);
            auto* layout = qobject_cast<BocucLayout*>(window_->content());
            QVERIFY(layout);
            QCOMPARE(layout->panes().size(), panes);
            QCOMPARE(window_->runControl().screenId(), id);
        }
        // The layout pop-up: one per press, thumbnail 4 is three panes.
        window_->resize(1400, 900);
        // The window is sized and shown so the pop-up can appear. Pressing the layout button twice
        // must still leave a single PopupBocuc. The tool button named "bocuc4" then selects
        // Layout3 and builds a Bocuc3Manhinh.
        window_->show();
        window_->HandleBocucSelected(ScreenId::Home);
        window_->layoutButton();
        window_->layoutButton();
        QCOMPARE(window_->findChildren<PopupBocuc*>().size(), 1);
        QTest::mouseClick(window_->findChild<QToolButton*>("bocuc4"), Qt::LeftButton);
        QVERIFY(qobject_cast<Bocuc3Manhinh*>(window_->content()));
        QCOMPARE(window_->selectedBocuc(), ScreenId::Layout3);
    }

    void lessonChooserShowsTheChosenLessonsScreen() {
        window_->resize(1400, 900);
        window_->show();
        // LogCapture records log lines for the whole test, so the lesson-number and port messages
        // below can be checked.
        LogCapture console;
        // Dismissed: nothing changes.
        window_->toolbar()->button("Thư mục")->click();
        auto* dialog = window_->findChild<ModalDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        // A click at point (3, 3) of the modal dialog dismisses it without a choice. QTRY_VERIFY
        // polls because the dialog is not gone immediately, and the selected screen stays Home.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!window_->findChild<ModalDialog*>());
        QCOMPARE(window_->selectedBocuc(), ScreenId::Home);

        window_->thumucButton();
        auto* chooser = window_->findChild<ThumucDialog*>();
        QVERIFY(chooser);
        // Double-clicking the row at index 3 selects Hydroponics and logs lesson number 13. So the
        // row index and the logged lesson number are not the same value.
        QTest::mouseDClick(chooser->rows()[3], Qt::LeftButton);
        QCOMPARE(window_->selectedBocuc(), ScreenId::Hydroponics);
        QCOMPARE(window_->runControl().screenId(), ScreenId::Hydroponics);
        QVERIFY(qobject_cast<StemThuyCanhScreen*>(window_->content()));
        QCOMPARE(console.lines().filter("Người dùng chọn bài số").value(0),
                 QString("Người dùng chọn bài số: 13"));
        QTRY_VERIFY(!window_->findChild<ModalDialog*>());

        window_->HandleBocucSelected(ScreenId::Greenhouse);
        QVERIFY(qobject_cast<StemNhaKinh*>(window_->content()));
        window_->HandleBocucSelected(ScreenId::Yogurt);
        QVERIFY(qobject_cast<StemSuaChua*>(window_->content()));
        // The dryer's ports reach run control (start frame, decoding of the board's frames).
        window_->HandleBocucSelected(ScreenId::ProduceDryer);
        auto* dryer = qobject_cast<StemLoSayNongSan*>(window_->content());
        QVERIFY(dryer);
        QCOMPARE(dryer->findChild<QLabel*>("LessonTitle")->text(), QString("Lò sấy nông sản"));
        // Emitting the combo boxes' activated signal directly simulates a user choice without
        // opening their pop-ups. The two picks must reach run control as the list A1, S1 and
        // appear in the log as the same list.
        emit dryer->card(1)->portBox()->activated(2);
        emit dryer->card(0)->portBox()->activated(0);
        QCOMPARE(window_->runControl().selectedPorts(), (QStringList{"A1", "S1"}));
        QVERIFY(console.lines().contains("Cổng đã chọn: [A1, S1]"));
        window_->HandleBocucSelected(ScreenId::WaterRocket);
        QVERIFY(qobject_cast<StemTenluaNuocScreen*>(window_->content()));
        window_->HandleBocucSelected(ScreenId::RobotCar);
        QVERIFY(qobject_cast<StemDieuKhienRobot*>(window_->content()));
        QCOMPARE(window_->content()->findChild<QLabel*>("LessonTitle")->text(),
                 QString("Điều khiển robot"));
    }

    // PointReading and Oscilloscope both become run control's screen id. Placeholder is only
    // checked for building a ManhinhSongam.
    void specialScreensAreEnteredByTheirIds() {
        window_->HandleBocucSelected(ScreenId::PointReading);
        QVERIFY(qobject_cast<ManhinhDocTheoDiem*>(window_->content()));
        QCOMPARE(window_->runControl().screenId(), ScreenId::PointReading);
        window_->HandleBocucSelected(ScreenId::Oscilloscope);
        QVERIFY(qobject_cast<Manhinhdongxoaychieu*>(window_->content()));
        QCOMPARE(window_->runControl().screenId(), ScreenId::Oscilloscope);
        window_->HandleBocucSelected(ScreenId::Placeholder);
        QVERIFY(qobject_cast<ManhinhSongam*>(window_->content()));
    }

    // The home screen offers three buttons in this order, and the third one (index 2) selects the
    // oscilloscope screen.
    void homeButtonsLeadToTheirScreens() {
        auto* home = qobject_cast<ManhinhHome*>(window_->content());
        QStringList labels;
        for (auto* b : home->buttons()) labels << b->label();
        QCOMPARE(labels,
                 (QStringList{"Đọc dữ liệu tự động", "Đọc dữ liệu theo điểm", "Dao động ký"}));
        home->buttons()[2]->click();
        QCOMPARE(window_->selectedBocuc(), ScreenId::Oscilloscope);
    }

    // Hover animation: an enter event at (5, 5), sent directly so no real pointer is needed, must
    // grow the scale from 1.0 to 1.05 within 2 s and raise elevation to 8. A Leave event animates
    // the scale back to 1.0.
    void homeButtonGrowsUnderThePointer() {
        window_->resize(1400, 900);
        window_->show();
        auto* home = qobject_cast<ManhinhHome*>(window_->content());
        auto* b = home->buttons()[0];
        QCOMPARE(b->scale(), 1.0);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(b, &enter);
        QTRY_COMPARE_WITH_TIMEOUT(b->scale(), 1.05, 2000);
        QCOMPARE(b->elevation(), 8);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
        QTRY_COMPARE_WITH_TIMEOUT(b->scale(), 1.0, 2000);
    }

    // After showMaximizedFixed the window is maximised and its minimum and maximum sizes end up
    // equal, so a resize to half size is ignored. QTRY_COMPARE is used because the sizes settle
    // only after the window is exposed.
    void windowStartsMaximisedAndCannotBeResized() {
        window_->showMaximizedFixed();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QVERIFY(window_->windowState() & Qt::WindowMaximized);
        QTRY_COMPARE(window_->minimumSize(), window_->maximumSize());
        const QSize fixed = window_->size();
        window_->resize(fixed / 2);
        QCOMPARE(window_->size(), fixed);
        // A window manager that drops the maximised state of a window that can no longer be
        // resized puts it back where it was before, at any moment: it comes back at once.
        const QPoint origin = window_->screen()->availableGeometry().topLeft();
        // The frame's top-left must sit at the screen's available origin. A move by (160, 108)
        // must be undone before the very next check, with no waiting, and the size must be
        // unchanged.
        QCOMPARE(window_->frameGeometry().topLeft(), origin);
        window_->move(origin + QPoint(160, 108));
        QCOMPARE(window_->frameGeometry().topLeft(), origin);
        QCOMPARE(window_->size(), fixed);
    }

    // Showing a stored run ends a running measurement first, then posts one reset for the
    // panes; connecting a device afterwards goes back to live data with one more reset.
    void aStoredRunIsShownAfterTheRunEndsAndAConnectionGoesBackToLive() {
        // Records every message posted on the window's sample stream; `this` is the connection's
        // context object.
        QList<DulieuCB> got;
        connect(window_->stream(), &SampleStream::message, this,
                [&](const DulieuCB& m) { got << m; });
        // Gives the fake client a standard service and an up link for id-view, then announces the
        // device, after which pressStart must report a started run.
        client_.addStandardService("id-view");
        client_.linkUp({"id-view"});
        connections_->deviceConnected(BleDevice{"id-view", QString("Temp-1")});
        QVERIFY(runControl_->pressStart());
        QVERIFY(runControl_->isRunning());
        // Drops the messages caused by connecting and starting, so that only those posted by
        // viewHistory are counted.
        got.clear();

        // An empty stored run is enough here. viewHistory must stop the run, make this same
        // pointer the state's viewed run, and post exactly one message with datLai and xoaCambien
        // set and an empty id.
        auto run = std::make_shared<const StoredRun>();
        window_->viewHistory(run);
        QVERIFY(!runControl_->isRunning());
        QCOMPARE(state_->viewing.storedRun(), run.get());
        QCOMPARE(got.size(), 1);
        QVERIFY(got[0].datLai && got[0].xoaCambien && got[0].id.isEmpty());

        got.clear();
        // Connecting another device must leave stored-run viewing and post one more message with
        // datLai set.
        connections_->deviceConnected(BleDevice{"id-view2", QString("Temp-2")});
        QVERIFY(!state_->viewing.showsStoredRun());
        QCOMPARE(got.size(), 1);
        QVERIFY(got[0].datLai);
    }

    // With no channel chosen, start opens a visible modal notice and its label stays "Bắt đầu".
    // reject then closes the notice.
    void startButtonStartsAndStopsOrSaysThatNoSensorIsChosen() {
        window_->resize(1400, 900);
        window_->show();
        auto* start = qobject_cast<main::FunctionButton*>(window_->toolbar()->startButton());
        start->click();
        auto* notice = window_->findChild<ModalDialog*>();
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->findChild<QLabel*>("MessageText")->text(),
                 QString("Chưa có cảm biến nào được chọn!"));
        QCOMPARE(start->label(), QString("Bắt đầu"));
        notice->reject();

        // Adds a catalogue channel for the linked device id-t. Once the run starts, the label
        // switches to "Dừng lại", run control uses a 200 ms batch interval, and the first frame
        // written to id-t begins with byte 0x03.
        client_.addStandardService("id-t");
        client_.linkUp({"id-t"});
        state_->channels.addChannels(
            {SodoCambien::fromCatalogue(BleDevice{"id-t", QString("Temp-1")}, cambiens()[0])});
        window_->HandleBocucSelected(ScreenId::Oscilloscope);  // the oscilloscope's start frame
        auto* scope = qobject_cast<Manhinhdongxoaychieu*>(window_->content());
        QVERIFY(scope && !scope->running());
        start->click();
        QCOMPARE(start->label(), QString("Dừng lại"));
        QCOMPARE(window_->runControl().batchIntervalMs(), 200);
        // Writes reach the fake client only later, so QTRY_VERIFY polls until at least one exists
        // before the first byte is read.
        QTRY_VERIFY(!client_.writesTo("id-t").isEmpty());
        QCOMPARE(client_.writesTo("id-t").first().at(0), char(0x03));
        // The oscilloscope knows whether a run goes, also when it is opened during one.
        QVERIFY(scope->running());
        // Leaving and reopening the oscilloscope builds a new widget, which must still see the
        // running run. The next click stops the run, and that new widget must see the stop as
        // well.
        window_->HandleBocucSelected(ScreenId::Home);
        window_->HandleBocucSelected(ScreenId::Oscilloscope);
        scope = qobject_cast<Manhinhdongxoaychieu*>(window_->content());
        QVERIFY(scope && scope->running());
        start->click();
        QCOMPARE(start->label(), QString("Bắt đầu"));
        QVERIFY(!scope->running());
    }

    void lostDeviceIsRemovedWarnedAndEndsTheRun() {
        window_->resize(1400, 900);
        window_->show();
        client_.addStandardService("id-t");
        client_.linkUp({"id-t"});
        state_->channels.addChannels(
            {SodoCambien::fromCatalogue(BleDevice{"id-t", QString("Temp-1")}, cambiens()[0])});
        auto* start = qobject_cast<main::FunctionButton*>(window_->toolbar()->startButton());
        start->click();
        QVERIFY(runControl_->isRunning());
        // The fake reports id-t down with the reason "link lost". Its channel must be removed, the
        // run ended and the label restored, all checked without QTRY, so all of it must have
        // happened by the time the call returns.
        client_.emitConnection("id-t", false, "link lost");
        QVERIFY(state_->channels.isEmpty());
        QVERIFY(!runControl_->isRunning());
        QCOMPARE(start->label(), QString("Bắt đầu"));
    }

    void aHistoryThatCannotBeSavedSaysSoInRedAndLosesNothing() {
        showActive();
        client_.addStandardService("id-t");
        client_.linkUp({"id-t"});
        state_->channels.addChannels(
            {SodoCambien::fromCatalogue(BleDevice{"id-t", QString("Temp-1")}, cambiens()[0])});
        auto* start = qobject_cast<main::FunctionButton*>(window_->toolbar()->startButton());
        const QString path = dir_->filePath("history.json");
        // measureOnce runs one start/stop cycle. It then waits until history holds runsAfter runs
        // and reports idle, so the file checks that follow see a settled state.
        const auto measureOnce = [&](size_t runsAfter) {
            start->click();
            QTRY_COMPARE(start->label(), QString("Dừng lại"));
            start->click();
            QTRY_COMPARE(start->label(), QString("Bắt đầu"));
            QTRY_COMPARE(history_->runs().size(), runsAfter);
            QTRY_VERIFY(history_->isIdle());
        };
        // fileBytes returns an empty array when the history file cannot be opened, so a missing
        // file fails the non-empty check after the first run.
        const auto fileBytes = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        measureOnce(1);
        const QByteArray stored = fileBytes();
        QVERIFY(!stored.isEmpty());

        LogCapture log;
        // With writes forced to fail, the second run is still counted in memory. A snackbar must
        // show the reason on kErrorRed, the log must carry the same text, and the file bytes must
        // stay exactly as after the first run.
        history_->setWriteFailureForTest("Permission denied");
        measureOnce(2);
        QTRY_COMPARE(SnackBar::instance()->currentText(),
                     QString("Không lưu được lịch sử: Permission denied"));
        QCOMPARE(SnackBar::instance()->currentBackground(),
                 SnackBar::kErrorRed.name(QColor::HexArgb));
        QVERIFY(log.lines().contains("Không lưu được lịch sử: Permission denied"));
        QCOMPARE(fileBytes(), stored);  // the runs already stored are untouched

        // Once the folder can be written again, the next save holds every run, the one whose
        // save failed included.
        history_->setWriteFailureForTest({});
        measureOnce(3);
        // Loading the file into a separate RunHistory proves that all three runs reached disk and
        // not only memory.
        RunHistory reread(path);
        QVERIFY(reread.load());
        QCOMPARE(reread.runs().size(), size_t(3));
    }

    // Each of the three toolbar dialogs must open exactly one ModalDialog that is a child widget
    // of the window, not a window of its own, and covers exactly the window's rect.
    void everyDialogIsAChildOfTheWindow() {
        showActive();
        connectTemperature();
        for (const char* label : {"Kết nối", "Công cụ", "Cài đặt"}) {
            window_->toolbar()->button(QString::fromUtf8(label))->click();
            QList<ModalDialog*> open = openDialogs();
            QCOMPARE(open.size(), 1);
            QVERIFY2(!open[0]->isWindow(), label);
            QCOMPARE(open[0]->parentWidget(), window_.get());
            QCOMPARE(open[0]->geometry(), window_->rect());
            if (QString::fromUtf8(label) == QStringLiteral("Công cụ")) {
                // "Chọn cảm biến" is stacked on the same window.
                QTest::mouseClick(open[0]->findChild<QPushButton*>("selector"), Qt::LeftButton);
                QCOMPARE(openDialogs().size(), 2);
            }
            // Every open dialog is rejected. The deferred deletions are then flushed, so the next
            // loop pass starts with no leftover dialog child.
            for (ModalDialog* d : openDialogs()) {
                QVERIFY(!d->isWindow());
                d->reject();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        auto* start = qobject_cast<main::FunctionButton*>(window_->toolbar()->startButton());
        // Forgetting all devices leaves no channel chosen, so start opens the no-sensor notice,
        // which must also be a child widget and not a window.
        connections_->forgetAllDevices();
        start->click();  // the notice that no sensor is chosen
        QCOMPARE(openDialogs().size(), 1);
        QVERIFY(!openDialogs()[0]->isWindow());
    }

    // Enter and Return in a dialog's text field, and on the control after it, press none of its
    // buttons: no frame is sent, no other dialog opens, the dialog stays open and shows no
    // message.
    void enterInADialogsTextFieldPressesNothing_data() {
        // Each data row pairs the toolbar button that opens a dialog with the objectName of the
        // line edit to type into. There are three calibration fields in the tools dialog and the
        // sample count in settings.
        QTest::addColumn<QString>("toolbarButton");
        QTest::addColumn<QString>("field");
        QTest::newRow("calibration value") << "Công cụ"
                                           << "ref";
        QTest::newRow("calibration point 1") << "Công cụ"
                                             << "point1";
        QTest::newRow("calibration point 2") << "Công cụ"
                                             << "point2";
        QTest::newRow("sample count") << "Cài đặt"
                                      << "soMau";
    }
    void enterInADialogsTextFieldPressesNothing() {
        QFETCH(QString, toolbarButton);
        QFETCH(QString, field);
        showActive();
        connectTemperature();
        // The stop mode is set to AfterCount before the dialog opens, and the test then requires
        // the named field to be visible.
        state_->settings.cheDoKetThuc = StopMode::AfterCount;
        // Clears the fake client's recorded writes so that any frame caused by the key presses
        // would show up.
        client_.writes.clear();
        window_->toolbar()->button(toolbarButton)->click();
        QCOMPARE(openDialogs().size(), 1);
        ModalDialog* dialog = openDialogs()[0];
        auto* edit = dialog->findChild<QLineEdit*>(field);
        QVERIFY(edit && edit->isVisible());
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, "25");
        // Return and keypad Enter go to the edit first. Tab then moves focus to another control
        // inside the same dialog, which receives the same two keys.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(edit, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        QVERIFY(next != edit && dialog->isAncestorOf(next));
        QTest::keyClick(next, Qt::Key_Return);
        QTest::keyClick(next, Qt::Key_Enter, Qt::KeypadModifier);
        // Lets queued reactions to the keys run before the checks, so a delayed dialog, write or
        // snackbar would still be caught.
        QCoreApplication::processEvents();
        QCOMPARE(openDialogs(), QList<ModalDialog*>{dialog});
        QVERIFY(dialog->isVisible());
        QVERIFY(client_.writes.isEmpty());
        QVERIFY(SnackBar::instance()->history().isEmpty());
        // The text must end with the typed "25", which shows the keys reached the field. right(2)
        // allows for text the field already held.
        QCOMPARE(edit->text().right(2), QStringLiteral("25"));
    }

    // Two channels share one device, and destroying the window must call disconnect once per
    // channel, so id-va is counted twice.
    void closingDisconnectsEveryChannelsDevice() {
        const BleDevice va{"id-va", QString("V&A-1")};
        state_->channels.addChannels({SodoCambien{va, "Dòng điện"}, SodoCambien{va, "Điện áp"}});
        window_.reset();
        QCOMPARE(client_.calls.count("disconnect:id-va"), 2);
    }

    // The open Bluetooth page removes a device's channels as soon as its disconnection is
    // reported, which the client may do inside the disconnect call itself.
    void closingWithTheConnectionPageOpenDisconnectsEveryDevice() {
        window_->resize(1400, 900);
        window_->show();
        state_->channels.addChannels(
            {SodoCambien::fromCatalogue(BleDevice{"id-a", QString("Temp-1")}, cambiens()[0]),
             SodoCambien::fromCatalogue(BleDevice{"id-b", QString("Temp-2")}, cambiens()[0])});
        // With the Bluetooth page open, closing the window must still disconnect each of the two
        // devices exactly once.
        window_->bluetoothButton();
        QVERIFY(window_->findChild<ModalDialog*>());
        window_.reset();
        QCOMPARE(client_.calls.count("disconnect:id-a"), 1);
        QCOMPARE(client_.calls.count("disconnect:id-b"), 1);
    }

    // The window's keys reach its own actions (and wait while a dialog is open), its buttons
    // name their keys, and the pictures of its panes name the run they show.
    void keysReachTheWindowsActionsAndPicturesNameTheRun() {
        showActive();
        // press sends a key to the focused widget, or to the window when nothing has focus, which
        // is where a user's key would go.
        const auto press = [this](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : window_.get(), Qt::Key(key), mods);
        };
        auto* start = qobject_cast<main::FunctionButton*>(window_->toolbar()->startButton());
        QCOMPARE(start->toolTip(), QString("Bắt đầu (Space)"));
        QCOMPARE(window_->toolbar()->button("Lịch sử")->toolTip(), QString("Lịch sử (Ctrl+H)"));

        // Space acts as the start button. Ctrl+H while the notice is open must not open another
        // dialog, and Escape closes the notice.
        press(Qt::Key_Space);  // as the Start button: no sensor, the notice
        QCOMPARE(openDialogs().size(), 1);
        QCOMPARE(openDialogs()[0]->findChild<QLabel*>("MessageText")->text(),
                 QString("Chưa có cảm biến nào được chọn!"));
        press(Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(openDialogs().size(), 1);
        press(Qt::Key_Escape);
        QTRY_COMPARE(openDialogs().size(), 0);

        press(Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(openDialogs().size(), 1);
        QVERIFY(openDialogs()[0]->findChild<HistoryDialogContent*>());
        press(Qt::Key_Escape);
        QTRY_COMPARE(openDialogs().size(), 0);

        // Ctrl+E opens the save-name dialog. After Escape, QTRY_VERIFY waits until no ModalDialog
        // child exists at all, hidden ones included.
        press(Qt::Key_E, Qt::ControlModifier);  // "Lưu" with nothing selected: its name dialog
        QCOMPARE(openDialogs().size(), 1);
        auto* name = openDialogs()[0]->findChild<QLineEdit*>("FileNameField");
        QVERIFY(name);
        QCOMPARE(name->placeholderText(), QString("Tên file (không có .csv)"));
        press(Qt::Key_Escape);
        QTRY_COMPARE(openDialogs().size(), 0);
        // The export's flow has ended: it lets go of its dialog.
        QTRY_VERIFY(window_->findChildren<ModalDialog*>().isEmpty());

        window_->HandleBocucSelected(ScreenId::Layout1);
        auto* pane = window_->content()->findChild<BocucBase*>();
        QVERIFY(pane);
        // The first pane's chart names its fit and follow keys in tooltips. The pane's picture
        // title reads "Trực tiếp" while live, and after viewing a stored run it shows the run's
        // number 4 and its start time as day/month/year hours:minutes:seconds.
        auto* chart = qobject_cast<ManhinhDothi*>(pane->display())->chart();
        QCOMPARE(chart->fitButton()->toolTip(), QString("fit (F)"));
        QCOMPARE(chart->followButton()->toolTip(), QString("follow (L)"));
        QCOMPARE(pane->pictureTitle(), QString("Trực tiếp"));
        auto run = std::make_shared<StoredRun>(std::vector<RunEntry>{}, 100, 4);
        run->startedAt = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30));
        window_->viewHistory(run);
        QCOMPARE(pane->pictureTitle(), QString("Lần 4 · 14/12/2026 09:05:30"));
    }

private:
    // Sizes, shows and activates the window, then waits until it is active, so that focus and key
    // clicks reach it.
    void showActive() {
        window_->resize(1400, 900);
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }
    // Registers the service and adds one channel built from the first catalogue sensor, without
    // calling linkUp.
    void connectTemperature() {
        client_.addStandardService("id-t");
        state_->channels.addChannels(
            {SodoCambien::fromCatalogue(BleDevice{"id-t", QString("Temp-1")}, cambiens()[0])});
    }
    // Keeps only visible ModalDialog children, because a rejected dialog can still exist until
    // deferred deletion runs.
    QList<ModalDialog*> openDialogs() const {
        QList<ModalDialog*> out;
        for (ModalDialog* d : window_->findChildren<ModalDialog*>())
            if (d->isVisible()) out << d;
        return out;
    }

    // The fakes are plain members that live as long as the fixture. Everything built in init is
    // held by unique_ptr so cleanup can destroy it in order, and the window is declared last, so
    // members are destroyed window first.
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

// QTEST_MAIN creates the application and runs each private slot between init and cleanup. The moc
// include supplies the meta-object for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(MainWidgetTest)
#include "mainwidget_test.moc"
