// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorofuture.h>
#include <qcorotask.h>

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace dolab {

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
    if constexpr (std::is_void_v<Result>) {
        co_await future;
        future.waitForFinished();  // rethrows what `work` threw
    } else {
        co_return co_await future;
    }
}

}  // namespace dolab
