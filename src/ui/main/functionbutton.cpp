// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/functionbutton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "common/icons.h"
#include "ultis/listcambien.h"

namespace dolab::ui::main {
namespace {

// Lines `text` takes when wrapped at `width` with `font`.
int lineCount(const QString& text, const QFont& font, int width) {
    // Lines are created until the layout runs out of text, each one wrapped at width. Wrapping
    // anywhere lets a word longer than the width break instead of overflowing.
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    int n = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        ++n;
    }
    layout.endLayout();
    return n;
}

}  // namespace

QFont fittingFont(const QString& text, const QSize& box, int maxPx, int minPx, int maxLines,
                  QFont base) {
    // Sizes are tried from largest to smallest, and the first that fits is returned. For 13 down
    // to 10 px, that is at most four layouts.
    for (int px = maxPx; px >= minPx; --px) {
        base.setPixelSize(px);
        const int lines = lineCount(text, base, box.width());
        // A size must satisfy both the line limit and the box height. Lines times line spacing
        // gives the height of the wrapped text.
        if (lines <= maxLines && lines * QFontMetrics(base).lineSpacing() <= box.height())
            return base;
    }
    // If nothing fits, minPx is returned anyway, so callers must still cope with overflow, as
    // paintEvent does by eliding.
    base.setPixelSize(minPx);
    return base;
}

FunctionButton::FunctionButton(QString label, QString iconName, std::function<void()> action,
                               QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      iconName_(std::move(iconName)),
      action_(std::move(action)),
      iconColor_(argb(bangMau::xanhdatroi)) {
    setCursor(Qt::PointingHandCursor);
    // The accessible name follows the label; setLabel updates it again.
    setAccessibleName(label_);
}

void FunctionButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label_);
    update();
}

void FunctionButton::setIconName(const QString& name) {
    iconName_ = name;
    update();
}

void FunctionButton::setColors(const QColor& iconColor, const QColor& squareColor) {
    iconColor_ = iconColor;
    square_ = squareColor;
    update();
}

void FunctionButton::click() {
    // With no action set, a click does nothing.
    if (action_) action_();
}

void FunctionButton::mouseReleaseEvent(QMouseEvent* event) {
    // Only the release is checked: a left release inside the widget runs the action.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void FunctionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int iconArea = height() * 2 / 3;
    // The square fits both the width minus 8 and the icon area minus 6, and is never below 8 px. A
    // 90×96 button gives an icon area of 64 and a side of min(82, 58) = 58, centred at x = 16.
    const int side = qMax(8, qMin(width() - 8, iconArea - 6));
    const QRectF square((width() - side) / 2.0, 4, side, side);
    QPainterPath path;
    // Corners are rounded by 18% of the side, and the glyph is 72% of it: a 58 px square gets a 41
    // px glyph, centred on the square.
    path.addRoundedRect(square, side * 0.18, side * 0.18);
    p.fillPath(path, square_);
    const int glyph = int(side * 0.72);
    p.drawPixmap(QPointF(square.center().x() - glyph / 2.0, square.center().y() - glyph / 2.0),
                 iconPixmap(iconName_, iconColor_, glyph));

    // The label box is the lower third of the button, inset 2 px on each side.
    const QRect labelBox(2, iconArea, width() - 4, height() - iconArea);
    const QFont font = fittingFont(label_, labelBox.size(), 13, 10, 2);
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetrics fm(font);
    // At most two lines; an overlong last line is cut with an ellipsis.
    QTextLayout layout(label_, font);
    QTextOption opt(Qt::AlignHCenter);
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList lines;
    int start = 0;
    // At most two lines are laid out. start ends up at the first character not yet placed.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(labelBox.width());
        lines << label_.mid(line.textStart(), line.textLength()).trimmed();
        start = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Leftover text is appended to the second line, and that line is elided to the box width.
    if (start < label_.size() && !lines.isEmpty())
        lines.last() =
            fm.elidedText(lines.last() + label_.mid(start), Qt::ElideRight, labelBox.width());
    const int totalH = int(lines.size()) * fm.lineSpacing();
    // The lines are centred vertically in the box; when they are taller than the box, they start
    // at its top.
    int y = labelBox.top() + qMax(0, (labelBox.height() - totalH) / 2);
    for (const QString& l : lines) {
        p.drawText(QRect(labelBox.left(), y, labelBox.width(), fm.lineSpacing()), Qt::AlignCenter,
                   l);
        y += fm.lineSpacing();
    }
}

}  // namespace dolab::ui::main
