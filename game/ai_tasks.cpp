/*
 * Runs queues of tasks for game objects, one task at a time per queue. StartTaskSequence empties
 * the owner's queue, inserts a TTaskuseSequence and calls Next; that task clones the template's
 * tasks behind itself, and Done on the running task moves the queue on. Tasks are linked by
 * handles that TaskOf checks at each step, so a deleted or moved task reads as absent. Most task
 * classes come down to an Action, run once at the start, while the tick inherited from TTaskwait
 * counts the time until the end. Pooled tasks keep their child nodes between uses, which is why
 * Init has to reset what the last user left.
 */
#include "game/ai_tasks.h"

#include <exception>
#include <optional>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_ai.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_script.h"
#include "game/ge_stat.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "render/RE_BaseRenderUnit.h"

YORV_REGISTER_GAME_CLASS(TGameTaskSequences)
YORV_REGISTER_GAME_CLASS(TGameObjTaskManager)
YORV_REGISTER_GAME_CLASS(TGameObjTask)
YORV_REGISTER_GAME_CLASS(TTaskwait)
YORV_REGISTER_GAME_CLASS(TTaskstepToGameObj)
YORV_REGISTER_GAME_CLASS(TTaskstepToPoint)
YORV_REGISTER_GAME_CLASS(TTaskstartShooting)
YORV_REGISTER_GAME_CLASS(TTaskendShooting)
YORV_REGISTER_GAME_CLASS(TTaskstop)
YORV_REGISTER_GAME_CLASS(TTaskoneStepToDefAiObj)
YORV_REGISTER_GAME_CLASS(TTaskoneStepAttackToDefAiObj)
YORV_REGISTER_GAME_CLASS(TTaskoneStepFollowToDefAiObj)
YORV_REGISTER_GAME_CLASS(TTaskoneShotToDefAiObj)
YORV_REGISTER_GAME_CLASS(TTaskstartShotToDefAiObj)
YORV_REGISTER_GAME_CLASS(TTaskaiEvent)
YORV_REGISTER_GAME_CLASS(TTaskrelinkDefaultAiObject)
YORV_REGISTER_GAME_CLASS(TTaskuseSequence)
YORV_REGISTER_GAME_CLASS(TTasksendMessage)
YORV_REGISTER_GAME_CLASS(TTasksetAiParam)
YORV_REGISTER_GAME_CLASS(TTaskteleportToHelper)
YORV_REGISTER_GAME_CLASS(TTaskSetPShipPhType)
YORV_REGISTER_GAME_CLASS(TTaskSetNPCPhType)
YORV_REGISTER_GAME_CLASS(TTaskSetSpeed)

namespace {

// The const_cast lets const getters use Find, which needs a non-const node. A child of another
// class gives nullptr, the same as a missing one.
template <class T>
T* ChildOf(const TBaseGameObject* node, const char* name)
{
    return node ? CachedCast<T>(const_cast<TBaseGameObject*>(node)->Find(name)) : nullptr;
}

// Gives nullptr for a ship without a flight unit as well as for a unit without an NPC component.
// The pilot's orders then do nothing, so tasks can send them without a check.
TNPCPhysicComponent* ComponentOf(TBaseGameSceneObject* ship)
{
    BaseAIUnitClass* flight = ship ? ship->GetPh() : nullptr;
    TNPCPhysicComponent* npc = nullptr;
    if (!flight || !flight->GetNPCPhysicComponent(npc)) return nullptr;
    return npc;
}

// The pilot used when no other is installed. Movement orders go to the ship's NPC component; the
// two PhType calls go to the flight unit itself and so work without that component.
class TFlightPilot : public IAiPilot {
public:
    bool HasComponent(TBaseGameSceneObject* ship) override { return ComponentOf(ship) != nullptr; }
    void MoveToObject(TBaseGameSceneObject* ship, TBaseGameSceneObject* target) override
    {
        TNPCPhysicComponent* npc = ComponentOf(ship);
        // The physics moves toward a render body, not a game object, so a target without a body
        // gets no order and the ship's present movement is left as it is.
        TBaseRenderUnit* body = target ? target->GetBRU() : nullptr;
        if (npc && body) npc->MoveToObject(body, nullptr);
    }
    void MoveToPoint(TBaseGameSceneObject* ship, const TD3DXVector3& point) override
    {
        if (TNPCPhysicComponent* npc = ComponentOf(ship)) npc->MoveToPoint(point, nullptr, nullptr);
    }
    void Stop(TBaseGameSceneObject* ship) override
    {
        if (TNPCPhysicComponent* npc = ComponentOf(ship)) npc->Stop();
    }
    void FollowToObject(TBaseGameSceneObject* ship, TBaseGameSceneObject* target, bool useForsage, int32_t kind,
                        float distance) override
    {
        TNPCPhysicComponent* npc = ComponentOf(ship);
        TBaseRenderUnit* body = target ? target->GetBRU() : nullptr;
        if (npc && body) npc->DoFollowToObject(body, useForsage, nullptr, kind, distance);
    }
    void StartFluctuationMove(TBaseGameSceneObject* ship, float period, float minAngle, float maxAngle,
                              float minDistance) override
    {
        if (TNPCPhysicComponent* npc = ComponentOf(ship))
            npc->StartFluctuationMove(period, minAngle, maxAngle, minDistance);
    }
    void StopFluctuationMove(TBaseGameSceneObject* ship) override
    {
        if (TNPCPhysicComponent* npc = ComponentOf(ship)) npc->StopFluctuationMove();
    }
    void SetPShipPhType(TBaseGameSceneObject* ship) override
    {
        if (BaseAIUnitClass* flight = ship ? ship->GetPh() : nullptr) flight->SetPShipPhType();
    }
    void SetNPCPhType(TBaseGameSceneObject* ship) override
    {
        if (BaseAIUnitClass* flight = ship ? ship->GetPh() : nullptr) flight->SetNPCPhType();
    }
};

TFlightPilot DefaultPilot;
// Borrowed, not owned: nothing here deletes it, so an installed pilot has to outlive its use.
IAiPilot* InstalledPilot = nullptr;

// Init counts a pooled task up and Delete counts it down. Tasks without a pool slot are left out
// on both sides.
void CountPooledTasks(bool up)
{
    if (!Statistics) return;
    if (TStatisticCounter* counter = Statistics->Counter("gameTaskCounter")) {
        if (up)
            counter->Inc();
        else
            counter->Dec();
    }
}

// Both fields are written even when nullptr, so that an event does not carry the object or data of
// its last firing.
void Fire(TGameEvent* ev, TEngineObject* obj, TEngineObject* data)
{
    if (!ev) return;
    ev->SetEventObj(obj);
    ev->SetEventData(data);
    ev->Event();
}

// A task of cls from its pool, initialised under manager and named prefix
// made unique.
TGameObjTask* PooledTask(const TClassRef& cls, const std::string& prefix, TBaseGameObject* manager)
{
    TDynamicObjManager* pool = goman ? goman->GetManager(cls) : nullptr;
    auto* task = pool ? CachedCast<TGameObjTask>(pool->getObject()) : nullptr;
    if (!task) {
        ReportError(std::string("the task pool of ") + (cls.Name ? cls.Name : "") + " gave no task", "mhl");
        return nullptr;
    }
    // Init gives the task its name, and AppendHexToName then extends that name. The order has to
    // stay, or Init would put the bare prefix back.
    task->Init(prefix, manager);
    task->AppendHexToName();
    return task;
}

}  // namespace

