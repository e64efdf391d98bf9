// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/dieukhienrobot.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include "ble/bleclient.h"
#include "common/flowlayout.h"
#include "common/icons.h"
#include "lesson/bdk_helper.h"
#include "lesson/lessonframes.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "util/log.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/lessoncommon.h"
namespace dolab::ui {
namespace {

// Drives a BLE car from a lesson screen and shows its sensor readings. Each MoveButton emits
// pressed and released: `startMoving` sends a direction command with the slider speed, and
// `stopMoving` sends a stop and asks the clock to send it once more after kSecondStopMs. Action
// buttons send lamp, horn and gripper commands through `sendCarCommand` over the registry's
// channels. CAR_DATA messages from the sample stream update the raw text and four readings. At 700
// px width the layout switches between two side-by-side scroll areas and one stacked column,
// moving the same two panels between them; hiding, losing focus and destruction all stop the car.
const QColor kAccent(0x29, 0x79, 0xFF);     // blue accent
const QColor kRedAccent(0xFF, 0x52, 0x52);  // red accent
const QColor kGreyText(0x75, 0x75, 0x75);
// Milliseconds before `stopMoving` sends its second stop through `clock_.singleShot`.
constexpr int kSecondStopMs = 50;

}  // namespace

// The object name is the direction, so each button can be told apart by name. The 100 ms animation
// only moves `shown_` between 0 and 1 and repaints; `paintEvent` draws from that value.
MoveButton::MoveButton(QString direction, QString iconName, QWidget* parent)
    : QWidget(parent), direction_(std::move(direction)), iconName_(std::move(iconName)) {
    setObjectName(direction_);
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
    animation_.setDuration(100);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        update();
    });
}

// An unchanged state returns early, so repeated calls don't restart the fade. The fade starts from
// the current `shown_`, not from 0 or 1, so a reversal mid-way continues smoothly: released at
// 0.4, it runs from 0.4 to 0 in 100 ms.
void MoveButton::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    animation_.stop();
    animation_.setStartValue(shown_);
    animation_.setEndValue(active ? 1.0 : 0.0);
    animation_.start();
}

// The fill blends from white to the accent by `shown_` and the icon does the reverse: at 0 a blue
// arrow on white, at 1 a white arrow on blue. The 2 px inset keeps the 1 px outline from being
// clipped.
void MoveButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    p.setBrush(blend(Qt::white, kAccent, shown_));
    p.drawEllipse(r);
    // Centres a 30 px icon: for the 56 px button the circle is 52×52 from (2,2), centre (28,28),
    // so the pixmap is drawn at (13,13).
    const int size = 30;
    p.drawPixmap(QPointF(r.center().x() - size / 2.0, r.center().y() - size / 2.0),
                 iconPixmap(iconName_, blend(kAccent, Qt::white, shown_), size));
}

// Only the left button emits. Qt sends the release to the widget that got the press even when the
// pointer has left it, so dragging off a button still stops the car.
void MoveButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit pressed();
}

void MoveButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit released();
}

