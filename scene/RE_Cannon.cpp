/*
 * Loads gun models into render units, fits their muzzle points to the slot they hang on, and draws
 * them. Lua tables turn a gun or model name into a directory; the tree found there supplies the
 * render object, spheres and helpers. Attaching comes after loading, because the muzzle scaling
 * looks up helpers that the load creates. Drawing and the ship lookup are shared by the equipment
 * units, while the cannon adds the two ways of loading.
 */
#include "scene/RE_Cannon.h"

#include <cmath>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "platform/gfx_consts.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_LuaAdapter.h"
#include "scene/RE_Ship.h"

std::string EquipmentMeshPath(const std::string& model)
{
    // Names go in quoted and the tables may be missing: a model of any bytes
    // names an entry and runs nothing.
    return LuaEvalStr("((mesh or {})[" + LuaQuote(model) + "] or {}).path");
}

std::string GunModelValue(const std::string& gun, const std::string& key)
{
    // An unknown gun indexes an empty table and yields nil, not a Lua error.
    return LuaEvalStr("((gunmodel or {})[" + LuaQuote(gun) + "] or {})[" + LuaQuote(key) + "]");
}

// --- TEquipmentUnit ---------------------------------------------------------------------------

void TEquipmentUnit::InitEquipment(TBaseRenderUnit* parent, uint64_t flags, uint64_t flags2)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(flags);
    _Set2(flags2);
    // Made once per unit, so a repeated init keeps the existing object.
    if (!GameOps_) GameOps_ = new GameOpsClass(this);
}

TRenderObject* TEquipmentUnit::AddModelRO(const TCMTreeRef& tree, const std::string& name, uint64_t roFlags)
{
    // A null tree gives nullptr without touching the unit, so callers need no check of their own.
    TRenderObject* ro = tree ? tree->CreateRO(name, 0, roFlags) : nullptr;
    if (!ro) return nullptr;
    if (IRenderStatesInterface* states = ro->GetRenderStates()) {
        states->AddSetState(gfx::D3DRS_SPECULARMATERIALSOURCE, SHIP_SPECULARSOURCE_BEFORE, "");
        states->AddRestoreState(gfx::D3DRS_SPECULARMATERIALSOURCE, SHIP_SPECULARSOURCE_AFTER, "");
    }
    AddRO(ro);
    return ro;
}

