// Program entry: module initialisation has run by now; start the core.
#include "app/Core.h"
#include "platform/heap_pages.h"

namespace {
// Before the other modules' initialisers where the linker allows: the
// driver, the scripts and the scene all allocate from this region.
[[maybe_unused]] const bool HeapOnHugePages = sys::GrowHeapOnHugePages(size_t(64) << 20);
}  // namespace

int main(int argc, char** argv)
{
    return CoreMain(argc, argv);
}
