// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/stemtenluanuoc.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include "ble/bleclient.h"
#include "common/icons.h"
#include "common/snackbar.h"
#include "lesson/lessonframes.h"
#include "state/appstate.h"
#include "ultis/listcambien.h"
#include "util/log.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/lessoncommon.h"

namespace dolab::ui {
namespace {

// Builds a full-width action button with a white icon and bold white text on the given colour. It
// turns grey while pressed and is at least 48 px high.
QPushButton* wideButton(const QString& text, const QString& iconName, const QString& colour,
                        QWidget* parent) {
    auto* b = new QPushButton(icon(iconName, Qt::white, 22), text, parent);
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                    " border-radius: 8px; font-weight: bold; font-size: 15px; }"
                                    "QPushButton:pressed { background: #555; }")
                         .arg(colour));
    return b;
}

// Builds a bold 18 px section heading in the given colour.
QLabel* heading(const QString& text, const QString& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 18px;").arg(colour));
    return l;
}

}  // namespace

// The body layout receives the settings, a divider line and the display pane in that order.
// applyOrientation depends on this order when it sets stretches by index 0 and 2.
StemTenluaNuocScreen::StemTenluaNuocScreen(SampleStream& stream, const PaneContext& context,
                                           QString title, BleClient& client, QWidget* parent)
    : QWidget(parent), client_(client), channels_(context.state.channels) {
    setObjectName(QStringLiteral("StemTenluaNuocScreen"));
    // Preselects the first channel's device, so a send works without touching the box. With no
    // channels, selected_ stays empty and a send only reports that no device is chosen.
    if (!channels_.isEmpty()) selected_ = channels_.channels().first().bluetoothDevice.deviceId;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(lessonTitleBar(title, 20, false, QColor(0x21, 0x96, 0xF3), this));
    body_ = new QBoxLayout(QBoxLayout::LeftToRight);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    column->addLayout(body_, 1);

    // buildSettings must run first: it creates devices_, start_ and fetch_, which the connects
    // below use.
    settings_ = buildSettings();
    line_ = new QFrame(this);
    line_->setStyleSheet(QStringLiteral("background: #BDBDBD;"));
    pane_ = new BocucBase(stream, context, true, this);
    body_->addWidget(settings_);
    body_->addWidget(line_);
    body_->addWidget(pane_);
    // wide_ starts at -1, so this first call always lays the body out.
    applyOrientation();

    // Fills the box before listening for changes, so the preselected device is shown as current
    // from the start.
    refreshDevices();
    connect(&channels_, &ChannelRegistry::channelsChanged, this,
            &StemTenluaNuocScreen::refreshDevices);
    // activated is sent only when the user picks an item, not by the clear and setCurrentIndex
    // calls in refreshDevices. So rebuilding the list never overwrites selected_.
    connect(devices_, &QComboBox::activated, this,
            [this](int index) { selected_ = devices_->itemData(index).toString(); });
    // The returned tasks are not awaited; each one runs on until its write has finished or failed.
    connect(start_, &QPushButton::clicked, this, [this] { sendStartOffline(); });
    connect(fetch_, &QPushButton::clicked, this, [this] { sendGetOfflineData(); });
}

// The settings panel sits in a frameless scroll area that resizes it. The column can then scroll
// when the screen is too short for it.
QWidget* StemTenluaNuocScreen::buildSettings() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("RocketSettings"));
    panel->setStyleSheet(QStringLiteral("#RocketSettings { background: white; }"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(12);
    v->addWidget(heading(QStringLiteral("Cài Đặt Chế Độ Đo Offline"), "#1565C0", panel));
    v->addWidget(new QLabel(QStringLiteral("Chọn Thiết Bị Đích:"), panel));
    devices_ = new QComboBox(panel);
    devices_->setPlaceholderText(QStringLiteral("Chưa có thiết bị"));
    devices_->setMinimumHeight(36);
    v->addWidget(devices_);
    v->addWidget(new QLabel(QStringLiteral("Tần số lấy mẫu (Hz):"), panel));
    // The frequency starts as "50" and is read only when the start button is pressed. The digits
    // hint guides on-screen keyboards but does not stop other text from being typed.
    frequency_ = new QLineEdit(QStringLiteral("50"), panel);
    frequency_->setMinimumHeight(36);
    frequency_->setInputMethodHints(Qt::ImhDigitsOnly);
    v->addWidget(frequency_);
    start_ = wideButton(QStringLiteral("CÀI ĐẶT ĐO OFFLINE"), QStringLiteral("play_arrow"),
                        QStringLiteral("#1E88E5"), panel);
    v->addWidget(start_);
    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    v->addWidget(divider);
    v->addWidget(heading(QStringLiteral("Lấy Dữ Liệu Chuyển Về"), "#2E7D32", panel));
    fetch_ = wideButton(QStringLiteral("LẤY DỮ LIỆU ĐÃ LƯU"), QStringLiteral("download"),
                        QStringLiteral("#43A047"), panel);
    v->addWidget(fetch_);
    // The stretch keeps the controls packed at the top of the panel.
    v->addStretch(1);
    scroll->setWidget(panel);
    return scroll;
}

// Sets the selection, then rebuilds the list. The box then shows that device, or the placeholder
// if no connected device has that id.
void StemTenluaNuocScreen::selectDevice(const QString& deviceId) {
    selected_ = deviceId;
    refreshDevices();
}

// Rebuilds the list from the registry's distinct devices each time the channels change. Each
// item's data is the device id that selected_ is compared against.
void StemTenluaNuocScreen::refreshDevices() {
    devices_->clear();
    for (const BleDevice& d : channels_.distinctDevices())
        devices_->addItem(d.nameOr(QStringLiteral("Unknown Device")), d.deviceId);
    // The hint shows while the selection is not among the connected devices.
    devices_->setCurrentIndex(selected_ ? devices_->findData(*selected_) : -1);
}

// Re-lays out on each resize; applyOrientation returns early unless the width crosses 600 px.
void StemTenluaNuocScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyOrientation();
}

