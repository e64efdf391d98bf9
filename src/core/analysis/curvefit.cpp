// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/curvefit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unsupported/Eigen/LevenbergMarquardt>
#include <vector>

#include "analysis/rangeanalysis.h"
#include "analysis/scopemath.h"

namespace dolab::analysis {
namespace {

constexpr double kPi = std::numbers::pi;
using Status = CurveFitResult::Status;

/// The finite samples of a range in the fit's own time v: centred and scaled to [−1, 1] (the
/// power law: scaled so that its last time is 1), which keeps the normal equations and the
/// Jacobians well conditioned wherever the range lies in the run. Sample i lies on the run's
/// sample grid at position k[i] of the range, v[i] = (k[i] − c) / h.
struct Samples {
    std::vector<double> v;
    std::vector<double> y;
    std::vector<std::size_t> k;
    std::vector<double> logV;  ///< the power law's ln v
    double c = 0, h = 1;       ///< the grid in v: v = (k − c) / h
    double centre = 0;         ///< t = centre + scale·v
    double scale = 1;
    double ssTot = 0;
    bool constant = false;  ///< every value the same (to rounding)
    bool allZero = false;
};

/// The fits of one thread keep their buffers from call to call while ranges are short: a fit
/// touches no fresh memory then. Longer ranges give them back when the fit is done (`release`),
/// so that one fit over an hour of samples does not keep its Jacobian for the rest of the run.
constexpr std::size_t kKeptScratchSamples = 4096;

Samples& scratch() {
    thread_local Samples s;
    return s;
}

void collect(Samples& s, CurveModel model, std::span<const double> values, double p,
             std::size_t first) {
    s.v.clear();
    s.y.clear();
    s.k.clear();
    s.logV.clear();
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (!std::isfinite(values[k])) continue;
        s.y.push_back(values[k]);
        s.k.push_back(k);
    }
    const std::size_t kFirst = s.k.front(), kLast = s.k.back();
    // Times from sample indices, so that v carries no rounding of t.
    if (model == CurveModel::power) {
        s.c = -double(first);
        s.h = double(first + kLast);
    } else {
        s.c = (double(kFirst) + double(kLast)) / 2;
        s.h = (double(kLast) - double(kFirst)) / 2;
    }
    s.centre = (double(first) + s.c) * p;
    s.scale = s.h * p;
    for (std::size_t k : s.k) s.v.push_back((double(k) - s.c) / s.h);
    if (model == CurveModel::power && double(first + kFirst) > 0)
        for (double v : s.v) s.logV.push_back(std::log(v));
    double sum = 0, lo = s.y[0], hi = s.y[0];
    for (double y : s.y) {
        sum += y;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    const double mean = sum / double(s.y.size());
    s.ssTot = 0;
    for (double y : s.y) s.ssTot += (y - mean) * (y - mean);
    s.constant = hi - lo <= 1e-12 * std::max(std::abs(lo), std::abs(hi));
    s.allZero = lo == 0 && hi == 0;
}

/// The model's value in its own time, from the fit's local parameters.
double localValue(CurveModel model, const std::array<double, 4>& x, double v) {
    switch (model) {
        case CurveModel::quadratic:
            return (x[0] * v + x[1]) * v + x[2];
        case CurveModel::exponential:
            return x[0] * std::exp(x[1] * v) + x[2];
        case CurveModel::power:
            return x[0] * std::pow(v, x[1]);
        case CurveModel::sine:
            return x[0] * std::sin(x[1] * v + x[2]) + x[3];
    }
    return 0;
}

// Stretches of consecutive samples are walked by recurrences (a rotation for the sine, a
// product for the exponential) restarted from the exact value every `kReseed` samples and at every
// gap, which bounds their rounding to a few ulps at a fraction of the cost of the calls.
constexpr std::size_t kReseed = 64;

bool reseed(const Samples& s, std::size_t i) {
    return i % kReseed == 0 || s.k[i] != s.k[i - 1] + 1;
}

/// e^(rate·v) at every sample.
void exponentialBasis(const Samples& s, double rate, std::vector<double>& e) {
    e.resize(s.v.size());
    const double step = std::exp(rate / s.h);
    double x = 0;
    for (std::size_t i = 0; i < s.v.size(); ++i) {
        x = reseed(s, i) ? std::exp(rate * s.v[i]) : x * step;
        e[i] = x;
    }
}

/// sin and cos of ω·v + φ at every sample.
void sineBasis(const Samples& s, double omega, double phi, std::vector<double>& sn,
               std::vector<double>& cs) {
    sn.resize(s.v.size());
    cs.resize(s.v.size());
    const double d = omega / s.h, sd = std::sin(d), cd = std::cos(d);
    double a = 0, b = 1;
    for (std::size_t i = 0; i < s.v.size(); ++i) {
        if (reseed(s, i)) {
            a = std::sin(omega * s.v[i] + phi);
            b = std::cos(omega * s.v[i] + phi);
        } else {
            const double na = a * cd + b * sd;
            b = b * cd - a * sd;
            a = na;
        }
        sn[i] = a;
        cs[i] = b;
    }
}

/// v^B at every sample.
void powerBasis(const Samples& s, double exponent, std::vector<double>& w) {
    w.resize(s.v.size());
    for (std::size_t i = 0; i < s.v.size(); ++i) w[i] = std::exp(exponent * s.logV[i]);
}

/// The non-linear part of a model at given parameters at every sample: e^(B·v), v^B, or sin
/// and cos.
struct Basis {
    std::array<double, 4> at{};
    bool valid = false;
    std::vector<double> a, b;

