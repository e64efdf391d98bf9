// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <cstddef>

namespace dolab::chart {

/// The first and the last visible sample index of the live chart, as real numbers.
struct VisibleRange {
    double first = 0;
    double last = 0;
    bool operator==(const VisibleRange&) const = default;
};

/// The plot inside a chart area of W × H logical pixels: 50 px on the left for the value labels,
/// 20 px on the right, 10 px above and 30 px below for the time labels. The painter and the
/// pointer handling share it.
struct PlotGeometry {
    double width = 0;   ///< W, the whole chart area
    double height = 0;  ///< H

    double plotWidth() const { return width - 70; }    ///< e
    double plotHeight() const { return height - 40; }  ///< h
    static constexpr double left = 50;
    static constexpr double top = 10;
    double right() const { return width - 20; }
    double bottom() const { return plotHeight() + 10; }
    /// A plot of at most 10 px either way draws nothing but white.
    bool drawable() const { return plotWidth() > 10 && plotHeight() > 10; }
};

/// Vertical mapping: the value `centre` on the middle line, centre ± `halfRange` on the top and
/// bottom edges. Results are limited to a band far outside the plot so that huge or tiny values
/// stay finite and can be clipped safely.
struct ValueMapping {
    double centre = 0;
    double halfRange = 1;  ///< g = (yMax − yMin) / 2 × yZoom
    double plotHeight = 0;

    double y(double v) const;
};

/// Horizontal mapping of sample indices [l, m] onto the plot width.
struct IndexMapping {
    double first = 0;  ///< l
    double last = 0;   ///< m
    double plotWidth = 0;

    double x(double index) const {
        const double span = last - first;
        return (index - first) / (span == 0 ? 1 : span) * plotWidth + PlotGeometry::left;
    }
};

/// Value-grid label i (0 … 10, top to bottom): ((1 − i / 10) × 2 − 1) × g + c.
double valueGridLabelValue(int i, double halfRange, double centre);
/// y of value-grid line i.
inline double valueGridLineY(int i, double plotHeight) { return plotHeight * i / 10 + 10; }

/// Seconds per sample of a sampling period in milliseconds (0.001 when it is not positive).
double secondsPerSample(int tanSoLayMau);
/// Time-grid step for p seconds per sample: chosen from the sampling rate, never below p.
double timeGridStep(double p);
/// Decimals of time labels for step d.
int timeLabelDecimals(double d);

/// The time grid of one frame: lines at T = (q + k) · d for k = 0 … lineCount − 1, of which only
/// those within [t0, t1] are drawn; a drawn line with k mod every = 0 is labelled, and so is the
/// last line (k = n). When there are more lines than n may count (999), n is not the last line
/// and marks nothing: it would label an arbitrary line next to a labelled one.
struct TimeGrid {
    double step = 1;  ///< d
    int decimals = 1;
    double t0 = 0, t1 = 0;
    long long q = 0, u = 0;
    int n = 1;              ///< N
    int every = 1;          ///< label every this many lines
    bool nClamped = false;  ///< N was limited to 999

    static TimeGrid make(VisibleRange r, double secondsPerSample);
    long long lineCount() const { return u - q + 1; }
    double time(long long k) const { return double(q + k) * step; }
    bool visible(double t) const { return t >= t0 - 1e-9 && t <= t1 + 1e-9; }
    bool labelled(long long k) const { return k % every == 0 || (k == n && !nClamped); }
    /// x of time t on a plot `plotWidth` wide.
    double x(double t, double plotWidth) const {
        const double span = t1 - t0;
        return (t - t0) / (span == 0 ? 1 : span) * plotWidth + PlotGeometry::left;
    }
    /// The first and last k whose line is drawn (first > last when none).
    long long firstVisible() const;
    long long lastVisible() const;
    /// Calls `label(k)` for each labelled line from k0 to k1 in order of position: the multiples
    /// of `every`, and line N where it is not one of them.
    template <typename Fn>
    void forEachLabelledLine(long long k0, long long k1, Fn&& label) const {
        const bool extraN = !nClamped && n % every != 0 && n >= k0 && n <= k1;
        bool nDone = !extraN;
        for (long long k = (k0 + every - 1) / every * every; k <= k1; k += every) {
            if (!nDone && n < k) {
                label(n);
                nDone = true;
            }
            label(k);
        }
        if (!nDone) label(n);
    }
};

/// Keeps labels on one row from overlapping: a label is placed only when its box starts at or
/// after the end of the last placed one.
class LabelPlacer {
public:
    /// Would a label centred at `centre` and at least `minWidth` wide be placed?
    bool mayFit(double centre, double minWidth) const { return centre - minWidth / 2 >= lastEnd_; }
    /// Places a label centred at `centre` and `width` wide when it does not overlap.
    bool place(double centre, double width);

private:
    double lastEnd_ = -1e300;
};

/// How one frame draws the series: which sample indices, and either one min–max bucket per
/// `bucket` samples (envelope) or every sample, with a dot on every `dotStep`-th (0: no dots).
struct SeriesPlan {
    long long first = 0;  ///< first drawn index
    long long end = 0;    ///< one past the last drawn index
    bool envelope = false;
    long long bucket = 1;
    int dotStep = 0;

    long long count() const { return end - first; }
    bool empty() const { return first >= end; }
};

/// The run indices drawn for the visible range `r` when the newest sample of any series has run
/// index `endIndex` − 1, and how they are drawn.
SeriesPlan planSeries(VisibleRange r, std::size_t endIndex, double plotWidth);

/// The name drawn for a channel key: the part after the first comma, or the whole key.
QString seriesLabel(const QString& key);

}  // namespace dolab::chart
