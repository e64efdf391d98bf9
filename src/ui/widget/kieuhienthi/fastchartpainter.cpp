// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/fastchartpainter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/comparison.h"
#include "util/numberformat.h"
#include "widget/kieuhienthi/spanraster.h"

namespace dolab::ui {

using namespace dolab::chart;

namespace {

constexpr int kGridAlpha = 64;  // 25 % of 256

// Composites `colour` at `alpha`/256 over white, so a grid pixel can be stored as an opaque value
// without reading what lies under it. Example: a channel of 158 at alpha 64 gives (158·64 +
// 255·192) >> 8 = 59072 >> 8 = 230.
QRgb blendOnWhite(QRgb colour, int alpha) {
    const auto mix = [alpha](int c) { return (c * alpha + 255 * (256 - alpha)) >> 8; };
    return qRgb(mix(qRed(colour)), mix(qGreen(colour)), mix(qBlue(colour)));
}

// The shortest text a time label with `decimals` decimals can have: "0.0", "0.00", …
QString shortestTimeLabel(int decimals) {
    // The width of this text lets the label placer turn a line down before its real label is
    // formatted and measured. Two decimals give "0.00"; zero or fewer give "0".
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0'))
                        : QStringLiteral("0");
}

// Dashes of 8 px with gaps of 4 px from `from` to `to`, 1.8 px wide. Only the part of the line
// inside `bounds` is dashed (with the phase it would have had), so a line running far off the
// canvas costs no more than one that stays on it.
void drawDashedLine(QPainter& painter, QPointF from, QPointF to, QColor colour, QRectF bounds) {
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    // A zero, NaN or infinite length draws nothing, which also keeps the division below from
    // yielding a NaN direction.
    if (!(length > 0) || !std::isfinite(length)) return;
    const QPointF u = d / length;
    // Clip the parameter range [0, length] to the bounds.
    double t0 = 0, t1 = length;
    // Slab clipping: each axis narrows [t0, t1] to the parameters whose coordinate lies in [lo,
    // hi]. A direction near zero leaves the range alone and only checks that the fixed coordinate
    // is inside. Example: from.x = -100, u.x = 1, bounds 0..400, length 1000 gives a = 100, b =
    // 500, so t runs from 100 to 500.
    const auto clipAxis = [&](double p, double dir, double lo, double hi) {
        if (std::fabs(dir) < 1e-12) return p >= lo && p <= hi;
        double a = (lo - p) / dir, b = (hi - p) / dir;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        return t0 <= t1;
    };
    if (!clipAxis(from.x(), u.x(), bounds.left(), bounds.right()) ||
        !clipAxis(from.y(), u.y(), bounds.top(), bounds.bottom())) {
        return;
    }
    QPen pen(colour, 1.8);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // The period of 12 is one 8 px dash plus one 4 px gap. Starting at the multiple of 12 at or
    // below t0 keeps the phase the line would have from `from`: with t0 = 100 the first dash is
    // drawn from 96 to 104. Each dash end is capped at `length`, so no dash runs past `to`.
    for (double s = std::floor(t0 / 12) * 12; s < t1; s += 12) {
        painter.drawLine(from + u * s, from + u * std::min(s + 8, length));
    }
}

}  // namespace

// If the raw font is invalid, or the string does not map one glyph per character, nothing is
// marked known and every layout falls back to shaping.
NumberGlyphs::NumberGlyphs(const QFont& font) : raw_(QRawFont::fromFont(font)) {
    if (!raw_.isValid()) return;
    const QString chars = QStringLiteral("0123456789.-+eNaIfinty");
    const QList<quint32> glyphs = raw_.glyphIndexesForString(chars);
    if (glyphs.size() != chars.size()) return;
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs);
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char16_t ch = chars[i].unicode();
        if (glyphs[i] == 0) continue;  // the font lacks it: such texts are shaped instead
        glyph_[ch] = glyphs[i];
        advance_[ch] = advances[i].x();
        known_[ch] = true;
    }
    run_.setRawFont(raw_);
}

