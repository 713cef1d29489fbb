#pragma once
// The task queues of AI ships.
//
// - TGameObjTaskManager ("tasks" of a game object, or a sequence template
//   under "sequences"): a queue of tasks linked through the tasks themselves;
//   the running task is the head;
// - TGameObjTask: a queue entry; TTaskwait and its twenty-odd classes act
//   once when they start and then last "time" seconds;
// - TTaskuseSequence clones a template's queue into its own manager, right
//   behind itself;
// - IAiPilot: the flight orders the tasks and models give; tests put a
//   recorder in its place.
#include <cstdint>
#include <span>
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_pools.h"
#include "render/RE_Math.h"

class TBaseGameSceneObject;
class TGameObject;
class TGameObjTask;
class TGameObjectBaseAIModel;
class TGameObjectFreeLink;
class TGameObjectIntParam;
class TGameObjectStringParam;
class TGameObjectSubParam;
class TonTick;

// The flight orders of the AI. The default gives them to the NPC component
// of the ship's flight unit; a ship without one ignores the moves.
class IAiPilot {
public:
    virtual ~IAiPilot() = default;
    virtual bool HasComponent(TBaseGameSceneObject* ship) = 0;
    virtual void MoveToObject(TBaseGameSceneObject* ship, TBaseGameSceneObject* target) = 0;
    virtual void MoveToPoint(TBaseGameSceneObject* ship, const TD3DXVector3& point) = 0;
    virtual void Stop(TBaseGameSceneObject* ship) = 0;
    virtual void FollowToObject(TBaseGameSceneObject* ship, TBaseGameSceneObject* target, bool useForsage,
                                int32_t kind, float distance) = 0;
    virtual void StartFluctuationMove(TBaseGameSceneObject* ship, float period, float minAngle, float maxAngle,
                                      float minDistance) = 0;
    virtual void StopFluctuationMove(TBaseGameSceneObject* ship) = 0;
    virtual void SetPShipPhType(TBaseGameSceneObject* ship) = 0;
    virtual void SetNPCPhType(TBaseGameSceneObject* ship) = 0;
};
IAiPilot& AiPilot();
// nullptr: the default again.
void SetAiPilot(IAiPilot* pilot);

// The root list "sequences": task managers whose queues are templates.
class TGameTaskSequences : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameTaskSequences)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;

protected:
    ~TGameTaskSequences() override = default;
};

class TGameObjTaskManager : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjTaskManager)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Next; no results.
    int Execute(lua_State* L) override;

    // Empties the queue and deletes the running task and every task after
    // it (also the queued ones while nothing runs).
    void Flush();
    // Starts the head when nothing runs; flushes an empty queue.
    void Next();
    // Done of the running task.
    void StopCurTask();

    TGameObjTask* Head() const;
    TGameObjTask* Tail() const;
    TGameObjTask* Running() const;
    // The queue from the head on.
    std::vector<TGameObjTask*> Queue() const;
    TGameObjectStringParam* CurTask() const;
    TGameObjectIntParam* NewUid() const;
    // The game object served: the parent.
    TBaseGameObject* Owner() const { return Parent_; }

protected:
    ~TGameObjTaskManager() override = default;
    friend class TGameObjTask;

private:
    void MakeChildren();
    // A task of this queue by handle; nullptr when it has gone or left.
    TGameObjTask* TaskOf(uint32_t handle) const;

    // Handles: a task a script deleted reads as gone.
    uint32_t Head_ = 0;
    uint32_t Running_ = 0;
    uint32_t Tail_ = 0;
};

class TGameObjTask : public TBaseGameObjectList, public IPooledObject {
    YORV_GAME_CLASS(TGameObjTask)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Pooled reuse: out of any queue, owner cleared, counted.
    void Init(const std::string& name, TBaseGameObject* parent) override;
    // Leaves its queue; a pooled task keeps its children.
    void Delete() override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    // The pool it came from, else its class's pool.
    TDynamicObjManager* GetManager() override;

    virtual void InsertFirst();
    virtual void InsertLast();
    virtual void Start() {}
    virtual void Finish() { Done(); }
    virtual void Done();

