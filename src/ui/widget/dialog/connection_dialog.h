// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "widget/dialog/bluetooth_dialog.h"

class QTabBar;
class QStackedWidget;
class QVBoxLayout;
class QToolButton;

namespace dolab {
class BleClient;
class RunHistory;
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
/// dialog; ports it opened stay open after it closes.
class ConnectionDialog : public QWidget {
    Q_OBJECT
public:
    /// `run`: the measurement the Bluetooth page pauses its scan for.
    ConnectionDialog(BleClient& client, RunHistory& history, SerialPorts& serial,
                     RunControl* run = nullptr, QWidget* parent = nullptr);
    ~ConnectionDialog() override;

    /// Builds the dialog over the main window (or `parent`'s window), opens it and returns it; it
    /// deletes itself when closed.
    static ModalDialog* open(BleClient& client, RunHistory& history, SerialPorts& serial,
                             RunControl* run = nullptr, QWidget* parent = nullptr);

    int currentTab() const;
    void setCurrentTab(int index);
    /// The Bluetooth page, null while the USB tab is shown.
    CustomDialogContent* bluetoothPage() const { return bluetoothPage_; }

    /// Ports found by the last scan, and the ones this dialog has opened.
    const QList<std::shared_ptr<SerialPort>>& usbPorts() const { return ports_; }
    const QList<std::shared_ptr<SerialPort>>& openPorts() const { return openPorts_; }
    /// The link button of the port at `row` of the port list.
    QToolButton* usbLinkButton(int row) const;

    void scanUsbPorts();
    void connectUsb(std::shared_ptr<SerialPort> port);
    void disconnectUsb(std::shared_ptr<SerialPort> port);

signals:
    /// "Hoàn thành" was pressed.
    void doneRequested();

private:
    QWidget* buildUsbTab();
    void showTab(int index);
    void rebuildUsb();
    bool isOpenHere(const std::shared_ptr<SerialPort>& port) const;

    BleClient& client_;
    RunHistory& history_;
    SerialPorts& serial_;
    RunControl* run_;

    QTabBar* tabs_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* bluetoothHolder_ = nullptr;
    QPointer<CustomDialogContent> bluetoothPage_;

    QList<std::shared_ptr<SerialPort>> ports_;
    QList<std::shared_ptr<SerialPort>> openPorts_;
    QVBoxLayout* portRows_ = nullptr;
    QList<QToolButton*> linkButtons_;
};

}  // namespace dolab::ui
