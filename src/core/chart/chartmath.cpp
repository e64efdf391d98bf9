// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/chartmath.h"

#include <algorithm>
#include <cmath>

#include "model/channelkey.h"

namespace dolab::chart {

double ValueMapping::y(double v) const {
    // A zero half-range would divide by zero, so 1 is used instead and a flat range still maps to
    // finite pixels.
    const double g = halfRange == 0 ? 1 : halfRange;
    // Example: centre 0, halfRange 1, plotHeight 100. A value of 1 gives (1 − 1) × 100 + 10 = 10,
    // the top edge; −1 gives 110, the bottom edge; 0 gives 60, the middle line.
    const double y = (1 - ((v - centre) / g + 1) / 2) * plotHeight + 10;
    // Far enough outside that any segment clipped to the plot keeps its direction visibly, close
    // enough that integer conversions and products stay exact.
    constexpr double band = 1e9;
    // A NaN value is returned as NaN rather than being moved to a band edge.
    if (std::isnan(y)) return y;
    return std::clamp(y, -band, band);
}

double valueGridLabelValue(int i, double halfRange, double centre) {
    // i = 0 gives centre + halfRange (top), i = 5 gives centre, and i = 10 gives centre −
    // halfRange (bottom).
    return ((1 - i / 10.0) * 2 - 1) * halfRange + centre;
}

// For example, a 20 ms period gives 0.02 s per sample.
double secondsPerSample(int tanSoLayMau) { return tanSoLayMau > 0 ? tanSoLayMau / 1000.0 : 0.001; }

double timeGridStep(double p) {
    // r is samples per second. For example, p = 0.02 gives r = 50 and a step of 0.02 s; p = 0.004
    // gives r = 250 and a step of 0.005 s.
    const double r = 1 / p;
    double d;
    if (r <= 1)
        d = 1;
    else if (r <= 2)
        d = 0.5;
    else if (r <= 5)
        d = 0.2;
    else if (r <= 10)
        d = 0.1;
    else if (r <= 20)
        d = 0.05;
    else if (r <= 50)
        d = 0.02;
    else if (r <= 100)
        d = 0.01;
    else
        d = 0.005;
    // When a sample is slower than 1 s (r < 1, say p = 2), a 1 s step would be finer than one
    // sample, so the step becomes p.
    return std::max(d, p);
}

int timeLabelDecimals(double d) {
    if (d >= 0.1) return 1;
    if (d >= 0.01) return 2;
    if (d >= 0.001) return 3;
    return 4;
}

TimeGrid TimeGrid::make(VisibleRange r, double p) {
    TimeGrid g;
    g.step = timeGridStep(p);
    g.decimals = timeLabelDecimals(g.step);
    g.t0 = r.first * p;
    g.t1 = r.last * p;
    const double d = g.step;
    // q and u are rounded outward so that the lines cover [t0, t1]. Example: t0 = 0.03, t1 = 0.47
    // and d = 0.1 give q = 0, u = 5 and 5 lines.
    g.q = static_cast<long long>(std::floor(g.t0 / d));
    g.u = static_cast<long long>(std::ceil(g.t1 / d));
    const double lines = std::ceil((double(g.u) * d - double(g.q) * d) / d);
    g.n = int(std::clamp(lines, 1.0, 999.0));
    g.nClamped = lines > 999;
    // Labels about one line in ten: n = 45 gives every = 5, and n ≤ 10 gives every = 1.
    g.every = std::clamp((g.n + 9) / 10, 1, 999);
    return g;
}

long long TimeGrid::firstVisible() const {
    // A first guess from t0, with the same 1e-9 tolerance as `visible`. The loops below correct
    // rounding: they step back while the earlier line is still visible, then forward past lines
    // before t0.
    long long k = static_cast<long long>(std::ceil((t0 - 1e-9) / step)) - q;
    k = std::clamp(k, 0LL, lineCount());
    while (k > 0 && visible(time(k - 1))) --k;
    while (k < lineCount() && !visible(time(k)) && time(k) < t0) ++k;
    return k;
}

long long TimeGrid::lastVisible() const {
    // The mirror of firstVisible from t1. It may end at −1 when no line is drawn.
    long long k = static_cast<long long>(std::floor((t1 + 1e-9) / step)) - q;
    k = std::clamp(k, -1LL, lineCount() - 1);
    while (k + 1 < lineCount() && visible(time(k + 1))) ++k;
    while (k >= 0 && !visible(time(k)) && time(k) > t1) --k;
    return k;
}

bool LabelPlacer::place(double centre, double width) {
    const double start = centre - width / 2;
    // Touching boxes are allowed. Only a start before the last placed end is refused, and a
    // refused label leaves lastEnd_ unchanged.
    if (start < lastEnd_) return false;
    lastEnd_ = start + width;
    return true;
}

SeriesPlan planSeries(VisibleRange r, std::size_t endIndex, double plotWidth) {
    SeriesPlan plan;
    // The range is cut to the existing indices [0, endIndex). A range lying wholly outside gives
    // an empty plan.
    plan.first = std::max(static_cast<long long>(std::floor(r.first)), 0LL);
    plan.end =
        std::min(static_cast<long long>(endIndex), static_cast<long long>(std::ceil(r.last)));
    if (plan.empty()) return plan;
    const long long count = plan.count();
    const long long cols = static_cast<long long>(std::ceil(plotWidth));
    // Envelope mode applies only to more than 5000 samples with over three samples per pixel
    // column. Example: 10000 samples on 800 columns give buckets of ceil(10000 / 800) = 13
    // samples.
    if (count > 5000 && 3 * cols < count) {
        plan.envelope = true;
        plan.bucket = (count + cols - 1) / cols;
    } else if (count < 1000) {
        // Dots only for fewer than 1000 samples, at most about 100 dots. For example, 250 samples
        // give dotStep 3, and 999 give 10.
        plan.dotStep = int(std::clamp((count + 99) / 100, 1LL, 20LL));
    }
    return plan;
}

QString seriesLabel(const QString& key) {
    // A key that is not a combined name is drawn as it stands.
    if (!ChannelKey::isCombinedName(key)) return key;
    return ChannelKey::parse(key).quantity;
}

}  // namespace dolab::chart
