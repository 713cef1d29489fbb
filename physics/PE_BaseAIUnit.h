#pragma once
// What the physics side knows of a flight unit: its parameter record, the
// interfaces it answers (IPhObjInfo, IOwnerPhObj), its roll component, its
// configuration and the flight unit itself.
//
// PhConfigObjClass: the record read from the "ph_" keys of a game mesh's
// physic_params node.
//
// BaseAIUnitClass: the kinematic state of one flying object; one of its two
// flight components steps it, then it composes its world matrix, which the
// render unit takes (CopyMatrixToOwnerUnit).
//
// TRollComponent:
// - keeps the level (unbanked) basis of the unit's forward axis, whose up
//   vector levels itself toward world up or turns at the player's rate;
// - banks the flight unit's orientation into turns with a spring-damper on
//   the roll angle.
#include <cstddef>
#include <cstdint>

#include <string>

#include "core/ObjStreamSaver.h"
#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_CMTree.h"
#include "render/RE_Geometry.h"
#include "render/RE_Math.h"
#include "render/RE_PhVector.h"

class TPhVector;

class TBaseRenderUnit;

// Movement types of TShipPhysicParams::MovementType.
inline constexpr int32_t MT_MISSILE = 1;
inline constexpr int32_t MT_SMALL = 2;
inline constexpr int32_t MT_BARGA = 4;
inline constexpr int32_t MT_BIG = 8;
inline constexpr int32_t MT_PLAYER = 16;
inline constexpr int32_t MT_FIELD = 32;
inline constexpr int32_t MT_CONTAINER = 64;
inline constexpr int32_t MT_FIELD_NSC = 128;

// The physics parameters of one unit, copied as a whole between the
// configuration object, the flight unit and the script functions: every field
// 32 bits, in this order.
struct TShipPhysicParams {
    float Reserved0 = 0;           // 3.0 from the flight unit; not read
    float StaticRotate90Time = 0;  // s for the velocity to swing fully toward the steering direction
    float Reserved8 = 0;           // not read
    float CurMaxVelocity = 0;      // current speed limit, units/s (ramps, forsage, throttle)
    float MaxVelocity = 0;         // units/s
    float AccelerateTime = 0;      // s to reach MaxVelocity
    int32_t MovementType = 0;      // MT_...; 0 when nothing applies
    float CollDist = 0;            // collision radius factor
    float PathFinderDist = 0;
    float StartMoveCos = 0;        // cosine of the start-move angle
    float MaxPitchAngle = 0;       // radians
    bool UseInFindWay = false;     // takes part in obstacle lists; first byte of its slot
    uint8_t UseInFindWayPad[3] = {};
    float RotateForceMultiply = 0;
    float RotateFading = 0;        // per second
    float MaxRotateVelocity = 0;   // radians per second
    float RotateMass = 0;          // 0.25 from the flight unit
    float RollForceMultiply = 0;
    float RollFading = 0;          // per second
    float MaxRollAngle = 0;        // radians
};
static_assert(sizeof(TShipPhysicParams) == 76, "the record is copied as 19 slots of 32 bits");
static_assert(offsetof(TShipPhysicParams, UseInFindWay) == 44 && offsetof(TShipPhysicParams, MaxRollAngle) == 72);

inline constexpr TGUID IID_IPhObjInfo = {0xF3B99E74, 0xBB59, 0x4BE2, {0x83, 0xFE, 0xDC, 0x2F, 0xA9, 0x6B, 0xB6, 0x26}};
inline constexpr TGUID IID_IOwnerPhObj = {0x497D0A1E, 0x9C6C, 0x4965, {0x94, 0x39, 0x46, 0x33, 0x2E, 0x2A, 0xD3, 0xF0}};
inline constexpr TGUID IID_IRollComponent = {
    0xFEEC5400, 0xEF2D, 0x4CF5, {0xAB, 0x8A, 0x44, 0x2F, 0x66, 0x65, 0xE6, 0xA2}};
