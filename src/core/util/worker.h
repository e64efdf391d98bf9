// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorofuture.h>
#include <qcorotask.h>

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace dolab {

namespace detail {

/// Completes with the result of `future`, rethrowing the exception stored in it.
template <typename Result>
QCoro::Task<Result> resultOf(QFuture<Result> future) {
    if constexpr (std::is_void_v<Result>) {
        co_await future;
        future.waitForFinished();  // rethrows what the work threw
    } else {
        co_return co_await future;
    }
}

}  // namespace detail

/// Runs `work` on a thread of the global pool and completes, on the awaiting thread, with its
/// result, so that long file work never freezes the window. `work` must own everything it
/// touches (take it by value). An exception thrown by `work` is rethrown to the awaiting side.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work) {
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return detail::resultOf(std::move(future));
}

/// What a job of `BlockingJobs` that was left behind completes with on the awaiting side.
class WorkAbandoned : public std::runtime_error {
public:
    WorkAbandoned() : std::runtime_error("left behind at shutdown") {}
};

/// Work that may block for as long as the system pleases (opening a device whose driver waits
/// for a radio link). `onWorker` is not for it: the global pool is waited for without limit when
/// the application object goes, so one stuck job would hold the process. Here each job runs on a
/// thread of its own, and `shutDown` stops waiting after a bounded time: the jobs still running
/// are left behind on their threads. A left-behind job touches only what its work owns and the
/// bookkeeping it shares with this object; it reports nothing back, so nothing of the
/// application is ever touched from it after `shutDown` returns.
class BlockingJobs {
public:
    BlockingJobs() = default;
    /// Leaves behind whatever still runs, without waiting.
    ~BlockingJobs() { shutDown(0); }
    BlockingJobs(const BlockingJobs&) = delete;
    BlockingJobs& operator=(const BlockingJobs&) = delete;

    /// Runs `work` on a new thread and completes, on the awaiting thread, with its result or
    /// rethrows its exception. `work` must own everything it touches (take it by value). After
    /// `shutDown` nothing starts: the task fails with `WorkAbandoned`, as do the waiters of the
    /// jobs left behind.
    template <typename Work>
    QCoro::Task<std::invoke_result_t<Work>> run(Work work) {
        return detail::resultOf(start(std::move(work)));
    }

    /// The jobs started whose threads have not ended yet.
    int running() const {
        std::lock_guard lock(state_->mutex);
        return state_->running;
    }

    /// Waits at most `ms` for the running jobs to end, then leaves the others behind and accepts
    /// no more. Returns true when none was left behind.
    bool shutDown(int ms) {
        std::vector<std::function<void()>> waiters;
        bool idle = false;
        {
            std::unique_lock lock(state_->mutex);
            idle = state_->ended.wait_for(lock, std::chrono::milliseconds(ms),
                                          [this] { return state_->running == 0; });
            state_->abandoned = true;
            for (auto& entry : state_->undelivered) waiters.push_back(std::move(entry.second));
            state_->undelivered.clear();
        }
        // Here, not on the jobs' threads: failing a waiter touches the application's side.
        for (const auto& fail : waiters) fail();
        return idle;
    }

private:
    // Shared with every job's thread, so that it outlives this object for as long as one runs.
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
        bool abandoned = false;
        std::uint64_t nextId = 0;
        // For each job not yet delivered, how to fail its waiter if the job is left behind. These
        // hold the only strong references to the jobs' promises.
        std::map<std::uint64_t, std::function<void()>> undelivered;
    };

    template <typename Work>
    QFuture<std::invoke_result_t<Work>> start(Work work) {
        using Result = std::invoke_result_t<Work>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        auto fail = [promise] {
            promise->setException(std::make_exception_ptr(WorkAbandoned()));
            promise->finish();
        };
        std::uint64_t id = 0;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->abandoned) {
                fail();
                return future;
            }
            id = state_->nextId++;
            state_->undelivered.emplace(id, std::move(fail));
            ++state_->running;
        }
        std::weak_ptr<QPromise<Result>> weak = promise;
        promise.reset();
        try {
            std::thread(&BlockingJobs::runJob<Result, Work>, state_, std::move(weak), id,
                        std::move(work))
                .detach();
        } catch (...) {
            // No thread: the job never ran, and its waiter is never awaited.
            std::lock_guard lock(state_->mutex);
            --state_->running;
            state_->undelivered.erase(id);
            throw;
        }
        return future;
    }

    template <typename Result, typename Work>
    static void runJob(std::shared_ptr<State> state, std::weak_ptr<QPromise<Result>> weak,
                       std::uint64_t id, Work work) {
        // The outcome stays here until it can be delivered: a job left behind never touches its
        // waiter's promise.
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<Result>, int, Result>> value;
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                value.emplace(0);
            } else {
                value.emplace(work());
            }
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(state->mutex);
        if (!state->abandoned) {
            if (const std::shared_ptr<QPromise<Result>> promise = weak.lock()) {
                if (error) {
                    promise->setException(error);
                } else if constexpr (!std::is_void_v<Result>) {
                    promise->addResult(std::move(*value));
                }
                promise->finish();
            }
            state->undelivered.erase(id);
        }
        --state->running;
        state->ended.notify_all();
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace dolab