// Glyphs are placed on the baseline at running sums of their advances, starting from x = 0. On a
// false return, glyphs_ and positions_ are only partly filled and width_ keeps its previous value,
// so width() and draw() are only meaningful after a true return.
bool NumberGlyphs::layout(const QString& text) {
    glyphs_.resize(text.size());
    positions_.resize(text.size());
    double x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch >= 128 || !known_[ch]) return false;
        glyphs_[i] = glyph_[ch];
        positions_[i] = QPointF(x, 0);
        x += advance_[ch];
    }
    width_ = x;
    return true;
}

void NumberGlyphs::draw(QPainter& painter, QPointF at) {
    // One glyph run is reused; each draw replaces its indexes and positions with those from the
    // last layout call.
    run_.setGlyphIndexes(glyphs_);
    run_.setPositions(positions_);
    painter.drawGlyphRun(at, run_);
}

void FastChartPainter::drawNumber(QPainter& painter, QPointF at, const QString& text) {
    if (digits_.layout(text)) {
        digits_.draw(painter, at);
    } else {
        // Texts with other characters are shaped and drawn in the painter's current font.
        painter.drawText(at, text);
    }
}

double FastChartPainter::numberWidth(const QString& text) {
    // Measured the same way as drawNumber draws: the cached advances, or else the 10 px metrics,
    // which match the font the glyph cache was built from.
    return digits_.layout(text) ? digits_.width() : metrics10_.horizontalAdvance(text);
}

// The cache is keyed by text alone, and `font` is used only when a text is first prepared. The
// returned reference may not outlive the next call, because that call can clear or grow the hash.
const QStaticText& FastChartPainter::staticText(const QString& text, const QFont& font) {
    auto it = texts_.find(text);
    if (it == texts_.end()) {
        // Past 64 entries the whole cache is dropped, which bounds its memory.
        if (texts_.size() > 64) texts_.clear();
        QStaticText t(text);
        t.setTextFormat(Qt::PlainText);
        t.prepare(QTransform(), font);
        it = texts_.insert(text, t);
    }
    return *it;
}

// Members are built in declaration order, so metrics10_ and metrics12_ measure fonts that are
// already set. digits_ uses the same 10 px font as font10_.
FastChartPainter::FastChartPainter()
    : digits_(pixelFont(10)),
      font10_(pixelFont(10)),
      font12_(pixelFont(12)),
      metrics10_(font10_),
      metrics12_(font12_) {}

void paintEventMarks(QPainter& painter, const ChartModel& model, double t0, double t1,
                     PlotGeometry geo) {
    const double span = t1 - t0;
    // Without marks, or with a zero, negative or NaN span, nothing is drawn.
    if (model.marks().isEmpty() || !(span > 0)) return;
    painter.save();
    const double left = PlotGeometry::left, right = geo.right();
    const double top = PlotGeometry::top, bottom = geo.bottom();
    QPen pen(QColor::fromRgba(FastChartPainter::kMarkColour), 1);
    pen.setDashPattern({4, 3});
    const QFont font = pixelFont(10);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double textEnd = -std::numeric_limits<double>::infinity();
    for (const EventMark& mark : model.marks()) {
        // k is the mark's fraction across the view; marks outside [0, 1], or with a NaN time, are
        // skipped.
        const double k = (mark.seconds - t0) / span;
        if (!(k >= 0 && k <= 1)) continue;
        const double x = k * geo.plotWidth() + left;
        // The pen is set again for each mark because drawing the previous mark's text changed it.
        painter.setPen(pen);
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        if (mark.text.isEmpty()) continue;
        const double w = metrics.horizontalAdvance(mark.text);
        double at = x + 3;
        // Near the right edge the text moves to the line's left. Example: x = 500, w = 40, right =
        // 520 gives at = 503; since 543 > 520, at becomes 457.
        if (at + w > right) at = x - 3 - w;
        // textEnd starts at minus infinity, so the first text always passes the overlap test. Each
        // later text needs a 4 px gap after the previous one.
        if (at < left || at < textEnd + 4) continue;
        painter.setPen(QColor::fromRgba(FastChartPainter::kTextColour));
        painter.drawText(QPointF(at, top + 2 + metrics.ascent()), mark.text);
        textEnd = at + w;
    }
    painter.restore();
}

