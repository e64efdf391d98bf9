#include "widget/kieuhienthi/manhinhsododothi.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "model/channelkey.h"

namespace dolab::ui {
namespace {

constexpr int kCellWidth = 100;
constexpr int kStripHeight = 60;

// Draws `text` on one line in `rect`, shrinking the font from `px` until it fits (not below 6 px,
// elided beyond that).
void drawFitted(QPainter& p, const QRectF& rect, const QString& text, int px, bool bold) {
    QFont f = p.font();
    f.setBold(bold);
    for (; px > 6; --px) {
        f.setPixelSize(px);
        if (QFontMetricsF(f).horizontalAdvance(text) <= rect.width()) break;
    }
    f.setPixelSize(px);
    p.setFont(f);
    const QString shown = QFontMetricsF(f).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace

DongSodoDothi::DongSodoDothi(CambienHienthi entry, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)) {
    setFixedSize(kCellWidth, kStripHeight);
}

QString DongSodoDothi::title() const {
    return entry_.name + QStringLiteral(" (") + entry_.donvi + QLatin1Char(')');
}

QString DongSodoDothi::deviceText() const { return ChannelKey::parse(entry_.id).device; }

void DongSodoDothi::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bar = entry_.mau ? QColor::fromRgba(*entry_.mau) : QColor(Qt::gray);
    p.fillRect(QRectF(6, 8, width() - 12, 5), bar);
    p.setPen(QColor(0x21, 0x21, 0x21));
    drawFitted(p, QRectF(6, 16, width() - 12, 20), title(), 13, true);
    p.setPen(QColor(0x61, 0x61, 0x61));
    drawFitted(p, QRectF(6, 36, width() - 12, 18), deviceText(), 11, false);
}

ListviewSodoDothi::ListviewSodoDothi(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(true);
    row_ = new QWidget;
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(0);
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    layout->addWidget(scroll_);
}

void ListviewSodoDothi::setEntries(const QList<CambienHienthi>& entries) {
    while (rowLayout_->count() > 0) {
        QLayoutItem* item = rowLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(row_);
            divider->setFrameShape(QFrame::VLine);
            divider->setFixedWidth(1);
            divider->setStyleSheet(QStringLiteral("color: #DDDDDD; background: #DDDDDD;"));
            rowLayout_->addWidget(divider);
        }
        rowLayout_->addWidget(new DongSodoDothi(entries[i], row_));
    }
    rowLayout_->addStretch(1);
}

QList<DongSodoDothi*> ListviewSodoDothi::cells() const {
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
        setFixedHeight(5 + kStripHeight + bar);
        show();
    }
}

}  // namespace dolab::ui
