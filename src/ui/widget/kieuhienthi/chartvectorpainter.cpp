// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/chartvectorpainter.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "chart/comparison.h"
#include "chart/seriespath.h"
#include "util/numberformat.h"
#include "widget/kieuhienthi/fastchartpainter.h"

namespace dolab::ui {

using namespace dolab::chart;

namespace {

QColor gridColour() {
    QColor c = QColor::fromRgba(FastChartPainter::kGridColour);
    c.setAlphaF(0.25);
    return c;
}

// The part of the segment from `a` to `b` inside `box`, as parameters t0 ≤ t1 in [0, 1] along it;
// false when none.
bool clipParams(QPointF a, QPointF b, const QRectF& box, double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const QPointF d = b - a;
    const auto axis = [&](double p, double dir, double lo, double hi) {
        if (dir == 0) return p >= lo && p <= hi;
        double u = (lo - p) / dir, v = (hi - p) / dir;
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        return t0 <= t1;
    };
    return axis(a.x(), d.x(), box.left(), box.right()) &&
           axis(a.y(), d.y(), box.top(), box.bottom());
}

// The line of one channel within `box`: a subpath per stretch that is unbroken and stays inside.
// Points far off the plot (values outside the view lie up to a billion pixels away) are cut
// here, as the stroker and the rasterizer would spend seconds on such lines.
QPainterPath linePath(const SeriesPath& path, const QRectF& box) {
    QPainterPath out;
    const std::vector<QPointF>& pts = path.points;
    bool open = false;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const QPointF a = pts[i], b = pts[i + 1];
        double t0 = 0, t1 = 0;
        if (SeriesPath::isBreak(a) || SeriesPath::isBreak(b) || !clipParams(a, b, box, t0, t1)) {
            open = false;
            continue;
        }
        if (!open || t0 > 0) out.moveTo(a + (b - a) * t0);
        out.lineTo(a + (b - a) * t1);
        open = t1 >= 1;
    }
    return out;
}

// The part of the segment from `from` to `to` inside `bounds`, as distances along it; false when
// none. A fitted line may run far off the chart, and a dashed pen would dash all of it.
bool clipSegment(QPointF from, QPointF to, QRectF bounds, double& t0, double& t1) {
    const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
    if (!(length > 0) || !std::isfinite(length) || !clipParams(from, to, bounds, t0, t1))
        return false;
    t0 *= length;
    t1 *= length;
    return true;
}

}  // namespace

