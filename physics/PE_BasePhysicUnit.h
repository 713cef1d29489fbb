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
#include "physics/PE_Vectors.h"
#include "render/RE_Math.h"
#include "render/RE_PhVector.h"

class TBaseRenderUnit;
class BasePhysicUnitClass;
class TPhVector;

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

// The render unit's flight unit, or nullptr.
BaseAIUnitClass* FlightOf(TBaseRenderUnit* unit);

// Called when a move target's followed unit is freed.
using TTargetLostProc = void (*)(void* data);

// The move target of a physics unit (and of the turret and camera movers):
// a fixed point, or a render unit to chase or follow, plus the direction
// wanted at the end of the move. The followed unit is linked both ways, so
// its end clears it here.
class TPhMovePoint : public TEngineObject {
public:
    // owner may be null for the movers that are no physics unit.
    explicit TPhMovePoint(BasePhysicUnitClass* owner, TTargetLostProc onLost = nullptr, void* data = nullptr)
        : OnTargetLost(onLost), OnTargetLostData(data), Owner(owner)
    {
    }
    // The plain virtual constructor is refused: a move target needs its owner.
    static TPhMovePoint* Create();
    const char* ClassName() const override { return "TPhMovePoint"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    void SetTarget(TBaseRenderUnit* unit);
    void ReleaseTarget();
    bool HasTarget() const { return Target != nullptr; }
    bool GetTarget(TBaseRenderUnit*& out) const;
    // Forgets a followed unit.
    void SetPoint(const TD3DXVector3& p);
    // Refreshed from the followed unit when there is one.
    void GetTargetPos(TD3DXVector3& out);
    // Ignored when p is absent.
    void SetEndDirection(const TD3DXVector3* p)
    {
        if (p) EndDirection = *p;
    }
    void GetEndDirection(TD3DXVector3& out) const { out = EndDirection; }
    // The followed unit's flight unit.
    bool GetBPU(BaseAIUnitClass*& out) const;
    bool GetVelocity(TD3DXVector3& velocity, TD3DXVector3& direction, float& speed) const;
    // Without a flight unit the world axes, answering false.
    bool GetAxes(TD3DXVector3& a, TD3DXVector3& b, TD3DXVector3& c) const;
    bool GetMatrix(TD3DXMatrix& out) const;
    // The followed flight unit's slot for Owner; a unit without flight unit
    // gives its position and false.
    bool GetFollowPosition(TD3DXVector3& out) const;

    TBaseRenderUnit* Target = nullptr;   // linked both ways
    TD3DXVector3 TargetPos;              // the fixed point, or the last read position
    TD3DXVector3 EndDirection{1, 0, 0};  // wanted at the end of the move
    TTargetLostProc OnTargetLost;
    void* OnTargetLostData;
    BasePhysicUnitClass* Owner;  // the unit this target serves

protected:
    ~TPhMovePoint() override = default;

private:
    // The last flight unit cast from the target's, while no flight link has
    // changed since (a follower asks several times a step).
    mutable TEngineObject* CastFrom_ = nullptr;
    mutable BaseAIUnitClass* CastTo_ = nullptr;
    mutable uint64_t CastEpoch_ = 0;
};

inline constexpr TGUID IID_IDynamicTargetObj = {
    0xDBEED649, 0x550E, 0x4C0A, {0x86, 0x57, 0x63, 0x2D, 0x93, 0xA3, 0xCA, 0x14}};

class IDynamicTargetObj {
public:
    virtual bool GetPos(TD3DXVector3& out) = 0;
    virtual bool GetVelocityVector(IPhVector*& out) = 0;
    virtual bool GetVelocity(TD3DXVector3& out) = 0;

protected:
    virtual ~IDynamicTargetObj() = default;
};

class DynamicTargetBRUClass;
class IDynamicTargetPosition;

// A target that tracks a render unit through a target position, which keeps
// the last values once the unit is gone (the spline mover's target).
class TPhDynamicTargetObj : public TEngineObject, public IDynamicTargetObj {
public:
    const char* ClassName() const override { return "TPhDynamicTargetObj"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    bool GetPos(TD3DXVector3& out) override;
    bool GetVelocityVector(IPhVector*& out) override;
    bool GetVelocity(TD3DXVector3& out) override;
    void SetTarget(TBaseRenderUnit* unit);

    DynamicTargetBRUClass* Maker = nullptr;       // owned
    IDynamicTargetPosition* ITarget = nullptr;  // the tracked unit's position

protected:
    ~TPhDynamicTargetObj() override = default;

private:
    void DropTarget();
};

// ReportError(message, "mhl") out of line: building its two strings in a
// step's code put cold instructions among the hot ones of every ship's tick.
[[gnu::cold, gnu::noinline]] void ReportStepError(const char* message);

// --- Timer and speed ramps (plain objects, seconds) ---

using TTimerProc = void (*)(void* data, float overshoot);
using TDoneProc = void (*)(void* data);

// Counts up to a period and calls back once.
class TPhTimer {
public:
    explicit TPhTimer(TTimerProc onElapsed = nullptr, void* data = nullptr) : OnElapsed(onElapsed), Data(data) {}
    void SetCallback(TTimerProc onElapsed, void* data)
    {
        OnElapsed = onElapsed;
        Data = data;
    }
    // |p|, then reset.
    void SetPeriod(float p);
    void Start() { Stopped = false; }
    void Stop() { Stopped = true; }
    // Elapsed 0, stopped.
    void Reset()
    {
        Elapsed = 0;
        Stopped = true;
    }
    float GetProgress() const { return Period == 0 ? 0.0f : Elapsed / Period; }
    void Step(float dt);

