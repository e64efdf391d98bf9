// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/config_diaglog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "acquisition/samplingoptions.h"
#include "appinfo.h"
#include "common/icons.h"
#include "common/screen.h"
#include "state/runsettings.h"
#include "ultis/listcambien.h"

namespace dolab::ui {
namespace {

// Builds a settings panel that edits a RunSettings object in place. Each drop-down is filled from
// a sampling option list and stores each option's value as item data. A user's choice is read back
// from that data and written straight into the settings. The sample-count field writes only text
// that parses as a whole number, and shows the stored limit again once editing ends. rebuild()
// copies the settings into every control and shows the fourth row that fits the stop mode; it runs
// last in the constructor, after every control and row it touches exists.
QComboBox* makeDropDown(const QList<SamplingOption>& options, const QString& objectName) {
    auto* box = new QComboBox;
    box->setObjectName(objectName);
    // The item data is what the activated handlers read back and what rebuild() matches through
    // indexOfValue, so the labels never need parsing.
    for (const SamplingOption& o : options) box->addItem(o.label, o.value);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = box->font();
    font.setPixelSize(15);
    box->setFont(font);
    return box;
}

}  // namespace

ConfigDialogContent::ConfigDialogContent(RunSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    const QSize screen = screenSize();
    // The panel is 35% of the screen wide and 60% high, and labels take 12%: a 1920×1080 screen
    // gives a 672×648 panel with 230-pixel labels.
    setFixedSize(int(screen.width() * 0.35), int(screen.height() * 0.60));
    const int labelWidth = int(screen.width() * 0.12);

    auto* title = new QLabel(QStringLiteral("Cài đặt"));
    title->setObjectName(QStringLiteral("ConfigTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet(QStringLiteral("#ConfigTitle { background: %1; color: white; "
                                        "font-size: 20px; font-weight: bold; padding: 12px; "
                                        "border-top-left-radius: 16px; "
                                        "border-top-right-radius: 16px; }")
                             .arg(argb(bangMau::xanhdatroi).name()));

    tanSo_ = makeDropDown(sampling::frequencyOptions(), QStringLiteral("tanSo"));
    batDau_ = makeDropDown(sampling::startModeOptions(), QStringLiteral("batDau"));
    ketThuc_ = makeDropDown(sampling::stopModeOptions(), QStringLiteral("ketThuc"));
    thoiGian_ = makeDropDown(sampling::durationOptions(), QStringLiteral("thoiGian"));

    // Starts with the stored limit, so an untouched field already matches the settings.
    soMau_ = new QLineEdit(QString::number(settings_.soMauToiDa));
    soMau_->setObjectName(QStringLiteral("soMau"));
    soMau_->setFixedWidth(90);
    // This is only a hint to on-screen keyboards and rejects nothing; onSampleCountEdited decides
    // which text is taken.
    soMau_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    soMau_->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #888; border-radius: 4px; "
                       "padding: 4px 6px; }"));
    auto* soMauHolder = new QWidget;  // the field keeps its own width within the row
    auto* soMauLayout = new QHBoxLayout(soMauHolder);
    soMauLayout->setContentsMargins(0, 0, 0, 0);
    soMauLayout->addWidget(soMau_);
    soMauLayout->addStretch();

    // `activated` is emitted for the user's choices only, never when a rebuild shows a value.
    connect(tanSo_, &QComboBox::activated, this, [this](int index) {
        // The item data is a frequency, but the settings store a sampling period, so the value is
        // converted before it is stored.
        settings_.tanSoLayMau = sampling::periodForFrequency(tanSo_->itemData(index).toInt());
    });
    connect(batDau_, &QComboBox::activated, this, [this](int index) {
        settings_.cheDoBatDau = StartMode(batDau_->itemData(index).toInt());
    });
    connect(ketThuc_, &QComboBox::activated, this, [this](int index) {
        settings_.cheDoKetThuc = StopMode(ketThuc_->itemData(index).toInt());
        // A new stop mode changes which fourth row belongs on screen, so the rows are redone here
        // and not after the other choices.
        rebuild();
    });
    connect(thoiGian_, &QComboBox::activated, this,
            [this](int index) { settings_.thoiGianDo = thoiGian_->itemData(index).toInt(); });
    // This fires on every keystroke and also on programmatic setText, such as the reset below,
    // which parses back to the same stored number.
    connect(soMau_, &QLineEdit::textChanged, this, &ConfigDialogContent::onSampleCountEdited);
    // Text that kept the last limit ("12,5" keeps 12) must not stay on screen as if it had been
    // taken: once the user leaves the field or presses Enter it shows the limit in force.
    connect(soMau_, &QLineEdit::editingFinished, this, [this] {
        const QString stored = QString::number(settings_.soMauToiDa);
        // Rewriting only on a mismatch avoids a needless textChanged round trip when the text
        // already shows the limit.
        if (soMau_->text() != stored) soMau_->setText(stored);
    });

    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(buildSettingRow(QStringLiteral("Tần số"), tanSo_, labelWidth));
    column->addWidget(buildSettingRow(QStringLiteral("Bắt đầu"), batDau_, labelWidth));
    column->addWidget(buildSettingRow(QStringLiteral("Kết thúc"), ketThuc_, labelWidth));
    // Both rows are kept as members so that rebuild() can show or hide them; the first three rows
    // never change visibility.
    thoiGianRow_ = buildSettingRow(QStringLiteral("Thời gian"), thoiGian_, labelWidth);
    soMauRow_ = buildSettingRow(QStringLiteral("Số mẫu"), soMauHolder, labelWidth);
    column->addWidget(thoiGianRow_);
    column->addWidget(soMauRow_);
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rows->setObjectName(QStringLiteral("ConfigRows"));
    rows->setStyleSheet(QStringLiteral("#ConfigRows { background: transparent; }"));

    // What is installed, for a teacher reporting a problem: the version and the commit built.
    auto* about = new QLabel(QStringLiteral("Giới thiệu: DoLab %1 (bản dựng %2), giấy phép "
                                            "GPL-3.0 trở lên")
                                 .arg(appinfo::version(), appinfo::commit()));
    about->setObjectName(QStringLiteral("gioiThieu"));
    about->setAlignment(Qt::AlignCenter);
    about->setWordWrap(true);
    about->setTextInteractionFlags(Qt::TextSelectableByMouse);
    about->setStyleSheet(QStringLiteral("color: #666; font-size: 12px; padding: 6px 12px 10px;"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(scroll, 1);
    layout->addWidget(about);

    // This must come after both rows exist. It selects the stored values and leaves at most one
    // fourth row visible, and none when the run stops on Stop.
    rebuild();
}

QWidget* ConfigDialogContent::buildSettingRow(const QString& label, QWidget* control,
                                              int labelWidth) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label);
    text->setFixedWidth(labelWidth);
    text->setStyleSheet(QStringLiteral("font-size: 16px;"));
    layout->addWidget(text);
    // A stretch of 1 lets the control take all the width left after the fixed-width label, so
    // labels line up across rows.
    layout->addWidget(control, 1);
    return row;
}

