// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>

#include "common/modaldialog.h"
#include "common/snackbar.h"
#include "program/programfile.h"
#include "state/channelregistry.h"
#include "util/clock.h"
#include "util/log.h"
#include "widget/kieuhienthi/cacbaistem/commandblock.h"
#include "widget/kieuhienthi/cacbaistem/expressionbuilder.h"
#include "widget/kieuhienthi/cacbaistem/programoutline.h"

using namespace dolab;
using namespace dolab::ui;
using program::CommandModel;
using program::CommandType;
using program::makeCondition;

namespace {

// Turns a UTF-8 literal into a QString, so Vietnamese names in the tests compare equal to the
// editor's text.
QString u(const char* s) { return QString::fromUtf8(s); }

// The editor as a lesson embeds it: the lesson's readings, a callback that records the command
// messages, a snack bar on the window, and a manual clock.
struct Host {
    // Every timer the editor starts runs on this clock, so time passes only when a test calls
    // advance(), and pendingTimers() can show that a run left nothing scheduled.
    ManualClock clock;
    // Shared with the editor; the single reading set in the constructor, 25.0, is where the
    // expected values 25 and 12 later in the runs come from.
    std::shared_ptr<program::ValueMap> readings = std::make_shared<program::ValueMap>();
    // Filled by the send callback in the order the editor calls it; sent() formats these for
    // comparison.
    QList<CommandMessage> messages;
    ChannelRegistry channels;
    QWidget window;
    // A QPointer, so it becomes null when a test deletes the editor directly, rather than dangling
    // until the window goes.
    QPointer<DieuKhienWidget> editor;
    SnackBar* bar;
    // Collects the log lines the editor writes, so a test can check the "SEND ->" lines that go
    // with each message.
    LogCapture console;

    Host() {
        readings->set(u("Nhiệt độ"), 25.0);
        window.resize(1000, 800);
        auto* layout = new QVBoxLayout(&window);
        editor = new DieuKhienWidget(
            readings, channels, [this](const CommandMessage& m) { messages << m; }, &window, clock);
        layout->addWidget(editor);
        bar = new SnackBar(&window);
        // Installed globally, which is how the editor's messages reach this bar; the destructor
        // installs null again.
        SnackBar::install(bar);
        window.show();
    }
    ~Host() { SnackBar::install(nullptr); }

    void setProgram(program::CommandList commands) {
        // Replaces the command list in place and then asks the list view to sync, so blocks are
        // built for the new commands before the test looks them up.
        editor->commands() = std::move(commands);
        editor->commandList()->sync();
    }
    // Finds the block shown for a command by its id, in the top-level list unless a nested list
    // view is given; null once the block is gone.
    CommandBlock* block(const program::CommandPtr& c, CommandListView* list = nullptr) {
        return (list ? list : editor->commandList())->blockFor(c->id);
    }
    QPushButton* button(const char* name) {
        return editor->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // One "kind target value" string per message; for example a SET of D5 to 25 shows as "1 D5
    // 25".
    QStringList sent() const {
        QStringList out;
        for (const CommandMessage& m : messages)
            out << QStringLiteral("%1 %2 %3").arg(m.kind).arg(m.target).arg(m.value);
        return out;
    }
    // Chip texts in child order, e.g. "Var1 = 0.0". A label is left out only when its chip was
    // explicitly hidden; chips never explicitly shown or hidden still count.
    QStringList chips() const {
        QStringList out;
        for (QLabel* l : editor->findChildren<QLabel*>(QStringLiteral("variableText")))
            if (!l->parentWidget()->testAttribute(Qt::WA_WState_ExplicitShowHide) ||
                !l->parentWidget()->isHidden())  // chips being replaced are hidden first
                out << l->text();
        return out;
    }
};

// Widgets removed with deleteLater stay findable until their deferred-delete events run, so tests
// flush them before counting children or checking that a dialog is gone.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Triggers the first action whose text matches. A QVERIFY or QFAIL failure here is recorded but
// returns only from this helper.
void pick(QMenu* menu, const QString& text) {
    QVERIFY(menu);
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            a->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no menu item ") + text));
}

QStringList menuTexts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << a->text();
    return out;
}

// setCurrentIndex alone does not emit activated, which Qt raises only for user picks, so it is
// emitted by hand to reach the editor's handler.
void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    emit box->activated(i);
}

