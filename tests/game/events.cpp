// Events: firing (native handler, then the code between setHook and
// emptyHook with tmp set from the handles), quoting, fault guards, script
// execution, copies, collision registration, and the manager lists' firing
// order table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_events.h"
#include "game/ge_param.h"
#include "render/RE_BaseRenderUnit.h"
#include "support/TestSupport.h"
#include "support/TreeElsewhere.h"

namespace {

// An owner of events that records where it was asked to dump itself.
class TEventOwner : public TBaseGameObjectList {
    YORV_GAME_CLASS(TEventOwner)
public:
    // Nothing is written; the name is kept so that a test can tell that the dump was asked for and
    // where it would have gone.
    bool SaveToFile(const std::string& fileName) override
    {
        Saved.push_back(fileName);
        return true;
    }
    std::vector<std::string> Saved;
};

// Gives the handle as signed decimal text, the form in which event code sees it in tmp. A handle
// with its top bit set would print as a negative number, so expected values must go through this
// function too.
std::string HandleOf(const TEngineObject* obj)
{
    return std::to_string(static_cast<int32_t>(obj->Handle()));
}

// The tests share one small tree: an owner named ship1 under obj, with a list named events that
// holds the events under test. Reported paths read from the event upwards, hence
// ->onHit->events->ship1->obj->_G. The manager lists start empty, which lets tests name slots by
// number.
class Events : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before anything is made, so that TearDown can ask for exactly this count again. An
        // object created above this line would hide in the baseline.
        LiveAtStart = LiveObjectCount();
        M.Init();
        M.SetErrorEcho(false);
        // The engine reaches Lua through this global pointer, which has to be set before the hooks
        // and the tree are used. The machine belongs to the fixture, so TearDown sets the pointer
        // back to null.
        LuaMachine = &M;
        // The game scripts' hooks, as fixtures: they journal their calls.
        M.RunCommand("J = {} "
                     "function setHook(p, c) J[#J+1] = 'setHook|' .. p .. '|' .. c end "
                     "function emptyHook() J[#J+1] = 'emptyHook' end");
        CreateGlobalObjects();
        CreateGlobalLists();
        // The player's own events and timers are not what these tests count:
        // it goes, and its emptied slots with it.
        GetRootList("player")->Delete();
        for (const char* name : {"created", "ticked"}) {
            auto* list = dynamic_cast<tTickedObjects*>(GetRootList(name));
            list->Tick(0);
            list->Tick(0);
            // Ticking leaves null slots behind. With them gone, the first event that a test
            // activates gets slot 0.
            list->MutableChildren()->clear();
        }
        // Delete only marks the player; this pass over the deleted objects is what disposes of it.
        GetRootList("deleted")->Tick(0);
        Obj = GetRootList("obj");
        Ticked = dynamic_cast<tTickedObjects*>(GetRootList("ticked"));
        Created = dynamic_cast<tTickedObjects*>(GetRootList("created"));
        Created2 = dynamic_cast<tTickedObjects*>(GetRootList("created2"));
        ASSERT_NE(Ticked, nullptr);
        ASSERT_NE(Created, nullptr);
        ASSERT_NE(Created2, nullptr);
        Owner = NewGameNode<TEventOwner>("ship1", Obj);
        EventsList = NewGameNode<TGameEventList>("events", Owner);
    }
    void TearDown() override
    {
        FreeGlobalObjects();
        // Freed objects may still be queued for destruction. The queue has to be emptied before
        // the live objects are counted, or the comparison would fail on nodes that were merely
        // waiting.
        EODestroyManager().Process();
        LuaMachine = nullptr;
        EXPECT_EQ(LiveObjectCount(), LiveAtStart) << "every node of the tree is freed";
    }

    // An event under the owner's "events" whose handler journals itself in Lua.
    template <class T>
    T* MakeEvent(const std::string& name)
    {
        // The handler writes to Calls and also to the Lua journal. The second entry is what shows
        // its place relative to the hooks and the code. A test that sets its own handler replaces
        // this one and loses both records.
        T* ev = NewGameNode<T>(name, EventsList);
        ev->SetHandler([this, name](TEngineObject* obj, TEngineObject* data) {
            Calls.push_back(name);
            LastObj = obj;
            LastData = data;
            M.RunCommand("J[#J+1] = 'handler'");
        });
        return ev;
    }
    // Reads the Lua table J from index 1 up to the first nil. The table stays on the stack during
    // the loop, at -1 whenever rawgeti is called; one pop per entry and one for the table leave
    // the stack as it was.
    std::vector<std::string> Journal()
    {
        std::vector<std::string> out;
        lua_State* L = M.State();
        lua_getglobal(L, "J");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                // The nil that ends the walk was pushed as well, so it has to be popped before
                // leaving the loop.
                lua_pop(L, 1);
                break;
            }
            out.push_back(LuaArgStr(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }
    void ClearJournal() { M.RunCommand("J = {}"); }
    std::string Global(const std::string& expr) { return LuaEvalStr(expr); }

    size_t LiveAtStart = 0;
    TLuaMachine M;
    TBaseGameObject* Obj = nullptr;
    tTickedObjects* Ticked = nullptr;
    tTickedObjects* Created = nullptr;
    tTickedObjects* Created2 = nullptr;
    TEventOwner* Owner = nullptr;
    TBaseGameObject* EventsList = nullptr;
    std::vector<std::string> Calls;
    TEngineObject* LastObj = nullptr;
    TEngineObject* LastData = nullptr;
};

// --- Firing -----------------------------------------------------------------------------

