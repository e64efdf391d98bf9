#include "common/sensorpicture.h"

#include <QPainter>
#include <QPainterPath>

#include "common/icons.h"

namespace dolab::ui {

QPixmap sensorPicture(const QString& assetPath, int size, int radius) {
    size = qMax(1, size);
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    const QPixmap source = assetPath.isEmpty() ? QPixmap() : assetPixmap(assetPath);
    if (source.isNull()) {
        p.fillRect(out.rect(), QColor(0xE0, 0xE0, 0xE0));
        const int glyph = size * 2 / 3;
        p.drawPixmap((size - glyph) / 2, (size - glyph) / 2,
                     iconPixmap(QStringLiteral("sensors"), QColor(0x9E, 0x9E, 0x9E), glyph));
    } else {
        const QPixmap scaled =
            source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawPixmap((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    }
    return out;
}

}  // namespace dolab::ui
