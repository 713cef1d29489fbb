#include "platform/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YORV_OWN_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define YORV_OWN_HEAP 1
#endif

namespace sys {

bool GrowHeapOnHugePages(size_t bytes)
{
#ifdef YORV_OWN_HEAP
    (void)bytes;
    return false;
#else
    // The C library's padding of every growth when nobody sets it.
    constexpr int DefaultTopPad = 128 * 1024;
    constexpr size_t Page = 4096;
    if (bytes == 0 || bytes > size_t(1) << 29) return false;
    // A free top is given back only past the threshold, so the region stays.
    if (!mallopt(M_TRIM_THRESHOLD, int(2 * bytes))) return false;
    mallopt(M_TOP_PAD, int(bytes));
    auto* const before = static_cast<char*>(sbrk(0));
    // Small blocks until the top must grow: below the mmap threshold, so they
    // come from the top.
    void* probes[64];
    int taken = 0;
    while (taken < 64) {
        probes[taken++] = std::malloc(64 << 10);
        if (static_cast<char*>(sbrk(0)) != before) break;
    }
    while (taken > 0) std::free(probes[--taken]);
    mallopt(M_TOP_PAD, DefaultTopPad);
    auto* const after = static_cast<char*>(sbrk(0));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + Page - 1) / Page * Page;
    const uintptr_t to = reinterpret_cast<uintptr_t>(after) / Page * Page;
    // The growth must lie above where the top was (another heap, or a
    // non-contiguous one, leaves the break where it was).
    if (before == reinterpret_cast<char*>(-1) || to < from + bytes) return false;
    return madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
#endif
}

}  // namespace sys
