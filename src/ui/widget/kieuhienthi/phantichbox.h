// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFrame>
#include <QList>

#include "analysis/rangeanalysis.h"

namespace dolab {
class ChannelRegistry;
}

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace dolab::ui {

/// The analysis box of a pane, under its buttons: on a translucent dark ground the title of the
/// analysis kind and a scrolling list of cards, one per result of the pane's display, each framed
/// in the series colour of its position, with the sensor's name over the result's text. Hidden
/// until a display posts results, while the results are empty and for a kind without analysis.
class PhantichBox : public QFrame {
    Q_OBJECT
public:
    /// `channels` names the cards' devices; it outlives the box.
    explicit PhantichBox(const ChannelRegistry& channels, QWidget* parent = nullptr);

    /// Shows `results` under the rules of `kind`; the box's height follows the number of
    /// results and the window's size, and grows to show every card whole where the pane has room.
    void buildPhantich(dolab::analysis::AnalysisKind kind, const dolab::analysis::Results& results);

    QString title() const;
    int cardCount() const { return int(cards_.size()); }
    /// The first line (sensor name) and the second line (result) of card `i`.
    QString cardName(int i) const;
    QString cardText(int i) const;
    /// The frame colour of card `i`.
    quint32 cardColour(int i) const { return cards_[i].colour; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const ChannelRegistry& channels_;
    void fitHeight();

    struct Card {
        QWidget* holder;  ///< the card with its margins
        QLabel* name;
        QString text;  ///< exactly as the result reads; the label keeps each value by its name
        quint32 colour;
    };

    QLabel* title_;
    QScrollArea* scroll_;
    QVBoxLayout* list_;
    QList<Card> cards_;
    int resultCount_ = 0;
};

}  // namespace dolab::ui
