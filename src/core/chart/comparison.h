// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointF>
#include <QString>
#include <memory>
#include <span>
#include <vector>

#include "model/samplerange.h"
#include "model/storedrun.h"

namespace dolab::chart {

/// Runs compared in one chart: the class repeats an experiment and lays its tries over each
/// other, every run starting at t = 0 and keeping its own sampling period.
namespace comparison {

/// How many runs may be compared at once.
constexpr int kMinRuns = 2;
constexpr int kMaxRuns = 4;
inline bool canCompare(std::size_t selected) {
    return selected >= std::size_t(kMinRuns) && selected <= std::size_t(kMaxRuns);
}

/// One series of the comparison: a channel of one run.
struct Series {
    /// Unique among the series: "Lần N · sensor" (the device is added when one run has two
    /// channels of the same sensor). Results and cards are keyed by it.
    QString key;
    /// The channel key of the channel ("device,sensor"), for the legend's device line.
    QString channelKey;
    QString sensor;
    QString unit;
    int runNumber = 0;
    /// The run's place among the compared runs (0 for the first): it picks the dash pattern.
    int runIndex = 0;
    /// The run's own sampling period in ms (at least 1).
    int periodMs = 1;
    DataSource source;
};

/// A run's sampling period as the comparison uses it: its own, or 1 ms when it has none.
int periodOf(const RunData& run);
/// Every channel of `runs`, run by run and in each run in the order its channels reported.
std::vector<Series> seriesOf(const std::vector<std::shared_ptr<const RunData>>& runs);
/// The period of the chart's common time grid: the greatest common divisor of the runs'
/// periods, so that every sample of every run lies on a grid index (sample i of a run with
/// period P at index i × P / base). 1 with no run.
int basePeriodMs(const std::vector<std::shared_ptr<const RunData>>& runs);

/// The dash pattern of the `runIndex`-th run, in logical pixels, alternating on and off; empty
/// for a solid line (the first run).
std::span<const double> dashPattern(int runIndex);
/// Cuts the polyline `points` (breaks are points with a NaN x) into the dashes of `pattern`,
/// measured along the line's length from its start and carried across its corners; the
/// result keeps the line's breaks and separates dashes by breaks. A solid pattern copies it.
void dashPolyline(const std::vector<QPointF>& points, std::span<const double> pattern,
                  std::vector<QPointF>& out);

}  // namespace comparison
}  // namespace dolab::chart
