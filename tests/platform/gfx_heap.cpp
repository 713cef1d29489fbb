// The record heap: aligned slots by size class, freed slots reused, blocks
// on huge-page boundaries, big requests passed on, safe across threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/gfx_heap.h"
#include "support/HugePages.h"

using gfx::TRecordHeap;
using yorv_test::AdvisedHuge;

namespace {

// Exercises the record heap through Allocate and Free, where the caller hands back the byte count
// along with the pointer. The tests look at addresses, at bytes written into the slots, at the
// number of blocks and at which pages carry huge-page advice. Most heaps here are built with a
// block size of one huge page, so a new block is reached quickly.
bool Aligned(const void* p, size_t to)
{
    return reinterpret_cast<uintptr_t>(p) % to == 0;
}

TEST(RecordHeap, SlotsAreAlignedAndDoNotOverlap)
{
    TRecordHeap heap(TRecordHeap::HugePage);
    struct TCase {
        size_t Bytes;
    };
    // The sizes sit on and around multiples of 16, and a request for zero bytes must still give a
    // usable address.
    const TCase cases[] = {{0}, {1}, {15}, {16}, {17}, {100}, {1000}, {4095}, {4096}};
    std::vector<std::pair<unsigned char*, size_t>> taken;
    for (const TCase& c : cases) {
        auto* p = static_cast<unsigned char*>(heap.Allocate(c.Bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Aligned(p, TRecordHeap::Align)) << c.Bytes;
        // Each slot is filled with the low byte of its size and read back after all are taken, so
        // an overlap shows as a foreign value: 1000 writes 0xE8, 4095 writes 0xFF.
        std::memset(p, int(c.Bytes & 0xFF), c.Bytes);
        taken.push_back({p, c.Bytes});
    }
    for (const auto& [p, bytes] : taken)
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], (unsigned char)(bytes & 0xFF)) << bytes;
    for (const auto& [p, bytes] : taken) heap.Free(p, bytes);
    EXPECT_EQ(heap.BlockCount(), 1u);
}

TEST(RecordHeap, FreedSlotsServeTheirOwnSizeClass)
{
    TRecordHeap heap(TRecordHeap::HugePage);
    void* a = heap.Allocate(40);
    void* b = heap.Allocate(40);
    heap.Free(a, 40);
    void* other = heap.Allocate(64);
    EXPECT_NE(other, a) << "another size class does not take the slot";
    EXPECT_EQ(heap.Allocate(33), a) << "33 and 40 bytes round to the same class";
    heap.Free(b, 40);
    // The slot was first taken as 40 bytes and goes back as 33; that works because both sizes fall
    // in one class.
    heap.Free(a, 33);
    heap.Free(other, 64);
    heap.Free(nullptr, 8);
}

TEST(RecordHeap, RecordsOfAKilobyteAndMoreStartOnALine)
{
    TRecordHeap heap(TRecordHeap::HugePage);
    // The gap before an aligned record is a slot of its own size.
    void* small = heap.Allocate(16);
    void* big = heap.Allocate(1100);
    EXPECT_TRUE(Aligned(big, TRecordHeap::Line));
    // The request lands right behind the 16-byte slot, in the space skipped when the big record
    // moved up to a line.
    EXPECT_EQ(heap.Allocate(48), static_cast<char*>(small) + 16);
    // Mixed sizes, freed and taken again in random order: every record whose
    // slot is a kilobyte or more is on a line, and none overlaps another.
    uint32_t seed = 12345;
    // The fixed seed makes a failure repeatable, and the shift drops the low bits, which repeat
    // quickly in this kind of generator.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<std::pair<char*, size_t>> live;
    for (int step = 0; step < 6000; ++step) {
        if (!live.empty() && next() % 3 == 0) {
            const size_t i = next() % live.size();
            heap.Free(live[i].first, live[i].second);
            // The last entry fills the hole, which is cheap and harmless since order in the list
            // does not matter.
            live[i] = live.back();
            live.pop_back();
            continue;
        }
        // One draw in four gives 1009 to 4008 bytes, the others 1 to 1100, so sizes fall on both
        // sides of the kilobyte limit.
        const size_t bytes = next() % 4 == 0 ? 1009 + next() % 3000 : 1 + next() % 1100;
        char* p = static_cast<char*>(heap.Allocate(bytes));
        // Rounds up to the slot size, since alignment depends on the slot and not on the request:
        // with an Align of 16, 1009 becomes 1024.
        const size_t slot = (bytes + TRecordHeap::Align - 1) / TRecordHeap::Align * TRecordHeap::Align;
        if (slot >= TRecordHeap::LineFrom) ASSERT_TRUE(Aligned(p, TRecordHeap::Line)) << bytes << " at " << step;
        ASSERT_TRUE(Aligned(p, TRecordHeap::Align));
        live.push_back({p, bytes});
    }
    std::vector<std::pair<char*, size_t>> sorted = live;
    std::sort(sorted.begin(), sorted.end());
    // In address order it is enough to compare neighbours: each record must end at or before the
    // start of the next.
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_LE(sorted[i - 1].first + sorted[i - 1].second, sorted[i].first);
    for (const auto& [p, bytes] : live) heap.Free(p, bytes);
    heap.Free(big, 1100);
}

