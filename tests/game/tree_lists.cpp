// The lists of the tick: the pass order (created, linked, created2, ticked
// unless paused, physics, packed, deleted), freeing of deleted nodes,
// packing, event managers, smart lists and memory nodes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "support/TestSupport.h"

namespace {

// Calls back when it is told a message.
class TWatcher : public TEngineObject {
public:
    const char* ClassName() const override { return "TWatcher"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override
    {
        // The callback runs before the base class handles the message. The test for empty is
        // needed because calling an empty std::function throws.
        if (OnMessage) OnMessage(msg);
        TEngineObject::Message(sender, msg, param);
    }
    // May capture a test's locals by reference, so the watched node has to send its last message
    // before the test body returns.
    std::function<void(int32_t msg)> OnMessage;
};

class TreeLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        LiveAtStart = LiveObjectCount();
        CreateGlobalObjects();
        CreateGlobalLists();
        Obj = GetRootList("obj");
        // The event list hangs under a ship node, so Events->Parent() gives the tests a place to
        // put nodes beside the events.
        Events = NewGameNode<TGameEventList>("events", NewGameNode<TBaseGameObjectList>("ship", Obj));
    }
    void TearDown() override
    {
        // The tree goes first while the watchers are still alive, because a node being freed
        // messages its subscribers. The watchers are not part of the tree, so they are freed by
        // hand before the live count is compared.
        FreeGlobalObjects();
        for (TWatcher* w : Watchers) w->Free();
        EODestroyManager().Process();
        EXPECT_EQ(LiveObjectCount(), LiveAtStart) << "every node of the tree is freed";
    }
    // The list steps of the core's tick, in its order.
    void Tick(float dt, bool paused = false)
    {
        // These three passes run even when paused, and before the ticked pass, so objects are
        // created and links resolved by the time tick events fire.
        for (const char* name : {"created", "linked", "created2"}) GetRootList(name)->Tick(dt);
        if (!paused) {
            GetRootList("ticked")->Tick(dt);
            // No physics runs here; the entry only marks its place in the order, after the ticked
            // pass.
            Journal.push_back("physics");
        }
        GetRootList("packed")->Tick(dt);
        // Last, so that a node deleted by an earlier pass is freed within the same tick.
        GetRootList("deleted")->Tick(dt);
    }
    template <class T>
    T* Event(const std::string& name, std::function<void()> body = {})
    {
        T* ev = NewGameNode<T>(name, Events);
        // The handler outlives this call, so name and body are captured by copy. The name is
        // journaled before the body runs, so entries made by the body follow it.
        ev->SetHandler([this, name, body](TEngineObject*, TEngineObject*) {
            Journal.push_back(name);
            if (body) body();
        });
        return ev;
    }
    TWatcher* Watcher()
    {
        Watchers.push_back(new TWatcher());
        return Watchers.back();
    }
    static std::vector<std::string> ChildNames(const TBaseGameObject* node)
    {
        std::vector<std::string> names;
        // An empty slot is shown as "<hole>", so a comparison checks the slot positions as well as
        // the names.
        for (TBaseGameObject* c : *node->Children()) names.push_back(c ? c->Name() : "<hole>");
        return names;
    }

    size_t LiveAtStart = 0;
    TBaseGameObject* Obj = nullptr;
    TBaseGameObject* Events = nullptr;
    std::vector<std::string> Journal;
    std::vector<TWatcher*> Watchers;
};

TEST_F(TreeLists, ClassesOfTheRootLists)
{
    const std::vector<std::pair<const char*, const char*>> lists = {
        {"created", "tTickedObjects"}, {"created2", "tTickedObjects"}, {"ticked", "tTickedObjects"},
        {"linked", "TGameLinkersManager"}, {"packed", "TPackedObjects"}, {"deleted", "tDeletedObjects"}};
    for (const auto& [name, cls] : lists) EXPECT_STREQ(GetRootList(name)->ClassName(), cls) << name;
}

TEST_F(TreeLists, PassOrderAndPause)
{
    // Not activated, unlike the load and tick events, and still expected to run in the first tick.
    Event<TonCreated>("created");
    Event<TonLoad>("load")->Activate();
    Event<TonTick>("tick")->Activate();
    Tick(10);
    EXPECT_EQ(Journal, (std::vector<std::string>{"created", "load", "tick", "physics"}));

    Journal.clear();
    Event<TonLoad>("load2")->Activate();
    // load2 still fires because its pass comes before the pause check in Tick(); the tick event
    // and the physics entry must both be absent.
    Tick(10, true);
    EXPECT_EQ(Journal, (std::vector<std::string>{"load2"})) << "paused: neither ticked nor physics";
}

