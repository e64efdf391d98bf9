// SPDX-License-Identifier: GPL-3.0-or-later

#include "ble/outcome.h"

#include <qcorosignal.h>

#include "ble/bleclient.h"

namespace dolab {

QCoro::Task<void> awaitOutcome(Outcome* outcome) {
    // An outcome already settled emits nothing more, so waiting on `settled` would never end.
    if (!outcome->done_) co_await qCoro(outcome, &Outcome::settled);
    if (outcome->error_) throw BleError(*outcome->error_);
}

QCoro::Task<BleConnectionChange> nextConnectionChange(BleClient* client, QString deviceId) {
    Outcome outcome;
    BleConnectionChange change;
    // The receiver is the local `outcome`, so these lambdas, which capture its frame by reference,
    // are disconnected when the coroutine ends.
    QObject::connect(client, &BleClient::connectionChanged, &outcome,
                     [&outcome, &change, deviceId](const BleConnectionChange& c) {
                         // Changes of other devices, and any change after the first, are ignored.
                         if (c.deviceId != deviceId || outcome.done()) return;
                         change = c;
                         outcome.succeed();
                     });
    QObject::connect(client, &QObject::destroyed, &outcome,
                     [&outcome] { outcome.fail(clientGoneText()); });
    co_await awaitOutcome(&outcome);
    co_return change;
}

}  // namespace dolab
