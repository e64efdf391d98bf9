// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/zoomablechartview.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QWheelEvent>
#include <cmath>

namespace dolab::ui {

ZoomableChartView::ZoomableChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    // Turning off the rubber band leaves left drags free for panning. Pinch gestures are grabbed
    // on the viewport because that is where viewportEvent receives them.
    setRubberBand(QChartView::NoRubberBand);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    viewport()->grabGesture(Qt::PinchGesture);
}

void ZoomableChartView::resetZoom() {
    // Both axes go back to a default-constructed AxisZoom, and zoomChanged lets the subclass apply
    // the ranges again.
    xZoom_ = {};
    yZoom_ = {};
    zoomChanged();
}

QRectF ZoomableChartView::plotAreaInView() const {
    const QRectF area = chart()->plotArea();
    if (area.isEmpty()) return {};
    // The plot area is in chart coordinates, so it is mapped through the scene into the viewport,
    // and its bounding box is taken.
    const QPolygonF scene = chart()->mapToScene(area);
    return mapFromScene(scene).boundingRect();
}

void ZoomableChartView::zoomAt(double scale, QPointF pos) {
    const QRectF area = plotAreaInView();
    if (zoomAxes_ == NoAxes || area.isEmpty()) return;
    // The anchor is a fraction along the plot area. x is measured from the left and y from the
    // bottom, since values grow upward. A pointer 150 px into a 300 px wide area gives 0.5.
    if (zoomAxes_ & XAxis) xZoom_.zoom(scale, (pos.x() - area.left()) / area.width());
    if (zoomAxes_ & YAxis) yZoom_.zoom(scale, (area.bottom() - pos.y()) / area.height());
    zoomChanged();
}

bool ZoomableChartView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture && zoomAxes_ != NoAxes) {
            // value() is the change of magnification: spreading the fingers (positive) zooms in.
            zoomAt(1.0 / (1.0 + g->value()), viewport()->mapFromGlobal(g->globalPosition()));
            return true;
        }
    } else if (event->type() == QEvent::Gesture) {
        auto* g = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            // A zero scale factor is skipped to avoid dividing by zero. The pinch is accepted even
            // when zooming is off, so it never falls through to the base view.
            if (zoomAxes_ != NoAxes && pinch->scaleFactor() > 0)
                zoomAt(1.0 / pinch->scaleFactor(), viewport()->mapFromGlobal(pinch->centerPoint()));
            g->accept(pinch);
            return true;
        }
    }
    return QChartView::viewportEvent(event);
}

void ZoomableChartView::wheelEvent(QWheelEvent* event) {
    if (zoomAxes_ == NoAxes) {
        event->ignore();
        return;
    }
    // One wheel notch is 120 units. One notch forward zooms by 0.85, which zooms in; two notches
    // give 0.85² ≈ 0.72. A purely horizontal scroll gives 0 steps and no zoom.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) zoomAt(std::pow(0.85, steps), event->position());
    event->accept();
}

void ZoomableChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QChartView::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    pressPos_ = lastPos_ = event->position();
    event->accept();
}

void ZoomableChartView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return QChartView::mouseMoveEvent(event);
    const QPointF pos = event->position();
    // Until the pointer moves the system drag distance (Manhattan length), the gesture can still
    // end as a tap.
    if (!dragging_ && (pos - pressPos_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragging_ = true;
    const QRectF area = plotAreaInView();
    if (zoomAxes_ != NoAxes && !area.isEmpty()) {
        // Panning uses the movement since the last event as a fraction of the plot size. Only x is
        // negated, because screen y grows downward.
        const QPointF d = pos - lastPos_;
        if (zoomAxes_ & XAxis) xZoom_.pan(-d.x() / area.width());
        if (zoomAxes_ & YAxis) yZoom_.pan(d.y() / area.height());
        zoomChanged();
    }
    lastPos_ = pos;
    event->accept();
}

void ZoomableChartView::mouseReleaseEvent(QMouseEvent* event) {
    // Releases that do not end a left press started here go to the base view.
    if (!pressed_ || event->button() != Qt::LeftButton) return QChartView::mouseReleaseEvent(event);
    pressed_ = false;
    // A release without a drag reports a tap at the release position.
    if (!dragging_) tapped(event->position());
    dragging_ = false;
    event->accept();
}

}  // namespace dolab::ui