bool TEquipmentUnit::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IItemBodyLoader) {
        // The cast goes sideways: this base does not inherit the loader interface, so the answer
        // depends on the concrete class. A cannon succeeds; a unit without the interface gets null
        // and false.
        auto* loader = dynamic_cast<IItemBodyLoader*>(this);
        *out = loader;
        return loader != nullptr;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

bool TEquipmentUnit::GetBPU(TEngineObject*& out)
{
    out = nullptr;
    if (!GameOps_) {
        ReportError(std::string(ClassName()) + ".GetBPU: fGameOps=nil", "mhl");
        return false;
    }
    TBaseRenderUnit* ship = nullptr;
    // With no ship above, out stays null from the reset at the top.
    if (!GameOps_->GetParentShip(ship) || !ship) return false;
    return ship->GetBPU(out);
}

void TEquipmentUnit::ScaleMuzzles(TBaseRenderUnit* holder, TBaseRenderUnit* slot)
{
    if (!holder || !slot) return;
    const TD3DXMatrix& m = slot->GetLocalMatrix();
    // Each scale is the length of a matrix column, so a slot's rotation does not disturb a uniform
    // scale.
    const float sx = std::sqrt(m._11 * m._11 + m._21 * m._21 + m._31 * m._31);
    const float sy = std::sqrt(m._12 * m._12 + m._22 * m._22 + m._32 * m._32);
    const float sz = std::sqrt(m._13 * m._13 + m._23 * m._23 + m._33 * m._33);
    for (int i = 0; i <= 100; ++i) {
        const std::string n = i == 0 ? "" : std::to_string(i);
        for (const std::string& name : {"weapon" + n, "weapon_out" + n}) {
            TBaseRenderUnit* helper = nullptr;
            // The first gap ends the whole search: with "weapon" but no "weapon_out", a "weapon1"
            // is never reached.
            if (!holder->GetHelper(name, helper) || !helper) return;
            TD3DXMatrix local = helper->GetLocalMatrix();
            // Only the first visit stores the position; later ones read it back. With base x 3, a
            // slot of scale 2 gives 6, and a remount at scale 1 gives 3 again, not 6.
            auto base = MuzzleBase_.try_emplace(helper, TD3DXVector3{local._41, local._42, local._43}).first->second;
            local._41 = base.x * sx;
            local._42 = base.y * sy;
            local._43 = base.z * sz;
            helper->SetLocalMatrix(local);
        }
    }
}

void TEquipmentUnit::RenderSelf()
{
    // Leaving before the lights are set up keeps SetupLights and ResetLights paired.
    if (ViewTest_ && !IsInView()) return;
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    SetupLights(2);
    RenderExtra();
    if (const auto* list = GetROList())
        for (TRenderObject* ro : *list)
            if (ro && _Is(BRU_VISIBLE)) ro->Render();
    ResetLights();
}

// --- CannonClass ------------------------------------------------------------------------------

void CannonClass::InitBRU(TBaseRenderUnit* parent)
{
    InitEquipment(parent, BRU_SOLID | BRU_EQUIPMENT | BRU_SLOTMOUNTED, BRU2_ENVAMBIENT | BRU2_TRANSFORMSPHERES);
}

namespace {

// The tree of mesh[model].path/file; nullptr after the fatal report of a
// model the table lacks (an empty path would look at the file system's root).
TCMTreeRef CannonTree(const std::string& model, const std::string& file)
{
    const std::string dir = EquipmentMeshPath(model);
    if (dir.empty()) {
        ReportError("CannonClass.LoadFromFile: mesh not found: " + model, "mhl");
        return nullptr;
    }
    return CMTreeManager().GetCMTree(dir + "/" + file);
}

}  // namespace

int32_t CannonClass::LoadFromFile(const std::string& gun, const std::string& mesh)
{
    const std::string model = mesh.empty() ? GunModelValue(gun, "mesh") : mesh;
    const TCMTreeRef tree = CannonTree(model, mesh.empty() ? gun : mesh);
    // The render object comes first, so a failure returns before spheres or helpers are added.
    if (!tree || !AddModelRO(tree, "cannon", 64)) return 0;
    AddBoundingSpheres(tree);
    AddHelpersFromCM(tree);
    return 1;
}

int32_t CannonClass::LoadRayModel(const std::string& mesh, const std::string&)
{
    const TCMTreeRef tree = CannonTree(mesh, mesh);
    if (!tree) return 0;
    AddBoundingSpheres(tree);
    AddHelpersFromCM(tree);
    // The adapter is shared, so the mesh must be selected before its sub-objects are walked.
    LuaAdapter.SelectMesh(mesh);
    int32_t index = 0;
    std::string name;
    for (LuaAdapter.BeginSubObjects(index); LuaAdapter.NextSubObject(index, name);) {
        // A name the model lacks would hang an empty part on the cannon.
        GeomObjStruct* geom = nullptr;
        if (!tree->FindGeomObj(name, geom)) continue;
        MultiroleBRUClass* part = CreateMultiroleBRUFromCM(name, this, 0, 184, tree);
        if (!part) continue;
        AddChild(part);
        part->SetVisible(true);
    }
    return 1;
}

void CannonClass::OnAttach(TBaseRenderUnit* parent)
{
    // The cannon holds the muzzles and the new parent supplies the scale; a null parent changes
    // nothing.
    ScaleMuzzles(this, parent);
}

bool CannonClass::LoadItemModel(const std::string& gun)
{
    return LoadFromFile(gun, "") == 1;
}