    void compute(CurveModel model, const Samples& s, const std::array<double, 4>& x) {
        at = x;
        valid = true;
        if (model == CurveModel::exponential) exponentialBasis(s, x[1], a);
        if (model == CurveModel::power) powerBasis(s, x[1], a);
        if (model == CurveModel::sine) sineBasis(s, x[1], x[2], a, b);
    }
    /// Whether the basis holds the non-linear parameters of x.
    bool holds(CurveModel model, const std::array<double, 4>& x) const {
        if (!valid) return false;
        if (model == CurveModel::sine) return at[1] == x[1] && at[2] == x[2];
        return at[1] == x[1];
    }
};

/// The QR factorisation the solver takes of each Jacobian: Eigen's column-pivoting Householder
/// QR, kept per thread so that a Jacobian of thousands of rows is factorised in the same memory
/// every iteration, and handing out only the n × n triangle R (all the solver reads of it) instead
/// of a copy of all the rows.
class ReusedQR {
public:
    using MatrixType = Eigen::MatrixXd;
    using Scalar = double;
    using Solver = Eigen::ColPivHouseholderQR<MatrixType>;
    using StorageIndex = Solver::PermutationType::StorageIndex;

    explicit ReusedQR(const MatrixType& jacobian) : qr_(shared()) {
        qr_.compute(jacobian);
        const Eigen::Index n = jacobian.cols();
        r_ = qr_.matrixQR().topRows(n).triangularView<Eigen::Upper>();
    }
    Eigen::ComputationInfo info() const { return qr_.info(); }
    const MatrixType& matrixR() const { return r_; }
    const Solver::PermutationType& colsPermutation() const { return qr_.colsPermutation(); }
    /// Q, only as the solver uses it: Qᵀ·f, formed in a buffer of the thread.
    struct Q {
        const Solver& qr;
        struct Adjoint {
            const Solver& qr;
            const Eigen::VectorXd& operator*(const Eigen::VectorXd& f) const {
                Eigen::VectorXd& product = qtf();
                product = f;
                qr.householderQ().adjoint().applyThisOnTheLeft(product);
                return product;
            }
        };
        Adjoint adjoint() const { return {qr}; }
    };
    Q matrixQ() const { return {qr_}; }
    Eigen::Index rank() const { return qr_.rank(); }