// At 600 px or wider, the settings (stretch 3) sit left of the pane (stretch 7) with a 1 px
// vertical line. Narrower, the pane (6) sits above the settings (4) with a 1 px horizontal line.
// For example, going from 800 to 700 px changes nothing, while going to 599 px flips the layout.
void StemTenluaNuocScreen::applyOrientation() {
    const int wide = width() >= 600 ? 1 : 0;
    // Returning on an unchanged orientation keeps each resize from resetting the direction,
    // stretches and line size.
    if (wide == wide_) return;
    wide_ = wide;
    if (wide) {
        body_->setDirection(QBoxLayout::LeftToRight);
        body_->setStretch(0, 3);
        body_->setStretch(2, 7);
        line_->setMinimumSize(1, 0);
        line_->setMaximumSize(1, QWIDGETSIZE_MAX);
    } else {
        // BottomToTop shows the last-added widget first, so the pane ends up on top and the
        // settings at the bottom.
        body_->setDirection(QBoxLayout::BottomToTop);  // the pane above the settings
        body_->setStretch(0, 6);
        body_->setStretch(2, 4);
        line_->setMinimumSize(0, 1);
        line_->setMaximumSize(QWIDGETSIZE_MAX, 1);
    }
}

// The typed text goes through offlineFrequency before it is built into the start frame.
QCoro::Task<void> StemTenluaNuocScreen::sendStartOffline() {
    co_await writeToDevice(lesson::offlineStartFrame(lesson::offlineFrequency(frequency_->text())));
}

QCoro::Task<void> StemTenluaNuocScreen::sendGetOfflineData() {
    co_await writeToDevice(lesson::offlineFetchFrame());
}

// Finds the selected device among the channels and turns the frame into bytes. It then discovers
// the device's services and writes to the first matching service and characteristic pair.
QCoro::Task<void> StemTenluaNuocScreen::writeToDevice(QList<int> frame) {
    // self tells whether the screen was destroyed during an await. The client is taken as a
    // pointer before any await, so later steps do not go through this to reach it.
    QPointer<StemTenluaNuocScreen> self(this);
    BleClient* client = &client_;
    std::optional<BleDevice> device;
    // Uses the first channel carrying the selected id. If no channel has it, for example because
    // the device disconnected, device stays empty.
    if (selected_)
        for (const SodoCambien& c : channels_.channels())
            if (c.bluetoothDevice.deviceId == *selected_) {
                device = c.bluetoothDevice;
                break;
            }
    // This snack bar comes before any await, while the screen certainly still exists.
    if (!device) {
        SnackBar::show(QStringLiteral("Vui lòng chọn thiết bị Bluetooth!"));
        co_return;
    }
    const QString name = device->nameOr(QStringLiteral("Unknown Device"));
    QByteArray bytes;
    // Each element contributes one byte, its low byte as given by lowByte.
    for (int v : frame) bytes.append(char(lesson::lowByte(v)));
    try {
        const QList<BleService> services = co_await client->discoverServices(device->deviceId);
        QString service, characteristic;
        // Skips services whose UUID does not match. Among matching services, the first one with a
        // matching characteristic wins. service is set only together with characteristic, so an
        // empty service means no usable pair was found.
        for (const BleService& s : services) {
            if (!uuidMatchesAny(s.uuid, serviceUuid())) continue;
            for (const QString& c : s.characteristics)
                if (uuidMatchesAny(c, characteristicUuid())) {
                    characteristic = c;
                    break;
                }
            if (!characteristic.isEmpty()) {
                service = s.uuid;
                break;
            }
        }
        // Checked after discoverServices has suspended: the screen may have closed meanwhile, so
        // the snack bar is shown only if it is still open.
        if (service.isEmpty()) {
            if (self) SnackBar::show(QStringLiteral("Không tìm thấy dịch vụ BLE trên ") + name);
            co_return;
        }
        co_await client->write(device->deviceId, service, characteristic, bytes);
        // Logs the frame's first value in hexadecimal; value(0) gives 0 for an empty frame.
        logLine(QStringLiteral("Đã gửi lệnh offline ") + QString::number(frame.value(0), 16) +
                QStringLiteral(" tới ") + name);
        if (self) SnackBar::show(QStringLiteral("Đã gửi lệnh tới ") + name);
    } catch (const BleError& e) {
        // BLE errors from either discovery or the write land here. They are logged and shown only
        // while the screen is open.
        logLine(QStringLiteral("Lỗi khi gửi dữ liệu offline tới thiết bị: ") + e.message());
        if (self) SnackBar::show(QStringLiteral("Lỗi: ") + e.message());
    }
}

}  // namespace dolab::ui
