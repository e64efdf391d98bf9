// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace dolab {
class BleClient;
class ChannelRegistry;
class SampleStream;
}  // namespace dolab

namespace dolab::ui {

struct PaneContext;

class BocucBase;

/// The water-rocket lesson: sets the chosen launcher up to measure on its own at a typed
/// sampling frequency and asks it for the stored flight, beside a display pane on the sample
/// stream where what it sends back appears. Results are told in snack bars while it is open.
class StemTenluaNuocScreen : public QWidget {
    Q_OBJECT
public:
    StemTenluaNuocScreen(SampleStream& stream, const PaneContext& context, QString title,
                         BleClient& client, QWidget* parent = nullptr);

    std::optional<QString> selectedDeviceId() const { return selected_; }
    void selectDevice(const QString& deviceId);
    QComboBox* deviceBox() const { return devices_; }
    QLineEdit* frequencyField() const { return frequency_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* fetchButton() const { return fetch_; }
    BocucBase* pane() const { return pane_; }

    /// "CÀI ĐẶT ĐO OFFLINE" and "LẤY DỮ LIỆU ĐÃ LƯU"; complete once the frame is written or
    /// has failed (callers need not wait).
    QCoro::Task<void> sendStartOffline();
    QCoro::Task<void> sendGetOfflineData();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSettings();
    void refreshDevices();
    void applyOrientation();
    QCoro::Task<void> writeToDevice(QList<int> frame);

    BleClient& client_;
    const ChannelRegistry& channels_;
    std::optional<QString> selected_;
    QBoxLayout* body_;
    QWidget* settings_;
    QWidget* line_;
    BocucBase* pane_;
    QComboBox* devices_;
    QLineEdit* frequency_;
    QPushButton* start_;
    QPushButton* fetch_;
    int wide_ = -1;
};

}  // namespace dolab::ui
