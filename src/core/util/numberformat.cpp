#include "util/numberformat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace dolab {
namespace {

QString specialValue(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

// Exact decimal expansion of a double (every double has a finite one), as digits with the
// decimal point at `pointPos` digits from the left.
struct ExactDecimal {
    std::string digits;
    int pointPos = 0;
};

ExactDecimal exactDecimal(double absValue) {
    // %.1100f prints the exact value: a double has at most 1074 fractional digits.
    static thread_local char buf[1500];
    const int n = std::snprintf(buf, sizeof buf, "%.1100f", absValue);
    ExactDecimal d;
    for (int i = 0; i < n; ++i) {
        if (buf[i] == '.') {
            d.pointPos = int(d.digits.size());
        } else {
            d.digits.push_back(buf[i]);
        }
    }
    return d;
}

}  // namespace

QString formatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return specialValue(value);
    if (decimals < 0) decimals = 0;
    const bool negative = std::signbit(value);
    const double a = std::fabs(value);

    ExactDecimal d = exactDecimal(a);
    std::string& digits = d.digits;
    int pointPos = d.pointPos;
    // Keep pointPos + decimals digits, round half away from zero on the next digit.
    const size_t keep = size_t(pointPos + decimals);
    std::string kept = digits.substr(0, keep);
    const bool roundUp = keep < digits.size() && digits[keep] >= '5';
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') {
            kept[size_t(i)] = '0';
            --i;
        }
        if (i >= 0) {
            kept[size_t(i)] += 1;
        } else {
            kept.insert(kept.begin(), '1');
            ++pointPos;
        }
    }
    std::string intPart = kept.substr(0, size_t(pointPos));
    std::string fracPart = kept.substr(size_t(pointPos));
    // Strip leading zeros of the integer part, keep one.
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);

    std::string out;
    // A value that rounds to zero keeps its minus sign unless it is exactly zero.
    if (negative && a != 0.0) out.push_back('-');
    out += intPart;
    if (decimals > 0) {
        out.push_back('.');
        out += fracPart;
    }
    return QString::fromStdString(out);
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

}  // namespace dolab
