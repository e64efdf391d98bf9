// SPDX-License-Identifier: GPL-3.0-or-later

// The lessons that drive a board directly: hydroponics, water rocket and robot car, against the
// scripted client and the device simulator (with run control where a run shares the board).

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "acquisition/runcontrol.h"
#include "ble/sim/controllerdevices.h"
#include "ble/simulatedbleclient.h"
#include "common/snackbar.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "store/runhistory.h"
#include "support/fakebleclient.h"
#include "support/wait.h"
#include "ultis/listcambien.h"
#include "util/clock.h"
#include "util/log.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/dieukhienrobot.h"
#include "widget/kieuhienthi/cacbaistem/lenmensuachua.h"
#include "widget/kieuhienthi/cacbaistem/nhakinhthongminh.h"
#include "widget/kieuhienthi/cacbaistem/stemlosaynongsan.h"
#include "widget/kieuhienthi/cacbaistem/stemtenluanuoc.h"
#include "widget/kieuhienthi/cacbaistem/stemthuycanh.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Tests lesson screens that write to and read from boards: hydroponics, water rocket, robot car
// and greenhouse. Two back ends are used. FakeBleClient has services, failures and recorded writes
// set directly by the test. SimRoom wires a manually clocked SimulatedBleClient to a RunHistory,
// AppState and RunControl, so subscriptions shared by a lesson and a run can be counted. Screens
// pick their devices from the channel registry, filled with setChannels or SimRoom::connect.
// LogCapture collects console lines for the checks on what was logged.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

/// Makes `list` the connected channels of `registry`.
void setChannels(ChannelRegistry& registry, const QList<SodoCambien>& list) {
    // Removes each distinct device's channels, then adds `list`, so the registry ends holding
    // exactly `list`.
    for (const BleDevice& d : registry.distinctDevices()) registry.removeDeviceChannels(d.deviceId);
    registry.addChannels(list);
}

// Only the device and a placeholder sensor name are set; the screens here choose devices by those
// channels.
SodoCambien channel(const QString& id, const QString& name) {
    SodoCambien c;
    c.bluetoothDevice = BleDevice{id, name};
    c.tenCambien = QStringLiteral("x");
    return c;
}

// The simulator with run control and a window holding a snack bar, as the application has them.
struct SimRoom {
    // Members are initialised in declaration order: dir comes before history, which uses its path,
    // and sim, history and state come before runControl, which takes them.
    QTemporaryDir dir;
    SimulatedBleClient sim{SimulatedBleClient::Clock::Manual};
    RunHistory history{dir.filePath("history.json")};
    AppState state;
    RunControl runControl{sim, history, state};
    PaneContext context{state, {}};
    QWidget window;

    SimRoom() { window.resize(1200, 800); }

