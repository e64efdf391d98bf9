// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/startmainwidget.h"

#include "acquisition/runcontrol.h"
#include "common/icons.h"
#include "common/messagedialog.h"
#include "ultis/listcambien.h"

namespace dolab::ui {

StartMainWidget::StartMainWidget(RunControl& runControl, QWidget* parent)
    : main::FunctionButton(QStringLiteral("Bắt đầu"), QStringLiteral("play_arrow"), {}, parent),
      runControl_(runControl) {
    setObjectName(QStringLiteral("StartMainWidget"));
    setAction([this] { StartPressFunction(); });
    connect(&runControl_, &RunControl::runningChanged, this, &StartMainWidget::showRunning);
    showRunning(runControl_.isRunning());
}

void StartMainWidget::StartPressFunction() {
    if (!runControl_.pressStart())
        showMessageDialog(QStringLiteral("Thông báo"),
                          QStringLiteral("Chưa có cảm biến nào được chọn!"), window());
}

void StartMainWidget::showRunning(bool running) {
    if (running) {
        setLabel(QStringLiteral("Dừng lại"));
        setIconName(QStringLiteral("stop"));
        setColors(Qt::white, argb(bangMau::doStop));
    } else {
        setLabel(QStringLiteral("Bắt đầu"));
        setIconName(QStringLiteral("play_arrow"));
        setColors(argb(bangMau::xanhdatroi), Qt::white);
    }
    setToolTip(label() + QStringLiteral(" (Space)"));
}

}  // namespace dolab::ui
