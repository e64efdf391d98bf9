// SPDX-License-Identifier: GPL-3.0-or-later

// Curve fits against generated curves of known parameters: exact, noisy and with gaps, near the
// start of a run and far into it; the reported form of the sine; the cases with no honest answer.
#include "analysis/curvefit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/analysiscards.h"
#include "analysis/rangeanalysis.h"
#include "support/testsignals.h"

using namespace dolab::analysis;
using Status = CurveFitResult::Status;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

using Params = std::array<double, 4>;

/// The model's value at t with parameters in the reported form.
double truth(CurveModel model, const Params& q, double t) {
    switch (model) {
        case CurveModel::quadratic:
            return q[0] * t * t + q[1] * t + q[2];
        case CurveModel::exponential:
            return q[0] * std::exp(q[1] * t) + q[2];
        case CurveModel::power:
            return q[0] * std::pow(t, q[1]);
        case CurveModel::sine:
            return q[0] * std::sin(q[1] * t + q[2]) + q[3];
    }
    return kNaN;
}

/// Samples first … first + n − 1 of the curve, p seconds apart.
std::vector<double> curve(CurveModel model, const Params& q, std::size_t n, double p,
                          std::size_t first) {
    std::vector<double> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = truth(model, q, double(first + k) * p);
    return v;
}

/// Every 7th sample and a run of 20 left out, as a sensor that drops readings.
std::vector<double> withHoles(std::vector<double> v) {
    for (std::size_t k = 3; k < v.size(); k += 7) v[k] = kNaN;
    for (std::size_t k = v.size() / 3; k < v.size() / 3 + 20 && k < v.size(); ++k) v[k] = kNaN;
    return v;
}

struct Case {
    const char* name;
    CurveModel model;
    Params q;
    std::size_t n;
    double p;
    std::size_t first;
};

// Falling, cooling, charging, growing, swinging: near the start of a run and far into it, where
// t² and e^(B·t) are far from the range's own scale.
const Case kCases[] = {
    {"fall", CurveModel::quadratic, {-4.91, 3.2, 1.5}, 400, 0.005, 0},
    {"fallAnHourIn", CurveModel::quadratic, {4.91, -0.12, 2}, 500, 0.01, 360000},
    {"cooling", CurveModel::exponential, {60, -0.35, 21}, 600, 0.02, 0},
    {"chargingMinutesIn",
     CurveModel::exponential,
     {-5 * std::exp(0.5 * 100), -0.5, 5},
     800,
     0.01,
     10000},
    {"growth", CurveModel::exponential, {0.8, 0.9, -3}, 300, 0.01, 20},
    {"freeFallDistance", CurveModel::power, {4.9, 2, 0, 0}, 500, 0.002, 10},
    {"rootLaw", CurveModel::power, {2.5, 0.5, 0, 0}, 300, 0.05, 1},
    {"inverse", CurveModel::power, {-12, -1.3, 0, 0}, 400, 0.01, 100},
    {"pendulum", CurveModel::sine, {0.3, 2 * kPi / 1.6, 0.4, 0.1}, 800, 0.01, 0},
    {"springAnHourIn", CurveModel::sine, {2, 2 * kPi * 2.5, -2.9, 12}, 1000, 0.002, 1800000},
    {"underTwoSwings", CurveModel::sine, {1.5, 2 * kPi * 0.7, 3.0, -4}, 250, 0.01, 0},
};

double span(const std::vector<double>& v) {
    double lo = INFINITY, hi = -INFINITY;
    for (double x : v)
        if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
    return hi - lo;
}

}  // namespace

