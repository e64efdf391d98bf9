// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/stemthuycanh.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "ble/bleclient.h"
#include "common/icons.h"
#include "lesson/bdk_helper.h"
#include "lesson/lessonframes.h"
#include "state/channelregistry.h"
#include "ultis/listcambien.h"
#include "util/log.h"
#include "widget/kieuhienthi/cacbaistem/lessoncommon.h"

namespace dolab::ui {
namespace {

// Grey is the icon and pill colour of a card that is off; the light grey is its border.
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kBorderOff(0xE0, 0xE0, 0xE0);

// Unsubscribes after the screen is gone: nothing of it is touched.
QCoro::Task<void> unsubscribeQuietly(BleClient* client, QString deviceId, QString name,
                                     QString service, QString characteristic) {
    QPointer<BleClient> alive(client);
    try {
        // The coroutine works only on copies of the strings and on the client pointer, so it needs
        // nothing of the screen once started. Nobody awaits it, so failures are only logged.
        co_await client->unsubscribe(deviceId, service, characteristic);
        logLine(QStringLiteral("🔕 Đã unsubscribe: ") + name);
    } catch (const BleError& e) {
        logLine(QStringLiteral("⚠️ unsubscribe error for ") + name + QStringLiteral(": ") +
                e.message());
    }
}

}  // namespace

// A card starts off with shown_ at 0. Each animation step stores its value in shown_ and repaints,
// so the tint follows the animation over 250 ms.
HydroCard::HydroCard(QString name, QString iconName, QColor colour, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), iconName_(std::move(iconName)), colour_(colour) {
    setObjectName(name_);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(160, 160);
    animation_.setDuration(250);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        update();
    });
}

// Setting the state the card already has does nothing. Otherwise the animation restarts from the
// value shown now, so a toggle in the middle of a change reverses from where it is instead of
// jumping.
void HydroCard::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    animation_.stop();
    animation_.setStartValue(shown_);
    animation_.setEndValue(on ? 1.0 : 0.0);
    animation_.start();
}

QString HydroCard::statusText() const {
    return on_ ? QStringLiteral("ĐANG BẬT") : QStringLiteral("ĐANG TẮT");
}

// t = shown_ drives every colour through blend: the fill moves from white toward a light tint of
// the colour, and the accent and border move from grey toward the colour. At t = 0 the card shows
// its off colours; at t = 1 it shows its full colour.
void HydroCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = shown_;
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QColor fill = blend(Qt::white, blend(Qt::white, colour_, 0.15), t);
    const QColor accent = blend(kGrey, colour_, t);
    QPainterPath card;
    card.addRoundedRect(r, 20, 20);
    p.fillPath(card, fill);
    p.setPen(QPen(blend(kBorderOff, colour_, t), 2));
    p.drawPath(card);

    // Sizes follow the smaller side of the card. For a 220 by 220 card, r is 216 wide, which gives
    // a 72 px icon, a 24 px name font and a 13 px pill font. Small cards keep the minimums of 32,
    // 16 and 12.
    const int side = int(std::min(r.width(), r.height()));
    const int iconSize = std::max(32, side / 3);
    const QPixmap pm = iconPixmap(iconName_, accent, iconSize);
    // The icon's top is 14% down the card and the icon is centred horizontally. The name sits 8 px
    // below the icon and the pill 10 px below the name.
    const double top = r.top() + r.height() * 0.14;
    p.drawPixmap(QPointF(r.center().x() - iconSize / 2.0, top), pm);

    QFont f = font();
    f.setPixelSize(std::max(16, side / 9));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x21, 0x21, 0x21));
    const double nameTop = top + iconSize + 8;
    const QFontMetricsF fm(f);
    p.drawText(QRectF(r.left(), nameTop, r.width(), fm.height()), Qt::AlignCenter, name_);

    QFont pf = font();
    pf.setPixelSize(std::max(12, side / 16));
    pf.setBold(true);
    const QFontMetricsF pm2(pf);
    const QString status = statusText();
    // The pill is the status text's width plus 28 and its height plus 10. A corner radius of half
    // the height gives it round ends.
    const double pillW = pm2.horizontalAdvance(status) + 28;
    const double pillH = pm2.height() + 10;
    const QRectF pill(r.center().x() - pillW / 2, nameTop + fm.height() + 10, pillW, pillH);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pill, pillH / 2, pillH / 2);
    p.fillPath(pillPath, accent);
    p.setFont(pf);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, status);
}

