/*
 * Builds ships from their mesh table entries and runs them each frame. LoadModel hands the ship to
 * a short-lived BRUBuilderClass, whose Build resolves the model and its CM tree, then runs the
 * steps chosen by flags; several of these are hooks that other modules install in ShipBuildHooks.
 * The finished ShipClass picks a level of detail when drawn and handles collisions in Tick. It
 * owns its LOD object and its last collision record, and releases both in Free.
 */
#include "scene/RE_Ship.h"

#include <cctype>
#include <vector>

#include "core/Errors.h"
#include "platform/gfx_consts.h"
#include "render/RE_CMTree.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Components.h"
#include "render/RE_D3D.h"
#include "render/RE_LOD.h"
#include "render/RE_MeshTable.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_BSphere.h"
#include "scene/RE_Collise.h"
#include "scene/RE_Cursor.h"
#include "scene/RE_Lamp.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Killer.h"
#include "scene/RE_Nozzles.h"
#include "scene/RE_PhysicOps.h"
#include "scene/RE_Turret.h"

// While this is set, RenderSelf returns at once and ships do not draw their normal models.
bool bShowLowpoly = false;

namespace {

// The initialiser runs the installation during static initialisation. The order between source
// files is not fixed there, so nothing it calls may depend on another file's dynamically
// initialised globals.
const bool kUnitsInstalled = [] {
    RE_InstallSceneUnits();
    return true;
}();

// The two states around every ship render object.
void SetShipROStates(TRenderObject* ro)
{
    // The first state is set before the object is drawn and the second restored after it, so the
    // specular source does not leak into the next object.
    IRenderStatesInterface* states = ro ? ro->GetRenderStates() : nullptr;
    if (!states) return;
    states->AddSetState(gfx::D3DRS_SPECULARMATERIALSOURCE, SHIP_SPECULARSOURCE_BEFORE, "");
    states->AddRestoreState(gfx::D3DRS_SPECULARMATERIALSOURCE, SHIP_SPECULARSOURCE_AFTER, "");
}

void SetEmissive(TRenderObject* ro, const TD3DXColor& colour)
{
    // Only material 0 is changed; an object without one is left alone.
    ROMaterialClass* m = ro ? ro->GetMaterial(0) : nullptr;
    if (!m || !m->GetMaterial()) return;
    m->GetD3DMaterialRef()->Emissive = {colour.r, colour.g, colour.b, colour.a};
}

template <class I>
I* Query(TEngineObject* object, const TGUID& iid)
{
    void* p = nullptr;
    if (!object || !object->QueryInterface(iid, &p)) return nullptr;
    return static_cast<I*>(p);
}

}  // namespace

TShipBuildHooks& ShipBuildHooks()
{
    // A function-local static is made on the first call, so hooks can be installed even during
    // static initialisation.
    static TShipBuildHooks hooks;
    return hooks;
}

void RE_InstallSceneUnits()
{
    RE_InstallHelperMakers();
    RE_InstallGameOpsMaker();
    RE_InstallPhysicOpsMakers();
    RE_CursorClass = &CursorClass::Class();
    RE_InstallLampClass();
    RE_InstallSphereTrees();
    RE_InstallKillerMaker();
    RE_InstallItemBodies();
    RE_InstallNozzles();
}

bool RayMeshName(const std::string& ray, std::string& meshName)
{
    meshName.clear();
    static const std::string prefix = "mesh:";
    // The size must exceed the prefix, so a bare "mesh:" is refused before any character is
    // compared.
    bool ok = ray.size() > prefix.size();
    for (size_t i = 0; ok && i < prefix.size(); ++i)
        ok = std::tolower(static_cast<unsigned char>(ray[i])) == prefix[i];
    // The prefix must open the string: anywhere else it would cut a wrong
    // name out of it ("xmesh:beam" would load "h:beam").
    if (ok) {
        // Trailing digits only number the slot and are cut off: "mesh:beam12" gives "beam". For
        // "mesh:12" nothing is left, and the name is reported as invalid.
        size_t end = ray.size();
        while (end > prefix.size() && std::isdigit(static_cast<unsigned char>(ray[end - 1]))) --end;
        meshName = ray.substr(prefix.size(), end - prefix.size());
        ok = !meshName.empty();
    }
    if (!ok) {
        meshName.clear();
        ReportError("ShipClass.CreateRays: invalid ray mesh name: " + ray, "mhl");
    }
    return ok;
}

