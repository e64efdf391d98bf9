// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/seriespath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dolab::chart {
namespace {

const QPointF kBreak(std::numeric_limits<double>::quiet_NaN(), 0);

void breakLine(std::vector<QPointF>& points) {
    if (!points.empty() && !SeriesPath::isBreak(points.back())) points.push_back(kBreak);
}

}  // namespace

void buildSeriesPath(const SeriesBuffer& series, const SeriesPlan& plan, const IndexMapping& xMap,
                     const ValueMapping& yMap, SeriesPath& out) {
    out.clear();
    if (plan.empty() || series.empty()) return;
    const long long len = static_cast<long long>(series.size());
    const double last = series.back();
    // Positions in the buffer are run indices less the samples the limit dropped.
    const long long offset = static_cast<long long>(series.firstIndex());
    const long long first = std::max(plan.first, offset);
    if (first >= plan.end) return;

    if (plan.envelope) {
        const long long b = plan.bucket;
        const double half = double(b) / 2;
        out.points.reserve(std::size_t(2 * (plan.count() / b + 2)));
        // Buckets stay on the plan's grid (from plan.first), whatever the series' offset.
        for (long long from = plan.first; from < plan.end; from += b) {
            const long long to = std::min(from + b, plan.end);
            if (to <= offset) continue;
            const long long a = std::max(from, offset) - offset, z = to - offset;
            MinMax m = series.minMax(std::size_t(std::min(a, len)), std::size_t(std::min(z, len)));
            if (z > len) m.add(last);
            if (m.empty()) {
                breakLine(out.points);
                continue;
            }
            const double x = xMap.x(double(from) + half);
            out.points.emplace_back(x, yMap.y(m.lo));
            out.points.emplace_back(x, yMap.y(m.hi));
        }
        return;
    }

    out.points.reserve(std::size_t(plan.count()) + 1);
    for (long long j = first; j < plan.end; ++j) {
        const double value = series.at(std::size_t(std::min(j - offset, len - 1)));
        if (!std::isfinite(value)) {
            breakLine(out.points);
            continue;
        }
        out.points.emplace_back(xMap.x(double(j)), yMap.y(value));
    }
    if (plan.dotStep > 0) {
        // Dots stay on the plan's grid too: every dotStep-th run index from plan.first.
        const long long step = plan.dotStep;
        for (long long j = plan.first + (first - plan.first + step - 1) / step * step; j < plan.end;
             j += step) {
            const double value = series.at(std::size_t(std::min(j - offset, len - 1)));
            if (std::isfinite(value)) out.dots.emplace_back(xMap.x(double(j)), yMap.y(value));
        }
    }
}

void buildAreaShape(const SeriesBuffer& series, std::size_t from, std::size_t to,
                    const SeriesPlan& plan, const IndexMapping& xMap, const ValueMapping& yMap,
                    std::vector<QPointF>& out) {
    out.clear();
    if (plan.empty() || series.empty()) return;
    const long long offset = static_cast<long long>(series.firstIndex());
    const long long len = static_cast<long long>(series.size());
    // The shaded run indices as far as the frame shows them, with one more on each side.
    const long long lo = std::max({static_cast<long long>(from), plan.first - 1, offset});
    const long long hi = std::min({static_cast<long long>(to), plan.end + 2, offset + len});
    if (hi - lo < 2) return;
    const double zero = yMap.y(0);

    if (plan.envelope) {
        // Buckets on the plan's grid, as the line's envelope has them. Every bucket's band holds
        // the zero line, so the tops (left to right) and the bottoms (back) never cross and the
        // outline is a simple polygon.
        const long long b = plan.bucket;
        const long long first = plan.first + (lo - plan.first) / b * b - (lo < plan.first ? b : 0);
        const long long count = (hi - first + b - 1) / b;
        const auto band = [&](long long k, bool top) {
            const long long a = std::max(first + k * b, lo), z = std::min(first + (k + 1) * b, hi);
            if (a >= z) return;
            const MinMax m = series.minMax(std::size_t(a - offset), std::size_t(z - offset));
            if (m.empty()) return;
            const double left = xMap.x(double(a)), right = xMap.x(double(z));
            if (top) {
                const double y = yMap.y(std::max(m.hi, 0.0));
                out.emplace_back(left, y);
                out.emplace_back(right, y);
            } else {
                const double y = yMap.y(std::min(m.lo, 0.0));
                out.emplace_back(right, y);
                out.emplace_back(left, y);
            }
        };
        for (long long k = 0; k < count; ++k) band(k, true);
        for (long long k = count - 1; k >= 0; --k) band(k, false);
        return;
    }

    for (long long j = lo; j < hi; ++j) {
        const double value = series.at(std::size_t(j - offset));
        if (!std::isfinite(value)) continue;
        if (out.empty()) out.emplace_back(xMap.x(double(j)), zero);
        out.emplace_back(xMap.x(double(j)), yMap.y(value));
    }
    if (out.size() < 3) {
        out.clear();  // a single finite sample encloses nothing
        return;
    }
    out.emplace_back(out.back().x(), zero);
}

}  // namespace dolab::chart
