/*
 * Shows a flash on a ship's ellipsoid shield where a shot crosses it. CreateFromLua loads the
 * animated shells, the intensity keys and the glow's name into a template, and CreateCopy shares
 * the keys and the glow template with its copies. SetFromDescStruct then takes the shot's line
 * from the laser, cannon or bullet, lets CalcMatrixFromCrossLine turn the flash towards the hit,
 * and adds a glow and sounds, or releases the flash if a check fails. From then on Tick sets the
 * shells' opacity from the keys and keeps the flash alive only while a shell still plays.
 */
#include "fx/FX_Shield.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Library.h"
#include "platform/fs.h"
#include "render/RE_CMTree.h"
#include "render/RE_Components.h"
#include "render/RE_Geometry.h"
#include "render/RE_Math.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"
#include "scene/RE_AnimatedObj.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_Shield.h"
#include "scene/RE_Ship.h"

namespace {

// Upper limit for the key loop in CreateFromLua; further entries are ignored.
constexpr int32_t MaxShieldKeys = 100;
constexpr uint64_t BRU_SHIELDFX = 0x0040000000000000ull;

// Reaches the shield through the ship's game operations; a null ship, missing operations, no
// shield object or an object without the interface all give null.
IEllipsoidShield* ShieldOf(TBaseRenderUnit* ship)
{
    IGameInterface* ops = ship ? ship->GetGameOps() : nullptr;
    TEngineObject* object = nullptr;
    if (ops) ops->GetEllipsoidShield(object);
    void* p = nullptr;
    return object && object->QueryInterface(IID_IEllipsoidShield, &p) ? static_cast<IEllipsoidShield*>(p) : nullptr;
}

}  // namespace

bool FXShieldClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IColorInterface) {
        *out = static_cast<IColorInterface*>(this);
        return true;
    }
    return FXBaseClass::QueryInterface(iid, out);
}

void FXShieldClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    SetName("FX Shield");
    _Set(BRU_FX | BRU_BLENDED | BRU_SHIELDFX);
    HitVector_ = {};
    Keys_ = std::make_shared<std::vector<FXShieldKey>>();
    Intensity_ = 0;
}

FXBaseClass* FXShieldClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    LoadModel(LuaEvalStr(entry + ".mesh"), LuaEvalStr(entry + ".id"), entry);
    GlowName_ = LuaEvalStr(entry + ".gloweffect");
    // A new list instead of a cleared one: copies share the old list through their pointer and
    // would lose their keys.
    Keys_ = std::make_shared<std::vector<FXShieldKey>>();
    for (int32_t i = 1; i <= MaxShieldKeys; ++i) {
        // The list's end (or no list) reads as an empty entry: indexing the
        // missing key itself printed a Lua error for every shield loaded.
        const std::string item = "((" + entry + ".intensity_keys or {})[" + IntToStr32(i) + "] or {})";
        // The first entry without percents ends the list. Keys should be listed by rising percent,
        // since IntensityAt skips a pair that does not rise.
        const std::string percent = LuaEvalStr(item + ".percents");
        if (percent.empty()) break;
        FXShieldKey k;
        k.Percent = static_cast<float>(ads2f(percent, "LoadShieldsTable: percents: " + id));
        k.Intensity = static_cast<float>(ads2f(LuaEvalStr(item + ".intensity"), "LoadShieldsTable: intensity: " + id));
        Keys_->push_back(k);
    }
    return this;
}

