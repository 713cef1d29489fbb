#pragma once
// Rockets fired by the guns kit's shooter at its target: bodies placed by
// hand instead of built from a model, engine_PhCommand recorded by a Lua
// stand-in into "phcalls" (arguments joined by "|", calls ended by ";").
#include <string>
#include <vector>

#include "GunsKit.h"
#include "game/ge_ai.h"
#include "game/ge_mesh.h"
#include "game/ge_rockets.h"
#include "game/ge_stat.h"

namespace rockettest {

class RocketsKit : public guntest::GunsKit {
protected:
    void SetUp() override
    {
        GunsKit::SetUp();
        Self() = this;
        SavedMaker_ = RocketBodyMaker();
        RocketBodyMaker() = &PlaceBody;
        M.RunCommand(
            "phcalls = '' function engine_PhCommand(...) local s = '' for i = 1, select('#', ...) do "
            "s = s .. tostring(select(i, ...)) .. '|' end phcalls = phcalls .. s .. ';' end");
        M.RunCommand("function length(t) if t == nil then return 0 end return table.getn(t) + 1 end");
        for (const char* name : {"general_missile", "r_player"}) NewGameNode<TGameMesh>(name, GetRootList("mesh"));
        RocketsAtStart = Statistics->Counter("gameRocketCounter")->Value();
    }
    void TearDown() override
    {
        RocketBodyMaker() = SavedMaker_;
        GunsKit::TearDown();
    }
    static RocketsKit*& Self()
    {
        static RocketsKit* kit = nullptr;
        return kit;
    }
    // A rocket's body: a small unit beside the shooter that answers its
    // collision information while AnswerInfo is on.
    static void PlaceBody(TBaseGameSceneObject* rocket)
    {
        if (!Self()->MakeBodies) return;
        auto* u = static_cast<TBaseRenderUnit*>(guntest::TRecordingFx::Class().Init(nullptr));
        Self()->Scope->Root->AddChild(u);
        u->SetPosition(Self()->BodyAt);
        u->SmartTransform(nullptr);
        rocket->SetBRUHex(u);
    }
    // The gun's shot made a rocket shot locking on lockOn (nullptr: the aim
    // point) and the trigger pulled once at the target.
    TGameObjectRocket* FireRocket(TEngineObject* lockOn)
    {
        TEngineObject* at = lockOn ? lockOn : Target;
        TGameObjectShotEffect* shot = ShotOf(GunItem);
        shot->Find("bulletType")->stringUpdate("TGameObjectRocket");
        shot->OnCreated()->Event();
        static_cast<TGameObjectFreeLink*>(Shooter->Find("rocketTarget"))->SetValue(lockOn);
        static_cast<TGameObjectParam*>(GunItem->Find("reloading"))->Cur()->SetValue(2);
        const std::vector<TGameObjectRocket*> before = Rockets();
        Pull(GunItem, at);
        Release(GunItem);
        for (TGameObjectRocket* r : Rockets())
            if (std::find(before.begin(), before.end(), r) == before.end()) return r;
        return nullptr;
    }
    std::vector<TGameObjectRocket*> Rockets()
    {
        std::vector<TGameObjectRocket*> out;
        int32_t it;
        Obj->FirstChild(it);
        TBaseGameObject* child;
        while (Obj->NextChild(it, child))
            if (auto* r = dynamic_cast<TGameObjectRocket*>(child); r && !r->IsDeleted()) out.push_back(r);
        return out;
    }
    std::string PhCalls() { return LuaEvalStr("phcalls"); }
    void ClearPhCalls() { M.RunCommand("phcalls = ''"); }
    int32_t LiveRockets() { return Statistics->Counter("gameRocketCounter")->Value() - RocketsAtStart; }
    int32_t IntOf(TBaseGameObject* node, const char* name)
    {
        return static_cast<TGameObjectIntParam*>(node->Find(name))->GetValue();
    }
    void SetInvisible(TGameObject* ship, int32_t v) { ship->Invisible()->setValue(v); }

    TD3DXVector3 BodyAt{10, 0, 0};
    bool MakeBodies = true;
    int32_t RocketsAtStart = 0;

private:
    TRocketBodyMaker SavedMaker_ = nullptr;
};

}  // namespace rockettest
