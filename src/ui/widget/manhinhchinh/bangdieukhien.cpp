// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/bangdieukhien.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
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

constexpr int kSteps = 10;  // the slider's divisions

const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);

QLabel* textLabel(int pixelSize = 14, bool bold = false) {
    auto* l = new QLabel;
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QString unitOf(const std::optional<CambienHienthi>& sensor) {
    return sensor ? sensor->donvi : QStringLiteral("V");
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
    column->setMinimumWidth(320);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    QLabel* title = textLabel(16, true);
    title->setText(QStringLiteral("Thông số 2 kênh"));
    col->addWidget(title);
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
    refresh();
}

QWidget* BangDieuKhien::buildCard(int kenh, const QString& title, const QColor& color) {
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
    connect(c.sensorButton, &QPushButton::clicked, this, [this, kenh] { showPopup(kenh); });
    header->addWidget(c.sensorButton);
    col->addLayout(header);

    for (QLabel** l : {&c.min, &c.max, &c.rms, &c.freq, &c.yMax}) {
        *l = textLabel();
        col->addWidget(*l);
    }
    c.yMax->setWordWrap(true);
    c.slider = new QSlider(Qt::Horizontal);
    c.slider->setRange(0, kSteps);
    c.slider->setPageStep(1);
    c.slider->setTickPosition(QSlider::TicksBelow);
    c.slider->setTickInterval(1);
    c.slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; }"
                       "QSlider::sub-page:horizontal { background: %2; }"
                       "QSlider::handle:horizontal { background: %2; width: 16px; margin: -6px 0;"
                       " border-radius: 8px; }")
            .arg(color.lighter(170).name(), color.name()));
    connect(c.slider, &QSlider::valueChanged, this,
            [this, kenh](int step) { onSlider(kenh, step); });
    col->addWidget(c.slider);
    return card;
}

double BangDieuKhien::sliderValueAt(int kenh, int step) const {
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
        const QSignalBlocker block(c.slider);
        c.slider->setValue(sliderStep(yMaxSliderRange(k.cambien), y, kSteps));
        c.slider->setToolTip(valueText);
    }
}

void BangDieuKhien::onSlider(int kenh, int step) {
    currentYMax_[kenh - 1] = sliderValueAt(kenh, step);
    refresh();
    notify();
}

void BangDieuKhien::notify() {
    if (onYMaxChanged_) onYMaxChanged_({currentYMax_[0], currentYMax_[1]});
}

void BangDieuKhien::showPopup(int kenh) {
    screen_.setKenhDangChon(kenh);
    if (overlay_) return;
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
    chooser->setFixedWidth(qMax(1, int(screen.width() * (screen.width() < 900 ? 0.6 : 0.3))));
    // The shadow needs room around the box, or it is clipped.
    auto* box = new QWidget;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->addWidget(chooser);
    chooser->setStyleSheet(
        chooser->styleSheet().replace(QStringLiteral("12px"), QStringLiteral("10px")));
    setElevation(chooser, 16, 3, 90);
    box->setFixedSize(chooser->width() + 24, chooser->height() + 24);
    overlay_ = Overlay::open(this, box);
}

void BangDieuKhien::hidePopup() {
    if (overlay_) overlay_->close();
}

void BangDieuKhien::onChoncambien(const CambienHienthi& sensor) {
    const int kenh = screen_.kenhDangChon();
    if (kenh == 1 || kenh == 2) currentYMax_[kenh - 1] = yMaxForSensor(sensor);
    screen_.streamAddSensor().add(sensor);
    refresh();
    notify();
}

}  // namespace dolab::ui
