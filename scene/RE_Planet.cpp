#include "scene/RE_Planet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_Buffers.h"
#include "render/RE_Components.h"
#include "render/RE_D3D.h"
#include "render/RE_Fog.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_Shader.h"
#include "scene/RE_Environment.h"
#include "scene/WE_Location.h"

namespace {

constexpr float TwoPi = 2.0f * std::numbers::pi_v<float>;
// Vertex formats whose position is a plain XYZ followed by a normal.
constexpr uint32_t FvfPositionMask = 0xE;
constexpr uint32_t FvfXYZ = 0x2;
constexpr uint32_t FvfNormal = 0x10;

bool HasNormalAfterPosition(uint32_t fvf)
{
    return (fvf & FvfPositionMask) == FvfXYZ && (fvf & FvfNormal) != 0;
}

// A script value of the planet's settings as a float; empty is 0.
float ScriptFloat(const std::string& expr, const std::string& context)
{
    const std::string text = LuaEvalStr(expr);
    return text.empty() ? 0.0f : static_cast<float>(ads2f(text, context));
}

float AxisLength(const TD3DXMatrix& m)
{
    return std::sqrt(m._11 * m._11 + m._12 * m._12 + m._13 * m._13);
}

// The model's first real material: a render object may keep an empty one of
// its own before the model's.
ROMaterialClass* FirstMaterial(TRenderObject* ro)
{
    for (size_t i = 0; i < ro->MaterialCount(); ++i)
        if (ROMaterialClass* m = ro->GetMaterial(i); m && m->GetPrimitiveCount() > 0) return m;
    return ro->MaterialCount() ? ro->GetMaterial(0) : nullptr;
}

// The desktop's pause through the global pause object: a unit answers no
// pause interface of its own, so asking the planet would never see a pause.
bool Paused()
{
    return RenderPause && RenderPause->IsPaused();
}

// A game object's field through the world links; false when the object is
// missing (the object tree has reported it).
bool GameObjectField(const std::string& object, const std::string& field, std::string& text)
{
    text.clear();
    const auto& link = WorldLinks().GameObjectText;
    return link && link(object, field, text);
}

}  // namespace

std::string SpaceModelExpr(const std::string& key)
{
    return "spacemodel[" + LuaQuote(key) + "]";
}

// --- AtmosphereClass ---------------------------------------------------------------------------

AtmosphereClass::~AtmosphereClass()
{
    // The chunk belongs to its buffer manager: it is handed back, not freed.
    if (HaloBuffer) HaloBuffer->FreeChunk();
    if (LOD) LOD->Free();
}

