// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/doctheodiemchart.h"

#include <QChart>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "common/gappedline.h"
#include "common/icons.h"
#include "display/axiszoom.h"
#include "util/numberformat.h"

namespace dolab::ui::doctheodiem {
namespace {

const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kGreen(0x4C, 0xAF, 0x50);

// Duration, in milliseconds, of the animation that draws a new fit line from its first end to its
// second.
constexpr int kFitMs = 1500;
constexpr int kTicks = 8;           // about this many grid intervals per axis
constexpr double kTapRadius = 8.0;  // a tap this close to a marker's centre labels it

// Analysis kinds of the drop-down: label and key.
const QList<std::pair<QString, QString>>& analysisKinds() {
    // The list is built once, on the first call. Labels fill the drop-down, and each key becomes
    // item data that is passed to setAnalysisType and from there to analysePoints.
    static const QList<std::pair<QString, QString>> kinds{
        {QStringLiteral("Tọa độ"), QStringLiteral("coordinate")},
        {QStringLiteral("Chênh lệch"), QStringLiteral("delta")},
        {QStringLiteral("Min/Max"), QStringLiteral("minmax")},
        {QStringLiteral("Trung bình"), QStringLiteral("avg")},
        {QStringLiteral("Đường fit"), QStringLiteral("slope")},
    };
    return kinds;
}

QValueAxis* makeAxis() {
    auto* axis = new QValueAxis;
    // xTickCount reads this format back to measure the width of the X labels.
    axis->setLabelFormat(QStringLiteral("%.3f"));
    QPen grid(QColor(0x9E, 0x9E, 0x9E));
    grid.setWidthF(0.4);
    grid.setDashPattern({5, 4});
    axis->setGridLinePen(grid);
    return axis;
}

// Room around the data so that no marker sits on the plot's edge, then round numbers.
std::pair<double, double> paddedRange(double lo, double hi) {
    // The pad is 5% of the span on each side. For data from 0 to 10 that gives -0.5 to 10.5 before
    // niceRange rounds it.
    const double pad = (hi - lo) * 0.05;
    return niceRange(lo - pad, hi + pad, kTicks);
}

QToolButton* toolButton(const QString& text, const QString& iconName) {
    auto* b = new QToolButton;
    b->setText(text);
    // An empty icon name leaves a text-only button.
    if (!iconName.isEmpty()) {
        b->setIcon(icon(iconName, QColor(0x33, 0x33, 0x33), 20));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void setHighlighted(QToolButton* b, bool on, const QColor& color = kBlue) {
    // Style sheets are costly to apply, and the toolbar is refreshed on every drag step.
    const QVariant state = on ? QVariant(color.name()) : QVariant(false);
    // The stored state is the colour name when on and false when off. A change of colour while the
    // button is on therefore still reapplies the sheet.
    if (b->property("highlight") == state) return;
    b->setProperty("highlight", state);
    b->setStyleSheet(on ? QStringLiteral("QToolButton { background: %1; color: white;"
                                         " border-radius: 6px; padding: 4px 8px; }")
                              .arg(color.name())
                        : QStringLiteral("QToolButton { padding: 4px 8px; }"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

PointChartView::PointChartView(ChartWidget& owner, QWidget* parent)
    : ZoomableChartView(new QChart, parent), owner_(owner) {
    QChart* c = chart();
    c->setLocalizeNumbers(false);
    c->legend()->setVisible(false);
    c->setBackgroundRoundness(0);
    setBackgroundBrush(Qt::white);
    xAxis_ = makeAxis();
    yAxis_ = makeAxis();
    c->addAxis(xAxis_, Qt::AlignBottom);
    c->addAxis(yAxis_, Qt::AlignLeft);
    QPen linePen(kBlue);
    linePen.setWidthF(2.0);
    // The connected line with markers is drawn on the same two axes as the fit series.
    line_ = std::make_unique<GappedLine>(c, xAxis_, yAxis_, linePen);
    line_->setMarkerSize(7);
    fit_ = new QLineSeries;
    QPen fitPen(kOrange);
    fitPen.setWidthF(2.0);
    fitPen.setDashPattern({3, 2});  // 6 px on, 4 px off: lengths count in pen widths
    fit_->setPen(fitPen);
    c->addSeries(fit_);
    fit_->attachAxis(xAxis_);
    fit_->attachAxis(yAxis_);
    // The fit series stays hidden until updateFitSeries has a two-point line to show.
    fit_->setVisible(false);
    // Without tracking, move events arrive only while a button is held, so mouseMoveEvent deals
    // only with drags.
    setMouseTracking(false);
    // The number of X labels follows the plot's width.
    connect(c, &QChart::plotAreaChanged, this, [this] { applyRanges(); });
}

PointChartView::~PointChartView() = default;

void PointChartView::applyRanges() {
    // The owner's base ranges go through visibleX and visibleY, and their results become the axis
    // ranges.
    const auto [bx0, bx1] = owner_.baseX();
    const auto [by0, by1] = owner_.baseY();
    const auto [x0, x1] = visibleX(bx0, bx1);
    const auto [y0, y1] = visibleY(by0, by1);
    xAxis_->setRange(x0, x1);
    yAxis_->setRange(y0, y1);
    // Grid lines on round numbers, however far the view is zoomed; across, no more of them than
    // their labels have room for side by side in the plot's width.
    for (QValueAxis* axis : {xAxis_, yAxis_}) {
        // For example, an X span of 10 with 5 ticks across gives a raw step of 2 for niceStep. Y
        // always divides by kTicks.
        const double interval =
            niceStep((axis->max() - axis->min()) / (axis == xAxis_ ? xTickCount() : kTicks));
        axis->setTickType(QValueAxis::TicksDynamic);
        // With the anchor at 0, ticks fall on whole multiples of the interval.
        axis->setTickAnchor(0.0);
        if (axis->tickInterval() != interval) axis->setTickInterval(interval);
    }
}

int PointChartView::xTickCount() const {
    const double width = chart()->plotArea().width();
    // Before the first layout the width is 0. The negated test also catches NaN and falls back to
    // kTicks.
    if (!(width > 0)) return kTicks;
    const QFontMetricsF fm(xAxis_->labelsFont());
    const QString format = xAxis_->labelFormat();
    double widest = 0;
    // Only the two range ends are measured, formatted exactly as the axis formats its labels.
    for (double v : {xAxis_->min(), xAxis_->max()})
        widest = std::max(widest, fm.horizontalAdvance(QString::asprintf(qPrintable(format), v)));
    // A label, a gap as wide as a digit pair, the next label.
    const double perLabel = widest + fm.horizontalAdvance(QStringLiteral("00"));
    // For example, a 400-px plot with 50 px per label gives 8 - 1 = 7 intervals, clamped to
    // 1..kTicks.
    return std::clamp(int(width / perLabel) - 1, 1, kTicks);
}

void PointChartView::tapped(QPointF pos) { owner_.tapAt(pos); }

void PointChartView::mousePressEvent(QMouseEvent* event) {
    // The close button is checked first, so a click on the × closes the label instead of starting
    // a selection or a pan.
    if (event->button() == Qt::LeftButton && labelCloseRect().contains(event->position())) {
        owner_.closeLabel();
        event->accept();
        return;
    }
    // In area-selection mode a left press starts the owner's drag. selecting_ keeps routing moves
    // and the release to the owner until the left button is let go.
    if (!owner_.zoomEnabled() && event->button() == Qt::LeftButton) {
        selecting_ = true;
        owner_.beginDrag(event->position());
        event->accept();
        return;
    }
    ZoomableChartView::mousePressEvent(event);
}

void PointChartView::mouseMoveEvent(QMouseEvent* event) {
    if (selecting_) {
        owner_.moveDrag(event->position());
        event->accept();
        return;
    }
    ZoomableChartView::mouseMoveEvent(event);
}

void PointChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (selecting_ && event->button() == Qt::LeftButton) {
        selecting_ = false;
        owner_.endDrag(event->position());
        event->accept();
        return;
    }
    ZoomableChartView::mouseReleaseEvent(event);
}

QRectF PointChartView::labelBox() const {
    // A label exists only when both its text and its position are set.
    if (!owner_.tooltipText_ || !owner_.tooltipPosition_) return {};
    QFont f = font();
    f.setPixelSize(12);
    const QFontMetricsF fm(f);
    // The large bounding area lets the two-line "X = …\nY = …" text be measured with its line
    // break.
    const QRectF text = fm.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop,
                                        *owner_.tooltipText_);
    // The box's top-left sits 48 px above the point.
    const QPointF topLeft = *owner_.tooltipPosition_ - QPointF(0, 48);
    // The 16 × 12 px added here matches the 8 px and 6 px insets used when paintEvent draws the
    // text.
    return QRectF(topLeft, text.size() + QSizeF(16, 12));
}

QRectF PointChartView::labelCloseRect() const {
    const QRectF box = labelBox();
    if (box.isEmpty()) return {};
    // A 16-px square centred on the box's top-right corner.
    return QRectF(box.topRight() - QPointF(8, 8), QSizeF(16, 16));
}

void PointChartView::paintEvent(QPaintEvent* event) {
    // The chart is painted first; the selection and label overlays go on top of it in the
    // viewport.
    ZoomableChartView::paintEvent(event);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (owner_.selectionRect_) {
        // Normalising draws the same rectangle whichever corner the drag started from.
        const QRectF r = owner_.selectionRect_->normalized();
        QColor fill = kGreen;
        fill.setAlphaF(0.12);
        p.setPen(QPen(kGreen, 1));
        p.setBrush(fill);
        p.drawRect(r);
        const QString text = owner_.analysisText_.trimmed();
        if (!text.isEmpty()) {
            QFont f = font();
            f.setPixelSize(13);
            f.setBold(true);
            p.setFont(f);
            const QRectF bound =
                p.fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft, text);
            // The text box sits 6 px inside the selection's top-left corner, with 6 px of padding
            // across and 4 px down.
            const QRectF box(r.topLeft() + QPointF(6, 6), bound.size() + QSizeF(12, 8));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 230));
            p.drawRoundedRect(box, 4, 4);
            p.setPen(Qt::black);
            p.drawText(box.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    const QRectF box = labelBox();
    if (!box.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x33, 0x33, 235));
        p.drawRoundedRect(box, 6, 6);
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignTop, *owner_.tooltipText_);
        // The close button is drawn after the label box so that it sits over its corner. The cross
        // is two 6-px diagonals through its centre.
        const QRectF close = labelCloseRect();
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(close);
        p.setPen(QPen(Qt::white, 1.5));
        const QPointF c = close.center();
        p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
        p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
    }
}

// ---------------------------------------------------------------------------------------------

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartWidget"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Only horizontal scrolling is allowed, so a toolbar wider than the widget can still be
    // reached.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("PointChartToolbar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#PointChartToolbar { background: white; }"));
    // The toolbar is built before view_ exists. Every button must exist before the first rebuild.
    buildToolbar(bar);
    scroll->setWidget(bar);
    scroll->setFixedHeight(bar->sizeHint().height() + 14);
    col->addWidget(scroll);
    // The view gets a reference to this widget so that its mouse and paint handlers can read its
    // state and call back.
    view_ = new PointChartView(*this);
    col->addWidget(view_, 1);

