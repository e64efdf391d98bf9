// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/calibration_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ble/bleclient.h"
#include "common/icons.h"
#include "common/modaldialog.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "state/channelregistry.h"
#include "ultis/listcambien.h"
#include "util/log.h"

namespace dolab::ui {

namespace {

// Builds an unparented label; the layout it is added to becomes its parent. Section titles use the
// default 16 px, dialog titles pass 20.
QLabel* boldLabel(const QString& text, int pixelSize = 16) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Both colours go in as `#rrggbb` text from `QColor::name()`: the first fills the button and the
// second shows while it is pressed.
QString buttonStyle() {
    return QStringLiteral(
               "QPushButton { background: %1; color: white; border: none; "
               "border-radius: 6px; padding: 8px 16px; font-size: 15px; }"
               "QPushButton:pressed { background: %2; }")
        .arg(argb(bangMau::xanhdatroi).name(), argb(bangMau::xanhdam).name());
}

/// One device of the selection list: its name above its id, with a check box; a click anywhere
/// on the row toggles it.
class DeviceCheckRow : public QWidget {
public:
    // The check box carries the device id as its object name, so `showChosen` can match boxes to
    // ids without keeping a separate map.
    DeviceCheckRow(const BleDevice& device, QWidget* parent = nullptr)
        : QWidget(parent), box_(new QCheckBox) {
        box_->setObjectName(device.deviceId);
        auto* name = new QLabel(device.nameOr(calibration::kUnnamedDevice));
        QFont nameFont = name->font();
        nameFont.setPixelSize(15);
        name->setFont(nameFont);
        auto* id = new QLabel(device.deviceId);
        id->setStyleSheet(QStringLiteral("color: #666; font-size: 12px;"));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(name);
        texts->addWidget(id);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->addLayout(texts, 1);
        layout->addWidget(box_);
        setCursor(Qt::PointingHandCursor);
    }
    QCheckBox* box() const { return box_; }

protected:
    // `click()` is used rather than `setChecked` so the box emits `clicked` and the selection list
    // hears the tick. A release that ends outside the row, after dragging away, does nothing. A
    // release on the box itself is handled by the box.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint())) box_->click();
    }

private:
    QCheckBox* box_;
};

}  // namespace

/// The "Chọn cảm biến" list: one check row per device; it reports the user's ticks and shows the
/// chosen ids it is given.
class DeviceSelectionContent : public QWidget {
    Q_OBJECT
public:
    // Rows follow the order of `devices`. Each box's `clicked` is re-emitted as `toggled` with the
    // id captured for that row. The rows start unticked until `showChosen` sets them.
    explicit DeviceSelectionContent(const QList<BleDevice>& devices, QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("DeviceSelection"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 12);
        layout->addWidget(boldLabel(QStringLiteral("Chọn cảm biến"), 20));
        for (const BleDevice& device : devices) {
            auto* row = new DeviceCheckRow(device);
            const QString id = device.deviceId;
            connect(row->box(), &QCheckBox::clicked, this,
                    [this, id](bool checked) { emit toggled(id, checked); });
            rows_ << row;
            layout->addWidget(row);
        }
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        auto* all = new QPushButton(QStringLiteral("Chọn tất cả"));
        all->setObjectName(QStringLiteral("chooseAll"));
        auto* ok = new QPushButton(QStringLiteral("OK"));
        ok->setObjectName(QStringLiteral("ok"));
        // Both action buttons get the same flat text style, coloured with the darker palette
        // colour.
        for (QPushButton* b : {all, ok}) {
            b->setFlat(true);
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 15px; "
                                            "padding: 8px 12px; border: none; }")
                                 .arg(argb(bangMau::xanhdam).name()));
            actions->addWidget(b);
        }
        layout->addLayout(actions);
        // The content does not tick anything itself. "Chọn tất cả" and OK are only forwarded; the
        // owner updates its list and calls `showChosen` back.
        connect(all, &QPushButton::clicked, this, &DeviceSelectionContent::chooseAllRequested);
        connect(ok, &QPushButton::clicked, this, &DeviceSelectionContent::okRequested);
        setMinimumWidth(360);
    }

    // Sets every box from the list: a box whose id is absent is unticked. `setChecked` does not
    // emit `clicked`, so this never loops back through `toggled`.
    void showChosen(const QStringList& ids) {
        for (DeviceCheckRow* row : rows_)
            row->box()->setChecked(ids.contains(row->box()->objectName()));
    }

signals:
    void toggled(const QString& deviceId, bool chosen);
    void chooseAllRequested();
    void okRequested();

private:
    QList<DeviceCheckRow*> rows_;
};

