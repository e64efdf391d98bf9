// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/manhinhdongho.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "model/cambienstream.h"
#include "model/samplestream.h"
#include "state/viewingstate.h"
#include "util/numberformat.h"

namespace dolab::ui {
namespace {

// These two constants also place the dial: `dialRect` starts 6 px below the title line, so the
// dial's top edge is at 10 + 24 + 6 = 40 px.
constexpr int kTop = 10;          // space above the title
constexpr int kTitleHeight = 24;  // the title line, bold 15 px

// Angles are taken in screen coordinates, where y grows downwards, so 0° points right, 90° points
// straight down and larger angles turn clockwise.
QPointF onCircle(const QPointF& centre, double radius, double degrees) {
    const double a = degrees * M_PI / 180.0;
    return centre + QPointF(radius * std::cos(a), radius * std::sin(a));
}

// Qt's arcs run counter-clockwise in sixteenths of a degree; the gauge's angles run clockwise.
void drawArc(QPainter& p, const QRectF& box, double fromDeg, double toDeg) {
    // Both angles are negated to turn clockwise into Qt's counter-clockwise, e.g. from 30° to 90°
    // gives a start of -480 and a span of -960 sixteenths.
    p.drawArc(box, int(std::lround(-fromDeg * 16)), int(std::lround(-(toDeg - fromDeg) * 16)));
}

QFont boldFont(int pixelSize) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setBold(true);
    return f;
}

// `font` made smaller, when needed, so that `text` fits `width`.
QFont fitted(QFont font, const QString& text, double width) {
    const int wide = QFontMetrics(font).horizontalAdvance(text);
    // The size shrinks in proportion, e.g. a 15 px title 200 px wide in 100 px becomes 7 px, never
    // below 6 px; `wide > 0` keeps the division defined for an empty text when `width` is
    // negative.
    if (wide > width && wide > 0) font.setPixelSize(qMax(6, int(font.pixelSize() * width / wide)));
    return font;
}

}  // namespace

SpeedometerScreen::SpeedometerScreen(double minimum, double maximum, SampleStream& stream,
                                     CambienStream& picks, const QList<CambienHienthi>& channels,
                                     const ViewingState& viewing, QWidget* parent)
    : QWidget(parent), viewing_(viewing), axis_(gauge::axisFor(minimum, maximum)) {
    setObjectName(QStringLiteral("SpeedometerScreen"));
    setMinimumSize(120, 120);
    // An empty list keeps the default title and the 0 to 120 axis until a channel is picked.
    if (!channels.isEmpty()) chon(channels.first());
    // Each later pick replaces the followed channel; the gauge never shows more than one.
    connect(&picks, &CambienStream::added, this, &SpeedometerScreen::chon);
    connect(&stream, &SampleStream::message, this, &SpeedometerScreen::onMessage);
}

QString SpeedometerScreen::title() const {
    // For example the name "Speed" with the unit "km/h" gives "Speed (km/h)".
    return donvi_.isEmpty() ? tencambien_
                            : tencambien_ + QStringLiteral(" (") + donvi_ + QLatin1Char(')');
}

QString SpeedometerScreen::valueText() const {
    return giaTriCambien_ ? formatFixed(*giaTriCambien_, doPhanGiai_) : QString();
}

double SpeedometerScreen::needleAngle() const {
    return gauge::angleOf(giaTriCambien_.value_or(axis_.min), axis_);
}

void SpeedometerScreen::chon(const CambienHienthi& c) {
    tencambien_ = c.name;
    hasChannel_ = true;
    // `daido` holds the minimum at index 0 and the maximum at index 1; a channel without a range
    // falls back to the default axis.
    axis_ = c.daido ? gauge::axisFor((*c.daido)[0], (*c.daido)[1])
                    : gauge::Axis{gauge::kDefaultMin, gauge::kDefaultMax};
    doPhanGiai_ = c.doPhangiai.value_or(2);
    donvi_ = c.donvi;
    id_ = c.id;
    giaTriCambien_ = storedValue();  // live: the needle waits for the channel's first sample
    // The cached dial still shows the old axis' bands and labels, so it is dropped and
    // `paintEvent` redraws it.
    dial_ = QPixmap();
    update();
}

std::optional<double> SpeedometerScreen::storedValue() const {
    const StoredRun* run = viewing_.storedRun();
    // `id_` is only looked up once a channel has been picked, so an unpicked gauge never reads a
    // stored entry.
    const RunEntry* entry = run && hasChannel_ ? run->find(id_) : nullptr;
    if (!entry || entry->data.empty()) return std::nullopt;
    return entry->data.back();
}

void SpeedometerScreen::onMessage(const DulieuCB& m) {
    if (m.datLai) {
        // A new run, or a stored run shown: the previous run's value goes.
        giaTriCambien_ = storedValue();
        update();
        return;
    }
    // Batches are matched by sensor name, not by id; empty batches and those of other sensors
    // leave the needle where it is, and only the batch's last sample is kept.
    if (!hasChannel_ || m.giatri.isEmpty() || m.ten != tencambien_) return;
    giaTriCambien_ = m.giatri.last();
    update();
}

void SpeedometerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The dial's size depends on the widget's size, so the cache is dropped and rebuilt on the
    // next paint.
    dial_ = QPixmap();
}

QRect SpeedometerScreen::dialRect() const {
    const int top = kTop + kTitleHeight + 6;
    // The dial is the largest square that fits the width less 16 and the height below the title
    // less 8, but never under 40, e.g. 300 × 250 gives min(284, 202) = 202.
    const int side = qMax(40, qMin(width() - 16, height() - top - 8));
    return QRect((width() - side) / 2, top, side, side);
}

