// The effect pools: units and records handed out and taken back, growth by
// the step and never shrinking, a reused unit as clean as a fresh one, the
// moving particle record's life and colour steps, and the condition poll.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fx/FX_Base.h"
#include "fx/FX_Conditions.h"
#include "fx/FX_Jets.h"
#include "fx/FX_Library.h"
#include "fx/FX_Particles.h"
#include "render/BRUTestKit.h"
#include "render/RE_Counters.h"
#include "support/TestSupport.h"

namespace {

// Checks that pools hand out units and records, take them back and grow, and that a unit used
// before cannot be told from a new one. The fixture makes a manager for each test, which installs
// itself as the global BRUMan, and turns reports left at the end into failures. Units go out
// through CreateUnit and come back through DiscardBRU, whose answer says whether the caller must
// still call Free. The later tests need no manager: they cover the record pools, the moving
// particle record, the life fraction and the condition poll.
class FxPools : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const TReportRecord& r : yorv_test::Reports()) ADD_FAILURE() << r.Message;
        // Deleting the manager gives up its pools, and the units they made are gone once the
        // destroy manager has run, so the order of these two lines matters.
        delete Man;
        EODestroyManager().Process();
    }
    BRUManClass* Man = new BRUManClass();
};

TEST_F(FxPools, PoolsHaveTheirNamesSizesAndSteps)
{
    EXPECT_EQ(BRUMan, Man);
    ObjManagerClass* particles = Man->GetParticles()->GetPool();
    ObjManagerClass* jets = Man->GetJets()->GetPool();
    EXPECT_EQ(particles->GetName(), "BRUMan.particles");
    EXPECT_EQ(particles->GetLimit(), 2000);
    EXPECT_EQ(jets->GetName(), "BRUMan.jets");
    EXPECT_EQ(jets->GetLimit(), 200);
}

TEST_F(FxPools, TheParticlePoolGrowsByItsStepAndNeverShrinks)
{
    const int32_t live = LiveBRUCount;
    std::vector<TBaseRenderUnit*> taken;
    // One more than the starting limit of 2000, which forces a single growth step of 500.
    for (int i = 0; i < 2001; ++i) taken.push_back(BRUMan->CreateUnit(FXParticleClass::Class(), nullptr));
    ObjManagerClass* pool = Man->GetParticles()->GetPool();
    EXPECT_EQ(pool->GetLimit(), 2500);
    EXPECT_EQ(pool->GetCount(), 2001);
    for (TBaseRenderUnit* u : taken) {
        EXPECT_TRUE(IsExactClass(u, FXParticleClass::Class()));
        ASSERT_NE(u->GetManagedObject(), nullptr);
        EXPECT_FALSE(u->DiscardBRU()) << "a pooled unit is not released";
    }
    EXPECT_EQ(pool->GetCount(), 0);
    EXPECT_EQ(pool->GetLimit(), 2500);
    // The pool has 2500 slots by now but made units for just the 2001 that were taken; growth adds
    // slots, not units.
    EXPECT_EQ(Man->GetParticles()->GetMadeCount(), 2001) << "one unit for every slot taken";
    EXPECT_EQ(LiveBRUCount, live + 2001) << "every unit made counts once; handed out and given back, once";
}

TEST_F(FxPools, UnitsAreMadeWhenTheirSlotIsFirstTaken)
{
    const int32_t live = LiveBRUCount;
    auto* other = new BRUManClass();
    EXPECT_EQ(LiveBRUCount, live) << "a new manager's pools make no unit";
    EXPECT_EQ(other->GetJets()->GetMadeCount(), 0);
    EXPECT_EQ(other->GetParticles()->GetPool()->GetLimit(), 2000);
    EXPECT_EQ(other->GetJets()->GetPool()->GetLimit(), 200);
    TBaseRenderUnit* jet = other->CreateUnit(FXJetClass::Class(), nullptr);
    ASSERT_NE(jet, nullptr);
    EXPECT_TRUE(IsExactClass(jet, FXJetClass::Class()));
    EXPECT_EQ(jet->GetManagedObject(), other->GetJets()->GetPool()->SlotAt(0));
    EXPECT_EQ(FindObjectByHandle(jet->Handle()), jet);
    ASSERT_FALSE(jet->DiscardBRU());
    // LiveBRUCount holds one for a unit that has been made and one more while it is handed out. So
    // it reads live + 1 with the jet back in its pool and live + 2 when the same jet is out again.
    EXPECT_EQ(LiveBRUCount, live + 1) << "one unit made, given back";
    EXPECT_EQ(other->CreateUnit(FXJetClass::Class(), nullptr), jet) << "the made unit is handed out again";
    EXPECT_EQ(LiveBRUCount, live + 2);
    ASSERT_FALSE(jet->DiscardBRU());
    // The handle is kept because the jet's memory goes with the pool and the pointer is of no use
    // after the delete.
    const uint32_t id = jet->Handle();
    delete other;
    EODestroyManager().Process();
    EXPECT_EQ(FindObjectByHandle(id), nullptr) << "the made unit goes with its pool";
    EXPECT_EQ(LiveBRUCount, live);
    // Making the second manager moved the global pointer away from the fixture's one, so it is set
    // back for what still runs after this.
    BRUMan = Man;
}