IAiPilot& AiPilot()
{
    return InstalledPilot ? *InstalledPilot : DefaultPilot;
}

// Passing nullptr brings the default pilot back. Tasks ask AiPilot() at each order, so a change
// takes effect with the next one.
void SetAiPilot(IAiPilot* pilot)
{
    InstalledPilot = pilot;
}

// --- TGameTaskSequences --------------------------------------------------------------------

void TGameTaskSequences::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    // Children added without a class become task managers, the type TTaskuseSequence demands of a
    // template.
    SetDefaultChildClass(&TGameObjTaskManager::StaticClass());
}

// --- TGameObjTaskManager -------------------------------------------------------------------

void TGameObjTaskManager::MakeChildren()
{
    // The nodes let scripts reach the queue by name. The method nodes hold a bare pointer to this
    // manager, which suits them as its own children.
    NewGameNode<TGameObjectStringParam>("curTask", this);
    NewGameNode<TGameObjectMethodParam>("flush", this)->SetValue([this] { Flush(); });
    NewGameNode<TGameObjectIntParam>("newUid", this);
    NewGameNode<TGameObjectMethodParam>("StopCurTask", this)->SetValue([this] { StopCurTask(); });
}

void TGameObjTaskManager::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameObjTaskManager::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

int TGameObjTaskManager::Execute(lua_State*)
{
    // Running the manager from Lua steps the queue: it starts the head when nothing runs and
    // changes nothing while a task is running.
    Next();
    return 0;
}

// Turns a handle into a task of this very queue. The parent test matters with pools: a task given
// back and handed to another manager may still be found by handle, but is no longer part of this
// queue.
TGameObjTask* TGameObjTaskManager::TaskOf(uint32_t handle) const
{
    if (!handle) return nullptr;
    auto* task = FindObjectByHandleAs<TGameObjTask>(handle);
    if (!task || task->IsDeleted() || task->Parent() != this) return nullptr;
    return task;
}

TGameObjTask* TGameObjTaskManager::Head() const
{
    return TaskOf(Head_);
}

TGameObjTask* TGameObjTaskManager::Tail() const
{
    return TaskOf(Tail_);
}

TGameObjTask* TGameObjTaskManager::Running() const
{
    return TaskOf(Running_);
}

std::vector<TGameObjTask*> TGameObjTaskManager::Queue() const
{
    std::vector<TGameObjTask*> out;
    // The size test ends the walk after at most Count() + 1 tasks, so links that form a ring
    // cannot hang it.
    for (TGameObjTask* t = Head(); t && out.size() <= static_cast<size_t>(Count()); t = t->NextTask())
        out.push_back(t);
    return out;
}

TGameObjectStringParam* TGameObjTaskManager::CurTask() const
{
    return ChildOf<TGameObjectStringParam>(this, "curTask");
}

TGameObjectIntParam* TGameObjTaskManager::NewUid() const
{
    return ChildOf<TGameObjectIntParam>(this, "newUid");
}

