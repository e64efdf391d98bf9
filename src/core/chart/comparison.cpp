// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/comparison.h"

#include <QSet>
#include <cmath>
#include <limits>
#include <numeric>

#include "model/channelkey.h"

namespace dolab::chart::comparison {
namespace {

// A point whose x is NaN marks a break in a polyline; its y is never read.
const QPointF kBreak(std::numeric_limits<double>::quiet_NaN(), 0);
// The test x != x is true only for NaN.
bool isBreak(QPointF p) { return p.x() != p.x(); }

}  // namespace

// A period below 1 (zero or negative) becomes 1 ms, so every series and the grid's greatest common
// divisor work with a positive period.
int periodOf(const RunData& run) { return run.tansolaymau >= 1 ? run.tansolaymau : 1; }

std::vector<Series> seriesOf(const std::vector<std::shared_ptr<const RunData>>& runs) {
    std::vector<Series> out;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::shared_ptr<const RunData>& run = runs[r];
        if (!run) continue;
        const QString prefix =
            QStringLiteral("Lần ") + QString::number(run->time) + QStringLiteral(" · ");
        // Sensors named twice within this run, which then name their device as well.
        QSet<QString> seen, twice;
        for (const RunEntry& e : run->devices) {
            const QString sensor = ChannelKey::fromStoredName(e.name).quantity;
            // A name seen a second time goes into `twice`; the sets keep a name only once, however
            // often it repeats.
            if (seen.contains(sensor)) twice.insert(sensor);
            seen.insert(sensor);
        }
        for (std::size_t i = 0; i < run->devices.size(); ++i) {
            const RunEntry& e = run->devices[i];
            const ChannelKey key = ChannelKey::fromStoredName(e.name);
            Series s;
            // A channel with no quantity is labelled by its device name.
            s.sensor = key.quantity.isEmpty() ? key.device : key.quantity;
            s.key = prefix + s.sensor;
            // `twice` is keyed by quantity, so two channels with an empty quantity also get the
            // device added.
            if (twice.contains(key.quantity))
                s.key += QStringLiteral(" (") + key.device + QLatin1Char(')');
            s.channelKey = key.text();
            s.unit = e.donVi;
            s.runNumber = run->time;
            // `runIndex` counts null entries too, so a run's dash pattern follows its position in
            // `runs`.
            s.runIndex = int(r);
            s.periodMs = periodOf(*run);
            s.source = DataSource(run, int(i));
            out.push_back(std::move(s));
        }
    }
    return out;
}

int basePeriodMs(const std::vector<std::shared_ptr<const RunData>>& runs) {
    // gcd(0, p) is p, so the first run sets the base; for example, periods 20 and 30 give 10. With
    // no non-null run, base stays 0 and the function returns 1.
    int base = 0;
    for (const auto& run : runs)
        if (run) base = std::gcd(base, periodOf(*run));
    return base > 0 ? base : 1;
}

std::span<const double> dashPattern(int runIndex) {
    // Solid, dashed, dotted, dash-dot: told apart in print as well as in colour.
    static constexpr double dashed[] = {10, 5};
    static constexpr double dotted[] = {2.5, 4};
    static constexpr double dashDot[] = {10, 4, 2.5, 4};
    // The patterns cycle, so run index 4 is solid again.
    switch (runIndex % 4) {
        case 1:
            return dashed;
        case 2:
            return dotted;
        case 3:
            return dashDot;
        default:
            return {};
    }
}

void dashPolyline(const std::vector<QPointF>& points, std::span<const double> pattern,
                  std::vector<QPointF>& out) {
    out.clear();
    if (pattern.empty()) {
        out = points;
        return;
    }
    std::size_t part = 0;  // the pattern's current part: even parts draw, odd parts skip
    // `left` is what remains of the current part, in pixels.
    double left = pattern[0];
    bool penDown = false;
    // The pen lifts with a single break after a dash, so skip parts and repeated breaks never
    // stack breaks.
    const auto lift = [&] {
        if (penDown) out.push_back(kBreak);
        penDown = false;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF p = points[i];
        if (isBreak(p)) {
            lift();
            continue;
        }
        if (i == 0 || isBreak(points[i - 1])) {
            // A line starts (again): the pattern carries on where it stood.
            if (part % 2 == 0) {
                out.push_back(p);
                penDown = true;
            }
            continue;
        }
        QPointF from = points[i - 1];
        double length = std::hypot(p.x() - from.x(), p.y() - from.y());
        // An infinite segment can't be measured: the pen lifts and the pattern stays where it
        // stood.
        if (!std::isfinite(length)) {
            lift();
            continue;
        }
        // Example with pattern {10, 5} and a segment of length 25: a cut at 10 ends the dash, a
        // cut at 15 starts the next dash, and the last 10 reach p, leaving `left` at 0.
        while (length > left) {
            const QPointF cut = from + (p - from) * (left / length);
            if (part % 2 == 0) {
                out.push_back(cut);
                lift();
            } else {
                out.push_back(cut);
                penDown = true;
            }
            length -= left;
            from = cut;
            part = (part + 1) % pattern.size();
            left = pattern[part];
        }
        // The rest of the current part carries on to the next segment, so dashes continue around
        // corners.
        left -= length;
        if (part % 2 == 0) {
            out.push_back(p);
            penDown = true;
        }
    }
}

}  // namespace dolab::chart::comparison
