// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace dolab::ui {

/// The display kinds of a pane, numbered as the pop-up lists them.
enum class DisplayKind : int {
    dothi = 1,   ///< line chart
    so = 2,      ///< large number
    bang = 3,    ///< table
    dongho = 4,  ///< round gauge
};

namespace kieuhienthi {
struct Kind {
    DisplayKind kind;
    QString label;
    QString icon;  ///< icon-font name
};
/// The four kinds in the pop-up's order, with their labels and icons.
const QList<Kind>& kinds();
/// The icon of `kind`; a question mark for a kind that does not exist.
QString iconOf(DisplayKind kind);
}  // namespace kieuhienthi

/// The display-kind pop-up's panel: the title "Kiểu Hiển Thị" and one row per kind (icon and
/// label, a divider under each). A tap on a row calls `onSelected` with its kind; the caller
/// closes the overlay. At most 250 × 300 px.
class Popupkieuhienthi : public QWidget {
    Q_OBJECT
public:
    explicit Popupkieuhienthi(std::function<void(DisplayKind)> onSelected,
                              QWidget* parent = nullptr);
    /// The row of each kind, in order (tests).
    const QList<QWidget*>& rows() const { return rows_; }

private:
    QList<QWidget*> rows_;
};

}  // namespace dolab::ui
