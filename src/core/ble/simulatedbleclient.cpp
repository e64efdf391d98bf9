// SPDX-License-Identifier: GPL-3.0-or-later

#include "ble/simulatedbleclient.h"

#include <QMetaMethod>
#include <QPointer>
#include <algorithm>

#include "ble/outcome.h"
#include "ble/sim/simcatalog.h"
#include "ultis/listcambien.h"

namespace dolab {
namespace {

// Latencies of the real-time clock: enough for the spinner and the scan list to be seen.
constexpr double kConnectDelayMs = 400;
// Scan results come 150 ms, 210 ms, 270 ms, … after startScan, one device every 60 ms.
constexpr double kFirstScanResultMs = 150;
constexpr double kScanResultSpacingMs = 60;
// Delay before a device whose link ended appears again in a running scan.
constexpr double kReadvertiseMs = 1000;
// Period in milliseconds of the ticker that drives onTick.
constexpr int kTickMs = 10;

// What the platform reports when an operation of this kind fails on the device.
QString platformFaultText(const QString& operation, const QString& deviceId) {
    // Write and descriptor failures get the platform's fixed names; any other operation gets a
    // timeout text naming the operation and the device.
    if (operation == QLatin1String("write")) return QStringLiteral("CharacteristicWriteError");
    if (operation == QLatin1String("subscribe") || operation == QLatin1String("unsubscribe"))
        return QStringLiteral("DescriptorWriteError");
    const QString name =
        operation == QLatin1String("discover") ? QStringLiteral("discoverServices") : operation;
    return QStringLiteral("Bluetooth operation timed out: ") + name + QLatin1Char(' ') + deviceId;
}

}  // namespace

SimulatedBleClient::SimulatedBleClient(Clock clock, QObject* parent, dolab::Clock& time)
    : BleClient(parent),
      clock_(clock),
      devices_(sim::makeSimulatedDevices()),
      time_(time),
      ticker_(time, kTickMs, [this] { onTick(); }) {
    // Each sink captures the device id, so deliver can apply that device's connection,
    // subscription and loss rules.
    for (auto& d : devices_) {
        const QString id = d->id();
        d->setSink([this, id](const QByteArray& payload) { deliver(id, payload); });
    }
}

SimulatedBleClient::~SimulatedBleClient() {
    // Stops the ticks and detaches the sinks, so no device calls into the client while it is torn
    // down.
    ticker_.setDue(false);
    for (auto& d : devices_) d->setSink({});
}

void SimulatedBleClient::onTick() {
    // Simulated time follows the wall clock minus the offset set when the ticker last became due.
    const double wallMs = double(time_.nowMs()) - wallOffsetMs_;
    // If the wall clock has not passed simulated time, nothing advances and only the ticker is
    // refreshed.
    if (wallMs > nowMs_)
        advance(wallMs - nowMs_);
    else
        updateTicker();
}

void SimulatedBleClient::updateTicker() {
    // With the manual clock the ticker is left alone; time moves only through explicit advance
    // calls.
    if (clock_ != Clock::RealTime) return;
    bool due = !events_.empty();
    // The loop stops at the first device that still has a stream running or answers queued.
    for (auto it = devices_.begin(); !due && it != devices_.end(); ++it) due = (*it)->hasPending();
    // After a rest simulated time goes on from where it stood: the rest is not replayed.
    if (ticker_.setDue(due)) wallOffsetMs_ = double(time_.nowMs()) - nowMs_;
}

void SimulatedBleClient::advance(double ms) {
    // Negative steps count as zero, so simulated time never goes back.
    const double target = nowMs_ + std::max(0.0, ms);
    while (!events_.empty() && events_.begin()->first <= target) {
        // The event is taken out before it runs, so its action may schedule new events; any of
        // those due by target run in this same loop.
        auto node = events_.extract(events_.begin());
        // Devices catch up to the event time first, so payloads due before an event reach the
        // application before the event's effect.
        for (auto& d : devices_) d->advanceTo(node.key());
        // nowMs_ holds the event time while its action runs, so events the action schedules count
        // their delay from there.
        nowMs_ = std::max(nowMs_, node.key());
        node.mapped()();
    }
    nowMs_ = target;
    // After the last event, every device catches up to the target.
    for (auto& d : devices_) d->advanceTo(target);
    updateTicker();
}

void SimulatedBleClient::after(double delayMs, std::function<void()> action) {
    // With the manual clock, or with no delay, the action runs inside the call, so in manual mode
    // startScan reports every device before it returns.
    if (clock_ == Clock::Manual || delayMs <= 0) {
        action();
        return;
    }
    // The action is queued at the current simulated time plus the delay, and updateTicker then
    // lets the real-time ticker pick it up.
    events_.emplace(nowMs_ + delayMs, std::move(action));
    updateTicker();
}

void SimulatedBleClient::addDevice(std::unique_ptr<sim::SimDevice> device) {
    // Ids must be unique, because device() returns the first device whose id matches.
    Q_ASSERT(!this->device(device->id()));
    const QString id = device->id();
    // Gets the same kind of sink the constructor gives to the catalog devices.
    device->setSink([this, id](const QByteArray& payload) { deliver(id, payload); });
    devices_.push_back(std::move(device));
    updateTicker();
}

QList<sim::SimDevice*> SimulatedBleClient::devices() const {
    QList<sim::SimDevice*> out;
    for (const auto& d : devices_) out << d.get();
    return out;
}

sim::SimDevice* SimulatedBleClient::device(const QString& deviceId) const {
    for (const auto& d : devices_)
        if (d->id() == deviceId) return d.get();
    return nullptr;
}

sim::SimDevice* SimulatedBleClient::deviceNamed(const QString& name) const {
    for (const auto& d : devices_)
        if (d->name() == name) return d.get();
    return nullptr;
}

void SimulatedBleClient::failOperation(const QString& operation, const QString& error) {
    // The failure stays until changed. The key is either a bare operation name, which fails it on
    // every device, or "operation:deviceId", which check looks up first; connectToDevice reads
    // "connectOutcome" itself.
    failures_[operation] = error;
}

void SimulatedBleClient::failNext(const QString& operation, const QString& deviceId, int count,
                                  const QString& error) {
    const QString key = operation + QLatin1Char(':') + deviceId;
    // A count of zero or less clears the counted failure for that operation and device.
    if (count <= 0) {
        counted_.remove(key);
        return;
    }
    counted_[key] =
        CountedFailure{count, error.isEmpty() ? platformFaultText(operation, deviceId) : error};
}

int SimulatedBleClient::failuresLeft(const QString& operation, const QString& deviceId) const {
    return counted_.value(operation + QLatin1Char(':') + deviceId).left;
}

void SimulatedBleClient::check(const QString& operation, const QString& deviceId) {
    const QString key = operation + QLatin1Char(':') + deviceId;
    QString error;
    // Counted failures win over failOperation entries. After failNext("write", id, 2), the next
    // two writes to that device fail, the entry is then erased, and the third write goes through.
    if (const auto it = counted_.find(key); it != counted_.end()) {
        error = it->error;
        if (--it->left <= 0) counted_.erase(it);
    } else {
        // Without a counted entry, the device-specific failOperation key is tried first, then the
        // bare operation.
        error = failures_.value(key);
        if (error.isEmpty()) error = failures_.value(operation);
    }
    if (error.isEmpty()) return;
    // The platform discovers once per connection: a failed discovery ends the link, and only a
    // new connection can try again.
    if (operation == QLatin1String("discover") &&
        (connected_.contains(deviceId) || connecting_.contains(deviceId))) {
        endConnection(deviceId);
        emit connectionChanged(BleConnectionChange{deviceId, false, error, false});
    }
    // Each operation that calls check does so first, so a failed operation changes no state except
    // in the discovery case above.
    throw BleError(error);
}

int SimulatedBleClient::activeSubscriptions() const {
    int n = 0;
    // Sums the per-device subscribe counts, so two subscriptions to one device count twice.
    for (int count : subscribed_) n += count;
    return n;
}

int SimulatedBleClient::valueListeners() const {
    static const QByteArray signal =
        "2" + QMetaMethod::fromSignal(&BleClient::characteristicValue).methodSignature();
    return receivers(signal.constData());
}

int SimulatedBleClient::connectionListeners() const {
    static const QByteArray signal =
        "2" + QMetaMethod::fromSignal(&BleClient::connectionChanged).methodSignature();
    return receivers(signal.constData());
}

sim::SimDevice& SimulatedBleClient::requireDevice(const QString& deviceId) const {
    sim::SimDevice* d = device(deviceId);
    if (!d) throw BleError(QStringLiteral("Không tìm thấy thiết bị ") + deviceId);
    return *d;
}

void SimulatedBleClient::requireConnected(const QString& deviceId) const {
    requireDevice(deviceId);
    // A device that is still connecting fails here too; only a finished connection counts.
    if (!connected_.contains(deviceId)) throw BleError(notConnectedText(deviceId));
}

void SimulatedBleClient::requireCharacteristic(const sim::SimDevice& d, const QString& service,
                                               const QString& characteristic) const {
    if (!uuidMatches(service, d.serviceUuid()))
        throw BleError(QStringLiteral("Không tìm thấy dịch vụ ") + service);
    if (!uuidMatches(characteristic, d.characteristicUuid()))
        throw BleError(QStringLiteral("Không tìm thấy đặc tính ") + characteristic);
}

bool SimulatedBleClient::passesFilter(const sim::SimDevice& d) const {
    // An empty filter lets every device through; otherwise a matching service UUID or any matching
    // name prefix is enough.
    if (filter_.services.isEmpty() && filter_.namePrefixes.isEmpty()) return true;
    if (uuidMatchesAny(d.serviceUuid(), filter_.services)) return true;
    return std::any_of(filter_.namePrefixes.begin(), filter_.namePrefixes.end(),
                       [&](const QString& p) { return d.name().startsWith(p); });
}

void SimulatedBleClient::reportScanResult(const QString& deviceId) {
    const sim::SimDevice* d = device(deviceId);
    // Queued results are checked again when they fire: results for linked devices, for
    // filtered-out devices, or arriving after scanning stopped are dropped.
    if (!d || !scanning_ || connected_.contains(deviceId) || !passesFilter(*d)) return;
    emit scanResult(BleDevice{d->id(), d->name()});
}

QCoro::Task<void> SimulatedBleClient::startScan(BleScanFilter filter) {
    check(QStringLiteral("startScan"), {});
    scanning_ = true;
    filter_ = std::move(filter);
    // Each start or stop bumps the generation, so results queued by an earlier scan see a
    // different number and are dropped.
    const unsigned generation = ++scanGeneration_;
    double delay = kFirstScanResultMs;
    for (const auto& d : devices_) {
        const QString id = d->id();
        after(delay, [this, id, generation] {
            if (generation == scanGeneration_) reportScanResult(id);
        });
        // With ten devices the last result arrives at 150 + 9 × 60 = 690 ms.
        delay += kScanResultSpacingMs;
    }
    co_return;
}

QCoro::Task<void> SimulatedBleClient::stopScan() {
    check(QStringLiteral("stopScan"), {});
    scanning_ = false;
    ++scanGeneration_;
    co_return;
}

QCoro::Task<void> SimulatedBleClient::connectToDevice(QString deviceId) {
    check(QStringLiteral("connect"), deviceId);
    requireDevice(deviceId);
    // Connecting again to a linked device only repeats the connected notice.
    if (connected_.contains(deviceId)) {
        emit connectionChanged(BleConnectionChange{deviceId, true, {}, false});
        co_return;
    }
    // A second connect while one is pending adds nothing; the first outcome answers both.
    if (connecting_.contains(deviceId)) co_return;
    connecting_.insert(deviceId);
    // The manual clock uses its own delay and queues the outcome directly rather than through
    // after, so a positive delay still waits for an explicit advance.
    const double delay = clock_ == Clock::Manual ? manualConnectDelayMs_ : kConnectDelayMs;
    auto outcome = [this, deviceId] {
        // A disconnect during the delay removes the id from connecting_, and the outcome then does
        // nothing.
        if (!connecting_.remove(deviceId)) return;  // cancelled meanwhile
        // While "connectOutcome" is set, each pending connection fails with that text when its
        // outcome runs, without throwing.
        const QString error = failures_.value(QStringLiteral("connectOutcome"));
        if (!error.isEmpty()) {
            emit connectionChanged(BleConnectionChange{deviceId, false, error, false});
            return;
        }
        connected_.insert(deviceId);
        // Each new link starts the device fresh, with no stream and no queued answers.
        device(deviceId)->reset();
        emit connectionChanged(BleConnectionChange{deviceId, true, {}, false});
    };
    if (delay > 0) {
        events_.emplace(nowMs_ + delay, std::move(outcome));
        updateTicker();
    } else {
        outcome();
    }
    co_return;
}

QCoro::Task<int> SimulatedBleClient::requestMtu(QString deviceId, int mtu) {
    check(QStringLiteral("mtu"), deviceId);
    requireDevice(deviceId);
    if (connecting_.contains(deviceId)) {
        // The link is on its way: the answer comes with its outcome.
        QPointer<SimulatedBleClient> self(this);
        // Waits for this device's next connection change; self becomes null if the client was
        // destroyed in the meantime.
        const BleConnectionChange change = co_await nextConnectionChange(this, deviceId);
        if (!self) throw BleError(clientGoneText());
        if (!change.connected) throw BleError(changeError(change, notConnectedText(deviceId)));
    }
    requireConnected(deviceId);
    // Any requested size is granted within 23 to 517: 600 gives 517, and 10 gives 23.
    co_return std::clamp(mtu, 23, 517);
}

void SimulatedBleClient::endConnection(const QString& deviceId) {
    connecting_.remove(deviceId);
    connected_.remove(deviceId);
    // Subscriptions end with the link, so a device that reconnects must subscribe again.
    subscribed_.remove(deviceId);
    if (sim::SimDevice* d = device(deviceId)) d->reset();
    // Out of the connection, the device advertises again.
    if (scanning_) {
        // The readvertisement carries the current generation, so stopping or restarting the scan
        // cancels it.
        const unsigned generation = scanGeneration_;
        after(kReadvertiseMs, [this, deviceId, generation] {
            if (generation == scanGeneration_) reportScanResult(deviceId);
        });
    }
    // After the device reset nothing may be pending, which lets the ticker stop.
    updateTicker();
}

QCoro::Task<void> SimulatedBleClient::disconnectDevice(QString deviceId) {
    check(QStringLiteral("disconnect"), deviceId);
    requireDevice(deviceId);
    endConnection(deviceId);
    // The change carries no error and its last flag is true, as in disconnectAll; dropDevice and a
    // failed discovery pass false instead.
    emit connectionChanged(BleConnectionChange{deviceId, false, {}, true});
    co_return;
}

QCoro::Task<void> SimulatedBleClient::disconnectAll() {
    // Scanning stops first, so endConnection queues no readvertisements.
    scanning_ = false;
    ++scanGeneration_;
    // Virtual links end at once.
    const QSet<QString> linked = connected_ + connecting_;
    for (const QString& id : linked) {
        endConnection(id);
        emit connectionChanged(BleConnectionChange{id, false, {}, true});
    }
    co_return;
}

void SimulatedBleClient::dropDevice(const QString& deviceId, const QString& error) {
    // A device with no link and no pending connection is ignored, and nothing is emitted.
    if (!connected_.contains(deviceId) && !connecting_.contains(deviceId)) return;
    endConnection(deviceId);
    emit connectionChanged(BleConnectionChange{deviceId, false, error, false});
}

QCoro::Task<QList<BleService>> SimulatedBleClient::discoverServices(QString deviceId) {
    check(QStringLiteral("discover"), deviceId);
    requireConnected(deviceId);
    co_return device(deviceId)->services();
}

QCoro::Task<void> SimulatedBleClient::subscribe(QString deviceId, QString serviceUuid,
                                                QString characteristicUuid) {
    check(QStringLiteral("subscribe"), deviceId);
    requireConnected(deviceId);
    requireCharacteristic(*device(deviceId), serviceUuid, characteristicUuid);
    // Each subscribe adds one to the count, and each unsubscribe takes one away.
    ++subscribed_[deviceId];
    co_return;
}

QCoro::Task<void> SimulatedBleClient::unsubscribe(QString deviceId, QString serviceUuid,
                                                  QString characteristicUuid) {
    check(QStringLiteral("unsubscribe"), deviceId);
    requireConnected(deviceId);
    requireCharacteristic(*device(deviceId), serviceUuid, characteristicUuid);
    // The last subscriber switches notifications off; one more unsubscribe changes nothing.
    if (subscribed_.value(deviceId) > 1)
        --subscribed_[deviceId];
    else
        subscribed_.remove(deviceId);
    co_return;
}

QCoro::Task<void> SimulatedBleClient::write(QString deviceId, QString serviceUuid,
                                            QString characteristicUuid, QByteArray value) {
    check(QStringLiteral("write"), deviceId);
    requireConnected(deviceId);
    sim::SimDevice& d = *device(deviceId);
    requireCharacteristic(d, serviceUuid, characteristicUuid);
    // The frame is parsed at the current simulated time, and any answer due now is delivered
    // before write returns.
    d.write(value, nowMs_);
    // A start frame makes the device stream; a command may queue its answer.
    updateTicker();
    co_return;
}

void SimulatedBleClient::deliver(const QString& deviceId, const QByteArray& payload) {
    // Payloads from devices that are not linked or not subscribed are dropped, though the device
    // has already counted their samples.
    if (!connected_.contains(deviceId) || !isSubscribed(deviceId)) return;
    if (const auto it = losses_.find(deviceId); it != losses_.end() && it->every > 0)
        if (++it->sent % it->every == 0) return;
    emit characteristicValue(deviceId, device(deviceId)->characteristicUuid(), payload);
}

void SimulatedBleClient::dropEveryNthNotification(const QString& deviceId, int n) {
    // An n of zero or less stores 0, which turns losses off; each call also restarts the count.
    losses_[deviceId] = Losses{std::max(n, 0), 0};
}

void SimulatedBleClient::injectPayload(const QString& deviceId, const QByteArray& bytes) {
    // Skips the connection, subscription and loss checks of deliver; only the device has to exist.
    emit characteristicValue(deviceId, requireDevice(deviceId).characteristicUuid(), bytes);
}

}  // namespace dolab
