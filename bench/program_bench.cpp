// SPDX-License-Identifier: GPL-3.0-or-later

#include <benchmark/benchmark.h>

#include "program/expression.h"

using namespace dolab::program;

// One expression as a lesson program evaluates it on every pass of its loop: ten tokens, two
// sensors (one by its name without marks), a variable; readings change between evaluations.
static void BM_EvalExpression(benchmark::State& state) {
    ValueMap sensors;
    for (const char* name : {"A1", "A2", "D3", "D4", "D5", "D6", "D7", "D8"})
        sensors.set(name, 0.0);
    sensors.set(QString::fromUtf8("Nhiệt độ"), 25.0);
    sensors.set(QString::fromUtf8("Độ ẩm"), 60.0);
    ValueMap variables;
    variables.set("Var1", 2.0);
    const TokenList tokens{"(", "nhietdo", "-", "3",   ")",
                           "*", "Var1",    "+", "abs", QString::fromUtf8("Độ ẩm")};
    const LogFn log = [](const QString&) {};
    double reading = 25.0;
    for (auto _ : state) {
        sensors.setAt(sensors.indexOf(QString::fromUtf8("Nhiệt độ")), reading);
        reading += 0.1;
        benchmark::DoNotOptimize(evalExpression(tokens, sensors, variables, log));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EvalExpression);
