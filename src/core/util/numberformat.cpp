// SPDX-License-Identifier: GPL-3.0-or-later

#include "util/numberformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace dolab {

std::optional<QString> withDecimalPoint(const QString& text) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) return text;
    if (text.indexOf(QLatin1Char(','), comma + 1) >= 0) return std::nullopt;
    const auto digit = [&](qsizetype i) {
        return i >= 0 && i < text.size() && text[i] >= QLatin1Char('0') &&
               text[i] <= QLatin1Char('9');
    };
    if (!digit(comma - 1) || !digit(comma + 1)) return std::nullopt;
    // The digits around the comma must not already hold a decimal point ("1.2,5").
    const auto numeric = [&](qsizetype i) {
        return digit(i) || (i >= 0 && i < text.size() && text[i] == QLatin1Char('.'));
    };
    for (qsizetype i = comma - 1; numeric(i); --i)
        if (text[i] == QLatin1Char('.')) return std::nullopt;
    for (qsizetype i = comma + 1; numeric(i); ++i)
        if (text[i] == QLatin1Char('.')) return std::nullopt;
    QString out = text;
    out[comma] = QLatin1Char('.');
    return out;
}
namespace {

QString specialValue(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

// Adds one unit in the last place to the digits in [begin, end), carrying through nines and
// stepping over the decimal point; false when the carry runs off the front.
bool incrementDigits(char* begin, char* end) {
    for (char* p = end; p != begin;) {
        --p;
        if (*p == '.') continue;
        if (*p != '9') {
            ++*p;
            return true;
        }
        *p = '0';
    }
    return false;
}

}  // namespace

// `std::to_chars` in fixed form prints the correctly rounded decimal of the exact binary value,
// so only exact ties need care: it rounds them to even. A value is a tie at d places when x·10^d
// is k + 1/2, that is when x·2^(d+1) is an odd integer (10^d = 2^d·5^d and 5^d is odd). A tie is
// printed with one more place (exactly: it ends in 5) and rounded away from zero here. The
// decimal point is always '.', whatever the process locale.
void appendFixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    if (decimals < 0) decimals = 0;
    if (value == 0.0) value = 0.0;  // exact zero of either sign prints without a sign

    const double scaled = std::ldexp(std::fabs(value), decimals + 1);
    const bool tie =
        scaled < 0x1p53 && std::floor(scaled) == scaled && std::fmod(scaled, 2.0) == 1.0;

    // At most 309 integer digits, a sign, a point and the decimals, plus a carry digit in front.
    const size_t start = out.size();
    out.resize(start + size_t(decimals) + 330);
    char* const base = out.data() + start;
    char* first = base + 1;
    const std::to_chars_result r =
        std::to_chars(first, out.data() + out.size(), value, std::chars_format::fixed,
                      tie ? decimals + 1 : decimals);
    char* end = r.ptr;
    if (tie) {
        end -= decimals == 0 ? 2 : 1;  // drop the final 5 (and the point before it)
        const bool negative = *first == '-';
        if (!incrementDigits(negative ? first + 1 : first, end)) {
            // Every digit was a nine: a new leading 1 goes after the sign.
            --first;
            if (negative) {
                first[0] = '-';
                first[1] = '1';
            } else {
                first[0] = '1';
            }
        }
    }
    const size_t length = size_t(end - first);
    if (first != base) std::memmove(base, first, length);
    out.resize(start + length);
}

QString formatFixed(double value, int decimals) {
    thread_local std::string buf;
    buf.clear();
    appendFixed(buf, value, decimals);
    return QString::fromLatin1(buf.data(), qsizetype(buf.size()));
}

QString formatShortest(double value) {
    if (!std::isfinite(value)) return specialValue(value);
    if (value == 0.0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    const double a = std::fabs(value);
    char buf[64];
    std::to_chars_result r;
    if (a >= 1e-6 && a < 1e21) {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    } else {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    }
    std::string s(buf, r.ptr);
    if (a >= 1e-6 && a < 1e21) {
        if (s.find('.') == std::string::npos) s += ".0";
    } else {
        // "1e+21" style: mantissa without a forced ".0", exponent with an explicit sign and no
        // leading zeros.
        const size_t e = s.find('e');
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        char sign = '+';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
            sign = exp[0];
            exp.erase(0, 1);
        }
        size_t nz = exp.find_first_not_of('0');
        exp = nz == std::string::npos ? "0" : exp.substr(nz);
        s = mant + "e" + sign + exp;
    }
    return QString::fromStdString(s);
}