void SpeedometerScreen::paintDial() {
    const QRect box = dialRect();
    // The pixmap is made in device pixels so the dial stays sharp on high-density screens; the
    // ratio is never taken below 1.
    const qreal ratio = qMax<qreal>(1.0, devicePixelRatioF());
    dial_ = QPixmap(box.size() * ratio);
    dial_.setDevicePixelRatio(ratio);
    // Transparent, so the widget's background shows around the round dial.
    dial_.fill(Qt::transparent);
    QPainter p(&dial_);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = box.width() / 2.0;
    // The centre is in the pixmap's own coordinates; `paintEvent` places the pixmap at the dial's
    // top-left corner.
    const QPointF c(r, r);
    auto ring = [&](double radius) {
        return QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    };
    auto angle = [&](double v) { return gauge::angleOf(v, axis_); };

    // Bands on the outer ring.
    const double bandWidth = r * 0.08;
    for (const gauge::Band& b : gauge::bands(axis_)) {
        p.setPen(QPen(QColor::fromRgba(b.color), bandWidth, Qt::SolidLine, Qt::FlatCap));
        // Each band is stroked along the middle of its width, 1 px in from the edge, so the
        // flat-capped pen stays inside the pixmap.
        drawArc(p, ring(r - bandWidth / 2 - 1), angle(b.from), angle(b.to));
    }
    // Axis line, ticks pointing inwards, labels inside them.
    const double axisRadius = r - bandWidth - 4;
    p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 2));
    drawArc(p, ring(axisRadius), gauge::kStartAngle, gauge::kStartAngle + gauge::kSweep);
    const gauge::Ticks ticks = gauge::majorTicks(axis_);
    p.setPen(QPen(QColor(0x61, 0x61, 0x61), 1.5));
    for (double v : ticks.values) {
        const double a = angle(v);
        p.drawLine(onCircle(c, axisRadius, a), onCircle(c, axisRadius - r * 0.08, a));
    }
    // One minor tick half-way between labels, also before the first and after the last.
    const double firstMid =
        ticks.values.empty() ? axis_.min : ticks.values.front() - ticks.step / 2;
    for (double mid = firstMid; mid <= axis_.max; mid += ticks.step) {
        if (mid < axis_.min) continue;
        const double a = angle(mid);
        p.drawLine(onCircle(c, axisRadius, a), onCircle(c, axisRadius - r * 0.04, a));
    }
    QFont labelFont;
    // Label size follows the dial, 7 % of the radius, kept between 9 and 18 px.
    labelFont.setPixelSize(qBound(9, int(r * 0.07), 18));
    p.setFont(labelFont);
    p.setPen(QColor(0x42, 0x42, 0x42));
    const QFontMetricsF fm(labelFont);
    for (double v : ticks.values) {
        const QString text = formatFixed(v, ticks.decimals);
        // Each label is centred a little inside the inner end of its tick, by 0.9 of a line
        // height.
        const QPointF at = onCircle(c, axisRadius - r * 0.08 - fm.height() * 0.9, angle(v));
        const QSizeF size(fm.horizontalAdvance(text) + 2, fm.height());
        p.drawText(QRectF(at - QPointF(size.width() / 2, size.height() / 2), size), Qt::AlignCenter,
                   text);
    }
}

void SpeedometerScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    const QString heading = title();
    p.setFont(fitted(boldFont(15), heading, width() - 8));
    p.setPen(Qt::black);
    p.drawText(QRect(0, kTop, width(), kTitleHeight), Qt::AlignCenter, heading);

    const QRect box = dialRect();
    // The cache is rebuilt when it is missing or the screen's pixel ratio changed, e.g. after the
    // window moved to another screen.
    if (dial_.isNull() || dial_.devicePixelRatio() != qMax<qreal>(1.0, devicePixelRatioF()))
        paintDial();
    p.drawPixmap(box.topLeft(), dial_);

    const double r = box.width() / 2.0;
    const QPointF c = QRectF(box).center();
    const double a = needleAngle();
    // The needle is a thin triangle: the tip at 72 % of the radius, and the two base corners a few
    // pixels out from the centre at right angles to it.
    const QPointF tip = onCircle(c, r * 0.72, a);
    const QPointF left = onCircle(c, qMax(2.0, r * 0.022), a - 90);
    const QPointF right = onCircle(c, qMax(2.0, r * 0.022), a + 90);
    QPainterPath needle;
    needle.moveTo(left);
    needle.lineTo(tip);
    needle.lineTo(right);
    needle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x21, 0x21, 0x21));
    p.drawPath(needle);
    // The hub over the needle's base, at least 4 px in radius.
    p.drawEllipse(c, qMax(4.0, r * 0.045), qMax(4.0, r * 0.045));

    if (giaTriCambien_) {
        const QString text = valueText();
        // The value text is shrunk, if needed, to fit 1.2 times the radius, then centred at half
        // the radius in the direction of `kAnnotationAngle`.
        p.setFont(fitted(boldFont(15), text, r * 1.2));
        p.setPen(Qt::black);
        const QPointF at = onCircle(c, r * 0.5, gauge::kAnnotationAngle);
        p.drawText(QRectF(at.x() - r, at.y() - 12, 2 * r, 24), Qt::AlignCenter, text);
    }
}

ManhinhDongho::ManhinhDongho(SampleStream& stream, CambienStream& picks,
                             const QList<CambienHienthi>& channels, const ViewingState& viewing,
                             QWidget* parent)
    : QWidget(parent),
      speedometer_(new SpeedometerScreen(gauge::kDefaultMin, gauge::kDefaultMax, stream, picks,
                                         channels, viewing)) {
    setObjectName(QStringLiteral("ManhinhDongho"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(speedometer_);
}

}  // namespace dolab::ui
