// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>

#include "main/functionbutton.h"

namespace dolab {
class RunControl;
}

namespace dolab::ui {

/// The Start button of the toolbar: "Bắt đầu" with a play icon while idle, "Dừng lại" with a white
/// stop icon on red while a run is in progress. A tap starts or ends the run; starting without
/// any connected sensor shows a notice instead. A start at a sampling rate the Bluetooth links may
/// not carry asks first, every time; "Không" starts nothing.
class StartMainWidget : public main::FunctionButton {
    Q_OBJECT
public:
    explicit StartMainWidget(RunControl& runControl, QWidget* parent = nullptr);

    /// The question asked before a start the links may not carry.
    static QString linkQuestion();

private:
    void StartPressFunction();
    void pressStart();
    void askBeforeStarting();
    void showRunning(bool running);

    RunControl& runControl_;
    QPointer<QDialog> question_;
};

}  // namespace dolab::ui
