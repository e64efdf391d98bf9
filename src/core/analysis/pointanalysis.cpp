// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/pointanalysis.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

#include "util/numberformat.h"

namespace dolab {
namespace {

QString two(double v) { return formatFixed(v, 2); }

// Smallest and largest value; NaN as soon as one value is NaN.
std::pair<double, double> minMax(const QList<double>& v) {
    // Needs at least one value: its only caller has already returned on an empty selection. The
    // NaN test is explicit because std::min and std::max return their first argument when compared
    // with NaN, so a NaN after the first value would otherwise be skipped silently.
    double lo = v.first(), hi = v.first();
    for (double x : v) {
        if (std::isnan(x)) return {x, x};
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    return {lo, hi};
}

}  // namespace

QList<RenderPoint> renderPoints(const QList<XYPoint>& points) {
    QList<RenderPoint> out;
    out.reserve(points.size());
    // Each point keeps its data-set index i, so a drawn point can still be traced back to its
    // entry.
    for (int i = 0; i < points.size(); ++i) out.append({points[i].x, points[i].y, i});
    // A missing x (a sensor may report NaN) goes last, so the order stays a strict one.
    std::stable_sort(out.begin(), out.end(), [](const RenderPoint& a, const RenderPoint& b) {
        // A NaN x sorts after every finite x, and two NaNs compare equal. Plain < would break the
        // strict weak ordering std::stable_sort needs.
        if (std::isnan(a.x) || std::isnan(b.x)) return !std::isnan(a.x) && std::isnan(b.x);
        return a.x < b.x;
    });
    return out;
}

PointAnalysis analysePoints(const QString& type, const QList<XYPoint>& points,
                            const QSet<int>& selected) {
    QList<int> indexes;
    // Indexes outside the list are dropped. QSet iteration order is unspecified, so the sort below
    // restores the order in which points were added.
    for (int i : selected)
        if (i >= 0 && i < points.size()) indexes.append(i);
    if (indexes.isEmpty()) return {};
    std::sort(indexes.begin(), indexes.end());
    QList<double> xs, ys;
    for (int i : indexes) {
        xs.append(points[i].x);
        ys.append(points[i].y);
    }

    PointAnalysis out;
    if (type == QLatin1String("coordinate")) {
        for (int k = 0; k < xs.size(); ++k) {
            out.text += QLatin1Char('(') + two(xs[k]) + QStringLiteral(", ") + two(ys[k]) +
                        QStringLiteral(")\n");
            // Stops after the fifth line (k = 4) and appends "...".
            if (k == 4) {
                out.text += QStringLiteral("...\n");
                break;
            }
        }
    } else if (type == QLatin1String("delta")) {
        // First and last mean lowest and highest selected index, not smallest and largest x.
        out.text = QStringLiteral("ΔX=") + two(xs.last() - xs.first()) + QStringLiteral(", ΔY=") +
                   two(ys.last() - ys.first());
    } else if (type == QLatin1String("minmax")) {
        const auto [lo, hi] = minMax(ys);
        out.text = QStringLiteral("Min=") + two(lo) + QStringLiteral(", Max=") + two(hi);
    } else if (type == QLatin1String("avg")) {
        double sum = 0;
        for (double y : ys) sum += y;
        // ys is never empty here, so the division is defined.
        out.text = QStringLiteral("Avg=") + two(sum / ys.size());
    } else if (type == QLatin1String("slope")) {
        const double n = xs.size();
        double sx = 0, sy = 0, sxy = 0, sxx = 0;
        for (int k = 0; k < xs.size(); ++k) {
            sx += xs[k];
            sy += ys[k];
            sxy += xs[k] * ys[k];
            sxx += xs[k] * xs[k];
        }
        // The 1e-9 keeps a single point (or one x) from dividing by zero: its slope reads 0.
        const double a = (n * sxy - sx * sy) / (n * sxx - sx * sx + 1e-9);
        const double b = (sy - a * sx) / n;
        out.text =
            QStringLiteral("Y=") + two(b) + QStringLiteral(" + ") + two(a) + QLatin1Char('X');
        out.fitLine = {{xs.first(), a * xs.first() + b}, {xs.last(), a * xs.last() + b}};
    }
    return out;
}

bool rectTouchesMarker(const QRectF& rect, QPointF c, double size) {
    const double h = size / 2;
    const QRectF r = rect.normalized();
    // All comparisons are strict, so a rectangle that only shares an edge with the marker square
    // does not count. normalized() lets a rectangle dragged up or left work too.
    return r.right() > c.x() - h && r.left() < c.x() + h && r.bottom() > c.y() - h &&
           r.top() < c.y() + h;
}

QSet<int> pointsInRect(const QRectF& rect, const QList<QPointF>& positions) {
    QSet<int> out;
    for (int i = 0; i < positions.size(); ++i) {
        const QPointF& p = positions[i];
        if (std::isfinite(p.x()) && std::isfinite(p.y()) && rectTouchesMarker(rect, p))
            out.insert(i);
    }
    return out;
}

EstimatedPlot::EstimatedPlot(QSizeF area, const QList<XYPoint>& points) : area_(area) {
    // With no points the defaults stay: minimum 0 and span 1e-9 on both axes.
    if (points.isEmpty()) return;
    double loX = points[0].x, hiX = loX, loY = points[0].y, hiY = loY;
    for (const XYPoint& p : points) {
        loX = std::min(loX, p.x);
        hiX = std::max(hiX, p.x);
        loY = std::min(loY, p.y);
        hiY = std::max(hiY, p.y);
    }
    minX_ = loX;
    spanX_ = hiX - loX + 1e-9;
    minY_ = loY;
    spanY_ = hiY - loY + 1e-9;
}

QPointF EstimatedPlot::position(double x, double y) const {
    // The width loses 60 px on the left and 20 on the right; the height loses 20 on top and 40
    // below. Y is flipped so that larger values sit higher.
    const double w = area_.width() - 80, h = area_.height() - 60;
    return {60 + (x - minX_) / spanX_ * w, 20 + (1 - (y - minY_) / spanY_) * h};
}

QPointF EstimatedPlot::value(QPointF pos) const {
    const double w = area_.width() - 80, h = area_.height() - 60;
    // Exact inverse of position() with the same margins and spans.
    return {minX_ + (pos.x() - 60) / w * spanX_, minY_ + (1 - (pos.y() - 20) / h) * spanY_};
}

double parseCell(const QString& text) {
    QString t = text.trimmed();
    // "2,5" becomes "2.5" and reads 2.5. "1,2,3" becomes "1.2.3", which fails to parse and gives
    // 0.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // Text parsing to inf or nan also reads as 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

}  // namespace dolab
