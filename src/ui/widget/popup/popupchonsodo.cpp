// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/popup/popupchonsodo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/screen.h"
#include "common/sensorpicture.h"
#include "model/channelkey.h"
#include "ultis/listcambien.h"

namespace dolab::ui {
namespace {

// Rows are fixed at this height, and PopupChonsodo sizes itself from it, so the two stay in step.
constexpr int kRowHeight = 60;

// One line of bold text that shrinks to fit its width, down to a floor, and is elided beyond it.
class FitLabel : public QWidget {
public:
    // The fixed height comes from the starting pixel size, so shrinking the text never changes the
    // row's layout. A minimum width of 10 lets the layout squeeze the label below its text width.
    FitLabel(QString text, int pixelSize, int minPixelSize)
        : text_(std::move(text)), size_(pixelSize), min_(minPixelSize) {
        QFont f = font();
        f.setPixelSize(size_);
        f.setBold(true);
        setFont(f);
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(f).height());
    }
    QString text() const { return text_; }

protected:
    // The pixel size drops one step at a time from size_ until the text fits or the floor is
    // reached. With 14 and 9 it tries 14, 13, … and stops at 9 even if the text is still too wide.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = font();
        int px = size_;
        while (px > min_) {
            f.setPixelSize(px);
            if (QFontMetrics(f).horizontalAdvance(text_) <= width()) break;
            --px;
        }
        f.setPixelSize(px);
        p.setFont(f);
        // elidedText returns the text unchanged when it fits; at the floor size it cuts the text
        // with an ellipsis.
        const QString shown = QFontMetrics(f).elidedText(text_, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString text_;
    int size_;
    int min_;
};

}  // namespace

const Cambien* storedRunSensor(const QString& storedKey, bool last) {
    const QList<Cambien>& list = cambiens();
    // When no catalogue name matches, a combined name falls through to the id search below.
    if (ChannelKey::isCombinedName(storedKey)) {
        const QString sensor = ChannelKey::parse(storedKey).quantity;
        for (const Cambien& e : list)
            if (e.name == sensor) return &e;
    }
    const Cambien* found = nullptr;
    for (const Cambien& e : list) {
        // Entries with an empty id are skipped, since QString::contains finds an empty string in
        // any text.
        if (e.id.isEmpty() || !storedKey.contains(e.id)) continue;
        found = &e;
        // Without last, the first matching entry is returned; with last, the loop runs on and the
        // final match wins.
        if (!last) break;
    }
    return found;
}

// Channels are deduplicated by channelKey(). The first occurrence is kept and the input order is
// preserved.
QList<SodoCambien> filterUniqueDevices(const QList<SodoCambien>& channels) {
    QList<SodoCambien> out;
    QSet<QString> seen;
    for (const SodoCambien& c : channels) {
        const QString key = c.channelKey();
        if (seen.contains(key)) continue;
        seen.insert(key);
        out << c;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

Chonsodo::Chonsodo(ListviewSodo* list, int index, ChonsodoData data, QWidget* parent)
    : QWidget(parent), list_(list), index_(index), data_(std::move(data)) {
    setFixedHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);

    auto* pic = new QLabel;
    pic->setFixedSize(30, 30);
    pic->setPixmap(sensorPicture(data_.picture, 30, 6));
    row->addWidget(pic);

    auto* text = new QWidget;
    auto* col = new QVBoxLayout(text);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addStretch(1);
    // The sensor name shrinks from 14 px to a floor of 9 before it is elided.
    col->addWidget(new FitLabel(data_.name, 14, 9));
    auto* device = new QLabel(data_.deviceLine);
    QFont small = device->font();
    small.setPixelSize(11);
    device->setFont(small);
    device->setStyleSheet(QStringLiteral("color: #757575;"));
    // The device line may also be squeezed narrower than its text.
    device->setMinimumWidth(10);
    col->addWidget(device);
    col->addStretch(1);
    row->addWidget(text, 1);

    auto* mark = new QLabel;
    mark->setObjectName(data_.inPane ? QStringLiteral("MarkInPane")
                                     : QStringLiteral("MarkNotInPane"));
    mark->setPixmap(data_.inPane
                        ? iconPixmap(QStringLiteral("check"), QColor(0x4C, 0xAF, 0x50), 22)
                        : iconPixmap(QStringLiteral("close"), QColor(0xF4, 0x43, 0x36), 22));
    row->addWidget(mark);

    unitButton_ = new QPushButton;
    unitButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: #EEEEEE; border: 1px solid #BDBDBD;"
                       " border-radius: 6px; font-size: 13px; padding: 0 6px; }"));
    // At least 50 wide, and as wide as the longest unit the menu offers ("mmHg", "µS/cm").
    int unitWidth = 50;
    // The button is sized by measuring every offered unit plus the current one, which need not be
    // in the list, then restoring the current text. With no units, only the current unit is
    // measured against the 50 px floor.
    for (const QString& u : data_.units + QStringList{data_.unit}) {
        unitButton_->setText(u);
        unitWidth = qMax(unitWidth, unitButton_->sizeHint().width());
    }
    unitButton_->setText(data_.unit);
    unitButton_->setFixedSize(unitWidth, 40);
    connect(unitButton_, &QPushButton::clicked, this, &Chonsodo::showMenuDonvi);
    row->addWidget(unitButton_);
}

