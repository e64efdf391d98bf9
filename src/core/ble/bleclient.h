// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "ble/bletypes.h"

namespace dolab {

/// The Bluetooth LE central, as the rest of the application sees it. Two implementations: the Qt
/// Bluetooth backend that talks to real devices, and the simulator whose virtual devices speak the
/// same protocol. Awaited operations are QCoro tasks that throw `BleError` on failure. Callbacks
/// are signals: several listeners may connect; they are called in the order they connected.
class BleClient : public QObject {
    Q_OBJECT
public:
    explicit BleClient(QObject* parent = nullptr) : QObject(parent) {}
    ~BleClient() override = default;

    /// True when the sensors are simulated (demo mode or no adapter).
    virtual bool isSimulated() const = 0;
    /// False when the machine has no Bluetooth adapter (a scan would fail).
    virtual bool adapterAvailable() const = 0;
    /// Whether the adapter is there and switched on; changes are reported by
    /// `adapterStateChanged`.
    virtual AdapterState adapterState() const = 0;
    /// Asks the system afresh about the adapter (a stack may not report it unplugged), updates
    /// `adapterState` (reporting a change) and answers with it. Never throws; a system that does
    /// not answer in time leaves the state as it was.
    virtual QCoro::Task<AdapterState> checkAdapter() { co_return adapterState(); }

    virtual QCoro::Task<void> startScan(BleScanFilter filter) = 0;
    virtual QCoro::Task<void> stopScan() = 0;

    /// Completes when the platform has accepted the request; the outcome arrives as a
    /// `connectionChanged` (connected, or not connected with the error text).
    virtual QCoro::Task<void> connectToDevice(QString deviceId) = 0;
    /// Connected: the MTU, at once. Connecting: waits for the device's connection change and
    /// answers once it is up, or throws that change's error. No link: throws at once. Every other
    /// operation but connect and disconnect is refused on a device that is not connected.
    virtual QCoro::Task<int> requestMtu(QString deviceId, int mtu) = 0;
    /// The disconnection is reported through `connectionChanged` with `requested` set.
    virtual QCoro::Task<void> disconnectDevice(QString deviceId) = 0;
    /// The last call before the program ends: stops scanning, ends every link (each reported as
    /// requested) and completes once all have reported their end or `kDisconnectAllBoundMs`
    /// have passed, whichever comes first. Never throws.
    virtual QCoro::Task<void> disconnectAll() = 0;
    static constexpr int kDisconnectAllBoundMs = 1000;

    virtual QCoro::Task<QList<BleService>> discoverServices(QString deviceId) = 0;
    virtual QCoro::Task<void> subscribe(QString deviceId, QString serviceUuid,
                                        QString characteristicUuid) = 0;
    virtual QCoro::Task<void> unsubscribe(QString deviceId, QString serviceUuid,
                                          QString characteristicUuid) = 0;
    /// Completes once the device confirmed the value; a characteristic that declares writes
    /// without response only completes once the stack has taken the value.
    virtual QCoro::Task<void> write(QString deviceId, QString serviceUuid,
                                    QString characteristicUuid, QByteArray value) = 0;

signals:
    void scanResult(const dolab::BleDevice& device);
    /// A running scan stopped with an error (a scan that fails to start throws instead).
    void scanFailed(const QString& error);
    void adapterStateChanged(dolab::AdapterState state);
    void connectionChanged(const dolab::BleConnectionChange& change);
    /// The value stream of every subscribed characteristic.
    void characteristicValue(const QString& deviceId, const QString& characteristicUuid,
                             const QByteArray& value);
};

}  // namespace dolab
