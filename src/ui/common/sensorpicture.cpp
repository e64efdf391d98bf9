// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/sensorpicture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "common/icons.h"

namespace dolab::ui {

QPixmap sensorPicture(const QString& assetPath, int size, int radius) {
    // Clamped, so a zero or negative size still yields a valid 1×1 pixmap.
    size = qMax(1, size);
    // Drawn for the sharpest screen of the desktop; shown at `size` logical pixels.
    const qreal ratio = qMax<qreal>(1.0, qApp->devicePixelRatio());
    // Measured in device pixels: with size 48 at ratio 2 the pixmap is 96×96, and it is painted in
    // 48×48 logical coordinates.
    QPixmap out(QSize(size, size) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The rounded clip applies to both branches below, the fallback tile as well as the picture.
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    const QPixmap source = assetPath.isEmpty() ? QPixmap() : assetPixmap(assetPath);
    if (source.isNull()) {
        p.fillRect(QRect(0, 0, size, size), QColor(0xE0, 0xE0, 0xE0));
        // The glyph is two thirds of the tile: for size 48 it is 32, drawn at offset (48 − 32) / 2
        // = 8.
        const int glyph = size * 2 / 3;
        p.drawPixmap((size - glyph) / 2, (size - glyph) / 2,
                     iconPixmap(QStringLiteral("sensors"), QColor(0x9E, 0x9E, 0x9E), glyph));
    } else {
        // Expanding keeps the aspect ratio and covers the whole square, and centring crops the
        // overflow evenly. For example, a 200×100 source at size 48 and ratio 1 becomes 96×48 and
        // is drawn at x = (48 − 96) / 2 = −24.
        QPixmap scaled = source.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        p.drawPixmap(
            QPointF((size - scaled.width() / ratio) / 2, (size - scaled.height() / ratio) / 2),
            scaled);
    }
    return out;
}

}  // namespace dolab::ui
