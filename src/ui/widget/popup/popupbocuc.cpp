// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/popup/popupbocuc.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/screen.h"

namespace dolab::ui {

// Each thumbnail's lambda copies onSelected together with its own number n.
PopupBocuc::PopupBocuc(std::function<void(int)> onSelected, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PopupBocuc"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#PopupBocuc { background: white; border-radius: 12px; }"
                       "QToolButton { border: 1px solid #DDDDDD; border-radius: 8px;"
                       " background: white; } QToolButton:hover { background: #E3F2FD; }"));
    // For a 1280 px window the side is 256. Windows under 800 px wide get the 160 px floor.
    const int side = qMax(160, int(screenSize().width() * 0.20));
    setFixedSize(side, side);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 12);
    auto* title = new QLabel(QStringLiteral("Bố Cục"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    column->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    column->addLayout(grid, 1);
    // The thumbnail size takes off the side margins (24) and the grid spacing (10), halves that
    // for two columns, then leaves 24 for the button's frame. A 256 side gives (256 − 34) / 2 − 24
    // = 87.
    const int thumb = (side - 24 - 10) / 2 - 24;
    for (int n = 1; n <= 4; ++n) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("bocuc%1").arg(n));
        b->setIcon(QIcon(assetPixmap(QStringLiteral("assets/bocuc/bocuc%1.png").arg(n))));
        b->setIconSize(QSize(thumb, thumb));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QToolButton::clicked, this, [onSelected, n] { onSelected(n); });
        // Thumbnails fill the grid row by row: 1 → (0, 0), 2 → (0, 1), 3 → (1, 0), 4 → (1, 1).
        grid->addWidget(b, (n - 1) / 2, (n - 1) % 2);
    }
}

}  // namespace dolab::ui
