// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>
#include <functional>

namespace dolab::ui {

/// The layout pop-up's panel: the title "Bố Cục" and a 2 × 2 grid of thumbnails (one pane; two
/// side by side; two stacked; three panes). A tap on thumbnail N calls `onSelected(N)`; the
/// caller closes the overlay. The panel is a square whose side is 20 % of the window width.
class PopupBocuc : public QWidget {
    Q_OBJECT
public:
    PopupBocuc(std::function<void(int)> onSelected, QWidget* parent = nullptr);
};

}  // namespace dolab::ui
