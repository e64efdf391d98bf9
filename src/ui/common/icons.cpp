// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <cmath>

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

void drawGlyph(QPainter& p, const QString& name, const QColor& color, const QRect& box) {
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(iconFont(qMax(1, qMin(box.width(), box.height()))));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, name);
    p.restore();
}

// An icon drawn from its glyph at whatever size and pixel ratio it is asked for, so that it is
// as sharp on a scaled desktop as at 100 %.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString name, QColor color, int pixelSize)
        : name_(std::move(name)), color_(color), pixelSize_(pixelSize) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = color_;
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.38f);
        drawGlyph(*painter, name_, c, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QPixmap pm(
            QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))));
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // Never larger than the size it was made for, as an icon made from a picture would be.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(pixelSize_, qMin(size.width(), size.height()));
        return QSize(side, side);
    }
    QIconEngine* clone() const override { return new GlyphIconEngine(name_, color_, pixelSize_); }
    QString key() const override { return QStringLiteral("DoLabGlyph"); }
    bool isNull() override { return false; }

private:
    QString name_;
    QColor color_;
    int pixelSize_;
};

// Pictures are rendered for the sharpest screen of the desktop.
qreal pixelRatio() { return qMax<qreal>(1.0, qApp ? qApp->devicePixelRatio() : 1.0); }

}  // namespace

QFont iconFont(int pixelSize) {
    QFont f(iconFamily());
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QPixmap iconPixmap(const QString& name, const QColor& color, int pixelSize) {
    static QHash<QString, QPixmap> cache;
    const qreal ratio = pixelRatio();
    const QString key = name + QLatin1Char('/') + color.name(QColor::HexArgb) + QLatin1Char('/') +
                        QString::number(pixelSize) + QLatin1Char('@') + QString::number(ratio);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    const int device = int(std::ceil(pixelSize * ratio));
    QPixmap pm(device, device);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawGlyph(p, name, color, QRect(0, 0, pixelSize, pixelSize));
    p.end();
    cache.insert(key, pm);
    return pm;
}

QIcon icon(const QString& name, const QColor& color, int pixelSize) {
    return QIcon(new GlyphIconEngine(name, color, pixelSize));
}

QPixmap assetPixmap(const QString& assetPath) {
    ensureAssets();
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(assetPath); it != cache.constEnd()) return *it;
    QPixmap pm(QStringLiteral(":/") + assetPath);
    cache.insert(assetPath, pm);
    return pm;
}

QIcon applicationIcon() {
    ensureAssets();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/app/dolab-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace dolab::ui