void ConfigDialogContent::rebuild() {
    const RunSettings& s = settings_;
    // A value that is none of the entries (a period restored from a stored run) selects nothing.
    tanSo_->setCurrentIndex(sampling::frequencyIndexForPeriod(s.tanSoLayMau));
    batDau_->setCurrentIndex(
        sampling::indexOfValue(sampling::startModeOptions(), int(s.cheDoBatDau)));
    ketThuc_->setCurrentIndex(
        sampling::indexOfValue(sampling::stopModeOptions(), int(s.cheDoKetThuc)));
    thoiGian_->setCurrentIndex(sampling::indexOfValue(sampling::durationOptions(), s.thoiGianDo));
    // The two checks exclude each other, so no more than one of these rows is ever shown.
    thoiGianRow_->setVisible(s.cheDoKetThuc == StopMode::AfterDuration);
    soMauRow_->setVisible(s.cheDoKetThuc == StopMode::AfterCount);
}

void ConfigDialogContent::onSampleCountEdited(const QString& text) {
    // Text that is not a whole number (empty, letters, a decimal point) keeps the last limit.
    if (const std::optional<int> n = sampling::parseWholeNumber(text)) {
        // rebuild() never writes to the soMau_ field, so the user's text and cursor stay put while
        // each accepted number is stored at once.
        settings_.soMauToiDa = *n;
        rebuild();
    }
}

}  // namespace dolab::ui
