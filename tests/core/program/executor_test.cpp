// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/executor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/numberformat.h"

using namespace dolab;
using namespace dolab::program;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TokenList tokens(const char* spaced) {
    // Tokens are split on spaces, so "0 - 3.9" becomes three tokens; repeated spaces make no empty
    // token.
    return TokenList(u(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// One program run on a manual clock: sends and messages are recorded, time moves only when the
// test advances it.
struct ProgramRun {
    // The manual clock drives every delay and loop pass; the program advances only when a test
    // calls advance.
    ManualClock clock;
    // Sensors and variables are shared with the executor, so a test can change them while the
    // program is running.
    std::shared_ptr<ValueMap> sensors = std::make_shared<ValueMap>();
    std::shared_ptr<ValueMap> variables = std::make_shared<ValueMap>();
    QStringList sent;  // "kind target value"
    QStringList messages;
    // Read through shouldStop, so setting it mid-run asks the program to end.
    bool stop = false;
    // This stays empty until the program ends, then holds the bool it returned; done() checks for
    // that.
    std::optional<bool> result;
    qint64 endedAt = -1;
    // The driving coroutine's task is kept as a member so it lives as long as the run.
    QCoro::Task<void> task;

    ProgramRun() {
        for (const char* name : {"A1", "A2", "D3", "D4", "D5", "D6", "D7", "D8"})
            sensors->set(name, 0.0);
    }

    static QCoro::Task<void> drive(QCoro::Task<bool> run, ProgramRun* self) {
        // The finish time is recorded from the same clock, so a test can measure how soon a stop
        // took effect.
        self->result = co_await run;
        self->endedAt = self->clock.nowMs();
    }

    void start(CommandList commands) {
        SendFn send = [this](int kind, const QString& target, double value) {
            // truncateForSend throws ProgramError on a non-finite value, so a NaN or infinite
            // value makes the send itself fail, and the executor reports it as a command error.
            sent << QStringLiteral("%1 %2 %3")
                        .arg(kind)
                        .arg(target)
                        .arg(truncateForSend(value));  // fails on NaN, as the editor's send does
        };
        LogFn log = [this](const QString& m) { messages << m; };
        StopFn shouldStop = [this] { return stop; };
        // The commands are moved into executeCommands at once; the first test shows that a program
        // with no wait is already done when start returns.
        task = drive(
            executeCommands(std::move(commands), sensors, variables, send, log, shouldStop, &clock),
            this);
    }
    bool done() const { return result.has_value(); }
};

ConditionPtr cond(const char* left, const char* cmp, const char* right) {
    return makeCondition(tokens(left), u(cmp), tokens(right));
}

}  // namespace

TEST(ExecuteCommands, SetStoresIntoExistingVariablesAndSendsEverythingElse) {
    ProgramRun r;
    r.sensors->set("A1", 24.5);
    r.variables->set("Var1", 0.0);
    // Var1 already exists, so A1 + 1 = 25.5 is stored in it. D5 then sends Var1 truncated to 25.
    // Var2 is not a variable, so it is sent as -3, -3.9 truncated toward zero. SET SERVO sends
    // kind 2 even to a variable's name.
    r.start({CommandModel::set("Var1", tokens("A1 + 1")), CommandModel::set("D5", tokens("Var1")),
             CommandModel::set("Var2", tokens("0 - 3.9")),
             CommandModel::setServo("Var1", tokens("90"))});
    ASSERT_TRUE(r.done());
    // A program that runs to its end returns false.
    EXPECT_EQ(r.result, false);
    EXPECT_EQ(r.variables->value("Var1"), 25.5);
    EXPECT_EQ(r.sent, (QStringList{"1 D5 25", "1 Var2 -3", "2 Var1 90"}));
    EXPECT_FALSE(r.variables->contains("Var2"));
}

TEST(ExecuteCommands, DelayNoticesAStopWithinOneSlice) {
    ProgramRun r;
    r.start({CommandModel::delay(1000), CommandModel::set("D3", tokens("1"))});
    // After 120 ms the delay is still waiting; the stop set next must end it within 50 ms.
    r.clock.advance(120);
    EXPECT_FALSE(r.done());
    r.stop = true;
    r.clock.advance(1000);
    ASSERT_TRUE(r.done());
    EXPECT_LE(r.endedAt - 120, 50);
    EXPECT_TRUE(r.sent.isEmpty());

    ProgramRun full;  // unstopped it waits the whole second; zero and negative delays do not wait
    full.start({CommandModel::delay(0), CommandModel::delay(-20), CommandModel::delay(1000),
                CommandModel::set("D3", tokens("1"))});
    // The zero and negative delays pass at once, so the run is still waiting at 999 ms and ends at
    // exactly 1000.
    full.clock.advance(999);
    EXPECT_FALSE(full.done());
    full.clock.advance(1);
    EXPECT_TRUE(full.done());
    EXPECT_EQ(full.sent, QStringList{"1 D3 1"});
}

TEST(ExecuteCommands, ForCountsWithDefaultsAndRestoresItsVariable) {
    for (const bool hadI : {false, true}) {
        ProgramRun r;
        if (hadI) r.variables->set("i", 42.0);
        // The loop counts i from 0 while i < 10 in steps of 1, one pass every 50 ms. Afterwards i
        // is restored to 42 if it existed before, and removed if it did not.
        r.start({CommandModel::forCmd("i", {"0"}, std::nullopt, "<", {"10"}, {"1"},
                                      {CommandModel::set("D3", tokens("i"))})});
        r.clock.advance(10 * 50);
        ASSERT_TRUE(r.done());
        EXPECT_EQ(r.sent, (QStringList{"1 D3 0", "1 D3 1", "1 D3 2", "1 D3 3", "1 D3 4", "1 D3 5",
                                       "1 D3 6", "1 D3 7", "1 D3 8", "1 D3 9"}));
        EXPECT_EQ(r.variables->value("i"), hadI ? std::optional(42.0) : std::nullopt);
    }

    ProgramRun bad;  // an unknown comparator ends the loop; the variable goes all the same
    // "=>" is not a known comparator: the loop makes no pass, reports it and still removes k.
    bad.start({CommandModel::forCmd("k", {"0"}, std::nullopt, "=>", {"10"}, {"1"},
                                    {CommandModel::set("D3", tokens("k"))})});
    EXPECT_TRUE(bad.done());
    EXPECT_EQ(bad.messages, QStringList{u("Comparator không hợp lệ: =>")});
    EXPECT_TRUE(bad.sent.isEmpty());
    EXPECT_FALSE(bad.variables->contains("k"));
}

TEST(ExecuteCommands, BreakLeavesTheLoopOrTheProgram) {
    ProgramRun r;
    r.variables->set("Var1", 0.0);
    // Var1 counts 1 and 2 and sends them to D6. At 3 the BREAK comes before the D6 send, and the
    // command after the loop sends 3 to D4.
    auto body = CommandList{
        CommandModel::set("Var1", tokens("Var1 + 1")),
        CommandModel::ifCmd(std::vector{cond("Var1", ">=", "3")}, {}, {CommandModel::breakCmd()}),
        CommandModel::set("D6", tokens("Var1"))};
    r.start({CommandModel::whileCmd(std::vector{cond("1", ">", "0")}, {}, body),
             CommandModel::set("D4", tokens("Var1"))});
    r.clock.advance(1000);
    ASSERT_TRUE(r.done());
    EXPECT_EQ(r.result, false);  // the WHILE took the BREAK
    EXPECT_EQ(r.sent, (QStringList{"1 D6 1", "1 D6 2", "1 D4 3"}));

    ProgramRun top;
    // A BREAK outside any loop ends the whole program, skips D4 and makes the run return true.
    top.start(
        {CommandModel::set("D3", tokens("1")),
         CommandModel::ifCmd(std::vector{cond("1", ">", "0")}, {}, {CommandModel::breakCmd()}),
         CommandModel::set("D4", tokens("1"))});
    ASSERT_TRUE(top.done());
    EXPECT_EQ(top.result, true);
    EXPECT_EQ(top.sent, QStringList{"1 D3 1"});
}

TEST(ExecuteCommands, ConditionsDecideBranchesAndLoops) {
    ProgramRun r;
    r.sensors->set("A1", 1.0);
    // No conditions: IF takes ELSE, WHILE skips its body. A OR B AND C is (A or B) and C.
    r.start({CommandModel::ifCmd(std::vector<ConditionPtr>{}, {},
                                 {CommandModel::set("D3", tokens("1"))},
                                 {CommandModel::set("D3", tokens("2"))}),
             CommandModel::whileCmd(std::vector<ConditionPtr>{}, {},
                                    {CommandModel::set("D4", tokens("1"))}),
             CommandModel::ifCmd(
                 std::vector{cond("A1", ">", "0"), cond("A1", ">", "5"), cond("A1", ">", "5")},
                 {"OR", "AND"}, {CommandModel::set("D5", tokens("1"))},
                 {CommandModel::set("D5", tokens("2"))})});
    ASSERT_TRUE(r.done());
    EXPECT_EQ(r.sent, (QStringList{"1 D3 2", "1 D5 2"}));
}

TEST(ExecuteCommands, AFailingCommandEndsOnlyItsOwnList) {
    ProgramRun r;
    r.variables->set("n", 0.0);
    // The servo's NaN ends the IF body before D4, but D5 is still sent. In the WHILE, Infinity
    // fails on each of the two passes, skipping D8 each time, and the loop still counts n up to 2.
    r.start({CommandModel::ifCmd(std::vector{cond("1", ">", "0")}, {},
                                 {CommandModel::setServo("D6", tokens("NaN")),
                                  CommandModel::set("D4", tokens("1"))}),
             CommandModel::set("D5", tokens("2")),
             CommandModel::whileCmd(std::vector{cond("n", "<", "2")}, {},
                                    {CommandModel::set("n", tokens("n + 1")),
                                     CommandModel::set("D7", tokens("Infinity")),
                                     CommandModel::set("D8", tokens("1"))})});
    r.clock.advance(200);
    ASSERT_TRUE(r.done());
    EXPECT_EQ(r.sent, QStringList{"1 D5 2"});
    const QString servo =
        u("Lỗi khi chạy lệnh CommandType.setServoCmd: giá trị NaN không chuyển "
          "được thành số nguyên");
    const QString set =
        u("Lỗi khi chạy lệnh CommandType.setCmd: giá trị Infinity không chuyển "
          "được thành số nguyên");
    EXPECT_EQ(r.messages, (QStringList{servo, set, set}));
    EXPECT_EQ(r.variables->value("n"), 2.0);  // the loop went on to its next pass
}

TEST(ExecuteCommands, LoopsArePacedAndSeeEditsAndNewNamesAtTheirNextEvaluation) {
    ProgramRun r;
    auto send = CommandModel::set("D3", tokens("Var9 + nhietdo"));
    auto loop = CommandModel::whileCmd(std::vector{cond("1", ">", "0")}, {}, {send});
    r.start({loop});
    // Unknown names count as 0, so the first pass sends 0.
    EXPECT_EQ(r.sent, QStringList{"1 D3 0"});  // unknown names are reported and dropped
    EXPECT_EQ(r.messages.size(), 3);

    r.variables->set("Var9", 5.0);        // "+ Var" during the run
    // The token "nhietdo" then resolves to this sensor: 5 + 20 = 25 on the next pass.
    r.sensors->set(u("Nhiệt độ"), 20.0);  // a sensor connected during the run
    r.clock.advance(50);
    EXPECT_EQ(r.sent.last(), "1 D3 25");
    send->expressionTokens.assign({"7"});  // an edit of the expression
    // 49 ms after the last pass no new pass has run; the edited expression is used only at the
    // pass that comes at 50 ms.
    r.clock.advance(49);
    EXPECT_EQ(r.sent.size(), 2);  // never faster than one pass every 50 ms
    r.clock.advance(1);
    EXPECT_EQ(r.sent.last(), "1 D3 7");
    // A command added to the body is picked up the next time the body is entered.
    loop->thenActions.push_back(CommandModel::set("D4", tokens("1")));  // seen on entering the body
    r.clock.advance(50);
    EXPECT_EQ(r.sent.mid(3), (QStringList{"1 D3 7", "1 D4 1"}));
    r.stop = true;
    r.clock.advance(50);
    EXPECT_TRUE(r.done());
    // Once both names resolve, the later passes add no messages.
    EXPECT_EQ(r.messages.size(), 3);
}

TEST(ExecuteCommands, CommandsDeletedDuringADelayStayAliveForTheRun) {
    ProgramRun r;
    auto program = std::make_shared<CommandList>(CommandList{
        CommandModel::forCmd("i", {"0"}, std::nullopt, "<", {"2"}, {"1"},
                             {CommandModel::delay(200), CommandModel::set("D3", tokens("i"))}),
        CommandModel::set("D4", tokens("9"))});
    // The list is copied into the run, so dropping the test's own copy during the first delay
    // still lets both passes and the final send run.
    r.start(*program);
    r.clock.advance(100);
    program.reset();  // the editor deleted every block, the running one included
    r.clock.advance(1000);
    ASSERT_TRUE(r.done());
    EXPECT_EQ(r.sent, (QStringList{"1 D3 0", "1 D3 1", "1 D4 9"}));
}

TEST(TruncateForSend, TruncatesFiniteValuesAndClampsToSixtyFourBits) {
    EXPECT_EQ(truncateForSend(25.9), 25);
    EXPECT_EQ(truncateForSend(-25.9), -25);
    EXPECT_EQ(truncateForSend(-0.5), 0);
    // Values past the qint64 range clamp to its ends. 9223372036854775807.0 is 2^63 as a double,
    // one past the maximum, and so clamps to it.
    EXPECT_EQ(truncateForSend(1e30), std::numeric_limits<qint64>::max());
    EXPECT_EQ(truncateForSend(-1e30), std::numeric_limits<qint64>::min());
    EXPECT_EQ(truncateForSend(9223372036854775807.0), std::numeric_limits<qint64>::max());
    EXPECT_EQ(truncateForSend(-9223372036854775808.0), std::numeric_limits<qint64>::min());
    // NaN and an infinite value cannot be truncated and throw ProgramError.
    EXPECT_THROW(truncateForSend(std::nan("")), ProgramError);
    EXPECT_THROW(truncateForSend(-HUGE_VAL), ProgramError);
}