TEST_F(FxPools, OtherClassesAreMadeAndTornDownAsUsual)
{
    const int32_t live = LiveBRUCount;
    TBaseRenderUnit* u = BRUMan->CreateUnit(FXBurstClass::Class(), nullptr);
    EXPECT_TRUE(IsExactClass(u, FXBurstClass::Class()));
    // A null managed object marks a unit without a pool slot. Such a unit answers true to
    // DiscardBRU and has to be freed by hand.
    EXPECT_EQ(u->GetManagedObject(), nullptr);
    const uint32_t id = u->Handle();
    ASSERT_TRUE(u->DiscardBRU());
    u->Free();
    EXPECT_FALSE(brutest::Alive(id));
    EXPECT_EQ(LiveBRUCount, live);
}

// What a fresh unit and a unit given back and taken again must share.
template <class T>
void ExpectLikeFresh(T* reused, T* fresh)
{
    EXPECT_EQ(reused->GetName(), fresh->GetName());
    EXPECT_EQ(reused->strID, fresh->strID);
    EXPECT_EQ(reused->_Is(~0ull), fresh->_Is(~0ull));
    // The mask above yields a single yes or no, so the bits are also compared one at a time, which
    // names the bit that differs. The loop ends when the one is shifted out of the 64 bits and
    // leaves zero.
    for (uint64_t bit = 1; bit; bit <<= 1) EXPECT_EQ(reused->_Is(bit), fresh->_Is(bit)) << bit;
    EXPECT_TRUE(reused->ChildsBRU.empty());
    EXPECT_EQ(reused->GetLifeTime(), fresh->GetLifeTime());
    EXPECT_EQ(reused->GetRemainingLife(), fresh->GetRemainingLife());
    EXPECT_EQ(reused->GetLayer(), fresh->GetLayer());
    EXPECT_EQ(reused->GetRenderOrder(), fresh->GetRenderOrder());
    EXPECT_EQ(reused->GetTemplate(), fresh->GetTemplate());
    // From here on most values are held against null or empty directly, so a default that was
    // wrong in both units would not slip through as equal.
    EXPECT_EQ(reused->GetKiller(), nullptr);
    EXPECT_EQ(reused->GetSourcePosition(), nullptr);
    EXPECT_FALSE(reused->HasConditionManager());
    EXPECT_EQ(reused->GetSounds(), nullptr);
    EXPECT_EQ(reused->ROList, nullptr);
}

TEST_F(FxPools, AReusedParticleEqualsAFreshOne)
{
    auto* parent = brutest::Make(nullptr, "parent");
    auto* source = brutest::Make(nullptr, "ship");
    auto* p = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), parent));
    p->SetName("used");
    p->strID = "used";
    p->SetLifeTime(3);
    // The particle hides the base method of this name with its own, so the qualified call is
    // needed to dirty the unit's lifetime as well.
    p->FXBaseClass::SetLifeTime(4);
    p->SetLayer(3);
    p->SetRenderOrder(7);
    p->SetColors(0x11223344);
    p->SetMaterialType(4);
    p->AddSound("bang");
    p->SetSourcePosition(source);
    p->GetConditionManager();
    brutest::Make(p, "child");
    // Taken while the particle is out and its child exists. Giving the particle back ends its use
    // and frees the child, hence two fewer; the made particle itself goes on counting.
    const int32_t live = LiveBRUCount;
    const uint32_t firstLife = p->Handle();
    ASSERT_FALSE(p->DiscardBRU());
    EODestroyManager().Process();
    EXPECT_EQ(LiveBRUCount, live - 2) << "the child freed, the particle given back";

    auto* again = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), parent));
    ASSERT_EQ(again, p) << "the slot just given back is the next one out";
    // Both uses have the same address but different handles, so a handle kept from the first use
    // cannot reach the second by mistake.
    EXPECT_EQ(FindObjectByHandle(firstLife), nullptr) << "a handle of the last use names nothing now";
    EXPECT_EQ(FindObjectByHandle(again->Handle()), again);
    // Init on the class goes round the pool, so this unit has had no earlier use. It is also why
    // it has to be freed below, while the reused one goes back to its slot.
    auto* fresh = static_cast<FXParticleClass*>(FXParticleClass::Class().Init(parent));
    ExpectLikeFresh(again, fresh);
    EXPECT_EQ(again->GetColor(), fresh->GetColor());
    EXPECT_EQ(again->GetMaterialType(), 1);
    EXPECT_EQ(again->GetParticleLifeTime(), fresh->GetParticleLifeTime());
    EXPECT_EQ(again->GetManagedObject() != nullptr, true);
    EXPECT_FALSE(again->DiscardBRU());
    ASSERT_TRUE(fresh->DiscardBRU());
    fresh->Free();
    // The source and the parent are freed last, after the units that were tied to them.
    brutest::FreeTree(source);
    brutest::FreeTree(parent);
}

