#pragma once
// Render-unit components and their carrier.
//
// - ClamClass: the base of every component; holds its render unit (the
//   carrier), hears when the carrier is freed and then lets go of itself;
// - the component interfaces the render units call;
// - the makers of the components a unit creates on first use. Most component
//   classes live in the subsystems above the render engine, which set the
//   makers at start-up.
#include "render/RE_Fog.h"
#include "render/RE_Shader.h"
#include <cstdint>

#include <memory>
#include <string>

#include "core/eClasses.h"
#include "platform/gfx.h"
#include "render/RE_Math.h"

class TBaseRenderUnit;
class CMTreeClass;

inline constexpr TGUID IID_ICreateCopy = {0x5B198880, 0xE950, 0x4AC8, {0xB3, 0x48, 0x83, 0xAF, 0xFE, 0x21, 0xBE, 0xCB}};
inline constexpr TGUID IID_IKeyAnimation = {
    0x094FA673, 0x2B23, 0x4D2D, {0x9D, 0xA9, 0xF0, 0xD4, 0x7D, 0xFF, 0x89, 0x05}};
inline constexpr TGUID IID_IGameInterface = {
    0xDD653B72, 0xBD60, 0x4D51, {0xB6, 0x79, 0x46, 0xE8, 0x8A, 0x20, 0x71, 0xB8}};
inline constexpr TGUID IID_ILights = {0xA67259AA, 0x14EB, 0x4247, {0xBC, 0x27, 0x24, 0x66, 0x42, 0xAD, 0x68, 0x8F}};
inline constexpr TGUID IID_IRenderOps = {0x13126C85, 0xF232, 0x472A, {0xB9, 0xC7, 0x55, 0xB8, 0xAF, 0xEC, 0xF1, 0x52}};
inline constexpr TGUID IID_IRotator = {0x5A62BFC9, 0xFB18, 0x4069, {0x91, 0x95, 0x3A, 0xC1, 0x4B, 0x32, 0xE6, 0xA3}};
inline constexpr TGUID IID_IPhysicOps = {0x12240449, 0x3425, 0x4E7E, {0xB6, 0x91, 0x0B, 0x49, 0x95, 0xDD, 0x3E, 0x4D}};
// Answered for a unit by its game operations.
inline constexpr TGUID IID_IDefectTemplate = {
    0xEB66FA2B, 0xABF5, 0x42A7, {0x82, 0xD7, 0xC5, 0xA5, 0x82, 0x7C, 0xE5, 0xF8}};
inline constexpr TGUID IID_IGameRaysInit = {
    0xD6B4BADD, 0x7F1A, 0x4FDA, {0xA4, 0xCF, 0x04, 0xB5, 0xE6, 0xA5, 0xD2, 0x00}};
inline constexpr TGUID IID_IGameRaysController = {
    0xF630CB86, 0xB9AB, 0x4052, {0x87, 0xC5, 0xAC, 0xB6, 0xCF, 0xF8, 0x8F, 0x48}};

// A component: an engine object carried by one render unit.
class ClamClass : public TEngineObject {
public:
    // Init(_carrier): links component and carrier both ways when there is a
    // carrier, so that each hears when the other is freed.
    explicit ClamClass(TBaseRenderUnit* carrier);
    // The plain virtual constructor is refused: a component needs a carrier.
    static ClamClass* Create();

    const char* ClassName() const override { return "ClamClass"; }
    // Code 1 from the carrier: OnCarrierLost, forget the carrier, Release.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // Drops what the component holds of its carrier; nothing in the base.
    virtual void OnCarrierLost() {}

    // nullptr once the carrier is gone.
    TBaseRenderUnit* GetCarrier() const { return Carrier_; }

protected:
    ~ClamClass() override = default;

private:
    TBaseRenderUnit* Carrier_ = nullptr;
};

// Clears link when it refers to the sender's object (cached interfaces of an
// object that is going away); true when it did.
template <class T>
bool ClearLinkIfSender(TEngineObject* sender, T*& link)
{
    if (!link || !sender) return false;
    if (dynamic_cast<TEngineObject*>(link) != sender) return false;
    link = nullptr;
    return true;
}

// How a component is copied for a new carrier.
class ICreateCopy {
public:
    // A new component carried by carrier (the caller keeps it when it answers
    // the interface it asked for).
    virtual TEngineObject* CreateCopy(TBaseRenderUnit* carrier) = 0;

protected:
    virtual ~ICreateCopy() = default;
};

struct CMAnimationTrackStruct;