inline constexpr TGUID IID_IRollBasis = {0x5D8E2F12, 0xDD4F, 0x4A6D, {0xA8, 0x05, 0xEC, 0x1A, 0x4D, 0xEE, 0x4C, 0x9A}};


// A flight unit as its readers see it (cameras, formations, move targets).
class IPhObjInfo {
public:
    virtual TBaseRenderUnit* GetOwnerBRU() = 0;
    // Rotation only.
    virtual MatrixClass* GetOrientation() = 0;
    // From the component in control.
    virtual bool IsForsage() = 0;
    virtual float GetForsageVelocity() = 0;
    virtual IPhVector* GetVelocityVector() = 0;
    // Axis x rate, radians per second.
    virtual IPhVector* GetAngularVector() = 0;
    virtual void GetPosition(TD3DXVector3& out) = 0;
    virtual void GetPrevPosition(TD3DXVector3& out) = 0;
    // The roll component's level axes; null outputs are skipped.
    virtual void GetAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up) = 0;
    // The roll component's level (unbanked) basis.
    virtual void GetBasisMatrix(TD3DXMatrix& out) = 0;
    virtual int32_t GetMovementType() = 0;
    virtual void GetPhysicParams(TShipPhysicParams& out) = 0;
    virtual void SetAutoRoll(bool on) = 0;

protected:
    virtual ~IPhObjInfo() = default;
};

// The flight unit as its physics components drive it. The original table
// held by-value and by-reference twins of the position calls and a second
// GetAngularVector; one C++ function serves each pair.
class IOwnerPhObj : public IPhObjInfo {
public:
    // Teleport to m (rotation, scale and position).
    virtual void SetMatrix(const TD3DXMatrix& m) = 0;
    // A copy of the render unit's bounding sphere (world centre and radius).
    virtual void GetBoundingSphere(BoundingSphereStruct& out) = 0;
    // Its world centre and radius only (zeros without one): the obstacle
    // tests read these for every unit near, and a copy's names are three
    // strings.
    virtual void GetBoundingSphereWorld(TD3DXVector3& centre, float& radius)
    {
        BoundingSphereStruct s;
        GetBoundingSphere(s);
        centre = s.WorldCentre;
        radius = s.WorldRadius;
    }
    virtual BoundingSphereStruct* GetOwnSphere() = 0;
    virtual void GetPositionD(TVector3d& out) = 0;
    virtual void GetPrevPositionD(TVector3d& out) = 0;
    // PrevPosition := Position; Position := p.
    virtual void SetPosition(const TD3DXVector3& p) = 0;
    virtual void SetPositionD(const TVector3d& p) = 0;
    virtual void SetPrevPosition(const TD3DXVector3& p) = 0;
    virtual void SetPrevPositionD(const TVector3d& p) = 0;
    // The velocity takes the direction, keeping its speed.
    virtual void SetMoveDirection(const TD3DXVector3& v) = 0;
    // The other unit's NPC component follows this one's.
    virtual bool IsFollower(IOwnerPhObj* other) = 0;

protected:
    ~IOwnerPhObj() override = default;
};

// The level axes of a roll component (its second interface).
class IRollBasis {
public:
    // Rows forward, side, up of the level basis; null outputs are skipped.
    virtual void GetAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up) = 0;
    virtual void GetMatrix(TD3DXMatrix& out) = 0;

protected:
    virtual ~IRollBasis() = default;
};

class IRollComponent {
public:
    // stepTime in seconds; turnRate in radians per second, signed.
    virtual void SetTurnRate(float stepTime, float turnRate) = 0;
    virtual void GetMatrix(TD3DXMatrix& out) = 0;
    virtual void GetAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up) = 0;
    virtual float GetRollRate() = 0;
    virtual float GetRollAngle() = 0;
    // Step time, rate and angle to 0; the level up vector stays.
    virtual void Reset() = 0;

