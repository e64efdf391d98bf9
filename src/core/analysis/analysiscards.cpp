// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/analysiscards.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "model/channelkey.h"
#include "util/numberformat.h"

namespace dolab::analysis {
namespace {

// The em dash stands for every value a card cannot show.
const QString kDash = QStringLiteral("—");

/// A number of a result map (any numeric type; not a text, not a truth value).
std::optional<double> number(const QVariant& v) {
    // Only numeric types pass. A bool or a numeric string gives nothing, so the card shows dashes
    // rather than a converted value.
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return v.toDouble();
        default:
            return std::nullopt;
    }
}

bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }

/// The first two elements of `v` when it is a list of at least two numbers.
std::optional<std::pair<double, double>> numberPair(const QVariant& v) {
    if (!isList(v)) return std::nullopt;
    const QVariantList l = v.toList();
    if (l.size() < 2) return std::nullopt;
    const auto a = number(l[0]), b = number(l[1]);
    if (!a || !b) return std::nullopt;
    return std::pair(*a, *b);
}

// Takes either a flat [x, y] or a list whose first element is [x, y]. X gets two decimals and Y
// three, so [1.5, 2] gives "X: 1.50  Y: 2.000".
QString toaDoText(const QVariantList& c) {
    if (c.size() >= 2) {
        const auto x = number(c[0]), y = number(c[1]);
        if (x && y) return "X: " + formatFixed(*x, 2) + "  Y: " + formatFixed(*y, 3);
    }
    if (!c.isEmpty()) {
        if (const auto xy = numberPair(c[0]))
            return "X: " + formatFixed(xy->first, 2) + "  Y: " + formatFixed(xy->second, 3);
    }
    return "X: " + kDash + "  Y: " + kDash;
}

// Both points must be [x, y] pairs. Absolute differences make their order irrelevant: [[1, 2], [4,
// 0]] gives ΔX 3.00 and ΔY 2.00.
QString chenhLechText(const QVariantList& c) {
    if (c.size() >= 2) {
        const auto a = numberPair(c[0]), b = numberPair(c[1]);
        if (a && b)
            return "ΔX: " + formatFixed(std::fabs(b->first - a->first), 2) +
                   "  ΔY: " + formatFixed(std::fabs(b->second - a->second), 2);
    }
    return "ΔX: " + kDash + "  ΔY: " + kDash;
}

QString doDocText(const QVariant& fitValue) {
    const QString dashes = "m: " + kDash + "  b: " + kDash;
    if (fitValue.typeId() != QMetaType::QVariantMap) return dashes;
    const QVariantMap fit = fitValue.toMap();
    double parts[3];
    const char* names[3] = {"slope", "intercept", "r2"};
    // Each of the three keys must be absent or numeric. A present key of another type turns the
    // whole line into dashes, while an absent one becomes NaN.
    for (int i = 0; i < 3; ++i) {
        const auto it = fit.constFind(QLatin1String(names[i]));
        if (it == fit.constEnd()) {
            parts[i] = std::nan("");  // a missing part counts as not-a-number
            continue;
        }
        const auto v = number(*it);
        if (!v) return dashes;
        parts[i] = *v;
    }
    return "m: " + formatFixed(parts[0], 2) + "  b: " + formatFixed(parts[1], 2);
}

QString trungBinhText(const QVariantList& c) {
    // The first three elements are read as min, max and average, in that order.
    if (c.size() >= 3) {
        const auto lo = number(c[0]), hi = number(c[1]), avg = number(c[2]);
        if (lo && hi && avg)
            return "min: " + formatFixed(*lo, 2) + "  max: " + formatFixed(*hi, 2) +
                   "  avg: " + formatFixed(*avg, 2);
    }
    return "min: " + kDash + "  max: " + kDash + "  avg: " + kDash;
}

// "m: " and the slope with three significant figures, in the channel's unit per second.
QString tiepTuyenText(const QVariantMap& result) {
    const auto slope = number(result.value(QStringLiteral("slope")));
    // A missing or non-numeric slope gives the dash form even when a unit is present.
    if (!slope) return "m: " + kDash;
    const QString unit = result.value(QStringLiteral("unit")).toString();
    // A slope of 2 with unit "m" reads "m: 2.00 m/s"; with no unit it reads "1/s".
    return "m: " + formatSignificant(*slope, 3) + " " +
           (unit.isEmpty() ? QStringLiteral("1") : unit) + "/s";
}

