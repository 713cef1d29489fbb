// The handle table: live objects found by their ids, freed and renewed ids
// and ids never handed out found as nothing, over long random runs against
// a plain map, through growth of the table, look-ups from another thread
// while objects come and go, and threads making and freeing at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "core/eClasses.h"
#include "support/TestSupport.h"

namespace {

class HandleTable : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto& [id, obj] : Live) obj->Free();
        Live.clear();
    }
    TEngineObject* Make()
    {
        auto* obj = new TEngineObject();
        Live[obj->Handle()] = obj;
        Highest = std::max(Highest, obj->Handle());
        return obj;
    }
    void Free(uint32_t id)
    {
        Live.at(id)->Free();
        Live.erase(id);
        Gone.push_back(id);
    }
    void Renew(uint32_t id)
    {
        TEngineObject* obj = Live.at(id);
        obj->RenewHandle();
        Live.erase(id);
        Gone.push_back(id);
        Live[obj->Handle()] = obj;
        Highest = std::max(Highest, obj->Handle());
    }
    // Every live id, every former id and a sample of ids never handed out.
    void ExpectSameAsTheMap(std::mt19937& random, const char* when)
    {
        SCOPED_TRACE(when);
        for (auto& [id, obj] : Live) ASSERT_EQ(FindObjectByHandle(id), obj) << id;
        for (uint32_t id : Gone) ASSERT_EQ(FindObjectByHandle(id), nullptr) << id;
        for (int i = 0; i < 200; ++i) {
            const uint32_t id = Highest + 1 + random() % 1000000;
            ASSERT_EQ(FindObjectByHandle(id), nullptr) << id;
        }
        EXPECT_EQ(FindObjectByHandle(0), nullptr);
    }
    // A live id at random: from the map's greatest id down to the first
    // live one at or below a random id.
    uint32_t AnyLive(std::mt19937& random)
    {
        const uint32_t lo = Live.begin()->first;
        const uint32_t pick = lo + uint32_t(random() % (Live.rbegin()->first - lo + 1));
        auto it = Live.upper_bound(pick);
        return std::prev(it)->first;
    }

    std::map<uint32_t, TEngineObject*> Live;
    std::vector<uint32_t> Gone;
    uint32_t Highest = 0;
};