// --- BRUBuilderClass -------------------------------------------------------------------------

void BRUBuilderClass::Init(TBaseRenderUnit* unit, uint32_t flags, const std::string& unitName,
                           const std::string& modelName)
{
    Unit_ = unit;
    Flags_ = flags;
    UnitName_ = unitName;
    ModelName_ = modelName;
}

void BRUBuilderClass::SetShipConfig(ShipConfigClass* config)
{
    // The builder owns the config it is given and frees the one it replaces. Setting the same
    // pointer again must not free it, hence the comparison.
    if (Config_ && Config_ != config) Config_->Free();
    Config_ = config;
}

void BRUBuilderClass::Free()
{
    SetShipConfig(nullptr);
    TEngineObject::Free();
}

// The early checks return before the config is released; the builder's Free covers those paths.
void BRUBuilderClass::Build()
{
    TShipBuildContext c;
    TEnvironmentClass* env = nullptr;
    if (!RE_GetEnvironmentSet(c.EnvSet)) {
        ReportError("BRUBuilderClass.Build: RE_GetEnvironmentSet(pEnvSet)", "mhl");
        return;
    }
    if (!RE_GetEnvironment(env)) {
        ReportError("BRUBuilderClass.Build: RE_GetEnvironment(envir)", "mhl");
        return;
    }
    if (!Unit_) {
        ReportError("BRUBuilderClass.Build: no unit for " + UnitName_, "mhl");
        return;
    }
    Unit_->SetName(UnitName_);
    if (!GameMeshTable) {
        ReportError("BRUBuilderClass.Build: no mesh table for " + ModelName_, "mhl");
        return;
    }
    c.Unit = Unit_;
    c.ModelName = ModelName_;
    c.Flags = Flags_;
    c.Model = GameMeshTable->GetMesh(ModelName_);
    if (!c.Model) return;
    const std::string path = MeshModelFile(MeshChildText(c.Model, "path"), MeshChildText(c.Model, "name"));
    c.Tree = CMTreeManager().GetCMTree(path);
    // A ShipClass passes this query on to its game operations, so InitBRU must have run before the
    // build or the tree is not handed over.
    if (auto* info = Query<ICMTreeInfo>(Unit_, IID_ICMTreeInfo)) info->SetCMTree(c.Tree);

    // Both steps make render objects from the "base" model, so the two flags exclude each other.
    if (IsFlagSet(BRUB_CREATE_BASE) && IsFlagSet(BRUB_CREATE_LODS)) {
        ReportError("IsFlagSet(BRUB_CREATE_BASE)and (IsFlagSet(BRUB_CREATE_LODS): " + UnitName_, "mhl");
        return;
    }
    const TShipBuildHooks& hooks = ShipBuildHooks();
    // Geometry comes first because later steps read it: the shield, for one, falls back to the box
    // of the unit's first render object.
    if (IsFlagSet(BRUB_CREATE_LODS)) CreateLODs(c);
    if (IsFlagSet(BRUB_CREATE_BASE)) CreateBase(c);
    if (IsFlagSet(BRUB_CREATE_HELPERS)) Unit_->AddHelpersFromCM(c.Tree);
    if (IsFlagSet(BRUB_CREATE_NOZZLES) && hooks.Nozzles) hooks.Nozzles(c);
    // With no config the sounds are made; a config can only turn them off through its flag.
    if (IsFlagSet(BRUB_CREATE_HELPERSOUNDS) && (!Config_ || Config_->GetFlag()) && hooks.HelperSounds)
        hooks.HelperSounds(c);
    if (IsFlagSet(BRUB_CREATE_SHIELD) && hooks.Shield) hooks.Shield(c);
    if (IsFlagSet(BRUB_CREATE_LOCALFOG) && hooks.LocalFog) hooks.LocalFog(c);
    if (IsFlagSet(BRUB_CREATE_LOWPOLY) && hooks.LowPoly) hooks.LowPoly(c);
    if (IsFlagSet(BRUB_CREATE_BSPHERES)) {
        Unit_->AddBoundingSpheres(c.Tree);
        Unit_->GetBounds(nullptr, nullptr, nullptr);
    }
    if (IsFlagSet(BRUB_CREATE_BSTREE) && hooks.SphereTree) hooks.SphereTree(c);
    // No flag guards the rays: a "rays" node in the model is enough to have them built.
    CreateRays(c);
    if (IsFlagSet(BRUB_CREATE_MESHLAMPS | BRUB_CREATE_CMLAMPS) && hooks.Lamps) hooks.Lamps(c);
    SetDefect(c);
    if (hooks.Rings) hooks.Rings(c);
    Unit_->GetBounds(nullptr, nullptr, nullptr);
    if (IsFlagSet(BRUB_CREATE_SUBOBJECTS)) LoadAdSubObjects(Unit_, ModelName_, c.Tree);
    // The config is freed as soon as the build is done, so the caller must not use it after
    // handing it over.
    SetShipConfig(nullptr);
}

