// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/popup/popupkieuhienthi.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/screen.h"
#include "ultis/listcambien.h"

namespace dolab::ui {

namespace kieuhienthi {

// Builds the list once on first call and hands out the same static list afterwards. Its order is
// the order of the pop-up's rows, and each entry pairs a DisplayKind with its label and icon-font
// name.
const QList<Kind>& kinds() {
    static const QList<Kind> all = {
        {DisplayKind::dothi, QStringLiteral("Đồ thị"), QStringLiteral("show_chart")},
        {DisplayKind::so, QStringLiteral("Số"), QStringLiteral("123")},
        {DisplayKind::bang, QStringLiteral("Bảng số liệu"), QStringLiteral("table_rows")},
        {DisplayKind::dongho, QStringLiteral("Đồng hồ"), QStringLiteral("speed")},
    };
    return all;
}

// Finds the icon by a linear search of kinds(). Any value outside the four listed kinds falls
// through to the question-mark icon.
QString iconOf(DisplayKind kind) {
    for (const Kind& k : kinds())
        if (k.kind == kind) return k.icon;
    return QStringLiteral("question_mark");
}

}  // namespace kieuhienthi

namespace {

/// One row of the pop-up; a click anywhere on it picks its kind.
class KindRow : public QWidget {
public:
    // One row per kind. `onTap` is called on a left-button release inside the row, and the row
    // does nothing else with it.
    KindRow(const kieuhienthi::Kind& kind, int height, std::function<void()> onTap)
        : onTap_(std::move(onTap)) {
        // The object name is "kind" plus the enum's integer, so the four rows are named kind1 to
        // kind4.
        setObjectName(QStringLiteral("kind%1").arg(int(kind.kind)));
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
        // Hover is turned on so the row is repainted as the pointer enters and leaves it.
        setAttribute(Qt::WA_Hover);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(12);
        auto* glyph = new QLabel;
        glyph->setPixmap(iconPixmap(kind.icon, argb(bangMau::xanhdam), 24));
        auto* label = new QLabel(kind.label);
        label->setStyleSheet(QStringLiteral("font-size: 15px;"));
        row->addWidget(glyph);
        row->addWidget(label, 1);
    }

protected:
    // The release must be the left button and must land inside the row, so a press that is dragged
    // off the row selects nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

Popupkieuhienthi::Popupkieuhienthi(std::function<void(DisplayKind)> onSelected, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("Popupkieuhienthi"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#Popupkieuhienthi { background: white; border-radius: 12px; }"));
    // Rows are 42 px tall on screens at most 600 px high and 50 px on taller ones.
    const int rowHeight = screenSize().height() <= 600 ? 42 : 50;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Kiểu Hiển Thị"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; padding: 8px;"));
    column->addWidget(title);
    for (const kieuhienthi::Kind& kind : kieuhienthi::kinds()) {
        const DisplayKind k = kind.kind;
        // The lambda captures the kind by value, so each row reports its own kind.
        auto* row = new KindRow(kind, rowHeight, [onSelected, k] { onSelected(k); });
        rows_ << row;
        column->addWidget(row);
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
        column->addWidget(divider);
    }
    // The 16 is the 8 px top and bottom margins; each row adds its height plus its 1 px divider.
    // With four 50 px rows and a 40 px title this gives 16 + 40 + 204 = 260, and any total over
    // 300 is clipped to 300.
    const int height = 16 + title->sizeHint().height() + int(rows_.size()) * (rowHeight + 1);
    setFixedSize(250, qMin(300, height));
}

}  // namespace dolab::ui