TEST(CurveFit, ExactCurvesGiveTheirParametersAndRSquaredOne) {
    for (const Case& c : kCases) {
        for (const bool holes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (holes ? " with holes" : ""));
            std::vector<double> v = curve(c.model, c.q, c.n, c.p, c.first);
            if (holes) v = withHoles(std::move(v));
            const CurveFitResult r = fitCurve(c.model, v, c.p, c.first);
            ASSERT_EQ(r.status, Status::fitted);
            EXPECT_NEAR(r.fit.r2, 1, 1e-9);
            EXPECT_LE(r.fit.rmse, 1e-6 * span(v));
            // The parameters as reported: relative to their size, absolute for the sine's
            // phase. The quadratic's reported b and c an hour in are the difference of large
            // numbers: checked through the curve below.
            for (int i = 0; i < parameterCount(c.model); ++i) {
                if (c.model == CurveModel::quadratic && c.first > 0 && i > 0) continue;
                EXPECT_NEAR(r.fit.params[std::size_t(i)], c.q[std::size_t(i)],
                            1e-6 * std::max(1.0, std::abs(c.q[std::size_t(i)])))
                    << "parameter " << i;
            }
            for (std::size_t k = 0; k < c.n; k += 37) {
                const double t = double(c.first + k) * c.p;
                EXPECT_NEAR(r.fit.valueAt(t), truth(c.model, c.q, t), 1e-7 * span(v)) << t;
            }
            std::size_t finite = 0;
            for (double x : v) finite += std::isfinite(x);
            EXPECT_EQ(r.fit.used, finite);
        }
    }
}

TEST(CurveFit, NoisyCurvesAreFittedWithinTheNoise) {
    for (const Case& c : kCases) {
        for (const bool holes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (holes ? " with holes" : ""));
            const std::vector<double> clean = curve(c.model, c.q, c.n, c.p, c.first);
            const double noise = 0.05 * span(clean);
            std::vector<double> v = dolab::test::withNoise(clean, noise);
            if (holes) v = withHoles(std::move(v));
            const CurveFitResult r = fitCurve(c.model, v, c.p, c.first);
            ASSERT_EQ(r.status, Status::fitted);
            double worst = 0;
            for (std::size_t k = 0; k < c.n; ++k) {
                const double t = double(c.first + k) * c.p;
                worst = std::max(worst, std::abs(r.fit.valueAt(t) - clean[k]));
            }
            // Uniform noise of ±5 % of the span: the fitted curve strays from the truth by far
            // less than the noise; r² and RMSE are those of the noise.
            EXPECT_LT(worst, noise);
            EXPECT_GT(r.fit.r2, 0.95);
            EXPECT_NEAR(r.fit.rmse, noise / std::sqrt(3.0), 0.25 * noise);
        }
    }
}

TEST(CurveFit, SineIsReportedWithPositiveAmplitudeAndFrequencyAndPhaseInHalfOpenRange) {
    // Each wave written in another form of the same curve, and the form it must come out in.
    const struct {
        Params written, reported;
    } cases[] = {
        {{-2, 3, 0.5, 1}, {2, 3, 0.5 - kPi, 1}},           // negative amplitude
        {{2, -3, 0.5, 1}, {2, 3, kPi - 0.5, 1}},           // negative frequency
        {{-2, -3, 0.5, 1}, {2, 3, -0.5, 1}},               // both
        {{1, 4, 7.0, 0}, {1, 4, 7.0 - 2 * kPi, 0}},        // phase past π
        {{1, 4, kPi, 0}, {1, 4, kPi, 0}},                  // phase exactly π stays π
        {{1, 4, -kPi + 1e-3, 0}, {1, 4, -kPi + 1e-3, 0}},  // just above −π
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.written[0] << " " << c.written[1] << " " << c.written[2]);
        const std::vector<double> v = curve(CurveModel::sine, c.written, 500, 0.01, 0);
        const CurveFitResult r = fitCurve(CurveModel::sine, v, 0.01, 0);
        ASSERT_EQ(r.status, Status::fitted);
        EXPECT_GE(r.fit.params[0], 0);
        EXPECT_GT(r.fit.params[1], 0);
        EXPECT_GT(r.fit.params[2], -kPi);
        EXPECT_LE(r.fit.params[2], kPi);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(r.fit.params[i], c.reported[i], 1e-6) << i;
    }
}

