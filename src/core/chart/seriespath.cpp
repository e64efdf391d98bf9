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

}  // namespace dolab::chart
