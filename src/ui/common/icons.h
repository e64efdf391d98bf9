// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace dolab::ui {

/// Makes the bundled resources (":/assets/...") available. The helpers below call it; code that
/// opens a resource path itself calls it first (or once at start-up).
void ensureAssets();

/// Icons come from the bundled Material Icons font, addressed by their ligature names ("home",
/// "bluetooth", "build", "widgets", "folder", "settings", "history", "play_arrow", "stop", …).
/// The font is registered on first use.
QFont iconFont(int pixelSize);
QPixmap iconPixmap(const QString& name, const QColor& color, int pixelSize);
QIcon icon(const QString& name, const QColor& color, int pixelSize = 24);

/// The application's named colours as QColor.
inline QColor argb(quint32 v) { return QColor::fromRgba(v); }

/// A picture of the catalogue ("assets/icons/temp.jpg") or any asset path, loaded from the
/// bundled resources; an empty pixmap when there is none.
QPixmap assetPixmap(const QString& assetPath);

/// DoLab's own icon (the window's, and the one installed in the desktop's icon theme), at the
/// theme's sizes from 16 to 256 pixels.
QIcon applicationIcon();

}  // namespace dolab::ui
