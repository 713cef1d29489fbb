/*
 * Lets a test fire one bullet with everything around it under the test's control. DefineBullet
 * adds a template to the Lua tables, and Launch copies it under Root, gives the copy the fixture's
 * detector and hands it a configuration. That configuration answers interface queries with newly
 * made fixed positions, while the detector decides by call count when a hit occurs. Points, units
 * and flags have to be set on the configuration before Launch, which gives up its reference at the
 * end.
 */
#pragma once
// Bullets under test: a configuration whose initiator and target are fixed
// points, a detector that answers what the test tells it, and the launch of
// a copy of a bullet template with them.
#include <functional>
#include <string>
#include <vector>

#include "fx/FX_Bullet.h"
#include "fx/FX_Config.h"
#include "fx/FxKit.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Scene.h"
#include "scene/RE_Collise.h"
#include "scene/RE_DynamicPosition.h"

namespace bulletkit {

// A collision event that counts its firings and keeps its data.
class TEvent : public TEngineObject, public IGameCollisionEvent {
public:
    const char* ClassName() const override { return "TEvent"; }
    void Event() override { ++Fired; }
    // Keeps a bare pointer and takes no reference, so Data is good only as long as the object
    // lives.
    void SetEventData(TEngineObject* obj) override { Data = obj; }
    TEngineObject* GetEventObj() const override { return Owner; }
    int Fired = 0;
    TEngineObject* Data = nullptr;
    TEngineObject* Owner = nullptr;

protected:
    ~TEvent() override = default;
};

// A fixed point with a fixed velocity, on a unit.
class TFixedPosition : public TEngineObject, public IDynamicTargetPosition {
public:
    TFixedPosition(TD3DXVector3 p, TD3DXVector3 v, TBaseRenderUnit* unit) : P(p), V(v), Unit(unit) {}
    const char* ClassName() const override { return "TFixedPosition"; }
    bool GetPosition(TD3DXVector3& out) override
    {
        out = P;
        return true;
    }
    // Without a unit the answer is false, and out is still overwritten with null.
    bool GetHelperBRU(TBaseRenderUnit*& out) override
    {
        out = Unit;
        return Unit != nullptr;
    }
    bool GetVelocity(TD3DXVector3& out) override
    {
        out = V;
        return true;
    }
    bool GetVelocityVector(IPhVector*& out) override
    {
        out = nullptr;
        return false;
    }
    bool GetMatrix(TD3DXMatrix& out) override
    {
        out = IdentityMatrix;
        return true;
    }
    // The direction is +Z whatever V holds, so a test that needs the flight direction has to take
    // it from the velocity or the points.
    bool GetDirection(TD3DXVector3& out) override
    {
        out = {0, 0, 1};
        return true;
    }
    TD3DXVector3 P, V;
    TBaseRenderUnit* Unit;

protected:
    ~TFixedPosition() override = default;
};

// Holds the two end points, the shooter's velocity and the units of a launch as plain fields that
// a test fills in.
class TFixedConfig : public TEngineObject, public IFXConfigBase {
public:
    const char* ClassName() const override { return "TFixedConfig"; }
    // Each initiator or target query builds a new position from the fields as they are at that
    // moment; changing From or To later does not move one already handed out. The casts matter
    // because out is untyped: the pointer stored must be that of the interface, not of the whole
    // object.
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IFXConfigBase) {
            *out = static_cast<IFXConfigBase*>(this);
            return true;
        }
        // With the flag off, the query falls through to the base class.
        if (iid == IID_IFXInitiator && HasInitiator) {
            *out = static_cast<IDynamicTargetPosition*>(new TFixedPosition(From, ShooterVelocity, Gun));
            return true;
        }
        if (iid == IID_IFXTarget && HasTarget) {
            *out = static_cast<IDynamicTargetPosition*>(new TFixedPosition(To, {}, TargetUnit));
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    const char* GetCreator() override { return "test"; }
    void SetOwner(TEngineObject*) override {}
    TBaseRenderUnit* GetParent() override { return Parent; }

    TD3DXVector3 From{}, To{1000, 0, 0}, ShooterVelocity{};
    TBaseRenderUnit* Gun = nullptr;
    TBaseRenderUnit* TargetUnit = nullptr;
    TBaseRenderUnit* Parent = nullptr;
    bool HasInitiator = true, HasTarget = true;

protected:
    ~TFixedConfig() override = default;
};

// Answers a hit at the steps the test names; remembers the path question.
class TScriptedDetector : public TEngineObject, public IColliseDetect {
public:
    const char* ClassName() const override { return "TScriptedDetector"; }
    // Steps is raised before the comparison, so counting starts at 1: HitAtStep = 3 hits on the
    // third call and on no other. The default of -1 is not reached by counting up, and a null from
    // MakeHit counts as a miss.
    bool CheckCollision(CollDataClass*& record) override
    {
        ++Steps;
        record = nullptr;
        if (MakeHit && Steps == HitAtStep) record = MakeHit();
        return record != nullptr;
    }
    // Records the direction and scale for the test to check and reports no hits.
    int32_t CheckCollisions(int32_t, const TD3DXVector3& direction, float scale,
                            const std::vector<TBaseRenderUnit*>&) override
    {
        ++Prepared;
        PathDirection = direction;
        PathScale = scale;
        return 0;
    }
    int32_t CheckCollisionWithStaticObject(TBaseRenderUnit*, const TD3DXVector3&, float,
                                           const std::vector<TBaseRenderUnit*>&) override
    {
        return 0;
    }
    void IncludeStaticUnits() override {}
    void IgnoreUnitTree(TBaseRenderUnit*) override {}