TEST_F(FxPools, AReusedJetEqualsAFreshOne)
{
    auto* j = static_cast<FXJetClass*>(BRUMan->CreateUnit(FXJetClass::Class(), nullptr));
    EXPECT_TRUE(j->_Is(BRU_JET | BRU_FX | BRU_BLENDED));
    j->SetLifeTime(5);
    j->SetThickness(3);
    j->ScaleSpawnTimeDelta(2);
    j->_Set(BRU_NOZZLEON | BRU_JETRELEASED);
    ASSERT_FALSE(j->DiscardBRU());
    auto* again = static_cast<FXJetClass*>(BRUMan->CreateUnit(FXJetClass::Class(), nullptr));
    ASSERT_EQ(again, j);
    auto* fresh = static_cast<FXJetClass*>(FXJetClass::Class().Init(nullptr));
    ExpectLikeFresh(again, fresh);
    // The defaults are 10 and 100, not the 3 and 5 set during the first use.
    EXPECT_EQ(again->GetThickness(), 10);
    EXPECT_EQ(again->GetJetLifeTime(), 100);
    EXPECT_FALSE(again->_Is(BRU_NOZZLEON | BRU_JETRELEASED));
    EXPECT_FALSE(again->DiscardBRU());
    ASSERT_TRUE(fresh->DiscardBRU());
    fresh->Free();
}

TEST(FxRecords, RecordsKeepTheirSlotInTheirLastField)
{
    struct TCase {
        StructManagerClass* Pool;
        const char* Name;
        int32_t Size;
    };
    for (const TCase& c : {TCase{TrailPointPool(), "m4_PS", 84}, TCase{StripVertexPool(), "m4_JPS", 76}}) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Pool->GetPool()->GetName(), c.Name);
        EXPECT_EQ(c.Pool->GetRecordSize(), c.Size);
        EXPECT_EQ(c.Pool->GetPool()->GetLimit(), 2000);
        std::vector<ManagedObjectClass*> slots;
        // One record more than the limit of 2000 makes these pools grow by a step of 1000.
        for (int i = 0; i < 2001; ++i) slots.push_back(c.Pool->GetRecord());
        EXPECT_EQ(c.Pool->GetPool()->GetLimit(), 3000);
        for (ManagedObjectClass* s : slots) {
            ManagedObjectClass* kept = nullptr;
            // The last field holds the pointer to the record's slot. With 8 byte pointers it
            // starts at 84 - 8 = 76 or 76 - 8 = 68, neither a multiple of 8, so it is copied out
            // bytewise instead of being read through a pointer.
            std::memcpy(&kept, static_cast<uint8_t*>(s->GetData()) + c.Size - sizeof(kept), sizeof(kept));
            // Asserted before kept is used, since the next line frees the record through the
            // pointer found inside it.
            ASSERT_EQ(kept, s);
            kept->FreeObj();
        }
        EXPECT_EQ(c.Pool->GetPool()->GetCount(), 0);
        EXPECT_EQ(c.Pool->GetPool()->GetLimit(), 3000);
    }
}

TEST(FxKineticParticle, LifeFractionsOfATwoSecondLife)
{
    KineticParticleClass k;
    k.SetLifeTime(2);
    for (float expected : {1.0f, 0.75f, 0.5f, 0.25f}) {
        // The fraction is taken before the time is subtracted. The first call therefore gives 2 /
        // 2 = 1 and the fourth 0.5 / 2 = 0.25, although nothing remains after it.
        k.UpdateLife(0.5f);
        EXPECT_FLOAT_EQ(k.LifeFraction, expected);
    }
    EXPECT_FLOAT_EQ(k.Remaining, 0);
}

