#pragma once
// A shooter with a gun item and a target, both with bodies under a root, and
// effect templates that only record what they were spawned with: the gun's
// road is the point, not the effects. Ticks of 125 ms.
#include <string>
#include <vector>

#include "ObjectsKit.h"
#include "fx/FX_Config.h"
#include "game/ge_guns.h"
#include "game/ge_items.h"
#include "scene/RE_Collise.h"

namespace guntest {

// What the recording templates were spawned with, in order: the class of
// the configuration.
inline std::vector<std::string>& Spawned()
{
    static std::vector<std::string> list;
    return list;
}
inline std::vector<TBaseRenderUnit*>& SpawnedUnits()
{
    static std::vector<TBaseRenderUnit*> list;
    return list;
}

// A template whose copies record their configuration; as a bullet's body it
// answers a collision information while AnswerInfo is on.
class TRecordingFx : public TBaseRenderUnit, public IBRUCollisionInfo {
    YORV_BRU_CLASS(TRecordingFx)
public:
    void SetFromDescStruct2(IFXConfigBase* c) override
    {
        TEngineObject* config = FXConfigObject(c);
        Spawned().push_back(config ? config->ClassName() : "nil");
        SpawnedUnits().push_back(this);
        if (auto* bullet = dynamic_cast<FXConfigBulletClass*>(config)) Initiator = bullet->GetInitiatorUnit();
    }
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IBRUCollisionInfo && AnswerInfo()) {
            *out = static_cast<IBRUCollisionInfo*>(this);
            return true;
        }
        return TBaseRenderUnit::QueryInterface(iid, out);
    }
    void GetPoint(TD3DXVector3& point) override { point = {0, 0, 0}; }
    TBaseRenderUnit* GetOtherBRU() override { return nullptr; }
    void GetNormal(TD3DXVector3& normal) override { normal = {1, 0, 0}; }
    static bool& AnswerInfo()
    {
        static bool on = true;
        return on;
    }
    TBaseRenderUnit* Initiator = nullptr;

protected:
    ~TRecordingFx() override = default;
};

class GunsKit : public objtest::BodiesKit {
protected:
    void SetUp() override
    {
        BodiesKit::SetUp();
        Spawned().clear();
        SpawnedUnits().clear();
        TRecordingFx::AnswerInfo() = true;
        std::string table = "shots = 0 fx = {";
        for (const char* name : {"bullet", "muzzle", "ending", "mark"}) {
            auto* t = static_cast<TBaseRenderUnit*>(TRecordingFx::Class().Init(nullptr));
            t->SetName(name);
            Units.push_back(t);
            table += std::string(name) + " = { hex = '" + std::to_string(t->Handle()) + "' }, ";
        }
        M.RunCommand(table + "}");
        // The muzzle of a template that is no burst goes through the spawn
        // list; these tests look at the bullet only.
        SetPoorFx(1);
        Fraction("red");
        Fraction("blue");
        SetAttitude("red", "blue", 20);
        SetAttitude("blue", "red", 20);
        Shooter = ArmedShip("shooter", "red", {0, 0, 0});
        Target = ArmedShip("target", "blue", {1000, 0, 0}, 150);
        GunItem = Gun("gun1", Shooter);
        BulletsAtStart = Statistics->Counter("gameBulletCounter")->Value();
        Tick();
        ASSERT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    }
    void TearDown() override
    {
        for (auto u = Units.rbegin(); u != Units.rend(); ++u)
            if ((*u)->GetAttachCount() > 0) (*u)->Detach();
        BodiesKit::TearDown();
    }

