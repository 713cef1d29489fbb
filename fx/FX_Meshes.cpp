/*
 * Turns script table entries into model-drawing effects: CreateFromLua fills a template,
 * CreateCopy hands its settings to a spawned unit, and SetFromDescStruct places that unit from the
 * spawn's descriptor. The sphere writes its colour and radius again at each draw. The mesh effects
 * follow a position source from Tick while a lifetime counts down, and release themselves when
 * Message tells that the source is gone. The directed mesh adds a second source to aim at.
 */
#include "fx/FX_Meshes.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "platform/gfx_consts.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_Geometry.h"
#include "render/RE_Materials.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_DynamicPosition.h"

namespace {

// Without the null test a unit with no parent would count as lying under the root while TEngine is
// null, since null equals null.
bool UnderRoot(const TBaseRenderUnit* unit)
{
    return unit->_PParent && unit->_PParent == TEngine;
}

}  // namespace

// --- FXSphereClass ----------------------------------------------------------------------------

void FXSphereClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    _Set(BRU_BLENDED);
    Opacity_ = 0.5f;
    Color_ = 0x808080;
    SphereRadius_ = 100.0f;
}

FXBaseClass* FXSphereClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    auto value = [&entry](const char* key) { return LuaEvalStr(entry + "." + key); };
    // No model key: nothing to load; the first drawn frame reports the sphere.
    if (const std::string key = value("mesh"); !key.empty()) {
        const std::string m = MeshEntryExpr(key);
        const std::string file = MeshModelFile(LuaEvalStr(m + ".path"), LuaEvalStr(m + ".name"));
        if (TCMTreeRef tree = CMTreeManager().GetCMTree(file))
            if (TRenderObject* ro = tree->CreateRO("base", 0, 0)) {
                if (IRenderStatesInterface* states = ro->GetRenderStates()) {
                    // Translucent: blended over what is behind, not hiding it.
                    states->AddSetState(gfx::D3DRS_ALPHABLENDENABLE, 1, "");
                    states->AddSetState(gfx::D3DRS_ZWRITEENABLE, 0, "");
                    // Direct3D keeps a render state until it is changed, so depth writing is
                    // turned on again for what is drawn after the sphere.
                    states->AddRestoreState(gfx::D3DRS_ZWRITEENABLE, 1, "");
                }
                AddRO(ro);
            }
    }
    const std::string r = value("r"), color = value("color"), opacity = value("opacity");
    SphereRadius_ = static_cast<float>(ads2f(r, "FXSphereClass.CreateFromLua: r: " + r + " for " + id));
    // The "$" marks hexadecimal in Pascal number texts, so the table gives bare digits: 808080 is
    // read as 0x808080.
    Color_ = static_cast<uint32_t>(ads2i("$" + color, "FXSphereClass.CreateFromLua: color: " + color + " for " + id));
    Opacity_ = static_cast<float>(ads2f(opacity, "FXSphereClass.CreateFromLua: opacity: " + opacity + " for " + id));
    if (ROList) UpdateBaseParams();
    return this;
}

TBaseRenderUnit* FXSphereClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    if (auto* s = dynamic_cast<FXSphereClass*>(copy)) {
        s->Opacity_ = Opacity_;
        s->Color_ = Color_;
        s->SphereRadius_ = SphereRadius_;
    }
    return copy;
}

void FXSphereClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    if (!desc) {
        ReportError("FXSphereClass.SetFromDescStruct: pdesc=nil", "mhl");
        return;
    }
    SphereRadius_ = desc->SphereRadius;
    Color_ = desc->SphereColor;
    Opacity_ = desc->SphereOpacity;
    // Scaled now: the frame places units before drawing them, so a scale
    // first set while drawing would show the template's radius for a frame.
    ApplyScale();
}

// Local_ is overwritten whole, so a translation it may have held is gone and the sphere sits at
// its parent's origin. With SphereRadius_ 100 a model point 1 unit from the centre lands 100 units
// away.
void FXSphereClass::ApplyScale()
{
    TD3DXMatrix scale = IdentityMatrix;
    scale._11 = scale._22 = scale._33 = SphereRadius_;
    Local_ = scale;
}

