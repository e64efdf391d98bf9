// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace dolab::test {

// The runs the recording helper makes: six entries sampled at 1 kHz, each sample telling its
// run, entry and position, so that a reader can tell a whole run from a damaged one.
constexpr int kRecordedEntries = 6;
constexpr int kSamplesPerTick = 10;  // every 10 ms
inline int recordedTicks(int run) { return 20 + (run * 37) % 60; }
inline double recordedSample(int run, int entry, int index) {
    return run * 1'000'000.0 + entry * 100'000.0 + index;
}
inline QString recordedName(int entry) { return QStringLiteral("Temp-%1").arg(entry + 1); }

}  // namespace dolab::test
