// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/manhinhdongxoaychieu.h"

#include <QChart>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <numbers>

#include "common/gappedline.h"
#include "common/overlayhost.h"
#include "common/screen.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "util/clock.h"
#include "widget/manhinhchinh/bangdieukhien.h"
#include "widget/manhinhchinh/dongxoaychieuchart.h"
#include "widget/popup/popupchonsodo.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Returns n samples spaced dt seconds apart with a −0.3 rad phase, so hz 50 and dt 0.001 give 20
// samples per cycle.
QList<double> sine(double hz, double dt, int n, double amplitude) {
    QList<double> out;
    for (int i = 0; i < n; ++i)
        out << amplitude * std::sin(2 * std::numbers::pi * hz * i * dt - 0.3);
    return out;
}

// Deferred deletes are delivered here so that popups closed with deleteLater are gone before the
// next check.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

// Each test starts from fresh state holding the V&A-01 channels, a manual clock, and a screen
// parented to a window.
class ManhinhdongxoaychieuTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        state_ = std::make_unique<AppState>();
        // tanSoLayMau 1 pairs with 1 ms sample spacing in these tests, so a 200-sample window
        // spans 0.2 s on the X axis.
        state_->settings.tanSoLayMau = 1;
        // A combined voltage–current device: channels "Điện áp" and "Dòng điện".
        state_->channels.addChannels(SodoCambien::forDevice(BleDevice{"id-va", QString("V&A-01")}));
        window_ = std::make_unique<QWidget>();
        window_->resize(1400, 800);
        setMainWindow(window_.get());
        clock_ = std::make_unique<ManualClock>();
        // The screen is owned by window_ and holds references to stream_, state_ and clock_.
        screen_ = new Manhinhdongxoaychieu(stream_, *state_, *clock_, window_.get());
        screen_->resize(1400, 800);
        window_->show();
    }
    // The main-window hook is cleared before the window is destroyed, and state_ is reset only
    // after the screen's deferred deletes.
    void cleanup() {
        setMainWindow(nullptr);
        window_.reset();
        flushDeletes();
        state_.reset();
    }

    // Before any sensor is chosen, channel 1 shows zeros and the placeholder button text, the left
    // axis runs from 0 to 10, and the right axis stays hidden.
    void emptyScreenShowsNoSensorAndZeroFigures() {
        const auto& card = screen_->panel()->card(1);
        QCOMPARE(card.sensorButton->text(), QString("Chọn cảm biến"));
        QCOMPARE(card.min->text(), QString("Min: 0.00"));
        QCOMPARE(card.freq->text(), QString("Tần số: 0.00"));
        QCOMPARE(card.yMax->text(), QString("Biên độ trục Y (Y max): 5.0 V"));
        auto* chart = screen_->chart();
        QCOMPARE(chart->leftAxis()->titleText(), QString("Không có cảm biến"));
        QCOMPARE(chart->leftAxis()->min(), 0.0);
        QCOMPARE(chart->leftAxis()->max(), 10.0);
        QCOMPARE(chart->xAxis()->max(), 10.0);
        QVERIFY(!chart->rightAxis()->isVisible());
    }

    // Choosing through the panel's chooser: the sensor, its Y max and slider; choosing it again
    // empties the channel.
    void chooserSetsTheChannelAndItsVerticalRange() {
        // Channel 2 plots on the right axis, symmetric about zero at ±Y max.
        BangDieuKhien* panel = screen_->panel();
        choose(2, QStringLiteral("Dòng điện"));
        QCOMPARE(screen_->kenh(2).cambien->name, QString("Dòng điện"));
        QCOMPARE(screen_->kenh(2).yMax, 2.0);
        QCOMPARE(panel->card(2).sensorButton->text(), QString("Dòng điện"));
        QCOMPARE(panel->card(2).yMax->text(), QString("Biên độ trục Y (Y max): 2.0 A"));
        // The slider runs linearly from 0.1 at step 0 to 2.0 at step 10, so each step is 0.19 and
        // step 1 gives 0.29.
        QCOMPARE(panel->card(2).slider->value(), 10);
        QCOMPARE(panel->sliderValueAt(2, 0), 0.1);
        QVERIFY(std::abs(panel->sliderValueAt(2, 1) - 0.29) < 1e-12);
        auto* chart = screen_->chart();
        QVERIFY(chart->rightAxis()->isVisible());
        QCOMPARE(chart->rightAxis()->titleText(), QString("Dòng điện"));
        QCOMPARE(chart->rightAxis()->max(), 2.0);
        QCOMPARE(chart->rightAxis()->min(), -2.0);

        // The slider sets the channel's half-range.
        panel->card(2).slider->setValue(5);
        QVERIFY(std::abs(screen_->kenh(2).yMax - 1.05) < 1e-12);
        QVERIFY(std::abs(chart->rightAxis()->max() - 1.05) < 1e-12);
        QCOMPARE(panel->card(2).yMax->text(), QString("Biên độ trục Y (Y max): 1.1 A"));

        // Choosing the sensor already on the channel clears it and hides the right axis again.
        choose(2, QStringLiteral("Dòng điện"));
        QVERIFY(!screen_->kenh(2).cambien);
        QCOMPARE(panel->card(2).sensorButton->text(), QString("Chọn cảm biến"));
        QVERIFY(!chart->rightAxis()->isVisible());
    }

    // Only channel 1 has a sensor, so the current batch is ignored; the 120 samples alone leave
    // the series empty, and 200 points appear only after 80 more arrive.
    void windowsOfBatchesShowTraceAndFigures() {
        choose(1, QStringLiteral("Điện áp"));
        const QString key = QStringLiteral("V&A-01,Điện áp");
        stream_.post(DulieuCB::batch(key, sine(50, 0.001, 120, 12.0)));
        auto& line = screen_->chart()->line(1);
        QCOMPARE(line.series().first()->count(), 0);  // no window yet
        stream_.post(DulieuCB::batch(QStringLiteral("V&A-01,Dòng điện"), sine(50, 0.001, 200, 1)));
        stream_.post(DulieuCB::reset());
        stream_.post(DulieuCB::batch(key, sine(50, 0.001, 120, 12.0).mid(40)));
        QCOMPARE(line.series().first()->count(), 200);
        const auto& card = screen_->panel()->card(1);
        // RMS follows from the amplitude as 12 / √2 ≈ 8.49; the 1 ms samples may miss the crest,
        // so Max reads just under or exactly 12.
        QCOMPARE(card.freq->text(), QString("Tần số: 50.00"));
        QCOMPARE(card.rms->text(), QString("RMS: 8.49"));
        QVERIFY(card.max->text().startsWith("Max: 11.9") || card.max->text() == "Max: 12.00");
        auto* chart = screen_->chart();
        QCOMPARE(chart->leftAxis()->titleText(), QString("Điện áp"));
        QCOMPARE(chart->leftAxis()->max(), 24.0);
        // The X axis spans the 200-sample window at 1 ms per sample, which is 0.2 s.
        QVERIFY(std::abs(chart->xAxis()->max() - 0.2) < 1e-12);
        QCOMPARE(line.series().first()->name(), QString("Điện áp"));

        // The wheel zooms both axes about the pointer, and the zoom outlives the next window.
        QTRY_VERIFY(!chart->plotAreaInView().isEmpty());
        // One 120 notch at the plot centre shrinks the 0.2 s span below 0.19; the next window must
        // keep that span.
        const QPointF centre = chart->plotAreaInView().center();
        QWheelEvent wheel(centre, chart->viewport()->mapToGlobal(centre), {}, {0, 120},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(chart->viewport(), &wheel);
        const double span = chart->xAxis()->max() - chart->xAxis()->min();
        QVERIFY(span < 0.19);
        QVERIFY(chart->leftAxis()->max() < 24.0);
        stream_.post(DulieuCB::batch(key, sine(50, 0.001, 200, 12.0)));
        QVERIFY(std::abs(chart->xAxis()->max() - chart->xAxis()->min() - span) < 1e-9);
    }

    // After a wheel zoom or a drag, the slider, a sensor choice, "Đặt lại" and a double click each
    // put the axes back on the channels' Y max.
    void theZoomIsLeftWhenYMaxIsSetOrOnAsking() {
        // The sound device adds sound intensity to the chooser, a sensor without a Y-max table
        // entry.
        state_->channels.addChannels(
            SodoCambien::forDevice(BleDevice{"id-s", QString("SoundI-01")}));
        choose(1, QStringLiteral("Điện áp"));
        stream_.post(DulieuCB::batch(QStringLiteral("V&A-01,Điện áp"), sine(50, 0.001, 200, 12)));
        auto* chart = screen_->chart();
        BangDieuKhien* panel = screen_->panel();
        QTRY_VERIFY(!chart->plotAreaInView().isEmpty());
        // Two notches 40 px below centre followed by a drag of (10, 30) leave the left axis
        // smaller and no longer symmetric.
        const auto zoomAndPan = [&] {
            const QPointF at = chart->plotAreaInView().center() + QPointF(0, 40);
            QWheelEvent wheel(at, chart->viewport()->mapToGlobal(at), {}, {0, 240}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(chart->viewport(), &wheel);
            QTest::mousePress(chart->viewport(), Qt::LeftButton, {}, at.toPoint());
            QTest::mouseMove(chart->viewport(), (at + QPointF(10, 30)).toPoint());
            QTest::mouseRelease(chart->viewport(), Qt::LeftButton, {},
                                (at + QPointF(10, 30)).toPoint());
            QVERIFY(chart->leftAxis()->max() < 23.0);
            QVERIFY(chart->leftAxis()->min() != -chart->leftAxis()->max());
        };
        // The axes count as reset when the left axis is exactly ±yMax and X starts at 0.
        const auto axisIs = [&](double yMax) {
            return std::abs(chart->leftAxis()->max() - yMax) < 1e-9 &&
                   std::abs(chart->leftAxis()->min() + yMax) < 1e-9 &&
                   std::abs(chart->xAxis()->min()) < 1e-12;
        };
        QVERIFY(axisIs(24.0));

        zoomAndPan();
        // Setting the slider re-applies Y max and drops the zoom; the label repeats yMax to one
        // decimal.
        panel->card(1).slider->setValue(5);
        QVERIFY(axisIs(screen_->kenh(1).yMax));
        QCOMPARE(
            panel->card(1).yMax->text(),
            "Biên độ trục Y (Y max): " + QString::number(screen_->kenh(1).yMax, 'f', 1) + " V");

        zoomAndPan();
        QVERIFY(panel->resetButton());
        QCOMPARE(panel->resetButton()->text(), QString("Đặt lại"));
        QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
        QVERIFY(axisIs(screen_->kenh(1).yMax));

        zoomAndPan();
        const QPoint centre = chart->plotAreaInView().center().toPoint();
        QTest::mouseDClick(chart->viewport(), Qt::LeftButton, {}, centre);
        QVERIFY(axisIs(screen_->kenh(1).yMax));

        // Sound intensity is not in the Y-max table: its catalogue's 130 dB, and a slider to it.
        zoomAndPan();
        // Sound intensity takes 130 dB from its catalogue, and its slider runs from 1 at step 0 to
        // 130 at step 10.
        choose(1, QStringLiteral("Cường độ âm thanh"));
        QCOMPARE(screen_->kenh(1).yMax, 130.0);
        QVERIFY(axisIs(130.0));
        QCOMPARE(panel->card(1).yMax->text(), QString("Biên độ trục Y (Y max): 130.0 dB"));
        QCOMPARE(panel->card(1).slider->value(), 10);
        QCOMPARE(panel->sliderValueAt(1, 0), 1.0);
        QCOMPARE(panel->sliderValueAt(1, 10), 130.0);
    }

    // The trigger of a channel: its edge buttons, its level over the channel's axis, its hold-off
    // typed with a decimal comma (anything else refused), and "Auto" while no crossing comes.
    void triggerControlsSteadyTheTrace() {
        choose(1, QStringLiteral("Điện áp"));  // ±24 V
        BangDieuKhien* panel = screen_->panel();
        const BangDieuKhien::Card& card = panel->card(1);
        QStringList labels;
        for (QPushButton* b : card.edges) labels << b->text();
        QCOMPARE(labels, (QStringList{"Tắt", "Sườn lên", "Sườn xuống"}));
        // The default edge is Off, which disables the level slider, and the hold-off is 20 ms.
        QVERIFY(card.edges[0]->isChecked());
        QVERIFY(!card.levelSlider->isEnabled());
        QCOMPARE(card.holdOff->text(), QString("20"));
        QCOMPARE(screen_->kenh(1).trigger.holdOffMs, 20.0);

        QTest::mouseClick(card.edges[1], Qt::LeftButton);
        QCOMPARE(screen_->kenh(1).trigger.edge, TriggerEdge::Rising);
        QVERIFY(card.edges[1]->isChecked() && !card.edges[0]->isChecked());
        QVERIFY(card.levelSlider->isEnabled());
        // The level is (value − 100) / 100 × Y max, so 110 gives 0.1 × 24 = 2.4 V.
        card.levelSlider->setValue(110);  // 10 % of the way up from the middle
        QCOMPARE(screen_->kenh(1).trigger.level, 2.4);
        QCOMPARE(card.level->text(), QString("Mức kích hoạt: 2.40 V"));

        // Each entry replaces the whole text and is committed with Return.
        const auto typeHoldOff = [&](const QString& text) {
            card.holdOff->selectAll();
            QTest::keyClicks(card.holdOff, text);
            QTest::keyClick(card.holdOff, Qt::Key_Return);
        };
        typeHoldOff(QStringLiteral("12,5"));
        QCOMPARE(screen_->kenh(1).trigger.holdOffMs, 12.5);
        QVERIFY(!card.holdOffError->isVisible());
        // Negative numbers, text, an empty field and a second comma all show the error and keep
        // the last accepted 12.5 ms.
        for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("-3"),
                                   QStringLiteral("1,2,5"), QStringLiteral("")}) {
            typeHoldOff(bad);
            QVERIFY2(card.holdOffError->isVisible(), qPrintable(bad));
            QCOMPARE(screen_->kenh(1).trigger.holdOffMs, 12.5);
        }
        QTest::keyClick(card.holdOff, Qt::Key_Backspace);  // typing again takes the error away
        QVERIFY(!card.holdOffError->isVisible());

        // A 50 Hz sine: each window starts where it rises through 2.4 V; a constant never does.
        const QString key = QStringLiteral("V&A-01,Điện áp");
        // The 1000 samples arrive in five batches of 200; the upper bound 12 × 2π × 50 × 0.001 is
        // the sine's largest change in one 1 ms step, so the first point lies within one step past
        // the 2.4 V crossing.
        const QList<double> wave = sine(50, 0.001, 1000, 12.0);
        for (int i = 0; i < 5; ++i) stream_.post(DulieuCB::batch(key, wave.mid(200 * i, 200)));
        auto* series = screen_->chart()->line(1).series().first();
        QCOMPARE(series->count(), 200);
        QVERIFY(series->at(0).y() >= 2.4 && series->at(0).y() < 2.4 + 12 * 2 * M_PI * 0.05);
        QVERIFY(series->at(1).y() > series->at(0).y());
        QVERIFY(!card.autoLabel->isVisible());
        // Two batches of 400 constant samples never cross the level, so the trace is shown
        // untriggered starting at 1.0 and "Auto" appears.
        for (int i = 0; i < 2; ++i) stream_.post(DulieuCB::batch(key, QList<double>(400, 1.0)));
        QCOMPARE(series->at(0).y(), 1.0);
        QVERIFY(card.autoLabel->isVisible());
        QCOMPARE(card.autoLabel->text(), QString("Auto"));
        QTest::mouseClick(card.edges[0], Qt::LeftButton);
        QCOMPARE(screen_->kenh(1).trigger.edge, TriggerEdge::Off);
        QVERIFY(!card.autoLabel->isVisible());
        QVERIFY(!card.levelSlider->isEnabled());

        // A smaller axis pulls the level in with it.
        QTest::mouseClick(card.edges[2], Qt::LeftButton);
        // Slider value 200 is the top of the range: (200 − 100) / 100 × 24 = 24 V.
        card.levelSlider->setValue(200);
        QCOMPARE(screen_->kenh(1).trigger.level, 24.0);
        // Dropping Y max to 0.5 V pulls the level to 0.5 V; the level slider stays at 200 and the
        // falling edge is kept.
        card.slider->setValue(0);  // Y max 0.5 V
        QCOMPARE(screen_->kenh(1).trigger.level, 0.5);
        QCOMPARE(card.levelSlider->value(), 200);
        QCOMPARE(screen_->kenh(1).trigger.edge, TriggerEdge::Falling);
    }

    // The mains at the default 10 Hz: every sample lands on the same phase, the channel is flat,
    // and after 2 s of the run the panel says why; at 1000 Hz it does not.
    void rateNoticeWhenTheSamplingRateCannotShowTheSignal() {
        // runFor advances the clock by 200 ms per batch and posts 200 / periodMs samples spaced
        // periodMs apart: 2 samples at 100 ms spacing, or 200 at 1 ms.
        choose(1, QStringLiteral("Điện áp"));
        const QString key = QStringLiteral("V&A-01,Điện áp");
        QLabel* notice = screen_->panel()->rateNotice();
        const auto runFor = [&](int periodMs, int ms) {
            for (int t = 0; t < ms; t += 200) {
                clock_->advance(200);
                stream_.post(DulieuCB::batch(key, sine(50, periodMs / 1000.0, 200 / periodMs, 12)));
            }
        };
        // At 100 ms spacing the 50 Hz sine is sampled every 5 cycles, always at the same phase, so
        // the channel is flat.
        state_->settings.tanSoLayMau = 100;
        runFor(100, 3000);  // no run going
        QVERIFY(!notice->isVisible());
        // The clock only counts toward the notice while running: nothing shows after 1.8 s, but it
        // appears at 2.0 s.
        screen_->setRunning(true);
        runFor(100, 1800);
        QVERIFY(!notice->isVisible());
        runFor(100, 200);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(),
                 QString("Tần số lấy mẫu quá thấp để thấy tín hiệu — chọn 1000 Hz trong Cài đặt"));
        QCOMPARE(screen_->panel()->card(1).freq->text(), QString("Tần số: 0.00"));

        // Stopping, switching to 1 ms spacing and restarting hides the notice, and the full-rate
        // sine then reads as 50 Hz.
        screen_->setRunning(false);
        state_->settings.tanSoLayMau = 1;
        screen_->setRunning(true);
        QVERIFY(!notice->isVisible());
        runFor(1, 3000);
        QVERIFY(!notice->isVisible());
        QCOMPARE(screen_->panel()->card(1).freq->text(), QString("Tần số: 50.00"));
    }

    void placeholderShowsItsText() {
        ManhinhSongam songam;
        QCOMPARE(songam.findChild<QLabel*>()->text(), QString("song am"));
    }

private:
    // Opens the channel's chooser, picks the row whose tenCambien matches (the last match wins),
    // taps it, and checks that the popup is gone after deferred deletes are flushed.
    void choose(int kenh, const QString& sensorName) {
        BangDieuKhien* panel = screen_->panel();
        QTest::mouseClick(panel->card(kenh).sensorButton, Qt::LeftButton);
        QVERIFY(panel->popup());
        auto* list = panel->popup()->findChild<ListviewSodo*>();
        QVERIFY(list);
        int row = -1;
        for (int i = 0; i < list->filteredSodoCambienList().size(); ++i)
            if (list->filteredSodoCambienList()[i].tenCambien == sensorName) row = i;
        QVERIFY(row >= 0);
        list->tapRow(row);
        flushDeletes();
        QVERIFY(!panel->popup());
    }

    // state_ is declared first, so it would outlive the other members; cleanup resets it
    // explicitly after the window anyway.
    std::unique_ptr<AppState> state_;
    SampleStream stream_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<QWidget> window_;
    Manhinhdongxoaychieu* screen_ = nullptr;
};

QTEST_MAIN(ManhinhdongxoaychieuTest)
#include "manhinhdongxoaychieu_test.moc"