void BRUBuilderClass::CreateLODs(TShipBuildContext& c)
{
    auto* lod = Query<TBRULOD>(Unit_, IID_IBRULOD);
    if (!lod) return;
    std::unique_ptr<TLodList> list = c.Tree->GetLODList("base", 0);
    std::vector<TRenderObject*> ros;
    // The render object pointers are copied out first, because the list is moved into the LOD
    // object below and can't be read afterwards.
    if (list)
        for (const LodStruct& rec : *list) ros.push_back(rec.RO);
    lod->AddList(std::move(list));
    for (TRenderObject* ro : ros) {
        if (!ro) continue;
        SetEmissive(ro, c.EnvSet->EmissiveColor);
        Unit_->AddRO(ro);
        SetShipROStates(ro);
    }
    // The unit has one pass for all its levels, and the first level's material decides it.
    if (!ros.empty() && ros.front()) SetPassFromMaterial(Unit_, ros.front(), Unit_);
}

void BRUBuilderClass::CreateBase(TShipBuildContext& c)
{
    // Unlike CreateLODs, this leaves the emissive colour and the unit's pass untouched.
    TRenderObject* ro = c.Tree->CreateRO("base", 0, 0);
    if (!ro) return;
    SetShipROStates(ro);
    Unit_->AddRO(ro);
}

void BRUBuilderClass::CreateRays(TShipBuildContext& c)
{
    TEngineObject* rays = GameMeshTable->GetChild(c.Model, "rays");
    if (!rays) return;
    IGameRaysInit* init = nullptr;
    for (TEngineObject* group : GameMeshTable->GetChildren(rays)) {
        // The interface is asked for at the first group, so a unit that cannot hold rays is
        // reported only when the model really has a group.
        if (!init) {
            init = Query<IGameRaysInit>(Unit_, IID_IGameRaysInit);
            if (!init) {
                ReportError("ShipClass.CreateRays: QueryInterface(IID_IGameRaysInit,fGI)<>S_OK", "mhl");
                return;
            }
        }
        const std::string groupName = GameMeshTable->GetNodeName(group);
        // The group must exist before AddRay below, which reports an unknown group name.
        init->AddGroup(groupName);
        for (TEngineObject* item : GameMeshTable->GetChildren(group)) {
            const std::string ray = GameMeshTable->GetText(item);
            TBaseRenderUnit* slot = nullptr;
            IGameInterface* ops = Unit_->GetGameOps();
            // A missing slot ends the whole ray build, not just this ray; groups and rays added so
            // far stay.
            if (!ops || !ops->AttachSlot2(c.Tree, ray, slot)) return;
            std::string meshName;
            if (!RayMeshName(ray, meshName)) return;
            // Without a cannon hook the slots are still attached and the names still checked, but
            // no ray is added.
            if (!ShipBuildHooks().RayCannon) continue;
            if (TBaseRenderUnit* cannon = ShipBuildHooks().RayCannon(c, slot, ray, meshName)) {
                // Ray models are drawn without fog.
                for (TBaseRenderUnit* child : cannon->ChildsBRU)
                    if (auto* part = dynamic_cast<MultiroleBRUClass*>(child)) part->SetFogEnabled(false);
                init->AddRay(groupName, cannon);
            }
        }
    }
}

