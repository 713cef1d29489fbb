// Object pools, the swap list, the tick registry and the ship-model preloader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "render/BRUTestKit.h"
#include "render/RE_Counters.h"
#include "render/RE_ObjManager.h"
#include "render/RE_RenderObject.h"
#include "support/TestSupport.h"

using namespace brutest;

namespace {

// Fills every slot with its own number and records what the pool tells it.
class TOwner : public TEngineObject,
               public IManagedObjectInitiator,
               public IManagedObjectDeInitiator,
               public IManagedObjectActioner {
public:
    const char* ClassName() const override { return "TOwner"; }
    bool InitObject(ManagedObjectClass* slot) override
    {
        // Counted first, so the first slot filled holds 1. SetData2 copies the bytes: a slot keeps
        // its own number while Made goes on rising.
        ++Made;
        slot->SetData2(&Made, sizeof Made);
        return true;
    }
    bool DeInitObject(ManagedObjectClass* slot) override
    {
        ++Emptied;
        // Must run on a filled slot, since DeleteStructData is fatal when there is no data.
        slot->DeleteStructData();
        return true;
    }
    void OnGetObj(ManagedObjectClass* slot) override { Taken.push_back(slot); }
    void OnFreeObj(ManagedObjectClass* slot) override { Given.push_back(slot); }
    int Made = 0;
    int Emptied = 0;
    std::vector<ManagedObjectClass*> Taken, Given;
};

// Every slot's position names it in the position array, the array is a
// permutation, and the taken range is exactly the taken set.
void ExpectInvariant(const ObjManagerClass* pool, const std::set<ManagedObjectClass*>& taken)
{
    // Two mappings have to agree: Positions() gives the slot at a position, and slot->Position
    // gives the way back. Positions below GetCount() are taken and the rest are free. With
    // positions {2, 0, 1} and a count of 1, slot 2 is taken and slots 0 and 1 are free.
    const int32_t limit = pool->GetLimit();
    const std::vector<int32_t>& pos = pool->Positions();
    ASSERT_EQ(static_cast<int32_t>(pos.size()), limit);
    std::vector<int32_t> sorted(pos);
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < limit; ++i) ASSERT_EQ(sorted[static_cast<size_t>(i)], i) << "not a permutation";
    for (int32_t s = 0; s < limit; ++s) {
        ManagedObjectClass* slot = pool->SlotAt(s);
        ASSERT_GE(slot->Position, 0);
        ASSERT_EQ(pos[static_cast<size_t>(slot->Position)], s) << "slot " << s;
        ASSERT_EQ(slot->Position < pool->GetCount(), taken.count(slot) == 1) << "slot " << s;
    }
    ASSERT_EQ(pool->GetCount(), static_cast<int32_t>(taken.size()));
    // The count stays strictly below the limit, so a take that would use the last free slot has to
    // grow the pool.
    ASSERT_LT(pool->GetCount(), limit) << "a free slot is always left";
}

// Each test makes its own pool through Make(), with Owner as initiator and, unless told otherwise,
// as de-initiator and actioner too.
class Pool : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The pool goes before its owner, because freeing an initiator while its pool lives is
        // fatal. A test that frees the pool itself must set P to null.
        if (P) P->Free();
        Owner->Free();
    }
    void Make(int32_t limit, int32_t step, bool withAll = true)
    {
        P = ObjManagerClass::Create(limit, step, "test", Owner, withAll ? Owner : nullptr,
                                    withAll ? Owner : nullptr);
    }
    TOwner* Owner = new TOwner();
    ObjManagerClass* P = nullptr;
};

