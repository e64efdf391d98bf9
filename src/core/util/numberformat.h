// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace dolab {

/// `decimals` fixed decimals, rounded from the exact binary value with halves away from zero
/// (0.125 → "0.13", 2.675 → "2.67" because 2.675 is stored below the tie). A value that rounds to
/// zero keeps its sign ("-0.00") unless it is exactly zero. NaN → "NaN", ±∞ →
/// "Infinity"/"-Infinity".
QString formatFixed(double value, int decimals);
/// The same text appended to `out` (no allocation beyond the string's growth).
void appendFixed(std::string& out, double value, int decimals);

/// `digits` significant figures (at least 1), rounded from the exact binary value with halves away
/// from zero, trailing zeros kept (2 → "2.00", 12.25 → "12.3", -0.0123456 → "-0.0123"). Plain
/// notation for 1e-4 ≤ |x| < 1e6, where the places left of the point that pass the significant
/// figures are zeros (12345 → "12300"); exponent notation outside it, written as
/// `formatShortest` writes its exponents (1234567 → "1.23e+6", 0.0000123456 → "1.23e-5"). Zero of
/// either sign → "0.00"; NaN → "NaN", ±∞ → "Infinity"/"-Infinity".
QString formatSignificant(double value, int digits);

/// Shortest decimal that reads back as the same double; ".0" appended to whole numbers; plain
/// notation for 1e-6 ≤ |x| < 1e21, exponent notation outside that range (1e+21, 1e-7).
QString formatShortest(double value);

/// Reads a whole decimal number: an optional sign ('+' or '-'), digits with an optional fraction
/// and exponent ("12", "-0.5", ".5", "5.", "+1e3"), or exactly "NaN", "Infinity" or "-Infinity".
/// Every character must belong to the number (no white space, no other spelling of infinity or
/// not-a-number, no hexadecimal). Null otherwise. Never uses the process locale.
std::optional<double> parseNumber(std::string_view text);
std::optional<double> parseNumber(QStringView text);

/// A number typed with a decimal comma, as Vietnamese users write it: a comma with a digit on
/// each side, in a run of digits that holds no decimal point, is the decimal point ("20,5" →
/// "20.5", "x+2,5" → "x+2.5"). Text without a comma comes back as it is. Null for text with any
/// other comma (two commas, "5,", ",5", "1.2,5"): it cannot be read as one number.
std::optional<QString> withDecimalPoint(const QString& text);

}  // namespace dolab