// The device list is fixed from the channels as they are at construction. A device whose channels
// appear later is not offered until a new dialog is built.
CalibrationDialog::CalibrationDialog(BleClient& client, const ChannelRegistry& channels,
                                     QWidget* parent)
    : QWidget(parent), client_(client), devices_(channels.distinctDevices()) {
    // Every device starts chosen, so a first calibration goes to all of them.
    for (const BleDevice& d : devices_) selectedIds_ << d.deviceId;

    // The width is 40% of the screen, e.g. 768 px on a 1920 px wide screen.
    setFixedWidth(int(screenSize().width() * 0.40));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(boldLabel(QStringLiteral("Hiệu chỉnh cảm biến"), 20), 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(icon(QStringLiteral("close"), Qt::black, 24));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    header->addWidget(close);
    column->addLayout(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #ddd;"));
    column->addWidget(divider);

    auto* caption = new QLabel(QStringLiteral("Chọn cảm biến hiệu chỉnh:"));
    caption->setStyleSheet(QStringLiteral("font-size: 15px;"));
    column->addWidget(caption);

    auto* selector = new QPushButton;
    selector->setObjectName(QStringLiteral("selector"));
    selector->setStyleSheet(
        QStringLiteral("#selector { border: 1px solid #999; border-radius: "
                       "6px; background: white; min-height: 40px; }"));
    selector->setCursor(Qt::PointingHandCursor);
    auto* selectorLayout = new QHBoxLayout(selector);
    selectorLayout->setContentsMargins(12, 6, 8, 6);
    selectorLabel_ = new QLabel;
    selectorLabel_->setObjectName(QStringLiteral("selectorText"));
    selectorLabel_->setStyleSheet(QStringLiteral("font-size: 15px;"));
    auto* arrow = new QLabel;
    arrow->setPixmap(iconPixmap(QStringLiteral("arrow_drop_down"), Qt::black, 24));
    selectorLayout->addWidget(selectorLabel_, 1);
    selectorLayout->addWidget(arrow);
    column->addWidget(selector);

    // Creates a line edit, stores it through the member pointer passed by reference, and adds the
    // field and its button as one row. It returns the button for the caller to connect.
    // `ImhFormattedNumbersOnly` only hints the on-screen keyboard; it does not restrict what is
    // typed.
    auto fieldRow = [column](const QString& hint, const QString& buttonText, QLineEdit*& field,
                             const char* name) {
        field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(name));
        field->setPlaceholderText(hint);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setStyleSheet(
            QStringLiteral("QLineEdit { border: 1px solid #999; border-radius: "
                           "6px; padding: 8px; font-size: 15px; }"));
        auto* button = new QPushButton(buttonText);
        button->setStyleSheet(buttonStyle());
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(button);
        column->addLayout(row);
        return button;
    };

    column->addSpacing(8);
    column->addWidget(boldLabel(QStringLiteral("Hiệu chỉnh 1 điểm:")));
    QPushButton* onePoint =
        fieldRow(QStringLiteral("Giá trị chuẩn"), QStringLiteral("Hiệu chỉnh"), refField_, "ref");
    column->addSpacing(8);
    column->addWidget(boldLabel(QStringLiteral("Hiệu chỉnh 2 điểm:")));
    QPushButton* point1 = fieldRow(QStringLiteral("Giá trị điểm 1"), QStringLiteral("Điểm 1"),
                                   point1Field_, "point1");
    QPushButton* point2 = fieldRow(QStringLiteral("Giá trị điểm 2"), QStringLiteral("Điểm 2"),
                                   point2Field_, "point2");

    connect(close, &QToolButton::clicked, this, &CalibrationDialog::closeDialog);
    connect(selector, &QPushButton::clicked, this, &CalibrationDialog::showDeviceSelection);
    // The tasks run on by themselves; each catches and logs its own failures.
    connect(onePoint, &QPushButton::clicked, this,
            [this] { sendCalibData(calibration::kOnePoint, refField_->text()); });
    connect(point1, &QPushButton::clicked, this,
            [this] { sendCalibData(calibration::kTwoPointFirst, point1Field_->text()); });
    connect(point2, &QPushButton::clicked, this,
            [this] { sendCalibData(calibration::kTwoPointSecond, point2Field_->text()); });

    // Runs after `selectorLabel_` exists. No selection list is open yet, so only the summary text
    // is set.
    refreshSelection();
}

// `data()` is null once the dialog has already been deleted on close, and deleting null does
// nothing.
CalibrationDialog::~CalibrationDialog() {
    // The selection dialog lives on the window, which may outlast this content.
    delete selection_.data();
}

// Counts only: e.g. 2 of 3 devices chosen gives the summary for (2, 3), whatever the ids are.
QString CalibrationDialog::selectorText() const {
    return calibration::selectionSummary(int(selectedIds_.size()), int(devices_.size()));
}

// `selection_` is cleared when the dialog is deleted on close, so this guard allows only one
// selection list at a time and a new one after the old one closes.
void CalibrationDialog::showDeviceSelection() {
    if (selection_) return;
    auto* content = new DeviceSelectionContent(devices_);
    auto* dialog = new ModalDialog(content, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(content, &DeviceSelectionContent::toggled, this, &CalibrationDialog::setChosen);
    connect(content, &DeviceSelectionContent::chooseAllRequested, this,
            &CalibrationDialog::chooseAll);
    connect(content, &DeviceSelectionContent::okRequested, dialog, &QDialog::accept);
    selection_ = dialog;
    selectionContent_ = content;
    // Needed because new rows start unticked; this shows the current choice in them before the
    // dialog opens.
    refreshSelection();
    dialog->open();
}

// Keeps `selectedIds_` free of duplicates and in the order of ticking. Unticking an id that is not
// listed changes nothing.
void CalibrationDialog::setChosen(const QString& deviceId, bool chosen) {
    if (chosen) {
        if (!selectedIds_.contains(deviceId)) selectedIds_ << deviceId;
    } else {
        selectedIds_.removeAll(deviceId);
    }
    refreshSelection();
}

// Appends only the missing ids in device order and keeps the ones already chosen where they are;
// e.g. [B] with devices A, B, C becomes [B, A, C].
void CalibrationDialog::chooseAll() {
    for (const BleDevice& d : devices_)
        if (!selectedIds_.contains(d.deviceId)) selectedIds_ << d.deviceId;
    refreshSelection();
}

void CalibrationDialog::refreshSelection() {
    selectorLabel_->setText(selectorText());
    if (selectionContent_) selectionContent_->showChosen(selectedIds_);
}

// The signal goes out first, then the enclosing modal dialog, if there is one, is rejected. When
// this content is not inside a modal dialog, only the signal happens.
void CalibrationDialog::closeDialog() {
    emit closeRequested();
    if (auto* dialog = ModalDialog::of(this)) dialog->reject();
}

// `text` is taken by value so it stays valid across the `co_await` below. Empty text returns at
// once, without any message.
QCoro::Task<void> CalibrationDialog::sendCalibData(calibration::Step step, QString text) {
    if (text.isEmpty()) co_return;
    // Copies: the user may change the choice while a write is under way.
    const QStringList ids = selectedIds_;
    const QList<BleDevice> devices = devices_;
    // A device that takes one value reads a decimal comma; the voltage-and-current device reads
    // the comma as the separator of its two values. Nothing is sent unless the text reads for
    // every chosen device.
    const auto valuesFor = [&text](const BleDevice& d) {
        return calibration::parseValues(
            text, !calibration::takesTwoValues(deviceNameKey(d.nameOr(QString()))));
    };
    // The text must read in at least one of the two ways even when no device is chosen. In that
    // case nothing is sent and no message is shown.
    bool readable = calibration::parseValues(text) || calibration::parseValues(text, true);
    for (const BleDevice& d : devices)
        if (ids.contains(d.deviceId) && !valuesFor(d)) readable = false;
    if (!readable) {
        SnackBar::show(calibration::kInvalidValueMessage, SnackBar::kDefaultMs);
        co_return;
    }
    // Member access after an await could reach a deleted dialog, so the client is held by pointer
    // and `self` reports whether the dialog still exists. The client itself must outlive the task.
    BleClient* client = &client_;
    QPointer<CalibrationDialog> self(this);
    // Devices are written one after another in the order they were chosen. An id that matches no
    // device is skipped.
    for (const QString& id : ids) {
        const auto it = std::find_if(devices.begin(), devices.end(),
                                     [&](const BleDevice& d) { return d.deviceId == id; });
        if (it == devices.end()) continue;
        const BleDevice device = *it;
        // The readability check above ensured a value list exists for every chosen device, so the
        // optional holds a value here.
        const QList<double> values = *valuesFor(device);
        const QByteArray frame =
            calibration::buildFrame(step, values, deviceNameKey(device.nameOr(QString())));
        bool sent = false;
        try {
            // The frame goes to the first service and the first characteristic of the lists,
            // whatever the device.
            co_await client->write(device.deviceId, serviceUuid().at(0), characteristicUuid().at(0),
                                   frame);
            sent = true;
        } catch (const BleError& e) {
            logLine(calibration::failureLogLine(id, e.message()));
        } catch (const std::exception& e) {
            logLine(calibration::failureLogLine(id, QString::fromUtf8(e.what())));
        } catch (...) {
            logLine(calibration::failureLogLine(id, QStringLiteral("unknown error")));
        }
        if (sent)
            SnackBar::show(calibration::successMessage(step, values,
                                                       device.nameOr(calibration::kUnnamedDevice)));
        // Once the dialog is gone the remaining devices are left alone.
        if (!self) co_return;
    }
}

}  // namespace dolab::ui

#include "calibration_dialog.moc"
