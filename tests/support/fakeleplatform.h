// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A scripted Bluetooth platform under the Qt client: scans, connections, services and
// characteristics as the test sets them up, with the stack's habits that the client must survive.
// A second service discovery on one connection does nothing, a service can stay silent forever,
// the controller can fail during a details discovery, writes without response report nothing but
// a failure, and timers run only when the test advances the platform's time.
//
// When answers come, and what a dead link refuses, depends on the stack the platform plays
// (`FakeStack`): the client's tests run under each of them.

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "lebackend.h"

namespace dolab::test {

const QBluetoothUuid kFfe0(quint16(0xFFE0));
const QBluetoothUuid kFfe1(quint16(0xFFE1));
const QBluetoothUuid kGap(quint16(0x1800));
const QBluetoothUuid kHid(quint16(0x1812));

/// The Bluetooth stack the platform plays.
enum class FakeStack {
    /// Every answer on a later turn of the event loop; a disconnection always reported.
    Plain,
    /// Answers a service discovery, a details discovery and a connection it already holds (see
    /// `FakePlatform::heldLinks`) inside the call. A connection cancelled while being made reports
    /// nothing; a failed one reports its error twice. Once the link is down a service discovery
    /// does nothing and service requests fail at once with "OperationError". One link per device:
    /// ending it ends every controller's connection to that device.
    BlueZ,
    /// Hands each write without response to the device after a delay of its own, so pieces given
    /// back to back can arrive tail first, and reports its failure well after the client's grace.
    /// `disconnected` comes inside `disconnectFromDevice`.
    Windows,
};

inline const char* stackName(FakeStack stack) {
    switch (stack) {
        case FakeStack::Plain:
            return "Plain";
        case FakeStack::BlueZ:
            return "BlueZ";
        case FakeStack::Windows:
            return "Windows";
    }
    return "?";
}

/// Timers of the platform run when the test moves time on with `advance`.
class FakeClock {
public:
    struct Entry {
        std::function<void()> callback;
        bool cancelled = false;
    };
    class Handle : public le::Timer {
    public:
        explicit Handle(std::shared_ptr<Entry> e) : entry_(std::move(e)) {}
        ~Handle() override { entry_->cancelled = true; }

    private:
        std::shared_ptr<Entry> entry_;
    };

    std::unique_ptr<le::Timer> start(int ms, std::function<void()> callback) {
        auto entry = std::make_shared<Entry>(Entry{std::move(callback)});
        due_.emplace(now_ + ms, entry);
        return std::make_unique<Handle>(entry);
    }
    /// Moves time on by `ms`, running what falls due, in order.
    void advance(qint64 ms) {
        const qint64 target = now_ + ms;
        while (!due_.empty() && due_.begin()->first <= target) {
            auto node = due_.extract(due_.begin());
            now_ = node.key();
            const std::shared_ptr<Entry> entry = node.mapped();
            if (!entry->cancelled) {
                auto callback = entry->callback;  // the callback may cancel its own timer
                callback();
            }
        }
        now_ = target;
    }
    /// Timers still to run.
    int pending() const {
        int n = 0;
        for (const auto& [when, entry] : due_) n += entry->cancelled ? 0 : 1;
        return n;
    }
    qint64 now() const { return now_; }

private:
    qint64 now_ = 0;
    std::multimap<qint64, std::shared_ptr<Entry>> due_;
};

class FakeService : public le::Service {
public:
    enum class Answer { Normally, Never, Fail };

    QList<QBluetoothUuid> chars;
    QHash<QBluetoothUuid, int> props;  ///< default: write with response and notify
    QList<QBluetoothUuid> withoutCccd;
    Answer details = Answer::Normally;
    /// How writes and notification switches are answered (Fail: with `writeError` for a write,
    /// `notificationError` for a switch, the names the stacks give them).
    Answer requests = Answer::Normally;
    QString writeError = le::kCharacteristicWriteError;
    QString notificationError = le::kDescriptorWriteError;
    /// Values whose write fails (with response) with the mapped error.
    QHash<QByteArray, QString> failingValues;
    /// Set when the test wants writes without response to be refused: on the next turn of the
    /// event loop, or on Windows `kLateErrorMs` after the call.
    QString lateUnacknowledgedError;
    static constexpr int kLateErrorMs = 80;
    /// Windows: the delay of each write without response before it reaches the device, by call
    /// (repeating).
    QList<int> unacknowledgedDelays = {45, 5};

