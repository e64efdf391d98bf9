// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/dongxoaychieuchart.h"

#include <QChart>
#include <QLegend>
#include <QMouseEvent>
#include <QValueAxis>
#include <cmath>

#include "common/gappedline.h"
#include "display/axiszoom.h"

namespace dolab::ui::dongxoaychieu {
namespace {

// Trace colours: channel 1 is drawn in kRed against the left axis and channel 2 in kBlue against
// the right one.
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);

// Every axis gets the same 12 px labels and a 1 px light grey dashed grid (4 px on, 4 px off); the
// chart takes ownership once the axis is passed to addAxis.
QValueAxis* makeAxis(const QString& format) {
    auto* axis = new QValueAxis;
    axis->setLabelFormat(format);
    QFont f = axis->labelsFont();
    f.setPixelSize(12);
    axis->setLabelsFont(f);
    QPen grid(QColor(0xCC, 0xCC, 0xCC));
    grid.setWidthF(1.0);
    grid.setDashPattern({4, 4});
    axis->setGridLinePen(grid);
    return axis;
}

// Copies each sample's x and y in order; a channel with no samples gives an empty list.
QList<QPointF> pointsOf(const KenhDaoDong& k) {
    QList<QPointF> out;
    out.reserve(k.diem.size());
    for (const ChartData& p : k.diem) out.append({p.x, p.y});
    return out;
}

QPen tracePen(const QColor& c) {
    QPen pen(c);
    pen.setWidthF(2.0);
    return pen;
}

}  // namespace

// The axes are added to the chart before the two GappedLines are built on them, and the closing
// setData with default channels and a 10 s width sets the titles and ranges before any batch
// arrives.
LineChart::LineChart(QWidget* parent) : ZoomableChartView(new QChart, parent) {
    QChart* c = chart();
    // Labels always use a dot for decimals, whatever the system locale.
    c->setLocalizeNumbers(false);
    c->legend()->setVisible(true);
    c->legend()->setAlignment(Qt::AlignBottom);
    c->setBackgroundRoundness(0);
    xAxis_ = makeAxis(QStringLiteral("%.2f"));
    leftAxis_ = makeAxis(QStringLiteral("%.2f"));
    rightAxis_ = makeAxis(QStringLiteral("%.2f"));
    // Only the left axis draws a grid, because the two axes usually have different ranges.
    rightAxis_->setGridLineVisible(false);
    c->addAxis(xAxis_, Qt::AlignBottom);
    c->addAxis(leftAxis_, Qt::AlignLeft);
    c->addAxis(rightAxis_, Qt::AlignRight);
    line1_ = std::make_unique<GappedLine>(c, xAxis_, leftAxis_, tracePen(kRed));
    line2_ = std::make_unique<GappedLine>(c, xAxis_, rightAxis_, tracePen(kBlue));
    setData({}, {}, 10.0);
}

LineChart::~LineChart() = default;

// Only stores the full ranges and the points; the axes themselves are set by zoomChanged at the
// end, so the current zoom is applied to the new ranges. Example: kenh1.yMax = 5 gives a left
// range of −5..5, while no sensor gives 0..10 and the title "Không có cảm biến".
void LineChart::setData(const KenhDaoDong& kenh1, const KenhDaoDong& kenh2, double xMax) {
    xMax_ = xMax;
    if (kenh1.cambien) {
        leftAxis_->setTitleText(kenh1.cambien->name);
        left_ = {-kenh1.yMax, kenh1.yMax};
    } else {
        leftAxis_->setTitleText(QStringLiteral("Không có cảm biến"));
        left_ = {0.0, 10.0};
    }
    // Without a sensor on channel 2, right_ keeps its previous range and the axis is only hidden.
    rightAxis_->setVisible(bool(kenh2.cambien));
    if (kenh2.cambien) {
        rightAxis_->setTitleText(kenh2.cambien->name);
        right_ = {-kenh2.yMax, kenh2.yMax};
    }
    line1_->setName(kenh1.cambien ? kenh1.cambien->name : QString());
    // A channel without a sensor has an empty name and is left out of the legend, but its points
    // are still passed on.
    line1_->setVisibleInLegend(bool(kenh1.cambien));
    line1_->setPoints(pointsOf(kenh1));
    line2_->setName(kenh2.cambien ? kenh2.cambien->name : QString());
    line2_->setVisibleInLegend(bool(kenh2.cambien));
    line2_->setPoints(pointsOf(kenh2));
    zoomChanged();
}

void LineChart::zoomChanged() {
    const auto [x0, x1] = visibleX(0.0, xMax_);
    xAxis_->setRange(x0, x1);
    // Ticks on round numbers, never closer than the labels' two decimals can tell apart.
    xAxis_->setTickType(QValueAxis::TicksDynamic);
    xAxis_->setTickAnchor(0.0);
    // Example: a visible span of 0..10 s passes 10 / 5 = 2 to niceStep; a span of 0.02 s passes
    // 0.004, and any result below 0.01 is raised to 0.01.
    xAxis_->setTickInterval(std::max(0.01, niceStep((x1 - x0) / 5)));
    const auto [l0, l1] = visibleY(left_.first, left_.second);
    leftAxis_->setRange(l0, l1);
    const auto [r0, r1] = visibleY(right_.first, right_.second);
    rightAxis_->setRange(r0, r1);
}

// Only a left double click resets the zoom and is consumed; any other button is handled by the
// base view.
void LineChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        resetZoom();
        event->accept();
        return;
    }
    ZoomableChartView::mouseDoubleClickEvent(event);
}

}  // namespace dolab::ui::dongxoaychieu
