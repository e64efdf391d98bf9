// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QChartView>
#include <QPointF>

#include "display/axiszoom.h"

namespace dolab::ui {

/// A chart view that zooms with the mouse wheel and pinches (touchpad or touch screen) and pans
/// by dragging, on the axes it is told; the chart toolkit's view offers only rubber-band zoom.
/// The zoom is kept as a part of each axis's full range (`AxisZoom`), so a subclass recomputes
/// its full ranges as data come and applies the zoom with `visibleX`/`visibleY`. A press and
/// release without dragging is a tap.
class ZoomableChartView : public QChartView {
    Q_OBJECT
public:
    enum ZoomAxes { NoAxes = 0, XAxis = 1, YAxis = 2, BothAxes = 3 };

    explicit ZoomableChartView(QChart* chart, QWidget* parent = nullptr);

    /// The axes that wheel, pinch and drag act on; `NoAxes` leaves the mouse to the subclass.
    void setZoomAxes(int axes) { zoomAxes_ = axes; }
    const AxisZoom& yZoom() const { return yZoom_; }
    void resetZoom();

    /// The plot area in this view's viewport coordinates (empty before the chart is laid out).
    QRectF plotAreaInView() const;
    /// Zooms by `scale` (below 1: in) about `viewportPos` on the enabled axes.
    void zoomAt(double scale, QPointF viewportPos);

protected:
    /// The zoom or pan changed: apply the visible ranges to the axes.
    virtual void zoomChanged() = 0;
    /// A press and release at one place.
    virtual void tapped(QPointF viewportPos) {}

    std::pair<double, double> visibleX(double min, double max) const {
        return xZoom_.visible(min, max);
    }
    std::pair<double, double> visibleY(double min, double max) const {
        return yZoom_.visible(min, max);
    }

    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int zoomAxes_ = BothAxes;
    AxisZoom xZoom_;
    AxisZoom yZoom_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressPos_;
    QPointF lastPos_;
};

}  // namespace dolab::ui