    struct Write {
        QByteArray value;
        bool withResponse;
    };
    QList<Write> writes;        ///< as the client handed them over
    QList<QByteArray> arrived;  ///< as the device got them
    QList<bool> notificationWrites;
    int detailRequests = 0;
    QList<QByteArray> writtenValues() const {
        QList<QByteArray> out;
        for (const Write& w : writes) out << w.value;
        return out;
    }

    std::function<void()> onDetailsRequest;

    // Set by the central that makes the service.
    FakeStack stack = FakeStack::Plain;
    FakeClock* clock = nullptr;
    std::function<bool()> linkUp;

    void discoverDetails() override {
        ++detailRequests;
        if (onDetailsRequest) onDetailsRequest();
        if (refusedOnDeadLink() || details == Answer::Never) return;
        auto answer = [this] {
            if (details == Answer::Fail)
                emit failed(QStringLiteral("DescriptorReadError"));
            else
                emit detailsDiscovered();
        };
        if (stack == FakeStack::BlueZ)
            answer();
        else
            later(answer);
    }
    QList<QBluetoothUuid> characteristics() const override { return chars; }
    int properties(const QBluetoothUuid& c) const override {
        if (!chars.contains(c)) return 0;
        return props.value(c, le::Write | le::Notify);
    }
    bool setNotifications(const QBluetoothUuid& c, bool on) override {
        if (!chars.contains(c) || withoutCccd.contains(c)) return false;
        if (refusedOnDeadLink()) return true;
        notificationWrites << on;
        answer(notificationError, [this, c, on] { emit notificationsSet(c, on); });
        return true;
    }
    bool write(const QBluetoothUuid& c, const QByteArray& value, bool withResponse) override {
        if (!chars.contains(c)) return false;
        if (refusedOnDeadLink()) return true;
        writes << Write{value, withResponse};
        if (!withResponse) {
            handOver(value);
            return true;
        }
        arrived << value;
        if (failingValues.contains(value)) {
            later([this, e = failingValues.value(value)] { emit failed(e); });
            return true;
        }
        answer(writeError, [this, c, value] { emit written(c, value); });
        return true;
    }

private:
    std::vector<std::unique_ptr<le::Timer>> timers_;
    int unacknowledgedCalls_ = 0;

    void later(std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); }
    bool refusedOnDeadLink() {
        if (stack != FakeStack::BlueZ || !linkUp || linkUp()) return false;
        emit failed(QStringLiteral("OperationError"));  // inside the call
        return true;
    }
    void answer(const QString& error, std::function<void()> success) {
        switch (requests) {
            case Answer::Never:
                return;
            case Answer::Fail:
                later([this, error] { emit failed(error); });
                return;
            case Answer::Normally:
                later(std::move(success));
        }
    }
    void handOver(const QByteArray& value) {
        if (stack != FakeStack::Windows) {
            arrived << value;
            if (!lateUnacknowledgedError.isEmpty())
                later([this, e = lateUnacknowledgedError] { emit failed(e); });
            return;
        }
        const int delay = unacknowledgedDelays.value(
            unacknowledgedCalls_++ % std::max<qsizetype>(1, unacknowledgedDelays.size()));
        timers_.push_back(clock->start(delay, [this, value] { arrived << value; }));
        if (!lateUnacknowledgedError.isEmpty())
            timers_.push_back(clock->start(
                kLateErrorMs, [this, e = lateUnacknowledgedError] { emit failed(e); }));
    }
};

class FakeCentral;

/// Which controllers exist and which device links the stack holds; outlives the platform for
/// controllers that the client deletes late.
struct FakeLinks {
    QList<QPointer<FakeCentral>> centrals;
    /// Addresses whose link the stack holds already (another program, an earlier controller).
    QSet<QString> held;
    bool heldByAnother(const FakeCentral* central) const;
    void releaseAll(const FakeCentral* central);
};

