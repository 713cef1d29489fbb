#pragma once
// What the render units call in the effects engine, which lives above the
// render engine and fills these in at start-up:
// - the effect pools that make pooled effect units for copies (BRUMan);
// - the effect template list that templates are looked up in by name;
// - the effect configuration handed to SpawnEffect2.
#include <cstdint>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_Math.h"

class TBaseRenderUnit;
struct TBRUClass;

// The description record of one spawn; render units pass it on and the
// effect copy reads what its class knows. Empty when made. Units are the
// spawner's to keep alive for the call; position sources are engine objects
// answering IID_IDynamicTargetPosition.
struct FXDescrStruct {
    int32_t Value1 = 0, Value2 = 0;  // the first two 32-bit values
    // Laser.
    TD3DXVector3 LaserStart{}, LaserEnd{};
    std::string LaserStartHelper, LaserEndHelper;
    TBaseRenderUnit* LaserStartBRU = nullptr;
    TBaseRenderUnit* LaserObjToBRU = nullptr;
    // Portal.
    TD3DXVector3 PortalPosition{};
    TD3DXMatrix PortalMatrix = IdentityMatrix;
    TD3DXVector3 Position{};              // world position of a modified or burst effect
    TEngineObject* SourceUnit = nullptr;  // the unit the effect comes from
    // Burst.
    TBaseRenderUnit* BurstTargetBRU = nullptr;
    std::string BurstHelper;
    TEngineObject* BurstInitiator = nullptr;
    TD3DXVector3 ParticlePosition{};  // where a particle starts
    // Shield.
    TBaseRenderUnit* ShieldBRU = nullptr;
    TBaseRenderUnit* ShieldBRUSpawner = nullptr;
    // Sound.
    TBaseRenderUnit* SoundTargetBRU = nullptr;
    TEngineObject* SoundPosition = nullptr;
    // Glow.
    TBaseRenderUnit* GlowBRU = nullptr;
    TEngineObject* GlowColorObj = nullptr;
    // Sphere (also the debug spheres).
    TBaseRenderUnit* SphereBRU = nullptr;
    float SphereRadius = 0;
    uint32_t SphereColor = 0;  // 0xRRGGBB
    float SphereOpacity = 0;   // 0..1
    // Smoke.
    TD3DXVector3 SmokePosition{};
    TBaseRenderUnit* SmokeTargetBRU = nullptr;
    std::string SmokeHelper;
    TEngineObject* SmokeCarrier = nullptr;
    // Mesh and directed mesh.
    TBaseRenderUnit* MeshTargetBRU = nullptr;
    TBaseRenderUnit* MeshDestBRU = nullptr;
    std::string MeshHelper;
    uint8_t DirectedMesh = 0;  // 1 for a bullet's trail mesh
    TBaseRenderUnit* JetBRU = nullptr;  // the helper a nozzle jet sits at
};

// An effect whose source position still has its unit.
inline constexpr TGUID IID_IFXSource = {0x9488CE6C, 0xFBAA, 0x40F4, {0xB4, 0x89, 0x07, 0xEC, 0xEB, 0x26, 0x02, 0x22}};

class IFXSource {
public:
    // The render unit the effect came from (nullptr once it is gone).
    virtual TBaseRenderUnit* GetSourceUnit() = 0;

protected:
    virtual ~IFXSource() = default;
};

inline constexpr TGUID IID_IFXConfigBase = {0xC6064AAF, 0x43F1, 0x496D, {0xA2, 0x64, 0x65, 0x8E, 0xA2, 0xA1, 0x16, 0x05}};

// An effect configuration (an engine object answering IID_IFXConfigBase);
// it lives for one spawn.
class IFXConfigBase {
public:
    // The class of the factory that made it.
    virtual const char* GetCreator() = 0;
    // Stores the unit spawned from the configuration.
    virtual void SetOwner(TEngineObject* owner) = 0;
    // The unit under which the copy is made and to which it is added.
    virtual TBaseRenderUnit* GetParent() = 0;

protected:
    virtual ~IFXConfigBase() = default;
};

// The effect pools.
class IBRUUnitMaker {
public:
    // A unit of the class for CreateCopy, taken from a pool for pooled
    // classes, else constructed with its Init(parent).
    virtual TBaseRenderUnit* CreateUnit(const TBRUClass& cls, TBaseRenderUnit* parent) = 0;

protected:
    virtual ~IBRUUnitMaker() = default;
};

// nullptr while the effect pools do not exist: copies construct themselves.
extern IBRUUnitMaker* BRUMan;

// The effect templates built from the script table "fx"; the effects engine
// keeps the list and removes a template before it frees it. A reload appends.
std::vector<TBaseRenderUnit*>& FXTemplateList();
// The templates of type "nozzlejet" (also in FXTemplateList), which ships
// look their engine jets up in.
std::vector<TBaseRenderUnit*>& FXNozzleJetList();

