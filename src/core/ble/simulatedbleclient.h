// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ble/bleclient.h"
#include "ble/sim/simdevice.h"
#include "util/clock.h"

namespace dolab {

/// The BLE client of demo mode and of the tests: a room of virtual devices that speak the real
/// devices' protocol byte for byte (see `sim::makeSimulatedDevices`). Identifiers are reported in
/// the platform's form (lower-case 128-bit, no braces). Notifications reach the application only
/// while the device is connected and its characteristic subscribed, as on the air. Subscriptions
/// are counted per device and characteristic: notifications stay on until the last subscriber
/// has unsubscribed (a lesson and a run may listen to one board at the same time).
///
/// Time is simulated. In `Clock::RealTime` (the application) a timer moves it with the wall
/// clock, scan results arrive one by one and a connection takes a moment. The timer runs only
/// while something is due (a device streaming or with answers queued, a scan result, a
/// connection on its way); simulated time stands still while nothing is, and an idle stretch is
/// never replayed as samples. In `Clock::Manual`
/// (tests) nothing takes time: every operation completes at once, connection changes are emitted
/// before `connectToDevice` returns, and payloads are produced only by `advance`.
class SimulatedBleClient : public BleClient {
    Q_OBJECT
public:
    enum class Clock { RealTime, Manual };

    /// `time` paces the real-time mode (the system clock unless a test gives its own).
    explicit SimulatedBleClient(Clock clock = Clock::RealTime, QObject* parent = nullptr,
                                dolab::Clock& time = dolab::Clock::system());
    ~SimulatedBleClient() override;

    bool isSimulated() const override { return true; }
    /// False when the simulator stands in for an adapter the machine lacks, true when it was
    /// asked for (demo mode, tests): it works either way, but pages tell the user which.
    bool adapterAvailable() const override { return hostAdapter_; }
    void setHostAdapterAvailable(bool available) { hostAdapter_ = available; }
    /// The simulated room has its own radio: always on.
    AdapterState adapterState() const override { return AdapterState::On; }

    QCoro::Task<void> startScan(BleScanFilter filter) override;
    QCoro::Task<void> stopScan() override;
    QCoro::Task<void> connectToDevice(QString deviceId) override;
    QCoro::Task<int> requestMtu(QString deviceId, int mtu) override;
    QCoro::Task<void> disconnectDevice(QString deviceId) override;
    QCoro::Task<void> disconnectAll() override;
    QCoro::Task<QList<BleService>> discoverServices(QString deviceId) override;
    QCoro::Task<void> subscribe(QString deviceId, QString serviceUuid,
                                QString characteristicUuid) override;
    QCoro::Task<void> unsubscribe(QString deviceId, QString serviceUuid,
                                  QString characteristicUuid) override;
    QCoro::Task<void> write(QString deviceId, QString serviceUuid, QString characteristicUuid,
                            QByteArray value) override;

    // ---- Test hooks ----

    /// Moves simulated time on by `ms`: queued events happen and devices send what is due.
    void advance(double ms);
    double nowMs() const { return nowMs_; }

    /// Adds a virtual device to the room (a kind of device the catalogue of virtual devices
    /// lacks); its id must be new.
    void addDevice(std::unique_ptr<sim::SimDevice> device);
    QList<sim::SimDevice*> devices() const;
    sim::SimDevice* device(const QString& deviceId) const;
    sim::SimDevice* deviceNamed(const QString& name) const;
    bool isConnected(const QString& deviceId) const { return connected_.contains(deviceId); }
    bool isSubscribed(const QString& deviceId) const { return subscribed_.value(deviceId) > 0; }
    /// Subscribers of the device's data characteristic.
    int subscriptionCount(const QString& deviceId) const { return subscribed_.value(deviceId); }
    bool isScanning() const { return scanning_; }
    /// Subscribers of every device together.
    int activeSubscriptions() const;
    /// Devices connected or being connected.
    int linkCount() const { return int(connected_.size() + connecting_.size()); }
    /// Simulated-time events still waiting (delayed connections, scan results).
    int pendingEvents() const { return int(events_.size()); }
    /// Real-time mode: whether the timer that moves simulated time is running.
    bool isTicking() const { return ticker_.isArmed(); }
    /// Listeners of the notification stream and of the connection changes.
    int valueListeners() const;
    int connectionListeners() const;

