// SPDX-License-Identifier: GPL-3.0-or-later

// The benchmark program's entry: an offscreen QApplication exists before any benchmark runs, so
// that benchmarks of the drawing code can use fonts, images and Qt Charts.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "allocator.h"

int main(int argc, char** argv) {
    // The allocator as the application sets it, so that memory figures are the application's.
    dolab::tuneAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
