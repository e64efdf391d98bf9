// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace dolab {

/// Sets how the C library's allocator keeps memory that was freed. Called first thing in
/// main(), before any thread exists.
///
/// By default glibc raises its thresholds each time a large block is freed, and gives each thread
/// an arena of its own whose free top it keeps: after an hour's run is saved, deleted or archived,
/// tens of MiB stayed resident for the rest of the session. Fixed thresholds and one arena give
/// such memory back, while blocks up to 4 MiB (a curve fit's buffers, a pane's image) are still
/// reused from the heap without fresh page faults. Elsewhere it does nothing.
void tuneAllocator();

}  // namespace dolab