void Chonsodo::showMenuDonvi() {
    // menu_ is a QPointer, and WA_DeleteOnClose deletes the menu when it closes, which resets the
    // pointer to null. A tap while the menu is open therefore opens no second menu, and a later
    // tap builds a fresh one.
    if (menu_) return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(unitButton_->width());  // wider when a unit needs it
    for (const QString& u : data_.units) {
        QAction* a = menu->addAction(u);
        // Each unit is captured by value, so every action picks its own unit.
        connect(a, &QAction::triggered, this, [this, u] { pickUnit(u); });
    }
    menu_ = menu;
    // The menu opens just below the unit button, aligned with its left edge, in global
    // coordinates.
    menu->popup(unitButton_->mapToGlobal(QPoint(0, unitButton_->height())));
}

// Picking a unit does not pick the row. The list only stores the unit, and the next tap on any row
// uses it.
void Chonsodo::pickUnit(const QString& unit) {
    data_.unit = unit;
    unitButton_->setText(unit);
    if (menu_) menu_->close();
    list_->chonDonvi(unit);
}

// Presses on the unit button are taken by the button, so only taps elsewhere on the row reach this
// handler.
void Chonsodo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        list_->tapRow(index_);
}

// ---------------------------------------------------------------------------------------------

ListviewSodo::ListviewSodo(const QList<SodoCambien>& channels, const StoredRun* storedRun,
                           CloseAction onClose, SelectAction onSelect, QList<CambienHienthi> shown,
                           QWidget* parent)
    : QWidget(parent),
      onClose_(std::move(onClose)),
      onSelect_(std::move(onSelect)),
      shown_(std::move(shown)),
      filtered_(filterUniqueDevices(channels)) {
    // Only the stored run's key and unit lists are kept; the pointer itself is not stored.
    storedRun_ = storedRun != nullptr;
    if (storedRun) {
        // storedKeys_ and storedUnits_ are parallel lists: entry i of one belongs with entry i of
        // the other.
        for (const RunEntry& entry : storedRun->devices) {
            storedKeys_ << entry.name;
            storedUnits_ << entry.donVi;
        }
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const int count = storedRun_ ? int(storedKeys_.size()) : int(filtered_.size());
    for (int i = 0; i < count; ++i) {
        ChonsodoData data =
            storedRun_ ? storedRow(storedKeys_[i], storedUnits_[i]) : liveRow(filtered_[i]);
        auto* row = new Chonsodo(this, i, std::move(data));
        rows_ << row;
        col->addWidget(row);
    }
    col->addStretch(1);
    scroll->setWidget(body);
    // Rows sit on the panel's white, not on the scroll area's default grey.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);
}

// This is a linear search of the pane's channels by id.
bool ListviewSodo::shownHas(const QString& id) const {
    return std::any_of(shown_.begin(), shown_.end(),
                       [&](const CambienHienthi& c) { return c.id == id; });
}

ChonsodoData ListviewSodo::liveRow(const SodoCambien& channel) const {
    ChonsodoData d;
    d.picture = channel.icon;
    d.name = channel.tenCambien;
    d.deviceLine = channel.bluetoothDevice.nameOr(QString());
    d.units = channel.donvi.value_or(QStringList());
    // With no units, value(0) yields an empty string, so the row's unit is empty.
    d.unit = d.units.value(0);
    d.inPane = shownHas(channel.channelKey());
    return d;
}

ChonsodoData ListviewSodo::storedRow(const QString& key, const QString& storedUnit) const {
    ChonsodoData d;
    // The row shows the first matching catalogue entry, while tapRow names the chosen channel
    // after the last match; these can differ when a key contains several ids.
    const Cambien* entry = storedRunSensor(key, false);
    d.picture = entry ? entry->icon : QString();
    d.name = entry ? entry->name : kUnknownName;
    d.deviceLine = key;
    d.units = QStringList{storedUnit};
    d.unit = storedUnit;
    // A pane shows a stored run's channel under its channel key, as it shows a live one: a
    // single sensor's stored name is only its device.
    d.inPane = shownHas(ChannelKey::fromStoredName(key).text());
    return d;
}

// chondonvi_ is one value shared by all rows. It only affects the next tapRow().
void ListviewSodo::chonDonvi(const QString& unit) { chondonvi_ = unit; }

void ListviewSodo::tapRow(int index) {
    CambienHienthi chosen;
    if (!storedRun_) {
        if (index < 0 || index >= filtered_.size()) return;
        const SodoCambien& c = filtered_[index];
        const QStringList units = c.donvi.value_or(QStringList());
        // With no unit picked yet, the tapped row's first unit becomes the shared unit and stays
        // for later taps.
        if (chondonvi_.isEmpty()) chondonvi_ = units.value(0);
        QString unit = chondonvi_;
        // A unit's position in the unit list is also its index into heso. With units {"V", "mV"}
        // and "mV" chosen, at is 1 and heso->at(1) is used.
        qsizetype at = units.indexOf(unit);
        if (at < 0) {
            // The unit was chosen on a row of another kind of channel.
            unit = units.value(0);
            // On this fallback chondonvi_ itself is left unchanged; only this tap uses the row's
            // first unit.
            at = units.isEmpty() ? -1 : 0;
        }
        // The pair is cleared first, so a pair from an earlier tap never carries over. It is set
        // only when heso has an entry at that index.
        hesoCambien_.reset();
        if (c.heso && at >= 0 && at < c.heso->size()) hesoCambien_ = c.heso->at(at);
        chosen.id = c.channelKey();
        chosen.name = c.tenCambien;
        chosen.donvi = unit;
        chosen.heso = hesoCambien_;
        chosen.daido = c.daido;
        chosen.doPhangiai = c.doPhangiai;
    } else {
        if (index < 0 || index >= storedKeys_.size()) return;
        const QString& key = storedKeys_[index];
        const QString& stored = storedUnits_[index];
        const Cambien* entry = storedRunSensor(key, true);
        // The shared unit is set for later live taps, but this choice always carries the stored
        // unit. heso, daido and doPhangiai are not set on this path.
        if (chondonvi_.isEmpty()) chondonvi_ = stored;
        chosen.id = ChannelKey::fromStoredName(key).text();
        chosen.name = entry ? entry->name : kUnknownName;
        // The row's only unit is the stored one, whatever another row chose.
        chosen.donvi = stored;
    }
    // The close action may take this list down with its pop-up.
    const SelectAction select = onSelect_;
    // close runs before select. chosen is a local, so nothing belonging to this list is touched
    // after close().
    const CloseAction close = onClose_;
    if (close) close();
    if (select) select(chosen);
}

// ---------------------------------------------------------------------------------------------

PopupChonsodo::PopupChonsodo(const QList<SodoCambien>& channels, const StoredRun* storedRun,
                             ListviewSodo::CloseAction onClose, ListviewSodo::SelectAction onSelect,
                             QList<CambienHienthi> shown, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PopupChonsodo"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#PopupChonsodo { background: white; border-radius: 12px; }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 8);
    col->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Chọn Số Đo"));
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    // The list gets the actions directly; the panel adds only the title and its size.
    list_ = new ListviewSodo(channels, storedRun, std::move(onClose), std::move(onSelect),
                             std::move(shown));
    col->addWidget(list_, 1);

    const QSize screen = screenSize();
    const int rowsHeight = int(list_->rows().size()) * kRowHeight;
    // The height is the top margin, the title, the spacing, the rows and the bottom margin, plus 4
    // when there are rows. A 22 px title and 3 rows give 12 + 22 + 8 + 180 + 8 + 4 = 234.
    const int height = 12 + title->sizeHint().height() + 8 + rowsHeight + 8 + (rowsHeight ? 4 : 0);
    // The width is 30 % of the screen, with a floor of 1. The height is capped at 80 % of the
    // screen, beyond which the list scrolls.
    setFixedSize(qMax(1, int(screen.width() * 0.30)), qMin(height, int(screen.height() * 0.8)));
    // With no rows the list is hidden, leaving only the title and margins.
    if (rowsHeight == 0) list_->hide();
}

}  // namespace dolab::ui
