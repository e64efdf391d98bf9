// SPDX-License-Identifier: GPL-3.0-or-later

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/scopemath.h"

using namespace dolab;

// One spectrum of a sound window: the 8192-point real transform and the magnitudes of its 4097
// bins, as the oscilloscope computes it for every 512 sound samples.
static void BM_Fft8192(benchmark::State& state) {
    std::vector<float> input(scope::kFftSize, 0.0f);
    for (int i = 0; i < scope::kSoundWindow; ++i)
        input[std::size_t(i)] = float(1.5 * std::sin(2 * std::numbers::pi * 1000 * i * 0.0001));
    Spectrum8192 spectrum;
    for (auto _ : state) {
        spectrum.transform(input.data());
        benchmark::DoNotOptimize(spectrum.magnitudes().data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Fft8192);
