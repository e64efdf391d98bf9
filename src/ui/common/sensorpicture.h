// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPixmap>
#include <QString>

namespace dolab::ui {

/// A catalogue picture scaled to fill `size` × `size` logical pixels with rounded corners. When the
/// asset is missing (or `assetPath` is empty) a neutral grey tile stands in, so rows keep their
/// shape.
QPixmap sensorPicture(const QString& assetPath, int size, int radius);

}  // namespace dolab::ui
