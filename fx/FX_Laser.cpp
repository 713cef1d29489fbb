/*
 * Keeps laser beams alive from template to death and draws them as flat quads turned to the
 * camera. InitBRU and CreateFromLua fill a laser's settings, CreateCopy passes them on, and
 * SetFromDescStruct binds the two ends, starts the sounds and makes the hit test. From then on
 * Tick ages the beam and dims its colour, while RenderSelf reads the ends anew, moves them to view
 * space and draws. Because one vertex buffer and material serve every laser, each draw must write
 * the vertices and the texture itself right before rendering.
 */
#include "fx/FX_Laser.h"

#include <cmath>
#include <cstring>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Library.h"
#include "render/RE_D3D.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Geometry.h"
#include "render/RE_Math.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_Shader.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_Collise.h"
#include "scene/RE_Cursor.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"

namespace {

// Owned by the effects engine, not by any laser: released with the
// effect-unit manager, before the device goes.
TRenderObject* SharedQuad = nullptr;

// The order follows Corners: v0, v1, v2, then v2, v3, v0. U runs across the beam and V along it
// from start (0) to end (1), so the texture is stretched once over the beam whatever its length.
constexpr float TexU[6] = {0, 1, 1, 1, 0, 0};
constexpr float TexV[6] = {0, 0, 1, 1, 1, 0};
// The two masks form pairs: a state added here needs its opposite in LaserRestoreStates.
constexpr uint64_t LaserSetStates = RS_ZWRITE_OFF | RS_LIGHTING_OFF;
constexpr uint64_t LaserRestoreStates = RS_ZWRITE_ON | RS_LIGHTING_ON;
constexpr uint64_t LaserFlags = BRU_FX | BRU_LASER | BRU_BLENDED;
// White with alpha 0x80 (128 of 255), so Tick's fade starts from about half brightness.
constexpr uint32_t FirstLaserColor = 0x80FFFFFF;

// Made on the first laser's set-up; false when it already was.
bool MakeSharedQuad()
{
    // Without a device nothing draws (and no buffer can be made).
    if (SharedQuad || !d3dd) return false;
    TRenderObject* ro =
        TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, LaserSetStates, LaserRestoreStates, RO_QUADLIST, 0, 1, 0);
    if (!ro) return false;
    ro->SetName("laser");
    if (ROMaterialClass* m = ro->GetMaterial(0)) {
        m->SetTexturingTechnique(60);
        m->SetTwoSided();
        m->SetPrimitiveCount(2);
    }
    void* data = nullptr;
    if (ro->LockVertices(data, 0, 6, 0) == 0 && data) {
        auto* v = static_cast<TVertexDiffuseTex2*>(data);
        // Only the texture coordinates written here last. FillSharedQuad later overwrites position
        // and colour and leaves U and V alone.
        for (int i = 0; i < 6; ++i) v[i] = {0, 0, 0, 0, TexU[i], TexV[i], 0, 0};
        ro->UnlockVertices();
    }
    SharedQuad = ro;
    return true;
}

// The unit a beam end sits on: the unit itself for these classes, the first
// direct mesh child of a turret (nullptr without one), else bad.
enum class TEnd { Unit, Mesh, Bad };

// Ships, cannons and turrets may be either end; a cursor or helper can only be a target. The
// helper test is a dynamic_cast, so derived helpers pass too, while the other classes must match
// exactly.
TEnd EndKind(TBaseRenderUnit* unit, bool start)
{
    if (IsExactClass(unit, ShipClass::Class()) || IsExactClass(unit, CannonClass::Class())) return TEnd::Unit;
    if (!start && (IsExactClass(unit, CursorClass::Class()) || dynamic_cast<HelperClass*>(unit))) return TEnd::Unit;
    if (IsExactClass(unit, TurretClass::Class())) return TEnd::Mesh;
    return TEnd::Bad;
}

// A matrix row in one register (the compilers' vector extension): lane by
// lane, + and * round as the scalar operations do.
using TRow = float __attribute__((vector_size(16)));

