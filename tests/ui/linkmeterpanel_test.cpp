// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/linkmeterpanel.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "acquisition/linkmeter.h"
#include "acquisition/runcontrol.h"
#include "ble/sim/simdevice.h"
#include "ble/simulatedbleclient.h"
#include "common/modaldialog.h"
#include "main/mainwidget.h"
#include "main/startmainwidget.h"
#include "manager/connection_manager.h"
#include "state/appstate.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "support/fakeserialports.h"
#include "support/wait.h"
#include "util/clock.h"

using namespace dolab;
using namespace dolab::ui;

class LinkMeterPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        history_ = std::make_unique<RunHistory>(dir_->filePath("history.json"));
        state_ = std::make_unique<AppState>();
        sim_ = std::make_unique<SimulatedBleClient>(SimulatedBleClient::Clock::Manual);
        runControl_ = std::make_unique<RunControl>(*sim_, *history_, *state_, clock_);
    }
    void cleanup() {
        runControl_.reset();
        sim_.reset();
        state_.reset();
        history_.reset();
    }

    // Rows show each device's figures as text (never through the locale); a device that stays
    // below 95 % of its rate past the first seconds turns its row orange; a device that sends
    // no stream shows dashes.
    void rowsShowEachDevicesLinkAndTurnOrangeWhenItFallsBehind() {
        ManualClock clock;
        LinkMeter meter(clock);
        LinkMeterPanel panel(meter);
        panel.show();
        QCOMPARE(panel.rowCount(), 0);

        meter.beginRun({{"id-t", "Temp-1"}, {"id-c", "Car-1"}}, 1, ScreenId::Layout1);
        QCOMPARE(panel.rowCount(), 2);
        const QByteArray payload(82, '\0');
        for (int n = 1; n <= 250; ++n) {  // 5 s, a notification every 20 ms, every tenth lost
            clock.advance(20);
            if (n % 10 == 0) continue;
            meter.notification(0, payload);
            meter.samples(0, 20, 20);
        }
        meter.evaluate();
        QCOMPARE(panel.rowTexts(0),
                 (QStringList{"Temp-1", "1000", "900 (90%)", "45", "3690", "—", "421.9 KB"}));
        QVERIFY(panel.rowFalling(0));
        QCOMPARE(panel.rowTexts(1), (QStringList{"Car-1", "—", "0", "0", "0", "—", "0 B"}));
        QVERIFY(!panel.rowFalling(1));
        QCOMPARE(panel.totalText(), QString("Cả lượt đo: 421.9 KB/phút"));

        meter.beginRun({{"id-v", "V&A-1"}}, 10, ScreenId::Layout1);
        QCOMPARE(panel.rowCount(), 1);
        QCOMPARE(panel.rowTexts(0).mid(0, 2), (QStringList{"V&A-1", "100 ×2"}));
        QVERIFY(!panel.rowFalling(0));
    }

    // A start the links may not carry asks each time; "Không" starts nothing, "Bắt đầu" starts.
    // A rate within the table starts at once, and stopping is never asked about.
    void startAsksBeforeARateTheLinksMayNotCarry() {
        sim::SimDevice* d = sim_->deviceNamed("Temp-SIM1");
        QVERIFY(d);
        test::waitFor(sim_->connectToDevice(d->id()));
        state_->channels.addChannels(SodoCambien::forDevice(BleDevice{d->id(), d->name()}));
        QWidget host;
        host.resize(900, 600);
        auto* start = new StartMainWidget(*runControl_, &host);
        host.show();

        state_->settings.tanSoLayMau = 1;  // 1000 Hz
        for (int attempt = 0; attempt < 2; ++attempt) {
            start->click();
            ModalDialog* question = host.findChild<ModalDialog*>("LinkCapacityQuestion");
            QVERIFY(question && question->isVisible());
            QCOMPARE(question->findChild<QLabel*>("MessageText")->text(),
                     StartMainWidget::linkQuestion());
            QCOMPARE(StartMainWidget::linkQuestion(),
                     QString("Tốc độ lấy mẫu này có thể vượt khả năng Bluetooth — vẫn bắt đầu?"));
            start->click();  // a second press while asking asks nothing more
            QCOMPARE(host.findChildren<ModalDialog*>("LinkCapacityQuestion").size(), 1);
            button(question, "Không")->click();
            QTRY_VERIFY(!host.findChild<ModalDialog*>("LinkCapacityQuestion"));
            QVERIFY(!runControl_->isRunning());
            QVERIFY(d->writes().isEmpty());
        }
        start->click();
        ModalDialog* question = host.findChild<ModalDialog*>("LinkCapacityQuestion");
        QVERIFY(question);
        button(question, "Bắt đầu")->click();
        QVERIFY(runControl_->isRunning());
        QCOMPARE(d->writes().size(), 1);
        QTRY_VERIFY(!host.findChild<ModalDialog*>("LinkCapacityQuestion"));

        start->click();  // stop: not asked
        QVERIFY(!runControl_->isRunning());
        QVERIFY(!host.findChild<ModalDialog*>("LinkCapacityQuestion"));

        state_->settings.tanSoLayMau = 2;  // 500 Hz: within the table
        start->click();
        QVERIFY(runControl_->isRunning());
        QVERIFY(!host.findChild<ModalDialog*>("LinkCapacityQuestion"));
        start->click();
    }

    // The button beside "Các thiết bị đã kết nối" opens the panel over the main window; it is
    // not modal, outlives the connection dialog and closes with its own cross.
    void theConnectionPagesButtonOpensAPanelThatOutlivesTheDialog() {
        KeyValueStore store(dir_->filePath("store.json"));
        test::FakeSerialPorts serial;
        ConnectionManager connections(*sim_, *state_, *history_, *runControl_);
        MainWidget window(*sim_, store, *history_, *runControl_, serial, *state_, connections);
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.bluetoothButton();
        auto* meterButton = window.findChild<QToolButton*>("LinkMeterButton");
        QVERIFY(meterButton && meterButton->isVisible());
        QCOMPARE(meterButton->text(), QString("Đường truyền"));
        meterButton->click();
        LinkMeterPanel* panel = window.linkMeterPanel();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->parentWidget(), &window);
        // A panel within the window, not a cover over it.
        QVERIFY(window.rect().contains(panel->geometry()));
        QVERIFY(panel->width() < window.width() && panel->height() < window.height() / 2);

        auto* dialog = window.findChild<ModalDialog*>();
        QVERIFY(dialog);
        dialog->reject();
        QTRY_VERIFY(!window.findChild<ModalDialog*>());
        QVERIFY(panel->isVisible());

        // Opening it again from a new dialog shows the same panel.
        window.bluetoothButton();
        window.findChild<QToolButton*>("LinkMeterButton")->click();
        QCOMPARE(window.linkMeterPanel(), panel);
        window.findChild<ModalDialog*>()->reject();

        // Moved aside (its title bar drags it), it stays whole within the window.
        panel->moveWithin(QPoint(-500, 5000));
        QCOMPARE(panel->pos(), QPoint(0, window.height() - panel->height()));

        panel->findChild<QToolButton*>("LinkMeterClose")->click();
        QVERIFY(!panel->isVisible());
    }

private:
    static QPushButton* button(QWidget* dialog, const QString& text) {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    ManualClock clock_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RunHistory> history_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<SimulatedBleClient> sim_;
    std::unique_ptr<RunControl> runControl_;
};

QTEST_MAIN(LinkMeterPanelTest)
#include "linkmeterpanel_test.moc"
