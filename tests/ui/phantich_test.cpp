// SPDX-License-Identifier: GPL-3.0-or-later

// The range analysis of a pane: the analysis pop-up and its toggle, cursors and taps on the chart,
// cell picks in the table, and the analysis box that shows the results.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "chart/chartmodel.h"
#include "common/overlayhost.h"
#include "common/screen.h"
#include "common/switchlist.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "ultis/listcambien.h"
#include "util/log.h"
#include "util/numberformat.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/manhinhbang.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/kieuhienthi/phantichbox.h"
#include "widget/popup/popupphantich.h"

using namespace dolab;
using namespace dolab::ui;
using dolab::ui::manhinhdothi::ChartCanvas;

namespace {

const QString kTemp = QStringLiteral("Temp-SIM1,Nhiệt độ");
const QString kLight = QStringLiteral("Light-SIM1,Ánh sáng");
const QString kDist = QStringLiteral("Dist-SIM1,Khoảng cách");

CambienHienthi channel(const QString& key) {
    CambienHienthi c;
    c.id = key;
    c.name = key.section(QLatin1Char(','), 1);
    c.heso = HesoPair{1, 0};
    return c;
}

QList<double> ramp(int count, double step = 1) {
    QList<double> v;
    for (int i = 0; i < count; ++i) v << i * step;
    return v;
}

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

/// Whether a pixel next to `at` is drawn in the first series colour (blue 0x2196F3): far more
/// blue than red, as only a line of that colour leaves it on the chart's white.
bool blueNear(const QImage& image, QPoint at) {
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QRgb c = image.pixel(at + QPoint(dx, dy));
            if (qBlue(c) - qRed(c) > 150) return true;
        }
    return false;
}

}  // namespace

class PhantichTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        state_ = std::make_unique<AppState>();
        state_->settings.tanSoLayMau = 100;
        window_ = std::make_unique<QWidget>();
        window_->resize(1400, 800);
        setMainWindow(window_.get());
        stops_ = 0;
        pane_ =
            new BocucBase(stream_, PaneContext{*state_, [this] { ++stops_; }}, true, window_.get());
        pane_->resize(window_->size());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() {
        setMainWindow(nullptr);
        window_.reset();
        flushDeletes();
        state_.reset();
    }

    // Each press asks the run to stop (run control ignores it when nothing runs), the pop-up
    // opens once, and its toggle chooses the pane's kind; the selected segment tapped again
    // chooses none.
    void popUpChoosesTheKindAndClearsItOnASecondTap() {
        std::vector<analysis::AnalysisKind> kinds;
        connect(pane_, &BocucBase::kieuPhantich,
                [&](analysis::AnalysisKind k) { kinds.push_back(k); });
        PhantichButton* button = pane_->phantichButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(stops_, 2);
        QCOMPARE(window_->findChildren<PopupPhantich*>().size(), 1);
        auto* popup = window_->findChild<PopupPhantich*>();
        QCOMPARE(popup->width(), 250);
        QVERIFY(popup->findChildren<QLabel*>().first()->text() == "Phân Tích");
        SwitchList* toggle = popup->switchList();
        QCOMPARE(toggle->labels(), (QStringList{"Tọa độ", "Chênh lệch", "Độ dốc", "Trung bình",
                                                "RMS", "Tiếp tuyến", "Diện tích", "Đường cong"}));
        QCOMPARE(toggle->width(), 250);
        QCOMPARE(toggle->selected(), -1);
        // The curve's model under its entry, one always chosen: a tap on it keeps it.
        SwitchList* models = popup->modelList();
        QCOMPARE(models->labels(), (QStringList{"Bậc hai", "Hàm mũ", "Lũy thừa", "Hình sin"}));
        QVERIFY(models->geometry().top() >= toggle->geometry().bottom());
        QVERIFY(popup->rect().contains(models->geometry()));
        QCOMPARE(models->selected(), 0);
        std::vector<analysis::CurveModel> chosen;
        connect(pane_, &BocucBase::curveModel,
                [&](analysis::CurveModel m) { chosen.push_back(m); });
        QTest::mouseClick(models, Qt::LeftButton, {}, models->segmentRect(0).center());
        QCOMPARE(models->selected(), 0);
        QTest::mouseClick(models, Qt::LeftButton, {}, models->segmentRect(3).center());
        QCOMPARE(models->selected(), 3);
        QCOMPARE(chosen, (std::vector<analysis::CurveModel>{analysis::CurveModel::sine}));
        QCOMPARE(button->chosenModel(), analysis::CurveModel::sine);
        QCOMPARE(qobject_cast<ManhinhDothi*>(pane_->display())->chart()->model().curveModel(),
                 analysis::CurveModel::sine);

        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(2).center());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(4).center());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(4).center());
        QCOMPARE(kinds, (std::vector<analysis::AnalysisKind>{analysis::AnalysisKind::doDoc,
                                                             analysis::AnalysisKind::rms,
                                                             analysis::AnalysisKind::none}));
        QCOMPARE(toggle->selected(), -1);
        QVERIFY(button->popup());  // stays open after a choice
        auto* chart = qobject_cast<ManhinhDothi*>(pane_->display());
        QCOMPARE(chart->chart()->model().kieuPhantich(), analysis::AnalysisKind::none);

        // Kind 7 opens on no segment; a chosen kind opens on its segment.
        QTest::mouseClick(button->popup(), Qt::LeftButton, {}, QPoint(2, 2));
        flushDeletes();
        QVERIFY(!button->popup());
        QTest::mouseClick(button, Qt::LeftButton);
        toggle = window_->findChild<PopupPhantich*>()->switchList();
        QCOMPARE(toggle->selected(), -1);
        toggle->tap(1);
        button->popup()->close();
        flushDeletes();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(window_->findChild<PopupPhantich*>()->switchList()->selected(), 1);
        QCOMPARE(window_->findChild<PopupPhantich*>()->modelList()->selected(), 3);
        QCOMPARE(button->chosenKind(), std::optional(analysis::AnalysisKind::chenhLech));
    }

    // "Độ dốc" on the chart: cursors at a quarter and three quarters of the visible span, the box
    // hidden until the first tap; a tap moves the nearest cursor onto a sample and fills the box;
    // no kind removes the cursors, ignores taps and hides the box.
    void chartSlopeCursorsTapsAndTheBox() {
        pane_->onChoncambien(channel(kTemp));
        pane_->onChoncambien(channel(kLight));
        stream_.post(DulieuCB::batch(kTemp, ramp(200, 0.5)));  // y = 5·t
        stream_.post(DulieuCB::batch(kLight, ramp(100)));
        auto* chart = qobject_cast<ManhinhDothi*>(pane_->display())->chart();
        chart::ChartModel& model = chart->model();
        PhantichBox* box = pane_->analysisBox();
        const double end = 199 * 0.1;

        LogCapture log;
        pane_->handleKieuphantich(analysis::AnalysisKind::doDoc);
        QVERIFY(model.cursorTimes.isEmpty());  // placed after the next frame
        QTRY_COMPARE(model.cursorTimes, (QList<double>{end / 4, 3 * end / 4}));
        QVERIFY(box->isHidden());

        QWidget* canvas = chart->canvas();
        const double plot = canvas->width() - 70;
        auto xAt = [&](double t) {
            return QPoint(qRound(50 + t / end * plot), canvas->height() / 2);
        };
        QTest::mouseClick(canvas, Qt::LeftButton, {}, xAt(12.02));
        QCOMPARE(model.cursorTimes, (QList<double>{end / 4, 120 * 0.1}));
        QVERIFY(box->isVisible());
        QCOMPARE(box->title(), "Độ dốc");
        QCOMPARE(box->cardCount(), 2);
        QCOMPARE(box->cardName(0), "Nhiệt độ");
        QCOMPARE(box->cardText(0), "m: 5.00  b: 0.00");
        QCOMPARE(box->cardName(1), "Ánh sáng");
        QCOMPARE(box->cardColour(1), listMamau()[1]);
        QCOMPARE(box->height(), qRound(800 * 0.26));
        QCOMPARE(model.bestFitLines.size(), 2);
        QVERIFY(log.contains("kieu phan tich: 2"));
        QVERIFY(log.contains("📍 [Phân tích 2] Temp-SIM1,Nhiệt độ: slope="));

        // The statistics of the same range, once the cursors are placed again and tapped.
        pane_->handleKieuphantich(analysis::AnalysisKind::trungBinh);
        QCOMPARE(box->title(), "Trung bình");  // the previous results under the new kind's rules
        QTRY_VERIFY(model.bestFitLines.isEmpty());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, xAt(0.01));
        QCOMPARE(model.cursorTimes, (QList<double>{0, 3 * end / 4}));
        QCOMPARE(box->cardText(0), "min: 0.00  max: 74.50  avg: 37.25");

        pane_->handleKieuphantich(analysis::AnalysisKind::none);
        QVERIFY(box->isHidden());
        QTRY_VERIFY(model.cursorTimes.isEmpty());
        QSignalSpy posted(pane_, &BocucBase::diemcat);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, xAt(5));
        QCOMPARE(posted.count(), 0);
    }

    // "Tiếp tuyến" and "Diện tích" picked in the pop-up: one cursor, or two, placed as kinds 0
    // and 2 place theirs; a tap gives each channel's slope at the cursor's sample or its area
    // between the cursors, timed by the period its run carries, in its card with its unit; the
    // chart draws the tangents and shades the areas in the channels' colours. The selected
    // segment tapped again removes both.
    void chartTangentAndAreaPickedInThePopUp() {
        CambienHienthi dist = channel(kDist);
        dist.donvi = "m";
        CambienHienthi light = channel(kLight);
        light.donvi = "lux";
        pane_->onChoncambien(dist);
        pane_->onChoncambien(light);
        // The distance as a live run's data, 100 ms apart as its run says: s = t².
        auto run = std::make_shared<RunData>();
        run->tansolaymau = 100;
        const int entry = run->entryIndex(kDist, "m");
        std::vector<double> squares(200);
        for (std::size_t k = 0; k < squares.size(); ++k)
            squares[k] = (double(k) * 0.1) * (double(k) * 0.1);
        run->append(entry, squares);
        stream_.post(DulieuCB::grew(kDist, "Khoảng cách", run, entry, 0, squares.size()));
        stream_.post(DulieuCB::batch(kLight, ramp(100, 1)));  // y = 10·t over 0 … 9.9 s
        auto* chart = qobject_cast<ManhinhDothi*>(pane_->display())->chart();
        chart::ChartModel& model = chart->model();
        QTest::mouseClick(chart->fitButton(), Qt::LeftButton);  // every sample in view
        ChartCanvas* canvas = chart->canvas();
        PhantichBox* box = pane_->analysisBox();
        const double end = 199 * 0.1;
        const chart::PlotGeometry geo = canvas->area();
        const auto pixelAt = [&](double t, double value) {
            const chart::ValueMapping y{model.view().centreValue(), model.view().halfRange(),
                                        geo.plotHeight()};
            return QPoint(qRound(50 + t / end * geo.plotWidth()), qRound(y.y(value)));
        };
        const auto tap = [&](double t) {
            QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(pixelAt(t, 0).x(), 100));
        };
        const auto frame = [&] {
            canvas->repaint();
            return canvas->frame();
        };

        PhantichButton* button = pane_->phantichButton();
        QTest::mouseClick(button, Qt::LeftButton);
        SwitchList* toggle = window_->findChild<PopupPhantich*>()->switchList();
        QCOMPARE(toggle->labels()[5], "Tiếp tuyến");
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(5).center());
        QCOMPARE(button->chosenKind(), std::optional(analysis::AnalysisKind::tiepTuyen));
        QCOMPARE(model.kieuPhantich(), analysis::AnalysisKind::tiepTuyen);
        QTRY_COMPARE(model.cursorTimes, (QList<double>{end / 2}));  // as kind 0's
        QVERIFY(box->isHidden());                                   // until the first tap
        QTest::mouseClick(button->popup(), Qt::LeftButton, {}, QPoint(2, 2));
        flushDeletes();

        const QImage before = frame();
        LogCapture log;
        tap(6.02);
        QCOMPARE(model.cursorTimes, (QList<double>{60 * 0.1}));
        QVERIFY(box->isVisible());
        QCOMPARE(box->title(), "Tiếp tuyến");
        QCOMPARE(box->cardCount(), 2);
        QCOMPARE(box->cardName(0), "Khoảng cách");
        QCOMPARE(box->cardText(0), "m: 12.0 m/s");  // 2t at t = 6 s
        QCOMPARE(box->cardName(1), "Ánh sáng");
        QCOMPARE(box->cardText(1), "m: 10.0 lux/s");
        QVERIFY(log.contains("📍 [Phân tích 6] Dist-SIM1,Khoảng cách: t=6.0 s, slope="));
        QCOMPARE(model.tangentLines.size(), 2);
        QCOMPARE(model.tangentLines[0].key, kDist);
        QCOMPARE(model.tangentLines[0].point, QPointF(60 * 0.1, squares[60]));
        QVERIFY(model.areaShades.isEmpty());
        // The tangent runs past the curve in the channel's colour, 10 % of the span either side:
        // at 7.9 s it is 3.6 m below s = t² (about 5 px here), and it has ended at 8.1 s.
        const QImage withTangent = frame();
        const QPoint onLine = pixelAt(7.9, 36 + 12 * 1.9);
        QVERIFY(blueNear(withTangent, onLine));
        QVERIFY(!blueNear(before, onLine));
        QVERIFY(!blueNear(withTangent, pixelAt(8.1, 36 + 12 * 2.1)));

        // "Diện tích": two cursors at the quarters; a tap moves the nearer onto a sample.
        QTest::mouseClick(button, Qt::LeftButton);
        toggle = window_->findChild<PopupPhantich*>()->switchList();
        QCOMPARE(toggle->selected(), 5);  // reopened on the tangent
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(6).center());
        QCOMPARE(button->chosenKind(), std::optional(analysis::AnalysisKind::dienTich));
        QTRY_COMPARE(model.cursorTimes, (QList<double>{end / 4, 3 * end / 4}));  // as kind 2's
        QVERIFY(model.tangentLines.isEmpty());
        QTest::mouseClick(button->popup(), Qt::LeftButton, {}, QPoint(2, 2));
        flushDeletes();
        QCOMPARE(box->title(), "Diện tích");  // the previous results under the new kind's rules
        QCOMPARE(box->cardText(0), "S: —");

        const QImage unshaded = frame();
        tap(2.01);
        QCOMPARE(model.cursorTimes, (QList<double>{20 * 0.1, 3 * end / 4}));
        // Samples 20 … 149 of the distance, 20 … 99 of the light (it ends at 9.9 s).
        double distArea = 0;
        for (std::size_t k = 20; k < 149; ++k) distArea += 0.1 * (squares[k] + squares[k + 1]) / 2;
        QCOMPARE(box->cardCount(), 2);
        QCOMPARE(box->cardText(0), "S: " + formatSignificant(distArea, 3) + " m·s");
        QCOMPARE(box->cardText(0), "S: 1100 m·s");
        QCOMPARE(box->cardText(1), "S: 470 lux·s");  // 5 (9.9² − 2²)
        QCOMPARE(model.areaShades.size(), 2);
        QCOMPARE(model.areaShades[0].from, 20u);
        QCOMPARE(model.areaShades[0].to, 150u);
        QCOMPARE(model.areaShades[1].to, 100u);
        // Under both curves at 9 s the plot is tinted now; before 2 s, and past the light's end
        // above the light, it is not.
        const QImage shaded = frame();
        const QPoint under = pixelAt(9.05, 10);
        QVERIFY(unshaded.pixel(under) != shaded.pixel(under));
        QVERIFY(qGray(shaded.pixel(under)) < qGray(unshaded.pixel(under)) - 20);
        QCOMPARE(shaded.pixel(pixelAt(1.5, 1)), unshaded.pixel(pixelAt(1.5, 1)));
        const QPoint aboveLight = pixelAt(12.0, 120);  // under the distance only (144 there)
        QVERIFY(shaded.pixel(aboveLight) != unshaded.pixel(aboveLight));

        // The selected segment tapped again: no analysis, nothing drawn, the box hidden.
        QTest::mouseClick(button, Qt::LeftButton);
        toggle = window_->findChild<PopupPhantich*>()->switchList();
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(6).center());
        QCOMPARE(button->chosenKind(), std::optional(analysis::AnalysisKind::none));
        QVERIFY(box->isHidden());
        QTRY_VERIFY(model.cursorTimes.isEmpty());
        QVERIFY(model.areaShades.isEmpty());
        QCOMPARE(frame().pixel(under), unshaded.pixel(under));
    }

    // In a table pane the tangent, the area and the curve compute nothing: a pick of any posts
    // the empty results, cell taps select nothing and the box stays hidden.
    void tableComputesNothingForTheTangentAndTheArea() {
        pane_->handleKieuhienthi(DisplayKind::bang);
        pane_->onChoncambien(channel(kTemp));
        stream_.post(DulieuCB::batch(kTemp, ramp(10, 1.25)));
        TableData* table = qobject_cast<ManhinhBang*>(pane_->display())->table();
        PhantichBox* box = pane_->analysisBox();
        PhantichButton* button = pane_->phantichButton();
        QSignalSpy posted(pane_, &BocucBase::diemcat);
        for (const int segment : {5, 6, 7}) {
            if (!button->popup()) QTest::mouseClick(button, Qt::LeftButton);
            SwitchList* toggle = window_->findChild<PopupPhantich*>()->switchList();
            QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(segment).center());
            QCOMPARE(posted.count(), segment - 4);
            QVERIFY(posted.last()[0].value<analysis::Results>().isEmpty());
            button->popup()->close();
            flushDeletes();
            for (const std::size_t row : {2u, 7u}) {
                table->scrollToRow(row);
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                                  table->cellRect(1, row).center());
            }
            QVERIFY(table->selection().isEmpty());
            QCOMPARE(posted.count(), segment - 4);
            QVERIFY(box->isHidden());
        }
    }

    // Kind 1 in the table: two picks per column in pick order, a third drops the first, a tap
    // past the end of a shorter column picks nothing, and a change of kind hides the box.
    void tableDifferencePicksAndTheBox() {
        pane_->handleKieuhienthi(DisplayKind::bang);
        pane_->onChoncambien(channel(kTemp));
        pane_->onChoncambien(channel(kLight));
        stream_.post(DulieuCB::batch(kTemp, ramp(10, 1.25)));
        stream_.post(DulieuCB::batch(kLight, ramp(25)));
        TableData* table = qobject_cast<ManhinhBang*>(pane_->display())->table();
        PhantichBox* box = pane_->analysisBox();
        auto tap = [&](int column, size_t row) {
            table->scrollToRow(row);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->cellRect(column, row).center());
        };
        pane_->handleKieuphantich(analysis::AnalysisKind::chenhLech);
        QVERIFY(box->isHidden());

        tap(1, 20);  // row 20 of a 10-sample column
        QVERIFY(table->selection().isEmpty());
        table->handleCellClick(kTemp, 20, QString());
        QVERIFY(table->selection().isEmpty());
        QVERIFY(box->isHidden());

        tap(1, 2);
        QVERIFY(box->isHidden());  // one cell: nothing to show yet
        tap(1, 7);
        QVERIFY(box->isVisible());
        QCOMPARE(box->title(), "Chênh lệch");
        QCOMPARE(box->cardCount(), 1);
        QCOMPARE(box->cardText(0), "ΔX: 5.00  ΔY: 6.25");
        QCOMPARE(box->height(), qRound(800 * 0.16));
        tap(1, 4);  // drops row 2
        QCOMPARE(box->cardText(0), "ΔX: 3.00  ΔY: 3.75");
        QVERIFY(!table->selection().isSelected(kTemp, 2));

        QSignalSpy posted(pane_, &BocucBase::diemcat);
        pane_->handleKieuphantich(analysis::AnalysisKind::trungBinh);
        QCOMPARE(posted.count(), 1);
        QVERIFY(posted[0][0].value<analysis::Results>().isEmpty());
        QVERIFY(box->isHidden());
        QVERIFY(table->selection().isEmpty());
    }

    // A display replaced by another takes its results with it.
    void switchingTheDisplayHidesItsResults() {
        pane_->handleKieuhienthi(DisplayKind::bang);
        pane_->onChoncambien(channel(kTemp));
        stream_.post(DulieuCB::batch(kTemp, ramp(10)));
        TableData* table = qobject_cast<ManhinhBang*>(pane_->display())->table();
        pane_->handleKieuphantich(analysis::AnalysisKind::chenhLech);
        table->handleCellClick(kTemp, 1, "1.000");
        table->handleCellClick(kTemp, 3, "3.000");
        QVERIFY(pane_->analysisBox()->isVisible());
        pane_->handleKieuhienthi(DisplayKind::so);
        QVERIFY(pane_->analysisBox()->isHidden());
    }

    // The box on a narrow window, and with results that have no card.
    void boxSizesAndEntriesWithoutCards() {
        window_->resize(580, 700);
        PhantichBox* box = pane_->analysisBox();
        const analysis::Results results{
            {kTemp, {{"coordinates", QVariantList{2.0, 3.0}}}},
            {"Other", {}},
            {kLight, {{"coordinates", QVariantList{}}}},
            {"Third-1,x", {{"coordinates", "odd"}}},
        };
        box->buildPhantich(analysis::AnalysisKind::toaDo, results);
        // The narrow window's share, or more where the two cards need it to show whole.
        QVERIFY(box->height() >= qRound(700 * 0.15));
        QCOMPARE(box->cardCount(), 2);
        QCOMPARE(box->cardText(0), "X: 2.00  Y: 3.000");
        QCOMPARE(box->cardText(1), "X: —  Y: —");
        QCOMPARE(box->cardColour(1), listMamau()[3]);  // numbered by position in the results
        QCOMPARE(box->cardName(1), "x");
        box->buildPhantich(analysis::AnalysisKind(9), results);  // a kind without analysis
        QVERIFY(box->isHidden());
    }

private:
    SampleStream stream_;
    std::unique_ptr<QWidget> window_;
    BocucBase* pane_ = nullptr;

private:
    std::unique_ptr<AppState> state_;
    int stops_ = 0;
};

QTEST_MAIN(PhantichTest)
#include "phantich_test.moc"