void FastChartPainter::paint(QImage& image, const ChartModel& model, int tanSoLayMau) {
    if (image.isNull()) return;
    const double dpr = image.devicePixelRatio();
    const QSizeF size = image.deviceIndependentSize();
    const PlotGeometry geo{size.width(), size.height()};
    // Too small to hold a plot: the frame is plain white.
    if (!geo.drawable()) {
        image.fill(0xFFFFFFFFu);
        return;
    }

    const double e = geo.plotWidth(), h = geo.plotHeight();
    const ChartView& view = model.view();
    const double g = view.halfRange();
    const double c = view.centreValue();
    const VisibleRange range = model.visibleRange();
    const TimeGrid grid = TimeGrid::make(range, secondsPerSample(tanSoLayMau));
    // An empty plan means no series. The names, cursors and fitted lines are then skipped by the
    // return below the marks.
    const SeriesPlan plan = planSeries(range, model.endIndex(), e);

    // Floors logical coordinates to device pixels. With dpr 1.5, 10.5 becomes 15.75, then 15.
    const auto dev = [dpr](double v) { return int(std::floor(v * dpr)); };
    const int left = dev(PlotGeometry::left), right = dev(geo.right());
    const int top = dev(PlotGeometry::top), bottom = dev(geo.bottom());
    // Grid lines are 0.6 px wide: at least one device row or column, their opacity scaled down
    // when that is wider than the line (25 % at full coverage).
    const int thin = std::max(1, int(std::lround(0.6 * dpr)));
    // At dpr 1: thin = 1, alpha = lround(64 · 0.6) = 38. At dpr 1.5: thin = lround(0.9) = 1, alpha
    // = 58. At dpr 2: lround(76.8) = 77, which is clamped to 64.
    const int gridAlpha =
        std::clamp(int(std::lround(kGridAlpha * 0.6 * dpr / thin)), 1, kGridAlpha);
    const int axis = std::max(1, int(std::lround(dpr)));

    // Pixel pass: background, grids, axes and series. The vertical grid lines (at most one per
    // pixel column) are drawn once into a row that is then copied into every row of the plot,
    // so that a dense grid costs one pass over the image.
    {
        const long long k0 = grid.firstVisible(), k1 = grid.lastVisible();
        const int width = image.width();
        // gridRow_ holds one white pixel per device column; grid columns are marked in it below.
        gridRow_.assign(std::size_t(width), 0xFFFFFFFFu);
        const QRgb gridOnWhite = blendOnWhite(kGridColour, gridAlpha);
        const auto gridColumn = [&](int col) {
            if (col >= 0 && col < width) gridRow_[std::size_t(col)] = gridOnWhite;
        };
        if (k0 <= k1) {
            // Example: 5000 visible lines in an 800-column image. Every column between the first
            // and last line is filled, rather than visiting each line.
            if (k1 - k0 > 4LL * width) {
                // Lines closer than a quarter column: every column between the outer ones.
                const int c0 = dev(grid.x(grid.time(k0), e)), c1 = dev(grid.x(grid.time(k1), e));
                for (int col = std::max(c0, 0); col <= std::min(c1, width - 1); ++col) {
                    gridColumn(col);
                }
            } else {
                for (long long k = k0; k <= k1; ++k) gridColumn(dev(grid.x(grid.time(k), e)));
            }
        }
        // Only the plot's rows copy the grid row, so vertical grid lines span the plot's height
        // and the rows outside it are white.
        for (int r = 0; r < image.height(); ++r) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(r));
            if (r >= top && r <= bottom) {
                std::copy(gridRow_.begin(), gridRow_.end(), line);
            } else {
                std::fill(line, line + width, 0xFFFFFFFFu);
            }
        }

        SpanRaster raster(image, image.rect());
        // Eleven value lines, i = 0..10, each `thin` device rows thick and blended over the grid
        // row.
        for (int i = 0; i <= 10; ++i) {
            const int r = dev(valueGridLineY(i, h));
            for (int t = 0; t < thin; ++t) raster.row(r + t, left, right, kGridColour, gridAlpha);
        }
        for (int t = 0; t < axis; ++t) {
            // The axes come after the grids so they cover them. The left axis reaches bottom +
            // axis - 1 to close the corner with the bottom axis.
            raster.column(left + t, top, bottom + axis - 1, 0xFF000000);
            raster.row(bottom + t, left, right, 0xFF000000);
        }

        if (!plan.empty() && !model.areaShades.isEmpty()) {
            // Under the lines: each one is drawn over its own area.
            QPainter shade(&image);
            // `shade` is destroyed at the end of this block, so its painting is finished before
            // the raster writes the series.
            paintAreas(shade, model, range, geo, c, g);
        }

        if (!plan.empty()) {
            // Takes the device pixels whose centres lie inside the plot. Example: an edge at 50
            // with dpr 1.5 gives ceil(74.5) = 75.
            const QRect clip(QPoint(int(std::ceil(PlotGeometry::left * dpr - 0.5)),
                                    int(std::ceil(PlotGeometry::top * dpr - 0.5))),
                             QPoint(int(std::floor(geo.right() * dpr - 0.5)),
                                    int(std::floor(geo.bottom() * dpr - 0.5))));
            SpanRaster series(image, clip);
            const ValueMapping yMap{c, g, h};
            for (const ChartModel::Channel& ch : model.channels()) {
                if (ch.data.empty()) continue;
                const QRgb colour = ch.colour ? ch.colour : kDefaultSeriesColour;
                const ChartModel::ChannelFrame frame = model.frameOf(ch, range, e);
                // Envelopes get a thinner line than plain lines: 0.5 against 0.8 logical px,
                // scaled to device pixels.
                const double halfWidth = (frame.plan.envelope ? 0.5 : 0.8) * dpr;
                // path_ is reused across channels; each call refills its points and dots for this
                // channel.
                buildSeriesPath(ch.data, frame.plan, frame.xMap, yMap, path_);
                const std::span<const double> dashes = comparison::dashPattern(ch.dash);
                // Dashes are used only while comparing, for a plain line, and when the channel's
                // pattern is not empty.
                if (model.comparing() && !frame.plan.envelope && !dashes.empty()) {
                    comparison::dashPolyline(path_.points, dashes, dashed_);
                    series.polyline(dashed_, dpr, halfWidth, colour);
                } else {
                    series.polyline(path_.points, dpr, halfWidth, colour);
                }
                // The dots get a radius of 1.5 logical px, mapped to device pixels.
                for (QPointF d : path_.dots) series.disc(d * dpr, 1.5 * dpr, colour);
            }
        }
    }

    // Text and overlay pass.
    QPainter painter(&image);
    painter.setPen(QColor::fromRgba(kTextColour));
    painter.setFont(font10_);
    // Shifting the baseline by (ascent − descent) / 2 centres the text vertically on its grid
    // line.
    const double centreShift = (metrics10_.ascent() - metrics10_.descent()) / 2;
    for (int i = 0; i <= 10; ++i) {
        const QString text = formatFixed(valueGridLabelValue(i, g, c), 2);
        drawNumber(painter, QPointF(6, valueGridLineY(i, h) + centreShift), text);
    }

    const long long k0 = grid.firstVisible(), k1 = grid.lastVisible();
    if (k0 <= k1) {
        LabelPlacer placer;
        const double minWidth = numberWidth(shortestTimeLabel(grid.decimals));
        const double baseline = geo.bottom() + 4 + metrics10_.ascent();
        // A cheap mayFit test comes first. Only then is the label formatted, measured and placed,
        // and it is drawn centred on its line only if place accepts it.
        const auto label = [&](long long k) {
            const double x = grid.x(grid.time(k), e);
            if (!placer.mayFit(x, minWidth)) return;
            const QString text = formatFixed(grid.time(k), grid.decimals);
            const double w = numberWidth(text);
            if (placer.place(x, w)) drawNumber(painter, QPointF(x - w / 2, baseline), text);
        };
        grid.forEachLabelledLine(k0, k1, label);
    }

    // The marks keep their own painter state through save and restore.
    paintEventMarks(painter, model, grid.t0, grid.t1, geo);
    if (plan.empty()) return;

    painter.setFont(font12_);
    int shown = 0;
    for (const ChartModel::Channel& ch : model.channels()) {
        if (ch.data.empty()) continue;
        const QStaticText& name = staticText(seriesLabel(ch.key), font12_);
        painter.setPen(QColor::fromRgba(ch.colour ? ch.colour : kDefaultSeriesColour));
        // Names are right-aligned 6 px inside the right edge and stacked 12 px apart from y = 10.
        // Only channels with data count toward the stacking.
        painter.drawStaticText(QPointF(geo.right() - 6 - name.size().width(), shown * 12 + 10),
                               name);
        ++shown;
    }

    const QStaticText& title = staticText(QStringLiteral("Thời gian"), font12_);
    painter.setPen(QColor::fromRgba(kTextColour));
    // 18 px under the plot, moved up as far as needed to stay inside the chart area.
    const double titleTop = std::min(geo.bottom() + 18, geo.height - title.size().height());
    painter.drawStaticText(QPointF(PlotGeometry::left + e / 2 - title.size().width() / 2, titleTop),
                           title);

    const double span = grid.t1 - grid.t0;
    // A zero span skips the cursors and all the fitted lines that follow.
    if (!model.cursorTimes.isEmpty() && span != 0) {
        painter.setPen(QPen(QColor::fromRgba(kCursorColour), 2));
        for (double t : model.cursorTimes) {
            const double k = (t - grid.t0) / span;
            if (k < 0 || k > 1) continue;
            const double x = k * e + PlotGeometry::left;
            painter.drawLine(QPointF(x, PlotGeometry::top), QPointF(x, geo.bottom()));
        }
    }

    if (!model.tangentLines.isEmpty() && span != 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRectF(PlotGeometry::left, PlotGeometry::top, e, h));
        const ValueMapping yMap{c, g, h};
        // Maps a time and a value to a logical point in the plot.
        const auto at = [&](double t, double v) {
            return QPointF((t - grid.t0) / span * e + PlotGeometry::left, yMap.y(v));
        };
        for (const TangentLine& line : model.tangentLines) {
            const ChartModel::Channel* ch = model.channel(line.key);
            if (!ch) continue;
            const QColor colour = QColor::fromRgba(ch->colour ? ch->colour : kDefaultSeriesColour);
            // ±10 % of the time span in view, whatever the zoom.
            const double reach = 0.1 * span;
            const QPointF p = line.point;
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
            // Example: a 10 s view gives a reach of 1 s. With slope 2, the ends are 2 units below
            // and above the touch point, and the dot marks that point itself.
            painter.drawLine(at(p.x() - reach, p.y() - line.slope * reach),
                             at(p.x() + reach, p.y() + line.slope * reach));
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(at(p.x(), p.y()), 3.5, 3.5);
        }
        painter.restore();
    }

    if (!model.bestFitLines.isEmpty() && span != 0) {
        // Antialiasing set here stays on for the rest of the frame.
        painter.setRenderHint(QPainter::Antialiasing);
        const ValueMapping yMap{c, g, h};
        for (const BestFitLine& line : model.bestFitLines) {
            const double k1 = (line.from.x() - grid.t0) / span;
            const double k2 = (line.to.x() - grid.t0) / span;
            // Only lines lying wholly to one side of the view are skipped; e.g. k1 = 1.2 lies past
            // the right edge.
            if (!(k1 <= 1 && k2 >= 0)) continue;
            const ChartModel::Channel* ch = model.channel(line.key);
            // A key with no channel is drawn in black.
            const QColor colour = QColor::fromRgba(ch ? ch->colour : 0xFF000000);
            // These lines are not clipped to the plot: the dashes are cut to the whole chart area.
            drawDashedLine(painter, QPointF(k1 * e + PlotGeometry::left, yMap.y(line.from.y())),
                           QPointF(k2 * e + PlotGeometry::left, yMap.y(line.to.y())), colour,
                           QRectF(QPointF(0, 0), size));
        }
    }

    if (!model.curveLines.isEmpty() && span != 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRectF(PlotGeometry::left, PlotGeometry::top, e, h));
        const ValueMapping yMap{c, g, h};
        for (const CurveLine& line : model.curveLines) {
            const ChartModel::Channel* ch = model.channel(line.key);
            const QColor colour = QColor::fromRgba(ch ? ch->colour : 0xFF000000);
            // The curve between the cursors as far as the view shows it, a point every 2 px
            // (breaks where it leaves the finite numbers).
            const double from = std::max(line.from, grid.t0), to = std::min(line.to, grid.t1);
            if (!(from < to)) continue;
            // Example: a 10 s view, e = 600 and a curve from 2 to 5 s give 3/10 · 600 / 2 = 90
            // steps, so 91 points.
            const int steps = std::max(1, int(std::ceil((to - from) / span * e / 2)));
            QPen pen(colour, 1.8, Qt::CustomDashLine, Qt::FlatCap);
            // Qt measures dash patterns in pen widths, so dividing by 1.8 gives 8 and 4 px.
            pen.setDashPattern({8 / 1.8, 4 / 1.8});  // 8 px on, 4 px off, as the fitted lines
            painter.setPen(pen);
            curvePoints_.clear();
            // Draws the collected run when it has at least two points, then starts a new one.
            const auto flush = [&] {
                if (curvePoints_.size() >= 2)
                    painter.drawPolyline(curvePoints_.data(), int(curvePoints_.size()));
                curvePoints_.clear();
            };
            for (int i = 0; i <= steps; ++i) {
                const double t = from + (to - from) * i / steps;
                const double y = yMap.y(line.fit.valueAt(t));
                // Far outside the plot a point only costs precision: it is held just beyond it.
                if (!std::isfinite(y)) {
                    // A non-finite value ends the current run, so the curve breaks there instead
                    // of joining across the gap.
                    flush();
                    continue;
                }
                curvePoints_.emplace_back((t - grid.t0) / span * e + PlotGeometry::left,
                                          std::clamp(y, -10 * h, 11 * h));
            }
            flush();
        }
        painter.restore();
    }
}

