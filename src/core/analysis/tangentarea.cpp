// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/tangentarea.h"

#include <algorithm>
#include <cmath>

namespace dolab::analysis {
namespace {

/// Neumaier's compensated sum: the rounding of each addition is kept and added back at the end.
class CompensatedSum {
public:
    void add(double x) {
        const double t = sum_ + x;
        compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
    }
    double value() const { return sum_ + compensation_; }

private:
    double sum_ = 0;
    double compensation_ = 0;
};

}  // namespace

std::optional<Tangent> tangentAt(std::span<const double> values, std::size_t i,
                                 double secondsPerSample) {
    if (i >= values.size() || !(secondsPerSample > 0) || !std::isfinite(secondsPerSample))
        return std::nullopt;
    const std::size_t from = i >= kTangentReach ? i - kTangentReach : 0;
    const std::size_t to = std::min(values.size(), i + kTangentReach + 1);
    // The fit is taken about the sample itself, in offsets of whole samples (exact), in two passes
    // (means first): the running sums of the line fit over times far into a long run would
    // cancel nearly every digit of the slope of five samples a few milliseconds apart.
    std::size_t n = 0;
    double sumK = 0, sumY = 0;
    for (std::size_t k = from; k < to; ++k) {
        if (!std::isfinite(values[k])) continue;
        ++n;
        sumK += double(k) - double(i);
        sumY += values[k];
    }
    if (n < 2) return std::nullopt;
    const double meanK = sumK / double(n), meanY = sumY / double(n);
    double sxx = 0, sxy = 0;
    for (std::size_t k = from; k < to; ++k) {
        if (!std::isfinite(values[k])) continue;
        const double dk = double(k) - double(i) - meanK;
        sxx += dk * dk;
        sxy += dk * (values[k] - meanY);
    }
    // Two finite samples at different offsets: sxx > 0.
    const double perSample = sxy / sxx;
    Tangent t;
    t.slope = perSample / secondsPerSample;
    t.value = std::isfinite(values[i]) ? values[i] : meanY - perSample * meanK;
    t.used = n;
    return t;
}

std::optional<Area> trapezoidArea(std::span<const double> values, double secondsPerSample) {
    if (!(secondsPerSample > 0) || !std::isfinite(secondsPerSample)) return std::nullopt;
    Area a;
    CompensatedSum sum;
    double magnitude = 0;  // ∫ |y| dt as the same trapezoids give it, for the rounding's scale
    std::size_t previous = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double y = values[k];
        if (!std::isfinite(y)) continue;
        if (a.used == 0) {
            a.first = k;
        } else {
            const double dt = double(k - previous) * secondsPerSample;
            sum.add(dt * (values[previous] + y) / 2);
            magnitude += dt * (std::fabs(values[previous]) + std::fabs(y)) / 2;
        }
        previous = k;
        a.last = k;
        ++a.used;
    }
    if (a.used < 2) return std::nullopt;
    a.area = sum.value();
    if (std::fabs(a.area) <= 1e-12 * magnitude) a.area = 0;
    return a;
}

}  // namespace dolab::analysis
