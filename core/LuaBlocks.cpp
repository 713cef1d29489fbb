#include "core/LuaBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TLuaBlocks::~TLuaBlocks()
{
    for (void* chunk : Chunks_) std::free(chunk);
}

void* TLuaBlocks::Take(size_t size)
{
    const size_t c = ClassOf(size);
    if (TFree* f = Free_[c]) {
        Free_[c] = f->Next;
        return f;
    }
    const size_t bytes = (c + 1) * Step;
    if (static_cast<size_t>(End_ - Next_) < bytes) {
        // The old chunk's tail goes to the lists that fit it.
        while (static_cast<size_t>(End_ - Next_) >= Step) {
            const size_t tail = std::min(static_cast<size_t>(End_ - Next_), Largest) / Step * Step;
            Give(Next_, tail);
            Next_ += tail;
        }
        // Called from Lua's C code: nothing may throw through it.
        try {
            Chunks_.reserve(Chunks_.size() + 1);
        } catch (...) {
            return nullptr;
        }
        void* chunk = std::malloc(ChunkBytes);
        if (!chunk) return nullptr;
        Chunks_.push_back(chunk);
        Next_ = static_cast<char*>(chunk);
        End_ = Next_ + ChunkBytes;
    }
    void* block = Next_;
    Next_ += bytes;
    return block;
}

void TLuaBlocks::Give(void* block, size_t size)
{
    auto* f = static_cast<TFree*>(block);
    const size_t c = ClassOf(size);
    f->Next = Free_[c];
    Free_[c] = f;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YORV_LUA_BLOCKS_ON_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define YORV_LUA_BLOCKS_ON_HEAP 1
#endif

void* TLuaBlocks::Resize(void* block, size_t oldSize, size_t newSize)
{
#ifdef YORV_LUA_BLOCKS_ON_HEAP
    // Under the sanitizer Lua's blocks stay on the ordinary heap, where a
    // block used after Lua freed it is caught; Take and Give are tested alone.
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    void* p = std::realloc(block, newSize);
    return p ? p : (newSize <= oldSize ? block : nullptr);
#else
    // A block is one of ours exactly when its size is small: Lua always
    // names a block by the size it asked for.
    const bool wasSmall = block && Small(oldSize);
    if (newSize == 0) {
        // Every new table frees its empty array part.
        if (wasSmall)
            Give(block, oldSize);
        else if (block)
            std::free(block);
        return nullptr;
    }
    if (!wasSmall && !Small(newSize)) {
        void* p = std::realloc(block, newSize);
        return p ? p : (newSize <= oldSize ? block : nullptr);
    }
    if (wasSmall && Small(newSize) && ClassOf(oldSize) == ClassOf(newSize)) return block;
    void* p = Small(newSize) ? Take(newSize) : std::malloc(newSize);
    if (!p) return block && newSize <= oldSize ? block : nullptr;
    if (block) {
        std::memcpy(p, block, std::min(oldSize, newSize));
        if (wasSmall)
            Give(block, oldSize);
        else
            std::free(block);
    }
    return p;
#endif
}
