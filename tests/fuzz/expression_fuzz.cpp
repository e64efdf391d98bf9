// SPDX-License-Identifier: GPL-3.0-or-later

// Token lists through the expression evaluator, against readings and variables whose names
// overlap the tokens; each list is evaluated twice to go through its cached form too.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>

#include "fuzzsupport.h"
#include "program/expression.h"

using namespace dolab::program;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The vocabulary mixes operators, numbers at the edges of a double, unbalanced or partial
    // parentheses, empty and blank strings, and names that match the readings and variables below,
    // exactly or with the diacritics dropped.
    static const QStringList vocabulary = {
        "+",    "-",   "*",  "/",     "%",   "abs", "(",    ")",        "0",
        "1",    "2.5", "-3", "1e308", "nan", "inf", "A1",   "Nhiệt Độ", "nhiet do",
        "Var1", "x",   "",   " ",     "((",  "1+2", "abs(", "-",        "."};
    ValueMap sensors;
    ValueMap variables;
    // Readings and variables are drawn first, so the leading bytes of an input decide them.
    sensors.set(QStringLiteral("A1"), in.ConsumeFloatingPoint<double>());
    sensors.set(QStringLiteral("Nhiệt Độ"), in.ConsumeFloatingPoint<double>());
    variables.set(QStringLiteral("Var1"), in.ConsumeFloatingPoint<double>());
    variables.set(QStringLiteral("x"), in.ConsumeFloatingPoint<double>());

    QStringList tokens;
    const int count = in.ConsumeIntegralInRange<int>(0, 64);
    // The loop also ends when the input runs out, so the list may hold fewer than `count` tokens,
    // or none.
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        if (in.ConsumeBool())
            tokens.append(
                vocabulary[in.ConsumeIntegralInRange<int>(0, int(vocabulary.size()) - 1)]);
        else
            tokens.append(QString::fromUtf8(in.ConsumeRandomLengthString(12)));
    }
    const TokenList list(tokens);
    const LogFn log = [](const QString&) {};
    const double first = evalExpression(list, sensors, variables, log);
    // The second call reuses the same list and must agree bit for bit, so 0.0 against -0.0 fails;
    // two NaNs pass whatever their payloads.
    const double second = evalExpression(list, sensors, variables, log);
    FUZZ_CHECK(std::memcmp(&first, &second, sizeof first) == 0 ||
               (std::isnan(first) && std::isnan(second)));
    return 0;
}
