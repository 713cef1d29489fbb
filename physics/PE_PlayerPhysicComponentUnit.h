#pragma once
// The player's flight model.
//
// The two control inputs h and v (each -1..1) command an angular velocity
// through a "jet": a first-order lag toward a commanded turn rate. One jet
// turns the ship's axes, a second one with the same inputs turns the
// direction of flight; the nose follows that direction with inertia and the
// roll component banks into turns and slides. Times are seconds.
//
// TPlayerCollisionPhysicComponent adds what the rest of the game steers the
// player's ship with (IPlayerController): it keeps the flight unit's vectors
// in step and runs the afterburner curve.
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_BasePhysicUnit.h"
#include "physics/PE_Vectors.h"

inline constexpr TGUID IID_IPhPlayerPhysicComponent = {
    0x65B58037, 0x6613, 0x48BF, {0x94, 0xAE, 0xA7, 0xC7, 0xA7, 0xF2, 0x8D, 0x8D}};
inline constexpr TGUID IID_IPlayerController = {
    0x4626A0BC, 0xCEAC, 0x4056, {0x9B, 0xCB, 0x58, 0x9C, 0x6E, 0x59, 0xDA, 0x0A}};

class IPhPlayerPhysicComponent {
public:
    // Both jets take the inputs.
    virtual void SetInput(float h, float v) = 0;
    // The forward row of the orientation; (1, 0, 0) without one.
    virtual void GetForward(TD3DXVector3& out) = 0;

protected:
    virtual ~IPhPlayerPhysicComponent() = default;
};

// What the game and the ship controller steer the player's ship with.
class IPlayerController {
public:
    virtual void SetInput(float h, float v) = 0;
    // The inputs last given to the ship's jet.
    virtual void GetInputs(float& h, float& v) = 0;
    virtual void StartForsage(float top, float accelTime, float decelTime) = 0;
    virtual void StopForsage() = 0;
    virtual void Turn180(float h, float v) = 0;

protected:
    virtual ~IPlayerController() = default;
};

// Records a text, the class name and a value at construction; nothing reads
// them.
class TLogPhParams {
public:
    explicit TLogPhParams(const char* className) : LogClassName(className) {}
    std::string LogText;
    std::string LogClassName;
    uint32_t LogValue = 0;
};

class TPhForce {
public:
    void Reset() { Force = {}; }
    TD3DXVector3 Force;
};

// A force that lasts Duration seconds once active.
class TPhTimeForce : public TPhForce {
public:
    void Reset()
    {
        TPhForce::Reset();
        Duration = Elapsed = 0;
        Active = false;
    }
    void Step(float dt);
    float Duration = 0;
    float Elapsed = 0;
    bool Active = false;
};

// Pulls an angular velocity toward Dir x Amount x MaxRate.
class TPhTractionForce : public TLogPhParams {
public:
    // omega: the owning traction velocity's angular velocity (not owned).
    TPhTractionForce(IPhVector* omega, const TD3DXVector3& dir, float maxRate);
    ~TPhTractionForce();
    TPhTractionForce(const TPhTractionForce&) = delete;
    TPhTractionForce& operator=(const TPhTractionForce&) = delete;

    void Recompute();
    IPhVector* GetForce();
    // A zero v changes nothing.
    void SetDirection(const TD3DXVector3& v);
    void SetAmount(float x);
    void SetMaxRate(float x);
    void Step(float dt) { Impulse.Step(dt); }

    TPhVector* ForceVec;  // owned
    IPhVector* Omega;
    float MaxRate;
    TPhVector* Dir;  // owned; unit length
    float Amount = 0;
    TPhTimeForce Impulse;
};

// An angular velocity relaxing toward its force's command with the time
// constant Mass.
class TPhTractionVelocity : public TLogPhParams {
public:
    TPhTractionVelocity(const TD3DXVector3& dir, float maxRate, float mass);
    ~TPhTractionVelocity();
    TPhTractionVelocity(const TPhTractionVelocity&) = delete;
    TPhTractionVelocity& operator=(const TPhTractionVelocity&) = delete;

    void Step(float dt);

    TPhVector* Omega;  // owned; axis x radians per second
    TPhTractionForce* Force;  // owned
    float Mass;  // seconds
};

class TRotateByJetComponent {
public:
    TRotateByJetComponent(IRollComponent* roll, float maxRate, float mass);
    ~TRotateByJetComponent();
    TRotateByJetComponent(const TRotateByJetComponent&) = delete;
    TRotateByJetComponent& operator=(const TRotateByJetComponent&) = delete;