TEST(CurveFit, WithoutAnHonestAnswerThereIsNoFit) {
    const std::vector<double> flat(200, 3.25);
    const std::vector<double> noise = dolab::test::withNoise(std::vector<double>(400, 5.0), 1.0);
    std::vector<double> zeros(100, 0.0);
    zeros[10] = kNaN;
    // A power law over a range that begins with the sample at t = 0.
    std::vector<double> fromZero = curve(CurveModel::power, {2, 1.5, 0, 0}, 100, 0.01, 1);
    fromZero.insert(fromZero.begin(), 0.0);
    const struct {
        const char* name;
        CurveModel model;
        std::vector<double> values;
        std::size_t first;
    } cases[] = {
        {"flat exponential", CurveModel::exponential, flat, 0},
        {"flat sine", CurveModel::sine, flat, 0},
        {"noise is no wave", CurveModel::sine, noise, 0},
        {"power law from t = 0", CurveModel::power, fromZero, 0},
        {"power law of zeros", CurveModel::power, zeros, 5},
        // A straight line has no exponential: the best "fit" runs off with B → 0 and A → ∞.
        {"exponential of a line", CurveModel::exponential,
         curve(CurveModel::quadratic, {0, 2, 1, 0}, 300, 0.01, 0), 0},
    };
    for (const auto& c : cases) {
        const CurveFitResult r = fitCurve(c.model, c.values, 0.01, c.first);
        EXPECT_EQ(r.status, Status::noFit) << c.name << " r2=" << r.fit.r2;
    }
    // Leaving out the sample at t = 0 leaves a range of positive times: a fit.
    fromZero[0] = kNaN;
    EXPECT_EQ(fitCurve(CurveModel::power, fromZero, 0.01, 0).status, Status::fitted);
}

TEST(CurveFit, ConstantValuesFitAQuadraticAndAPowerLawExactly) {
    const std::vector<double> flat(50, -7.5);
    const CurveFitResult quadratic = fitCurve(CurveModel::quadratic, flat, 0.1, 0);
    ASSERT_EQ(quadratic.status, Status::fitted);
    EXPECT_EQ(quadratic.fit.r2, 1);
    EXPECT_NEAR(quadratic.fit.params[0], 0, 1e-12);
    EXPECT_NEAR(quadratic.fit.params[1], 0, 1e-12);
    EXPECT_NEAR(quadratic.fit.params[2], -7.5, 1e-12);
    const CurveFitResult power = fitCurve(CurveModel::power, flat, 0.1, 3);
    ASSERT_EQ(power.status, Status::fitted);
    EXPECT_EQ(power.fit.r2, 1);
    EXPECT_NEAR(power.fit.params[0], -7.5, 1e-9);
    EXPECT_NEAR(power.fit.params[1], 0, 1e-9);
}

TEST(CurveFit, FewerFiniteSamplesThanParametersGiveNoResult) {
    for (const CurveModel model : kCurveModels) {
        const int need = parameterCount(model);
        // Enough samples, but one finite sample too few among them.
        std::vector<double> v(size_t(need) + 3, kNaN);
        for (int k = 0; k < need - 1; ++k) v[std::size_t(2 * k + 1)] = 1.0 + k * k;
        EXPECT_EQ(fitCurve(model, v, 0.1, 1).status, Status::tooFewSamples)
            << curveModelName(model).toStdString();
        v[0] = 0.5;
        EXPECT_NE(fitCurve(model, v, 0.1, 1).status, Status::tooFewSamples)
            << curveModelName(model).toStdString();
    }
}