TRow RowOf(const TD3DXMatrix& m, int i)
{
    TRow r;
    // Row i is the four floats from index 4 * i, so i must be 0 to 3; row 2 is floats 8 to 11.
    // Copying the bytes makes no demand on the matrix's alignment.
    std::memcpy(&r, &m._11 + 4 * i, sizeof r);
    return r;
}

TBaseRenderUnit* FirstMeshChild(TBaseRenderUnit* unit)
{
    for (TBaseRenderUnit* c : unit->ChildsBRU)
        if (c && IsExactClass(c, MeshClass::Class())) return c;
    return nullptr;
}

// "Fx/laser.bmp", through the texture manager (which owns it); looked up once.
// Forgotten with the shared quad.
bool DefaultLooked = false;
ITexture* DefaultTex = nullptr;

ITexture* DefaultTexture()
{
    if (!DefaultLooked) {
        // Set before the lookup, so a failed one is not repeated at every draw; FreeSharedQuad
        // clears it.
        DefaultLooked = true;
        if (TextureManagerClass* manager = TextureManager()) DefaultTex = manager->GetTexture("Fx/laser.bmp", 0, true);
    }
    return DefaultTex;
}

}  // namespace

TRenderObject* FXLaserClass::GetSharedQuad()
{
    return SharedQuad;
}

void FXLaserClass::FreeSharedQuad()
{
    // The globals are cleared before the release, so nothing can pick up the dying object through
    // them, and the next laser's InitBRU makes a new quad. An object already queued for
    // destruction is not freed twice.
    TRenderObject* ro = SharedQuad;
    SharedQuad = nullptr;
    DefaultLooked = false;
    DefaultTex = nullptr;
    if (ro && !ro->InDestroyList()) ro->Free();
}

void FXLaserClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    // Both are equal so that the life fraction starts at 1. They are in seconds, since Tick takes
    // off milliseconds times 0.001.
    LifeTime_ = Remaining_ = 100;
    Thickness_ = 10;
    _Set(LaserFlags);
    Bursts_ = std::make_shared<std::vector<BurstData>>();
    StartPosition_.Drop();
    EndPosition_.Drop();
    // True just for the laser that made the quad, so the starting colour goes to that one; others
    // get theirs through SetColor or CreateCopy.
    if (MakeSharedQuad()) {
        // Its texture is the default one, looked up at its first draw: a
        // laser set up where nothing draws needs no file.
        SetTexture(nullptr);
        SetColor(FirstLaserColor);
    }
}

// Each field is optional: an empty value keeps what InitBRU set.
FXBaseClass* FXLaserClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    auto value = [&entry](const std::string& key) { return LuaEvalStr(entry + "." + key); };
    if (const std::string t = value("lifetime"); !t.empty())
        LifeTime_ = Remaining_ = static_cast<float>(ads2f(t, t));
    // The script gives bare hex digits and "$" is the Pascal mark for hex: "80FF0000" becomes
    // 0x80FF0000, red with alpha 0x80.
    if (const std::string c = value("color"); !c.empty())
        SetColor(static_cast<uint32_t>(ads2i("$" + c, "FXLaserClass.CreateFromLua: color: " + c)));
    if (const std::string t = value("texture"); !t.empty()) SetTextureByName(t);
    if (const std::string t = value("thickness"); !t.empty()) Thickness_ = static_cast<float>(ads2f(t, t));
    const int32_t n = ads2i(LuaEvalStr("length(" + entry + ".bursts)"),
                            "FXLaserClass.CreateFromLua: script_GetVar(length(fx." + id + ".bursts))");
    // Lua lists count from 1. The first entry without an id ends the loop, so with three entries
    // and no id in the second, only the first is kept.
    for (int32_t i = 1; i <= n; ++i) {
        const std::string item = entry + ".bursts[" + IntToStr32(i) + "]";
        const std::string name = LuaEvalStr(item + ".id");
        if (name.empty()) break;
        const float size = static_cast<float>(
            ads2f(LuaEvalStr(item + ".size"), "script_GetVar(fx." + id + ".bursts[" + IntToStr32(i) + "].size)"));
        // The template stays null here because the burst it names may be loaded after this laser;
        // CreateCopy looks it up.
        Bursts_->push_back({name, nullptr, size});
    }
    return this;
}

