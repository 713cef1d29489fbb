#pragma once
// Ships whose "ai_model" names an entry of the Lua table ai, with bodies
// placed by hand, a player ship, and the sequence each handler started read
// off the head of the ship's task queue.
#include <string>

#include "AiKit.h"
#include "game/ai_shipmodel.h"
#include "game/ai_roles.h"
#include "game/ge_items.h"

namespace aitest {

class AiModelKit : public AiKit {
protected:
    void SetUp() override
    {
        AiKit::SetUp();
        M.RunCommand("function length(t) if type(t) ~= 'table' then return 0 end local n = 0 "
                     "for _ in pairs(t) do n = n + 1 end return n end "
                     "ai = { dummy = { engineType = 'TGameObjectEmptyShipAIModel' }, "
                     "fighter = { engineType = 'TGameObjectShipAIModel' }, "
                     "wing = { engineType = 'TGameObjectShipAIModel' }, "
                     "support = { engineType = 'TGameObjectRegenAIModel' }, "
                     "medic = { engineType = 'TGameObjectRegenAIModel' }, "
                     "core = { engineType = 'TGameObjectCoreAIModel' }, "
                     "advanced = { engineType = 'TGameObjectAdvancedAiModel' }, "
                     "heavy = { engineType = 'THeavyShipAiModel' }, "
                     "follower = { engineType = 'TGameObjectFollowerAIModel' } } "
                     "function setAi(p, n) end log = ''");
        // Empty templates: a sequence a script has not defined is fatal.
        for (const char* id :
             {"old", "onShutdown", "goToCurAnchor", "onInToCurAnchor", "newAttackManeur", "continueAttackManeur",
              "leaveFromObj", "patrolProcess", "nothing", "newAttackManeur_heavy", "continueAttackManeur_heavy",
              "leaveFromObj_heavy", "supportSuicide", "newSupportMove", "newCoreSupportMove", "supportRunFromRocket"})
            Sequence(id);
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const TReportRecord& r : yorv_test::Reports()) std::fprintf(stderr, "report: %s\n", r.Message.c_str());
        AiKit::TearDown();
    }
    // A ship of fraction with a body of radius 10 at p and the model name.
    TGameObject* Fighter(const std::string& name, const std::string& fraction, const TD3DXVector3& p,
                         const std::string& model = "fighter")
    {
        TGameObject* ship = Ship(name, fraction);
        ship->SetSOClass(2);
        Body(ship, 10, p);
        if (!model.empty()) ship->Find("ai_model")->stringUpdate(model);
        return ship;
    }
    // A ship in the list of targetable objects.
    TGameObject* Target(const std::string& name, const std::string& fraction, const TD3DXVector3& p)
    {
        TGameObject* ship = Fighter(name, fraction, p, "");
        dynamic_cast<TGameEvent*>(ship->Find("isTargeted"))->Activate();
        return ship;
    }
    // A bodied point; patrol points ("patrolN") are of scene class 13.
    TBaseGameSceneObject* Anchor(const std::string& name, const TD3DXVector3& p)
    {
        auto* a = NewGameNode<TBaseGameSceneObject>(name, Obj);
        if (name.rfind("patrol", 0) == 0) a->SetSOClass(13);
        Body(a, 1, p);
        return a;
    }
    template <class T = TGameObjectShipAIModel>
    static T* Model(TGameObject* ship)
    {
        return dynamic_cast<T*>(ship->Find("ai"));
    }
    static TBaseGameObject* LinkOf(TGameObject* ship, const char* name)
    {
        return dynamic_cast<TBaseGameObject*>(Ai(ship)->Link(name)->GetValue());
    }
    static std::string NameOf(TBaseGameObject* obj) { return obj ? obj->Name() : "nil"; }
    static void FireAi(TGameObject* ship, const char* event, TEngineObject* obj = nullptr, TEngineObject* data = nullptr)
    {
        TGameEvent* ev = Ai(ship)->AiEvent(event);
        ev->SetEventObj(obj);
        ev->SetEventData(data);
        ev->Event();
    }
    // "prefix|sequenceId" of the sequence task at the head of the queue, ""
    // when the queue is empty.
    static std::string Started(TGameObject* ship)
    {
        TGameObjTask* head = Tasks(ship)->Head();
        if (!head) return "";
        auto* use = dynamic_cast<TTaskwait*>(head);
        const std::string name = head->Name();
        const std::string id = use && use->TextKey("sequenceId") ? use->TextKey("sequenceId")->GetValue() : "?";
        return name.substr(0, name.rfind('_') + 1) + "|" + id;
    }
    // The event's Lua code appends mark to log.
    void Mark(TGameObject* ship, const char* event, const std::string& mark)
    {
        Ai(ship)->AiEvent(event)->SetCode("log = log .. " + LuaQuote(mark));
    }
    std::string Log()
    {
        const std::string log = LuaEvalStr("log");
        M.RunCommand("log = ''");
        return log;
    }
    static void SetStat(TBaseGameObject* ship, const char* name, float max, float cur)
    {
        TGameObjectParam* p = dynamic_cast<TGameObject*>(ship)->Params()->Param(name);
        p->Max()->SetValue(max);
        p->Cur()->SetValue(cur);
    }
    static float Cur(TBaseGameObject* ship, const char* name) { return StatCur(ship, name); }
    static float Max(TBaseGameObject* ship, const char* name) { return StatMax(ship, name); }
    static void AddAttacker(TBaseGameObject* target, TBaseGameObject* attacker)
    {
        dynamic_cast<TSmartList*>(target->Find("targeted"))->AddObject(attacker);
    }
};

}  // namespace aitest
