// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/circularslider.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace dolab::ui {
namespace {

constexpr double kStartDeg = 135;  // clockwise from 3 o'clock
constexpr double kSweepDeg = 270;
constexpr double kMax = 255;

}  // namespace

CircularSlider::CircularSlider(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setCursor(Qt::PointingHandCursor);
    setDiameter(diameter_);
}

void CircularSlider::setDiameter(int size) {
    diameter_ = size;
    setFixedSize(size, size);
    update();
}

void CircularSlider::setValue(double value) {
    value_ = std::clamp(value, 0.0, kMax);
    update();
}

double CircularSlider::valueAt(QPointF centre, QPointF pos, double previous, bool dragging) {
    const QPointF d = pos - centre;
    // Screen y grows downwards, so atan2 already measures clockwise.
    double angle = std::atan2(d.y(), d.x()) * 180.0 / std::numbers::pi;
    if (angle < 0) angle += 360;
    const double rel = std::fmod(angle - kStartDeg + 360.0, 360.0);
    if (rel > kSweepDeg) {
        // In the gap at the bottom: the nearer end, or while dragging the end it came from.
        if (dragging) return previous > kMax / 2 ? kMax : 0.0;
        return rel - kSweepDeg < (360.0 - kSweepDeg) / 2 ? kMax : 0.0;
    }
    const double v = rel / kSweepDeg * kMax;
    // Across the gap in one move: stay at the end instead of jumping to the other one.
    if (dragging && std::abs(v - previous) > kMax / 2) return previous > kMax / 2 ? kMax : 0.0;
    return v;
}

void CircularSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double stroke = std::max(4.0, diameter_ / 10.0);
    const QRectF arc = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // QPainter measures angles counter-clockwise: the start is -135°, the sweep negative.
    const int start = int(-kStartDeg * 16);
    QColor track = colour_;
    track.setAlphaF(0.2);
    p.setPen(QPen(track, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(arc, start, int(-kSweepDeg * 16));
    p.setPen(QPen(colour_, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(arc, start, int(-kSweepDeg * 16 * value_ / kMax));
    // The handle at the end of the value arc.
    const double endRad = (kStartDeg + kSweepDeg * value_ / kMax) * std::numbers::pi / 180.0;
    const QPointF c = arc.center();
    const QPointF handle(c.x() + arc.width() / 2 * std::cos(endRad),
                         c.y() + arc.height() / 2 * std::sin(endRad));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(colour_);
    p.drawEllipse(handle, stroke * 0.8, stroke * 0.8);
    QFont f = font();
    f.setPixelSize(std::max(10, diameter_ / 5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x21, 0x21, 0x21));
    p.drawText(rect(), Qt::AlignCenter, QString::number(qint64(value_)));
}

void CircularSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    emit turned(valueAt(QRectF(rect()).center(), event->position(), value_, false));
}

void CircularSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    emit turned(valueAt(QRectF(rect()).center(), event->position(), value_, true));
}

}  // namespace dolab::ui
