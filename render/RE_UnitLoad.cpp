/*
 * Builds the parts of a model under its parent render unit: mesh parts from CM objects, and lamps
 * from CM lights or from the flares of a mesh table entry. LoadAdSubObjects asks the scripts for
 * object names and passes those found in the tree to CreateMultiroleBRUFromCM. Both lamp loaders
 * go through AddLamp, which needs RE_LampClass set beforehand, and then set the lamp up through
 * ILampSetup. Flare textures come from the texture manager and are remembered in the mesh table by
 * handle id.
 */
#include "render/RE_UnitLoad.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "render/RE_FXServices.h"
#include "render/RE_MeshTable.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TextureMan.h"

// A missing tree is reported and gives nil. A tree that makes no render object for name still
// gives a unit, named and in the mesh role but with nothing added to draw.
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
    // Lua lists count from 1, so the loop runs from 1 to n inclusive.
    for (int32_t i = 1; i <= n; ++i) {
        const std::string objectName = LuaEvalStr(list + "[" + IntToStr32(i) + "]");
        if (objectName.empty()) break;
        GeomObjStruct* geom = nullptr;
        // An unknown name skips only itself. Without a tree nothing is made, though the script
        // list is still read.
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
    // A lamp that does not answer to ISize keeps the size it was made with.
    if (lamp->QueryInterface(IID_ISize, &p) && p) static_cast<ISize*>(p)->SetSize(size);
    AddChild(lamp);
    if (FXPoorEffects()) lamp->ReleaseSelf();
    return lamp;
}

namespace {

ILampSetup* LampSetup(TBaseRenderUnit* lamp)
{
    // A nil lamp casts to nil too, so one test in the callers covers both a failed AddLamp and a
    // lamp without ILampSetup.
    return dynamic_cast<ILampSetup*>(lamp);
}

// The live texture a flare's "texture_interface" names: the decimal handle
// id of a texture node, never a pointer (the text sits in a table scripts can
// write, and a pointer outlives its texture). Anything else names none.
ITexture* TextureOfHandleText(const std::string& text)
{
    // Ten digits are enough for the largest 32-bit id, 4294967295, and cannot overflow the 64-bit
    // sum. 4294967296 also has ten digits; the range test after the loop turns it away.
    if (text.empty() || text.size() > 10) return nullptr;
    uint64_t id = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return nullptr;
        id = id * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (id == 0 || id > 0xFFFFFFFFu) return nullptr;
    auto* node = FindObjectByHandleAs<TextureNodeClass>(static_cast<uint32_t>(id));
    // A node the manager has let go of counts as no texture, so the caller asks for the file
    // again.
    return node && node->Manager ? node : nullptr;
}

}  // namespace

void TBaseRenderUnit::AddLampsFromCM(const TCMTreeRef& tree)
{
    if (!tree) return;
    for (const auto& light : tree->Lights) {
        TBaseRenderUnit* lamp = AddLamp(light->Name, light->Position, 10);
        ILampSetup* setup = LampSetup(lamp);
        if (!setup) continue;
        setup->SetCurSize(0.01f);
        lamp->SetVisible(true);
        setup->SetModeStatic();
        setup->SetColor(ColorToD3DColor(light->Color));
        setup->SetDynamicRange(1.0f);
        lamp->AttachKeyAnimation(tree, light->Name);
    }
}

void TBaseRenderUnit::AddLampsFromMesh(const TCMTreeRef& tree, const std::string& meshName)
{
    if (!GameMeshTable) return;
    TEngineObject* entry = GameMeshTable->GetMesh(meshName);
    if (!entry) return;
    TEngineObject* flares = GameMeshTable->GetChild(entry, "flares");
    if (!flares) return;
    for (TEngineObject* flare : GameMeshTable->GetChildren(flares)) {
        const std::string name = MeshChildText(flare, "max_point_name");
        TBaseRenderUnit* lamp = AddLamp(name, {}, 10);
        ILampSetup* setup = LampSetup(lamp);
        if (!setup) continue;
        setup->SetPhase(MeshChildFloat(flare, "phase"));
        setup->SetFrequency(MeshChildFloat(flare, "frequency"));
        setup->SetDynamicRange(MeshChildFloat(flare, "dynamic"));
        setup->SetCurSize(MeshChildFloat(flare, "size"));
        // The tree supplies colour and position under the flare's point name; without a tree the
        // lamp keeps the position given to AddLamp.
        if (tree) {
            setup->SetColor(ColorToD3DColor(tree->GetLightColor(name)));
            lamp->SetPosition(tree->GetLightPosition(name));
        }
        // The text must match exactly, in upper case; any other is reported and sets no mode.
        const std::string mode = MeshChildText(flare, "animation");
        if (mode == "SINUS")
            setup->SetModeSinus();
        else if (mode == "BLINK")
            setup->SetModeBlink();
        else if (mode == "STATIC")
            setup->SetModeStatic();
        else
            ReportError("Unknown lamp mode: " + mode, "mhl");
        const std::string file = MeshChildText(flare, "texture");
        if (file.empty()) continue;
        // On first use the text names no live node, so the file is loaded and the node's handle id
        // written back, say "57". Later lamps of this flare find node 57 directly while it lives;
        // a stale id leads to a new load.
        ITexture* texture = TextureOfHandleText(MeshChildText(flare, "texture_interface"));
        if (!texture) {
            TextureManagerClass* manager = TextureManager();
            texture = manager ? manager->GetTexture(file, 0, true) : nullptr;
            // ITexture is not a TEngineObject, so the handle is reached by a cast across the
            // node's two bases. A flare without a "texture_interface" child stores nothing and
            // asks the manager each time.
            auto* node = dynamic_cast<TEngineObject*>(texture);
            TEngineObject* slot = GameMeshTable->GetChild(flare, "texture_interface");
            if (node && slot) GameMeshTable->SetText(slot, std::to_string(node->Handle()));
        }
        setup->SetTextureIntf(texture);
    }
}
