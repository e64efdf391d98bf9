// SPDX-License-Identifier: GPL-3.0-or-later

#include "util/numberformat.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

using namespace dolab;

TEST(NumberFormat, FixedDecimalsRoundHalvesAwayFromZeroFromTheExactValue) {
    const struct {
        double v;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.13"},  // exact tie: away from zero (printf would give 0.12)
        {-0.125, 2, "-0.13"},
        {2.675, 2, "2.67"},  // stored just below the tie
        {1.005, 2, "1.00"},  // stored just below the tie
        {0.5, 0, "1"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {-0.001, 2, "-0.00"},  // keeps its sign
        {-0.0, 2, "0.00"},
        {0.0, 2, "0.00"},
        {99.995, 2, "100.00"},
        {9.9996, 3, "10.000"},
        {123456789.0, 1, "123456789.0"},
        {1e20, 0, "100000000000000000000"},
        {25, 2, "25.00"},
    };
    // Rounding starts from the exact binary value. 0.125 is an exact tie and goes away from zero,
    // while 2.675 is stored just below its tie and goes down. A small negative value keeps its
    // minus sign even when it rounds to zero, but -0.0 prints without one.
    for (const auto& c : cases) EXPECT_EQ(formatFixed(c.v, c.decimals), c.text) << c.v;
    // Non-finite values use the same three spellings that stored runs write.
    EXPECT_EQ(formatFixed(std::nan(""), 2), "NaN");
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::infinity(), 2), "Infinity");
    EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity(), 2), "-Infinity");
}

TEST(NumberFormat, ShortestRoundTripForm) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {25, "25.0"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {-3, "-3.0"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1e21, "1e+21"},
        {123456789012.0, "123456789012.0"},
        {double(float(0.1)), "0.10000000149011612"},
    };
    // Whole numbers keep a ".0". Exponent form appears at 1e-7 and at 1e21, while 0.000001 stays
    // plain. A float widened to double shows all 17 digits it needs to read back exactly.
    for (const auto& c : cases) EXPECT_EQ(formatShortest(c.v), c.text) << c.v;
    EXPECT_EQ(formatShortest(std::nan("")), "NaN");
}

TEST(NumberFormat, SignificantFiguresRoundHalvesAwayFromZeroAndKeepTrailingZeros) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {2, "2.00"},
        {12.5, "12.5"},
        {12.25, "12.3"},  // exact tie: away from zero
        {-12.25, "-12.3"},
        {2.675, "2.67"},  // stored just below the tie
        {0.012345, "0.0123"},
        {-0.5, "-0.500"},
        {9.996, "10.0"},  // the carry leaves three figures
        {99.96, "100"},
        {0.9996, "1.00"},
        {999.5, "1000"},
        {1234.5, "1230"},
        {12350, "12400"},  // tie at the tens
        {99950, "100000"},
        {0.0001, "0.000100"},
        {0.00001234, "1.23e-5"},
        {0.000099996, "1.00e-4"},
        {1234567, "1.23e+6"},
        {1235000, "1.24e+6"},  // an exact tie of a large value
        {-9.9996e6, "-1.00e+7"},
        {6.02214076e23, "6.02e+23"},
        {1e300, "1.00e+300"},
        {0.0, "0.00"},
        {-0.0, "0.00"},
    };
    // Trailing zeros are kept to the figure count, and a carry can still leave three figures:
    // 9.996 gives 10.0. The cases show that the choice of plain or exponent form follows the value
    // before rounding. 99950 stays plain as 100000, while 0.000099996 takes exponent form and
    // rounds to 1.00e-4, even though 0.0001 itself prints plain.
    for (const auto& c : cases) EXPECT_EQ(formatSignificant(c.v, 3), c.text) << c.v;
    // With one figure, 1.5 is a tie and goes away from zero, to 2.
    EXPECT_EQ(formatSignificant(1.5, 1), "2");
    EXPECT_EQ(formatSignificant(0.0, 1), "0");
    EXPECT_EQ(formatSignificant(3.14159, 5), "3.1416");
    EXPECT_EQ(formatSignificant(std::nan(""), 3), "NaN");
    EXPECT_EQ(formatSignificant(-std::numeric_limits<double>::infinity(), 3), "-Infinity");
}