protected:
    virtual ~IRollComponent() = default;
};

class TRollComponent : public TEngineObject, public IRollComponent, public IRollBasis {
public:
    // orientation: the flight unit's, banked by this component (not owned);
    // params: the flight unit's record.
    TRollComponent(MatrixClass* orientation, const TShipPhysicParams* params);
    const char* ClassName() const override { return "TRollComponent"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;

    void SetTurnRate(float stepTime, float turnRate) override;
    void GetMatrix(TD3DXMatrix& out) override;
    void GetAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up) override;
    float GetRollRate() override { return RollRate; }
    float GetRollAngle() override { return RollAngle; }
    void Reset() override;

    void SetLevelling(bool on) { Levelling = on; }
    void SetAutoRoll(bool on) { AutoRoll = on; }
    // x: share of the full user rate; 0 asks for the full rate.
    void RollLeft(float x);
    void RollRight(float x);
    void StopRoll() { UserRollTarget = 0; }

    // The level up vector for forward f, one step on.
    void LevelStep(const TD3DXVector3& f, TD3DXVector3& up);
    // Levels the basis and banks the orientation for turn rate x (rad/s).
    void AutoRollStep(float x);

    MatrixClass* Basis;          // owned: the level basis
    float RollRate = 0;          // bank rate, radians per second
    float RollAngle = 0;         // radians
    TD3DXVector3 BaseUp{0, 0, 1};  // the level up vector
    float StepTime = 0;          // seconds
    float UserRoll = 0;          // radians per second, eased toward UserRollTarget
    float UserRollMax;           // 90 degrees as radians
    float UserRollTarget = 0;    // radians per second
    MatrixClass* Orientation;    // not owned
    const TShipPhysicParams* Params;
    bool AutoRoll = true;   // full bank with RollFading; else a third with fading 5
    bool Levelling = true;  // the level up returns to world up; else turns at UserRoll

protected:
    ~TRollComponent() override = default;
};

inline constexpr TGUID IID_IPhysicConfig = {
    0xAF72AEB7, 0x1DA2, 0x4EB1, {0x89, 0xAD, 0xD3, 0x73, 0x0D, 0xBF, 0x59, 0x6C}};

class IPhysicConfig {
public:
    // A size other than the record's is a fatal report.
    virtual void GetData(TShipPhysicParams& out, size_t size) = 0;
    virtual float GetReserved0() = 0;
    virtual float GetStaticRotate90Time() = 0;
    virtual float GetReserved8() = 0;
    virtual float GetCurMaxVelocity() = 0;
    virtual float GetMaxVelocity() = 0;
    virtual float GetAccelerateTime() = 0;
    virtual int32_t GetMovementType() = 0;
    virtual float GetCollDist() = 0;
    virtual float GetPathFinderDist() = 0;
    virtual float GetStartMoveCos() = 0;
    virtual float GetMaxPitchAngle() = 0;
    virtual float GetRotateForceMultiply() = 0;
    virtual float GetRotateFading() = 0;
    virtual float GetMaxRotateVelocity() = 0;
    virtual float GetRotateMass() = 0;
    virtual float GetRollForceMultiply() = 0;
    virtual float GetRollFading() = 0;
    virtual float GetMaxRollAngle() = 0;

protected:
    virtual ~IPhysicConfig() = default;
};

// The movement type of a ph_Type text (any letter case); 0 for other texts.
int32_t MovementTypeFromText(const std::string& text);
// The size class of a unit of bounding radius r when ph_Type is empty.
int32_t MovementTypeFromRadius(float r);

