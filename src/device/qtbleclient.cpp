// SPDX-License-Identifier: GPL-3.0-or-later

#include "qtbleclient.h"

#include <qcorosignal.h>

#include <QBluetoothAddress>
#include <QPointer>
#include <QUuid>

#include "ble/outcome.h"
#include "ultis/listcambien.h"
#include "util/log.h"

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

QString timeoutText(const QString& operation, const QString& deviceId) {
    return QStringLiteral("Bluetooth operation timed out: ") + operation + QLatin1Char(' ') +
           deviceId;
}

/// Whether a discovered service is one of our sensors' (others are neither detailed nor listed:
/// some refuse to list their characteristics and never answer).
bool isSensorService(const QBluetoothUuid& uuid) {
    return uuidMatchesAny(uuidText(uuid), serviceUuid());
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
    : BleClient(parent), platform_(std::move(platform)), adapterState_(platform_->adapterState()) {
    platform_->watchAdapter([self = QPointer<QtBleClient>(this)] {
        if (self) self->onAdapterChanged();
    });
}

QtBleClient::~QtBleClient() {
    restartTimer_.reset();
    settleTimer_.reset();
    for (const auto& teardown : std::as_const(teardowns_))
        if (teardown->central) QObject::disconnect(teardown->central.get(), nullptr, this, nullptr);
    teardowns_.clear();
    // Platform objects may report while they are torn down; nobody must hear it.
    if (discovery_) {
        QObject::disconnect(discovery_.get(), nullptr, this, nullptr);
        discovery_->stop();
    }
    for (const LinkPtr& link : std::as_const(links_)) {
        link->alive = false;
        link->lossError = kClientGone;
        link->watchdog.reset();
        if (link->central) QObject::disconnect(link->central.get(), nullptr, this, nullptr);
        // Operations still waiting end (they resume on the event loop and find the client gone).
        for (const QPointer<Outcome>& o : std::as_const(link->queue))
            if (o) o->fail(kClientGone);
        for (const QPointer<Outcome>& o : std::as_const(link->waits))
            if (o) o->fail(kClientGone);
    }
}

// ---- One operation at a time per device ----

void QtBleClient::Link::watch(Outcome* outcome) {
    waits.removeIf([](const QPointer<Outcome>& o) { return o.isNull() || o->done(); });
    waits << outcome;
}

void QtBleClient::Link::release() {
    while (!queue.empty()) {
        const QPointer<Outcome> next = queue.front();
        queue.pop_front();
        if (next && !next->done()) {
            next->succeed();  // the turn passes on: still busy
            return;
        }
    }
    busy = false;
}

void QtBleClient::Link::requireAlive() const {
    if (!alive) throw BleError(lossError.isEmpty() ? kLinkLost : lossError);
}

QtBleClient::ErrorSink::ErrorSink(LinkPtr l, Outcome* outcome, QString foreign)
    : link(std::move(l)) {
    link->serviceErrors = [outcome = QPointer<Outcome>(outcome), foreign](const QString& e) {
        if (!outcome || outcome->done() || (!foreign.isEmpty() && e == foreign)) return false;
        outcome->fail(e);
        return true;
    };
}

QtBleClient::ErrorSink::~ErrorSink() { link->serviceErrors = {}; }

QCoro::Task<void> QtBleClient::takeTurn(LinkPtr link) {
    if (!link->busy) {
        link->busy = true;
    } else {
        Outcome turn;
        link->queue.push_back(&turn);
        co_await awaitOutcome(&turn);  // fails with the loss's error when the link goes
    }
    // A handed-over turn is taken one turn of the event loop later: the link may have gone in
    // between, and nothing may be asked of a dead link.
    if (!link->alive) {
        link->release();
        link->requireAlive();
    }
}

QCoro::Task<void> QtBleClient::awaitBounded(Outcome* outcome, int ms, QString operation,
                                            QString deviceId, LinkPtr link) {
    QPointer<QtBleClient> self(this);
    link->watch(outcome);
    const auto timer = platform_->startTimer(ms, [self, outcome, operation, deviceId, link] {
        if (outcome->done()) return;
        const QString text = timeoutText(operation, deviceId);
        outcome->fail(text);
        // The stack serialises requests: a late answer would complete the next one.
        if (self) self->dropLink(deviceId, link, text);
    });
    co_await awaitOutcome(outcome);
    if (!self) throw BleError(kClientGone);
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

void QtBleClient::onDeviceSeen(const QBluetoothDeviceInfo& info) {
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    // A remembered record says nothing of the device being around: listing it would show a
    // sensor that may be switched off or far away.
    if (info.isCached() || (platform_->scanRepeatsReports() && info.rssi() == 0)) return;
    const QString id = deviceIdOf(info);
    known_.insert(id, info);  // a connection is made from this record
    if (!passesFilter(info)) return;
    BleDevice device{id, std::nullopt};
    if (!info.name().isEmpty()) device.name = info.name();
    emit scanResult(device);
}

QCoro::Task<void> QtBleClient::startScan(BleScanFilter filter) {
    if (!adapterAvailable()) {
        emit scanFailed(noAdapterText());
        throw BleError(noAdapterText());
    }
    filter_ = std::move(filter);
    if (!discovery_) {
        discovery_ = platform_->createDiscovery();
        connect(discovery_.get(), &le::Discovery::deviceFound, this, &QtBleClient::onDeviceSeen);
        connect(discovery_.get(), &le::Discovery::deviceUpdated, this, &QtBleClient::onDeviceSeen);
        connect(discovery_.get(), &le::Discovery::failed, this, &QtBleClient::scanFailed);
    }
    scanWanted_ = true;
    if (anyConnecting()) {
        // Resumed once the links are made.
        stopDiscovery();
        scanPaused_ = true;
        restartTimer_.reset();
        co_return;
    }
    scanPaused_ = false;
    if (!discovery_->isActive()) {
        try {
            startDiscovery();
        } catch (const BleError&) {
            scanWanted_ = false;
            throw;
        }
    }
    scheduleRestart();
}

QCoro::Task<void> QtBleClient::stopScan() {
    scanWanted_ = false;
    scanPaused_ = false;
    restartTimer_.reset();
    startWhenSettled_ = false;
    if (discovery_) stopDiscovery();
    co_return;
}

void QtBleClient::stopDiscovery() {
    if (!discovery_->isActive()) return;
    discovery_->stop();
    settleTimer_ = platform_->startTimer(kScanSettleMs, [this] {
        settleTimer_.reset();
        if (std::exchange(startWhenSettled_, false)) startQuietly();
    });
}

void QtBleClient::startDiscovery() {
    if (settleTimer_) {
        startWhenSettled_ = true;
        return;
    }
    // The platform reports some failures (adapter off, no permission) inside start().
    std::optional<QString> immediate;
    const auto watch = connect(discovery_.get(), &le::Discovery::failed, this,
                               [&immediate](const QString& e) { immediate = e; });
    discovery_->start();
    disconnect(watch);
    if (immediate) throw BleError(*immediate);
}

void QtBleClient::startQuietly() {
    if (!scanWanted_ || scanPaused_ || !discovery_ || discovery_->isActive()) return;
    try {
        startDiscovery();
    } catch (const BleError&) {
        // Reported through `scanFailed`.
    }
}

void QtBleClient::restartQuietly() {
    if (!scanWanted_ || scanPaused_ || !discovery_) return;
    // A stack that keeps reporting needs no fresh scan, and each restart of it re-reports its
    // whole memory.
    if (!platform_->scanRepeatsReports()) stopDiscovery();
    startQuietly();
}

void QtBleClient::scheduleRestart() {
    if (platform_->scanRepeatsReports()) return;
    // Some stacks report each device once per scan: a device that comes back, or whose name
    // arrives late, is seen again only by a new scan.
    restartTimer_ = platform_->startTimer(kScanRestartMs, [this] {
        if (!scanWanted_ || scanPaused_) return;
        restartQuietly();
        scheduleRestart();
    });
}

bool QtBleClient::anyConnecting() const {
    for (const LinkPtr& link : links_)
        if (link->alive && !link->connected) return true;
    return false;
}

void QtBleClient::updateScanPause() {
    // Scanning while a link is being made aborts connections on common controllers.
    if (!scanWanted_ || !discovery_) return;
    const bool connecting = anyConnecting();
    if (connecting && !scanPaused_) {
        stopDiscovery();
        scanPaused_ = true;
        restartTimer_.reset();
    } else if (!connecting && scanPaused_) {
        scanPaused_ = false;
        startQuietly();
        scheduleRestart();
    }
}

void QtBleClient::onAdapterChanged() { setAdapterState(platform_->adapterState()); }

void QtBleClient::setAdapterState(AdapterState state) {
    if (state == adapterState_) return;
    adapterState_ = state;
    emit adapterStateChanged(state);
}

QCoro::Task<AdapterState> QtBleClient::checkAdapter() {
    QPointer<QtBleClient> self(this);
    Outcome outcome;
    std::optional<AdapterState> answer;
    platform_->checkAdapter([o = QPointer<Outcome>(&outcome), &answer](AdapterState state) {
        if (!o || o->done()) return;
        answer = state;
        o->succeed();
    });
    const auto bound = platform_->startTimer(kAdapterCheckBoundMs, [o = &outcome] {
        if (!o->done()) o->succeed();
    });
    co_await awaitOutcome(&outcome);
    if (!self) co_return AdapterState::None;
    if (!answer) {
        logLine(QStringLiteral("Bluetooth adapter check: no answer from the system"));
        co_return adapterState_;
    }
    setAdapterState(*answer);
    co_return adapterState_;
}

// ---- Connections ----

void QtBleClient::linkDown(const QString& deviceId, const LinkPtr& link, const QString& error,
                           bool released) {
    if (links_.value(deviceId) != link || !link->alive) return;
    link->alive = false;
    links_.remove(deviceId);
    link->watchdog.reset();
    if (link->central) {
        QObject::disconnect(link->central.get(), nullptr, this, nullptr);
        if (released)
            link->central.release()->deleteLater();  // it may be the sender being handled
        else
            beginTeardown(deviceId, std::move(link->central));
    }
    const QString reported = error.isEmpty() ? link->lastError : error;
    // Whatever waits on this link ends with the loss (queued turns first: they must not start).
    const QString reason = reported.isEmpty() ? kLinkLost : reported;
    link->lossError = reason;
    const auto queue = std::exchange(link->queue, {});
    for (const QPointer<Outcome>& o : queue)
        if (o) o->fail(reason);
    const auto waits = std::exchange(link->waits, {});
    for (const QPointer<Outcome>& o : waits)
        if (o) o->fail(reason);
    emit connectionChanged(
        BleConnectionChange{deviceId, false, reported, link->disconnectRequested});
    // A device out of its link advertises again: a new scan sees it at once.
    if (scanPaused_)
        updateScanPause();
    else
        restartQuietly();
}

void QtBleClient::dropLink(const QString& deviceId, const LinkPtr& link, const QString& error) {
    if (links_.value(deviceId) != link || !link->alive) return;
    le::Central* central = link->central.get();  // kept by the teardown until the stack lets go
    linkDown(deviceId, link, error, false);
    if (central) central->disconnectFromDevice();
}

void QtBleClient::beginTeardown(const QString& deviceId, std::unique_ptr<le::Central> central) {
    if (const auto previous = teardowns_.value(deviceId)) endTeardown(deviceId, previous);
    auto teardown = std::make_shared<Teardown>();
    le::Central* c = central.get();
    teardown->central = std::move(central);
    const std::weak_ptr<Teardown> weak = teardown;
    // Some stacks never confirm the end of a connection they were still making.
    connect(c, &le::Central::disconnected, this, [this, deviceId, weak] {
        if (const auto t = weak.lock()) endTeardown(deviceId, t);
    });
    teardown->bound = platform_->startTimer(kTeardownBoundMs, [this, deviceId, weak] {
        if (const auto t = weak.lock()) endTeardown(deviceId, t);
    });
    teardowns_.insert(deviceId, teardown);
}

void QtBleClient::endTeardown(const QString& deviceId, const std::shared_ptr<Teardown>& teardown) {
    if (teardowns_.value(deviceId) != teardown) return;
    teardowns_.remove(deviceId);
    if (teardown->central) {
        QObject::disconnect(teardown->central.get(), nullptr, this, nullptr);
        teardown->central.release()->deleteLater();  // it may be the sender being handled
    }
    const auto waiters = std::exchange(teardown->waiters, {});
    for (const QPointer<Outcome>& o : waiters)
        if (o) o->succeed();
}

QCoro::Task<void> QtBleClient::connectToDevice(QString deviceId) {
    QPointer<QtBleClient> self(this);
    if (const LinkPtr existing = links_.value(deviceId)) {
        if (!existing->disconnectRequested) {
            if (existing->connected)
                emit connectionChanged(BleConnectionChange{deviceId, true, {}, false});
            co_return;  // a connection is on its way; the watchdog bounds it
        }
        // Its end was asked for and the stack has not confirmed it yet: reported now, so that it
        // comes before the new link's report; the new link waits below for the stack.
        linkDown(deviceId, existing, {}, false);
    }
    const auto info = known_.constFind(deviceId);
    if (info == known_.constEnd())
        throw BleError(QStringLiteral("Thiết bị chưa được tìm thấy khi quét: ") + deviceId);
    const QBluetoothDeviceInfo record = *info;

    // Visible at once as a link being made: the scan pauses, an MTU request waits for it, a
    // disconnection cancels it.
    auto link = std::make_shared<Link>();
    links_.insert(deviceId, link);
    updateScanPause();
    const auto teardown = teardowns_.value(deviceId);
    if (teardown) {
        // A stack still holding the previous link may report the new one as connected at once,
        // and then end it with the old one.
        Outcome released;
        link->watch(&released);
        teardown->waiters << &released;
        try {
            co_await awaitOutcome(&released);
        } catch (const BleError&) {
            // Cancelled meanwhile (its end has been reported), or the client went away.
        }
        if (!self) throw BleError(kClientGone);
        if (!link->alive) co_return;
    }
    startConnecting(deviceId, link, record, teardown != nullptr);
}

void QtBleClient::startConnecting(const QString& deviceId, const LinkPtr& link,
                                  const QBluetoothDeviceInfo& info, bool reportFailure) {
    link->central = platform_->createCentral(info);
    le::Central* central = link->central.get();
    connect(central, &le::Central::connected, this, [this, deviceId, link] {
        if (!link->alive || link->connected) return;
        link->connected = true;
        link->watchdog.reset();
        emit connectionChanged(BleConnectionChange{deviceId, true, {}, false});
        updateScanPause();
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
        const QString error = *link->immediateError;
        if (reportFailure) {
            // Others may have waited for this link while the previous one was ended.
            linkDown(deviceId, link, error);
        } else {
            link->alive = false;
            link->lossError = error;
            links_.remove(deviceId);
            QObject::disconnect(central, nullptr, this, nullptr);
            link->central.release()->deleteLater();
            updateScanPause();
        }
        throw BleError(error);
    }
    // A stack that already holds the device's link reports it inside the call.
    if (link->connected || !link->alive) return;
    // Some stacks end a hung attempt late or never, and report `connected` only once the
    // services are resolved.
    const std::weak_ptr<Link> weak = link;
    link->watchdog = platform_->startTimer(kConnectTimeoutMs, [this, deviceId, weak] {
        const LinkPtr l = weak.lock();
        if (!l || !l->alive || l->connected) return;
        const QString text = QStringLiteral("Connect timed out for ") + deviceId;
        logLine(text);
        dropLink(deviceId, l, text);
    });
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
        dropLink(deviceId, link, {});  // cancels the attempt
    else
        link->central->disconnectFromDevice();  // `disconnected` reports it
    co_return;
}

QCoro::Task<void> QtBleClient::disconnectAll() {
    QPointer<QtBleClient> self(this);
    // The end of the program: no scan is wanted any more, nor restarted by the losses below.
    scanWanted_ = false;
    scanPaused_ = false;
    restartTimer_.reset();
    startWhenSettled_ = false;
    if (discovery_) stopDiscovery();
    const QList<QString> ids = links_.keys();
    for (const QString& id : ids) {
        const LinkPtr link = links_.value(id);
        if (!link) continue;
        link->disconnectRequested = true;
        if (link->connected)
            link->central->disconnectFromDevice();  // `disconnected` reports it
        else
            dropLink(id, link, {});
    }
    if (links_.isEmpty()) co_return;
    // A stack that never confirms must not keep the application from closing.
    Outcome allDown;
    connect(this, &BleClient::connectionChanged, &allDown, [this, &allDown] {
        if (links_.isEmpty()) allDown.succeed();
    });
    const auto bound =
        platform_->startTimer(kDisconnectAllBoundMs, [&allDown] { allDown.succeed(); });
    try {
        co_await awaitOutcome(&allDown);
    } catch (const BleError&) {
        // The client went away meanwhile: nothing left to wait for.
    }
}

QtBleClient::LinkPtr QtBleClient::requireConnected(const QString& deviceId) const {
    const LinkPtr link = links_.value(deviceId);
    if (!link || !link->alive || !link->connected) throw BleError(notConnectedText(deviceId));
    return link;
}

// ---- Discovery ----

QCoro::Task<QList<BleService>> QtBleClient::discoverServices(QString deviceId) {
    QPointer<QtBleClient> self(this);
    const LinkPtr link = requireConnected(deviceId);
    if (link->cache) co_return QList<BleService>(*link->cache);  // a copy: the cache stays
    // The discovery is one operation of the device's queue: a second caller waits for the first
    // and is answered from its result.
    co_await takeTurn(link);
    Turn turn{link};
    if (!self) throw BleError(kClientGone);
    if (link->cache) co_return QList<BleService>(*link->cache);
    try {
        QList<BleService> result = co_await runDiscovery(deviceId, link);
        if (!self) throw BleError(kClientGone);
        link->cache = result;
        co_return result;
    } catch (const BleError& e) {
        // The stack discovers once per connection: only a new connection can try again.
        if (self) self->dropLink(deviceId, link, e.message());
        throw;
    }
}

QCoro::Task<QList<BleService>> QtBleClient::runDiscovery(QString deviceId, LinkPtr link) {
    QPointer<QtBleClient> self(this);
    le::Central* central = link->central.get();
    // One bound for the whole discovery; it fails the step under way.
    Outcome* step = nullptr;
    bool expired = false;
    const QString expiredText = timeoutText(QStringLiteral("discoverServices"), deviceId);
    const auto deadline =
        platform_->startTimer(kDiscoveryTimeoutMs, [&step, &expired, expiredText] {
            expired = true;
            if (step) step->fail(expiredText);
        });
    {
        Outcome outcome;
        step = &outcome;
        link->watch(&outcome);
        connect(central, &le::Central::discoveryFinished, &outcome, &Outcome::succeed);
        connect(central, &le::Central::failed, &outcome, &Outcome::fail);
        central->discoverServices();
        co_await awaitOutcome(&outcome);
        step = nullptr;
        if (!self) throw BleError(kClientGone);
        link->requireAlive();
    }
    QList<BleService> result;
    for (const QBluetoothUuid& uuid : central->services()) {
        if (!isSensorService(uuid)) continue;
        le::Service* service = central->createService(uuid);
        if (!service) continue;
        // Every error of the service goes through here: to the operation it belongs to, or to
        // the console when none waits for it.
        const std::weak_ptr<Link> weak = link;
        connect(service, &le::Service::failed, this, [deviceId, weak](const QString& error) {
            const LinkPtr l = weak.lock();
            if (l && l->serviceErrors && l->serviceErrors(error)) return;
            logLine(QStringLiteral("Bluetooth error with no request waiting for it: ") + error +
                    QLatin1Char(' ') + deviceId);
        });
        if (expired) throw BleError(expiredText);
        Outcome outcome;
        step = &outcome;
        link->watch(&outcome);
        connect(service, &le::Service::detailsDiscovered, &outcome, &Outcome::succeed);
        // Some stacks report a details error on the controller instead.
        connect(central, &le::Central::failed, &outcome, &Outcome::fail);
        {
            ErrorSink sink(link, &outcome);
            service->discoverDetails();
            co_await awaitOutcome(&outcome);
        }
        step = nullptr;
        if (!self) throw BleError(kClientGone);
        link->requireAlive();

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
    // Located before the turn is taken: a discovery is an operation of the queue itself.
    const auto [service, characteristic] =
        co_await locate(deviceId, serviceUuid, characteristicUuid);
    if (!self) throw BleError(kClientGone);
    const LinkPtr link = requireConnected(deviceId);
    co_await takeTurn(link);
    Turn turn{link};
    if (!self) throw BleError(kClientGone);

    // Counted: only the first subscriber and the last one to leave switch the descriptor. The
    // count changes inside the turn, so overlapping calls see each other's outcome.
    const QString key = canonicalUuid(serviceUuid) + QLatin1Char('/') + uuidText(characteristic);
    const int subscribers = link->subscribers.value(key);
    if (on && subscribers > 0) {
        link->subscribers[key] = subscribers + 1;
        co_return;
    }
    if (!on && subscribers > 1) {
        link->subscribers[key] = subscribers - 1;
        co_return;
    }
    // The last subscriber leaves whether or not the device confirms it.
    if (!on) link->subscribers.remove(key);

    Outcome outcome;
    const QBluetoothUuid target = characteristic;
    connect(service, &le::Service::notificationsSet, &outcome,
            [&outcome, target, on](const QBluetoothUuid& c, bool set) {
                if (c == target && set == on) outcome.succeed();
            });
    // A late failure of an earlier write without response is not this request's.
    ErrorSink sink(link, &outcome, le::kCharacteristicWriteError);
    if (!service->setNotifications(characteristic, on))
        throw BleError(QStringLiteral("Đặc tính không hỗ trợ thông báo: ") + characteristicUuid);
    co_await awaitBounded(&outcome, kOperationTimeoutMs,
                          on ? QStringLiteral("subscribe") : QStringLiteral("unsubscribe"),
                          deviceId, link);
    if (on) link->subscribers[key] = 1;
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
    co_await takeTurn(link);
    Turn turn{link};
    if (!self) throw BleError(kClientGone);

    const int properties = service->properties(characteristic);
    const bool withResponse = (properties & le::Write) || !(properties & le::WriteNoResponse);
    if (withResponse) {
        Outcome outcome;
        ErrorSink sink(link, &outcome, le::kDescriptorWriteError);
        const QBluetoothUuid target = characteristic;
        connect(service, &le::Service::written, &outcome,
                [&outcome, target, value](const QBluetoothUuid& c, const QByteArray& v) {
                    if (c == target && v == value) outcome.succeed();
                });
        if (!service->write(characteristic, value, true))
            throw BleError(QStringLiteral("Không tìm thấy đặc tính ") + characteristicUuid);
        co_await awaitBounded(&outcome, kOperationTimeoutMs, QStringLiteral("write"), deviceId,
                              link);
        co_return;
    }
    // Without response: in pieces the stack accepts. A stack may hand a piece to the device in
    // two unordered steps, so the next piece goes only once this one's grace has passed and the
    // device gets the command whole and in order. An error within a grace fails this write; the
    // turn is kept through the last grace so that such an error cannot fail the next operation.
    for (qsizetype at = 0; at == 0 || at < value.size(); at += kUnacknowledgedPiece) {
        Outcome piece;
        link->watch(&piece);
        ErrorSink sink(link, &piece, le::kDescriptorWriteError);
        if (!service->write(characteristic, value.mid(at, kUnacknowledgedPiece), false))
            throw BleError(QStringLiteral("Không tìm thấy đặc tính ") + characteristicUuid);
        const auto grace = platform_->startTimer(kWriteGraceMs, [&piece] { piece.succeed(); });
        co_await awaitOutcome(&piece);
        if (!self) throw BleError(kClientGone);
        link->requireAlive();
    }
}

}  // namespace dolab
