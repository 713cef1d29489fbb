// Task queues: cloning sequences from "sequences", the order and length of
// tasks, the start actions, the pools, and flushing.
#include "AiKit.h"

namespace {

using aitest::AiKit;

// Runs the task queue of a ship tick by tick and checks what comes out: the orders recorded in
// Pilot, the queue's list of tasks, the pools, and Lua variables set by scripts. Tasks are made as
// children of a manager, given a ship as their self object and inserted; Next starts the one whose
// turn it is, and Step or Trace lets time pass. A TTaskuseSequence puts clones of a named
// template's tasks behind itself. The fixture supplies one ship with its queue and a second one as
// target, and the teleport tests add a location to that.
class TaskQueue : public AiKit {
protected:
    void SetUp() override
    {
        AiKit::SetUp();
        Self = Ship("self", "red");
        Target = Ship("target", "blue");
        Q = Tasks(Self);
    }
    // A TTaskuseSequence for name queued last on the ship.
    TGameObjTask* UseSequence(const std::string& name)
    {
        // The task is queued before its sequenceId is set. That works because the name is looked
        // up when the task starts, so it must be set before Next.
        auto* use = Queue<TTaskuseSequence>(Q, "use", Self);
        SetText(use, "sequenceId", name);
        return use;
    }
    // Drops the tick numbers and keeps the order of classes. A trace has an entry for each change
    // of the running task, with "-" when none runs.
    std::vector<std::string> Classes(const std::vector<std::pair<int, std::string>>& trace)
    {
        std::vector<std::string> out;
        for (const auto& [tick, cls] : trace) out.push_back(cls);
        return out;
    }