    int32_t Steps = 0, HitAtStep = -1, Prepared = 0;
    std::function<CollDataClass*()> MakeHit;
    TD3DXVector3 PathDirection{};
    float PathScale = 0;

protected:
    ~TScriptedDetector() override = default;
};

class TBulletTest : public fxkit::TFxTest {
protected:
    void SetUp() override
    {
        fxkit::TFxTest::SetUp();
        Detector = new TScriptedDetector();
        Gun = brutest::Make(Root, "gun");
        // The pause hook is global, so it is saved here and put back in TearDown, keeping a test's
        // replacement out of the next test.
        SavedPause_ = DesktopPauseFlag;
    }
    void TearDown() override
    {
        DesktopPauseFlag = SavedPause_;
        fxkit::TFxTest::TearDown();
        // Freed only after the base class has torn down, so the detector outlives that step; the
        // destroy manager runs last.
        Detector->Free();
        EODestroyManager().Process();
    }
    // fx[key] = {id = key, type = 'bullet', velocity = '500', lifetime = '2', len = '100'} plus extra.
    void DefineBullet(const std::string& key, const std::string& extra = "")
    {
        // Both arguments are pasted in as Lua source, so key must not contain a quote. An extra of
        // "a = '1'" gets the separating comma here, and an empty one adds nothing.
        Run("fx['" + key + "'] = {id = '" + key +
            "', type = 'bullet', velocity = '500', lifetime = '2', len = '100'" + (extra.empty() ? "" : ", ") +
            extra + "} table.insert(fxorder, '" + key + "')");
    }
    // A copy of the template under the root, launched with the configuration.
    FXBulletClass* Launch(const std::string& key, TFixedConfig* config = nullptr)
    {
        auto* templ = static_cast<FXBulletClass*>(Template(key));
        if (!templ) return nullptr;
        auto* b = static_cast<FXBulletClass*>(templ->CreateCopy(templ->GetClass(), Root));
        Root->AddChild(b);
        // Bullets launched in one test share this detector, so Steps adds up over all of them.
        b->UseCollisionDetector(Detector);
        TFixedConfig* c = config ? config : new TFixedConfig();
        // A gun chosen by the test is kept, while Parent is always replaced by Root.
        if (!c->Gun) c->Gun = Gun;
        c->Parent = Root;
        b->SetFromDescStruct2(c);
        // Drops the caller's reference too when a configuration was passed in; the early return
        // for an unknown key leaves it untouched.
        c->Release();
        return b;
    }

    TScriptedDetector* Detector = nullptr;
    TBaseRenderUnit* Gun = nullptr;

private:
    bool (*SavedPause_)() = nullptr;
};

}  // namespace bulletkit
