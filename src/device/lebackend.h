// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The few Qt Bluetooth objects the client uses, behind small interfaces so that the client's
// error paths, filters, queues and time bounds can be exercised without an adapter. The Qt
// implementations (createQtPlatform) are thin forwarders; the test platform mimics their quirks:
// a second service discovery on one connection does nothing, a service may never answer, writes
// without response report nothing, answers may come inside the call that asked or long after.

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "ble/bletypes.h"

namespace dolab::le {

/// What a characteristic allows, as its declaration says (a subset of the GATT properties).
enum Property : int {
    Read = 0x02,
    WriteNoResponse = 0x04,
    Write = 0x08,
    Notify = 0x10,
    Indicate = 0x20,
};

/// Names under which a service reports the failure of a characteristic write and of a descriptor
/// write: the only hint of which kind of request an error answers.
inline const QString kCharacteristicWriteError = QStringLiteral("CharacteristicWriteError");
inline const QString kDescriptorWriteError = QStringLiteral("DescriptorWriteError");

/// One GATT service of a connected device (QLowEnergyService). Errors of a service carry no
/// operation, only the name of the stack's error: the client runs one operation per device at a
/// time so that an error belongs to it, and logs those that come after their request.
class Service : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// Discovers the characteristics without reading their values. Some services never answer
    /// (access denied on some stacks).
    virtual void discoverDetails() = 0;
    virtual QList<QBluetoothUuid> characteristics() const = 0;
    /// The properties of a characteristic (0 when unknown).
    virtual int properties(const QBluetoothUuid& characteristic) const = 0;
    /// Writes the client characteristic configuration descriptor; false when the characteristic
    /// is unknown or has no such descriptor.
    virtual bool setNotifications(const QBluetoothUuid& characteristic, bool on) = 0;
    /// Writes a value; false when the characteristic is unknown. A write with response reports
    /// `written`; one without response reports nothing (a failure may still come as `failed`).
    virtual bool write(const QBluetoothUuid& characteristic, const QByteArray& value,
                       bool withResponse) = 0;

signals:
    void detailsDiscovered();
    void notificationsSet(const QBluetoothUuid& characteristic, bool on);
    void written(const QBluetoothUuid& characteristic, const QByteArray& value);
    void changed(const QBluetoothUuid& characteristic, const QByteArray& value);
    void failed(const QString& error);
};

/// The connection to one device (QLowEnergyController in the central role).
class Central : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// May report `connected` inside the call (a stack that holds the device's link already), and
    /// a refusal inside the call, even twice.
    virtual void connectToDevice() = 0;
    /// Ends the connection; `disconnected` follows, possibly inside the call (at once when there
    /// is none). A connection still being made may end without any report.
    virtual void disconnectFromDevice() = 0;
    /// Works once per connection, and only while connected: other calls do nothing and report
    /// nothing. May report inside the call.
    virtual void discoverServices() = 0;
    virtual QList<QBluetoothUuid> services() const = 0;
    /// A service object owned by the central, or null.
    virtual Service* createService(const QBluetoothUuid& uuid) = 0;
    /// The current MTU; -1 where the stack does not know it yet.
    virtual int mtu() const = 0;

signals:
    void connected();
    void disconnected();
    void discoveryFinished();
    /// Errors of the connection, and on some stacks of a service's details discovery.
    void failed(const QString& error);
};

/// A Low Energy scan that runs until stopped (QBluetoothDeviceDiscoveryAgent). Some stacks report
/// each device once per scan; others (see `Platform::scanRepeatsReports`) report a present device
/// again as updated while the scan runs, and at each start every device they remember, present or
/// not, flagged cached. A start right after a stop may find the adapter still discovering; on some
/// stacks that scan then never stops the adapter's discovery.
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
    /// A device reported before in this scan was seen again.
    void deviceUpdated(const QBluetoothDeviceInfo& info);
    void failed(const QString& error);
};

/// A pending one-shot timer; destroying it cancels the callback.
class Timer {
public:
    virtual ~Timer() = default;
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual bool adapterAvailable() const = 0;
    /// The adapter found at start-up, and whether it (or its radio) is switched on. An adapter
    /// that appears later is not seen.
    virtual AdapterState adapterState() const = 0;
    /// `onChange` runs after each change of the adapter's state.
    virtual void watchAdapter(std::function<void()> onChange) = 0;
    /// Asks the system afresh whether the adapter found at start-up is still there and switched
    /// on (some stacks say nothing when it is unplugged). Never blocks the caller: `done` runs on
    /// the event loop, later or possibly never (a system service that does not answer). Without
    /// an adapter at start-up the answer is None, whatever is plugged in since.
    virtual void checkAdapter(std::function<void(AdapterState)> done) = 0;
    /// Whether a running scan reports present devices again (as updated) and each start reports
    /// the remembered devices flagged cached with no signal strength: such a scan is never
    /// restarted, and its cached reports say nothing of a device being around.
    virtual bool scanRepeatsReports() const = 0;
    virtual std::unique_ptr<Discovery> createDiscovery() = 0;
    virtual std::unique_ptr<Central> createCentral(const QBluetoothDeviceInfo& info) = 0;
    /// Runs `callback` on the event loop after `ms` unless the returned timer is destroyed
    /// first. Every wait of the client goes through here, so that tests move time themselves.
    virtual std::unique_ptr<Timer> startTimer(int ms, std::function<void()> callback) = 0;
};

std::unique_ptr<Platform> createQtPlatform();

}  // namespace dolab::le
