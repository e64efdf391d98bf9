// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace dolab::analysis {

/// The curves the curve-fit analysis offers beside the straight line.
enum class CurveModel {
    quadratic,    ///< y = a·t² + b·t + c
    exponential,  ///< y = A·e^(B·t) + C
    power,        ///< y = A·t^B
    sine,         ///< y = A·sin(B·t + C) + D
};

/// The models in the order the analysis pop-up offers them.
constexpr std::array<CurveModel, 4> kCurveModels{CurveModel::quadratic, CurveModel::exponential,
                                                 CurveModel::power, CurveModel::sine};

/// The label of a model in the analysis pop-up: "Bậc hai", "Hàm mũ", "Lũy thừa", "Hình sin".
QString curveModelTitle(CurveModel model);
/// The name a result map carries: "quadratic", "exponential", "power", "sine".
QString curveModelName(CurveModel model);
std::optional<CurveModel> curveModelFromName(const QString& name);
/// How many parameters the model has (3, 3, 2, 4): a fit needs at least as many samples.
int parameterCount(CurveModel model);

/// A fitted curve. `params` are the reported parameters in the chart's time (seconds of the run):
/// quadratic {a, b, c}, exponential {A, B, C}, power {A, B}, sine {A, B, C, D} with A ≥ 0,
/// B > 0 and C in (−π, π]; unused entries are 0. The fit itself is kept in the time it was made
/// in (centred on the range and scaled to ±1, or for the power law scaled to its last time),
/// where the curve evaluates without the cancellation that the reported form suffers far from
/// t = 0.
struct CurveFit {
    CurveModel model = CurveModel::quadratic;
    std::array<double, 4> params{};
    double r2 = 0;
    double rmse = 0;
    std::size_t used = 0;  ///< finite samples fitted
    int iterations = 0;    ///< Levenberg–Marquardt iterations over all starts (0: linear)

    /// The curve's value at time t (seconds).
    double valueAt(double t) const;

    // The fit in its own time v = (t − centre) / scale.
    double centre = 0;
    double scale = 1;
    std::array<double, 4> local{};
};

/// What a fit over a stretch of samples gives.
struct CurveFitResult {
    enum class Status {
        tooFewSamples,  ///< fewer finite samples than the model has parameters: no result at all
        noFit,          ///< no honest answer: the result reads "không khớp được"
        fitted,
    };
    Status status = Status::tooFewSamples;
    CurveFit fit;  ///< meaningful when fitted
};

/// The iterations one Levenberg–Marquardt run may take before it counts as not converged.
constexpr int kMaxCurveIterations = 100;
/// A sine fit explaining less of the variance than this is noise, not a wave.
constexpr double kMinSineR2 = 0.5;

/// Fits `model` by least squares to `values`, sample k at time (first + k)·p seconds, leaving
/// out the samples that are not finite. The quadratic is a linear least-squares problem; the
/// others go through Levenberg–Marquardt from starting values taken from the data (the sine's
/// frequency from the spectrum's peak, with a start on either side of it; the exponential's rate
/// from the logarithm of the differences of block means; the power law's exponent from a log–log
/// line), keeping the converged start with the smallest residual. No fit when no start converges
/// within `kMaxCurveIterations`, when the exponential or the sine is given constant values, when
/// a power law's range holds a time ≤ 0 or only zeros, or when a sine's r² is below
/// `kMinSineR2`. r² = 1 − SSres / SStot (1 when the values are constant, as for the straight
/// line) and RMSE = √(SSres / n) over the samples used.
CurveFitResult fitCurve(CurveModel model, std::span<const double> values, double p,
                        std::size_t first = 0);

}  // namespace dolab::analysis
