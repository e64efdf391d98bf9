// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace dolab::analysis {

/// How far the tangent's window reaches on each side of its sample: i − 2 … i + 2.
constexpr std::size_t kTangentReach = 2;

/// The slope of a channel at one of its samples ("Tiếp tuyến").
struct Tangent {
    double slope = 0;  ///< value units per second
    /// The value the drawn line passes through at the sample's time: the sample itself, or the
    /// fitted line's value there when the sample is not a finite number.
    double value = 0;
    std::size_t used = 0;  ///< samples of the window that went into the fit
};

/// The slope at position `i` of `values`, samples `secondsPerSample` apart: the least-squares line
/// through positions i − 2 … i + 2, clipped to the ends of `values` (the caller passes the whole
/// series, never only what is visible), non-finite samples (NaN, ±∞) left out. None when `i` is
/// not a position of `values`, fewer than two samples are left, or the spacing is not positive.
std::optional<Tangent> tangentAt(std::span<const double> values, std::size_t i,
                                 double secondsPerSample);

/// The signed integral of a channel over a stretch of its samples ("Diện tích").
struct Area {
    double area = 0;        ///< value units times seconds
    std::size_t first = 0;  ///< position of the first finite sample used
    std::size_t last = 0;   ///< position of the last finite sample used
    std::size_t used = 0;   ///< finite samples used
};

/// ∫ y dt over all of `values` by the trapezoidal rule, sample k at k × `secondsPerSample`: each
/// pair of neighbouring finite samples adds (t_b − t_a)(y_a + y_b) / 2, so a non-finite sample is
/// left out and the trapezoid joins its neighbours. Summed with compensation; an area within
/// 1e-12 of the integral of |y| (what cancelling rounding leaves of an exact zero, such as a whole
/// sine period) is 0. None with fewer than two finite samples or a spacing that is not positive.
std::optional<Area> trapezoidArea(std::span<const double> values, double secondsPerSample);

}  // namespace dolab::analysis
