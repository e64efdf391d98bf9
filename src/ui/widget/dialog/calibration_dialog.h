// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "acquisition/calibration.h"
#include "ble/bletypes.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace dolab {
class BleClient;
class ChannelRegistry;
}  // namespace dolab

namespace dolab::ui {

class DeviceSelectionContent;
class ModalDialog;

/// Sends calibration reference values to the connected sensors: one value (one-point) or the two
/// points of a two-point calibration, one at a time. The user picks the receiving devices (all
/// at first); each gets one short frame, written one device after the other, and every success
/// is confirmed in the snack bar. The devices are those connected when the dialog opens.
/// Content for a `ModalDialog`; the close icon closes the dialog around it.
class CalibrationDialog : public QWidget {
    Q_OBJECT
public:
    /// Lists the devices of `channels` as they are now.
    CalibrationDialog(BleClient& client, const ChannelRegistry& channels,
                      QWidget* parent = nullptr);
    ~CalibrationDialog() override;

    /// The devices offered and the ids chosen, in the order they were chosen.
    const QList<BleDevice>& devices() const { return devices_; }
    const QStringList& selectedIds() const { return selectedIds_; }
    /// The text of the device selector box.
    QString selectorText() const;

signals:
    /// The close icon was pressed.
    void closeRequested();

private:
    void showDeviceSelection();
    void setChosen(const QString& deviceId, bool chosen);
    void chooseAll();
    /// Shows the chosen devices in the selector box and in an open selection dialog.
    void refreshSelection();
    void closeDialog();
    /// Reads `text` and writes the frame of `step` to every chosen device in turn.
    QCoro::Task<void> sendCalibData(calibration::Step step, QString text);

    BleClient& client_;
    QList<BleDevice> devices_;
    QStringList selectedIds_;  // an ordered set
    QLabel* selectorLabel_;
    QLineEdit* refField_;
    QLineEdit* point1Field_;
    QLineEdit* point2Field_;
    QPointer<ModalDialog> selection_;
    QPointer<DeviceSelectionContent> selectionContent_;
};

}  // namespace dolab::ui
