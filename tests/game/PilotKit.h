/*
 * Gives flight and camera tests a player's ship whose outgoing calls can be read back as plain
 * data. SetUp installs Rec as the pilot links before the ship becomes the player's, so game code
 * that asks for a controller or a cockpit view reaches the recorder, which appends a name and
 * numbers to Calls in call order. A test shapes the ship through the statistic, constant and
 * flight unit helpers and compares Calls with the list it expects. The links point into the
 * fixture, so TearDown removes them before the base kit goes down.
 */
#pragma once
// The player's ship with its statistics, "bal" constants set by the test and
// a recorder standing in for the flight control and the game camera.
#include <string>
#include <vector>

#include "ObjectsKit.h"
#include "game/ge_regimes.h"
#include "physics/PE_PlayerPhysicComponentUnit.h"

namespace pilottest {

// One call to the flight control or the camera with its numbers.
struct TCall {
    std::string Op;
    std::vector<float> Args;
    // Compares the numbers exactly, with no tolerance, so expected values must be the very floats
    // the code passes.
    bool operator==(const TCall&) const = default;
};

// Lets googletest print a failed comparison of Calls readably: {"up", {0.5}} comes out as "up
// 0.5".
inline std::ostream& operator<<(std::ostream& os, const TCall& c)
{
    os << c.Op;
    for (float a : c.Args) os << " " << a;
    return os;
}

class TRecorder : public IPilotLinks, public IPlayerController {
public:
    // Clearing HasController makes the ship look as if it had no controller, without taking the
    // links away.
    IPlayerController* PlayerController(TGameObject*) override { return HasController ? this : nullptr; }
    void StartQuake(float s, float a, float f) override { Calls.push_back({"quake", {s, a, f}}); }
    void SetCockpitMode(TBaseRenderUnit* body, TBaseRenderUnit* eye, TBaseRenderUnit* dir, float l, float f) override
    {
        Calls.push_back({"cockpit", {l, f}});
        Body = body;
        Eye = eye;
        Dir = dir;
    }
    void ResetCockpitMode() override { Calls.push_back({"outside", {}}); }
    void RotateUp(float x) override { Calls.push_back({"up", {x}}); }
    void RotateDown(float x) override { Calls.push_back({"down", {x}}); }
    void RotateLeft(float x) override { Calls.push_back({"left", {x}}); }
    void RotateRight(float x) override { Calls.push_back({"right", {x}}); }
    void RotateReset() override { Calls.push_back({"reset", {}}); }

    // Leaves no trace in Calls, and neither does Turn180.
    void SetInput(float, float) override {}
    void GetInputs(float& h, float& v) override { h = v = 0; }
    void StartForsage(float top, float a, float d) override { Calls.push_back({"forsage", {top, a, d}}); }
    void StopForsage() override { Calls.push_back({"stop", {}}); }
    void Turn180(float, float) override {}

    bool HasController = true;
    std::vector<TCall> Calls;
    TBaseRenderUnit *Body = nullptr, *Eye = nullptr, *Dir = nullptr;
};

class PilotKit : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        ObjectsKit::SetUp();
        SetPilotLinks(&Rec);
        PShip = Ship("pship");
        MakePlayerShip(PShip);
        Tick();
    }
    void TearDown() override
    {
        SetPilotLinks(nullptr);
        ObjectsKit::TearDown();
        // Freed last, since a ship's "ph" link may still hold a unit while the base teardown runs.
        for (BaseAIUnitClass* ph : Flights) ph->Free();
    }
    void SetBal(const char* name, float v)
    {
        static_cast<TGameObjectSubParam*>(GetObjectByPath("bal")->Get(name))->SetValue(v);
    }
    // A rate statistic of the player's ship set as cur / max (min -max).
    void SetStat(const char* name, float cur, float max, float speed = 0)
    {
        TGameObjectParam* p = Stat(PShip, name);
        p->Max()->SetValue(max);
        p->Min()->SetValue(-max);
        p->Cur()->SetValue(cur);
        // Leaving speed out sets it to 0; the earlier speed is not kept.
        p->Speed()->SetValue(speed);
    }
    float Cur(const char* name) { return Stat(PShip, name)->Cur()->GetValue(); }
    float Max(const char* name) { return Stat(PShip, name)->Max()->GetValue(); }
    float Speed(const char* name) { return Stat(PShip, name)->Speed()->GetValue(); }
    float WeaponSpeed() { return PShip->FloatChild("weapon_speed_factor")->GetValue(); }
    // A bare flight unit of the given top speed as the ship's "ph".
    void GiveFlightUnit(float maxVelocity)
    {
        auto* ph = new BaseAIUnitClass();
        TShipPhysicParams p{};
        p.MaxVelocity = maxVelocity;
        ph->SetPhysicParams(p);
        PShip->LinkChild("ph")->SetValue(ph);
        Flights.push_back(ph);
    }
    template <class T>
    T* Regime(const char* place = "pshipRegime")
    {
        return NewGameNode<T>(place, PShip->Effects());
    }
    TDamageEffect* Damage(float damage, float shield, float armor, float tempSelf = 0)
    {
        // Made under Obj and not under the ship, so the test itself must apply it.
        auto* d = NewGameNode<TDamageEffect>("hit", Obj);
        d->SetDamage(damage);
        d->SetShieldDamage(shield);
        d->SetArmorDamage(armor);
        d->SetTemperatureSelf(tempSelf);
        return d;
    }

    TRecorder Rec;
    TGameObject* PShip = nullptr;
    std::vector<BaseAIUnitClass*> Flights;
};

}  // namespace pilottest
