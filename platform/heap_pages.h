#pragma once
// The ordinary heap on huge pages.
//
// Start-up fills the C library's heap with some 20-40 MB (the driver's shader
// compiler, the scripts, the scene), and on 4 KB pages each fresh page is a
// fault of its own: half the demo's start-up faults. The heap's top is
// therefore grown once, before main, by a region advised for 2 MB pages, and
// kept: a later growth would be a mapping of its own, on small pages.
//
// Under the address sanitizer (its own heap) nothing is done.
#include <cstddef>

namespace sys {

// Grows the heap's free top by at least `bytes` in one step and advises it
// for huge pages; the top is given back to the system only past twice that.
// False where nothing could be advised (another heap, no contiguous growth).
bool GrowHeapOnHugePages(size_t bytes);

}  // namespace sys
