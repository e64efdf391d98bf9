// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPainter>
#include <QSizeF>

#include "chart/chartmodel.h"

namespace dolab::ui {

/// Draws the plot of the live line chart through any QPainter, as shapes and texts rather than
/// pixels: the same frame as the fast painter (white background, value and time grids with their
/// labels, axes, one line per channel or its min–max envelope, dots on sparse data, channel
/// names, the time title, analysis cursors, marks and dashed fitted lines), laid out with the
/// chart's own geometry. Used for pictures of a pane, where a vector file keeps lines as paths
/// and texts as texts, and a raster picture is drawn at its own pixel ratio.
///
/// `size` is the chart area in logical pixels; `tanSoLayMau` the sampling period in ms.
void paintChartVector(QPainter& painter, const chart::ChartModel& model, QSizeF size,
                      int tanSoLayMau);

}  // namespace dolab::ui