// Both panels are built unparented first; `applyOrientation` then places them in the scroll areas.
// With the stacked column hidden, the 4:6 stretches split the width between sensors and controls.
StemDieuKhienRobot::StemDieuKhienRobot(SampleStream& stream, const PaneContext& context,
                                       QString title, BleClient& client, QWidget* parent,
                                       Clock& clock)
    : QWidget(parent), client_(client), channels_(context.state.channels), clock_(clock) {
    setObjectName(QStringLiteral("StemDieuKhienRobot"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(lessonTitleBar(title, 35, true, kAccent, this));

    sensorPanel_ = buildSensorPanel();
    controlPanel_ = buildControlPanel();
    const auto makeScroll = [this] {
        auto* s = new QScrollArea(this);
        s->setWidgetResizable(true);
        s->setFrameShape(QFrame::NoFrame);
        return s;
    };
    sensorScroll_ = makeScroll();
    controlScroll_ = makeScroll();
    columnScroll_ = makeScroll();
    body_ = new QHBoxLayout;
    body_->setSpacing(0);
    body_->addWidget(sensorScroll_, 4);
    body_->addWidget(controlScroll_, 6);
    body_->addWidget(columnScroll_, 10);
    column->addLayout(body_, 1);
    applyOrientation();

    // Every stream message goes to `parseCarData`, which drops all but CAR_DATA.
    connect(&stream, &SampleStream::message, this, [this](const DulieuCB& m) { parseCarData(m); });
}

StemDieuKhienRobot::~StemDieuKhienRobot() {
    // Closing the screen while a direction is held must not leave the car driving.
    stopMoving();
}

// Returns the card and hands back its value label through `value`; `refreshReadings` writes into
// these labels, so all four must be built before it runs.
QWidget* StemDieuKhienRobot::buildSensorItem(const QString& iconName, const QString& label,
                                             QLabel** value) {
    auto* item = new QFrame;
    item->setObjectName(QStringLiteral("SensorItem"));
    item->setStyleSheet(
        QStringLiteral("#SensorItem { background: white; border: 1px solid #E0E0E0;"
                       " border-radius: 10px; }"));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(12, 8, 12, 8);
    auto* iconLabel = new QLabel(item);
    iconLabel->setPixmap(iconPixmap(iconName, kAccent, 30));
    row->addWidget(iconLabel);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* small = new QLabel(label, item);
    small->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px; border: none;"));
    *value = new QLabel(item);
    (*value)->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px; border: none;"));
    texts->addWidget(small);
    texts->addWidget(*value);
    row->addLayout(texts, 1);
    return item;
}

// The order of the items fixes the indexes: 0 temperature, 1 humidity, 2 light, 3 distance,
// matching the order of `readingTexts`. `refreshReadings` at the end needs `rawLabel_`, which is
// created above it.
QWidget* StemDieuKhienRobot::buildSensorPanel() {
    auto* panel = new QWidget;
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("DỮ LIỆU CẢM BIẾN"), panel);
    heading->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold; font-size: 18px;").arg(kAccent.name()));
    v->addWidget(heading);
    v->addWidget(
        buildSensorItem(QStringLiteral("thermostat"), QStringLiteral("Nhiệt độ"), &values_[0]));
    v->addWidget(buildSensorItem(QStringLiteral("water"), QStringLiteral("Độ ẩm"), &values_[1]));
    v->addWidget(
        buildSensorItem(QStringLiteral("wb_sunny"), QStringLiteral("Độ sáng"), &values_[2]));
    v->addWidget(
        buildSensorItem(QStringLiteral("straighten"), QStringLiteral("Khoảng cách"), &values_[3]));
    auto* rawBox = new QFrame(panel);
    rawBox->setObjectName(QStringLiteral("RawBox"));
    rawBox->setStyleSheet(QStringLiteral("#RawBox { background: #EEEEEE; border-radius: 6px; }"));
    auto* rawRow = new QHBoxLayout(rawBox);
    rawLabel_ = new QLabel(rawBox);
    rawLabel_->setWordWrap(true);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    rawLabel_->setFont(mono);
    rawRow->addWidget(rawLabel_);
    v->addWidget(rawBox);
    readButton_ = new QPushButton(icon(QStringLiteral("refresh"), Qt::white, 20),
                                  QStringLiteral("Đọc Dữ Liệu"), panel);
    readButton_->setMinimumHeight(42);
    readButton_->setCursor(Qt::PointingHandCursor);
    readButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white;"
                                              " border: none; border-radius: 8px;"
                                              " font-weight: bold; }")
                                   .arg(kAccent.name()));
    // Asks the car to start notifying; readings then arrive as CAR_DATA messages.
    connect(readButton_, &QPushButton::clicked, this,
            [this] { sendCommand(QStringLiteral("start_notify")); });
    v->addWidget(readButton_);
    v->addStretch(1);
    refreshReadings();
    return panel;
}

