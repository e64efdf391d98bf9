// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/dryrun.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <cmath>

using namespace dolab;
using namespace dolab::program;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Tokens separated by '|' (sensor names hold spaces).
TokenList tokens(const char* separated) {
    return TokenList(u(separated).split(QLatin1Char('|'), Qt::SkipEmptyParts));
}

std::shared_ptr<const RunData> makeRun(std::vector<RunEntry> entries, int periodMs) {
    return std::make_shared<const RunData>(std::move(entries), periodMs, 1);
}

RunEntry entry(const char* name, std::vector<double> samples) {
    RunEntry e{u(name), QStringLiteral("°C"), {}};
    e.data.append(samples);
    return e;
}

// A greenhouse warming up and cooling down, sampled every 100 ms for 5.9 s: 20 °C rising by 0.5
// per sample to 35 at 3 s, then falling back. Above 30 from sample 21 (2.1 s) to sample 39; at
// sample 40 (4.0 s) it is 30 again.
std::shared_ptr<const RunData> warmingRun() {
    std::vector<double> t;
    for (int i = 0; i < 60; ++i) t.push_back(i <= 30 ? 20 + 0.5 * i : 35 - 0.5 * (i - 30));
    return makeRun({entry("Temp-01", t)}, 100);
}

// Switches D6 on above 30 °C and off again at or below, sending only when the state changes. It
// also reads the board's port A1, which a run never records.
CommandList thresholdProgram() {
    const ConditionPtr always = makeCondition(tokens("1"), "==", tokens("1"));
    return {CommandModel::whileCmd(
        std::vector<ConditionPtr>{always}, {},
        {CommandModel::ifCmd(
             std::vector<ConditionPtr>{makeCondition(tokens("nhiệt độ|+|A1"), ">", tokens("30")),
                                       makeCondition(tokens("on"), "==", tokens("0"))},
             {"AND"},
             {CommandModel::set("D6", tokens("25.9")), CommandModel::set("on", tokens("1"))}),
         CommandModel::ifCmd(
             std::vector<ConditionPtr>{makeCondition(tokens("Nhiệt độ|+|A1"), "<=", tokens("30")),
                                       makeCondition(tokens("on"), "==", tokens("1"))},
             {"AND"},
             {CommandModel::set("D6", tokens("0")), CommandModel::set("on", tokens("0"))})})};
}

ValueMap onVariable() {
    ValueMap v;
    v.set("on", 0.0);
    return v;
}

const QStringList kOffered = {"A1", "A2", "D3", "D4", "D5", "D6", "D7", "D8", "S1"};

}  // namespace

namespace dolab::program {
void PrintTo(const DryRunSend& s, std::ostream* os) {
    *os << "{" << s.ms << ", " << s.kind << ", " << s.target.toStdString() << ", " << s.value
        << "}";
}
}  // namespace dolab::program

TEST(RunReader, NamesChannelsAsLessonsDoAndFollowsTheSamplesInTime) {
    RunEntry empty{u("Temp-09"), u("°C"), {}};
    const RunReader reader(makeRun({entry("Temp-01", {20, 21, 22}), entry("VA-01,Điện áp", {5, 6}),
                                    empty, entry("Temp-02", {30, 31, 32, 33}), entry("Odd", {7})},
                                   200));
    // The second temperature sensor keeps its device name: the quantity is the first one's.
    EXPECT_EQ(reader.names(), (QStringList{u("Nhiệt độ"), u("Điện áp"), "Temp-02", "Odd"}));
    EXPECT_EQ(reader.endMs(), 600);

    const struct {
        qint64 ms;
        std::vector<double> values;
    } cases[] = {
        {0, {20, 5, 30, 7}},   {199, {20, 5, 30, 7}},  {200, {21, 6, 31, 7}},
        {450, {22, 6, 32, 7}},  // a channel that has ended keeps its last sample
        {600, {22, 6, 33, 7}}, {5000, {22, 6, 33, 7}},
    };
    for (const auto& c : cases) {
        ValueMap values;
        reader.readInto(c.ms, values);
        std::vector<double> got;
        for (qsizetype i = 0; i < values.size(); ++i) got.push_back(values.valueAt(i));
        EXPECT_EQ(got, c.values) << "at " << c.ms << " ms";
    }

    EXPECT_EQ(RunReader(makeRun({entry("Temp-01", {1, 2})}, 0)).endMs(), 1000)
        << "a run without a period counts one sample a second";
}