TEST_F(HandleTable, StaleRenewedAndForeignHandlesFindNothing)
{
    TEngineObject* a = Make();
    const uint32_t first = a->Handle();
    EXPECT_EQ(FindObjectByHandle(first), a);
    Renew(first);
    EXPECT_EQ(FindObjectByHandle(first), nullptr) << "the former life's handle";
    EXPECT_EQ(FindObjectByHandle(a->Handle()), a);
    EXPECT_GT(a->Handle(), first);
    const uint32_t second = a->Handle();
    Free(second);
    EXPECT_EQ(FindObjectByHandle(second), nullptr) << "freed";
    TEngineObject* b = Make();
    EXPECT_GT(b->Handle(), second) << "never reused";
    EXPECT_EQ(FindObjectByHandle(b->Handle() + 1), nullptr) << "not handed out yet";
    EXPECT_EQ(FindObjectByHandle(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(FindObjectByHandle(0), nullptr);
}

TEST_F(HandleTable, ARandomRunAnswersAsAMap)
{
    std::mt19937 random(77);
    const size_t before = LiveObjectCount();
    for (int step = 0; step < 60000; ++step) {
        const unsigned r = random() % 10;
        if (Live.empty() || r < 5)
            Make();
        else if (r < 8)
            Free(AnyLive(random));
        else
            Renew(AnyLive(random));
        if (step % 5000 == 0) ExpectSameAsTheMap(random, "during the run");
    }
    ExpectSameAsTheMap(random, "at the end");
    EXPECT_EQ(LiveObjectCount(), before + Live.size());
}

TEST_F(HandleTable, GrowingPastItsRoomKeepsEveryAnswer)
{
    std::mt19937 random(78);
    // Runs of neighbours and long-lived ones among them, then far more
    // than the table's first room.
    for (int i = 0; i < 200000; ++i) {
        Make();
        if (i % 3 == 0) Free(AnyLive(random));
    }
    ExpectSameAsTheMap(random, "grown");
    while (Live.size() > 10) Free(AnyLive(random));
    ExpectSameAsTheMap(random, "emptied again");
}

TEST_F(HandleTable, LookUpsFromAnotherThreadSeeEveryChangeWhole)
{
    std::vector<TEngineObject*> kept;
    for (int i = 0; i < 100; ++i) kept.push_back(Make());
    std::vector<uint32_t> freed;
    for (int i = 0; i < 100; ++i) {
        TEngineObject* o = Make();
        freed.push_back(o->Handle());
        Free(o->Handle());
    }
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            for (TEngineObject* o : kept)
                if (FindObjectByHandle(o->Handle()) != o) ++wrong;
            for (uint32_t id : freed)
                if (FindObjectByHandle(id) != nullptr) ++wrong;
        }
    });
    std::mt19937 random(79);
    // Enough to grow the table several times under the reader.
    std::vector<TEngineObject*> churn;
    for (int i = 0; i < 300000; ++i) {
        churn.push_back(new TEngineObject());
        if (i % 2 == 1) {
            const size_t k = random() % churn.size();
            churn[k]->Free();
            churn[k] = churn.back();
            churn.pop_back();
        }
    }
    done = true;
    reader.join();
    for (TEngineObject* o : churn) o->Free();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(HandleTable, ThreadsMakingAndFreeingAtOnceGetEveryIdOnce)
{
    // The writers contend for the table's lock; look-ups from a fifth
    // thread take it whenever a write came between.
    const size_t before = LiveObjectCount();
    std::vector<TEngineObject*> kept;
    for (int i = 0; i < 50; ++i) kept.push_back(Make());
    constexpr int Threads = 4, PerThread = 40000;
    std::vector<std::vector<uint32_t>> made(Threads), freed(Threads);
    std::vector<std::vector<TEngineObject*>> left(Threads);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load())
            for (TEngineObject* o : kept)
                if (FindObjectByHandle(o->Handle()) != o) ++wrong;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&, t] {
            std::mt19937 random(100 + t);
            std::vector<TEngineObject*>& mine = left[t];
            for (int i = 0; i < PerThread; ++i) {
                mine.push_back(new TEngineObject());
                made[t].push_back(mine.back()->Handle());
                if (random() % 2) {
                    const size_t k = random() % mine.size();
                    freed[t].push_back(mine[k]->Handle());
                    mine[k]->Free();
                    mine[k] = mine.back();
                    mine.pop_back();
                }
            }
        });
    for (std::thread& w : writers) w.join();
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);

    // Every id handed out once, the ids one unbroken run, each thread's in
    // rising order.
    std::vector<uint32_t> all;
    for (const auto& m : made) {
        EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));
        all.insert(all.end(), m.begin(), m.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), size_t(Threads * PerThread));
    EXPECT_EQ(all.back() - all.front() + 1, all.size());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    size_t live = 0;
    for (int t = 0; t < Threads; ++t) {
        for (uint32_t id : freed[t]) EXPECT_EQ(FindObjectByHandle(id), nullptr) << id;
        for (TEngineObject* o : left[t]) EXPECT_EQ(FindObjectByHandle(o->Handle()), o);
        live += left[t].size();
    }
    EXPECT_EQ(LiveObjectCount(), before + kept.size() + live);
    for (auto& mine : left)
        for (TEngineObject* o : mine) o->Free();
    // The next id follows the last one handed out.
    TEngineObject* next = Make();
    EXPECT_EQ(next->Handle(), all.back() + 1);
}

TEST_F(HandleTable, IdsFollowOneAnotherAsObjectsAreMadeFreedAndRenewed)
{
    // The ids an object gets: one counter, whatever the table does between.
    std::mt19937 random(80);
    uint32_t last = Make()->Handle();
    for (int step = 0; step < 300000; ++step) {
        const unsigned r = random() % 10;
        if (r < 6) {
            ASSERT_EQ(Make()->Handle(), last + 1);
            ++last;
        } else if (r < 9 && Live.size() > 1) {
            Free(AnyLive(random));
        } else {
            const uint32_t id = AnyLive(random);
            Renew(id);
            ASSERT_EQ(Live.rbegin()->first, last + 1);
            ++last;
        }
    }
    ExpectSameAsTheMap(random, "after the run");
}

}  // namespace