void BRUBuilderClass::SetDefect(TShipBuildContext& c)
{
    const std::string defect = MeshChildText(c.Model, "defect");
    if (defect.empty()) return;
    TBaseRenderUnit* templ = TBaseRenderUnit::FindFXTemplate(defect, nullptr);
    if (!templ) return;
    // The game operations are cast across to TEngineObject because the query needs that base; a
    // failed cast gives null, which Query accepts.
    if (auto* setup = Query<IDefectSetup>(dynamic_cast<TEngineObject*>(Unit_->GetGameOps()), IID_IDefectSetup))
        setup->SetDefectTemplate(templ);
}

// --- ShipClass ---------------------------------------------------------------------------------

bool ShipClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_ICMTreeInfo) {
        auto* ops = dynamic_cast<TEngineObject*>(GetGameOps());
        if (ops) return ops->QueryInterface(iid, out);
        *out = nullptr;
        return false;
    }
    if (iid == IID_IBRULOD) {
        // GetLOD makes the LOD object when there is none, so merely asking for this interface
        // creates it.
        TBRULOD* lod = GetLOD();
        return lod->QueryInterface(iid, out);
    }
    if (iid == IID_IShipLOD) {
        *out = static_cast<IShipLOD*>(this);
        return true;
    }
    if (iid == IID_IMovingUnit) {
        *out = static_cast<IMovingUnit*>(this);
        return true;
    }
    if (iid == IID_INozzles || iid == IID_INozzlesControl)
        return QueryNozzles(this, Nozzles_, iid == IID_INozzles, iid, out);
    if (iid == IID_IBRUCollisionInfo) {
        // The answer comes from the last collision record, so before the first hit the query fails
        // with a null pointer.
        IBRUCollisionInfo* info = CollRecord_ ? CollRecord_->CreateCollisionInfo(this) : nullptr;
        *out = info;
        return info != nullptr;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

void ShipClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_SOLID | BRU_SHIP);
    _Set2(BRU2_ENVAMBIENT | BRU2_TRANSFORMSPHERES);
    RenderOrder_ = 1.0f;
    LightingMode_ = 2;
    // Game operations already in place are kept.
    if (!GameOps_) GameOps_ = new GameOpsClass(this);
    CreateBSpheresContainer();
}

void ShipClass::RenderSelf()
{
    if (bShowLowpoly || !IsInView()) return;
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    SetupLights(LightingMode_);
    RenderExtra();
    TRenderObject* ro = nullptr;
    int32_t triangles = 0;
    // Detail is chosen by apparent size: a radius of 50 at distance 99 gives 50 / 100 * 100 = 50,
    // and at distance 499 it gives 10. The added 1 keeps the divisor above zero when the camera is
    // at the ship.
    const bool found = LOD_ && LOD_->SelectRO(Radius_ / (GetCameraDistance() + 1.0f) * 100.0f, ro, triangles);
    if (TEngine) TEngine->IncRenderCount();
    // Only the ship's own model depends on BRU_VISIBLE here; the lights, RenderExtra and the
    // render count have been dealt with by then.
    if (found && ro && _Is(BRU_VISIBLE)) ro->Render();
    ResetLights();
}

void ShipClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    TBaseRenderUnit::SmartTransform(parentWorld);
    // The bounds are refreshed after the base class has applied the new transform, not before.
    GetBounds(nullptr, nullptr, nullptr);
}

