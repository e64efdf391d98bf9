// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QObject>
#include <QString>
#include <optional>

#include "ble/bletypes.h"

namespace dolab {

class BleClient;

/// The end of one awaited operation: whichever report comes first settles it, later ones are
/// ignored. Connect its triggers before starting the operation: a platform may report inside the
/// call that starts it. Lives in the awaiting coroutine's frame, so its connections end with it.
class Outcome : public QObject {
    Q_OBJECT
public:
    void succeed() { settle({}); }
    void fail(const QString& error) { settle(error); }
    bool done() const { return done_; }

signals:
    void settled();

private:
    friend QCoro::Task<void> awaitOutcome(Outcome* outcome);
    void settle(std::optional<QString> e) {
        if (done_) return;
        done_ = true;
        error_ = std::move(e);
        emit settled();
    }
    bool done_ = false;
    std::optional<QString> error_;
};

/// Completes when `outcome` is settled; throws `BleError` with its error text when it failed.
QCoro::Task<void> awaitOutcome(Outcome* outcome);

/// The next connection change that `client` reports for `deviceId`. Throws `BleError` when the
/// client goes away first.
QCoro::Task<BleConnectionChange> nextConnectionChange(BleClient* client, QString deviceId);

/// The error a connection change carries, or `fallback` when it carries none.
inline QString changeError(const BleConnectionChange& change, const QString& fallback) {
    return change.error.isEmpty() ? fallback : change.error;
}

}  // namespace dolab
