// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <optional>

#include "analysis/pointanalysis.h"
#include "common/zoomablechartview.h"

class QComboBox;
class QToolButton;
QT_BEGIN_NAMESPACE
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace dolab::ui {
class GappedLine;
}

namespace dolab::ui::doctheodiem {

class ChartWidget;

/// The chart area of the point chart: the chart, and over it the selection rectangle with the
/// analysis text and the label of a tapped point. In zoom mode the wheel, pinches and drags zoom
/// and pan; in area-selection mode a drag spans the selection rectangle.
class PointChartView : public ZoomableChartView {
    Q_OBJECT
public:
    PointChartView(ChartWidget& owner, QWidget* parent = nullptr);
    ~PointChartView() override;

    QValueAxis* xAxis() const { return xAxis_; }
    QValueAxis* yAxis() const { return yAxis_; }
    GappedLine& line() const { return *line_; }
    QLineSeries* fitSeries() const { return fit_; }
    /// The label's close button, in viewport coordinates (empty without a label).
    QRectF labelCloseRect() const;

    void applyRanges();

protected:
    void zoomChanged() override { applyRanges(); }
    void tapped(QPointF pos) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF labelBox() const;
    /// Grid intervals across: as many as the X labels have room for, at most the usual count.
    int xTickCount() const;

    ChartWidget& owner_;
    QValueAxis* xAxis_;
    QValueAxis* yAxis_;
    std::unique_ptr<GappedLine> line_;
    QLineSeries* fit_;
    bool selecting_ = false;
};

/// The X–Y chart of the point-by-point reading screen. It holds its own points, draws them as a
/// line with markers in order of increasing x, zooms (both axes or one), selects points by a
/// dragged rectangle, zooms to that rectangle, labels a tapped point and analyses the selected
/// points: coordinates, differences, minimum and maximum, mean, or a least-squares line drawn
/// over the data. Positions on screen come from the chart's own mapping, so selecting and zooming
/// stay right after any zoom or pan.
class ChartWidget : public QWidget {
    Q_OBJECT
public:
    enum class ZoomMode { X, Y, Both };

    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // Operations of the screen.
    void addPoint(double x, double y);
    void updatePoint(int index, double x, double y);
    void removePointAt(int index);
    void removeAllPoints();
    void clear() { removeAllPoints(); }
    void setAxisTitles(const QString& xTitle, const QString& yTitle);

    // Toolbar actions.
    void setZoomEnabled(bool on);
    void setZoomMode(ZoomMode mode);
    void resetZoom();
    void setAnalysisOn(bool on);
    void setAnalysisType(const QString& type);
    void zoomToSelection();
    void clearSelection();

    // Chart-area actions, in the chart area's coordinates.
    void beginDrag(QPointF pos);
    void moveDrag(QPointF pos);
    void endDrag(QPointF pos);
    /// A tap at `pos`: labels the drawn point whose marker is there, if any.
    void tapAt(QPointF pos);
    /// Shows the label of the drawn point at position `renderIndex` of the x order.
    void showLabel(int renderIndex);
    void closeLabel();

    const QList<XYPoint>& points() const { return points_; }
    const QString& xTitle() const { return xTitle_; }
    const QString& yTitle() const { return yTitle_; }
    const std::optional<QRectF>& selectionRect() const { return selectionRect_; }
    const QSet<int>& selectedIndexes() const { return selectedIndexes_; }
    bool zoomEnabled() const { return zoomEnabled_; }
    ZoomMode zoomMode() const { return zoomMode_; }
    bool analysisOn() const { return analysisOn_; }
    const QString& analysisType() const { return analysisType_; }
    const QString& analysisText() const { return analysisText_; }
    const QList<XYPoint>& fitLine() const { return fitLine_; }
    const std::optional<QString>& tooltipText() const { return tooltipText_; }
    const std::optional<QPointF>& tooltipPosition() const { return tooltipPosition_; }
    /// The initial visible ranges set by "Zoom vùng" (none: automatic).
    std::optional<std::pair<double, double>> xRange() const;
    std::optional<std::pair<double, double>> yRange() const;

    PointChartView* view() const { return view_; }
    QVariantAnimation& fitAnimation() { return fitAnimation_; }
    /// Where point `index` of `points()` is drawn, in the chart area's coordinates.
    QPointF positionOfPoint(int index) const;
    /// The toolbar's buttons and drop-downs (tests).
    QToolButton* button(const QString& text) const;
    QComboBox* zoomModeBox() const { return zoomModeBox_; }
    QComboBox* analysisBox() const { return analysisBox_; }

private:
    friend class PointChartView;

    void buildToolbar(QWidget* bar);
    void selectPointsInRect(bool dragging);
    void performAnalysis();
    void clearSelectionState();
    void rebuild();
    void updateFitSeries(double progress);
    QPointF positionOf(double x, double y) const;
    QPointF valueAt(QPointF pos) const;
    /// Full axis ranges before the view's zoom: "Zoom vùng"'s ranges or automatic.
    std::pair<double, double> baseX() const;
    std::pair<double, double> baseY() const;

    QList<XYPoint> points_;
    QString xTitle_ = QStringLiteral("Trục X");
    QString yTitle_ = QStringLiteral("Trục Y");
    std::optional<QRectF> selectionRect_;
    std::optional<QPointF> dragStart_;
    std::optional<QPointF> dragEnd_;
    bool zoomEnabled_ = true;
    ZoomMode zoomMode_ = ZoomMode::Both;
    std::optional<double> xMin_, xMax_, yMin_, yMax_;
    bool analysisOn_ = false;
    QString analysisType_ = QStringLiteral("none");
    QString analysisText_;
    std::optional<QPointF> tooltipPosition_;
    std::optional<QString> tooltipText_;
    QList<XYPoint> fitLine_;
    QList<XYPoint> animatedFit_;
    QSet<int> selectedIndexes_;

    PointChartView* view_;
    QVariantAnimation fitAnimation_;
    QToolButton* zoomButton_;
    QComboBox* zoomModeBox_;
    QToolButton* resetButton_;
    QToolButton* selectButton_;
    QToolButton* analysisButton_;
    QComboBox* analysisBox_;
    QToolButton* zoomSelectionButton_;
    QToolButton* clearSelectionButton_;
};

}  // namespace dolab::ui::doctheodiem
