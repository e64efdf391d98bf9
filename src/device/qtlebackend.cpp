// SPDX-License-Identifier: GPL-3.0-or-later

// Qt Bluetooth implementations of the backend interfaces. Not covered by the tests (there is no
// adapter on the build machines): check by hand against a real device.

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothHostInfo>
#include <QBluetoothLocalDevice>
#include <QCoreApplication>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QMetaEnum>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "lebackend.h"

namespace dolab::le {
namespace {

// Wraps one QLowEnergyService and turns its Qt signals into the Service signals. Characteristics
// are named by UUID rather than by Qt characteristic objects.
class QtService : public Service {
public:
    explicit QtService(QLowEnergyService* service) : service_(service) {
        // Reparented to the wrapper, so the Qt service object is deleted along with it.
        service_->setParent(this);
        connect(service_, &QLowEnergyService::stateChanged, this,
                [this](QLowEnergyService::ServiceState state) {
                    // Other states are ignored: only a finished detail discovery is reported.
                    if (state == QLowEnergyService::RemoteServiceDiscovered)
                        emit detailsDiscovered();
                });
        connect(service_, &QLowEnergyService::characteristicChanged, this,
                [this](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                    emit changed(c.uuid(), value);
                });
        connect(service_, &QLowEnergyService::characteristicWritten, this,
                [this](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                    emit written(c.uuid(), value);
                });
        // A written descriptor is reported only when it is the client configuration descriptor of
        // one of the service's characteristics. The flag is true for any value other than the
        // disable value, so enabling either notification or indication reports true.
        connect(service_, &QLowEnergyService::descriptorWritten, this,
                [this](const QLowEnergyDescriptor& d, const QByteArray& value) {
                    for (const QLowEnergyCharacteristic& c : service_->characteristics())
                        if (c.clientCharacteristicConfiguration() == d)
                            emit notificationsSet(c.uuid(),
                                                  value != QLowEnergyCharacteristic::CCCDDisable);
                });
        connect(service_, &QLowEnergyService::errorOccurred, this,
                [this](QLowEnergyService::ServiceError error) {
                    // The enumerator's name becomes the message; a value with no enumerator gives
                    // a null key and so "UnknownError".
                    const char* key =
                        QMetaEnum::fromType<QLowEnergyService::ServiceError>().valueToKey(error);
                    emit failed(QString::fromLatin1(key ? key : "UnknownError"));
                });
    }

    // When the details are already known, the signal is emitted at once, inside this call, so a
    // listener must be connected before calling. Otherwise discovery skips reading characteristic
    // values and learns only the structure.
    void discoverDetails() override {
        if (service_->state() == QLowEnergyService::RemoteServiceDiscovered)
            emit detailsDiscovered();
        else
            service_->discoverDetails(QLowEnergyService::SkipValueDiscovery);
    }
    // Empty until details have been discovered.
    QList<QBluetoothUuid> characteristics() const override {
        QList<QBluetoothUuid> out;
        for (const QLowEnergyCharacteristic& c : service_->characteristics()) out << c.uuid();
        return out;
    }
    // The Qt flag bits are returned as they are. The static_asserts below keep them equal to the
    // Property values, so callers can test the result with Property bits.
    int properties(const QBluetoothUuid& uuid) const override {
        return int(service_->characteristic(uuid).properties());
    }
    // Returns false only when the characteristic or its configuration descriptor is missing. True
    // means the write was started; its outcome arrives later through notificationsSet or failed.
    // When a characteristic supports both, notification is chosen over indication.
    bool setNotifications(const QBluetoothUuid& uuid, bool on) override {
        const QLowEnergyCharacteristic c = service_->characteristic(uuid);
        if (!c.isValid()) return false;
        const QLowEnergyDescriptor d = c.clientCharacteristicConfiguration();
        if (!d.isValid()) return false;
        QByteArray value = QLowEnergyCharacteristic::CCCDDisable;
        if (on)
            value = (c.properties() & QLowEnergyCharacteristic::Notify)
                        ? QLowEnergyCharacteristic::CCCDEnableNotification
                        : QLowEnergyCharacteristic::CCCDEnableIndication;
        service_->writeDescriptor(d, value);
        return true;
    }
    // True means the write was handed to Qt, not that it succeeded; a failure arrives later as
    // failed.
    bool write(const QBluetoothUuid& uuid, const QByteArray& value, bool withResponse) override {
        const QLowEnergyCharacteristic c = service_->characteristic(uuid);
        if (!c.isValid()) return false;
        service_->writeCharacteristic(c, value,
                                      withResponse ? QLowEnergyService::WriteWithResponse
                                                   : QLowEnergyService::WriteWithoutResponse);
        return true;
    }

private:
    QLowEnergyService* service_;
};

// Wraps a central-role QLowEnergyController for one device. The controller is a child of this
// object and is deleted with it.
class QtCentral : public Central {
public:
    explicit QtCentral(const QBluetoothDeviceInfo& info)
        : controller_(QLowEnergyController::createCentral(info, this)) {
        connect(controller_, &QLowEnergyController::connected, this, &Central::connected);
        connect(controller_, &QLowEnergyController::disconnected, this, &Central::disconnected);
        connect(controller_, &QLowEnergyController::discoveryFinished, this,
                &Central::discoveryFinished);
        // The Qt error code is dropped, and the controller's own text for it becomes the message.
        connect(controller_, &QLowEnergyController::errorOccurred, this,
                [this](QLowEnergyController::Error) { emit failed(controller_->errorString()); });
    }