// Returns the last visible file dialog under the editor, or null when none is open; a test uses
// the null case to check that no dialog appeared.
QFileDialog* fileDialog(Host& h) {
    QFileDialog* d = nullptr;
    for (QFileDialog* f : h.editor->findChildren<QFileDialog*>())
        if (f->isVisible()) d = f;
    return d;
}

// An empty path cancels. Otherwise the path is selected and the dialog accepted, and processEvents
// lets the editor handle the result before the test reads it.
void answer(QFileDialog* dialog, const QString& path) {
    QVERIFY(dialog);
    if (path.isEmpty()) {
        dialog->reject();
    } else {
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    }
    QCoreApplication::processEvents();
}

}  // namespace

// Each private slot is one test case, and each builds a fresh Host.
class DieuKhienWidgetTest : public QObject {
    Q_OBJECT
private slots:
    // Variables are named in sequence (Var1, Var2); deleting a chip removes its variable, and
    // adding when the next name already exists resets it to 0 instead.
    void variablesAreAddedAndRemovedByTheirBar() {
        Host h;
        h.button("addVariable")->click();
        // The bar rebuilds its chips with deferred deletes, so it is flushed before chips() counts
        // them.
        flushDeletes();
        h.button("addVariable")->click();
        flushDeletes();
        QCOMPARE(h.editor->variables()->keys(), (QStringList{"Var1", "Var2"}));
        QCOMPARE(h.chips(), (QStringList{"Var1 = 0.0", "Var2 = 0.0"}));
        // Set while the chip bar is not rebuilt, so the deletion below is what makes "5.0" show.
        h.editor->variables()->set("Var2", 5.0);

        auto* first = h.editor->findChildren<QFrame*>(QStringLiteral("variableChip")).first();
        first->findChild<QToolButton*>(QStringLiteral("deleteVariable"))->click();
        flushDeletes();
        QCOMPARE(h.chips(), QStringList{"Var2 = 5.0"});
        h.button("addVariable")->click();  // Var2 exists again: set back to 0, nothing added
        flushDeletes();
        QCOMPARE(h.editor->variables()->keys(), QStringList{"Var2"});
        QCOMPARE(h.chips(), QStringList{"Var2 = 0.0"});
    }

    // An empty expression shows "0". Pieces that would break the expression are dropped, and the
    // number dialog accepts only text that reads as one number.
    void expressionBuilderKeepsExpressionsWellFormed() {
        Host h;
        h.editor->addVariable();
        h.editor->addCommand("SET");
        auto cmd = h.editor->commands().at(0);
        auto* builder = h.block(cmd)->findChild<ExpressionBuilder*>();
        QCOMPARE(builder->shownText(), QStringLiteral("0"));

        builder->openOperatorMenu();
        pick(builder->operatorMenu(), "*");  // nothing can start an expression but an operand
        QVERIFY(cmd->expressionTokens.isEmpty());

        builder->openOperandMenu();
        const QStringList offered = menuTexts(builder->operandMenu());
        // The first nine offers are the fixed pins A1 to D8 and then the Host's reading; after
        // them come the variables, the constants 0 and 1, and the entry that opens the number
        // dialog.
        QCOMPARE(offered.mid(0, 9),
                 (QStringList{"A1", "A2", "D3", "D4", "D5", "D6", "D7", "D8", u("Nhiệt độ")}));
        QCOMPARE(offered.mid(9), (QStringList{"Var1", "0", "1", u("Nhập số...")}));
        pick(builder->operandMenu(), "A1");
        builder->openOperandMenu();
        pick(builder->operandMenu(), "A2");  // two operands in a row are added up
        QCOMPARE(cmd->expressionTokens.tokens(), (QStringList{"A1", "+", "A2"}));
        builder->openOperatorMenu();
        pick(builder->operatorMenu(), "+");
        builder->openOperatorMenu();
        pick(builder->operatorMenu(), "-");  // nothing but an operand after + or -
        // "-" was dropped after "+", so the text ends with the operator and a following operand is
        // still needed.
        QCOMPARE(builder->shownText(), QStringLiteral("A1 + A2 +"));

        // "Nhập số...": Enter presses OK; the text goes in trimmed and unchecked; blank adds
        // nothing.
        builder->openOperandMenu();
        pick(builder->operandMenu(), u("Nhập số..."));
        ModalDialog* dialog = builder->numberDialog();
        QVERIFY(dialog && dialog->isVisible());
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("numberField"));
        QCOMPARE(field->placeholderText(), u("Ví dụ: 10"));
        QTest::keyClicks(field, " 2.5 ");
        QTest::keyClick(field, Qt::Key_Return);
        // The dialog deletes itself on close, so numberDialog() reads null only after the flush.
        flushDeletes();
        QVERIFY(!builder->numberDialog());
        QCOMPARE(builder->shownText(), QStringLiteral("A1 + A2 + 2.5"));
        builder->openNumberDialog();
        QTest::keyClicks(builder->numberDialog()->findChild<QLineEdit*>(), "   ");
        builder->numberDialog()->findChild<QPushButton*>(QStringLiteral("numberOk"))->click();
        flushDeletes();
        // Still the five tokens A1 + A2 + 2.5; the whitespace-only entry added nothing.
        QCOMPARE(cmd->expressionTokens.size(), 5);

