// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/dryrunview.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "common/modaldialog.h"
#include "common/snackbar.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "state/channelregistry.h"
#include "store/runcsv.h"
#include "store/runhistory.h"
#include "support/fakebleclient.h"
#include "support/wait.h"
#include "util/clock.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/lenmensuachua.h"
#include "widget/kieuhienthi/cacbaistem/nhakinhthongminh.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"
#include "widget/kieuhienthi/manhinhdothi.h"

using namespace dolab;
using namespace dolab::ui;
using program::CommandModel;
using program::makeCondition;
using program::TokenList;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// 20 °C rising by 0.5 per 100 ms sample to 35 at 3 s, then falling: above 30 from 2.1 s until
// 4.0 s. Recorded by a temperature sensor, so its reading is named "Nhiệt độ".
std::shared_ptr<const RunData> warmingRun(int number) {
    RunEntry e{QStringLiteral("Temp-01"), u("°C"), {}};
    std::vector<double> t;
    for (int i = 0; i < 60; ++i) t.push_back(i <= 30 ? 20 + 0.5 * i : 35 - 0.5 * (i - 30));
    e.data.append(t);
    return std::make_shared<const RunData>(std::vector<RunEntry>{e}, 100, number);
}

// D6 on above 30 °C, off at or below, sent only when it changes; reads the board's port A1 too.
program::CommandList thresholdProgram() {
    const auto always = makeCondition(TokenList{"1"}, "==", TokenList{"1"});
    const TokenList reading{u("Nhiệt độ"), "+", "A1"};
    return {CommandModel::whileCmd(
        std::vector<program::ConditionPtr>{always}, {},
        {CommandModel::ifCmd(
             std::vector<program::ConditionPtr>{
                 makeCondition(reading, ">", TokenList{"30"}),
                 makeCondition(TokenList{"on"}, "==", TokenList{"0"})},
             {"AND"}, {CommandModel::set("D6", TokenList{"25"}), CommandModel::set("on", {"1"})}),
         CommandModel::ifCmd(
             std::vector<program::ConditionPtr>{
                 makeCondition(reading, "<=", TokenList{"30"}),
                 makeCondition(TokenList{"on"}, "==", TokenList{"1"})},
             {"AND"}, {CommandModel::set("D6", TokenList{"0"}), CommandModel::set("on", {"0"})})})};
}

// The editor in a lesson whose history holds two runs, on a manual clock; the lesson's command
// callback stands for the board.
struct Host {
    QTemporaryDir dir;
    RunHistory history{dir.filePath(QStringLiteral("history.json"))};
    ManualClock clock;
    ChannelRegistry channels;
    QList<CommandMessage> board;
    QWidget window;
    DieuKhienWidget* editor;
    SnackBar* bar;

    Host() {
        history.append(warmingRun(1));
        history.append(warmingRun(2));
        window.resize(1000, 800);
        auto* layout = new QVBoxLayout(&window);
        editor = new DieuKhienWidget(
            std::make_shared<program::ValueMap>(), channels,
            [this](const CommandMessage& m) { board << m; }, &window, clock);
        editor->setRunHistory(&history);
        editor->commands() = thresholdProgram();
        editor->variables()->set("on", 0.0);
        layout->addWidget(editor);
        bar = new SnackBar(&window);
        SnackBar::install(bar);
        window.show();
    }
    ~Host() {
        SnackBar::install(nullptr);
        history.waitForIdle(5000);
    }
    QStringList panelLines() const {
        QStringList out;
        QListWidget* list = editor->dryRunPanel()->lines();
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
};

}  // namespace