// In the 200 px pad, the 56 px buttons sit at 72 = (200−56)/2 on the centre line and at 8 and 136
// = 200−56−8 near the edges; the 40 px emblem sits at 80 = (200−40)/2.
QWidget* StemDieuKhienRobot::buildDPad() {
    auto* pad = new QWidget;
    pad->setObjectName(QStringLiteral("DPad"));
    pad->setFixedSize(200, 200);
    pad->setStyleSheet(QStringLiteral("#DPad { background: white; border-radius: 100px; }"));
    pad->setAttribute(Qt::WA_StyledBackground);
    auto* emblem = new QLabel(pad);
    emblem->setPixmap(iconPixmap(QStringLiteral("sports_esports"), QColor(0xBD, 0xBD, 0xBD), 40));
    emblem->setGeometry(80, 80, 40, 40);
    const struct {
        const char* dir;
        const char* icon;
        int x, y;
    } buttons[] = {{"UP", "keyboard_arrow_up", 72, 8},
                   {"DOWN", "keyboard_arrow_down", 72, 136},
                   {"LEFT", "keyboard_arrow_left", 8, 72},
                   {"RIGHT", "keyboard_arrow_right", 136, 72}};
    for (const auto& b : buttons) {
        auto* button = new MoveButton(QString::fromLatin1(b.dir), QString::fromLatin1(b.icon), pad);
        button->move(b.x, b.y);
        const QString dir = button->direction();
        // The direction is captured by value; every button's release goes to the same
        // `stopMoving`.
        connect(button, &MoveButton::pressed, this, [this, dir] { startMoving(dir); });
        connect(button, &MoveButton::released, this, &StemDieuKhienRobot::stopMoving);
        moveButtons_.insert(dir, button);
    }
    return pad;
}

// The icon name is stored as a property so `refreshActionButtons` can recolour the icon later; the
// button is registered under `key`, and the layout it is added to gives it its parent.
QPushButton* StemDieuKhienRobot::buildActionButton(const QString& key, const QString& text,
                                                   const QString& iconName) {
    auto* b = new QPushButton(text);
    b->setObjectName(key);
    b->setProperty("iconName", iconName);
    b->setFixedSize(110, 45);
    b->setCursor(Qt::PointingHandCursor);
    actionButtons_.insert(key, b);
    return b;
}

QWidget* StemDieuKhienRobot::buildControlPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ControlPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#ControlPanel { background: #F5F5F5; }"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(14);

    auto* speedCard = new QFrame(panel);
    speedCard->setObjectName(QStringLiteral("SpeedCard"));
    speedCard->setStyleSheet(
        QStringLiteral("#SpeedCard { background: white; border-radius: 10px; }"));
    auto* sv = new QVBoxLayout(speedCard);
    auto* speedRow = new QHBoxLayout;
    auto* speedIcon = new QLabel(speedCard);
    speedIcon->setPixmap(iconPixmap(QStringLiteral("speed"), kAccent, 24));
    speedRow->addWidget(speedIcon);
    speedLabel_ = new QLabel(speedCard);
    speedLabel_->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    speedRow->addWidget(speedLabel_, 1);
    sv->addLayout(speedRow);
    slider_ = new QSlider(Qt::Horizontal, speedCard);
    slider_->setRange(0, 255);
    slider_->setValue(int(speed_));
    sv->addWidget(slider_);
    v->addWidget(speedCard);
    // Moving the slider sends nothing: the next direction press uses the speed.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { setSpeed(value); });

    auto* padRow = new QHBoxLayout;
    padRow->addStretch(1);
    padRow->addWidget(buildDPad());
    padRow->addStretch(1);
    v->addLayout(padRow);

    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    v->addWidget(divider);

    auto* actions = new QWidget(panel);
    auto* flow = new FlowLayout(actions, 10, 10);
    flow->addWidget(buildActionButton(QStringLiteral("lamp"), QString(), "lightbulb"));
    flow->addWidget(buildActionButton(QStringLiteral("horn"), QString(), "campaign"));
    flow->addWidget(buildActionButton(QStringLiteral("kep"), QStringLiteral("Kẹp"), "back_hand"));
    flow->addWidget(buildActionButton(QStringLiteral("nha"), QStringLiteral("Nhả"), "pan_tool"));
    flow->addWidget(
        buildActionButton(QStringLiteral("nang"), QStringLiteral("Nâng"), "arrow_upward"));
    flow->addWidget(
        buildActionButton(QStringLiteral("ha"), QStringLiteral("Hạ"), "arrow_downward"));
    auto* actionsRow = new QHBoxLayout;
    actionsRow->addStretch(1);
    // The width fits three 110 px buttons with two 10 px gaps plus 2 px, 352 in all, so the flow
    // layout wraps the six buttons into two rows of three.
    actions->setMaximumWidth(3 * 110 + 2 * 10 + 2);
    actionsRow->addWidget(actions, 10);
    actionsRow->addStretch(1);
    v->addLayout(actionsRow);
    v->addStretch(1);

    connect(actionButtons_["lamp"], &QPushButton::clicked, this, &StemDieuKhienRobot::toggleLamp);
    connect(actionButtons_["horn"], &QPushButton::clicked, this, &StemDieuKhienRobot::toggleHorn);
    // These four send a fixed command with no local state, unlike lamp and horn, which toggle.
    const QList<QPair<QString, QString>> simple{
        {"kep", "kep="}, {"nha", "nha="}, {"nang", "nang="}, {"ha", "ha="}};
    for (const auto& [key, command] : simple) {
        const QString c = command;
        connect(actionButtons_[key], &QPushButton::clicked, this, [this, c] { sendCommand(c); });
    }
    // Called only once `speedLabel_` exists, so the label gets its first text; the refresh gives
    // lamp and horn their first texts and styles.
    setSpeed(speed_);
    refreshActionButtons();
    return panel;
}

