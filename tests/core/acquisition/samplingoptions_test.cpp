// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/samplingoptions.h"

#include <gtest/gtest.h>

using namespace dolab;
using namespace dolab::sampling;

// The labels lambda renders each table as value=label pairs joined by '|', so one string
// comparison checks content and order together.
TEST(SamplingOptions, TablesInOrder) {
    auto labels = [](const QList<SamplingOption>& options) {
        QStringList out;
        for (const auto& o : options) out << QString::number(o.value) + '=' + o.label;
        return out.join(QLatin1Char('|'));
    };
    EXPECT_EQ(labels(startModeOptions()), QStringLiteral("1=Khi ấn bắt đầu"));
    EXPECT_EQ(labels(stopModeOptions()),
              QStringLiteral("1=Khi bấm stop|2=Theo khoảng thời gian|3=Theo số mẫu"));
    EXPECT_EQ(labels(durationOptions()),
              QStringLiteral("50=50ms|100=100ms|200=200ms|500=500ms|1000=1s|2000=2s|5000=5s|"
                             "10000=10s|60000=1m|120000=2m|300000=5m"));
    EXPECT_EQ(labels(frequencyOptions()),
              QStringLiteral("1=1 Hz|2=2 Hz|5=5 Hz|10=10 Hz|20=20 Hz|50=50 Hz|100=100 Hz|"
                             "200=200 Hz|500=500 Hz|1000=1000 Hz"));
}

// Each frequency's period is 1000 / hz in whole milliseconds, and the period leads back to the
// frequency's table index. For example, 5 Hz gives 200 ms, and 200 ms gives index 2.
TEST(SamplingOptions, EveryFrequencyRoundTripsThroughItsStoredPeriod) {
    const QList<int> periods{1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
    ASSERT_EQ(frequencyOptions().size(), periods.size());
    for (qsizetype i = 0; i < periods.size(); ++i) {
        const int hz = frequencyOptions()[i].value;
        EXPECT_EQ(periodForFrequency(hz), periods[i]) << hz;
        EXPECT_EQ(frequencyIndexForPeriod(periods[i]), int(i)) << hz;
    }
}

// A period not taken from the table is shown as the entry whose value equals the integer 1000 /
// period. If no entry matches, or the quotient is 0, or the period is zero or negative, the result
// is -1.
TEST(SamplingOptions, PeriodsFromElsewhereShowTheIntegerQuotientOrNothing) {
    struct Case {
        int period;
        int index;  // -1: no selection
    } cases[] = {
        {400, 1},    // 1000 / 400 = 2 → "2 Hz"
        {999, 0},    // → 1 Hz
        {3, -1},     // 333 Hz is no entry
        {1001, -1},  // 0 Hz
        {0, -1},     // no division by zero
        {-5, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(frequencyIndexForPeriod(c.period), c.index) << c.period;
    // indexOfValue matches exactly: 60000 is the ninth duration, and 3000 is in no entry.
    EXPECT_EQ(indexOfValue(durationOptions(), 60000), 8);
    EXPECT_EQ(indexOfValue(durationOptions(), 3000), -1);
}

// Sign, surrounding spaces and leading zeros are accepted. Fractions, inner spaces, hex, values
// outside int range and non-ASCII digits give no value.
TEST(SamplingOptions, WholeNumberParsing) {
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"12", 12},
        {"0", 0},
        {"-3", -3},
        {"+7", 7},
        {" 40 ", 40},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"12a", std::nullopt},
        {"a", std::nullopt},
        {"1.5", std::nullopt},
        {"12.", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x10", std::nullopt},
        {"١٢", std::nullopt},  // digits of another script
    };
    // The texts are decoded as UTF-8 so that the Arabic-Indic digits arrive as real non-ASCII
    // characters.
    for (const Case& c : cases)
        EXPECT_EQ(parseWholeNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}