void FastChartPainter::paintAreas(QPainter& painter, const ChartModel& model, VisibleRange range,
                                  PlotGeometry geo, double centre, double halfRange) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(
        QRectF(PlotGeometry::left, PlotGeometry::top, geo.plotWidth(), geo.plotHeight()));
    painter.setPen(Qt::NoPen);
    const ValueMapping yMap{centre, halfRange, geo.plotHeight()};
    for (const AreaShade& area : model.areaShades) {
        const ChartModel::Channel* ch = model.channel(area.key);
        if (!ch) continue;
        // Uses the same frame as the channel's line, so the area's outline follows the drawn line.
        const ChartModel::ChannelFrame frame = model.frameOf(*ch, range, geo.plotWidth());
        buildAreaShape(ch->data, area.from, area.to, frame.plan, frame.xMap, yMap, areaOutline_);
        if (areaOutline_.empty()) continue;
        QColor colour = QColor::fromRgba(ch->colour ? ch->colour : kDefaultSeriesColour);
        colour.setAlpha(kAreaAlpha);
        painter.setBrush(colour);
        // Winding fill keeps a self-crossing outline filled throughout rather than leaving holes.
        painter.drawPolygon(areaOutline_.data(), int(areaOutline_.size()), Qt::WindingFill);
    }
}

}  // namespace dolab::ui