        // A decimal comma between digits is the decimal point; any other comma is refused with
        // the dialog left open, so no number turns silently into another.
        builder->findChild<QToolButton*>(QStringLiteral("clearTokens"))->click();
        struct Typed {
            const char* text;
            const char* token;  // null: refused
        };
        // "20,5" and "0,125" each have one comma between digits and become 20.5 and 0.125. Several
        // commas, a trailing comma, a comma mixed with a point, or non-digits are all refused.
        for (const Typed& t :
             {Typed{"20,5", "20.5"}, Typed{"1,2,3", nullptr}, Typed{"5,", nullptr},
              Typed{"1.2,5", nullptr}, Typed{"a,b", nullptr}, Typed{"0,125", "0.125"}}) {
            // Clearing first means each accepted number must be the only token.
            builder->findChild<QToolButton*>(QStringLiteral("clearTokens"))->click();
            builder->openNumberDialog();
            auto* typed =
                builder->numberDialog()->findChild<QLineEdit*>(QStringLiteral("numberField"));
            QTest::keyClicks(typed, t.text);
            QTest::keyClick(typed, Qt::Key_Return);
            flushDeletes();
            auto* error =
                builder->numberDialog()
                    ? builder->numberDialog()->findChild<QLabel*>(QStringLiteral("numberError"))
                    : nullptr;
            // An accepted entry closes the dialog. A refused one keeps it open with an error label
            // naming the typed text, and is then rejected by hand so the next case starts clean.
            if (t.token) {
                QVERIFY2(!builder->numberDialog(), t.text);
                QCOMPARE(cmd->expressionTokens.tokens(), QStringList{t.token});
            } else {
                QVERIFY2(builder->numberDialog() && builder->numberDialog()->isVisible(), t.text);
                QVERIFY(error && error->isVisible());
                QCOMPARE(error->text(), u("Không phải một số: ") + t.text);
                QVERIFY(cmd->expressionTokens.isEmpty());
                builder->numberDialog()->reject();
                flushDeletes();
            }
        }

