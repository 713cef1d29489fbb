#pragma once
// The flight model of one computer-steered unit.
//
// BasePhysicUnitClass:
// - turns orders (fly to a point, brake, tumble, drift) into forces and
//   integrates them into the owner's velocity and position;
// - turns the nose toward where the unit wants to go with a limited angular
//   acceleration and pitch, and banks it through the roll component;
// - pushes the unit away from obstacles and runs the afterburner ("forsage")
//   and the speed ramps.
// It owns no kinematic state: position, orientation and both vectors belong
// to the flight unit (IOwnerPhObj). Times are seconds unless said; Tick takes
// milliseconds, and the descendant sets StepTime before it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_Math.h"
#include "render/RE_PhVector.h"

class TBaseRenderUnit;
class BasePhysicUnitClass;

// --- State flags (64-bit set), registered in this order ---
inline constexpr uint64_t DOMOVETOPOINT = 1;
inline constexpr uint64_t STOPINPOINT = 2;
inline constexpr uint64_t D0STOP = 4;  // zero, not the letter O
inline constexpr uint64_t DOFOLLOWTOOBJECT = 8;
inline constexpr uint64_t COLLDISABLE = 16;
inline constexpr uint64_t PATHFINDERENABLE = 32;
inline constexpr uint64_t STATE_MOVEPOINTFORCEDISABLED = 64;
inline constexpr uint64_t STATE_ORIUSEVELOCITYDIR = 128;
inline constexpr uint64_t ORIUSEENDDIR = 256;
inline constexpr uint64_t HORIZONTALALIGN = 512;
inline constexpr uint64_t CONTAINERMOVE = 1024;
inline constexpr uint64_t HARDSETPOS = 2048;
inline constexpr uint64_t FOLLOWUSERUNDOWN = 4096;
inline constexpr uint64_t DONOTDRAWJETS = 8192;
inline constexpr uint64_t USEFLUCTUATIONMOVE = 0x4000;
inline constexpr uint64_t VELOCITYBRAKE = 0x8000;
inline constexpr uint64_t VELOCITYACCELERATE = 0x10000;

// --- Motion modes (64-bit set) ---
inline constexpr uint64_t PHMODE_FORSAGE = 1;
inline constexpr uint64_t PHMODE_ACCELERATE = 2;
inline constexpr uint64_t PHMODE_BRAKE = 4;

// Highest force index of one step: 1001 forces are held.
inline constexpr int32_t MAX_FORCES_NUM = 1000;

struct TStateStruct {
    uint64_t Flag = 0;
    std::string Name;
};

// The move target of a physics unit: a point and the direction wanted at the
// end of the move. Chasing a render unit joins it with the move orders.
class TPhMovePoint : public TEngineObject {
public:
    explicit TPhMovePoint(BasePhysicUnitClass* owner) : Owner(owner) {}
    const char* ClassName() const override { return "TPhMovePoint"; }

    void SetPoint(const TD3DXVector3& p) { TargetPos = p; }
    void GetTargetPos(TD3DXVector3& out) const { out = TargetPos; }
    // Ignored when p is absent.
    void SetEndDirection(const TD3DXVector3* p)
    {
        if (p) EndDirection = *p;
    }
    void GetEndDirection(TD3DXVector3& out) const { out = EndDirection; }
    bool HasTarget() const { return false; }
    // The followed unit's slot; false without a followed flight unit.
    bool GetFollowPosition(TD3DXVector3& out) const;

    TD3DXVector3 TargetPos;              // the fixed point
    TD3DXVector3 EndDirection{1, 0, 0};  // wanted at the end of the move
    BasePhysicUnitClass* Owner;          // the unit this target serves

protected:
    ~TPhMovePoint() override = default;
};

// The obstacle lists of one physics unit: static obstacles gathered around it
// and dynamic ones registered with it. Both are linked both ways, so a freed
// unit leaves the lists.
class TPFObjectsManager : public TEngineObject {
public:
    // factor: the static list is gathered again after moving factor x
    // MaxVelocity from where it was last gathered.
    TPFObjectsManager(BasePhysicUnitClass* owner, float factor) : Owner(owner), Factor(factor) {}
    const char* ClassName() const override { return "TPFObjectsManager"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    // The unit's position of this step (the gathering joins it with the scene
    // searches of the NPC component).
    void UpdatePosition(const TD3DXVector3& p) { Position = p; }
    void AddDynamicObj(TBaseRenderUnit* unit);
    void AddStaticObj(TBaseRenderUnit* unit);

    BasePhysicUnitClass* Owner;
    float Factor;
    TD3DXVector3 Position;
    std::vector<TBaseRenderUnit*> StaticList;
    std::vector<TBaseRenderUnit*> DynamicList;

protected:
    ~TPFObjectsManager() override = default;
};

class BasePhysicUnitClass : public TEngineObject {
public:
    // owner: the flight unit; params: its record (this unit writes
    // CurMaxVelocity and AccelerateTime); roll: its roll component.
    BasePhysicUnitClass(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll);
    const char* ClassName() const override { return "BasePhysicUnitClass"; }
    void Free() override;

