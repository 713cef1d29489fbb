#include "platform/gfx_heap.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YORV_RECORDS_ON_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define YORV_RECORDS_ON_HEAP 1
#endif

namespace gfx {

TRecordHeap::TRecordHeap(size_t blockBytes)
    : BlockBytes_((blockBytes + HugePage - 1) / HugePage * HugePage)
{
}

TRecordHeap::~TRecordHeap()
{
    for (void* block : Blocks_) munmap(block, BlockBytes_);
}

size_t TRecordHeap::BlockCount() const
{
    std::lock_guard<std::mutex> hold(Lock_);
    return Blocks_.size();
}

bool TRecordHeap::NewBlock()
{
    // Over-asked by one huge page so the block can start on a boundary of one:
    // only whole aligned 2 MB ranges can be backed by huge pages.
    const size_t asked = BlockBytes_ + HugePage;
    void* raw = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
    if (aligned > start) munmap(raw, aligned - start);
    const size_t tail = start + asked - (aligned + BlockBytes_);
    if (tail) munmap(reinterpret_cast<void*>(aligned + BlockBytes_), tail);
    char* block = reinterpret_cast<char*>(aligned);
    try {
        Blocks_.push_back(block);
    } catch (...) {
        munmap(block, BlockBytes_);
        return false;
    }
    // Only advice: without huge pages the block still works on small ones.
    if (Deferred_) AdviseDeferred();
    const size_t deferred = Blocks_.size() == 1 ? HugePage : 0;
    if (BlockBytes_ > deferred) madvise(block + deferred, BlockBytes_ - deferred, MADV_HUGEPAGE);
    if (deferred) Deferred_ = block;
    Next_ = block;
    End_ = Next_ + BlockBytes_;
    return true;
}

void TRecordHeap::AdviseDeferred()
{
    madvise(Deferred_, HugePage, MADV_HUGEPAGE);
    Deferred_ = nullptr;
}

void* TRecordHeap::Allocate(size_t bytes)
{
    if (bytes > MaxBytes) return ::operator new(bytes);
    const size_t slot = bytes ? (bytes + Align - 1) / Align : 1;
    const size_t size = slot * Align;
    {
        std::lock_guard<std::mutex> hold(Lock_);
        if (void* p = FreeSlots_[slot]) {
            FreeSlots_[slot] = *static_cast<void**>(p);
            return p;
        }
        if (size >= LineFrom) AlignNextToLine();
        if (size_t(End_ - Next_) >= size || NewBlock()) {
            void* p = Next_;
            Next_ += size;
            if (Deferred_ && size_t(Next_ - Deferred_) > HugePage) AdviseDeferred();
            return p;
        }
    }
    // No address space left for a block: the slot's size from the ordinary
    // heap, which Free may keep as one of its own slots.
    return ::operator new(size, std::align_val_t(size >= LineFrom ? Line : Align));
}

void TRecordHeap::AlignNextToLine()
{
    // A block starts on a huge page, so the gap always lies within it; it
    // becomes a freed slot of its own size.
    const size_t gap = (Line - reinterpret_cast<uintptr_t>(Next_) % Line) % Line;
    if (!gap || size_t(End_ - Next_) < gap) return;
    void*& list = FreeSlots_[gap / Align];
    *reinterpret_cast<void**>(Next_) = list;
    list = Next_;
    Next_ += gap;
}

void TRecordHeap::Free(void* p, size_t bytes)
{
    if (!p) return;
    if (bytes > MaxBytes) {
        ::operator delete(p);
        return;
    }
    const size_t slot = bytes ? (bytes + Align - 1) / Align : 1;
    std::lock_guard<std::mutex> hold(Lock_);
    *static_cast<void**>(p) = FreeSlots_[slot];
    FreeSlots_[slot] = p;
}

#ifdef YORV_RECORDS_ON_HEAP

void* AllocateRecord(size_t bytes)
{
    return ::operator new(bytes);
}

void FreeRecord(void* p, size_t bytes)
{
    (void)bytes;
    ::operator delete(p);
}

#else

namespace {
// Never destroyed: records may be freed by other static destructors.
TRecordHeap& ProcessHeap()
{
    static TRecordHeap* heap = new TRecordHeap();
    return *heap;
}
}  // namespace

void* AllocateRecord(size_t bytes)
{
    return ProcessHeap().Allocate(bytes);
}

void FreeRecord(void* p, size_t bytes)
{
    ProcessHeap().Free(p, bytes);
}

#endif

}  // namespace gfx
