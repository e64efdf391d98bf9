// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A BLE client for benchmarks: discovery answers with the standard data service, and every call
// completes at once, so that what is measured is our own code.

#include "ble/bleclient.h"
#include "ultis/listcambien.h"

namespace dolab::bench {

class NullBleClient : public BleClient {
public:
    bool isSimulated() const override { return true; }
    bool adapterAvailable() const override { return true; }
    AdapterState adapterState() const override { return AdapterState::On; }
    QCoro::Task<void> startScan(BleScanFilter) override { co_return; }
    QCoro::Task<void> stopScan() override { co_return; }
    QCoro::Task<void> connectToDevice(QString) override { co_return; }
    QCoro::Task<int> requestMtu(QString, int mtu) override { co_return mtu; }
    QCoro::Task<void> disconnectDevice(QString) override { co_return; }
    QCoro::Task<void> disconnectAll() override { co_return; }
    QCoro::Task<QList<BleService>> discoverServices(QString) override {
        co_return QList<BleService>{
            BleService{serviceUuid().first(), {characteristicUuid().first()}}};
    }
    QCoro::Task<void> subscribe(QString, QString, QString) override { co_return; }
    QCoro::Task<void> unsubscribe(QString, QString, QString) override { co_return; }
    QCoro::Task<void> write(QString, QString, QString, QByteArray) override { co_return; }
};

}  // namespace dolab::bench