    /// Gives the thread's factorisation and product buffers back.
    static void release() {
        held().reset();
        qtf() = Eigen::VectorXd();
    }

private:
    static std::optional<Solver>& held() {
        thread_local std::optional<Solver> solver;
        return solver;
    }
    static Solver& shared() {
        std::optional<Solver>& solver = held();
        if (!solver) solver.emplace();
        return *solver;
    }
    static Eigen::VectorXd& qtf() {
        thread_local Eigen::VectorXd product;
        return product;
    }
    Solver& qr_;
    MatrixType r_;
};

/// The residuals (model − value) of the non-linear models and their Jacobian, for Eigen's
/// Levenberg–Marquardt. The solver asks for the Jacobian at the point whose residuals it accepted
/// last: the basis computed for those residuals serves again.
struct Residuals {
    using Scalar = double;
    using Index = Eigen::Index;
    using InputType = Eigen::VectorXd;
    using ValueType = Eigen::VectorXd;
    using JacobianType = Eigen::MatrixXd;
    using QRSolver = ReusedQR;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

    int inputs() const { return parameterCount(m); }
    int values() const { return int(s->y.size()); }

    static std::array<double, 4> params(const InputType& x) {
        std::array<double, 4> p{};
        for (Index i = 0; i < x.size(); ++i) p[std::size_t(i)] = x[i];
        return p;
    }

    int operator()(const InputType& xv, ValueType& r) {
        const std::array<double, 4> x = params(xv);
        if (!accepted.holds(m, x)) trial.compute(m, *s, x);
        const Basis& e = accepted.holds(m, x) ? accepted : trial;
        const std::size_t n = s->y.size();
        const std::vector<double>& y = s->y;
        switch (m) {
            case CurveModel::exponential:
                for (std::size_t i = 0; i < n; ++i) r[Index(i)] = x[0] * e.a[i] + x[2] - y[i];
                break;
            case CurveModel::power:
                for (std::size_t i = 0; i < n; ++i) r[Index(i)] = x[0] * e.a[i] - y[i];
                break;
            case CurveModel::sine:
                for (std::size_t i = 0; i < n; ++i) r[Index(i)] = x[0] * e.a[i] + x[3] - y[i];
                break;
            case CurveModel::quadratic:
                return -1;
        }
        return 0;
    }

    int df(const InputType& xv, JacobianType& j) {
        const std::array<double, 4> x = params(xv);
        if (!accepted.holds(m, x)) {
            std::swap(accepted, trial);
            if (!accepted.holds(m, x)) accepted.compute(m, *s, x);
        }
        const Basis& e = accepted;
        const std::size_t n = s->y.size();
        const std::vector<double>& v = s->v;
        switch (m) {
            case CurveModel::exponential:
                for (std::size_t i = 0; i < n; ++i) {
                    j(Index(i), 0) = e.a[i];
                    j(Index(i), 1) = x[0] * v[i] * e.a[i];
                }
                j.col(2).setOnes();
                break;
            case CurveModel::power:
                for (std::size_t i = 0; i < n; ++i) {
                    j(Index(i), 0) = e.a[i];
                    j(Index(i), 1) = x[0] * e.a[i] * s->logV[i];
                }
                break;
            case CurveModel::sine:
                for (std::size_t i = 0; i < n; ++i) {
                    j(Index(i), 0) = e.a[i];
                    j(Index(i), 1) = x[0] * v[i] * e.b[i];
                    j(Index(i), 2) = x[0] * e.b[i];
                }
                j.col(3).setOnes();
                break;
            case CurveModel::quadratic:
                return -1;
        }
        return 0;
    }