void TGameObjTaskManager::Flush()
{
    // Every task from the running one (or, while nothing runs, from the head:
    // dropped without deletion they stayed children here and pooled ones
    // never went back) to the end of the queue.
    TGameObjTask* first = Running();
    if (!first) first = Head();
    // The tasks are collected before anything is changed, because deleting one clears its links
    // and would cut off the way to the rest.
    const std::vector<TGameObjTask*> doomed = [&] {
        std::vector<TGameObjTask*> out;
        for (TGameObjTask* t = first; t && out.size() <= static_cast<size_t>(Count()); t = t->NextTask())
            out.push_back(t);
        return out;
    }();
    // The queue is emptied before the deletions. Unlink then finds no ends to mend, and code
    // reached from a Delete sees an empty queue with nothing running, not a half-removed one.
    Head_ = Tail_ = Running_ = 0;
    if (TGameObjectStringParam* cur = CurTask()) cur->SetValue("");
    for (TGameObjTask* t : doomed) t->Delete();
}

// Starts the head if no task is running, and is harmless to call while one is. Inserting a task
// does not start it, so whoever fills an idle queue has to call this afterwards.
void TGameObjTaskManager::Next()
{
    if (Running()) return;
    // Running_ may still hold the handle of a task that is gone; Running() reads that as none, and
    // the stale handle is dropped here.
    Running_ = 0;
    TGameObjTask* head = Head();
    if (!head) {
        Flush();
        return;
    }
    // The task is marked as running before Start, because its Action may already insert tasks
    // behind it, stop it or flush the queue. Start comes last, as the task may no longer exist
    // when it returns.
    Running_ = head->Handle();
    if (TGameObjectStringParam* cur = CurTask()) cur->SetValue(head->Name());
    head->Start();
}

void TGameObjTaskManager::StopCurTask()
{
    // Done deletes the running task and starts the next one, so this skips a single task; Flush is
    // the way to drop the queue.
    if (TGameObjTask* running = Running()) running->Done();
}

// --- TGameObjTask --------------------------------------------------------------------------

void TGameObjTask::MakeChildren()
{
    // A new task is a child of its manager but not yet in its queue; "isFirst" or "isLast" puts it
    // there.
    NewGameNode<TGameObjectFreeLink>("selfObj", this);
    NewGameNode<TGameObjectMethodParam>("isFirst", this)->SetValue([this] { InsertFirst(); });
    NewGameNode<TGameObjectMethodParam>("isLast", this)->SetValue([this] { InsertLast(); });
}

// Called from both Create and Init, so a pooled task counts again at each reuse. The number goes
// up and is not lowered on deletion, so it is no measure of the queue's length.
void TGameObjTask::CountUnder(TBaseGameObject* parent)
{
    if (auto* manager = CachedCast<TGameObjTaskManager>(parent))
        if (TGameObjectIntParam* uid = manager->NewUid()) uid->Inc();
}

void TGameObjTask::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
    CountUnder(parent);
}

void TGameObjTask::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameObjTask::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Init(name, parent);
    // A reused task still carries the links of its last queue. Handles are checked against the
    // manager, but under the same manager an old one could lead back into the live queue.
    Next_ = Prev_ = 0;
    if (PoolSlot_) {
        // Looked up once and kept: later uses of the same task find Pool_ set.
        if (!Pool_ && goman) Pool_ = goman->GetManager(GameClass());
        CountPooledTasks(true);
    }
    if (TGameObjectFreeLink* self = SelfObj()) self->SetValue(nullptr);
    CountUnder(parent);
}

void TGameObjTask::Delete()
{
    // Keeps a repeated Delete from unlinking again and from lowering the pool counter twice.
    if (Deleted_ || Deleting_) return;
    // Out of the queue first: its neighbours would otherwise lead to a task
    // that is gone, or that its pool hands to another queue.
    Unlink();
    if (!PoolSlot_) {
        TBaseGameObjectList::Delete();
        return;
    }
    // A pooled task keeps its child nodes for the next user. Init resets their values and does not
    // build them again.
    DeleteKeepingChildren();
    CountPooledTasks(false);
}

// Takes the task out and joins its neighbours. In a queue A, B, C, unlinking B makes A point to C
// and C back to A; unlinking A makes B the head. For a task in no queue the links are 0 and
// nothing else changes.
void TGameObjTask::Unlink()
{
    if (TGameObjTaskManager* manager = Manager()) {
        TGameObjTask* prev = PrevTask();
        TGameObjTask* next = NextTask();
        if (prev) prev->Next_ = Next_;
        if (next) next->Prev_ = Prev_;
        const uint32_t self = Handle();
        if (manager->Head_ == self) manager->Head_ = next ? next->Handle() : 0;
        if (manager->Tail_ == self) manager->Tail_ = prev ? prev->Handle() : 0;
        // Removing the running task leaves nothing running, and the queue stands still until Next
        // is called.
        if (manager->Running_ == self) {
            manager->Running_ = 0;
            if (TGameObjectStringParam* cur = manager->CurTask()) cur->SetValue("");
        }
    }
    Next_ = Prev_ = 0;
}

// Offers the pool's interface; requests for other interfaces go to the base.
bool TGameObjTask::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IPooledObject) {
        *out = static_cast<IPooledObject*>(this);
        return true;
    }
    return TBaseGameObjectList::QueryInterface(iid, out);
}

TDynamicObjManager* TGameObjTask::GetManager()
{
    // A task made by engine_AddVar has no pool of its own: its class's pool
    // serves its clones.
    if (Pool_) return Pool_;
    if (TDynamicObjManager* pool = StandardPool(ClassName())) return pool;
    return goman ? goman->GetManager(GameClass()) : nullptr;
}