// "S: " and the area with three significant figures, in the channel's unit times second.
QString dienTichText(const QVariantMap& result) {
    const auto area = number(result.value(QStringLiteral("area")));
    if (!area) return "S: " + kDash;
    const QString unit = result.value(QStringLiteral("unit")).toString();
    // No unit leaves just "s", and a unit u becomes "u·s", as in "S: 12.5 A·s".
    return "S: " + formatSignificant(*area, 3) + " " +
           (unit.isEmpty() ? QStringLiteral("s") : unit + QStringLiteral("·s"));
}

const QString kMinus = QStringLiteral("\u2212");

/// A number with three significant figures, a minus sign written as one.
QString sig3(double v) {
    // The magnitude is formatted and the sign added separately, so a negative number shows a
    // typographic minus instead of a hyphen.
    const QString text = formatSignificant(std::fabs(v), 3);
    return v < 0 ? kMinus + text : text;
}

/// " + 0.120" or " − 0.120": a term after the first.
QString term(double v) {
    // -0.12 gives " − 0.120" and 0.12 gives " + 0.120"; zero takes the plus form.
    return (v < 0 ? QStringLiteral(" ") + kMinus + QStringLiteral(" ") : QStringLiteral(" + ")) +
           formatSignificant(std::fabs(v), 3);
}

/// The equation of a fitted curve with its parameters in the chart's time.
QString equation(CurveModel model, const QList<double>& q) {
    // Indexes q up to parameterCount(model) − 1. duongCongText checks the size before calling.
    switch (model) {
        case CurveModel::quadratic:
            return "y = " + sig3(q[0]) + "·t²" + term(q[1]) + "·t" + term(q[2]);
        case CurveModel::exponential:
            return "y = " + sig3(q[0]) + "·e^(" + sig3(q[1]) + "·t)" + term(q[2]);
        case CurveModel::power:
            // A negative exponent is bracketed, as in t^(−1.50).
            return "y = " + sig3(q[0]) + "·t^" + (q[1] < 0 ? "(" + sig3(q[1]) + ")" : sig3(q[1]));
        case CurveModel::sine:
            return "y = " + sig3(q[0]) + "·sin(" + sig3(q[1]) + "·t" + term(q[2]) + ")" +
                   term(q[3]);
    }
    // This line is reached only for a value outside the four models.
    return {};
}

// The equation, "r²: … RMSE: …", and the exponential's time constant or the sine's period, one
// to a line; "— không khớp được —" for a curve without a fit.
QString duongCongText(const QVariantMap& result) {
    const QString none = kDash + QStringLiteral(" không khớp được ") + kDash;
    const QVariant curveValue = result.value(QStringLiteral("curve"));
    // Every part must be present and well typed. A curve that is not a map, an unknown model name,
    // params that are not a list, or a non-numeric r2 or RMSE gives the no-fit line.
    if (curveValue.typeId() != QMetaType::QVariantMap) return none;
    const QVariantMap curve = curveValue.toMap();
    const auto model = curveModelFromName(curve.value(QStringLiteral("model")).toString());
    const QVariant paramsValue = curve.value(QStringLiteral("params"));
    const auto r2 = number(curve.value(QStringLiteral("r2")));
    const auto rmse = number(curve.value(QStringLiteral("rmse")));
    if (!model || !isList(paramsValue) || !r2 || !rmse) return none;
    QList<double> q;
    for (const QVariant& v : paramsValue.toList()) {
        const auto x = number(v);
        // One non-numeric parameter rejects the whole curve.
        if (!x) return none;
        q.append(*x);
    }
    // The count must match the model, for example four for a sine and two for a power law.
    if (q.size() != parameterCount(*model)) return none;
    QString text = equation(*model, q) + "\nr²: " + formatSignificant(*r2, 3) +
                   "  RMSE: " + formatSignificant(*rmse, 3);
    // τ = −1/B with the rate B in q[1]: B = −0.5 gives τ = 2.00 s.
    if (*model == CurveModel::exponential) text += "\nτ = " + sig3(-1 / q[1]) + " s";
    // T = 2π/ω with ω in q[1]: ω = π gives T = 2.00 s.
    if (*model == CurveModel::sine) text += "\nT = " + sig3(2 * std::numbers::pi / q[1]) + " s";
    return text;
}

}  // namespace

