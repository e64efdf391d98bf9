// SPDX-License-Identifier: GPL-3.0-or-later

// The lessons with a block program: greenhouse, dryer and yogurt. Frames are checked where the
// board receives them (the simulator's record) or where the client writes them.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "ble/sim/simdevice.h"
#include "ble/simulatedbleclient.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "support/fakebleclient.h"
#include "support/wait.h"
#include "util/clock.h"
#include "util/log.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/circularslider.h"
#include "widget/kieuhienthi/cacbaistem/commandblock.h"
#include "widget/kieuhienthi/cacbaistem/cong_widget.h"
#include "widget/kieuhienthi/cacbaistem/lenmensuachua.h"
#include "widget/kieuhienthi/cacbaistem/nhakinhthongminh.h"
#include "widget/kieuhienthi/cacbaistem/stemlosaynongsan.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Tests the three block-program lesson screens (greenhouse, dryer, yogurt) and the circular dial,
// driving each screen through its test accessors. Board connects the simulated Zelk-SIM1 board
// over a manual clock and registers its channels, so each frame the board records can be read back
// with received(). The dryer and yogurt tests use a FakeBleClient instead and read what was
// written to device Z. Each test emits widget signals or posts sample batches, advances the clock
// where timers matter, then compares whole frames and console lines. The bytes helper builds those
// frames, appending each int as one char.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// The simulated greenhouse board connected, with a manual clock for the lesson's timers.
struct Board {
    // Declared first because context is built from it and members are initialised in declaration
    // order.
    AppState state;
    PaneContext context{state, {}};
    // The manual clock mode lets the test, not wall time, decide when the lesson's timers fire.
    SimulatedBleClient sim{SimulatedBleClient::Clock::Manual};
    ManualClock clock;
    SampleStream stream;
    // Looked up after sim exists; the constructor dereferences it, so the simulator must offer a
    // device with this name.
    sim::SimDevice* board = sim.deviceNamed("Zelk-SIM1");

    // Waits for the connection to finish before registering the board's channels, so screens built
    // afterwards find a live, named device.
    Board() {
        test::waitFor(sim.connectToDevice(board->id()));
        state.channels.addChannels(SodoCambien::forDevice(BleDevice{board->id(), board->name()}));
    }
    /// Frames the board received since the last call.
    QList<QByteArray> received() {
        // Slices off only the frames past the last read, so each check sees just what the latest
        // clock step produced.
        QList<QByteArray> out = board->controllerFrames().mid(seen_);
        seen_ = board->controllerFrames().size();
        return out;
    }

private:
    // Count of controller frames already handed out by received().
    qsizetype seen_ = 0;
};

// The frames each greenhouse sends before any dial or port is touched; the two differ only in the
// pins they carry.
const QByteArray kFirstInitial = bytes({2, 7, 3, 3, 128, 4, 128, 5, 128, 255});
const QByteArray kSecondInitial = bytes({2, 7, 3, 6, 128, 7, 128, 8, 128, 255});

}  // namespace