TBaseRenderUnit* FXLaserClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    auto* l = dynamic_cast<FXLaserClass*>(copy);
    if (!l) return copy;
    l->SetName(GetName());
    l->LifeTime_ = LifeTime_;
    l->Remaining_ = Remaining_;
    l->Color_ = Color_;
    l->CurColor_ = CurColor_;
    l->SetTexture(GetTexture());
    l->Thickness_ = Thickness_;
    // The list is shared, not copied: a template found during one copy is there for all later
    // ones, and a change made through one laser shows in the rest.
    l->Bursts_ = Bursts_;
    // A name that is not found stays null, so it is looked up and reported again at the next copy.
    if (Bursts_)
        for (BurstData& d : *Bursts_)
            if (!d.Template) {
                d.Template = FindFXTemplate(d.Name, nullptr);
                if (!d.Template) ReportError("FindFXTemplate: unknown template " + d.Name, "mhl");
            }
    return copy;
}

void FXLaserClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    TBaseRenderUnit* from = desc ? desc->LaserStartBRU : nullptr;
    if (!from) {
        ReportError("FXLaserClass.SetFromDescStruct: AV 1", "mhl");
        return;
    }
    if (IGameInterface* ops = from->GetGameOps()) {
        TBaseRenderUnit* ship = nullptr;
        if (ops->GetParentShip(ship) && ship) SetSourcePosition(ship);
    }
    switch (EndKind(from, true)) {
    case TEnd::Unit:
        SetStartPosition(from, desc->LaserStartHelper);
        break;
    case TEnd::Mesh:
        // A turret without a mesh binds nothing: the beam then keeps the descriptor's start point,
        // and TestHit reports the missing start.
        if (TBaseRenderUnit* mesh = FirstMeshChild(from)) SetStartPosition(mesh, desc->LaserStartHelper);
        break;
    case TEnd::Bad:
        ReportError("FXLaserClass.SetFromDescStruct FROM, not ship not turret - bad", "mhl");
        return;
    }
    TBaseRenderUnit* to = desc->LaserObjToBRU;
    if (!to) {
        ReportError("FXLaserClass.SetFromDescStruct: LaserObjToBRU = nil: invalid params", "mhl");
        return;
    }
    switch (EndKind(to, false)) {
    case TEnd::Unit:
        SetEndPosition(to, "");
        break;
    case TEnd::Mesh:
        if (TBaseRenderUnit* mesh = FirstMeshChild(to)) SetEndPosition(mesh, "");
        break;
    case TEnd::Bad:
        ReportError("FXLaserClass.SetFromDescStruct TO, not ship not turret - bad", "mhl");
        return;
    }
    // Reached only after both ends were accepted, so a refused beam makes no sound.
    if (TEngineObject* start = StartPosition_.Object()) {
        FXDescrStruct sound;
        sound.SoundPosition = start;
        SpawnSounds(GetRoot(), &sound);
    }
    // The descriptor's points are the fallback, and Follow replaces those of bound ends. Both must
    // come before TestHit, which measures the beam from these points.
    SetPoints(desc->LaserStart, desc->LaserEnd);
    Follow();
    TestHit();
}

void FXLaserClass::Follow()
{
    if (IDynamicTargetPosition* p = StartPosition_.Get()) p->GetPosition(StartPoint_);
    if (IDynamicTargetPosition* p = EndPosition_.Get()) p->GetPosition(EndPoint_);
}

IColliseDetect* FXLaserClass::Detector()
{
    return OwnDetector_ ? OwnDetector_ : FXGameDetector(*this);
}