class FakeCentral : public le::Central {
public:
    enum class State { Unconnected, Connecting, Connected };

    QBluetoothDeviceInfo info;
    FakeStack stack = FakeStack::Plain;
    FakeClock* clock = nullptr;
    std::shared_ptr<FakeLinks> links = std::make_shared<FakeLinks>();
    State state = State::Unconnected;
    QString immediateError;
    int discoveries = 0;
    int disconnectRequests = 0;
    /// Shared with the platform: counts outlive the central (the client deletes it late).
    std::shared_ptr<int> platformDisconnects = std::make_shared<int>(0);
    bool discoverySilent = false;
    /// The controller reports this error instead of finishing the service discovery.
    QString discoveryError;
    /// The stack never confirms a requested disconnection.
    bool disconnectSilently = false;
    /// The controller reports this error when a details discovery starts (BlueZ's way).
    QString detailsErrorOnController;
    QList<QBluetoothUuid> serviceIds;
    QHash<QBluetoothUuid, QList<QBluetoothUuid>> serviceChars;
    /// Applied to every service object made.
    std::function<void(FakeService&)> setupService;
    QList<QPointer<FakeService>> created;

    FakeCentral() {
        // The state follows what the stack reports, whether the fake or the test emits it.
        connect(this, &le::Central::connected, this, [this] { state = State::Connected; });
        connect(this, &le::Central::disconnected, this, [this] { state = State::Unconnected; });
        connect(this, &le::Central::failed, this, [this] {
            if (state == State::Connecting) state = State::Unconnected;
        });
    }

    FakeService* service(const QBluetoothUuid& uuid) const {
        for (FakeService* s : created)
            if (s && s->objectName() == uuid.toString()) return s;
        return nullptr;
    }

    // ---- What the stack reports on its own ----

    /// The link comes up.
    void comeUp() { emit connected(); }
    /// The link fails: a connection being made reports the error (twice on BlueZ); a connected
    /// one reports the error and then its end.
    void fail(const QString& error) {
        if (state == State::Connected) {
            emit failed(error);
            emit disconnected();
            return;
        }
        emit failed(error);
        if (stack == FakeStack::BlueZ) emit failed(error);
    }

    // ---- The platform interface ----

    void connectToDevice() override {
        state = State::Connecting;
        if (!immediateError.isEmpty()) {
            emit failed(immediateError);
            if (stack == FakeStack::BlueZ) emit failed(immediateError);
            return;
        }
        if (stack == FakeStack::BlueZ && links->heldByAnother(this)) emit connected();
    }
    void disconnectFromDevice() override {
        ++disconnectRequests;
        ++*platformDisconnects;
        if (disconnectSilently) return;
        switch (stack) {
            case FakeStack::Plain:
                QTimer::singleShot(0, this, [this] { emit disconnected(); });
                return;
            case FakeStack::Windows:
                emit disconnected();
                return;
            case FakeStack::BlueZ:
                if (state == State::Unconnected) {
                    emit disconnected();  // no link: the platform answers at once
                } else if (state == State::Connecting) {
                    state = State::Unconnected;  // cancelled: nothing is reported
                } else {
                    QTimer::singleShot(0, this, [this] {
                        emit disconnected();
                        links->releaseAll(this);
                    });
                }
                return;
        }
    }
    void discoverServices() override {
        if (stack == FakeStack::BlueZ && state != State::Connected) return;
        // The stack discovers once per connection; later calls do nothing at all.
        if (discoveries++ > 0 || discoverySilent) return;
        auto answer = [this] {
            if (!discoveryError.isEmpty())
                emit failed(discoveryError);
            else
                emit discoveryFinished();
        };
        if (stack == FakeStack::BlueZ)
            answer();
        else
            QTimer::singleShot(0, this, answer);
    }
    QList<QBluetoothUuid> services() const override { return serviceIds; }
    le::Service* createService(const QBluetoothUuid& uuid) override {
        auto* s = new FakeService;
        s->setParent(this);
        s->setObjectName(uuid.toString());
        s->chars = serviceChars.value(uuid);
        s->stack = stack;
        s->clock = clock;
        s->linkUp = [this] { return state == State::Connected; };
        if (setupService) setupService(*s);
        if (!detailsErrorOnController.isEmpty()) {
            s->details = FakeService::Answer::Never;
            s->onDetailsRequest = [this, e = detailsErrorOnController] {
                QTimer::singleShot(0, this, [this, e] { emit failed(e); });
            };
        }
        created << s;
        return s;
    }
    int mtu() const override { return -1; }  // BlueZ before an exchange
};

