/*
 * Builds a ship's turning rings from mesh-table records and draws each at a level of detail picked
 * by its apparent size. ShipRingsStep walks the records and SetRingCM turns each into a unit:
 * levels, lamps and helpers come from the ring's own model, its base matrix from an object in the
 * ship's tree. The level list handed over during the build is what RenderSelf later selects from.
 */
#include "scene/RE_Cylinder.h"

#include <string>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_LOD.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_SceneLinks.h"
#include "scene/RE_PhysicOps.h"
#include "scene/RE_Ship.h"

bool TCylinder::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IRenderPause) {
        *out = RenderPause ? static_cast<IRenderPause*>(RenderPause) : nullptr;
        return RenderPause != nullptr;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

void TCylinder::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    SetName("Cylinder");
    _Set(BRU_SOLID | BRU_CYLINDER);
    _Set2(BRU2_ENVAMBIENT);
    // A repeated init frees the earlier level list before making a new one.
    if (LOD_) LOD_->Free();
    LOD_ = new TBRULOD();
}

void TCylinder::Free()
{
    if (LOD_) LOD_->Free();
    LOD_ = nullptr;
    TBaseRenderUnit::Free();
}

void TCylinder::RenderSelf()
{
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    SetupLights(2);
    RenderExtra();
    TRenderObject* ro = nullptr;
    int32_t triangles = 0;
    // The measure is radius over distance, times 100: radius 50 at distance 99 gives 50. The added
    // 1 keeps the division finite when the camera sits at the centre.
    if (LOD_ && LOD_->SelectRO(Radius_ / (GetCameraDistance() + 1.0f) * 100.0f, ro, triangles) && ro) ro->Render();
    ResetLights();
}

TCylinder* SetRingCM(const TShipBuildContext& c, TEngineObject* record)
{
    TEnvironmentSet* set = nullptr;
    TEnvironmentClass* env = nullptr;
    // Both environment lookups come before the cylinder is made, so a failure here leaves no
    // half-built unit behind.
    if (!RE_GetEnvironmentSet(set) || !set) {
        ReportError("ShipClass.SetRingCM: RE_GetEnvironmentSet(pEnvSet)", "mhl");
        return nullptr;
    }
    if (!RE_GetEnvironment(env)) {
        ReportError("ShipClass.SetRingCM: RE_GetEnvironment(envir)", "mhl");
        return nullptr;
    }
    TBaseRenderUnit* unit = c.Unit;
    if (!unit) return nullptr;
    const std::string ring = MeshChildText(record, "mesh");
    auto* cylinder = static_cast<TCylinder*>(TCylinder::Class().Init(unit));
    const std::string entry = MeshEntryExpr(ring);
    const TCMTreeRef tree =
        CMTreeManager().GetCMTree(MeshModelFile(LuaEvalStr(entry + ".path"), LuaEvalStr(entry + ".name")));
    cylinder->AddLampsFromMesh(tree, ring);
    cylinder->AddLampsFromCM(tree);
    std::unique_ptr<TLodList> list = tree ? tree->GetLODList("base", 0) : nullptr;
    // The render objects are noted first, because moving the list into the level of detail leaves
    // this pointer null.
    std::vector<TRenderObject*> ros;
    if (list)
        for (const LodStruct& rec : *list) ros.push_back(rec.RO);
    cylinder->GetLOD()->AddList(std::move(list));
    for (TRenderObject* ro : ros) {
        if (!ro) continue;
        SetShipRenderObject(ro, set->EmissiveColor);
        cylinder->AddRO(ro);
    }
    if (!ros.empty() && ros.front()) {
        cylinder->SetLocalMatrix(ros.front()->LocalMatrix);
        cylinder->AddRO(ros.front());
    }
    cylinder->SetName(ring);
    cylinder->GetBounds(nullptr, nullptr, nullptr);
    cylinder->_Set(0x20ull << 32);
    cylinder->AddHelpersFromCM(tree);

    // The record's type picks the axis; any other type leaves the ring still.
    const std::string type = MeshChildText(record, "type");
    const uint16_t axis = type == "x" || type == "X"   ? ROT_X
                          : type == "y" || type == "Y" ? ROT_Y
                          : type == "z" || type == "Z" ? ROT_Z
                                                       : 0;
    if (axis) {
        const float speed = MeshChildFloat(record, "frequency");
        // With any other kind of rotator the ring is still built but gets no axis or speed. For
        // type "y" and frequency 2, only SetYSpeed(2) is called.
        if (auto* rotator = dynamic_cast<RotatorClass*>(cylinder->GetRotator())) {
            rotator->SetAxisFlags(axis);
            if (axis == ROT_X) rotator->SetXSpeed(speed);
            if (axis == ROT_Y) rotator->SetYSpeed(speed);
            if (axis == ROT_Z) rotator->SetZSpeed(speed);
        }
    }
    if (c.Tree) cylinder->SetBaseMatrix(c.Tree->GetObjectMatrix(MeshChildText(record, "onship_object")));
    unit->AddChild(cylinder);
    return cylinder;
}

// A missing mesh table or "cylinders" entry means no rings. The first record that fails ends the
// walk, and rings already built stay on the ship.
void ShipRingsStep(const TShipBuildContext& c)
{
    TEngineObject* rings = GameMeshTable ? GameMeshTable->GetChild(c.Model, "cylinders") : nullptr;
    if (!rings) return;
    for (TEngineObject* record : GameMeshTable->GetChildren(rings))
        if (!SetRingCM(c, record)) return;
}
