// SPDX-License-Identifier: GPL-3.0-or-later

#include "ultis/listcambien.h"

#include <QHash>

#include "util/numberformat.h"

namespace dolab {
namespace {

using Units = std::optional<QStringList>;
using Pairs = std::optional<QList<HesoPair>>;
using R = std::optional<Range>;

// Cambien's initializer takes the icon fourth, before the factors, so the order here differs from
// the parameter order.
Cambien entry(QString id, QString name, Units donvi, Pairs heso, R daido, int decimals,
              QString icon) {
    return Cambien{std::move(id),   std::move(name), std::move(donvi), std::move(icon),
                   std::move(heso), daido,           decimals};
}

}  // namespace

const QList<Cambien>& cambiens() {
    // Each unit in donvi pairs by position with a factor pair {scale, offset} in heso, applied by
    // convertUnit; for Temp in °F, 25 becomes 1.8 × 25 + 32 = 77. For Position, cm is the unit
    // with factor 1, so mm multiplies the value by 10. The entries with empty units, factors and
    // range are combined devices and controllers. findCambienIndex returns positions in this list,
    // so reordering it changes those indices.
    static const QList<Cambien> list = {
        entry("Temp", "Nhiệt độ", QStringList{"°C", "°F", "°K"},
              QList<HesoPair>{{1, 0}, {1.8, 32}, {1, 273}}, Range{-20, 130}, 2,
              "assets/icons/temp.jpg"),
        entry("Humid", "Độ ẩm", QStringList{"%"}, QList<HesoPair>{{1, 0}}, Range{0, 100}, 1,
              "assets/icons/humid.jpg"),
        entry("Pressure", "Áp suất", QStringList{"kPa", "bar", "mmHg"},
              QList<HesoPair>{{1, 0}, {0.01, 0}, {7.5, 0}}, Range{0, 300}, 2,
              "assets/icons/pressure.jpg"),
        entry("Oxygen", "Nồng độ Oxy", QStringList{"%"}, QList<HesoPair>{{1, 0}}, Range{0, 30}, 1,
              "assets/icons/oxygen.jpg"),
        entry("CO2", "Nồng độ CO2", QStringList{"ppm", "ppt"}, QList<HesoPair>{{1, 0}, {0.001, 0}},
              Range{0, 50000}, 0, "assets/icons/co2.jpg"),
        entry("SoundI", "Cường độ âm thanh", QStringList{"dB"}, QList<HesoPair>{{1, 0}},
              Range{0, 130}, 1, "assets/icons/soundi.jpg"),
        entry("PH", "pH", QStringList{""}, QList<HesoPair>{{1, 0}}, Range{0, 14}, 2,
              "assets/icons/ph.jpg"),
        entry("Salinity", "Nồng độ muối", QStringList{"ppt"}, QList<HesoPair>{{1, 0}}, Range{0, 50},
              2, "assets/icons/salinity.jpg"),
        entry("DissolveOxy", "Nồng độ oxy trong nước", QStringList{"mg/l"}, QList<HesoPair>{{1, 0}},
              Range{0, 20}, 2, "assets/icons/dissolved.jpg"),
        entry("Force", "Lực", QStringList{"N", "mN"}, QList<HesoPair>{{1, 0}, {1000, 0}},
              Range{-50, 50}, 2, "assets/icons/force.jpg"),
        entry("Current", "Dòng điện", QStringList{"A", "mA", "uA"},
              QList<HesoPair>{{1, 0}, {1000, 0}, {1000000, 0}}, Range{-2, 2}, 3,
              "assets/icons/current.jpg"),
        entry("Voltage", "Điện áp", QStringList{"V", "mV"}, QList<HesoPair>{{1, 0}, {1000, 0}},
              Range{-24, 24}, 2, "assets/icons/voltage.jpg"),
        entry("SoundF", "Âm thanh", QStringList{"dB"}, QList<HesoPair>{{1, 0}}, Range{0, 130}, 1,
              "assets/icons/soundf.jpg"),
        entry("Position", "Vị trí", QStringList{"mm", "cm", "m"},
              QList<HesoPair>{{10, 0}, {1, 0}, {0.01, 0}}, Range{0, 400}, 2,
              "assets/icons/distance.jpg"),
        entry("Conductivity", "Độ dẫn", QStringList{"uS", "mS"},
              QList<HesoPair>{{1, 0}, {0.001, 0}}, Range{0, 20000}, 1,
              "assets/icons/conductivity.jpg"),
        entry("Altitude", "Độ cao", QStringList{"m"}, QList<HesoPair>{{1, 0}}, Range{-10, 30}, 1,
              "assets/icons/altitude.png"),
        entry("Z Accel", "Gia tốc Z", QStringList{"m/s²"}, QList<HesoPair>{{1, 0}},
              Range{-1000, 1000}, 1, "assets/icons/acceleration.png"),
        entry("Velocity", "Tốc độ", QStringList{"cm/s", "m/s"}, QList<HesoPair>{{1, 0}, {0.01, 0}},
              Range{-100, 100}, 2, "assets/icons/distance.jpg"),
        entry("V&A", "Cảm biến dòng áp", {}, {}, {}, 0, "assets/icons/dongap.jpg"),
        entry("Zelk", "Bộ điều khiển đa kênh", {}, {}, {}, 0, "assets/icons/bdkdakenh.jpg"),
        entry("BDK", "Bộ điều khiển thủy canh", {}, {}, {}, 0, "assets/icons/bdkdakenh.jpg"),
        entry("QD", "Quang điện", {}, {}, {}, 0, "assets/icons/dongap.jpg"),
        entry("Alt_Acc", "Cảm biến độ cao-gia tốc", {}, {}, {}, 0, "assets/icons/altitude.png"),
        entry("Car", "Robot thi đấu", {}, {}, {}, 0, "assets/icons/car.jpg"),
        entry("Launch", "Bộ phóng bắn", {}, {}, {}, 0, "assets/icons/car.jpg"),
        entry("SGM", "Greenhouse Controller", QStringList{"°C", "°F", "°K"},
              QList<HesoPair>{{1, 0}, {1.8, 32}, {1, 273}}, Range{-20, 130}, 2,
              "assets/icons/sgm.jpg"),
        entry("Distance", "Cảm biến chuyển động", {}, {}, {}, 0, "assets/icons/distance.jpg"),
        entry("Light", "Cường độ sáng", QStringList{"lux"}, QList<HesoPair>{{1, 0}},
              Range{0, 65000}, 1, "assets/icons/anhsang.jpg"),
    };
    return list;
}

// Advertised name keys accepted when scanning; it is not the same set as cambiens(): Car,
// Position, Velocity and Z Accel are absent, and the order differs.
const QStringList& scanFilter() {
    static const QStringList list = {
        "Temp",   "Humid",    "Pressure",     "Oxygen", "CO2",     "SoundI",
        "PH",     "Salinity", "DissolveOxy",  "Force",  "Current", "Voltage",
        "SoundF", "Distance", "Conductivity", "V&A",    "Zelk",    "BDK",
        "QD",     "Alt_Acc",  "Altitude",     "Launch", "SGM",     "Light"};
    return list;
}

// Entries mix full and short forms; uuidMatchesAny canonicalises both sides, so "4321" expands to
// "00004321-0000-1000-8000-00805f9b34fb" and matches the entry before it, and the upper-case entry
// matches its lower-case form.
const QStringList& serviceUuid() {
    static const QStringList list = {"4a5c0000-0000-0000-0000-5c1e741f1c00",
                                     "00004321-0000-1000-8000-00805f9b34fb", "4321",
                                     "0000FFE0-0000-1000-8000-00805F9B34FB"};
    return list;
}

const QStringList& characteristicUuid() {
    static const QStringList list = {"4a5c0000-0003-0000-0000-5c1e741f1c00",
                                     "00004320-0000-1000-8000-00805f9b34fb", "4320",
                                     "0000FFE1-0000-1000-8000-00805F9B34FB"};
    return list;
}

// The same keys as the map in cambienMapping, so each of them yields a value there.
const QStringList& cambienMappingKeys() {
    static const QStringList keys = {"V&A", "H&T", "P&T", "QD", "Alt_Acc", "Distance"};
    return keys;
}

// An unknown key gives nullopt, which callers can tell apart from a key that maps to an empty
// list.
std::optional<QList<int>> cambienMapping(const QString& key) {
    static const QHash<QString, QList<int>> map = {
        {"V&A", {pos::Current, pos::Voltage}},     {"H&T", {pos::Humid, pos::Temp}},
        {"P&T", {pos::Pressure, pos::Temp}},       {"QD", {pos::Current, pos::Voltage}},
        {"Alt_Acc", {pos::Altitude, pos::ZAccel}}, {"Distance", {pos::Position, pos::Velocity}},
    };
    const auto it = map.constFind(key);
    if (it == map.constEnd()) return std::nullopt;
    return *it;
}

const QList<quint32>& listMamau() {
    static const QList<quint32> list = {0xFF2196F3, 0xFFF44336, 0xFF000000, 0xFF4CAF50, 0xFF9C27B0,
                                        0xFFFFC107, 0xFF795548, 0xFF18FFFF, 0xFFCDDC39};
    return list;
}

const QStringList& lession() {
    static const QStringList list = {"Nhà kính thông minh", "Lò sấy nông sản", "Lên men sữa chua",
                                     "Thủy canh tự động",   "Tên lửa nước",    "Điều khiển robot"};
    return list;
}

// Takes the text before the first dash when that dash is at index 1 or later: "Temp-01" gives
// "Temp", while "-01" has no key. Only without such a dash, and only when carRule is set, do names
// beginning with "Car" give "Car"; an empty string means no key was found.
QString deviceNameKey(const QString& advertisedName, bool carRule) {
    const qsizetype dash = advertisedName.indexOf(QLatin1Char('-'));
    if (dash >= 1) return advertisedName.left(dash);
    if (carRule && advertisedName.startsWith(QLatin1String("Car"))) return QStringLiteral("Car");
    return QString();
}

const QStringList& controllerKeys() {
    static const QStringList keys = {"Zelk", "BDK", "Launch", "Car", "SGM"};
    return keys;
}

// A prefix match, so any name starting with one of the keys (for example "Zelk2") counts as a
// controller.
bool isControllerName(const QString& advertisedName) {
    for (const QString& k : controllerKeys())
        if (advertisedName.startsWith(k)) return true;
    return false;
}

bool isCarName(const QString& advertisedName) {
    return advertisedName.startsWith(QLatin1String("Car"));
}

// Controllers other than the Car ones.
bool isByteFrameControllerName(const QString& advertisedName) {
    return isControllerName(advertisedName) && !isCarName(advertisedName);
}

// A linear, case-sensitive search for an exact id; the first match wins and -1 means none.
int findCambienIndex(const QString& key) {
    const QList<Cambien>& list = cambiens();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == key) return i;
    return -1;
}