    void SetPoorFx(int32_t v)
    {
        TBaseGameObject* ini = GetRootList("ini");
        TBaseGameObject* p = ini->Find("poorfx");
        if (!p) p = NewGameNode<TGameObjectIntParam>("poorfx", ini);
        p->stringUpdate(std::to_string(v));
    }
    // A unit of radius r at p under the root (freed with it).
    ShipClass* RootBody(TBaseGameSceneObject* obj, float r, const TD3DXVector3& p)
    {
        auto* u = new ShipClass();
        u->InitBRU(nullptr);
        TD3DXMatrix m = IdentityMatrix;
        m._11 = m._22 = m._33 = r / std::sqrt(3.0f);
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        u->SetBaseMatrix(m);
        Scope->Root->AddChild(u);
        u->SmartTransform(nullptr);
        if (obj) obj->SetBRUHex(u);
        return u;
    }
    void SetStat(TGameObject* obj, const char* name, float cur, float max)
    {
        Stat(obj, name)->Max()->SetValue(max);
        Stat(obj, name)->Cur()->SetValue(cur);
    }
    TGameObject* ArmedShip(const std::string& name, const std::string& fraction, const TD3DXVector3& at, float r = 20)
    {
        TGameObject* ship = Ship(name, fraction);
        ship->SetSOClass(2);
        RootBody(ship, r, at);
        SetStat(ship, "shield", 100, 100);
        SetStat(ship, "armor", 100, 100);
        SetStat(ship, "durability", 100, 100);
        SetStat(ship, "temperature", 0, 1000);
        SetStat(ship, "damagefactor", 100, 100);
        SetStat(ship, "defencefactor", 100, 100);
        return ship;
    }
    // A gun item carried by ship: reload max 2 (full), charge 10 of 100
    // falling by 1 a shot, its effect "gun" (of class Effect) with the shot
    // "s1" of one damage effect; launch delays 0. Its body: body, else a
    // unit of radius 1 at the origin.
    template <class Effect = TGameObjectGunEffect>
    TGameItem* Gun(const std::string& name, TGameObject* ship, TBaseRenderUnit* body = nullptr)
    {
        auto* item = NewGameNode<TGameItem>(name, GetRootList("items"));
        item->Find("mesh")->stringUpdate("g1");
        item->Find("class")->stringUpdate("1");
        static_cast<TGameObjectFreeLink*>(item->Find("parentShip"))->SetValue(ship);
        if (body)
            item->SetBRUHex(body);
        else
            RootBody(item, 1, {0, 0, 0});
        auto* charge = static_cast<TGameObjectParam*>(item->Find("charge"));
        charge->Max()->SetValue(100);
        charge->Cur()->SetValue(10);
        charge->Speed()->SetValue(-1);
        auto* reloading = static_cast<TGameObjectParam*>(item->Find("reloading"));
        reloading->Max()->SetValue(2);
        reloading->Cur()->SetValue(2);
        reloading->OnTickEvent()->Activate();
        auto* gun = NewGameNode<Effect>("gun", item->Effects());
        gun->OnTick()->Activate();
        gun->OnShot()->SetCode("shots = shots + 1");
        Shot(gun, "s1");
        return item;
    }
    TGameObjectShotEffect* Shot(TGameObjectGunEffect* gun, const std::string& name, const char* bulletType = "TGameObjectBullet")
    {
        auto* shot = NewGameNode<TGameObjectShotEffect>(name, gun->Find("shots"));
        for (auto [key, value] : {std::pair{"mainFx", "bullet"}, {"endFx", "ending"}, {"startFx", "muzzle"},
                                  {"defectFx", "mark"}, {"helperId", "muzzle1"}, {"bulletType", bulletType},
                                  {"lifetime", "3"}})
            shot->Find(key)->stringUpdate(value);
        auto* dmg = NewGameNode<TDamageEffect>("hit", shot->DamageEffects());
        dmg->SetDamage(10);
        dmg->SetShieldDamage(20);
        dmg->SetArmorDamage(30);
        dmg->SetTemperatureSelf(4);
        return shot;
    }
    TGameObjectGunEffect* GunOf(TGameItem* item) { return static_cast<TGameObjectGunEffect*>(item->Effects()->Find("gun")); }
    TGameObjectShotEffect* ShotOf(TGameItem* item, const char* name = "s1")
    {
        return static_cast<TGameObjectShotEffect*>(GunOf(item)->Find("shots")->Find(name));
    }
    // The trigger pulled (at target) / let go.
    void Pull(TGameItem* item, TEngineObject* at)
    {
        TGameEvent* enable = GunOf(item)->OnEnable();
        enable->SetEventData(at);
        enable->Event();
    }
    void Release(TGameItem* item) { GunOf(item)->OnDisable()->Event(); }
    int32_t ShotsFired() { return static_cast<int32_t>(LuaNumber("shots")); }
    // The bullets waiting for their launch (their ticks are in "ticked").
    std::vector<TGameObjectBullet*> WaitingBullets()
    {
        std::vector<TGameObjectBullet*> out;
        TBaseGameObject* ticked = GetRootList("ticked");
        int32_t it;
        ticked->FirstChild(it);
        TBaseGameObject* child;
        while (ticked->NextChild(it, child))
            if (child->Parent())
                if (auto* b = dynamic_cast<TGameObjectBullet*>(child->Parent()->Parent())) out.push_back(b);
        return out;
    }
    // The bullet flying in the body last spawned from the bullet template.
    TGameObjectBullet* FlyingBullet()
    {
        for (auto u = SpawnedUnits().rbegin(); u != SpawnedUnits().rend(); ++u)
            if (IGameCollisionEvent* ev = (*u)->GetCollisionEvent())
                return dynamic_cast<TGameObjectBullet*>(ev->GetEventObj());
        return nullptr;
    }
    void Hit(TGameObjectBullet* bullet, TEngineObject* obj)
    {
        TGameEvent* ev = bullet->OnCollision();
        ev->SetEventData(obj);
        ev->Event();
    }
    int32_t LiveBullets() { return Statistics->Counter("gameBulletCounter")->Value() - BulletsAtStart; }
    float Cur(TGameObject* obj, const char* name) { return Stat(obj, name)->Cur()->GetValue(); }

    TGameObject* Shooter = nullptr;
    TGameObject* Target = nullptr;
    TGameItem* GunItem = nullptr;
    int32_t BulletsAtStart = 0;
};

}  // namespace guntest