void FXLaserClass::TestHit()
{
    TBaseRenderUnit* start = nullptr;
    if (IDynamicTargetPosition* p = StartPosition_.Get()) p->GetHelperBRU(start);
    if (!start) {
        ReportError("FXLaserClass.SetFromDescStruct: not FInitiator.GetObject(TObject(bru))", "mhl");
        return;
    }
    IColliseDetect* detector = Detector();
    if (!detector) return;
    // The detector's segment starts at its owner: the laser stands at the
    // beam's start for the test.
    SetPosition(StartPoint_);
    TD3DXVector3 d;
    VecSub(EndPoint_, StartPoint_, d);
    CollDataClass* record = nullptr;
    // For a beam from z = 0 to z = 30 the test reaches z = 3000, so a ship behind the drawn end
    // can be hit.
    if (!detector->GetStepCollision(d, 100.0f, CollisionShipsList(this), record) || !record) return;
    if (HasConditionManager()) GetConditionManager()->Process();
    TBaseRenderUnit* unit = record->GetHitUnit();
    if (unit) {
        // Must come before LocalPoint is read for the impact.
        record->UpdateLocalPoint();
        FXSpawnImpact(*this, unit, record->LocalPoint, Bursts_.get());
    }
    // The record is the laser's to release, also when it names no unit, and it goes last because
    // the impact reads it.
    if (!record->InDestroyList()) record->Free();
}

void FXLaserClass::Tick(float dt)
{
    if (RenderPause && RenderPause->IsPaused()) return;
    // With a lifetime of 2, a tick of 500 leaves 1.5 and a fraction of 0.75. The colour is always
    // scaled from Color_, not from the last CurColor_, so the fade does not compound.
    Remaining_ -= dt * 0.001f;
    if (Remaining_ >= 0) {
        // A lifetime of 0 has no fraction (0/0): it is over.
        const float f = LifeFraction(LifeTime_, Remaining_);
        CurColor_ = ScaleColorRGB(Color_, ColorAlpha(Color_) * f);
    } else {
        Kill();
    }
}

void FXLaserClass::Kill()
{
    // The colour is written after this call, so ReleaseSelf must not delete the object at once.
    ReleaseSelf();
    CurColor_ = 0;
}

void FXLaserClass::RenderSelf()
{
    if (!d3dd) return;
    TD3DXMatrix view = IdentityMatrix, world = IdentityMatrix;
    d3dd->GetTransform(gfx::D3DTS_VIEW, &view._11);
    d3dd->GetTransform(gfx::D3DTS_WORLD, &world._11);
    // The vertices are already in view space; with the camera's matrices left in place they would
    // be transformed twice.
    d3dd->SetTransform(gfx::D3DTS_VIEW, &IdentityMatrix._11);
    d3dd->SetTransform(gfx::D3DTS_WORLD, &IdentityMatrix._11);
    Follow();
    TRenderObject* ro = SharedQuad;
    if (ROMaterialClass* m = ro ? ro->GetMaterial(0) : nullptr) {
        // Chosen at each draw because the material is shared, and taken off again below so that it
        // does not keep this laser's texture.
        m->SetTexture(0, GetTexture() ? GetTexture() : DefaultTexture());
        RenderExtra();
        // The quad is built even for a hidden laser, which keeps GetQuad current.
        if (BuildViewQuad(view) && _Is(BRU_VISIBLE)) ro->Render();
        m->SetTexture(0, nullptr);
    }
    d3dd->SetTransform(gfx::D3DTS_WORLD, &world._11);
    d3dd->SetTransform(gfx::D3DTS_VIEW, &view._11);
}