    // The animation runs linearly from 0 to 1 over kFitMs. Each value is the fraction of the fit
    // line drawn so far.
    fitAnimation_.setStartValue(0.0);
    fitAnimation_.setEndValue(1.0);
    fitAnimation_.setDuration(kFitMs);
    fitAnimation_.setEasingCurve(QEasingCurve::Linear);
    connect(&fitAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { updateFitSeries(v.toDouble()); });
    // The first rebuild syncs the toolbar and chart to the default state, so it must come after
    // both toolbar and view are built.
    rebuild();
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::buildToolbar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    zoomButton_ = toolButton(QStringLiteral("Zoom"), QStringLiteral("zoom_in"));
    connect(zoomButton_, &QToolButton::clicked, this, [this] { setZoomEnabled(true); });
    row->addWidget(zoomButton_);

    zoomModeBox_ = new QComboBox;
    // The mode is stored as int item data, which lets rebuild find it again with
    // findData(int(zoomMode_)).
    zoomModeBox_->addItem(QStringLiteral("X & Y"), int(ZoomMode::Both));
    zoomModeBox_->addItem(QStringLiteral("Trục X"), int(ZoomMode::X));
    zoomModeBox_->addItem(QStringLiteral("Trục Y"), int(ZoomMode::Y));
    // activated fires only on a user's choice and not on setCurrentIndex, so rebuild's syncing of
    // the box does not call back here.
    connect(zoomModeBox_, &QComboBox::activated, this,
            [this](int index) { setZoomMode(ZoomMode(zoomModeBox_->itemData(index).toInt())); });
    row->addWidget(zoomModeBox_);
    resetButton_ = toolButton(QStringLiteral("Reset"), QStringLiteral("refresh"));
    connect(resetButton_, &QToolButton::clicked, this, &ChartWidget::resetZoom);
    row->addWidget(resetButton_);

