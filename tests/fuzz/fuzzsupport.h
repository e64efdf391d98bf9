// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <cstdlib>

#include "util/log.h"

// Every target drops console lines: malformed input logs a line per input, and printing or
// keeping millions of them would drown the fuzzer's own output or run out of memory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static dolab::LogCapture discard{dolab::LogCapture::Discard{}};
    return 0;
}

// A broken property is a finding like a crash: the fuzzer stops and keeps the input.
#define FUZZ_CHECK(condition)           \
    do {                                \
        if (!(condition)) std::abort(); \
    } while (false)
