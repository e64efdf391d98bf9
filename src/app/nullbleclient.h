/*
 * A BleClient that reports itself simulated and without an adapter. Scans, subscriptions, writes
 * and disconnects finish at once and do nothing, service discovery yields an empty list, and an
 * MTU request answers with the size asked for.
 */
#pragma once
// Temporary stand-in until the Bluetooth backends land: no devices, every operation fails.
#include "ble/bleclient.h"

namespace dolab {
class NullBleClient : public BleClient {
public:
    bool isSimulated() const override { return true; }
    bool adapterAvailable() const override { return false; }
    QCoro::Task<void> startScan(BleScanFilter) override { co_return; }
    QCoro::Task<void> stopScan() override { co_return; }
    // The unreachable co_return makes this a coroutine, so the BleError is raised inside the task
    // rather than at the call.
    QCoro::Task<void> connectToDevice(QString) override { throw BleError("no client"); co_return; }
    QCoro::Task<int> requestMtu(QString, int m) override { co_return m; }
    QCoro::Task<void> disconnectDevice(QString) override { co_return; }
    QCoro::Task<QList<BleService>> discoverServices(QString) override { co_return {}; }
    QCoro::Task<void> subscribe(QString, QString, QString) override { co_return; }
    QCoro::Task<void> unsubscribe(QString, QString, QString) override { co_return; }
    QCoro::Task<void> write(QString, QString, QString, QByteArray) override { co_return; }
};
// The argument (the demo flag in main) is ignored.
inline std::unique_ptr<BleClient> createBleClient(bool) { return std::make_unique<NullBleClient>(); }
}  // namespace dolab