// Jet bits of flag word 1: a jet, emitting, stopping (it dies out once its
// trail is gone).
inline constexpr uint64_t BRU_JET = 0x0000000100000000ull;
inline constexpr uint64_t BRU_NOZZLEON = 0x0000000200000000ull;
inline constexpr uint64_t BRU_JETRELEASED = 0x0000000400000000ull;

// What a ship's nozzle controller asks of its engine jets.
inline constexpr TGUID IID_INozzleJet = {0x5C0B3E71, 0x2D4A, 0x4F19, {0x9E, 0x61, 0x3A, 0x70, 0xC8, 0x14, 0xB2, 0x5D}};

class INozzleJet {
public:
    // Half the ribbon's width in view units.
    virtual float GetThickness() = 0;
    // Lifetime := base lifetime x factor (with thrust).
    virtual void ScaleLifeTime(float factor) = 0;
    virtual void ScaleSpawnTimeDelta(float factor) = 0;

protected:
    virtual ~INozzleJet() = default;
};

// The size of an effect unit (fog clouds take the radius of their helper).
inline constexpr TGUID IID_ISize = {0xE54C5469, 0x0BD1, 0x4F57, {0xA3, 0x22, 0x71, 0xB1, 0x36, 0xCF, 0x1A, 0x5C}};

class ISize {
public:
    virtual void SetSize(float size) = 0;
    virtual float GetSize() = 0;

protected:
    virtual ~ISize() = default;
};
// What the particles' colour controllers ask of a particle's size.
using IFXSizeTarget = ISize;

class ITexture;

// One sprite as the batch renderers see it (particles answer it).
inline constexpr TGUID IID_ISpriteRender = {
    0xA2216F6A, 0x1F8C, 0x4335, {0x86, 0x26, 0xA9, 0xE0, 0xBB, 0xEB, 0xB1, 0x15}};

class ISpriteRender {
public:
    virtual const std::string& GetName() = 0;
    // Edge half-length in world units.
    virtual float GetSize() = 0;
    // nullptr: drawn untextured.
    virtual ITexture* GetTexture() = 0;
    // World position.
    virtual void GetPosition(TD3DXVector3& out) = 0;
    // ARGB.
    virtual uint32_t GetColor() = 0;
    // The sprite's camera-facing world matrix; valid until the sprite moves.
    virtual const TD3DXMatrix* CalcOrientation() = 0;
    virtual void SetSortValue(float v) = 0;
    virtual float GetSortValue() = 0;
    // 1 plain, 3 smoke (blend), 4 alpha, 5 lamp.
    virtual int32_t GetMaterialType() = 0;

protected:
    virtual ~ISpriteRender() = default;
};

// A sprite renderer: the depth sorter and the batch renderers answer it.
inline constexpr TGUID IID_IRendererOps = {
    0xA4680C20, 0x2EAB, 0x47EB, {0xA2, 0xAF, 0x11, 0x94, 0x89, 0x72, 0xED, 0x54}};

class IRendererOps {
public:
    // The client's place in this frame's table.
    virtual int32_t AddClient(ISpriteRender* client) = 0;
    // Empties the client tables.
    virtual void Clear() = 0;
    // The renderer unit's Release.
    virtual void Release() = 0;
    // Draws what the tables hold.
    virtual void Render() = 0;

protected:
    virtual ~IRendererOps() = default;
};

// What a lamp drives in the sprite particle that draws its glow (particles
// answer it; the lamp lives below the effects engine).
inline constexpr TGUID IID_ILampParticle = {
    0x3B0C1E57, 0x7A41, 0x4E5D, {0x9C, 0x2F, 0x61, 0x0A, 0xD4, 0x88, 0x13, 0x5E}};

class ILampParticle {
public:
    // Never ages, never ends.
    virtual void MakeLampGlow() = 0;
    virtual void SetLampColor(uint32_t argb) = 0;
    virtual void SetLampSize(float size) = 0;
    virtual void SetLampTexture(ITexture* texture) = 0;

protected:
    virtual ~ILampParticle() = default;
};

// A colour source: the glow takes its intensity from one (shields answer it).
inline constexpr TGUID IID_IColorInterface = {
    0x5E2A9D40, 0x1C7B, 0x4F83, {0xA6, 0x0E, 0x3D, 0x94, 0x27, 0xB1, 0xC8, 0x6F}};

class IColorInterface {
public:
    virtual float GetColor() = 0;
    virtual uint32_t GetColorDWORD() = 0;
    virtual void SetColor(uint32_t argb) = 0;
    virtual float GetIntensity() = 0;
    virtual void SetIntensity(float x) = 0;

protected:
    virtual ~IColorInterface() = default;
};