TEST_F(TreeLists, LinkResolvedInTheLinkedPassBeforeTicks)
{
    auto* link = NewGameNode<TGameObjectLink>("target", Events->Parent());
    // The link is given a name that no node has yet. The target is created before Tick(), so the
    // linked pass is the first that can find it, and the tick event, which runs later, must
    // already see it.
    link->stringUpdate("later");
    TBaseGameObject* later = nullptr;
    // Captures later by reference, because it is assigned only after this event has been made.
    Event<TonTick>("tick", [&] { Journal.push_back(link->GetValue() == later ? "linked" : "not linked"); })
        ->Activate();
    later = NewGameNode<TBaseGameObjectList>("later", Obj);
    Tick(10);
    EXPECT_EQ(Journal, (std::vector<std::string>{"tick", "linked", "physics"}));
}

TEST_F(TreeLists, NodeDeletedDuringATickIsFreedAtItsEnd)
{
    TBaseGameObject* doomed = NewGameNode<TBaseGameObjectList>("doomed", Obj);
    NewGameNode<TGameObjectIntParam>("hp", doomed);
    // The handle is kept because the pointer must not be used once the node is freed, while a
    // lookup by handle simply returns null.
    const uint32_t handle = doomed->Handle();
    auto* tick = Event<TonTick>("tick", [&] {
        // Keeps the body from touching the node again if the event fires after it has been freed.
        if (FindObjectByHandle(handle)) {
            doomed->Delete();
            Journal.push_back(FindObjectByHandle(handle) ? "still there" : "gone");
        }
    });
    tick->Activate();
    Tick(10);
    EXPECT_EQ(Journal, (std::vector<std::string>{"tick", "still there", "physics"}));
    EXPECT_EQ(FindObjectByHandle(handle), nullptr) << "freed by the deleted pass of the same tick";
}

TEST_F(TreeLists, NodeDeletedDuringTheDeletedPassIsFreedTheTickAfter)
{
    TBaseGameObject* first = NewGameNode<TBaseGameObjectList>("first", Obj);
    TBaseGameObject* second = NewGameNode<TBaseGameObjectList>("second", Obj);
    const uint32_t firstHandle = first->Handle();
    const uint32_t secondHandle = second->Handle();
    // A subscriber reacting to the freed node deletes another one.
    TWatcher* watcher = Watcher();
    first->AddSubscriber(watcher);
    // The message arrives while the deleted pass is freeing first, so second joins the deleted
    // list in the middle of that pass. The pass leaves it alone: it is only marked after the first
    // tick and is freed in the next.
    watcher->OnMessage = [&](int32_t msg) {
        if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) second->Delete();
    };
    first->Delete();
    Tick(10);
    EXPECT_EQ(FindObjectByHandle(firstHandle), nullptr);
    ASSERT_NE(FindObjectByHandle(secondHandle), nullptr) << "appended after the entries of this pass";
    EXPECT_TRUE(second->IsDeleted());
    Tick(10);
    EXPECT_EQ(FindObjectByHandle(secondHandle), nullptr);
    EXPECT_FLOAT_EQ(DeletedObjects->LastDt(), 10);
}

