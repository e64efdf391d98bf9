// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/bangdieukhien.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include "common/elevation.h"
#include "common/overlayhost.h"
#include "common/screen.h"
#include "state/appstate.h"
#include "util/numberformat.h"
#include "widget/manhinhchinh/manhinhdongxoaychieu.h"
#include "widget/popup/popupchonsodo.h"

namespace dolab::ui {
namespace {

// The Y max slider has kSteps + 1 positions, 0..10, which sliderValue and sliderStep map to and
// from values.
constexpr int kSteps = 10;  // the slider's divisions

const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);

QLabel* textLabel(int pixelSize = 14, bool bold = false) {
    // The label has no parent here; adding it to a layout gives it one.
    auto* l = new QLabel;
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QString unitOf(const std::optional<CambienHienthi>& sensor) {
    // Without a sensor, values are shown in volts.
    return sensor ? sensor->donvi : QStringLiteral("V");
}

QString sliderStyle(const QColor& color) {
    // %1 is a lighter tint of the colour for the groove, and %2 is the colour itself for the
    // filled part and the handle; a disabled handle turns grey.
    return QStringLiteral(
               "QSlider::groove:horizontal { height: 4px; background: %1; }"
               "QSlider::sub-page:horizontal { background: %2; }"
               "QSlider::handle:horizontal { background: %2; width: 16px; margin: -6px 0;"
               " border-radius: 8px; }"
               "QSlider::handle:horizontal:disabled { background: #BDBDBD; }")
        .arg(color.lighter(170).name(), color.name());
}

QString holdOffText(double ms) {
    // As a Vietnamese user writes it: "12,5".
    QString text = formatShortest(ms);
    // A trailing ".0" is dropped, so 20 reads "20" rather than "20,0".
    if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

BangDieuKhien::BangDieuKhien(Manhinhdongxoaychieu& screen, double kenh1YMax, double kenh2YMax,
                             YMaxChanged onYMaxChanged, QWidget* parent)
    : QWidget(parent),
      screen_(screen),
      onYMaxChanged_(std::move(onYMaxChanged)),
      currentYMax_{kenh1YMax, kenh2YMax} {
    setObjectName(QStringLiteral("BangDieuKhien"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("BangDieuKhienColumn"));
    column->setAttribute(Qt::WA_StyledBackground);
    column->setStyleSheet(QStringLiteral("#BangDieuKhienColumn { background: white; }"));
    // The scroll area around this column scrolls sideways when the panel is narrower than 320
    // pixels.
    column->setMinimumWidth(320);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    QLabel* title = textLabel(16, true);
    title->setText(QStringLiteral("Thông số 2 kênh"));
    col->addWidget(title);
    rateNotice_ = textLabel(13, true);
    rateNotice_->setObjectName(QStringLiteral("ScopeRateNotice"));
    rateNotice_->setText(scope::rateTooLowText());
    rateNotice_->setWordWrap(true);
    rateNotice_->setStyleSheet(QStringLiteral(
        "#ScopeRateNotice { background: #FFF3E0; color: #8A4B00; border-left: 4px solid #FB8C00;"
        " padding: 6px; }"));
    // Hidden here; refresh shows it while screen_.rateTooLow() holds.
    rateNotice_->hide();
    col->addWidget(rateNotice_);
    col->addWidget(buildCard(1, QStringLiteral("Kênh 1"), kRed));
    col->addSpacing(32);
    col->addWidget(buildCard(2, QStringLiteral("Kênh 2"), kBlue));
    // Wheel, pinch and drag change the chart's view; this puts it back to the Y max of each
    // channel (as a double click on the chart does).
    resetButton_ = new QPushButton(QStringLiteral("Đặt lại"));
    resetButton_->setObjectName(QStringLiteral("ScopeResetButton"));
    resetButton_->setAutoDefault(false);
    resetButton_->setCursor(Qt::PointingHandCursor);
    resetButton_->setToolTip(QStringLiteral("Bỏ phóng to và kéo trên đồ thị"));
    connect(resetButton_, &QPushButton::clicked, this, [this] { screen_.resetZoom(); });
    col->addWidget(resetButton_, 0, Qt::AlignRight);
    col->addStretch(1);
    scroll->setWidget(column);
    // refresh fills every label and slider from the screen, so it must run after both cards exist.
    refresh();
}

QWidget* BangDieuKhien::buildCard(int kenh, const QString& title, const QColor& color) {
    // kenh is 1 or 2, and the card's widget pointers are stored in cards_[kenh - 1] for refresh
    // and the handlers.
    Card& c = cards_[kenh - 1];
    // The channel's colour runs down the card's left edge.
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("KenhCard%1").arg(kenh));
    auto* edge = new QHBoxLayout(card);
    edge->setContentsMargins(0, 0, 0, 0);
    edge->setSpacing(0);
    auto* stripe = new QWidget;
    stripe->setFixedWidth(4);
    stripe->setAttribute(Qt::WA_StyledBackground);
    stripe->setStyleSheet(QStringLiteral("background: %1;").arg(color.name()));
    edge->addWidget(stripe);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(12, 4, 0, 4);
    col->setSpacing(6);
    edge->addLayout(col, 1);

    auto* header = new QHBoxLayout;
    auto* square = new QWidget;
    square->setFixedSize(14, 14);
    square->setAttribute(Qt::WA_StyledBackground);
    square->setStyleSheet(QStringLiteral("background: %1;").arg(color.name()));
    header->addWidget(square);
    QLabel* name = textLabel(15, true);
    name->setText(title);
    header->addWidget(name);
    header->addStretch(1);
    c.sensorButton = new QPushButton;
    c.sensorButton->setAutoDefault(false);
    c.sensorButton->setCursor(Qt::PointingHandCursor);
    // Each button captures its own channel, so the chooser knows which channel to fill.
    connect(c.sensorButton, &QPushButton::clicked, this, [this, kenh] { showPopup(kenh); });
    header->addWidget(c.sensorButton);
    col->addLayout(header);

    // The five labels are created in this order and stored through their member addresses.
    for (QLabel** l : {&c.min, &c.max, &c.rms, &c.freq, &c.yMax}) {
        *l = textLabel();
        col->addWidget(*l);
    }
    c.yMax->setWordWrap(true);
    c.slider = new QSlider(Qt::Horizontal);
    // Each click on the track moves one division.
    c.slider->setRange(0, kSteps);
    c.slider->setPageStep(1);
    c.slider->setTickPosition(QSlider::TicksBelow);
    c.slider->setTickInterval(1);
    c.slider->setStyleSheet(sliderStyle(color));
    // refresh sets the value under a QSignalBlocker, so only the user's moves reach onSlider.
    connect(c.slider, &QSlider::valueChanged, this,
            [this, kenh](int step) { onSlider(kenh, step); });
    col->addWidget(c.slider);
    buildTrigger(col, kenh, color);
    return card;
}

// The channel's trigger: the edge that starts a window, the level, and the hold-off between the
// starts of two windows.
void BangDieuKhien::buildTrigger(QVBoxLayout* col, int kenh, const QColor& color) {
    Card& c = cards_[kenh - 1];
    auto* header = new QHBoxLayout;
    QLabel* title = textLabel(14, true);
    title->setText(QStringLiteral("Kích hoạt"));
    header->addWidget(title);
    header->addStretch(1);
    c.autoLabel = textLabel(13, true);
    c.autoLabel->setText(QStringLiteral("Auto"));
    c.autoLabel->setToolTip(QStringLiteral("Không có điểm cắt mức: vẽ không kích hoạt"));
    c.autoLabel->setStyleSheet(QStringLiteral("color: #E65100;"));
    c.autoLabel->hide();
    header->addWidget(c.autoLabel);
    col->addLayout(header);

    auto* edges = new QHBoxLayout;
    edges->setSpacing(0);
    // The group's ids 0..2 are cast straight to TriggerEdge, so the order of the labels must
    // follow the enum.
    auto* group = new QButtonGroup(this);
    const QString buttonStyle =
        QStringLiteral(
            "QPushButton { border: 1px solid %1; padding: 4px 8px; background: white; }"
            "QPushButton:checked { background: %1; color: white; }")
            .arg(color.name());
    const std::array<QString, 3> labels{QStringLiteral("Tắt"), QStringLiteral("Sườn lên"),
                                        QStringLiteral("Sườn xuống")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(labels[std::size_t(i)]);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(buttonStyle);
        group->addButton(b, i);
        edges->addWidget(b);
        c.edges[std::size_t(i)] = b;
    }
    edges->addStretch(1);
    connect(group, &QButtonGroup::idClicked, this,
            [this, kenh](int id) { onEdge(kenh, TriggerEdge(id)); });
    col->addLayout(edges);

    c.level = textLabel();
    col->addWidget(c.level);
    c.levelSlider = new QSlider(Qt::Horizontal);
    c.levelSlider->setRange(0, kLevelSteps);
    c.levelSlider->setPageStep(10);
    c.levelSlider->setStyleSheet(sliderStyle(color));
    connect(c.levelSlider, &QSlider::valueChanged, this,
            [this, kenh](int step) { onLevelSlider(kenh, step); });
    col->addWidget(c.levelSlider);

    auto* holdOffRow = new QHBoxLayout;
    QLabel* holdOffLabel = textLabel();
    holdOffLabel->setText(QStringLiteral("Thời gian chờ (ms):"));
    holdOffRow->addWidget(holdOffLabel);
    // The field starts from the hold-off the screen already holds.
    c.holdOff = new QLineEdit(holdOffText(screen_.kenh(kenh).trigger.holdOffMs));
    c.holdOff->setObjectName(QStringLiteral("ScopeHoldOff%1").arg(kenh));
    c.holdOff->setFixedWidth(80);
    c.holdOff->setToolTip(
        QStringLiteral("Thời gian ít nhất giữa hai lần kích hoạt, ví dụ 20 hoặc 12,5"));
    holdOffRow->addWidget(c.holdOff);
    holdOffRow->addStretch(1);
    col->addLayout(holdOffRow);
    c.holdOffError = textLabel(12);
    c.holdOffError->setText(QStringLiteral("Nhập một số từ 0 đến 10000, ví dụ 20 hoặc 12,5"));
    c.holdOffError->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    c.holdOffError->setWordWrap(true);
    c.holdOffError->hide();
    col->addWidget(c.holdOffError);
    // editingFinished fires on Return or when the field loses focus, and only then is the text
    // checked.
    connect(c.holdOff, &QLineEdit::editingFinished, this, [this, kenh] { onHoldOffEntered(kenh); });
    // Typing again takes the error away until the text is entered.
    connect(c.holdOff, &QLineEdit::textEdited, this, [this, kenh] {
        Card& card = cards_[kenh - 1];
        card.holdOff->setStyleSheet({});
        card.holdOffError->hide();
    });
}

double BangDieuKhien::sliderValueAt(int kenh, int step) const {
    // The slider's range depends on the channel's sensor, so the same step can stand for different
    // values on the two channels.
    return sliderValue(yMaxSliderRange(screen_.kenh(kenh).cambien), step, kSteps);
}

void BangDieuKhien::refresh() {
    for (int kenh : {1, 2}) {
        const KenhDaoDong& k = screen_.kenh(kenh);
        Card& c = cards_[kenh - 1];
        c.sensorButton->setText(k.cambien ? k.cambien->name : QStringLiteral("Chọn cảm biến"));
        c.min->setText(QStringLiteral("Min: ") + formatFixed(k.thongSo.min, 2));
        c.max->setText(QStringLiteral("Max: ") + formatFixed(k.thongSo.max, 2));
        c.rms->setText(QStringLiteral("RMS: ") + formatFixed(k.thongSo.rms, 2));
        c.freq->setText(QStringLiteral("Tần số: ") + formatFixed(k.thongSo.freq, 2));
        const double y = currentYMax(kenh);
        const QString valueText = formatFixed(y, 1) + QLatin1Char(' ') + unitOf(k.cambien);
        c.yMax->setText(QStringLiteral("Biên độ trục Y (Y max): ") + valueText);
        // The blocker stops setValue from calling onSlider, which would refresh and notify again.
        const QSignalBlocker block(c.slider);
        c.slider->setValue(sliderStep(yMaxSliderRange(k.cambien), y, kSteps));
        c.slider->setToolTip(valueText);

        const TriggerSettings& t = k.trigger;
        const bool on = t.edge != TriggerEdge::Off;
        for (std::size_t i = 0; i < c.edges.size(); ++i)
            c.edges[i]->setChecked(int(i) == int(t.edge));
        // "Auto" shows only when a trigger edge is on and the last window found no crossing.
        c.autoLabel->setVisible(on && k.autoTriggered);
        c.level->setText(QStringLiteral("Mức kích hoạt: ") + formatFixed(t.level, 2) +
                         QLatin1Char(' ') + unitOf(k.cambien));
        const QSignalBlocker blockLevel(c.levelSlider);
        // The level slider's position is found from the screen's yMax for the channel, not from
        // currentYMax_.
        c.levelSlider->setValue(stepForLevel(k.yMax, t.level));
        // With the trigger off, the level and hold-off controls are greyed out.
        c.level->setEnabled(on);
        c.levelSlider->setEnabled(on);
        c.holdOff->setEnabled(on);
    }
    rateNotice_->setVisible(screen_.rateTooLow());
}

void BangDieuKhien::onSlider(int kenh, int step) {
    // The new Y max is stored first, so refresh shows it and notify passes it on.
    currentYMax_[kenh - 1] = sliderValueAt(kenh, step);
    refresh();
    notify();
}

void BangDieuKhien::onEdge(int kenh, TriggerEdge edge) {
    // The whole trigger is copied, one field is changed and it is handed back; the level and
    // hold-off handlers do the same.
    TriggerSettings t = screen_.kenh(kenh).trigger;
    t.edge = edge;
    screen_.setTrigger(kenh, t);
}

void BangDieuKhien::onLevelSlider(int kenh, int step) {
    TriggerSettings t = screen_.kenh(kenh).trigger;
    // The level comes from the step scaled by the screen's yMax for the channel, which is the same
    // scale refresh uses to place the slider.
    t.level = levelAtStep(screen_.kenh(kenh).yMax, step);
    screen_.setTrigger(kenh, t);
}

void BangDieuKhien::onHoldOffEntered(int kenh) {
    Card& c = cards_[kenh - 1];
    const std::optional<double> ms = parseHoldOffMs(c.holdOff->text());
    if (!ms) {
        // Refused: the hold-off stays as it was and the field says what it takes.
        c.holdOff->setStyleSheet(QStringLiteral("border: 1px solid #D32F2F;"));
        c.holdOffError->show();
        return;
    }
    c.holdOff->setStyleSheet({});
    c.holdOffError->hide();
    TriggerSettings t = screen_.kenh(kenh).trigger;
    t.holdOffMs = *ms;
    screen_.setTrigger(kenh, t);
}

void BangDieuKhien::notify() {
    // Both channels' values are sent, even when only one has changed.
    if (onYMaxChanged_) onYMaxChanged_({currentYMax_[0], currentYMax_[1]});
}

void BangDieuKhien::showPopup(int kenh) {
    // The channel is recorded before the check for an open chooser, so a second click retargets
    // the chooser already open.
    screen_.setKenhDangChon(kenh);
    if (overlay_) return;
    // The callbacks hold a QPointer, so they do nothing once the panel is gone.
    QPointer<BangDieuKhien> self(this);
    auto* chooser = new PopupChonsodo(
        screen_.state().channels.channels(), screen_.state().viewing.storedRun(),
        [self] {
            if (self) self->hidePopup();
        },
        [self](const CambienHienthi& c) {
            if (self) self->onChoncambien(c);
        },
        screen_.loaiTruKenh());
    const QSize screen = screenSize();
    // The chooser takes 60 % of a screen narrower than 900 pixels, otherwise 30 %: 800 gives 480,
    // and 1920 gives 576. qMax keeps the width at 1 or more.
    chooser->setFixedWidth(qMax(1, int(screen.width() * (screen.width() < 900 ? 0.6 : 0.3))));
    // The shadow needs room around the box, or it is clipped.
    auto* box = new QWidget;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->addWidget(chooser);
    chooser->setStyleSheet(
        chooser->styleSheet().replace(QStringLiteral("12px"), QStringLiteral("10px")));
    setElevation(chooser, 16, 3, 90);
    // The box is the chooser plus the 12-pixel margins on both sides, 24 in each direction.
    box->setFixedSize(chooser->width() + 24, chooser->height() + 24);
    // overlay_ is a QPointer, so it reads null once the overlay object is destroyed, and the next
    // showPopup opens a new one.
    overlay_ = Overlay::open(this, box);
}

void BangDieuKhien::hidePopup() {
    if (overlay_) overlay_->close();
}

void BangDieuKhien::onChoncambien(const CambienHienthi& sensor) {
    const int kenh = screen_.kenhDangChon();
    // With no valid channel recorded, the Y max is left unchanged but the sensor is still added.
    if (kenh == 1 || kenh == 2) currentYMax_[kenh - 1] = yMaxForSensor(sensor);
    screen_.streamAddSensor().add(sensor);
    // The sensor button, the units and the slider follow the new sensor; then the owner gets the Y
    // max of both channels.
    refresh();
    notify();
}

}  // namespace dolab::ui