void AtmosphereClass::Create(PlanetClass* owner, const std::string& prefix, const TD3DXColor& emissive,
                             int32_t kind, const std::string& geomobject, const TCMTreeRef& tree)
{
    Owner = owner;
    Kind = kind;
    if (!LOD) LOD = new TBRULOD();
    // A halo's vertices are read back each frame: they must stay readable.
    if (tree) LOD->AddList(tree->GetLODList(geomobject, kind == KindHalo ? 0x300 : 0x80));
    const bool ring = rtl::UpperCase(geomobject).find("RING_") != std::string::npos;
    TD3DXVector3 centre;
    owner->GetPosition(centre);
    for (const auto& rec : LOD->Records()) {
        TRenderObject* ro = rec.RO;
        if (!ro) continue;
        IRenderStatesInterface* rs = ro->GetRenderStates();
        if (rs) rs->RemoveUntaggedStates();
        if (ROMaterialClass* m = FirstMaterial(ro)) m->GetD3DMaterialRef()->Emissive = {emissive.r, emissive.g,
                                                                                         emissive.b, emissive.a};
        if (kind == KindBody) {
            if (rs) {
                rs->AddSetState(gfx::D3DRS_SPECULARMATERIALSOURCE, gfx::D3DMCS_MATERIAL, "");
                rs->AddSetState(gfx::D3DRS_ZENABLE, 1, "");
                rs->AddSetState(gfx::D3DRS_LIGHTING, RS_TRUE, "");
                rs->AddSetState(gfx::D3DRS_ZWRITEENABLE, RS_TRUE, "");
                rs->AddSetState(gfx::D3DRS_CLIPPING, RS_TRUE, "");
                rs->AddRestoreState(gfx::D3DRS_SPECULARMATERIALSOURCE, gfx::D3DMCS_COLOR2, "");
            }
            owner->AddRO(ro);
            continue;
        }
        if (rs) {
            if (kind == KindHalo) {
                rs->AddSetState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE, "");
                rs->AddRestoreState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW, "");
            }
            rs->AddSetState(gfx::D3DRS_ZENABLE, 1, "");
            rs->AddSetState(gfx::D3DRS_LIGHTING, ring ? 0 : RS_TRUE, "");
            rs->AddSetState(gfx::D3DRS_ZWRITEENABLE, 0, "");
            rs->AddSetState(gfx::D3DRS_CLIPPING, RS_TRUE, "");
        }
        owner->AddRO(ro);
        // Layers are lit as spheres around the owner.
        IVertexBuffer* vb = ro->GetVertexBuffer();
        if (!vb || !HasNormalAfterPosition(vb->GetFVF())) continue;
        void* data = nullptr;
        const uint32_t count = vb->GetCount();
        if (count == 0 || vb->Lock(data, 0, count, 0) < 0 || !data) continue;
        const uint32_t stride = vb->GetStride();
        for (uint32_t i = 0; i < count; ++i) {
            auto* v = static_cast<uint8_t*>(data) + size_t(i) * stride;
            TD3DXVector3 p, n;
            std::memcpy(&p, v, sizeof p);
            Vec3Subtract(p, centre, n);
            D3DXVec3Normalize(n, n);
            std::memcpy(v + sizeof p, &n, sizeof n);
        }
        vb->Unlock();
    }
    Rotation = IdentityMatrix;
    AxisMatrix = IdentityMatrix;
    HaloBuffer = nullptr;
    Phase = ScriptFloat(prefix + ".phase", "atm.SetPhase" + owner->GetName());
    RPS = ScriptFloat(prefix + ".rps", "atm.SetRPS" + owner->GetName());
    if (kind == KindHalo) owner->_Set(BRU_PLANETHALO);
}

void AtmosphereClass::Tick(float dt)
{
    Phase += RPS * dt * TwoPi * 0.001f;
    // Any step, however large or negative, lands within one turn.
    Phase = std::fmod(Phase, TwoPi);
    if (Phase < 0) Phase += TwoPi;
    if (!(Phase < TwoPi) || !std::isfinite(Phase)) Phase = 0;
    TD3DXVector3 axis;
    D3DXVec3TransformCoord(axis, TD3DXVector3{1, 0, 0}, AxisMatrix);
    D3DXMatrixRotationAxis(Rotation, axis, Phase);
}

bool AtmosphereClass::SelectRO(TRenderObject*& ro, const TD3DXVector3& eye, float, const TD3DXVector3& centre,
                               float size)
{
    ro = nullptr;
    if (!LOD) return false;
    int32_t triangles = 0;
    if (Kind != KindHalo) return LOD->SelectRO(size, ro, triangles) && ro;
    if (!LOD->SelectRO(100.0f, ro, triangles) || !ro) return false;
    // The owner's world scale against a planet-space distance: both in
    // planet space, or the edge angle would be that of a body 1000 times larger.
    TD3DXVector3 d;
    Vec3Subtract(centre, eye, d);
    const float distance = Vec3Length(d);
    const float s = AxisLength(Owner->GetWorldMatrix()) / Owner->GetScale();
    const float ratio = distance > 0 ? std::clamp(s / distance, -1.0f, 1.0f) : 1.0f;
    BendHalo(ro, std::asin(ratio));
    return true;
}