    float Period = 0;
    float Elapsed = 0;
    bool Stopped = true;
    TTimerProc OnElapsed;
    void* Data;
};

// A speed moving toward the unit's current limit at its acceleration, never
// past it.
class TPhVelocityAbs {
public:
    explicit TPhVelocityAbs(const TShipPhysicParams* params) : Params(params) {}
    void SetSpeed(float v) { Speed = v < 0 ? 0.0f : v; }
    float GetSpeed() const { return Speed; }
    void Step(float dt);

    float Speed = 0;
    const TShipPhysicParams* Params;
    float Accel = 0;  // signed
    float StepTime = 0;
};

// That speed along a direction, as a velocity vector.
class TPhVelocity {
public:
    explicit TPhVelocity(const TShipPhysicParams* params);
    ~TPhVelocity();
    TPhVelocity(const TPhVelocity&) = delete;
    TPhVelocity& operator=(const TPhVelocity&) = delete;

    IPhVector* GetVelocityVector();
    void Step(float dt);
    // A zero v changes nothing.
    void SetDirection(const TD3DXVector3& v);
    void SetSpeed(float s);
    void SetVelocity(const TD3DXVector3& v);

    TPhVelocityAbs Abs;
    TPhVector* Dir;  // owned; unit length
    TPhVector* Vel;  // owned

private:
    void Compose();
};

// The afterburner's speed curve: up to Top, held there until StartFalling,
// then down until the next value would pass Floor.
class TPhForsageVelocityControl {
public:
    static constexpr int32_t Idle = 0, Rising = 1, Falling = 3;
    explicit TPhForsageVelocityControl(TDoneProc onDone = nullptr, void* data = nullptr)
        : OnDone(onDone), Data(data)
    {
    }
    // Every number 0, idle; the callback stays.
    void Reset();
    void Start(float startValue, float top, float floor, float accelTime, float decelTime);
    void StartFalling() { State = Falling; }
    float GetValue() const { return Value; }
    float GetTop() const { return Top; }
    void Step(float dt);

    float Value = 0;
    float Top = 0;
    float Floor = 0;
    float RateUp = 0;    // per second
    float RateDown = 0;  // per second
    float StepTime = 0;
    int32_t State = Idle;
    TDoneProc OnDone;
    void* Data;
};

// The obstacle lists of one physics unit: static obstacles gathered from the
// ships around it and dynamic ones registered with it. Both are linked both
// ways, so a freed unit leaves the lists.
class TPFObjectsManager : public TEngineObject {
public:
    const char* ClassName() const override { return "TPFObjectsManager"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    // factor: the static list is gathered again after moving factor x
    // MaxVelocity from where it was last gathered; a and b are kept unused.
    void Init(IOwnerPhObj* owner, int32_t a, int32_t b, float factor, TShipPhysicParams* params);
    // The unit's position of this step; may gather the static list anew.
    void UpdatePosition(const TD3DXVector3& p);
    // A unit without sphere is a fatal report.
    void AddDynamicObj(TBaseRenderUnit* unit);
    void AddStaticObj(TBaseRenderUnit* unit);
    int32_t GetStaticCount() const { return int32_t(StaticList.size()); }
    int32_t GetDynamicCount() const { return int32_t(DynamicList.size()); }
    bool GetStaticObj(int32_t i, TBaseRenderUnit*& out) const;
    bool GetDynamicObj(int32_t i, TBaseRenderUnit*& out) const;
    bool GetStaticSphere(int32_t i, BoundingSphereStruct*& out) const;
    bool GetDynamicSphere(int32_t i, BoundingSphereStruct*& out) const;
    std::vector<TBaseRenderUnit*> StaticList;
    std::vector<TBaseRenderUnit*> DynamicList;
    TShipPhysicParams* Params = nullptr;
    IOwnerPhObj* Owner = nullptr;
    float RegatherFactor = 2.0f;
    TD3DXVector3 GatherCenter;
    float RegatherDistanceSq = 0;
    float RegatherDistance = 0;
    TD3DXVector3 Position;
    int32_t Unused1 = 0, Unused2 = 0;

protected:
    ~TPFObjectsManager() override = default;

private:
    // Ship-like units around GatherCenter of a movement type in mask, within
    // their sphere + own radius + extra.
    void Gather(std::vector<TBaseRenderUnit*>& list, int32_t mask, float extra);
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
    // A prefetch of what this tick's orders will read (values unchanged).
    void PrefetchStepLines() const;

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
    // Following: the speed and thrust that keep the formation slot.
    void CalcFollowVelocity();
    // Following with the afterburner allowed: catch up or match the leader.
    void FollowForsage();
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

    // The turn's pitch and tilt limits (MaxPitchAngle, pi / 2 - it).
    TAngleLimit PitchLimit_, TiltLimit_;

private:
    // v / AccelerateTime: the acceleration that reaches v in the accelerate
    // time.
    float PerAccelerateTime(float v) const;
    void OwnerPosition(TD3DXVector3& out) const;
    // The basis for direction with the world's up.
    void SetOrientation(const TD3DXVector3& direction);
    // FollowForsage with the leader's speed read.
    void FollowForsage(float leaderSpeed);
    void Redraw();
};
