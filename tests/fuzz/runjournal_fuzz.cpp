// SPDX-License-Identifier: GPL-3.0-or-later

// The run journal's bytes through its replay: whatever a crash, a full disk or a stranger left in
// the file, reading it stops at the first damaged chunk and yields runs that hang together.
#include "fuzzsupport.h"
#include "store/runjournal.h"

using namespace dolab;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    journal::Content content;
    journal::replay(data, std::int64_t(size), &content);
    FUZZ_CHECK(content.validBytes >= 0 && content.validBytes <= std::int64_t(size));
    FUZZ_CHECK(content.torn == (content.validBytes < std::int64_t(size)));
    FUZZ_CHECK(content.runs.size() == content.ids.size());
    for (const auto& run : content.runs) FUZZ_CHECK(run != nullptr);
    return 0;
}
