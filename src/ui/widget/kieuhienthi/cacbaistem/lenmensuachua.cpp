// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/lenmensuachua.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "model/samplestream.h"
#include "state/appstate.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/lessoncommon.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"

namespace dolab::ui {

StemSuaChua::StemSuaChua(SampleStream& stream, const PaneContext& context, QString title,
                         BleClient& client, QWidget* parent)
    : QWidget(parent), client_(client), channels_(context.state.channels) {
    setObjectName(QStringLiteral("StemSuaChua"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(lessonTitleBar(title, 20, false, QColor(0x21, 0x96, 0xF3), this));
    auto* row = new QHBoxLayout;
    pane_ = new BocucBase(stream, context, true, this);
    // The editor gets the same values_ that the stream handler below keeps current, and it sends
    // its commands through sendCommand.
    editor_ = new DieuKhienWidget(
        values_, channels_, [this](const CommandMessage& m) { sendCommand(m); }, this);
    editor_->setRunHistory(context.history);
    // Links the editor's dry runs to the chart pane so they are shown there.
    showDryRunsOnChart(editor_, pane_);
    // The chart and the editor share the row width in the ratio 4 to 3.
    row->addWidget(pane_, 4);
    row->addWidget(editor_, 3);
    column->addLayout(row, 1);
    // Each stream message updates values_ with the latest reading.
    connect(&stream, &SampleStream::message, this,
            [this](const DulieuCB& m) { keepLatestReading(*values_, m, false); });
}

void StemSuaChua::sendCommand(const CommandMessage& command) {
    // Sends the command to the boards through client_ and the channel registry, with this header
    // text.
    sendOutputCommand(client_, channels_, command, QStringLiteral("=== SEND COMMANDS DETAIL ==="));
}

}  // namespace dolab::ui