TGameObjTaskManager* TGameObjTask::Manager() const
{
    return CachedCast<TGameObjTaskManager>(Parent_);
}

// Needs the manager to check the handle, so a task under another kind of parent has no neighbours.
TGameObjTask* TGameObjTask::NextTask() const
{
    TGameObjTaskManager* manager = Manager();
    return manager ? manager->TaskOf(Next_) : nullptr;
}

TGameObjTask* TGameObjTask::PrevTask() const
{
    TGameObjTaskManager* manager = Manager();
    return manager ? manager->TaskOf(Prev_) : nullptr;
}

TGameObjectFreeLink* TGameObjTask::SelfObj() const
{
    return ChildOf<TGameObjectFreeLink>(this, "selfObj");
}

TGameObject* TGameObjTask::Owner() const
{
    TGameObjectFreeLink* self = SelfObj();
    return self ? CachedCast<TGameObject>(self->GetValue()) : nullptr;
}

// Reports and gives nullptr when there is no owner or the owner has no AI model. Callers can just
// return, as the message has been sent already with their name in it.
TGameObjectBaseAIModel* TGameObjTask::OwnerAI(const char* who) const
{
    TGameObject* owner = Owner();
    TGameObjectBaseAIModel* ai = owner ? owner->AiModel() : nullptr;
    if (!ai)
        ReportError(std::string(who) + " error: " + GetDebugPath() + ": " +
                        (owner ? "the owner has no AI model" : "selfObj=nil"),
                    "mhl");
    return ai;
}

// Puts the task second, behind the head. With the queue R, X, inserting T gives R, T, X. Of
// several tasks inserted this way the last one runs first, which is why callers insert in reverse
// order.
void TGameObjTask::InsertFirst()
{
    TGameObjTaskManager* manager = Manager();
    if (!manager) {
        ReportError("TGameObjTask.InsertFirst error: " + GetDebugPath() + " is not under a task manager", "mhl");
        return;
    }
    // Queued twice, a task would link to itself and the queue would never
    // end: it moves instead. The running task stays where it is.
    if (manager->Running_ == Handle()) return;
    Unlink();
    // Read after Unlink, since this task may itself have been the head or the one behind it.
    TGameObjTask* head = manager->Head();
    if (!head) {
        Prev_ = Next_ = 0;
        // In an empty queue the task becomes head and tail but does not start by itself; Next does
        // that.
        manager->Head_ = manager->Tail_ = Handle();
        return;
    }
    // Directly behind the head, which is the running task.
    TGameObjTask* after = head->NextTask();
    Prev_ = head->Handle();
    Next_ = after ? after->Handle() : 0;
    if (after)
        after->Prev_ = Handle();
    else
        manager->Tail_ = Handle();
    head->Next_ = Handle();
}

// Appends behind the tail, or moves the task there if it was queued further ahead. The running
// task is refused, as in InsertFirst, because the queue expects it at the head.
void TGameObjTask::InsertLast()
{
    TGameObjTaskManager* manager = Manager();
    if (!manager) {
        ReportError("TGameObjTask.InsertLast error: " + GetDebugPath() + " is not under a task manager", "mhl");
        return;
    }
    if (manager->Running_ == Handle()) return;
    Unlink();
    TGameObjTask* tail = manager->Tail();
    Next_ = 0;
    if (!tail) {
        Prev_ = 0;
        manager->Head_ = manager->Tail_ = Handle();
        return;
    }
    tail->Next_ = Handle();
    Prev_ = tail->Handle();
    manager->Tail_ = Handle();
}

// Ends the task and passes control to the one behind it. It takes this task to be the head, as a
// running task is: the manager's head becomes this task's successor, whatever stood there before.
void TGameObjTask::Done()
{
    TGameObjTaskManager* manager = Manager();
    if (!manager) {
        Delete();
        return;
    }
    manager->Running_ = 0;
    if (TGameObjectStringParam* cur = manager->CurTask()) cur->SetValue("");
    // Has to be read before the links are cleared below, or the rest of the queue would be lost.
    TGameObjTask* next = NextTask();
    manager->Head_ = next ? next->Handle() : 0;
    if (next) next->Prev_ = 0;
    if (!next) manager->Tail_ = 0;
    // With its links at 0 and the manager's ends already moved, the Unlink inside Delete has
    // nothing left to change.
    Next_ = Prev_ = 0;
    Delete();
    // The manager was fetched before Delete, as the task's own members must not be used once it is
    // gone or back in its pool.
    manager->Next();
}

// --- TTaskwait -----------------------------------------------------------------------------

void TTaskwait::MakeChildren()
{
    auto* tick = NewGameNode<TonTick>("onTick", this);
    tick->SetHandler([this](TEngineObject* obj, TEngineObject* data) { OnTickFunc(obj, data); });
    NewGameNode<TGameObjectSubParam>("time", this)->SetValue(DefaultTime());
    NewGameNode<TGameObjectSubParam>("timeLeft", this);
    // Keys() is virtual and is called from Create and CreateEmpty, so each class gets the nodes of
    // its own table without a MakeChildren of its own.
    for (const TTaskKey& key : Keys()) {
        switch (key.Kind) {
            case TTaskKeyKind::Link:
                NewGameNode<TGameObjectFreeLink>(key.Name, this);
                break;
            case TTaskKeyKind::Text:
                NewGameNode<TGameObjectStringParam>(key.Name, this);
                break;
            case TTaskKeyKind::Float:
                NewGameNode<TGameObjectSubParam>(key.Name, this);
                break;
        }
    }
    // The tick's event object is the manager's owner, set here and again in Init, because a pooled
    // task may come under another manager.
    if (TGameObjTaskManager* manager = Manager()) tick->SetEventObj(manager->Owner());
}

