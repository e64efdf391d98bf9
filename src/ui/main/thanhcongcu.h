// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>
#include <QList>
#include <QWidget>

#include "main/functionbutton.h"

namespace dolab::ui {

class MainWidget;

/// The toolbar across the top of the main window: eight buttons 8 px apart on a light grey band
/// (Home, Kết nối, Công cụ, Bố cục, Thư mục, Cài đặt, Lịch sử and the Start button), and at the
/// right end the note that sensors are simulated, when they are.
class ThanhCongCu : public QWidget {
    Q_OBJECT
public:
    /// `startButton` (owned by the toolbar from now on) takes the eighth place.
    ThanhCongCu(MainWidget& main, QWidget* startButton, bool simulated, QWidget* parent = nullptr);

    QList<main::FunctionButton*> buttons() const { return buttons_; }
    main::FunctionButton* button(const QString& label) const;
    QWidget* startButton() const { return start_; }
    /// The "Chế độ mô phỏng" note, or null when real sensors are used.
    QLabel* simulatedNote() const { return simulatedNote_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<main::FunctionButton*> buttons_;
    QWidget* start_;
    QLabel* simulatedNote_ = nullptr;
};

}  // namespace dolab::ui