    void connectToDevice() override { controller_->connectToDevice(); }
    // When already unconnected, disconnected is emitted at once, inside this call, so a caller
    // waiting for it still gets it.
    void disconnectFromDevice() override {
        if (controller_->state() == QLowEnergyController::UnconnectedState)
            emit disconnected();
        else
            controller_->disconnectFromDevice();
    }
    void discoverServices() override { controller_->discoverServices(); }
    // Holds the service UUIDs found so far; discoverServices fills it and discoveryFinished
    // announces the end.
    QList<QBluetoothUuid> services() const override { return controller_->services(); }
    // Returns null when the controller gives no object for uuid. The wrapper is parented to this
    // central, so it and the Qt service inside it go away with the central.
    Service* createService(const QBluetoothUuid& uuid) override {
        QLowEnergyService* s = controller_->createServiceObject(uuid);
        if (!s) return nullptr;
        auto* service = new QtService(s);
        service->setParent(this);
        return service;
    }
    int mtu() const override { return controller_->mtu(); }

private:
    QLowEnergyController* controller_;
};

// Scans for Bluetooth Low Energy devices only, with no time limit, until stop() is called.
class QtDiscovery : public Discovery {
public:
    QtDiscovery() {
        agent_.setLowEnergyDiscoveryTimeout(0);  // scan until stopped
        connect(&agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                &Discovery::deviceFound);
        // The mask of changed fields is dropped; listeners get the whole updated device info.
        connect(&agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) {
                    emit deviceUpdated(info);
                });
        connect(
            &agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
            [this](QBluetoothDeviceDiscoveryAgent::Error) { emit failed(agent_.errorString()); });
    }
    void start() override { agent_.start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod); }
    // Stopping an idle agent is skipped, so stop() may be called at any time.
    void stop() override {
        if (agent_.isActive()) agent_.stop();
    }
    bool isActive() const override { return agent_.isActive(); }

private:
    QBluetoothDeviceDiscoveryAgent agent_;
};

// The pending call belongs to a context object; destroying the handle destroys the context,
// which cancels the call. The callback may destroy the handle itself.
class QtTimer : public Timer {
public:
    // Even with ms of 0, the callback runs from the event loop, never inside this constructor.
    QtTimer(int ms, std::function<void()> callback) {
        QTimer::singleShot(ms, &context_, std::move(callback));
    }

private:
    QObject context_;
};

// These asserts let properties() pass the Qt flags through unchanged as Property bits; a mismatch
// stops the build.
static_assert(int(Property::Read) == QLowEnergyCharacteristic::Read);
static_assert(int(Property::WriteNoResponse) == QLowEnergyCharacteristic::WriteNoResponse);
static_assert(int(Property::Write) == QLowEnergyCharacteristic::Write);
static_assert(int(Property::Notify) == QLowEnergyCharacteristic::Notify);
static_assert(int(Property::Indicate) == QLowEnergyCharacteristic::Indicate);

