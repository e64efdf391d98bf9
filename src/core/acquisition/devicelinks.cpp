// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/devicelinks.h"

#include "ble/bleclient.h"
#include "ultis/listcambien.h"

namespace dolab {

// Tracks the client subscriptions and the notification handler of each device, using the client's
// connection and value signals. hold and release key held_ by "device id\ncanonical
// characteristic", so repeated holds subscribe once. listen keeps one handler per device, and a
// later call replaces it. When a device disconnects, the lambda here forgets that device's held
// keys and its handler. Each coroutine keeps a Call alive for its whole frame, so pendingCalls
// includes it until it finishes.
DeviceLinks::DeviceLinks(BleClient& client, QObject* parent) : QObject(parent), client_(client) {
    connect(&client_, &BleClient::connectionChanged, this, [this](const BleConnectionChange& c) {
        if (c.connected) return;
        // The trailing newline stops a device id from matching another id that merely begins with
        // it.
        const QString prefix = c.deviceId + QLatin1Char('\n');
        held_.removeIf([&prefix](const QString& k) { return k.startsWith(prefix); });
        stopListening(c.deviceId);
    });
    connect(&client_, &BleClient::characteristicValue, this, &DeviceLinks::onValue);
}

DeviceLinks::~DeviceLinks() = default;

QString DeviceLinks::heldKey(const QString& deviceId, const QString& characteristic) {
    return deviceId + QLatin1Char('\n') + canonicalUuid(characteristic);
}

QCoro::Task<QList<DeviceLinks::DataPoint>> DeviceLinks::dataPoints(QString deviceId) {
    const Call call(*this);
    const QList<BleService> services = co_await client_.discoverServices(deviceId);
    QList<DataPoint> out;
    for (const BleService& service : services) {
        if (!uuidMatchesAny(service.uuid, serviceUuid())) continue;
        for (const QString& ch : service.characteristics)
            if (uuidMatchesAny(ch, characteristicUuid())) out.append({service.uuid, ch});
    }
    co_return out;
}

QCoro::Task<void> DeviceLinks::hold(QString deviceId, QString service, QString characteristic) {
    const Call call(*this);
    const QString key = heldKey(deviceId, characteristic);
    if (held_.contains(key)) co_return;
    // The links may be destroyed while the subscription is awaited; if so, nothing is recorded.
    QPointer<DeviceLinks> self(this);
    co_await client_.subscribe(deviceId, service, characteristic);
    if (self) held_.insert(key);
}

QCoro::Task<void> DeviceLinks::release(QString deviceId, QString service, QString characteristic) {
    const Call call(*this);
    if (held_.remove(heldKey(deviceId, characteristic)))
        co_await client_.unsubscribe(deviceId, service, characteristic);
}

void DeviceLinks::listen(const QString& deviceId, const QString& characteristic,
                         std::function<void(const QByteArray&)> handler) {
    handlers_.insert(deviceId,
                     std::make_shared<const Handler>(Handler{characteristic, std::move(handler)}));
}

void DeviceLinks::stopListening(const QString& deviceId) { handlers_.remove(deviceId); }

void DeviceLinks::onValue(const QString& deviceId, const QString& characteristic,
                          const QByteArray& value) {
    const auto it = handlers_.constFind(deviceId);
    if (it == handlers_.constEnd()) return;
    // The copy keeps the handler alive even if fn calls stopListening or listen for this same
    // device.
    const std::shared_ptr<const Handler> h = *it;
    // uuidMatches is called only when the strings differ.
    if (characteristic != h->characteristic && !uuidMatches(characteristic, h->characteristic))
        return;
    h->fn(value);
}

}  // namespace dolab
