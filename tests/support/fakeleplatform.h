#pragma once

// A scripted Bluetooth platform under the Qt client: scans, connections, services and
// characteristics as the test sets them up.

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QTimer>
#include <functional>

#include "lebackend.h"

namespace dolab::test {

// Scripted platform objects. Like the real stack, they answer asynchronously (next event-loop
// turn) unless a test asks for an answer inside the call.

class FakeService : public le::Service {
public:
    QList<QBluetoothUuid> chars;
    QList<QBluetoothUuid> withoutCccd;
    QString writeError;
    QList<QByteArray> writes;
    QList<bool> notificationWrites;

    void discoverDetails() override {
        QTimer::singleShot(0, this, [this] { emit detailsDiscovered(); });
    }
    QList<QBluetoothUuid> characteristics() const override { return chars; }
    bool setNotifications(const QBluetoothUuid& c, bool on) override {
        if (!chars.contains(c) || withoutCccd.contains(c)) return false;
        notificationWrites << on;
        QTimer::singleShot(0, this, [this, c] { emit notificationsSet(c); });
        return true;
    }
    bool write(const QBluetoothUuid& c, const QByteArray& value) override {
        if (!chars.contains(c)) return false;
        writes << value;
        QTimer::singleShot(0, this, [this, c] {
            if (writeError.isEmpty())
                emit written(c);
            else
                emit failed(writeError);
        });
        return true;
    }
};

class FakeCentral : public le::Central {
public:
    QBluetoothDeviceInfo info;
    QString immediateError;
    int discoveries = 0;
    QList<QBluetoothUuid> serviceIds;
    QHash<QBluetoothUuid, QList<QBluetoothUuid>> serviceChars;
    QList<FakeService*> created;

    void connectToDevice() override {
        if (!immediateError.isEmpty()) emit failed(immediateError);
    }
    void disconnectFromDevice() override {
        QTimer::singleShot(0, this, [this] { emit disconnected(); });
    }
    void discoverServices() override {
        ++discoveries;
        QTimer::singleShot(0, this, [this] { emit discoveryFinished(); });
    }
    QList<QBluetoothUuid> services() const override { return serviceIds; }
    le::Service* createService(const QBluetoothUuid& uuid) override {
        auto* s = new FakeService;
        s->setParent(this);
        s->chars = serviceChars.value(uuid);
        created << s;
        return s;
    }
    int mtu() const override { return 247; }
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

struct FakePlatform : le::Platform {
    bool adapter = true;
    FakeDiscovery* discovery = nullptr;
    QList<FakeCentral*> centrals;
    QString nextCentralError;
    std::function<void(FakeCentral&)> setupCentral;

    bool adapterAvailable() const override { return adapter; }
    std::unique_ptr<le::Discovery> createDiscovery() override {
        auto d = std::make_unique<FakeDiscovery>();
        discovery = d.get();
        return d;
    }
    std::unique_ptr<le::Central> createCentral(const QBluetoothDeviceInfo& info) override {
        auto c = std::make_unique<FakeCentral>();
        c->info = info;
        c->immediateError = nextCentralError;
        if (setupCentral) setupCentral(*c);
        centrals << c.get();
        return c;
    }
};

inline QBluetoothDeviceInfo leDevice(const QString& address, const QString& name,
                                     QList<QBluetoothUuid> services = {}) {
    QBluetoothDeviceInfo info(QBluetoothAddress(address), name, 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    info.setServiceUuids(services);
    return info;
}

const QBluetoothUuid kFfe0(quint16(0xFFE0));
const QBluetoothUuid kFfe1(quint16(0xFFE1));
const QBluetoothUuid kGap(quint16(0x1800));

}  // namespace dolab::test
