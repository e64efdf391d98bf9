// SPDX-License-Identifier: GPL-3.0-or-later

#include "display/gaugescale.h"

#include <algorithm>
#include <cmath>

namespace dolab::gauge {
namespace {

// Labels per step, counting the multiples of `step` on the axis; the tolerance keeps an end that
// is a multiple up to rounding (0.3 / 0.1) on the axis.
int labelCount(const Axis& axis, double step) {
    // These are the indexes of the first and last multiples inside the axis. For 0 … 120 with step
    // 20 they are 0 and 6, which gives 7 labels.
    const double first = std::ceil(axis.min / step - 1e-9);
    const double last = std::floor(axis.max / step + 1e-9);
    return int(last - first) + 1;
}

// The smallest number of decimals that makes step × 10^d whole, within a relative tolerance. For
// 0.25, d = 2 gives 25. The search gives up at 12.
int decimalsOf(double step) {
    for (int d = 0; d < 12; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 12;
}

}  // namespace

Axis axisFor(double min, double max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return Axis{};
    // This also catches NaN-free equal ends. For example, min 5 and max 5 give the axis 5 … 6.
    if (!(max > min)) return Axis{min, min + 1.0};
    return Axis{min, max};
}

std::vector<Band> bands(const Axis& axis) {
    // Example: for axis −30 … 60 the third is 20, giving green −30 … 20, orange 20 … 40 and red 40
    // … 60.
    const double third = axis.max / 3.0;
    const Band raw[] = {
        {axis.min, third, kGreen}, {third, 2.0 * third, kOrange}, {2.0 * third, axis.max, kRed}};
    std::vector<Band> out;
    for (Band b : raw) {
        b.from = std::clamp(b.from, axis.min, axis.max);
        b.to = std::clamp(b.to, axis.min, axis.max);
        // A band that clamping has reduced to nothing, or turned around, is dropped.
        if (b.to > b.from) out.push_back(b);
    }
    return out;
}

Ticks majorTicks(const Axis& axis) {
    const double span = axis.max - axis.min;
    // Steps from 10^(top−2) to 10^(top+1) are tried, smallest first. For span 120, top is 3. Step
    // 10 gives 13 labels and is skipped. Step 20 gives 7 labels and is chosen.
    const int top = int(std::ceil(std::log10(span)));
    double chosen = 0;
    double fallback = 0;
    // The outer loop ends at the first power of ten that yields a step with 6 to 10 labels. The
    // fallback is the first step with at most 10 labels.
    for (int k = top - 2; k <= top + 1 && chosen == 0; ++k) {
        for (double m : {1.0, 2.0, 2.5, 5.0}) {
            const double step = m * std::pow(10.0, k);
            const int n = labelCount(axis, step);
            if (n > 10) continue;
            if (fallback == 0) fallback = step;
            if (n >= 6) {
                chosen = step;
                break;
            }
        }
    }
    Ticks t;
    t.step = chosen != 0 ? chosen : fallback;
    const double first = std::ceil(axis.min / t.step - 1e-9);
    const double last = std::floor(axis.max / t.step + 1e-9);
    // The loop counts over the multiple indexes as doubles, so each label is index × step.
    for (double i = first; i <= last; ++i) {
        const double v = i * t.step;
        t.values.push_back(v == 0 ? 0.0 : v);  // no "-0"
    }
    t.decimals = decimalsOf(t.step);
    return t;
}

double angleOf(double value, const Axis& axis) {
    // NaN rests at min, and clamping stops infinities at the ends. On 0 … 120, a value of 60 gives
    // 135 + 270 × 0.5 = 270 degrees.
    const double v = std::isnan(value) ? axis.min : std::clamp(value, axis.min, axis.max);
    return kStartAngle + kSweep * (v - axis.min) / (axis.max - axis.min);
}

}  // namespace dolab::gauge
