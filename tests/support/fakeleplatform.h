#pragma once

// A scripted Bluetooth platform under the Qt client: scans, connections, services and
// characteristics as the test sets them up, with the stack's habits that the client must survive.
// Like the real stack the objects answer on the next turn of the event loop (so tests process
// events), a second service discovery on one connection does nothing, a service can stay silent
// forever, the controller can fail during a details discovery, writes without response report
// nothing, and timers run only when the test advances the platform's time.

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "lebackend.h"

namespace dolab::test {

const QBluetoothUuid kFfe0(quint16(0xFFE0));
const QBluetoothUuid kFfe1(quint16(0xFFE1));
const QBluetoothUuid kGap(quint16(0x1800));
const QBluetoothUuid kHid(quint16(0x1812));

class FakeService : public le::Service {
public:
    enum class Answer { Normally, Never, Fail };

    QList<QBluetoothUuid> chars;
    QHash<QBluetoothUuid, int> props;  ///< default: write with response and notify
    QList<QBluetoothUuid> withoutCccd;
    Answer details = Answer::Normally;
    /// How writes and notification switches are answered (Fail: with `writeError`).
    Answer requests = Answer::Normally;
    QString writeError = QStringLiteral("CharacteristicWriteError");
    /// Values whose write fails (with response) with the mapped error.
    QHash<QByteArray, QString> failingValues;
    /// Set when the test wants a write without response to be refused late, as BlueZ does.
    QString lateUnacknowledgedError;

    struct Write {
        QByteArray value;
        bool withResponse;
    };
    QList<Write> writes;
    QList<bool> notificationWrites;
    int detailRequests = 0;
    QList<QByteArray> writtenValues() const {
        QList<QByteArray> out;
        for (const Write& w : writes) out << w.value;
        return out;
    }

    std::function<void()> onDetailsRequest;

    void discoverDetails() override {
        ++detailRequests;
        if (onDetailsRequest) onDetailsRequest();
        if (details == Answer::Never) return;
        later([this] {
            if (details == Answer::Fail)
                emit failed(QStringLiteral("DescriptorReadError"));
            else
                emit detailsDiscovered();
        });
    }
    QList<QBluetoothUuid> characteristics() const override { return chars; }
    int properties(const QBluetoothUuid& c) const override {
        if (!chars.contains(c)) return 0;
        return props.value(c, le::Write | le::Notify);
    }
    bool setNotifications(const QBluetoothUuid& c, bool on) override {
        if (!chars.contains(c) || withoutCccd.contains(c)) return false;
        notificationWrites << on;
        answer([this, c, on] { emit notificationsSet(c, on); });
        return true;
    }
    bool write(const QBluetoothUuid& c, const QByteArray& value, bool withResponse) override {
        if (!chars.contains(c)) return false;
        writes << Write{value, withResponse};
        if (!withResponse) {
            if (!lateUnacknowledgedError.isEmpty())
                later([this, e = lateUnacknowledgedError] { emit failed(e); });
            return true;
        }
        if (failingValues.contains(value)) {
            later([this, e = failingValues.value(value)] { emit failed(e); });
            return true;
        }
        answer([this, c, value] { emit written(c, value); });
        return true;
    }

private:
    void later(std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); }
    void answer(std::function<void()> success) {
        switch (requests) {
            case Answer::Never:
                return;
            case Answer::Fail:
                later([this] { emit failed(writeError); });
                return;
            case Answer::Normally:
                later(std::move(success));
        }
    }
};

class FakeCentral : public le::Central {
public:
    QBluetoothDeviceInfo info;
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

    FakeService* service(const QBluetoothUuid& uuid) const {
        for (FakeService* s : created)
            if (s && s->objectName() == uuid.toString()) return s;
        return nullptr;
    }

    void connectToDevice() override {
        if (!immediateError.isEmpty()) emit failed(immediateError);
    }
    void disconnectFromDevice() override {
        ++disconnectRequests;
        ++*platformDisconnects;
        if (disconnectSilently) return;
        QTimer::singleShot(0, this, [this] { emit disconnected(); });
    }
    void discoverServices() override {
        // The stack discovers once per connection; later calls do nothing at all.
        if (discoveries++ > 0 || discoverySilent) return;
        if (!discoveryError.isEmpty()) {
            QTimer::singleShot(0, this, [this] { emit failed(discoveryError); });
            return;
        }
        QTimer::singleShot(0, this, [this] { emit discoveryFinished(); });
    }
    QList<QBluetoothUuid> services() const override { return serviceIds; }
    le::Service* createService(const QBluetoothUuid& uuid) override {
        auto* s = new FakeService;
        s->setParent(this);
        s->setObjectName(uuid.toString());
        s->chars = serviceChars.value(uuid);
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

class FakeDiscovery : public le::Discovery {
public:
    QString errorOnStart;
    bool active = false;
    int starts = 0;
    void start() override {
        ++starts;
        if (!errorOnStart.isEmpty()) {
            emit failed(errorOnStart);  // inside start(), as the stack does without an adapter
            return;
        }
        active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
};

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

struct FakePlatform : le::Platform {
    bool adapter = true;
    bool poweredOn = true;
    std::function<void()> onAdapterChange;
    FakeDiscovery* discovery = nullptr;
    QList<QPointer<FakeCentral>> centrals;
    QString nextCentralError;
    std::function<void(FakeCentral&)> setupCentral;
    FakeClock clock;
    /// `disconnectFromDevice` calls on every central made.
    std::shared_ptr<int> disconnectRequests = std::make_shared<int>(0);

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
    std::unique_ptr<le::Discovery> createDiscovery() override {
        auto d = std::make_unique<FakeDiscovery>();
        discovery = d.get();
        return d;
    }
    std::unique_ptr<le::Central> createCentral(const QBluetoothDeviceInfo& info) override {
        auto c = std::make_unique<FakeCentral>();
        c->info = info;
        c->immediateError = nextCentralError;
        c->platformDisconnects = disconnectRequests;
        if (setupCentral) setupCentral(*c);
        centrals << c.get();
        return c;
    }
    std::unique_ptr<le::Timer> startTimer(int ms, std::function<void()> callback) override {
        return clock.start(ms, std::move(callback));
    }
    FakeCentral* central() const { return centrals.isEmpty() ? nullptr : centrals.last().get(); }
};

inline QBluetoothDeviceInfo leDevice(const QString& address, const QString& name,
                                     QList<QBluetoothUuid> services = {}) {
    QBluetoothDeviceInfo info(QBluetoothAddress(address), name, 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    info.setServiceUuids(services);
    return info;
}

}  // namespace dolab::test