void AtmosphereClass::BendHalo(TRenderObject* ro, float angle)
{
    if (!HaloObject_) {
        SourceBuffer = ro->GetVertexBuffer();
        auto* source = dynamic_cast<TEngineObject*>(SourceBuffer);
        void* p = nullptr;
        if (!source || !source->QueryInterface(IID_IClonable, &p) || !p) return;
        HaloObject_ = static_cast<IClonable*>(p)->Clone(nullptr);
        void* vb = nullptr;
        if (!HaloObject_ || !HaloObject_->QueryInterface(IID_IVertexBuffer, &vb) || !vb) {
            HaloObject_ = nullptr;
            return;
        }
        HaloBuffer = static_cast<IVertexBuffer*>(vb);
        // The source never changes: its positions are read once, with the copy.
        void* data = nullptr;
        const uint32_t count = SourceBuffer->GetCount();
        if (count && SourceBuffer->Lock(data, 0, count, gfx::D3DLOCK_READONLY) >= 0 && data) {
            SourcePositions_.resize(count);
            HaloAxes_.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                TD3DXVector3& pos = SourcePositions_[i];
                std::memcpy(&pos, static_cast<uint8_t*>(data) + size_t(i) * SourceBuffer->GetStride(), sizeof pos);
                // The vertex's turning axis p x (0, 0, -1) = (-p.y, p.x, 0),
                // unit length (zero at a pole), and 1 / |p| for its normal.
                TD3DXVector3 n{-pos.y, pos.x, 0};
                D3DXVec3Normalize(n, n);
                const float length = Vec3Length(pos);
                HaloAxes_[i] = {n.x, n.y, length > 0 ? 1.0f / length : 0.0f};
            }
            SourceBuffer->Unlock();
        }
    }
    if (!HaloBuffer) return;
    const uint32_t count = std::min<uint32_t>(HaloBuffer->GetCount(), uint32_t(SourcePositions_.size()));
    void* data = nullptr;
    if (count == 0 || HaloBuffer->Lock(data, 0, count, gfx::D3DLOCK_DISCARD) < 0 || !data) return;
    const uint32_t stride = HaloBuffer->GetStride();
    const bool normals = HasNormalAfterPosition(HaloBuffer->GetFVF());
    // Each vertex turns by angle about its axis: the rotation written out,
    // with the sine and cosine taken once a frame and the axes once, instead
    // of a matrix built per vertex. A pole vertex has a zero axis and is
    // scaled by the cosine, as the matrix would do.
    const float c = std::cos(angle), sn = std::sin(angle), t = 1 - c;
    for (uint32_t i = 0; i < count; ++i) {
        const TD3DXVector3& p = SourcePositions_[i];
        const float nx = HaloAxes_[i].x, ny = HaloAxes_[i].y;
        const float txy = t * nx * ny;
        TD3DXVector3 q;
        q.x = p.x * (t * nx * nx + c) + p.y * txy + p.z * sn * ny;
        q.y = p.x * txy + p.y * (t * ny * ny + c) - p.z * sn * nx;
        q.z = -p.x * sn * ny + p.y * sn * nx + p.z * c;
        auto* v = static_cast<uint8_t*>(data) + size_t(i) * stride;
        std::memcpy(v, &q, sizeof q);
        if (normals) {
            // A turn keeps the length: the normal is q / |p|, except at a
            // pole, whose scaled vertex is normalised by its own length.
            TD3DXVector3 n;
            if (nx == 0 && ny == 0)
                D3DXVec3Normalize(n, q);
            else
                n = {q.x * HaloAxes_[i].z, q.y * HaloAxes_[i].z, q.z * HaloAxes_[i].z};
            std::memcpy(v + sizeof q, &n, sizeof n);
        }
    }
    HaloBuffer->Unlock();
    ro->SetVertexBuffer(HaloBuffer);
}

void AtmosphereClass::RestoreSource(TRenderObject* ro)
{
    if (Kind == KindHalo && ro && SourceBuffer) ro->SetVertexBuffer(SourceBuffer);
}

// --- PlanetClass -----------------------------------------------------------------------------

void PlanetClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_PLANETUNIT);
    _Set2(BRU2_ENVAMBIENT | BRU2_TRANSFORMSPHERES);
    ModelTree.reset();
    Scale = 1000.0f;
    OwnSphere_.reset();
    BoundingSphereStruct* sphere = nullptr;
    GetBoundingSphere(sphere);
    Atmosphere.reset();
}

void PlanetClass::Free()
{
    Atmosphere.reset();
    ModelTree.reset();
    TBaseRenderUnit::Free();
}

void PlanetClass::Tick(float dt)
{
    if (Atmosphere && !Paused()) Atmosphere->Tick(dt);
}

