// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace dolab {

class BleClient;

/// The link work on each device that a run needs: finding its data characteristics, holding at
/// most one client subscription per characteristic and giving back exactly the one it holds (the
/// client counts subscribers, and a lesson may listen to the same board), and routing each
/// device's notifications to one handler. A link that ends takes its subscriptions and its
/// handler with it: a device lost or removed mid-run is in no stop's list, and a handler kept for
/// it would decode whatever a later link of the same device sends. Counts the calls to the
/// devices that are still waiting. Everything runs on the UI thread.
class DeviceLinks : public QObject {
    Q_OBJECT
public:
    explicit DeviceLinks(BleClient& client, QObject* parent = nullptr);
    ~DeviceLinks() override;

    /// One data characteristic of a device, within its service.
    struct DataPoint {
        QString service;
        QString characteristic;
    };
    /// The device's data characteristics, in the order its services list them; throws what
    /// service discovery throws.
    QCoro::Task<QList<DataPoint>> dataPoints(QString deviceId);
    // The coroutines take QStrings, not a `DataPoint`: GCC 12 destroys a struct argument built in
    // a co_await expression twice.

    /// Subscribes to the characteristic unless a subscription is already held; throws what the
    /// client throws (nothing is held then).
    QCoro::Task<void> hold(QString deviceId, QString service, QString characteristic);
    /// Gives back the subscription held on the characteristic, if any; throws what the client
    /// throws (the subscription counts as given back all the same).
    QCoro::Task<void> release(QString deviceId, QString service, QString characteristic);

    /// Routes the device's notifications on `characteristic` to `handler`, until `stopListening`
    /// or the link ends.
    void listen(const QString& deviceId, const QString& characteristic,
                std::function<void(const QByteArray&)> handler);
    void stopListening(const QString& deviceId);
    bool isListening(const QString& deviceId) const { return handlers_.contains(deviceId); }

    /// Counts a call to the devices for as long as it lives (a coroutine's frame); safe when the
    /// links go first.
    class Call {
    public:
        explicit Call(DeviceLinks& links) : links_(&links) { ++links.pendingCalls_; }
        ~Call() {
            if (links_) --links_->pendingCalls_;
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        QPointer<DeviceLinks> links_;
    };

    /// Devices whose notifications reach a handler.
    int handlerCount() const { return int(handlers_.size()); }
    /// Client subscriptions taken and not yet given back.
    int heldSubscriptionCount() const { return int(held_.size()); }
    /// Calls to the devices still waiting on the client.
    int pendingCalls() const { return pendingCalls_; }

private:
    struct Handler {
        QString characteristic;
        std::function<void(const QByteArray&)> fn;
    };
    static QString heldKey(const QString& deviceId, const QString& characteristic);
    void onValue(const QString& deviceId, const QString& characteristic, const QByteArray& value);

    BleClient& client_;
    // Shared, so that a handler that stops its own listening finishes its call first.
    QHash<QString, std::shared_ptr<const Handler>> handlers_;
    // The client subscriptions held, as "device id\ncharacteristic".
    QSet<QString> held_;
    int pendingCalls_ = 0;
};

}  // namespace dolab