// Reports adapter state and makes the Qt objects above. local_ stays empty when no adapter was
// listed at construction, and every adapter query then reports None.
class QtPlatform : public Platform {
public:
    QtPlatform() {
        // The local device object needs an adapter; without one it is never made.
        if (!QBluetoothLocalDevice::allDevices().isEmpty())
            local_ = std::make_unique<QBluetoothLocalDevice>();
    }
    bool adapterAvailable() const override { return local_ && local_->isValid(); }
    AdapterState adapterState() const override {
        if (!adapterAvailable()) return AdapterState::None;
        // Any mode other than powered off, such as connectable or discoverable, counts as On.
        return local_->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? AdapterState::Off
                                                                           : AdapterState::On;
    }
    // Nothing is watched without an adapter. Each call adds another connection, so onChange runs
    // once per call for every host mode change; the connections end with local_.
    void watchAdapter(std::function<void()> onChange) override {
        if (!local_) return;
        QObject::connect(local_.get(), &QBluetoothLocalDevice::hostModeStateChanged, local_.get(),
                         [onChange](QBluetoothLocalDevice::HostMode) { onChange(); });
    }
    // done is called later from the event loop, never inside this call, and not at all once this
    // platform is destroyed.
    void checkAdapter(std::function<void(AdapterState)> done) override {
        if (!local_) {
            // The zero timer on context_ makes the no-adapter answer asynchronous too, and
            // destroying context_ with the platform cancels it.
            QTimer::singleShot(0, &context_,
                               [done = std::move(done)] { done(AdapterState::None); });
            return;
        }
        // Asking the system blocks (BlueZ answers over D-Bus, up to 25 s): a thread of its own
        // asks and posts the answer back. It touches nothing of ours, so it may outlive us.
        std::weak_ptr<int> alive = alive_;
        // The address is captured by value, so the thread never reads local_.
        std::thread([address = local_->address(), alive, done = std::move(done)]() mutable {
            AdapterState state = AdapterState::None;
            const QList<QBluetoothHostInfo> hosts = QBluetoothLocalDevice::allDevices();
            // The adapter is looked up by address first. One that has been removed leaves the
            // state at None, and no device object is built for it.
            const bool present = std::any_of(hosts.begin(), hosts.end(), [&](const auto& host) {
                return host.address() == address;
            });
            if (present) {
                QBluetoothLocalDevice device(address);
                if (device.isValid())
                    state = device.hostMode() == QBluetoothLocalDevice::HostPoweredOff
                                ? AdapterState::Off
                                : AdapterState::On;
            }
            // Without an application object there is no event loop to deliver to, so the answer is
            // dropped and done is not called.
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return;
            // The queued call runs done on the application object's thread. alive.lock() is empty
            // once alive_ has been released with the platform.
            QMetaObject::invokeMethod(
                app,
                [alive = std::move(alive), done = std::move(done), state] {
                    if (alive.lock()) done(state);
                },
                Qt::QueuedConnection);
        }).detach();
    }
    // Decided at build time: true for Linux builds, where the Qt backend is BlueZ, and false
    // elsewhere.
    bool scanRepeatsReports() const override {
#ifdef Q_OS_LINUX
        return true;  // BlueZ
#else
        return false;
#endif
    }
    std::unique_ptr<Discovery> createDiscovery() override {
        return std::make_unique<QtDiscovery>();
    }
    std::unique_ptr<Central> createCentral(const QBluetoothDeviceInfo& info) override {
        return std::make_unique<QtCentral>(info);
    }
    // The returned handle owns the pending call, so dropping it before ms elapse cancels the
    // callback.
    std::unique_ptr<Timer> startTimer(int ms, std::function<void()> callback) override {
        return std::make_unique<QtTimer>(ms, std::move(callback));
    }

private:
    std::unique_ptr<QBluetoothLocalDevice> local_;
    /// Answers of adapter checks are dropped once the platform is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    QObject context_;
};

}  // namespace

// The only entry point to these classes, which all live in an unnamed namespace.
std::unique_ptr<Platform> createQtPlatform() { return std::make_unique<QtPlatform>(); }

}  // namespace dolab::le