TEST_F(Events, HandlerThenHookedCodeThatSeesTheHandles)
{
    // The full sequence of one firing is native handler, setHook with the path and the code, the
    // code itself, then emptyHook. tmp[1] holds the handle of eventObj and tmp[2] that of
    // eventData, both as strings.
    auto* ev = MakeEvent<TGameEvent>("onHit");
    TBaseGameObject* other = NewGameNode<TBaseGameObjectList>("other", Obj);
    const std::string code = "J[#J+1] = 'code|' .. type(tmp[1]) .. '|' .. tmp[1] .. '|' .. tmp[2]";
    ev->SetCode(code);
    ev->SetEventData(other);
    EXPECT_EQ(ev->GetEventObj(), Owner) << "preset to the owner of the events list";

    ev->Event();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"handler", "setHook|->onHit->events->ship1->obj->_G|" + code,
                                                   "code|string|" + HandleOf(Owner) + "|" + HandleOf(other),
                                                   "emptyHook"}));
    EXPECT_EQ(LastObj, Owner);
    EXPECT_EQ(LastData, other);
    EXPECT_TRUE(ev->Fired());
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Events, EmptyLinkLeavesItsTmpEntryNil)
{
    auto* ev = MakeEvent<TGameEvent>("onHit");
    ev->SetCode("J[#J+1] = tostring(tmp[1]) .. '|' .. tostring(tmp[2])");
    ev->SetEventObj(nullptr);
    // Stale values are planted so that a firing which only filled in the links it has would leave
    // them visible.
    M.RunCommand("tmp = {'stale', 'stale'}");
    ev->Event();
    // Entry 0 is the handler and entry 1 is setHook, so the output of the code is at index 2.
    EXPECT_EQ(Journal()[2], "nil|nil") << "the table is made anew before each run";
}

TEST_F(Events, TwoEventsWithTheSameCodeEachSeeTheirOwnPathAndHandles)
{
    // One compiled chunk serves both: its path and handles come as arguments.
    const std::string code = "J[#J+1] = tostring(tmp[2])";
    auto* a = MakeEvent<TGameEvent>("onA");
    auto* b = MakeEvent<TGameEvent>("onB");
    TBaseGameObject* x = NewGameNode<TBaseGameObjectList>("x", Obj);
    a->SetCode(code);
    b->SetCode(code);
    a->SetEventData(x);
    a->Event();
    // This event has no data. It runs straight after one that has, so a handle left over from that
    // run would show up here in place of nil.
    b->Event();
    a->Event();
    EXPECT_EQ(Journal(), (std::vector<std::string>{
                             "handler", "setHook|->onA->events->ship1->obj->_G|" + code, HandleOf(x), "emptyHook",
                             "handler", "setHook|->onB->events->ship1->obj->_G|" + code, "nil", "emptyHook",
                             "handler", "setHook|->onA->events->ship1->obj->_G|" + code, HandleOf(x), "emptyHook"}));
}

TEST_F(Events, EmptyCodeRunsNoLuaAtAll)
{
    auto* ev = MakeEvent<TGameEvent>("onHit");
    M.RunCommand("tmp = 'untouched'");
    ev->Event();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"handler"}));
    EXPECT_EQ(Global("tmp"), "untouched") << "not even tmp={} runs";
}

TEST_F(Events, CodeAndPathWithBracketsAndQuotesReachTheHookUnchanged)
{
    // Long brackets and quotes in the code, a quote and brackets in the path,
    // and a trailing comment that must not swallow the closing hook.
    auto* ev = MakeEvent<TGameEvent>("on\"Odd]]");
    const std::string code = "J[#J+1] = \"a]]b\" .. '[[c' -- a note";
    ev->SetCode(code);
    ev->Event();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"handler", "setHook|->on\"Odd]]->events->ship1->obj->_G|" + code,
                                                   "a]]b[[c", "emptyHook"}));
}

// Delete marks the event but does not free it at once, which is why it can still be called here. A
// firing that is already on its way to a deleted event must come to nothing: no handler, no code
// and no fired mark.
TEST_F(Events, DeletedEventDoesNotFire)
{
    auto* ev = MakeEvent<TGameEvent>("onHit");
    ev->SetCode("J[#J+1] = 'code'");
    ev->Delete();
    ev->Event();
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(ev->Fired());
}

// A handler is required even of an event that is meant to run script code. Without one the firing
// stops with a fatal report.
TEST_F(Events, FiringWithoutHandlerIsFatal)
{
    auto* ev = NewGameNode<TGameEvent>("onHit", EventsList);
    EXPECT_THROW(ev->Event(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(" TGameEvent.Event error:->onHit->events->ship1->obj->_G fvalue not assigned"));
}

// A C++ exception from a handler does not reach the caller as it is. The owner is asked to dump
// itself, the fault is reported with the event's path, and the caller gets EShutdownRequested.
// Because the handler comes first, the code that was set does not run.
TEST_F(Events, HandlerFaultDumpsTheOwnerAndIsFatal)
{
    auto* ev = NewGameNode<TGameEvent>("onHit", EventsList);
    ev->SetHandler([](TEngineObject*, TEngineObject*) { throw std::runtime_error("boom"); });
    ev->SetCode("J[#J+1] = 'code'");
    EXPECT_THROW(ev->Event(), EShutdownRequested);
    EXPECT_EQ(Owner->Saved, (std::vector<std::string>{LogDir + "/last_AV_object.lua"}));
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "Exception in the event object ->onHit->events->ship1->obj->_G ");
    EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    EXPECT_TRUE(Journal().empty()) << "the code does not run after the fatal report";
}

