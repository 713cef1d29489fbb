#include "render/RE_UnitLoad.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "render/RE_FXServices.h"
#include "render/RE_MeshTable.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"

MultiroleBRUClass* CreateMultiroleBRUFromCM(const std::string& name, TBaseRenderUnit* parent, uint8_t modeA,
                                            uint64_t modeB, const TCMTreeRef& tree)
{
    if (!tree) {
        ReportError("CreateMultiroleBRUFromCM: no CM tree for " + name, "mhl");
        return nullptr;
    }
    TRenderObject* ro = tree->CreateRO(name, modeA, modeB);
    auto* unit = static_cast<MultiroleBRUClass*>(MultiroleBRUClass::Class().Init(parent));
    unit->SetName(name);
    unit->SetMeshRole();
    if (ro) {
        SetPassFromMaterial(unit, ro, unit);
        unit->AddRO(ro);
        unit->SetLocalMatrix(ro->LocalMatrix);
    }
    unit->AttachKeyAnimation(tree, name);
    return unit;
}

void LoadAdSubObjects(TBaseRenderUnit* parent, const std::string& meshName, const TCMTreeRef& tree)
{
    if (!parent) return;
    const std::string list = MeshSubObjectsExpr(meshName);
    const std::string lengthExpr = "length(" + list + ")";
    const int32_t n =
        ads2i(LuaEvalStr(lengthExpr), "TMorphedAnimatedObjClass.Load: script_GetVar(\"" + lengthExpr + "\")");
    for (int32_t i = 1; i <= n; ++i) {
        const std::string objectName = LuaEvalStr(list + "[" + IntToStr32(i) + "]");
        if (objectName.empty()) break;
        GeomObjStruct* geom = nullptr;
        if (!tree || !tree->FindGeomObj(objectName, geom)) continue;
        if (MultiroleBRUClass* unit = CreateMultiroleBRUFromCM(objectName, parent, 2, 0, tree)) {
            parent->AddChild(unit);
            unit->SetVisible(true);
        }
    }
}

const TBRUClass* RE_LampClass = nullptr;

TBaseRenderUnit* TBaseRenderUnit::AddLamp(const std::string& name, const TD3DXVector3& position, float size)
{
    if (!RE_LampClass) return nullptr;
    TBaseRenderUnit* lamp = RE_LampClass->Init(this);
    lamp->SetName(name);
    lamp->SetPosition(position);
    void* p = nullptr;
    if (lamp->QueryInterface(IID_ISize, &p) && p) static_cast<ISize*>(p)->SetSize(size);
    AddChild(lamp);
    if (GameMeshTable && GameMeshTable->GetSetting("poorfx") == "1") lamp->ReleaseSelf();
    return lamp;
}
