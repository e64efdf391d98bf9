// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A scripted BLE client for tests: every call is recorded, discovery answers come from a table,
// any operation can be made to fail, and notifications, scan results and connection changes are
// injected by the test. Completes at once (no event loop needed to finish a call), except an MTU
// request while the device is connecting, which waits for its connection change.
//
// Like the real clients it keeps a connection state per device: `connectToDevice` makes a device
// connecting, `emitConnection` connected or gone; operations other than connect and disconnect
// are refused on a device that is not connected. Fixtures connect their devices first
// (`linkUp`).

#include <qcorosignal.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <algorithm>

#include "ble/bleclient.h"
#include "ble/outcome.h"

namespace dolab::test {

class FakeBleClient : public BleClient {
    Q_OBJECT
public:
    struct Write {
        QString deviceId, service, characteristic;
        QByteArray value;
    };

    bool simulated = false;
    bool adapter = true;
    AdapterState adapterStateValue = AdapterState::On;
    void setAdapterState(AdapterState state) {
        adapterStateValue = state;
        emit adapterStateChanged(state);
    }
    /// What the system says when the adapter is checked (the current state when unset). While
    /// `holdAdapterChecks` is set, a check waits for `answerAdapterChecks()`.
    std::optional<AdapterState> systemAdapter;
    bool holdAdapterChecks = false;
    int adapterChecks = 0;
    void answerAdapterChecks() { emit adapterChecksAnswered(); }
    void failScan(const QString& error) {
        scanning = false;
        emit scanFailed(error);
    }
    QHash<QString, QList<BleService>> services;  ///< discovery answers per device id
    /// Operation names ("connect", "mtu", "disconnect", "discover", "subscribe", "unsubscribe",
    /// "write", "startScan", "stopScan") mapped to the error text they throw; optionally limited
    /// to one device id with "write:<id>".
    QHash<QString, QString> failures;

    /// While set, every write is recorded and then waits until it is released, all at once with
    /// `releaseWrites()` or one by one with `releaseWrite(n)` (n counts every write call from 0;
    /// `heldWrites()` lists the waiting ones), to let
    /// notifications and other presses arrive while frames are still being written. The waits
    /// resume on the event loop, so process events after releasing.
    bool holdWrites = false;
    void releaseWrites() {
        for (int i : std::as_const(held_)) released_.insert(i);
        emit writesReleased();
    }
    void releaseWrite(int index) {
        released_.insert(index);
        emit writesReleased();
    }
    /// The numbers of the writes still waiting to be released, oldest first.
    QList<int> heldWrites() const {
        QList<int> out(held_.begin(), held_.end());
        std::sort(out.begin(), out.end());
        return out;
    }

    QList<Write> writes;
    QStringList calls;  ///< "op:deviceId" in call order
    std::optional<BleScanFilter> lastScanFilter;
    bool scanning = false;
    /// Gives `deviceId` the standard data service (first identifier pair, as the platform reports
    /// it in lower case).
    void addStandardService(
        const QString& deviceId,
        const QString& service = QStringLiteral("4a5c0000-0000-0000-0000-5c1e741f1c00"),
        const QString& characteristic = QStringLiteral("4a5c0000-0003-0000-0000-5c1e741f1c00")) {
        services[deviceId] = {BleService{service, {characteristic}}};
    }

    void emitScan(const QString& id, std::optional<QString> name) {
        emit scanResult(BleDevice{id, std::move(name)});
    }
    void emitConnection(const QString& id, bool connected, const QString& error = {},
                        bool requested = false) {
        if (connected)
            links_.insert(id, LinkState::Connected);
        else
            links_.remove(id);
        emit connectionChanged(BleConnectionChange{id, connected, error, requested});
    }
    /// Puts devices in the connected state without a report, as devices that the user connected
    /// before the test began.
    void linkUp(const QStringList& ids) {
        for (const QString& id : ids) links_.insert(id, LinkState::Connected);
    }
    bool isConnected(const QString& id) const { return links_.value(id) == LinkState::Connected; }
    bool isConnecting(const QString& id) const { return links_.value(id) == LinkState::Connecting; }
    void notify(const QString& id, const QByteArray& bytes, QString characteristic = {}) {
        if (characteristic.isEmpty())
            characteristic = services.value(id).isEmpty()
                                 ? QString()
                                 : services.value(id).first().characteristics.value(0);
        emit characteristicValue(id, characteristic, bytes);
    }
    QList<QByteArray> writesTo(const QString& id) const {
        QList<QByteArray> out;
        for (const Write& w : writes)
            if (w.deviceId == id) out << w.value;
        return out;
    }