const Cambien* findCambien(const QString& key) {
    const int i = findCambienIndex(key);
    // The pointer is into the static list, so it stays valid for the life of the program.
    return i < 0 ? nullptr : &cambiens()[i];
}

// pair[0] scales the value and pair[1] is added after, so {1.8, 32} maps 0 to 32.
double convertUnit(double value, const HesoPair& pair) { return pair[0] * value + pair[1]; }

QString formatConverted(double value, const HesoPair& pair, int decimals) {
    return formatFixed(convertUnit(value, pair), decimals);
}

// Lower-cases the text and strips one pair of surrounding braces. A 4-hex-digit short form is
// padded with "0000" and joined to the Bluetooth base tail, so "FFE0" becomes
// "0000ffe0-0000-1000-8000-00805f9b34fb". An 8-digit form gets only the tail. A 36-character form
// needs dashes at 8, 13, 18 and 23 and 32 hex digits. Anything else gives an empty string.
QString canonicalUuid(const QString& uuid) {
    QString s = uuid.trimmed().toLower();
    if (s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}'))) s = s.mid(1, s.size() - 2);
    const auto isHex = [](const QString& t) {
        for (QChar c : t)
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                  (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
                return false;
        // An empty string does not count as hex, so "{}" is rejected rather than expanded.
        return !t.isEmpty();
    };
    static const QString baseTail = QStringLiteral("-0000-1000-8000-00805f9b34fb");
    if (s.size() == 4 && isHex(s)) return QStringLiteral("0000") + s + baseTail;
    if (s.size() == 8 && isHex(s)) return s + baseTail;
    if (s.size() == 36 && s[8] == QLatin1Char('-') && s[13] == QLatin1Char('-') &&
        s[18] == QLatin1Char('-') && s[23] == QLatin1Char('-')) {
        QString hex = s;
        hex.remove(QLatin1Char('-'));
        if (hex.size() == 32 && isHex(hex)) return s;
    }
    return QString();
}

bool uuidMatches(const QString& a, const QString& b) {
    const QString ca = canonicalUuid(a);
    const QString cb = canonicalUuid(b);
    // When either side is not a recognised UUID form, the texts are compared exactly as given,
    // untrimmed and with case intact.
    if (ca.isEmpty() || cb.isEmpty()) return a == b;
    return ca == cb;
}

// Stops at the first entry that matches; an empty list gives false.
bool uuidMatchesAny(const QString& uuid, const QStringList& list) {
    for (const QString& u : list)
        if (uuidMatches(uuid, u)) return true;
    return false;
}

}  // namespace dolab