class PhConfigObjClass : public TEngineObject, public IPhysicConfig {
public:
    const char* ClassName() const override { return "PhConfigObjClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // object answers IGameMeshedObject; unit gives the bounding radius.
    void Init(TEngineObject* object, TBaseRenderUnit* unit);

    void GetData(TShipPhysicParams& out, size_t size) override;
    float GetReserved0() override { return Data.Reserved0; }
    float GetStaticRotate90Time() override { return Data.StaticRotate90Time; }
    float GetReserved8() override { return Data.Reserved8; }
    float GetCurMaxVelocity() override { return Data.CurMaxVelocity; }
    float GetMaxVelocity() override { return Data.MaxVelocity; }
    float GetAccelerateTime() override { return Data.AccelerateTime; }
    int32_t GetMovementType() override { return Data.MovementType; }
    float GetCollDist() override { return Data.CollDist; }
    float GetPathFinderDist() override { return Data.PathFinderDist; }
    float GetStartMoveCos() override { return Data.StartMoveCos; }
    float GetMaxPitchAngle() override { return Data.MaxPitchAngle; }
    float GetRotateForceMultiply() override { return Data.RotateForceMultiply; }
    float GetRotateFading() override { return Data.RotateFading; }
    float GetMaxRotateVelocity() override { return Data.MaxRotateVelocity; }
    float GetRotateMass() override { return Data.RotateMass; }
    float GetRollForceMultiply() override { return Data.RollForceMultiply; }
    float GetRollFading() override { return Data.RollFading; }
    float GetMaxRollAngle() override { return Data.MaxRollAngle; }

    TShipPhysicParams Data;

protected:
    ~PhConfigObjClass() override = default;
};

class TNPCPhysicComponent;
class BasePhysicUnitClass;
class INPCController;
class IPlayerController;
class TPlayerCollisionPhysicComponent;

class BaseAIUnitClass : public TSaveDataClass, public IOwnerPhObj, public IBRUFlightUnit {
public:
    BaseAIUnitClass() : TSaveDataClass(InitTag{}) {}
    const char* ClassName() const override { return "BaseAIUnitClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    void SaveToString(TStringStream& stream) override;
    bool LoadFromString(TStringStream& stream) override;
    // dt in milliseconds.
    virtual void Tick(float dt);

    // unit: the render unit moved (it must answer IPhysicOps).
    void Init(TBaseRenderUnit* unit, IPhysicConfig* config);

    // --- IPhObjInfo ---
    TBaseRenderUnit* GetOwnerBRU() override { return OwnerBRU; }
    MatrixClass* GetOrientation() override { return Orientation; }
    bool IsForsage() override;
    float GetForsageVelocity() override;
    IPhVector* GetVelocityVector() override;
    IPhVector* GetAngularVector() override;
    void GetPosition(TD3DXVector3& out) override;
    void GetPrevPosition(TD3DXVector3& out) override;
    void GetAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up) override;
    void GetBasisMatrix(TD3DXMatrix& out) override;
    int32_t GetMovementType() override { return PhysicParams.MovementType; }
    void GetPhysicParams(TShipPhysicParams& out) override { out = PhysicParams; }
    void SetAutoRoll(bool on) override;
    // --- IOwnerPhObj ---
    void SetMatrix(const TD3DXMatrix& m) override;
    void GetBoundingSphere(BoundingSphereStruct& out) override;
    void GetBoundingSphereWorld(TD3DXVector3& centre, float& radius) override;
    BoundingSphereStruct* GetOwnSphere() override { return OwnSphere; }
    void GetPositionD(TVector3d& out) override { out = Position; }
    void GetPrevPositionD(TVector3d& out) override { out = PrevPosition; }
    void SetPosition(const TD3DXVector3& p) override { SetPositionD({p.x, p.y, p.z}); }
    void SetPositionD(const TVector3d& p) override;
    void SetPrevPosition(const TD3DXVector3& p) override { PrevPosition = {p.x, p.y, p.z}; }
    void SetPrevPositionD(const TVector3d& p) override { PrevPosition = p; }
    void SetMoveDirection(const TD3DXVector3& v) override;
    bool IsFollower(IOwnerPhObj* other) override;
    // --- IBRUFlightUnit ---
    void ForgetOwnerUnit() override { SetOwnerBRU(nullptr); }
    void CopyMatrixToOwnerUnit() override;
    float GetCollDist() override { return PhysicParams.CollDist; }
    bool GetVelocity(TD3DXVector3& out) override;
    float GetSpeed() override;
    void GetUnitAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up) override
    {
        GetAxes(forward, side, up);
    }
    int32_t GetUnitMovementType() override { return PhysicParams.MovementType; }
    IPhVector* GetVelocityPhVector() override { return GetVelocityVector(); }