        builder->findChild<QToolButton*>(QStringLiteral("clearTokens"))->click();
        QVERIFY(cmd->expressionTokens.isEmpty());
        QCOMPARE(builder->shownText(), QStringLiteral("0"));
    }

    // An IF starts with one condition; each added condition appends the joining word AND.
    void conditionRowsJoinAndResetToAnd() {
        Host h;
        h.editor->addCommand("IF");
        auto cmd = h.editor->commands().at(0);
        auto* block = h.block(cmd);
        auto* add = block->findChild<QPushButton*>(QStringLiteral("addCondition"));
        add->click();
        add->click();
        QCOMPARE(cmd->conditions.size(), size_t(3));
        QCOMPARE(cmd->betweenOps, (QStringList{"AND", "AND"}));
        // The join boxes are rebuilt on changes, so the lambda flushes deletions before each
        // lookup to return only live boxes.
        auto joins = [&] {
            flushDeletes();
            return block->findChildren<QComboBox*>(QStringLiteral("joinWord"));
        };
        flushDeletes();
        QCOMPARE(joins().size(), 2);
        choose(joins().at(0), "OR");
        QCOMPARE(cmd->betweenOps, (QStringList{"OR", "AND"}));
        cmd->conditions[0]->leftTokens.assign({"A1"});
        // The outline is built from the model, so it shows OR from the box choice and A1 from the
        // direct token edit.
        const auto outline = buildOutline(h.editor->commands(), *h.editor);
        QTextDocument doc;
        // Wrapping in a pre-wrap span keeps the doubled spaces the empty condition sides leave,
        // e.g. "A1 >  OR", which plain HTML would collapse into one.
        doc.setHtml("<span style=\"white-space:pre-wrap\">" + outline.first().html + "</span>");
        QCOMPARE(doc.toPlainText(), QStringLiteral("IF A1 >  OR  >  AND  > "));

        auto bins = [&] {
            flushDeletes();
            return block->findChildren<QToolButton*>(QStringLiteral("deleteCondition"));
        };
        // Removing any condition sets every remaining joining word back to AND, not just the one
        // beside it.
        bins().at(2)->click();
        QCOMPARE(cmd->conditions.size(), size_t(2));
        QCOMPARE(cmd->betweenOps, QStringList{"AND"});  // every word back to AND
        QCOMPARE(joins().at(0)->currentText(), QStringLiteral("AND"));
        bins().at(0)->click();
        bins().at(0)->click();  // the last condition stays
        QCOMPARE(cmd->conditions.size(), size_t(1));
        QVERIFY(cmd->betweenOps.isEmpty());
        add->click();
        QCOMPARE(cmd->betweenOps, QStringList{"AND"});

        // A joining word picked where the list is short fills the gaps with AND first.
        cmd->betweenOps.clear();
        add->click();
        flushDeletes();
        choose(joins().at(1), "OR");
        QCOMPARE(cmd->betweenOps, (QStringList{"AND", "OR"}));
    }

    // The top menu lists seven command kinds; an ELSE branch can be added once, and its own add
    // menu leaves out BREAK.
    void branchesAndMenus() {
        Host h;
        auto* addCommand = h.button("addCommand");
        addCommand->click();
        auto* menu = h.editor->findChild<QMenu*>(QStringLiteral("commandMenu"));
        QCOMPARE(menuTexts(menu),
                 (QStringList{u("Thêm SET"), u("Thêm SET SERVO"), u("Thêm IF"), u("Thêm WHILE"),
                              u("Thêm DELAY"), u("Thêm FOR"), u("Thêm BREAK")}));
        pick(menu, u("Thêm IF"));
        menu->close();
        flushDeletes();
        // Added straight through the editor, after the IF, so the BREAK block is the second
        // command.
        h.editor->addCommand("BREAK");
        auto ifCmd = h.editor->commands().at(0);
        auto* block = h.block(ifCmd);

        auto* addElse = block->findChild<QPushButton*>(QStringLiteral("addElse"));
        QVERIFY(addElse->isVisibleTo(block));
        // A new ELSE branch starts with one SET aimed at D3, and its add button is then hidden.
        addElse->click();
        QCOMPARE(ifCmd->elseActions.size(), size_t(1));
        QCOMPARE(ifCmd->elseActions[0]->type, CommandType::setCmd);
        QCOMPARE(ifCmd->elseActions[0]->target, QStringLiteral("D3"));
        QVERIFY(!addElse->isVisibleTo(block));

        QPushButton* elseAdd = nullptr;
        // Both branches have an add-action button; the "branch" property tells them apart.
        for (QPushButton* b : block->findChildren<QPushButton*>(QStringLiteral("addAction")))
            if (b->property("branch").toString() == "ELSE:") elseAdd = b;
        QVERIFY(elseAdd);
        elseAdd->click();
        QMenu* branchMenu = nullptr;
        for (QMenu* m : block->findChildren<QMenu*>(QStringLiteral("commandMenu")))
            if (m->isVisible()) branchMenu = m;
        QVERIFY(!menuTexts(branchMenu).contains(u("Thêm BREAK")));
        // The picked command goes to the end of ELSE and leaves THEN untouched.
        pick(branchMenu, u("Thêm FOR"));
        QCOMPARE(ifCmd->elseActions.size(), size_t(2));
        QCOMPARE(ifCmd->elseActions[1]->type, CommandType::forCmd);
        QVERIFY(ifCmd->thenActions.empty());

        // Deleting the whole ELSE branch brings "Thêm ELSE" back.
        auto* elseView = block->elseView();
        // Removed by index 0 twice because the first removal moves the second action into slot 0;
        // once the branch is empty, its add button shows again.
        elseView->remove(ifCmd->elseActions[0]->id);
        elseView->remove(ifCmd->elseActions[0]->id);
        QVERIFY(addElse->isVisibleTo(block));

        auto brk = h.editor->commands().at(1);
        auto* brkBlock = h.block(brk);
        QCOMPARE(brkBlock->findChild<QLabel*>(QStringLiteral("blockTitle"))->text(), "BREAK");
        // The BREAK block's style sheet is checked only for containing this colour's name.
        QVERIFY(brkBlock->styleSheet().contains(QColor(0xFFFF5252).name()));
        QCOMPARE(brkBlock->findChild<QLabel*>(QStringLiteral("breakNote"))->text(),
                 u("(Thoát vòng lặp hiện tại)"));
    }

    // Moving the first block up or the last block down leaves the order alone; a real move reuses
    // the same block object.
    void blocksMoveWithinTheirListAndKeepTheirState() {
        Host h;
        h.editor->addCommand("SET");
        h.editor->addCommand("DELAY");
        auto set = h.editor->commands().at(0);
        auto delay = h.editor->commands().at(1);
        CommandBlock* setBlock = h.block(set);
        setBlock->findChild<QToolButton*>(QStringLiteral("moveUp"))->click();
        h.block(delay)->findChild<QToolButton*>(QStringLiteral("moveDown"))->click();
        QCOMPARE(h.editor->commands(), (program::CommandList{set, delay}));

        h.block(delay)->findChild<QToolButton*>(QStringLiteral("moveUp"))->click();
        QCOMPARE(h.editor->commands(), (program::CommandList{delay, set}));
        // The pointer matches, so the block was moved and not rebuilt, and it keeps its widget
        // state.
        QCOMPARE(h.block(set), setBlock);  // the same block, moved

        // DELAY keeps only whole numbers: a character that spoils the text does not stay.
        auto* field = h.block(delay)->findChild<QLineEdit*>(QStringLiteral("delayField"));
        QCOMPARE(field->text(), QStringLiteral("1000"));
        field->setFocus();
        // Select-all makes the typing replace "1000"; the "x" is then refused, leaving 250 in both
        // field and model.
        field->selectAll();
        QTest::keyClicks(field, "250x");
        QCOMPARE(delay->delayMs, 250);
        QCOMPARE(field->text(), QStringLiteral("250"));

        h.block(delay)->findChild<QToolButton*>(QStringLiteral("deleteCommand"))->click();
        // The block is deleted later, so blockFor returns null only after the flush.
        flushDeletes();
        QCOMPARE(h.editor->commands(), program::CommandList{set});
        QVERIFY(!h.block(delay));
    }

    // When a SET's target variable is deleted, the box shows its first option, A1, but the command
    // keeps the old name until the user picks another target.
    void targetOfADeletedVariableStaysUntilPicked() {
        Host h;
        h.editor->addVariable();
        h.setProgram({CommandModel::set("Var1", {"7"})});
        auto set = h.editor->commands().at(0);
        auto* box = h.block(set)->findChild<QComboBox*>(QStringLiteral("targetBox"));
        QCOMPARE(box->currentText(), QStringLiteral("Var1"));
        h.editor->removeVariable("Var1");
        QCOMPARE(box->currentText(), QStringLiteral("A1"));
        QCOMPARE(set->target, QStringLiteral("Var1"));
        h.editor->run();  // sent to the deleted name, not to A1
        // Kind 1 to Var1 with the value 7, though the box shows A1.
        QCOMPARE(h.sent(), QStringList{"1 Var1 7"});
        choose(box, "D8");
        QCOMPARE(set->target, QStringLiteral("D8"));
    }

    // A run goes through commands without waiting until a DELAY, which pauses it; STOP during that
    // pause ends the run, so D7 is never sent.
    void runSendsMessagesAndStopsWithinASlice() {
        Host h;
        h.editor->addVariable();
        h.setProgram({CommandModel::set("Var1", {"nhietdo"}), CommandModel::set("D5", {"Var1"}),
                      CommandModel::setServo("D6", {"nhietdo", "/", "2"}),
                      CommandModel::delay(1000), CommandModel::set("D7", {"1"})});
        auto* run = h.button("runButton");
        QCOMPARE(run->text(), QStringLiteral("RUN"));
        run->click();
        QCOMPARE(run->text(), QStringLiteral("STOP"));
        // The servo value 25 / 2 = 12.5 goes out as 12, while the log line keeps 12.5; kind 2
        // marks the servo message.
        QCOMPARE(h.sent(), (QStringList{"1 D5 25", "2 D6 12"}));
        QVERIFY(h.console.lines().contains("SEND -> D5 := 25.0"));
        QVERIFY(h.console.lines().contains("SEND -> D6 := 12.5"));
        QCOMPARE(h.editor->variables()->value("Var1"), 25.0);
        // A run puts these pin names into the shared readings.
        for (const char* name : {"A1", "A2", "D3", "D8"}) QVERIFY(h.readings->contains(name));
        // The chips have not yet been refreshed right after the start; the refresh shown at 200 ms
        // brings "25.0".
        QCOMPARE(h.chips(), QStringList{"Var1 = 0.0"});
        h.clock.advance(200);  // the chips follow the run a few times a second
        QCOMPARE(h.chips(), QStringList{"Var1 = 25.0"});

        h.clock.advance(20);
        run->click();  // STOP in the middle of the DELAY
        QCOMPARE(run->text(), QStringLiteral("RUN"));
        // Two more seconds would have ended the 1000 ms DELAY had the run still been going; the
        // count stays at two.
        h.clock.advance(2000);
        QCOMPARE(h.sent().size(), 2);
        QVERIFY(!h.editor->isRunning());
    }

    // A FOR loop variable appears as a chip during the run and is removed when the stopped run
    // actually ends.
    void aLoopVariableLeavesTheBarOnceAStoppedRunHasEnded() {
        Host h;
        h.setProgram({CommandModel::forCmd("i", {"0"}, std::nullopt, "<", {"10"}, {"1"},
                                           {CommandModel::set("D3", {"i"})})});
        auto* run = h.button("runButton");
        run->click();
        h.clock.advance(200);  // a few turns in, the chip follows the loop
        // At 200 ms the loop has reached i = 4, consistent with one turn at start and one per 50
        // ms slice: 0, 50, 100, 150 and 200 ms.
        QCOMPARE(h.chips(), QStringList{"i = 4.0"});
        run->click();  // STOP: the run ends at its next check, 50 ms on at most
        h.clock.advance(50);
        flushDeletes();
        QVERIFY(!h.editor->variables()->contains("i"));
        QCOMPARE(h.chips(), QStringList{});
        // No timer left on the clock shows the stopped run finished.
        QCOMPARE(h.clock.pendingTimers(), 0);
    }

    // RUN, STOP, RUN in a row: the stopped run must end at its next check and not keep going
    // beside the new one.
    void stopThenRunLeavesOneRun() {
        Host h;
        h.setProgram({CommandModel::whileCmd(std::vector{makeCondition({"1"}, ">", {"0"})}, {},
                                             {CommandModel::set("D3", {"1"})})});
        auto* run = h.button("runButton");
        run->click();
        run->click();
        run->click();  // RUN again before the stopped run has reached its next check
        h.clock.advance(200);
        // The first run and the second run each send once at start; then 200 ms at one turn per 50
        // ms adds four more: 1 + 1 + 4 = 6.
        QCOMPARE(h.sent().size(), 1 + 1 + 4);  // one per run started, then one run every 50 ms
        QCOMPARE(run->text(), QStringLiteral("STOP"));
        run->click();
        h.clock.advance(200);
        QCOMPARE(h.sent().size(), 6);
        QVERIFY(!h.editor->isRunning());
    }

    // An endless loop whose two commands fail every turn: each error message goes to the bar only
    // once, while the SET still sends every turn.
    void repeatedRunMessagesQueueOnceAndATopLevelBreakEndsTheRun() {
        Host h;
        h.setProgram({CommandModel::whileCmd(
            std::vector{makeCondition({"1"}, ">", {"0"})}, {},
            {CommandModel::set("D3", {"1", "/", "0"}), CommandModel::setServo("D4", {"NaN"})})});
        h.button("runButton")->click();
        // In 1000 ms the loop turns 1 + 1000 / 50 = 21 times, hence 21 SET messages.
        h.clock.advance(1000);
        const QString division = u("Lỗi: chia cho 0");
        const QString servo =
            u("Lỗi khi chạy lệnh CommandType.setServoCmd: giá trị NaN không "
              "chuyển được thành số nguyên");
        // The first error is on screen and the second waits in the queue; neither repeats in 21
        // turns.
        QCOMPARE(h.bar->currentText(), division);
        QCOMPARE(h.bar->currentBackground(), QColor(0xFFF44336).name(QColor::HexArgb));
        QCOMPARE(h.bar->pending(), QStringList{servo});
        QCOMPARE(h.sent(), QStringList(21, "1 D3 0"));
        // Stops the endless loop before the next program is loaded.
        h.button("runButton")->click();

        h.setProgram({CommandModel::set("D3", {"2"}), CommandModel::breakCmd(),
                      CommandModel::set("D4", {"1"})});
        // A BREAK outside any loop ends the whole run: D3 is sent and D4 never is.
        h.button("runButton")->click();
        QVERIFY(!h.editor->isRunning());
        QCOMPARE(h.button("runButton")->text(), QStringLiteral("RUN"));
        QCOMPARE(h.sent().last(), QStringLiteral("1 D3 2"));
        // The stopped loop ends at its next check, sending nothing and leaving no timer.
        const qsizetype sent = h.sent().size();
        h.clock.advance(100);
        QCOMPARE(h.sent().size(), sent);
        QCOMPARE(h.clock.pendingTimers(), 0);
    }

    // Deleting the editor mid-DELAY ends its run: no message is sent afterward and no timer
    // remains.
    void closingTheEditorStopsItsRun() {
        Host h;
        h.setProgram({CommandModel::delay(500), CommandModel::set("D3", {"1"})});
        h.button("runButton")->click();
        h.clock.advance(100);
        delete h.editor.data();
        h.clock.advance(1000);
        QVERIFY(h.sent().isEmpty());
        QCOMPARE(h.clock.pendingTimers(), 0);
    }

    // Save then open gives back the same encoded variables and commands; a malformed file, a
    // cancel, or a value that cannot be saved changes nothing.
    void savedProgramOpensAgainAndBadFilesChangeNothing() {
        QTemporaryDir dir;
        Host h;
        h.editor->addVariable();
        h.editor->variables()->set("Var1", 3.5);
        auto loop = CommandModel::forCmd("k", {"1"}, std::nullopt, "<=", {"Var1"}, {"1"},
                                         {CommandModel::setServo("D6", {"k", "*", "10"})});
        h.setProgram({CommandModel::ifCmd(std::vector{makeCondition({"A1"}, ">", {"30"}),
                                                      makeCondition({"A2"}, "<", {"2"})},
                                          {"OR"}, {loop}, {CommandModel::delay(20)}),
                      CommandModel::breakCmd()});
        // Encoded before saving, so later comparisons prove the round trip byte for byte.
        const QByteArray before =
            program::encodeProgram(*h.editor->variables(), h.editor->commands());

        h.editor->saveProgram();
        QFileDialog* save = fileDialog(h);
        QVERIFY(save);
        QCOMPARE(save->windowTitle(), u("Chọn nơi lưu chương trình"));
        QCOMPARE(save->defaultSuffix(), QStringLiteral("json"));
        answer(save, dir.filePath("nhakinh.json"));
        QCOMPARE(h.bar->currentText(), u("Đã lưu chương trình"));

        // Program and variable are cleared so only the opened file can bring them back.
        h.setProgram({});
        h.editor->removeVariable("Var1");
        h.editor->openProgram();
        QFileDialog* open = fileDialog(h);
        QCOMPARE(open->windowTitle(), u("Mở chương trình"));
        answer(open, dir.filePath("nhakinh.json"));
        QCOMPARE(program::encodeProgram(*h.editor->variables(), h.editor->commands()), before);
        // The open message waits behind the save message still on screen, so it is in pending.
        QCOMPARE(h.bar->pending(), QStringList{u("Đã mở chương trình")});
        QVERIFY(h.block(h.editor->commands().at(0)));
        QCOMPARE(h.chips(), QStringList{"Var1 = 3.5"});

        // A malformed file is refused whole; cancelling changes and shows nothing.
        QFile bad(dir.filePath("bad.json"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Command type 7 is outside the 0 to 6 the error names, so the whole file is refused,
        // including its variable X.
        bad.write(R"({"variables":{"X":1},"commands":[{"type":2},{"type":7}]})");
        bad.close();
        h.editor->openProgram();
        answer(fileDialog(h), bad.fileName());
        QCOMPARE(h.bar->pending().last(), u("Lỗi khi mở: \"type\" phải từ 0 đến 6, không phải 7"));
        h.editor->openProgram();
        answer(fileDialog(h), QString());
        // Still two: the open message and the bad-file error; the cancel added none.
        QCOMPARE(h.bar->pending().size(), 2);
        QCOMPARE(program::encodeProgram(*h.editor->variables(), h.editor->commands()), before);

        // A value JSON cannot hold fails the save before any dialog opens.
        h.editor->variables()->set("Var1", HUGE_VAL);
        h.editor->saveProgram();
        QVERIFY(!fileDialog(h));
        QCOMPARE(h.bar->pending().last(), u("Lỗi khi lưu: biến Var1 không phải số hữu hạn"));
    }

    // The outline dialog shows one label per line in program order, indented by level, with tokens
    // coloured by kind.
    void outlineShowsTheProgramWithColouredTokens() {
        Host h;
        h.editor->addVariable();
        h.setProgram({CommandModel::whileCmd(
            std::vector{makeCondition({"A1"}, ">", {"30"})}, {},
            {CommandModel::forCmd("i", {"0"}, std::nullopt, "<", {"Var1"}, {"1"},
                                  {CommandModel::set("D5", {"i", "+", u("Nhiệt độ")})}),
             CommandModel::delay(500)})});
        ModalDialog* dialog = h.editor->showTreeView();
        QVERIFY(dialog->isVisible());
        QStringList lines;
        for (QLabel* l : dialog->findChildren<QLabel*>(QStringLiteral("outlineLine"))) {
            QTextDocument doc;
            // Labels hold HTML; converting to plain text leaves the words to compare.
            doc.setHtml(l->text());
            lines << doc.toPlainText();
        }
        // FOR shows its start, its test and its step, each part followed by a space from token
        // rendering, hence "i  < Var1".
        QCOMPARE(lines, (QStringList{"WHILE A1 > 30", "DO:", "FOR i = 0 ; i  < Var1 ; i += 1 ",
                                     "DO:", u("SET D5 = i + Nhiệt độ "), "DELAY 500ms"}));
        const auto outline = buildOutline(h.editor->commands(), *h.editor);
        QVERIFY(outline[4].html.contains("color:#3F51B5;\">i "));            // loop variable
        QVERIFY(outline[4].html.contains(u("color:#4CAF50;\">Nhiệt độ ")));  // sensor
        QVERIFY(outline[2].html.contains("color:#F44336;\">0 "));            // number
        // The fifth line is the SET inside FOR inside WHILE, two levels deep.
        QCOMPARE(outline[4].level, 2);
    }
};

// Makes main create the application object and run every private slot as a test.
QTEST_MAIN(DieuKhienWidgetTest)
#include "widgetdieukhien_test.moc"
