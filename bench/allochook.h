// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Counts heap allocations (malloc, calloc, realloc, aligned forms; operator new and Qt's
// containers go through them) made by the threads that asked to be counted. Only where the C
// library lets a program provide its own malloc; elsewhere `available()` is false and nothing is
// counted.
namespace dolab::bench::allocs {

bool available();
/// Starts or stops counting the calling thread's allocations.
void countThisThread(bool on);
/// Allocations counted so far, over every counted thread.
long long count();

}  // namespace dolab::bench::allocs
