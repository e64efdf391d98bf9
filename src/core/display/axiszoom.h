// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPointF>
#include <utility>

namespace dolab {

/// The zoomed part of one chart axis, independent of the axis's full range: the visible span as
/// a fraction of the full span (`factor`, 1 = everything) and where it starts (`position`, a
/// fraction of the full span). Data changes move the full range and the view follows it, as the
/// user left it.
struct AxisZoom {
    double factor = 1.0;
    double position = 0.0;

    static constexpr double kMinFactor = 1e-4;

    /// The visible part of [min, max].
    std::pair<double, double> visible(double min, double max) const;
    /// Multiplies the visible span by `scale` (below 1 zooms in) keeping the value at `anchor` (a
    /// fraction 0 … 1 of the visible span) in place; never beyond the full range.
    void zoom(double scale, double anchor);
    /// Moves the view by `fraction` of the visible span (positive: towards larger values).
    void pan(double fraction);
    bool isZoomed() const { return factor < 1.0; }
};

/// A line's points split at missing values (a NaN coordinate), so that a chart draws gaps
/// instead of joining the neighbours. Each run keeps the points' indexes in `points`.
struct LineRun {
    QList<QPointF> points;
    QList<int> indexes;
};
QList<LineRun> splitAtGaps(const QList<QPointF>& points);

}  // namespace dolab

namespace dolab {

/// 1, 2 or 5 times a power of ten, at least `raw` (a positive span per tick).
double niceStep(double raw);

/// A range around [lo, hi] on round numbers (1, 2 or 5 times a power of ten per tick, about
/// `ticks` intervals), for axes that range themselves over their data. A single value gets a
/// range around it.
std::pair<double, double> niceRange(double lo, double hi, int ticks = 5);

}  // namespace dolab
