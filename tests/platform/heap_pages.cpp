// The heap's top grown once on huge pages: the region is advised, later
// allocations come from it without growing the heap again, frees keep it,
// later growths are padded as before and a top past twice the region is
// given back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/heap_pages.h"
#include "support/HugePages.h"

using yorv_test::AdvisedHuge;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YORV_TEST_OWN_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define YORV_TEST_OWN_HEAP 1
#endif

#ifndef YORV_TEST_OWN_HEAP
constexpr size_t Region = size_t(16) << 20;
constexpr size_t Block = size_t(100) << 10;  // below the mmap threshold: from the top

char* Break()
{
    return static_cast<char*>(sbrk(0));
}
#endif

TEST(HeapPages, NothingIsGrownForNothing)
{
    EXPECT_FALSE(sys::GrowHeapOnHugePages(0));
}

TEST(HeapPages, TheGrownTopIsAdvisedKeptAndServesWhatFollows)
{
#ifdef YORV_TEST_OWN_HEAP
    GTEST_SKIP() << "the sanitizer's heap has no break to grow";
#else
    char* const before = Break();
    ASSERT_TRUE(sys::GrowHeapOnHugePages(Region));
    char* const grown = Break();
    ASSERT_GE(size_t(grown - before), Region);
    EXPECT_TRUE(AdvisedHuge(grown - 1));
    EXPECT_TRUE(AdvisedHuge(grown - Region + 4096));

    // Three quarters of the region taken and given back: no growth, no trim.
    std::vector<void*> blocks;
    for (size_t taken = 0; taken < Region / 4 * 3; taken += Block) {
        blocks.push_back(std::malloc(Block));
        ASSERT_NE(blocks.back(), nullptr);
        // The first may start in the old top below the region.
        if (static_cast<char*>(blocks.back()) >= before) EXPECT_TRUE(AdvisedHuge(blocks.back())) << blocks.size();
    }
    EXPECT_EQ(Break(), grown);
    for (void* p : blocks) std::free(p);
    blocks.clear();
    EXPECT_EQ(Break(), grown) << "a top below twice the region is kept";
    EXPECT_TRUE(AdvisedHuge(grown - 1));

    // Past the region the heap grows by the usual padding, not by the region.
    char* last = grown;
    size_t steps = 0;
    while (Break() == grown && blocks.size() < 1000) blocks.push_back(std::malloc(Block));
    ASSERT_GT(Break(), grown);
    for (size_t i = 0; i < 40; ++i) {
        blocks.push_back(std::malloc(Block));
        if (Break() != last) {
            EXPECT_LT(size_t(Break() - last), size_t(1) << 20) << "growth " << steps;
            last = Break();
            ++steps;
        }
    }
    EXPECT_GT(steps, 0u);

    // A free top of over twice the region goes back to the system.
    while (size_t(Break() - grown) < 2 * Region) blocks.push_back(std::malloc(Block));
    char* const peak = Break();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    EXPECT_LT(Break(), peak - Region);
#endif
}

}  // namespace
