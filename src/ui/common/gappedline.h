// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QSet>

#include "display/axiszoom.h"

QT_BEGIN_NAMESPACE
class QChart;
class QLineSeries;
class QAbstractAxis;
QT_END_NAMESPACE

namespace dolab::ui {

/// One logical line of a chart drawn as as many line series as it has runs between missing
/// values, so that a missing point leaves a gap (the chart toolkit would drop it and join its
/// neighbours). The series are reused from one update to the next; only the first shows in the
/// legend. Optional round markers can be coloured per point.
class GappedLine {
public:
    GappedLine(QChart* chart, QAbstractAxis* x, QAbstractAxis* y, QPen pen);

    void setName(const QString& name);
    /// Round markers of `size` pixels on every point (0: none).
    void setMarkerSize(double size);
    /// `points` in drawing order; a point whose index is in `highlighted` gets `highlight` as its
    /// marker colour.
    void setPoints(const QList<QPointF>& points, const QSet<int>& highlighted = {},
                   const QColor& highlight = {});
    void setVisibleInLegend(bool on);
    /// The series now drawing the line (at least one).
    const QList<QLineSeries*>& series() const { return series_; }
    /// For each series, the indexes of its points in the last `setPoints` list.
    const QList<LineRun>& runs() const { return runs_; }

private:
    QLineSeries* makeSeries();
    void updateLegend();

    QChart* chart_;
    QAbstractAxis* x_;
    QAbstractAxis* y_;
    QPen pen_;
    QString name_;
    double markerSize_ = 0.0;
    bool inLegend_ = true;
    QList<QLineSeries*> series_;
    QList<LineRun> runs_;
};

}  // namespace dolab::ui