int EngineThrows(lua_State*)
{
    throw std::runtime_error("native fault");
}

TEST_F(Events, FaultInsideTheChunkIsReportedWithTheCode)
{
    // LuaSafe wraps the native function so that a C++ exception can come up through a Lua call.
    // The firing then reports it together with the text of the code that was running.
    RegisterLuaFunction(M.State(), "engine_Throws", LuaSafe<EngineThrows>);
    auto* ev = MakeEvent<TGameEvent>("onHit");
    ev->SetCode("engine_Throws()");
    EXPECT_THROW(ev->Event(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Exception in object ->onHit->events->ship1->obj->_G in string engine_Throws()"));
}

// A Lua error differs from a native fault: Event() returns normally and no report is made. A
// script mistake in event code therefore goes unnoticed by the caller.
TEST_F(Events, LuaErrorsOfTheCodeAreNotInspected)
{
    auto* ev = MakeEvent<TGameEvent>("onHit");
    ev->SetCode("error('script bug')");
    ev->Event();
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// This class ends its firing after the handler. Code may be set on it, but neither the code nor
// the hooks around it run.
TEST_F(Events, ParamTickRunsOnlyItsHandler)
{
    auto* tick = NewGameNode<TGameObjectParamTick>("onTick", EventsList);
    int calls = 0;
    tick->SetHandler([&](TEngineObject*, TEngineObject*) { ++calls; });
    tick->SetCode("J[#J+1] = 'code'");
    tick->Event();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Journal().empty());
}

// --- Script access ------------------------------------------------------------------------

TEST_F(Events, CodeIsTheValueOfTheEventNode)
{
    // The code lives in the child node named event. Writing the event's own string value stores it
    // there, so the three ways of reading it agree.
    auto* ev = MakeEvent<TGameEvent>("onHit");
    ev->stringUpdate("x = 1");
    EXPECT_EQ(ev->stringValue(), "x = 1");
    EXPECT_EQ(ev->Code(), "x = 1");
    EXPECT_EQ(dynamic_cast<TGameObjectStringParam*>(ev->Find("event"))->GetValue(), "x = 1");
}

// The order of the children is part of the contract: a change to the order in which the event
// makes them shows up here.
TEST_F(Events, ChildrenInTheirFixedOrder)
{
    auto* ev = MakeEvent<TGameEvent>("onHit");
    std::vector<std::string> names;
    for (TBaseGameObject* c : *ev->Children()) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"eventObj", "eventData", "event", "active"}));
    EXPECT_STREQ(ev->Find("active")->ClassName(), "TGameObjectIntNonSavedParam");
}

struct TExecuteCase {
    const char* Name;
    int Handles;  // 0, 1 or 2 handle arguments after the path
    bool ObjChanges;
    bool DataChanges;
};

// Execute takes its arguments by position: a path, then optionally the handle for eventObj, then
// the one for eventData. A link without an argument keeps what it held.
TEST_F(Events, ExecuteSetsTheGivenLinksThenFires)
{
    const TExecuteCase cases[] = {
        {"path only", 0, false, false},
        {"with eventObj", 1, true, false},
        {"with both", 2, true, true},
    };
    TBaseGameObject* a = NewGameNode<TBaseGameObjectList>("a", Obj);
    TBaseGameObject* b = NewGameNode<TBaseGameObjectList>("b", Obj);
    TBaseGameObject* before = NewGameNode<TBaseGameObjectList>("before", Obj);
    lua_State* L = M.State();
    for (const TExecuteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* ev = MakeEvent<TGameEvent>(std::string("ev_") + c.Name);
        // A known object is placed in the data link so that "unchanged" can be told apart from
        // "cleared".
        ev->SetEventData(before);
        Calls.clear();
        // Arguments are counted from the bottom of the stack, so values left from an earlier case
        // would be taken for handles.
        lua_settop(L, 0);
        lua_pushstring(L, "obj.ship1.events.ev");
        // One handle goes in as text and the other as a number, since both forms have to be
        // accepted.
        if (c.Handles >= 1) lua_pushstring(L, HandleOf(a).c_str());
        if (c.Handles >= 2) lua_pushnumber(L, static_cast<int32_t>(b->Handle()));
        EXPECT_EQ(ev->Execute(L), 0);
        lua_settop(L, 0);
        ASSERT_EQ(Calls.size(), 1u);
        EXPECT_EQ(LastObj, c.ObjChanges ? a : static_cast<TEngineObject*>(Owner));
        EXPECT_EQ(LastData, c.DataChanges ? b : before);
    }
}

TEST_F(Events, ExecuteRefusesAHandleOfNoLiveObject)
{
    auto* ev = MakeEvent<TGameEvent>("onHit");
    TBaseGameObject* gone = NewGameNode<TBaseGameObjectList>("gone", Obj);
    const std::string stale = HandleOf(gone);
    gone->Delete();
    // The deleted object's handle stops resolving once this pass has freed it. That makes the
    // handle stale, not merely that of a marked object.
    DeletedObjects->Tick(0);
    lua_State* L = M.State();
    lua_settop(L, 0);
    lua_pushstring(L, "obj.ship1.events.onHit");
    lua_pushstring(L, stale.c_str());
    EXPECT_THROW(ev->Execute(L), EShutdownRequested);
    lua_settop(L, 0);
    EXPECT_TRUE(yorv_test::Reported("TGameEvent.Execute error ->onHit->events->ship1->obj->_G: no live object has the "
                                    "handle " +
                                    stale));
    // The check comes before any effect: the handler was not called, and eventObj still points at
    // the owner.
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(ev->GetEventObj(), Owner);
}

