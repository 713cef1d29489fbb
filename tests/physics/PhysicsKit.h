/*
 * Builds the smallest set of objects a physics unit can be ticked with: an owner holding the
 * motion state, a roll component and the unit itself. They work on shared data, since the owner,
 * roll component and unit get the address of one parameter block and the roll component gets the
 * owner's orientation object. The owner keeps rotation in that object and position apart, in
 * doubles. A tick enters through the test unit, which sets the step time and hands over to the
 * base class.
 */
#pragma once
// A fake flight unit for the physics unit's tests and benchmark, and a
// descendant that sets StepTime as the NPC component does.
#include <algorithm>
#include <vector>

#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_BasePhysicUnit.h"
#include "physics/PE_Vectors.h"
#include "render/RE_MeshTable.h"

namespace phystest {

// A game object of a mesh record (what the physics configuration reads).
class TMeshedObject : public TEngineObject, public IGameMeshedObject {
public:
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IGameMeshedObject) {
            *out = static_cast<IGameMeshedObject*>(this);
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    TEngineObject* GetGameMesh() override { return Mesh; }
    TEngineObject* Mesh = nullptr;
};

class TFakeOwner : public TEngineObject, public IOwnerPhObj {
public:
    explicit TFakeOwner(TShipPhysicParams* params) : Params(params) {}
    // Releases the three parts made by the field initialisers. The base Free comes last because
    // the parts are reached through this object.
    void Free() override
    {
        Vel->Free();
        Ang->Free();
        Orientation->Free();
        TEngineObject::Free();
    }

    TBaseRenderUnit* GetOwnerBRU() override { return nullptr; }
    MatrixClass* GetOrientation() override { return Orientation; }
    bool IsForsage() override { return false; }
    float GetForsageVelocity() override { return 0; }
    IPhVector* GetVelocityVector() override { return Vel; }
    IPhVector* GetAngularVector() override { return Ang; }
    // Narrows the stored doubles to float; GetPositionD gives the position unrounded.
    void GetPosition(TD3DXVector3& out) override { out = {float(Position.x), float(Position.y), float(Position.z)}; }
    void GetPrevPosition(TD3DXVector3& out) override
    {
        out = {float(PrevPosition.x), float(PrevPosition.y), float(PrevPosition.z)};
    }
    void GetAxes(TD3DXVector3* a, TD3DXVector3* b, TD3DXVector3* c) override { Orientation->GetAxes(a, b, c); }
    void GetBasisMatrix(TD3DXMatrix& out) override { out = Orientation->Matrix; }
    int32_t GetMovementType() override { return Params->MovementType; }
    void GetPhysicParams(TShipPhysicParams& out) override { out = *Params; }
    void SetAutoRoll(bool) override {}
    void SetMatrix(const TD3DXMatrix& m) override
    {
        Orientation->Matrix = m;
        // Position alone holds the translation, so the orientation is left a pure basis for
        // GetBasisMatrix and GetAxes.
        MatrixClearTranslation(Orientation->Matrix);
        // Both positions are set alike, so placing the unit doesn't look like a move: after a
        // matrix with _41 = 5, current and previous x are both 5.
        Position = PrevPosition = {m._41, m._42, m._43};
    }
    void GetBoundingSphere(BoundingSphereStruct& out) override
    {
        GetPosition(out.WorldCentre);
        out.Centre = out.WorldCentre;
        // Local and world values are the same here; no scale is applied to the radius.
        out.Radius = out.WorldRadius = Radius;
    }
    BoundingSphereStruct* GetOwnSphere() override { return nullptr; }
    void GetPositionD(TVector3d& out) override { out = Position; }
    void GetPrevPositionD(TVector3d& out) override { out = PrevPosition; }
    void SetPosition(const TD3DXVector3& p) override { SetPositionD({p.x, p.y, p.z}); }
    void SetPositionD(const TVector3d& p) override
    {
        // The old position must be saved before it is overwritten. Setting x to 3 and then to 7
        // leaves PrevPosition.x at 3 and Position.x at 7.
        PrevPosition = Position;
        Position = p;
    }
    void SetPrevPosition(const TD3DXVector3& p) override { PrevPosition = {p.x, p.y, p.z}; }
    void SetPrevPositionD(const TVector3d& p) override { PrevPosition = p; }
    void SetMoveDirection(const TD3DXVector3& v) override { Vel->SetDirection(v); }
    bool IsFollower(IOwnerPhObj* other) override
    {
        // Compares pointers and looks one way: a unit listed here does not have this owner as its
        // follower in return.
        return std::find(Followers.begin(), Followers.end(), other) != Followers.end();
    }

    TShipPhysicParams* Params;
    TPhVector* Vel = new TPhVector();
    TPhVector* Ang = new TPhVector();
    MatrixClass* Orientation = new MatrixClass();
    TVector3d Position, PrevPosition;
    float Radius = 10;
    std::vector<IOwnerPhObj*> Followers;

protected:
    ~TFakeOwner() override = default;
};

class TTestPhysicUnit : public BasePhysicUnitClass {
public:
    using BasePhysicUnitClass::BasePhysicUnitClass;
    void OnOrderDone() override { ++OrdersDone; }
    void Tick(float dt) override
    {
        // Tick gets milliseconds and StepTime is in seconds, so a dt of 20 gives 0.02. It is set
        // first so that the base tick runs with the new value.
        StepTime = dt / 1000;
        BasePhysicUnitClass::Tick(dt);
    }
    int OrdersDone = 0;
};

// Returns a fresh copy, so a test can change fields without touching another test's values. Both
// velocity limits start equal.
inline TShipPhysicParams DefaultParams()
{
    TShipPhysicParams p;
    p.MaxVelocity = p.CurMaxVelocity = 200;
    p.AccelerateTime = 2;
    p.MovementType = MT_SMALL;
    p.StaticRotate90Time = 1;
    p.MaxPitchAngle = 0.7f;
    p.RotateForceMultiply = 5;
    p.RotateFading = 2;
    p.MaxRotateVelocity = 1.5f;
    p.RollForceMultiply = 10;
    p.RollFading = 5;
    p.MaxRollAngle = 0.5f;
    return p;
}

// One flight unit with its roll component and physics unit.
struct TFlight {
    explicit TFlight(const TShipPhysicParams& params = DefaultParams()) : Params(params)
    {
        // The order matters: the owner needs the address of Params, the roll component needs the
        // owner's orientation, and the unit needs all three.
        Owner = new TFakeOwner(&Params);
        Roll = new TRollComponent(Owner->Orientation, &Params);
        Unit = new TTestPhysicUnit(Owner, &Params, Roll);
    }
    ~TFlight()
    {
        // Freed in the reverse order of creation, so that no part outlives something it was given
        // a pointer to.
        Unit->Free();
        Roll->Free();
        Owner->Free();
    }
    // A copy would share the three raw pointers and free them a second time, and its owner would
    // still point at the source's Params.
    TFlight(const TFlight&) = delete;
    TFlight& operator=(const TFlight&) = delete;

    // The flight's own copy. The owner reads it through a pointer, so a change made after
    // construction shows in its next answer.
    TShipPhysicParams Params;
    TFakeOwner* Owner;
    TRollComponent* Roll;
    TTestPhysicUnit* Unit;
};

}  // namespace phystest