void FXShieldClass::LoadModel(const std::string& meshKey, const std::string& name, const std::string& prefix)
{
    SetName(name);
    // No model: a flash without shells (it ends at its first tick).
    if (meshKey.empty()) return;
    // The same file the shells load from (the key names entry and file).
    const std::string folder =
        MeshFolderPrefix(LuaEvalStr("((mesh or {})[" + LuaQuote(meshKey) + "] or {}).path"));
    const std::string file = folder + meshKey + ".cm";
    if (!fs::FileExists(file)) {
        ReportError("FXShieldClass.LoadModel: no model " + file, "mhl");
        return;
    }
    const TCMTreeRef model = CMTreeManager().GetCMTree(file);
    if (!model) return;
    // Any non-empty text switches looping on.
    const bool loop = !LuaEvalStr(prefix + ".loopanimation").empty();
    // Shells are numbered from fx1 without gaps; the first missing name ends the loop.
    for (int32_t i = 1;; ++i) {
        const std::string object = "fx" + IntToStr32(i);
        GeomObjStruct* g = nullptr;
        if (!model->FindGeomObj(object, g)) break;
        auto* shell = static_cast<AnimatedObjClass*>(AnimatedObjClass::Class().Init(this));
        AddChild(shell);
        shell->SetAnimFlags(loop ? ANIM_LOOP : ANIM_RELEASE);
        shell->_Set(BRU_BLENDED);
        shell->LoadFromMesh(meshKey, object, 0);
        TRenderObject* ro = nullptr;
        shell->GetFirstRO(ro);
        if (IRenderStatesInterface* rs = ro ? ro->GetRenderStates() : nullptr) {
            // With vertex colour off, Direct3D lighting takes the diffuse and specular colours
            // from the material instead of the mesh's vertices. The two source states below count
            // only while vertex colour is on.
            rs->AddSetState(gfx::D3DRS_COLORVERTEX, 0, "");
            rs->AddSetState(gfx::D3DRS_DIFFUSEMATERIALSOURCE, gfx::D3DMCS_COLOR1, "");
            rs->AddSetState(gfx::D3DRS_SPECULARMATERIALSOURCE, gfx::D3DMCS_COLOR2, "");
        }
        shell->Play(0);
        shell->_Set(BRU_VISIBLE);
    }
}

TBaseRenderUnit* FXShieldClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    if (auto* s = dynamic_cast<FXShieldClass*>(copy)) {
        s->Keys_ = Keys_;
        s->GlowName_ = GlowName_;
        s->GlowTemplate_ = GlowTemplate_;
    }
    return copy;
}

// Looks the glow up on first use and stores it in the template as well, so later copies find it
// there without a search. A failed lookup stores null, so the next copy searches and reports
// again.
void FXShieldClass::ResolveTemplates()
{
    if (GlowTemplate_ || GlowName_.empty()) return;
    auto* templ = dynamic_cast<FXShieldClass*>(GetTemplate());
    if (templ && templ->GlowTemplate_) {
        GlowTemplate_ = templ->GlowTemplate_;
        return;
    }
    GlowTemplate_ = FindFXTemplate(GlowName_, nullptr);
    if (!GlowTemplate_) ReportError("FindFXTemplate: unknown template " + GlowName_, "mhl");
    if (templ) templ->GlowTemplate_ = GlowTemplate_;
}

void FXShieldClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    ResolveTemplates();
    FXDescrStruct own;
    TBaseRenderUnit* ship = desc ? desc->ShieldBRU : nullptr;
    // The class must match exactly: a unit of a class derived from ShipClass is refused too.
    if (!ship || !IsExactClass(ship, ShipClass::Class())) {
        ReportError("FXShieldClass.SetFromDescStruct: not pdesc.ShieldBRU.IsClassType(TShipClass): " +
                        (ship ? ship->GetName() : std::string("nil")),
                    "mhl");
        ReleaseSelf();
        return;
    }
    IGameInterface* ops = ship->GetGameOps();
    // A hit that the ship's interval check turns down ends the flash before any line, glow or
    // sound is worked out.
    if (!ops || !ops->CheckHitInterval()) {
        ReleaseSelf();
        _Clear(BRU_VISIBLE);
        return;
    }
    TBaseRenderUnit* spawner = desc->ShieldBRUSpawner;
    const std::string spawnerName = spawner ? spawner->GetName() : std::string("nil");
    TD3DXVector3 from{}, to{};
    if (spawner && IsExactClass(spawner, FXLaserClass::Class())) {
        auto* laser = static_cast<FXLaserClass*>(spawner);
        from = laser->GetStartPoint();
        to = laser->GetEndPoint();
    } else if (spawner && IsExactClass(spawner, CannonClass::Class())) {
        TBaseRenderUnit* found = nullptr;
        // A cannon has no line of its own here, so the engine is asked for the laser that belongs
        // to it, and that laser's end points are used.
        auto* laser = TEngine && TEngine->GetLaserByFromBRU(spawner, found) ? dynamic_cast<FXLaserClass*>(found)
                                                                              : nullptr;
        if (!laser) {
            ReportError("FXShieldClass.SetFromDescStruct: not TEngine.GetLaserByFromBRU(pdesc.ShieldBRUSpawner,laser)" +
                            spawnerName,
                        "mhl");
            ReleaseSelf();
            return;
        }
        from = laser->GetStartPoint();
        to = laser->GetEndPoint();
    } else if (spawner && IsExactClass(spawner, FXBulletClass::Class())) {
        auto* bullet = static_cast<FXBulletClass*>(spawner);
        bullet->GetPosition(to);
        TD3DXVector3 v{};
        bullet->GetVelocity(v);
        // A bullet has only a position and a velocity, so the line starts one velocity vector
        // behind it: at (0,0,10) with velocity (0,0,-50) it runs from (0,0,60) to (0,0,10).
        VecSub(to, v, from);
    } else {
        ReportError("FXShieldClass.SetFromDescStruct: Undefined type of ShieldBRUSpawner: " + spawnerName, "mhl");
        ReleaseSelf();
        return;
    }
    // A line that misses the ellipsoid has no crossing point to face: no flash.
    if (!CalcMatrixFromCrossLine(ship, from, to)) {
        ReleaseSelf();
        _Clear(BRU_VISIBLE);
        return;
    }
    // Sends the unit z axis through the flash's matrix without its translation; the resulting
    // length is how far the matrix stretches that axis. If it stretches it to 20, the helper sits
    // at z = 20.
    TD3DXVector3 axis{0, 0, 1};
    TD3DXMatrix rotation = Local_;
    MatrixClearTranslation(rotation);
    VecTransformInPlace(axis, rotation);
    TBaseRenderUnit* helper = AddHelper("glow_helper", {0, 0, VecLength(axis)});
    if (GlowTemplate_ && helper && TEngine) {
        own.GlowBRU = helper;
        own.GlowColorObj = this;
        if (TBaseRenderUnit* glow = TEngine->SpawnEffect(GlowTemplate_, &own)) {
            TD3DXMatrix ellipse = IdentityMatrix;
            if (IEllipsoidShield* shield = ShieldOf(ship)) shield->GetEllipseMatrix(ellipse);
            TD3DXVector3 scale{};
            MatrixGetScale(ellipse, scale);
            TD3DXMatrix m = IdentityMatrix;
            // One even scale for the glow, the length of the ellipsoid's scale vector: (3,4,12)
            // gives 13, more than the largest single axis.
            m._11 = m._22 = m._33 = VecLength(scale);
            glow->SetLocalMatrix(m);
        }
    }
    if (helper) {
        FXDescrStruct sound;
        sound.SoundTargetBRU = helper;
        SpawnSounds(this, &sound);
    }
}

