#pragma once
// Ship assembly.
//
// - BRUBuilderClass: a one-shot builder that fills a render unit from the CM
//   tree of a mesh-table model, step by step as its build flags say: levels
//   of detail or the base mesh, helper points, bounding spheres, ray slots,
//   the defect template, bounds and the scripts' extra sub-objects. Steps
//   whose classes live elsewhere (nozzles, helper sounds, shield, local fog,
//   low-poly mesh, sphere tree, ray cannons, lamps, rings) run through
//   ShipBuildHooks() and do nothing while a hook is not set;
// - ShipClass: the render unit of a ship: solid, a ship, drawn at the level
//   of detail that fits its size on screen; copies are refused.
#include <cstdint>
#include <string>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_SceneLinks.h"

class TBRULOD;
class TRenderObject;
class ShipConfigClass;
class CollDataClass;

// Build flags.
inline constexpr uint32_t BRUB_CREATE_BSPHERES = 0x0001;
inline constexpr uint32_t BRUB_CREATE_HELPERS = 0x0002;
inline constexpr uint32_t BRUB_CREATE_NOZZLES = 0x0004;
inline constexpr uint32_t BRUB_CREATE_LODS = 0x0008;
inline constexpr uint32_t BRUB_CREATE_SHIELD = 0x0010;
inline constexpr uint32_t BRUB_CREATE_LOCALFOG = 0x0020;
inline constexpr uint32_t BRUB_CREATE_HELPERSOUNDS = 0x0040;
inline constexpr uint32_t BRUB_CREATE_BSTREE = 0x0080;
inline constexpr uint32_t BRUB_CREATE_MESHLAMPS = 0x0100;
inline constexpr uint32_t BRUB_CREATE_CMLAMPS = 0x0200;
inline constexpr uint32_t BRUB_CREATE_SUBOBJECTS = 0x0400;
inline constexpr uint32_t BRUB_CREATE_LOWPOLY = 0x0800;
inline constexpr uint32_t BRUB_CREATE_BASE = 0x1000;
// Ships: everything but the base mesh.
inline constexpr uint32_t BRUB_SHIP = 0x0FFF;

// Render states every ship render object gets around its drawing.
inline constexpr uint32_t SHIP_SPECULARSOURCE_BEFORE = 0;  // material
inline constexpr uint32_t SHIP_SPECULARSOURCE_AFTER = 2;   // second vertex colour

// What a build step sees.
struct TShipBuildContext {
    TBaseRenderUnit* Unit = nullptr;
    TEngineObject* Model = nullptr;  // the mesh-table record
    std::string ModelName;
    TCMTreeRef Tree;
    uint32_t Flags = 0;
    TEnvironmentSet* EnvSet = nullptr;
};

// The lamp step (mesh flares, CM lights) and the ring step (the model's
// "cylinders"), the defaults of their hooks.
void ShipLampsStep(const TShipBuildContext& c);
void ShipRingsStep(const TShipBuildContext& c);
// The shield step (RE_Shield) and the ray cannon of one ray string (RE_Rays),
// the defaults of their hooks.
void ShipShieldStep(const TShipBuildContext& c);
TBaseRenderUnit* ShipRayCannonStep(const TShipBuildContext& c, TBaseRenderUnit* slot, const std::string& ray,
                                   const std::string& meshName);
// A ship render object's emissive colour and its two render states.
void SetShipRenderObject(TRenderObject* ro, const TD3DXColor& emissive);

// Build steps that belong to other parts of the scene; nullptr: nothing.
struct TShipBuildHooks {
    void (*Nozzles)(const TShipBuildContext&) = nullptr;       // BRUB_CREATE_NOZZLES
    void (*HelperSounds)(const TShipBuildContext&) = nullptr;  // BRUB_CREATE_HELPERSOUNDS, sound engine on
    void (*Shield)(const TShipBuildContext&) = &ShipShieldStep;  // BRUB_CREATE_SHIELD
    void (*LocalFog)(const TShipBuildContext&) = nullptr;      // BRUB_CREATE_LOCALFOG
    void (*LowPoly)(const TShipBuildContext&) = nullptr;       // BRUB_CREATE_LOWPOLY
    void (*SphereTree)(const TShipBuildContext&) = nullptr;    // BRUB_CREATE_BSTREE
    // The cannon of ray string ray (ray model meshName) made and attached to
    // slot; answers it (nullptr: no cannon).
    TBaseRenderUnit* (*RayCannon)(const TShipBuildContext&, TBaseRenderUnit* slot, const std::string& ray,
                                  const std::string& meshName) = &ShipRayCannonStep;
    void (*Lamps)(const TShipBuildContext&) = &ShipLampsStep;  // BRUB_CREATE_MESHLAMPS, BRUB_CREATE_CMLAMPS
    void (*Rings)(const TShipBuildContext&) = &ShipRingsStep;  // the model's "cylinders"
};
TShipBuildHooks& ShipBuildHooks();

