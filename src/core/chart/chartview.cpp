// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/chartview.h"

#include <algorithm>
#include <cmath>

namespace dolab::chart {

// The window is at least 10 samples wide. When it would pass the newest sample it slides left
// rather than shrinking. For example, xCenter 950, xSpan 1000 and maxIndex 800 give 450..1450 at
// first, which becomes 0..800.
VisibleRange ChartView::visibleRange(double maxIndex) const {
    const double s = std::max(xSpan, 10.0);
    double start = std::max(xCenter - s / 2, 0.0);
    double end = std::max(xCenter + s / 2, 0.0);
    if (end > maxIndex) {
        start = std::max(start - (end - maxIndex), 0.0);
        end = maxIndex;
    }
    return {start, end};
}

void ChartView::normalizeCenterAfterChange(double maxIndex) {
    xCenter = std::max(std::min(xCenter, maxIndex), 0.0);
}

void ChartView::followAfterAppend(double maxIndex) {
    if (followLive) xCenter = std::max(maxIndex - xSpan / 2, 0.0);
}

// Puts the newest sample at the right edge of a 1000-sample window. A negative xCenter is left to
// visibleRange, which clamps the window at 0.
void ChartView::resetView(double maxIndex) {
    followLive = true;
    yZoom = 1;
    xSpan = 1000;
    xCenter = maxIndex - 500;
    yCenter = (yMin + yMax) / 2;
}

// The negated test also treats a NaN maxIndex as no data. For example, data from index 200 to 599
// gives xSpan 400 and xCenter 399.5. Values 0..10 with yMin -1 and yMax 1 get a pad of 1, so
// yCenter is 5 and yZoom is 6, which shows -1..11.
void ChartView::fitAll(double maxIndex, MinMax all, double firstIndex) {
    if (!(maxIndex > 0) || all.empty()) {
        resetView(maxIndex);
        return;
    }
    followLive = false;
    xSpan = std::max(1 + maxIndex - firstIndex, 100.0);
    xCenter = (firstIndex + maxIndex) / 2;
    double d = all.hi - all.lo;
    // Flat data would otherwise get no pad and an unusable zoom.
    if (d < 0.000001) d = 1;
    const double pad = 0.1 * d;
    yCenter = ((all.lo - pad) + (all.hi + pad)) / 2;
    double r = yMax - yMin;
    if (r < 0.000001) r = 1;
    yZoom = ((all.hi + pad) - (all.lo - pad)) / r;
}

// Pixel deltas win. One 120-unit notch upward becomes -100.
double ChartView::wheelDelta(int angleDeltaY, int pixelDeltaY) {
    if (pixelDeltaY != 0) return -double(pixelDeltaY);
    return -double(angleDeltaY) * 100 / 120;
}

void ChartView::wheel(double dy, QPointF pos, PlotGeometry area, double maxIndex) {
    followLive = false;
    if (!std::isfinite(dy) || dy == 0) return;
    // For example, dy 250 runs as 3 steps of about 83 each. With at most 100 per step, the factor
    // 1 + 0.003·dy stays at 0.7 or above. The step count is capped at 1000.
    const int steps = int(std::min(std::ceil(std::fabs(dy) / 100), 1000.0));
    for (int i = 0; i < steps; ++i) wheelStep(dy / steps, pos, area, maxIndex);
}

// The fraction is 0 at x = 50 and 1 at x = width - 20. Plots 70 px wide or narrower zoom about the
// middle.
double ChartView::anchorX(double x, PlotGeometry area) {
    if (area.width <= 70) return 0.5;
    return std::clamp((x - 50) / (area.width - 70), 0.0, 1.0);
}

// Gives +1 at y = 10, 0 at the plot's vertical middle and -1 at y = height - 30.
double ChartView::anchorY(double y, PlotGeometry area) {
    if (area.height - 40 <= 0) return 0;
    return std::clamp(1 - (y - 10) * 2 / (area.height - 40), -1.0, 1.0);
}

// Keeps the sample under the anchor in place. For example, xCenter 1000, span 1000 and anchor 1
// (index 1500) zoomed to 500 give xCenter 1250, so 1500 stays at the right edge.
void ChartView::zoomXAround(double a, double n, double maxIndex) {
    n = std::clamp(n, kMinSpan, kMaxSpan);
    xCenter = xCenter + (a - 0.5) * xSpan - (a - 0.5) * n;
    xSpan = n;
    xCenter = std::clamp(xCenter, 0.0, std::max(maxIndex, 0.0));
}

// Keeps the value at anchor b fixed, in the same way as zoomXAround. After this yCenter is always
// set.
void ChartView::zoomYAround(double b, double z) {
    const double c = centreValue();
    const double h = (yMax - yMin) / 2;
    z = std::clamp(z, kMinZoom, kMaxZoom);
    yCenter = c + h * yZoom * b - b * h * z;
    yZoom = z;
}

void ChartView::wheelStep(double dy, QPointF pos, PlotGeometry area, double maxIndex) {
    // Positive dy (scrolling down) makes f > 1, which narrows the span or raises the vertical
    // magnification.
    const double f = 1 + 0.003 * dy;
    switch (mode) {
        case Mode::zoomX:
            zoomXAround(anchorX(pos.x(), area), xSpan / f, maxIndex);
            break;
        case Mode::zoomY:
            if (area.height - 40 > 0) zoomYAround(anchorY(pos.y(), area), yZoom / f);
            break;
        case Mode::pan:
            if (area.width > 0) {
                // The pan moves 10·dy pixels' worth of samples. For example, dy 100 with span 1000
                // on a 500 px plot moves 2000 samples.
                xCenter = std::clamp(xCenter + dy * 10 * (xSpan / area.width), 0.0,
                                     std::max(maxIndex, 0.0));
            }
            break;
    }
}

void ChartView::panBySpans(double spans, double maxIndex) {
    followLive = false;
    const VisibleRange r = visibleRange(maxIndex);
    // Starts from the shown middle, not xCenter, so a window slid left at the newest sample pans
    // from where the user sees it.
    const double middle = (r.first + r.last) / 2;
    xCenter = std::clamp(middle + spans * (r.last - r.first), 0.0, std::max(maxIndex, 0.0));
}

void ChartView::zoomTime(double factor, double maxIndex) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    const VisibleRange r = visibleRange(maxIndex);
    xCenter = std::clamp((r.first + r.last) / 2, 0.0, std::max(maxIndex, 0.0));
    xSpan = std::clamp(xSpan / factor, kMinSpan, kMaxSpan);
    // While following, this re-anchors the newest sample at the right edge with the new span.
    followAfterAppend(maxIndex);
}

