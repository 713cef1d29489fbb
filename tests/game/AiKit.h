#pragma once
// Game objects with AI models and task queues: the standard pools, a pilot
// that records the flight orders instead of flying, and traces of the
// running task tick by tick (125 ms ticks).
#include <string>
#include <utility>
#include <vector>

#include "ObjectsKit.h"
#include "game/ai_anchors.h"
#include "game/ai_tasks.h"
#include "game/ge_ai.h"

namespace aitest {

// Records every order as text, stamped with the tick it came in.
class TRecordingPilot : public IAiPilot {
public:
    bool HasComponent(TBaseGameSceneObject*) override { return Component; }
    void MoveToObject(TBaseGameSceneObject* ship, TBaseGameSceneObject* target) override
    {
        Add("move " + N(ship) + " " + N(target));
    }
    void MoveToPoint(TBaseGameSceneObject* ship, const TD3DXVector3& p) override
    {
        Add("point " + N(ship) + " " + F(p.x) + " " + F(p.y) + " " + F(p.z));
    }
    void Stop(TBaseGameSceneObject* ship) override { Add("stop " + N(ship)); }
    void FollowToObject(TBaseGameSceneObject* ship, TBaseGameSceneObject* target, bool forsage, int32_t kind,
                        float distance) override
    {
        Add("follow " + N(ship) + " " + N(target) + " " + std::to_string(int(forsage)) + " " + std::to_string(kind) +
            " " + F(distance));
    }
    void StartFluctuationMove(TBaseGameSceneObject* ship, float period, float minAngle, float maxAngle,
                              float minDistance) override
    {
        Add("drift " + N(ship) + " " + F(period) + " " + F(minAngle) + " " + F(maxAngle) + " " + F(minDistance));
    }
    void StopFluctuationMove(TBaseGameSceneObject* ship) override { Add("nodrift " + N(ship)); }
    void SetPShipPhType(TBaseGameSceneObject* ship) override { Add("pship " + N(ship)); }
    void SetNPCPhType(TBaseGameSceneObject* ship) override { Add("npc " + N(ship)); }

    static std::string N(TBaseGameSceneObject* o) { return o ? o->Name() : "nil"; }
    static std::string F(float v)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", double(v));
        return buf;
    }
    void Add(const std::string& text)
    {
        Orders.push_back(text);
        Ticks.push_back(*Now);
    }

    bool Component = true;
    std::vector<std::string> Orders;
    std::vector<int> Ticks;
    const int* Now = nullptr;
};

class AiKit : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        ObjectsKit::SetUp();
        goman->createStandartManagers();
        Pilot.Now = &Now;
        SetAiPilot(&Pilot);
        Fraction("red");
        Fraction("blue");
        SetAttitude("red", "blue", 20);
        SetAttitude("blue", "red", 20);
    }
    void TearDown() override
    {
        SetAiPilot(nullptr);
        ObjectsKit::TearDown();
    }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ++Now;
            Tick(125);
        }
    }
    static TGameObjTaskManager* Tasks(TGameObject* ship)
    {
        return dynamic_cast<TGameObjTaskManager*>(ship->Find("tasks"));
    }
    static TGameObjectEmptyShipAIModel* Ai(TGameObject* ship)
    {
        return dynamic_cast<TGameObjectEmptyShipAIModel*>(ship->Find("ai"));
    }
    // A template manager under "sequences".
    TGameObjTaskManager* Sequence(const std::string& name)
    {
        return NewGameNode<TGameObjTaskManager>(name, GetRootList("sequences"));
    }
    // A task of class cls made with the plain constructor under manager, and
    // queued last.
    template <class T>
    T* Queue(TGameObjTaskManager* manager, const std::string& name, TGameObject* self = nullptr)
    {
        auto* task = NewGameNode<T>(name, manager);
        if (self) task->SelfObj()->SetValue(self);
        task->InsertLast();
        return task;
    }
    // A task from its class's pool under manager, queued last.
    TGameObjTask* QueuePooled(const TClassRef& cls, TGameObjTaskManager* manager, const std::string& name,
                              TGameObject* self)
    {
        auto* task = dynamic_cast<TGameObjTask*>(goman->GetObject(cls));
        task->Init(name, manager);
        task->SelfObj()->SetValue(self);
        task->InsertLast();
        return task;
    }
    static void SetFloat(TBaseGameObject* task, const char* key, float v)
    {
        dynamic_cast<TGameObjectSubParam*>(task->Find(key))->SetValue(v);
    }
    static void SetText(TBaseGameObject* task, const char* key, const std::string& v)
    {
        dynamic_cast<TGameObjectStringParam*>(task->Find(key))->SetValue(v);
    }
    static void SetLink(TBaseGameObject* task, const char* key, TEngineObject* v)
    {
        dynamic_cast<TGameObjectFreeLink*>(task->Find(key))->SetValue(v);
    }
    // (tick, class of the running task) at each change, for up to n ticks
    // or until the queue runs empty.
    std::vector<std::pair<int, std::string>> Trace(TGameObjTaskManager* tasks, int n)
    {
        std::vector<std::pair<int, std::string>> out;
        uint32_t last = 0;
        auto look = [&] {
            TGameObjTask* t = tasks->Running();
            const uint32_t h = t ? t->Handle() : 0;
            if (h != last) out.emplace_back(Now, t ? t->ClassName() : "-");
            last = h;
        };
        look();
        for (int i = 0; i < n && tasks->Running(); ++i) {
            Step();
            look();
        }
        return out;
    }

    TRecordingPilot Pilot;
    int Now = 0;
};

}  // namespace aitest
