#include "qtbleclient.h"

#include <qcorosignal.h>

#include <QBluetoothAddress>
#include <QPointer>
#include <QUuid>

#include "ble/outcome.h"
#include "ultis/listcambien.h"

namespace dolab {
namespace {

QString uuidText(const QBluetoothUuid& uuid) { return uuid.toString(QUuid::WithoutBraces); }

/// Any spelling of the identifier lists as a platform UUID (short forms expanded).
QBluetoothUuid toUuid(const QString& text) {
    const QString canonical = canonicalUuid(text);
    return canonical.isEmpty() ? QBluetoothUuid() : QBluetoothUuid(QUuid(canonical));
}

const QString kLinkLost = QStringLiteral("Mất kết nối Bluetooth");
const QString kClientGone = clientGoneText();

/// Fails `outcome` when the connection of `central` ends or the object goes away.
void failOnLoss(Outcome& outcome, le::Central* central) {
    QObject::connect(central, &le::Central::disconnected, &outcome,
                     [&outcome] { outcome.fail(kLinkLost); });
    QObject::connect(central, &QObject::destroyed, &outcome,
                     [&outcome] { outcome.fail(kLinkLost); });
}

}  // namespace

QString QtBleClient::noAdapterText() {
    return QStringLiteral("Không tìm thấy bộ điều hợp Bluetooth trên máy tính này");
}

QString QtBleClient::deviceIdOf(const QBluetoothDeviceInfo& info) {
    if (!info.address().isNull()) return info.address().toString();
    return info.deviceUuid().toString(QUuid::WithoutBraces);
}

QtBleClient::QtBleClient(std::unique_ptr<le::Platform> platform, QObject* parent)
    : BleClient(parent), platform_(std::move(platform)) {}

QtBleClient::~QtBleClient() {
    // Platform objects may report while they are torn down; nobody must hear it.
    if (discovery_) {
        QObject::disconnect(discovery_.get(), nullptr, this, nullptr);
        discovery_->stop();
    }
    for (const LinkPtr& link : std::as_const(links_)) {
        link->alive = false;
        if (link->central) QObject::disconnect(link->central.get(), nullptr, this, nullptr);
    }
}

// ---- Scanning ----

bool QtBleClient::passesFilter(const QBluetoothDeviceInfo& info) const {
    if (filter_.services.isEmpty() && filter_.namePrefixes.isEmpty()) return true;
    for (const QBluetoothUuid& s : info.serviceUuids())
        if (uuidMatchesAny(uuidText(s), filter_.services)) return true;
    const QString name = info.name();
    for (const QString& prefix : filter_.namePrefixes)
        if (!name.isEmpty() && name.startsWith(prefix)) return true;
    return false;
}

void QtBleClient::onDeviceFound(const QBluetoothDeviceInfo& info) {
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    const QString id = deviceIdOf(info);
    known_.insert(id, info);  // a connection is made from this record
    if (!passesFilter(info)) return;
    BleDevice device{id, std::nullopt};
    if (!info.name().isEmpty()) device.name = info.name();
    emit scanResult(device);
}

QCoro::Task<void> QtBleClient::startScan(BleScanFilter filter) {
    if (!platform_->adapterAvailable()) {
        emit scanFailed(noAdapterText());
        throw BleError(noAdapterText());
    }
    filter_ = std::move(filter);
    if (!discovery_) {
        discovery_ = platform_->createDiscovery();
        connect(discovery_.get(), &le::Discovery::deviceFound, this, &QtBleClient::onDeviceFound);
        connect(discovery_.get(), &le::Discovery::failed, this, &QtBleClient::scanFailed);
    }
    discovery_->stop();
    // The platform reports some failures (adapter off, no permission) inside start().
    std::optional<QString> immediate;
    const auto watch = connect(discovery_.get(), &le::Discovery::failed, this,
                               [&immediate](const QString& e) { immediate = e; });
    discovery_->start();
    disconnect(watch);
    if (immediate) throw BleError(*immediate);
    co_return;
}

QCoro::Task<void> QtBleClient::stopScan() {
    if (discovery_) discovery_->stop();
    co_return;
}

// ---- Connections ----

void QtBleClient::linkDown(const QString& deviceId, const LinkPtr& link, const QString& error) {
    if (links_.value(deviceId) != link || !link->alive) return;
    link->alive = false;
    links_.remove(deviceId);
    // The central may be the sender of the signal being handled: delete it later.
    if (link->central) {
        QObject::disconnect(link->central.get(), nullptr, this, nullptr);
        link->central.release()->deleteLater();
    }
    emit connectionChanged(BleConnectionChange{
        deviceId, false, error.isEmpty() ? link->lastError : error, link->disconnectRequested});
}

QCoro::Task<void> QtBleClient::connectToDevice(QString deviceId) {
    if (const LinkPtr existing = links_.value(deviceId)) {
        if (existing->connected)
            emit connectionChanged(BleConnectionChange{deviceId, true, {}, false});
        co_return;  // a connection is on its way
    }
    const auto info = known_.constFind(deviceId);
    if (info == known_.constEnd())
        throw BleError(QStringLiteral("Thiết bị chưa được tìm thấy khi quét: ") + deviceId);

    auto link = std::make_shared<Link>();
    link->central = platform_->createCentral(*info);
    le::Central* central = link->central.get();
    links_.insert(deviceId, link);
    connect(central, &le::Central::connected, this, [this, deviceId, link] {
        if (!link->alive || link->connected) return;
        link->connected = true;
        emit connectionChanged(BleConnectionChange{deviceId, true, {}, false});
    });
    connect(central, &le::Central::disconnected, this,
            [this, deviceId, link] { linkDown(deviceId, link, {}); });
    connect(central, &le::Central::failed, this, [this, deviceId, link](const QString& error) {
        if (link->starting)
            link->immediateError = error;
        else if (!link->connected)
            linkDown(deviceId, link, error);
        else
            link->lastError = error;  // the disconnection follows
    });

    link->starting = true;
    central->connectToDevice();
    link->starting = false;
    if (link->immediateError) {
        link->alive = false;
        links_.remove(deviceId);
        QObject::disconnect(central, nullptr, this, nullptr);
        link->central.release()->deleteLater();
        throw BleError(*link->immediateError);
    }
    co_return;
}

QCoro::Task<int> QtBleClient::requestMtu(QString deviceId, int) {
    QPointer<QtBleClient> self(this);
    if (const LinkPtr link = links_.value(deviceId); link && !link->connected) {
        // The link is on its way (the connect watchdog bounds it): the answer comes with it.
        const BleConnectionChange change = co_await nextConnectionChange(this, deviceId);
        if (!self) throw BleError(kClientGone);
        if (!change.connected) throw BleError(changeError(change, notConnectedText(deviceId)));
    }
    // No MTU request for a central on this stack, and some stacks report -1 until an exchange:
    // the current MTU, never below the protocol's minimum, is the answer.
    co_return std::max(23, requireConnected(deviceId)->central->mtu());
}

QCoro::Task<void> QtBleClient::disconnectDevice(QString deviceId) {
    const LinkPtr link = links_.value(deviceId);
    if (!link) {
        emit connectionChanged(BleConnectionChange{deviceId, false, {}, true});
        co_return;
    }
    link->disconnectRequested = true;
    if (!link->connected)
        linkDown(deviceId, link, {});
    else
        link->central->disconnectFromDevice();  // `disconnected` reports it
    co_return;
}

QtBleClient::LinkPtr QtBleClient::requireConnected(const QString& deviceId) const {
    const LinkPtr link = links_.value(deviceId);
    if (!link || !link->alive || !link->connected) throw BleError(notConnectedText(deviceId));
    return link;
}

// ---- Discovery ----

QCoro::Task<QList<BleService>> QtBleClient::discoverServices(QString deviceId) {
    QPointer<QtBleClient> self(this);
    LinkPtr link = requireConnected(deviceId);
    if (link->cache) co_return QList<BleService>(*link->cache);  // a copy: the cache stays
    if (link->discovering) {
        // The stack discovers once per connection: wait for the discovery under way.
        Outcome outcome;
        connect(this, &QtBleClient::discoveryEnded, &outcome,
                [&outcome, deviceId](const QString& id, const QString& error) {
                    if (id != deviceId) return;
                    if (error.isEmpty())
                        outcome.succeed();
                    else
                        outcome.fail(error);
                });
        failOnLoss(outcome, link->central.get());
        co_await awaitOutcome(&outcome);
        if (!self) throw BleError(kClientGone);
        if (!link->alive || !link->cache) throw BleError(kLinkLost);
        co_return QList<BleService>(*link->cache);  // a copy: the cache stays
    }
    link->discovering = true;
    try {
        QList<BleService> result = co_await runDiscovery(deviceId, link);
        if (!self) throw BleError(kClientGone);
        link->discovering = false;
        link->cache = result;
        emit discoveryEnded(deviceId, {});
        co_return QList<BleService>(result);
    } catch (const BleError& e) {
        if (self) {
            link->discovering = false;
            emit discoveryEnded(deviceId, e.message());
        }
        throw;
    }
}

QCoro::Task<QList<BleService>> QtBleClient::runDiscovery(QString deviceId, LinkPtr link) {
    QPointer<QtBleClient> self(this);
    le::Central* central = link->central.get();
    {
        Outcome outcome;
        connect(central, &le::Central::discoveryFinished, &outcome, &Outcome::succeed);
        connect(central, &le::Central::failed, &outcome, &Outcome::fail);
        failOnLoss(outcome, central);
        central->discoverServices();
        co_await awaitOutcome(&outcome);
        if (!self) throw BleError(kClientGone);
        if (!link->alive) throw BleError(kLinkLost);
    }
    QList<BleService> result;
    for (const QBluetoothUuid& uuid : central->services()) {
        le::Service* service = central->createService(uuid);
        if (!service) continue;
        Outcome outcome;
        connect(service, &le::Service::detailsDiscovered, &outcome, &Outcome::succeed);
        connect(service, &le::Service::failed, &outcome, &Outcome::fail);
        failOnLoss(outcome, central);
        service->discoverDetails();
        co_await awaitOutcome(&outcome);
        if (!self) throw BleError(kClientGone);
        if (!link->alive) throw BleError(kLinkLost);

        BleService entry{uuidText(uuid), {}};
        for (const QBluetoothUuid& c : service->characteristics())
            entry.characteristics << uuidText(c);
        result << entry;
        link->services << std::pair{uuid, service};
        connect(service, &le::Service::changed, this,
                [this, deviceId](const QBluetoothUuid& c, const QByteArray& value) {
                    emit characteristicValue(deviceId, uuidText(c), value);
                });
    }
    co_return result;
}

QCoro::Task<std::pair<le::Service*, QBluetoothUuid>> QtBleClient::locate(
    QString deviceId, QString serviceUuid, QString characteristicUuid) {
    QPointer<QtBleClient> self(this);
    LinkPtr link = requireConnected(deviceId);
    if (!link->cache) {
        co_await discoverServices(deviceId);
        if (!self) throw BleError(kClientGone);
        link = requireConnected(deviceId);
    }
    const QBluetoothUuid serviceId = toUuid(serviceUuid);
    const QBluetoothUuid characteristicId = toUuid(characteristicUuid);
    for (const auto& [uuid, service] : link->services) {
        if (serviceId.isNull() || uuid != serviceId) continue;
        if (characteristicId.isNull() || !service->characteristics().contains(characteristicId))
            throw BleError(QStringLiteral("Không tìm thấy đặc tính ") + characteristicUuid);
        co_return std::pair{service, characteristicId};
    }
    throw BleError(QStringLiteral("Không tìm thấy dịch vụ ") + serviceUuid);
}

// ---- Notifications and writes ----

QCoro::Task<void> QtBleClient::setNotifications(QString deviceId, QString serviceUuid,
                                                QString characteristicUuid, bool on) {
    QPointer<QtBleClient> self(this);
    const auto [service, characteristic] =
        co_await locate(deviceId, serviceUuid, characteristicUuid);
    if (!self) throw BleError(kClientGone);
    const LinkPtr link = requireConnected(deviceId);
    Outcome outcome;
    const QBluetoothUuid target = characteristic;
    connect(service, &le::Service::notificationsSet, &outcome,
            [&outcome, target](const QBluetoothUuid& c) {
                if (c == target) outcome.succeed();
            });
    connect(service, &le::Service::failed, &outcome, &Outcome::fail);
    failOnLoss(outcome, link->central.get());
    if (!service->setNotifications(characteristic, on))
        throw BleError(QStringLiteral("Đặc tính không hỗ trợ thông báo: ") + characteristicUuid);
    co_await awaitOutcome(&outcome);
    if (!self) throw BleError(kClientGone);
}

QCoro::Task<void> QtBleClient::subscribe(QString deviceId, QString serviceUuid,
                                         QString characteristicUuid) {
    co_await setNotifications(deviceId, serviceUuid, characteristicUuid, true);
}

QCoro::Task<void> QtBleClient::unsubscribe(QString deviceId, QString serviceUuid,
                                           QString characteristicUuid) {
    co_await setNotifications(deviceId, serviceUuid, characteristicUuid, false);
}

QCoro::Task<void> QtBleClient::write(QString deviceId, QString serviceUuid,
                                     QString characteristicUuid, QByteArray value) {
    QPointer<QtBleClient> self(this);
    const auto [service, characteristic] =
        co_await locate(deviceId, serviceUuid, characteristicUuid);
    if (!self) throw BleError(kClientGone);
    const LinkPtr link = requireConnected(deviceId);
    Outcome outcome;
    const QBluetoothUuid target = characteristic;
    connect(service, &le::Service::written, &outcome, [&outcome, target](const QBluetoothUuid& c) {
        if (c == target) outcome.succeed();
    });
    connect(service, &le::Service::failed, &outcome, &Outcome::fail);
    failOnLoss(outcome, link->central.get());
    if (!service->write(characteristic, value))
        throw BleError(QStringLiteral("Không tìm thấy đặc tính ") + characteristicUuid);
    co_await awaitOutcome(&outcome);
    if (!self) throw BleError(kClientGone);
}

}  // namespace dolab

#include "qtbleclient.moc"
