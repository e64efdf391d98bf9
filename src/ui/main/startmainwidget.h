// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "main/functionbutton.h"

namespace dolab {
class RunControl;
}

namespace dolab::ui {

/// The Start button of the toolbar: "Bắt đầu" with a play icon while idle, "Dừng lại" with a white
/// stop icon on red while a run is in progress. A tap starts or ends the run; starting without
/// any connected sensor shows a notice instead.
class StartMainWidget : public main::FunctionButton {
    Q_OBJECT
public:
    explicit StartMainWidget(RunControl& runControl, QWidget* parent = nullptr);

private:
    void StartPressFunction();
    void showRunning(bool running);

    RunControl& runControl_;
};

}  // namespace dolab::ui