// A unit's key animation: plays one CM track on the unit's local matrix.
class IKeyAnimation : public ICreateCopy {
public:
    // nullptr answers false and keeps the track set before.
    virtual bool SetTrack(const CMAnimationTrackStruct* track) = 0;
    // dt in milliseconds.
    virtual void Tick(float dt) = 0;
    virtual int32_t GetCurrentKey() = 0;
    virtual int32_t GetFrameCount() = 0;
    // KEYANIM_* bits; replaces the flags.
    virtual void SetFlags(uint32_t flags) = 0;
    // The current key's matrix; out untouched while there is no valid key.
    virtual void GetMatrix(TD3DXMatrix& out) = 0;
};

// The game operations of a unit: the game-side questions about it. The
// optional objects are made on first request and handed out as engine
// objects (their own interfaces belong to the game-side classes).
class IGameInterface : public ICreateCopy {
public:
    // The ship the unit is part of: an ancestor ship wins over the unit.
    virtual bool GetParentShip(TBaseRenderUnit*& ship) = 0;
    // A turret slot at the CM object name of the model file at path.
    virtual bool AttachSlot(const std::string& path, const std::string& name, TBaseRenderUnit*& slot) = 0;
    virtual bool AttachSlot2(const std::shared_ptr<CMTreeClass>& tree, const std::string& name,
                             TBaseRenderUnit*& slot) = 0;
    // True at most once a quarter of a second (and on the first call).
    virtual bool CheckHitInterval() = 0;
    // The file the unit's CM tree was read from.
    virtual void GetFileName(std::string& path) = 0;
    virtual void GetShipsOps(TEngineObject*& ops) = 0;
    virtual void GetEllipsoidShield(TEngineObject*& shield) = 0;
    virtual void GetCollisionDetector(TEngineObject*& detector) = 0;
    virtual bool HasCollisionDetector() = 0;
    virtual void GetTargetOps(TEngineObject*& target) = 0;
};
class IRendererOps;

// A unit's own point lights (the light records SetupLights hands on).
class ILights : public ICreateCopy {
public:
    // Colours ARGB; the name is not kept.
    virtual void AddPointLight(const std::string& name, const TD3DXVector3& position, uint32_t diffuse,
                               uint32_t specular, float attenuation0, float attenuation1) = 0;
    // False when index is not below the count.
    virtual bool GetLight(int32_t index, gfx::TLight& out) = 0;
    virtual int32_t GetCount() = 0;
};

// A unit's render operations: on the root, the sprite renderers.
class IRenderOps : public ICreateCopy {
public:
    // The depth sorter of the sprites; the five renderers are made on the
    // first call.
    virtual IRendererOps* GetSpritesRenderer() = 0;
    // Every existing renderer empties its client tables.
    virtual void ClearRenderers() = 0;
};

class IRotator : public ICreateCopy {
public:
    // dt in milliseconds.
    virtual void Tick(float dt) = 0;
    // Pre-multiplies the matrix by the rotator's axis rotations.
    virtual void ApplyRotation(TD3DXMatrix& m) = 0;
};

class IOwnerBBInfo;
class IOwnerBRU;
class ICollisionBRU;
class IMeshGeometry;

// The unit's face toward physics and collision (the scene implements it).
class IPhysicOps {
public:
    virtual void GetOwnerBBInfo(IOwnerBBInfo*& out) = 0;
    virtual void GetOwnerBRU(IOwnerBRU*& out) = 0;
    virtual void GetCollisionBRU(ICollisionBRU*& out) = 0;
    // nullptr while the unit has no collision mesh.
    virtual void GetMeshGeometry(IMeshGeometry*& out) = 0;

protected:
    virtual ~IPhysicOps() = default;
};

// Makers of the components a unit creates on first use, each with the unit
// as carrier. Set at start-up by the subsystems that own the classes.
struct TBRUComponentMakers {
    IRenderStatesInterface* (*RenderStates)(TBaseRenderUnit* carrier) = nullptr;
    // Fog over the unit's render states.
    IFogOperationsInterface* (*Fog)(TBaseRenderUnit* carrier, IRenderStatesInterface* states) = nullptr;
    IGameInterface* (*GameOps)(TBaseRenderUnit* carrier) = nullptr;
    IRenderOps* (*RenderOps)(TBaseRenderUnit* carrier) = nullptr;
    IRotator* (*Rotator)(TBaseRenderUnit* carrier) = nullptr;
    IPhysicOps* (*PhysicOps)(TBaseRenderUnit* carrier) = nullptr;
    // The killer releases carrier when link is freed.
    TEngineObject* (*Killer)(TBaseRenderUnit* carrier, TEngineObject* link) = nullptr;
};

TBRUComponentMakers& BRUComponentMakers();