// Clamps to 0–255. When the slider itself calls this, the values already match and `setValue` is
// skipped; fractional speeds are cut to whole numbers for the slider.
void StemDieuKhienRobot::setSpeed(double speed) {
    speed_ = std::clamp(speed, 0.0, 255.0);
    if (slider_->value() != int(speed_)) slider_->setValue(int(speed_));
    speedLabel_->setText(speedText());
}

// Shows speed as a percentage of 255, cut to a whole number: 128 gives 12800/255 ≈ 50.2, shown as
// 50%; 255 gives 100%.
QString StemDieuKhienRobot::speedText() const {
    return QStringLiteral("Tốc độ: ") + QString::number(qint64(speed_ * 100 / 255)) +
           QLatin1Char('%');
}

// Lamp and horn texts follow their state. Only those two can look active (red background, white
// text and icon); the other buttons always use the white style.
void StemDieuKhienRobot::refreshActionButtons() {
    const auto style = [](QPushButton* b, bool active) {
        const QColor fg = active ? Qt::white : QColor(0x42, 0x42, 0x42);
        b->setIcon(icon(b->property("iconName").toString(), active ? Qt::white : kAccent, 20));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px"
                                        " solid #E0E0E0; border-radius: 10px; font-weight: bold;"
                                        " }")
                             .arg(active ? kRedAccent.name() : QStringLiteral("white"), fg.name()));
    };
    QPushButton* lamp = actionButtons_["lamp"];
    lamp->setText(lampOn_ ? QStringLiteral("Tắt Đèn") : QStringLiteral("Bật Đèn"));
    QPushButton* horn = actionButtons_["horn"];
    horn->setText(hornOn_ ? QStringLiteral("Tắt Còi") : QStringLiteral("Bật Còi"));
    for (auto it = actionButtons_.cbegin(); it != actionButtons_.cend(); ++it)
        style(it.value(), (it.key() == "lamp" && lampOn_) || (it.key() == "horn" && hornOn_));
}

// The order must match the indexes of `values_`; before any reading arrives, each text is just the
// unit.
QStringList StemDieuKhienRobot::readingTexts() const {
    return {temperature_ + QStringLiteral(" °C"), humidity_ + QStringLiteral(" %"),
            light_ + QStringLiteral(" lux"), distance_ + QStringLiteral(" cm")};
}

void StemDieuKhienRobot::refreshReadings() {
    const QStringList texts = readingTexts();
    for (int i = 0; i < 4; ++i) values_[i]->setText(texts[i]);
    rawLabel_->setText(QStringLiteral("Raw: ") + raw_);
}

void StemDieuKhienRobot::sendCommand(const QString& command) {
    sendCarCommand(client_, channels_.channels(), command);
}

