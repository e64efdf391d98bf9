// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "model/storedrun.h"

namespace dolab::test {

/// The run that the saving helper process stores as its `number`-th run: its content follows from
/// the number alone, so a reader can tell a whole run from a damaged one. Sizes vary from run to
/// run so that saves take varied time.
inline StoredRun savedRun(int number) {
    StoredRun run;
    run.tansolaymau = 100;
    run.time = number;
    const int count = 100 + (number * 7919) % 1000;
    RunEntry entry{QStringLiteral("Temp-1"), QStringLiteral("°C"), {}};
    entry.data.reserve(size_t(count));
    for (int j = 0; j < count; ++j) entry.data.push_back((number * 1000 + j) * 0.5);
    run.devices.push_back(std::move(entry));
    if (number % 3 == 0)
        run.devices.push_back(RunEntry{QStringLiteral("Humid-2,Nhiệt độ"),
                                       QStringLiteral("%"),
                                       {double(number), -0.25, 1e300}});
    return run;
}

}  // namespace dolab::test