inline bool FakeLinks::heldByAnother(const FakeCentral* central) const {
    const QString address = central->info.address().toString();
    if (held.contains(address)) return true;
    for (const FakeCentral* c : centrals)
        if (c && c != central && c->info.address().toString() == address &&
            c->state == FakeCentral::State::Connected)
            return true;
    return false;
}

inline void FakeLinks::releaseAll(const FakeCentral* central) {
    const QString address = central->info.address().toString();
    held.remove(address);
    for (FakeCentral* c : std::as_const(centrals))
        if (c && c != central && c->info.address().toString() == address &&
            c->state == FakeCentral::State::Connected)
            emit c->disconnected();
}

struct FakePlatform;

/// The scan. BlueZ keeps the devices it has seen: each start reports all of them inside the call,
/// flagged cached and without signal strength, present or not, and while the scan runs a present
/// device that advertises again is reported as updated. The adapter says it is discovering until a
/// little after a stop (`kStopLagMs`); a start in that window finds it discovering, takes the
/// radio's scan as someone else's and never stops it again. Other stacks report each device once
/// per scan.
class FakeDiscovery : public le::Discovery {
public:
    static constexpr int kStopLagMs = 100;

    explicit FakeDiscovery(FakePlatform* platform) : platform_(platform) {}
    QString errorOnStart;
    bool active = false;
    int starts = 0;
    void start() override;
    void stop() override;
    bool isActive() const override { return active; }
    /// A device around advertises.
    void advertise(const QBluetoothDeviceInfo& info);

private:
    FakePlatform* platform_;
    /// This scan may stop the adapter's discovery (it started it).
    bool ownsRadio_ = false;
    QSet<QString> reported_;
    std::unique_ptr<le::Timer> stopping_;
};

struct FakePlatform : le::Platform {
    explicit FakePlatform(FakeStack s = FakeStack::Plain) : stack(s) {}

    FakeStack stack;
    bool adapter = true;
    bool poweredOn = true;
    /// Whether the adapter's radio is discovering (what the system's tools show).
    bool radioScanning = false;
    /// Devices the stack remembers from earlier scans (BlueZ).
    QHash<QString, QBluetoothDeviceInfo> cache;
    std::function<void()> onAdapterChange;
    FakeDiscovery* discovery = nullptr;
    QList<QPointer<FakeCentral>> centrals;
    std::shared_ptr<FakeLinks> links = std::make_shared<FakeLinks>();
    QString nextCentralError;
    std::function<void(FakeCentral&)> setupCentral;
    FakeClock clock;
    /// `disconnectFromDevice` calls on every central made.
    std::shared_ptr<int> disconnectRequests = std::make_shared<int>(0);

    /// The stack holds the device's link already (BlueZ reports a connection to it at once).
    void holdLink(const QString& address) { links->held.insert(address); }