void paintChartVector(QPainter& painter, const ChartModel& model, QSizeF size, int tanSoLayMau) {
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    const PlotGeometry geo{size.width(), size.height()};
    if (!geo.drawable()) {
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);

    const double e = geo.plotWidth(), h = geo.plotHeight();
    const ChartView& view = model.view();
    const double g = view.halfRange();
    const double c = view.centreValue();
    const VisibleRange range = model.visibleRange();
    const TimeGrid grid = TimeGrid::make(range, secondsPerSample(tanSoLayMau));
    const SeriesPlan plan = planSeries(range, model.endIndex(), e);
    const QFont font10 = pixelFont(10), font12 = pixelFont(12);
    const QFontMetricsF metrics10(font10), metrics12(font12);
    const QColor text = QColor::fromRgba(FastChartPainter::kTextColour);

    // Value grid and its labels.
    const QPen gridPen(gridColour(), 0.6);
    painter.setFont(font10);
    const double centreShift = (metrics10.ascent() - metrics10.descent()) / 2;
    for (int i = 0; i <= 10; ++i) {
        const double y = valueGridLineY(i, h);
        painter.setPen(gridPen);
        painter.drawLine(QPointF(PlotGeometry::left, y), QPointF(geo.right(), y));
        painter.setPen(text);
        painter.drawText(QPointF(6, y + centreShift), formatFixed(valueGridLabelValue(i, g, c), 2));
    }

    // Time grid: lines closer than a quarter of a pixel merge into one band.
    const long long k0 = grid.firstVisible(), k1 = grid.lastVisible();
    if (k0 <= k1) {
        if (k1 - k0 > 4 * (long long)std::ceil(e)) {
            const double x0 = grid.x(grid.time(k0), e), x1 = grid.x(grid.time(k1), e);
            painter.fillRect(QRectF(QPointF(x0, PlotGeometry::top), QPointF(x1, geo.bottom())),
                             gridColour());
        } else {
            painter.setPen(gridPen);
            for (long long k = k0; k <= k1; ++k) {
                const double x = grid.x(grid.time(k), e);
                painter.drawLine(QPointF(x, PlotGeometry::top), QPointF(x, geo.bottom()));
            }
        }
        painter.setPen(text);
        LabelPlacer placer;
        const double baseline = geo.bottom() + 4 + metrics10.ascent();
        const auto label = [&](long long k) {
            const double x = grid.x(grid.time(k), e);
            const QString t = formatFixed(grid.time(k), grid.decimals);
            const double w = metrics10.horizontalAdvance(t);
            if (placer.place(x, w)) painter.drawText(QPointF(x - w / 2, baseline), t);
        };
        grid.forEachLabelledLine(k0, k1, label);
    }

    // Axes.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(QPointF(PlotGeometry::left, PlotGeometry::top),
                     QPointF(PlotGeometry::left, geo.bottom()));
    painter.drawLine(QPointF(PlotGeometry::left, geo.bottom()), QPointF(geo.right(), geo.bottom()));

    if (plan.empty()) {
        painter.restore();
        return;
    }

    // Series, clipped to the plot.
    const ValueMapping yMap{c, g, h};
    SeriesPath path;
    std::vector<QPointF> dashed;
    const QRectF plot(QPointF(PlotGeometry::left, PlotGeometry::top),
                      QPointF(geo.right(), geo.bottom()));
    // Lines are cut a little outside the plot, so that the clip alone shapes their ends.
    const QRectF box = plot.adjusted(-4, -4, 4, 4);
    painter.save();
    painter.setClipRect(plot);
    for (const ChartModel::Channel& ch : model.channels()) {
        if (ch.data.empty()) continue;
        const QColor colour =
            QColor::fromRgba(ch.colour ? ch.colour : FastChartPainter::kDefaultSeriesColour);
        const ChartModel::ChannelFrame frame = model.frameOf(ch, range, e);
        buildSeriesPath(ch.data, frame.plan, frame.xMap, yMap, path);
        const std::span<const double> dashes = comparison::dashPattern(ch.dash);
        if (model.comparing() && !frame.plan.envelope && !dashes.empty()) {
            comparison::dashPolyline(path.points, dashes, dashed);
            path.points.swap(dashed);
        }
        QPen pen(colour, frame.plan.envelope ? 1.0 : 1.6);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(linePath(path, box));
        if (!path.dots.empty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            for (QPointF d : path.dots)
                if (box.contains(d)) painter.drawEllipse(d, 1.5, 1.5);
        }
    }
    painter.restore();

    // Channel names and the time title.
    painter.setFont(font12);
    int shown = 0;
    for (const ChartModel::Channel& ch : model.channels()) {
        if (ch.data.empty()) continue;
        const QString name = seriesLabel(ch.key);
        painter.setPen(
            QColor::fromRgba(ch.colour ? ch.colour : FastChartPainter::kDefaultSeriesColour));
        painter.drawText(QPointF(geo.right() - 6 - metrics12.horizontalAdvance(name),
                                 shown * 12 + 10 + metrics12.ascent()),
                         name);
        ++shown;
    }
    const QString title = QStringLiteral("Thời gian");
    const double titleTop = std::min(geo.bottom() + 18, geo.height - metrics12.height());
    painter.setPen(text);
    painter.drawText(QPointF(PlotGeometry::left + e / 2 - metrics12.horizontalAdvance(title) / 2,
                             titleTop + metrics12.ascent()),
                     title);

    paintEventMarks(painter, model, grid.t0, grid.t1, geo);

    // Analysis cursors and fitted lines.
    const double span = grid.t1 - grid.t0;
    if (span != 0) {
        painter.setPen(QPen(QColor::fromRgba(FastChartPainter::kCursorColour), 2));
        for (double t : model.cursorTimes) {
            const double k = (t - grid.t0) / span;
            if (k < 0 || k > 1) continue;
            const double x = k * e + PlotGeometry::left;
            painter.drawLine(QPointF(x, PlotGeometry::top), QPointF(x, geo.bottom()));
        }
        for (const BestFitLine& line : model.bestFitLines) {
            const double q1 = (line.from.x() - grid.t0) / span;
            const double q2 = (line.to.x() - grid.t0) / span;
            if (!(q1 <= 1 && q2 >= 0)) continue;
            const ChartModel::Channel* ch = model.channel(line.key);
            const QPointF from(q1 * e + PlotGeometry::left, yMap.y(line.from.y()));
            const QPointF to(q2 * e + PlotGeometry::left, yMap.y(line.to.y()));
            double t0 = 0, t1 = 0;
            if (!clipSegment(from, to, QRectF(QPointF(0, 0), size), t0, t1)) continue;
            const QPointF u = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
            QPen pen(QColor::fromRgba(ch ? ch->colour : 0xFF000000), 1.8);
            pen.setCapStyle(Qt::FlatCap);
            // Dashes of 8 px and gaps of 4 px from the line's own start (the pattern is in units
            // of the pen's width).
            pen.setDashPattern({8 / 1.8, 4 / 1.8});
            pen.setDashOffset(std::fmod(t0, 12.0) / 1.8);
            painter.setPen(pen);
            painter.drawLine(from + u * t0, from + u * t1);
        }
    }
    painter.restore();
}

}  // namespace dolab::ui
