// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/bocucbase.h"

#include <QLabel>
#include <QTest>
#include <limits>

#include "common/overlayhost.h"
#include "common/screen.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "ultis/listcambien.h"
#include "util/numberformat.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/manhinhbang.h"
#include "widget/kieuhienthi/manhinhdongho.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/kieuhienthi/manhinhso.h"
#include "widget/manhinhchinh/bocuc.h"
#include "widget/popup/popupchonsodo.h"
#include "widget/popup/popupkieuhienthi.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Tests the display pane BocucBase through Qt Test, along with the layouts, number view, gauge and
// pop-ups built around it. Each slot builds panes over the fixture's single SampleStream and the
// AppState made fresh in init. It picks channels with onChoncambien and posts sample batches or
// resets to the stream. It then reads back the pane's kind, icon, channel list and display
// widgets. The helpers here build channel records whose id is "device,name", gather ids for
// comparison, and flush deferred deletions so that closed pop-ups are really gone before a check.
// cleanup undoes init in reverse, dropping the AppState only after the window that may hold panes
// using it.
CambienHienthi channel(const QString& device, const QString& name, const QString& unit = {}) {
    CambienHienthi c;
    c.id = device + QLatin1Char(',') + name;
    c.name = name;
    c.donvi = unit;
    return c;
}

// Temperature in degrees Fahrenheit, as the channel pop-up builds it from the catalogue.
CambienHienthi fahrenheit(const QString& device = QStringLiteral("Temp-01")) {
    // Scale 1.8 and offset 32: the chart test below turns a sample of 100 into 212 (100 × 1.8 +
    // 32).
    CambienHienthi c = channel(device, QStringLiteral("Nhiệt độ"), QStringLiteral("°F"));
    c.heso = HesoPair{1.8, 32.0};
    // Becomes the gauge axis, as the number test checks with min -20 and max 130.
    c.daido = Range{-20.0, 130.0};
    // Two decimals give texts such as "77.00 °F"; the number-view test lowers it to 1.
    c.doPhangiai = 2;
    return c;
}

// Keeps the list's order, so comparisons also check the order in which channels were kept.
QStringList ids(const QList<CambienHienthi>& list) {
    QStringList out;
    for (const CambienHienthi& c : list) out << c.id;
    return out;
}

// Delivers the pending DeferredDelete events of every object now, so anything passed to
// deleteLater is destroyed and the pane's pop-up pointers read null.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

class BocucBaseTest : public QObject {
    Q_OBJECT
private slots:
    // Every slot gets a new state and a 1400 × 800 main window, so no slot sees another's channels
    // or pop-ups.
    void init() {
        state_ = std::make_unique<AppState>();
        window_ = std::make_unique<QWidget>();
        window_->resize(1400, 800);
        setMainWindow(window_.get());
    }
    // The main window is unregistered before it is destroyed, and state_ goes last because panes
    // were handed a reference to it through ctx().
    void cleanup() {
        setMainWindow(nullptr);
        window_.reset();
        flushDeletes();
        state_.reset();
    }

    void newPaneShowsAnEmptyChart() {
        BocucBase pane(stream_, ctx(), true);
        QCOMPARE(pane.kieuHienthi(), DisplayKind::dothi);
        QCOMPARE(pane.currentIcon(), QStringLiteral("show_chart"));
        QCOMPARE(pane.display()->objectName(), QStringLiteral("ManhinhDothi"));
        QVERIFY(pane.listCambienHienthi().isEmpty());
    }

