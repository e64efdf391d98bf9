// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/phantichbox.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "analysis/analysiscards.h"
#include "common/screen.h"
#include "state/channelregistry.h"
#include "ultis/listcambien.h"
#include "util/log.h"

namespace dolab::ui {
namespace {

// The alpha channel is dropped: the stylesheet gets `#RRGGBB`.
QString cssColour(quint32 argbValue) { return QColor::fromRgba(argbValue).name(QColor::HexRgb); }

}  // namespace

PhantichBox::PhantichBox(const ChannelRegistry& channels, QWidget* parent)
    : QFrame(parent), channels_(channels) {
    setObjectName(QStringLiteral("PhantichBox"));
    // Lets the stylesheet's translucent background and rounded corners be painted for this frame.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#PhantichBox { background: rgba(0, 0, 0, 165); border-radius: 10px; }"
                       "#PhantichBoxTitle { color: white; font-weight: bold; }"
                       "#PhantichBoxList, #PhantichBoxScroll { background: transparent; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(4);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("PhantichBoxTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    column->addWidget(title_);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("PhantichBoxList"));
    list_ = new QVBoxLayout(list);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    // The stretch stays last; cards are inserted before it, which keeps them at the top of the
    // list.
    list_->addStretch(1);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("PhantichBoxScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(list);
    // The viewport stays unfilled so the box's translucent background shows through the list.
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    hide();
}

QString PhantichBox::title() const { return title_->text(); }
QString PhantichBox::cardName(int i) const { return cards_[i].name->text(); }
QString PhantichBox::cardText(int i) const { return cards_[i].text; }

void PhantichBox::buildPhantich(analysis::AnalysisKind kind, const analysis::Results& results) {
    // Deleting each card's margin widget deletes its frame and labels with it, so the old cards
    // are gone before the new ones are built, even when the box ends up hidden.
    for (const Card& c : std::as_const(cards_)) delete c.holder;
    cards_.clear();
    if (results.isEmpty()) {
        hide();
        return;
    }
    logLine(analysis::boxTrace(kind));
    const QString heading = analysis::kindTitle(kind);
    if (heading.isEmpty()) {
        hide();
        return;
    }

    const QSize window = screenSize();
    // All sizes follow the screen: on 1920×1080, f = 17.28, so the title is 17 px, lines
    // round(15.55) = 16 px, side 2 px, edge round(5.67) = 6 px and inner round(11.34) = 11 px.
    const double f = 0.009 * window.width();
    // This counts every result, including those that get no card, and `fitHeight` takes its height
    // share from it.
    resultCount_ = int(results.size());
    QFont titleFont = title_->font();
    titleFont.setPixelSize(qMax(1, qRound(f)));
    titleFont.setBold(true);
    title_->setFont(titleFont);
    title_->setText(heading);

    QFont lineFont = titleFont;
    lineFont.setPixelSize(qMax(1, qRound(0.9 * f)));
    lineFont.setBold(false);
    QFont boldLine = lineFont;
    boldLine.setBold(true);
    const int side = qRound(0.001 * window.width());
    const int edge = qRound(0.00525 * window.height());
    const int inner = qRound(0.0105 * window.height());
    const QList<quint32>& palette = listMamau();
    const QList<SodoCambien>& connected = channels_.channels();

    for (int n = 0; n < results.size(); ++n) {
        const analysis::ResultEntry& entry = results[n];
        if (!analysis::hasCard(entry.result)) continue;
        // The colour is chosen by the result's position, not the card's, so a skipped result still
        // uses up its palette slot.
        const quint32 colour = palette[n % palette.size()];
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("PhantichCard"));
        frame->setAttribute(Qt::WA_StyledBackground);
        frame->setStyleSheet(
            QStringLiteral("#PhantichCard { background: #EEEEEE; border: 2px solid %1;"
                           " border-radius: 8px; }")
                .arg(cssColour(colour)));
        auto* lines = new QVBoxLayout(frame);
        lines->setContentsMargins(inner, inner, inner, inner);
        lines->setSpacing(qMax(1, inner / 2));
        auto* name = new QLabel(analysis::cardTitle(entry.key, connected));
        name->setFont(lineFont);
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("color: #212121;"));
        const QString exact = analysis::cardText(kind, entry.result);
        // A narrow box wraps the line between the values, never between a name and its value,
        // unless a name with its value is wider than the card itself; nor inside a unit ("%/s",
        // "m/s·s"): a word joiner follows each of its slashes.
        const int textWidth = width() - 8 - 2 * side - 4 - 2 * inner;
        QString shown = exact;
        shown.replace(QStringLiteral(": "), QStringLiteral(":\u00A0"));
        shown.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
        const QFontMetrics fm(boldLine);
        // Each run between ordinary spaces is now unbreakable; if any is wider than the text width
        // in the bold font, the plain text is used instead so the label can wrap anywhere.
        for (const QString& word : shown.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (fm.horizontalAdvance(word) > textWidth) shown = exact;
        auto* text = new QLabel(shown);
        text->setFont(boldLine);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(name);
        lines->addWidget(text);

        auto* margin = new QWidget;
        auto* around = new QVBoxLayout(margin);
        around->setContentsMargins(side, edge, side, edge);
        around->addWidget(frame);
        // Inserting before the last item keeps the stretch below the cards.
        list_->insertWidget(list_->count() - 1, margin);
        // The card keeps the unmodified text, so `cardText` returns it without the joiners added
        // above.
        cards_.append({margin, name, exact, colour});
    }
    fitHeight();
    show();
}

// The window's share for the number of results, or more when the cards need it (three cards of
// wrapped lines in a narrow column): every card shows whole unless the pane has no room left,
// and only then does the list scroll.
void PhantichBox::fitHeight() {
    // Without cards the height is left unchanged.
    if (cards_.isEmpty()) return;
    const QSize window = screenSize();
    const int share =
        qRound(window.height() * analysis::boxHeightShare(resultCount_, window.width()));
    const QMargins m = layout()->contentsMargins();
    const int inner = qMax(1, width() - m.left() - m.right());
    QWidget* list = scroll_->widget();
    // Word-wrapped labels report a height for a given width, so the list and title are measured at
    // the box's current inner width.
    const int listHeight =
        list->hasHeightForWidth() ? list->heightForWidth(inner) : list->sizeHint().height();
    const int titleHeight =
        title_->hasHeightForWidth() ? title_->heightForWidth(inner) : title_->sizeHint().height();
    const int needed = m.top() + titleHeight + layout()->spacing() + listHeight + m.bottom();
    int height = qMax(share, needed);
    // When the box sits below the top of its parent, it is capped at the room left beneath it, and
    // the list scrolls beyond that; a box at y 0 is not capped.
    if (QWidget* column = parentWidget(); column && y() > 0 && column->height() > y())
        height = qMin(height, column->height() - y());
    // The height is never below 1 px.
    setFixedHeight(qMax(1, height));
}

void PhantichBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // A new width wraps the lines anew.
    if (event->size().width() != event->oldSize().width()) fitHeight();
}

}  // namespace dolab::ui
