// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QHash>
#include <QLabel>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "ble/bletypes.h"
#include "common/modaldialog.h"

class QVBoxLayout;

namespace dolab {
class BleClient;
class Clock;
class ClockTimer;
class RunControl;
class ConnectionManager;
}  // namespace dolab

namespace dolab::ui {

class CustomDialogContent;

/// Name prefixes the Bluetooth scan passes on: every scan key of the catalogue, and "Car" for the
/// robot car of the robot lesson (its key is not a scan key, yet it must be found).
QStringList bluetoothNamePrefixes();
/// Whether the page lists a scanned device of this advertised name: the name contains a scan key,
/// or it begins with "Car".
bool isListableName(const QString& advertisedName);

/// One row of the list of devices around: picture, catalogue name and advertised name. Tapping
/// the text connects the device.
class FoundDevice : public QWidget {
    Q_OBJECT
public:
    FoundDevice(CustomDialogContent* page, BleDevice device, QWidget* parent = nullptr);
    const BleDevice& device() const { return device_; }
    /// The part that connects on a tap.
    QWidget* textArea() const { return textArea_; }
    QString catalogueName() const { return catalogueName_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CustomDialogContent* page_;
    BleDevice device_;
    QWidget* textArea_;
    QString catalogueName_;
};

/// One row of the list of connected devices: picture, catalogue name, advertised name and a cross
/// that disconnects the device.
class ConnectedDevice : public QWidget {
    Q_OBJECT
public:
    ConnectedDevice(CustomDialogContent* page, BleDevice device, QWidget* parent = nullptr);
    const BleDevice& device() const { return device_; }
    QToolButton* removeButton() const { return remove_; }
    QString catalogueName() const { return catalogueName_; }

private:
    BleDevice device_;
    QToolButton* remove_;
    QString catalogueName_;
};

/// The "Bluetooth" page of the connection dialog. While it lives it scans for the sensors of the
/// catalogue, lists them, connects a tapped one and turns each connected device into channels of
/// the global channel list (two for a combined device); it disconnects a device on request and
/// removes its channels when the device goes. It listens to the client through its own
/// connections, which it removes when it closes; other listeners of the client are left alone.
/// Channels outlive the page: a new page lists the connected devices again from the channels.
/// A found device not heard for kForgetMs leaves the list (it was switched off or taken away).
/// While it searches a small spinner turns beside the found list, and empty lists say what they
/// wait for. While a measurement runs (`run`) the page does not scan and says so; it scans again
/// when the run ends. On opening it first asks the system whether the adapter is still there and on
/// (a spinner turns meanwhile) and scans only if so.
class CustomDialogContent : public QWidget {
    Q_OBJECT
public:
    /// `clock` times how long found devices stay listed unheard (the system clock when null).
    CustomDialogContent(BleClient& client, ConnectionManager& connections,
                        RunControl* run = nullptr, Clock* clock = nullptr,
                        QWidget* parent = nullptr);
    ~CustomDialogContent() override;

    /// Devices seen in the scan and not connected, in order of discovery.
    const QList<BleDevice>& foundDevices() const { return found_; }
    /// Connected devices, in order of connection.
    const QList<BleDevice>& connectedDevices() const { return connected_; }
    /// How long a found device stays listed without being heard.
    static constexpr int kForgetMs = 30000;
    /// The notice while a measurement runs.
    static QString runningNotice();
    /// The "Connecting..." dialog is up.
    bool progressShowing() const { return progressShowing_; }
    /// The notice line under the title, the first that applies: simulated sensors, no adapter,
    /// the adapter switched off, the scan paused for a measurement, the error of the last scan;
    /// empty while all is well.
    QString adapterNotice() const;
    /// The page is searching for sensors (its indicator beside the found list turns).
    bool searching() const { return searching_; }
    /// The lines shown in the empty lists.
    static QString noConnectedHint();
    static QString searchingHint();

    /// Shows the progress dialog and asks the client to connect (the outcome arrives as a
    /// connection change). Never throws.
    QCoro::Task<void> connectBluetooth(BleDevice device);
    /// Asks the client to disconnect; when the request fails the device is dropped here. Never
    /// throws.
    QCoro::Task<void> disconnectBluetooth(BleDevice device);
    /// Opens the system's Bluetooth settings where the platform has an address for them.
    void openBluetoothSettings();

signals:
    /// The button beside the connected devices asks for the link panel.
    void linkMeterRequested();

private:
    void restoreConnectedDevices();
    QCoro::Task<void> startScan();
    /// Asks the system whether the adapter is still there and on, with the spinner, then scans
    /// when it is (the simulator scans at once).
    QCoro::Task<void> checkAdapterThenScan();
    void handleScanResult(const BleDevice& device);
    void handleConnectionChange(const BleConnectionChange& change);
    void rebuild();
    void showProgress();
    void hideProgress(bool logFailure);
    void removeConnected(const QString& deviceId);
    void refreshNotice();
    void showScanError(const QString& error);
    void handleAdapterState(AdapterState state);
    void handleRunning(bool running);
    void forgetSilentDevices();
    void setSearching(bool searching);
    void refreshHints();

    BleClient& client_;
    ConnectionManager& connections_;
    QList<BleDevice> found_;
    QList<BleDevice> connected_;
    Clock& clock_;
    /// When each found device was last heard, on `clock_`.
    QHash<QString, qint64> lastHeard_;
    std::unique_ptr<ClockTimer> forgetTimer_;
    bool running_ = false;
    bool checkingAdapter_ = false;
    bool searching_ = false;
    QWidget* searchSpinner_ = nullptr;
    QLabel* connectedHint_ = nullptr;
    QLabel* foundHint_ = nullptr;
    QWidget* adapterSpinner_ = nullptr;

    QPointer<ModalDialog> pr_;
    bool progressBuilt_ = false;
    bool progressShowing_ = false;

    QMetaObject::Connection scanConnection_;
    QMetaObject::Connection changeConnection_;
    QMetaObject::Connection adapterConnection_;
    QMetaObject::Connection scanFailedConnection_;
    QLabel* notice_ = nullptr;
    QString scanError_;

    QVBoxLayout* connectedBox_ = nullptr;
    QVBoxLayout* foundBox_ = nullptr;
};

}  // namespace dolab::ui