class DryRunViewTest : public QObject {
    Q_OBJECT
private slots:
    // The whole way: "Chạy thử", a stored run and a speed, the listed SENDs, STOP, "Đóng"; the
    // board receives nothing and the program's variables are as before.
    void triesTheProgramOnAStoredRunWithoutTheBoard() {
        Host h;
        auto* button = h.editor->findChild<QPushButton*>(QStringLiteral("dryRunButton"));
        QVERIFY(button);
        QCOMPARE(button->text(), u("Chạy thử"));
        button->click();
        auto* dialog = h.window.findChild<ModalDialog*>(QStringLiteral("dryRunDialog"));
        QVERIFY(dialog);
        auto* chooser = qobject_cast<DryRunChooser*>(dialog->content());
        QVERIFY(chooser);
        QCOMPARE(chooser->runList()->count(), 2);
        QCOMPARE(chooser->runList()->item(0)->text(), u("Lần 2 - 10 Hz"));  // newest first
        chooser->speedBox()->setCurrentIndex(2);                            // ×100
        QSignalSpy sent(h.editor, &DieuKhienWidget::dryRunSent);
        QSignalSpy started(h.editor, &DieuKhienWidget::dryRunStarted);
        chooser->startButton()->click();

        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0][0].value<std::shared_ptr<const RunData>>()->time, 2);
        program::DryRun* dry = h.editor->dryRun();
        QVERIFY(dry && dry->isRunning());
        QVERIFY(h.editor->dryRunPanel()->isVisible());
        QCOMPARE(h.editor->dryRunPanel()->speedBox()->currentText(), u("×100"));
        QCOMPARE(h.editor->dryRunPanel()->stopButton()->text(), u("STOP"));
        h.clock.advance(30);  // 3 s of the run at ×100
        QCOMPARE(sent.size(), 1);
        QCOMPARE(h.panelLines(),
                 (QStringList{u("A1: không có trong lần đo"), u("t = 2.100 s  D6 := 25")}));

        h.editor->dryRunPanel()->stopButton()->click();
        QVERIFY(!dry->isRunning());
        QCOMPARE(h.panelLines().last(), u("t = 3.000 s  Đã dừng"));
        QCOMPARE(h.editor->dryRunPanel()->stopButton()->text(), u("Đóng"));
        h.clock.advance(10000);
        QCOMPARE(sent.size(), 1);
        QVERIFY(h.board.isEmpty());
        QCOMPARE(h.editor->variables()->value("on"), 0.0);
        QVERIFY(!h.editor->isRunning());

        QSignalSpy closed(h.editor, &DieuKhienWidget::dryRunClosed);
        h.editor->dryRunPanel()->stopButton()->click();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!h.editor->dryRunPanel()->isVisible());
    }

    // A dry run goes to its end on its own; the speed can change on the way.
    void runsToTheRecordedRunsEnd() {
        Host h;
        program::DryRun* dry =
            h.editor->startDryRun(h.history.runs().front(), program::DryRunSpeed::x1);
        h.clock.advance(2100);
        QCOMPARE(h.editor->dryRunPanel()->timeLabel()->text(), u("t = 2.100 s"));
        h.editor->dryRunPanel()->speedBox()->setCurrentIndex(3);  // as fast as possible
        h.clock.advance(0);
        QCOMPARE(dry->end(), program::DryRun::End::runEnded);
        QCOMPARE(h.panelLines(),
                 (QStringList{u("A1: không có trong lần đo"), u("t = 2.100 s  D6 := 25"),
                              u("t = 4.000 s  D6 := 0"), u("t = 5.900 s  Hết lần đo")}));
        QVERIFY(h.board.isEmpty());
    }

    // Runs read from a CSV file join the choice, named after the file, and the first is chosen.
    void offersTheRunsOfACsvFile() {
        Host h;
        const QString path = h.dir.filePath(QStringLiteral("nha kinh.csv"));
        QVERIFY(csv::writeRunsFile({warmingRun(7)}, path).isEmpty());
        DryRunChooser chooser({});
        QVERIFY(!chooser.startButton()->isEnabled());
        test::waitFor(chooser.readCsv(path));
        QCOMPARE(chooser.runList()->count(), 1);
        QCOMPARE(chooser.runList()->item(0)->text(), u("Lần 7 - 10 Hz (nha kinh.csv)"));
        QVERIFY(chooser.startButton()->isEnabled());
        QCOMPARE(chooser.selectedRun()->devices.front().data.size(), 60u);

        test::waitFor(chooser.readCsv(h.dir.filePath(QStringLiteral("missing.csv"))));
        QCOMPARE(chooser.runList()->count(), 1);
        QCOMPARE(h.bar->currentText(), u("Không đọc được dữ liệu từ file CSV"));
    }

    // Closing the editor while a dry run goes on ends it quietly.
    void closingTheEditorEndsTheDryRun() {
        Host h;
        QPointer<program::DryRun> dry =
            h.editor->startDryRun(h.history.runs().front(), program::DryRunSpeed::x1);
        h.clock.advance(500);
        delete h.editor;
        QVERIFY(!dry);
        QCOMPARE(h.clock.pendingTimers(), 0);
    }

    void lessonChartShowsTheRunWithAMarkAtEachSend_data() {
        QTest::addColumn<bool>("greenhouse");
        QTest::addRow("greenhouse") << true;
        QTest::addRow("yogurt") << false;
    }

    // A lesson's chart pane shows the tried run at its own period with a mark at each SEND; live
    // samples that come meanwhile are kept, and closing brings the live chart back unmarked.
    void lessonChartShowsTheRunWithAMarkAtEachSend() {
        QFETCH(bool, greenhouse);
        AppState state;
        PaneContext context{state, {}};
        test::FakeBleClient client;
        SampleStream stream;
        ManualClock clock;
        std::unique_ptr<QWidget> lesson;
        BocucBase* pane = nullptr;
        DieuKhienWidget* editor = nullptr;
        if (greenhouse) {
            auto* g = new StemNhaKinh(stream, context, u("Nhà kính"), client, nullptr, clock);
            lesson.reset(g);
            g->setProgrammingMode(true);
            pane = g->pane();
            editor = g->editor();
        } else {
            auto* y = new StemSuaChua(stream, context, u("Lên men sữa chua"), client);
            lesson.reset(y);
            pane = y->pane();
            editor = y->editor();
        }
        lesson->resize(1200, 800);
        lesson->show();
        const QString key = u("Temp-01,Nhiệt độ");
        CambienHienthi temperature;
        temperature.id = key;
        temperature.name = u("Nhiệt độ");
        temperature.donvi = u("°C");
        pane->onChoncambien(temperature);
        auto* display = qobject_cast<ManhinhDothi*>(pane->display());
        QVERIFY(display);
        chart::ChartModel& model = display->chart()->model();
        stream.post(DulieuCB::batch(key, {42.0, 43.0}));
        QCOMPARE(model.channel(key)->data.size(), std::size_t(2));

        editor->commands() = thresholdProgram();
        editor->variables()->set("on", 0.0);
        program::DryRun* dry = editor->startDryRun(
            warmingRun(1), greenhouse ? program::DryRunSpeed::x100 : program::DryRunSpeed::fastest);
        QVERIFY(model.previewing());
        QCOMPARE(model.channel(key)->data.size(), std::size_t(60));
        QCOMPARE(model.periodMs(1000), 100);
        stream.post(DulieuCB::batch(key, {44.0}));
        QCOMPARE(model.channel(key)->data.size(), std::size_t(60));  // the live sample waits
        if (greenhouse) {
            clock.advance(100);  // 10 s of the run at ×100: past its end
            QVERIFY(!dry->isRunning());
        } else {
            QTRY_VERIFY(!dry->isRunning());
        }
        QCOMPARE(model.marks(),
                 (QList<chart::EventMark>{{2.1, u("D6 := 25")}, {4.0, u("D6 := 0")}}));

        editor->closeDryRun();
        QVERIFY(!model.previewing());
        QVERIFY(model.marks().isEmpty());
        QCOMPARE(model.periodMs(1000), 1000);
        QCOMPARE(model.channel(key)->data.copy(0, 3), (std::vector<double>{42.0, 43.0, 44.0}));
    }
};

QTEST_MAIN(DryRunViewTest)
#include "dryrunview_test.moc"