void PlanetClass::GetBoundingSphere(BoundingSphereStruct*& sphere)
{
    if (!OwnSphere_) {
        auto own = std::make_unique<BoundingSphereStruct>();
        own->Name = Name_;
        own->Name2 = Name_;
        own->Radius = Base_._11;
        own->Centre = {Base_._41, Base_._42, Base_._43};
        OwnSphere_ = std::move(own);
    }
    sphere = OwnSphere_.get();
}

void PlanetClass::GetBounds(TD3DXVector3* localCentre, TD3DXVector3* worldCentre, float* radius)
{
    TBaseRenderUnit::GetBounds(nullptr, nullptr, nullptr);
    if (ROList && !ROList->empty() && ROList->back()) {
        SetBox(ROList->back()->BoxMin, ROList->back()->BoxMax);
        TD3DXMatrix m = Local_;
        if (_PParent) D3DXMatrixMultiply(m, Local_, _PParent->GetLocalMatrix());
        Radius_ = (BoxMax_.x - BoxMin_.x) * AxisLength(m) * 0.25f * std::sqrt(3.0f);
        BoundingSphereStruct* sphere = nullptr;
        GetBoundingSphere(sphere);
        sphere->Radius = Radius_ * 1.5f;
        sphere->Centre = {World_._41, World_._42, World_._43};
    }
    if (localCentre) *localCentre = LocalCentre_;
    if (worldCentre) *worldCentre = BoundingCentre_;
    if (radius) *radius = Radius_;
}

void PlanetClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    if (parentWorld)
        D3DXMatrixMultiply(World_, Local_, *parentWorld);
    else
        World_ = Local_;
    if (Rotator_) Rotator_->ApplyRotation(World_);
    if (_Is(BRU_PLANETHALO) || _Is(BRU_EXTRAORIENT)) CalcOrientation();
    const TD3DXMatrix* forChilds = _Is2(BRU2_IDENTITYFORCHILDS) ? &IdentityMatrix : &World_;
    const size_t n = ChildsBRU.size();
    for (size_t i = 0; i < n && i < ChildsBRU.size(); ++i) {
        TBaseRenderUnit* child = ChildsBRU[i];
        if (!child) continue;
        try {
            child->SmartTransform(forChilds);
        } catch (const std::exception&) {
            ReportError("TBaseRenderUnit.SmartTransform: " + child->GetName() + ", " + child->ClassName(), "mhl");
        }
    }
    GetBounds(nullptr, nullptr, nullptr);
}

TD3DXMatrix PlanetClass::ScaledWorld()
{
    if (_Is(BRU_EXTRAORIENT) || _Is(BRU_PLANETHALO)) World_ = Orientation_;
    TD3DXMatrix s = World_;
    const float k = 1.0f / Scale;
    for (float* row : {&s._11, &s._21, &s._31, &s._41})
        for (int i = 0; i < 4; ++i) row[i] *= k;
    s._44 = 1;
    return s;
}

bool PlanetClass::IsInView()
{
    if (!OwnSphere_) return true;
    const float r = 2.0f * OwnSphere_->Radius / Scale;
    IViewportCamera* camera = GetCamera();
    if (!camera) return true;
    TD3DXVector3 eye, direction, up, at;
    camera->GetPosition(eye);
    camera->GetDirection(direction);
    camera->GetUpVector(up);
    Vec3Scale(eye, eye, 1.0f / Scale);
    Vec3Add(eye, direction, at);
    TD3DXMatrix view, projection;
    D3DXMatrixLookAtLH(view, eye, at, up);
    camera->GetProjectionMatrix(projection);
    const TD3DXMatrix s = ScaledWorld();
    TD3DXVector4 clip{s._41, s._42, s._43, 1}, viewed;
    D3DXVec4Transform(viewed, clip, view);
    D3DXVec4Transform(clip, viewed, projection);
    ScreenSize_ = clip.w < 0 ? -1.0f : 1.0f;
    const TD3DXVector3 centre{s._41, s._42, s._43};
    TD3DXVector3 d3;
    Vec3Subtract(centre, eye, d3);
    const float d = Vec3Length(d3);
    // The eye at the centre of a point-sized planet is inside it too (0 / 0).
    if (d < r || d == 0) {
        ScreenSize_ = 9999.0f;
        return true;
    }
    // On or behind the eye plane there is no screen position to test.
    if (!(clip.w > 0)) {
        ScreenSize_ = -1.0f;
        return false;
    }
    ScreenPos_ = {(clip.x / clip.w + 1) * 0.5f * 1024.0f, (1 - clip.y / clip.w) * 0.5f * 768.0f, 0};
    // (n r / d) / (n / P11) with the near plane n cancelled: a projection
    // without depth range (P33 = 0) would make n a NaN. A mirrored view has
    // a negative P11, which would shrink the screen instead of widening it.
    const float px = r / d * std::fabs(projection._11) * 1024.0f;
    const float py = r / d * std::fabs(projection._22) * 768.0f;
    ScreenSize_ = px;
    if (-px <= ScreenPos_.x && ScreenPos_.x < 1024.0f + px && -py <= ScreenPos_.y && ScreenPos_.y < 768.0f + py)
        return true;
    ScreenSize_ = -1.0f;
    return false;
}

