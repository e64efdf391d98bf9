// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointF>
#include <optional>

#include "chart/chartmath.h"
#include "chart/seriesbuffer.h"

namespace dolab::chart {

/// What dragging and the wheel do.
enum class Mode { pan, zoomX, zoomY };

/// The view of the live line chart: value range and zoom, the time window (a span of samples
/// around a centre index), the pointer mode and whether the newest samples stay in view. Every
/// operation takes the newest sample index (maxIndex) and, for pointer input, the chart area; the
/// widget only forwards events and repaints.
struct ChartView {
    double yMin = -1, yMax = 1;
    std::optional<double> yCenter;  ///< absent: the middle of [yMin, yMax]
    double xSpan = 1000;            ///< samples across the plot
    double xCenter = 0;             ///< sample index at the horizontal middle
    double yZoom = 1;               ///< factor on the half value range shown
    Mode mode = Mode::pan;
    bool followLive = true;
    std::optional<QPointF> lastFocalPoint;
    double lastScale = 1;

    static constexpr double kMinSpan = 100, kMaxSpan = 20000;
    static constexpr double kMinZoom = 0.01, kMaxZoom = 10;

    double centreValue() const { return yCenter.value_or((yMin + yMax) / 2); }
    /// g: the half value range on screen.
    double halfRange() const { return (yMax - yMin) / 2 * yZoom; }

    /// The visible sample indices: a window of at least 10 samples around xCenter that never
    /// passes the newest sample (it slides left instead) nor goes below 0.
    VisibleRange visibleRange(double maxIndex) const;
    /// xCenter into [0, maxIndex].
    void normalizeCenterAfterChange(double maxIndex);
    /// After live samples arrive: keep the newest in view while following.
    void followAfterAppend(double maxIndex);

    void resetView(double maxIndex);
    /// Fits every finite sample (`all`), held from run index `firstIndex` to `maxIndex`, into
    /// view; with no data it resets instead.
    void fitAll(double maxIndex, MinMax all, double firstIndex = 0);

    /// A wheel event: the vertical delta in the unit of one notch = 100 (`dy` > 0 scrolls
    /// down). Applied as single steps of at most one notch each, so that no event, however fast,
    /// can turn the scale factor negative.
    void wheel(double dy, QPointF pos, PlotGeometry area, double maxIndex);
    /// The delta of a wheel event: −angle × 100 / 120, or −pixels when the device reports them.
    static double wheelDelta(int angleDeltaY, int pixelDeltaY);

    /// Moves the visible window by `spans` times its width (negative: back in time), from where
    /// it is shown (which may differ from xCenter near the newest sample), keeping xCenter within
    /// [0, maxIndex]. Stops following the newest samples, as a drag does.
    void panBySpans(double spans, double maxIndex);
    /// Shows `factor` times fewer samples (factor > 1 zooms in), about the middle of the visible
    /// window, the span kept within [kMinSpan, kMaxSpan]. While following, the newest sample
    /// stays at the right edge.
    void zoomTime(double factor, double maxIndex);

    void scaleStart(QPointF focal);
    /// One drag or pinch step; `scale` is the pinch's total scale since its start (1 for a drag).
    void scaleUpdate(QPointF focal, double scale, PlotGeometry area, double maxIndex);
    void scaleEnd();

private:
    void wheelStep(double dy, QPointF pos, PlotGeometry area, double maxIndex);
    void zoomXAround(double anchor, double newSpan, double maxIndex);
    void zoomYAround(double b, double newZoom);
    static double anchorX(double x, PlotGeometry area);
    static double anchorY(double y, PlotGeometry area);
};

/// Tells a tap from a drag: a press becomes a drag only once the pointer has moved past the
/// platform's drag distance; a release before that is a tap.
class PressTracker {
public:
    enum class Event { none, dragStarted, dragMoved };

    explicit PressTracker(double dragDistance) : distance_(dragDistance) {}
    void press(QPointF p);
    /// A move with the button held.
    Event move(QPointF p);
    /// True when the press ended as a tap.
    bool release();
    bool dragging() const { return dragging_; }
    QPointF start() const { return start_; }
    bool pressed() const { return pressed_; }

private:
    double distance_;
    QPointF start_;
    bool pressed_ = false;
    bool dragging_ = false;
};

}  // namespace dolab::chart
