#pragma once
// Lua's small blocks (strings, tables, their slots, closures): most of what a
// save or load allocates is a few dozen bytes, made and freed by the ten
// thousand, and the C library's allocator spent more on sorting its bins than
// Lua on the work. Blocks up to Largest bytes come from free lists of
// sixteen-byte steps carved from larger chunks; the chunks go with the
// machine. Not thread-safe: one Lua state uses it.
#include <cstddef>
#include <vector>

class TLuaBlocks {
public:
    static constexpr size_t Largest = 256;

    TLuaBlocks() = default;
    ~TLuaBlocks();
    TLuaBlocks(const TLuaBlocks&) = delete;
    TLuaBlocks& operator=(const TLuaBlocks&) = delete;

    // A block of at least size bytes (1..Largest), 16-byte aligned;
    // nullptr when no chunk can be had.
    void* Take(size_t size);
    // A block taken for size bytes (or any block of at least that many).
    void Give(void* block, size_t size);
    // Lua's allocation: block of oldSize bytes becomes one of newSize (0:
    // freed), as realloc; a failed shrink keeps the block.
    void* Resize(void* block, size_t oldSize, size_t newSize);

private:
    static constexpr size_t Step = 16;
    static constexpr size_t ChunkBytes = size_t(64) << 10;
    static size_t ClassOf(size_t size) { return (size - 1) / Step; }
    static bool Small(size_t size) { return size != 0 && size <= Largest; }

    struct TFree {
        TFree* Next;
    };
    TFree* Free_[Largest / Step] = {};
    char* Next_ = nullptr;
    char* End_ = nullptr;
    std::vector<void*> Chunks_;
};
