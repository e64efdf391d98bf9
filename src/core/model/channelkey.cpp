// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/channelkey.h"

#include "ultis/listcambien.h"

namespace dolab {

QString ChannelKey::text() const { return device + QLatin1Char(',') + quantity; }

// Example: "Board,Temp,C" gives device "Board" and quantity "Temp,C", and "Board" alone gives
// {"Board", ""}.
ChannelKey ChannelKey::parse(QStringView text) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) return {text.toString(), QString()};
    return {text.left(comma).toString(), text.mid(comma + 1).toString()};
}

QString ChannelKey::storedName(bool combined) const { return combined ? text() : device; }

bool ChannelKey::isCombinedName(QStringView name) { return name.contains(QLatin1Char(',')); }

// Any comma makes the name a channel key split by parse. Otherwise the quantity is the catalogue
// name found through the device's name key, empty when findCambien finds nothing.
ChannelKey ChannelKey::fromStoredName(QStringView name) {
    if (isCombinedName(name)) return parse(name);
    const QString device = name.toString();
    const Cambien* entry = findCambien(deviceNameKey(device));
    return {device, entry ? entry->name : QString()};
}

}  // namespace dolab
