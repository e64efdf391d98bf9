// SPDX-License-Identifier: GPL-3.0-or-later

#include "display/axiszoom.h"

#include <algorithm>
#include <cmath>

namespace dolab {

std::pair<double, double> AxisZoom::visible(double min, double max) const {
    const double span = max - min;
    return {min + position * span, min + (position + factor) * span};
}

void AxisZoom::zoom(double scale, double anchor) {
    // A comparison with NaN is false, so NaN, zero, negative and infinite scales all leave the
    // view unchanged.
    if (!(scale > 0) || !std::isfinite(scale)) return;
    anchor = std::clamp(anchor, 0.0, 1.0);
    const double next = std::clamp(factor * scale, kMinFactor, 1.0);
    // Example: factor 0.5, position 0.25, anchor 0.5 and scale 0.5 give at 0.5 and next 0.25, so
    // position becomes 0.375 and the value in the middle stays at half the full span.
    const double at = position + anchor * factor;  // the anchored value, as a fraction of the span
    factor = next;
    // Clamping the start to 1 − next keeps the whole visible span inside the full range, even if
    // the anchored value moves.
    position = std::clamp(at - anchor * next, 0.0, 1.0 - next);
}

void AxisZoom::pan(double fraction) {
    if (!std::isfinite(fraction)) return;
    // The step is scaled by factor, so one pan moves by a share of what is shown. Example: factor
    // 0.5, position 0.25 and fraction 1 give 0.75, which is held to 0.5.
    position = std::clamp(position + fraction * factor, 0.0, 1.0 - factor);
}

QList<LineRun> splitAtGaps(const QList<QPointF>& points) {
    QList<LineRun> runs;
    bool open = false;
    for (int i = 0; i < points.size(); ++i) {
        const QPointF& p = points[i];
        // A NaN or infinite coordinate closes the open run. Consecutive gaps, or gaps at either
        // end, create no empty runs.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            open = false;
            continue;
        }
        // A new run starts only for the first finite point after the start or after a gap.
        if (!open) runs.append(LineRun{});
        open = true;
        runs.last().points.append(p);
        runs.last().indexes.append(i);
    }
    return runs;
}

}  // namespace dolab

namespace dolab {
double niceStep(double raw) {
    if (!(raw > 0) || !std::isfinite(raw)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw * (1 - 1e-12)) return m * power;
    return 10.0 * power;
}

std::pair<double, double> niceRange(double lo, double hi, int ticks) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 10.0};
    if (lo > hi) std::swap(lo, hi);
    if (hi - lo < 1e-12) {
        const double pad = lo == 0 ? 1.0 : std::abs(lo) * 0.1;
        lo -= pad;
        hi += pad;
    }
    const double step = niceStep((hi - lo) / std::max(1, ticks));
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step};
}

}  // namespace dolab
