// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/manhinhdothi.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "model/samplestream.h"
#include "model/storedrun.h"
#include "state/appstate.h"
#include "ultis/listcambien.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/manhinhsododothi.h"

using namespace dolab;
using namespace dolab::ui;
using dolab::chart::Mode;
using dolab::ui::manhinhdothi::LineChart;

namespace {

// Builds a channel whose id is the device name, a comma, then "Nhiệt độ". The batches posted below
// address that same string, so a batch for any other device matches no channel.
CambienHienthi temp(const QString& device) {
    return {device + ",Nhiệt độ", "Nhiệt độ", "°C",        HesoPair{1, 0},
            Range{-20, 130},      2,          std::nullopt};
}

// The values climb by 0.01 from 20. For count 3000 they run from 20 to 49.99, which stays inside
// the channel's range of -20 to 130.
QList<double> ramp(int count) {
    QList<double> v;
    for (int i = 0; i < count; ++i) v << 20 + 0.01 * i;
    return v;
}

// Only the vertical angle delta is set. At 120 units per notch, -480 is four notches downward.
// sendEvent delivers the event synchronously, so the view can be checked straight after the call.
void wheel(QWidget* w, QPoint pos, int angleY) {
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, angleY), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

}  // namespace

class LineChartTest : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a fresh AppState. A stored run shown through `viewing` in one test therefore
    // cannot carry over into the next.
    void init() { state_ = std::make_unique<AppState>(); }
    void cleanup() { state_.reset(); }

    void startsEmptyWithZeroSensors() {
        SampleStream stream;
        LineChart chart(stream, {}, state_->viewing);
        chart.resize(800, 500);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QCOMPARE(chart.sensorsLabel()->text(), "sensors: 0");
        // With no channel there are no values to scale to, and the y axis falls back to the range
        // -1 … 1.
        QCOMPARE(chart.model().view().yMin, -1);
        QCOMPARE(chart.model().view().yMax, 1);
        QVERIFY(chart.legend()->isHidden());  // an empty legend takes no space
        QVERIFY(chart.modeButton(Mode::pan)->isChecked());
        QVERIFY(chart.followButton()->isChecked());
    }

    void followsPicksBatchesAndResets() {
        SampleStream stream;
        LineChart chart(stream, {temp("Temp-01")}, state_->viewing);
        chart.resize(800, 500);
        chart.show();
        QCOMPARE(chart.sensorsLabel()->text(), "sensors: 1");
        QCOMPARE(chart.legend()->listview()->cells().size(), 1);

        chart.addSensor(temp("Temp-02"));
        QCOMPARE(chart.sensorsLabel()->text(), "sensors: 2");
        const QList<DongSodoDothi*> cells = chart.legend()->listview()->cells();
        QCOMPARE(cells.size(), 2);
        QCOMPARE(cells[1]->title(), "Nhiệt độ (°C)");
        QCOMPARE(cells[1]->deviceText(), "Temp-02");
        // The second channel takes the second entry of listMamau(): colours follow the order in
        // which channels are added.
        QCOMPARE(*cells[1]->entry().mau, listMamau()[1]);

        stream.post(DulieuCB::batch("Temp-02,Nhiệt độ", ramp(3000)));
        // "Elsewhere" has no channel here, so its 10 samples leave endIndex at 3000.
        stream.post(DulieuCB::batch("Elsewhere,Nhiệt độ", ramp(10)));
        QCOMPARE(chart.model().endIndex(), 3000u);
        // Following live, the window ends at the last index, 2999. Half of the 1000-sample span
        // that the reset button restores in toolbarDrivesTheView is 500, and 2999 − 500 gives
        // 2499.
        QCOMPARE(chart.model().view().xCenter, 2499);

        // A reset keeps the channels, their colours and the legend.
        stream.post(DulieuCB::reset());
        QCOMPARE(chart.model().endIndex(), 0u);
        QCOMPARE(chart.sensorsLabel()->text(), "sensors: 2");
        QCOMPARE(chart.legend()->listview()->cells().size(), 2);

        // addSensor on an id already shown toggles it off instead of adding a duplicate.
        chart.addSensor(temp("Temp-01"));  // picked again: removed, and from the legend too
        QCOMPARE(chart.sensorsLabel()->text(), "sensors: 1");
        QCOMPARE(chart.legend()->listCambiendothi().size(), 1);
        QCOMPARE(chart.legend()->listCambiendothi()[0].id, "Temp-02,Nhiệt độ");
    }

    void toolbarDrivesTheView() {
        SampleStream stream;
        LineChart chart(stream, {temp("Temp-01")}, state_->viewing);
        chart.resize(800, 500);
        chart.show();
        stream.post(DulieuCB::batch("Temp-01,Nhiệt độ", ramp(5000)));

        chart.modeButton(Mode::zoomX)->click();
        QCOMPARE(chart.model().view().mode, Mode::zoomX);
        QVERIFY(chart.modeButton(Mode::zoomX)->isChecked());
        QVERIFY(!chart.modeButton(Mode::pan)->isChecked());

        // Fitting spans all 5000 samples, and it switches follow off so that new data does not
        // pull the view back.
        chart.fitButton()->click();
        QVERIFY(!chart.followButton()->isChecked());
        QCOMPARE(chart.model().view().xSpan, 5000);

        // Reset restores the 1000-sample span and turns follow back on.
        chart.resetButton()->click();
        QVERIFY(chart.followButton()->isChecked());
        QCOMPARE(chart.model().view().xSpan, 1000);

        chart.followButton()->click();
        QVERIFY(!chart.model().view().followLive);
    }

    void wheelDragAndTapsOnThePlot() {
        SampleStream stream;
        LineChart chart(stream, {temp("Temp-01")}, state_->viewing);
        chart.resize(800, 500);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        stream.post(DulieuCB::batch("Temp-01,Nhiệt độ", ramp(20000)));
        QWidget* plot = chart.canvas();
        const QPoint middle = plot->rect().center();

        chart.modeButton(Mode::zoomX)->click();
        // 1000 / 1.3⁴ is about 350.1. Zooming also turns follow off, which the next line checks.
        wheel(plot, middle, -480);  // four notches down in one event: four steps, span ÷ 1.3⁴
        QVERIFY(!chart.model().view().followLive);
        QVERIFY(qAbs(chart.model().view().xSpan - 1000 / std::pow(1.3, 4)) < 1e-6);

        // A short press is a tap; it reaches the analysis only while a kind is chosen.
        QSignalSpy taps(&chart, &LineChart::tapChart);
        QTest::mouseClick(plot, Qt::LeftButton, {}, middle);
        QCOMPARE(taps.count(), 0);
        // From here on a tap is emitted, because an analysis kind has been chosen.
        chart.setKieuPhantich(analysis::AnalysisKind::chenhLech);
        QTest::mouseClick(plot, Qt::LeftButton, {}, middle);
        QCOMPARE(taps.count(), 1);

        // A drag in pan mode moves the window and is no tap.
        chart.modeButton(Mode::pan)->click();
        // The view is read before the drag so the test can tell which way the window moved.
        const double before = chart.model().view().xCenter;
        QTest::mousePress(plot, Qt::LeftButton, {}, middle);
        QTest::mouseMove(plot, middle + QPoint(60, 0));
        QTest::mouseMove(plot, middle + QPoint(120, 0));
        QTest::mouseRelease(plot, Qt::LeftButton, {}, middle + QPoint(120, 0));
        // Dragging right by 120 px shows earlier samples, so the centre index drops.
        QVERIFY(chart.model().view().xCenter < before);
        QCOMPARE(taps.count(), 1);
        // A drag leaves no focal point behind, unlike a tap.
        QVERIFY(!chart.model().view().lastFocalPoint.has_value());
    }

    void showsAStoredRunWhole() {
        auto run = std::make_shared<StoredRun>();
        run->tansolaymau = 1;
        run->devices.push_back({"Temp-01,Nhiệt độ", "°C", std::vector<double>(100000, 25.0)});
        // The stored run is set on `viewing` before the chart exists, so the chart is built
        // already showing it.
        state_->viewing.showStored(run);
        SampleStream stream;
        LineChart chart(stream, {}, state_->viewing);
        chart.resize(800, 500);
        chart.show();
        chart.addSensor(temp("Temp-01"));
        // A channel added while the run is shown takes its 100000 samples from the run, not from
        // the empty live stream.
        QCOMPARE(chart.model().endIndex(), 100000u);
        // A reset of the live stream does not clear the stored run: the whole run, 0 … 99999,
        // stays visible.
        stream.post(DulieuCB::reset());
        QCOMPARE(chart.model().visibleRange().last, 99999);
        // The frame shows the run: the channel's colour on the plot.
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // repaint paints synchronously, so frame() holds the drawing of the run rather than an
        // earlier or empty frame.
        chart.canvas()->repaint();
        const QImage frame = chart.canvas()->frame();
        int coloured = 0;
        for (int x = 0; x < frame.width(); ++x)
            for (int y = 0; y < frame.height(); ++y) coloured += frame.pixel(x, y) == 0xFF2196F3;
        QVERIFY(coloured > 100);
    }

private:
    // The AppState is rebuilt in init and released in cleanup. The charts are locals of each test,
    // so they are gone before it is released.
    std::unique_ptr<AppState> state_;
};

QTEST_MAIN(LineChartTest)
#include "manhinhdothi_test.moc"
