// SPDX-License-Identifier: GPL-3.0-or-later

#include "util/clock.h"

#include <gtest/gtest.h>
#include <qcorotask.h>

#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QTimer>

using namespace dolab;

TEST(ManualClock, FiresTimersInDueOrderEachAtItsOwnMoment) {
    ManualClock clock;
    QStringList fired;
    auto note = [&](const char* name) {
        // Each callback records its name and the clock's time at the moment it fires, e.g.
        // "every@100".
        return [&fired, &clock, name] { fired << QString("%1@%2").arg(name).arg(clock.nowMs()); };
    };
    auto once = clock.start(250, false, note("once"));
    auto every = clock.start(100, true, note("every"));
    auto stopped = clock.start(50, false, note("stopped"));
    // A timer stopped before it is due never fires.
    stopped->stop();
    std::unique_ptr<ClockTimer> later;
    // The starter fires at 120 and starts a 10 ms timer. That timer fires at 130 within the same
    // advance, so timers started during an advance still run when they fall due inside it.
    auto starter = clock.start(120, false, [&] { later = clock.start(10, false, note("later")); });

    clock.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    // Advancing from 99 to 300 fires each timer in due order, and the repeating timer fires at
    // 100, 200 and 300.
    clock.advance(201);
    EXPECT_EQ(fired, (QStringList{"every@100", "later@130", "every@200", "once@250", "every@300"}));
    EXPECT_EQ(clock.nowMs(), 300);
    EXPECT_FALSE(once->isActive());
    EXPECT_TRUE(every->isActive());

    every.reset();  // destroying a timer stops it
    fired.clear();
    clock.advance(1000);
    EXPECT_TRUE(fired.isEmpty());
    // Single-shot timers that have fired, stopped timers and destroyed timers all leave nothing
    // pending.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ManualClock, SingleShotDiesWithItsContextAndCanStopItsOwnTimer) {
    ManualClock clock;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    clock.singleShot(10, context.get(), [&] { ++runs; });
    clock.singleShot(20, nullptr, [&] { ++runs; });
    // Destroying the context before its shot is due drops that shot. The shot with a null context
    // still fires, so runs ends at 1.
    context.reset();
    clock.advance(30);
    EXPECT_EQ(runs, 1);

    std::unique_ptr<ClockTimer> self;
    // The repeating 5 ms timer destroys itself on its first firing, so 50 ms adds only one run.
    self = clock.start(5, true, [&] {
        ++runs;
        self.reset();  // a callback may destroy its own timer
    });
    clock.advance(50);
    EXPECT_EQ(runs, 2);
}

namespace {
QCoro::Task<void> sleepThenMark(Clock& clock, int ms, bool* done) {
    co_await clock.sleepFor(ms);
    *done = true;
}
}  // namespace

TEST(ManualClock, SleepCompletesOnlyWhenTimeReachesIt) {
    ManualClock clock;
    bool done = false;
    // The coroutine suspends at sleepFor and resumes only when the manual clock reaches 100 ms.
    auto task = sleepThenMark(clock, 100, &done);
    clock.advance(99);
    EXPECT_FALSE(done);
    clock.advance(1);
    EXPECT_TRUE(done);
}

TEST(SystemClock, SleepCompletesOnTheEventLoop) {
    bool done = false;
    // waitFor runs an event loop until the task finishes, because the system clock's sleep
    // completes there.
    QCoro::waitFor(sleepThenMark(Clock::system(), 5, &done));
    EXPECT_TRUE(done);
    EXPECT_GE(Clock::system().nowMs(), 0);
}

// A pacer that starts its next timer from the callback of the last one, dropping that one while
// it fires; under the address sanitizer any touch of the dropped timer shows.
TEST(SystemClock, ATimerMayReplaceItselfFromItsOwnCallback) {
    std::unique_ptr<ClockTimer> timer;
    int fired = 0;
    QEventLoop loop;
    std::function<void()> next = [&] {
        if (++fired == 5) {
            timer.reset();
            loop.quit();
            return;
        }
        // The timer replaced here is the one whose callback is running, so it is destroyed during
        // its own firing.
        timer = Clock::system().start(0, false, next);
    };
    timer = Clock::system().start(0, false, next);
    // Quits after five seconds so that a pacer which stops firing cannot hang the test.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(fired, 5);
    // The fifth firing resets the timer without starting another.
    EXPECT_EQ(timer, nullptr);
}
