// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/samplingoptions.h"

#include <limits>

#include "state/runsettings.h"

namespace dolab::sampling {

const QList<SamplingOption>& startModeOptions() {
    // There is a single start mode, and its value 1 is stored as is.
    static const QList<SamplingOption> options{{1, QStringLiteral("Khi ấn bắt đầu")}};
    return options;
}

const QList<SamplingOption>& stopModeOptions() {
    // The values are the StopMode enumerators, so indexOfValue on a stored stop mode finds its
    // row.
    static const QList<SamplingOption> options{
        {int(StopMode::OnStopPressed), QStringLiteral("Khi bấm stop")},
        {int(StopMode::AfterDuration), QStringLiteral("Theo khoảng thời gian")},
        {int(StopMode::AfterCount), QStringLiteral("Theo số mẫu")},
    };
    return options;
}

const QList<SamplingOption>& durationOptions() {
    static const QList<SamplingOption> options{
        {50, QStringLiteral("50ms")},   {100, QStringLiteral("100ms")},
        {200, QStringLiteral("200ms")}, {500, QStringLiteral("500ms")},
        {1000, QStringLiteral("1s")},   {2000, QStringLiteral("2s")},
        {5000, QStringLiteral("5s")},   {10000, QStringLiteral("10s")},
        {60000, QStringLiteral("1m")},  {120000, QStringLiteral("2m")},
        {300000, QStringLiteral("5m")},
    };
    return options;
}

const QList<SamplingOption>& frequencyOptions() {
    // The lambda builds the table once, at the first call.
    static const QList<SamplingOption> options = [] {
        QList<SamplingOption> out;
        for (int hz : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000})
            out.append({hz, QString::number(hz) + QStringLiteral(" Hz")});
        return out;
    }();
    return options;
}

// Integer division: 200 Hz gives 5 ms and 500 Hz gives 2 ms. Every listed frequency divides 1000,
// so each one maps back to itself.
int periodForFrequency(int hz) { return hz > 0 ? 1000 / hz : 0; }

std::optional<int> frequencyForPeriod(int periodMs) {
    if (periodMs <= 0) return std::nullopt;
    // A period that did not come from the table may match no entry: 3 ms gives 333 Hz, and
    // frequencyIndexForPeriod then returns -1.
    return 1000 / periodMs;
}

int indexOfValue(const QList<SamplingOption>& options, int value) {
    for (qsizetype i = 0; i < options.size(); ++i)
        if (options[i].value == value) return int(i);
    return -1;
}

int frequencyIndexForPeriod(int periodMs) {
    const std::optional<int> hz = frequencyForPeriod(periodMs);
    return hz ? indexOfValue(frequencyOptions(), *hz) : -1;
}

std::optional<int> parseWholeNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    // At most one leading sign is read. "+" is accepted, and a space after the sign fails at the
    // digit check.
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    // Empty text or a lone sign has no digits.
    if (i == t.size()) return std::nullopt;
    // Accumulate as a negative number so that the most negative int is representable.
    long long acc = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        acc = acc * 10 - (c.unicode() - '0');
        // Checking after every digit keeps acc far inside long long. "-2147483648" passes, landing
        // exactly on the limit.
        if (acc < std::numeric_limits<int>::min()) return std::nullopt;
    }
    if (!negative) {
        // "2147483648" survives the loop as the int minimum but fails here, because its magnitude
        // exceeds the maximum.
        if (-acc > std::numeric_limits<int>::max()) return std::nullopt;
        return int(-acc);
    }
    return int(acc);
}

}  // namespace dolab::sampling