    TGameObject* Self = nullptr;
    TGameObject* Target = nullptr;
    TGameObjTaskManager* Q = nullptr;
};

TEST_F(TaskQueue, ClonesRunInTheTemplatesOrderBeforeTheTasksQueuedBehind)
{
    TGameObjTaskManager* seq = Sequence("abc");
    // The template's tasks get no ship; the orders below name "self", so the clones take it from
    // the queue they run in.
    for (float x : {1.0f, 2.0f, 3.0f}) SetFloat(Queue<TTaskstepToPoint>(seq, "p"), "x", x);
    UseSequence("abc");
    // Queued before the sequence starts, yet it runs last: the clones go in right behind the
    // sequence task and not at the tail.
    SetFloat(Queue<TTaskstepToPoint>(Q, "X", Self), "x", 9);
    Q->Next();
    Trace(Q, 100);
    EXPECT_EQ(Pilot.Orders, (std::vector<std::string>{"point self 1 0 0", "point self 2 0 0", "point self 3 0 0",
                                                      "point self 9 0 0"}));
    EXPECT_EQ(Q->Running(), nullptr);
    EXPECT_EQ(Q->CurTask()->GetValue(), "");
    EXPECT_EQ(seq->Queue().size(), 3u) << "the template stays as it was";
}

TEST_F(TaskQueue, ClonesKeepTheirClassTimeOrTheTemplatesAsTheClassSays)
{
    TGameObjTaskManager* seq = Sequence("times");
    auto* ev = Queue<TTaskaiEvent>(seq, "ev");
    SetText(ev, "eventId", "onDamage");
    SetFloat(ev, "time", 2.0f);
    SetFloat(Queue<TTaskwait>(seq, "w"), "time", 0.5f);
    SetFloat(Queue<TTaskstepToPoint>(seq, "p"), "time", 0.75f);
    Queue<TTaskwait>(seq, "end");
    UseSequence("times");
    Q->Next();
    const auto trace = Trace(Q, 200);
    ASSERT_EQ(Classes(trace), (std::vector<std::string>{"TTaskuseSequence", "TTaskaiEvent", "TTaskwait",
                                                        "TTaskstepToPoint", "TTaskwait", "-"}));
    // Index is the place in the trace, where 0 is the sequence task itself. The event row expects
    // 0.3 s although the template says 2, because that class keeps its own time; the wait and the
    // step take the template's.
    const struct {
        int Index;
        float Seconds;
    } rows[] = {{1, 0.3f}, {2, 0.5f}, {3, 0.75f}};
    for (const auto& row : rows) {
        // A task lasts until the next entry. With 0.125 s to a tick, 0.75 s is 6 ticks, while 0.3
        // s falls between 2 and 3. The tolerance of 0.126 is just over one tick and allows for
        // that.
        const int ticks = trace[size_t(row.Index) + 1].first - trace[size_t(row.Index)].first;
        EXPECT_NEAR(ticks * 0.125, row.Seconds, 0.126) << trace[size_t(row.Index)].second;
    }
    // Four ticks are 0.5 s, whereas the template's 2 s would take 16.
    EXPECT_LT(trace[2].first - trace[1].first, 4) << "the event task does not take the template's 2 s";
}

TEST_F(TaskQueue, TimeZeroEndsOnTheFirstTick)
{
    // A negative time acts like zero. The task still starts, so it is running after Next, and the
    // first tick ends it.
    for (float t : {0.0f, -1.0f}) {
        SetFloat(Queue<TTaskwait>(Q, "zero", Self), "time", t);
        Q->Next();
        ASSERT_NE(Q->Running(), nullptr);
        Step();
        EXPECT_EQ(Q->Running(), nullptr) << t;
    }
}

// The wait counts through the time left's own SetValue: a class of its own
// in that place (a clamped one here) is asked as a plain float is not.
TEST_F(TaskQueue, TheTimeLeftIsCountedThroughItsOwnClass)
{
    // Forty ticks are 5 s, ample for a wait of 1 s, so a wait still running after them is one that
    // cannot end.
    const struct {
        const char* What;
        bool Clamped;
        bool EndsWithin40;
    } rows[] = {{"plain", false, true}, {"clamped below the time", true, false}};
    for (const auto& row : rows) {
        auto* wait = Queue<TTaskwait>(Q, "w", Self);
        SetFloat(wait, "time", 1.0f);
        Q->Next();
        Step();
        if (row.Clamped) {
            // Swapped after the first tick, while the wait is running. The old child is renamed
            // out of the way so that the new one is found as "timeLeft".
            wait->Find("timeLeft")->SetName("was");
            auto* left = NewGameNode<TGameObjectCurSubParam>("timeLeft", wait);
            // The value counts up towards the wait's time of 1. Held at 0.5 it never gets there,
            // so this wait does not end and has to be flushed.
            left->SetHighClamp(0.5f);
        }
        Trace(Q, 40);
        ASSERT_EQ(Q->Running() == nullptr, row.EndsWithin40) << row.What;
        if (row.Clamped) {
            EXPECT_FLOAT_EQ(wait->TimeLeft()->GetValue(), 0.5f) << row.What;
            Q->Flush();
        }
    }
}

TEST_F(TaskQueue, EmptyTemplateRunsEmptyAndNextFlushes)
{
    Sequence("empty");
    UseSequence("empty");
    Q->Next();
    Trace(Q, 20);
    EXPECT_EQ(Q->Head(), nullptr);
    EXPECT_EQ(Q->Tail(), nullptr);
    // Next on an empty queue has nothing to start. The count that follows covers the manager's
    // children, so a spent task left behind would raise it above four.
    Q->Next();
    Step();
    EXPECT_EQ(Q->Count(), 4) << "only curTask, flush, newUid and StopCurTask";
}

TEST_F(TaskQueue, TemplateWithoutPoolClonesFromItsClassPool)
{
    TGameObjTaskManager* seq = Sequence("plain");
    TTaskwait* plain = Queue<TTaskwait>(seq, "w");
    EXPECT_EQ(plain->PoolSlot(), nullptr);
    // A task made without a pool still names the standard pool of its class as its manager. Its
    // clone, checked below, takes a slot from that pool.
    EXPECT_EQ(plain->GetManager(), StandardPool("TTaskwait"));
    UseSequence("plain");
    Q->Next();
    Step(3);
    TGameObjTask* clone = Q->Running();
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->ClassName(), "TTaskwait");
    EXPECT_NE(clone->PoolSlot(), nullptr);
    EXPECT_EQ(clone->GetManager(), StandardPool("TTaskwait"));
    // With position 0, rfind looks at the start of the text alone, so this tests for the prefix
    // "seq_".
    EXPECT_EQ(clone->Name().rfind("seq_", 0), 0u);
    EXPECT_EQ(clone->Owner(), Self);
}

