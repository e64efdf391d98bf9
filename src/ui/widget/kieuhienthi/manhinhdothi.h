// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

#include "chart/chartmodel.h"
#include "model/cambienhienthi.h"
#include "widget/kieuhienthi/fastchartpainter.h"

class QLabel;
class QToolButton;
class QGestureEvent;
class QNativeGestureEvent;

namespace dolab {
class CambienStream;
class SampleStream;
class ViewingState;
}  // namespace dolab

namespace dolab::ui {

class SodoDothi;

namespace manhinhdothi {

/// The plot of the line chart: paints the chart model into an image kept between frames (in
/// device pixels, reallocated only when the size or the pixel ratio changes) and blits it once
/// per paint event; turns wheel, drag, pinch and taps into the model's view operations. A frame is
/// drawn only when the model changed since the last one.
class ChartCanvas : public QWidget {
    Q_OBJECT
public:
    ChartCanvas(chart::ChartModel& model, const ViewingState& viewing, QWidget* parent = nullptr);

    void markDirty() { dirty_ = true; }
    /// The model changed: a new frame at the next paint. Asks for a paint only once until it
    /// comes, however many batches arrive meanwhile.
    void requestFrame() {
        dirty_ = true;
        if (framePending_) return;
        framePending_ = true;
        update();
    }
    bool hasLayout() const { return hasLayout_; }
    /// The last frame drawn (for tests).
    const QImage& frame() const { return image_; }
    chart::PlotGeometry area() const { return {double(width()), double(height())}; }
    /// While on, paint events draw the chart as shapes and texts through the painter they are
    /// given (a picture of the pane being rendered) instead of copying the frame's pixels.
    void setVectorOutput(bool on) { vectorOutput_ = on; }

signals:
    /// A press released before it became a drag.
    void tapped(QPointF pos);
    /// The canvas has a size for the first time.
    void laidOut();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void gestureEvent(QGestureEvent* event);
    void nativeGestureEvent(QNativeGestureEvent* event);

    chart::ChartModel& model_;
    const ViewingState& viewing_;
    FastChartPainter painter_;
    QImage image_;
    bool dirty_ = true;
    bool vectorOutput_ = false;
    bool framePending_ = false;
    bool hasLayout_ = false;
    int paintedPeriod_ = -1;
    chart::PressTracker press_;
    bool pinching_ = false;
    double nativeScale_ = 1;
    bool nativeZooming_ = false;
};

/// The live line chart of a display pane: a toolbar (pan, horizontal zoom, vertical zoom, reset
/// view, fit all, follow live, and "sensors: " with the number of channels), the plot, and the
/// legend strip. It follows the main sample stream, the channels picked in the pane and the
/// pane's analysis kind; taps on the plot go to the analysis while a kind is chosen.
class LineChart : public QWidget {
    Q_OBJECT
public:
    LineChart(SampleStream& stream, const QList<CambienHienthi>& channels,
              const ViewingState& viewing, QWidget* parent = nullptr);

    chart::ChartModel& model() { return model_; }
    ChartCanvas* canvas() const { return canvas_; }
    SodoDothi* legend() const { return legend_; }
    QLabel* sensorsLabel() const { return sensors_; }
    QToolButton* modeButton(chart::Mode mode) const;
    QToolButton* resetButton() const { return reset_; }
    QToolButton* fitButton() const { return fit_; }
    QToolButton* followButton() const { return follow_; }

    /// A channel picked in the pane.
    void addSensor(const CambienHienthi& c);
    /// The analysis kind chosen in the pane (7: none); its cursors are placed after the next
    /// frame.
    void setKieuPhantich(dolab::analysis::AnalysisKind kind);
    /// The curve fit's model; curves on show are fitted again with it.
    void setCurveModel(dolab::analysis::CurveModel model);

    /// Shows runs compared with one another instead of the pane's channels (see
    /// `ChartModel::showComparison`).
    void showComparison(const std::vector<chart::comparison::Series>& series, int basePeriodMs);
    /// The period of the chart's time grid in ms.
    int periodMs() const { return model_.periodMs(viewing_.shownPeriodMs()); }

signals:
    /// A tap on the plot while an analysis kind is chosen, in plot-widget coordinates.
    void tapChart(QPointF pos);

private:
    void refreshToolbar();
    /// Moves the nearest cursor to the tapped sample time and recomputes the results.
    void onTapChart(QPointF pos);

    const ViewingState& viewing_;
    chart::ChartModel model_;
    ChartCanvas* canvas_;
    SodoDothi* legend_;
    QLabel* sensors_;
    int shownSeriesCount_ = -1;
    QToolButton* modeButtons_[3];
    QToolButton* reset_;
    QToolButton* fit_;
    QToolButton* follow_;
    /// A kind arrived before the plot had a size: its cursors wait for the first layout.
    bool limitLinesPending_ = false;
};

}  // namespace manhinhdothi

/// The chart kind of a display pane: builds the line chart from the pane's inputs, passes the
/// pane's picks and analysis kind on to it and its analysis results back.
class ManhinhDothi : public QWidget {
    Q_OBJECT
public:
    /// `channels` is the pane's list, read now; `picks` the pane's stream of picked channels.
    /// `viewing` tells whether a stored run is shown; it outlives the pane.
    ManhinhDothi(SampleStream& stream, CambienStream& picks, const QList<CambienHienthi>& channels,
                 const ViewingState& viewing, QWidget* parent = nullptr);
    manhinhdothi::LineChart* chart() const { return chart_; }

    /// The analysis kind chosen in the pane.
    void setKieuPhantich(dolab::analysis::AnalysisKind kind);
    /// The curve fit's model chosen in the pane.
    void setCurveModel(dolab::analysis::CurveModel model);

signals:
    /// The chart's analysis results, for the pane.
    void diemcat(const dolab::analysis::Results& results);

private:
    manhinhdothi::LineChart* chart_;
};

}  // namespace dolab::ui