    const Samples* s = nullptr;
    CurveModel m = CurveModel::exponential;
    Basis accepted, trial;
};

struct LocalFit {
    std::array<double, 4> x{};
    double ssRes = 0;
};

double residualSum(CurveModel model, const Samples& s, const std::array<double, 4>& x) {
    double ss = 0;
    for (std::size_t i = 0; i < s.y.size(); ++i) {
        const double r = localValue(model, x, s.v[i]) - s.y[i];
        ss += r * r;
    }
    return ss;
}

/// One solver per thread, so that its Jacobian and residuals keep their memory between fits.
struct Solving {
    Residuals f;
    std::optional<Eigen::LevenbergMarquardt<Residuals>> solver;
};
Solving& solving() {
    thread_local Solving s;
    if (!s.solver) s.solver.emplace(s.f);
    return s;
}

std::vector<double>& spectrumGrid() {
    thread_local std::vector<double> grid;
    return grid;
}

/// The buffers of the thread's fits beside the samples: the bases of the starting values.
struct StartBuffers {
    std::vector<double> a, b;
};
StartBuffers& startBuffers() {
    thread_local StartBuffers buffers;
    return buffers;
}

/// Gives every buffer of the thread's fits back.
void releaseScratch() {
    scratch() = Samples();
    Solving& s = solving();
    s.solver.reset();
    s.f = Residuals();
    ReusedQR::release();
    spectrumGrid() = std::vector<double>();
    startBuffers() = StartBuffers();
}

/// Levenberg–Marquardt from `start`; none when it does not converge within the iteration cap or
/// leaves the finite numbers. `iterations` counts the Jacobians evaluated.
std::optional<LocalFit> levenbergMarquardt(CurveModel model, const Samples& s,
                                           const std::array<double, 4>& start, int& iterations) {
    namespace lm = Eigen::LevenbergMarquardtSpace;
    Solving& work = solving();
    Residuals& f = work.f;
    Eigen::LevenbergMarquardt<Residuals>& solver = *work.solver;
    f.s = &s;
    f.m = model;
    f.accepted.valid = f.trial.valid = false;
    solver.resetParameters();
    // The cap is on iterations, counted here; evaluations within one are the solver's business.
    solver.setMaxfev(20 * kMaxCurveIterations);
    const int n = parameterCount(model);
    Eigen::VectorXd x(n);
    for (int i = 0; i < n; ++i) x[i] = start[std::size_t(i)];
    lm::Status status = solver.minimizeInit(x);
    if (status == lm::ImproperInputParameters || status == lm::UserAsked) return std::nullopt;
    int steps = 0;
    do {
        status = solver.minimizeOneStep(x);
        ++steps;
    } while (status == lm::Running && steps < kMaxCurveIterations);
    iterations += steps;
    const bool converged =
        status == lm::RelativeReductionTooSmall || status == lm::RelativeErrorTooSmall ||
        status == lm::RelativeErrorAndReductionTooSmall || status == lm::CosinusTooSmall ||
        status == lm::FtolTooSmall || status == lm::XtolTooSmall || status == lm::GtolTooSmall;
    if (!converged || !x.allFinite()) return std::nullopt;
    LocalFit out;
    out.x = Residuals::params(x);
    out.ssRes = solver.fvec().squaredNorm();  // the residuals at the point accepted last
    if (!std::isfinite(out.ssRes)) return std::nullopt;
    return out;
}

/// Linear least squares of y on N columns, `row(i, out)` writing sample i's: the normal
/// equations (well conditioned in the fit's own time, where every column is of order 1),
/// solved by Eigen's column-pivoting QR so that a rank-deficient set still gets an answer.
template <int N, typename Row>
Eigen::Matrix<double, N, 1> linearLeastSquares(const Samples& s, Row row) {
    Eigen::Matrix<double, N, N> gram = Eigen::Matrix<double, N, N>::Zero();
    Eigen::Matrix<double, N, 1> rhs = Eigen::Matrix<double, N, 1>::Zero();
    Eigen::Matrix<double, N, 1> r;
    for (std::size_t i = 0; i < s.y.size(); ++i) {
        row(i, r);
        gram.noalias() += r * r.transpose();
        rhs += r * s.y[i];
    }
    return gram.colPivHouseholderQr().solve(rhs);
}

// ---- Starting values --------------------------------------------------------------------------

/// The exponential's rate from the logarithm of the differences of block means: the secant
/// slopes of an exponential between equal blocks are A·B·e^(B·v) times one factor, so ln|slope|
/// is a line in v whose slope is B. Differences against the prevailing sign (noise on a flat
/// tail) are left out. None with fewer than two usable differences.
std::optional<double> exponentialRate(const Samples& s) {
    const std::size_t n = s.y.size();
    const std::size_t blocks = std::clamp<std::size_t>(n / 4, 3, 32);
    std::vector<double> vMean(blocks, 0), yMean(blocks, 0);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b * n / blocks, to = (b + 1) * n / blocks;
        for (std::size_t i = from; i < to; ++i) {
            vMean[b] += s.v[i];
            yMean[b] += s.y[i];
        }
        vMean[b] /= double(to - from);
        yMean[b] /= double(to - from);
    }
    std::vector<double> slope(blocks - 1), at(blocks - 1);
    double total = 0;
    for (std::size_t b = 0; b + 1 < blocks; ++b) {
        slope[b] = (yMean[b + 1] - yMean[b]) / (vMean[b + 1] - vMean[b]);
        at[b] = (vMean[b] + vMean[b + 1]) / 2;
        total += slope[b];
    }
    FitSums line;
    for (std::size_t b = 0; b + 1 < blocks; ++b)
        if (slope[b] != 0 && (slope[b] > 0) == (total > 0))
            line.add(at[b], std::log(std::abs(slope[b])));
    if (line.count() < 2) return std::nullopt;
    const double rate = line.fit().slope;
    if (!std::isfinite(rate)) return std::nullopt;
    return rate;
}

/// A' and C of A'·e^(B·v) + C for a fixed rate B.
std::array<double, 4> exponentialStart(const Samples& s, double rate, std::vector<double>& e) {
    exponentialBasis(s, rate, e);
    const Eigen::Vector2d c =
        linearLeastSquares<2>(s, [&](std::size_t i, Eigen::Vector2d& r) { r << e[i], 1; });
    return {c[0], rate, c[1], 0};
}

/// A' and B of A'·v^B from the line through (ln v, ln|y|) over the values of the prevailing
/// sign; B = 1 when that line cannot be drawn. A' is then the least-squares factor for that B.
std::array<double, 4> powerStart(const Samples& s, std::vector<double>& w) {
    std::size_t positive = 0, negative = 0;
    for (double y : s.y) (y > 0 ? positive : negative) += y != 0;
    const bool up = positive >= negative;
    FitSums line;
    for (std::size_t i = 0; i < s.y.size(); ++i)
        if (s.y[i] != 0 && (s.y[i] > 0) == up) line.add(s.logV[i], std::log(std::abs(s.y[i])));
    double exponent = 1;
    if (line.count() >= 2) {
        const LinearFit fit = line.fit();
        if (std::isfinite(fit.slope)) exponent = fit.slope;
    }
    powerBasis(s, exponent, w);
    double sww = 0, swy = 0;
    for (std::size_t i = 0; i < s.y.size(); ++i) {
        sww += w[i] * w[i];
        swy += w[i] * s.y[i];
    }
    return {sww > 0 ? swy / sww : 0, exponent, 0, 0};
}

/// The angular frequency in the fit's time (radians per unit of v) of the spectrum's peak. The
/// range is laid on its sample grid with gaps bridged linearly, averaged in blocks to fit the
/// spectrum's 8192 points when longer.
double spectrumFrequency(const Samples& s) {
    const std::size_t length = s.k.back() - s.k.front() + 1;
    std::vector<double>& grid = spectrumGrid();
    grid.resize(length);
    for (std::size_t i = 0; i + 1 < s.k.size(); ++i) {
        const std::size_t a = s.k[i] - s.k.front(), b = s.k[i + 1] - s.k.front();
        for (std::size_t k = a; k < b; ++k)
            grid[k] = s.y[i] + (s.y[i + 1] - s.y[i]) * double(k - a) / double(b - a);
    }
    grid.back() = s.y.back();
    const std::size_t block = (length + scope::kFftSize - 1) / scope::kFftSize;
    std::size_t shown = length;
    if (block > 1) {
        shown = 0;
        for (std::size_t from = 0; from < length; from += block, ++shown) {
            const std::size_t to = std::min(length, from + block);
            double sum = 0;
            for (std::size_t k = from; k < to; ++k) sum += grid[k];
            grid[shown] = sum / double(to - from);
        }
    }
    // Cycles per sample of the grid, then per sample of the range.
    const double cycles =
        tinhTansoAmThanhFFT(std::span<const double>(grid.data(), shown), 1.0) / double(block);
    // One sample of the range is 1 / h of v.
    return 2 * kPi * cycles * s.h;
}

/// Amplitude, phase and offset of a sine of angular frequency ω by linear least squares
/// (a·sin ωv + b·cos ωv + D), as A·sin(ωv + φ) + D.
std::array<double, 4> sineStart(const Samples& s, double omega, std::vector<double>& sn,
                                std::vector<double>& cs, double& ssRes) {
    sineBasis(s, omega, 0, sn, cs);
    const Eigen::Vector3d c =
        linearLeastSquares<3>(s, [&](std::size_t i, Eigen::Vector3d& r) { r << sn[i], cs[i], 1; });
    ssRes = 0;
    for (std::size_t i = 0; i < s.y.size(); ++i) {
        const double r = c[0] * sn[i] + c[1] * cs[i] + c[2] - s.y[i];
        ssRes += r * r;
    }
    return {std::hypot(c[0], c[1]), omega, std::atan2(c[1], c[0]), c[2]};
}

/// An angle in (−π, π].
double wrapAngle(double a) {
    double w = std::remainder(a, 2 * kPi);
    if (w <= -kPi) w += 2 * kPi;
    return w;
}

/// Keeps the smallest converged fit of the starts.
std::optional<LocalFit> bestOf(CurveModel model, const Samples& s,
                               const std::vector<std::array<double, 4>>& starts, int& iterations) {
    std::optional<LocalFit> best;
    for (const auto& start : starts) {
        const std::optional<LocalFit> fit = levenbergMarquardt(model, s, start, iterations);
        if (fit && (!best || fit->ssRes < best->ssRes)) best = fit;
    }
    return best;
}

}  // namespace