    // A, B, … picked in a pane of each kind, and what its list holds after.
    void channelListKeepsWhatEachKindShows_data() {
        // Kind codes follow the row names: 1 chart, 2 number, 3 table, 4 gauge. Chart and table
        // toggle a repeated pick off, number and gauge keep only the newest pick, and a repeat on
        // the gauge empties it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QStringList>("held");
        const QStringList abA{"A", "B", "A"};
        QTest::newRow("chart A B A") << 1 << abA << QStringList{"B"};
        QTest::newRow("chart A B") << 1 << QStringList{"A", "B"} << QStringList{"A", "B"};
        QTest::newRow("table A B A") << 3 << abA << QStringList{"B"};
        QTest::newRow("number A B") << 2 << QStringList{"A", "B"} << QStringList{"B"};
        QTest::newRow("gauge A B") << 4 << QStringList{"A", "B"} << QStringList{"B"};
        QTest::newRow("gauge A B B") << 4 << QStringList{"A", "B", "B"} << QStringList{};
        QTest::newRow("unknown kind") << 9 << QStringList{"A"} << QStringList{};
    }
    void channelListKeepsWhatEachKindShows() {
        QFETCH(int, kind);
        QFETCH(QStringList, picks);
        QFETCH(QStringList, held);
        BocucBase pane(stream_, ctx(), false);
        pane.handleKieuhienthi(DisplayKind(kind));
        // Each pick has the id "Dev-X,X", which is how the expected list is built below.
        for (const QString& p : picks) pane.onChoncambien(channel("Dev-" + p, p));
        QStringList want;
        for (const QString& h : held) want << "Dev-" + h + "," + h;
        QCOMPARE(ids(pane.listCambienHienthi()), want);
    }

    // The chart follows the pane's picks and analysis kind; a chart shown again starts empty.
    void chartPaneFollowsPicksAndAnalysisKind() {
        BocucBase pane(stream_, ctx(), true);
        auto* chart = qobject_cast<ManhinhDothi*>(pane.display());
        QVERIFY(chart);
        pane.onChoncambien(fahrenheit());
        QCOMPARE(chart->chart()->model().seriesCount(), 1);
        stream_.post(DulieuCB::batch("Temp-01,Nhiệt độ", {100}));
        // The sample of 100 is stored converted: 100 × 1.8 + 32 = 212.
        QCOMPARE(chart->chart()->model().channel("Temp-01,Nhiệt độ")->data.at(0), 212);
        pane.handleKieuphantich(analysis::AnalysisKind::doDoc);
        QCOMPARE(chart->chart()->model().kieuPhantich(), analysis::AnalysisKind::doDoc);

        // Leaving the chart and coming back builds a new chart, so the pointer is fetched again
        // below.
        pane.handleKieuhienthi(DisplayKind::bang);
        pane.handleKieuhienthi(DisplayKind::dothi);
        chart = qobject_cast<ManhinhDothi*>(pane.display());
        QVERIFY(chart);
        QCOMPARE(chart->chart()->model().seriesCount(), 0);
        QCOMPARE(chart->chart()->model().kieuPhantich(), analysis::AnalysisKind::none);
    }

    void switchingKindEmptiesTheListAndReChoosingKeepsIt() {
        BocucBase pane(stream_, ctx(), true);
        pane.onChoncambien(channel("A", "x"));
        pane.onChoncambien(channel("B", "y"));
        pane.handleKieuhienthi(DisplayKind::bang);
        QVERIFY(pane.listCambienHienthi().isEmpty());
        QCOMPARE(pane.currentIcon(), QStringLiteral("table_rows"));
        QVERIFY(qobject_cast<ManhinhBang*>(pane.display()));

        pane.handleKieuhienthi(DisplayKind::so);
        pane.onChoncambien(fahrenheit());
        auto* number = qobject_cast<ManhinhSo*>(pane.display());
        QVERIFY(number);
        QCOMPARE(pane.currentIcon(), QStringLiteral("123"));
        pane.handleKieuhienthi(DisplayKind::so);  // the same kind: channels and display stay
        QCOMPARE(pane.display(), number);
        QCOMPARE(ids(pane.listCambienHienthi()), QStringList{"Temp-01,Nhiệt độ"});

        pane.handleKieuhienthi(DisplayKind::dongho);
        QVERIFY(pane.listCambienHienthi().isEmpty());
        QVERIFY(qobject_cast<ManhinhDongho*>(pane.display()));
        QCOMPARE(pane.currentIcon(), QStringLiteral("speed"));
        // 8 matches no kind, so the pane falls back to a blank display with a question-mark icon.
        pane.handleKieuhienthi(DisplayKind(8));
        QCOMPARE(pane.currentIcon(), QStringLiteral("question_mark"));
        QCOMPARE(pane.display()->objectName(), QStringLiteral("BlankDisplay"));
    }

