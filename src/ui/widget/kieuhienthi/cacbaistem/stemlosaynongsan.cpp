// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/stemlosaynongsan.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "model/samplestream.h"
#include "state/appstate.h"
#include "util/numberformat.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/cong_widget.h"
#include "widget/kieuhienthi/cacbaistem/lessoncommon.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"
namespace dolab::ui {

// Lays out a title bar over a row that holds the two port cards (stretch 4) beside the block
// editor (stretch 3). The editor is given the same values_ map that the stream handler below
// fills, so a program run reads the latest readings.
StemLoSayNongSan::StemLoSayNongSan(SampleStream& stream, const PaneContext& context,
                                   PortCallback onPorts, QString title, BleClient& client,
                                   QWidget* parent)
    : QWidget(parent),
      client_(client),
      channels_(context.state.channels),
      onPorts_(std::move(onPorts)) {
    setObjectName(QStringLiteral("StemLoSayNongSan"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(lessonTitleBar(title, 20, true, QColor(0x21, 0x96, 0xF3), this));
    auto* row = new QHBoxLayout;
    auto* cardsColumn = new QVBoxLayout;
    cardsColumn->setContentsMargins(16, 16, 16, 16);
    cardsColumn->setSpacing(16);
    // There are exactly two cards, matching the two slots of cards_ and ports_. Each card's lambda
    // captures its own index, so choosing a port changes only that card's slot.
    for (int i = 0; i < 2; ++i) {
        cards_[i] = new CongWidget(
            std::nullopt, QStringLiteral("-"),
            [this, i](const QString& port) { choosePort(i, port); }, this);
        cardsColumn->addWidget(cards_[i], 1);
    }
    row->addLayout(cardsColumn, 4);
    editor_ = new DieuKhienWidget(
        values_, channels_, [this](const CommandMessage& m) { onDieuKhienChanged(m); }, this);
    editor_->setRunHistory(context.history);
    row->addWidget(editor_, 3);
    column->addLayout(row, 1);

    // Every batch that carries samples, an empty name included.
    connect(&stream, &SampleStream::message, this, [this](const DulieuCB& m) {
        // A batch with no values returns early, so the cards are not redrawn for nothing.
        if (m.giatri.isEmpty()) return;
        keepLatestReading(*values_, m, true);
        refreshCards();
    });
}

QString StemLoSayNongSan::valueText(int card) const {
    // A card with no chosen port shows "-". A chosen port with no reading yet falls back to 0.0
    // and shows as "0.00".
    if (!ports_[card]) return QStringLiteral("-");
    return formatFixed(values_->value(*ports_[card]).value_or(0.0), 2);
}

void StemLoSayNongSan::refreshCards() {
    for (int i = 0; i < 2; ++i) {
        cards_[i]->setSelectedPort(ports_[i]);
        cards_[i]->setValueText(valueText(i));
    }
}

// Stores the choice and redraws both cards, then reports the chosen ports in card order and skips
// unset cards. For example, with only card 1 set to "A2", the callback gets ["A2"].
void StemLoSayNongSan::choosePort(int card, const QString& port) {
    ports_[card] = port;
    refreshCards();
    QStringList chosen;
    for (const auto& p : ports_)
        if (p) chosen << *p;
    if (onPorts_) onPorts_(chosen);
}

// Passes the editor's command straight to the board through the lesson's channel registry.
void StemLoSayNongSan::onDieuKhienChanged(const CommandMessage& command) {
    sendOutputCommand(client_, channels_, command);
}

}  // namespace dolab::ui
