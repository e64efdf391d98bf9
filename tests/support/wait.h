// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Blocking wait for a QCoro task in tests. QCoro's own waitFor never returns when the task throws
// (the exception stays inside its helper coroutine), so this one carries the exception out.

#include <qcorotask.h>

#include <QEventLoop>
#include <exception>
#include <optional>

namespace dolab::test {
namespace detail {

template <typename T>
struct WaitState {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
};
template <>
struct WaitState<void> {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, WaitState<T>* state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

}  // namespace detail

template <typename T>
T waitFor(QCoro::Task<T> task) {
    detail::WaitState<T> state;
    auto driver = detail::drive<T>(std::move(task), &state);
    if (!state.done) state.loop.exec();
    if (state.error) std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>) return std::move(*state.value);
}

}  // namespace dolab::test
