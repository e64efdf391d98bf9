// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/nhakinhthongminh.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedLayout>
#include <cmath>

#include "ble/bleclient.h"
#include "common/screen.h"
#include "lesson/bdk_helper.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "ultis/listcambien.h"
#include "util/log.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/circularslider.h"
#include "widget/kieuhienthi/cacbaistem/lessoncommon.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"

namespace dolab::ui {
namespace {

// The interval between rounds of colour frames sent to the boards.
constexpr int kFramePeriodMs = 1000;
// The delay of the second greenhouse's frame after the first one's.
constexpr int kSecondFrameMs = 50;
// The interval between random colour draws.
constexpr int kRandomPeriodMs = 10000;
// The dial colours, in channel order: red, green, blue.
const QColor kChannelColours[3] = {QColor(0xF4, 0x43, 0x36), QColor(0x4C, 0xAF, 0x50),
                                   QColor(0x21, 0x96, 0xF3)};

// Channel 0 is red, 1 is green, and any other number is blue. A reference is returned, so
// assigning to the result writes into the lamp.
double& channelValue(lesson::RgbLamp& lamp, int channel) {
    return channel == 0 ? lamp.red : channel == 1 ? lamp.green : lamp.blue;
}
// Uses the same channel mapping as channelValue, but for the port names.
QString& channelPort(lesson::RgbLamp& lamp, int channel) {
    return channel == 0 ? lamp.redPort : channel == 1 ? lamp.greenPort : lamp.bluePort;
}

// Non-finite values give 0, and others are truncated and then clamped: 200.9 gives 200, -3 gives 0
// and 300 gives 255.
int truncatedByte(double v) {
    return std::isfinite(v) ? int(std::clamp(std::trunc(v), 0.0, 255.0)) : 0;
}

/// The colour preview: rounded, thin dark border, filled with the lamp's colour.
class ColourPreview : public QWidget {
public:
    using QWidget::QWidget;
    void setColour(const QColor& c) {
        colour_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Insetting by one pixel keeps the 1 px border from being clipped at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        p.fillPath(path, colour_);
        p.setPen(QPen(QColor(0x42, 0x42, 0x42), 1));
        p.drawPath(path);
    }

private:
    QColor colour_;
};

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

}  // namespace

GreenhouseBlock::GreenhouseBlock(int number, QWidget* parent) : QWidget(parent) {
    // Object names come out as Greenhouse1 and Greenhouse2.
    setObjectName(QStringLiteral("Greenhouse%1").arg(number));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Nhà kính ") + QString::number(number), this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* dials = new QHBoxLayout;
    // A stretch before each dial cell and one after the last spread the three cells evenly across
    // the row.
    for (int c = 0; c < 3; ++c) {
        auto* cell = new QVBoxLayout;
        dials_[c] = new CircularSlider(kChannelColours[c], this);
        ports_[c] = new QComboBox(this);
        ports_[c]->addItems(lesson::outputPorts());
        ports_[c]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        cell->addWidget(dials_[c], 0, Qt::AlignHCenter);
        cell->addWidget(ports_[c], 0, Qt::AlignHCenter);
        dials->addStretch(1);
        dials->addLayout(cell);
        // The captured channel index turns the slider's value into a channel-tagged signal.
        connect(dials_[c], &CircularSlider::turned, this,
                [this, c](double v) { emit dialTurned(c, v); });
        // activated fires only on user choice, so when display() sets the index no portChosen
        // comes back.
        connect(ports_[c], &QComboBox::activated, this,
                [this, c](int i) { emit portChosen(c, ports_[c]->itemText(i)); });
    }
    dials->addStretch(1);
    column->addLayout(dials);
    preview_ = new ColourPreview(this);
    column->addWidget(preview_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void GreenhouseBlock::display(const lesson::RgbLamp& lamp, int dialSize, bool landscape) {
    // The copy is needed because channelValue and channelPort take a non-const lamp.
    lesson::RgbLamp l = lamp;
    for (int c = 0; c < 3; ++c) {
        dials_[c]->setDiameter(dialSize);
        dials_[c]->setValue(channelValue(l, c));
        // A port missing from the list gives index -1, which leaves the box without a selection.
        ports_[c]->setCurrentIndex(ports_[c]->findText(channelPort(l, c)));
    }
    // The preview is 1.5 dials wide and 0.3 (landscape) or 0.4 (portrait) dials high: a dial size
    // of 100 gives 150×30 or 150×40.
    preview_->setFixedSize(int(dialSize * 1.5), int(dialSize * (landscape ? 0.3 : 0.4)));
    // The cast holds because the constructor always creates preview_ as a ColourPreview.
    static_cast<ColourPreview*>(preview_)->setColour(
        QColor(truncatedByte(l.red), truncatedByte(l.green), truncatedByte(l.blue)));
}

// sendTimer_ is built with the frame period here, but followBoards decides whether it is due.
StemNhaKinh::StemNhaKinh(SampleStream& stream, const PaneContext& context, QString title,
                         BleClient& client, QWidget* parent, Clock& clock)
    : QWidget(parent),
      client_(client),
      channels_(context.state.channels),
      clock_(clock),
      history_(context.history),
      sendTimer_(clock, kFramePeriodMs, [this] { sendColourFrames(); }) {
    setObjectName(QStringLiteral("StemNhaKinh"));
    // Both lamps start mid-grey. Greenhouse 1 drives D3–D5 and greenhouse 2 drives D6–D8.
    lamps_[0] = lesson::RgbLamp{128, 128, 128, "D3", "D4", "D5"};
    lamps_[1] = lesson::RgbLamp{128, 128, 128, "D6", "D7", "D8"};

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(lessonTitleBar(title, 20, false, QColor(0x21, 0x96, 0xF3), this));
    body_ = new QBoxLayout(QBoxLayout::LeftToRight);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    column->addLayout(body_, 1);

    pane_ = new BocucBase(stream, context, true, this);
    auto* controls = new QWidget(this);
    auto* cv = new QVBoxLayout(controls);
    cv->setContentsMargins(8, 8, 8, 8);
    auto* chipRow = new QHBoxLayout;
    const QString chipStyle = QStringLiteral(
        "QPushButton { border: 1px solid #BDBDBD; border-radius: 16px; padding: 6px 14px;"
        " background: white; } QPushButton:checked { background: #BBDEFB;"
        " border-color: #2196F3; color: #0D47A1; }");
    const QString chipTexts[2] = {QStringLiteral("Chỉnh Màu RGB"),
                                  QStringLiteral("Lập Trình Theo Điều Kiện")};
    for (int i = 0; i < 2; ++i) {
        chips_[i] = new QPushButton(chipTexts[i], controls);
        chips_[i]->setCheckable(true);
        chips_[i]->setStyleSheet(chipStyle);
        chips_[i]->setCursor(Qt::PointingHandCursor);
        chipRow->addWidget(chips_[i]);
        // The first chip selects the colour panel and the second selects programming.
        const bool mode = i == 1;
        // Choosing the selected chip changes nothing.
        connect(chips_[i], &QPushButton::clicked, this, [this, mode] { setProgrammingMode(mode); });
    }
    chipRow->addStretch(1);
    cv->addLayout(chipRow);
    // The stack holds the colour panel and, in programming mode, the editor.
    lower_ = new QStackedLayout;
    colourPanel_ = buildColourPanel();
    lower_->addWidget(colourPanel_);
    cv->addLayout(lower_, 1);

    // The shares are the stretches alone: two greenhouses side by side would otherwise claim
    // more than half of the width for the controls.
    controls->setObjectName(QStringLiteral("GreenhouseControls"));
    for (QWidget* w : {static_cast<QWidget*>(pane_), controls})
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    body_->addWidget(pane_);
    body_->addWidget(controls);
    // This shows the colour panel before the first orientation pass. The chips are checkable, so
    // the first one is checked explicitly as well.
    setProgrammingMode(false);
    chips_[0]->setChecked(true);
    // landscape_ starts at -1, so this first call always sets the body's direction and stretches.
    applyOrientation();
    refreshColourPanel();

    // Nameless batches are ignored here, so every key in the map is a named reading.
    connect(&stream, &SampleStream::message, this,
            [this](const DulieuCB& m) { keepLatestReading(*values_, m, false); });
    // Connecting here and calling once covers both the boards already present and later changes.
    connect(&channels_, &ChannelRegistry::channelsChanged, this, &StemNhaKinh::followBoards);
    followBoards();
}

// Frames are due only while at least one channel's device has a name that marks a byte-frame
// controller. With no channels, or only unnamed devices, the timer stays off.
void StemNhaKinh::followBoards() {
    bool board = false;
    for (const SodoCambien& channel : channels_.channels()) {
        const auto& name = channel.bluetoothDevice.name;
        board = board || (name && isByteFrameControllerName(*name));
    }
    sendTimer_.setDue(board);
}

StemNhaKinh::~StemNhaKinh() = default;

QWidget* StemNhaKinh::buildColourPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ColourPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#ColourPanel { background: #F5F5F5; }"));
    auto* v = new QVBoxLayout(panel);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(boldLabel(QStringLiteral("Số nhà kính: "), panel));
    countBox_ = new QComboBox(panel);
    countBox_->addItems({QStringLiteral("1"), QStringLiteral("2")});
    top->addWidget(countBox_);
    top->addSpacing(24);
    top->addWidget(boldLabel(QStringLiteral("Màu ngẫu nhiên: "), panel));
    randomSwitch_ = new QCheckBox(panel);
    randomSwitch_->setObjectName(QStringLiteral("RandomSwitch"));
    randomSwitch_->setStyleSheet(QStringLiteral(
        "#RandomSwitch::indicator { width: 40px; height: 20px; border-radius: 10px;"
        " background: #BDBDBD; } #RandomSwitch::indicator:checked { background: #2196F3; }"));
    top->addWidget(randomSwitch_);
    top->addStretch(1);
    v->addLayout(top);
    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    v->addWidget(divider);
    blocksLayout_ = new QBoxLayout(QBoxLayout::LeftToRight);
    // Greenhouses are numbered from 1 in the signals and slots, and from 0 in the arrays.
    for (int g = 0; g < 2; ++g) {
        blocks_[g] = new GreenhouseBlock(g + 1, panel);
        const int greenhouse = g + 1;
        connect(blocks_[g], &GreenhouseBlock::dialTurned, this,
                [this, greenhouse](int c, double value) { turnDial(greenhouse, c, value); });
        connect(
            blocks_[g], &GreenhouseBlock::portChosen, this,
            [this, greenhouse](int c, const QString& port) { choosePort(greenhouse, c, port); });
    }
    blockDivider_ = new QFrame(panel);
    blockDivider_->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    blocksLayout_->addWidget(blocks_[0], 1);
    blocksLayout_->addWidget(blockDivider_);
    blocksLayout_->addWidget(blocks_[1], 1);
    v->addLayout(blocksLayout_, 1);

    // Index 0 means one greenhouse and index 1 means two.
    connect(countBox_, &QComboBox::activated, this,
            [this](int index) { setGreenhouseCount(index + 1); });
    // toggled also fires on programmatic checks, which is why refreshColourPanel blocks it.
    connect(randomSwitch_, &QCheckBox::toggled, this, &StemNhaKinh::setRandomColour);
    return panel;
}

// On a 1080×1920 screen with one greenhouse the screen limit is 1080 / 3.5 ≈ 308. An 800 px-wide
// landscape lesson gives a share of 400 and (400 − 40) / 1 / 3 − 24 = 96, which stays within
// 40–150. With two greenhouses the same width gives 36, which is raised to 40.
int StemNhaKinh::dialSize() const {
    const QSize s = screenSize();
    double side = std::min(s.width(), s.height()) / (count_ == 1 ? 3.5 : 4.5);
    // Three dials of each greenhouse shown side by side within the controls' share.
    if (width() > 0) {
        const double share = windowIsLandscape(this) ? width() / 2.0 : width();
        side = std::min(side, (share - 40) / count_ / 3 - 24);
    }
    return int(std::clamp(side, 40.0, 150.0));
}

void StemNhaKinh::refreshColourPanel() {
    const bool landscape = windowIsLandscape(this);
    // setCurrentIndex does not emit activated, so this does not call setGreenhouseCount again.
    countBox_->setCurrentIndex(count_ - 1);
    {
        // The blocker keeps toggled from re-entering setRandomColour while the switch is
        // synchronised.
        const QSignalBlocker block(randomSwitch_);
        randomSwitch_->setChecked(random_);
    }
    blocksLayout_->setDirection(landscape ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The divider is 1 px thick across the blocks' direction: a vertical line side by side, a
    // horizontal one when stacked.
    if (landscape) {
        blockDivider_->setMinimumSize(1, 0);
        blockDivider_->setMaximumSize(1, QWIDGETSIZE_MAX);
    } else {
        blockDivider_->setMinimumSize(0, 1);
        blockDivider_->setMaximumSize(QWIDGETSIZE_MAX, 1);
    }
    // With one greenhouse, the second block and the divider are hidden but keep their lamp.
    blocks_[1]->setVisible(count_ == 2);
    blockDivider_->setVisible(count_ == 2);
    const int size = dialSize();
    for (int g = 0; g < 2; ++g) blocks_[g]->display(lamps_[g], size, landscape);
}

void StemNhaKinh::setGreenhouseCount(int count) {
    // Counts outside 1–2 are clamped, so 0 gives 1 and 5 gives 2.
    count_ = std::clamp(count, 1, 2);  // the hidden greenhouse keeps its values and ports
    refreshColourPanel();
}

void StemNhaKinh::turnDial(int greenhouse, int channel, double value) {
    // With random colours the turn is ignored: the dial shows the stored value again.
    if (!random_) channelValue(lamps_[greenhouse - 1], channel) = std::clamp(value, 0.0, 255.0);
    refreshColourPanel();
}

void StemNhaKinh::choosePort(int greenhouse, int channel, const QString& port) {
    // The port string is stored as given and is not checked against the port list.
    channelPort(lamps_[greenhouse - 1], channel) = port;
    refreshColourPanel();
}

void StemNhaKinh::setRandomColour(bool on) {
    // Setting the current state again returns early, so the random timer is not restarted.
    if (on == random_) return;
    random_ = on;
    if (on) {
        // The first colours are drawn at once rather than waiting a whole period.
        changeRandomColor();
        randomTimer_ = clock_.start(kRandomPeriodMs, true, [this] { changeRandomColor(); });
    } else {
        // Dropping the timer stops further draws. The colours drawn last stay.
        randomTimer_.reset();
    }
    refreshColourPanel();
}

void StemNhaKinh::changeRandomColor() {
    // Both greenhouses, whatever the count: red 1, green 1, blue 1, red 2, green 2, blue 2.
    for (auto& lamp : lamps_)
        for (int c = 0; c < 3; ++c)
            channelValue(lamp, c) = QRandomGenerator::global()->bounded(256);
    refreshColourPanel();
}

void StemNhaKinh::sendColourFrames() {
    // The first greenhouse's frame is always sent, whatever the count.
    writeDataToBDK(client_, channels_.channels(), lesson::colourFrame(lamps_[0]));
    if (count_ != 2) return;
    // Built now, sent 50 ms later.
    const QList<int> second = lesson::colourFrame(lamps_[1]);
    // The deferred send captures the client, the registry and a copy of the frame, not this.
    BleClient* client = &client_;
    const ChannelRegistry* channels = &channels_;
    clock_.singleShot(kSecondFrameMs, this, [client, channels, second] {
        writeDataToBDK(*client, channels->channels(), second);
    });
}

void StemNhaKinh::setProgrammingMode(bool on) {
    // The chips are set before the early return because clicking a checked, checkable chip
    // unchecks it, and it must be checked again.
    chips_[0]->setChecked(!on);
    chips_[1]->setChecked(on);
    // The call returns early only when nothing would change: programming with a live editor, or
    // colour mode with the panel showing.
    if (on == programming_ && (on ? bool(editor_) : lower_->currentWidget() == colourPanel_))
        return;
    programming_ = on;
    if (on) {
        // Each switch into programming builds a fresh editor, so an earlier program is not
        // restored.
        editor_ = new DieuKhienWidget(
            values_, channels_, [this](const CommandMessage& m) { sendCommand(m); }, nullptr,
            clock_);
        editor_->setRunHistory(history_);
        // The pane's chart follows this editor's dry runs.
        showDryRunsOnChart(editor_, pane_);
        lower_->addWidget(editor_);
        lower_->setCurrentWidget(editor_);
    } else {
        // The program goes with the editor.
        if (editor_) editor_->deleteLater();
        lower_->setCurrentWidget(colourPanel_);
        refreshColourPanel();
    }
}

void StemNhaKinh::sendCommand(const CommandMessage& command) {
    // The heading makes every command log its detail line.
    sendOutputCommand(client_, channels_, command,
                      QStringLiteral("=== SEND COMMANDS DETAIL (NhaKinh) ==="));
}

void StemNhaKinh::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each resize re-checks the orientation, and the dial size also depends on the new width.
    applyOrientation();
}

void StemNhaKinh::applyOrientation() {
    // An int rather than a bool lets the initial -1 differ from both orientations.
    const int landscape = windowIsLandscape(this) ? 1 : 0;
    if (landscape != landscape_) {
        landscape_ = landscape;
        body_->setDirection(landscape ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // Landscape splits the body 1:1 between pane and controls. Portrait gives the pane 4 parts
        // and the controls 5.
        body_->setStretch(0, landscape ? 1 : 4);
        body_->setStretch(1, landscape ? 1 : 5);
    }
    // The panel is refreshed even when the orientation is unchanged, because the width alone
    // changes the dial size.
    refreshColourPanel();
}

}  // namespace dolab::ui