TEST_F(TaskQueue, ThePoolsOfTheLastThreeClassesAreMadeOnFirstUse)
{
    for (const char* name : {"TTaskSetPShipPhType", "TTaskSetNPCPhType", "TTaskSetSpeed"})
        EXPECT_EQ(StandardPool(name), nullptr) << name;
    const int before = goman->Count();
    TGameObjTaskManager* seq = Sequence("speed");
    Queue<TTaskSetSpeed>(seq, "s");
    UseSequence("speed");
    Q->Next();
    Step(3);
    ASSERT_NE(Q->Running(), nullptr);
    // One class was used, so one pool was added. New pools go to the end, which is why the last
    // index is read below.
    EXPECT_EQ(goman->Count(), before + 1);
    TDynamicObjManager* pool = goman->ManagerAt(goman->Count() - 1);
    EXPECT_STREQ(pool->ObjClass().Name, "TTaskSetSpeed");
    EXPECT_EQ(pool->GetPool()->GetLimit(), TObjManagersManager::kDefaultSlots);
}

TEST_F(TaskQueue, NewUidCountsEveryTaskMadeOrReusedUnderTheManager)
{
    EXPECT_EQ(Q->NewUid()->GetValue(), 0);
    Queue<TTaskwait>(Q, "a", Self);
    // One task is made plainly and one comes from the pool, so both ways of making a task must
    // raise the number.
    QueuePooled(TTaskstop::StaticClass(), Q, "b", Self);
    EXPECT_EQ(Q->NewUid()->GetValue(), 2);
    Q->Next();
    Step(10);
    EXPECT_EQ(Q->Head(), nullptr);
    EXPECT_EQ(Q->NewUid()->GetValue(), 2) << "never goes down";
    QueuePooled(TTaskstop::StaticClass(), Q, "c", Self);
    EXPECT_EQ(Q->NewUid()->GetValue(), 3);
}

TEST_F(TaskQueue, GameTaskCounterFollowsPooledTasks)
{
    TStatisticCounter* counter = Statistics->Counter("gameTaskCounter");
    // Statistics outlives a single test, so the counter may not stand at zero here; the test
    // compares with the value found.
    const int32_t base = counter->Value();
    QueuePooled(TTaskstop::StaticClass(), Q, "a", Self);
    QueuePooled(TTaskstop::StaticClass(), Q, "b", Self);
    Queue<TTaskwait>(Q, "plain", Self);
    // Three tasks are queued but the counter rises by 2, because the plain wait holds no pool
    // slot.
    EXPECT_EQ(counter->Value(), base + 2);
    Q->Next();
    Step(10);
    EXPECT_EQ(counter->Value(), base);
}

TEST_F(TaskQueue, OneShotWithoutDefaultObjectOnlyWaits)
{
    Queue<TTaskoneShotToDefAiObj>(Q, "shot", Self);
    Q->Next();
    // Nothing was added behind the shot. With a default object set, Next would have put a start
    // and an end of shooting there.
    EXPECT_EQ(Q->Queue().size(), 1u);
    Step(5);
    EXPECT_EQ(Q->Running(), nullptr);
    EXPECT_EQ(Self->LinkChild("rocketTarget")->GetValue(), nullptr);
}

TEST_F(TaskQueue, OneShotQueuesABurstRightBehindItself)
{
    Ai(Self)->DefCurObj()->SetValue(Target);
    M.RunCommand("shots = ''");
    // Both events append to one Lua string, so it records their order as well as their arguments:
    // "B", the shooter's handle, ":" and the target's handle, then "E".
    Self->Event("onShipBeginShot")->SetCode("shots = shots .. 'B' .. tmp[1] .. ':' .. tmp[2] .. ' '");
    Self->Event("onShipEndShot")->SetCode("shots = shots .. 'E'");
    Queue<TTaskoneShotToDefAiObj>(Q, "shot", Self);
    Queue<TTaskstop>(Q, "after", Self);
    Q->Next();
    // Read straight after Next, with no tick between, so the burst is queued as the shot starts.
    // The four are the shot, its start and end, and "after".
    const auto queue = Q->Queue();
    ASSERT_EQ(queue.size(), 4u);
    EXPECT_STREQ(queue[1]->ClassName(), "TTaskstartShooting");
    EXPECT_EQ(queue[1]->Name().rfind("ss_", 0), 0u);
    EXPECT_STREQ(queue[2]->ClassName(), "TTaskendShooting");
    EXPECT_EQ(queue[2]->Name().rfind("es_", 0), 0u);
    Trace(Q, 20);
    EXPECT_EQ(LuaEvalStr("shots"),
              "B" + std::to_string(int32_t(Self->Handle())) + ":" + std::to_string(int32_t(Target->Handle())) + " E");
    EXPECT_EQ(Self->LinkChild("rocketTarget")->GetValue(), Target);
    EXPECT_EQ(Pilot.Orders, std::vector<std::string>{"stop self"});
}