void TTaskwait::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjTask::Create(name, parent);
    MakeChildren();
}

void TTaskwait::CreateEmpty()
{
    TGameObjTask::CreateEmpty();
    MakeChildren();
}

// Has to cover the same kinds as MakeChildren and CopyStructureTo: a kind left out here would
// carry the last user's value into the next task.
void TTaskwait::ResetKeys()
{
    for (const TTaskKey& key : Keys()) {
        switch (key.Kind) {
            case TTaskKeyKind::Link:
                if (TGameObjectFreeLink* link = LinkKey(key.Name)) link->SetValue(nullptr);
                break;
            case TTaskKeyKind::Text:
                if (TGameObjectStringParam* text = TextKey(key.Name)) text->SetValue("");
                break;
            case TTaskKeyKind::Float:
                if (TGameObjectSubParam* value = FloatKey(key.Name)) value->SetValue(0);
                break;
        }
    }
}

void TTaskwait::Init(const std::string& name, TBaseGameObject* parent)
{
    TGameObjTask::Init(name, parent);
    if (TonTick* tick = OnTick()) {
        // The tick stays off while the task waits in the queue; Start turns it on. Left active, it
        // would run down the time before the task's turn.
        tick->Deactivate();
        TGameObjTaskManager* manager = Manager();
        tick->SetEventObj(manager ? manager->Owner() : nullptr);
    }
    // Every class: a reused task must not start half-way through the last
    // user's time.
    if (TGameObjectSubParam* left = TimeLeft()) left->SetValue(0);
    if (TGameObjectSubParam* time = Time()) time->SetValue(DefaultTime());
    ResetKeys();
}

void TTaskwait::Delete()
{
    if (Deleted_ || Deleting_) return;
    // Pooled tasks keep their children, so an active tick would go on counting in the pool and
    // could finish a task that nobody runs.
    if (TonTick* tick = OnTick()) tick->Deactivate();
    TGameObjTask::Delete();
}

// Carries a template's settings over to a clone. "selfObj" is not copied, as a template serves
// many owners; the caller sets it. A target that is no TTaskwait is left unchanged.
void TTaskwait::CopyStructureTo(TBaseGameObject* target)
{
    auto* to = CachedCast<TTaskwait>(target);
    if (!to) return;
    auto copyFloat = [&](const char* name) {
        TGameObjectSubParam* from = FloatKey(name);
        TGameObjectSubParam* into = to->FloatKey(name);
        if (from && into) into->SetValue(from->GetValue());
    };
    if (CopiesTime()) {
        copyFloat("time");
        // Time already elapsed is carried over for classes without keys alone; clones of the
        // others start from the 0 set by Init.
        if (Keys().empty()) copyFloat("timeLeft");
    }
    for (const TTaskKey& key : Keys()) {
        switch (key.Kind) {
            case TTaskKeyKind::Link: {
                TGameObjectFreeLink* from = LinkKey(key.Name);
                TGameObjectFreeLink* into = to->LinkKey(key.Name);
                if (from && into) into->SetValue(from->GetValue());
                break;
            }
            case TTaskKeyKind::Text: {
                TGameObjectStringParam* from = TextKey(key.Name);
                TGameObjectStringParam* into = to->TextKey(key.Name);
                if (from && into) into->SetValue(from->GetValue());
                break;
            }
            case TTaskKeyKind::Float:
                copyFloat(key.Name);
                break;
        }
    }
}

void TTaskwait::Start()
{
    // The tick goes on before Action because Action may delete this very task: an AI event can
    // start a new sequence, and that flushes the queue. Activated afterwards, the tick would run
    // for a task already given up.
    if (TonTick* tick = OnTick()) tick->Activate();
    Action();
}

// Adds the tick's Dt, scaled by 0.001, until "time" is reached. With a time of 0.5 and a Dt of 16,
// 31 ticks make 0.496 and the 32nd gives 0.512, which finishes the task. A time of 0 ends it at
// the first tick.
void TTaskwait::OnTickFunc(TEngineObject*, TEngineObject* eventData)
{
    auto* ticked = CachedCast<tTickedObjects>(eventData);
    TGameObjectSubParam* left = TimeLeft();
    TGameObjectSubParam* time = Time();
    if (!left || !time) return;
    // Without tick data the step is 0, but the comparison below is still made.
    const float now = left->GetValue() + (ticked ? ticked->Dt() : 0.0f) * 0.001f;
    // A plain float's SetValue is known: its class pointer's line, which
    // nothing else here reads, is left alone.
    if (TimeLeftLink_.Exact)
        left->TGameObjectSubParam::SetValue(now);
    else
        left->SetValue(now);
    if (left->GetValue() >= time->GetValue()) Finish();
}

TonTick* TTaskwait::OnTick() const
{
    // The three nodes needed on each tick go through a link member kept in the task; FloatKey,
    // TextKey and LinkKey search by name at every call.
    return const_cast<TTaskwait*>(this)->LinkedChild(OnTickLink_, "onTick");
}