// The ray model's mesh name of a ray string: "mesh:" (any case) first, then
// the name, then optional decimal digits ("mesh:beam02" names "beam"). Any
// other string is the fatal "invalid ray mesh name" report (and false).
bool RayMeshName(const std::string& ray, std::string& meshName);

class BRUBuilderClass : public TEngineObject {
public:
    const char* ClassName() const override { return "BRUBuilderClass"; }
    void Init(TBaseRenderUnit* unit, uint32_t flags, const std::string& unitName, const std::string& modelName);
    // Owned from now on; freed at the end of Build (or with the builder).
    void SetShipConfig(ShipConfigClass* config);
    void Build();
    void Free() override;

protected:
    ~BRUBuilderClass() override = default;

private:
    bool IsFlagSet(uint32_t flag) const { return (Flags_ & flag) != 0; }
    void CreateLODs(TShipBuildContext& c);
    void CreateBase(TShipBuildContext& c);
    void CreateRays(TShipBuildContext& c);
    void SetDefect(TShipBuildContext& c);

    uint32_t Flags_ = 0;
    TBaseRenderUnit* Unit_ = nullptr;
    std::string ModelName_;
    std::string UnitName_;
    ShipConfigClass* Config_ = nullptr;
};

inline constexpr TGUID IID_IShipLOD = {0x81091FC9, 0x8426, 0x44ED, {0x83, 0x06, 0xFE, 0xC7, 0xC2, 0x84, 0xD9, 0x3B}};

class IShipLOD {
public:
    // Frees the current level-of-detail list and keeps lod.
    virtual void SetLOD(TBRULOD* lod) = 0;
    virtual TBRULOD* GetLOD() = 0;

protected:
    virtual ~IShipLOD() = default;
};

// The low-poly display switch: ships draw nothing while it is on.
extern bool bShowLowpoly;

class ShipClass : public TBaseRenderUnit, public IShipLOD, public IMovingUnit {
    YORV_BRU_CLASS(ShipClass)
public:
    // ICMTreeInfo from the game operations; IBRULOD, IShipLOD, IMovingUnit;
    // IBRUCollisionInfo made from the last collision record (none without
    // one, or once the unit hit is gone); INozzles (the nozzle controller,
    // made on first request) and INozzlesControl (only once it exists).
    bool QueryInterface(const TGUID& iid, void** out) override;
    // With a collision detector: this tick's test; on a hit the ship stops
    // at the collision point and its collision event fires with the other
    // event's owner as data. Then the inherited tick.
    void Tick(float dt) override;
    // Solid, a ship, ambient from the planet system, spheres transformed;
    // lighting mode 2; game operations; the sphere container.
    void InitBRU(TBaseRenderUnit* parent) override;
    void RenderSelf() override;
    // Inherited, then the bounds.
    void SmartTransform(const TD3DXMatrix* parentWorld) override;
    // The builder with BRUB_SHIP and config (owned from here on).
    int32_t LoadModel(const std::string& name, const std::string& path, ShipConfigClass* config) override;
    bool DiscardBRU() override;
    // Never supported: a fatal report and nullptr.
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // The collision record first.
    void Free() override;
    // Inherited; a ship without extra spheres adds its own sphere as one.
    void AddBoundingSpheres(const TCMTreeRef& tree) override;

    // IShipLOD
    void SetLOD(TBRULOD* lod) override;
    TBRULOD* GetLOD() override;
    // IMovingUnit: the flight unit's velocity; false and zero without one.
    bool GetVelocity(TD3DXVector3& out) override;

    // The light mask for SetupLights: 2 planet-system lights, 4 own lamps.
    void SetLightingMode(uint32_t mode) { LightingMode_ = mode; }
    uint32_t GetLightingMode() const { return LightingMode_; }
    // The last collision (owned), or nullptr.
    CollDataClass* GetCollisionRecord() const { return CollRecord_; }

protected:
    ~ShipClass() override = default;

private:
    TBRULOD* LOD_ = nullptr;
    uint32_t LightingMode_ = 2;
    CollDataClass* CollRecord_ = nullptr;
    uint32_t Nozzles_ = 0;  // handle of the nozzle controller, 0: none yet
};

// Ship and cursor classes, the item bodies' classes and the game-operations maker for the render
// engine (done when the module initialises; start-up calls it again before
// it makes the root).
void RE_InstallSceneUnits();
