// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <span>
#include <vector>

namespace dolab::ui {

/// Writes opaque lines, discs and grid lines straight into a 32-bit image, one vertical span of
/// pixels per column and segment, without a QPainter. Every pixel written lies within one pixel
/// of the stroke QPainter would draw (no antialiasing) and inside the clip rectangle. Coordinates
/// are device pixels; pixel (c, r) covers [c, c + 1) × [r, r + 1). The image must be unshared and
/// no QPainter may be active on it.
class SpanRaster {
public:
    SpanRaster(QImage& image, QRect clip);

    /// A polyline through `points` scaled by `scale` (logical to device pixels), `halfWidth`
    /// device pixels on each side of the line; a point with a NaN x breaks it. Consecutive
    /// segments are gathered per column and each column is written once per run of the line,
    /// which is what keeps dense series cheap; x is expected to grow along the line (a step
    /// back only costs an extra flush).
    void polyline(std::span<const QPointF> points, double scale, double halfWidth, QRgb colour);
    void segment(double x0, double y0, double x1, double y1, double halfWidth, QRgb colour);
    /// A filled disc, centre and radius in device pixels.
    void disc(QPointF centre, double radius, QRgb colour);

    /// Rows [r0, r1] of column `col`, and columns [c0, c1] of row `row`, blended with `colour`
    /// at opacity alpha / 256 (opaque colours simply overwrite).
    void column(int col, int r0, int r1, QRgb colour, int alpha = 256);
    void row(int r, int c0, int c1, QRgb colour, int alpha = 256);

    const QRect& clip() const { return clip_; }

private:
    void fill(int col, int r0, int r1, QRgb colour);
    /// Adds the extents of a segment to the pending columns.
    void gather(double x0, double y0, double x1, double y1, double halfWidth);
    /// Writes the pending columns and forgets them.
    void flush(double halfWidth, QRgb colour);

    uchar* bits_;
    qsizetype stride_;
    QRect clip_;
    std::vector<double> low_, high_;  ///< pending y extents per clip column
    int pendingFrom_ = 0, pendingTo_ = -1;
};

}  // namespace dolab::ui