    void SetInput(float h, float v);
    void GetInputs(float& h, float& v) const
    {
        h = HInput;
        v = VInput;
    }
    // The angular velocity's component along v, negated; 0 for a zero vector.
    float GetAngleRate(const TD3DXVector3& v) const;
    void Step(float dt);
    // v turned by the angular velocity over the last step.
    void Rotate(const TD3DXVector3& v, TD3DXVector3& r) const;
    IPhVector* GetOmega() { return Traction->Omega; }
    void SetMaxRate(float x) { Traction->Force->SetMaxRate(x); }
    void SetMass(float x) { Traction->Mass = x; }

    TPhTractionVelocity* Traction;  // owned
    float StepTime = 0;
    float VInput = 0;
    float HInput = 0;
    IRollComponent* Roll;
};

// Turns the ship's axes by its jet and lets the roll component bank them.
class TPlayerRotateComponent {
public:
    TPlayerRotateComponent(IRollComponent* roll, const TShipPhysicParams* params, MatrixClass* orientation);
    ~TPlayerRotateComponent();
    TPlayerRotateComponent(const TPlayerRotateComponent&) = delete;
    TPlayerRotateComponent& operator=(const TPlayerRotateComponent&) = delete;

    void Step(float dt);
    void SetInput(float h, float v) { Jet->SetInput(h, v); }
    void GetInputs(float& h, float& v) const { Jet->GetInputs(h, v); }
    IPhVector* GetOmega() { return Jet->GetOmega(); }

    IRollComponent* Roll;
    TRotateByJetComponent* Jet;  // owned
    const TShipPhysicParams* Params;
    MatrixClass* Orientation;  // not owned
    TD3DXVector3 Forward{1, 0, 0}, Side{0, 1, 0}, Up{0, 0, 1};
};

// Holds the inputs of a quick reversal until the nose is about 72.5 degrees
// off where it started.
class TPlayerRotate180Control {
public:
    TPlayerRotate180Control(IPhPlayerPhysicComponent* player, TDoneProc onDone, void* data)
        : Player(player), OnDone(onDone), Data(data)
    {
    }
    // Ignored while a reversal runs.
    void Start(const TD3DXVector3& forward, float h, float v);
    void Step(float dt);
    bool IsActive() const { return Active; }

    TD3DXVector3 StartForward{1, 0, 0};
    IPhPlayerPhysicComponent* Player;
    float StepTime = 0;
    TDoneProc OnDone;
    void* Data;
    bool Active = false;
    float c_HIntensity = 0;
    float c_VIntensity = 0;

private:
    bool CheckIntensity();
    void Update();
};

