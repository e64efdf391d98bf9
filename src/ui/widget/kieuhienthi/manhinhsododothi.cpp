// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/manhinhsododothi.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "model/channelkey.h"

namespace dolab::ui {
namespace {

// Cells are clamped between these widths, and the strip height is used both for each cell and for
// the legend's own height in `refresh`.
constexpr int kMinCellWidth = 100;
constexpr int kMaxCellWidth = 180;
constexpr int kStripHeight = 60;
constexpr int kSide = 6;  // text and bar inset on both sides

QFont boldFont(QFont f, bool bold) {
    f.setBold(bold);
    return f;
}

}  // namespace

// The loop walks down one pixel at a time and stops at the first size that fits, or at
// `minPixelSize` even when nothing fits. If 13 px is too wide but 12 fits, 12 is used unelided; if
// even 11 is too wide, 11 is used and the text is elided. A `pixelSize` at or below the minimum is
// used as given.
FittedLine fitLine(QFont font, const QString& text, double width, int pixelSize, int minPixelSize) {
    int px = pixelSize;
    for (; px > minPixelSize; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) break;
    }
    font.setPixelSize(px);
    return {font, QFontMetricsF(font).elidedText(text, Qt::ElideRight, width)};
}

DongSodoDothi::DongSodoDothi(CambienHienthi entry, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)) {
    // Wide enough for the title at its full size, within bounds: a long sensor name shrinks a
    // little, then is elided, but stays readable.
    QFont f = boldFont(font(), true);
    f.setPixelSize(kTitlePx);
    // A title 150 px wide at 13 px needs 150 + 12 + 1 = 163 px, which is kept; a 60 px title gives
    // 73, which is raised to 100; a 250 px title is capped at 180 and then shrinks or is elided by
    // `fitLine`.
    const double needed = QFontMetricsF(f).horizontalAdvance(title()) + 2 * kSide + 1;
    setFixedSize(std::clamp(int(std::ceil(needed)), kMinCellWidth, kMaxCellWidth), kStripHeight);
}

QString DongSodoDothi::title() const {
    return entry_.name + QStringLiteral(" (") + entry_.donvi + QLatin1Char(')');
}

QString DongSodoDothi::deviceText() const { return ChannelKey::parse(entry_.id).device; }

// Within the 60 px cell the colour bar covers y 8 to 13, the title y 16 to 36 and the device line
// y 36 to 54, all inset by `kSide` on both sides.
QRectF DongSodoDothi::titleRect() const { return QRectF(kSide, 16, width() - 2 * kSide, 20); }
QRectF DongSodoDothi::deviceRect() const { return QRectF(kSide, 36, width() - 2 * kSide, 18); }

FittedLine DongSodoDothi::fittedTitle() const {
    return fitLine(boldFont(font(), true), title(), titleRect().width(), kTitlePx, kMinTitlePx);
}

FittedLine DongSodoDothi::fittedDevice() const {
    return fitLine(boldFont(font(), false), deviceText(), deviceRect().width(), kDevicePx,
                   kMinDevicePx);
}

void DongSodoDothi::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The channel colour is an optional ARGB value.
    const QColor bar = entry_.mau ? QColor::fromRgba(*entry_.mau) : QColor(Qt::gray);
    p.fillRect(QRectF(kSide, 8, width() - 2 * kSide, 5), bar);
    const FittedLine lines[2] = {fittedTitle(), fittedDevice()};
    const QRectF rects[2] = {titleRect(), deviceRect()};
    const QColor colours[2] = {QColor(0x21, 0x21, 0x21), QColor(0x61, 0x61, 0x61)};
    for (int i = 0; i < 2; ++i) {
        p.setPen(colours[i]);
        p.setFont(lines[i].font);
        p.drawText(rects[i], Qt::AlignLeft | Qt::AlignVCenter, lines[i].shown);
    }
}

ListviewSodoDothi::ListviewSodoDothi(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row is resized to the viewport so the cells keep the strip's height; only horizontal
    // scrolling is possible.
    scroll_->setWidgetResizable(true);
    row_ = new QWidget;
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(0);
    // The trailing stretch keeps the cells packed to the left.
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    layout->addWidget(scroll_);
}

void ListviewSodoDothi::setEntries(const QList<CambienHienthi>& entries) {
    // Every item goes, the stretch included; for a spacer `widget()` is null and deleting it does
    // nothing, while cells and dividers are deleted at once.
    while (rowLayout_->count() > 0) {
        QLayoutItem* item = rowLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Dividers go only between cells: n entries give n cells and n − 1 dividers.
        if (i > 0) {
            auto* divider = new QFrame(row_);
            divider->setFrameShape(QFrame::VLine);
            divider->setFixedWidth(1);
            divider->setStyleSheet(QStringLiteral("color: #DDDDDD; background: #DDDDDD;"));
            rowLayout_->addWidget(divider);
        }
        rowLayout_->addWidget(new DongSodoDothi(entries[i], row_));
    }
    // The stretch is added again after the cells, since the loop above removed it.
    rowLayout_->addStretch(1);
}

QList<DongSodoDothi*> ListviewSodoDothi::cells() const {
    // Only direct children of type DongSodoDothi are returned, so dividers are not counted.
    return row_->findChildren<DongSodoDothi*>(Qt::FindDirectChildrenOnly);
}

SodoDothi::SodoDothi(QList<CambienHienthi> initial, QWidget* parent)
    : QWidget(parent), list_(std::move(initial)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(35, 5, 0, 0);
    listview_ = new ListviewSodoDothi(this);
    layout->addWidget(listview_);
    refresh();
}

void SodoDothi::onLegendUpdate(const CambienHienthi& entry) {
    // An entry matches only when both id and name are equal, so an update never touches another
    // channel that shares just one of them.
    list_.removeIf(
        [&](const CambienHienthi& e) { return e.id == entry.id && e.name == entry.name; });
    if (entry.mau) list_.append(entry);
    refresh();
}

void SodoDothi::refresh() {
    listview_->setEntries(list_);
    // An empty legend takes no space; otherwise the cells, 60 px, and room for a scroll bar.
    if (list_.isEmpty()) {
        setFixedHeight(0);
        hide();
    } else {
        const int bar = listview_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // 5 px for the top margin, 60 px for the cells, and the style's scroll bar thickness so a
        // horizontal bar, shown only as needed, never covers them.
        setFixedHeight(5 + kStripHeight + bar);
        show();
    }
}

}  // namespace dolab::ui
