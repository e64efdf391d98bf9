// SPDX-License-Identifier: GPL-3.0-or-later

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <future>

#include "acquisition/runcontrol.h"
#include "common/modaldialog.h"
#include "common/snackbar.h"
#include "main/mainwidget.h"
#include "manager/connection_manager.h"
#include "state/appstate.h"
#include "store/keyvaluestore.h"
#include "store/runcsv.h"
#include "store/runhistory.h"
#include "support/fakebleclient.h"
#include "support/fakeserialports.h"
#include "support/xlsxfile.h"
#include "widget/dialog/history_diaglog.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/manhinhbang.h"
#include "widget/kieuhienthi/manhinhdongho.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/kieuhienthi/manhinhso.h"
#include "widget/kieuhienthi/manhinhsododothi.h"
#include "widget/kieuhienthi/phantichbox.h"
#include "widget/manhinhchinh/bocuc.h"
#include "widget/manhinhchinh/manhinhsosanh.h"
#include "widget/popup/popupchonsodo.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

using RunPtr = std::shared_ptr<const StoredRun>;

StoredRun run(int time, int period, std::vector<RunEntry> devices = {}) {
    return StoredRun{std::move(devices), period, time};
}

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

CambienHienthi livePick(const QString& key, const QString& name, const QString& unit) {
    CambienHienthi c;
    c.id = key;
    c.name = name;
    c.donvi = unit;
    c.heso = HesoPair{1, 0};
    c.doPhangiai = 2;
    return c;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class HistoryDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        store_ = std::make_unique<KeyValueStore>(dir_->filePath("store.json"));
        history_ = std::make_unique<RunHistory>(dir_->filePath("history.json"));
        state_ = std::make_unique<AppState>();
        runControl_ = std::make_unique<RunControl>(client_, *history_, *state_);
        connections_ =
            std::make_unique<ConnectionManager>(client_, *state_, *history_, *runControl_);
        window_ = std::make_unique<MainWidget>(client_, *store_, *history_, *runControl_, serial_,
                                               *state_, *connections_);
        window_->resize(1400, 900);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() {
        release_.set_value();
        release_ = {};
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone();
        connections_.reset();
        runControl_.reset();
        history_->waitForIdle(5000);
        history_.reset();
        state_.reset();
    }

    void rowsSelectionViewAndDelete() {
        history_->append(run(1, 100));
        history_->append(run(2, 1000));
        history_->append(run(3, 3));
        HistoryDialogContent* content = openDialog();
        QStringList texts;
        for (QWidget* row : content->rowWidgets()) texts << row->accessibleName();
        QCOMPARE(texts, (QStringList{"Lần 1 - 10 Hz", "Lần 2 - 1 Hz", "Lần 3 - 333 Hz"}));
        QVERIFY(content->findChild<QLabel*>("HistoryEmpty")->isHidden());

        // "Xem" only with exactly one row; the selection keeps its order.
        QVERIFY(!content->xemButton()->isEnabled());
        QTest::mouseClick(content->rowWidgets()[2], Qt::LeftButton);
        QTRY_COMPARE(content->selectedRows(), std::vector<int>{2});
        QVERIFY(content->xemButton()->isEnabled());
        content->toggleRow(0);
        QCOMPARE(content->selectedRows(), (std::vector<int>{2, 0}));
        QVERIFY(!content->xemButton()->isEnabled());

        // "Xóa" keeps the others in their order, in the dialog and in the history.
        content->xoaButton()->click();
        QCOMPARE(content->historyList().size(), size_t(1));
        QCOMPARE(history_->runs().size(), size_t(1));
        QCOMPARE(history_->runs()[0]->time, 2);
        QVERIFY(content->selectedRows().empty());
        content->xoaButton()->click();  // nothing selected: nothing removed
        QCOMPARE(history_->runs().size(), size_t(1));
        content->toggleRow(0);
        content->xoaButton()->click();
        QVERIFY(!content->findChild<QLabel*>("HistoryEmpty")->isHidden());
    }

    // A run viewed from the dialog sets the view mode and shows in a table pane picked with its
    // stored key, at its own period; a run with a period below 1 ms is shown at the live period.
    void viewingARunShowsItInThePanes() {
        window_->HandleBocucSelected(ScreenId::Layout1);
        BocucBase* pane = qobject_cast<Bocuc1Manhinh*>(window_->content())->panes()[0];
        pane->handleKieuhienthi(DisplayKind::bang);
        TableData* table = qobject_cast<ManhinhBang*>(pane->display())->table();
        history_->append(run(1, 200, {{"Temp-01", "°C", {20.0, 21.0, 22.0, 23.0}}}));
        HistoryDialogContent* content = openDialog();
        content->toggleRow(0);
        content->xemButton()->click();
        QTRY_VERIFY(!findContent());
        QCOMPARE(state_->settings.tanSoLayMau, 100);     // the live period stays
        QCOMPARE(state_->viewing.shownPeriodMs(), 200);  // the panes use the run's: 5 Hz
        QCOMPARE(state_->viewing.storedRunShared(), history_->runs()[0]);

        CambienHienthi stored;
        stored.id = "Temp-01";
        stored.name = "Nhiệt độ";
        stored.donvi = "°C";
        pane->onChoncambien(stored);
        QCOMPARE(table->rows().rowCount(), size_t(4));
        QCOMPARE(table->rows().cellText(0, 3), QStringLiteral("23.000"));
        QCOMPARE(table->rows().timeText(3), QStringLiteral("0.6"));

        window_->viewHistory(std::make_shared<const StoredRun>(run(2, 0)));
        QCOMPARE(state_->viewing.shownPeriodMs(), 100);  // below 1 ms: the live period
        QCOMPARE(state_->viewing.storedRun()->time, 2);
    }

    // A stored run of single sensors (stored under the device name) and of a combined device
    // (stored per channel) comes back whole in every pane that shows its channels: the chart and
    // table reload every channel, the number or gauge pane shows the run's last value instead of
    // the live one, nothing of the previous run's analysis stays, re-picking a channel finds the
    // one shown, and the run's own period is used without touching the live one.
    void viewedRunReplacesTheLiveRunInEveryPane_data() {
        QTest::addColumn<int>("thirdKind");
        QTest::newRow("number") << 2;
        QTest::newRow("gauge") << 4;
    }
    void viewedRunReplacesTheLiveRunInEveryPane() {
        QFETCH(int, thirdKind);
        window_->HandleBocucSelected(ScreenId::Layout3);
        const QList<BocucBase*> panes = qobject_cast<BocucLayout*>(window_->content())->panes();
        QCOMPARE(panes.size(), 3);
        panes[1]->handleKieuhienthi(DisplayKind::bang);
        panes[2]->handleKieuhienthi(DisplayKind(thirdKind));
        const QList<CambienHienthi> picks{
            livePick("Temp-01,Nhiệt độ", "Nhiệt độ", "°C"),
            livePick("SoundF-01,Âm thanh", "Âm thanh", "dB"),
            livePick("V&A-01,Điện áp", "Điện áp", "V"),
            livePick("V&A-01,Dòng điện", "Dòng điện", "A"),
        };
        for (const CambienHienthi& c : picks) {
            panes[0]->onChoncambien(c);
            panes[1]->onChoncambien(c);
        }
        panes[2]->onChoncambien(picks[0]);

        // A live run: values in every pane, and analysis cards of it.
        SampleStream& stream = *runControl_->stream();
        for (const CambienHienthi& c : picks) stream.post(DulieuCB::batch(c.id, {99.0, 98.0}));
        const analysis::Results live{{"Temp-01,Nhiệt độ", QVariantMap{{"x", 1.0}}}};
        for (BocucBase* pane : panes) {
            pane->handleKieuphantich(analysis::AnalysisKind::toaDo);
            pane->postDiemcat(live);
        }
        const int livePeriod = state_->settings.tanSoLayMau;

        history_->append(run(1, 200,
                             {{"Temp-01", "°C", {20.0, 21.0, 22.0}},
                              {"SoundF-01", "dB", {40.0, 41.0}},
                              {"V&A-01,Điện áp", "V", {1.0, 2.0, 3.0, 4.0}},
                              {"V&A-01,Dòng điện", "A", {0.1, 0.2, 0.3, 0.4, 0.5}}}));
        HistoryDialogContent* content = openDialog();
        content->toggleRow(0);
        content->xemButton()->click();
        QTRY_VERIFY(!findContent());
        QCOMPARE(state_->settings.tanSoLayMau, livePeriod);

        const std::vector<size_t> counts{3, 2, 4, 5};
        auto* chart = qobject_cast<ManhinhDothi*>(panes[0]->display())->chart();
        TableData* table = qobject_cast<ManhinhBang*>(panes[1]->display())->table();
        QCOMPARE(table->rows().rowCount(), size_t(5));
        for (int i = 0; i < picks.size(); ++i) {
            const auto* series = chart->model().channel(picks[i].id);
            QVERIFY2(series, qPrintable(picks[i].id));
            QCOMPARE(series->data.size(), counts[size_t(i)]);
            QCOMPARE(table->rows().cellText(i, 0).isEmpty(), false);
        }
        QCOMPARE(table->rows().cellText(0, 2), QStringLiteral("22.000"));
        QCOMPARE(table->rows().timeText(2), QStringLiteral("0.4"));  // 200 ms per sample
        QCOMPARE(chart->legend()->listCambiendothi().size(), 4);
        for (BocucBase* pane : {panes[0], panes[1]})
            QVERIFY(pane->combinedStream().results()->isEmpty());
        if (DisplayKind(thirdKind) == DisplayKind::so) {
            auto* number = qobject_cast<ManhinhSo*>(panes[2]->display());
            QCOMPARE(number->valueText(), QStringLiteral("22.00 °C"));
        } else {
            auto* gauge = qobject_cast<ManhinhDongho*>(panes[2]->display())->speedometer();
            QCOMPARE(gauge->value(), std::optional<double>(22.0));
        }

        // The picker of the stored run knows the chart shows Temp: picking it again takes it
        // off, never adds a second entry.
        std::optional<CambienHienthi> picked;
        ListviewSodo list(
            {}, state_->viewing.storedRun(), [] {}, [&](const CambienHienthi& c) { picked = c; },
            chart->legend()->listCambiendothi());
        QCOMPARE(list.rows()[0]->data().inPane, true);
        list.tapRow(0);
        QVERIFY(picked);
        panes[0]->onChoncambien(*picked);
        QStringList ids;
        for (const CambienHienthi& c : chart->legend()->listCambiendothi()) ids << c.id;
        QCOMPARE(ids, (QStringList{"SoundF-01,Âm thanh", "V&A-01,Điện áp", "V&A-01,Dòng điện"}));
    }

    void viewingDuringARunEndsItFirst() {
        client_.addStandardService("dev-run");
        client_.linkUp({"dev-run"});
        connections_->deviceConnected(BleDevice{"dev-run", QString("Temp-01")});
        QVERIFY(runControl_->pressStart());
        bool endedFirst = false;
        connect(runControl_.get(), &RunControl::runningChanged, this, [&](bool running) {
            if (!running) endedFirst = !state_->viewing.showsStoredRun();  // before it is shown
        });
        window_->viewHistory(std::make_shared<const StoredRun>(run(1, 100)));
        QVERIFY(endedFirst);
        QVERIFY(!runControl_->isRunning());
        QVERIFY(state_->viewing.showsStoredRun());
    }

    // "So sánh" takes two to four runs: they replace the panes with one chart in which each run
    // starts at t = 0 at its own period and the cards of the statistics are each run's own;
    // "Thoát so sánh" brings back the panes as they were.
    void compareShowsTheSelectedRunsInOneChartAndLeavingRestoresThePanes() {
        window_->HandleBocucSelected(ScreenId::Layout2Horizontal);
        QWidget* layout = window_->content();
        const QList<BocucBase*> panes = qobject_cast<BocucLayout*>(layout)->panes();
        panes[1]->handleKieuhienthi(DisplayKind::bang);
        panes[0]->onChoncambien(livePick("Temp-01,Nhiệt độ", "Nhiệt độ", "°C"));
        auto* liveChart = qobject_cast<ManhinhDothi*>(panes[0]->display())->chart();

        std::vector<double> slow, fast;
        for (int i = 0; i < 30; ++i) slow.push_back(20.0 + i);          // 10 Hz, 3 s
        for (int i = 0; i < 2000; ++i) fast.push_back(50 - i / 100.0);  // 1 kHz, 2 s
        history_->append(run(1, 100, {{"Temp-01", "°C", slow}}));
        history_->append(run(2, 1, {{"Temp-02", "°C", fast}}));
        for (int t = 3; t <= 5; ++t) history_->append(run(t, 100, {{"Temp-01", "°C", {1.0}}}));

        HistoryDialogContent* content = openDialog();
        QCOMPARE(content->soSanhButton()->text(), QString("So sánh"));
        const std::vector<bool> enabledAt{false, true, true, true, false};  // 1 … 5 selected
        QVERIFY(!content->soSanhButton()->isEnabled());
        for (int i = 0; i < 5; ++i) {
            content->toggleRow(i);
            QCOMPARE(content->soSanhButton()->isEnabled(), enabledAt[size_t(i)]);
        }
        content->soSanhButton()->click();  // disabled: nothing happens
        QVERIFY(!window_->comparison());
        for (int i = 2; i < 5; ++i) content->toggleRow(i);
        content->soSanhButton()->click();
        QTRY_VERIFY(!findContent());

        ManhinhSoSanh* comparison = window_->comparison();
        QVERIFY(comparison && comparison->isVisible());
        QVERIFY(layout->isHidden());
        QCOMPARE(comparison->leaveButton()->text(), QString("Thoát so sánh"));
        auto* chart = comparison->chart();
        QCOMPARE(chart->model().seriesCount(), 2);
        QCOMPARE(chart->periodMs(), 1);
        QStringList legend;
        for (const CambienHienthi& c : chart->legend()->listCambiendothi())
            legend << c.name + " (" + c.donvi + ")";
        QCOMPARE(legend, (QStringList{"Lần 1 · Nhiệt độ (°C)", "Lần 2 · Nhiệt độ (°C)"}));

        // Kind 3 between 0.5 s and 1.5 s: run 1's samples 5 … 15, run 2's 500 … 1500.
        comparison->handleKieuphantich(analysis::AnalysisKind::trungBinh);
        chart->model().cursorTimes = {0.5, 1.5};
        chart->model().calculateAnalysisPoints(chart->periodMs());
        PhantichBox* box = comparison->analysisBox();
        QCOMPARE(box->cardCount(), 2);
        QCOMPARE(box->cardName(0), QString("Lần 1 · Nhiệt độ"));
        QCOMPARE(box->cardText(0), QString("min: 25.00  max: 35.00  avg: 30.00"));
        QCOMPARE(box->cardName(1), QString("Lần 2 · Nhiệt độ"));
        QCOMPARE(box->cardText(1), QString("min: 35.00  max: 45.00  avg: 40.00"));
        QCOMPARE(box->cardColour(0), chart->model().channels()[0].colour);
        QCOMPARE(box->cardColour(1), chart->model().channels()[1].colour);

        QTest::mouseClick(comparison->leaveButton(), Qt::LeftButton);
        QTRY_VERIFY(!window_->comparison());
        QCOMPARE(window_->content(), layout);
        QVERIFY(layout->isVisible());
        QCOMPARE(qobject_cast<BocucLayout*>(layout)->panes(), panes);
        QCOMPARE(panes[1]->kieuHienthi(), DisplayKind::bang);
        QVERIFY(liveChart->model().channel("Temp-01,Nhiệt độ"));
        QVERIFY(!state_->viewing.showsStoredRun());
    }

    // Pressing Start and a sensor connecting each leave the comparison for the panes.
    void startAndAConnectionLeaveTheComparison() {
        window_->HandleBocucSelected(ScreenId::Layout1);
        QWidget* layout = window_->content();
        const std::vector<RunPtr> runs{std::make_shared<const StoredRun>(run(1, 100)),
                                       std::make_shared<const StoredRun>(run(2, 50))};
        window_->compareRuns(runs);
        QVERIFY(window_->comparison());
        client_.addStandardService("dev-cmp");
        client_.linkUp({"dev-cmp"});
        connections_->deviceConnected(BleDevice{"dev-cmp", QString("Temp-01")});
        QVERIFY(!window_->comparison());
        QVERIFY(layout->isVisible());

        window_->compareRuns(runs);
        QVERIFY(window_->comparison());
        QVERIFY(runControl_->pressStart());
        QVERIFY(!window_->comparison());
        QVERIFY(layout->isVisible());

        // Comparing ends a running measurement first; one run alone is not compared.
        window_->compareRuns(runs);
        QVERIFY(!runControl_->isRunning());
        window_->leaveComparison();
        window_->compareRuns({runs[0]});
        QVERIFY(!window_->comparison());

        // Another screen, or a run viewed in the panes, ends the comparison as well.
        window_->compareRuns(runs);
        window_->HandleBocucSelected(ScreenId::Home);
        QVERIFY(!window_->comparison());
        QVERIFY(window_->content()->isVisible());
        window_->compareRuns(runs);
        window_->viewHistory(runs[0]);
        QVERIFY(!window_->comparison());
        QVERIFY(window_->content()->isVisible());
    }

    void exportAsksForANameAndBeforeOverwriting() {
        history_->append(run(1, 100, {{"A", "V", {1.0}}}));
        history_->append(run(2, 1000, {{"B", "", {2.0, 3.0}}}));
        HistoryDialogContent* content = openDialog();
        const QString folder = dir_->filePath("Tài liệu/mới");  // missing: created
        content->setDocumentsFolder(folder);
        const QString path = folder + "/lab.csv";

        // Nothing selected: every run, in list order.
        content->luuButton()->click();
        QVERIFY(!fillName("a/b"));  // refused: the dialog stays with its line
        QVERIFY(
            !findTopDialog("FileNameDialog")->findChild<QLabel*>("FileNameInvalid")->isHidden());
        QVERIFY(fillName("  lab  ", true));
        QTRY_VERIFY(QFile::exists(path));
        QCOMPARE(readAll(path), QString::fromStdString(csv::formatRuns(history_->runs())));
        QTRY_COMPARE(SnackBar::instance()->currentText(),
                     "File được lưu tại: " + QDir::toNativeSeparators(path));

        // Rows 2 and 1 selected in that order: run 2 first. The name exists: "Đổi tên" asks again,
        // "Ghi đè" writes.
        content->toggleRow(1);
        content->toggleRow(0);
        content->luuButton()->click();
        QVERIFY(fillName("lab"));
        QTRY_VERIFY(findTopDialog("OverwriteDialog"));
        QCOMPARE(findTopDialog("OverwriteDialog")->findChild<QLabel*>("OverwriteText")->text(),
                 "File \"lab.csv\" đã tồn tại. Bạn muốn ghi đè hay đổi tên khác?");
        clickButton("OverwriteDialog", "Đổi tên");
        QTRY_VERIFY(findTopDialog("FileNameDialog"));
        QVERIFY(fillName("lab"));
        QTRY_VERIFY(findTopDialog("OverwriteDialog"));
        clickButton("OverwriteDialog", "Ghi đè");
        const std::vector<RunPtr> swapped{history_->runs()[1], history_->runs()[0]};
        QTRY_COMPARE(readAll(path), QString::fromStdString(csv::formatRuns(swapped)));

        // "Hủy" and an empty name end it without a word.
        const int shown = int(SnackBar::instance()->history().size());
        content->luuButton()->click();
        clickButton("FileNameDialog", "Hủy");
        content->luuButton()->click();
        QVERIFY(fillName("   "));
        QTRY_VERIFY(!findTopDialog("FileNameDialog"));
        QCOMPARE(int(SnackBar::instance()->history().size()), shown);
    }

    void exportThatCannotBeWrittenSaysWhy() {
        history_->append(run(1, 100));
        HistoryDialogContent* content = openDialog();
        writeFile(dir_->filePath("plain"), "not a folder");
        content->setDocumentsFolder(dir_->filePath("plain/inside"));
        content->luuButton()->click();
        QVERIFY(fillName("x"));
        QTRY_VERIFY(SnackBar::instance()->currentText().startsWith("Lỗi khi lưu file: "));
        QVERIFY(SnackBar::instance()->currentBackground().contains("d32f2f", Qt::CaseInsensitive));
    }

    // The type chosen in the name dialog decides the file: a workbook on the worker thread under
    // the spinner, its sheets told by the snack bar; the overwrite question names the workbook,
    // and asking again keeps the type. Exports add nothing to the paths "Mở" offers.
    void exportWritesAWorkbookWhenExcelIsChosen() {
        history_->append(run(3, 100, {{"A", "V", {1.5, 2.5, 3.5}}}));
        HistoryDialogContent* content = openDialog();
        const QString folder = dir_->filePath("docs");
        content->setDocumentsFolder(folder);
        content->setSheetRowsForTest(4);  // two samples a sheet
        std::shared_future<void> gate = release_.get_future().share();
        content->setBeforeWorkForTest([gate] { gate.wait(); });
        const QString path = folder + "/lab.xlsx";

        content->luuButton()->click();
        QComboBox* types = fileTypeBox();
        QVERIFY(types);
        QCOMPARE(types->currentText(), "CSV (.csv)");
        QCOMPARE(nameField()->placeholderText(), "Tên file (không có .csv)");
        types->setCurrentIndex(types->findText("Excel (.xlsx)"));
        QCOMPARE(nameField()->placeholderText(), "Tên file (không có .xlsx)");
        QVERIFY(fillName("lab"));
        QTRY_VERIFY(window_->findChild<QWidget*>("FileSpinner"));
        QVERIFY(!QFile::exists(path));
        release_.set_value();
        release_ = {};
        QTRY_COMPARE(SnackBar::instance()->currentText(),
                     "File được lưu tại: " + QDir::toNativeSeparators(path) +
                         " (dữ liệu được chia thành 2 trang tính)");
        QCOMPARE(test::sheetNames(test::zipMember(path, "xl/workbook.xml").value_or("")),
                 (QStringList{"Dữ liệu", "Dữ liệu (2)"}));
        QVERIFY(!QFile::exists(folder + "/lab.csv"));
        QVERIFY(!store_->read("saved_csv_paths"));

        content->setBeforeWorkForTest({});
        content->luuButton()->click();
        fileTypeBox()->setCurrentIndex(1);
        QVERIFY(fillName("lab"));
        QTRY_VERIFY(findTopDialog("OverwriteDialog"));
        QCOMPARE(findTopDialog("OverwriteDialog")->findChild<QLabel*>("OverwriteText")->text(),
                 "File \"lab.xlsx\" đã tồn tại. Bạn muốn ghi đè hay đổi tên khác?");
        clickButton("OverwriteDialog", "Đổi tên");
        QTRY_VERIFY(findTopDialog("FileNameDialog"));
        QCOMPARE(fileTypeBox()->currentText(), "Excel (.xlsx)");
        QCOMPARE(nameField()->placeholderText(), "Tên file (không có .xlsx)");
        QVERIFY(fillName("lab2"));
        // The first message is still on screen for its full time; the second waits its turn.
        const auto announced = [] {
            const SnackBar* bar = SnackBar::instance();
            return (bar->history() + bar->pending()).filter("lab2.xlsx").size() == 1;
        };
        QTRY_VERIFY(announced());
        QVERIFY(QFile::exists(folder + "/lab2.xlsx"));
    }

    // A file that gives no run changes nothing and says so; a file with runs disconnects the
    // devices and replaces the history.
    void importReplacesTheHistoryOnlyWithRuns() {
        history_->append(run(1, 100, {{"A", "V", {1.0}}}));
        state_->channels.addChannels(
            SodoCambien::forDevice(BleDevice{"dev-1", QString("Temp-01")}));
        client_.linkUp({"dev-1"});
        HistoryDialogContent* content = openDialog();
        QString chosen;
        content->setFileChooser([&chosen]() -> QCoro::Task<QString> { co_return chosen; });

        const struct {
            const char* name;
            QByteArray bytes;
        } refused[] = {{"notes.csv", "hello\nworld\n"},
                       {"latin1.csv", "Ch\xe1y 1 (0.1Hz)\r\nTh\xf6i gian,A\r\n0,1"},
                       {"empty.csv", ""}};
        for (const auto& f : refused) {
            chosen = dir_->filePath(f.name);
            writeFile(chosen, f.bytes);
            QSignalSpy done(content, &HistoryDialogContent::fileWorkDone);
            content->moButton()->click();
            QTRY_COMPARE(done.count(), 1);
            QCOMPARE(SnackBar::instance()->currentText(), "Không đọc được dữ liệu từ file CSV");
            QCOMPARE(state_->channels.channels().size(), 1);
            QCOMPARE(history_->runs().size(), size_t(1));
            QVERIFY(!client_.calls.contains("disconnect:dev-1"));
            SnackBar::instance()->enqueue("-");  // the next message is told apart
        }

        chosen = dir_->filePath("lf.csv");
        writeFile(chosen, "Chạy 4 (0.2Hz),\nThời gian,Temp-09 (°C)\n0.000,20.5\n0.200,21.25\n");
        QSignalSpy done(content, &HistoryDialogContent::fileWorkDone);
        content->moButton()->click();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(state_->channels.channels().isEmpty());
        QVERIFY(client_.calls.contains("disconnect:dev-1"));
        QCOMPARE(history_->runs().size(), size_t(1));
        QCOMPARE(*history_->runs()[0], run(4, 200, {{"Temp-09", "°C", {20.5, 21.25}}}));
        QCOMPARE(content->rowWidgets().size(), 1);
        QCOMPARE(content->rowWidgets()[0]->accessibleName(), "Lần 4 - 5 Hz");
    }

    // Saved paths whose files are gone are dropped from the store; the rest are offered by their
    // last two parts.
    void importOffersTheSavedFilesThatStillExist() {
        const QString kept = dir_->filePath("runs/b.csv");
        QDir().mkpath(dir_->filePath("runs"));
        writeFile(kept, "Chạy 2 (1.0Hz)\r\nThời gian");
        store_->write("saved_csv_paths",
                      KeyValueStore::Json::array(
                          {dir_->filePath("gone.csv").toStdString(), kept.toStdString()}));
        HistoryDialogContent* content = openDialog();
        content->moButton()->click();
        QTRY_VERIFY(findTopDialog("SavedPathsDialog"));
        QCOMPARE(*store_->read("saved_csv_paths"),
                 KeyValueStore::Json::array({kept.toStdString()}));
        const auto options = findTopDialog("SavedPathsDialog")->findChildren<QPushButton*>();
        QCOMPARE(options.size(), 1);
        QCOMPARE(options[0]->text(), "runs/b.csv");
        QSignalSpy done(content, &HistoryDialogContent::fileWorkDone);
        options[0]->click();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(*history_->runs()[0], run(2, 1000));
    }

    // While the worker is held the spinner shows; closing the dialog meanwhile is safe and the
    // import still completes.
    void spinnerShowsWhileTheFileIsReadAndTheDialogMayClose() {
        HistoryDialogContent* content = openDialog();
        const QString path = dir_->filePath("slow.csv");
        writeFile(path, "Chạy 3 (0.5Hz)\r\nThời gian");
        content->setFileChooser([path]() -> QCoro::Task<QString> { co_return path; });
        std::shared_future<void> gate = release_.get_future().share();
        content->setBeforeWorkForTest([gate] { gate.wait(); });
        content->moButton()->click();
        QTRY_VERIFY(window_->findChild<QWidget*>("FileSpinner"));
        ModalDialog::of(content)->close();
        QTRY_VERIFY(!findContent());
        release_.set_value();
        release_ = {};
        QTRY_VERIFY(!history_->runs().empty());
        QCOMPARE(history_->runs()[0]->time, 3);
        QTRY_VERIFY(!window_->findChild<QWidget*>("FileSpinner"));
    }

private:
    /// What the event loop does after a press: deferred deletions first, in the order posted,
    /// then the rest. A dialog deleted before the queued resumption of its waiter would strand
    /// the flow that waits for it.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    HistoryDialogContent* findContent() const {
        for (auto* c : window_->findChildren<HistoryDialogContent*>())
            if (c->isVisible()) return c;
        return nullptr;
    }
    HistoryDialogContent* openDialog() {
        window_->historyButton();
        HistoryDialogContent* content = nullptr;
        [&] { QTRY_VERIFY((content = findContent())); }();
        return content;
    }
    QWidget* findTopDialog(const QString& name) const {
        for (auto* w : window_->findChildren<QWidget*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QComboBox* fileTypeBox() {
        QWidget* dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = findTopDialog("FileNameDialog"))); }();
        return dialog ? dialog->findChild<QComboBox*>("FileTypeBox") : nullptr;
    }
    QLineEdit* nameField() {
        QWidget* dialog = findTopDialog("FileNameDialog");
        return dialog ? dialog->findChild<QLineEdit*>("FileNameField") : nullptr;
    }
    /// Types `name` into the open file-name dialog and presses OK (or Enter); true when the
    /// dialog then closed.
    bool fillName(const QString& name, bool enter = false) {
        QWidget* dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = findTopDialog("FileNameDialog"))); }();
        if (!dialog) return false;
        auto* field = dialog->findChild<QLineEdit*>("FileNameField");
        field->setText(name);
        if (enter) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            for (auto* b : dialog->findChildren<QPushButton*>())
                if (b->text() == "OK") b->click();
        }
        settle();
        return !dialog->isVisible();
    }
    void clickButton(const QString& dialogName, const QString& text) {
        QWidget* dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = findTopDialog(dialogName))); }();
        QVERIFY(dialog);
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text) {
                b->click();
                return settle();
            }
        QFAIL("no such button");
    }

    test::FakeBleClient client_;
    test::FakeSerialPorts serial_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<RunHistory> history_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<RunControl> runControl_;
    std::unique_ptr<ConnectionManager> connections_;
    std::unique_ptr<MainWidget> window_;
    std::promise<void> release_;
};

QTEST_MAIN(HistoryDialogTest)
#include "history_dialog_test.moc"