    bool isSimulated() const override { return simulated; }
    bool adapterAvailable() const override { return adapter; }
    AdapterState adapterState() const override { return adapterStateValue; }
    QCoro::Task<AdapterState> checkAdapter() override {
        ++adapterChecks;
        if (holdAdapterChecks) co_await qCoro(this, &FakeBleClient::adapterChecksAnswered);
        const AdapterState state =
            systemAdapter.value_or(adapter ? adapterStateValue : AdapterState::None);
        adapter = state != AdapterState::None;
        if (state != adapterStateValue && (systemAdapter || adapter)) setAdapterState(state);
        co_return state;
    }

    QCoro::Task<void> startScan(BleScanFilter filter) override {
        record("startScan", {});
        lastScanFilter = filter;
        scanning = true;
        co_return;
    }
    QCoro::Task<void> stopScan() override {
        record("stopScan", {});
        scanning = false;
        co_return;
    }
    QCoro::Task<void> connectToDevice(QString deviceId) override {
        record("connect", deviceId);
        if (isConnected(deviceId))
            emitConnection(deviceId, true);  // the real clients report an existing link again
        else
            links_.insert(deviceId, LinkState::Connecting);
        co_return;
    }
    QCoro::Task<int> requestMtu(QString deviceId, int mtu) override {
        record("mtu", deviceId);
        if (isConnecting(deviceId)) {
            QPointer<FakeBleClient> self(this);
            const BleConnectionChange change = co_await nextConnectionChange(this, deviceId);
            if (!self) throw BleError(clientGoneText());  // a test ended meanwhile
            if (!change.connected) throw BleError(changeError(change, notConnectedText(deviceId)));
        }
        requireConnected(deviceId);
        co_return mtu;
    }
    QCoro::Task<void> disconnectDevice(QString deviceId) override {
        record("disconnect", deviceId);
        emitConnection(deviceId, false, {}, true);
        co_return;
    }
    QCoro::Task<void> disconnectAll() override {
        calls << QStringLiteral("disconnectAll:");
        scanning = false;
        for (const QString& id : links_.keys()) emitConnection(id, false, {}, true);
        co_return;
    }
    QCoro::Task<QList<BleService>> discoverServices(QString deviceId) override {
        if (!isConnected(deviceId)) {
            calls << QStringLiteral("discover:") + deviceId;
            requireConnected(deviceId);
        }
        try {
            record("discover", deviceId);
        } catch (const BleError& e) {
            // As on the platform, which discovers once per connection: the link ends with it.
            emitConnection(deviceId, false, e.message());
            throw;
        }
        co_return services.value(deviceId);
    }
    QCoro::Task<void> subscribe(QString deviceId, QString, QString) override {
        record("subscribe", deviceId);
        requireConnected(deviceId);
        co_return;
    }
    QCoro::Task<void> unsubscribe(QString deviceId, QString, QString) override {
        record("unsubscribe", deviceId);
        requireConnected(deviceId);
        co_return;
    }
    QCoro::Task<void> write(QString deviceId, QString service, QString characteristic,
                            QByteArray value) override {
        record("write", deviceId);
        requireConnected(deviceId);
        const int index = writeCalls_++;
        writes << Write{deviceId, service, characteristic, value};
        if (!holdWrites) co_return;
        held_.insert(index);
        while (!released_.contains(index)) co_await qCoro(this, &FakeBleClient::writesReleased);
        held_.remove(index);
    }

signals:
    void writesReleased();
    void adapterChecksAnswered();

private:
    int writeCalls_ = 0;
    QSet<int> held_;
    QSet<int> released_;
    enum class LinkState { None, Connecting, Connected };
    QHash<QString, LinkState> links_;

    void requireConnected(const QString& deviceId) const {
        if (!isConnected(deviceId)) throw BleError(notConnectedText(deviceId));
    }
    void record(const QString& op, const QString& deviceId) {
        calls << op + QLatin1Char(':') + deviceId;
        QString error = failures.value(op + QLatin1Char(':') + deviceId);
        if (error.isEmpty()) error = failures.value(op);
        if (!error.isEmpty()) throw BleError(error);
    }
};

}  // namespace dolab::test
