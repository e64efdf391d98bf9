#include "common/icons.h"

#include <QFontDatabase>
#include <QHash>
#include <QPainter>

// The bundled resources are compiled into a static library, where nothing references them: the
// linker drops them unless they are registered explicitly (this must be outside any namespace).
static void registerAssets() { Q_INIT_RESOURCE(assets); }

namespace dolab::ui {

void ensureAssets() {
    static const bool registered = (registerAssets(), true);
    Q_UNUSED(registered);
}

namespace {

QString iconFamily() {
    static const QString family = [] {
        ensureAssets();
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

}  // namespace

QFont iconFont(int pixelSize) {
    QFont f(iconFamily());
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap iconPixmap(const QString& name, const QColor& color, int pixelSize) {
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('/') + color.name(QColor::HexArgb) + QLatin1Char('/') +
                        QString::number(pixelSize);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QPixmap pm(pixelSize, pixelSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(iconFont(pixelSize));
    p.setPen(color);
    p.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, name);
    p.end();
    cache.insert(key, pm);
    return pm;
}

QIcon icon(const QString& name, const QColor& color, int pixelSize) {
    return QIcon(iconPixmap(name, color, pixelSize));
}

QPixmap assetPixmap(const QString& assetPath) {
    ensureAssets();
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(assetPath); it != cache.constEnd()) return *it;
    QPixmap pm(QStringLiteral(":/") + assetPath);
    cache.insert(assetPath, pm);
    return pm;
}

}  // namespace dolab::ui
