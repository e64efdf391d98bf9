// SPDX-License-Identifier: GPL-3.0-or-later

#include "allocator.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace dolab {

void tuneAllocator() {
#ifdef __GLIBC__
    constexpr int kLargeBlock = 4 * 1024 * 1024;
    // Blocks from 4 MiB up are mapped on their own and unmapped when freed; a free top of the
    // heap beyond 4 MiB goes back at once. Setting either one stops glibc moving both.
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    mallopt(M_TRIM_THRESHOLD, kLargeBlock);
    // The writer and worker threads allocate little: one arena for all of them keeps what they
    // free where a trim reaches it.
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace dolab