    void numberAppliesTheUnitWhileTheGaugeShowsTheRawValue() {
        Bocuc2Manhinhngang layout(stream_, ctx());
        BocucBase* numberPane = layout.panes()[0];
        BocucBase* gaugePane = layout.panes()[1];
        numberPane->handleKieuhienthi(DisplayKind::so);
        gaugePane->handleKieuhienthi(DisplayKind::dongho);
        auto* number = qobject_cast<ManhinhSo*>(numberPane->display());
        auto* gauge = qobject_cast<ManhinhDongho*>(gaugePane->display())->speedometer();

        // Nothing picked: the defaults, unchanged by the reset that starts a run.
        stream_.post(DulieuCB::reset());
        // This id matches no pick, so both views must keep their defaults.
        stream_.post(DulieuCB::batch("Keyless", {5.0}));
        QCOMPARE(number->tenCB(), QStringLiteral("Cảm biến"));
        QCOMPARE(number->valueText(), QStringLiteral("0.0"));
        QCOMPARE(gauge->title(), QStringLiteral("Cảm Biến"));
        QCOMPARE(gauge->valueText(), QString());
        // 135° is the needle at the start of the axis.
        QCOMPARE(gauge->needleAngle(), 135.0);

        numberPane->onChoncambien(fahrenheit());
        gaugePane->onChoncambien(fahrenheit());
        QCOMPARE(number->tenCB(), QStringLiteral("Nhiệt độ (°F)"));
        QCOMPARE(gauge->title(), QStringLiteral("Nhiệt độ (°F)"));
        QCOMPARE(gauge->axis().min, -20.0);
        QCOMPARE(gauge->axis().max, 130.0);

        stream_.post(DulieuCB::batch("Temp-01,Nhiệt độ", {25.0, 26.0}));
        // 25 × 1.8 + 32 = 77, with two decimals from the pick's resolution.
        QCOMPARE(number->valueText(), QStringLiteral("77.00 °F"));  // first sample, converted
        QCOMPARE(gauge->value(), std::optional<double>(26.0));      // last sample, raw
        QCOMPARE(gauge->valueText(), QStringLiteral("26.00"));
        // Another device of the same sensor type feeds the same panes; other sensors do not.
        stream_.post(DulieuCB::batch("Temp-02,Nhiệt độ", {-40.0}));
        stream_.post(DulieuCB::batch("Humid-01,Độ ẩm", {55.0}));
        // An empty batch for the picked device leaves both views on the last value they showed.
        stream_.post(DulieuCB::batch("Temp-01,Nhiệt độ", {}));
        // -40 × 1.8 + 32 = -40, so the converted and raw texts agree here.
        QCOMPARE(number->valueText(), QStringLiteral("-40.00 °F"));
        QCOMPARE(gauge->valueText(), QStringLiteral("-40.00"));
        // -40 lies below the axis minimum of -20.
        QCOMPARE(gauge->needleAngle(), 135.0);  // below the axis: held at its start
    }

    void gaugeShowsTheTrueValueWithTheNeedleHeldOnItsAxis() {
        CambienStream picks;
        // Axis 0 … 120. The gauge reads from the shared stream but takes its picks from the local
        // CambienStream.
        SpeedometerScreen gauge(0, 120, stream_, picks, {}, state_->viewing);
        picks.add(channel("Dev-1", "Lực", "N"));  // no range: 0 … 120
        QCOMPARE(gauge.axis().max, 120.0);
        struct Case {
            double value;
            QString text;
            double angle;
        };
        const double inf = std::numeric_limits<double>::infinity();
        // On 0 … 120 the needle runs from 135° to 405°. 60 sits halfway, so 135 + 270 / 2 = 270.
        // 3e38 is past the end and stops at 405. NaN and -∞ stay at the start.
        const Case cases[] = {{std::nan(""), "NaN", 135},
                              {3e38, formatFixed(3e38, 2), 405},
                              {-inf, "-Infinity", 135},
                              {60, "60.00", 270}};
        for (const Case& c : cases) {
            stream_.post(DulieuCB::batch("Dev-1,Lực", {c.value}));
            QCOMPARE(gauge.valueText(), c.text);
            QCOMPARE(gauge.needleAngle(), c.angle);
            // Painting happens once per value, so each non-finite or huge value goes through the
            // paint code.
            gauge.resize(300, 340);
            QVERIFY(!gauge.grab().isNull());  // paints without tripping over the value
        }
        picks.add(channel("Dev-2", "Lực", "N"));  // a new pick waits for its first sample
        QCOMPARE(gauge.valueText(), QString());
        QCOMPARE(gauge.needleAngle(), 135.0);
    }

