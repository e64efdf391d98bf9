// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QElapsedTimer>
#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dolab {

/// A timer started on a `Clock`. Once stopped or destroyed its callback never runs again.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

/// Where screens and tasks get their timers and waits, so that tests set time instead of waiting
/// for it: the application uses the system clock (Qt timers), tests a `ManualClock` that moves
/// only when told. Everything runs on the UI thread.
class Clock {
public:
    virtual ~Clock() = default;

    /// Milliseconds since a fixed moment of this clock.
    virtual qint64 nowMs() const = 0;
    /// Runs `fn` after `ms` milliseconds, once or (when `periodic`) every `ms` milliseconds, until
    /// the returned timer is stopped or destroyed.
    virtual std::unique_ptr<ClockTimer> start(int ms, bool periodic, std::function<void()> fn) = 0;

    /// Runs `fn` once after `ms` milliseconds unless `context` is destroyed first. Nothing needs
    /// keeping: the timer lives with the context (or, without one, until it has fired).
    void singleShot(int ms, QObject* context, std::function<void()> fn);
    /// Completes `ms` milliseconds from now.
    virtual QCoro::Task<void> sleepFor(int ms);

    /// The application's clock, on Qt timers.
    static Clock& system();
};

/// The clock of the running application: `QTimer` and a monotonic elapsed timer.
class SystemClock : public Clock {
public:
    SystemClock();
    qint64 nowMs() const override;
    std::unique_ptr<ClockTimer> start(int ms, bool periodic, std::function<void()> fn) override;
    QCoro::Task<void> sleepFor(int ms) override;

private:
    QElapsedTimer elapsed_;
};

/// A clock that moves only when told: time stands still until `advance`, which fires every timer
/// that falls due on the way, in order of due time (then of starting), each at its own moment.
/// Tests drive it by hand; a dry run of a block program drives it at a pace of its own.
class ManualClock : public Clock {
public:
    qint64 nowMs() const override { return nowMs_; }
    std::unique_ptr<ClockTimer> start(int ms, bool periodic, std::function<void()> fn) override;

    void advance(qint64 ms);
    /// Timers still waiting to fire.
    int pendingTimers() const;
    /// When the earliest waiting timer falls due; none when no timer waits.
    std::optional<qint64> nextDueMs() const;

private:
    struct Entry {
        qint64 due = 0;
        qint64 period = 0;  // 0: once
        quint64 order = 0;
        bool active = true;
        std::function<void()> fn;
    };
    class Timer;

    qint64 nowMs_ = 0;
    quint64 nextOrder_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

/// A periodic timer that runs only while its owner has something due, so that an idle
/// application arms no periodic timer at all. The owner says whether anything is due each time
/// that may have changed (after scheduling work and after each tick); the timer is armed when
/// work becomes due and stops once none is. Safe to update from inside its own tick.
class DueTimer {
public:
    DueTimer(Clock& clock, int periodMs, std::function<void()> tick)
        : clock_(clock), periodMs_(periodMs), tick_(std::move(tick)) {}

    /// Arms or stops the timer; true when this call armed it after a rest (the owner may then
    /// start counting time afresh instead of catching up on the rest).
    bool setDue(bool due) {
        if (!due) {
            timer_.reset();
            return false;
        }
        if (timer_) return false;
        timer_ = clock_.start(periodMs_, true, tick_);
        return true;
    }
    bool isArmed() const { return timer_ != nullptr; }
    Clock& clock() const { return clock_; }

private:
    Clock& clock_;
    int periodMs_;
    std::function<void()> tick_;
    std::unique_ptr<ClockTimer> timer_;
};

}  // namespace dolab