namespace {

// ⌊log10 a⌋ of a finite a > 0, read off its 17-figure scientific form: that form is the exact value
// rounded at a place far below the gap to the next power of ten, so it never rounds up into it.
int decimalExponent(double a) {
    char buf[64];
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 16);
    const char* e = std::find(buf, r.ptr, 'e') + 1;
    if (e < r.ptr && *e == '+') ++e;
    int exponent = 0;
    std::from_chars(e, r.ptr, exponent);
    return exponent;
}

// 10^n for 0 ≤ n ≤ 22, exactly: each product of the loop is representable.
double exactPowerOfTen(int n) {
    double p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

}  // namespace

QString formatSignificant(double value, int digits) {
    if (!std::isfinite(value)) return specialValue(value);
    digits = std::max(digits, 1);
    if (value == 0.0) return formatFixed(0.0, digits - 1);
    const double a = std::fabs(value);
    int e = decimalExponent(a);
    if (a >= 1e-4 && a < 1e6) {
        const int decimals = digits - 1 - e;
        if (decimals < 0) {
            // Whole tens, hundreds, …: a ÷ 10^k is exact on a tie, which std::round takes away
            // from zero.
            const double step = exactPowerOfTen(-decimals);
            return formatFixed(std::copysign(std::round(a / step) * step, value), 0);
        }
        QString text = formatFixed(value, decimals);
        // A carry into a new leading digit (9.996 → "10.00") shows one figure too many.
        const std::optional<double> shown = parseNumber(QStringView(text));
        if (decimals > 0 && shown && decimalExponent(std::fabs(*shown)) > e)
            text = formatFixed(value, decimals - 1);
        return text;
    }

    std::string mantissa;
    if (a >= 1e6 && e - (digits - 1) <= 22) {
        // Large values can be exact ties (1235000 to three figures); the quotient by an exact
        // power of ten is then exact too, and rounded away from zero here.
        double q = std::round(a / exactPowerOfTen(e - (digits - 1)));
        if (q >= exactPowerOfTen(digits)) {
            q /= 10;
            ++e;
        }
        char buf[32];
        const std::to_chars_result r =
            std::to_chars(buf, buf + sizeof buf, q, std::chars_format::fixed, 0);
        // The leading digit, then the point and the others.
        mantissa.assign(1, buf[0]);
        if (r.ptr - buf > 1) mantissa.append(1, '.').append(buf + 1, r.ptr);
    } else {
        // Tiny and huge values: no exact tie exists at these places (it would need a power of
        // five beyond the 53 bits), so the correctly rounded scientific form is the answer.
        char buf[64];
        const std::to_chars_result r =
            std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, digits - 1);
        const char* mark = std::find(buf, r.ptr, 'e');
        mantissa.assign(static_cast<const char*>(buf), mark);
        // The rounding may have carried into the next power of ten (9.996e-5 → 1.00e-4).
        const char* exponent = mark + 1;
        if (exponent < r.ptr && *exponent == '+') ++exponent;
        std::from_chars(exponent, r.ptr, e);
    }
    std::string out = value < 0 ? "-" : "";
    out += mantissa;
    out += e < 0 ? "e-" : "e+";
    char exponent[8];
    out.append(exponent, std::to_chars(exponent, exponent + sizeof exponent, std::abs(e)).ptr);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

std::optional<double> parseNumber(std::string_view text) {
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    std::string_view body = text;
    const bool plus = !body.empty() && body.front() == '+';
    if (plus) body.remove_prefix(1);
    // `from_chars` also reads "inf", "nan(…)" and a '-' after the '+': only a digit or a point may
    // start the number itself, after at most one sign.
    const std::string_view digits =
        !plus && !body.empty() && body.front() == '-' ? body.substr(1) : body;
    if (digits.empty() ||
        !(digits.front() == '.' || (digits.front() >= '0' && digits.front() <= '9')))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // Out of range: `from_chars` leaves the value alone, yet the text is a number: too large reads
    // as an infinity, too small (a negative exponent) as a zero, each with the number's sign.
    if (ec == std::errc::result_out_of_range && end == body.data() + body.size()) {
        const bool negative = body.front() == '-';
        const size_t e = body.find_first_of("eE");
        if (e != std::string_view::npos && body[e + 1] == '-') return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

std::optional<double> parseNumber(QStringView text) {
    // Every character of a number is ASCII; anything else cannot be one.
    char buf[64];
    std::string heap;
    char* out = buf;
    if (text.size() > qsizetype(sizeof buf)) {
        heap.resize(size_t(text.size()));
        out = heap.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7F) return std::nullopt;
        out[i] = char(c);
    }
    return parseNumber(std::string_view(out, size_t(text.size())));
}

}  // namespace dolab
