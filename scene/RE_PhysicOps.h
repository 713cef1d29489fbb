#pragma once
// The components that give a render unit to physics and collision, and spin
// it.
//
// PhysicOpsClass: the unit's bounding sphere and collision triangles, its box,
// the other ships of the scene and its last collision event. It owns the
// unit's low-poly collision mesh (a MeshGeometryClass, empty until the ship
// assembly loads the model's "lowpoly" object).
//
// RotatorClass: continuous turns about the unit's X, Y and Z axes and a free
// axis, at turns per second. Several axis flags chain in the order X, Y, Z,
// free; angles stay in [0, 2 pi) whichever way they turn.
//
// INozzlesControl: the ship's nozzle controller as the flight unit drives it.
#include <cstdint>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"
#include "render/RE_Math.h"

class IGameCollisionEvent;

inline constexpr TGUID IID_ICollisionBRU = {
    0x4B8063A1, 0x8306, 0x43DD, {0x82, 0x8F, 0x8B, 0x4D, 0x23, 0x81, 0x0D, 0x67}};
inline constexpr TGUID IID_IOwnerBRU = {0x5357AA49, 0x2E17, 0x4A66, {0xA7, 0x66, 0x80, 0xBF, 0xA6, 0x2D, 0x33, 0xC8}};
inline constexpr TGUID IID_IOwnerBBInfo = {
    0x77B6C953, 0xE78B, 0x4934, {0xB2, 0xD2, 0x56, 0x01, 0x6B, 0x44, 0xDF, 0xC1}};
inline constexpr TGUID IID_INozzlesControl = {
    0xB628DFA0, 0xAB35, 0x4F4B, {0xA1, 0xDA, 0xBB, 0xA2, 0x83, 0xA4, 0x42, 0xF7}};

class ICollisionBRU {
public:
    // The unit's own sphere in world space; always true.
    virtual bool GetSphere(TD3DXVector3& centre, float& radius) = 0;
    // World positions and indices, three a triangle (empty without a mesh).
    virtual void GetTriangles(std::vector<TD3DXVector3>& positions, std::vector<int32_t>& indices,
                              int32_t& count) = 0;
    virtual void GetPosition(TD3DXVector3& out) = 0;
    virtual void GetCollisionEvent(IGameCollisionEvent*& out) = 0;

protected:
    virtual ~ICollisionBRU() = default;
};

class IOwnerBBInfo {
public:
    // The world matrix with unit axis columns, and the box size; always true.
    virtual bool GetBBInfo(TD3DXMatrix& m, TD3DXVector3& size) = 0;

protected:
    virtual ~IOwnerBBInfo() = default;
};

class IOwnerBRU {
public:
    // Not provided: a fatal report.
    virtual void GetBRUListWithSpecFlag() = 0;
    // The other ships of the scene into list (replaced); their number.
    virtual int32_t GetBRUList(std::vector<TBaseRenderUnit*>* list) = 0;
    virtual int32_t GetBBInterface(IOwnerBBInfo*& out) = 0;
    virtual void GetCollisionEvent(IGameCollisionEvent*& out) = 0;
    virtual TBaseRenderUnit* GetBRU() = 0;

protected:
    virtual ~IOwnerBRU() = default;
};

class INozzlesControl {
public:
    virtual void SetThrust(float lamp, float life, float spawn) = 0;
    virtual void SetJetsVisible(bool on) = 0;

protected:
    virtual ~INozzlesControl() = default;
};

class PhysicOpsClass : public ClamClass,
                       public ICollisionBRU,
                       public IOwnerBRU,
                       public IOwnerBBInfo,
                       public IPhysicOps {
public:
    explicit PhysicOpsClass(TBaseRenderUnit* unit);
    const char* ClassName() const override { return "PhysicOpsClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    void OnCarrierLost() override { Unit = nullptr; }

    void GetOwnerBBInfo(IOwnerBBInfo*& out) override { out = this; }
    void GetOwnerBRU(IOwnerBRU*& out) override { out = this; }
    void GetCollisionBRU(ICollisionBRU*& out) override { out = this; }
    void GetMeshGeometry(IMeshGeometry*& out) override { out = MeshGeometry; }

    bool GetSphere(TD3DXVector3& centre, float& radius) override;
    void GetTriangles(std::vector<TD3DXVector3>& positions, std::vector<int32_t>& indices,
                      int32_t& count) override;
    void GetPosition(TD3DXVector3& out) override;
    void GetCollisionEvent(IGameCollisionEvent*& out) override;

    void GetBRUListWithSpecFlag() override;
    int32_t GetBRUList(std::vector<TBaseRenderUnit*>* list) override;
    int32_t GetBBInterface(IOwnerBBInfo*& out) override
    {
        out = this;
        return 0;
    }
    TBaseRenderUnit* GetBRU() override { return Unit; }

    bool GetBBInfo(TD3DXMatrix& m, TD3DXVector3& size) override;

    IMeshGeometry* MeshGeometry = nullptr;  // the collision mesh, made by the constructor
    TEngineObject* MeshObject = nullptr;    // the same mesh as the object released in Free
    TBaseRenderUnit* Unit;

protected:
    ~PhysicOpsClass() override = default;
};

// Rotator axis flags.
inline constexpr uint16_t ROT_X = 1;
inline constexpr uint16_t ROT_Y = 2;
inline constexpr uint16_t ROT_Z = 4;
inline constexpr uint16_t ROT_FREE = 8;
// Flag word 2 bit of the carrier that turns every axis's angle.
inline constexpr uint64_t BRU2_ROTATEALL = 0x8000;

class RotatorClass : public ClamClass, public IRotator {
public:
    explicit RotatorClass(TBaseRenderUnit* carrier);
    const char* ClassName() const override { return "RotatorClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;

    TEngineObject* CreateCopy(TBaseRenderUnit* carrier) override;
    void Tick(float dt) override;
    void ApplyRotation(TD3DXMatrix& m) override;
    void SetAxisFlags(uint16_t flags) { AxisFlags = flags; }
    void SetXSpeed(float v) { XSpeed = v; }
    void SetXAngle(float v) { XAngle = v; }
    void SetYSpeed(float v) { YSpeed = v; }
    void SetYAngle(float v) { YAngle = v; }
    void SetZSpeed(float v) { ZSpeed = v; }
    void SetZAngle(float v) { ZAngle = v; }
    void SetFreeSpeed(float v) { FreeSpeed = v; }
    void SetFreeAngle(float v) { FreeAngle = v; }
    void SetFreeAxis(const TD3DXVector3& axis) { FreeAxis = axis; }

    uint16_t AxisFlags = 0;
    float XAngle = 0, XSpeed = 0;
    float YAngle = 0, YSpeed = 0;
    float ZAngle = 0, ZSpeed = 0;
    float FreeSpeed = 0, FreeAngle = 0;
    // The turn of angle 0 until the first tick: zero matrices would flatten
    // the carrier to a point in any frame drawn before it (a new preview).
    TD3DXMatrix XMatrix = IdentityMatrix, YMatrix = IdentityMatrix, ZMatrix = IdentityMatrix,
                FreeMatrix = IdentityMatrix;
    TD3DXVector3 FreeAxis;
    IFlags2* CarrierFlags;

protected:
    ~RotatorClass() override = default;
};

// Sets the component makers of both classes.
void RE_InstallPhysicOpsMakers();
