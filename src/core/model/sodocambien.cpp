// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/sodocambien.h"

#include "ultis/listcambien.h"
#include "util/numberformat.h"

namespace dolab {

// Copies the entry's name, units, icon, coefficients, resolution and range onto a channel of
// `device`; `tanso` stays unset.
SodoCambien SodoCambien::fromCatalogue(const BleDevice& device, const Cambien& entry) {
    SodoCambien c;
    c.bluetoothDevice = device;
    c.tenCambien = entry.name;
    c.donvi = entry.donvi;
    c.icon = entry.icon;
    c.heso = entry.heso;
    c.doPhangiai = entry.doPhangiai;
    c.daido = entry.daido;
    return c;
}

QList<SodoCambien> SodoCambien::forDevice(const BleDevice& device) {
    QList<SodoCambien> channels;
    const QString key = deviceNameKey(device.nameOr(QString()), true);
    // A device whose name yields no key gets no channels, and no catalogue lookup is made.
    if (key.isEmpty()) return channels;
    // A combined key lists positions into `cambiens()`, and each position becomes one channel, in
    // the listed order, all carrying the same device record. The key is looked up as a single
    // entry only when there is no mapping, and a key found in neither place leaves the list empty.
    if (const auto positions = cambienMapping(key)) {
        for (int p : *positions) channels << fromCatalogue(device, cambiens()[p]);
    } else if (const Cambien* entry = findCambien(key)) {
        channels << fromCatalogue(device, *entry);
    }
    return channels;
}

// An unset optional and a device without a name both print as "null".
QString SodoCambien::toString() const {
    return QStringLiteral("SodoCambien(bluetoothDevice: ") + bluetoothDevice.nameOr("null") +
           QStringLiteral(", tenCambien: ") + tenCambien + QStringLiteral(", donvi: ") +
           listText(donvi) + QStringLiteral(", icon: ") + icon + QStringLiteral(", heso: ") +
           pairListText(heso) + QStringLiteral(", tanso: ") +
           (tanso ? formatShortest(*tanso) : QStringLiteral("null")) +
           QStringLiteral(", doPhangiai: ") + QString::number(doPhangiai) +
           QStringLiteral(", daido: ") + pairText(daido) + QLatin1Char(')');
}

}  // namespace dolab
