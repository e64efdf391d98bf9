// SPDX-License-Identifier: GPL-3.0-or-later

// Draws DoLab's own pictures: one rounded tile per sensor picture the catalogue names (a symbol
// from the bundled Material Icons font and a short Vietnamese caption), the four layout
// thumbnails and the application icon (SVG, and PNG at the icon theme's sizes).
// Usage: make_assets ASSETS_DIR (run with QT_QPA_PLATFORM=offscreen).

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>
#include <cmath>
#include <cstdio>

namespace {

struct Tile {
    const char* file;     // under icons/; .png keeps transparent corners, .jpg sits on white
    const char* glyph;    // Material Icons ligature name
    const char* caption;  // short name under the symbol
    QRgb color;
};

// One entry per picture file; several catalogue entries share a file.
const Tile kTiles[] = {
    {"temp.jpg", "thermostat", "Nhiệt độ", 0xFFF44336},
    {"humid.jpg", "water_drop", "Độ ẩm", 0xFF03A9F4},
    {"pressure.jpg", "speed", "Áp suất", 0xFF3F51B5},
    {"oxygen.jpg", "air", "Oxy", 0xFF00BCD4},
    {"co2.jpg", "co2", "CO2", 0xFF607D8B},
    {"soundi.jpg", "volume_up", "Cường độ âm", 0xFF9C27B0},
    {"ph.jpg", "science", "pH", 0xFF8BC34A},
    {"salinity.jpg", "waves", "Độ mặn", 0xFF009688},
    {"dissolved.jpg", "bubble_chart", "Oxy hòa tan", 0xFF2196F3},
    {"force.jpg", "fitness_center", "Lực", 0xFF795548},
    {"current.jpg", "electric_bolt", "Dòng điện", 0xFFFF9800},
    {"voltage.jpg", "battery_charging_full", "Điện áp", 0xFFFFC107},
    {"soundf.jpg", "graphic_eq", "Sóng âm", 0xFF673AB7},
    {"distance.jpg", "straighten", "Khoảng cách", 0xFF4CAF50},
    {"conductivity.jpg", "electrical_services", "Độ dẫn", 0xFFFF5722},
    {"altitude.png", "terrain", "Độ cao", 0xFF5D8A3A},
    {"acceleration.png", "rocket_launch", "Gia tốc", 0xFFE91E63},
    {"dongap.jpg", "electric_meter", "Dòng - áp", 0xFFEF6C00},
    {"bdkdakenh.jpg", "developer_board", "Bộ điều khiển", 0xFF455A64},
    {"car.jpg", "smart_toy", "Robot", 0xFF1976D2},
    {"sgm.jpg", "yard", "Nhà kính", 0xFF2E7D32},
    {"anhsang.jpg", "light_mode", "Ánh sáng", 0xFFFFB300},
};

constexpr int kTileSize = 128;
constexpr int kThumbSize = 160;

// True when the icon font turns the ligature name into a single glyph (a misspelt or unknown
// name would otherwise be drawn as its letters).
bool isLigature(const QFont& font, const QString& name) {
    QTextLayout layout(name, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    return runs.size() == 1 && runs.first().glyphIndexes().size() == 1 &&
           runs.first().glyphIndexes().first() != 0;
}

QFont captionFont(const QString& text, int maxWidth) {
    QFont f(QStringLiteral("Noto Sans"));
    f.setBold(true);
    for (int px = 17; px >= 10; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(text) <= maxWidth) break;
    }
    return f;
}

QImage drawTile(const Tile& t, const QString& iconFamily, bool transparent) {
    QImage img(kTileSize, kTileSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(transparent ? Qt::transparent : Qt::white);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    const QColor base = QColor::fromRgba(t.color);
    const QRectF box(2, 2, kTileSize - 4, kTileSize - 4);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(1, base.darker(110));
    QPainterPath path;
    path.addRoundedRect(box, 22, 22);
    p.fillPath(path, g);

    QFont icon(iconFamily);
    icon.setPixelSize(68);
    icon.setStyleStrategy(QFont::NoFontMerging);
    p.setFont(icon);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 10, kTileSize, 78), Qt::AlignCenter, QString::fromLatin1(t.glyph));

    const QString caption = QString::fromUtf8(t.caption);
    p.setFont(captionFont(caption, kTileSize - 16));
    p.drawText(QRectF(6, 88, kTileSize - 12, 30), Qt::AlignCenter, caption);
    return img;
}