    selectButton_ = toolButton(QStringLiteral("Chọn vùng"), QStringLiteral("crop_square"));
    connect(selectButton_, &QToolButton::clicked, this, [this] { setZoomEnabled(false); });
    row->addWidget(selectButton_);

    analysisButton_ = toolButton(QStringLiteral("Phân tích"), QStringLiteral("analytics"));
    connect(analysisButton_, &QToolButton::clicked, this, [this] { setAnalysisOn(!analysisOn_); });
    row->addWidget(analysisButton_);
    analysisBox_ = new QComboBox;
    // Each item's data is its key, so the handler reads the key back by index.
    for (const auto& [label, key] : analysisKinds()) analysisBox_->addItem(label, key);
    connect(analysisBox_, &QComboBox::activated, this,
            [this](int index) { setAnalysisType(analysisBox_->itemData(index).toString()); });
    row->addWidget(analysisBox_);

    zoomSelectionButton_ = toolButton(QStringLiteral("Zoom vùng"), QStringLiteral("zoom_out_map"));
    connect(zoomSelectionButton_, &QToolButton::clicked, this, &ChartWidget::zoomToSelection);
    row->addWidget(zoomSelectionButton_);
    clearSelectionButton_ = toolButton(QStringLiteral("Xóa vùng"), QStringLiteral("clear"));
    connect(clearSelectionButton_, &QToolButton::clicked, this, &ChartWidget::clearSelection);
    row->addWidget(clearSelectionButton_);
    row->addStretch(1);
}

QToolButton* ChartWidget::button(const QString& text) const {
    // The first toolbar button whose current text matches is returned, otherwise null. The
    // analysis button's text changes with its state.
    for (QToolButton* b : findChildren<QToolButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// --- operations of the screen ---------------------------------------------------------------

void ChartWidget::addPoint(double x, double y) {
    // Points keep insertion order in points_, and indexes refer to it. Drawing order comes from
    // renderPoints in rebuild.
    points_.append({x, y});
    rebuild();
}

void ChartWidget::updatePoint(int index, double x, double y) {
    if (index < 0) return;
    while (points_.size() <= index) points_.append({0.0, 0.0});
    points_[index] = {x, y};
    // The chart takes the new points and ranges first: a selection reads the positions the
    // chart shows the points at, which until then are those of the old ranges.
    rebuild();
    if (selectionRect_) {
        // Re-selecting with dragging false also reruns the analysis when it is on.
        selectPointsInRect(false);
    } else if (analysisOn_ && !selectedIndexes_.isEmpty()) {
        performAnalysis();
    }
}

void ChartWidget::removePointAt(int index) {
    if (index < 0 || index >= points_.size()) return;
    points_.removeAt(index);
    // Removing a point shifts every later index, so the index-based selection is dropped.
    clearSelectionState();
    rebuild();
}

void ChartWidget::removeAllPoints() {
    points_.clear();
    clearSelectionState();
    tooltipText_.reset();
    tooltipPosition_.reset();
    rebuild();
}

void ChartWidget::setAxisTitles(const QString& xTitle, const QString& yTitle) {
    xTitle_ = xTitle;
    yTitle_ = yTitle;
    rebuild();
}

void ChartWidget::clearSelectionState() {
    selectionRect_.reset();
    selectedIndexes_.clear();
    analysisText_.clear();
    fitLine_.clear();
}

// --- toolbar ------------------------------------------------------------------------------------

void ChartWidget::setZoomEnabled(bool on) {
    zoomEnabled_ = on;
    rebuild();
}

void ChartWidget::setZoomMode(ZoomMode mode) {
    zoomMode_ = mode;
    rebuild();
}

void ChartWidget::resetZoom() {
    xMin_.reset();
    xMax_.reset();
    yMin_.reset();
    yMax_.reset();
    view_->resetZoom();
    rebuild();
}

void ChartWidget::setAnalysisOn(bool on) {
    analysisOn_ = on;
    if (on) {
        // Turning analysis on with no kind chosen starts with min/max. Turning it off resets the
        // kind to "none", which rebuild still shows as min/max in the drop-down.
        if (analysisType_ == QLatin1String("none")) analysisType_ = QStringLiteral("minmax");
    } else {
        analysisType_ = QStringLiteral("none");
        analysisText_.clear();
        fitLine_.clear();
    }
    performAnalysis();
}

void ChartWidget::setAnalysisType(const QString& type) {
    analysisType_ = type;
    performAnalysis();
}

void ChartWidget::zoomToSelection() {
    // This needs a selection, at least one point and a view with a size.
    if (!selectionRect_ || points_.isEmpty() || view_->size().isEmpty()) return;
    const QRectF r = selectionRect_->normalized();
    // A screen's top-left corner maps to the smallest x but the largest y, so each axis takes the
    // min and max of both corners.
    const QPointF a = valueAt(r.topLeft());
    const QPointF b = valueAt(r.bottomRight());
    xMin_ = std::min(a.x(), b.x());
    xMax_ = std::max(a.x(), b.x());
    yMin_ = std::min(a.y(), b.y());
    yMax_ = std::max(a.y(), b.y());
    clearSelectionState();
    // After zooming to the area, the widget switches back to zoom mode.
    zoomEnabled_ = true;
    view_->resetZoom();  // the chart opens afresh on the new ranges
    rebuild();
}

void ChartWidget::clearSelection() {
    clearSelectionState();
    rebuild();
}

// --- chart area ---------------------------------------------------------------------------------

void ChartWidget::beginDrag(QPointF pos) {
    dragStart_ = pos;
    dragEnd_ = pos;
    // A zero-size rectangle makes the area buttons appear as soon as the drag starts.
    selectionRect_ = QRectF(pos, QSizeF(0, 0));
    rebuild();
}

void ChartWidget::moveDrag(QPointF pos) {
    if (!dragStart_) return;
    dragEnd_ = pos;
    selectionRect_ = QRectF(*dragStart_, pos).normalized();
    // While dragging, the selection follows the pointer, but analysis waits for the release.
    selectPointsInRect(true);
}

void ChartWidget::endDrag(QPointF pos) {
    if (!dragStart_) return;
    moveDrag(pos);
    selectPointsInRect(false);
    // selectPointsInRect returns before analysing when the view has no size; this call still
    // analyses in that case.
    if (analysisOn_) performAnalysis();
    dragStart_.reset();
    dragEnd_.reset();
}

void ChartWidget::tapAt(QPointF pos) {
    const QList<RenderPoint> render = renderPoints(points_);
    int best = -1;
    // Only markers within kTapRadius count. Because the test is <=, a later marker at an equal
    // distance wins; of markers 3 px and 5 px away, the one at 3 px is chosen.
    double bestDistance = kTapRadius;
    for (int k = 0; k < render.size(); ++k) {
        const QPointF at = positionOf(render[k].x, render[k].y);
        const double d = std::hypot(at.x() - pos.x(), at.y() - pos.y());
        if (d <= bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    if (best >= 0) showLabel(best);
}

void ChartWidget::showLabel(int renderIndex) {
    const QList<RenderPoint> render = renderPoints(points_);
    if (renderIndex < 0 || renderIndex >= render.size()) return;
    // The render entry's i maps the drawn position back to the point in points_.
    const XYPoint& p = points_[render[renderIndex].i];
    tooltipText_ = QStringLiteral("X = ") + formatFixed(p.x, 3) + QStringLiteral("\nY = ") +
                   formatFixed(p.y, 3);
    const QPointF at = positionOf(p.x, p.y);
    // A mapping that is not finite puts the label at (12, 12) instead.
    tooltipPosition_ = std::isfinite(at.x()) && std::isfinite(at.y()) ? at : QPointF(12, 12);
    rebuild();
}

void ChartWidget::closeLabel() {
    tooltipText_.reset();
    tooltipPosition_.reset();
    rebuild();
}

void ChartWidget::selectPointsInRect(bool dragging) {
    // With no rectangle or no points, the selection is emptied.
    if (!selectionRect_ || points_.isEmpty()) {
        selectedIndexes_.clear();
        rebuild();
        return;
    }
    // A view with no size yet keeps the existing selection unchanged.
    if (view_->size().isEmpty()) return;
    QList<QPointF> positions;
    positions.reserve(points_.size());
    for (int i = 0; i < points_.size(); ++i) positions.append(positionOfPoint(i));
    // The positions line up with points_, so the returned indexes refer to points_.
    selectedIndexes_ = pointsInRect(*selectionRect_, positions);
    rebuild();
    if (!dragging && analysisOn_) performAnalysis();
}

void ChartWidget::performAnalysis() {
    if (!analysisOn_ || selectedIndexes_.isEmpty()) {
        analysisText_.clear();
        fitLine_.clear();
    } else {
        // The analysis gets the kind key, all points and the indexes of the selected ones.
        const PointAnalysis a = analysePoints(analysisType_, points_, selectedIndexes_);
        analysisText_ = a.text;
        fitLine_ = a.fitLine;
    }
    rebuild();
}

// --- mapping ------------------------------------------------------------------------------------

QPointF ChartWidget::positionOfPoint(int index) const {
    const XYPoint& p = points_.at(index);
    return positionOf(p.x, p.y);
}

// The chart's own mapping once it is laid out (it knows the zoom); before that, the estimate.
QPointF ChartWidget::positionOf(double x, double y) const {
    QChart* c = view_->chart();
    // Before the first layout the plot area is empty, and EstimatedPlot maps from the viewport
    // size and the points.
    if (c->plotArea().isEmpty())
        return EstimatedPlot(view_->viewport()->size(), points_).position(x, y);
    // The mapping goes through the line's first series, which is attached to both axes.
    const QPointF inChart = c->mapToPosition(QPointF(x, y), view_->line().series().first());
    return view_->mapFromScene(c->mapToScene(inChart));
}

QPointF ChartWidget::valueAt(QPointF pos) const {
    QChart* c = view_->chart();
    if (c->plotArea().isEmpty())
        return EstimatedPlot(view_->viewport()->size(), points_).value(pos);
    // The position is rounded to whole pixels before mapping back to values.
    const QPointF inChart = c->mapFromScene(view_->mapToScene(pos.toPoint()));
    return c->mapToValue(inChart, view_->line().series().first());
}

std::optional<std::pair<double, double>> ChartWidget::xRange() const {
    if (!xMin_ || !xMax_) return std::nullopt;
    return std::make_pair(*xMin_, *xMax_);
}

std::optional<std::pair<double, double>> ChartWidget::yRange() const {
    if (!yMin_ || !yMax_) return std::nullopt;
    return std::make_pair(*yMin_, *yMax_);
}

std::pair<double, double> ChartWidget::baseX() const {
    if (auto r = xRange()) return *r;
    // Non-finite values are skipped. With no finite value left, lo stays above hi and the range
    // falls back to 0..10.
    double lo = INFINITY, hi = -INFINITY;
    for (const XYPoint& p : points_)
        if (std::isfinite(p.x)) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    if (lo > hi) return {0.0, 10.0};
    return paddedRange(lo, hi);
}

std::pair<double, double> ChartWidget::baseY() const {
    if (auto r = yRange()) return *r;
    double lo = INFINITY, hi = -INFINITY;
    for (const XYPoint& p : points_)
        if (std::isfinite(p.y)) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
    if (lo > hi) return {0.0, 10.0};
    return paddedRange(lo, hi);
}

// --- drawing ------------------------------------------------------------------------------------

void ChartWidget::updateFitSeries(double progress) {
    QLineSeries* fit = view_->fitSeries();
    // Only a two-point line is drawn; anything else hides the series.
    if (animatedFit_.size() != 2) {
        fit->clear();
        fit->setVisible(false);
        return;
    }
    const XYPoint& a = animatedFit_[0];
    const XYPoint& b = animatedFit_[1];
    fit->replace(
        {QPointF(a.x, a.y), QPointF(a.x + (b.x - a.x) * progress, a.y + (b.y - a.y) * progress)});
    fit->setVisible(true);
}

void ChartWidget::rebuild() {
    // Toolbar.
    setHighlighted(zoomButton_, zoomEnabled_);
    setHighlighted(selectButton_, !zoomEnabled_);
    zoomModeBox_->setVisible(zoomEnabled_);
    resetButton_->setVisible(zoomEnabled_);
    zoomModeBox_->setCurrentIndex(zoomModeBox_->findData(int(zoomMode_)));
    analysisButton_->setText(analysisOn_ ? QStringLiteral("Tắt phân tích")
                                         : QStringLiteral("Phân tích"));
    setHighlighted(analysisButton_, analysisOn_, kOrange);
    analysisBox_->setVisible(analysisOn_);
    const QString shown =
        analysisType_ == QLatin1String("none") ? QStringLiteral("minmax") : analysisType_;
    analysisBox_->setCurrentIndex(analysisBox_->findData(shown));
    zoomSelectionButton_->setVisible(selectionRect_.has_value());
    clearSelectionButton_->setVisible(selectionRect_.has_value());

    // Chart.
    view_->setZoomAxes(!zoomEnabled_              ? ZoomableChartView::NoAxes
                       : zoomMode_ == ZoomMode::X ? ZoomableChartView::XAxis
                       : zoomMode_ == ZoomMode::Y ? ZoomableChartView::YAxis
                                                  : ZoomableChartView::BothAxes);
    view_->xAxis()->setTitleText(xTitle_);
    view_->yAxis()->setTitleText(yTitle_);
    const QList<RenderPoint> render = renderPoints(points_);
    QList<QPointF> line;
    QSet<int> red;
    line.reserve(render.size());
    for (int k = 0; k < render.size(); ++k) {
        line.append({render[k].x, render[k].y});
        // red holds drawn positions k, not indexes into points_, because the line gets its points
        // in render order.
        if (selectedIndexes_.contains(render[k].i)) red.insert(k);
    }
    view_->line().setPoints(line, red, kRed);
    view_->applyRanges();

    // A new fit line is drawn in; an unchanged one stays as it is.
    if (fitLine_ != animatedFit_) {
        animatedFit_ = fitLine_;
        fitAnimation_.stop();
        updateFitSeries(0.0);
        if (!animatedFit_.isEmpty()) fitAnimation_.start();
    }
    // A viewport update repaints the selection and label overlays, which the chart itself does not
    // redraw.
    view_->viewport()->update();
}

}  // namespace dolab::ui::doctheodiem