QString curveModelTitle(CurveModel model) {
    switch (model) {
        case CurveModel::quadratic:
            return QStringLiteral("Bậc hai");
        case CurveModel::exponential:
            return QStringLiteral("Hàm mũ");
        case CurveModel::power:
            return QStringLiteral("Lũy thừa");
        case CurveModel::sine:
            return QStringLiteral("Hình sin");
    }
    return {};
}

QString curveModelName(CurveModel model) {
    switch (model) {
        case CurveModel::quadratic:
            return QStringLiteral("quadratic");
        case CurveModel::exponential:
            return QStringLiteral("exponential");
        case CurveModel::power:
            return QStringLiteral("power");
        case CurveModel::sine:
            return QStringLiteral("sine");
    }
    return {};
}

std::optional<CurveModel> curveModelFromName(const QString& name) {
    for (CurveModel m : kCurveModels)
        if (curveModelName(m) == name) return m;
    return std::nullopt;
}

int parameterCount(CurveModel model) {
    switch (model) {
        case CurveModel::power:
            return 2;
        case CurveModel::sine:
            return 4;
        default:
            return 3;
    }
}

double CurveFit::valueAt(double t) const { return localValue(model, local, (t - centre) / scale); }

CurveFitResult fitCurve(CurveModel model, std::span<const double> values, double p,
                        std::size_t first) {
    CurveFitResult result;
    std::size_t finite = 0;
    for (double v : values) finite += std::isfinite(v);
    if (finite < std::size_t(parameterCount(model))) return result;
    result.status = Status::noFit;
    if (!(p > 0) || !std::isfinite(p)) return result;
    // Long ranges give the buffers back however the fit ends.
    struct Release {
        bool due;
        ~Release() {
            if (due) releaseScratch();
        }
    } release{values.size() > kKeptScratchSamples};
    Samples& s = scratch();
    collect(s, model, values, p, first);
    std::vector<double>& basisA = startBuffers().a;
    std::vector<double>& basisB = startBuffers().b;

    CurveFit& fit = result.fit;
    fit.model = model;
    fit.used = s.y.size();
    fit.centre = s.centre;
    fit.scale = s.scale;
    std::optional<LocalFit> local;
    switch (model) {
        case CurveModel::quadratic: {
            // Constant values are the curve y = c itself, without the rounding the normal
            // equations would leave in a and b.
            if (s.constant) {
                local = LocalFit{{0, 0, s.y[0], 0}, 0};
                local->ssRes = residualSum(model, s, local->x);
                break;
            }
            const Eigen::Vector3d c = linearLeastSquares<3>(
                s, [&](std::size_t i, Eigen::Vector3d& r) { r << s.v[i] * s.v[i], s.v[i], 1; });
            local = LocalFit{{c[0], c[1], c[2], 0}, 0};
            local->ssRes = residualSum(model, s, local->x);
            break;
        }
        case CurveModel::exponential: {
            if (s.constant) return result;
            std::vector<std::array<double, 4>> starts;
            if (const std::optional<double> rate = exponentialRate(s))
                starts.push_back(exponentialStart(s, *rate, basisA));
            else
                starts = {exponentialStart(s, -1, basisA), exponentialStart(s, 1, basisA)};
            local = bestOf(model, s, starts, fit.iterations);
            break;
        }
        case CurveModel::power: {
            // A power of a time ≤ 0 is not real for every exponent.
            if (s.logV.empty() || s.allZero) return result;
            if (s.constant) {  // y = c·t⁰
                local = LocalFit{{s.y[0], 0, 0, 0}, 0};
                local->ssRes = residualSum(model, s, local->x);
                break;
            }
            local = bestOf(model, s, {powerStart(s, basisA)}, fit.iterations);
            break;
        }
        case CurveModel::sine: {
            if (s.constant) return result;
            // The peak's frequency, and half a cycle over the range either side of it: a range
            // of a few cycles puts the peak a bin off, where the fit may settle on a wrong one.
            // A start whose linear fit explains far less than the best one's is a wrong
            // frequency, not a second candidate: it is not refined.
            const double omega = spectrumFrequency(s);
            std::vector<std::pair<double, std::array<double, 4>>> candidates;
            for (double w : {omega, omega - kPi / 2, omega + kPi / 2}) {
                if (w <= kPi / 4 && w != omega) continue;
                double ss = 0;
                const std::array<double, 4> start = sineStart(s, w, basisA, basisB, ss);
                candidates.emplace_back(ss, start);
            }
            std::sort(candidates.begin(), candidates.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<std::array<double, 4>> starts;
            for (const auto& [ss, start] : candidates)
                if (starts.empty() || s.ssTot - ss > 0.5 * (s.ssTot - candidates[0].first))
                    starts.push_back(start);
            local = bestOf(model, s, starts, fit.iterations);
            break;
        }
    }
    if (!local) return result;

    std::array<double, 4>& x = local->x;
    if (model == CurveModel::sine) {
        if (x[1] == 0) return result;
        if (x[1] < 0) {  // A·sin(−ωv + φ) = A·sin(ωv + π − φ)
            x[1] = -x[1];
            x[2] = kPi - x[2];
        }
        if (x[0] < 0) {  // −A·sin(α) = A·sin(α + π)
            x[0] = -x[0];
            x[2] += kPi;
        }
        x[2] = wrapAngle(x[2]);
    }
    fit.local = x;

    // From the fit's time v = (t − m) / h to the chart's time t.
    const double m = s.centre, h = s.scale;
    switch (model) {
        case CurveModel::quadratic: {
            const double a = x[0] / (h * h), b = x[1] / h;
            fit.params = {a, b - 2 * a * m, (a * m - b) * m + x[2], 0};
            break;
        }
        case CurveModel::exponential: {
            const double rate = x[1] / h;
            fit.params = {x[0] * std::exp(-rate * m), rate, x[2], 0};
            break;
        }
        case CurveModel::power:
            fit.params = {x[0] * std::pow(h, -x[1]), x[1], 0, 0};
            break;
        case CurveModel::sine: {
            const double omega = x[1] / h;
            fit.params = {x[0], omega, wrapAngle(x[2] - omega * m), x[3]};
            break;
        }
    }
    for (double v : fit.params)
        if (!std::isfinite(v)) return result;

    const double n = double(s.y.size());
    fit.rmse = std::sqrt(local->ssRes / n);
    fit.r2 = s.constant || s.ssTot == 0 ? 1 : 1 - local->ssRes / s.ssTot;
    if (model == CurveModel::sine && fit.r2 < kMinSineR2) return result;
    result.status = Status::fitted;
    return result;
}

}  // namespace dolab::analysis