void FXSphereClass::UpdateBaseParams()
{
    if (!ROList || ROList->size() != 1 || !(*ROList)[0]) {
        ReportError("FXSphereClass.UpdateBaseParams: ROList.Count<>1", "mhl");
        return;
    }
    // The model's first material that draws: a render object made from a
    // model keeps an empty one of its own first, and a colour put there
    // would never show.
    TRenderObject* ro = (*ROList)[0];
    ROMaterialClass* mat = ro->GetMaterial(0);
    for (size_t i = 0; i < ro->MaterialCount(); ++i)
        if (ROMaterialClass* drawn = ro->GetMaterial(i); drawn && drawn->GetPrimitiveCount() > 0) {
            mat = drawn;
            break;
        }
    if (!mat || !mat->GetMaterial()) {
        ReportError("FXSphereClass.UpdateBaseParams: not ro.GetMaterial(0,mat)", "mhl");
        return;
    }
    // Opacity dims the colour and is not passed on as alpha: 0x808080 at 0.5 becomes 0x404040, an
    // ambient of 64 / 255 or about 0.25 per channel, with the ambient's alpha fixed at 1.
    const uint32_t c = ScaleColorRGB(Color_, Opacity_) | 0xFF000000u;
    gfx::TMaterial* m = mat->GetMaterial()->GetD3DMaterialRef();
    m->Ambient = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f, 1.0f};
    ApplyScale();
}

// World_ goes to the device before UpdateBaseParams sets the scale in Local_, so a changed colour
// shows in this draw but a changed radius waits for the next transform.
void FXSphereClass::RenderSelf()
{
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    SetupLights(2);
    UpdateBaseParams();
    RenderExtra();
    if (ROList)
        for (TRenderObject* ro : *ROList)
            if (ro) ro->Render();
    ResetLights();
}

// --- FXMeshClass ------------------------------------------------------------------------------

void FXMeshClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The source, or the unit it tracks, is gone: so is the mesh.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && Source_.ForgetIf(sender)) ReleaseSelf();
    // A lost target ends the mesh just when it is this mesh's own source. The null test on sender
    // is needed because a mesh without a source may have no object either, and two nulls would
    // match.
    if (msg == EM_TARGET_LOST && sender && sender == Source_.Object()) {
        Source_.DropLater();
        ReleaseSelf();
    }
    FXBaseClass::Message(sender, msg, param);
}

void FXMeshClass::Free()
{
    // The shutdown request is caught ahead of the catch-all and thrown on, or it would be
    // swallowed. Other failures are reported and the base class still frees its part.
    try {
        Source_.Drop();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError(std::string(ClassName()) + ".Free AV", "mhl");
    }
    FXBaseClass::Free();
}

void FXMeshClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    Source_.Drop();
    MeshLife_ = MeshRemaining_ = 0;
}

FXBaseClass* FXMeshClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    MeshLife_ = MeshRemaining_ = static_cast<float>(
        ads2f(LuaEvalStr(entry + ".LifeTime"), "FXMeshClass.CreateFromLua: " + id + ": LifeTime"));
    const std::string meshName = LuaEvalStr(entry + ".meshname");
    if (meshName.empty()) {
        ReportError("fx[\"" + id + "\"].meshname = \"\"", "mhl");
        return this;
    }
    // The mesh table reports a model it does not know.
    TEngineObject* record = GameMeshTable ? GameMeshTable->GetMesh(meshName) : nullptr;
    if (!record) return this;
    const std::string file = MeshModelFile(MeshChildText(record, "path"), MeshChildText(record, "name"));
    if (TCMTreeRef tree = CMTreeManager().GetCMTree(file)) LoadAdSubObjects(this, meshName, tree);
    return this;
}

TBaseRenderUnit* FXMeshClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    if (auto* m = dynamic_cast<FXMeshClass*>(copy)) {
        m->MeshLife_ = MeshLife_;
        // Taken from the full lifetime and not from the template's remaining time, so a copy
        // starts with its whole life ahead.
        m->MeshRemaining_ = MeshLife_;
    }
    return copy;
}

// Without a target the old source is left as it was. This method just binds; both
// SetFromDescStruct methods follow and spawn the sounds themselves, in that order.
bool FXMeshClass::BindSource(const FXDescrStruct* desc)
{
    if (!desc || !desc->MeshTargetBRU) return false;
    Source_.Bind(this, desc->MeshTargetBRU, desc->MeshHelper);
    return true;
}

void FXMeshClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    if (!BindSource(desc)) return;
    Follow();
    FXDescrStruct d;
    d.SoundPosition = Source_.Object();
    SpawnSounds(TEngine, &d);
}

// Directly under the root the source's whole matrix becomes Local_, turning included, and no
// parent matrix is applied. Under another parent just the position is taken over. Without a source
// the mesh stays where it was last placed.
void FXMeshClass::Follow()
{
    IDynamicTargetPosition* s = Source_.Get();
    if (!s) return;
    if (UnderRoot(this)) {
        TD3DXMatrix m;
        s->GetMatrix(m);
        Local_ = m;
        SmartTransform(nullptr);
    } else if (_PParent) {
        TD3DXVector3 p{};
        s->GetPosition(p);
        SetPosition(p);
        SmartTransform(&_PParent->GetWorldMatrix());
    }
}

// dt is in milliseconds and the lifetime in seconds: a 20 ms tick takes off 0.02, so LifeTime 2
// lasts about 100 such ticks. A pause stops this clock but not Follow, so the mesh stays on a
// source that is moved meanwhile.
void FXMeshClass::Tick(float dt)
{
    if (!(RenderPause && RenderPause->IsPaused())) {
        MeshRemaining_ -= dt * 0.001f;
        if (MeshRemaining_ < 0) ReleaseSelf();
    }
    Follow();
}

void FXMeshClass::RenderSelf()
{
    if (CanRenderThisFrame()) RenderExtra();
}

// --- FXDirectedMeshClass ----------------------------------------------------------------------

void FXDirectedMeshClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // Losing the destination does not end the mesh: Follow then leaves Local_ alone, so it keeps
    // the last direction and still rides on its source.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) Dest_.ForgetIf(sender);
    FXMeshClass::Message(sender, msg, param);
}

void FXDirectedMeshClass::Free()
{
    Dest_.Drop();
    FXMeshClass::Free();
}

void FXDirectedMeshClass::InitBRU(TBaseRenderUnit* parent)
{
    FXMeshClass::InitBRU(parent);
    Dest_.Drop();
    Frozen_ = false;
}

void FXDirectedMeshClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    if (!desc) return;
    if (BindSource(desc)) {
        // Any destination given means the player's aim cursor.
        TBaseRenderUnit* cursor = nullptr;
        if (desc->MeshDestBRU && TEngine && TEngine->GetCursor(cursor) == 0 && cursor) Dest_.Bind(this, cursor, "");
        Follow();
        FXDescrStruct d;
        d.SoundPosition = Source_.Object();
        SpawnSounds(TEngine, &d);
    }
    // Outside the branch above, so the flag also freezes a mesh that got no source.
    if (desc->DirectedMesh == 1) Freeze();
}

void FXDirectedMeshClass::Follow()
{
    if (UnderRoot(this)) {
        IDynamicTargetPosition* s = Source_.Get();
        if (!s) return;
        TD3DXMatrix source;
        s->GetMatrix(source);
        if (!Frozen_)
            if (IDynamicTargetPosition* dest = Dest_.Get()) {
                TD3DXVector3 at{}, d{};
                dest->GetPosition(at);
                // The destination is brought into the source's space because source is applied as
                // the parent matrix below. With an unturned source at (100, 0, 0) and the cursor
                // at (100, 50, 0), d is (0, 50, 0) and the basis faces along y.
                VecInverseTransformCoord(at, source, d);
                // False only says another up vector was taken: the basis still points at d.
                TD3DXMatrix basis = IdentityMatrix;
                MatrixGetBasisForDirVect(d, {0, 0, 1}, basis);
                Local_ = basis;
            }
        SmartTransform(&source);
    } else if (_PParent) {
        SetPosition({0, 0, 0});
        SmartTransform(&_PParent->GetWorldMatrix());
    }
}

void FXDirectedMeshClass::Freeze()
{
    // Follow comes first so that the cursor is read one last time; with the flag already set the
    // aiming would be skipped. Under the root the kept direction is relative to the source and
    // still turns with it.
    Follow();
    Frozen_ = true;
}