// Emits only for a left-button release inside the card, so pressing and then dragging off the card
// does not toggle it.
void HydroCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

// Both cards start off, and a tap on either card goes to its toggle slot. BLE setup waits until
// the screen is first shown.
StemThuyCanhScreen::StemThuyCanhScreen(QString title, BleClient& client,
                                       const ChannelRegistry& channels, QWidget* parent)
    : QWidget(parent), client_(client), channels_(channels) {
    setObjectName(QStringLiteral("StemThuyCanhScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#StemThuyCanhScreen { background: #F0F4F8; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(lessonTitleBar(title, 20, false, QColor(0x21, 0x96, 0xF3), this));

    lamp_ = new HydroCard(QStringLiteral("ĐÈN"), QStringLiteral("lightbulb"),
                          QColor(0xFF, 0xC1, 0x07), this);
    pump_ = new HydroCard(QStringLiteral("BƠM"), QStringLiteral("water_drop"),
                          QColor(0x21, 0x96, 0xF3), this);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(40, 40, 40, 40);
    row->setSpacing(32);
    row->addWidget(lamp_, 1);
    row->addWidget(pump_, 1);
    column->addLayout(row, 1);

    connect(lamp_, &HydroCard::tapped, this, &StemThuyCanhScreen::toggleLamp);
    connect(pump_, &HydroCard::tapped, this, &StemThuyCanhScreen::togglePump);
}

// Starts one unsubscribe per recorded subscription without waiting for any of them. Those tasks
// hold only copies of the ids and the client pointer.
StemThuyCanhScreen::~StemThuyCanhScreen() {
    logLine(QStringLiteral("🧹 Dispose → huỷ BLE notification"));
    // Exactly what this screen subscribed: a run or another screen keeps its own subscriptions.
    for (const Subscription& s : std::as_const(subscriptions_))
        unsubscribeQuietly(&client_, s.deviceId, s.name, s.service, s.characteristic);
    // Drops each characteristicValue connection made during setup, so no later notification
    // reaches onPayload.
    for (const QMetaObject::Connection& c : std::as_const(listenings_)) disconnect(c);
}

// started_ makes setup happen once: hiding and showing the screen again does not subscribe a
// second time.
void StemThuyCanhScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    // After the first frame has been drawn.
    QTimer::singleShot(0, this, [this] { initBDKNotification(); });
}

// Walks the channels. For each device whose name starts with "BDK", it discovers services and
// subscribes to every characteristic whose service and characteristic UUIDs match. Successful
// subscriptions are recorded and a listener is connected for their values. ready_ is set and
// notificationsSetUp emitted only after every device has been walked.
QCoro::Task<void> StemThuyCanhScreen::initBDKNotification() {
    QPointer<StemThuyCanhScreen> self(this);
    BleClient* client = &client_;
    // Iterates over a copy, so changes to the registry during the awaits below do not disturb the
    // loop.
    const QList<SodoCambien> channels = channels_.channels();
    for (const SodoCambien& channel : channels) {
        const BleDevice device = channel.bluetoothDevice;
        // Devices without a name, or whose name does not start with "BDK", are skipped.
        if (!device.name || !device.name->startsWith(QStringLiteral("BDK"))) continue;
        const QString name = *device.name;
        logLine(QStringLiteral("🔍 Phát hiện thiết bị BDK: ") + name);
        QList<BleService> services;
        try {
            services = co_await client->discoverServices(device.deviceId);
        } catch (const BleError& e) {
            logLine(QStringLiteral("❌ discoverServices failed for ") + name +
                    QStringLiteral(" : ") + e.message());
            // A failed discovery skips only that device, unless the screen closed during the
            // await.
            if (!self) co_return;
            continue;
        }
        // Checked after each await, before any member is touched.
        if (!self) co_return;
        for (const BleService& service : std::as_const(services)) {
            if (!uuidMatchesAny(service.uuid, serviceUuid())) continue;
            for (const QString& characteristic : service.characteristics) {
                if (!uuidMatchesAny(characteristic, characteristicUuid())) continue;
                // subscribed records whether this subscribe succeeded, so only successes are
                // recorded or given back.
                bool subscribed = false;
                try {
                    co_await client->subscribe(device.deviceId, service.uuid, characteristic);
                    subscribed = true;
                    logLine(QStringLiteral("🔔 Đã subscribe notification: ") + name +
                            QLatin1Char(' ') + characteristic);
                } catch (const BleError& e) {
                    logLine(QStringLiteral("⚠️ subscribeNotifications failed for ") + name +
                            QLatin1Char(' ') + service.uuid + QLatin1Char('/') + characteristic +
                            QStringLiteral(" : ") + e.message());
                }
                if (!self) {
                    // Closed meanwhile: give back what was just taken.
                    if (subscribed)
                        unsubscribeQuietly(client, device.deviceId, name, service.uuid,
                                           characteristic);
                    co_return;
                }
                // Only successful subscriptions are added to subscriptions_, which is the exact
                // list the destructor unsubscribes.
                if (subscribed)
                    subscriptions_
                        << Subscription{device.deviceId, name, service.uuid, characteristic};
                // The listener below is connected for each matching characteristic, whether or not
                // its subscribe succeeded.
                const QString id = device.deviceId;
                listenings_ << connect(
                    client, &BleClient::characteristicValue, this,
                    [this, id, characteristic](const QString& deviceId, const QString& c,
                                               const QByteArray& value) {
                        // A value reaches onPayload only when both the device id and the
                        // characteristic match this pair.
                        if (deviceId == id && uuidMatches(c, characteristic)) onPayload(value);
                    });
            }
        }
    }
    // If the screen closed during the last await, it neither sets ready_ nor emits the signal.
    if (!self) co_return;
    ready_ = true;
    emit notificationsSetUp();
}

// parseHydroReport decides whether the payload is valid. An invalid payload is logged as unsigned
// byte values and leaves both cards as they are.
void StemThuyCanhScreen::onPayload(const QByteArray& payload) {
    const auto report = lesson::parseHydroReport(payload);
    if (!report) {
        QList<int> bytes;
        for (char c : payload) bytes << int(quint8(c));
        logLine(QStringLiteral("⚠️ Dữ liệu không hợp lệ: ") +
                lesson::intListText(bytes));
        return;
    }
    // For a valid report, the first two bytes are logged as unsigned numbers and the cards are set
    // from the parsed report.
    logLine(QStringLiteral("📥 RX BLE -> ĐÈN:") + QString::number(quint8(payload[0])) +
            QStringLiteral(" | BƠM:") + QString::number(quint8(payload[1])));
    lamp_->setOn(report->lamp);
    pump_->setOn(report->pump);
}

// Flips the card first, then sends the frame for its new state to the BDK boards. The card
// therefore shows the new state before any report confirms it, and a later report sets it again.
void StemThuyCanhScreen::toggleLamp() {
    lamp_->setOn(!lamp_->isOn());
    writeDataToBDK(client_, channels_.channels(), lesson::lampFrame(lamp_->isOn()));
}

void StemThuyCanhScreen::togglePump() {
    pump_->setOn(!pump_->isOn());
    writeDataToBDK(client_, channels_.channels(), lesson::pumpFrame(pump_->isOn()));
}

}  // namespace dolab::ui
