// Object pools: one pool per class, growth by 500, pooled nodes handed out
// and returned with their fixed children, the standard pools, and the
// tear-down of pools and tree.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_events.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "support/TestSupport.h"

namespace {

// A class fit for a pool: its pool constructor builds its fixed children,
// Init resets their values, and Delete keeps them.
class TPooledProbe : public TBaseGameObjectList {
    // No constructor takes part: a node is built either by Create, which gets its name and parent
    // at once, or by CreateEmpty, followed by Init when the node is put to use.
    YORV_GAME_CLASS(TPooledProbe)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override
    {
        TBaseGameObjectList::Create(name, parent);
        MakeChildren();
    }
    // A pooled node gets its children here, before it has a name or a parent. Both ways of
    // building go through MakeChildren, so the lookups by name below work for either.
    void CreateEmpty() override
    {
        TBaseGameObjectList::CreateEmpty();
        MakeChildren();
    }
    // The children outlive a use, so whatever the last user left in them would show up in the next
    // one unless it is reset here. The tick is not touched, as Delete has already stopped it.
    void Init(const std::string& name, TBaseGameObject* parent) override
    {
        TBaseGameObjectList::Init(name, parent);
        Count()->SetValue(0);
        Label()->SetValue("");
    }
    void Delete() override
    {
        // DeleteKeepingChildren leaves the tick in place, so an active one has to be stopped here
        // or it would stay active on a node nobody uses. The check covers a node whose lookup
        // finds no tick.
        if (TonTick* tick = OnTick()) tick->Deactivate();
        DeleteKeepingChildren();
    }
    // The child is looked up by name on each call instead of being held in a field. A missing
    // child or one of another type gives null through the dynamic_cast. The const_cast lets a
    // const accessor call Find.
    TGameObjectIntParam* Count() const { return dynamic_cast<TGameObjectIntParam*>(const_cast<TPooledProbe*>(this)->Find("count")); }
    TGameObjectStringParam* Label() const
    {
        return dynamic_cast<TGameObjectStringParam*>(const_cast<TPooledProbe*>(this)->Find("label"));
    }
    TonTick* OnTick() const { return dynamic_cast<TonTick*>(const_cast<TPooledProbe*>(this)->Find("onTick")); }

private:
    // The object counts in the tests rest on this set: three direct children, of which the event
    // brings four more of its own. Adding a child here changes the 1 + 3 + 4 sum and the check for
    // three children after reuse.
    void MakeChildren()
    {
        NewGameNode<TGameObjectIntParam>("count", this);
        NewGameNode<TGameObjectStringParam>("label", this);
        // The handler does nothing, because the tests look at whether the tick is active and not
        // at what it runs.
        NewGameNode<TonTick>("onTick", this)->SetHandler([](TEngineObject*, TEngineObject*) {});
    }
};

// Adds no children and no overrides, for tests that care about pools and class identity rather
// than node contents.
class TPlainNode : public TBaseGameObjectList {
    YORV_GAME_CLASS(TPlainNode)
};

// Journals the messages it is told.
class TListener : public TEngineObject {
public:
    const char* ClassName() const override { return "TListener"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override
    {
        // The code is noted before the base class handles the message, so the journal keeps the
        // order of arrival.
        Codes.push_back(msg);
        TEngineObject::Message(sender, msg, param);
    }
    std::vector<int32_t> Codes;
};

// Builds the managers, the global objects and the global lists afresh around each test. Tests take
// nodes from goman and hang them under Obj, the "obj" root list, so that tear-down finds them
// there.
class Pools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before anything is made, so the comparison in TearDown covers the managers and
        // the tree as well as the nodes of the test.
        LiveAtStart = LiveObjectCount();
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        Obj = GetRootList("obj");
    }
    void TearDown() override
    {
        // The tree goes first, while goman still exists, because pooled nodes still hanging in it
        // return to their pools. The pools are freed next, and the count is compared only after
        // Process has run.
        FreeGlobalObjects();
        FreeObjManagers();
        EODestroyManager().Process();
        EXPECT_EQ(goman, nullptr);
        EXPECT_EQ(LiveObjectCount(), LiveAtStart) << "every pooled node and every pool is freed";
    }
    size_t LiveAtStart = 0;
    TBaseGameObject* Obj = nullptr;
};