void PlanetClass::RenderSelf()
{
    TD3DXMatrix keptView = IdentityMatrix;
    if (d3dd) d3dd->GetTransform(gfx::D3DTS_VIEW, &keptView._11);
    RenderExtra();
    // Nothing else walks the environment's subtree each frame: the body
    // places itself and its layers (a halo faces the camera anew).
    if (_PParent && !dynamic_cast<PlanetClass*>(_PParent)) SmartTransform(&_PParent->GetWorldMatrix());
    TD3DXMatrix s = ScaledWorld();
    if (!IsInView()) return;
    IViewportCamera* camera = GetCamera();
    TD3DXVector3 eye, direction;
    TD3DXMatrix projection = IdentityMatrix;
    if (camera) {
        camera->GetPosition(eye);
        camera->GetDirection(direction);
        Vec3Scale(eye, eye, 1.0f / Scale);
        camera->SetTransforms(false, &eye, &direction, 2.0f, 40000.0f);
        camera->GetProjectionMatrix(projection);
    }
    SetupLights(2);
    if (Atmosphere) {
        const TD3DXVector3 centre{s._41, s._42, s._43};
        const float radius = Radius_ / Scale;
        const float size = CalcProjectedSize(centre, eye, radius, projection._11) * 100.0f;
        TD3DXMatrix world;
        D3DXMatrixMultiply(world, Atmosphere->Rotation, s);
        if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &world._11);
        TRenderObject* ro = nullptr;
        if (Atmosphere->SelectRO(ro, eye, radius, centre, size) && ro) {
            ro->Render();
            Atmosphere->RestoreSource(ro);
        }
    }
    ResetLights();
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_VIEW, &keptView._11);
}

void PlanetClass::SetupLights(uint64_t mask)
{
    if (_Is2(BRU2_PARENTLIGHTS) && _PParent) _PParent->SetupLights(mask);
    if (!RootViewports) return;
    TLightManager& lights = RootViewports->GetLightManager();
    const float k = 1.0f / Scale;
    TEnvironmentSet* set = nullptr;
    if ((mask & 2) && RE_GetEnvironmentSet(set)) {
        for (TBaseRenderUnit* unit : set->Suns) {
            auto* sun = dynamic_cast<TSunsClass*>(unit);
            if (!sun) continue;
            TD3DXVector3 p;
            sun->GetPosition(p);
            Vec3Scale(p, p, k);
            // Constant, not 1 / d: a body 2000 planet units from its sun
            // would get a two-thousandth of the light and stay black.
            lights.AddPointLight(BRU_LIGHT_TAG, p, sun->Color, 1.0f, 0.0f);
        }
    }
    if (mask & 4) {
        for (TBaseRenderUnit* child : ChildsBRU) {
            if (!child || !child->_Is(BRU_LAMP)) continue;
            auto* lamp = dynamic_cast<ILampLight*>(child);
            if (!lamp) continue;
            const float range = lamp->GetDynamicValue();
            if (range == 0) continue;
            TD3DXColor c = D3DColorToColor(lamp->GetLampColor());
            const float intensity = lamp->GetIntensity();
            c.r *= intensity;
            c.g *= intensity;
            c.b *= intensity;
            TD3DXVector3 p;
            child->GetPosition(p);
            Vec3Scale(p, p, k);
            // 1 / (1 + d / range): with no constant term the light would be
            // endless at the lamp itself.
            lights.AddPointLight(BRU_LIGHT_TAG, p, c, 1.0f, 1.0f / range);
        }
    }
}