// Zero is the handle for "no object" and is told apart from a stale one: it clears the link and
// the event fires, where a stale handle is a fatal error.
TEST_F(Events, ExecuteWithHandleZeroClearsTheLink)
{
    auto* ev = MakeEvent<TGameEvent>("onHit");
    lua_State* L = M.State();
    lua_settop(L, 0);
    lua_pushstring(L, "obj.ship1.events.onHit");
    lua_pushstring(L, "0");
    ev->Execute(L);
    lua_settop(L, 0);
    EXPECT_EQ(LastObj, nullptr);
}

// --- Copies ----------------------------------------------------------------------------------

TEST_F(Events, CopiesAreInactiveExceptCreationEvents)
{
    // The tick event has to be activated by hand, while the creation event is active as soon as it
    // is made. The copies follow the same pattern: the tick copy starts inactive with index -1,
    // whatever the state of its source, and the creation copy registers itself.
    auto* tick = MakeEvent<TonTick>("onTick");
    auto* created = MakeEvent<TonCreated>("onCreated");
    tick->SetCode("a = 1");
    created->SetCode("b = 2");
    tick->Activate();
    ASSERT_TRUE(tick->IsActive());
    ASSERT_TRUE(created->IsActive());

    TBaseGameObject* copy = NewGameNode<TBaseGameObjectList>("copy", Obj);
    EventsList->CopyStructureTo(copy);
    auto* tickCopy = dynamic_cast<TonTick*>(copy->Find("onTick"));
    auto* createdCopy = dynamic_cast<TonCreated*>(copy->Find("onCreated"));
    ASSERT_NE(tickCopy, nullptr);
    ASSERT_NE(createdCopy, nullptr);
    EXPECT_FALSE(tickCopy->IsActive());
    EXPECT_EQ(tickCopy->ManagedIndex(), -1);
    EXPECT_EQ(tickCopy->Code(), "a = 1");
    EXPECT_TRUE(createdCopy->IsActive());
    EXPECT_EQ(createdCopy->Code(), "b = 2");
    EXPECT_EQ(Created->Children()->at(static_cast<size_t>(createdCopy->ManagedIndex())), createdCopy)
        << "the copy is registered, not only flagged";
    EXPECT_TRUE(tick->IsActive()) << "the source keeps its state";
    EXPECT_TRUE(created->IsActive());
}

// --- Collision events -----------------------------------------------------------------------

class CollisionEvents : public Events {
protected:
    void SetUp() override
    {
        Events::SetUp();
        Unit = TBaseRenderUnit::Class().Init(nullptr);
        Hex = NewGameNode<TGameObjectFreeLink>("hex", Owner);
    }
    void TearDown() override
    {
        // The unit lies outside the tree and has to be released here. This must happen before the
        // base TearDown, which counts live objects and would find it left over.
        if (Unit->DiscardBRU()) Unit->Free();
        EODestroyManager().Process();
        Events::TearDown();
    }
    TBaseRenderUnit* Unit = nullptr;
    TGameObjectFreeLink* Hex = nullptr;
};

TEST_F(CollisionEvents, ActivationRegistersWithTheOwnersBody)
{
    Hex->SetValue(Unit);
    auto* ev = MakeEvent<tOnCollision>("onCollision");
    ev->Activate();
    // The unit holds an interface pointer, which can differ in address from the event object. The
    // comparisons below therefore cast the event to the interface first.
    IGameCollisionEvent* held = Unit->GetCollisionEvent();
    ASSERT_EQ(held, static_cast<IGameCollisionEvent*>(ev));
    void* intf = nullptr;
    ASSERT_TRUE(ev->QueryInterface(IID_IGameCollisionEvent, &intf));
    EXPECT_EQ(intf, static_cast<void*>(held));
    ASSERT_TRUE(ev->QueryInterface(IID_IGameEvent, &intf));
    EXPECT_EQ(intf, static_cast<void*>(static_cast<IGameEvent*>(ev)));

    // As the collision tests fire it.
    TBaseGameObject* other = NewGameNode<TBaseGameObjectList>("rock", Obj);
    held->SetEventData(other);
    EXPECT_EQ(held->GetEventObj(), Owner);
    held->Event();
    EXPECT_EQ(Calls, (std::vector<std::string>{"onCollision"}));
    EXPECT_EQ(LastData, other);
    EXPECT_TRUE(ev->Fired());
    ev->ClearFired();
    EXPECT_FALSE(ev->Fired());

    // The unit keeps a plain pointer to the event, so leaving the active state has to take it
    // back.
    ev->Deactivate();
    EXPECT_EQ(Unit->GetCollisionEvent(), nullptr);
}

// Deletion must do what Deactivate does. The body outlives the event, and a later collision would
// otherwise call through a pointer to freed memory.
TEST_F(CollisionEvents, DeletingTheEventClearsTheBody)
{
    Hex->SetValue(Unit);
    auto* ev = MakeEvent<tOnCollision>("onCollision");
    ev->Activate();
    ev->Delete();
    EXPECT_EQ(Unit->GetCollisionEvent(), nullptr) << "the unit would keep a freed event";
}

