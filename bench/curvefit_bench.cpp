// SPDX-License-Identifier: GPL-3.0-or-later

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/curvefit.h"

using namespace dolab;
using analysis::CurveModel;

namespace {

constexpr int kSamples = 20000;
constexpr double kPeriod = 0.001;  // seconds per sample: 20 s of a 1 kHz run
// The power law's range starts one second into the run (its time must be positive).
constexpr std::size_t kPowerFirst = 1000;

// One model's curve with Gaussian noise of 5 % of its span, as a stretch between two cursors.
std::vector<double> noisyCurve(CurveModel model) {
    std::vector<double> v(kSamples);
    const std::size_t first = model == CurveModel::power ? kPowerFirst : 0;
    for (int i = 0; i < kSamples; ++i) {
        const double t = double(first + std::size_t(i)) * kPeriod;
        switch (model) {
            case CurveModel::quadratic:
                v[std::size_t(i)] = -4.91 * t * t + 98 * t + 2;  // a ball thrown upwards
                break;
            case CurveModel::exponential:
                v[std::size_t(i)] = 75 * std::exp(-0.15 * t) + 22;  // a cooling cup
                break;
            case CurveModel::power:
                v[std::size_t(i)] = 3 * std::pow(t, 1.5);
                break;
            case CurveModel::sine:  // a pendulum: ten swings
                v[std::size_t(i)] = 2 * std::sin(2 * std::numbers::pi * 0.5 * t + 0.3) + 1;
                break;
        }
    }
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::mt19937 random(37);
    std::normal_distribution<double> noise(0, 0.05 * (*hi - *lo));
    for (double& x : v) x += noise(random);
    return v;
}

// One fit over 20 000 noisy samples, from the starting values the analysis computes itself;
// `iterations` counts the Levenberg–Marquardt iterations of one fit over all its starts.
void BM_CurveFit(benchmark::State& state, CurveModel model) {
    const std::vector<double> values = noisyCurve(model);
    const std::size_t first = model == CurveModel::power ? kPowerFirst : 0;
    analysis::CurveFitResult result;
    for (auto _ : state) {
        result = analysis::fitCurve(model, values, kPeriod, first);
        benchmark::DoNotOptimize(result);
    }
    if (result.status != analysis::CurveFitResult::Status::fitted) {
        state.SkipWithError("no fit");
        return;
    }
    state.counters["iterations"] = result.fit.iterations;
    state.counters["r2"] = result.fit.r2;
}

}  // namespace

BENCHMARK_CAPTURE(BM_CurveFit, quadratic, CurveModel::quadratic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurveFit, exponential, CurveModel::exponential)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurveFit, power, CurveModel::power)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CurveFit, sine, CurveModel::sine)->Unit(benchmark::kMillisecond);