TEST_F(Pools, OnePoolPerClassNamedAfterIt)
{
    // The first request makes the pool, with the default number of slots since no size is given.
    TDynamicObjManager* pool = goman->GetManager(TPlainNode::StaticClass());
    EXPECT_EQ(goman->GetManager(TPlainNode::StaticClass()), pool);
    // The size counts only when the pool is made: asking for 5 here leaves the limit at 30000, as
    // checked below.
    EXPECT_EQ(goman->GetOrCreate(TPlainNode::StaticClass(), 5), pool) << "found, not made again";
    EXPECT_EQ(goman->Count(), 1);
    EXPECT_EQ(pool->GetPool()->GetName(), "TPlainNode_m");
    EXPECT_EQ(pool->GetPool()->GetLimit(), TObjManagersManager::kDefaultSlots);
    EXPECT_EQ(TObjManagersManager::kDefaultSlots, 30000);
}

TEST_F(Pools, EveryNodeExistsBeforeItIsUsed)
{
    // With three slots the sum is 2 + 3 * 8 = 26 new objects, all present before the first
    // getObject call.
    const size_t before = LiveObjectCount();
    TDynamicObjManager* pool = goman->GetOrCreate(TPooledProbe::StaticClass(), 3);
    // The manager, its pool, and three nodes with their children and the
    // event's children.
    EXPECT_EQ(LiveObjectCount() - before, 2u + 3u * (1u + 3u + 4u));
    TBaseGameObject* node = pool->getObject();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->IsDeleted()) << "handed out still deleted";
    EXPECT_EQ(node->Parent(), nullptr);
    EXPECT_NE(node->PoolSlot(), nullptr);
    EXPECT_NE(dynamic_cast<TPooledProbe*>(node)->Count(), nullptr);
    // Init gives the node its name and parent. Being in the tree, it is returned to its pool when
    // the tree is torn down.
    node->Init("p", Obj);
}

TEST_F(Pools, PoolHandedOutPastItsSizeGrowsBy500)
{
    // Growth comes with the take that fills the last slot, not with the next request. After 99
    // takes the limit is still 100, the 100th raises it to 100 + 500 = 600, and the 101st finds
    // room and leaves it alone.
    TDynamicObjManager* pool = goman->GetOrCreate(TPooledProbe::StaticClass(), 100);
    // A set, so a node handed out twice would make it smaller than the 101 takes.
    std::set<TBaseGameObject*> taken;
    for (int i = 0; i < 99; ++i) taken.insert(goman->GetObject(TPooledProbe::StaticClass()));
    EXPECT_EQ(pool->GetPool()->GetLimit(), 100);
    taken.insert(pool->getObject());  // the last of the initial slots
    EXPECT_EQ(pool->GetPool()->GetLimit(), 600);
    taken.insert(pool->getObject());
    EXPECT_EQ(pool->GetPool()->GetLimit(), 600);
    EXPECT_EQ(pool->GetPool()->GetCount(), 101);
    EXPECT_EQ(taken.size(), 101u) << "each node handed out once";
    EXPECT_EQ(taken.count(nullptr), 0u);
    int i = 0;
    for (TBaseGameObject* node : taken) node->Init("p" + std::to_string(i++), Obj);
}

TEST_F(Pools, PooledNodeComesBackResetWithItsChildren)
{
    // No GetOrCreate comes first: GetObject makes the pool itself when the class has none.
    auto* node = dynamic_cast<TPooledProbe*>(goman->GetObject(TPooledProbe::StaticClass()));
    ASSERT_NE(node, nullptr);
    node->Init("bullet", Obj);
    // Handles are noted besides the pointers, so the checks after reuse can tell the same children
    // from newly built ones.
    const uint32_t countHandle = node->Count()->Handle();
    const uint32_t tickHandle = node->OnTick()->Handle();
    // Leaves a changed value in each of the three children, so that the reuse below has something
    // to reset.
    node->Count()->SetValue(7);
    node->Label()->SetValue("hot");
    node->OnTick()->Activate();
    auto* listener = new TListener();
    node->AddSubscriber(listener);

    // Delete renames the node and takes it out of its parent's lookup at once. Its place in the
    // pool is checked after DeletedObjects has ticked, which is when the deletion is completed.
    node->Delete();
    EXPECT_EQ(node->Name(), "_->bullet->obj->_G");
    EXPECT_EQ(Obj->Find("bullet"), nullptr);
    DeletedObjects->Tick(0);
    // Each message arrives once, the deletion first and the end of the object second, although the
    // memory of a pooled node lives on.
    EXPECT_EQ(listener->Codes, (std::vector<int32_t>{EM_SENDER_DELETED, EM_SENDER_IS_NO_LONGER_EXISTS}));
    EXPECT_EQ(goman->GetManager(TPooledProbe::StaticClass())->GetPool()->GetCount(), 0);
    EXPECT_EQ(node->PoolSlot(), nullptr);
    EXPECT_EQ(FindObjectByHandle(countHandle), node->Count()) << "the fixed children stay";

    // The node pointer may still be compared and read here, because returning a node to its pool
    // does not free it.
    auto* again = dynamic_cast<TPooledProbe*>(goman->GetObject(TPooledProbe::StaticClass()));
    ASSERT_EQ(again, node) << "the returned node is the next one handed out";
    again->Init("bullet2", Obj);
    EXPECT_EQ(again->GetPath(), "obj.bullet2");
    EXPECT_FALSE(again->IsDeleted());
    EXPECT_EQ(again->Count()->Handle(), countHandle);
    EXPECT_EQ(again->OnTick()->Handle(), tickHandle);
    EXPECT_EQ(again->Count()->GetValue(), 0);
    EXPECT_EQ(again->Label()->GetValue(), "");
    EXPECT_FALSE(again->OnTick()->IsActive());
    EXPECT_EQ(again->Children()->size(), 3u);
    // The listener was made with new and hangs in no tree, so it has to be freed by hand or
    // TearDown would count one object too many.
    listener->Free();
}

