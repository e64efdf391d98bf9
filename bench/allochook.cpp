// SPDX-License-Identifier: GPL-3.0-or-later

#include "allochook.h"

#include <atomic>
#include <cstddef>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The hook is built only against glibc without address or thread sanitizers, because those
// sanitizers supply their own malloc.
#define DOLAB_ALLOC_HOOK 1
#endif

namespace {
std::atomic<long long> gCount{0};
// The flag is per thread, so only threads that called countThisThread(true) add to the shared
// total.
thread_local bool tCounted = false;

inline void note() {
    // Relaxed ordering is enough here because only the total is ever read, and nothing else is
    // ordered by it.
    if (tCounted) gCount.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if DOLAB_ALLOC_HOOK
// The C library's own allocator, under the names it exports for programs that wrap it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* ptr, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* ptr);

// Each wrapper counts the call and then forwards it to glibc's own function, so every realloc call
// is counted as one allocation.
void* malloc(std::size_t size) {
    note();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    note();
    return __libc_calloc(count, size);
}
void* realloc(void* ptr, std::size_t size) {
    note();
    return __libc_realloc(ptr, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
// aligned_alloc is forwarded to the same memalign as memalign itself.
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    note();
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
// free is not counted, so count() gives the number of allocations made, not the number still live.
void free(void* ptr) { __libc_free(ptr); }
}
#endif

namespace dolab::bench::allocs {

bool available() {
#if DOLAB_ALLOC_HOOK
    return true;
#else
    return false;
#endif
}

void countThisThread(bool on) { tCounted = on; }

long long count() { return gCount.load(std::memory_order_relaxed); }

}  // namespace dolab::bench::allocs