void ChartView::scaleStart(QPointF focal) {
    lastFocalPoint = focal;
    lastScale = 1;
    followLive = false;
}

void ChartView::scaleEnd() {
    lastFocalPoint.reset();
    lastScale = 1;
}

void ChartView::scaleUpdate(QPointF p, double s, PlotGeometry area, double maxIndex) {
    // Without scaleStart there is no reference point, so the step is ignored.
    if (!lastFocalPoint) return;
    const QPointF last = *lastFocalPoint;
    switch (mode) {
        case Mode::pan: {
            if (area.width > 0) {
                xCenter = std::clamp(xCenter - (p.x() - last.x()) * (xSpan / area.width), 0.0,
                                     std::max(maxIndex, 0.0));
            }
            if (area.height - 40 > 0) {
                yCenter = centreValue() +
                          (p.y() - last.y()) / (area.height - 40) * ((yMax - yMin) / 2 * yZoom * 2);
            }
            // Deltas are taken from the previous step, not from where the drag started.
            lastFocalPoint = p;
            break;
        }
        case Mode::zoomX: {
            const double a = anchorX(p.x(), area);
            double n;
            if (s != 1) {
                // A pinch's scale is cumulative, so the ratio to the last scale is this step's
                // factor.
                n = xSpan / (s / lastScale);
                lastScale = s;
            } else {
                // A fast leftward step would make the factor zero or negative: the widest span
                // is the limit of that movement, never the narrowest.
                const double f = std::max((p.x() - last.x()) * 0.03 + 1, 1e-9);
                n = xSpan / f;
                lastFocalPoint = p;
            }
            zoomXAround(a, n, maxIndex);
            break;
        }
        case Mode::zoomY: {
            const double b = anchorY(p.y(), area);
            double z;
            if (s != 1) {
                z = yZoom * (s / lastScale);
                lastScale = s;
            } else {
                // Dragging down 10 px gives a factor of 0.7. A negative result is clamped to
                // kMinZoom by zoomYAround.
                z = yZoom * (1 - (p.y() - last.y()) * 0.03);
                lastFocalPoint = p;
            }
            zoomYAround(b, z);
            break;
        }
    }
}

void PressTracker::press(QPointF p) {
    start_ = p;
    pressed_ = true;
    dragging_ = false;
}

PressTracker::Event PressTracker::move(QPointF p) {
    if (!pressed_) return Event::none;
    if (dragging_) return Event::dragMoved;
    // Movement is measured as the Manhattan distance from the press point.
    if ((p - start_).manhattanLength() < distance_) return Event::none;
    // dragStarted is reported once, and later moves report dragMoved.
    dragging_ = true;
    return Event::dragStarted;
}

bool PressTracker::release() {
    // A release without a press, or one after a drag, is not a tap. Either way the state is
    // cleared for the next press.
    const bool tap = pressed_ && !dragging_;
    pressed_ = false;
    dragging_ = false;
    return tap;
}

}  // namespace dolab::chart