    void numberViewWritesNonFiniteValuesAsText() {
        CambienStream picks;
        // A number view alone, fed the same way as the gauge above.
        ManhinhSo number(stream_, picks, {}, state_->viewing);
        CambienHienthi c = fahrenheit();
        c.doPhangiai = 1;
        picks.add(c);
        stream_.post(DulieuCB::batch("Temp-01,Nhiệt độ", {std::nan("")}));
        QCOMPARE(number.valueText(), QStringLiteral("NaN °F"));
        stream_.post(
            DulieuCB::batch("Temp-01,Nhiệt độ", {-std::numeric_limits<double>::infinity()}));
        QCOMPARE(number.valueText(), QStringLiteral("-Infinity °F"));
        stream_.post(DulieuCB::batch("Temp-01,Nhiệt độ", {0.25}));
        // 0.25 × 1.8 + 32 = 32.45, written with the single decimal set above.
        QCOMPARE(number.valueText(), QStringLiteral("32.5 °F"));
    }

    void layoutsPlaceTheirPanes_data() {
        // Layout codes map to the classes in the switch below. fullWidth holds one flag per pane,
        // in pane order.
        QTest::addColumn<int>("layout");
        QTest::addColumn<QList<bool>>("fullWidth");
        QTest::newRow("one pane") << 1 << QList<bool>{true};
        QTest::newRow("two side by side") << 2 << QList<bool>{false, false};
        QTest::newRow("two stacked") << 3 << QList<bool>{true, true};
        QTest::newRow("three") << 4 << QList<bool>{false, false, true};
    }
    void layoutsPlaceTheirPanes() {
        QFETCH(int, layout);
        QFETCH(QList<bool>, fullWidth);
        std::unique_ptr<BocucLayout> w;
        switch (layout) {
            case 1:
                w = std::make_unique<Bocuc1Manhinh>(stream_, ctx());
                break;
            case 2:
                w = std::make_unique<Bocuc2Manhinhngang>(stream_, ctx());
                break;
            case 3:
                w = std::make_unique<Bocuc2Manhinhdoc>(stream_, ctx());
                break;
            default:
                // Any code other than 1 to 3 gets the three-pane layout.
                w = std::make_unique<Bocuc3Manhinh>(stream_, ctx());
                break;
        }
        // An odd size, shown so the layout places the panes.
        w->resize(1201, 801);
        w->show();
        QList<bool> got;
        for (BocucBase* p : w->panes()) got << p->fullWidth();
        QCOMPARE(got, fullWidth);
        // Panes touch nothing but the 1-px lines between them.
        if (layout == 2) {
            // right() is x + width − 1, so a difference of 2 leaves exactly one free pixel column
            // between the panes.
            QCOMPARE(w->panes()[1]->x() - w->panes()[0]->geometry().right(), 2);
            QCOMPARE(w->panes()[0]->width(), w->panes()[1]->width());
        }
        // In the three-pane layout the third pane spans the whole layout width.
        if (layout == 4) QCOMPARE(w->panes()[2]->width(), w->width());
        // The button column: 1 part in 10 beside a full-width display, 2 in 10 otherwise.
        BocucBase* first = w->panes()[0];
        // The button column's width is its parent widget's width, taken as a share of the whole
        // pane.
        const double share =
            double(first->addSensorButton()->parentWidget()->width()) / first->width();
        QVERIFY2(qAbs(share - (fullWidth[0] ? 0.1 : 0.2)) < 0.02,
                 qPrintable(QString::number(share)));
    }

