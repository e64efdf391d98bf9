// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/lessoncommon.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "common/screen.h"
#include "lesson/bdk_helper.h"
#include "lesson/lessonframes.h"
#include "model/dulieucambien.h"
#include "program/valuemap.h"
#include "state/channelregistry.h"
#include "util/log.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"
#include "widget/kieuhienthi/manhinhdothi.h"

namespace dolab::ui {

// The font size follows the band height: 30 px or more gives 18 px text and anything lower gives
// 14 px, so the 20 px band of the greenhouse lesson gets 14 px. The object name scopes the style
// rule to this one label, and WA_StyledBackground makes the stylesheet's background paint.
QWidget* lessonTitleBar(const QString& title, int height, bool bold, const QColor& background,
                        QWidget* parent) {
    auto* bar = new QLabel(title, parent);
    bar->setObjectName(QStringLiteral("LessonTitle"));
    bar->setFixedHeight(height);
    bar->setAlignment(Qt::AlignCenter);
    bar->setAttribute(Qt::WA_StyledBackground);
    // %1 is the colour's #RRGGBB name, %2 is the optional bold rule (empty when not bold), and %3
    // is the pixel size.
    bar->setStyleSheet(QStringLiteral("#LessonTitle { background: %1; color: white; %2 "
                                      "font-size: %3px; }")
                           .arg(background.name(),
                                bold ? QStringLiteral("font-weight: bold;") : QString(),
                                QString::number(height >= 30 ? 18 : 14)));
    return bar;
}

void sendOutputCommand(BleClient& client, const ChannelRegistry& channels,
                       const CommandMessage& command, const QString& heading) {
    // The pin number is used only in the log line. The frame itself is built from the port name.
    const int pin = lesson::portPin(command.target);
    // With an empty heading nothing is logged, but the frame is still written.
    if (!heading.isEmpty()) {
        logLine(heading);
        logLine(QStringLiteral("Port: ") + command.target + QStringLiteral(" | PinVal: ") +
                QString::number(pin) + QStringLiteral(" | Cmd: ") + QString::number(command.kind) +
                QStringLiteral(" | Value: ") + QString::number(command.value));
    }
    // The frame goes to every channel the registry currently lists.
    writeDataToBDK(client, channels.channels(),
                   lesson::outputFrame(command.target, command.kind, command.value));
}

void keepLatestReading(program::ValueMap& values, const DulieuCB& message, bool emptyName) {
    // An empty batch has no last sample, so it must be skipped before last() is called. A named
    // batch always counts, and a nameless one counts only with emptyName.
    if (message.giatri.isEmpty() || (message.ten.isEmpty() && !emptyName)) return;
    // Each batch overwrites the earlier value under the same name, so the map holds only the
    // newest reading.
    values.set(message.ten, message.giatri.last());
}

void showDryRunsOnChart(DieuKhienWidget* editor, BocucBase* pane) {
    // The chart the dry run went to: the pane may since have built another display.
    auto chart = std::make_shared<QPointer<manhinhdothi::LineChart>>();
    // Ending twice is harmless, because the second call finds the pointer already null.
    const auto end = [chart] {
        if (*chart) (*chart)->model().endPreview();
        *chart = nullptr;
    };
    // The pane is the context object, so all four handlers disconnect when the pane is destroyed.
    QObject::connect(editor, &DieuKhienWidget::dryRunStarted, pane,
                     [pane, chart, end](std::shared_ptr<const RunData> run) {
                         // A new run first ends the preview of any run before it.
                         end();
                         // When the pane currently shows something other than a chart display, the
                         // run is not previewed at all.
                         auto* display = qobject_cast<ManhinhDothi*>(pane->display());
                         if (!display) return;
                         *chart = display->chart();
                         display->chart()->model().showPreview(std::move(run));
                     });
    // Marks are added only while a chart took the run. The time is converted from milliseconds to
    // seconds, so a SEND at 2500 ms is marked at 2.5.
    QObject::connect(
        editor, &DieuKhienWidget::dryRunSent, pane, [chart](const program::DryRunSend& send) {
            if (!*chart) return;
            (*chart)->model().addMark({send.ms / 1000.0, program::DryRun::sendText(send)});
        });
    QObject::connect(editor, &DieuKhienWidget::dryRunClosed, pane, end);
    // An editor destroyed mid-run still restores the chart.
    QObject::connect(editor, &QObject::destroyed, pane, end);
}

bool windowIsLandscape(const QWidget* w) {
    // The main window wins over the widget's own window.
    const QWidget* win = mainWindow() ? mainWindow() : (w ? w->window() : nullptr);
    // Without any window, landscape is assumed.
    if (!win) return true;
    // A square window counts as portrait, since its width is not greater than its height.
    return win->width() > win->height();
}

QColor blend(const QColor& a, const QColor& b, double t) {
    // Adding 0.5 rounds to the nearest integer: blending 0 into 255 at t = 0.5 gives 127.5 + 0.5,
    // which truncates to 128. Alpha is blended in the same way.
    const auto mix = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

}  // namespace dolab::ui