TEST_F(Pools, PoolsNeverShrink)
{
    // Two slots are filled by the second take, which raises the limit to 2 + 500 = 502. The third
    // take fits and does not grow the pool again.
    TDynamicObjManager* pool = goman->GetOrCreate(TPooledProbe::StaticClass(), 2);
    std::vector<TBaseGameObject*> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(pool->getObject());
        nodes.back()->Init("n" + std::to_string(i), Obj);
    }
    ASSERT_EQ(pool->GetPool()->GetLimit(), 502);
    for (TBaseGameObject* n : nodes) n->Delete();
    // The nodes are back in the pool after this tick. The count falls from 3 to 0 while the limit
    // keeps the 502 slots.
    DeletedObjects->Tick(0);
    EXPECT_EQ(pool->GetPool()->GetCount(), 0);
    EXPECT_EQ(pool->GetPool()->GetLimit(), 502);
}

TEST_F(Pools, NodeInUseAtTearDownGoesBackParentless)
{
    auto* node = goman->GetObject(TPooledProbe::StaticClass());
    TBaseGameObject* holder = NewGameNode<TBaseGameObjectList>("holder", Obj);
    node->Init("inUse", holder);
    // Called here and once more by TearDown, so it has to bear a second call. The holder goes with
    // the tree, while its pooled child survives it and can still be read, since goman and its
    // pools are not freed yet.
    FreeGlobalObjects();
    EXPECT_EQ(node->Parent(), nullptr) << "its parent is gone";
    EXPECT_TRUE(node->IsDeleted());
    EXPECT_EQ(goman->GetManager(TPooledProbe::StaticClass())->GetPool()->GetCount(), 0);
}

TEST_F(Pools, StandardPoolsForTheClassesOfTheProgram)
{
    // Compared with StandardPools row by row, so the order counts as well as the names and sizes.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"TGameObjectBullet", 100},           {"TGameObjectRocket", 50},
        {"TGameObjectFx", 150},               {"TGameObjectDestroyFx", 150},
        {"TDamageEffect", 150},               {"TTaskteleportToHelper", 100},
        {"TTaskstartShotToDefAiObj", 100},    {"TTaskoneStepAttackToDefAiObj", 100},
        {"TTaskoneStepFollowToDefAiObj", 100}, {"TTaskuseSequence", 150},
        {"TTaskoneShotToDefAiObj", 100},      {"TTaskrelinkDefaultAiObject", 100},
        {"TTaskstartShooting", 100},          {"TTaskaiEvent", 100},
        {"TTaskoneStepToDefAiObj", 100},      {"TTaskwait", 100},
        {"TTaskstop", 100},                   {"TTaskendShooting", 100},
        {"TTaskstepToPoint", 100},            {"TTaskstepToGameObj", 100},
        {"TTasksendMessage", 100},            {"TTasksetAiParam", 500},
    };
    // An ASSERT, because the loop below indexes both tables with the same i.
    ASSERT_EQ(StandardPools.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(StandardPools[i].ClassName, expected[i].first);
        EXPECT_EQ(StandardPools[i].InitialSlots, expected[i].second);
    }

    goman->createStandartManagers();
    for (const auto& [name, slots] : expected) {
        SCOPED_TRACE(name);
        TDynamicObjManager* pool = StandardPool(name);
        // A class whose module is not in this program gets no pool.
        if (!GameClassManager().LookupClass(name)) {
            EXPECT_EQ(pool, nullptr);
            continue;
        }
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->GetPool()->GetLimit(), slots);
        EXPECT_EQ(pool->GetPool()->GetName(), name + "_m");
        EXPECT_EQ(goman->GetManager(pool->ObjClass()), pool);
    }
    // A name outside the table gives null too, so null does not tell an unlisted class from one
    // that is not registered.
    EXPECT_EQ(StandardPool("TPlainNode"), nullptr);
}

