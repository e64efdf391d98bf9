// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/thumuc_dialog.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/icons.h"
#include "ultis/listcambien.h"

namespace dolab::ui {

namespace {
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kHighlight(0xE3, 0xF2, 0xFD);
const QColor kPlain(0xF5, 0xF5, 0xF5);
// kBlue colours the highlighted entry's icon, kHighlight and kPlain fill a highlighted or plain
// entry's card, and kDarkBlue colours a highlighted entry's text.
const QColor kDarkBlue(0x0D, 0x47, 0xA1);
}  // namespace

/// One lesson of the chooser: a flask icon and the entry text, highlighted or plain.
class ThumucEntry : public QWidget {
public:
    // onTap runs on a left press and onDoubleTap on a left double click; the dialog binds them to
    // highlight and choose with the row's position in the visible list.
    ThumucEntry(QString text, std::function<void()> onTap, std::function<void()> onDoubleTap,
                QWidget* parent)
        : QWidget(parent),
          text_(std::move(text)),
          onTap_(std::move(onTap)),
          onDoubleTap_(std::move(onDoubleTap)) {
        setMinimumHeight(52);
        setCursor(Qt::PointingHandCursor);
        // The shadow is made once and starts disabled; only setHighlighted turns it on, so only
        // the highlighted entry looks raised.
        shadow_ = new QGraphicsDropShadowEffect(this);
        shadow_->setBlurRadius(8);
        shadow_->setOffset(0, 2);
        shadow_->setColor(QColor(0, 0, 0, 60));
        shadow_->setEnabled(false);
        setGraphicsEffect(shadow_);
    }
    const QString& text() const { return text_; }
    void setHighlighted(bool on) {
        // Returning early when nothing changes avoids a repaint; highlight() calls this for every
        // row on each tap, so only the rows whose state flips repaint.
        if (on == highlighted_) return;
        highlighted_ = on;
        shadow_->setEnabled(on);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The card is inset 4 px at the sides and 3 px at top and bottom so neighbouring entries
        // show a gap; with the minimum height of 52 the card is at least 46 px tall.
        const QRectF r = QRectF(rect()).adjusted(4, 3, -4, -3);
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p.fillPath(path, highlighted_ ? kHighlight : kPlain);
        const int iconSize = 24;
        // The icon sits 12 px from the card's left edge, centred vertically: its top is the card's
        // centre minus 12.
        p.drawPixmap(QPointF(r.left() + 12, r.center().y() - iconSize / 2.0),
                     iconPixmap(QStringLiteral("science"),
                                highlighted_ ? kBlue : QColor(0x61, 0x61, 0x61), iconSize));
        QFont f = font();
        f.setPixelSize(15);
        f.setBold(highlighted_);
        p.setFont(f);
        p.setPen(highlighted_ ? kDarkBlue : Qt::black);
        // Text starts after the 12 px pad, the 24 px icon and a 14 px gap, 50 px from the card's
        // left edge, and stops 8 px short of its right; a title too long for that width is cut
        // with an ellipsis.
        const QRectF textRect = r.adjusted(12 + iconSize + 14, 0, -8, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(text_, Qt::ElideRight, int(textRect.width())));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Qt delivers a press before the double-click event, so a double tap first highlights the
        // entry and then chooses it.
        if (e->button() == Qt::LeftButton) onTap_();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) onDoubleTap_();
    }

private:
    QString text_;
    std::function<void()> onTap_;
    std::function<void()> onDoubleTap_;
    QGraphicsDropShadowEffect* shadow_;
    bool highlighted_ = false;
};