TGameObjectSubParam* TTaskwait::Time() const
{
    return const_cast<TTaskwait*>(this)->LinkedChild(TimeLink_, "time");
}

TGameObjectSubParam* TTaskwait::TimeLeft() const
{
    return const_cast<TTaskwait*>(this)->LinkedChild(TimeLeftLink_, "timeLeft");
}

TGameObjectSubParam* TTaskwait::FloatKey(const char* name) const
{
    return ChildOf<TGameObjectSubParam>(this, name);
}

TGameObjectStringParam* TTaskwait::TextKey(const char* name) const
{
    return ChildOf<TGameObjectStringParam>(this, name);
}

TGameObjectFreeLink* TTaskwait::LinkKey(const char* name) const
{
    return ChildOf<TGameObjectFreeLink>(this, name);
}

TBaseGameObject* TTaskwait::LinkTarget(const char* name) const
{
    TGameObjectFreeLink* link = LinkKey(name);
    return link ? CachedCast<TBaseGameObject>(link->GetValue()) : nullptr;
}

// --- The task classes ----------------------------------------------------------------------

namespace {

// The names here are the names of the nodes that MakeChildren builds and that the Action methods
// ask for. A name changed on one side alone makes the Action read an empty value without any
// report.
constexpr TTaskKey kObjId[] = {{"objId", TTaskKeyKind::Link}};
constexpr TTaskKey kPoint[] = {{"x", TTaskKeyKind::Float}, {"y", TTaskKeyKind::Float}, {"z", TTaskKeyKind::Float}};
constexpr TTaskKey kEventId[] = {{"eventId", TTaskKeyKind::Text}};
constexpr TTaskKey kAiObjString[] = {{"aiObjString", TTaskKeyKind::Text}};
constexpr TTaskKey kSequenceId[] = {{"sequenceId", TTaskKeyKind::Text}};
constexpr TTaskKey kMessage[] = {{"messageId", TTaskKeyKind::Text}, {"objId", TTaskKeyKind::Link}};
constexpr TTaskKey kAiParam[] = {{"paramId", TTaskKeyKind::Text}, {"value", TTaskKeyKind::Text}};
constexpr TTaskKey kHelper[] = {{"helperId", TTaskKeyKind::Text}, {"locationId", TTaskKeyKind::Text}};

// The owner's AI "defCurObj" as a scene object; nullptr when unset.
TBaseGameSceneObject* DefaultAiObject(const TGameObject* owner)
{
    TGameObjectBaseAIModel* ai = owner ? owner->AiModel() : nullptr;
    TGameObjectFreeLink* link = ai ? ai->DefCurObj() : nullptr;
    return link ? CachedCast<TBaseGameSceneObject>(link->GetValue()) : nullptr;
}

// rocketTarget := target, then the owner's "onShipBeginShot".
void BeginShot(TGameObject* owner, TBaseGameObject* target)
{
    if (!owner || !target) return;
    // Set before the event fires, so that its handlers already find the new target.
    if (TGameObjectFreeLink* rocketTarget = owner->LinkChild("rocketTarget")) rocketTarget->SetValue(target);
    Fire(owner->Event("onShipBeginShot"), owner, target);
}

}  // namespace

// The spans point into constant tables that live as long as the program, so they can be returned
// freely.
#define YORV_NO_KEYS(T) \
    std::span<const TTaskKey> T::Keys() const { return {}; }
#define YORV_KEYS(T, table) \
    std::span<const TTaskKey> T::Keys() const { return table; }

YORV_KEYS(TTaskstepToGameObj, kObjId)
YORV_KEYS(TTaskstepToPoint, kPoint)
YORV_KEYS(TTaskstartShooting, kObjId)
YORV_NO_KEYS(TTaskendShooting)
YORV_NO_KEYS(TTaskstop)
YORV_NO_KEYS(TTaskoneStepToDefAiObj)
YORV_NO_KEYS(TTaskoneStepAttackToDefAiObj)
YORV_NO_KEYS(TTaskoneStepFollowToDefAiObj)
YORV_NO_KEYS(TTaskoneShotToDefAiObj)
YORV_NO_KEYS(TTaskstartShotToDefAiObj)
YORV_KEYS(TTaskaiEvent, kEventId)
YORV_KEYS(TTaskrelinkDefaultAiObject, kAiObjString)
YORV_KEYS(TTaskuseSequence, kSequenceId)
YORV_KEYS(TTasksendMessage, kMessage)
YORV_KEYS(TTasksetAiParam, kAiParam)
YORV_KEYS(TTaskteleportToHelper, kHelper)
YORV_NO_KEYS(TTaskSetPShipPhType)
YORV_NO_KEYS(TTaskSetNPCPhType)
YORV_NO_KEYS(TTaskSetSpeed)
#undef YORV_NO_KEYS
#undef YORV_KEYS

void TTaskstepToGameObj::Action()
{
    // An object that is missing or has no place in the scene gives no order, yet the task still
    // runs out its time and the queue goes on.
    if (auto* target = CachedCast<TBaseGameSceneObject>(LinkTarget("objId"))) AiPilot().MoveToObject(Owner(), target);
}

void TTaskstepToPoint::Action()
{
    // A missing coordinate counts as 0.
    auto value = [this](const char* name) {
        TGameObjectSubParam* p = FloatKey(name);
        return p ? p->GetValue() : 0.0f;
    };
    AiPilot().MoveToPoint(Owner(), {value("x"), value("y"), value("z")});
}