// Unlike the pools made by GetOrCreate, which build their nodes up front, these start with empty
// slots. A pool of 150 slots costs two objects until the first node is taken.
TEST_F(Pools, StandardPoolsMakeEachNodeWhenItsSlotIsFirstTaken)
{
    const size_t before = LiveObjectCount();
    goman->createStandartManagers();
    ASSERT_GT(goman->Count(), 0);
    // Each standard pool is a manager and its pool; no node is made yet.
    EXPECT_EQ(LiveObjectCount() - before, 2u * size_t(goman->Count()));
    TDynamicObjManager* pool = nullptr;
    // Which rows have a pool depends on the classes registered in this program, so the first one
    // found is used.
    for (const TStandardPool& row : StandardPools) {
        pool = StandardPool(row.ClassName);
        if (!pool) continue;
        EXPECT_EQ(pool->GetPool()->GetLimit(), row.InitialSlots);
        break;
    }
    ASSERT_NE(pool, nullptr);

    const size_t beforeTake = LiveObjectCount();
    TBaseGameObject* node = pool->getObject();
    ASSERT_NE(node, nullptr);
    // No exact number is checked, because the set of fixed children differs from class to class.
    EXPECT_GT(LiveObjectCount(), beforeTake) << "the node and its fixed children are made as it is taken";
    EXPECT_TRUE(node->IsDeleted()) << "handed out still deleted";
    EXPECT_EQ(node->Parent(), nullptr);
    EXPECT_NE(node->PoolSlot(), nullptr);
    ASSERT_NE(node->Children(), nullptr);
    EXPECT_GT(node->Children()->size(), 0u) << "with the children its pool constructor builds";
    EXPECT_EQ(pool->GetPool()->GetCount(), 1);
    // Returned straight to the pool by its slot position, without Delete and without waiting for a
    // tick.
    pool->GetPool()->FreeObj(node->PoolSlot()->Position);
    const size_t made = LiveObjectCount();
    EXPECT_EQ(pool->getObject(), node) << "a node given back is the one handed out again";
    EXPECT_EQ(LiveObjectCount(), made) << "and it is not made twice";
    pool->GetPool()->FreeObj(node->PoolSlot()->Position);
    // Leaves the node as an ordinary deletion does: back in its pool and with no slot.
    node->SetPoolSlot(nullptr);
}

// Distinct classes in bulk: one constructor per N.
template <int N>
TEngineObject* MakePlain()
{
    auto* node = new TPlainNode();
    node->SetName(std::to_string(N));
    return node;
}

template <int... N>
std::vector<TClassRef> PlainClasses(std::integer_sequence<int, N...>)
{
    // The pack expands to one entry per N. All share the name "TPlainNode" and differ in their
    // constructor, so the name alone cannot tell them apart.
    return {TClassRef{"TPlainNode", &MakePlain<N>}...};
}

TEST_F(Pools, MorePoolsThanTheUsualTableHolds)
{
    const std::vector<TClassRef> classes = PlainClasses(std::make_integer_sequence<int, 501>{});
    std::vector<TDynamicObjManager*> made;
    // One slot each keeps the 501 pools small.
    for (const TClassRef& cls : classes) made.push_back(goman->GetOrCreate(cls, 1));
    EXPECT_EQ(goman->Count(), 501);
    EXPECT_EQ(std::set<TDynamicObjManager*>(made.begin(), made.end()).size(), 501u);
    // The first and the last pool are asked for again once all exist, so a table that grew must
    // still find its old entries as well as its newest.
    EXPECT_EQ(goman->GetOrCreate(classes[500], 1), made[500]);
    EXPECT_EQ(goman->GetOrCreate(classes[0], 1), made[0]);
}

}  // namespace
