// SPDX-License-Identifier: GPL-3.0-or-later

// CSV text through the import, and whatever it reads back out through the export and in again.
#include <string_view>

#include "fuzzsupport.h"
#include "store/runcsv.h"

using namespace dolab;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    csv::ReadResult read = csv::parseRuns(text);
    if (!read.error.isEmpty()) return 0;

    std::vector<std::shared_ptr<const StoredRun>> runs;
    size_t samples = 0;
    for (StoredRun& run : read.runs) {
        for (const RunEntry& e : run.devices) samples += e.data.size();
        runs.push_back(std::make_shared<const StoredRun>(std::move(run)));
    }
    if (samples > 100000) return 0;  // keep one input's export small
    // What the import gave, the export must write in a form the import reads.
    const std::string written = csv::formatRuns(runs);
    const csv::ReadResult again = csv::parseRuns(written);
    FUZZ_CHECK(again.error.isEmpty());
    return 0;
}
