// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QStaticText>
#include <array>
#include <vector>

#include "chart/chartmodel.h"
#include "chart/seriespath.h"

namespace dolab::ui {

/// The default font at `px` pixels: chart texts are sized in pixels, whatever the screen.
inline QFont pixelFont(int px) {
    QFont f;
    f.setPixelSize(px);
    return f;
}

/// Draws the model's marks over the plot: each a thin dashed vertical line at its time over the
/// plot's height, its text at the line's top (on its right, or its left near the plot's right
/// edge), left out where it does not fit or would run into the text before it. `t0` and `t1` are
/// the times at the plot's left and right edges in seconds.
void paintEventMarks(QPainter& painter, const chart::ChartModel& model, double t0, double t1,
                     chart::PlotGeometry geo);

/// Lays out number texts (digits, point, minus, and the words of NaN and the infinities) from
/// cached glyphs and advances, without shaping: a frame draws dozens of labels and shaping each
/// would cost more than all the series together.
class NumberGlyphs {
public:
    explicit NumberGlyphs(const QFont& font);
    /// Lays out `text`; false when it holds a character without a cached glyph.
    bool layout(const QString& text);
    double width() const { return width_; }
    /// Draws the text last laid out with its left end on the baseline point `at`.
    void draw(QPainter& painter, QPointF at);

private:
    QRawFont raw_;
    std::array<quint32, 128> glyph_{};
    std::array<double, 128> advance_{};
    std::array<bool, 128> known_{};
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
    QGlyphRun run_;
    double width_ = 0;
};

/// Draws the plot of the live line chart into an image: white background, value and time grids
/// with their labels, the axes, the shaded areas of the area analysis (under the lines), one line
/// per channel (a per-column min–max envelope when many samples are visible), the channel names,
/// the time title, the marks, the analysis cursors, the tangents and the dashed fitted lines and
/// curves.
/// Grids, axes and series are written straight into the image as pixel spans; only texts, areas,
/// cursors, tangents and fitted lines go through a QPainter. Keeps its scratch buffers between
/// frames, so a frame allocates nothing once the sizes have settled.
class FastChartPainter {
public:
    FastChartPainter();

    /// Paints one frame into `image`, whose device-independent size is the chart area and whose
    /// device pixel ratio is set. `tanSoLayMau` is the sampling period in milliseconds.
    void paint(QImage& image, const chart::ChartModel& model, int tanSoLayMau);

    static constexpr QRgb kGridColour = 0xFF9E9E9E;  ///< drawn at 25 % opacity
    static constexpr QRgb kTextColour = 0xFF212121;
    static constexpr QRgb kCursorColour = 0xFFFF5252;
    static constexpr QRgb kMarkColour = 0xFF616161;
    static constexpr QRgb kDefaultSeriesColour = 0xFF2196F3;
    /// Opacity of a shaded area, out of 255: the grid and the other lines show through.
    static constexpr int kAreaAlpha = 72;

private:
    /// Draws a number label with its left end at the baseline point `at`; returns its width.
    void drawNumber(QPainter& painter, QPointF at, const QString& text);
    double numberWidth(const QString& text);
    /// Pre-laid-out texts of channel names and the time title.
    const QStaticText& staticText(const QString& text, const QFont& font);
    /// The areas of the area analysis, translucent in their channels' colours, clipped to the
    /// plot.
    void paintAreas(QPainter& painter, const chart::ChartModel& model, chart::VisibleRange range,
                    chart::PlotGeometry geo, double centre, double halfRange);

    chart::SeriesPath path_;
    std::vector<QPointF> dashed_;
    std::vector<QPointF> areaOutline_;
    std::vector<QPointF> curvePoints_;
    NumberGlyphs digits_;
    QHash<QString, QStaticText> texts_;
    std::vector<QRgb> gridRow_;
    QFont font10_;
    QFont font12_;
    QFontMetricsF metrics10_;
    QFontMetricsF metrics12_;
};

}  // namespace dolab::ui