    // Called by StopMove when an order ends.
    virtual void OnOrderDone() = 0;
    // One step; dt in milliseconds. StepTime must be set first.
    virtual void Tick(float dt);

    bool IsState(uint64_t mask) const { return (States & mask) != 0; }
    void SetState(uint64_t mask) { States |= mask; }
    void ClearState(uint64_t mask) { States &= ~mask; }
    void ClearAllStates() { States = 0; }
    void ClearModes() { Modes = 0; }
    void RegisterState(const std::string& name, uint64_t flag);
    // The names of the set flags, each followed by " #R ".
    std::string GetStateText() const;

    void ForceAdd(const TD3DXVector3& v);
    void ClearForces() { ForceCount = 0; }

    // CurMaxVelocity := min(v, MaxVelocity).
    void SetCurrentMaxVelocity(float v);
    void OnForsage(float v);
    void OffForsage(float v);
    bool IsForsage() const { return (Modes & PHMODE_FORSAGE) != 0; }
    float GetForsageVelocity() const { return ForsageVelocity; }

    void StopMove();
    // A NaN point is taken as the own position.
    void SetTargetPoint(const TD3DXVector3& p);
    void SetTargetVector(const TD3DXVector3& v);
    void StartFluctuationMove(float period, float minAngleDeg, float maxAngleDeg, float minDistance);
    void StopFluctuationMove() { ClearState(USEFLUCTUATIONMOVE); }

    void SetPosition(const TVector3d& p);
    // Teleport: motion reset, the owner takes m, its position and direction.
    void SetMatrix(const TD3DXMatrix& m);
    void ResetMotion();

    // --- The steps of Tick ---
    void ForsageStep();
    void RampStep(float s);
    void MoveStep(float s);
    void FluctuationStep(float s);
    void SteerStep();
    // The brake works on StepTime; the step argument is the callers'.
    void BrakeStep(float s);
    void UpdateOrientation();
    void VelocityTurn(float s);
    void CalcOrientation(const TD3DXVector3& f);
    void RollInput(float s);
    void ContainerStep();
    void AvoidObstacles();
    void IntegrateVelocity();
    void IntegratePosition();

    uint64_t States = 0;
    uint64_t Modes = 0;  // PHMODE_...
    TD3DXVector3 EndDirection;
    IPhVector* Velocity;
    IPhVector* AngularVelocity;  // axis x rate, radians per second
    IRollComponent* Roll;
    IOwnerPhObj* Owner;
    TPhMovePoint* MovePoint;   // owned
    float ContainerSpin = 0;   // radians per second
    TD3DXVector3 PrevForward{1, 0, 0};
    TD3DXVector3 TargetPoint;
    TD3DXVector3 TargetVector;     // TargetPoint - position
    TD3DXVector3 TargetDirection;  // unit TargetVector (zero stays zero)
    TD3DXVector3 SteerVector;      // the target vector or its drifted form
    TD3DXVector3 SteerDirection;
    float TargetDistance = 0;
    float Mass = 1;
    float StepTime = 0;  // seconds of this step
    std::array<TD3DXVector3, MAX_FORCES_NUM + 1> Forces{};
    int32_t ForceCount = 0;
    TD3DXVector3 ForceSum;
    float SavedAccelerateTime = 0;
    float ForsageVelocity = 0;
    TEngineObject* GameObject = nullptr;  // kept for the game logic; never read here
    float RampFloor = 0;
    float BrakeTargetVelocity = 0;
    TShipPhysicParams* Params;
    bool RampActive = false;
    float FluctuationMinDistance = 0;
    float FluctuationTime = 0;    // seconds since the last redraw
    float FluctuationPeriod = 0;  // seconds
    float FluctuationMinAngle = 0, FluctuationMaxAngle = 0;  // radians
    float FluctuationAmplitude = 0;  // radians
    float FluctuationPhase = 0;      // radians, 0..2 pi
    TPFObjectsManager* Obstacles;    // owned
    std::vector<TStateStruct> StateNames;

protected:
    ~BasePhysicUnitClass() override = default;

private:
    // v / AccelerateTime: the acceleration that reaches v in the accelerate
    // time.
    float PerAccelerateTime(float v) const;
    void OwnerPosition(TD3DXVector3& out) const;
    void SetOrientation(const TD3DXVector3& direction, const TD3DXVector3& up);
    void Redraw();
};
