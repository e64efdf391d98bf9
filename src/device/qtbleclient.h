// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "ble/bleclient.h"
#include "ble/outcome.h"
#include "lebackend.h"

namespace dolab {

/// The BLE client on the platform's Bluetooth stack. Device records are kept from the scan
/// (a connection needs them). Each device's operations run one at a time, in order, each bounded
/// in time: a stack may leave a request unanswered, and an answer must belong to the request
/// that caused it; an operation whose turn comes after its link has gone fails with the loss's
/// error and makes no call on the dead link. A service error goes to the operation holding the
/// turn when its kind fits that operation's request, and is logged otherwise (a stack can report
/// the failure of a write without response long after it). Only the services of our sensors are
/// discovered (other services may refuse),
/// once per connection; later discoveries are answered from that cache. A discovery that fails or
/// an operation that times out ends the link, since the stack would not discover again and a late
/// answer would complete the next operation; the loss is reported like any other. Notifications
/// are switched through the client characteristic configuration descriptor, counted per
/// characteristic: switched on by the first subscriber and off by the last one to leave (a
/// lesson and a run may listen to one board at the same time); writes wait for the
/// device's response where the characteristic declares one. A connection that is not up within
/// its bound is cancelled and reported as failed. A connection asked for while the device's
/// previous link is still being ended waits until the stack has let that link go (or for a bound),
/// so that the old link's end cannot follow the new link's report. The MTU request completes with
/// the current MTU (the stack offers no request). UUIDs are reported lower-case, 128-bit, without
/// braces; identifiers given to it may use any spelling of the identifier lists. All waits run on
/// the platform's timers.
class QtBleClient : public BleClient {
    Q_OBJECT
public:
    /// Text of the scan failure when the machine has no Bluetooth adapter.
    static QString noAdapterText();

    explicit QtBleClient(std::unique_ptr<le::Platform> platform = le::createQtPlatform(),
                         QObject* parent = nullptr);
    ~QtBleClient() override;

    bool isSimulated() const override { return false; }
    bool adapterAvailable() const override {
        return adapterState_ != AdapterState::None && platform_->adapterAvailable();
    }
    AdapterState adapterState() const override { return adapterState_; }
    QCoro::Task<AdapterState> checkAdapter() override;
    /// How long an adapter check waits for the system's answer.
    static constexpr int kAdapterCheckBoundMs = 3000;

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

    /// The id under which a scanned device is reported (its address, or the platform's device
    /// UUID where addresses are hidden).
    static QString deviceIdOf(const QBluetoothDeviceInfo& info);

    /// Time bounds, in milliseconds of the platform's timers.
    static constexpr int kConnectTimeoutMs = 30000;
    static constexpr int kDiscoveryTimeoutMs = 15000;
    static constexpr int kOperationTimeoutMs = 10000;
    /// How long each piece of a write without response keeps the device's turn before the next
    /// piece (or operation) goes: an error of the stack within it fails this write.
    static constexpr int kWriteGraceMs = 50;
    /// The largest piece of a write without response.
    static constexpr int kUnacknowledgedPiece = 20;
    /// How long a new connection waits for the stack to let the device's previous link go.
    static constexpr int kTeardownBoundMs = 2000;
    /// While a page scans on a stack that reports each device once per scan, the scan starts
    /// afresh this often (and after each link loss).
    static constexpr int kScanRestartMs = 10000;
    /// The least time between stopping the scan and starting it again: a start that finds the
    /// adapter still discovering may leave it discovering for good.
    static constexpr int kScanSettleMs = 1000;
    /// Whether the scan is held back because a link is being made.
    bool scanPaused() const { return scanPaused_; }

private:
    struct Link {
        std::unique_ptr<le::Central> central;
        bool alive = true;
        bool connected = false;
        bool starting = false;
        bool disconnectRequested = false;
        std::optional<QString> immediateError;
        QString lastError;
        /// The error that ended the link, for operations that find it gone.
        QString lossError;
        std::unique_ptr<le::Timer> watchdog;
        std::optional<QList<BleService>> cache;
        QList<std::pair<QBluetoothUuid, le::Service*>> services;
        // Subscribers per "service/characteristic" (canonical UUIDs).
        QHash<QString, int> subscribers;
        // One operation at a time: `busy` while one holds the turn; the others wait in order.
        bool busy = false;
        std::deque<QPointer<dolab::Outcome>> queue;
        // Everything waiting on this link, failed with the loss's error when it goes.
        QList<QPointer<dolab::Outcome>> waits;
        // Takes a service error for the operation holding the turn; false when it is not that
        // operation's (it is then logged).
        std::function<bool(const QString&)> serviceErrors;

