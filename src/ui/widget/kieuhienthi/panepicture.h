// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

#include "model/cambienhienthi.h"

class QPainter;
class QWidget;

namespace dolab::ui {

/// Which run a pane shows, as the title of its pictures names it: "Lần N" for a run of the
/// history, "Trực tiếp" for live data, and when the run was started (none for a run read from a
/// file, or before any run).
struct PictureRun {
    QString label = QStringLiteral("Trực tiếp");
    std::optional<QDateTime> startedAt;
};

/// Pictures of a display pane for reports: the pane as shown, under a title band that names the
/// run, the sensors with their units and the run's date and time. Raster pictures are drawn at a
/// pixel ratio of 2 whatever the screen's; vector pictures keep lines as paths and texts as texts.
/// Charts inside the pane are drawn as shapes for both (not copied from their on-screen frame).
namespace panepicture {

inline constexpr qreal kPixelRatio = 2;
/// Height of the title band in logical pixels.
inline constexpr int kTitleHeight = 32;

/// "Lần 2 · Nhiệt độ (°C), Độ ẩm (%) · 14/12/2026 09:05:30": the parts that exist, in that
/// order. A sensor without a unit is named alone.
QString titleText(const PictureRun& run, const QList<CambienHienthi>& sensors);

/// The picture's size in logical pixels: the pane's, with the title band above it.
QSize pictureSize(const QWidget& pane);

/// The pane under its title band, `kPixelRatio` device pixels per logical pixel; the title is
/// also its "Title" text (a PNG text chunk once saved).
QImage renderImage(QWidget& pane, const QString& title);
/// The same picture as an SVG document.
QByteArray renderSvg(QWidget& pane, const QString& title);

}  // namespace panepicture
}  // namespace dolab::ui
