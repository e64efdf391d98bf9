// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLockFile>
#include <QString>

namespace dolab {

/// Lets one DoLab run at a time: a lock file beside the store, held for as long as the program
/// runs. A lock left by a program that died is taken over.
class InstanceLock {
public:
    explicit InstanceLock(const QString& path) : lock_(path) { lock_.setStaleLockTime(0); }

    /// `dolab.lock` beside the key–value store's file.
    static QString defaultPath();

    /// Takes the lock; false while another DoLab holds it.
    bool tryLock() { return lock_.tryLock(0); }

private:
    QLockFile lock_;
};

}  // namespace dolab
