// Lua's small blocks: what a block held survives each resize into or out of
// the free lists, live blocks never share a byte, a freed block is taken
// again, and a Lua state on them keeps its count of bytes in use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "core/LuaBlocks.h"
#include "core/LuaMachine.h"

namespace {

// One slot of the test. A null P with Size 0 is an empty slot, which Resize takes as a request for
// a new block.
struct TLive {
    unsigned char* P = nullptr;
    size_t Size = 0;
    unsigned char Mark = 0;
};

// Byte i holds Mark + i modulo 256, so with Mark 250 byte 10 holds 4. Holds checks the same
// pattern.
void Fill(const TLive& b)
{
    for (size_t i = 0; i < b.Size; ++i) b.P[i] = static_cast<unsigned char>(b.Mark + i);
}

// Takes n apart from b.Size because a resize promises only the bytes that fit both the old and the
// new size.
bool Holds(const TLive& b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (b.P[i] != static_cast<unsigned char>(b.Mark + i)) return false;
    return true;
}

TEST(LuaBlocks, ResizesKeepTheBytesAndLiveBlocksDoNotOverlap)
{
    TLuaBlocks blocks;
    std::mt19937 rng(7);
    std::vector<TLive> live(300);
    // Sizes about the largest small block, where a resize crosses over.
    std::uniform_int_distribution<size_t> size(0, TLuaBlocks::Largest * 2);
    for (int step = 0; step < 40000; ++step) {
        TLive& b = live[rng() % live.size()];
        const size_t to = size(rng);
        void* p = blocks.Resize(b.P, b.Size, to);
        // Size 0 frees the block and gives null. The slot is emptied, so its next turn asks for a
        // new block instead of resizing a freed one.
        if (to == 0) {
            ASSERT_EQ(p, nullptr);
            b = TLive{};
            continue;
        }
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << "Lua keeps doubles in its blocks";
        TLive moved{static_cast<unsigned char*>(p), to, b.Mark};
        // Checked against the old mark, before the block is filled again. Going from 100 bytes to
        // 40, the first 40 must be intact.
        ASSERT_TRUE(Holds(moved, std::min(b.Size, to))) << "step " << step;
        // A new mark at each step makes neighbours likely to differ, so a write through the wrong
        // block shows up.
        moved.Mark = static_cast<unsigned char>(step);
        Fill(moved);
        b = moved;
        if (step % 1000 == 0) {
            // The map sorts the blocks by address, so it is enough that each starts at or after
            // the end of the one before.
            std::map<uintptr_t, size_t> spans;
            for (const TLive& l : live) {
                if (!l.P) continue;
                ASSERT_TRUE(Holds(l, l.Size)) << "a block was written through another, step " << step;
                spans[reinterpret_cast<uintptr_t>(l.P)] = l.Size;
            }
            uintptr_t end = 0;
            for (const auto& [at, n] : spans) {
                ASSERT_GE(at, end);
                end = at + n;
            }
        }
    }
    for (TLive& b : live) blocks.Resize(b.P, b.Size, 0);
}

TEST(LuaBlocks, AFreedBlockIsTakenAgainForItsSizeClass)
{
    TLuaBlocks blocks;
    void* a = blocks.Take(40);
    void* b = blocks.Take(40);
    ASSERT_NE(a, b);
    // Gives a back as the last freed block of its class, so the next request for that class must
    // return it.
    blocks.Give(a, 40);
    EXPECT_EQ(blocks.Take(33), a) << "33 and 40 bytes are one class";
    void* other = blocks.Take(64);
    EXPECT_NE(other, a);
    EXPECT_NE(other, b);
    blocks.Give(b, 40);
    blocks.Give(a, 40);
    blocks.Give(other, 64);
}

TEST(LuaBlocks, AStateOnThemCountsItsBytesAsBefore)
{
    TLuaMachine machine;
    machine.Init();
    machine.SetErrorEcho(false);
    lua_State* L = machine.State();
    // A full collection first, so the counts compared below start from a settled heap.
    lua_gc(L, LUA_GCCOLLECT, 0);
    const size_t before = machine.MemoryInUse();
    // Lua gives its count as whole kilobytes and a remainder: 3 and 100 mean 3172 bytes. The
    // host's own count must match to the byte.
    EXPECT_EQ(static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0)),
              before);
    machine.RunCommand("big = {} for i = 1, 20000 do big[i] = { 'x' .. i, i, { i } } end "
                       "s = '' for i = 1, 300 do s = s .. 'ab' end");
    const size_t full = machine.MemoryInUse();
    EXPECT_GT(full, before + 20000 * 64);
    // Reads every entry back. A block lost or overwritten while the tables grew would leave check
    // below 20000.
    machine.RunCommand("check = 0 for i = 1, 20000 do local t = big[i] "
                       "if t[1] == 'x' .. i and t[2] == i and t[3][1] == i then check = check + 1 end end");
    lua_getglobal(L, "check");
    EXPECT_EQ(lua_tonumber(L, -1), 20000);
    lua_pop(L, 1);
    machine.RunCommand("big = nil s = nil check = nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0)),
              machine.MemoryInUse());
    // Freed blocks must leave the count even where the free lists hold them for reuse.
    EXPECT_LT(machine.MemoryInUse(), full / 4);
}

}  // namespace