TEST(RecordHeap, BlocksStartOnHugePagesAndFollowEachOther)
{
    TRecordHeap heap(TRecordHeap::HugePage);
    void* first = heap.Allocate(1024);
    EXPECT_TRUE(Aligned(first, TRecordHeap::HugePage));
    std::set<void*> seen{first};
    // Three blocks' worth of records.
    const size_t n = 3 * TRecordHeap::HugePage / 1024;
    for (size_t i = 1; i < n; ++i) {
        void* p = heap.Allocate(1024);
        ASSERT_TRUE(seen.insert(p).second);
        static_cast<char*>(p)[1023] = 1;
    }
    // Exactly three blocks means that no room was lost between the records.
    EXPECT_EQ(heap.BlockCount(), 3u);
    for (void* p : seen) heap.Free(p, 1024);
}

TEST(RecordHeap, TheFirstHugePageIsAdvisedOnceTheRecordsPassIt)
{
    TRecordHeap heap(4 * TRecordHeap::HugePage);
    char* first = static_cast<char*>(heap.Allocate(1024));
    // The first huge page waits for its advice while the later pages of the block have it from the
    // start.
    EXPECT_FALSE(AdvisedHuge(first));
    EXPECT_TRUE(AdvisedHuge(first + TRecordHeap::HugePage));
    std::vector<void*> records{first};
    while (static_cast<char*>(records.back()) < first + TRecordHeap::HugePage) records.push_back(heap.Allocate(1024));
    EXPECT_TRUE(AdvisedHuge(first));
    EXPECT_EQ(heap.BlockCount(), 1u);
    for (void* p : records) heap.Free(p, 1024);
}

TEST(RecordHeap, AFirstBlockOfOneHugePageIsAdvisedWithTheNext)
{
    TRecordHeap heap(TRecordHeap::HugePage);
    void* first = heap.Allocate(1024);
    EXPECT_FALSE(AdvisedHuge(first));
    // A block of a single page has no later page to grow into, so the opening of the second block
    // is what triggers the advice.
    std::vector<void*> records{first};
    while (heap.BlockCount() < 2) records.push_back(heap.Allocate(1024));
    EXPECT_TRUE(AdvisedHuge(first));
    EXPECT_TRUE(AdvisedHuge(records.back()));
    for (void* p : records) heap.Free(p, 1024);
}

TEST(RecordHeap, BigRequestsGoToTheOrdinaryHeap)
{
    TRecordHeap heap(TRecordHeap::HugePage);
    void* p = heap.Allocate(TRecordHeap::MaxBytes + 1);
    std::memset(p, 0, TRecordHeap::MaxBytes + 1);
    EXPECT_EQ(heap.BlockCount(), 0u);
    heap.Free(p, TRecordHeap::MaxBytes + 1);  // the sanitizer sees it freed
}

TEST(RecordHeap, ThreadsNeverShareASlot)
{
    TRecordHeap heap(TRecordHeap::HugePage);
    constexpr int Threads = 4, Rounds = 2000;
    // Sized before the threads start; each worker appends to its own list, which leaves the heap
    // as the one thing they contend for.
    std::vector<std::vector<void*>> kept(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < Rounds; ++i) {
                void* p = heap.Allocate(48);
                *static_cast<int*>(p) = t;
                // Every third slot goes straight back, so slots are reused while other threads
                // allocate; each worker keeps 1333 of its 2000.
                if (i % 3 == 0)
                    heap.Free(p, 48);
                else
                    kept[size_t(t)].push_back(p);
            }
        });
    for (std::thread& w : workers) w.join();
    std::set<void*> all;
    for (int t = 0; t < Threads; ++t)
        for (void* p : kept[size_t(t)]) {
            // A different number here would mean that another thread was given the same slot and
            // wrote over it.
            EXPECT_EQ(*static_cast<int*>(p), t);
            EXPECT_TRUE(all.insert(p).second);
        }
    for (auto& list : kept)
        for (void* p : list) heap.Free(p, 48);
}

}  // namespace