// Screens that take a PaneContext directly (dryer, yogurt) use the per-test state and context
// built in init.
class StemProgramTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test slot, so channels added by one test never leak into the next.
    void init() {
        state_ = std::make_unique<AppState>();
        context_ = std::make_unique<PaneContext>(PaneContext{*state_, {}});
    }
    void cleanup() {
        // Released before the state it was built from.
        context_.reset();
        state_.reset();
    }

    // With the centre at (50,50), top maps to 127.5 and 9 o'clock to 255/6 = 42.5, i.e. 45° of a
    // 270° arc scaled to 255. A point in the bottom gap snaps to the nearer end. While dragging,
    // the previous value decides the side, so crossing the gap never jumps from one end to the
    // other.
    void circularSliderMapsAngleClockwiseAndClampsAtTheEnds() {
        const QPointF c(50, 50);
        struct Case {
            QPointF pos;
            double previous;
            bool dragging;
            double value;
        };
        const QList<Case> cases{
            {{0, 100}, 0, false, 0},         // lower left: the start
            {{50, 0}, 0, false, 127.5},      // top: half way
            {{100, 100}, 0, false, 255},     // lower right: the end
            {{0, 50}, 0, false, 255 / 6.0},  // 9 o'clock: 45° into the arc
            {{60, 100}, 0, false, 255},      // in the gap, nearer the end
            {{40, 100}, 0, false, 0},        // in the gap, nearer the start
            {{40, 100}, 250, true, 255},     // dragged into the gap from the top end
            {{0, 99}, 250, true, 255},       // dragged on across the gap: no jump to the start
            {{100, 99}, 3, true, 0},         // and the other way
        };
        // The message names the failing position, since the cases share no other label.
        for (const Case& k : cases)
            QVERIFY2(std::abs(CircularSlider::valueAt(c, k.pos, k.previous, k.dragging) - k.value) <
                         1e-6,
                     qPrintable(QString("%1,%2").arg(k.pos.x()).arg(k.pos.y())));
    }

    // At 999 ms nothing has gone out; the first frame lands at exactly 1000 ms.
    void greenhouseSendsItsColourFramesEverySecond() {
        Board b;
        StemNhaKinh screen(b.stream, b.context, "Nhà kính thông minh", b.sim, nullptr, b.clock);
        b.clock.advance(999);
        QVERIFY(b.received().isEmpty());
        b.clock.advance(1);
        QCOMPARE(b.received(), QList<QByteArray>{kFirstInitial});

        // activated is emitted by hand because setting the index alone does not notify the screen.
        screen.countBox()->setCurrentIndex(1);
        emit screen.countBox()->activated(1);
        QCOMPARE(screen.greenhouseCount(), 2);
        // With two greenhouses, the second frame trails the first by 50 ms in each one-second
        // cycle.
        b.clock.advance(1000);
        QCOMPARE(b.received(), QList<QByteArray>{kFirstInitial});
        b.clock.advance(50);
        QCOMPARE(b.received(), QList<QByteArray>{kSecondInitial});

        // A dial at 200.7 is sent as 200; a port choice moves the channel's pin.
        emit screen.block(1)->dial(0)->turned(200.7);
        // The dial keeps the unrounded value; only the frame drops the fraction.
        QCOMPARE(screen.block(1)->dial(0)->value(), 200.7);
        emit screen.block(2)->portBox(2)->activated(0);  // D3
        screen.setGreenhouseCount(1);  // greenhouse 2 keeps its values while hidden
        // Only greenhouse 1's frame is sent while the count is 1.
        b.clock.advance(1000);
        QCOMPARE(b.received(), QList<QByteArray>{bytes({2, 7, 3, 3, 200, 4, 128, 5, 128, 255})});
        screen.setGreenhouseCount(2);
        // 1050 ms covers both frames of the next cycle; the last one is greenhouse 2's, carrying
        // its dial value and the moved blue pin.
        b.clock.advance(1050);
        QCOMPARE(b.received().last(), bytes({2, 7, 3, 6, 128, 7, 128, 3, 128, 255}));
        QCOMPARE(screen.lamp(2).bluePort, QString("D3"));
    }

    void randomColoursIgnoreTheDialsAndChangeEveryTenSeconds() {
        Board b;
        StemNhaKinh screen(b.stream, b.context, "Nhà kính thông minh", b.sim, nullptr, b.clock);
        const auto values = [&] {
            QList<double> out;
            for (int g : {1, 2})
                out << screen.lamp(g).red << screen.lamp(g).green << screen.lamp(g).blue;
            return out;
        };
        // Random mode redraws all six colour values on a ten-second timer and makes the dials
        // read-only in effect.
        screen.randomSwitch()->click();
        QVERIFY(screen.randomColour());
        const QList<double> first = values();
        // Each drawn value must be a whole number in 0…255.
        for (double v : first) QVERIFY(v >= 0 && v <= 255 && v == std::trunc(v));
        // A turn while random mode is on is undone: the dial snaps back to the stored value.
        emit screen.block(1)->dial(1)->turned(3.0);
        QCOMPARE(values(), first);
        QCOMPARE(screen.block(1)->dial(1)->value(), first[1]);  // shows the stored value again
        // 9999 ms is one short of the redraw, so the values still hold.
        b.clock.advance(9999);
        QCOMPARE(values(), first);
        b.clock.advance(1);
        QVERIFY(values() != first);  // six draws of 0…255 are all the same only by a fluke
        // Turning random mode off freezes the last draw and hands control back to the dials.
        screen.randomSwitch()->click();
        const QList<double> kept = values();
        b.clock.advance(30000);
        QCOMPARE(values(), kept);
        emit screen.block(1)->dial(1)->turned(3.0);
        QCOMPARE(screen.lamp(1).green, 3.0);
    }

    void greenhouseProgramsSendOutputFramesAndTheReadingsFeedThem() {
        Board b;
        LogCapture console;
        StemNhaKinh screen(b.stream, b.context, "Nhà kính thông minh", b.sim, nullptr, b.clock);
        QVERIFY(screen.colourChip()->isChecked());
        QVERIFY(!screen.editor());
        // The editor is created only on the first switch into programming mode.
        screen.programChip()->click();
        QVERIFY(screen.programmingMode() && screen.programChip()->isChecked());
        QPointer<DieuKhienWidget> editor = screen.editor();
        QVERIFY(editor);
        screen.programChip()->click();  // already chosen: nothing changes
        QCOMPARE(screen.editor(), editor.data());

        // The reading is taken from the batch's last value, 41.5, under its channel name.
        b.stream.post(DulieuCB::batch("Zelk-SIM1,A1", {40.0, 41.5}));
        b.stream.post(DulieuCB::batch("Zelk-SIM1", {7.0}));  // no name: not a reading here
        QCOMPARE(screen.sensorValues()->value("A1"), std::optional<double>(41.5));
        QVERIFY(!screen.sensorValues()->contains(""));

        // The servo command computes A1 * 2 = 41.5 * 2 = 83, the value seen in its frame and log
        // line.
        editor->commands() = {program::CommandModel::set("D5", {"1"}),
                              program::CommandModel::setServo("D9", {"A1", "*", "2"})};
        editor->commandList()->sync();
        // The run is awaited so both frames have reached the board before they are read.
        test::waitFor(editor->run());
        QCOMPARE(b.received(),
                 (QList<QByteArray>{bytes({2, 3, 1, 5, 1, 255}), bytes({2, 3, 2, 0, 83, 255})}));
        // The greenhouse tags its log heading with its own name; the detail line for the first
        // command follows at once.
        const qsizetype heading = console.lines().indexOf("=== SEND COMMANDS DETAIL (NhaKinh) ===");
        QVERIFY(heading >= 0);
        QCOMPARE(console.lines().value(heading + 1),
                 QString("Port: D5 | PinVal: 5 | Cmd: 1 | Value: 1"));
        QVERIFY(console.contains("Port: D9 | PinVal: 0 | Cmd: 2 | Value: 83"));

        // The colour frames go on in programming mode; the program goes with the editor.
        b.clock.advance(1000);
        QCOMPARE(b.received(), QList<QByteArray>{kFirstInitial});
        // Leaving programming mode discards the editor together with its program.
        screen.colourChip()->click();
        QVERIFY(!screen.programmingMode());
        // QTRY waits until the QPointer reports the editor gone.
        QTRY_VERIFY(!editor);
        screen.programChip()->click();
        // A fresh editor starts with no commands.
        QVERIFY(screen.editor()->commands().empty());
    }

    // The screen reports the chosen ports through the callback rather than to the board, so calls
    // records each update.
    void dryerPortsGoToTheCallbackAndTheCardsShowTheirReadings() {
        test::FakeBleClient client;
        client.addStandardService("Z");
        client.linkUp({"Z"});
        SodoCambien board;
        board.bluetoothDevice = BleDevice{"Z", QString("Zelk-01")};
        state_->channels.addChannels({board});
        SampleStream stream;
        QList<QStringList> calls;
        LogCapture console;
        StemLoSayNongSan screen(
            stream, *context_, [&](const QStringList& ports) { calls << ports; }, "Lò sấy nông sản",
            client);
        QCOMPARE(screen.card(0)->valueText(), QString("-"));
        QCOMPARE(screen.card(0)->portBox()->placeholderText(), QString("Chọn cổng"));
        // Five port choices; the combo shows its placeholder until a card is given a port.
        QCOMPARE(screen.card(0)->portBox()->count(), 5);

        emit screen.card(1)->portBox()->activated(2);  // S1
        emit screen.card(0)->portBox()->activated(0);  // A1
        // Each call carries the ports of all cards in card order, so the second call lists card
        // 0's A1 before card 1's S1.
        QCOMPARE(calls, (QList<QStringList>{{"S1"}, {"A1", "S1"}}));
        // A card with a port but no reading yet shows 0.00.
        QCOMPARE(screen.card(0)->valueText(), QString("0.00"));
        QCOMPARE(screen.card(0)->portBox()->currentText(), QString("A1"));
        stream.post(DulieuCB::batch("Zelk-01,A1", {45.0, 45.675}));
        stream.post(DulieuCB::batch("Zelk-01", {9.0}));           // the dryer keeps it under ""
        QCOMPARE(screen.card(0)->valueText(), QString("45.67"));  // 45.675 is stored below the tie
        QCOMPARE(screen.card(1)->valueText(), QString("0.00"));
        QCOMPARE(screen.sensorValues()->value(""), std::optional<double>(9.0));

        // Cleared so only log lines from this send are checked.
        console.clear();
        // The expected frame holds 44 where 300 was given, which is 300 − 256.
        screen.onDieuKhienChanged(CommandMessage{"D4", 1, 300});
        QTRY_COMPARE(client.writesTo("Z").value(0), bytes({2, 3, 1, 4, 44, 255}));
        // Unlike the greenhouse and yogurt, the dryer writes no send-details heading or port
        // lines.
        QVERIFY(console.lines().filter("SEND COMMANDS").isEmpty());
        QVERIFY(console.lines().filter("Port: ").isEmpty());
    }

    // The yogurt screen builds its pane and editor at once and logs its sends under a heading
    // without a lesson name.
    void yogurtSendsWithItsHeading() {
        test::FakeBleClient client;
        client.addStandardService("Z");
        client.linkUp({"Z"});
        SodoCambien board;
        board.bluetoothDevice = BleDevice{"Z", QString("BDK-01")};
        state_->channels.addChannels({board});
        SampleStream stream;
        LogCapture console;
        StemSuaChua screen(stream, *context_, "Lên men sữa chua", client);
        QVERIFY(screen.pane() && screen.editor());
        // The reading is kept under the channel name after the comma, whatever the device part is.
        stream.post(DulieuCB::batch("Temp-01,Nhiệt độ", {42.0}));
        QCOMPARE(screen.sensorValues()->value("Nhiệt độ"), std::optional<double>(42.0));
        screen.sendCommand(CommandMessage{"D8", 2, 90});
        QCOMPARE(client.writesTo("Z"), QList<QByteArray>{bytes({2, 3, 2, 8, 90, 255})});
        // Only the first two lines are compared: the heading and the one detail line.
        QCOMPARE(console.lines().mid(0, 2),
                 (QStringList{"=== SEND COMMANDS DETAIL ===",
                              "Port: D8 | PinVal: 8 | Cmd: 2 | Value: 90"}));
    }

private:
    // Rebuilt for each test in init.
    std::unique_ptr<AppState> state_;
    std::unique_ptr<PaneContext> context_;
};

QTEST_MAIN(StemProgramTest)
#include "stem_program_test.moc"
