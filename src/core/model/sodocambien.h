// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include "ble/bletypes.h"
#include "model/cambien.h"
#include "model/channelkey.h"

namespace dolab {

/// A connected channel: one measured quantity of one connected device, with the catalogue data
/// of that quantity. The channels of a combined device share one device record. Created when a
/// device connects and never modified afterwards.
struct SodoCambien {
    BleDevice bluetoothDevice;
    QString tenCambien;
    std::optional<QStringList> donvi;
    QString icon;
    std::optional<QList<HesoPair>> heso;
    std::optional<double> tanso;  // nothing sets it; kept for the record's shape
    int doPhangiai = 0;
    std::optional<Range> daido;

    /// Channel key: advertised name, "," and the sensor name.
    QString channelKey() const {
        return ChannelKey{bluetoothDevice.nameOr(QString()), tenCambien}.text();
    }

    /// A channel of `device` taking its fields from the catalogue entry.
    static SodoCambien fromCatalogue(const BleDevice& device, const Cambien& entry);
    /// The channels a newly connected device provides: one per catalogue position of a combined
    /// key, otherwise one of its own entry; none when its name has no known key (a name
    /// beginning with "Car" counts as the robot car's key).
    static QList<SodoCambien> forDevice(const BleDevice& device);

    QString toString() const;
};

}  // namespace dolab
