// SPDX-License-Identifier: GPL-3.0-or-later

#include "util/clock.h"

#include <qcorotimer.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <coroutine>

namespace dolab {
namespace {

// Keeps a single-shot timer alive as long as its context (or until it has fired).
class TimerHolder : public QObject {
public:
    using QObject::QObject;
    std::unique_ptr<ClockTimer> timer;
};

class QtClockTimer : public ClockTimer {
public:
    QtClockTimer(int ms, bool periodic, std::function<void()> fn)
        : timer_(new QTimer), firing_(std::make_shared<bool>(false)) {
        timer_->setSingleShot(!periodic);
        timer_->setTimerType(Qt::PreciseTimer);
        // The callback may destroy this object, so the slot keeps what it needs itself.
        QObject::connect(timer_, &QTimer::timeout, [firing = firing_, fn = std::move(fn)] {
            const std::shared_ptr<bool> flag = firing;
            const std::function<void()> call = fn;
            *flag = true;
            call();
            *flag = false;
        });
        timer_->start(std::max(ms, 0));
    }
    ~QtClockTimer() override {
        timer_->stop();
        // Destroyed by its own callback: the QTimer is still emitting, so it goes later.
        if (*firing_) {
            QObject::disconnect(timer_, nullptr, nullptr, nullptr);
            timer_->deleteLater();
        } else {
            delete timer_;
        }
    }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }

private:
    QTimer* timer_;
    std::shared_ptr<bool> firing_;
};

// Suspends the awaiting coroutine until a timer of the clock fires, and resumes it right there
// (not on a later pass of the event loop), so a manual clock's advance completes the sleep.
class SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, int ms) : clock_(clock), ms_(ms) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        timer_ = clock_.start(ms_, false, [h] { h.resume(); });
    }
    void await_resume() noexcept {}

private:
    Clock& clock_;
    int ms_;
    std::unique_ptr<ClockTimer> timer_;
};

}  // namespace

void Clock::singleShot(int ms, QObject* context, std::function<void()> fn) {
    auto* holder = new TimerHolder(context);
    QPointer<TimerHolder> guard(holder);
    holder->timer = start(ms, false, [guard, fn = std::move(fn)] {
        if (!guard) return;
        guard->deleteLater();
        fn();
    });
}

QCoro::Task<void> Clock::sleepFor(int ms) { co_await SleepAwaiter(*this, ms); }

QCoro::Task<void> SystemClock::sleepFor(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(std::max(ms, 0)));
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

SystemClock::SystemClock() { elapsed_.start(); }

qint64 SystemClock::nowMs() const { return elapsed_.elapsed(); }

std::unique_ptr<ClockTimer> SystemClock::start(int ms, bool periodic, std::function<void()> fn) {
    return std::make_unique<QtClockTimer>(ms, periodic, std::move(fn));
}

class ManualClock::Timer : public ClockTimer {
public:
    explicit Timer(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Timer() override { entry_->active = false; }
    void stop() override { entry_->active = false; }
    bool isActive() const override { return entry_->active; }

private:
    std::shared_ptr<Entry> entry_;
};

std::unique_ptr<ClockTimer> ManualClock::start(int ms, bool periodic, std::function<void()> fn) {
    auto entry = std::make_shared<Entry>();
    const qint64 interval = std::max(ms, 0);
    entry->due = nowMs_ + interval;
    // A periodic timer of 0 ms would never let time move on: it fires once per millisecond.
    entry->period = periodic ? std::max<qint64>(interval, 1) : 0;
    entry->order = nextOrder_++;
    entry->fn = std::move(fn);
    entries_.push_back(entry);
    return std::make_unique<Timer>(std::move(entry));
}

void ManualClock::advance(qint64 ms) {
    const qint64 target = nowMs_ + std::max<qint64>(ms, 0);
    for (;;) {
        std::erase_if(entries_, [](const auto& e) { return !e->active; });
        // Timers started by a callback join in; the earliest due (then the oldest) goes first.
        const auto next =
            std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->order < b->order;
            });
        if (next == entries_.end() || (*next)->due > target) break;
        const std::shared_ptr<Entry> entry = *next;
        nowMs_ = entry->due;
        if (entry->period > 0) {
            entry->due += entry->period;
        } else {
            entry->active = false;
        }
        const std::function<void()> fn = entry->fn;
        fn();
    }
    nowMs_ = target;
}

int ManualClock::pendingTimers() const {
    return int(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->active; }));
}

std::optional<qint64> ManualClock::nextDueMs() const {
    std::optional<qint64> due;
    for (const auto& e : entries_) {
        if (e->active && (!due || e->due < *due)) due = e->due;
    }
    return due;
}

}  // namespace dolab