    // --- Further operations ---
    bool GetNPCControllerInterface(INPCController*& out);
    bool GetNPCPhysicComponent(TNPCPhysicComponent*& out);
    bool GetPlayerControllerInterface(IPlayerController*& out);
    void GetVelocity(TD3DXVector3* velocity, TD3DXVector3* direction, float* speed);
    float GetMaxVelocity() const { return PhysicParams.MaxVelocity; }
    void SetVelocityVector(const TD3DXVector3& v);
    void SetPhysicParams(const TShipPhysicParams& p) { PhysicParams = p; }
    // The own position, or follower's formation slot beside it.
    void GetFollowPosition(BasePhysicUnitClass* follower, TD3DXVector3& out);
    // Every write of OwnerBRU: the obstacles' sphere copies follow the link.
    void SetOwnerBRU(TBaseRenderUnit* unit)
    {
        OwnerBRU = unit;
        ++FlightLinkEpoch();
    }
    void SetGameObjectInterface(TEngineObject* object);
    void SetEnginesAlwaysGlow(bool on) { EnginesAlwaysGlow = on; }
    // Under player control the last contact point replaces the position.
    void GetCollisionPosition(TD3DXVector3& out);
    void OnForsage(float v);
    void OffForsage(float v);
    void SetThrottleVelocity(float v);
    void SetThrottlePercent(float p);
    void SetPShipPhType();
    void SetNPCPhType();
    bool IsPlayerControl() const { return PlayerControl; }
    // The player component's reversal and strafe inputs, under player control.
    void TurnRight();
    void TurnLeft();
    void StrafeLeft();
    void StrafeRight();
    void StrafeStop();
    void RotateLeft(float x);
    void RotateRight(float x);
    void StopRotate();
    // node: the game mesh's minmax_ph_param node; percentages clamped to 0..100.
    void ApplyVersatility(TEngineObject* node, float v);
    void ApplyEnginePower(TEngineObject* node, float maxVelocityPercent, float accelerateTimePercent);
    void UpdateBRUMatrix();
    void BeforeDiscard() {}
    void ComposeMatrix();
    void UpdateEngineJets();

    TPhVector* VelocityVector = nullptr;  // owned
    TPhVector* AngularVector = nullptr;   // owned
    TVector3d Position, PrevPosition;
    TBaseRenderUnit* OwnerBRU = nullptr;  // written through SetOwnerBRU
    TShipPhysicParams PhysicParams;
    TRollComponent* RollComponent = nullptr;      // owned
    TNPCPhysicComponent* NPCComponent = nullptr;  // owned
    MatrixClass* Orientation = nullptr;           // owned; rotation only
    TD3DXMatrix BaseMatrix = IdentityMatrix;
    TD3DXMatrix WorldMatrix = IdentityMatrix;
    TD3DXVector3 Scale{1, 1, 1};
    bool Stepped = false;
    bool EnginesAlwaysGlow = false;
    BoundingSphereStruct* OwnSphere = nullptr;
    float SavedThrottle = 0;
    TPlayerCollisionPhysicComponent* PlayerComponent = nullptr;  // owned
    bool PlayerControl = false;

protected:
    ~BaseAIUnitClass() override = default;
};