namespace {

// Reference rounding from the exact decimal expansion of the double (every double has one of at
// most 1074 fractional digits), halves away from zero.
std::string referenceFixed(double v, int decimals) {
    // The buffer holds up to 309 integer digits, the point and 1100 fractional digits: 1410
    // characters, which fit in 1500.
    char buf[1500];
    // The magnitude is expanded and the sign is added at the end. With 1100 fractional digits,
    // more than the 1074 any double needs, the expansion is exact and ends in zeros.
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, 1100);
    std::string exact(buf, r.ptr);
    const size_t point = exact.find('.');
    // Removing the point leaves one digit string; point is then the number of integer digits.
    std::string digits = exact.substr(0, point) + exact.substr(point + 1);
    // digits[keep] is the first dropped digit. It always exists, because the 1100 fractional
    // digits outnumber any decimals this test uses.
    const size_t keep = point + size_t(decimals);
    std::string kept = digits.substr(0, keep);
    // Because the expansion is exact, a 5 followed by zeros is a true tie, and rounding up on '5'
    // sends halves away from zero in magnitude.
    if (digits[keep] >= '5') {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
        if (i >= 0) {
            ++kept[size_t(i)];
        } else {
            kept = "1" + kept;
        }
    }
    // The integer part is measured again, because a carry may have lengthened kept.
    const size_t intDigits = kept.size() - size_t(decimals);
    std::string out = kept.substr(0, intDigits);
    const size_t nz = out.find_first_not_of('0');
    // Leading zeros are stripped, but at least one "0" is kept for values below one.
    out = nz == std::string::npos ? "0" : out.substr(nz);
    if (decimals > 0) out.append(1, '.').append(kept, intDigits, std::string::npos);
    // The minus sign goes on any negative non-zero input, even when the result is all zeros:
    // -0.001 with 2 decimals gives "-0.00". -0.0 gets no sign, matching formatFixed.
    return (std::signbit(v) && v != 0.0 ? "-" : "") + out;
}

}  // namespace

TEST(NumberFormat, FixedDecimalsMatchTheExactExpansionOnTiesCarriesAndRandomValues) {
    const struct {
        double v;
        int decimals;
        const char* text;
    } cases[] = {
        {9.5, 0, "10"},       {-9.5, 0, "-10"},       {0.95, 1, "0.9"},  // 0.95 is stored below
        {9.75, 1, "9.8"},     {-99.875, 2, "-99.88"}, {999.5, 0, "1000"},
        {25.125, 2, "25.13"}, {-3.5, 1, "-3.5"},      {0.0625, 3, "0.063"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatFixed(c.v, c.decimals), c.text) << c.v;

    // Values on and near ties of every scale, and random doubles, against the reference.
    std::mt19937_64 rng(12345);
    std::uniform_int_distribution<int> places(0, 6);
    std::uniform_int_distribution<int> numerator(-200000, 200000);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    for (int i = 0; i < 20000; ++i) {
        const int d = places(rng);
        // An integer times 2^-(d+1) has a final decimal 5 at place d + 1, so an odd numerator
        // lands exactly on a tie at d decimals. The extra i % 4 halvings also give values just
        // past the tie's place.
        const double tieish = std::ldexp(double(numerator(rng)), -(d + 1 + i % 4));
        // Dividing by a power of ten from 1 to 10^7 spreads the random values over many scales.
        const double random = wide(rng) / std::pow(10.0, i % 8);
        // The neighbours one step above and below each tie check that the rounding direction
        // changes exactly at the tie. ASSERT stops the test at the first mismatch.
        for (double v : {tieish, random, std::nextafter(tieish, 1e9), std::nextafter(tieish, -1e9)})
            ASSERT_EQ(formatFixed(v, d).toStdString(), referenceFixed(v, d)) << v << " " << d;
    }
}

// `./dolab test` runs the core tests a second time under a comma-decimal locale and sets
// DOLAB_EXPECT_DECIMAL_COMMA; that run must really have the locale, or it would prove nothing.
TEST(NumberFormat, LocaleGuardOfTheCommaDecimalRun) {
    if (qEnvironmentVariableIsEmpty("DOLAB_EXPECT_DECIMAL_COMMA"))
        GTEST_SKIP() << "not the comma-decimal run";
    // localeconv reports the C locale's decimal point; without a comma here, this run would not
    // show that formatting ignores the locale.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // The output still uses a point under the comma locale.
    EXPECT_EQ(formatFixed(25.125, 2), "25.13");
    EXPECT_EQ(formatFixed(-3.5, 1), "-3.5");
    EXPECT_EQ(formatShortest(25.0), "25.0");
}

TEST(NumberFormat, ParsesWholeDecimalNumbersAndTheThreeSpecialSpellings) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"12", 12.0},
        {"-0.5", -0.5},
        {"+1.25", 1.25},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"-2.5E-2", -0.025},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"Infinity", inf},
        {"-Infinity", -inf},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"inf", std::nullopt},
        {"infinity", std::nullopt},
        {"+Infinity", std::nullopt},
        {"nan", std::nullopt},
        {"-NaN", std::nullopt},
        {"0x10", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"１", std::nullopt},
    };
    for (const auto& c : cases) {
        // The string_view and QStringView forms must agree on every case. The sign is optional,
        // the point may stand at either end, and an exponent needs digits. Surrounding spaces, a
        // comma, lowercase or signed-plus spellings, hex and the fullwidth digit are refused.
        // Overflow gives ±infinity and underflow gives 0.
        EXPECT_EQ(parseNumber(std::string_view(c.text)), c.want) << c.text;
        EXPECT_EQ(parseNumber(QStringView(QString::fromUtf8(c.text))), c.want) << c.text;
    }
    // "NaN" is checked on its own, because a NaN inside the optional would never compare equal.
    const std::optional<double> nan = parseNumber(std::string_view("NaN"));
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    // Underflow keeps the sign: -1e-400 gives -0.0, which equals 0.0, so only signbit can tell it
    // apart.
    EXPECT_TRUE(std::signbit(*parseNumber(std::string_view("-1e-400"))));
}
