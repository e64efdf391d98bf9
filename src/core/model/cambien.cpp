// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/cambien.h"

#include "util/numberformat.h"

namespace dolab {

// Looks up `unit` in donvi and returns the heso pair at the same position. It returns none when
// either list is absent, the unit is not offered, or heso is shorter than donvi. Example: donvi
// ["m", "cm"] and heso [[1,0],[100,0]] give [100,0] for "cm".
std::optional<HesoPair> Cambien::hesoFor(const QString& unit) const {
    if (!donvi || !heso) return std::nullopt;
    const qsizetype i = donvi->indexOf(unit);
    if (i < 0 || i >= heso->size()) return std::nullopt;
    return heso->at(i);
}

// An absent list reads "null", and an empty one reads "[]".
QString listText(const std::optional<QStringList>& list) {
    if (!list) return QStringLiteral("null");
    return QLatin1Char('[') + list->join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString pairText(const std::optional<HesoPair>& pair) {
    if (!pair) return QStringLiteral("null");
    return QLatin1Char('[') + formatShortest((*pair)[0]) + QStringLiteral(", ") +
           formatShortest((*pair)[1]) + QLatin1Char(']');
}

// Each pair goes through pairText, so a list of no pairs reads "[]".
QString pairListText(const std::optional<QList<HesoPair>>& pairs) {
    if (!pairs) return QStringLiteral("null");
    QStringList parts;
    for (const HesoPair& p : *pairs) parts << pairText(p);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace dolab