TEST_F(Pool, RandomTakeAndFreeKeepThePermutation)
{
    // A small limit and step make the pool grow many times during the run.
    Make(3, 2);
    // A fixed seed repeats the same sequence, so a failing step number can be reproduced.
    std::mt19937 rng(12345);
    std::vector<ManagedObjectClass*> takenList;
    std::set<ManagedObjectClass*> taken;
    for (int step = 0; step < 4000; ++step) {
        // Slightly more takes than frees: over 4000 steps the surplus is about 0.10 x 4000 = 400
        // slots, which forces growth while frees still shuffle the positions. With nothing taken,
        // a take is the only possible step.
        const bool take = takenList.empty() || rng() % 100 < 55;
        if (take) {
            ManagedObjectClass* slot = nullptr;
            P->GetObj(slot);
            ASSERT_EQ(taken.count(slot), 0u) << "handed out twice at step " << step;
            taken.insert(slot);
            takenList.push_back(slot);
        } else {
            const size_t k = rng() % takenList.size();
            ManagedObjectClass* slot = takenList[k];
            takenList.erase(takenList.begin() + static_cast<std::ptrdiff_t>(k));
            taken.erase(slot);
            slot->FreeObj();
        }
        ExpectInvariant(P, taken);
        // An ASSERT inside the helper only leaves the helper, so the loop has to stop itself.
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
    // Growing fills the new slots only, and a slot taken again is not filled again.
    EXPECT_EQ(Owner->Made, P->GetLimit()) << "every slot filled once";
}

TEST_F(Pool, SecondTakeOfALimitTwoPoolGrows)
{
    Make(2, 5);
    ManagedObjectClass *a = nullptr, *b = nullptr;
    P->GetObj(a);
    EXPECT_EQ(P->GetLimit(), 2);
    // This take would bring the count to 2, equal to the limit, so the pool first grows by its
    // step: 2 + 5 = 7.
    P->GetObj(b);
    EXPECT_EQ(P->GetLimit(), 7) << "grown before returning";
    EXPECT_EQ(P->GetCount(), 2);
    // All seven slots are filled although two are taken: filling comes with creation, not with the
    // take.
    EXPECT_EQ(Owner->Made, 7);
    EXPECT_EQ(Owner->Taken, (std::vector<ManagedObjectClass*>{a, b}));
}

TEST_F(Pool, FreedSlotIsHandedOutNext)
{
    Make(8, 4);
    ManagedObjectClass *a = nullptr, *b = nullptr, *c = nullptr, *again = nullptr;
    P->GetObj(a);
    P->GetObj(b);
    P->GetObj(c);
    const int32_t bPos = b->Position, cPos = c->Position;
    // A, B and C are at positions 0, 1 and 2. Freeing A moves C, the last taken, to position 0 and
    // puts A at position 2, now the first free one, so the next take returns A.
    a->FreeObj();
    EXPECT_EQ(Owner->Given, (std::vector<ManagedObjectClass*>{a}));
    P->GetObj(again);
    EXPECT_EQ(again, a);
    EXPECT_EQ(b->Position, bPos) << "B keeps its slot";
    // Makes the next check meaningful: C was elsewhere before the free.
    EXPECT_NE(cPos, 0);
    EXPECT_EQ(c->Position, 0) << "the last taken slot moved into the freed place";
    // A was the first slot filled, so its number is 1; neither the free nor the second take
    // replaced it.
    EXPECT_EQ(*static_cast<int*>(a->GetData()), 1) << "the data block stays with the slot";
}

TEST_F(Pool, IterationInPositionOrder)
{
    Make(8, 4);
    ManagedObjectClass *a = nullptr, *b = nullptr, *c = nullptr, *s = nullptr;
    P->GetObj(a);
    P->GetObj(b);
    P->GetObj(c);
    // Next() frees the iterator and clears the pointer when it runs out, so the loop has to run to
    // the end; nothing here frees it otherwise.
    ObjManagerIteratorClass* it = nullptr;
    P->CreateIterator(it);
    std::vector<ManagedObjectClass*> seen;
    while (P->Next(it, s)) seen.push_back(s);
    EXPECT_EQ(seen, (std::vector<ManagedObjectClass*>{a, b, c}));
    EXPECT_EQ(it, nullptr) << "freed at the end";
    EXPECT_FALSE(P->Next(it, s)) << "a nil iterator ends at once";
}

TEST_F(Pool, FreeingAFreeSlotIsFatalAndChangesNothing)
{
    Make(4, 4);
    ManagedObjectClass *a = nullptr, *b = nullptr;
    P->GetObj(a);
    P->GetObj(b);
    a->FreeObj();
    const std::vector<int32_t> before = P->Positions();
    // After the free, B is at position 0 and A at position 1. The cases are the first free
    // position, the last position of the pool, one below the range and one far above it.
    for (int32_t position : {a->Position, 3, -1, 99}) {
        yorv_test::Reports().clear();
        EXPECT_THROW(P->FreeObj(position), EShutdownRequested) << position;
        EXPECT_TRUE(yorv_test::Reported("ObjManagerClass.FreeObj: slot is not taken: test")) << position;
    }
    EXPECT_EQ(P->Positions(), before);
    EXPECT_EQ(P->GetCount(), 1);
    ExpectInvariant(P, {b});
}

TEST_F(Pool, SlotData)
{
    // Only the initiator is passed: slots still arrive filled, but takes, frees and emptying are
    // not reported to the owner.
    Make(2, 2, false);
    ManagedObjectClass* slot = nullptr;
    P->GetObj(slot);
    EXPECT_THROW(slot->SetData(this), EShutdownRequested) << "the initiator already filled it";
    EXPECT_TRUE(yorv_test::Reported("ManagedObjectClass.SetData: pData<>nil, test"));
    slot->DeleteStructData();
    EXPECT_EQ(slot->GetData(), nullptr);
    EXPECT_THROW(slot->DeleteStructData(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("ManagedObjectClass.DeleteStructData: pData = nil, test"));

    // A whole address round-trips, high half included.
    void* high = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7F12345678ABCDEFull));
    // Only the address is kept, as the data size of one pointer shows, and nothing reads through
    // it, so it need not point to real memory.
    slot->SetData(high);
    EXPECT_EQ(slot->GetObject(), high);
    EXPECT_EQ(slot->GetDataSize(), sizeof(void*));
    slot->DeleteStructData();
    const char text[] = "abc";
    // The size of the array is 4 and includes the terminating zero, which the string comparison
    // below relies on.
    slot->SetData2(text, sizeof text);
    EXPECT_STREQ(static_cast<const char*>(slot->GetData()), "abc");
}