// The orders of the flight tasks, each against the recorder.
TEST_F(TaskQueue, FlightTasksGiveTheirOrders)
{
    Ai(Self)->DefCurObj()->SetValue(Target);
    struct TRow {
        const TClassRef& Class;
        const char* Order;
    };
    const TRow rows[] = {
        {TTaskstepToGameObj::StaticClass(), "move self target"},
        {TTaskstepToPoint::StaticClass(), "point self 1 2 3"},
        {TTaskstop::StaticClass(), "stop self"},
        {TTaskoneStepToDefAiObj::StaticClass(), "move self target"},
        {TTaskoneStepAttackToDefAiObj::StaticClass(), "move self target"},
        {TTaskoneStepFollowToDefAiObj::StaticClass(), "follow self target 1 2 0"},
        {TTaskSetPShipPhType::StaticClass(), "pship self"},
        {TTaskSetNPCPhType::StaticClass(), "npc self"},
    };
    for (const TRow& row : rows) {
        Pilot.Orders.clear();
        // The type is known only at run time, so the task is made from its class, and the self
        // object and the insertion have to be done by hand.
        auto* task = dynamic_cast<TGameObjTask*>(CreateGameNode(row.Class, "t", Q));
        task->SelfObj()->SetValue(Self);
        // The classes differ in their fields, so a value is set just where the task has a child of
        // that name.
        if (task->Find("objId")) SetLink(task, "objId", Target);
        if (task->Find("x")) {
            SetFloat(task, "x", 1);
            SetFloat(task, "y", 2);
            SetFloat(task, "z", 3);
        }
        task->InsertLast();
        Q->Next();
        // Compared with no tick in between: the order goes out when the task starts, so its values
        // must be in place before Next.
        EXPECT_EQ(Pilot.Orders, std::vector<std::string>{row.Order}) << row.Class.Name;
        // Empties the queue so that the next row's task is the one that Next starts.
        Q->Flush();
    }
}

TEST_F(TaskQueue, StepToAnUnsetObjectOrADefaultObjectThatIsUnsetGivesNoOrder)
{
    // Neither "objId" nor the ship's default object is set here. Orders is not cleared between the
    // classes, so the one check at the end covers the three of them.
    for (const TClassRef* cls : {&TTaskstepToGameObj::StaticClass(), &TTaskoneStepToDefAiObj::StaticClass(),
                                 &TTaskoneStepFollowToDefAiObj::StaticClass()}) {
        auto* task = dynamic_cast<TGameObjTask*>(CreateGameNode(*cls, "t", Q));
        task->SelfObj()->SetValue(Self);
        task->InsertLast();
        Q->Next();
        Q->Flush();
    }
    EXPECT_TRUE(Pilot.Orders.empty());
}

TEST_F(TaskQueue, AiTasksWorkOnTheOwnersModel)
{
    TGameObjectEmptyShipAIModel* ai = Ai(Self);
    ai->Link("curAnchor")->SetValue(Target);
    M.RunCommand("fired = 0");
    ai->AiEvent("onDamaged")->SetCode("fired = fired + 1");

    auto* ev = Queue<TTaskaiEvent>(Q, "ev", Self);
    SetText(ev, "eventId", "onDamaged");
    auto* relink = Queue<TTaskrelinkDefaultAiObject>(Q, "relink", Self);
    // Names the link to read, not the object: "curAnchor" holds Target, which must end up as the
    // default object.
    SetText(relink, "aiObjString", "curAnchor");
    auto* param = Queue<TTasksetAiParam>(Q, "param", Self);
    SetText(param, "paramId", "maxAnchorRange");
    // Given as text and compared below as a float, so the task has to convert it.
    SetText(param, "value", "250.5");
    Queue<TTaskSetSpeed>(Q, "speed", Self);
    // The speed task is given no value of its own; the current engine value is expected to end at
    // this maximum.
    Stat(Self, "p_engine")->Max()->SetValue(80);
    Q->Next();
    Trace(Q, 40);
    EXPECT_EQ(LuaEvalStr("fired"), "1");
    EXPECT_EQ(ai->DefCurObj()->GetValue(), Target);
    EXPECT_FLOAT_EQ(ai->Float("maxAnchorRange")->GetValue(), 250.5f);
    EXPECT_FLOAT_EQ(Stat(Self, "p_engine")->Cur()->GetValue(), 80.0f);
}

