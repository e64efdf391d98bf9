// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/switchlist.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/icons.h"
#include "ultis/listcambien.h"

namespace dolab::ui {
namespace {

constexpr double kRadius = 10;

}  // namespace

SwitchList::SwitchList(QStringList labels, int selected, QWidget* parent)
    : QWidget(parent),
      labels_(std::move(labels)),
      selected_(selected >= 0 && selected < labels_.size() ? selected : -1) {
    setObjectName(QStringLiteral("SwitchList"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height follows the segment count: three labels give 3 × 44 = 132 px, and an empty list
    // gives 0.
    setFixedHeight(count() * kSegmentHeight);
    // Keyboard focus starts on the selected segment, or on segment 0 when none is selected.
    if (selected_ >= 0) focused_ = selected_;
}

QSize SwitchList::sizeHint() const { return QSize(200, count() * kSegmentHeight); }
QSize SwitchList::minimumSizeHint() const { return QSize(80, count() * kSegmentHeight); }

QRect SwitchList::segmentRect(int index) const {
    return QRect(0, index * kSegmentHeight, width(), kSegmentHeight);
}

int SwitchList::segmentAt(QPoint pos) const {
    // Integer division would turn small negative y values into segment 0, so points outside the
    // widget are rejected first.
    if (!rect().contains(pos)) return -1;
    // For example, y = 100 gives 100 / 44 = 2, the third segment, which spans 88 to 131.
    const int index = pos.y() / kSegmentHeight;
    return index < count() ? index : -1;
}

void SwitchList::tap(int index) {
    if (index < 0 || index >= count()) return;
    // A tap on the selected segment clears the selection; a tap on any other segment selects it.
    // The signal fires after every valid tap.
    selected_ = selected_ == index ? -1 : index;
    focused_ = index;
    update();
    emit toggled(selected_);
}

void SwitchList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres so it draws crisply.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, kRadius, kRadius);
    p.fillPath(shape, Qt::white);
    p.save();
    // The clip keeps the square fills of the first and last segments inside the rounded corners.
    p.setClipPath(shape);
    QFont font = p.font();
    font.setPixelSize(15);
    for (int i = 0; i < count(); ++i) {
        const QRect r = segmentRect(i);
        const bool on = i == selected_;
        // Selected shading wins over pressed, and pressed wins over hovered.
        if (on)
            p.fillRect(r, argb(bangMau::xanhdam));
        else if (i == pressed_)
            p.fillRect(r, argb(bangMau::xanhduongnhat));
        else if (i == hovered_)
            p.fillRect(r, QColor(0xE3, 0xF2, 0xFD));
        // A separator is drawn along the top of every segment except the first.
        if (i > 0) {
            p.setPen(QPen(argb(bangMau::xam), 1));
            p.drawLine(QPointF(r.left(), r.top() + 0.5), QPointF(r.right() + 1, r.top() + 0.5));
        }
        font.setBold(on);
        p.setFont(font);
        p.setPen(on ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21));
        p.drawText(r.adjusted(8, 0, -8, 0), Qt::AlignCenter, labels_[i]);
        // The dotted focus box shows only while the widget has keyboard focus. It is white on the
        // selected segment so it stays visible there.
        if (hasFocus() && i == focused_) {
            p.setPen(QPen(on ? QColor(Qt::white) : argb(bangMau::xanhdam), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(r).adjusted(4.5, 4.5, -4.5, -4.5));
        }
    }
    // Restoring the painter drops the clip, so the outline stroke is drawn in full on top of the
    // fills.
    p.restore();
    p.setPen(QPen(argb(bangMau::xanhdam), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

void SwitchList::mouseMoveEvent(QMouseEvent* event) {
    const int at = segmentAt(event->position().toPoint());
    if (at != hovered_) {
        hovered_ = at;
        update();
    }
}

void SwitchList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = segmentAt(event->position().toPoint());
    update();
}

void SwitchList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int at = segmentAt(event->position().toPoint());
    // A tap needs the press and the release on the same segment, so sliding off a segment cancels
    // it. pressed_ is cleared before tap so the pressed shading is gone when toggled fires.
    const int pressed = pressed_;
    pressed_ = -1;
    update();
    if (at >= 0 && at == pressed) tap(at);
}

void SwitchList::leaveEvent(QEvent*) {
    hovered_ = -1;
    update();
}

void SwitchList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            // Up and Down stop at the ends and do not wrap. With no labels, Down gives -1, and tap
            // ignores that.
            focused_ = qMax(0, focused_ - 1);
            update();
            break;
        case Qt::Key_Down:
            focused_ = qMin(count() - 1, focused_ + 1);
            update();
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            tap(focused_);
            break;
        default:
            // Other keys go to the base class so they can propagate, for example to focus
            // navigation or shortcuts.
            QWidget::keyPressEvent(event);
    }
}

void SwitchList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A repaint is needed to show or hide the dotted focus box.
    update();
}

void SwitchList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace dolab::ui