        void watch(dolab::Outcome* outcome);
        void release();
        /// Throws the loss's error when the link has gone.
        void requireAlive() const;
    };
    using LinkPtr = std::shared_ptr<Link>;
    /// Gives the turn back when the operation holding it ends.
    struct Turn {
        LinkPtr link;
        ~Turn() { link->release(); }
    };
    /// Routes the device's service errors to `outcome` while it lives, but for errors named
    /// `foreign` (the failure of another kind of request).
    struct ErrorSink {
        ErrorSink(LinkPtr link, dolab::Outcome* outcome, QString foreign = {});
        ~ErrorSink();
        LinkPtr link;
    };
    /// The central of a link that has been ended from this side and whose stack has not yet said
    /// it let the device go. Ends with the central's `disconnected` or after kTeardownBoundMs.
    struct Teardown {
        std::unique_ptr<le::Central> central;
        std::unique_ptr<le::Timer> bound;
        QList<QPointer<dolab::Outcome>> waiters;
    };

    void onDeviceSeen(const QBluetoothDeviceInfo& info);
    /// Starts the platform's scan, or once the last stop has settled; throws what a start made
    /// now reports at once.
    void startDiscovery();
    /// Stops the platform's scan; a later start waits kScanSettleMs.
    void stopDiscovery();
    /// Restarts a wanted scan on stacks that need it (stop, settle, start), or starts it where it
    /// is not running; failures go to `scanFailed` only.
    void restartQuietly();
    void startQuietly();
    void scheduleRestart();
    bool anyConnecting() const;
    /// Pauses the scan while a link is being made, and resumes it afterwards if still wanted.
    void updateScanPause();
    void onAdapterChanged();
    void setAdapterState(AdapterState state);
    bool passesFilter(const QBluetoothDeviceInfo& info) const;
    /// Reports the end of a link and fails everything waiting on it. `released`: the stack has
    /// let the device go (it reported the end, or the connection failed); otherwise the central
    /// is kept in a teardown until it does.
    void linkDown(const QString& deviceId, const LinkPtr& link, const QString& error,
                  bool released = true);
    void beginTeardown(const QString& deviceId, std::unique_ptr<le::Central> central);
    void endTeardown(const QString& deviceId, const std::shared_ptr<Teardown>& teardown);
    /// Makes the link's central and asks the stack to connect. A refusal inside the call is
    /// thrown, and also reported as a connection change when `reportFailure`.
    void startConnecting(const QString& deviceId, const LinkPtr& link,
                         const QBluetoothDeviceInfo& info, bool reportFailure);
    /// Ends a link from this side (a failed discovery, a timeout, the watchdog): reported at once
    /// as a loss with `error`, without waiting for the stack.
    void dropLink(const QString& deviceId, const LinkPtr& link, const QString& error);
    LinkPtr requireConnected(const QString& deviceId) const;
    /// Waits for the device's turn; throws the loss's error when the link goes meanwhile.
    QCoro::Task<void> takeTurn(LinkPtr link);
    /// Awaits `outcome` for at most `ms`; on timeout it fails with the timeout text and the link
    /// is dropped.
    QCoro::Task<void> awaitBounded(dolab::Outcome* outcome, int ms, QString operation,
                                   QString deviceId, LinkPtr link);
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
    QHash<QString, std::shared_ptr<Teardown>> teardowns_;
    bool scanWanted_ = false;
    bool scanPaused_ = false;
    std::unique_ptr<le::Timer> restartTimer_;
    /// Runs for kScanSettleMs after each stop; a start asked for meanwhile waits for it.
    std::unique_ptr<le::Timer> settleTimer_;
    bool startWhenSettled_ = false;
    AdapterState adapterState_ = AdapterState::None;
};

}  // namespace dolab
