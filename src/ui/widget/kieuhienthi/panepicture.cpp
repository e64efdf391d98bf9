// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/panepicture.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QSvgGenerator>
#include <QWidget>

#include "widget/kieuhienthi/manhinhdothi.h"

namespace dolab::ui::panepicture {
namespace {

const QString kSeparator = QStringLiteral(" · ");

void drawTitleBand(QPainter& painter, int width, const QString& title) {
    // The band spans the picture's full width; its bold title is inset 12 px on each side and
    // elided to a single line.
    const QRectF band(0, 0, width, kTitleHeight);
    painter.fillRect(band, QColor(0xEE, 0xEE, 0xEE));
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x21, 0x21, 0x21));
    const QRectF text = band.adjusted(12, 0, -12, 0);
    const QString shown =
        QFontMetricsF(font).elidedText(title, Qt::ElideRight, text.width(), Qt::TextSingleLine);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

// Draws the pane below the band, its charts as shapes for the time of the rendering.
void drawPane(QPainter& painter, QWidget& pane, const QString& title) {
    drawTitleBand(painter, pane.width(), title);
    // Every chart canvas under the pane, however deeply nested, switches to drawing shapes during
    // the render and back afterwards, so the on-screen frames are left as they were.
    const QList<manhinhdothi::ChartCanvas*> canvases =
        pane.findChildren<manhinhdothi::ChartCanvas*>();
    for (auto* c : canvases) c->setVectorOutput(true);
    // The pane is drawn shifted down by the band's height, so the band sits above it and does not
    // cover it.
    pane.render(&painter, QPoint(0, kTitleHeight), QRegion(),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
    for (auto* c : canvases) c->setVectorOutput(false);
}

}  // namespace

QString titleText(const PictureRun& run, const QList<CambienHienthi>& sensors) {
    QStringList parts;
    // Empty or absent parts are skipped, so a run with no label, one unit-less sensor and no start
    // time yields just that sensor's name.
    if (!run.label.isEmpty()) parts << run.label;
    QStringList names;
    for (const CambienHienthi& c : sensors)
        names << (c.donvi.isEmpty() ? c.name : c.name + QStringLiteral(" (") + c.donvi + ')');
    if (!names.isEmpty()) parts << names.join(QStringLiteral(", "));
    if (run.startedAt && run.startedAt->isValid())
        parts << QLocale::c().toString(*run.startedAt, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return parts.join(kSeparator);
}

QSize pictureSize(const QWidget& pane) { return QSize(pane.width(), pane.height() + kTitleHeight); }

QImage renderImage(QWidget& pane, const QString& title) {
    const QSize size = pictureSize(pane);
    // A 400×300 pane gives a 400×332 logical picture, so an 800×664 pixel image; the pixel ratio
    // lets drawing use logical coordinates.
    QImage image(size * kPixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPixelRatio);
    // The image's pixels start out undefined, so it is filled white before painting.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawPane(painter, pane, title);
    }
    // The title is attached only after the painter's scope has closed and the drawing is finished.
    image.setText(QStringLiteral("Title"), title);
    return image;
}

QByteArray renderSvg(QWidget& pane, const QString& title) {
    const QSize size = pictureSize(pane);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // A view box matching the size gives one SVG unit per logical pixel.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    {
        QPainter painter(&svg);
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        drawPane(painter, pane, title);
    }
    // The painter's scope closed first, which ends the SVG document, so the buffer holds it
    // complete.
    return buffer.data();
}

}  // namespace dolab::ui::panepicture