// Needs the world-space line in from and to. Local_ is written only on success, and relative to
// the ship, because the hit is first taken into the ship's space.
bool FXShieldClass::CalcMatrixFromCrossLine(TBaseRenderUnit* ship, const TD3DXVector3& from, const TD3DXVector3& to)
{
    if (!ship) {
        ReportError("FXShieldClass.CalcMatrixFromCrossLine: _bruCrossed=nil", "mhl");
        return false;
    }
    if (!IsExactClass(ship, ShipClass::Class())) {
        ReportError(std::string("FXShieldClass.CalcMatrixFromCrossLine: not _bruCrossed.IsClassType(ShipClass): ") +
                        ship->ClassName(),
                    "mhl");
        return false;
    }
    IEllipsoidShield* shield = ShieldOf(ship);
    if (!shield || !shield->Intersect(from, to, HitVector_)) return false;
    TD3DXMatrix ellipse = IdentityMatrix;
    shield->GetEllipseMatrix(ellipse);
    TD3DXVector3 inShip{}, v{};
    VecInverseTransformCoord(HitVector_, ship->GetWorldMatrix(), inShip);
    // Undoing the ellipsoid's matrix gives the hit direction in the shield's unstretched space:
    // with a plain scale of (10,5,20), a hit at (10,0,0) becomes (1,0,0).
    VecInverseTransformCoord(inShip, ellipse, v);
    // A hit at the centre has no direction to build a basis from, so z is taken.
    if (VecLength(v) < 1e-7f) v = {0, 0, 1};
    TD3DXMatrix basis = IdentityMatrix;
    MatrixGetBasisForDirVect(v, {1, 0, 0}, basis);
    // Turn first, then stretch: in the other order the ellipsoid's axes would turn with the hit
    // and the shells would no longer fit the shield.
    D3DXMatrixMultiply(Local_, basis, ellipse);
    return true;
}

// Interpolates linearly between the two keys around t, which runs from 0 to 1 while the keys hold
// percents. Keys 0:0, 50:1 and 100:0 give 0.5 at t = 0.25. With fewer than two keys, or t outside
// their range, it returns false and leaves out untouched.
bool FXShieldClass::IntensityAt(float t, float& out) const
{
    if (!Keys_) return false;
    for (size_t k = 0; k + 1 < Keys_->size(); ++k) {
        const FXShieldKey& a = (*Keys_)[k];
        const FXShieldKey& b = (*Keys_)[k + 1];
        const float p0 = a.Percent / 100.0f, p1 = b.Percent / 100.0f;
        // Two keys at one percent span nothing (and would divide by zero).
        if (!(p1 > p0)) continue;
        if (p0 <= t && t <= p1) {
            out = a.Intensity + (t - p0) * (b.Intensity - a.Intensity) / (p1 - p0);
            return true;
        }
    }
    return false;
}

void FXShieldClass::Tick(float)
{
    if (_Is(BRU_DEAD)) return;
    // Released first and revived below by a shell that still plays, so a flash whose shells have
    // all ended, or that never had one, stays dead. Without keys the early return leaves it dead
    // as well.
    ReleaseSelf();
    for (TBaseRenderUnit* child : ChildsBRU) {
        // A shell that ended (and released itself) keeps nothing alive.
        if (!child || !child->_Is(BRU_ANIMATEDOBJ) || child->_Is(BRU_DEAD)) continue;
        if (!Keys_ || Keys_->empty()) return;
        _Clear(BRU_DEAD);
        auto* shell = static_cast<AnimatedObjClass*>(child);
        float x = 0;
        // The shell's own animation phase is the clock, which is why the time step is unused.
        // Outside the keys' range the last opacity stays, and with several shells Intensity_ ends
        // up with the value of the last one that had a match.
        if (IntensityAt(shell->GetAnimPhase(), x)) {
            Intensity_ = x;
            shell->SetOpacity(x);
        }
    }
}

void FXShieldClass::RenderSelf()
{
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    // Leaves before the lights are set up, so SetupLights and ResetLights stay paired.
    if (!IsInView()) return;
    SetupLights(2);
    RenderExtra();
    if (ROList && _Is(BRU_VISIBLE))
        for (TRenderObject* ro : *ROList)
            if (ro) ro->Render();
    ResetLights();
}

// This and the three colour methods below only log their name. The getters then return 0, and the
// setters ignore their argument, so Intensity_ keeps the value from Tick.
float FXShieldClass::GetColor()
{
    ReportError("FXShieldClass.GetColor", "mhl");
    return 0;
}

uint32_t FXShieldClass::GetColorDWORD()
{
    ReportError("FXShieldClass.GetColorDWORD", "mhl");
    return 0;
}

void FXShieldClass::SetColor(uint32_t)
{
    ReportError("FXShieldClass.SetColor", "mhl");
}

void FXShieldClass::SetIntensity(float)
{
    ReportError("FXShieldClass.SetIntensity", "mhl");
}