TEST_F(Pool, FreeEmptiesEverySlot)
{
    Make(3, 2);
    ManagedObjectClass* s = nullptr;
    P->GetObj(s);
    // One slot is taken and two are free, yet the expected count is 3: free slots are emptied as
    // well.
    P->Free();
    P = nullptr;
    EXPECT_EQ(Owner->Emptied, 3);
}

TEST_F(Pool, InitiatorMustOutliveThePool)
{
    auto* other = new TOwner();
    // A separate owner is used because the test frees it too early on purpose; the fixture's Owner
    // must last until TearDown.
    P = ObjManagerClass::Create(2, 2, "orphan", other, nullptr, nullptr);
    EXPECT_THROW(other->Free(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("ObjManagerClass.Message: EM_SENDER_IS_NO_LONGER_EXISTS: _Sender.GetSelf = "
                                    "fInitiator.GetSelf: orphan"));
    // The report ended the program; let go of both by hand.
    P->Free();
    P = nullptr;
    // The first Free threw and left the object alive. With the pool gone nobody objects, and this
    // one goes through.
    other->Free();
}

TEST_F(Pool, AnEmptyPoolStillHandsOutSlots)
{
    // With a limit of 0 there is no slot to hand out, so the first take grows the pool to 0 + 3.
    Make(0, 3);
    ManagedObjectClass* s = nullptr;
    P->GetObj(s);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(P->GetCount(), 1);
    EXPECT_EQ(P->GetLimit(), 3);
}

// --- Small managers ------------------------------------------------------------------

TEST(SwapManager, HandsOutInTurn)
{
    SwapManagerClass swap("quads");
    EXPECT_THROW(
        {
            TRenderObject* ro = nullptr;
            swap.GetNextObj(ro);
        },
        EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("SwapManagerClass.GetNextObj: list.Count=0: quads"));
    std::vector<TRenderObject*> ros;
    for (int i = 0; i < 4; ++i) {
        ros.push_back(new TRenderObject("q" + std::to_string(i)));
        swap.Add(ros.back());
    }
    std::vector<TRenderObject*> got;
    // Six requests on four objects: the fifth and sixth start again at the front of the list.
    for (int i = 0; i < 6; ++i) {
        TRenderObject* ro = nullptr;
        swap.GetNextObj(ro);
        got.push_back(ro);
    }
    EXPECT_EQ(got, (std::vector<TRenderObject*>{ros[0], ros[1], ros[2], ros[3], ros[0], ros[1]}));
    // Read before FreeObjects(), after which ros[2] points to a freed object and must not be used.
    const uint32_t id = ros[2]->Handle();
    swap.FreeObjects();
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(swap.Count(), 0u);
}

TEST(BRUTickMan, KeepsNothing)
{
    auto* man = new BRUTickManClass();
    man->Create(5000, 1000, "BRUTickMan");
    auto* unit = Make(nullptr);
    // A non-null value that is never read through, so that the null check after Add() shows that
    // Add() cleared it.
    ManagedObjectClass* record = reinterpret_cast<ManagedObjectClass*>(man);
    man->Add(unit, record);
    EXPECT_EQ(record, nullptr);
    // Remove() is called with the null that Add() left, so it has to accept it.
    man->Remove(record);
    EXPECT_EQ(man->TickAll(16), 0);
    EXPECT_EQ(man->GetPool()->GetLimit(), 5000);
    EXPECT_EQ(man->GetPool()->GetName(), "BRUTickMan");
    ManagedObjectClass* slot = nullptr;
    man->GetObj(slot);
    EXPECT_NE(slot->GetObjectAs<BRUTickedObjClass>(), nullptr) << "its slots hold ticked-object records";
    void* p = nullptr;
    EXPECT_TRUE(man->QueryInterface(IID_IManagedObjectInitiator, &p));
    EXPECT_TRUE(man->QueryInterface(IID_IBRUTickMan, &p));
    man->Free();
    FreeTree(unit);
}

TEST(BRUTickMan, MakesEachRecordWhenItsSlotIsFirstTaken)
{
    auto* man = new BRUTickManClass();
    man->Create(5000, 1000, "BRUTickMan");
    // Unlike the pools above, whose initiator fills slots as they are created, this one leaves the
    // 5000 slots empty until they are taken.
    EXPECT_EQ(man->GetPool()->SlotAt(0)->GetData(), nullptr) << "nothing made before it is taken";
    ManagedObjectClass* slot = nullptr;
    man->GetObj(slot);
    ASSERT_NE(slot, nullptr);
    auto* record = slot->GetObjectAs<BRUTickedObjClass>();
    ASSERT_NE(record, nullptr);
    slot->FreeObj();
    ManagedObjectClass* again = nullptr;
    man->GetObj(again);
    EXPECT_EQ(again, slot);
    // The same address shows that the second take reused the record rather than making another.
    EXPECT_EQ(again->GetObjectAs<BRUTickedObjClass>(), record) << "the record stays with its slot";
    man->Free();
}

// Loads "models" by recording their names.
class TShipProbe : public TBaseRenderUnit {
    YORV_BRU_CLASS(TShipProbe)
    int32_t LoadModel(const std::string& name, const std::string& path, ShipConfigClass*) override
    {
        // The parent's name is recorded too, so the unit must already have its parent when
        // LoadModel runs, although the parent never lists it as a child.
        Loaded().push_back(name + "|" + path + "|" + GetParent()->GetName());
        return 0;
    }
    // Shared by the class and not held in a unit, because the unit that loads is freed before the
    // test can look at it.
    static std::vector<std::string>& Loaded()
    {
        static std::vector<std::string> list;
        return list;
    }
};

TEST(BRUCacheMan, PreloadUnitsAreDiscardedAtOnce)
{
    auto* root = Make(nullptr, "3DEngine");
    // Counted after the root is made, so a difference at the end could only come from the
    // preloading.
    const int32_t live = LiveBRUCount;
    BRUCacheManClass cache(TShipProbe::Class(), root);
    cache.AddMesh("ships/hawk");
    EXPECT_EQ(TShipProbe::Loaded(), (std::vector<std::string>{"ships/hawk|ships/hawk|3DEngine"}));
    EXPECT_TRUE(root->ChildsBRU.empty()) << "never added to the root";
    EXPECT_EQ(LiveBRUCount, live) << "freed at once";
    EXPECT_EQ(cache.Count(), 0u);
    cache.Clear();
    FreeTree(root);
}

}  // namespace
