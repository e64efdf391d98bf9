// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/manhinhdoctheodiem.h"

#include <QChart>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>
#include <cmath>

#include "analysis/pointanalysis.h"
#include "common/gappedline.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "util/clock.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/manhinhchinh/doctheodiemchart.h"
#include "widget/popup/popupchonsodo.h"

using namespace dolab;
using namespace dolab::ui;
using doctheodiem::ChartWidget;

namespace {

CambienHienthi sensor(const QString& device, const QString& name, const QString& unit,
                      std::optional<HesoPair> heso = std::nullopt) {
    CambienHienthi c;
    c.id = device + "," + name;
    c.name = name;
    c.donvi = unit;
    c.heso = heso;
    return c;
}

// Popups and other widgets closed with deleteLater are only destroyed when deferred-delete events
// are delivered, so the tests call this before checking that such an object is gone and after
// dropping the window.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QList<XYPoint> chartPoints(ChartWidget* c) { return c->points(); }

// Centres of the round markers in a picture of the chart: places where a 4 × 4 square is all of
// the line's blue (the 2 px line itself never fills one), grouped by proximity (markers lie far
// apart).
QList<QPointF> markerCentres(const QImage& image, double dpr) {
    // A pixel counts as marker blue when each of its red, green and blue channels is within 40 of
    // the target, which tolerates the antialiased shading at marker edges.
    const auto blue = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - 0x21) < 40 && std::abs(c.green() - 0x96) < 40 &&
               std::abs(c.blue() - 0xF3) < 40;
    };
    QList<QList<QPoint>> groups;
    // Every 4 × 4 window that fits inside the image is tested, so x and y stop 3 short of the
    // width and height.
    for (int y = 0; y + 3 < image.height(); ++y)
        for (int x = 0; x + 3 < image.width(); ++x) {
            bool all = true;
            for (int dy = 0; dy < 4 && all; ++dy)
                for (int dx = 0; dx < 4 && all; ++dx) all = blue(x + dx, y + dy);
            if (!all) continue;
            // The centre of a fully blue window is taken as its top-left corner plus 2 in each
            // direction.
            const QPoint p(x + 2, y + 2);
            bool placed = false;
            // A hit joins the first group holding any pixel within a Manhattan distance of 15
            // logical pixels, scaled to device pixels by dpr; `placed` stops it joining a second
            // group, and groups are never merged afterwards.
            for (auto& g : groups)
                for (const QPoint& q : g)
                    if (!placed && (q - p).manhattanLength() < 15 * dpr) {
                        g.append(p);
                        placed = true;
                    }
            if (!placed) groups.append({p});
        }
    // Each group's mean is in device pixels, so dividing by dpr gives logical widget coordinates,
    // comparable with positionOfPoint and usable for mouse events.
    QList<QPointF> out;
    for (const auto& g : groups) {
        QPointF sum;
        for (const QPoint& p : g) sum += p;
        out.append(sum / double(g.size()) / dpr);
    }
    return out;
}

}  // namespace

