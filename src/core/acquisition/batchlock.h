// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

namespace dolab {

/// Marks the critical section around the pending-sample map: a decoder's appends for one payload,
/// and the batch timer's read-and-empty. Everything runs on the UI thread, so the lock never
/// waits; it exists to make the section explicit and to catch a section that is entered again
/// from inside itself (a listener or decoder calling back into run control), which would
/// otherwise post or drop samples halfway through an append. Hold a `Guard` only in plain
/// (non-coroutine) code, so that it can never be held across a suspension point.
class BatchLock {
public:
    class Guard {
    public:
        explicit Guard(BatchLock& lock) : lock_(lock) {
            if (lock_.held_) qFatal("batchLock entered while already held");
            lock_.held_ = true;
        }
        ~Guard() { lock_.held_ = false; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        BatchLock& lock_;
    };

    bool held() const { return held_; }

private:
    bool held_ = false;
};

}  // namespace dolab