void FXLaserClass::ViewEnds(const TD3DXMatrix& view, TD3DXVector3& a, TD3DXVector3& b) const
{
    // MatrixProduct(World_, view) a row at a time (each sum from zero over
    // k = 0..3), then VecTransformInPlace's sums (w = 1) on its rows: the
    // same bits without the calls, whose results were stored in pieces and
    // read back whole (a wait on every end).
    const TRow v[4] = {RowOf(view, 0), RowOf(view, 1), RowOf(view, 2), RowOf(view, 3)};
    TRow m[4];
    for (int i = 0; i < 4; ++i) {
        const TRow w = RowOf(World_, i);
        TRow s{};
        for (int k = 0; k < 4; ++k) s += w[k] * v[k];
        m[i] = s;
    }
    constexpr float one = 1;
    const auto to = [&m](const TD3DXVector3& point) {
        // Its own 12 bytes only: a wider read of an end Follow just stored
        // waits for the store.
        TRow p{};
        std::memcpy(&p, &point, sizeof point);
        // Row vector times matrix: x, y and z weigh the first three rows, and the fourth, the
        // translation, is added whole.
        const TRow r = TRow{p[0], p[0], p[0], p[0]} * m[0] + TRow{p[1], p[1], p[1], p[1]} * m[1] +
                       TRow{p[2], p[2], p[2], p[2]} * m[2] + one * m[3];
        return TD3DXVector3{r[0], r[1], r[2]};
    };
    a = to(StartPoint_);
    b = to(EndPoint_);
}

[[gnu::always_inline]] inline bool FXLaserClass::QuadFrom(const TD3DXVector3& a, const TD3DXVector3& b)
{
    const float len = ScreenLength(a, b);
    // SideOffset divides by len. Ends (1, 2, 5) and (1, 2, 9) differ only in depth and give 0, so
    // nothing is drawn and the last quad's record stays.
    if (len == 0 || !std::isfinite(len)) return false;
    // Recorded even without a shared object, so GetQuad works where no device exists. The
    // thickness is stored too, as SetThickness may change it later.
    QuadA_ = a;
    QuadB_ = b;
    QuadThickness_ = Thickness_;
    if (SharedQuad) FillSharedQuad(a, b, len);
    return true;
}

void FXLaserClass::FillSharedQuad(TD3DXVector3 a, TD3DXVector3 b, float len) const
{
    void* data = nullptr;
    if (SharedQuad->LockVertices(data, 0, 6, 0) != 0 || !data) return;
    float sx = 0, sy = 0;
    // For a = (0, 0), b = (10, 0) and thickness 4 the offset is (0, -2), giving corners (0, -2),
    // (0, 2), (10, 2) and (10, -2).
    SideOffset(a, b, len, Thickness_, sx, sy);
    const std::array<TD3DXVector3, 6> quad = Corners(a, b, sx, sy);
    auto* v = static_cast<TVertexDiffuseTex2*>(data);
    for (size_t i = 0; i < 6; ++i) {
        v[i].x = quad[i].x;
        v[i].y = quad[i].y;
        v[i].z = quad[i].z;
        v[i].diffuse = CurColor_;
    }
    SharedQuad->UnlockVertices();
}

bool FXLaserClass::BuildQuad(const TD3DXVector3& a, const TD3DXVector3& b)
{
    return QuadFrom(a, b);
}

bool FXLaserClass::BuildViewQuad(const TD3DXMatrix& view)
{
    TD3DXVector3 a, b;
    ViewEnds(view, a, b);
    return QuadFrom(a, b);
}

void FXLaserClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) {
        // The sender is going away by itself, so its pointer is only forgotten, not released.
        StartPosition_.ForgetIf(sender);
        EndPosition_.ForgetIf(sender);
    }
    // An end whose unit is lost keeps its last point.
    if (msg == EM_TARGET_LOST && sender) {
        // Here the sender is the position object itself, still in the middle of its call, so its
        // release is put off.
        if (sender == StartPosition_.Object()) StartPosition_.DropLater();
        if (sender == EndPosition_.Object()) EndPosition_.DropLater();
    }
    FXBaseClass::Message(sender, msg, param);
}

void FXLaserClass::Free()
{
    // Done before the base call, after which the members should no longer be touched.
    StartPosition_.Drop();
    EndPosition_.Drop();
    FXBaseClass::Free();
}

TEngineObject* FXLaserClass::GetFromBRU()
{
    TBaseRenderUnit* unit = nullptr;
    if (IDynamicTargetPosition* p = StartPosition_.Get()) p->GetHelperBRU(unit);
    return unit;
}