int32_t ShipClass::LoadModel(const std::string& name, const std::string& path, ShipConfigClass* config)
{
    auto* builder = new BRUBuilderClass();
    // Here path becomes the unit's name, while name selects the mesh table entry. The result is 1
    // whatever Build managed to do, so callers can't detect a failed build from it.
    builder->Init(this, BRUB_SHIP, path, name);
    builder->SetShipConfig(config);
    builder->Build();
    builder->Free();
    return 1;
}

bool ShipClass::DiscardBRU()
{
    // The nozzles are dropped before the base class discards the unit they belong to.
    ForgetNozzles(Nozzles_);
    return TBaseRenderUnit::DiscardBRU();
}

TBaseRenderUnit* ShipClass::CreateCopy(const TBRUClass&, TBaseRenderUnit*)
{
    ReportError("ShipClass.CreateCopy: NOT SUPPORTED", "mhl");
    return nullptr;
}

void ShipClass::Tick(float dt)
{
    IGameInterface* game = FindGameOps();
    TEngineObject* object = nullptr;
    void* p = nullptr;
    // A paused game moves nothing into anything.
    const bool paused = RenderPause && RenderPause->IsPaused();
    // When paused, object stays null, so the whole collision part below is skipped while the base
    // Tick still runs.
    if (!paused && game && game->HasCollisionDetector()) game->GetCollisionDetector(object);
    CollDataClass* hit = nullptr;
    if (object && object->QueryInterface(IID_IColliseDetect, &p) && p &&
        static_cast<IColliseDetect*>(p)->CheckCollision(hit) && hit) {
        // The ship takes over the record from the detector and frees the previous one. The
        // comparison matters when the detector hands back the same record, which must stay alive.
        if (CollRecord_ && CollRecord_ != hit) CollRecord_->Free();
        CollRecord_ = hit;
        // The ship is put at the hit point in both its local and world position before the event
        // fires.
        SetPosition(hit->Point);
        SetWorldPosition(hit->Point);
        TBaseRenderUnit* other = hit->GetHitUnit();
        IGameCollisionEvent* own = GetCollisionEvent();
        IGameCollisionEvent* theirs = other ? other->GetCollisionEvent() : nullptr;
        // Both sides need a collision event. Only this ship's event is fired here, carrying the
        // other side's event object as its data.
        if (own && theirs) {
            own->SetEventData(theirs->GetEventObj());
            own->Event();
        }
    }
    TBaseRenderUnit::Tick(dt);
}

void ShipClass::Free()
{
    if (CollRecord_) CollRecord_->Free();
    CollRecord_ = nullptr;
    // SetLOD with null frees the LOD object and clears the pointer, so no stale LOD is left when
    // the base class finishes.
    SetLOD(nullptr);
    TBaseRenderUnit::Free();
}

void ShipClass::AddBoundingSpheres(const TCMTreeRef& tree)
{
    TBaseRenderUnit::AddBoundingSpheres(tree);
    // When the tree brings no extra spheres, the ship's own bounding sphere is added as one, with
    // its local centre and the same radius, so later tests have something to work on.
    if (ExtraSpheres_) return;
    BoundingSphereStruct* own = nullptr;
    GetBoundingSphere(own);
    if (own) AddBoundingSphere(own->Centre, 0, own->Radius);
}

void ShipClass::SetLOD(TBRULOD* lod)
{
    // Setting the current object again must do nothing, or it would be freed and then kept.
    if (LOD_ == lod) return;
    if (LOD_) LOD_->Free();
    LOD_ = lod;
}

TBRULOD* ShipClass::GetLOD()
{
    if (!LOD_) LOD_ = new TBRULOD();
    return LOD_;
}

bool ShipClass::GetVelocity(TD3DXVector3& out)
{
    out = {};
    // Without a flight unit the ship stands still: a zero velocity, not
    // whatever the caller's variable held.
    auto* flight = CachedCast<IBRUFlightUnit>(BPU_);
    return flight && flight->GetVelocity(out);
}

// Gives a render object made outside the builder the same emissive colour and specular states that
// CreateLODs applies; a null object is ignored by both helpers.
void SetShipRenderObject(TRenderObject* ro, const TD3DXColor& emissive)
{
    SetEmissive(ro, emissive);
    SetShipROStates(ro);
}
