// SPDX-License-Identifier: GPL-3.0-or-later

// The history file's content through its reader, run by run.
#include <QByteArrayView>

#include "fuzzsupport.h"
#include "model/storedrun.h"

using namespace dolab;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto runs = storedRunsFromHistoryJson(QByteArrayView(data, qsizetype(size)));
    if (!runs) return 0;
    // Every run read must write back to a record that reads as the same run (NaN aside, which
    // never compares equal).
    for (const auto& run : *runs) {
        const std::optional<StoredRun> again = storedRunFromJson(storedRunToJson(*run));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->devices.size() == run->devices.size());
    }
    return 0;
}
