// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QString>

class QWidget;
class QBoxLayout;

namespace dolab {
class BleClient;
class ChannelRegistry;
struct DulieuCB;
namespace program {
class ValueMap;
}
}  // namespace dolab

namespace dolab::ui {

struct CommandMessage;
class BocucBase;
class DieuKhienWidget;

/// Turns a block program's command into the output frame and writes it to every controller
/// board without waiting. With a `heading`, the console shows it and the command's detail line.
void sendOutputCommand(BleClient& client, const ChannelRegistry& channels,
                       const CommandMessage& command, const QString& heading = QString());

/// Keeps the last sample of a sample batch under the batch's `ten` in `values`. Batches with an
/// empty `ten` count only when `emptyName` is set.
void keepLatestReading(program::ValueMap& values, const DulieuCB& message, bool emptyName);

/// Lets `pane`'s chart follow the dry runs of `editor`: while one goes, the chart shown when it
/// started shows its run with a mark at each SEND ("D6 := 25"); when it is closed (or the editor
/// goes) the chart shows what it showed before. A pane showing another kind of display shows
/// nothing of it: the dry run's list is then its record.
void showDryRunsOnChart(DieuKhienWidget* editor, BocucBase* pane);

/// The band across the top of a lesson screen: the lesson title in white on `background`.
QWidget* lessonTitleBar(const QString& title, int height, bool bold,
                        const QColor& background = QColor(0x21, 0x96, 0xF3),
                        QWidget* parent = nullptr);

/// Whether the main window (or, without one, `w`'s window) is wider than high.
bool windowIsLandscape(const QWidget* w);

/// Blends `a` into `b` by `t` (0 gives a, 1 gives b).
QColor blend(const QColor& a, const QColor& b, double t);

}  // namespace dolab::ui
