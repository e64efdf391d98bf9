// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/manhinhbang.h"

#include <QScrollBar>
#include <QTest>
#include <numeric>

#include "common/icons.h"
#include "common/screen.h"
#include "model/cambienstream.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "ultis/listcambien.h"
#include "widget/kieuhienthi/bocucbase.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

CambienHienthi channel(const QString& id) {
    CambienHienthi c;
    c.id = id;
    c.name = id.section(QLatin1Char(','), 1);
    return c;
}

QList<double> ramp(qsizetype n, double start = 0) {
    QList<double> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

std::shared_ptr<const StoredRun> storedRun() {
    auto run = std::make_shared<StoredRun>();
    run->devices.push_back(RunEntry{"Temp-01", "°C", {20.5, 21.0, 21.5}});
    run->devices.push_back(RunEntry{"Humi-02", "%", std::vector<double>(3'600'000, 55.0)});
    run->tansolaymau = 1;
    run->time = 4;
    return run;
}

// Shows stored run `run` the way the main window does: the run as the shown one (with its own
// period), then the reset message.
void view(AppState& state, SampleStream& stream, std::shared_ptr<const StoredRun> run) {
    state.viewing.showStored(std::move(run));
    stream.post(DulieuCB::reset());
}

}  // namespace

class ManhinhBangTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        state_ = std::make_unique<AppState>();
        state_->settings.tanSoLayMau = 100;
        window_ = std::make_unique<QWidget>();
        window_->resize(1400, 800);
        setMainWindow(window_.get());
    }
    void cleanup() {
        setMainWindow(nullptr);
        window_.reset();
        state_.reset();
    }

    void tablePaneFollowsPicksBatchesAndResets() {
        BocucBase pane(stream_, PaneContext{*state_, {}}, true);
        pane.handleKieuhienthi(DisplayKind::bang);
        auto* view = qobject_cast<ManhinhBang*>(pane.display());
        QVERIFY(view);
        TableData* table = view->table();
        pane.onChoncambien(channel("Temp-01,Nhiệt độ"));
        pane.onChoncambien(channel("Humi-02,Độ ẩm"));
        QCOMPARE(table->rows().columnCount(), 2);

        stream_.post(DulieuCB::batch("Temp-01,Nhiệt độ", ramp(10)));
        stream_.post(DulieuCB::batch("Humi-02,Độ ẩm", ramp(25, 100)));
        stream_.post(DulieuCB::batch("Other-03,Áp suất", ramp(40)));  // no column: ignored
        const TableRows& rows = table->rows();
        QCOMPARE(rows.rowCount(), size_t(25));
        QCOMPARE(rows.cellText(0, 9), QStringLiteral("9.000"));
        QCOMPARE(rows.cellText(0, 10), QString());
        QCOMPARE(rows.cellText(1, 24), QStringLiteral("124.000"));
        QCOMPARE(rows.timeText(24), QStringLiteral("2.4"));

        // Picking a shown channel again removes its column; the rows stay.
        pane.onChoncambien(channel("Humi-02,Độ ẩm"));
        QCOMPARE(rows.columnCount(), 1);
        QCOMPARE(rows.rowCount(), size_t(25));

        // A reset in live mode empties the columns and the time column.
        stream_.post(DulieuCB::reset());
        QCOMPARE(rows.rowCount(), size_t(0));
        QCOMPARE(rows.columnCount(), 1);
        QCOMPARE(rows.columnSize(0), size_t(0));
    }

    void startsWithAColumnPerChannelOfThePaneList() {
        CambienStream picks;
        TableData table(stream_, picks,
                        {channel("A,x"), channel("B,y"), channel("A,x")},  // a repeat: one column
                        state_->viewing);
        QCOMPARE(table.rows().columnCount(), 2);
        QCOMPARE(table.rows().columnKey(1), QStringLiteral("B,y"));
    }

    // A stored run fills the columns whose keys it holds, whole and without a copy, on the reset
    // that shows it and on a later pick; the time column uses the run's period.
    void storedRunIsShownWhole() {
        CambienStream picks;
        TableData table(stream_, picks, {channel("Temp-01"), channel("Absent-09")},
                        state_->viewing);
        const std::shared_ptr<const StoredRun> run = storedRun();
        view(*state_, stream_, run);
        const TableRows& rows = table.rows();
        QCOMPARE(rows.rowCount(), size_t(3));
        QCOMPARE(rows.cellText(0, 2), QStringLiteral("21.500"));
        QCOMPARE(rows.columnSize(1), size_t(0));
        QCOMPARE(rows.timeText(2), QStringLiteral("0.002"));

        picks.add(channel("Humi-02"));
        QCOMPARE(rows.rowCount(), size_t(3'600'000));
        QCOMPARE(rows.value(2, 3'599'999), 55.0);
        QCOMPARE(rows.timeText(3'599'999), QStringLiteral("3599.999"));
        QCOMPARE(run.use_count(), 4);  // the test, the shared state and two columns

        // The hour scrolls to its end and paints its last rows.
        table.resize(600, 400);
        table.show();
        table.scrollToEnd();
        QImage frame(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        table.viewport()->render(&frame);
        const size_t last = table.firstVisibleRow();
        QVERIFY(last > 3'599'980);
        QVERIFY(table.cellRect(0, 3'599'999).bottom() <= table.viewport()->height());

        // Live mode again: the reset empties everything and lets go of the run.
        state_->viewing.showLive();
        stream_.post(DulieuCB::reset());
        QCOMPARE(rows.rowCount(), size_t(0));
        QCOMPARE(run.use_count(), 1);
    }

    // Following the end: a view scrolled to the end stays there as rows arrive; a view anywhere
    // else keeps its rows in place.
    void viewAtTheEndFollowsNewRows() {
        CambienStream picks;
        TableData table(stream_, picks, {channel("A,x")}, state_->viewing);
        table.resize(500, 300);
        table.show();
        stream_.post(DulieuCB::batch("A,x", ramp(200)));
        QCOMPARE(table.firstVisibleRow(), size_t(0));
        stream_.post(DulieuCB::batch("A,x", ramp(100)));
        QCOMPARE(table.firstVisibleRow(), size_t(0));  // at the top: stays there

        table.scrollToEnd();
        const size_t end = table.firstVisibleRow();
        stream_.post(DulieuCB::batch("A,x", ramp(100)));
        QCOMPARE(table.firstVisibleRow(), end + 100);

        table.scrollToRow(50);
        stream_.post(DulieuCB::batch("A,x", ramp(100)));
        QCOMPARE(table.firstVisibleRow(), size_t(50));
    }

    // Taps pick data cells only while the kind is "Chênh lệch"; two cells of a column post their
    // rows and values; picked cells are framed in the column's colour; a new kind clears them.
    void differenceAnalysisPicksAndFramesCells() {
        CambienStream picks;
        TableData table(stream_, picks, {channel("A,x"), channel("B,y")}, state_->viewing);
        table.resize(600, 400);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        stream_.post(DulieuCB::batch("A,x", {1.0, 2.5, 4.0}));
        stream_.post(DulieuCB::batch("B,y", {7.0}));
        std::vector<analysis::Results> posted;
        connect(&table, &TableData::diemcat,
                [&](const analysis::Results& r) { posted.push_back(r); });
        auto tap = [&](int column, size_t row) {
            QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                              table.cellRect(column, row).center());
        };

        tap(1, 0);  // no kind yet: nothing
        QVERIFY(table.selection().isEmpty());
        table.setKieuPhantich(analysis::AnalysisKind::chenhLech);
        QCOMPARE(posted.size(), size_t(1));  // the change of kind posts the empty results
        QVERIFY(posted.back().isEmpty());

        tap(0, 1);  // a time cell
        tap(2, 2);  // past the end of column B: no value to pick
        QVERIFY(table.selection().isEmpty());
        tap(1, 0);
        tap(1, 2);
        QCOMPARE(posted.size(), size_t(2));
        const QVariantList cells{QVariantList{0.0, 1.0}, QVariantList{2.0, 4.0}};
        QCOMPARE(posted.back(), (analysis::Results{{"A,x", {{"coordinates", cells}}}}));

        // The frame of a picked cell is drawn in its column's colour (blue, the first series
        // colour); other cells have none.
        QImage frame(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        table.viewport()->render(&frame);
        const QRect cell = table.cellRect(1, 2);
        auto framed = [&](const QRect& r) {
            const int y = r.center().y();
            for (int x = r.left(); x < r.left() + 8; ++x)
                if (frame.pixelColor(x, y).blue() > 200 && frame.pixelColor(x, y).red() < 120)
                    return true;
            return false;
        };
        QVERIFY(framed(cell));
        QVERIFY(!framed(table.cellRect(1, 1)));
        QVERIFY(table.selection().isSelected("A,x", 2));

        // Another kind: picks and results cleared, the empty results posted, taps ignored.
        table.setKieuPhantich(analysis::AnalysisKind::trungBinh);
        QVERIFY(table.selection().isEmpty());
        QVERIFY(posted.back().isEmpty());
        table.setKieuPhantich(
            analysis::AnalysisKind::trungBinh);  // the same kind again posts nothing
        QCOMPARE(posted.size(), size_t(3));
        tap(1, 1);
        QVERIFY(table.selection().isEmpty());
        table.viewport()->render(&frame);
        QVERIFY(!framed(cell));
    }

    // The pane's analysis kind reaches its table.
    void paneHandsItsAnalysisKindToTheTable() {
        BocucBase pane(stream_, PaneContext{*state_, {}}, true);
        pane.handleKieuhienthi(DisplayKind::bang);
        TableData* table = qobject_cast<ManhinhBang*>(pane.display())->table();
        QCOMPARE(table->previousKieuPhantich(), analysis::AnalysisKind::none);
        pane.handleKieuphantich(analysis::AnalysisKind::chenhLech);
        QCOMPARE(table->previousKieuPhantich(), analysis::AnalysisKind::chenhLech);
    }

    void headerShowsTheTimeAndTheKeysInTheirColours() {
        CambienStream picks;
        TableData table(stream_, picks, {channel("Temp-01,Nhiệt độ")}, state_->viewing);
        table.resize(600, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QImage header = table.header()->grab().toImage();
        // Something blue (the first series colour) in the second column's half of the header.
        bool blue = false;
        for (int x = header.width() / 2; x < header.width() && !blue; ++x)
            for (int y = 0; y < header.height() && !blue; ++y) {
                const QColor c = header.pixelColor(x, y);
                blue = c.blue() > 180 && c.red() < 120 && c.green() > 100;
            }
        QVERIFY(blue);
        // The header stays in place while the rows scroll.
        stream_.post(DulieuCB::batch("Temp-01,Nhiệt độ", ramp(500)));
        const QPoint before = table.header()->pos();
        table.scrollToRow(300);
        QCOMPARE(table.header()->pos(), before);
        QVERIFY(table.header()->geometry().bottom() < table.viewport()->geometry().top());
    }

private:
    std::unique_ptr<AppState> state_;
    SampleStream stream_;
    std::unique_ptr<QWidget> window_;
};

QTEST_MAIN(ManhinhBangTest)
#include "manhinhbang_test.moc"
