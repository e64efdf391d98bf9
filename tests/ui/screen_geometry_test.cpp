// SPDX-License-Identifier: GPL-3.0-or-later

// What a user saw cut off or covered on screen, checked by geometry rather than by pictures: a
// text's advance lies within its widget's contents rectangle, and things that must not overlap
// have disjoint rectangles. The program runs twice, at scale factor 1 and 2 (QT_SCALE_FACTOR),
// in a window the size of a maximised window on a 1600 × 1000 screen at that scale.

#include <QApplication>
#include <QChart>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <cmath>

#include "acquisition/runcontrol.h"
#include "analysis/rangeanalysis.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "main/mainwidget.h"
#include "main/thanhcongcu.h"
#include "manager/connection_manager.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "support/fakebleclient.h"
#include "support/fakeserialports.h"
#include "ultis/listcambien.h"
#include "util/clock.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/nhakinhthongminh.h"
#include "widget/kieuhienthi/manhinhsododothi.h"
#include "widget/kieuhienthi/phantichbox.h"
#include "widget/manhinhchinh/doctheodiemchart.h"
#include "widget/manhinhchinh/manhinhdoctheodiem.h"
#include "widget/popup/popupchonsodo.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Checks layouts by geometry: text advances from font metrics are compared with widget rectangles,
// and rectangles mapped into a common ancestor are tested for containment or overlap. scale()
// reads the device pixel ratio that QT_SCALE_FACTOR sets. windowSize divides a fixed client size
// by it, giving 1600 × 940 at scale 1 and 800 × 470 at scale 2, so the window covers the same
// physical pixels either way. Window is a top-level widget registered with setMainWindow while it
// lives; the widgets under test are its children, resized to fill it before it is shown.
// flushDeletes removes deferred-deleted widgets before later checks or cleanup.
double scale() { return qApp->devicePixelRatio(); }

// The client area of a maximised window on a 1600 × 1000 screen, in logical pixels.
QSize windowSize() { return QSize(1600, 940) / scale(); }