TEST_F(TreeLists, PackThenDetachKeepsTheOtherChildren)
{
    TBaseGameObject* list = NewGameNode<TBaseGameObjectList>("list", Obj);
    TBaseGameObject* elsewhere = NewGameNode<TBaseGameObjectList>("elsewhere", Obj);
    std::vector<TBaseGameObject*> kids;
    for (const char* name : {"a", "b", "c", "d"}) kids.push_back(NewGameNode<TBaseGameObjectList>(name, list));
    // Moving a child away empties its slot and shifts nothing, so slots 0 and 2 become holes while
    // b stays in 1 and d in 3.
    kids[0]->SetParent(elsewhere);
    kids[2]->SetParent(elsewhere);
    ASSERT_EQ(ChildNames(list), (std::vector<std::string>{"<hole>", "b", "<hole>", "d"}));

    TBaseGameObject* packed = GetRootList("packed");
    // Adding to the packed list only queues the node: its parent is still Obj afterwards. The cast
    // is there to reach the Add of TBaseGameObjectList.
    dynamic_cast<TBaseGameObjectList*>(packed)->Add(list);
    Tick(10);
    EXPECT_EQ(ChildNames(list), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(packed->Children()->size(), 0u) << "the packed list empties itself";
    EXPECT_EQ(list->Parent(), Obj) << "the packed node keeps its place";

    // Packing moved b from slot 1 to 0 and d from 3 to 1. If b still held its old index, detaching
    // it now would clear slot 1 and lose d.
    kids[1]->SetParent(elsewhere);  // b moved from slot 1 to slot 0
    EXPECT_EQ(ChildNames(list), (std::vector<std::string>{"<hole>", "d"})) << "d keeps its slot";
    EXPECT_EQ(kids[3]->IndexInParent(), 1);
}

TEST_F(TreeLists, EventManagerPacksItsWholeSubtreeEachTick)
{
    auto* manager = NewGameNode<TGameEventManager>("manager", Obj);
    TBaseGameObject* inner = NewGameNode<TBaseGameObjectList>("inner", manager);
    TBaseGameObject* gone = NewGameNode<TBaseGameObjectList>("gone", manager);
    NewGameNode<TBaseGameObjectList>("x", inner)->Delete();
    NewGameNode<TBaseGameObjectList>("y", inner);
    gone->Delete();
    // Called directly, without the deleted pass, so the manager alone must drop x and gone from
    // the child lists. It works below its own level too: y moves from slot 1 to slot 0 of inner.
    manager->Tick(10);
    EXPECT_EQ(ChildNames(manager), (std::vector<std::string>{"inner"}));
    EXPECT_EQ(ChildNames(inner), (std::vector<std::string>{"y"}));
    EXPECT_EQ(inner->Children()->at(0)->IndexInParent(), 0);
}

TEST_F(TreeLists, EngineListsRefuseDeletion)
{
    TBaseGameObject* packed = GetRootList("packed");
    // The refusal has to come before the node is marked, which is why IsDeleted() is checked once
    // the exception has been caught.
    EXPECT_THROW(packed->Delete(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TPackedObjects.Delete error: the engine list ->packed->_G cannot be deleted"));
    EXPECT_FALSE(packed->IsDeleted());
}

// --- Smart lists and memory -----------------------------------------------------------------

class SmartLists : public TreeLists {
protected:
    void SetUp() override
    {
        TreeLists::SetUp();
        List = NewGameNode<TSmartList>("targeted", Obj);
        A = NewGameNode<TBaseGameObjectList>("shipA", Obj);
        B = NewGameNode<TBaseGameObjectList>("shipB", Obj);
    }
    // Collects the targets in link order. A null entry is a link without a live target, not the
    // end; only a false return from NextObject ends the walk.
    std::vector<TEngineObject*> Walk()
    {
        std::vector<TEngineObject*> out;
        int32_t it;
        List->FirstChild(it);
        TEngineObject* obj = nullptr;
        while (List->NextObject(it, obj)) out.push_back(obj);
        return out;
    }
    TSmartList* List = nullptr;
    TBaseGameObject* A = nullptr;
    TBaseGameObject* B = nullptr;
};

TEST_F(SmartLists, LinksNamedLikeTheirObjects)
{
    List->AddObject(A);
    List->AddObject(B);
    EXPECT_EQ(ChildNames(List), (std::vector<std::string>{"shipA", "shipB"}));
    EXPECT_STREQ(List->Find("shipA")->ClassName(), "TSmartLink");
    EXPECT_EQ(Walk(), (std::vector<TEngineObject*>{A, B}));
    ASSERT_NE(List->DefaultChildClass(), nullptr);
    EXPECT_STREQ(List->DefaultChildClass()->Name, "TSmartLink");
}

TEST_F(SmartLists, RemovingTheObjectDeletesItsLink)
{
    List->AddObject(A);
    List->AddObject(B);
    // Fetched before the removal so that the link itself can be examined. Delete only marks it,
    // and no tick runs here, so the pointer stays good.
    TBaseGameObject* linkA = List->Find("shipA");
    List->RemoveObject(A);
    EXPECT_TRUE(linkA->IsDeleted());
    EXPECT_EQ(Walk(), (std::vector<TEngineObject*>{B}));
    List->RemoveObject(A);  // no link left for it: nothing
    EXPECT_EQ(Walk(), (std::vector<TEngineObject*>{B}));
}

TEST_F(SmartLists, LinkToADeadTargetYieldsNil)
{
    List->AddObject(A);
    List->AddObject(B);
    // Deleting the target differs from RemoveObject: the link keeps its place and yields null,
    // both while the target is only marked and after Tick() has freed it.
    A->Delete();
    EXPECT_EQ(Walk(), (std::vector<TEngineObject*>{nullptr, B})) << "deleted: the link stays, empty";
    Tick(10);
    EXPECT_EQ(Walk(), (std::vector<TEngineObject*>{nullptr, B})) << "freed: still an empty link";
    EXPECT_FALSE(List->Find("shipA")->IsDeleted());
}

TEST_F(SmartLists, SettingNilByTextDeletesTheLink)
{
    List->AddObject(A);
    TBaseGameObject* link = List->Find("shipA");
    // Clearing the link by text deletes the link itself, whereas the death of its target leaves it
    // in the list, empty.
    link->stringUpdate("0");
    EXPECT_TRUE(link->IsDeleted());
    EXPECT_TRUE(Walk().empty());
}

TEST_F(TreeLists, MemoryNodesRememberAnObjectWithARange)
{
    auto* memory = NewGameNode<TGameObjectMemory>("memory", Obj);
    auto* node = NewGameNode<TGameObjectMemoryNode>("m1", memory);
    // The script of this test adds neither child; the memory node comes with both, in this order.
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"obj", "range"}));
    TBaseGameObject* target = NewGameNode<TBaseGameObjectList>("enemy", Obj);
    node->Obj()->SetValue(target);
    node->Range()->SetValue(250.0f);
    EXPECT_EQ(node->Obj()->GetValue(), target);
    EXPECT_FLOAT_EQ(node->Range()->GetValue(), 250.0f);
    for (const char* name : {"TSmartList", "TSmartLink", "TGameObjectMemory", "TGameObjectMemoryNode"})
        EXPECT_NE(GameClassManager().LookupClass(name), nullptr) << name;
}

}  // namespace
