#pragma once

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <memory>
#include <optional>

#include "ble/bleclient.h"
#include "lebackend.h"

namespace dolab {

/// The BLE client on the platform's Bluetooth stack. Device records are kept from the scan
/// (a connection needs them); services and characteristics are discovered once per connection
/// and later discoveries are answered from that cache; notifications are switched through the
/// client characteristic configuration descriptor; writes wait for the device's response; the MTU
/// request completes at once with the current MTU (the stack offers no request). UUIDs are
/// reported lower-case, 128-bit, without braces; identifiers given to it may use any spelling of
/// the identifier lists.
class QtBleClient : public BleClient {
    Q_OBJECT
public:
    /// Text of the scan failure when the machine has no Bluetooth adapter.
    static QString noAdapterText();

    explicit QtBleClient(std::unique_ptr<le::Platform> platform = le::createQtPlatform(),
                         QObject* parent = nullptr);
    ~QtBleClient() override;

    bool isSimulated() const override { return false; }
    bool adapterAvailable() const override { return platform_->adapterAvailable(); }

    QCoro::Task<void> startScan(BleScanFilter filter) override;
    QCoro::Task<void> stopScan() override;
    QCoro::Task<void> connectToDevice(QString deviceId) override;
    QCoro::Task<int> requestMtu(QString deviceId, int mtu) override;
    QCoro::Task<void> disconnectDevice(QString deviceId) override;
    QCoro::Task<QList<BleService>> discoverServices(QString deviceId) override;
    QCoro::Task<void> subscribe(QString deviceId, QString serviceUuid,
                                QString characteristicUuid) override;
    QCoro::Task<void> unsubscribe(QString deviceId, QString serviceUuid,
                                  QString characteristicUuid) override;
    QCoro::Task<void> write(QString deviceId, QString serviceUuid, QString characteristicUuid,
                            QByteArray value) override;

    /// The id under which a scanned device is reported (its address, or the platform's device
    /// UUID where addresses are hidden).
    static QString deviceIdOf(const QBluetoothDeviceInfo& info);

signals:
    /// Internal: a discovery of `deviceId` ended (`error` empty on success).
    void discoveryEnded(const QString& deviceId, const QString& error);

private:
    struct Link {
        std::unique_ptr<le::Central> central;
        bool alive = true;
        bool connected = false;
        bool starting = false;
        bool disconnectRequested = false;
        std::optional<QString> immediateError;
        QString lastError;
        bool discovering = false;
        std::optional<QList<BleService>> cache;
        QList<std::pair<QBluetoothUuid, le::Service*>> services;
    };
    using LinkPtr = std::shared_ptr<Link>;

    void onDeviceFound(const QBluetoothDeviceInfo& info);
    bool passesFilter(const QBluetoothDeviceInfo& info) const;
    void linkDown(const QString& deviceId, const LinkPtr& link, const QString& error);
    LinkPtr requireConnected(const QString& deviceId) const;
    QCoro::Task<QList<BleService>> runDiscovery(QString deviceId, LinkPtr link);
    /// The service object and characteristic named by any spelling; discovers first if needed.
    QCoro::Task<std::pair<le::Service*, QBluetoothUuid>> locate(QString deviceId,
                                                                QString serviceUuid,
                                                                QString characteristicUuid);
    QCoro::Task<void> setNotifications(QString deviceId, QString serviceUuid,
                                       QString characteristicUuid, bool on);

    std::unique_ptr<le::Platform> platform_;
    std::unique_ptr<le::Discovery> discovery_;
    BleScanFilter filter_;
    QHash<QString, QBluetoothDeviceInfo> known_;
    QHash<QString, LinkPtr> links_;
};

}  // namespace dolab