// mapTo needs `ancestor` to be an ancestor of w; only the origin is mapped and the size is kept.
QRect rectIn(const QWidget* w, const QWidget* ancestor) {
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

QString describe(const QRect& r) {
    return QStringLiteral("(%1,%2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Deferred deletes normally wait for the event loop; delivering them now makes closed menus and
// deleted widgets disappear at once.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A top-level window as large as the maximised main window, registered as the "screen".
struct Window {
    QWidget widget;
    // The widget is sized before it is registered, so anything reading the main window through
    // setMainWindow sees the maximised size.
    explicit Window() {
        widget.resize(windowSize());
        setMainWindow(&widget);
    }
    // Unregistering keeps later code from reaching a destroyed widget through setMainWindow.
    ~Window() { setMainWindow(nullptr); }
    void show() {
        widget.show();
        // After exposure, one event pass lets pending layouts settle before geometry is read.
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QApplication::processEvents();
    }
};

}  // namespace

class ScreenGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void init() { state_ = std::make_unique<AppState>(); }
    void cleanup() {
        // Delivers any deferred deletes left by the test before the state they were built with is
        // destroyed.
        flushDeletes();
        state_.reset();
    }

    void runsAtTheScaleAsked() {
        const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
        // With QT_SCALE_FACTOR unset the ratio must be 1.0; otherwise it must equal the requested
        // factor.
        QCOMPARE(scale(), asked.isEmpty() ? 1.0 : asked.toDouble());
    }

    // "mm" read "mr" and "mA" was cut: every unit of every sensor fits its button and its menu.
    void unitButtonsShowTheirWholeUnit() {
        // Builds one channel for each catalogue entry that has a non-empty unit, with device ids
        // d0, d1, … and names such as "<id>-01".
        QList<SodoCambien> channels;
        int n = 0;
        for (const Cambien& e : cambiens())
            if (e.donvi && !e.donvi->isEmpty())
                channels << SodoCambien::fromCatalogue(
                    BleDevice{QStringLiteral("d%1").arg(n++), e.id + QStringLiteral("-01")}, e);
        Window window;
        auto* popup = new PopupChonsodo(channels, nullptr, {}, {}, {}, &window.widget);
        popup->resize(window.widget.size());
        window.show();
        const QList<Chonsodo*> rows = popup->findChildren<Chonsodo*>();
        // The popup must show exactly one row per channel.
        QCOMPARE(rows.size(), channels.size());
        for (Chonsodo* row : rows) {
            QPushButton* button = row->unitButton();
            for (const QString& unit : row->data().units) {
                // The button shows one unit at a time, so the contents rectangle is computed by
                // the style for an option carrying each unit in turn.
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = unit;
                const QRect contents =
                    button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                const int advance = button->fontMetrics().horizontalAdvance(unit);
                QVERIFY2(
                    advance <= contents.width(),
                    qPrintable(unit +
                               QStringLiteral(": %1 in %2").arg(advance).arg(contents.width())));
            }
            // Rows with fewer than two units have no unit menu to check.
            if (row->data().units.size() < 2) continue;
            row->showMenuDonvi();
            auto* menu = row->findChild<QMenu*>();
            QVERIFY(menu);
            // The menu must be at least as wide as its size hint, so no unit in it is cut.
            QVERIFY2(menu->width() >= menu->sizeHint().width(),
                     qPrintable(row->data().units.join(' ')));
            menu->close();
            // Closing the menu and delivering its deletion means the next row's menu is found on
            // its own.
            flushDeletes();
        }
    }

    // With three channels the "Trung bình" box showed two cards and a half.
    void analysisBoxShowsEveryCardWhole() {
        // Three simulated devices give three channels, which is the case where the box showed only
        // two and a half cards.
        for (const QString id : {"Temp", "Humid", "Pressure"})
            state_->channels.addChannels(SodoCambien::forDevice(BleDevice{id, id + "-SIM1"}));
        Window window;
        SampleStream stream;
        auto* pane = new BocucBase(stream, ctx(), true, &window.widget);
        // The pane gets the window's width and half its height.
        pane->resize(window.widget.width(), window.widget.height() / 2);
        window.show();
        analysis::Results results;
        for (const SodoCambien& c : state_->channels.channels())
            results << analysis::ResultEntry{
                c.channelKey(), {{"coordinates", QVariantList{-12.25, 1013.75, 500.5}}}};
        QCOMPARE(results.size(), 3);
        PhantichBox* box = pane->analysisBox();
        box->buildPhantich(analysis::AnalysisKind::trungBinh, results);
        QApplication::processEvents();
        QCOMPARE(box->title(), QString("Trung bình"));
        QCOMPARE(box->cardCount(), 3);
        auto* scroll = box->findChild<QScrollArea*>();
        // The viewport is mapped into pane coordinates; the box must end inside the pane, and
        // every card must lie entirely inside the viewport.
        const QRect viewport = rectIn(scroll->viewport(), pane);
        QVERIFY(rectIn(box, pane).bottom() <= pane->height());
        for (QWidget* card : box->findChildren<QWidget*>("PhantichCard")) {
            const QRect r = rectIn(card, pane);
            QVERIFY2(viewport.contains(r), qPrintable(describe(r) + " in " + describe(viewport)));
        }
    }

    // The legend shrank "Cường độ âm thanh (dB)" until it could not be read.
    void legendTitlesStayReadable() {
        // Two names must fit whole; the long one must be cut and end with an ellipsis.
        const struct {
            QString name;
            bool whole;
        } cases[] = {{QString("Cường độ âm thanh"), true},
                     {QString("Nhiệt độ"), true},
                     {QString("Cường độ âm thanh của loa thứ hai ở cuối phòng"), false}};
        for (const auto& c : cases) {
            CambienHienthi entry;
            entry.id = "SoundI-SIM1," + c.name;
            entry.name = c.name;
            entry.donvi = "dB";
            DongSodoDothi cell(entry);
            const QRect contents = cell.contentsRect();
            // For both the title line and the device line: the fitted font keeps at least the
            // line's minimum pixel size, the shown text fits its rectangle, and the rectangle lies
            // inside the cell's contents.
            for (const auto& [line, rect, min] :
                 {std::tuple{cell.fittedTitle(), cell.titleRect(), DongSodoDothi::kMinTitlePx},
                  std::tuple{cell.fittedDevice(), cell.deviceRect(),
                             DongSodoDothi::kMinDevicePx}}) {
                QVERIFY2(line.font.pixelSize() >= min, qPrintable(line.shown));
                QVERIFY(QFontMetricsF(line.font).horizontalAdvance(line.shown) <= rect.width());
                QVERIFY(QRectF(contents).contains(rect));
            }
            // A title counts as whole exactly when the shown text equals the full title.
            QCOMPARE(cell.fittedTitle().shown == cell.title(), c.whole);
            // U+2026 is the horizontal ellipsis character.
            if (!c.whole) QVERIFY(cell.fittedTitle().shown.endsWith(QChar(0x2026)));
        }
    }

    // At scale 2 the demo-mode badge lay over "Bắt đầu".
    void demoBadgeKeepsClearOfTheStartButton() {
        QTemporaryDir dir;
        test::FakeBleClient client;
        // A simulated client is what makes the toolbar show its badge.
        client.simulated = true;
        test::FakeSerialPorts serial;
        KeyValueStore store(dir.filePath("store.json"));
        RunHistory history(dir.filePath("history.json"));
        AppState state;
        RunControl runControl(client, history, state);
        ConnectionManager connections(client, state, history, runControl);
        {
            MainWidget window(client, store, history, runControl, serial, state, connections);
            window.resize(windowSize());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QApplication::processEvents();
            ThanhCongCu* bar = window.toolbar();
            QVERIFY(bar->simulatedNote());
            const QRect badge = rectIn(bar->simulatedNote(), bar);
            // The badge must lie inside the toolbar and overlap no toolbar button, nor the start
            // button.
            QVERIFY(bar->rect().contains(badge));
            QList<QWidget*> buttons;
            for (auto* b : bar->buttons()) buttons << b;
            buttons << bar->startButton();
            for (QWidget* b : buttons) {
                const QRect r = rectIn(b, bar);
                QVERIFY2(!r.intersects(badge), qPrintable(describe(r) + " and " + describe(badge)));
            }
        }
    }

    // At scale 2 the point chart's X labels ran into each other.
    void pointChartLabelsAcrossDoNotCollide() {
        Window window;
        SampleStream stream;
        ManualClock clock;
        auto* screen = new ManhinhDocTheoDiem(stream, *state_, clock, &window.widget);
        screen->resize(window.widget.size());
        window.show();
        doctheodiem::ChartWidget* chart = screen->chart();
        // Nine points with x from -1000 to 1501 in steps of 312.625 and y = i², a range wide
        // enough to need several X labels.
        for (int i = 0; i <= 8; ++i) chart->addPoint(-1000 + 312.625 * i, i * i);
        QApplication::processEvents();
        QApplication::processEvents();
        doctheodiem::PointChartView* view = chart->view();
        // The plot area is empty until the chart is laid out, so its presence marks a finished
        // layout.
        QTRY_VERIFY(!view->plotAreaInView().isEmpty());
        QValueAxis* axis = view->xAxis();
        const QRectF plot = view->chart()->plotArea();
        const QFontMetricsF fm(axis->labelsFont());
        const double interval = axis->tickInterval();
        QVERIFY(interval > 0);
        QList<QRectF> labels;
        // Starts at the first tick on the grid anchor + k·interval that is not below the axis
        // minimum, e.g. anchor 0, interval 500, min -1000 gives -1000. The 1e-9·interval slack
        // keeps a tick landing on the maximum despite rounding.
        for (double v = std::ceil((axis->min() - axis->tickAnchor()) / interval) * interval +
                        axis->tickAnchor();
             v <= axis->max() + interval * 1e-9; v += interval) {
            // labelFormat is a printf-style pattern, so each value is formatted the way the axis
            // draws it.
            const QString text = QString::asprintf(qPrintable(axis->labelFormat()), v);
            // Maps the value linearly from [min, max] onto the plot's width.
            const double x =
                plot.left() + (v - axis->min()) / (axis->max() - axis->min()) * plot.width();
            const double w = fm.horizontalAdvance(text);
            // Each label rectangle is centred on its tick; only horizontal positions matter, so y
            // is 0.
            labels << QRectF(x - w / 2, 0, w, fm.height());
        }
        QVERIFY(labels.size() >= 2);
        // Each label's right edge must be strictly left of the next label's left edge.
        for (int i = 1; i < labels.size(); ++i)
            QVERIFY2(
                labels[i - 1].right() < labels[i].left(),
                qPrintable(
                    QStringLiteral("labels %1 and %2 of %3").arg(i - 1).arg(i).arg(labels.size())));
    }

    // With two greenhouses the controls took more than their half.
    void greenhouseDisplayAndControlsShareTheWidthEqually() {
        test::FakeBleClient client;
        ManualClock clock;
        SampleStream stream;
        Window window;
        auto* screen = new StemNhaKinh(stream, ctx(), QStringLiteral("Nhà kính"), client,
                                       &window.widget, clock);
        screen->resize(window.widget.size());
        window.show();
        // Both greenhouse counts are checked on the same screen, one after the other.
        for (int count : {1, 2}) {
            screen->setGreenhouseCount(count);
            QApplication::processEvents();
            QWidget* controls = screen->findChild<QWidget*>("GreenhouseControls");
            QVERIFY(controls);
            const QRect pane = rectIn(screen->pane(), screen);
            const QRect other = rectIn(controls, screen);
            // The pane and the controls must differ in width by at most one pixel and must not
            // overlap.
            QVERIFY2(std::abs(pane.width() - other.width()) <= 1,
                     qPrintable(QStringLiteral("%1 greenhouse(s): %2 and %3")
                                    .arg(count)
                                    .arg(describe(pane), describe(other))));
            QVERIFY(!pane.intersects(other));
        }
    }

    // The message of an empty "Thêm điểm" lay over "Xóa tất cả" for its 4 s.
    void snackBarLeavesThePointButtonsUncovered() {
        Window window;
        auto* bar = new SnackBar(&window.widget);
        // Installs this bar as the global snack bar; it is uninstalled at the end so the global
        // never points at a destroyed widget.
        SnackBar::install(bar);
        SampleStream stream;
        ManualClock clock;
        auto* screen = new ManhinhDocTheoDiem(stream, *state_, clock, &window.widget);
        screen->resize(window.widget.size());
        window.show();
        // With no reading yet, confirming a point posts the message instead of adding a point.
        screen->confirmCurrentPoint();  // no reading yet: the message
        QCOMPARE(bar->currentText(), QString("Chưa có dữ liệu để thêm điểm"));
        QVERIFY(bar->isVisible());
        // The bar and the buttons are both compared in window coordinates.
        const QRect message = bar->geometry();
        QVERIFY(window.widget.rect().contains(message));
        int checked = 0;
        for (QPushButton* b : screen->findChildren<QPushButton*>()) {
            if (b->text() != "Xóa tất cả" && b->text() != "Thêm điểm") continue;
            ++checked;
            const QRect r = rectIn(b, &window.widget);
            QVERIFY2(!r.intersects(message),
                     qPrintable(b->text() + describe(r) + " under " + describe(message)));
        }
        // Exactly two buttons must be found: "Xóa tất cả" and "Thêm điểm".
        QCOMPARE(checked, 2);
        SnackBar::install(nullptr);
    }

private:
    std::unique_ptr<AppState> state_;
    // Builds a new context from the current state_ on each call, so it must not be called after
    // cleanup.
    PaneContext ctx() { return PaneContext{*state_, {}}; }
};

QTEST_MAIN(ScreenGeometryTest)
#include "screen_geometry_test.moc"