    // Waits for the connection before adding the channels, so the registry never lists an
    // unconnected device.
    sim::SimDevice* connect(const QString& name) {
        sim::SimDevice* d = sim.deviceNamed(name);
        test::waitFor(sim.connectToDevice(d->id()));
        state.channels.addChannels(SodoCambien::forDevice(BleDevice{d->id(), d->name()}));
        return d;
    }
    /// Start or stop through the Start button, waiting until the frames are written.
    void pressStart() {
        // Start toggles the run, so the wait is for the opposite of the state before the press.
        const bool wasRunning = runControl.isRunning();
        QVERIFY(runControl.pressStart());
        QTRY_COMPARE(runControl.isRunning(), !wasRunning);
        // Five event passes let the queued start or stop writes reach the simulator before the
        // caller checks counts.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

}  // namespace

class StemDirectTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        state_ = std::make_unique<AppState>();
        // The context references *state_, which is why cleanup resets context_ before state_.
        context_ = std::make_unique<PaneContext>(PaneContext{*state_, {}});
    }
    void cleanup() {
        // Uninstalls any snack bar a slot installed, since that bar dies with the slot's window.
        SnackBar::install(nullptr);
        context_.reset();
        state_.reset();
    }

    // ---- Hydroponics ----

    void hydroponicsSwitchesTheBoardAndFollowsItsReports() {
        SimRoom room;
        sim::SimDevice* board = room.connect("BDK-SIM1");
        // The cast relies on the simulator's device named "BDK-SIM1" being a BdkBoard.
        auto* bdk = static_cast<sim::BdkBoard*>(board);
        LogCapture console;
        auto* screen = new StemThuyCanhScreen("Thủy canh tự động", room.sim, room.state.channels,
                                              &room.window);
        room.window.show();
        // Subscribing is asynchronous, so the logs and the single subscription are checked only
        // once the screen reports ready.
        QTRY_VERIFY(screen->notificationsReady());
        QVERIFY(console.contains("🔍 Phát hiện thiết bị BDK: BDK-SIM1"));
        QVERIFY(console.contains("🔔 Đã subscribe notification: BDK-SIM1 "));
        QCOMPARE(room.sim.subscriptionCount(board->id()), 1);

        // Two taps on the lamp: 1, 1 then 1, 0; the board follows, its reports too.
        QTest::mouseClick(screen->lampCard(), Qt::LeftButton);
        QTRY_VERIFY(bdk->lamp());
        QCOMPARE(screen->lampCard()->statusText(), QString("ĐANG BẬT"));
        QVERIFY(console.contains("📥 RX BLE -> ĐÈN:1 | BƠM:0"));
        QTest::mouseClick(screen->lampCard(), Qt::LeftButton);
        QTRY_VERIFY(!bdk->lamp());
        QCOMPARE(screen->lampCard()->statusText(), QString("ĐANG TẮT"));
        // The last two writes are the frames of the two taps, in order.
        QCOMPARE(board->writes().mid(board->writes().size() - 2),
                 (QList<QByteArray>{bytes({1, 1}), bytes({1, 0})}));

        // A report overrides; a one-byte report changes nothing.
        room.sim.injectPayload(board->id(), bytes({1, 0}));
        QVERIFY(screen->lampOn() && !screen->pumpOn());
        // A one-byte report leaves both cards unchanged and is logged as invalid.
        room.sim.injectPayload(board->id(), bytes({0}));
        QVERIFY(screen->lampOn() && !screen->pumpOn());
        QVERIFY(console.contains("⚠️ Dữ liệu không hợp lệ: [0]"));

        // A run's Start and Stop on the same board leave the lesson's notifications on.
        room.runControl.setScreenId(ScreenId::Hydroponics);
        room.pressStart();
        // The run subscribes to the same board as well, making 2; stopping removes only the run's
        // subscription.
        QCOMPARE(room.sim.subscriptionCount(board->id()), 2);
        room.pressStart();
        QCOMPARE(room.sim.subscriptionCount(board->id()), 1);
        // A write through the simulator makes the board report, and that report must reach the
        // card through the lesson's remaining subscription.
        test::waitFor(room.sim.write(board->id(), board->serviceUuid(), board->characteristicUuid(),
                                     bytes({2, 1})));
        QVERIFY(screen->pumpOn());  // the board's report reached the card

        // Closing unsubscribes exactly what the screen subscribed.
        console.clear();
        delete screen;
        QTRY_COMPARE(room.sim.subscriptionCount(board->id()), 0);
        // The dispose line must be the first one logged after the delete.
        QCOMPARE(console.lines().value(0), QString("🧹 Dispose → huỷ BLE notification"));
        QVERIFY(console.contains("🔕 Đã unsubscribe: BDK-SIM1"));
    }

    // The reverse order: the screen closes during the run, leaving the run's subscription;
    // stopping the run then removes the last one.
    void closingHydroponicsDuringARunKeepsTheRunsNotifications() {
        SimRoom room;
        sim::SimDevice* board = room.connect("BDK-SIM1");
        auto* screen = new StemThuyCanhScreen("Thủy canh tự động", room.sim, room.state.channels,
                                              &room.window);
        room.window.show();
        QTRY_VERIFY(screen->notificationsReady());
        room.runControl.setScreenId(ScreenId::Hydroponics);
        room.pressStart();
        delete screen;
        QTRY_COMPARE(room.sim.subscriptionCount(board->id()), 1);
        room.pressStart();
        QTRY_COMPARE(room.sim.subscriptionCount(board->id()), 0);
    }

    // ---- Water rocket ----

    void rocketSendsItsFramesToTheChosenLauncherAndSaysSo() {
        test::FakeBleClient client;
        QWidget window;
        window.resize(1200, 800);
        auto* bar = new SnackBar(&window);
        SnackBar::install(bar);
        SampleStream stream;
        LogCapture console;

        // Nothing connected: both buttons ask for a device.
        auto* empty = new StemTenluaNuocScreen(stream, *context_, "Tên lửa nước", client, &window);
        test::waitFor(empty->sendStartOffline());
        test::waitFor(empty->sendGetOfflineData());
        // history plus pending covers messages already shown and those still queued.
        QCOMPARE(bar->history() + bar->pending(),
                 QStringList(2, "Vui lòng chọn thiết bị Bluetooth!"));
        delete empty;

        // L has the generic service plus FFE0, T has only the generic one; this difference decides
        // which device can take the offline frames.
        client.services["L"] = {BleService{"00001800-0000-1000-8000-00805f9b34fb", {"2a00"}},
                                BleService{"FFE0", {"FFE1"}}};
        client.services["T"] = {BleService{"00001800-0000-1000-8000-00805f9b34fb", {"2a00"}}};
        client.linkUp({"L", "T"});
        setChannels(state_->channels, {channel("L", "Launch-01"), channel("T", "Temp-01")});
        auto* screen = new StemTenluaNuocScreen(stream, *context_, "Tên lửa nước", client, &window);
        window.show();
        // With both devices listed, L is selected and shown by name, and the frequency field
        // starts at "50".
        QCOMPARE(screen->selectedDeviceId(), std::optional<QString>("L"));
        QCOMPARE(screen->deviceBox()->count(), 2);
        QCOMPARE(screen->deviceBox()->currentText(), QString("Launch-01"));
        QCOMPARE(screen->frequencyField()->text(), QString("50"));

        struct Case {
            QString frequency;
            bool fetch;
            QByteArray frame;
        };
        // "1000" gives its own frame; "abc" and "5000000000" give the same frame as each other;
        // the fetch button sends its frame whatever the field holds.
        const QList<Case> cases{{"1000", false, bytes({4, 232, 3, 0, 0})},
                                {"abc", false, bytes({4, 50, 0, 0, 0})},
                                {"5000000000", false, bytes({4, 50, 0, 0, 0})},
                                {"", true, bytes({6, 0, 0, 0, 0})}};
        for (const Case& c : cases) {
            client.writes.clear();
            screen->frequencyField()->setText(c.frequency);
            QTest::mouseClick(c.fetch ? screen->fetchButton() : screen->startButton(),
                              Qt::LeftButton);
            // Each click must produce exactly one write, sent to service FFE0.
            QTRY_COMPARE(client.writes.size(), 1);
            QCOMPARE(client.writes[0].value, c.frame);
            QCOMPARE(client.writes[0].service, QString("FFE0"));
        }
        QVERIFY(console.contains("Đã gửi lệnh offline 4 tới Launch-01"));
        QVERIFY(console.contains("Đã gửi lệnh offline 6 tới Launch-01"));
        QCOMPARE((bar->history() + bar->pending()).last(), QString("Đã gửi lệnh tới Launch-01"));

        // A device without the data service, then a failing write.
        screen->selectDevice("T");
        test::waitFor(screen->sendGetOfflineData());
        QCOMPARE((bar->history() + bar->pending()).last(),
                 QString("Không tìm thấy dịch vụ BLE trên Temp-01"));
        screen->selectDevice("L");
        // The fake client fails every write with this text, and the screen shows and logs it.
        client.failures["write"] = "gatt error";
        test::waitFor(screen->sendGetOfflineData());
        QCOMPARE((bar->history() + bar->pending()).last(), QString("Lỗi: gatt error"));
        QVERIFY(console.contains("Lỗi khi gửi dữ liệu offline tới thiết bị: gatt error"));
        // A device that left: the hint shows and the buttons ask again.
        setChannels(state_->channels, {channel("T", "Temp-01")});
        QCOMPARE(screen->deviceBox()->currentIndex(), -1);
        test::waitFor(screen->sendStartOffline());
        QCOMPARE((bar->history() + bar->pending()).last(),
                 QString("Vui lòng chọn thiết bị Bluetooth!"));
    }

    void simulatedLauncherTakesTheOfflineRate() {
        SimRoom room;
        sim::SimDevice* pad = room.connect("Launch-SIM1");
        SampleStream stream;
        StemTenluaNuocScreen screen(stream, room.context, "Tên lửa nước", room.sim);
        screen.frequencyField()->setText("200");
        test::waitFor(screen.sendStartOffline());
        // The simulated pad records the rate taken from the field; the fetch frame matches the one
        // sent to the fake client.
        QCOMPARE(static_cast<sim::LaunchPad*>(pad)->offlineHz(), 200);
        test::waitFor(screen.sendGetOfflineData());
        QCOMPARE(pad->writes().last(), bytes({6, 0, 0, 0, 0}));
    }

    // ---- Robot car ----

    void robotDrivesWhileADirectionIsHeld() {
        test::FakeBleClient client;
        client.addStandardService("C");
        client.linkUp({"C"});
        setChannels(state_->channels, {channel("C", "Car-01")});
        ManualClock clock;
        SampleStream stream;
        LogCapture console;
        QWidget window;
        window.resize(1200, 800);
        auto* robot =
            new StemDieuKhienRobot(stream, *context_, "Điều khiển robot", client, &window, clock);
        window.show();
        // Drains every recorded write to "C" as Latin-1 text and clears all writes, so each call
        // sees only what was sent since the last one.
        const auto sent = [&] {
            QStringList out;
            for (const QByteArray& w : client.writesTo("C")) out << QString::fromLatin1(w);
            client.writes.clear();
            return out;
        };

        QCOMPARE(robot->speedText(), QString("Tốc độ: 58%"));
        MoveButton* up = robot->moveButton("UP");
        QTest::mousePress(up, Qt::LeftButton);
        // A second press on a direction already held sends nothing.
        QTest::mousePress(up, Qt::LeftButton);  // already held: nothing more
        QCOMPARE(robot->currentDirection(), QString("UP"));
        QVERIFY(up->isActive());
        QCOMPARE(sent(), QStringList{"tien=150\n"});
        QVERIFY(console.contains("Car Command: tien=150\n"));
        // Release sends one stop at once and a second one after exactly 50 ms of clock, not at 49.
        QTest::mouseRelease(up, Qt::LeftButton);
        QCOMPARE(sent(), QStringList{"dung=\n"});
        clock.advance(49);
        QCOMPARE(sent(), QStringList{});
        clock.advance(1);
        QCOMPARE(sent(), QStringList{"dung=\n"});
        QVERIFY(robot->currentDirection().isEmpty());

        // The speed applies from the next press; other directions.
        robot->speedSlider()->setValue(255);
        QCOMPARE(robot->speedText(), QString("Tốc độ: 100%"));
        QCOMPARE(sent(), QStringList{});
        const QList<QPair<QString, QString>> directions{
            {"DOWN", "lui=255\n"}, {"LEFT", "trai=255\n"}, {"RIGHT", "phai=255\n"}};
        for (const auto& [dir, command] : directions) {
            QTest::mousePress(robot->moveButton(dir), Qt::LeftButton);
            QTest::mouseRelease(robot->moveButton(dir), Qt::LeftButton);
            clock.advance(50);
            // Each direction gives its command, the immediate stop and the delayed stop.
            QCOMPARE(sent(), (QStringList{command, "dung=\n", "dung=\n"}));
        }

        // Lamp and horn toggle with their labels; the gripper buttons send their words.
        QPushButton* lamp = robot->actionButton("lamp");
        QCOMPARE(lamp->text(), QString("Bật Đèn"));
        lamp->click();
        QCOMPARE(lamp->text(), QString("Tắt Đèn"));
        lamp->click();
        QCOMPARE(lamp->text(), QString("Bật Đèn"));
        robot->actionButton("horn")->click();
        QCOMPARE(robot->actionButton("horn")->text(), QString("Tắt Còi"));
        for (const char* key : {"kep", "nha", "nang", "ha"}) robot->actionButton(key)->click();
        robot->readButton()->click();
        // Lamp and horn toggle their labels, each gripper button sends its own word, and the read
        // button sends start_notify, all in click order.
        QCOMPARE(sent(), (QStringList{"ledon=\n", "ledoff=\n", "coion=\n", "kep=\n", "nha=\n",
                                      "nang=\n", "ha=\n", "start_notify\n"}));
        delete robot;
    }

    void aHeldDirectionWhoseReleaseNeverComesIsStopped() {
        test::FakeBleClient client;
        client.addStandardService("C");
        client.linkUp({"C"});
        setChannels(state_->channels, {channel("C", "Car-01")});
        ManualClock clock;
        SampleStream stream;
        QWidget window;
        auto* robot =
            new StemDieuKhienRobot(stream, *context_, "Điều khiển robot", client, &window, clock);
        window.show();
        const auto sent = [&] {
            QStringList out;
            for (const QByteArray& w : client.writesTo("C")) out << QString::fromLatin1(w);
            client.writes.clear();
            return out;
        };
        // The window loses the focus while UP is held.
        QTest::mousePress(robot->moveButton("UP"), Qt::LeftButton);
        // Sending ActivationChange directly stands for the window losing focus; it stops the held
        // direction like a release, with both stops.
        QEvent deactivate(QEvent::ActivationChange);
        QCoreApplication::sendEvent(robot, &deactivate);
        clock.advance(50);
        QCOMPARE(sent(), (QStringList{"tien=150\n", "dung=\n", "dung=\n"}));
        // A press within the 50 ms is still followed by the second stop.
        QTest::mousePress(robot->moveButton("UP"), Qt::LeftButton);
        QTest::mouseRelease(robot->moveButton("UP"), Qt::LeftButton);
        QTest::mousePress(robot->moveButton("LEFT"), Qt::LeftButton);
        clock.advance(50);
        // The delayed stop from UP's release is still sent, here after LEFT's command.
        QCOMPARE(sent(), (QStringList{"tien=150\n", "dung=\n", "trai=150\n", "dung=\n"}));
        // Closing the screen while LEFT is held: both stops, the second after the screen is gone.
        delete robot;
        QCOMPARE(sent(), QStringList{"dung=\n"});
        clock.advance(50);
        QCOMPARE(sent(), QStringList{"dung=\n"});
    }

    void robotShowsTheCarsReadingsAsReceived() {
        test::FakeBleClient client;
        SampleStream stream;
        LogCapture console;
        StemDieuKhienRobot robot(stream, *context_, "Điều khiển robot", client);
        // Before any data every reading shows "--" with its unit.
        QCOMPARE(robot.readingTexts(), (QStringList{"-- °C", "-- %", "-- lux", "-- cm"}));
        stream.post(DulieuCB::carText("C", "25.5|60|300|12\n"));
        // A full four-field line fills all four readings; the raw text drops the trailing newline.
        QCOMPARE(robot.readingTexts(), (QStringList{"25.5 °C", "60 %", "300 lux", "12 cm"}));
        QCOMPARE(robot.rawText(), QString("25.5|60|300|12"));
        QVERIFY(console.contains("📥 Raw Car Data: 25.5|60|300|12"));
        // A two-field line changes the raw text but leaves the readings, so the second one stays
        // "60 %".
        stream.post(DulieuCB::carText("C", "25.5|61"));
        QCOMPARE(robot.rawText(), QString("25.5|61"));
        QCOMPARE(robot.readingTexts()[1], QString("60 %"));
        stream.post(DulieuCB::carText("C", "  \n"));  // empty: nothing happens
        QCOMPARE(robot.rawText(), QString("25.5|61"));
        // A numeric batch without text is not treated as a car reading.
        stream.post(DulieuCB::batch("Car-01,CAR_DATA", {1.0}));  // no text: not a reading
        QCOMPARE(robot.rawText(), QString("25.5|61"));
    }

    void simulatedCarSendsReadingsOnceARunAndNotificationsStart() {
        SimRoom room;
        sim::SimDevice* car = room.connect("Car-SIM1");
        // The robot reads the run's stream, so the car's data reaches it only through the run.
        auto* robot = new StemDieuKhienRobot(*room.runControl.stream(), room.context,
                                             "Điều khiển robot", room.sim, &room.window);
        room.runControl.setScreenId(ScreenId::RobotCar);
        room.pressStart();
        // Two seconds of simulator time bring nothing, because the car has not yet received
        // start_notify.
        room.sim.advance(2000);
        QCOMPARE(robot->rawText(), QString());  // the car sends nothing before it is asked
        robot->readButton()->click();
        QTRY_VERIFY(!robot->rawText().isEmpty());
        QVERIFY(robot->readingTexts()[0].endsWith(" °C") &&
                !robot->readingTexts()[0].startsWith("--"));
        QVERIFY(static_cast<sim::RobotCar*>(car)->commands().contains("start_notify"));
        // The run is stopped before the screen is deleted.
        room.pressStart();
        delete robot;
    }

    // The greenhouse sends its colour frames every second only while a board that takes them is
    // connected: without one it arms no timer at all.
    void greenhouseSendsFramesOnlyWhileABoardIsConnected() {
        SimRoom room;
        room.connect("Temp-SIM1");  // a sensor takes no colour frames
        ManualClock clock;
        auto* greenhouse = new StemNhaKinh(*room.runControl.stream(), room.context, "Nhà kính",
                                           room.sim, &room.window, clock);
        // With only a sensor connected the screen arms no timer, so advancing the clock sends
        // nothing.
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(5000);

        sim::SimDevice* zelk = room.connect("Zelk-SIM1");
        // Connecting the Zelk board arms one timer; 3 000 ms then give three frames, one per
        // second.
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(3000);
        QTRY_COMPARE(zelk->controllerFrames().size(), 3);

        // Removing the board's channels disarms the timer, and the frame count stays at 3.
        room.state.channels.removeDeviceChannels(zelk->id());
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(3000);
        QCOMPARE(zelk->controllerFrames().size(), 3);
        delete greenhouse;
    }

    // The lessons a class opens before the robot write to every board connected: none of their
    // frames may reach the car, whose line buffer would keep them in front of "start_notify".
    void robotReadsTheCarAfterTheOtherLessonsWereOpen() {
        SimRoom room;
        sim::SimDevice* car = room.connect("Car-SIM1");
        sim::SimDevice* zelk = room.connect("Zelk-SIM1");
        sim::SimDevice* bdk = room.connect("BDK-SIM1");
        room.window.show();
        ManualClock clock;
        SampleStream* stream = room.runControl.stream();

        auto* greenhouse =
            new StemNhaKinh(*stream, room.context, "Nhà kính", room.sim, &room.window, clock);
        greenhouse->show();
        // Two seconds of the greenhouse's clock send two colour frames to every connected board,
        // the car included.
        clock.advance(2000);  // two colour frames to every board
        delete greenhouse;
        // These lessons are constructed and deleted at once; only what they write while they exist
        // matters here.
        delete new StemLoSayNongSan(*stream, room.context, {}, "Lò sấy", room.sim, &room.window);
        delete new StemSuaChua(*stream, room.context, "Sữa chua", room.sim, &room.window);
        auto* hydroponics =
            new StemThuyCanhScreen("Thủy canh", room.sim, room.state.channels, &room.window);
        hydroponics->show();
        QTRY_VERIFY(hydroponics->notificationsReady());
        QTest::mouseClick(hydroponics->lampCard(), Qt::LeftButton);
        QTest::mouseClick(hydroponics->pumpCard(), Qt::LeftButton);
        QTRY_VERIFY(static_cast<sim::BdkBoard*>(bdk)->pump());
        delete hydroponics;
        // The greenhouse really sent frames, so the checks on the car below are not passing by
        // default.
        QVERIFY(zelk->controllerFrames().size() >= 2);

        LogCapture console;
        auto* robot = new StemDieuKhienRobot(*stream, room.context, "Điều khiển robot", room.sim,
                                             &room.window);
        robot->show();
        room.runControl.setScreenId(ScreenId::RobotCar);
        room.pressStart();
        robot->readButton()->click();
        QTRY_VERIFY(!robot->rawText().isEmpty());
        room.sim.advance(1000);
        QVERIFY(console.contains("🚗 Car Device Data: "));
        QVERIFY(!robot->readingTexts()[0].startsWith("--"));
        // The car's only command is start_notify, so nothing the other lessons sent was read as a
        // command.
        QCOMPARE(static_cast<sim::RobotCar*>(car)->commands(), QStringList{"start_notify"});
        // The car got text and the run's frames only; the boards never got the text.
        for (const QByteArray& w : car->writes())
            QVERIFY2(w == "start_notify\n" || w.size() == 5, w.toHex(' ').constData());
        // The text command goes to the car alone, never to the other boards.
        for (sim::SimDevice* board : {zelk, bdk})
            QVERIFY(!board->writes().contains(QByteArray("start_notify\n")));
        room.pressStart();
        delete robot;
    }

private:
    // context_ holds a reference into *state_, so state_ must outlive it.
    std::unique_ptr<AppState> state_;
    std::unique_ptr<PaneContext> context_;
};

QTEST_MAIN(StemDirectTest)
#include "stem_direct_test.moc"
