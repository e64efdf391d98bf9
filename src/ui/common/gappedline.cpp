// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/gappedline.h"

#include <QAbstractAxis>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>

namespace dolab::ui {

GappedLine::GappedLine(QChart* chart, QAbstractAxis* x, QAbstractAxis* y, QPen pen)
    : chart_(chart), x_(x), y_(y), pen_(std::move(pen)) {
    makeSeries();
}

// Each new segment copies the current pen, name and marker size, so segments added later by
// setPoints look like the first.
QLineSeries* GappedLine::makeSeries() {
    auto* s = new QLineSeries;
    s->setPen(pen_);
    s->setColor(pen_.color());
    s->setName(name_);
    if (markerSize_ > 0) {
        s->setPointsVisible(true);
        s->setMarkerSize(markerSize_);
    }
    chart_->addSeries(s);
    s->attachAxis(x_);
    s->attachAxis(y_);
    series_.append(s);
    return s;
}

void GappedLine::setName(const QString& name) {
    name_ = name;
    for (QLineSeries* s : series_) s->setName(name);
    updateLegend();
}

void GappedLine::setMarkerSize(double size) {
    markerSize_ = size;
    for (QLineSeries* s : series_) {
        // A size of 0 or less hides the points of every segment.
        s->setPointsVisible(size > 0);
        s->setMarkerSize(size);
    }
}

void GappedLine::setVisibleInLegend(bool on) {
    inLegend_ = on;
    updateLegend();
}

// Only the first segment's legend marker may show, so the whole line has at most one legend entry.
void GappedLine::updateLegend() {
    for (int i = 0; i < series_.size(); ++i)
        for (QLegendMarker* m : chart_->legend()->markers(series_[i]))
            m->setVisible(inLegend_ && i == 0);
}

void GappedLine::setPoints(const QList<QPointF>& points, const QSet<int>& highlighted,
                           const QColor& highlight) {
    // Each run gets its own series, so no line is drawn between runs. At least one series is kept
    // even with no points, which keeps the legend entry; spare series are removed from the chart
    // and deleted.
    runs_ = splitAtGaps(points);
    const int needed = qMax(1, int(runs_.size()));
    while (series_.size() < needed) makeSeries();
    while (series_.size() > needed) {
        QLineSeries* s = series_.takeLast();
        chart_->removeSeries(s);
        delete s;
    }
    for (int i = 0; i < series_.size(); ++i) {
        QLineSeries* s = series_[i];
        const LineRun* run = i < runs_.size() ? &runs_[i] : nullptr;
        s->replace(run ? run->points : QList<QPointF>{});
        // Point settings go by index, so they are laid again after every replace.
        s->clearPointsConfiguration();
        if (!run || highlighted.isEmpty()) continue;
        // indexes maps a position in the run back to an index in points, which is what highlighted
        // holds. For example, a run with indexes 7, 8, 9 and 8 highlighted colours its point 1.
        for (int k = 0; k < run->indexes.size(); ++k)
            if (highlighted.contains(run->indexes[k]))
                s->setPointConfiguration(k, QXYSeries::PointConfiguration::Color, highlight);
    }
    // Series added above bring their own legend markers, so their visibility is set again.
    updateLegend();
}

}  // namespace dolab::ui