// Each test gets a fresh AppState, window, clock and screen from init, and cleanup tears them down
// in a fixed order.
class ManhinhDocTheoDiemTest : public QObject {
    Q_OBJECT
private slots:
    // The snack bar is installed on the window before the screen is built, so messages from the
    // screen's first actions, such as the empty-confirm warning, have somewhere to show.
    void init() {
        state_ = std::make_unique<AppState>();
        window_ = std::make_unique<QWidget>();
        window_->resize(1400, 800);
        setMainWindow(window_.get());
        SnackBar::install(new SnackBar(window_.get()));
        clock_ = std::make_unique<ManualClock>();
        // The screen is parented to window_, so resetting window_ deletes it; stream_ and clock_
        // are members that outlive it.
        screen_ = new ManhinhDocTheoDiem(stream_, *state_, *clock_, window_.get());
        screen_->resize(1400, 800);
        window_->show();
        // Waiting for exposure makes layouts, plot areas and scroll bar ranges real before any
        // test reads geometry.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Global hooks are cleared before the window they point to is destroyed, deferred deletes are
    // flushed next, and state_ goes last because the screen was built with a reference to it.
    void cleanup() {
        SnackBar::install(nullptr);
        setMainWindow(nullptr);
        window_.reset();
        flushDeletes();
        state_.reset();
    }

    // A row needs both axes chosen: with X alone a batch leaves the current row empty.
    void readingsFollowBothSensorsAndThemOnly() {
        QCOMPARE(screen_->rows().size(), 5);
        screen_->onSensorChosen(true, sensor("F-1", "Lực", "N"));
        stream_.post(DulieuCB::batch("F-1,Lực", {3.0}));
        QVERIFY(!screen_->currentX());  // only X chosen: no reading
        QCOMPARE(screen_->xCell(0)->text(), QString());

        // Fahrenheit: 1.8 × value + 32.
        screen_->onSensorChosen(false, sensor("T-1", "Nhiệt độ", "°F", HesoPair{1.8, 32}));
        QCOMPARE(screen_->chart()->xTitle(), QString("Lực (N)"));
        QCOMPARE(screen_->chart()->yTitle(), QString("Nhiệt độ (°F)"));
        QCOMPARE(screen_->axisButton(false)->text(), QString("Nhiệt độ"));
        stream_.post(DulieuCB::batch("F-1,Lực", {1.5, 9.0}));  // the first sample counts
        QCOMPARE(screen_->xCell(0)->text(), QString("1.50"));
        // The Y sensor has not posted yet, so its cell reads 0.00 while X already shows 1.50.
        QCOMPARE(screen_->yCell(0)->text(), QString("0.00"));
        stream_.post(DulieuCB::batch("T-1,Nhiệt độ", {25.0}));
        // The coefficient pair turns 25 into 1.8 × 25 + 32 = 77.
        QCOMPARE(screen_->yCell(0)->text(), QString("77.00"));
        QCOMPARE(screen_->rows()[0], (XYPoint{1.5, 77.0}));
        QVERIFY(chartPoints(screen_->chart()).isEmpty());  // batches add no point

        // Confirming copies the current row to the chart and moves the current row down by one.
        screen_->confirmCurrentPoint();
        QCOMPARE(chartPoints(screen_->chart()), (QList<XYPoint>{{1.5, 77.0}}));
        QCOMPARE(screen_->currentRow(), 1);
        // No fresh readings: the second press only says so.
        screen_->confirmCurrentPoint();
        QCOMPARE(SnackBar::instance()->currentText(), QString("Chưa có dữ liệu để thêm điểm"));
        QCOMPARE(chartPoints(screen_->chart()).size(), 1);
        QCOMPARE(screen_->currentRow(), 1);
    }

    // With five starting rows, five confirmations fill rows 0 to 4, append row 5 as the new
    // current row, and animate the table's scroll on the manual clock.
    void fiveConfirmedPointsAddASixthRowAndScrollToIt() {
        screen_->onSensorChosen(true, sensor("F-1", "Lực", "N"));
        screen_->onSensorChosen(false, sensor("V-1", "Điện áp", "V"));
        screen_->resize(1400, 250);  // room for fewer rows than the table will hold
        for (int i = 0; i < 5; ++i) {
            // X takes i and Y takes 2i, so the confirmed points are (0,0), (1,2) … (4,8).
            stream_.post(DulieuCB::batch("F-1,Lực", {double(i)}));
            stream_.post(DulieuCB::batch("V-1,Điện áp", {double(2 * i)}));
            screen_->confirmCurrentPoint();
        }
        QCOMPARE(screen_->rows().size(), 6);
        QCOMPARE(screen_->currentRow(), 5);
        QCOMPARE(screen_->xCell(5)->text(), QString());
        QCOMPARE(chartPoints(screen_->chart()).size(), 5);
        // Processing events lets the layout take the sixth row into account before the scroll
        // bar's maximum is read.
        QApplication::processEvents();
        QScrollBar* bar = screen_->table()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        // The scroll stays at 0 through 199 ms, has moved by 349 ms and ends at the maximum by 549
        // ms.
        clock_->advance(199);
        QCOMPARE(bar->value(), 0);
        clock_->advance(150);
        QVERIFY(bar->value() > 0);  // on its way, easing out
        clock_->advance(200);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // With the same sensor on both axes each batch gives x equal to y, so three confirmations
    // chart (0,0), (1,1), (2,2) with the current row at 3 of 5.
    void deletingRowsKeepsTheCurrentRowInPlace() {
        screen_->onSensorChosen(true, sensor("F-1", "Lực", "N"));
        screen_->onSensorChosen(false, sensor("F-1", "Lực", "N"));  // one batch feeds both
        for (int i = 0; i < 3; ++i) {
            stream_.post(DulieuCB::batch("F-1,Lực", {double(i)}));
            screen_->confirmCurrentPoint();
        }
        QCOMPARE(chartPoints(screen_->chart()), (QList<XYPoint>{{0, 0}, {1, 1}, {2, 2}}));
        QCOMPARE(screen_->currentRow(), 3);
        // Chart points follow table rows, so removing row 0 also removes (0,0).
        screen_->deletePointRow(0);  // above the current row
        QCOMPARE(screen_->currentRow(), 2);
        QCOMPARE(screen_->rows().size(), 4);
        QCOMPARE(chartPoints(screen_->chart()), (QList<XYPoint>{{1, 1}, {2, 2}}));
        screen_->deletePointRow(3);  // below it
        QCOMPARE(screen_->currentRow(), 2);
        screen_->deletePointRow(2);  // the current row itself, now the last
        QCOMPARE(screen_->currentRow(), 1);
        screen_->deletePointRow(7);  // outside: nothing
        QCOMPARE(screen_->rows().size(), 2);
        // Clicking a row's delete button.
        QTest::mouseClick(screen_->rowWidget(0)->findChild<QToolButton*>(), Qt::LeftButton);
        QCOMPARE(screen_->rows().size(), 1);
        // Removing the only remaining row does not leave an empty table: it is rebuilt as five
        // blank rows.
        screen_->deletePointRow(0);  // the last row: five fresh ones
        QCOMPARE(screen_->rows().size(), 5);
        QCOMPARE(screen_->currentRow(), 0);
        QCOMPARE(screen_->xCell(0)->text(), QString());

        stream_.post(DulieuCB::batch("F-1,Lực", {4.0}));
        screen_->confirmCurrentPoint();
        // deleteAllPoints ends in the same state as deleting the last row, and also empties the
        // chart.
        screen_->deleteAllPoints();
        QCOMPARE(screen_->rows().size(), 5);
        QCOMPARE(screen_->currentRow(), 0);
        QVERIFY(chartPoints(screen_->chart()).isEmpty());
    }

    // Typing in a cell sets the chart's point of that row; a decimal comma reads as a point, text
    // that is no number as 0; the live row's rewriting by batches does not reach the chart.
    void typedCellsSetTheChartPoint() {
        screen_->onSensorChosen(true, sensor("F-1", "Lực", "N"));
        screen_->onSensorChosen(false, sensor("F-1", "Lực", "N"));
        stream_.post(DulieuCB::batch("F-1,Lực", {1.0}));
        screen_->confirmCurrentPoint();
        QCOMPARE(chartPoints(screen_->chart()).size(), 1);

        // Only row 0 is confirmed and row 1 is live, so typing in row 3 pads chart indices 1 and 2
        // with (0,0), as updatePoint does.
        QLineEdit* x3 = screen_->xCell(3);
        x3->setFocus();
        QTest::keyClicks(x3, "2,5");
        QCOMPARE(chartPoints(screen_->chart()), (QList<XYPoint>{{1, 1}, {0, 0}, {0, 0}, {2.5, 0}}));
        // Typed after the "0"-free cell, "abc" reads as 0, so the point stays (2.5, 0).
        QTest::keyClicks(screen_->yCell(3), "abc");
        QCOMPARE(chartPoints(screen_->chart())[3], (XYPoint{2.5, 0}));
        // Ctrl+A selects the cell's text, so the next keys replace "abc" instead of appending to
        // it.
        QTest::keyClick(screen_->yCell(3), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(screen_->yCell(3), "-4.25");
        QCOMPARE(chartPoints(screen_->chart())[3], (XYPoint{2.5, -4.25}));
        QCOMPARE(screen_->rows()[3], (XYPoint{2.5, -4.25}));

        stream_.post(DulieuCB::batch("F-1,Lực", {7.0}));  // rewrites row 1, the live row
        QCOMPARE(screen_->xCell(1)->text(), QString("7.00"));
        // Chart index 1 keeps the zero padding from row 3's edit, although the table's row 1 now
        // reads 7.00.
        QCOMPARE(chartPoints(screen_->chart())[1], (XYPoint{0, 0}));
    }

    void anotherSensorClearsTheChartAndRestartsAtRowZero() {
        // The voltage–current device's channels fill the chooser; row 0 of its list is the current
        // sensor, as the later check on cambienX shows.
        state_->channels.addChannels(SodoCambien::forDevice(BleDevice{"id-va", QString("V&A-01")}));
        screen_->onSensorChosen(true, sensor("F-1", "Lực", "N"));
        screen_->onSensorChosen(false, sensor("F-1", "Lực", "N"));
        stream_.post(DulieuCB::batch("F-1,Lực", {1.0}));
        screen_->confirmCurrentPoint();
        QCOMPARE(screen_->currentRow(), 1);

        // The X axis button opens the sensor chooser popup.
        QTest::mouseClick(screen_->axisButton(true), Qt::LeftButton);
        QVERIFY(screen_->popup());
        auto* list = screen_->popup()->findChild<ListviewSodo*>();
        QVERIFY(list);
        list->tapRow(0);
        // Tapping a row closes the popup through a deferred delete, so deletes are flushed before
        // popup() is checked.
        flushDeletes();
        QVERIFY(!screen_->popup());
        QCOMPARE(screen_->cambienX()->name, QString("Dòng điện"));
        QCOMPARE(screen_->chart()->xTitle(), QString("Dòng điện (A)"));
        QVERIFY(chartPoints(screen_->chart()).isEmpty());
        QCOMPARE(screen_->currentRow(), 0);
        QCOMPARE(screen_->rows()[0], (XYPoint{1, 1}));  // the table stays
    }

    // Updating index 3 with only index 0 present pads indices 1 and 2 with (0,0); a negative index
    // for updatePoint and an out-of-range removePointAt change nothing.
    void updatePointFillsMissingPointsWithZeros() {
        ChartWidget chart;
        chart.addPoint(5, 5);
        chart.updatePoint(3, 1, 2);
        QCOMPARE(chart.points(), (QList<XYPoint>{{5, 5}, {0, 0}, {0, 0}, {1, 2}}));
        chart.updatePoint(-1, 9, 9);
        chart.removePointAt(9);
        QCOMPARE(chart.points().size(), 4);
    }

    // Switching analysis on always selects "minmax", even if "avg" was chosen before it was
    // switched off; off means "none", and the button text toggles between "Phân tích" and "Tắt
    // phân tích".
    void analysisSwitchStartsFromMinMax() {
        ChartWidget chart;
        chart.setAnalysisOn(true);
        QCOMPARE(chart.analysisType(), QString("minmax"));
        QVERIFY(chart.button("Tắt phân tích"));
        chart.setAnalysisType("avg");
        chart.setAnalysisOn(false);
        QCOMPARE(chart.analysisType(), QString("none"));
        QVERIFY(chart.button("Phân tích"));
        chart.setAnalysisOn(true);
        QCOMPARE(chart.analysisType(), QString("minmax"));
    }

    // Through the UI: zoom with the wheel, find two markers in a picture of the chart, drag a
    // rectangle around them: exactly those are selected (the chart's own mapping, not a model
    // of the unzoomed range), "Đường fit" draws the dashed line, "Zoom vùng" opens on the
    // rectangle and "Reset" returns to automatic ranges.
    void selectingAfterZoomPicksTheMarkersUnderTheRectangle() {
        ChartWidget* chart = screen_->chart();
        // The points lie on y = 2x + 1, so a slope fit over any two of them gives an intercept of
        // 1 and a slope of 2.
        for (int x = 0; x <= 8; ++x) chart->addPoint(x, 2 * x + 1);
        QApplication::processEvents();
        auto* view = chart->view();
        QTRY_VERIFY(!view->plotAreaInView().isEmpty());

        const double autoMin = view->xAxis()->min(), autoMax = view->xAxis()->max();
        const QPointF centre = view->plotAreaInView().center();
        // An angle delta of 240 is two wheel notches of 120, enough to cut the X span below 80 %
        // of the automatic one.
        QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre), {}, {0, 240}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY(view->xAxis()->max() - view->xAxis()->min() < (autoMax - autoMin) * 0.8);
        QApplication::processEvents();

        const QImage picture = view->viewport()->grab().toImage();
        QList<QPointF> markers = markerCentres(picture, view->viewport()->devicePixelRatioF());
        // Only the two leftmost markers are used, but at least three must be found; sorting by x
        // puts neighbouring points next to each other because x rises with the index.
        QVERIFY2(markers.size() >= 3, qPrintable(QString::number(markers.size())));
        std::sort(markers.begin(), markers.end(),
                  [](QPointF a, QPointF b) { return a.x() < b.x(); });
        // The markers are where the chart's mapping puts the points.
        int first = -1;
        // The point whose mapped position lies within 2 px of the leftmost marker is found, and
        // the last such index wins.
        for (int i = 0; i < chart->points().size(); ++i)
            if (QLineF(chart->positionOfPoint(i), markers[0]).length() < 2) first = i;
        QVERIFY(first >= 0);
        QVERIFY(QLineF(chart->positionOfPoint(first + 1), markers[1]).length() < 2);

        // "Chọn vùng" switches dragging from zooming to rectangle selection.
        QTest::mouseClick(chart->button("Chọn vùng"), Qt::LeftButton);
        QVERIFY(!chart->zoomEnabled());
        QTest::mouseClick(chart->button("Phân tích"), Qt::LeftButton);
        chart->analysisBox()->setCurrentIndex(chart->analysisBox()->findData("slope"));
        // In Qt, setCurrentIndex does not emit activated, so the signal is emitted by hand to make
        // the chart take the choice.
        emit chart->analysisBox()->activated(chart->analysisBox()->currentIndex());
        QCOMPARE(chart->analysisType(), QString("slope"));

        // With d = markers[0].y − markers[1].y (positive, since the higher point is drawn higher),
        // from.y = markers[1].y − 12 and to.y = markers[0].y + 12, so the rectangle reaches 12 px
        // past both markers.
        const QPointF from = markers[0] - QPointF(12, 12 + (markers[0].y() - markers[1].y()));
        const QPointF to = markers[1] + QPointF(12, 12 + (markers[0].y() - markers[1].y()));
        QWidget* area = view->viewport();
        // The intermediate move makes the press-move-release a drag for the view.
        QTest::mousePress(area, Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(area, ((from + to) / 2).toPoint());
        QTest::mouseMove(area, to.toPoint());
        QTest::mouseRelease(area, Qt::LeftButton, {}, to.toPoint());
        QCOMPARE(chart->selectedIndexes(), (QSet<int>{first, first + 1}));
        QCOMPARE(chart->analysisText(), QString("Y=1.00 + 2.00X"));

        QLineSeries* fit = view->fitSeries();
        QVERIFY(fit->isVisible());
        QCOMPARE(fit->pen().style(), Qt::CustomDashLine);
        QCOMPARE(fit->pen().dashPattern(), (QList<qreal>{3, 2}));
        // Jumping the fit animation to 1500 ms makes the dashed line fully drawn, ending at x =
        // first + 1 with y = 2(first + 1) + 1.
        chart->fitAnimation().setCurrentTime(1500);
        QCOMPARE(fit->count(), 2);
        QCOMPARE(fit->at(1).x(), double(first + 1));
        QVERIFY(std::abs(fit->at(1).y() - (2 * (first + 1) + 1)) < 1e-6);

        // "Zoom vùng" opens on the rectangle's values.
        const QPointF low = chart->view()->chart()->mapToValue(
            chart->view()->chart()->mapFromScene(view->mapToScene(from.toPoint())),
            view->line().series().first());
        // low is the drag's start converted from viewport to scene, chart and value coordinates;
        // "Zoom vùng" must set xRange within 0.05 of it, apply it to the axis, and clear the
        // rectangle and selection.
        QTest::mouseClick(chart->button("Zoom vùng"), Qt::LeftButton);
        QVERIFY(chart->zoomEnabled());
        QVERIFY(!chart->selectionRect());
        QVERIFY(chart->selectedIndexes().isEmpty());
        QVERIFY(chart->xRange());
        QVERIFY(std::abs(chart->xRange()->first - low.x()) < 0.05);
        QVERIFY(std::abs(view->xAxis()->min() - chart->xRange()->first) < 1e-9);
        // Reset drops xRange and restores the exact automatic minimum and maximum measured before
        // the wheel zoom.
        QTest::mouseClick(chart->button("Reset"), Qt::LeftButton);
        QVERIFY(!chart->xRange());
        QCOMPARE(view->xAxis()->min(), autoMin);
        QCOMPARE(view->xAxis()->max(), autoMax);
    }

    // An edited point moves the axes; the selection is made again over the points as the chart
    // then shows them. A rectangle over the whole plot keeps every point selected, and the
    // analysis covers them all.
    void editedPointIsSelectedWhereTheChartNowShowsIt() {
        ChartWidget* chart = screen_->chart();
        // The points are (x, x + 1) for x = 0 … 3.
        for (int x = 0; x < 4; ++x) chart->addPoint(x, x + 1);
        auto* view = chart->view();
        QTRY_VERIFY(!view->plotAreaInView().isEmpty());
        QTest::mouseClick(chart->button("Chọn vùng"), Qt::LeftButton);
        QTest::mouseClick(chart->button("Phân tích"), Qt::LeftButton);
        // The rectangle is inset 2 px from each corner of the plot area, so it covers all four
        // markers.
        const QRectF plot = view->plotAreaInView();
        const QPoint from = plot.topLeft().toPoint() + QPoint(2, 2);
        const QPoint to = plot.bottomRight().toPoint() - QPoint(2, 2);
        QWidget* area = view->viewport();
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        QTest::mouseMove(area, (from + to) / 2);
        QTest::mouseMove(area, to);
        QTest::mouseRelease(area, Qt::LeftButton, {}, to);
        QCOMPARE(chart->selectedIndexes(), (QSet<int>{0, 1, 2, 3}));

        // Far outside the old ranges: with the new ranges every point is inside the rectangle.
        chart->updatePoint(3, 40, 90);
        // Moving point 3 to (40, 90) rescales the axes; the selection is recomputed over the new
        // positions, and the min/max text matches analysePoints over all four, with 90 as the
        // largest y.
        QCOMPARE(chart->selectedIndexes(), (QSet<int>{0, 1, 2, 3}));
        QCOMPARE(chart->analysisText(),
                 analysePoints("minmax", chart->points(), {0, 1, 2, 3}).text);
        QVERIFY(chart->analysisText().contains("90"));
    }

    // Clicking the marker of point 1 shows its values to three decimals at exactly its position; a
    // click in the label's close rectangle hides it.
    void tappingAMarkerLabelsIt() {
        ChartWidget* chart = screen_->chart();
        chart->addPoint(3, 0);
        chart->addPoint(1, 5.25);
        QApplication::processEvents();
        QTRY_VERIFY(!chart->view()->plotAreaInView().isEmpty());
        const QPointF at = chart->positionOfPoint(1);
        QTest::mouseClick(chart->view()->viewport(), Qt::LeftButton, {}, at.toPoint());
        QCOMPARE(chart->tooltipText(), QString("X = 1.000\nY = 5.250"));
        QVERIFY(QLineF(*chart->tooltipPosition(), at).length() < 1e-6);
        const QRectF close = chart->view()->labelCloseRect();
        QTest::mouseClick(chart->view()->viewport(), Qt::LeftButton, {}, close.center().toPoint());
        QVERIFY(!chart->tooltipText());
    }

private:
    // stream_ is declared first, so if it is destroyed implicitly it goes after window_ and the
    // screen that was handed a reference to it.
    SampleStream stream_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<QWidget> window_;
    // This is a non-owning pointer; window_ owns and deletes the screen.
    ManhinhDocTheoDiem* screen_ = nullptr;

private:
    // state_ is reset explicitly in cleanup, after the window and the flushed deletes.
    std::unique_ptr<AppState> state_;
};

QTEST_MAIN(ManhinhDocTheoDiemTest)
#include "manhinhdoctheodiem_test.moc"