void TTaskstartShooting::Action()
{
    BeginShot(Owner(), LinkTarget("objId"));
}

void TTaskendShooting::Action()
{
    if (TGameObject* owner = Owner()) Fire(owner->Event("onShipEndShot"), owner, nullptr);
}

void TTaskstop::Action()
{
    AiPilot().Stop(Owner());
}

void TTaskoneStepToDefAiObj::Action()
{
    // The target is looked up when the task starts, not when it is queued. A
    // TTaskrelinkDefaultAiObject earlier in the sequence therefore decides where this one goes.
    if (TBaseGameSceneObject* target = DefaultAiObject(Owner())) AiPilot().MoveToObject(Owner(), target);
}

void TTaskoneStepAttackToDefAiObj::Action()
{
    if (TBaseGameSceneObject* target = DefaultAiObject(Owner())) AiPilot().MoveToObject(Owner(), target);
}

void TTaskoneStepFollowToDefAiObj::Action()
{
    if (TBaseGameSceneObject* target = DefaultAiObject(Owner()))
        AiPilot().FollowToObject(Owner(), target, true, FOLLOW_IN_FORMATION, 0);
}

// Fires one shot by queueing a start and an end task, and does not shoot itself. From the queue R,
// X, where R is this task, come first R, end, X and then R, start, end, X.
void TTaskoneShotToDefAiObj::Action()
{
    TGameObject* owner = Owner();
    TBaseGameSceneObject* target = DefaultAiObject(owner);
    TGameObjTaskManager* manager = Manager();
    if (!target || !manager) return;
    // Both right behind the running task: the end first, so that the start
    // lands before it.
    TGameObjTask* end = PooledTask(TTaskendShooting::StaticClass(), "es_", manager);
    TGameObjTask* start = PooledTask(TTaskstartShooting::StaticClass(), "ss_", manager);
    if (!end || !start) return;
    // Both helpers need the owner, since their Action finds the ship through "selfObj", which Init
    // has just cleared.
    end->SelfObj()->SetValue(owner);
    start->SelfObj()->SetValue(owner);
    if (auto* shooting = CachedCast<TTaskwait>(start))
        if (TGameObjectFreeLink* objId = shooting->LinkKey("objId")) objId->SetValue(target);
    end->InsertFirst();
    start->InsertFirst();
}

void TTaskstartShotToDefAiObj::Action()
{
    BeginShot(Owner(), DefaultAiObject(Owner()));
}

void TTaskaiEvent::Action()
{
    TGameObjectBaseAIModel* ai = OwnerAI("TTaskaiEvent");
    if (!ai) return;
    TGameObjectStringParam* id = TextKey("eventId");
    // Firing comes last for a reason: the handler may start another sequence, which flushes the
    // queue and deletes this task. Nothing after it may touch the task's members.
    if (TGameEvent* ev = ai->GetEvent(id ? id->GetValue() : std::string())) ev->Event();
}

void TTaskrelinkDefaultAiObject::Action()
{
    TGameObjectBaseAIModel* ai = OwnerAI("TTaskrelinkDefaultAiObject");
    if (!ai) return;
    TGameObjectStringParam* name = TextKey("aiObjString");
    TBaseGameObject* node = ai->GetChild(name ? name->GetValue() : std::string());
    if (!node) return;
    auto* link = CachedCast<TGameObjectFreeLink>(node);
    if (!link) {
        ReportError("TTaskrelinkDefaultAiObject error: " + node->GetDebugPath() + " is no link", "mhl");
        return;
    }
    // Copies the present target of the named link and not the link itself, so later changes to
    // that link do not reach "defCurObj".
    if (TGameObjectFreeLink* def = ai->DefCurObj()) def->SetValue(link->GetValue());
}

// Replaces itself in effect with a copy of the template: the tasks are cloned into this queue with
// this task's "selfObj", and the template stays unchanged for the next user.
void TTaskuseSequence::Action()
{
    TGameObjTaskManager* manager = Manager();
    TBaseGameObject* sequences = GetRootList("sequences");
    TGameObjectStringParam* id = TextKey("sequenceId");
    const std::string sequenceId = id ? id->GetValue() : std::string();
    if (!manager || !sequences) {
        ReportError("TTaskuseSequence error: " + GetDebugPath() + ": no task manager or no list of sequences", "mhl");
        return;
    }
    TBaseGameObject* node = sequences->Get(sequenceId);
    // An unknown sequence adds nothing and is not reported; the queue goes on with what stood
    // behind this task.
    if (!node) return;
    auto* templ = CachedCast<TGameObjTaskManager>(node);
    if (!templ) {
        ReportError("TTaskuseSequence error: " + node->GetDebugPath() + " is no task manager", "mhl");
        return;
    }
    TEngineObject* self = SelfObj() ? SelfObj()->GetValue() : nullptr;
    // Backwards, each clone right behind this task: they end up in the
    // template's order, ahead of whatever was queued after this task.
    size_t guard = static_cast<size_t>(templ->Count());
    // For a template A, B, C the clones are made as C, B, A, and the queue reads this task, A, B,
    // C. The guard ends the walk after Count() steps, should the links form a ring.
    for (TGameObjTask* t = templ->Tail(); t && guard-- > 0; t = t->PrevTask()) {
        // Built before the try, so that both failure paths can name the template's task and the
        // sequence.
        const std::string fault =
            "seq_" + Name() + "_" + t->ClassName() + "_" + t->Name() + "_" + sequenceId + "_";
        try {
            TDynamicObjManager* pool = t->GetManager();
            auto* clone = pool ? CachedCast<TGameObjTask>(pool->getObject()) : nullptr;
            if (!clone) {
                ReportError(fault, "mhl");
                return;
            }
            // Initialised under this queue's manager, not the template's, since InsertFirst works
            // on the manager that is the parent.
            clone->Init("seq_", manager);
            clone->AppendHexToName();
            // Has to follow Init, which sets the keys and the time back to their defaults and
            // would wipe the copied values.
            t->CopyStructureTo(clone);
            clone->SelfObj()->SetValue(self);
            clone->InsertFirst();
        } catch (const EShutdownRequested&) {
            // A shutdown request must pass through. Other failures are reported and end the
            // cloning, and the clones already queued stay there.
            throw;
        } catch (...) {
            ReportError(fault, "mhl");
            return;
        }
    }
}

