#pragma once

// The few Qt Bluetooth objects the client uses, behind small interfaces so that the client's
// error paths, filters and discovery cache can be exercised without an adapter. The Qt
// implementations (createQtPlatform) are thin forwarders.

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace dolab::le {

/// One GATT service of a connected device (QLowEnergyService).
class Service : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// Discovers the characteristics without reading their values.
    virtual void discoverDetails() = 0;
    virtual QList<QBluetoothUuid> characteristics() const = 0;
    /// Writes the client characteristic configuration descriptor; false when the characteristic
    /// is unknown or has no such descriptor.
    virtual bool setNotifications(const QBluetoothUuid& characteristic, bool on) = 0;
    /// Write with response; false when the characteristic is unknown.
    virtual bool write(const QBluetoothUuid& characteristic, const QByteArray& value) = 0;

signals:
    void detailsDiscovered();
    void notificationsSet(const QBluetoothUuid& characteristic);
    void written(const QBluetoothUuid& characteristic);
    void changed(const QBluetoothUuid& characteristic, const QByteArray& value);
    void failed(const QString& error);
};

/// The connection to one device (QLowEnergyController in the central role).
class Central : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void connectToDevice() = 0;
    /// Ends the connection; `disconnected` follows (at once when there is none).
    virtual void disconnectFromDevice() = 0;
    /// Works once per connection.
    virtual void discoverServices() = 0;
    virtual QList<QBluetoothUuid> services() const = 0;
    /// A service object owned by the central, or null.
    virtual Service* createService(const QBluetoothUuid& uuid) = 0;
    virtual int mtu() const = 0;

signals:
    void connected();
    void disconnected();
    void discoveryFinished();
    void failed(const QString& error);
};

/// A Low Energy scan that runs until stopped (QBluetoothDeviceDiscoveryAgent).
class Discovery : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// May report `failed` before it returns (no adapter, adapter off).
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void deviceFound(const QBluetoothDeviceInfo& info);
    void failed(const QString& error);
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual bool adapterAvailable() const = 0;
    virtual std::unique_ptr<Discovery> createDiscovery() = 0;
    virtual std::unique_ptr<Central> createCentral(const QBluetoothDeviceInfo& info) = 0;
};

std::unique_ptr<Platform> createQtPlatform();

}  // namespace dolab::le