TEST_F(TaskQueue, MissingEventOrParameterNameIsFatal)
{
    auto* ev = Queue<TTaskaiEvent>(Q, "ev", Self);
    SetText(ev, "eventId", "noSuchEvent");
    // Queueing a task with an unknown name succeeds; the name is looked up at the start, so Next
    // is the call that throws.
    EXPECT_THROW(Q->Next(), EShutdownRequested);
    // Clears the failed task, so that the following Next meets the parameter task alone.
    Q->Flush();
    auto* param = Queue<TTasksetAiParam>(Q, "param", Self);
    SetText(param, "paramId", "noSuchParam");
    EXPECT_THROW(Q->Next(), EShutdownRequested);
    Q->Flush();
    UseSequence("noSuchSequence");
    EXPECT_THROW(Q->Next(), EShutdownRequested);
}

// Builds what a teleport looks up: the player's "subsystem" names the list "sys" under the "scene"
// root, and its "locations" holds "outpost", whose "hex" gives a body's handle as decimal text.
class Teleport : public TaskQueue {
protected:
    void SetUp() override
    {
        TaskQueue::SetUp();
        NewGameNode<TGameObjectStringParam>("subsystem", Player)->SetValue("sys");
        auto* sys = NewGameNode<TBaseGameObjectList>("sys", GetRootList("scene"));
        auto* locations = NewGameNode<TBaseGameObjectList>("locations", sys);
        auto* loc = NewGameNode<TBaseGameObjectList>("outpost", locations);
        Location = Body(nullptr, 10);
        NewGameNode<TGameObjectStringParam>("hex", loc)->SetValue(std::to_string(Location->Handle()));
        // Defines the Lua function as a recorder of its four arguments, so an empty phcalls shows
        // that no command was sent.
        M.RunCommand("phcalls = '' function engine_PhCommand(a, b, c, d) phcalls = phcalls .. a .. '|' .. b .. '|' "
                     ".. c .. '|' .. d end");
    }
    TBaseRenderUnit* Location = nullptr;
};

TEST_F(Teleport, MissingHelperEndsWithItsNameAndSendsNothing)
{
    auto* t = Queue<TTaskteleportToHelper>(Q, "tp", Self);
    SetText(t, "helperId", "dock");
    SetText(t, "locationId", "outpost");
    // The location exists and the helper does not, so the message tested below must name both.
    EXPECT_THROW(Q->Next(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TTaskteleportToHelper: helper not found: dock in outpost"));
    EXPECT_EQ(LuaEvalStr("phcalls"), "");
}

TEST_F(Teleport, MissingLocationIsFatal)
{
    auto* t = Queue<TTaskteleportToHelper>(Q, "tp", Self);
    SetText(t, "helperId", "dock");
    SetText(t, "locationId", "elsewhere");
    EXPECT_THROW(Q->Next(), EShutdownRequested);
    EXPECT_EQ(LuaEvalStr("phcalls"), "");
}

TEST_F(TaskQueue, FlushOfIdleTasksDeletesThemAndReturnsPooledOnes)
{
    TGameObjTask* pooled = QueuePooled(TTaskwait::StaticClass(), Q, "pooled", Self);
    Queue<TTaskwait>(Q, "a", Self);
    Queue<TTaskstop>(Q, "b", Self);
    TDynamicObjManager* pool = StandardPool("TTaskwait");
    // Taken with the pooled task already in use, so its return must bring the count one lower. The
    // two plain tasks do not affect it.
    const int32_t inUse = pool->GetPool()->GetCount();
    Q->Flush();
    Step();
    EXPECT_EQ(Q->Count(), 4) << "no task left as a child";
    EXPECT_EQ(Q->Head(), nullptr);
    EXPECT_EQ(pool->GetPool()->GetCount(), inUse - 1);
    // The pooled task goes back to its pool instead of being deleted, so it can still be read
    // here. That does not hold for the plain tasks.
    EXPECT_EQ(pooled->PoolSlot(), nullptr);
    EXPECT_TRUE(Pilot.Orders.empty()) << "none of them started";
}

TEST_F(TaskQueue, StopCurTaskEndsTheRunningTaskAndStartsTheNext)
{
    SetFloat(Queue<TTaskwait>(Q, "long", Self), "time", 100);
    Queue<TTaskstop>(Q, "next", Self);
    Q->Next();
    EXPECT_EQ(Q->CurTask()->GetValue(), "long");
    // Runs the method as a script would. No tick follows, so the next task must start within the
    // call.
    dynamic_cast<TGameObjectMethodParam*>(Q->Find("StopCurTask"))->Execute(M.State());
    EXPECT_EQ(Q->CurTask()->GetValue(), "next");
    EXPECT_EQ(Pilot.Orders, std::vector<std::string>{"stop self"});
}

TEST_F(TaskQueue, InsertFirstPutsTheTaskBehindTheRunningOne)
{
    Queue<TTaskwait>(Q, "running", Self);
    Queue<TTaskwait>(Q, "later", Self);
    Q->Next();
    // Made without Queue, so it is a child of the manager but not yet in the queue; executing its
    // "isFirst" is what inserts it.
    auto* urgent = NewGameNode<TTaskwait>("urgent", Q);
    dynamic_cast<TGameObjectMethodParam*>(urgent->Find("isFirst"))->Execute(M.State());
    std::vector<std::string> names;
    for (TGameObjTask* t : Q->Queue()) names.push_back(t->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"running", "urgent", "later"}));
}