    /// The device drops out of range: reported as a disconnection the application did not ask
    /// for (`requested` false) with `error`.
    void dropDevice(const QString& deviceId,
                    const QString& error = QStringLiteral("Mất kết nối Bluetooth"));
    /// Makes an operation fail with `error` until cleared. `operation` is one of "startScan",
    /// "stopScan", "connect", "mtu", "disconnect", "discover", "subscribe", "unsubscribe",
    /// "write", optionally limited to one device as "write:<deviceId>". "connectOutcome" lets
    /// `connectToDevice` succeed and then reports "not connected" with `error`. A failed
    /// discovery also ends the device's link, as on the platform (it discovers once per
    /// connection).
    void failOperation(const QString& operation, const QString& error);
    /// Makes the next `count` calls of `operation` on `deviceId` fail, then lets them succeed
    /// again (`count` 0 takes them back). Without `error` the failure reads as the platform's
    /// would ("CharacteristicWriteError" for a write, a time-out for a discovery). Counted
    /// failures are used before the standing ones of `failOperation`.
    void failNext(const QString& operation, const QString& deviceId, int count,
                  const QString& error = {});
    /// Counted failures of `operation` on `deviceId` not yet used.
    int failuresLeft(const QString& operation, const QString& deviceId) const;
    void clearFailures() {
        failures_.clear();
        counted_.clear();
    }
    /// In manual mode a connection normally comes up inside `connectToDevice`; with a delay it
    /// stays connecting until `advance` reaches it.
    void setManualConnectDelay(double ms) { manualConnectDelayMs_ = ms; }
    /// Emits `bytes` as a notification of the device's data characteristic, whatever its state.
    void injectPayload(const QString& deviceId, const QByteArray& bytes);
    /// Loses every `n`-th notification the device sends from now on on the way to the
    /// application (the 10th, 20th, …), as a crowded radio link does; 0 loses none.
    void dropEveryNthNotification(const QString& deviceId, int n);

private:
    bool hostAdapter_ = true;
    void check(const QString& operation, const QString& deviceId);
    void requireConnected(const QString& deviceId) const;
    sim::SimDevice& requireDevice(const QString& deviceId) const;
    void requireCharacteristic(const sim::SimDevice& d, const QString& service,
                               const QString& characteristic) const;
    /// Runs `action` after `delayMs` of simulated time (at once in manual mode or for 0).
    void after(double delayMs, std::function<void()> action);
    void deliver(const QString& deviceId, const QByteArray& payload);
    void reportScanResult(const QString& deviceId);
    bool passesFilter(const sim::SimDevice& d) const;
    void endConnection(const QString& deviceId);
    void onTick();
    /// Runs the real-time timer exactly while something is due.
    void updateTicker();

    Clock clock_;
    double nowMs_ = 0;
    double manualConnectDelayMs_ = 0;
    std::vector<std::unique_ptr<sim::SimDevice>> devices_;
    QSet<QString> connected_;
    QSet<QString> connecting_;
    QHash<QString, int> subscribed_;  // subscribers per device (each has one characteristic)
    struct Losses {
        int every = 0;
        long long sent = 0;
    };
    QHash<QString, Losses> losses_;  // per device
    QHash<QString, QString> failures_;
    struct CountedFailure {
        int left = 0;
        QString error;
    };
    QHash<QString, CountedFailure> counted_;  // "operation:deviceId"
    bool scanning_ = false;
    unsigned scanGeneration_ = 0;
    BleScanFilter filter_;
    std::multimap<double, std::function<void()>> events_;
    dolab::Clock& time_;
    double wallOffsetMs_ = 0;  // simulated time = time_.nowMs() - wallOffsetMs_ while ticking
    DueTimer ticker_;
};

}  // namespace dolab