    bool adapterAvailable() const override { return adapter; }
    AdapterState adapterState() const override {
        return adapter ? (poweredOn ? AdapterState::On : AdapterState::Off) : AdapterState::None;
    }
    void watchAdapter(std::function<void()> onChange) override {
        onAdapterChange = std::move(onChange);
    }
    /// The user switches the adapter (or its radio) on or off.
    void setPowered(bool on) {
        poweredOn = on;
        if (onAdapterChange) onAdapterChange();
    }
    /// The adapter is unplugged: Windows reports it gone, the others say nothing.
    void removeAdapter() {
        adapter = false;
        if (stack == FakeStack::Windows && onAdapterChange) onAdapterChange();
    }
    /// The adapter is plugged in again: no stack reports it.
    void returnAdapter() { adapter = true; }
    /// How long the system takes to answer an adapter check; it never answers when negative.
    int adapterCheckMs = 20;
    int adapterChecks = 0;
    void checkAdapter(std::function<void(AdapterState)> done) override {
        ++adapterChecks;
        if (adapterCheckMs < 0) return;
        // The answer is what the system knows when it answers, never inside the call.
        pendingChecks_.push_back(
            clock.start(adapterCheckMs, [this, done = std::move(done)] { done(adapterState()); }));
    }
    bool scanRepeatsReports() const override { return stack == FakeStack::BlueZ; }
    /// A device around advertises (reported when a scan runs).
    void advertise(const QBluetoothDeviceInfo& info) {
        if (discovery) discovery->advertise(info);
    }
    std::unique_ptr<le::Discovery> createDiscovery() override {
        auto d = std::make_unique<FakeDiscovery>(this);
        discovery = d.get();
        return d;
    }
    std::unique_ptr<le::Central> createCentral(const QBluetoothDeviceInfo& info) override {
        auto c = std::make_unique<FakeCentral>();
        c->info = info;
        c->stack = stack;
        c->clock = &clock;
        c->links = links;
        c->immediateError = nextCentralError;
        c->platformDisconnects = disconnectRequests;
        if (setupCentral) setupCentral(*c);
        centrals << c.get();
        links->centrals << c.get();
        return c;
    }
    std::unique_ptr<le::Timer> startTimer(int ms, std::function<void()> callback) override {
        return clock.start(ms, std::move(callback));
    }
    FakeCentral* central() const { return centrals.isEmpty() ? nullptr : centrals.last().get(); }

private:
    std::vector<std::unique_ptr<le::Timer>> pendingChecks_;
};

inline void FakeDiscovery::start() {
    ++starts;
    if (!errorOnStart.isEmpty()) {
        emit failed(errorOnStart);  // inside start(), as the stack does without an adapter
        return;
    }
    if (active) return;
    active = true;
    reported_.clear();
    if (platform_->stack != FakeStack::BlueZ) {
        platform_->radioScanning = true;
        ownsRadio_ = true;
        return;
    }
    // Found discovering: the scan is taken as another program's and is never stopped from here.
    ownsRadio_ = !platform_->radioScanning;
    stopping_.reset();
    platform_->radioScanning = true;
    const auto cached = platform_->cache.values();
    for (QBluetoothDeviceInfo info : cached) {
        info.setCached(true);
        info.setRssi(0);
        reported_.insert(info.address().toString());
        emit deviceFound(info);
    }
}

inline void FakeDiscovery::stop() {
    if (!active) return;
    active = false;
    if (!ownsRadio_) return;
    if (platform_->stack != FakeStack::BlueZ) {
        platform_->radioScanning = false;
        return;
    }
    stopping_ = platform_->clock.start(kStopLagMs, [this] {
        platform_->radioScanning = false;
        stopping_.reset();
    });
}

inline void FakeDiscovery::advertise(const QBluetoothDeviceInfo& info) {
    const QString address = info.address().toString();
    if (platform_->stack == FakeStack::BlueZ) platform_->cache.insert(address, info);
    if (!active) return;
    QBluetoothDeviceInfo seen = info;
    if (seen.rssi() == 0) seen.setRssi(-60);
    const bool again = reported_.contains(address);
    reported_.insert(address);
    if (!again)
        emit deviceFound(seen);
    else if (platform_->stack == FakeStack::BlueZ)
        emit deviceUpdated(seen);
}

inline QBluetoothDeviceInfo leDevice(const QString& address, const QString& name,
                                     QList<QBluetoothUuid> services = {}) {
    QBluetoothDeviceInfo info(QBluetoothAddress(address), name, 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    info.setServiceUuids(services);
    info.setRssi(-60);  // heard now
    return info;
}

}  // namespace dolab::test
