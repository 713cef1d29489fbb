#pragma once
// The heap of the records every frame walks: render units, render objects,
// their materials, stages, state lists and buffer chunks.
//
// With thousands of units each frame touches every record's page several
// times; on ordinary 4 KB pages most of those touches first wait on an
// address translation. Records therefore come from blocks of address space
// asked for in 2 MB pages, carved into size classes of 16 bytes, each class
// with a list of freed slots. Bigger requests go to the ordinary heap.
//
// The first huge page of the first block is advised only once the records
// pass it: a huge page is zeroed whole on its first touch (2 MB, 0.5-2 ms at
// start-up), and a small game never fills it.
//
// Under the address sanitizer the classes take the ordinary heap instead, so
// a record used after it is freed is still caught; TRecordHeap itself is
// tested on its own.
#include <cstddef>
#include <mutex>
#include <vector>

namespace gfx {

class TRecordHeap {
public:
    static constexpr size_t Align = 16;
    static constexpr size_t MaxBytes = 4096;  // larger requests: the ordinary heap
    static constexpr size_t HugePage = size_t(2) << 20;
    // Records whose slot is this size or more (render units) start on a cache line:
    // a walk reading a unit's first lines then reads no line it only
    // partly needs. Their freed slots are all such, so they stay aligned.
    static constexpr size_t Line = 64, LineFrom = 1024;

    explicit TRecordHeap(size_t blockBytes = size_t(32) << 20);
    ~TRecordHeap();
    TRecordHeap(const TRecordHeap&) = delete;
    TRecordHeap& operator=(const TRecordHeap&) = delete;

    // 16-byte aligned; never nullptr (the ordinary heap's failure otherwise).
    void* Allocate(size_t bytes);
    // bytes is what Allocate was asked for; nullptr is ignored.
    void Free(void* p, size_t bytes);
    // Blocks of address space taken so far.
    size_t BlockCount() const;

private:
    bool NewBlock();
    void AlignNextToLine();
    void AdviseDeferred();

    const size_t BlockBytes_;
    mutable std::mutex Lock_;
    std::vector<void*> Blocks_;
    char* Next_ = nullptr;
    char* End_ = nullptr;
    char* Deferred_ = nullptr;  // the first block's first huge page, not yet advised
    void* FreeSlots_[MaxBytes / Align + 1] = {};
};

// The process's record heap (the ordinary heap under the sanitizer).
void* AllocateRecord(size_t bytes);
void FreeRecord(void* p, size_t bytes);

// For records made through allocate_shared (the control block and the
// object together).
template <class T>
struct TRecordAllocator {
    using value_type = T;
    TRecordAllocator() = default;
    template <class U>
    TRecordAllocator(const TRecordAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(AllocateRecord(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { FreeRecord(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TRecordAllocator<U>&) const
    {
        return true;
    }
};

}  // namespace gfx

// Gives a class (and the classes derived from it) its objects from the
// record heap.
#define YORV_RECORD_HEAP                                                                      \
public:                                                                                       \
    static void* operator new(size_t bytes) { return gfx::AllocateRecord(bytes); }            \
    static void operator delete(void* p, size_t bytes) { gfx::FreeRecord(p, bytes); }
