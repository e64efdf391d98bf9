// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

#include "analysis/scopemath.h"
#include "common/zoomablechartview.h"

QT_BEGIN_NAMESPACE
class QValueAxis;
QT_END_NAMESPACE

namespace dolab::ui {
class GappedLine;
}

namespace dolab::ui::dongxoaychieu {

/// The oscilloscope's chart: channel 1 as a red trace on the left value axis, channel 2 as a blue
/// trace on a second value axis on the right (shown only while channel 2 has a sensor), time in
/// seconds across, dashed grid lines and a legend. Wheel, pinch and drag zoom and pan both axes;
/// the zoom outlives the windows that replace the traces; a double click resets it.
class LineChart : public ZoomableChartView {
    Q_OBJECT
public:
    explicit LineChart(QWidget* parent = nullptr);
    ~LineChart() override;

    /// Shows the two channels' traces and vertical ranges, with `xMax` seconds across.
    void setData(const KenhDaoDong& kenh1, const KenhDaoDong& kenh2, double xMax);

    QValueAxis* xAxis() const { return xAxis_; }
    QValueAxis* leftAxis() const { return leftAxis_; }
    QValueAxis* rightAxis() const { return rightAxis_; }
    GappedLine& line(int kenh) const { return kenh == 1 ? *line1_ : *line2_; }

protected:
    void zoomChanged() override;
    /// A double click puts the zoom and pan back.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QValueAxis* xAxis_;
    QValueAxis* leftAxis_;
    QValueAxis* rightAxis_;
    std::unique_ptr<GappedLine> line1_;
    std::unique_ptr<GappedLine> line2_;
    double xMax_ = 10.0;
    std::pair<double, double> left_{0.0, 10.0};
    std::pair<double, double> right_{-5.0, 5.0};
};

}  // namespace dolab::ui::dongxoaychieu
