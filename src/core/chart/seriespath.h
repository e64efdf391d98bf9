// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointF>
#include <vector>

#include "chart/chartmath.h"
#include "chart/seriesbuffer.h"

namespace dolab::chart {

/// One channel's line for one frame, in plot coordinates (logical pixels): a polyline whose
/// breaks are points with a NaN x, and the dots drawn on sparse data. The vectors keep their
/// capacity from frame to frame.
struct SeriesPath {
    std::vector<QPointF> points;
    std::vector<QPointF> dots;

    void clear() {
        points.clear();
        dots.clear();
    }
    static bool isBreak(QPointF p) { return p.x() != p.x(); }
};

/// Builds the line of `series` for the drawn run indices of `plan` (sample i of the buffer has
/// run index `series.firstIndex()` + i). An index past the series' end reads its last sample (a
/// shorter channel is drawn flat at its last value); an index before its oldest held sample draws
/// nothing. Envelope plans give
/// per bucket a move or line to (centre, y(min)) and a line to (centre, y(max)); otherwise every
/// sample is a point. A non-finite sample (or a bucket of only non-finite samples) breaks the
/// line, which resumes at the next finite one; dots skip such samples.
void buildSeriesPath(const SeriesBuffer& series, const SeriesPlan& plan, const IndexMapping& xMap,
                     const ValueMapping& yMap, SeriesPath& out);

/// Builds the outline of the shading of `series` between its line and the value 0 over the run
/// indices [from, to), for the frame's `plan` and as far as the frame shows them (one sample
/// beyond each end of the view, so the edges are right), in plot coordinates: a polygon that
/// starts and ends on the zero line and runs through every finite sample (a non-finite one is
/// bridged, as the area's integral bridges it). Where the frame draws the series as an envelope,
/// the polygon is the band from 0 to each bucket's farthest extreme on either side, along the
/// tops and back along the bottoms. Empty when fewer than two samples would enclose anything.
/// `out` keeps its capacity from frame to frame.
void buildAreaShape(const SeriesBuffer& series, std::size_t from, std::size_t to,
                    const SeriesPlan& plan, const IndexMapping& xMap, const ValueMapping& yMap,
                    std::vector<QPointF>& out);

}  // namespace dolab::chart