// The same program on the same run gives the same SENDs whatever the speed: virtual time moves
// from one wait of the program to the next, and only how long that takes in real time differs.
TEST(DryRun, SendsAtTheCrossingTimesAtEverySpeed) {
    const struct {
        const char* label;
        DryRunSpeed speed;
        qint64 realMsToFirstCrossing;  // -1: no pace check
    } cases[] = {
        {"x1", DryRunSpeed::x1, 2100},
        {"x10", DryRunSpeed::x10, 210},
        {"x100", DryRunSpeed::x100, 21},
        {"fastest", DryRunSpeed::fastest, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ManualClock pace;
        DryRun run(thresholdProgram(), onVariable(), warmingRun(), kOffered, pace);
        std::optional<DryRun::End> ended;
        QObject::connect(&run, &DryRun::finished, [&](DryRun::End e) { ended = e; });
        run.start(c.speed);
        if (c.realMsToFirstCrossing > 0) {
            pace.advance(c.realMsToFirstCrossing - 1);
            EXPECT_TRUE(run.sends().empty()) << "virtual time runs at the chosen speed";
            pace.advance(1);
            EXPECT_EQ(run.sends().size(), 1u);
        }
        pace.advance(100000);
        ASSERT_EQ(ended, DryRun::End::runEnded);
        EXPECT_EQ(run.sends(), (std::vector<DryRunSend>{{2100, 1, "D6", 25}, {4000, 1, "D6", 0}}));
        EXPECT_EQ(run.missingNames(), QStringList{"A1"});
        EXPECT_EQ(run.lines(),
                  (QStringList{u("A1: không có trong lần đo"), u("t = 2.100 s  D6 := 25"),
                               u("t = 4.000 s  D6 := 0"), u("t = 5.900 s  Hết lần đo")}));
        EXPECT_EQ(pace.pendingTimers(), 0);
        EXPECT_EQ(run.variables().value("on"), 0.0);
    }
}

TEST(DryRun, AsFastAsPossibleStillGivesWayToTheEventLoop) {
    DryRun run(thresholdProgram(), onVariable(), warmingRun(), kOffered);
    int timerTicks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++timerTicks; });
    other.start(0);
    QEventLoop loop;
    QObject::connect(&run, &DryRun::finished, &loop, &QEventLoop::quit);
    run.start(DryRunSpeed::fastest);
    loop.exec();
    EXPECT_EQ(run.end(), DryRun::End::runEnded);
    EXPECT_EQ(run.sends(), (std::vector<DryRunSend>{{2100, 1, "D6", 25}, {4000, 1, "D6", 0}}));
    EXPECT_GT(timerTicks, 10) << "other events are handled while the dry run goes on";
}

TEST(DryRun, ChangingSpeedOnTheWayKeepsTheTimes) {
    ManualClock pace;
    DryRun run(thresholdProgram(), onVariable(), warmingRun(), kOffered, pace);
    run.start(DryRunSpeed::x1);
    pace.advance(3000);
    ASSERT_EQ(run.sends().size(), 1u);
    run.setSpeed(DryRunSpeed::x100);
    pace.advance(9);  // 900 virtual ms: 3.9 s
    EXPECT_EQ(run.sends().size(), 1u);
    pace.advance(1);
    EXPECT_EQ(run.sends(), (std::vector<DryRunSend>{{2100, 1, "D6", 25}, {4000, 1, "D6", 0}}));
}

TEST(DryRun, StopEndsItAtOnceAndNothingIsSentAfterwards) {
    ManualClock pace;
    auto program = thresholdProgram();
    DryRun run(program, onVariable(), warmingRun(), kOffered, pace);
    std::optional<DryRun::End> ended;
    QObject::connect(&run, &DryRun::finished, [&](DryRun::End e) { ended = e; });
    run.start(DryRunSpeed::x1);
    pace.advance(3010);
    run.stop();
    EXPECT_EQ(ended, DryRun::End::stopped);
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(run.lines().last(), u("t = 3.000 s  Đã dừng"));
    pace.advance(10000);
    EXPECT_EQ(run.sends().size(), 1u);
    EXPECT_EQ(pace.pendingTimers(), 0);
}

TEST(DryRun, ProgramEndingOnItsOwnEndsTheDryRun) {
    ManualClock pace;
    // Reads a name the run has under another spelling, and a port it lacks: only the port is
    // listed, and it reads 0.0.
    DryRun run({CommandModel::delay(250), CommandModel::set("D3", tokens("nhiet do")),
                CommandModel::setServo("D5", tokens("S1|+|90"))},
               {}, warmingRun(), kOffered + QStringList{u("nhiet do")}, pace);
    run.start(DryRunSpeed::x1);
    pace.advance(250);
    EXPECT_EQ(run.end(), DryRun::End::programEnded);
    EXPECT_EQ(run.lines(),
              (QStringList{u("S1: không có trong lần đo"), u("t = 0.250 s  D3 := 21"),
                           u("t = 0.250 s  D5 := 90°"), u("t = 0.250 s  Chương trình kết thúc")}));
}

TEST(DryRun, ErrorsAreReportedAsInARealRunAndListedOnce) {
    ManualClock pace;
    // A recorded gap (NaN) cannot be sent: the command fails each pass while the gap lasts.
    const auto run = makeRun({entry("Temp-01", {20, NAN, NAN, 22})}, 100);
    const ConditionPtr always = makeCondition(tokens("1"), "==", tokens("1"));
    DryRun dry({CommandModel::whileCmd(std::vector<ConditionPtr>{always}, {},
                                       {CommandModel::set("D6", tokens("Nhiệt độ"))})},
               {}, run, kOffered, pace);
    QStringList messages;
    QObject::connect(&dry, &DryRun::message, [&](const QString& m) { messages << m; });
    dry.start(DryRunSpeed::x1);
    pace.advance(1000);
    ASSERT_EQ(dry.end(), DryRun::End::runEnded);
    EXPECT_EQ(messages.size(), 4) << "two passes in each of the two gap samples";
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages[0].startsWith(u("Lỗi khi chạy lệnh CommandType.setCmd: ")))
        << messages[0].toStdString();
    EXPECT_EQ(dry.lines().count(u("t = 0.100 s  ") + messages[0]), 1);
    EXPECT_EQ(dry.lines().filter(u("Lỗi")).size(), 1);
    EXPECT_EQ(dry.sends(),
              (std::vector<DryRunSend>{{0, 1, "D6", 20}, {50, 1, "D6", 20}, {300, 1, "D6", 22}}));
}

TEST(DryRun, DestroyedWhileRunningLetsTheProgramEnd) {
    ManualClock pace;
    {
        DryRun run(thresholdProgram(), onVariable(), warmingRun(), kOffered, pace);
        run.start(DryRunSpeed::x1);
        pace.advance(500);
        ASSERT_TRUE(run.isRunning());
    }
    EXPECT_EQ(pace.pendingTimers(), 0);
    pace.advance(10000);  // nothing left to fire
}
