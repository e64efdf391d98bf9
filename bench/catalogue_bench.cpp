// SPDX-License-Identifier: GPL-3.0-or-later

#include <benchmark/benchmark.h>

#include "ultis/listcambien.h"

static void BM_DeviceNameKeyAndLookup(benchmark::State& state) {
    // Six names, some of them without a dash, are each turned into a key and looked up per
    // iteration, so items processed grows by six per iteration.
    const QStringList names = {"Temp-01", "V&A-7F", "Distance-2", "Car42", "nodash", "Light-9"};
    for (auto _ : state) {
        for (const QString& n : names) {
            benchmark::DoNotOptimize(dolab::findCambien(dolab::deviceNameKey(n, true)));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * names.size());
}
BENCHMARK(BM_DeviceNameKeyAndLookup);
