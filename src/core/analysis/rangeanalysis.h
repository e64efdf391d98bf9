// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "analysis/curvefit.h"

namespace dolab::analysis {

/// The analysis kinds, numbered as the analysis pop-up numbers them. 7 is no analysis.
enum class AnalysisKind : int {
    toaDo = 0,      ///< "Tọa độ": time and value at one cursor
    chenhLech = 1,  ///< "Chênh lệch": values at two cursors and their difference
    doDoc = 2,      ///< "Độ dốc": least-squares line between two cursors
    trungBinh = 3,  ///< "Trung bình": minimum, maximum and mean between two cursors
    rms = 4,        ///< "RMS": root mean square between two cursors
    duongCong = 5,  ///< "Đường cong": a curve of the chosen model between two cursors
    tiepTuyen = 6,  ///< "Tiếp tuyến": the slope at the sample of one cursor
    none = 7,       ///< no analysis
    dienTich = 8,   ///< "Diện tích": the signed area between two cursors
};

/// The cursors a kind places on the chart: 1 for kinds 0 and 6, 2 for kinds 1–5 and 8, none
/// otherwise.
int cursorCount(AnalysisKind kind);

/// One channel's result as a display posts it: the channel key and its result map, with
/// "coordinates" (a list of numbers, or of [x, y] lists) and, by kind, "deltaY" or "fit" (a map
/// with "slope", "intercept" and "r2"). Maps keep the shapes loose on purpose: the analysis box
/// shows whatever arrives and writes "—" for a shape it does not expect.
struct ResultEntry {
    QString key;
    QVariantMap result;
    bool operator==(const ResultEntry&) const = default;
};
/// The results of one display, one entry per channel in the display's order.
using Results = QList<ResultEntry>;

/// The value at time `x` of a series whose sample i lies at (first + i)·p seconds (`first`: the
/// run index of its oldest held sample): linear between the two samples of the first interval
/// [t_i, t_i+1] that holds x; the last value when none does (x past the last sample, before the
/// first, not a number, or a single sample). NaN for an empty series.
double interpolateY(std::span<const double> values, double p, double x, std::size_t first = 0);

/// A least-squares straight line y = slope·x + intercept and its coefficient of determination.
struct LinearFit {
    double slope = 0;
    double intercept = 0;
    double r2 = 0;
    /// {"slope", "intercept", "r2"}, all doubles.
    QVariantMap toMap() const;
};

/// Running sums of points for `LinearFit`, so that a fit over a long stretch of samples needs no
/// list of points.
class FitSums {
public:
    void add(double x, double y) {
        ++n_;
        sx_ += x;
        sy_ += y;
        sxx_ += x * x;
        sxy_ += x * y;
        syy_ += y * y;
    }
    std::size_t count() const { return n_; }
    /// Fewer than two points: all zero. Points all at one x: slope 0, intercept the mean of y,
    /// r2 0. A perfect fit (all y equal) has r2 1.
    LinearFit fit() const;

private:
    std::size_t n_ = 0;
    double sx_ = 0, sy_ = 0, sxx_ = 0, sxy_ = 0, syy_ = 0;
};

LinearFit linearBestFit(std::span<const QPointF> points);

/// The sample indices i of a series of `length` samples with x0 ≤ (first + i)·p ≤ x1, as
/// [first, end) of positions in the series.
struct IndexRange {
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t count() const { return end > first ? end - first : 0; }
};
IndexRange samplesBetween(std::size_t length, double p, double x0, double x1,
                          std::size_t first = 0);

/// Minimum, maximum and mean of a non-empty stretch; a not-a-number sample makes all three NaN.
struct Statistics {
    double min = 0, max = 0, mean = 0;
};
Statistics statistics(std::span<const double> values);
/// √(Σ v² / count) of a non-empty stretch.
double rootMeanSquare(std::span<const double> values);

/// Where the cursors of `kind` start on a view that shows the sample indices [s, e]: one in the
/// middle for kinds 0 and 6, two at a quarter and three quarters for kinds 1–4 and 8, none
/// otherwise.
QList<double> limitCursors(AnalysisKind kind, double s, double e, double p);

/// The time under x on a chart area `width` wide (plot from 50 to width − 20) that shows the
/// sample indices [s, e].
double tappedTime(double x, double width, double s, double e, double p);
/// The sample index whose time i·p is nearest to t among the indices of a longest series of
/// `longest` samples (the lower index on a tie); none when there are no samples.
std::optional<std::size_t> snapIndex(std::size_t longest, double p, double t);
/// The index of the cursor nearest to t (the lower index on a tie); -1 when there is none.
int nearestCursor(const QList<double>& cursors, double t);

/// What a series carries beside its samples, for the kinds that measure against time (6, 8): the
/// seconds between two samples of its own run (the run's period carried with its data; 0 when
/// the samples came without one, and then the cursors' `p` stands in), the unit its values
/// are shown in, and the model of the curve fit.
struct SeriesContext {
    double runSecondsPerSample = 0;
    QString unit;
    /// Kind 5: the model fitted.
    CurveModel curve = CurveModel::quadratic;
};

/// What the analysis gives for one channel: its result, for kind 2 the ends of the fitted line
/// (time, value), for kind 6 the tangent, for kind 8 the samples integrated, and the console
/// trace line of the computation (empty for kind 1).
struct SeriesOutcome {
    QVariantMap result;
    std::optional<std::pair<QPointF, QPointF>> line;
    /// Kind 6: the point the tangent passes through (time, value) and its slope per second.
    struct TangentMark {
        QPointF point;
        double slope = 0;
    };
    std::optional<TangentMark> tangent;
    /// Kind 8: the positions in `values` from the first to the last finite sample integrated.
    std::optional<IndexRange> area;
    /// Kind 5: the fitted curve, drawn between the cursors' times `from` and `to`.
    struct CurveMark {
        CurveFit fit;
        double from = 0, to = 0;
    };
    std::optional<CurveMark> curve;
    QString trace;
};
/// The result of `kind` for the series `key` at cursors `cursors`, or none: an empty series, a
/// two-cursor kind without exactly two cursors, no cursor, a slope range with fewer than two
/// samples, a mean range with none, an RMS range with fewer than two, a tangent or an area with
/// fewer than two finite samples, or a kind without analysis. Kinds 1–4 use the cursors in list
/// order; an area lies between its two cursors whichever is first. Sample i of `values` has run
/// index first + i and lies at (first + i)·p seconds on the chart, which places the cursors; kinds
/// 6 and 8 take the time between samples from `context`: the tangent is taken at the sample whose
/// time is nearest to the cursor (no result when the series does not hold that sample), t_i =
/// (first + i) × the run's seconds per sample. Kind 5 fits `context.curve` to the samples between
/// its two cursors (whichever is first) in the chart's time (first + i)·p: no result with fewer
/// finite samples than the model's parameters; a result without "curve" parameters when the fit
/// has no honest answer.
std::optional<SeriesOutcome> analyseSeries(const QString& key, AnalysisKind kind,
                                           std::span<const double> values, double p,
                                           const QList<double>& cursors, std::size_t first = 0,
                                           const SeriesContext& context = {});

}  // namespace dolab::analysis