const QList<AnalysisKind>& menuKinds() {
    // The list is built once, and this order is the pop-up's top-to-bottom order, independent of
    // the enum's values.
    static const QList<AnalysisKind> kinds{AnalysisKind::toaDo,    AnalysisKind::chenhLech,
                                           AnalysisKind::doDoc,    AnalysisKind::trungBinh,
                                           AnalysisKind::rms,      AnalysisKind::tiepTuyen,
                                           AnalysisKind::dienTich, AnalysisKind::duongCong};
    return kinds;
}

QString kindTitle(AnalysisKind kind) {
    switch (kind) {
        case AnalysisKind::toaDo:
            return QStringLiteral("Tọa độ");
        case AnalysisKind::chenhLech:
            return QStringLiteral("Chênh lệch");
        case AnalysisKind::doDoc:
            return QStringLiteral("Độ dốc");
        case AnalysisKind::trungBinh:
            return QStringLiteral("Trung bình");
        case AnalysisKind::rms:
            return QStringLiteral("RMS");
        case AnalysisKind::tiepTuyen:
            return QStringLiteral("Tiếp tuyến");
        case AnalysisKind::dienTich:
            return QStringLiteral("Diện tích");
        case AnalysisKind::duongCong:
            return QStringLiteral("Đường cong");
        default:
            return {};
    }
}

bool hasCard(const QVariantMap& result) {
    const auto it = result.constFind(QStringLiteral("coordinates"));
    // A key holding a null QVariant counts as absent.
    if (it == result.constEnd() || !it->isValid()) return false;
    // Any value that is not a list, even a number, gets a card; only an empty list does not.
    return !(isList(*it) && it->toList().isEmpty());
}

QString cardText(AnalysisKind kind, const QVariantMap& result) {
    const auto found = result.constFind(QStringLiteral("coordinates"));
    const bool present = found != result.constEnd() && found->isValid();
    // Coordinates that are not a list have no elements: the kind's "—" form.
    const QVariantList c = present && isList(*found) ? found->toList() : QVariantList{};
    switch (kind) {
        case AnalysisKind::toaDo:
            return toaDoText(c);
        case AnalysisKind::chenhLech:
            return chenhLechText(c);
        case AnalysisKind::doDoc:
            return doDocText(result.value(QStringLiteral("fit")));
        case AnalysisKind::trungBinh:
            return trungBinhText(c);
        case AnalysisKind::rms: {
            // Absent coordinates give "rms —" without a colon, while present but unusable ones
            // give "rms: —".
            if (!present) return "rms " + kDash;
            // Only the first element is read.
            const auto v = c.isEmpty() ? std::nullopt : number(c[0]);
            return v ? "rms: " + formatFixed(*v, 2) : "rms: " + kDash;
        }
        case AnalysisKind::tiepTuyen:
            return tiepTuyenText(result);
        case AnalysisKind::dienTich:
            return dienTichText(result);
        case AnalysisKind::duongCong:
            return duongCongText(result);
        default:
            return {};
    }
}

QString cardTitle(const QString& key, const QList<SodoCambien>& connected) {
    const QString* found = nullptr;
    // The loop does not stop at a match, so when several channels match, the last one's name is
    // used. The pointer into connected stays valid for the whole call.
    for (const SodoCambien& s : connected) {
        const std::optional<QString>& name = s.bluetoothDevice.name;
        if (s.channelKey() == key || (name && *name == key)) found = &s.tenCambien;
    }
    if (found) return *found;
    // A combined key yields its quantity part; any other key is shown as it is.
    return ChannelKey::isCombinedName(key) ? ChannelKey::parse(key).quantity : key;
}

double boxHeightShare(int cards, int windowWidth) {
    // A narrow window takes 0.15 whatever the count. Otherwise 0 or 1 card gives 0.16, two give
    // 0.26, and three or more give 0.35.
    if (windowWidth < 600) return 0.15;
    if (cards <= 1) return 0.16;
    if (cards == 2) return 0.26;
    return 0.35;
}

QString boxTrace(AnalysisKind kind) {
    // The kind is printed as its integer value, so the curve fit prints 5.
    return QStringLiteral("kieu phan tich: ") + QString::number(int(kind));
}

}  // namespace dolab::analysis
