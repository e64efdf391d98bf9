// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "widget/dialog/bluetooth_dialog.h"

class QLabel;
class QTabBar;
class QStackedWidget;
class QVBoxLayout;
class QToolButton;

namespace dolab {
class BleClient;
class ConnectionManager;
class SerialPort;
class RunControl;
class SerialPorts;
}  // namespace dolab

namespace dolab::ui {

class ModalDialog;

/// The connection dialog opened by the toolbar's "Kết nối" button: two tabs, "Bluetooth" (the
/// sensor page) and "USB" (the computer's serial ports, which it lists, opens and closes), and a
/// "Hoàn thành" button that closes it. It is the content of a `ModalDialog`; `open` builds both.
/// The Bluetooth page exists only while its tab is shown. The port lists live as long as the
/// dialog; ports it opened stay open after it closes. Opening and closing a port run off the
/// window's thread (opening may block for long); meanwhile the port's row shows a spinner instead
/// of its link button, and the rest of the dialog stays usable.
class ConnectionDialog : public QWidget {
    Q_OBJECT
public:
    /// `run`: the measurement the Bluetooth page pauses its scan for.
    ConnectionDialog(BleClient& client, ConnectionManager& connections, SerialPorts& serial,
                     RunControl* run = nullptr, QWidget* parent = nullptr);
    ~ConnectionDialog() override;

    /// Builds the dialog over the main window (or `parent`'s window), opens it and returns it; it
    /// deletes itself when closed.
    static ModalDialog* open(BleClient& client, ConnectionManager& connections, SerialPorts& serial,
                             RunControl* run = nullptr, QWidget* parent = nullptr);

    int currentTab() const;
    void setCurrentTab(int index);
    /// The Bluetooth page, null while the USB tab is shown.
    CustomDialogContent* bluetoothPage() const { return bluetoothPage_; }

    /// Ports found by the last scan, and the ones this dialog has opened.
    const QList<std::shared_ptr<SerialPort>>& usbPorts() const { return ports_; }
    const QList<std::shared_ptr<SerialPort>>& openPorts() const { return openPorts_; }
    /// The link button of the port at `row` of the port list; null while that port opens or
    /// closes.
    QToolButton* usbLinkButton(int row) const;
    /// The spinner of the port at `row` while it opens or closes, otherwise null.
    QWidget* usbSpinner(int row) const;

    void scanUsbPorts();
    /// The line over the empty port list: what to press before the first scan, that none was
    /// found after it; empty while ports are listed.
    QString usbHint() const;
    /// Open and close `port`, each completing when done; ignored while the port is busy. They
    /// log their own failures. An open still running when the dialog goes is kept open as the
    /// ports opened before.
    QCoro::Task<void> connectUsb(std::shared_ptr<SerialPort> port);
    QCoro::Task<void> disconnectUsb(std::shared_ptr<SerialPort> port);

signals:
    /// "Hoàn thành" was pressed.
    void doneRequested();

private:
    QWidget* buildUsbTab();
    void showTab(int index);
    void rebuildUsb();
    bool isOpenHere(const std::shared_ptr<SerialPort>& port) const;

    BleClient& client_;
    ConnectionManager& connections_;
    SerialPorts& serial_;
    RunControl* run_;

    QTabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* bluetoothHolder_ = nullptr;
    QPointer<CustomDialogContent> bluetoothPage_;

    QList<std::shared_ptr<SerialPort>> ports_;
    QList<std::shared_ptr<SerialPort>> openPorts_;
    QList<std::shared_ptr<SerialPort>> opening_;
    QVBoxLayout* portRows_ = nullptr;
    QLabel* usbHint_ = nullptr;
    bool usbScanned_ = false;
    QList<QToolButton*> linkButtons_;
    QList<QWidget*> spinners_;
};

}  // namespace dolab::ui