    TGameObjTaskManager* Manager() const;
    TGameObjTask* NextTask() const;
    TGameObjTask* PrevTask() const;
    TGameObjectFreeLink* SelfObj() const;
    // The game object in "selfObj"; nullptr when none.
    TGameObject* Owner() const;

protected:
    ~TGameObjTask() override = default;
    friend class TGameObjTaskManager;
    // Out of its manager's queue, the neighbours joined.
    void Unlink();
    // The owner's AI model; a task without one is reported.
    TGameObjectBaseAIModel* OwnerAI(const char* who) const;

    uint32_t Next_ = 0;
    uint32_t Prev_ = 0;
    TDynamicObjManager* Pool_ = nullptr;

private:
    void MakeChildren();
    void CountUnder(TBaseGameObject* parent);
};

// The kinds of task keys.
enum class TTaskKeyKind { Link, Text, Float };
struct TTaskKey {
    const char* Name;
    TTaskKeyKind Kind;
};

// Base of the task classes: starts its tick and its action, ends "time"
// seconds later.
class TTaskwait : public TGameObjTask {
    YORV_GAME_CLASS(TTaskwait)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Keys reset, "time" to the class default.
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void Delete() override;
    // The keys the class copies (see the definition).
    void CopyStructureTo(TBaseGameObject* target) override;
    void Start() override;
    // eventData: the list "ticked".
    virtual void OnTickFunc(TEngineObject* eventObj, TEngineObject* eventData);

    TonTick* OnTick() const;
    TGameObjectSubParam* Time() const;
    TGameObjectSubParam* TimeLeft() const;
    TGameObjectSubParam* FloatKey(const char* name) const;
    TGameObjectStringParam* TextKey(const char* name) const;
    TGameObjectFreeLink* LinkKey(const char* name) const;
    TBaseGameObject* LinkTarget(const char* name) const;

protected:
    ~TTaskwait() override = default;
    virtual std::span<const TTaskKey> Keys() const { return {}; }
    virtual float DefaultTime() const { return 0.3f; }
    // The keyless classes and the step to a point pass "time" on.
    virtual bool CopiesTime() const { return Keys().empty(); }
    // What the task does when it starts.
    virtual void Action() {}

private:
    void MakeChildren();
    void ResetKeys();

    // The fixed children, read every tick while the task waits.
    mutable TChildLink<TonTick> OnTickLink_;
    mutable TChildLink<TGameObjectSubParam> TimeLink_, TimeLeftLink_;
};

#define YORV_TASK_CLASS(T)                 \
    class T : public TTaskwait {           \
        YORV_GAME_CLASS(T)                 \
    protected:                             \
        ~T() override = default;           \
        std::span<const TTaskKey> Keys() const override; \
        void Action() override;            \
    };

YORV_TASK_CLASS(TTaskstepToGameObj)
YORV_TASK_CLASS(TTaskstartShooting)
YORV_TASK_CLASS(TTaskendShooting)
YORV_TASK_CLASS(TTaskstop)
YORV_TASK_CLASS(TTaskoneStepToDefAiObj)
YORV_TASK_CLASS(TTaskoneStepAttackToDefAiObj)
YORV_TASK_CLASS(TTaskoneStepFollowToDefAiObj)
YORV_TASK_CLASS(TTaskoneShotToDefAiObj)
YORV_TASK_CLASS(TTaskstartShotToDefAiObj)
YORV_TASK_CLASS(TTaskaiEvent)
YORV_TASK_CLASS(TTaskrelinkDefaultAiObject)
YORV_TASK_CLASS(TTaskuseSequence)
YORV_TASK_CLASS(TTasksendMessage)
YORV_TASK_CLASS(TTasksetAiParam)
YORV_TASK_CLASS(TTaskteleportToHelper)
YORV_TASK_CLASS(TTaskSetPShipPhType)
YORV_TASK_CLASS(TTaskSetNPCPhType)
YORV_TASK_CLASS(TTaskSetSpeed)
#undef YORV_TASK_CLASS

class TTaskstepToPoint : public TTaskwait {
    YORV_GAME_CLASS(TTaskstepToPoint)
protected:
    ~TTaskstepToPoint() override = default;
    std::span<const TTaskKey> Keys() const override;
    float DefaultTime() const override { return 0.2f; }
    bool CopiesTime() const override { return true; }
    void Action() override;
};

// Starting a sequence: flush the owner's tasks, queue a TTaskuseSequence
// named prefix (made unique) for sequenceId, start it. Returns the task.
TGameObjTask* StartTaskSequence(TGameObject* owner, const std::string& prefix, const std::string& sequenceId);