ThumucDialog::ThumucDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ThumucDialog"));
    setFixedSize(400, 500);
    // Entries are numbered from 1: the third title becomes "Thí nghiệm 3: " followed by the title,
    // and the visible list starts as the full list.
    const QStringList& titles = lession();
    for (int i = 0; i < titles.size(); ++i)
        allEntries_ << QStringLiteral("Thí nghiệm ") + QString::number(i + 1) +
                           QStringLiteral(": ") + titles[i];
    visibleEntries_ = allEntries_;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Thư mục"), this);
    title->setObjectName(QStringLiteral("ThumucTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(48);
    title->setStyleSheet(QStringLiteral(
        "#ThumucTitle { background: #2196F3; color: white; font-weight: bold; font-size: 18px;"
        " border-top-left-radius: 16px; border-top-right-radius: 16px; }"));
    column->addWidget(title);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("ThumucSearch"));
    search_->setPlaceholderText(QStringLiteral("Tìm bài thí nghiệm..."));
    search_->addAction(icon(QStringLiteral("search"), QColor(0x75, 0x75, 0x75), 20),
                       QLineEdit::LeadingPosition);
    search_->setStyleSheet(
        QStringLiteral("#ThumucSearch { background: #EEEEEE; border: none; border-radius: 10px;"
                       " padding: 8px; font-size: 15px; }"));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // With the vertical bar always shown, the rows keep the same width whether or not the filtered
    // list overflows.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // listHost_ has no parent here; setWidget below hands it to the scroll area, which then owns
    // it.
    listHost_ = new QWidget;
    listHost_->setObjectName(QStringLiteral("ThumucList"));
    listHost_->setStyleSheet(QStringLiteral("#ThumucList { background: white; }"));
    listLayout_ = new QVBoxLayout(listHost_);
    listLayout_->setContentsMargins(8, 0, 8, 0);
    listLayout_->setSpacing(0);
    scroll_->setWidget(listHost_);
    column->addWidget(scroll_, 1);

    // Every change of the text, typed or set through setSearchText, filters the entries and
    // rebuilds the rows.
    connect(search_, &QLineEdit::textChanged, this, &ThumucDialog::filter);
    rebuildRows();
}

QList<QWidget*> ThumucDialog::rows() const {
    QList<QWidget*> out;
    for (ThumucEntry* row : rows_) out << row;
    return out;
}

void ThumucDialog::setSearchText(const QString& text) { search_->setText(text); }

void ThumucDialog::filter(const QString& text) {
    // Matching is a case-insensitive substring test; an empty search matches every entry and
    // brings back the full list. The highlight is cleared because its position referred to the old
    // visible list.
    const QString needle = text.toLower();
    visibleEntries_.clear();
    for (const QString& entry : std::as_const(allEntries_))
        if (entry.toLower().contains(needle)) visibleEntries_ << entry;
    highlighted_ = -1;
    rebuildRows();
}

void ThumucDialog::rebuildRows() {
    // Taking items until none is left removes the old rows, their dividers and the trailing
    // stretch; the stretch's item has no widget, so deleting that null pointer does nothing.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // rows_ still points at the rows just deleted, so it must be emptied before being refilled.
    rows_.clear();
    for (int i = 0; i < visibleEntries_.size(); ++i) {
        // Dividers go only between entries: n entries get n - 1 of them, so row i sits at layout
        // index 2i, which is why rows_ keeps the rows apart from the layout.
        if (i > 0) {
            auto* divider = new QFrame(listHost_);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
            divider->setFixedHeight(1);
            listLayout_->addWidget(divider);
        }
        auto* row = new ThumucEntry(
            visibleEntries_[i], [this, i] { highlight(i); }, [this, i] { choose(i); }, listHost_);
        rows_ << row;
        listLayout_->addWidget(row);
    }
    // The stretch keeps the rows at the top when they do not fill the scroll area.
    listLayout_->addStretch(1);
}

void ThumucDialog::highlight(int visiblePosition) {
    highlighted_ = visiblePosition;
    // A position outside rows_, such as -1, leaves every row plain.
    for (int i = 0; i < rows_.size(); ++i) rows_[i]->setHighlighted(i == highlighted_);
}

void ThumucDialog::choose(int visiblePosition) {
    // Positions outside the visible list report nothing.
    if (visiblePosition < 0 || visiblePosition >= visibleEntries_.size()) return;
    // The lesson's own position, whatever the filter shows.
    const int lesson = int(allEntries_.indexOf(visibleEntries_[visiblePosition]));
    if (lesson >= 0) emit chosen(lesson);
}

}  // namespace dolab::ui
