// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

namespace dolab {

/// One point of the point-by-point data set.
struct XYPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const XYPoint&) const = default;
};

/// A point as drawn: its coordinates and its index `i` in the data set, in order of increasing x
/// (points of equal x keep the order in which they were added).
struct RenderPoint {
    double x = 0.0;
    double y = 0.0;
    int i = 0;
};
QList<RenderPoint> renderPoints(const QList<XYPoint>& points);

/// What an analysis of the selected points gives: its text and, for a fitted line, the line's
/// two end points (empty otherwise).
struct PointAnalysis {
    QString text;
    QList<XYPoint> fitLine;
};

/// Analyses the points at `selected` (taken in increasing index order, the order of adding) by
/// `type`: "coordinate" (at most five "(x, y)" lines, then "..."), "delta" (last minus first),
/// "minmax" and "avg" of y, "slope" (least-squares line "Y=b + aX" with its end points at the
/// first and last selected x). Numbers with two decimals. Any other type, or no selected point,
/// gives nothing.
PointAnalysis analysePoints(const QString& type, const QList<XYPoint>& points,
                            const QSet<int>& selected);

/// Side of the square around a marker that a selection rectangle has to touch.
constexpr double kMarkerHitSize = 16.0;

/// Whether `rect` overlaps the `size` square centred on `centre` (strictly: touching edges do not
/// count).
bool rectTouchesMarker(const QRectF& rect, QPointF centre, double size = kMarkerHitSize);

/// Indexes of the points whose marker square `rect` touches; `positions[i]` is point i's centre
/// on screen (a non-finite one is never selected).
QSet<int> pointsInRect(const QRectF& rect, const QList<QPointF>& positions);

/// An estimate of where points lie before the chart has been laid out: a plot area from x = 60
/// to W − 20 and y = 20 to H − 40 of the chart area W × H, spanning the points' data ranges
/// (each widened by 1e-9 so that it is never zero).
class EstimatedPlot {
public:
    EstimatedPlot(QSizeF area, const QList<XYPoint>& points);
    QPointF position(double x, double y) const;
    /// The data value at a position.
    QPointF value(QPointF position) const;

private:
    QSizeF area_;
    double minX_ = 0, spanX_ = 1e-9, minY_ = 0, spanY_ = 1e-9;
};

/// A table cell read as a number: a "," counts as the decimal point (pupils type "2,5"); text
/// that is not a finite number reads as 0.
double parseCell(const QString& text);

}  // namespace dolab