void TTasksendMessage::Action()
{
    TGameObjectBaseAIModel* ai = OwnerAI("TTasksendMessage");
    TGameObjectStringParam* id = TextKey("messageId");
    if (ai) SendAiMessage(ai, id ? id->GetValue() : std::string());
}

void TTasksetAiParam::Action()
{
    TGameObjectBaseAIModel* ai = OwnerAI("TTasksetAiParam");
    if (!ai) return;
    TGameObjectStringParam* param = TextKey("paramId");
    TGameObjectStringParam* value = TextKey("value");
    if (TBaseGameObject* node = ai->Get(param ? param->GetValue() : std::string()))
        node->stringUpdate(value ? value->GetValue() : std::string());
}

// Finds the helper by way of the scene, the player's present subsystem, "locations", the location
// and its "hex", then has a script command move the owner there. Ships are thus placed in the
// subsystem the player is in.
void TTaskteleportToHelper::Action()
{
    TGameObject* owner = Owner();
    const std::string helperId = TextKey("helperId") ? TextKey("helperId")->GetValue() : std::string();
    const std::string locationId = TextKey("locationId") ? TextKey("locationId")->GetValue() : std::string();
    TBaseGameObject* scene = GetRootList("scene");
    TPlayer* player = GamePlayer();
    if (!scene || !player || !owner) {
        ReportError("TTaskteleportToHelper error: " + GetDebugPath() + ": no scene, player or owner", "mhl");
        return;
    }
    TBaseGameObject* subsystemName = player->Get("subsystem");
    TBaseGameObject* subsystem = subsystemName ? scene->Get(subsystemName->stringValue()) : nullptr;
    TBaseGameObject* locations = subsystem ? subsystem->Get("locations") : nullptr;
    TBaseGameObject* location = locations ? locations->Get(locationId) : nullptr;
    TBaseGameObject* hex = location ? location->Get("hex") : nullptr;
    // A path that ends early leaves the ship where it is, without a report.
    if (!hex) return;
    // The hex is stored as the decimal text of its render unit's handle, read as a signed number
    // and cast back.
    const int32_t handle = ads2i(hex->stringValue(), "TTaskteleportToHelper: hex of " + location->GetDebugPath());
    auto* unit = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(handle));
    TBaseRenderUnit* helper = nullptr;
    // The handle "0" would read as no object at all, and the physics would
    // fail without saying what was missing.
    if (!unit || !unit->GetUHelper(helperId, helper) || !helper) {
        ReportError("TTaskteleportToHelper: helper not found: " + helperId + " in " + locationId, "mhl");
        return;
    }
    GameLuaRun("engine_PhCommand(...)", {owner->Name(), std::string("teleport"), std::string(),
                                         std::to_string(static_cast<int32_t>(helper->Handle()))});
}

void TTaskSetPShipPhType::Action()
{
    AiPilot().SetPShipPhType(Owner());
}

void TTaskSetNPCPhType::Action()
{
    AiPilot().SetNPCPhType(Owner());
}

void TTaskSetSpeed::Action()
{
    TGameObject* owner = Owner();
    TGameObjectParams* params = owner ? owner->Params() : nullptr;
    TGameObjectParam* engine = params ? params->Param("p_engine") : nullptr;
    // Lifts the engine's current value to its maximum at the moment the task starts; a maximum
    // raised later is not followed.
    if (engine && engine->Cur() && engine->Max()) engine->Cur()->SetValue(engine->Max()->GetValue());
}

// --- Starting a sequence --------------------------------------------------------------------

TGameObjTask* StartTaskSequence(TGameObject* owner, const std::string& prefix, const std::string& sequenceId)
{
    auto* tasks = owner ? CachedCast<TGameObjTaskManager>(owner->Find("tasks")) : nullptr;
    if (!tasks) return nullptr;
    // With the queue emptied first, the task inserted below becomes the head, and Next is free to
    // start it.
    tasks->Flush();
    TGameObjTask* task = PooledTask(TTaskuseSequence::StaticClass(), prefix, tasks);
    if (!task) return nullptr;
    if (auto* use = CachedCast<TTaskwait>(task))
        if (TGameObjectStringParam* id = use->TextKey("sequenceId")) id->SetValue(sequenceId);
    // Owner and sequence id must be set before Next, which runs the task's Action at once and
    // passes the owner on to the clones.
    task->SelfObj()->SetValue(owner);
    task->InsertFirst();
    tasks->Next();
    return task;
}
