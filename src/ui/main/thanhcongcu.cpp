// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/thanhcongcu.h"

#include "common/icons.h"
#include "common/screen.h"
#include "main/mainwidget.h"
#include "ultis/listcambien.h"

namespace dolab::ui {

ThanhCongCu::ThanhCongCu(MainWidget& mainWidget, QWidget* startButton, bool simulated,
                         QWidget* parent)
    : QWidget(parent), start_(startButton) {
    setObjectName(QStringLiteral("ThanhCongCu"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ThanhCongCu { background: #EEEEEE; }"));
    MainWidget* m = &mainWidget;
    struct Entry {
        const char* label;
        const char* icon;
        std::function<void()> action;
    };
    const Entry entries[] = {
        {"Home", "home", [m] { m->HandleBocucSelected(ScreenId::Home); }},
        {"Kết nối", "bluetooth", [m] { m->bluetoothButton(); }},
        {"Công cụ", "build", [m] { m->CongcuButton(); }},
        {"Bố cục", "widgets", [m] { m->layoutButton(); }},
        {"Thư mục", "folder", [m] { m->thumucButton(); }},
        {"Cài đặt", "settings", [m] { m->configButton(); }},
        {"Lịch sử", "history", [m] { m->historyButton(); }},
    };
    for (const Entry& e : entries) {
        auto* b = new main::FunctionButton(QString::fromUtf8(e.label), QString::fromLatin1(e.icon),
                                           e.action, this);
        buttons_ << b;
    }
    start_->setParent(this);
    if (simulated) {
        simulatedNote_ = new QLabel(QStringLiteral("Chế độ mô phỏng"), this);
        simulatedNote_->setObjectName(QStringLiteral("SimulatedNote"));
        simulatedNote_->setToolTip(QStringLiteral("Các cảm biến đang được mô phỏng"));
        simulatedNote_->setStyleSheet(
            QStringLiteral("#SimulatedNote { color: white; background: #%1; border-radius: 6px;"
                           " padding: 6px 12px; font-size: 15px; font-weight: 600; }")
                .arg(argb(bangMau::xanhdam).name().mid(1)));
    }
}

main::FunctionButton* ThanhCongCu::button(const QString& label) const {
    for (auto* b : buttons_)
        if (b->label() == label) return b;
    return nullptr;
}

void ThanhCongCu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each button is 9 % of the window width wide and as tall as the toolbar, 8 px apart. Placed
    // by hand so that the buttons never impose a minimum size on the window.
    QList<QWidget*> row(buttons_.begin(), buttons_.end());
    row << start_;
    int w = qMax(40, int(screenSize().width() * 0.09));
    if (simulatedNote_) {
        simulatedNote_->adjustSize();
        // The demo-mode badge keeps to the right of the start button: on a narrow window (a
        // high scale factor) the buttons give up the room it needs.
        const int room = width() - 12 - simulatedNote_->width() - 8;
        const int count = int(row.size());
        w = qMax(40, qMin(w, (room - 8 - 8 * (count - 1)) / count));
        simulatedNote_->move(width() - simulatedNote_->width() - 12,
                             (height() - simulatedNote_->height()) / 2);
    }
    int x = 8;
    for (QWidget* b : row) {
        b->setGeometry(x, 0, w, height());
        x += w + 8;
    }
}

}  // namespace dolab::ui
