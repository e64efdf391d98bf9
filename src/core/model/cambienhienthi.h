// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

#include "model/cambien.h"

namespace dolab {

/// A channel as chosen for one display pane: the channel key (or, for a stored run, the device
/// name under which the run keeps its data), the sensor name, the chosen unit and its pair. The
/// pair, range and decimals are absent when a stored run is shown.
struct CambienHienthi {
    QString id;
    QString name;
    QString donvi;
    std::optional<HesoPair> heso;
    std::optional<Range> daido;
    std::optional<int> doPhangiai;
    std::optional<quint32> mau;  ///< series colour, ARGB, given by the chart that shows it

    QString toString() const {
        return QStringLiteral("CambienHienthi(id: ") + id + QStringLiteral(", name: ") + name +
               QLatin1Char(')');
    }
};

}  // namespace dolab

Q_DECLARE_METATYPE(dolab::CambienHienthi)
