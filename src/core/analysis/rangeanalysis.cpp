// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/rangeanalysis.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/tangentarea.h"
#include "util/numberformat.h"

namespace dolab::analysis {
namespace {

// Turns a channel's samples and the chart's cursor times into analysis results. Cursors are
// placed, tapped and snapped in chart time, and binary searches over the sorted sample times
// (first + i)·p pick the samples that a cursor or a pair of cursors covers. analyseSeries then
// dispatches on the kind to interpolation, a least-squares line, statistics, RMS, a tangent, an
// area or a curve fit. Each branch fills a SeriesOutcome with a loose result map, an optional mark
// to draw and a trace line. Sample times are never stored: every helper recomputes them from
// position, period and the run index of the oldest held sample.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// The time of position i of a series whose oldest held sample has run index `first`.
double timeOf(std::size_t i, double p, std::size_t first = 0) { return double(first + i) * p; }

/// The first position in [0, n] whose time satisfies `pred` (times grow with the position, so
/// the positions that satisfy it form a suffix).
template <typename Pred>
std::size_t firstIndex(std::size_t n, double p, std::size_t first, Pred pred) {
    // A lower-bound search: lo only rises past positions whose time fails pred, and hi only falls
    // onto ones that pass. So lo == hi ends on the first passing position, or on n when none
    // passes. With p = 0.5, first = 2, n = 4 and pred t ≥ 1.6, the times are 1, 1.5, 2 and 2.5,
    // and the result is 2.
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        // Taking lo + (hi − lo)/2 keeps the midpoint from overflowing for large positions.
        const std::size_t mid = lo + (hi - lo) / 2;
        if (pred(timeOf(mid, p, first)))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The two-number list, [x, y] or [from, to], that the result maps carry.
QVariantList pair(double a, double b) { return QVariantList{a, b}; }

}  // namespace

double interpolateY(std::span<const double> values, double p, double x, std::size_t first) {
    const std::size_t n = values.size();
    if (n == 0) return kNaN;
    // Negated comparisons so that a NaN time falls outside every interval.
    if (n == 1 || !(x >= timeOf(0, p, first) && x <= timeOf(n - 1, p, first))) return values.back();
    // The first interval [t_i, t_i+1] holding x starts one before the first time at or past x.
    const std::size_t j = firstIndex(n, p, first, [x](double t) { return t >= x; });
    // Because x ≤ t_{n−1}, j never exceeds n − 1, so i + 1 stays in range. j is 0 only when x
    // equals the first time exactly, and the interval is then [t_0, t_1].
    const std::size_t i = j == 0 ? 0 : j - 1;
    const double t0 = timeOf(i, p, first), t1 = timeOf(i + 1, p, first);
    // With p = 1, first = 0, values {10, 20, 30} and x = 1.5, the search gives j = 2, so i = 1 and
    // the result is 20 + 0.5·10 = 25.
    return values[i] + (x - t0) / (t1 - t0) * (values[i + 1] - values[i]);
}

QVariantMap LinearFit::toMap() const {
    return QVariantMap{{QStringLiteral("slope"), slope},
                       {QStringLiteral("intercept"), intercept},
                       {QStringLiteral("r2"), r2}};
}

// Closed-form least squares from the running sums. d is n·Σ(x − x̄)², so it is zero only when
// every x is equal.
LinearFit FitSums::fit() const {
    LinearFit f;
    if (n_ < 2) return f;
    const double n = double(n_);
    const double d = n * sxx_ - sx_ * sx_;
    // With no spread in x no slope can be found, so the line lies flat at the mean of y and r2
    // stays 0.
    if (d == 0) {
        f.intercept = sy_ / n;
        return f;
    }
    f.slope = (n * sxy_ - sx_ * sy_) / d;
    f.intercept = (sy_ - sx_ * f.slope) / n;
    // ssTot is Σ(y − ȳ)². ssRes removes the explained part, slope·Σ(x − x̄)(y − ȳ).
    const double ssTot = syy_ - sy_ * sy_ / n;
    const double ssRes = ssTot - (sxy_ - sx_ * sy_ / n) * f.slope;
    // Example: the points (0,1), (1,3) and (2,5) give d = 6, slope = (39 − 27)/6 = 2, intercept =
    // (9 − 6)/3 = 1, ssTot = 8, ssRes = 0 and r2 = 1. When every y is equal there is nothing to
    // explain, and that counts as a perfect fit.
    f.r2 = ssTot == 0 ? 1 : 1 - ssRes / ssTot;
    return f;
}

LinearFit linearBestFit(std::span<const QPointF> points) {
    FitSums sums;
    for (const QPointF& pt : points) sums.add(pt.x(), pt.y());
    return sums.fit();
}

// first is the first position at or past x0, and end is the first position strictly past x1, so
// samples at either end count as inside. When x1 < x0, end ≤ first and count() is 0. With p = 1,
// first = 0, length 10, x0 = 2.5 and x1 = 5, the range is [3, 6), which holds samples 3, 4 and 5.
IndexRange samplesBetween(std::size_t length, double p, double x0, double x1, std::size_t first) {
    IndexRange r;
    r.first = firstIndex(length, p, first, [x0](double t) { return t >= x0; });
    r.end = firstIndex(length, p, first, [x1](double t) { return t > x1; });
    return r;
}

Statistics statistics(std::span<const double> values) {
    // front() needs a non-empty span; the one caller in this file checks for that first.
    Statistics s{values.front(), values.front(), 0};
    double sum = 0;
    bool gap = false;
    for (double v : values) {
        gap = gap || std::isnan(v);
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        sum += v;
    }
    s.mean = sum / double(values.size());
    // std::min and std::max give order-dependent answers around a NaN, so any gap turns all three
    // figures into NaN rather than a partial result.
    if (gap) s.min = s.max = s.mean = kNaN;
    return s;
}

double rootMeanSquare(std::span<const double> values) {
    double squares = 0;
    for (double v : values) squares += v * v;
    // An empty span would give 0/0, which is NaN; the caller here passes at least two samples.
    return std::sqrt(squares / double(values.size()));
}

// Relies on the enum's numeric order: the range check covers kinds 1 to 5, and kind 7 or any
// unlisted value falls through to 0.
int cursorCount(AnalysisKind kind) {
    if (kind == AnalysisKind::toaDo || kind == AnalysisKind::tiepTuyen) return 1;
    if ((kind >= AnalysisKind::chenhLech && kind <= AnalysisKind::duongCong) ||
        kind == AnalysisKind::dienTich)
        return 2;
    return 0;
}

// s and e are sample indices, so multiplying by p gives the view's times. With s = 0, e = 100 and
// p = 0.1 the view spans 0 to 10 s: one cursor lands at 5 s, and two land at 2.5 s and 7.5 s.
QList<double> limitCursors(AnalysisKind kind, double s, double e, double p) {
    const double a = s * p, b = e * p;
    switch (cursorCount(kind)) {
        case 1:
            return {(a + b) / 2};
        case 2:
            return {a + (b - a) / 4, a + 3 * (b - a) / 4};
        default:
            return {};
    }
}

double tappedTime(double x, double width, double s, double e, double p) {
    // The plot starts at pixel 50 and is width − 70 wide, and the pixel span maps linearly onto
    // the view's time span. With width 570, s = 0, e = 100 and p = 0.1, a tap at x = 300 gives
    // 250/500 · 10 = 5 s.
    return s * p + (x - 50) / (width - 70) * (e * p - s * p);
}

std::optional<std::size_t> snapIndex(std::size_t longest, double p, double t) {
    if (longest == 0) return std::nullopt;
    const double guess = std::floor(t / p);
    // The nearest index is next to ⌊t / p⌋, or at an end when t lies outside the samples.
    std::size_t k = 0;
    // A guess at or past the last index clamps to that index. A guess at or below zero, or NaN,
    // leaves k at 0, so the cast only ever sees in-range values.
    if (guess >= double(longest - 1))
        k = longest - 1;
    else if (guess > 0)
        k = std::size_t(guess);
    // Only k − 1, k and k + 1 are compared, in rising order with a strict <, so the lower index
    // wins a tie. With p = 0.5 and t = 1.3 the guess is 2, and indices 1, 2 and 3 lie 0.8, 0.3 and
    // 0.2 away, so 3 is chosen.
    std::size_t best = k == 0 ? 0 : k - 1;
    double bestDistance = std::abs(timeOf(best, p) - t);
    for (std::size_t i = best + 1; i <= std::min(k + 1, longest - 1); ++i) {
        const double d = std::abs(timeOf(i, p) - t);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int nearestCursor(const QList<double>& cursors, double t) {
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < cursors.size(); ++i) {
        const double d = std::abs(cursors[i] - t);
        // The best < 0 test admits the first cursor without a sentinel distance. The strict <
        // keeps the earliest of equally near cursors.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

namespace {

/// Kind 6: the tangent at the sample under the cursor.
std::optional<SeriesOutcome> tangentOutcome(const QString& key, std::span<const double> values,
                                            double p, double x, std::size_t first,
                                            double runSeconds, const QString& unit) {
    // The cursor sits on a sample time i·p of the chart (a tap snaps it there): that sample.
    const double index = std::floor(x / p + 0.5);
    // Flooring x/p + 0.5 rounds the cursor to the nearest chart index. The negated comparisons
    // reject NaN as well as indices outside the held run indices [first, first + size).
    if (!(index >= double(first)) || !(index < double(first) + double(values.size())))
        return std::nullopt;
    const std::size_t i = std::size_t(index) - first;
    const std::optional<Tangent> tangent = tangentAt(values, i, runSeconds);
    if (!tangent) return std::nullopt;
    SeriesOutcome out;
    // The reported time uses the run's seconds per sample, while the lookup above used the chart's
    // p; the two can differ.
    const double t = timeOf(i, runSeconds, first);
    out.result.insert(QStringLiteral("coordinates"), pair(t, tangent->value));
    out.result.insert(QStringLiteral("slope"), tangent->slope);
    out.result.insert(QStringLiteral("unit"), unit);
    out.tangent = SeriesOutcome::TangentMark{QPointF(t, tangent->value), tangent->slope};
    out.trace = QStringLiteral("📍 [Phân tích 6] %1: t=%2 s, slope=%3")
                    .arg(key, formatShortest(t), formatShortest(tangent->slope));
    return out;
}

/// Kind 8: the area over the samples between the two cursors.
std::optional<SeriesOutcome> areaOutcome(const QString& key, std::span<const double> values,
                                         double p, double x0, double x1, std::size_t first,
                                         double runSeconds, const QString& unit) {
    // Passing min and max makes the area the same whichever cursor comes first.
    const IndexRange range =
        samplesBetween(values.size(), p, std::min(x0, x1), std::max(x0, x1), first);
    const std::optional<Area> area =
        trapezoidArea(values.subspan(range.first, range.count()), runSeconds);
    if (!area) return std::nullopt;
    SeriesOutcome out;
    // area->first and area->last are added to range.first, so they are read as positions in the
    // subspan. The stored IndexRange is half-open, hence last + 1.
    const std::size_t from = range.first + area->first, last = range.first + area->last;
    out.result.insert(QStringLiteral("coordinates"),
                      pair(timeOf(from, runSeconds, first), timeOf(last, runSeconds, first)));
    out.result.insert(QStringLiteral("area"), area->area);
    out.result.insert(QStringLiteral("unit"), unit);
    out.area = IndexRange{from, last + 1};
    out.trace = QStringLiteral("📍 [Phân tích 8] %1: area=%2").arg(key, formatShortest(area->area));
    return out;
}

/// Kind 5: the curve of `model` through the samples between the two cursors. The result carries
/// the cursors' times as "coordinates" and, in "curve", the model's name and, when it fitted, its
/// "params" in the chart's time with "r2" and "rmse".
std::optional<SeriesOutcome> curveOutcome(const QString& key, std::span<const double> values,
                                          double p, double x0, double x1, std::size_t first,
                                          CurveModel model) {
    const double from = std::min(x0, x1), to = std::max(x0, x1);
    const IndexRange range = samplesBetween(values.size(), p, from, to, first);
    const CurveFitResult fitted =
        fitCurve(model, values.subspan(range.first, range.count()), p, first + range.first);
    // Only too few samples drops the channel. A fit that fails still yields the model name and a
    // trace, just without params.
    if (fitted.status == CurveFitResult::Status::tooFewSamples) return std::nullopt;
    SeriesOutcome out;
    out.result.insert(QStringLiteral("coordinates"), pair(from, to));
    QVariantMap curve{{QStringLiteral("model"), curveModelName(model)}};
    if (fitted.status == CurveFitResult::Status::fitted) {
        const CurveFit& fit = fitted.fit;
        QVariantList params;
        // Only the model's parameterCount entries of fit.params are reported.
        for (int i = 0; i < parameterCount(model); ++i) params.append(fit.params[std::size_t(i)]);
        curve.insert(QStringLiteral("params"), params);
        curve.insert(QStringLiteral("r2"), fit.r2);
        curve.insert(QStringLiteral("rmse"), fit.rmse);
        out.curve = SeriesOutcome::CurveMark{fit, from, to};
        QStringList shown;
        for (const QVariant& v : params) shown << formatShortest(v.toDouble());
        out.trace = QStringLiteral("📍 [Phân tích 5] %1: %2 [%3], r2=%4, rmse=%5")
                        .arg(key, curveModelName(model), shown.join(QStringLiteral(", ")),
                             formatShortest(fit.r2), formatShortest(fit.rmse));
    } else {
        out.trace = QStringLiteral("📍 [Phân tích 5] %1: %2 không khớp được")
                        .arg(key, curveModelName(model));
    }
    out.result.insert(QStringLiteral("curve"), curve);
    return out;
}

}  // namespace

std::optional<SeriesOutcome> analyseSeries(const QString& key, AnalysisKind kind,
                                           std::span<const double> values, double p,
                                           const QList<double>& cursors, std::size_t first,
                                           const SeriesContext& context) {
    if (values.empty() || cursors.isEmpty()) return std::nullopt;
    // A missing or non-positive run period falls back to the chart's p.
    const double runSeconds = context.runSecondsPerSample > 0 ? context.runSecondsPerSample : p;
    if (kind == AnalysisKind::tiepTuyen)
        return tangentOutcome(key, values, p, cursors[0], first, runSeconds, context.unit);
    if (kind == AnalysisKind::duongCong) {
        if (cursors.size() != 2) return std::nullopt;
        return curveOutcome(key, values, p, cursors[0], cursors[1], first, context.curve);
    }
    if (kind == AnalysisKind::dienTich) {
        if (cursors.size() != 2) return std::nullopt;
        return areaOutcome(key, values, p, cursors[0], cursors[1], first, runSeconds, context.unit);
    }
    const QString coordinates = QStringLiteral("coordinates");
    SeriesOutcome out;
    if (kind == AnalysisKind::toaDo) {
        const double x = cursors[0];
        const double y = interpolateY(values, p, x, first);
        out.result.insert(coordinates, pair(x, y));
        out.trace = QStringLiteral("📍 [Calc] Sensor=%1 | t=%2 s → y=%3")
                        .arg(key, formatShortest(x), formatShortest(y));
        return out;
    }
    // Only kinds 1 to 4 remain past here, each needing exactly two cursors; kind 7 and any value
    // outside that range stop here.
    if (kind < AnalysisKind::chenhLech || kind > AnalysisKind::rms || cursors.size() != 2)
        return std::nullopt;
    const double x0 = cursors[0], x1 = cursors[1];
    if (kind == AnalysisKind::chenhLech) {
        const double y0 = interpolateY(values, p, x0, first);
        const double y1 = interpolateY(values, p, x1, first);
        out.result.insert(coordinates, QVariantList{pair(x0, y0), pair(x1, y1)});
        out.result.insert(QStringLiteral("deltaY"), y1 - y0);
        return out;
    }
    // Unlike kinds 5 and 8, the cursors are not ordered here, so x0 > x1 gives an empty range and
    // no result for kinds 2 to 4.
    const IndexRange range = samplesBetween(values.size(), p, x0, x1, first);
    const std::span<const double> inside = values.subspan(range.first, range.count());
    if (kind == AnalysisKind::doDoc) {
        if (inside.size() < 2) return std::nullopt;
        FitSums sums;
        // The line is fitted against chart times and then evaluated at the cursors themselves, so
        // its drawn ends span the cursors rather than the first and last samples.
        for (std::size_t i = range.first; i < range.end; ++i)
            sums.add(timeOf(i, p, first), values[i]);
        const LinearFit fit = sums.fit();
        const QPointF from(x0, fit.slope * x0 + fit.intercept);
        const QPointF to(x1, fit.slope * x1 + fit.intercept);
        out.result.insert(coordinates,
                          QVariantList{pair(from.x(), from.y()), pair(to.x(), to.y())});
        out.result.insert(QStringLiteral("fit"), fit.toMap());
        out.line = std::pair(from, to);
        out.trace = QStringLiteral("📍 [Phân tích 2] %1: slope=%2, intercept=%3, r2=%4")
                        .arg(key, formatShortest(fit.slope), formatShortest(fit.intercept),
                             formatShortest(fit.r2));
        return out;
    }
    if (kind == AnalysisKind::trungBinh) {
        if (inside.empty()) return std::nullopt;
        const Statistics s = statistics(inside);
        out.result.insert(coordinates, QVariantList{s.min, s.max, s.mean});
        out.trace =
            QStringLiteral("📍 [Phân tích 3] %1: min=%2, max=%3, avg=%4")
                .arg(key, formatShortest(s.min), formatShortest(s.max), formatShortest(s.mean));
        return out;
    }
    // Only kind 4, RMS, reaches this point.
    if (inside.size() < 2) return std::nullopt;
    const double rms = rootMeanSquare(inside);
    out.result.insert(coordinates, QVariantList{rms});
    out.trace = QStringLiteral("📍 [Phân tích 4] %1: RMS=%2").arg(key, formatShortest(rms));
    return out;
}

}  // namespace dolab::analysis
