// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/startmainwidget.h"

#include "acquisition/runcontrol.h"
#include "common/icons.h"
#include "common/messagedialog.h"
#include "common/modaldialog.h"
#include "ultis/listcambien.h"

namespace dolab::ui {

// showRunning at the end of the constructor sets the real label and colours in case a run is
// already under way.
StartMainWidget::StartMainWidget(RunControl& runControl, QWidget* parent)
    : main::FunctionButton(QStringLiteral("Bắt đầu"), QStringLiteral("play_arrow"), {}, parent),
      runControl_(runControl) {
    setObjectName(QStringLiteral("StartMainWidget"));
    setAction([this] { StartPressFunction(); });
    // Label and colours follow every change of the running state, whatever started or ended the
    // run.
    connect(&runControl_, &RunControl::runningChanged, this, &StartMainWidget::showRunning);
    showRunning(runControl_.isRunning());
}

QString StartMainWidget::linkQuestion() {
    return QStringLiteral("Tốc độ lấy mẫu này có thể vượt khả năng Bluetooth — vẫn bắt đầu?");
}

void StartMainWidget::StartPressFunction() {
    // A start the links may not carry is asked about every time; a stop never is.
    if (!runControl_.isRunning() && runControl_.startLinkLoad().exceeds()) {
        askBeforeStarting();
        return;
    }
    pressStart();
}

void StartMainWidget::pressStart() {
    // A false return from pressStart is taken to mean that no sensor is chosen, and a notice is
    // shown instead.
    if (!runControl_.pressStart())
        showMessageDialog(QStringLiteral("Thông báo"),
                          QStringLiteral("Chưa có cảm biến nào được chọn!"), window());
}

void StartMainWidget::askBeforeStarting() {
    // While a question is open, further taps open no second dialog. question_ turns null once that
    // dialog is deleted.
    if (question_) return;
    ModalDialog* dialog = showChoiceDialog(linkQuestion(), QStringLiteral("Không"),
                                           QStringLiteral("Bắt đầu"), true, window());
    dialog->setObjectName(QStringLiteral("LinkCapacityQuestion"));
    question_ = dialog;
    // deleteLater runs on every answer, so question_ clears and the next tap can ask again.
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        dialog->deleteLater();
        // The run may have been started meanwhile by other means: the answer only starts one.
        if (result == QDialog::Accepted && !runControl_.isRunning()) pressStart();
    });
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
    // The tooltip adds the Space shortcut to whichever label is current.
    setToolTip(label() + QStringLiteral(" (Space)"));
}

}  // namespace dolab::ui