// A thumbnail: a card with one framed pane per display, each holding a small line chart.
QImage drawLayout(const QList<QRectF>& panes) {
    QImage img(kThumbSize, kThumbSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    card.addRoundedRect(QRectF(2, 2, kThumbSize - 4, kThumbSize - 4), 18, 18);
    p.fillPath(card, QColor(0xE3, 0xF2, 0xFD));
    p.setPen(QPen(QColor(0x90, 0xCA, 0xF9), 2));
    p.drawPath(card);

    const QColor paneBorder(0x21, 0x96, 0xF3);
    int i = 0;
    for (const QRectF& r : panes) {
        p.setPen(QPen(paneBorder, 2.5));
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 8, 8);

        // Axes and a rising wavy curve, in a different colour per pane.
        const QRectF plot = r.adjusted(10, 10, -10, -10);
        p.setPen(QPen(QColor(0x75, 0x75, 0x75), 1.5));
        p.drawLine(plot.bottomLeft(), plot.topLeft());
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        static const QColor curves[] = {QColor(0xF4, 0x43, 0x36), QColor(0x4C, 0xAF, 0x50),
                                        QColor(0x9C, 0x27, 0xB0)};
        p.setPen(QPen(curves[i++ % 3], 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath curve;
        const int steps = 24;
        for (int s = 0; s <= steps; ++s) {
            const double x = double(s) / steps;
            const double y = 0.15 + 0.55 * x + 0.15 * std::sin(x * 9.0 + i);
            const QPointF pt(plot.left() + 4 + x * (plot.width() - 6),
                             plot.bottom() - 4 - y * (plot.height() - 8));
            s == 0 ? curve.moveTo(pt) : curve.lineTo(pt);
        }
        p.drawPath(curve);
    }
    return img;
}

// The application icon: a blue rounded tile with a chart's axes, a rising measured curve and
// the live sample at its end. Paths only (no text), so that it draws the same everywhere.
const char kAppIconSvg[] = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#42A5F5"/>
      <stop offset="1" stop-color="#1565C0"/>
    </linearGradient>
  </defs>
  <rect x="8" y="8" width="240" height="240" rx="52" ry="52" fill="url(#tile)"/>
  <path d="M56 52 V200 H208" fill="none" stroke="#FFFFFF" stroke-opacity="0.6"
        stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>
  <path d="M64 172 C92 172 96 116 126 120 C154 124 160 164 190 92" fill="none"
        stroke="#FFFFFF" stroke-width="18" stroke-linecap="round" stroke-linejoin="round"/>
  <circle cx="190" cy="92" r="22" fill="#FFC107" stroke="#FFFFFF" stroke-width="9"/>
</svg>
)svg";

// The sizes of the icon theme's fixed-size folders.
const int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

bool save(const QImage& img, const QString& path) {
    const bool jpeg = path.endsWith(QLatin1String(".jpg"));
    const bool ok = jpeg ? img.convertToFormat(QImage::Format_RGB32).save(path, "JPG", 92)
                         : img.save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets ASSETS_DIR\n");
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    const int fontId = QFontDatabase::addApplicationFont(
        assets.filePath(QStringLiteral("fonts/MaterialIcons-Regular.ttf")));
    if (fontId < 0) {
        std::fprintf(stderr, "cannot load the icon font under %s\n", argv[1]);
        return 1;
    }
    const QString iconFamily = QFontDatabase::applicationFontFamilies(fontId).first();
    QFont probe(iconFamily);
    probe.setPixelSize(48);
    probe.setStyleStrategy(QFont::NoFontMerging);

    bool ok = assets.mkpath(QStringLiteral("icons")) && assets.mkpath(QStringLiteral("bocuc"));
    for (const Tile& t : kTiles) {
        if (!isLigature(probe, QString::fromLatin1(t.glyph))) {
            std::fprintf(stderr, "the icon font has no symbol named %s\n", t.glyph);
            ok = false;
            continue;
        }
        const QString file = QString::fromLatin1(t.file);
        ok &= save(drawTile(t, iconFamily, file.endsWith(QLatin1String(".png"))),
                   assets.filePath(QStringLiteral("icons/") + file));
    }

    // Panes inside the 160 x 160 card: one; two side by side; two stacked; two side by side over
    // one full-width.
    const double m = 14, gap = 8, full = kThumbSize - 2 * m, half = (full - gap) / 2;
    const QList<QList<QRectF>> layouts = {
        {QRectF(m, m, full, full)},
        {QRectF(m, m, half, full), QRectF(m + half + gap, m, half, full)},
        {QRectF(m, m, full, half), QRectF(m, m + half + gap, full, half)},
        {QRectF(m, m, half, half), QRectF(m + half + gap, m, half, half),
         QRectF(m, m + half + gap, full, half)},
    };
    for (int i = 0; i < layouts.size(); ++i)
        ok &= save(drawLayout(layouts[i]),
                   assets.filePath(QStringLiteral("bocuc/bocuc%1.png").arg(i + 1)));

    ok &= assets.mkpath(QStringLiteral("app"));
    const QString svgPath = assets.filePath(QStringLiteral("app/dolab.svg"));
    QFile svg(svgPath);
    const bool svgOk = svg.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       svg.write(kAppIconSvg) == qint64(sizeof kAppIconSvg - 1) && svg.flush();
    std::printf("%s %s\n", svgOk ? "wrote" : "FAILED", qPrintable(svgPath));
    ok &= svgOk;
    // The PNGs are rendered from the same SVG, so the two never differ.
    QSvgRenderer renderer{QByteArray(kAppIconSvg)};
    ok &= renderer.isValid();
    for (int size : kAppIconSizes) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
        p.end();
        ok &= save(img, assets.filePath(QStringLiteral("app/dolab-%1.png").arg(size)));
    }
    return ok ? 0 : 1;
}