// The curve-fit analysis of a channel between two cursors and its card: the equation in the
// chart's time with three significant figures, r² and RMSE, τ or T; "không khớp được" without a
// fit; no result with too few samples.
TEST(CurveAnalysis, CardsShowTheCurveInTheChartsTime) {
    const double p = 0.01;
    const struct {
        CurveModel model;
        Params q;
        std::size_t first;
        const char* text;  // the lines before "r²", and the last line
        const char* last;
    } cases[] = {
        {CurveModel::quadratic, {4.91, -0.12, 2, 0}, 0, "y = 4.91·t² − 0.120·t + 2.00", nullptr},
        {CurveModel::exponential,
         {80, -0.5, 20, 0},
         0,
         "y = 80.0·e^(−0.500·t) + 20.0",
         "τ = 2.00 s"},
        {CurveModel::power, {3, -1.5, 0, 0}, 50, "y = 3.00·t^(−1.50)", nullptr},
        {CurveModel::power, {-0.25, 2.5, 0, 0}, 50, "y = −0.250·t^2.50", nullptr},
        {CurveModel::sine,
         {2, kPi, -0.3, -1},
         0,
         "y = 2.00·sin(3.14·t − 0.300) − 1.00",
         "T = 2.00 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<double> v = curve(c.model, c.q, 600, p, c.first);
        const double t0 = double(c.first) * p;
        SeriesContext context;
        context.curve = c.model;
        // The cursors reversed: the range lies between them all the same.
        const auto out = analyseSeries("A-1,x", AnalysisKind::duongCong, v, p, {t0 + 5.5, t0 + 0.5},
                                       c.first, context);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->result.value("coordinates").toList(), (QVariantList{t0 + 0.5, t0 + 5.5}));
        ASSERT_TRUE(out->curve);
        EXPECT_EQ(out->curve->fit.used, 501u);
        const QStringList lines = cardText(AnalysisKind::duongCong, out->result).split('\n');
        EXPECT_EQ(lines[0], QString::fromUtf8(c.text));
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[1].startsWith("r²: 1.00  RMSE: ")) << lines[1].toStdString();
        EXPECT_EQ(lines.size(), c.last ? 3 : 2);
        if (c.last) EXPECT_EQ(lines.last(), QString::fromUtf8(c.last));
        EXPECT_TRUE(out->trace.startsWith("📍 [Phân tích 5] A-1,x: ")) << out->trace.toStdString();
    }
}

TEST(CurveAnalysis, WithoutAFitTheCardSaysSoAndWithTooFewSamplesThereIsNone) {
    const double p = 0.1;
    const std::vector<double> v = curve(CurveModel::power, {2, 1.5, 0, 0}, 50, p, 0);
    SeriesContext context;
    context.curve = CurveModel::power;
    // From t = 0: no honest power law; a card, no curve.
    const auto fromZero = analyseSeries("k", AnalysisKind::duongCong, v, p, {0, 2}, 0, context);
    ASSERT_TRUE(fromZero);
    EXPECT_FALSE(fromZero->curve);
    EXPECT_TRUE(hasCard(fromZero->result));
    EXPECT_EQ(cardText(AnalysisKind::duongCong, fromZero->result), "— không khớp được —");
    EXPECT_TRUE(fromZero->trace.endsWith("power không khớp được"));
    // A power law needs two samples, a sine four: one sample and three between the cursors.
    EXPECT_FALSE(analyseSeries("k", AnalysisKind::duongCong, v, p, {1.0, 1.05}, 0, context));
    context.curve = CurveModel::sine;
    EXPECT_FALSE(analyseSeries("k", AnalysisKind::duongCong, v, p, {1.0, 1.2}, 0, context));
    // A shape the card does not expect reads as no fit.
    QVariantMap odd{{"coordinates", QVariantList{0.0, 1.0}},
                    {"curve", QVariantMap{{"model", "sine"}, {"params", QVariantList{1.0}}}}};
    EXPECT_EQ(cardText(AnalysisKind::duongCong, odd), "— không khớp được —");
}
