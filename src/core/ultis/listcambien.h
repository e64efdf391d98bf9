// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "model/cambien.h"

namespace dolab {

/// The fixed catalogue of device kinds. Other code refers to entries by position, so the order is
/// a contract. Read-only after creation.
const QList<Cambien>& cambiens();

/// Catalogue positions other code uses by number.
namespace pos {
inline constexpr int Temp = 0, Humid = 1, Pressure = 2, Current = 10, Voltage = 11, SoundF = 12,
                     Position = 13, Altitude = 15, ZAccel = 16, Velocity = 17;
}

/// The device-name keys that the Bluetooth scan accepts (24, in order).
const QStringList& scanFilter();

/// The data service and its notify/write characteristic, four pairs (same position = same pair).
const QStringList& serviceUuid();
const QStringList& characteristicUuid();

/// Catalogue positions of the channels that one device of a combined key provides, in order;
/// absent for keys that give one channel of their own entry.
std::optional<QList<int>> cambienMapping(const QString& key);
/// The keys of the mapping, in table order.
const QStringList& cambienMappingKeys();

/// The series palette (ARGB): blue, red, black, green, purple, amber, brown, cyan accent, lime.
const QList<quint32>& listMamau();

/// The six lesson titles; screen id N (10–15) shows title N − 10.
const QStringList& lession();

/// Named colours of the application palette (ARGB).
namespace bangMau {
inline constexpr quint32 xanhnhat = 0xFF002A68, xam = 0xFFDDDDDD, xanhduongnhat = 0xFF91BFE3,
                         doStop = 0xFFEF3232, xanhdam = 0xFF2460A8, bac = 0xFFCCC7C7,
                         xanh = 0xFF0033FF, xanhdatroi = 0xFF1FB6FC;
}

/// Device-name key of an advertised name: the text before the first "-", empty when there is no
/// "-" or it is the first character. With `carRule`, a name without such a key that begins with
/// "Car" has the key "Car" (scan and connection only).
QString deviceNameKey(const QString& advertisedName, bool carRule = false);

/// Controller boards: the whole name begins with one of "Zelk", "BDK", "Launch", "Car", "SGM".
bool isControllerName(const QString& advertisedName);
const QStringList& controllerKeys();
/// The controllers that take byte frames (lesson and block-program frames): the name begins with
/// "Zelk", "BDK", "Launch" or "SGM".
bool isByteFrameControllerName(const QString& advertisedName);
/// The robot car, which reads text commands line by line: the name begins with "Car".
bool isCarName(const QString& advertisedName);

/// The first catalogue entry whose `id` equals `key`, or null.
const Cambien* findCambien(const QString& key);
/// Position of that entry, or -1.
int findCambienIndex(const QString& key);

/// Name and picture shown for a device whose key has no entry.
inline const QString kUnknownName = QStringLiteral("Unknown");
inline const QString kUnknownIcon = QStringLiteral("assets/icons/temp.jpg");

/// a × v + b with the pair of the chosen unit.
double convertUnit(double value, const HesoPair& pair);
/// The converted value with `decimals` fixed decimals (halves away from zero), "NaN" for NaN.
QString formatConverted(double value, const HesoPair& pair, int decimals);

/// Two UUID texts denote the same UUID: a 16-bit (4 hex digits) or 32-bit (8) short form stands
/// for the Bluetooth base UUID with that value; braces are ignored and hexadecimal digits are
/// compared without case. Texts that are not UUIDs match only themselves exactly.
bool uuidMatches(const QString& a, const QString& b);
/// `uuid` matches one entry of `list`.
bool uuidMatchesAny(const QString& uuid, const QStringList& list);
/// The lower-case 128-bit form without braces, or an empty string when `uuid` is not a UUID.
QString canonicalUuid(const QString& uuid);

}  // namespace dolab