class TPlayerPhysicComponent : public TEngineObject, public IPhPlayerPhysicComponent {
public:
    TPlayerPhysicComponent() = default;
    const char* ClassName() const override { return "TPlayerPhysicComponent"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    // position, orientation and params belong to the flight unit.
    virtual void Create(IRollComponent* roll, TVector3d* position, MatrixClass* orientation,
                        TShipPhysicParams* params);
    virtual void Tick(float dt);

    void SetInput(float h, float v) override;
    void GetForward(TD3DXVector3& out) override;

    void SetDirection(const TD3DXVector3& v);
    // Both jets take MaxRotateVelocity and RotateMass.
    void ApplyRotationParams();
    void SetStrafe(float x) { StrafeInput = x; }
    void SetStrafeReverse(float x) { StrafeInput = -x; }
    void StopStrafe() { StrafeInput = 0; }
    void EndTurn180() { Turning180 = false; }

    void StrafeStep();
    void AdvanceStep();
    void NoseStep();

    TPhVelocity* Velocity = nullptr;  // owned
    TD3DXVector3 EffectiveVelocity;
    float StrafeInput = 0;
    float Strafe = 0;
    float StepTime = 0;
    MatrixClass* Orientation = nullptr;  // not owned
    TVector3d* Position = nullptr;       // not owned
    TShipPhysicParams* Params = nullptr;  // not owned
    TPlayerRotateComponent* Rotator = nullptr;  // owned
    TRotateByJetComponent* PathJet = nullptr;   // owned
    TInertVector* Nose = nullptr;               // owned
    bool Turning180 = false;
    TPlayerRotate180Control* Turn180Control = nullptr;  // owned
    IRollComponent* Roll = nullptr;

protected:
    ~TPlayerPhysicComponent() override = default;
};

class TCollisionComponet;
class IOwnerBRU;

// The component every flight unit makes for the player's control.
class TPlayerCollisionPhysicComponent : public TPlayerPhysicComponent, public IPlayerController {
public:
    // owner: the own unit's collision side (none: no contacts); velocity,
    // angular: the flight unit's vectors (not owned).
    TPlayerCollisionPhysicComponent(IOwnerBRU* owner, IRollComponent* roll, TVector3d* position, IPhVector* velocity,
                                    IPhVector* angular, MatrixClass* orientation, TShipPhysicParams* params);
    const char* ClassName() const override { return "TPlayerCollisionPhysicComponent"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    void Tick(float dt) override;

    // --- IPlayerController ---
    void SetInput(float h, float v) override { TPlayerPhysicComponent::SetInput(h, v); }
    void GetInputs(float& h, float& v) override { Rotator->GetInputs(h, v); }
    void StartForsage(float top, float accelTime, float decelTime) override;
    void StopForsage() override;
    void Turn180(float h, float v) override;

    bool IsForsage() const { return ForsageActive; }
    float GetForsageTop() const { return ForsageControl.GetTop(); }
    // The last collision step's contact point; false leaves p as it is.
    bool GetContactPoint(TD3DXVector3& p) const;
    // While the "useCollision" setting is 1: slides along a touched ship and
    // fires the own collision event.
    void CollisionStep();
    // The slide off the contact the search left (none: nothing).
    void ApplyContact();
    // The own event, with the other ship's event owner as its data.
    void FireCollisionEvent();

    TCollisionComponet* Collision = nullptr;  // owned
    IOwnerBRU* OwnerBRU;
    IPhVector* VelocityVector;
    IPhVector* AngularVector;
    bool ForsageActive = false;
    TPhForsageVelocityControl ForsageControl;

protected:
    ~TPlayerCollisionPhysicComponent() override = default;
};

// --- Where the player's ship touches another ship ----------------------------------------

class ICollisionBRU;
class IOwnerBRU;
class IOwnerBBInfo;

// The ship's oriented box, in world space.
class TOBBClass {
public:
    explicit TOBBClass(IOwnerBBInfo* bbInfo) : BBInfo(bbInfo) {}
    // Reads the box from its source.
    void Update();
    bool SphereTest(const TD3DXVector3& c, float r) const;
    // Touching counts as intersecting.
    bool TriangleTest(const TD3DXVector3& t0, const TD3DXVector3& t1, const TD3DXVector3& t2) const;

    TD3DXMatrix Matrix = IdentityMatrix;
    TD3DXVector3 Centre;
    TD3DXVector3 HalfExtents;
    TD3DXVector3 Corners[8];
    float Radius = 0;
    IOwnerBBInfo* BBInfo;

private:
    void CalcCorners();
};

// Broad phase: up to ten other ships whose spheres touch the box.
class TSphereCollision {
public:
    static constexpr size_t MaxCandidates = 10;
    explicit TSphereCollision(IOwnerBRU* owner);
    virtual ~TSphereCollision() = default;
    TSphereCollision(const TSphereCollision&) = delete;
    TSphereCollision& operator=(const TSphereCollision&) = delete;

    virtual void CalcIntersection();
    void Gather();
    void AddCandidate(ICollisionBRU* c);
    void ClearCandidates() { std::fill(Candidates.begin(), Candidates.end(), nullptr); }

    TOBBClass Box;
    std::vector<ICollisionBRU*> Candidates;
    IOwnerBRU* OwnerBRU;
};

struct TContactRecord {
    TD3DXVector3 V0, V1, V2;
    TD3DXVector3 Normal;  // (V1 - V0) x (V2 - V0), not normalised
    TD3DXVector3 Point;
    ICollisionBRU* Other = nullptr;  // the candidate whose triangle this is
};

// Narrow phase: the first candidate triangle that touches the box.
class TCollisionComponet : public TSphereCollision {
public:
    explicit TCollisionComponet(IOwnerBRU* owner) : TSphereCollision(owner), Contacts(1) {}
    void CalcIntersection() override;
    void FindContact();
    bool HasContact() const { return Count != 0; }
    void GetNormal(TD3DXVector3& n) const { n = Count ? Contacts[0].Normal : TD3DXVector3{}; }
    // The ship whose triangle was hit (with several candidates not always
    // the first of the list).
    ICollisionBRU* GetOther() const { return Count ? Contacts[0].Other : nullptr; }
    bool GetContactPoint(TD3DXVector3& p) const;

    std::vector<TContactRecord> Contacts;
    int32_t Count = 0;

private:
    // The point where a box edge crosses the triangle.
    void EdgeTest(const TD3DXVector3& t0, const TD3DXVector3& t1, const TD3DXVector3& t2, TD3DXVector3& point) const;
};
