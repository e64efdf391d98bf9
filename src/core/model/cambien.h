// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace dolab {

/// A conversion pair [a, b]: a value in the unit is a × (the device's value) + b.
using HesoPair = std::array<double, 2>;
/// A range [minimum, maximum].
using Range = std::array<double, 2>;

/// One sensor type of the catalogue: device-name key, Vietnamese display name, units offered for
/// display with one conversion pair each, default range, decimals and picture. Entries of
/// combined devices and controller boards carry no units, pairs or range.
struct Cambien {
    QString id;
    QString name;
    std::optional<QStringList> donvi;
    QString icon;
    std::optional<QList<HesoPair>> heso;
    std::optional<Range> daido;
    int doPhangiai = 0;

    /// The pair of `unit`, when the entry offers that unit.
    std::optional<HesoPair> hesoFor(const QString& unit) const;
};

/// "[a, b]" forms used by the records' text forms (numbers in shortest form, absent → "null").
QString listText(const std::optional<QStringList>& list);
QString pairText(const std::optional<HesoPair>& pair);
QString pairListText(const std::optional<QList<HesoPair>>& pairs);

}  // namespace dolab