TEST_F(TaskQueue, ATaskDeletedByAScriptLeavesTheQueue)
{
    Queue<TTaskwait>(Q, "a", Self);
    TGameObjTask* b = Queue<TTaskwait>(Q, "b", Self);
    Queue<TTaskstop>(Q, "c", Self);
    // Takes out a task with neighbours on both sides, so the queue must join a to c. The run below
    // then passes from one to the other.
    b->Delete();
    std::vector<std::string> names;
    for (TGameObjTask* t : Q->Queue()) names.push_back(t->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
    Q->Next();
    Trace(Q, 20);
    EXPECT_EQ(Pilot.Orders, std::vector<std::string>{"stop self"});
}

TEST_F(TaskQueue, SequenceStartFlushesAndRunsTheSequence)
{
    TGameObjTaskManager* seq = Sequence("patrolProcess");
    Queue<TTaskstop>(seq, "s");
    SetFloat(Queue<TTaskwait>(Q, "old", Self), "time", 100);
    Q->Next();
    TGameObjTask* use = StartTaskSequence(Self, "nt_", "patrolProcess");
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->Name().rfind("nt_", 0), 0u);
    // No Next or tick is needed here: the call itself flushes the old 100 s wait, starts the
    // sequence task and has its clone queued.
    EXPECT_EQ(Q->Running(), use);
    EXPECT_EQ(Q->Queue().size(), 2u) << "the clone behind the sequence task, the old task gone";
    Trace(Q, 20);
    EXPECT_EQ(Pilot.Orders, std::vector<std::string>{"stop self"});
}

}  // namespace

namespace {

// Derives from the bare kit because its test makes its own ship and queue.
class TaskRequeue : public aitest::AiKit {};

TEST_F(TaskRequeue, ATaskQueuedTwiceMovesInsteadOfLinkingToItself)
{
    TGameObject* self = Ship("self", "red");
    TGameObjTaskManager* q = Tasks(self);
    TGameObjTask* a = Queue<TTaskstop>(q, "a", self);
    Queue<TTaskwait>(q, "b", self);
    a->InsertLast();
    // The two calls meet different states. In the first, a is the head with b behind it; in the
    // second, a is already the tail, where linking it behind the tail would join it to itself.
    a->InsertLast();
    std::vector<std::string> names;
    for (TGameObjTask* t : q->Queue()) names.push_back(t->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
    q->Next();
    Trace(q, 20);
    EXPECT_EQ(Pilot.Orders, std::vector<std::string>{"stop self"});
    // The queue runs empty, which one linked in a ring could not do.
    EXPECT_EQ(q->Head(), nullptr);
}

}  // namespace
