// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace dolab::test {

inline constexpr double kTwoPi = 2 * std::numbers::pi;

/// `n` samples `dt` seconds apart of offset + amplitude · sin(2π · hz · t + phase).
inline std::vector<double> sine(double hz, double dt, int n, double phase = 0.0,
                                double amplitude = 1.0, double offset = 0.0) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
        out.push_back(offset + amplitude * std::sin(kTwoPi * hz * i * dt + phase));
    return out;
}

/// `v` with small deterministic noise in [-amplitude, amplitude] added.
inline std::vector<double> withNoise(std::vector<double> v, double amplitude) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double x = std::sin(double(i) * 12.9898) * 43758.5453;
        v[i] += amplitude * 2 * (x - std::floor(x) - 0.5);
    }
    return v;
}

}  // namespace dolab::test
