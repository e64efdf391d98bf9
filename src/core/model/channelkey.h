// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>

namespace dolab {

/// One channel of a run: the device that measures it (its advertised name) and the quantity
/// (the catalogue's sensor name; empty when the catalogue does not know the device).
///
/// Two written forms exist and only this type builds or splits them:
/// - the channel key "device,quantity", which the sample stream, the panes and the pickers use;
/// - the stored name, under which runs are kept and exported: a single sensor under its device
///   name alone, each channel of a combined device under its channel key.
struct ChannelKey {
    QString device;
    QString quantity;

    /// "device,quantity".
    QString text() const;
    /// Splits at the first comma (commas later on stay in the quantity); without a comma the
    /// whole text is the device and the quantity is empty.
    static ChannelKey parse(QStringView text);

    /// The stored name: the device alone for a single sensor, the channel key for one channel of
    /// a combined device.
    QString storedName(bool combined) const;
    /// Reads a stored name back. A name without a comma is a single sensor: its quantity is the
    /// catalogue's entry for the device's name key (empty when there is none).
    static ChannelKey fromStoredName(QStringView name);
    /// Whether a stored name is that of a combined device's channel.
    static bool isCombinedName(QStringView name);

    /// Reads either form: a channel key, or a stored name of a single sensor.
    static ChannelKey fromAnyForm(QStringView text) { return fromStoredName(text); }

    bool operator==(const ChannelKey&) const = default;
};

}  // namespace dolab