TEST_F(CollisionEvents, OwnerWithoutBodyIsRefusedWithAReport)
{
    auto* ev = MakeEvent<tOnCollision>("onCollision");
    // The hex link was left empty, so there is nothing to register with. The activation fails with
    // a report, and a Deactivate after it has to be harmless.
    EXPECT_THROW(ev->Activate(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(
        "tOnCollision.Activate error: ->onCollision->events->ship1->obj->_G - the owner has no render body"));
    EXPECT_EQ(Unit->GetCollisionEvent(), nullptr);
    ev->Deactivate();  // nothing to clear
}

// --- Activation -------------------------------------------------------------------------------

TEST_F(Events, ActivatingAnEventThatCannotBeIsFatal)
{
    auto* ev = MakeEvent<TGameEvent>("onHit");
    EXPECT_THROW(ev->Activate(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameEvent.Activate error: попытка активизации обьекта "
                                    "->onHit->events->ship1->obj->_G "));
    EXPECT_FALSE(ev->IsActive());
}

// The manager decides which pass fires an event. Those whose manager is null are not fired from a
// list: something else has to call them.
TEST_F(Events, ManagersOfTheEventClasses)
{
    EXPECT_EQ(MakeEvent<TonTick>("t")->Manager(), Ticked);
    EXPECT_EQ(MakeEvent<TonCreated>("c")->Manager(), Created);
    EXPECT_EQ(MakeEvent<TonLoad>("l")->Manager(), Created2);
    EXPECT_EQ(MakeEvent<TonLink>("k")->Manager(), GetRootList("linked"));
    EXPECT_EQ(MakeEvent<tOnCollision>("o")->Manager(), nullptr);
    EXPECT_EQ(MakeEvent<TonDestroyed>("d")->Manager(), nullptr);
    EXPECT_EQ(MakeEvent<TGameEvent>("e")->Manager(), nullptr);
    for (const char* name : {"TGameEvent", "TonTick", "TonCreated", "TonLoad", "tOnCollision", "TonDestroyed",
                             "TGameEventList", "TGameEventManager"})
        EXPECT_NE(GameClassManager().LookupClass(name), nullptr) << name << " can be made by scripts";
}

TEST_F(Events, ActivatingTwiceRegistersOnce)
{
    auto* ev = MakeEvent<TonTick>("onTick");
    ev->Activate();
    ev->Activate();
    // Both the list and the order table must hold a single entry. A second one in either could
    // fire the handler twice in one pass.
    EXPECT_EQ(Ticked->Count(), 1);
    EXPECT_EQ(Ticked->Order().InUse(), 1);
    Ticked->Tick(16);
    EXPECT_EQ(Calls.size(), 1u);
    EXPECT_EQ(LastData, Ticked) << "the list itself is the data";
    EXPECT_FLOAT_EQ(Ticked->Dt(), 16);
}

TEST_F(Events, DeactivatingAnInactiveEventDoesNothing)
{
    auto* ev = MakeEvent<TonTick>("onTick");
    ev->Deactivate();
    EXPECT_FALSE(ev->IsActive());
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// An event remembers its slot number, so removing one must not shift the others. The slot becomes
// null, b stays at index 1, and the pass skips the gap.
TEST_F(Events, DeletingAnActiveEventLeavesAHole)
{
    auto* a = MakeEvent<TonTick>("a");
    auto* b = MakeEvent<TonTick>("b");
    a->Activate();
    b->Activate();
    a->Delete();
    ASSERT_EQ(Ticked->Children()->size(), 2u);
    EXPECT_EQ((*Ticked->Children())[0], nullptr);
    EXPECT_EQ((*Ticked->Children())[1], b);
    EXPECT_EQ(a->ManagedIndex(), -1);
    Ticked->Tick(10);
    EXPECT_EQ(Calls, (std::vector<std::string>{"b"}));
}

TEST_F(Events, DeactivatedEarlierInAPassDoesNotFire)
{
    auto* a = MakeEvent<TonTick>("a");
    auto* b = MakeEvent<TonTick>("b");
    auto* c = MakeEvent<TonTick>("c");
    for (auto* e : {a, b, c}) e->Activate();
    // This replaces the journaling handler, so the name has to be recorded by hand. Deactivating b
    // from here tests that the pass checks for an event again when its turn comes.
    a->SetHandler([&](TEngineObject*, TEngineObject*) {
        Calls.push_back("a");
        b->Deactivate();
    });
    Ticked->Tick(10);
    EXPECT_EQ(Calls, (std::vector<std::string>{"a", "c"}));
}

TEST_F(Events, SlotRefilledAheadInAPassFiresItsNewEvent)
{
    // The pass looks events up some places before it fires them: one that
    // leaves there, its slot taken by another, must not fire; the other does.
    std::vector<TGameEvent*> events;
    for (int i = 0; i < 6; ++i) events.push_back(MakeEvent<TonTick>("e" + std::to_string(i)));
    auto* late = MakeEvent<TonTick>("late");
    for (auto* e : events) e->Activate();
    events[0]->SetHandler([&](TEngineObject*, TEngineObject*) {
        Calls.push_back("e0");
        events[4]->Deactivate();
        late->Activate();
    });
    Ticked->Tick(10);
    // The newcomer took the freed slot 4. Since that slot is already in the order table, it fires
    // where e4 would have fired, before e5, and not at the end.
    EXPECT_EQ(late->ManagedIndex(), 4);
    EXPECT_EQ(Calls, (std::vector<std::string>{"e0", "e1", "e2", "e3", "late", "e5"}));
}

TEST_F(Events, ActivatedDuringAPassFiresInIt)
{
    auto* a = MakeEvent<TonTick>("a");
    auto* late = MakeEvent<TonTick>("late");
    a->Activate();
    // The new event is appended while the pass is running. The pass must look at the current end
    // of the order, not at the end it had when it began.
    a->SetHandler([&](TEngineObject*, TEngineObject*) {
        Calls.push_back("a");
        late->Activate();
    });
    Ticked->Tick(10);
    EXPECT_EQ(Calls, (std::vector<std::string>{"a", "late"}));
}

// The order table holds slot numbers. After a, b, c it is 0, 1, 2; the pass drops 0, and d,
// reusing slot 0, is appended: 1, 2, 0, which fires b, c, d. When e takes slot 1 before a pass has
// dropped it, the entry still stands, so e fires first.
TEST_F(Events, FiringFollowsTheOrderTableNotTheList)
{
    auto* a = MakeEvent<TonTick>("a");
    auto* b = MakeEvent<TonTick>("b");
    auto* c = MakeEvent<TonTick>("c");
    auto* d = MakeEvent<TonTick>("d");
    auto* e = MakeEvent<TonTick>("e");
    for (auto* ev : {a, b, c}) ev->Activate();

    // a leaves and the pass drops its entry; d then takes a's hole (slot 0)
    // but enters the order last.
    a->Deactivate();
    Ticked->Tick(10);
    d->Activate();
    EXPECT_EQ(d->ManagedIndex(), 0);
    Calls.clear();
    Ticked->Tick(10);
    EXPECT_EQ(Calls, (std::vector<std::string>{"b", "c", "d"}));

    // b leaves and e takes its slot before the next pass: e fires in b's place.
    b->Deactivate();
    e->Activate();
    EXPECT_EQ(e->ManagedIndex(), 1);
    Calls.clear();
    Ticked->Tick(10);
    EXPECT_EQ(Calls, (std::vector<std::string>{"e", "c", "d"}));
}

// The rule is that a new event goes into the lowest null slot, or to the end if there is none. The
// steps open slots by different routes, including ones that bypass Deactivate, so a remembered
// "first hole" that missed one of them would show up as a wrong index.
TEST_F(Events, ActivationTakesTheFirstHoleHoweverItWasMade)
{
    std::vector<TonTick*> events;
    auto activateNew = [&] {
        TonTick* ev = MakeEvent<TonTick>("e" + std::to_string(events.size()));
        events.push_back(ev);
        const TGameChildList& list = *Ticked->Children();
        // The expected slot is worked out by a plain search before the activation, because the
        // list is held by reference and changes with it. If nothing is found, the result is the
        // list's size, meaning an append.
        const auto hole = std::find(list.begin(), list.end(), nullptr);
        const auto expected = static_cast<int32_t>(hole - list.begin());
        ev->Activate();
        EXPECT_EQ(ev->ManagedIndex(), expected);
        EXPECT_EQ((*Ticked->Children())[static_cast<size_t>(expected)], ev);
    };
    for (int i = 0; i < 8; ++i) activateNew();
    TBaseGameObject* stray = nullptr;
    // Each step opens holes its own way, then a new event is activated.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"deactivated high then low", [&] { events[6]->Deactivate(); events[2]->Deactivate(); }},
        {"deleted", [&] { events[1]->Delete(); }},
        {"ticked between", [&] { events[4]->Deactivate(); Ticked->Tick(0); }},
        {"a node made in the list, then deleted",
         [&] {
             stray = NewGameNode<TBaseGameObject>("stray", Ticked);
             events[0]->Deactivate();
             stray->Delete();
         }},
        {"written through the list",
         [&] {
             TBaseGameObject* held = NewGameNode<TBaseGameObject>("held", Obj);
             // The slot is taken by an object that is not an event, and then cleared by writing to
             // the list directly. No event method takes part, so the list cannot learn of the hole
             // from one.
             const int32_t at = Ticked->Add(held);
             events[5]->Deactivate();
             (*Ticked->MutableChildren())[static_cast<size_t>(at)] = nullptr;
         }},
        {"nothing", [] {}},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        // Two activations follow a step: the first takes the lowest hole, the second the next one
        // or the end of the list. A hint that is not moved on after use would fail at the second.
        activateNew();
        activateNew();
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Events, CreatedFiresOnceAndEmptiesItsList)
{
    MakeEvent<TonCreated>("onCreated");
    EXPECT_EQ(Created->Count(), 1);
    Created->Tick(10);
    Created->Tick(10);
    EXPECT_EQ(Calls, (std::vector<std::string>{"onCreated"}));
    EXPECT_EQ(Created->Count(), 0);
    // Firing empties the order table as well as the list, so nothing of the event is left for the
    // next pass.
    EXPECT_EQ(Created->Order().InUse(), 0);
}

// The tree runs the created pass before the ticked one here, as the calls below do. An event made
// during the ticked pass waits for the next created pass. The handler of a does not record itself,
// so Calls stays empty until then.
TEST_F(Events, CreatedMadeInsideATickFiresInTheNextCreatedPass)
{
    auto* a = MakeEvent<TonTick>("a");
    a->Activate();
    a->SetHandler([&](TEngineObject*, TEngineObject*) {
        // The lookup keeps a second run of the handler from making another event of the same name.
        if (!EventsList->Find("made")) MakeEvent<TonCreated>("made");
    });
    Created->Tick(10);
    Ticked->Tick(10);
    EXPECT_TRUE(Calls.empty());
    Created->Tick(10);
    EXPECT_EQ(Calls, (std::vector<std::string>{"made"}));
}

// Unlike a creation event, a load event is not active when made. Firing deactivates it, and it can
// then be activated again for one more firing.
TEST_F(Events, LoadFiresOncePerActivation)
{
    auto* load = MakeEvent<TonLoad>("onLoad");
    Created2->Tick(10);
    EXPECT_TRUE(Calls.empty()) << "not active until activated";
    load->Activate();
    Created2->Tick(10);
    Created2->Tick(10);
    EXPECT_EQ(Calls.size(), 1u);
    load->Activate();
    Created2->Tick(10);
    EXPECT_EQ(Calls.size(), 2u);
    EXPECT_FALSE(load->IsActive());
}

// Random steps over ticked events with handlers and no code, with changes
// elsewhere in the tree between changes of what their held firings rest
// on: every pass calls each handler with what its links hold now and runs
// each code there is, the code a handler sets on its own event included.
TEST_F(Events, HeldFiringsOfTickedEventsDoWhatFiringsThroughTheNodesDo)
{
    constexpr int kEvents = 6;
    std::vector<TBaseGameObject*> owners;
    std::vector<TonTick*> events;
    std::vector<int> setsCodeOnce(kEvents, 0);
    // Which of two handlers each event has: they tell themselves apart.
    std::vector<char> handler(kEvents, 'a');
    std::vector<std::string> seen;
    // The tag tells the two handlers of an event apart in the record. An entry such as
    // 3b|handle|handle means event 3, second handler, then eventObj and eventData, with "-" for an
    // empty link.
    auto handlerOf = [&](int e, char tag) {
        return [&, e, tag](TEngineObject* obj, TEngineObject* data) {
            seen.push_back(std::to_string(e) + tag + "|" + (obj ? HandleOf(obj) : "-") + "|" +
                           (data ? HandleOf(data) : "-"));
            if (setsCodeOnce[static_cast<size_t>(e)]) {
                // The flag is cleared first, so the code is set in one firing only. It runs in
                // that same firing, because the code is read after the handler returns.
                setsCodeOnce[static_cast<size_t>(e)] = 0;
                events[static_cast<size_t>(e)]->SetCode("J[#J+1] = 'late " + std::to_string(e) + "'");
            }
        };
    };
    for (int e = 0; e < kEvents; ++e) {
        TBaseGameObject* owner = NewGameNode<TBaseGameObjectList>("owner" + std::to_string(e), Obj);
        owners.push_back(owner);
        auto* ev = NewGameNode<TonTick>("onTick", NewGameNode<TGameEventList>("events", owner));
        ev->SetHandler(handlerOf(e, 'a'));
        ev->Activate();
        events.push_back(ev);
    }
    yorv_test::TTreeElsewhere elsewhere(Obj);
    // The fixed seed makes a failure repeatable: the round number in the message leads back to the
    // same step. Adding or removing a call of rng changes all later steps.
    std::mt19937 rng(1225);
    // Gives 0 to n-1 by remainder. The standard distributions may give other sequences with
    // another library, whereas the generator itself is specified exactly.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Takes the event to leave out as orphan: one still marked active whose slot has been emptied,
    // so the pass cannot reach it. With -1 no event is left out.
    auto expectTick = [&](const std::string& step, int orphan) {
        std::vector<std::string> calls, codes;
        for (int e = 0; e < kEvents; ++e) {
            TonTick* ev = events[static_cast<size_t>(e)];
            if (!ev->IsActive() || e == orphan) continue;
            TEngineObject* obj = ev->GetEventObj();
            // The data is expected to be the list whatever the link holds now, because the pass
            // sets it before it fires.
            calls.push_back(std::to_string(e) + handler[static_cast<size_t>(e)] + "|" + (obj ? HandleOf(obj) : "-") +
                            "|" + HandleOf(Ticked));
            // The code is read after the handler.
            if (setsCodeOnce[static_cast<size_t>(e)])
                codes.push_back("J[#J+1] = 'late " + std::to_string(e) + "'");
            else if (!ev->Code().empty())
                codes.push_back(ev->Code());
        }
        seen.clear();
        ClearJournal();
        Ticked->Tick(16);
        std::vector<std::string> ran;
        for (const std::string& line : Journal())
            if (line.rfind("setHook|", 0) == 0) ran.push_back(line.substr(line.rfind('|') + 1));
        // Both sides are sorted, so this test checks what ran and how often, not in which order;
        // the order has tests of its own.
        std::sort(calls.begin(), calls.end());
        std::sort(codes.begin(), codes.end());
        std::sort(seen.begin(), seen.end());
        std::sort(ran.begin(), ran.end());
        EXPECT_EQ(seen, calls) << step;
        EXPECT_EQ(ran, codes) << step;
        // The link node itself must read as the list after the pass, not only the argument that
        // the handler received.
        for (int e = 0; e < kEvents; ++e)
            if (events[static_cast<size_t>(e)]->IsActive() && e != orphan)
                EXPECT_EQ(events[static_cast<size_t>(e)]->GetEventData(), Ticked) << step << ", event " << e;
    };
    for (int round = 0; round < 600; ++round) {
        const int e = pick(kEvents);
        TonTick* ev = events[static_cast<size_t>(e)];
        std::string step;
        int orphan = -1;
        // Kinds 0 to 3 fall through to the default and change other parts of the tree; 4 to 13
        // change the events themselves or what they depend on.
        const int kind = pick(14);
        switch (kind) {
        case 4:
            step = "eventObj retargeted";
            ev->SetEventObj(rng() % 4 ? owners[static_cast<size_t>(pick(kEvents))] : nullptr);
            break;
        case 5:
            step = "eventData pointed elsewhere";
            // The value set here must not reach the handler. It tests that the pass writes the
            // data link again even if it pointed at the list in the pass before.
            ev->SetEventData(rng() % 2 ? elsewhere.Root() : nullptr);
            break;
        case 6:
            step = "code set or cleared";
            ev->SetCode(ev->Code().empty() ? "J[#J+1] = 'code " + std::to_string(e) + "'" : "");
            break;
        case 7:
            step = "code set by the handler";
            // If the event is inactive now, the flag waits until a later pass fires it.
            setsCodeOnce[static_cast<size_t>(e)] = 1;
            break;
        case 8:
            step = "code or eventObj replaced";
            if (rng() % 3 == 0) {
                // A later child of the name is the one Find gives.
                if (rng() % 2)
                    NewGameNode<TGameObjectStringParam>("event", ev)->SetValue(rng() % 2 ? "J[#J+1] = 'new'" : "");
                else
                    NewGameNode<TGameObjectFreeLink>("eventObj", ev)->SetValue(owners[static_cast<size_t>(pick(kEvents))]);
            } else if (rng() % 2) {
                // The value is read before its node is deleted and given to the new node. Only the
                // node's identity changes, so a remembered pointer to the old node is what would
                // go wrong.
                const std::string code = ev->Code();
                ev->Find("event")->Delete();
                NewGameNode<TGameObjectStringParam>("event", ev)->SetValue(code);
            } else {
                TEngineObject* obj = ev->GetEventObj();
                ev->Find("eventObj")->Delete();
                NewGameNode<TGameObjectFreeLink>("eventObj", ev)->SetValue(obj);
            }
            break;
        case 9:
            step = "deactivated or activated";
            if (ev->IsActive())
                ev->Deactivate();
            else
                ev->Activate();
            break;
        case 10: {
            step = "a slot emptied past ClearSlot";
            if (!ev->IsActive()) break;
            const auto index = static_cast<size_t>(ev->ManagedIndex());
            (*Ticked->MutableChildren())[index] = nullptr;
            // The check runs here while the slot is empty, with the event named as the orphan, and
            // the continue below skips the usual one.
            expectTick(step, e);
            (*Ticked->MutableChildren())[index] = ev;
            // The event was put back just before, because Deactivate stops with a fatal report if
            // the slot does not hold the event.
            ev->Deactivate();
            continue;
        }
        case 11:
            step = "the owner's events list gets a node";
            NewGameNode<TBaseGameObjectList>("x" + std::to_string(round), owners[static_cast<size_t>(e)]->Find("events"));
            break;
        case 12:
            step = "the other handler";
            // The record is switched together with the handler, so the next expected entry carries
            // the new tag.
            handler[static_cast<size_t>(e)] = handler[static_cast<size_t>(e)] == 'a' ? 'b' : 'a';
            ev->SetHandler(handlerOf(e, handler[static_cast<size_t>(e)]));
            break;
        case 13:
            step = "nothing";
            break;
        default:
            elsewhere.Change(kind, rng, round, step);
            break;
        }
        expectTick(std::to_string(round) + ": " + step, orphan);
    }
    // The handlers refer to local variables of this test. Inactive events are out of reach of a
    // pass that runs after those variables are gone.
    for (TonTick* ev : events) ev->Deactivate();
}

TEST_F(Events, ManagerSlotThatNoLongerHoldsTheEventIsFatal)
{
    auto* a = MakeEvent<TonTick>("a");
    auto* b = MakeEvent<TonTick>("b");
    a->Activate();
    b->Activate();
    a->Deactivate();
    // Packing moves events without telling them their new slot. It must therefore not be used on a
    // list with active events, whose later Deactivate would clear a slot that belongs to another.
    Ticked->PackChildren();  // b moves to slot 0; it still believes slot 1
    EXPECT_THROW(b->Deactivate(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameEvent.Deactivate error:eventManager.objects[managedIndex]<>self"));
}

TEST(TickedOrder, HoldsEachIndexOnceUpToTheLimit)
{
    TTickedOrder order;
    for (int32_t i = 0; i < TTickedOrder::kLimit; ++i) order.Add(i);
    // The value 5 is already present, so it is ignored: Last and Additions stay as the loop left
    // them, even with the table at its limit.
    order.Add(5);
    EXPECT_EQ(order.Last(), TTickedOrder::kLimit - 1);
    EXPECT_EQ(order.Additions(), TTickedOrder::kLimit);
    EXPECT_TRUE(yorv_test::Reports().empty());

    EXPECT_THROW(order.Add(TTickedOrder::kLimit), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Spellcaster level is too low!"));
    // Had the report returned: nothing more is taken.
    EXPECT_THROW(order.Add(TTickedOrder::kLimit + 1), EShutdownRequested);
    // Last has moved on by one from kLimit-1: the first index over the limit was entered before
    // the report, while the second added nothing.
    EXPECT_EQ(order.Last(), TTickedOrder::kLimit);
}

TEST(TickedOrder, DroppedEntriesLeaveOnCompactionInOrder)
{
    TTickedOrder order;
    for (int32_t i : {4, 2, 7, 1}) order.Add(i);
    // Drop takes a position, not a stored value. Position 1 holds 2 and position 3 holds 1, so 4
    // and 7 remain and keep their order when Compact closes the gaps.
    order.Drop(1);
    order.Drop(3);
    EXPECT_EQ(order.InUse(), 2);
    order.Compact();
    ASSERT_EQ(order.Last(), 1);
    EXPECT_EQ(order.At(0), 4);
    EXPECT_EQ(order.At(1), 7);
    order.Add(2);  // dropped, so it enters again, last
    EXPECT_EQ(order.At(2), 2);
}

}  // namespace