bool PlanetClass::Build(const TCMTreeRef& tree, const std::string& objName, IEnvironment* environment)
{
    TEnvironmentSet* set = nullptr;
    if (!RE_GetEnvironmentSet(set)) {
        ReportError("PlanetClass.Build: RE_GetEnvironmentSet(pEnvSet)", "mhl");
        return false;
    }
    _Set(BRU_SOLID);
    std::string maxName;
    if (!GameObjectField(objName, "max_name", maxName)) return false;
    GeomObjStruct* geom = nullptr;
    if (!tree || !tree->FindGeomObj(maxName, geom)) {
        ReportError("PlanetClass.Build: not _cmtree.GetGeomobject(_objName,pgeomobj), " + maxName, "mhl");
        return false;
    }
    SetName("Planet_" + rtl::IntToHex(Handle(), 8));
    SetBaseMatrix(geom->Matrix);
    SetRenderOrder(0.2f);
    MaxName = maxName;
    ObjectName = objName;
    std::string sm;
    GameObjectField(objName, "spacemodel", sm);
    const std::string smExpr = SpaceModelExpr(sm);
    const std::string entry = MeshEntryExpr(LuaEvalStr(smExpr + ".mesh"));
    const std::string path = LuaEvalStr(entry + ".path");
    const std::string meshName = LuaEvalStr(entry + ".name");
    // An empty folder must not turn the model into a path from the root.
    const std::string file = (path.empty() ? meshName : path + "/" + meshName) + ".cm";
    std::string sky;
    if (environment) environment->GetSkyLuaMeshName(sky);
    if (IFogOperationsInterface* fog = GetFog()) fog->FogLoadFromLua(sky, "GlobalFog");
    ModelTree = CMTreeManager().GetCMTree(file);
    const std::string base = LuaEvalStr(smExpr + ".base_geomobject");
    if (base.empty()) {
        ReportError("PlanetClass.Build: no base object for: " + meshName, "mhl");
        return false;
    }
    Atmosphere = std::make_unique<AtmosphereClass>();
    Atmosphere->Create(this, smExpr, set->EmissiveColor, AtmosphereClass::KindBody, base, ModelTree);
    GetBounds(nullptr, nullptr, nullptr);
    BoundingSphereStruct* sphere = nullptr;
    GetBoundingSphere(sphere);
    sphere->Centre = {geom->Matrix._41, geom->Matrix._42, geom->Matrix._43};
    sphere->Radius = GetRadiusSingle();
    const int32_t count = ads2i(LuaEvalStr("length(" + smExpr + ".atmosphere)"), "err0x7823473");
    for (int32_t i = 1; i <= count; ++i)
        if (PlanetClass* layer = MakeLayer(sm, i, set->EmissiveColor)) AddChild(layer);
    return true;
}

PlanetClass* PlanetClass::MakeLayer(const std::string& sm, int32_t index, const TD3DXColor& emissive)
{
    const std::string prefix = SpaceModelExpr(sm) + ".atmosphere[" + rtl::IntToStr(index) + "]";
    const std::string geomobject = LuaEvalStr(prefix + ".geomobject");
    if (geomobject.empty()) return nullptr;
    TEnvironmentSet* set = nullptr;
    if (!RE_GetEnvironmentSet(set)) {
        ReportError("PlanetClass.Build: RE_GetEnvironmentSet(pEnvSet)", "mhl");
        return nullptr;
    }
    auto* layer = static_cast<PlanetClass*>(PlanetClass::Class().Init(this));
    layer->_Set(BRU_BLENDED);
    layer->_Set2(BRU2_PLANET);
    layer->SetName(Name_ + "__" + rtl::IntToHex(layer->Handle(), 8));
    layer->SetBaseMatrix(IdentityMatrix);
    layer->ModelTree = ModelTree;
    const int32_t kind =
        LuaEvalStr(prefix + ".oreol").empty() ? AtmosphereClass::KindLayer : AtmosphereClass::KindHalo;
    layer->Atmosphere = std::make_unique<AtmosphereClass>();
    layer->Atmosphere->Create(layer, prefix, emissive, kind, geomobject, ModelTree);
    return layer;
}