TEST(FxKineticParticle, EqualColoursDarkenStepByStep)
{
    KineticParticleClass k;
    k.EndColor = k.StartColor;
    k.LifeFraction = 1;
    k.UpdateColor();
    EXPECT_EQ(k.CurColor, 0xFF808080u);
    // Nothing was changed since the first call, yet 0x80 becomes 0x40: the record darkens its last
    // result, unlike FXParticleClass, whose fade does not compound.
    k.UpdateColor();
    EXPECT_EQ(k.CurColor, 0xFF404040u);
}

TEST(FxKineticParticle, SizeMovesAndClone)
{
    KineticParticleClass k;
    k.StartSize = 2;
    k.EndSize = 4;
    k.SizeFactor = 2;
    k.Velocity = {10, 0, -2};
    k.SetLifeTime(2);
    // This comes before the size and the move because those take no arguments and work from the
    // state it leaves. With a step of one second, a velocity of 10 moves the record by 10.
    k.UpdateLife(1);
    k.UpdateSize();
    k.Move();
    EXPECT_FLOAT_EQ(k.CurSize, 4) << "start size at life fraction 1, times the factor";
    EXPECT_FLOAT_EQ(k.Position.x, 10);
    EXPECT_FLOAT_EQ(k.Position.z, -2);
    k.EndSize = 2;
    k.UpdateSize();
    EXPECT_FLOAT_EQ(k.CurSize, 2) << "equal sizes ignore the factor";
    // The clone keeps its place and remaining life, but starts with step and fraction at zero
    // until its own first UpdateLife.
    KineticParticleClass c = k.Clone();
    EXPECT_EQ(c.LifeFraction, 0);
    EXPECT_EQ(c.Step, 0);
    EXPECT_FLOAT_EQ(c.Position.x, 10);
    EXPECT_FLOAT_EQ(c.Remaining, k.Remaining);
}

TEST(FxLifeFraction, Values)
{
    EXPECT_FLOAT_EQ(FXBaseClass::LifeFraction(2, 2), 1);
    EXPECT_FLOAT_EQ(FXBaseClass::LifeFraction(2, 0.5f), 0.25f);
    EXPECT_EQ(FXBaseClass::LifeFraction(0, 0), 0) << "no lifetime: no division by zero";
    EXPECT_EQ(FXBaseClass::LifeFraction(0, 5), 0);
}

// Walks a fixed list of items it does not own and counts its restarts, so a test can tell how
// often it was polled. At the end of the list Next answers false and leaves the item as it was.
class TListIterator : public IConditionIterator {
public:
    explicit TListIterator(std::vector<TEngineObject*> items) : Items(std::move(items)) {}
    void Reset() override
    {
        ++Resets;
        At = 0;
    }
    bool Next(TEngineObject*& item) override
    {
        if (At >= Items.size()) return false;
        item = Items[At++];
        return true;
    }
    std::vector<TEngineObject*> Items;
    size_t At = 0;
    int Resets = 0;
};

TEST(FxConditions, APollRunsTheActionForEveryItemThatPasses)
{
    EventConditionManagerClass m;
    m.Process();  // nothing registered: nothing happens
    struct TItem : TEngineObject {
        ~TItem() override = default;
    } a, b, c;
    TListIterator it({&a, &b, &c});
    std::vector<std::pair<TEngineObject*, int32_t>> acted;
    TEventConditionRecord r;
    r.Iterator = &it;
    r.Param = 42;
    // Both the item and the parameter have to match, so this also shows that Param reaches the
    // condition.
    r.Condition = [&b](TEngineObject* item, int32_t p) { return item == &b && p == 42; };
    r.Action = [&acted](TEngineObject* item, int32_t p) { acted.emplace_back(item, p); };
    EXPECT_EQ(m.Add(&r), 0);
    m.Process();
    EXPECT_EQ(acted, (std::vector<std::pair<TEngineObject*, int32_t>>{{&b, 42}}));
    m.Process();
    EXPECT_EQ(it.Resets, 2) << "every poll restarts the walk";
    EXPECT_EQ(acted.size(), 2u);
    EXPECT_EQ(m.Remove(&r), 0);
    // The record is already out, and a second removal answers -1.
    EXPECT_EQ(m.Remove(&r), -1);
    m.Process();
    EXPECT_EQ(acted.size(), 2u);
}

}  // namespace