    void popUpsOpenOnceAndPickIntoThePane() {
        // A combined device brings two channels.
        const BleDevice va{"id-va", QStringLiteral("V&A-SIM1")};
        QList<SodoCambien> channels;
        // Looks up which catalogue entries the combined device carries. Two are expected, as the
        // list check below shows.
        const auto positions = cambienMapping(deviceNameKey(*va.name));
        for (int pos : *positions) channels << SodoCambien::fromCatalogue(va, cambiens()[pos]);
        state_->channels.addChannels(channels);

        // Parented to window_, so the pane is destroyed with the window in cleanup.
        auto* pane = new BocucBase(stream_, ctx(), true, window_.get());
        window_->show();
        pane->resize(window_->size());
        pane->show();

        QTest::mouseClick(pane->kindButton(), Qt::LeftButton);
        QTest::mouseClick(pane->kindButton(), Qt::LeftButton);
        // Two clicks still leave a single kind pop-up.
        QCOMPARE(window_->findChildren<Popupkieuhienthi*>().size(), 1);
        auto* kinds = window_->findChild<Popupkieuhienthi*>();
        QStringList labels;
        // The last label in each row is its caption, read in row order.
        for (QWidget* row : kinds->rows()) labels << row->findChildren<QLabel*>().last()->text();
        QCOMPARE(labels, (QStringList{"Đồ thị", "Số", "Bảng số liệu", "Đồng hồ"}));
        QVERIFY(kinds->width() <= 250 && kinds->height() <= 300);
        // Row 3 is "Đồng hồ", so the pane switches to the gauge.
        QTest::mouseClick(kinds->rows()[3], Qt::LeftButton);
        QCOMPARE(pane->kieuHienthi(), DisplayKind::dongho);
        flushDeletes();
        QVERIFY(!pane->kindPopup());

        // A tap outside the panel closes it without a change.
        QTest::mouseClick(pane->kindButton(), Qt::LeftButton);
        QTest::mouseClick(pane->kindPopup(), Qt::LeftButton, {}, QPoint(3, 3));
        flushDeletes();
        QVERIFY(!pane->kindPopup());
        QCOMPARE(pane->kieuHienthi(), DisplayKind::dongho);

        QTest::mouseClick(pane->addSensorButton(), Qt::LeftButton);
        QTest::mouseClick(pane->addSensorButton(), Qt::LeftButton);
        // Likewise, two clicks open only one channel pop-up.
        QCOMPARE(window_->findChildren<PopupChonsodo*>().size(), 1);
        ListviewSodo* list = window_->findChild<PopupChonsodo*>()->list();
        QCOMPARE(list->rows().size(), 2);
        // Picks the second catalogue channel, channels[1].
        list->tapRow(1);
        flushDeletes();
        QVERIFY(!pane->channelPopup());
        QCOMPARE(ids(pane->listCambienHienthi()),
                 QStringList{QStringLiteral("V&A-SIM1,") + channels[1].tenCambien});
        auto* gauge = qobject_cast<ManhinhDongho*>(pane->display())->speedometer();
        // Only the first word is compared, since the gauge title adds the unit after the channel
        // name.
        QCOMPARE(gauge->title().section(QLatin1Char(' '), 0, 0),
                 channels[1].tenCambien.section(QLatin1Char(' '), 0, 0));
        stream_.post(DulieuCB::batch(QStringLiteral("V&A-SIM1,") + channels[1].tenCambien, {1.5}));
        QCOMPARE(gauge->value(), std::optional<double>(1.5));
    }

private:
    // Lives as long as the test object, so it is shared by every slot and outlives the window and
    // state each slot tears down.
    SampleStream stream_;
    std::unique_ptr<QWidget> window_;

private:
    std::unique_ptr<AppState> state_;
    // Refers to *state_, so it may only be called between init and cleanup.
    PaneContext ctx() { return PaneContext{*state_, {}}; }
};

// Builds the application object Qt widgets need and runs each slot, feeding the _data rows to
// their tests.
QTEST_MAIN(BocucBaseTest)
#include "bocucbase_test.moc"