// Pressing the direction already held does nothing, so the command is not resent. Unknown
// directions change nothing. Switching directions without a release sends the new command
// directly, with no stop in between. With speed 200, UP sends "tien=200".
void StemDieuKhienRobot::startMoving(const QString& direction) {
    if (direction == currentDirection_) return;
    static const QMap<QString, QString> commands{
        {"UP", "tien="}, {"DOWN", "lui="}, {"LEFT", "trai="}, {"RIGHT", "phai="}};
    if (!commands.contains(direction)) return;
    currentDirection_ = direction;
    for (MoveButton* b : std::as_const(moveButtons_)) b->setActive(b->direction() == direction);
    sendCommand(commands.value(direction) + QString::number(qint64(speed_)));
}

// A stop is sent only while a direction is held, but the buttons are always cleared. Clearing
// `currentDirection_` lets the next press of the same direction send again.
void StemDieuKhienRobot::stopMoving() {
    if (!currentDirection_.isEmpty()) {
        sendCommand(QStringLiteral("dung="));
        // The repeat belongs to the client, not to this screen: it is sent even when the screen
        // has gone meanwhile, and even when a new direction was pressed in between.
        BleClient* client = &client_;
        const ChannelRegistry* channels = &channels_;
        clock_.singleShot(kSecondStopMs, client, [client, channels] {
            sendCarCommand(*client, channels->channels(), QStringLiteral("dung="));
        });
        currentDirection_.clear();
    }
    for (MoveButton* b : std::as_const(moveButtons_)) b->setActive(false);
}

// The state flips and the command is sent without any reply from the car; the button shows the
// local state.
void StemDieuKhienRobot::toggleLamp() {
    lampOn_ = !lampOn_;
    sendCommand(lampOn_ ? QStringLiteral("ledon=") : QStringLiteral("ledoff="));
    refreshActionButtons();
}

void StemDieuKhienRobot::toggleHorn() {
    hornOn_ = !hornOn_;
    sendCommand(hornOn_ ? QStringLiteral("coion=") : QStringLiteral("coioff="));
    refreshActionButtons();
}

// Only CAR_DATA messages with a raw payload that is not blank count. `raw_` updates even when
// parsing fails, while the four readings keep the last values that parsed.
void StemDieuKhienRobot::parseCarData(const DulieuCB& message) {
    if (message.ten != QLatin1String("CAR_DATA") || !message.rawData) return;
    const QString text = message.rawData->trimmed();
    if (text.isEmpty()) return;
    logLine(QStringLiteral("📥 Raw Car Data: ") + text);
    raw_ = text;
    if (const auto readings = lesson::parseCarReadings(text)) {
        temperature_ = readings->temperature;
        humidity_ = readings->humidity;
        light_ = readings->light;
        distance_ = readings->distance;
    }
    refreshReadings();
}

void StemDieuKhienRobot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window lost the focus: a release may never come.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) stopMoving();
}

// A screen that is hidden while a direction is held must not keep the car driving.
void StemDieuKhienRobot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopMoving();
}

void StemDieuKhienRobot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyOrientation();
}

// `wide_` changes only when the 700 px threshold is crossed, so other resizes don't rebuild: 699
// is narrow, 700 is wide. The wide branch takes the column's container back, puts the panels into
// their own scroll areas (which reparents them) and deletes the empty container later.
void StemDieuKhienRobot::applyOrientation() {
    const int wide = width() >= 700 ? 1 : 0;
    if (wide == wide_) return;
    wide_ = wide;
    if (wide) {
        // Null when the column never held a widget, as on the first call.
        if (QWidget* container = columnScroll_->takeWidget()) {
            sensorScroll_->setWidget(sensorPanel_);
            controlScroll_->setWidget(controlPanel_);
            container->deleteLater();
        } else {
            sensorScroll_->setWidget(sensorPanel_);
            controlScroll_->setWidget(controlPanel_);
        }
        columnScroll_->hide();
        sensorScroll_->show();
        controlScroll_->show();
    } else {
        // `takeWidget` returns the panels to the caller instead of deleting them, so they can be
        // stacked in a new container for the column.
        sensorScroll_->takeWidget();
        controlScroll_->takeWidget();
        auto* container = new QWidget;
        auto* v = new QVBoxLayout(container);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(sensorPanel_);
        v->addWidget(controlPanel_);
        columnScroll_->setWidget(container);
        sensorScroll_->hide();
        controlScroll_->hide();
        columnScroll_->show();
    }
}

}  // namespace dolab::ui
