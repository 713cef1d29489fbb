/*
 * Builds and draws the surroundings of a scene: sky, stars, planets and suns, the dust around the
 * camera and the lens flares. LoadEnvironment reads a CM tree into EnvironmentSet and makes stars
 * and suns as children of the environment, while dust and flares hang under TEngine and are
 * released as followers when their owner goes. Dust works in two steps: Tick plans cells and
 * camera motion, and the next draw or count fills the vertex buffer from that plan. A flare
 * projects its position to the screen at each draw, then places, sizes and fades its lenses, whose
 * own Tick turns the fade into a colour.
 */
#include "scene/RE_Environment.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_Buffers.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_Shader.h"
#include "render/RE_TEngine.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Planet.h"
#include "scene/RE_Stars.h"

// --- Settings ------------------------------------------------------------------------------

void EnvironmentBitmapPaths(const std::string& path, TEnvironmentSet& set)
{
    // A path without a separator leaves the three bitmap names as they were. Otherwise the file
    // name is cut off and the separator kept: "maps/one/a.x" gives "maps/one/environment/sky.bmp".
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return;
    const std::string folder = path.substr(0, cut + 1) + "environment/";
    set.SkyBitmap = folder + "sky.bmp";
    set.Cap1Bitmap = folder + "cap1.bmp";
    set.Cap2Bitmap = folder + "cap2.bmp";
}

// --- TEnvironmentClass -----------------------------------------------------------------------

bool TEnvironmentClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IEnvironment) {
        *out = static_cast<IEnvironment*>(this);
        return true;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

// Layer_ is set here because RenderInList compares against it, and AddPlanet and LoadEnvironment
// hand it on to the children.
void TEnvironmentClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_BLENDED | BRU_ENVIRONMENT);
    CMTree_.reset();
    EnvironmentSet = TEnvironmentSet{};
    DustHandle_ = 0;
    Layer_ = 1;
}

// The set, with its list of suns, is emptied before the base release, so a sun freed after this
// point finds nothing of itself left to take out.
void TEnvironmentClass::Free()
{
    EnvironmentSet = TEnvironmentSet{};
    DustHandle_ = 0;
    TBaseRenderUnit::Free();
}

// The dust is a child of TEngine and may go before the environment does, so it is looked up by
// handle at each call instead of being held by pointer. A handle of 0 means no dust has been made.
TBaseRenderUnit* TEnvironmentClass::GetDust() const
{
    return DustHandle_ ? FindObjectByHandleAs<TBaseRenderUnit>(DustHandle_) : nullptr;
}

void TEnvironmentClass::RenderSelf()
{
    RenderExtra();
    if (IViewportCamera* camera = GetCamera()) camera->SetTransforms(true, nullptr, nullptr, 3.0f, 150000.0f);
}

// Repeats the SetTransforms call of RenderSelf with the first argument back to false. The depth
// buffer is then reset to 1.0, the far end of the range, so that no depth written so far hides
// what is drawn next.
void TEnvironmentClass::RenderAfter()
{
    if (IViewportCamera* camera = GetCamera()) camera->SetTransforms(false, nullptr, nullptr, 3.0f, 150000.0f);
    if (TEngine) TEngine->ClearZBuffer(1.0f);
}

// The unit adds itself in the solid pass of its own layer, although it is flagged BRU_BLENDED. The
// base is called for each layer and pass, whether or not the unit was appended.
void TEnvironmentClass::RenderInList(int16_t layer, uint16_t pass)
{
    if (pass == PASS_SOLID && layer == Layer_ && TEngine && !_Is(BRU_DEAD))
        TEngine->AppendToRenderList(this, RenderListUnitClass::KindExtra);
    TBaseRenderUnit::RenderInList(layer, pass);
}

// Answers false, with an empty reference, until LoadEnvironment has fetched the tree.
bool TEnvironmentClass::GetCM(TCMTreeRef& tree) const
{
    tree = CMTree_;
    return tree != nullptr;
}

void TEnvironmentClass::GetSkyLuaMeshName(std::string& name)
{
    // The name is handed out even when it is empty. That is the case before LoadEnvironment has
    // found a sky, and also when the sky object's name has no more than four characters.
    name = EnvironmentSet.SkyLuaName;
    if (name.empty())
        ReportError("TEnvironmentClass.GetSkyLuaMeshName: env.SkyLuaName=\"\" - possible async call", "mhl");
}

bool TEnvironmentClass::AddPlanet(const std::string& name, TBaseRenderUnit*& planet)
{
    // Cleared first, so that the caller holds nullptr on each failing return.
    planet = nullptr;
    auto* made = static_cast<PlanetClass*>(PlanetClass::Class().Init(this));
    if (!CMTree_) {
        ReportError("TEnvironmentClass.AddPlanet: EnvCM=nil", "mhl");
        if (made->DiscardBRU()) made->Free();
        return false;
    }
    bool built = false;
    // A standard exception from Build is reported and then treated like an answer of false, so
    // both failures go through the same disposal below.
    try {
        built = made->Build(CMTree_, name, this);
    } catch (const std::exception&) {
        ReportError("TEnvironmentClass.AddPlanet: except: planet.Build(EnvCm,_LUAName)", "mhl");
    }
    // A half-built planet is not left in the sky.
    if (!built) {
        if (made->DiscardBRU()) made->Free();
        return false;
    }
    // Reached only by a fully built planet. The children are sorted again because the newcomer
    // changes the set, and the layer is passed down so that the planet shares the environment's
    // layer.
    AddChild(made);
    planet = made;
    SortChilds();
    SetLayerRecursive(Layer_);
    return true;
}

// The order matters: file name and tree come first, then the sky's values, which the dust needs
// for its Lua entry, and the suns last. Without a sky object the method stops early, leaving the
// tree and bitmap names set but making no stars, dust or suns.
void TEnvironmentClass::LoadEnvironment(const std::string& path)
{
    EnvironmentSet.FileName = path;
    EnvironmentBitmapPaths(path, EnvironmentSet);
    CMTree_ = CMTreeManager().GetCMTree(path);
    // The first object whose upper-cased name contains "SKY:" wins, and later ones are ignored.
    GeomObjStruct* sky = nullptr;
    for (const auto& obj : CMTree_->Objects)
        if (rtl::UpperCase(obj->Name).find("SKY:") != std::string::npos) {
            sky = obj.get();
            break;
        }
    if (!sky) {
        ReportError("TEnvironmentClass.LoadEnvironment: (" + path +
                        ") pgeomobj=nil - sky sphere must have name \"sky:*\"",
                    "mhl");
        return;
    }
    EnvironmentSet.SkyMatrix = sky->Matrix;
    EnvironmentSet.SkyGeomobjName = rtl::LowerCase(sky->Name);
    // Drops the four characters of the prefix: "sky:alpha" gives "alpha". The case of the rest is
    // kept here, while SkyGeomobjName is lower-cased.
    EnvironmentSet.SkyLuaName = sky->Name.size() > 4 ? sky->Name.substr(4) : std::string();
    EnvironmentSet.AmbientColor = CMTree_->GetSceneColor();
    EnvironmentSet.SceneColor = D3DColorToColor(EnvironmentSet.AmbientColor);

    auto* stars = static_cast<TStarsClass*>(TStarsClass::Class().Init(this));
    AddChild(stars);
    stars->Build(CMTree_, this);

    // Dust needs the root to hang under. Without TEngine the environment still gets its stars and
    // suns, but neither dust nor flares.
    if (TEngine) {
        auto* dust = static_cast<DustClass*>(DustClass::Class().Init(TEngine));
        dust->SetRenderOrder(0.9901f);
        dust->DustLoadFromLua(EnvironmentSet.SkyLuaName);
        TEngine->AddChild(dust);
        dust->SetEnvironment(this);
        DustHandle_ = dust->Handle();
    }
    SortChilds();

    // Each light whose name contains "SUNLIGHT_", in either case, becomes a sun. A flare is added
    // on top only if there is a TEngine, a bounding sphere named after the light plus "_mesh", and
    // an effects entry with a non-empty id. A light "sunlight_a" thus needs the sphere
    // "sunlight_a_mesh".
    for (const auto& light : CMTree_->Lights) {
        if (rtl::UpperCase(light->Name).find("SUNLIGHT_") == std::string::npos) continue;
        auto* sun = static_cast<TSunsClass*>(TSunsClass::Class().Init(this));
        sun->Build(CMTree_, light->Name);
        EnvironmentSet.Suns.push_back(sun);
        AddChild(sun);
        BoundingSphereStruct* sphere = nullptr;
        if (!TEngine || !CMTree_->FindBoundingSphere(light->Name + "_mesh", sphere)) continue;
        if (LuaEvalStr(FxEntryExpr(light->Name) + ".id").empty()) continue;
        auto* flare = static_cast<LensflareClass*>(LensflareClass::Class().Init(TEngine));
        flare->SetSun(sun);
        TEngine->AddChild(flare);
        flare->LoadFromLua(*sphere, light->Name, ColorToD3DColor(light->Color));
        flare->SetRenderOrder(1000010.0f);
    }
    EnvironmentSet.SceneColor2 = EnvironmentSet.SceneColor;
    SetLayerRecursive(Layer_);
}

// --- TSunsClass --------------------------------------------------------------------------------

void TSunsClass::Init(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::Init(parent);
    _Set(BRU_BLENDED | BRU_SUN);
    ColorWord = 0;
    Color = {};
    // Kept as a handle because Free looks the maker up again, possibly after it has gone.
    EnvironmentHandle_ = parent ? parent->Handle() : 0;
}

void TSunsClass::Free()
{
    // Takes this sun out of one list. Running it twice on the same set does no harm, which happens
    // when the current environment is also the one that made the sun.
    auto leave = [this](TEnvironmentSet* set) {
        if (!set) return;
        auto& suns = set->Suns;
        suns.erase(std::remove(suns.begin(), suns.end(), static_cast<TBaseRenderUnit*>(this)), suns.end());
    };
    TEnvironmentSet* current = nullptr;
    if (RE_GetEnvironmentSet(current)) leave(current);
    // Also the list of the environment that made it, current or not: a
    // replaced environment's list would otherwise keep a freed sun.
    if (auto* own = FindObjectByHandleAs<TEnvironmentClass>(EnvironmentHandle_)) leave(&own->EnvironmentSet);
    TBaseRenderUnit::Free();
}

// The light gives colour and position. If a matching "_mesh" sphere exists, its centre replaces
// the light's position and its radius scales the unit; without one the sun stays unscaled at the
// light.
void TSunsClass::Build(const TCMTreeRef& tree, const std::string& lightName)
{
    CMLightStruct* light = nullptr;
    if (!tree || !tree->FindLight(lightName, light)) {
        ReportError("!_cmtree.GetLight(_objName,plight)", "mhl");
        return;
    }
    Color = light->Color;
    SetPosition(light->Position);
    SetName(lightName);
    SetRenderOrder(0.14f);
    BoundingSphereStruct* sphere = nullptr;
    if (tree->FindBoundingSphere(lightName + "_mesh", sphere)) {
        // Scales the upper 3x3 part and leaves the translation row alone: a radius of 50 turns
        // identity axes into 50, 50, 50 on the diagonal. The copy still carries the light's
        // position, so SetPosition has to follow SetBaseMatrix.
        TD3DXMatrix m = Local_;
        for (float* row : {&m._11, &m._21, &m._31})
            for (int i = 0; i < 3; ++i) row[i] *= sphere->Radius;
        SetBaseMatrix(m);
        SetPosition(sphere->Centre);
        _Set(BRU_EXTRAORIENT);
    }
}

// --- Followers ---------------------------------------------------------------------------------

void TFollowerUnit::Follow(TBaseRenderUnit* owner)
{
    // The old link is dropped before the new one is made, so a follower listens to one owner at a
    // time. Passing nullptr just detaches it.
    if (Owner_) Unlink(Owner_);
    Owner_ = owner;
    if (owner) Link(owner);
}

void TFollowerUnit::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The test for a null sender is needed: with no owner, a null sender would otherwise compare
    // equal to Owner_ and release the unit.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && sender == static_cast<TEngineObject*>(Owner_)) {
        // Its environment or sun is gone: it would stay in the root forever.
        Owner_ = nullptr;
        ReleaseSelf();
    }
    TBaseRenderUnit::Message(sender, msg, param);
}

// --- DustClass ---------------------------------------------------------------------------------

namespace {

// Whole cells around the eye, in the order they are filled.
constexpr int32_t WantedCellOffsets[DustClass::CellCount][3] = {{0, 0, 0},  {-1, 0, 0},  {0, 0, -1},  {-1, 0, -1},
                                                                 {0, -1, 0}, {-1, -1, 0}, {0, -1, -1}, {-1, -1, -1}};

// Halves to even, as the run-time library rounds; a coordinate beyond any
// cell index the grid can hold stops at its edge instead of overflowing.
int32_t CellIndex(float coordinate, float cellSize)
{
    // Written as a negation so that a NaN size is refused as well as zero and negative ones.
    if (!(cellSize > 0)) return 0;
    // The limit of 1e9 fits an int32_t with room for the -1 offsets added later. A NaN coordinate
    // passes through clamp and is caught by isfinite, giving cell 0. With cells of 500, a
    // coordinate of 620 gives 1.24 and so index 1, and 800 gives 1.6 and so index 2.
    const double q = std::clamp(double(coordinate) / double(cellSize), -1.0e9, 1.0e9);
    return std::isfinite(q) ? int32_t(std::nearbyint(q)) : 0;
}

bool RenderPaused()
{
    return RenderPause && RenderPause->IsPaused();
}

}  // namespace

std::string DustClass::DustEntryExpr(const std::string& skyName)
{
    return MeshEntryExpr(skyName) + ".DustParticles";
}

bool DustClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IDust) {
        *out = static_cast<IDust*>(this);
        return true;
    }
    return TFollowerUnit::QueryInterface(iid, out);
}

// Setup comes last because it makes the render object and the point clouds. The defaults set
// before it stay in force for whatever the Lua table does not give.
void DustClass::InitBRU(TBaseRenderUnit* parent)
{
    TFollowerUnit::InitBRU(parent);
    _Set(BRU_BLENDED | BRU_DUST);
    SetName("dust");
    SetStrID("dust");
    BaseColor = 0xFF302020;
    StreakLength = 0;
    DecayConstant = 4000;
    LenghDecayConstant = 1500;
    DustLen = 15;
    CameraPos = PrevCameraPos = CameraTarget = PrevCameraTarget = {};
    CameraMatrix = PrevCameraMatrix = IdentityMatrix;
    FillPending_ = false;
    Setup(5000, 250.0f, 25.0f);
}

// The render object leaves ROList before it is freed, because RenderSelf walks that list and would
// otherwise draw a freed object.
void DustClass::FreeRO()
{
    if (!RO) return;
    if (ROList) std::erase(*ROList, RO);
    RO->Free();
    RO = nullptr;
}

void DustClass::Free()
{
    FreeRO();
    Shell_ = {};
    TFollowerUnit::Free();
}

// Starts the cloud afresh and may be called again, since the old render object is freed first.
// With 5000, 250 and 25 there are 625 points per cell, cells of 500 and a fade band of 112.5. A
// cell is as wide as the whole shell, which is why eight cells around the eye suffice.
void DustClass::Setup(int32_t count, float outer, float inner)
{
    PointCount = std::max(0, count);
    PointsPerCell = PointCount / CellCount;
    OuterRadius = outer;
    InnerRadius = inner;
    FadeBand = (outer - inner) * 0.5f;
    CellSize = outer * 2;

    FreeRO();
    // Direct3D 9 does not allow dynamic buffers in the managed pool, and the discarding lock in
    // Fill needs a dynamic buffer. Pool, usage and lock flag therefore have to change together.
    RO = TRenderObject::CreateByFlags(gfx::D3DPOOL_DEFAULT,
                                      RS_ZENABLE_OFF | RS_LIGHTING_OFF | RS_ZWRITE_OFF | RS_CLIPPING_ON,
                                      RS_ZENABLE_ON | RS_LIGHTING_ON | RS_ZWRITE_ON, RO_LINELIST, 0,
                                      uint32_t(PointCount), gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY);
    RO->SetName("dust");
    if (IRenderStatesInterface* rs = RO->GetRenderStates())
        rs->AddSetState(gfx::D3DRS_DIFFUSEMATERIALSOURCE, gfx::D3DMCS_COLOR1, "");
    if (ROMaterialClass* m = RO->GetMaterial(0)) {
        m->SetTexturingTechnique(51);
        // No primitives until Fill has written some, so an unfilled buffer is not drawn.
        m->SetPrimitiveCount(0);
    }
    AddRO(RO);

    // Cells smaller than 1 give a range of 0 and put their points at the cell's origin. The upper
    // limit keeps the conversion inside uint32_t.
    const uint32_t range = CellSize >= 1 ? uint32_t(std::min(CellSize, 4.0e9f)) : 0;
    for (int32_t c = 0; c < CellCount; ++c) {
        Cells[c] = TCell{};
        auto& points = Points[c];
        points.assign(size_t(PointsPerCell), TD3DXVector3{});
        for (TD3DXVector3& p : points) {
            // Three draws in this order: a seeded run repeats its cloud.
            p.x = float(range ? rtl::Random(range) : 0);
            p.y = float(range ? rtl::Random(range) : 0);
            p.z = float(range ? rtl::Random(range) : 0);
        }
    }
    // A new buffer: nothing of the old cloud's build is left to fill.
    FillPending_ = false;
    DrawnPoints_ = 0;
}

// Each field is read separately and a missing one keeps its present value, so a table may give
// just some of them. The answer is true on both return paths, even after the empty table has been
// reported.
bool DustClass::DustLoadFromLua(const std::string& name)
{
    const std::string key = DustEntryExpr(name);
    // Only a table that is there and empty is the fault: a missing one keeps
    // the defaults, though the game's length counts it as 0 as well.
    if (LuaEvalStr("type(" + key + ")") != "table") return true;
    if (LuaEvalStr("length(" + key + ")") == "0")
        ReportError("DustClass.DustLoadFromLua: " + key + ", DustParticles must be declared", "mhl");
    const std::string context = "DustClass.DustLoadFromLua: " + Name_ + ", ";
    struct TField {
        const char* Name;
        float* Value;
    };
    for (const TField& f : {TField{"DustLen", &DustLen}, TField{"DecayConstant", &DecayConstant},
                            TField{"LenghDecayConstant", &LenghDecayConstant}}) {
        const std::string text = LuaEvalStr(key + "." + f.Name);
        if (!text.empty()) *f.Value = float(ads2f(text, context + f.Name));
    }
    const std::string colour = LuaEvalStr(key + ".BaseColor");
    // The "$" is Pascal's mark for a hexadecimal number, so the table holds bare hex digits.
    if (!colour.empty()) BaseColor = TD3DColor(ads2i("$" + colour, context + "BaseColor"));
    return true;
}

// The current values move to the previous ones before the camera is read. Calling this twice for
// one camera state therefore makes both copies equal, which Tick uses after a long frame.
void DustClass::UpdateCamera(IViewportCamera* camera)
{
    PrevCameraMatrix = CameraMatrix;
    PrevCameraPos = CameraPos;
    PrevCameraTarget = CameraTarget;
    camera->GetPosition(CameraPos);
    camera->GetTarget(CameraTarget);
    camera->GetEyeMatrix(CameraMatrix);
    CameraCell[0] = CellIndex(CameraPos.x, CellSize);
    CameraCell[1] = CellIndex(CameraPos.y, CellSize);
    CameraCell[2] = CellIndex(CameraPos.z, CellSize);
}

void DustClass::Tick(float dt)
{
    TFollowerUnit::Tick(dt);
    IViewportCamera* camera = RE_GameCamera;
    if (!camera) return;
    UpdateCamera(camera);
    // A long frame: both copies alike, so it draws no streak.
    if (dt > 100) UpdateCamera(camera);
    // Streak length is camera speed times DustLen: a move of 30 in a dt of 20 with DustLen 15
    // gives 22.5. A dt of 0 keeps the last length and avoids a division by zero.
    if (dt != 0) {
        TD3DXVector3 d;
        Vec3Subtract(CameraPos, PrevCameraPos, d);
        StreakLength = Vec3Length(d) / dt * DustLen;
    }
    // Filled when drawn: a tick with no frame after it uploads nothing.
    if (!RenderPaused()) PlanGeometry();
}

// Plans and fills at once, for use outside the cycle of tick and draw.
void DustClass::BuildGeometry()
{
    PlanGeometry();
    FillPendingGeometry();
}

void DustClass::FillPendingGeometry()
{
    // The flag makes a plan be filled once, however many draws or counts follow it. A newer plan
    // simply replaces one that was not filled.
    if (!FillPending_) return;
    FillPending_ = false;
    Fill(Fill_);
}

// Carries out a pending fill first, so the count belongs to the latest plan and not to the one
// before.
int32_t DustClass::DrawnPoints()
{
    FillPendingGeometry();
    return DrawnPoints_;
}

// Slots that already hold a wanted cell are claimed in a first pass, and only then are the rest
// reassigned. Points belong to slots, so this keeps the visible dust in place. When the eye's x
// index goes from 1 to 2, the four slots at x = 1 stay and the four at x = 0 move to x = 2.
void DustClass::PlanGeometry()
{
    bool matched[CellCount] = {};
    for (TCell& c : Cells) c.InUse = false;
    int32_t wanted[CellCount][3];
    for (int32_t w = 0; w < CellCount; ++w) {
        // The index is rounded, so the eye is at most half a cell from the corner where the eight
        // cells meet. The outer radius is half a cell too: with the eye at 620 the shell spans 370
        // to 870, inside the cells covering 0 to 1000.
        for (int32_t k = 0; k < 3; ++k) wanted[w][k] = CameraCell[k] + WantedCellOffsets[w][k];
        for (TCell& c : Cells)
            if (!c.InUse && c.X == wanted[w][0] && c.Y == wanted[w][1] && c.Z == wanted[w][2]) {
                c.InUse = true;
                matched[w] = true;
                break;
            }
    }
    for (int32_t w = 0; w < CellCount; ++w) {
        if (matched[w]) continue;
        // Eight cells are wanted and there are eight slots, so each unmatched cell finds a free
        // one.
        for (TCell& c : Cells)
            if (!c.InUse) {
                c.X = wanted[w][0];
                c.Y = wanted[w][1];
                c.Z = wanted[w][2];
                c.InUse = true;
                break;
            }
    }

    // Carries a point from the previous camera to the current one: the inverse of the old matrix,
    // then the new one. Equal matrices give the identity and thus no motion. A matrix that cannot
    // be inverted is replaced by the identity instead of stopping the build.
    TD3DXMatrix inverse;
    if (!D3DXMatrixInverse(inverse, nullptr, PrevCameraMatrix)) inverse = IdentityMatrix;
    TD3DXMatrix moved;
    D3DXMatrixMultiply(moved, inverse, CameraMatrix);
    // Copies: a setting changed before the draw must not reach this build.
    Fill_ = {CameraPos, moved, InnerRadius, OuterRadius, FadeBand, StreakLength, LenghDecayConstant, BaseColor, {}};
    for (int32_t c = 0; c < CellCount; ++c)
        Fill_.Origins[c] = {float(Cells[c].X) * CellSize, float(Cells[c].Y) * CellSize, float(Cells[c].Z) * CellSize};
    FillPending_ = true;
}

void DustClass::Fill(const TFill& fill)
{
    // Set first, so that an early return or a failed lock reports no points.
    DrawnPoints_ = 0;
    if (!RO || PointCount <= 0) return;
    const uint32_t capacity = uint32_t(PointCount) * 2;
    // The points in the shell first, so that the lock (and the upload) covers
    // only the vertices drawn, not the whole buffer.
    Shell_.clear();
    // Each point takes four vertices, so 5000 points give 10000 vertices and room for 2500 points
    // in the shell. The break below leaves one cell's loop; once the buffer is full, the following
    // cells stop at their first point.
    for (int32_t c = 0; c < CellCount; ++c) {
        const TD3DXVector3& origin = fill.Origins[c];
        for (const TD3DXVector3& point : Points[c]) {
            // More points in the shell than the buffer holds: the rest are
            // not written (the buffer holds count x 2 vertices).
            if ((Shell_.size() + 1) * 4 > capacity) break;
            TD3DXVector3 p, d;
            Vec3Add(point, origin, p);
            Vec3Subtract(p, fill.CameraPos, d);
            const float distance = Vec3Length(d);
            // Both radii are inclusive, and the negated form also drops a point whose distance is
            // NaN.
            if (!(fill.InnerRadius <= distance && distance <= fill.OuterRadius)) continue;
            Shell_.push_back({p, distance});
        }
    }
    const uint32_t v = uint32_t(Shell_.size()) * 4;
    // Nothing drawn, nothing locked (a count of 0 would lock the whole buffer).
    if (v > 0) {
        void* data = nullptr;
        // Discarding gives up the old contents, so every vertex that will be drawn must be written
        // in the loop below.
        if (RO->LockVertices(data, 0, v, gfx::D3DLOCK_DISCARD) < 0 || !data) return;
        auto* out = static_cast<TVertexDiffuseTex2*>(data);
        const float alpha = float((fill.BaseColor >> 24) & 0xFF) / 255.0f;
        const float band = fill.FadeBand;
        for (const TShellPoint& s : Shell_) {
            const TD3DXVector3& p = s.Point;
            TD3DXVector3 q, m;
            // q is where the point would be had it moved along with the camera, so m runs against
            // the camera's motion at that point. The length is taken before m is normalised,
            // because the decay below needs the real displacement.
            D3DXVec3TransformCoord(q, p, fill.Moved);
            Vec3Subtract(p, q, m);
            const float length = 2 * Vec3Length(m);
            // A still camera: m is zero and stays zero, the streak collapses
            // onto its point.
            D3DXVec3Normalize(m, m);
            // The direction comes from each point's own motion, but the length is the same for
            // all. The streak reaches this far to either side, so it is twice StreakLength from
            // end to end.
            Vec3Scale(m, m, fill.StreakLength);
            // Brightness rises from 0 at the inner radius to 1 mid-shell and falls to 0 at the
            // outer one. With radii 25 and 250 the band is 112.5: a distance of 81.25 gives e =
            // 56.25 and f = 0.5, and 193.75 gives e = 168.75 and again 0.5.
            const float e = s.Distance - fill.InnerRadius;
            float f = 0;
            // A shell without thickness has no band to fade over (0 / 0).
            if (band > 0) f = e <= band ? e / band : (2 * band - e) / band;
            f *= alpha;
            // A constant of 0: any motion is past it (no gain), none is 0 / 0.
            const float decay = fill.LenghDecayConstant != 0 ? length / fill.LenghDecayConstant
                                                             : (length > 0 ? 1.0f : 0.0f);
            // A gain between 2 and 1: a still camera doubles the brightness, a length of 750
            // against a constant of 1500 gives about 1.41, and from 1500 on there is no gain.
            f *= std::exp2(std::max(0.0f, 1 - decay));
            const TD3DColor colour = ScaleColorRGB(fill.BaseColor, f);
            TD3DXVector3 back, front;
            Vec3Subtract(p, m, back);
            Vec3Add(p, m, front);
            // Two lines per point, each running from a colour of 0 at its end to the full colour
            // at the point, so the streak fades out both ways.
            MakeVertexDiffuseTex2(back, 0, out[0], 0, 0, 0, 0);
            MakeVertexDiffuseTex2(p, colour, out[1], 0, 0, 0, 0);
            MakeVertexDiffuseTex2(front, 0, out[2], 0, 0, 0, 0);
            MakeVertexDiffuseTex2(p, colour, out[3], 0, 0, 0, 0);
            out += 4;
        }
        RO->UnlockVertices();
    }
    DrawnPoints_ = int32_t(Shell_.size());
    // Two vertices make one line, so 2500 points draw 5000 primitives. This is also reached with v
    // at 0, which stops the previous vertices from being drawn again.
    if (ROMaterialClass* m = RO->GetMaterial(0)) m->SetPrimitiveCount(v / 2);
}

void DustClass::RenderSelf()
{
    // The vertices are already in world coordinates, so the world transform must be the identity.
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &IdentityMatrix._11);
    RenderExtra();
    if (!_Is(BRU_VISIBLE) || !ROList) return;
    // Comes after the visibility test, so hidden dust costs no fill or upload.
    FillPendingGeometry();
    for (TRenderObject* ro : *ROList)
        if (ro) ro->Render();
}

// --- LensClass ---------------------------------------------------------------------------------

void LensClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_BLENDED | BRU_LENSFLARE);
    // A render object left from an earlier initialisation is kept. SetTexture and SetQuad do
    // nothing without one, so they come after this block.
    if (!RO) {
        RO = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED,
                                          RS_ZENABLE_OFF | RS_LIGHTING_OFF | RS_ZWRITE_OFF | RS_CLIPPING_ON,
                                          RS_ZENABLE_ON | RS_LIGHTING_ON | RS_ZWRITE_ON, RO_TLQUAD, 0, 1, 0);
        RO->SetName("lens");
        if (ROMaterialClass* m = RO->GetMaterial(0)) {
            m->SetTexturingTechnique(60);
            m->SetTwoSided();
        }
    }
    SetTexture("lens.bmp");
    SetQuad(0xFFFFFFFF, -1, -1, 1, 1);
    RelativePos = 0;
    RelativeDelta = 1.5f;
    RelativeSize = 1;
    BaseColor = {};
    CurrentColor = {1, 1, 1, 1};
    FadeLimit = 0.3f;
    Fade = 0;
    Size = 600;
    SetFading(true);
}

void LensClass::Free()
{
    if (RO) {
        RO->Free();
        RO = nullptr;
    }
    TBaseRenderUnit::Free();
}

void LensClass::SetTexture(const std::string& name)
{
    if (!RO) return;
    if (ROMaterialClass* m = RO->GetMaterial(0))
        m->SetTexture(0, TextureManager() ? TextureManager()->GetTexture("Fx\\" + name, 0, true) : nullptr);
}

void LensClass::SetQuad(TD3DColor colour, float left, float top, float right, float bottom)
{
    void* data = nullptr;
    if (!RO || RO->LockVertices(data, 0, 4, 0) < 0 || !data) return;
    auto* v = static_cast<TVertexTL*>(data);
    const float corners[4][4] = {{left, bottom, 0, 0}, {left, top, 0, 1}, {right, bottom, 1, 0}, {right, top, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i].specular = 0;
        MakeVertexTL(v[i], colour, corners[i][0], corners[i][1], 0.9f, 1.0f, corners[i][2], corners[i][3]);
    }
    RO->UnlockVertices();
}

void LensClass::SetPosition(const TD3DXVector3& p)
{
    TBaseRenderUnit::SetPosition(p);
    TD3DViewport9 vp;
    if (TViewportRecord* rec = GetViewport()) vp = rec->Viewport;
    const float cx = float(vp.Width) * 0.5f, cy = float(vp.Height) * 0.5f;
    // Slides the lens along the line from the flare's screen point through the viewport centre: k
    // = 0 is the point itself, 1 the centre and 2 the mirrored point. In 800 x 600, a point at
    // (100, 100) with RelativePos 0.5 and RelativeDelta 1.5 has k = 1.5 and lands at (550, 400).
    const float k = 2 * RelativePos * RelativeDelta;
    const TD3DXVector3 q{p.x + (cx - p.x) * k, p.y + (cy - p.y) * k, p.z - p.z * k};
    // Local and world position both get the pixel position directly, replacing what the base set,
    // because RenderSelf builds the quad from World_ without any projection.
    Local_._41 = q.x;
    Local_._42 = q.y;
    Local_._43 = q.z;
    SetWorldPosition(q);
}

void LensClass::Tick(float dt)
{
    TBaseRenderUnit::Tick(dt);
    // The share of the fade reached so far: 0.15 of a limit of 0.3 gives half the base colour. It
    // uses Fade as it stood before this tick's step.
    const float k = FadeLimit > 0 ? Fade / FadeLimit : 0.0f;
    CurrentColor = {BaseColor.r * k, BaseColor.g * k, BaseColor.b * k, BaseColor.a * k};
    // Alpha is held at 0.3, so the fade shows in the red, green and blue parts.
    CurrentColor.a = 0.3f;
    // A positive FadeSpeed darkens and a negative one brightens: with speed 1 and a dt of 20 the
    // step is 0.02, so a full 0.3 is gone after 15 ticks. The upper bound is kept from going below
    // 0 because clamp needs ordered bounds.
    Fade = std::clamp(Fade - 0.001f * dt * FadeSpeed, 0.0f, std::max(FadeLimit, 0.0f));
}

void LensClass::RenderSelf()
{
    // Size is the edge length in pixels, so 600 reaches 300 to each side. The quad is rewritten at
    // each draw because position and colour change between draws.
    const float half = Size * 0.5f;
    SetQuad(ColorToD3DColor(CurrentColor), World_._41 - half, World_._42 - half, World_._41 + half,
            World_._42 + half);
    if (RO && CurrentColor.a > 1.0f / 255.0f) RO->Render();
}

// --- LensflareClass ----------------------------------------------------------------------------

void LensflareClass::InitBRU(TBaseRenderUnit* parent)
{
    TFollowerUnit::InitBRU(parent);
    SetName("Lensflare");
    _Set(BRU_BLENDED | BRU_LENSFLARE);
    FlareSize = 600.0f;
    HadLenses_ = false;
    BeginFading(true);
    Flare = this;
}

bool LensflareClass::AddLens(LensClass*& lens)
{
    lens = static_cast<LensClass*>(LensClass::Class().Init(this));
    AddChild(lens);
    // Lets CheckLenses tell a flare that has lost its lenses, which is reported, from one that has
    // had none yet, which is not.
    HadLenses_ = true;
    return true;
}

std::vector<LensClass*> LensflareClass::Lenses() const
{
    std::vector<LensClass*> out;
    for (TBaseRenderUnit* c : ChildsBRU)
        if (auto* lens = dynamic_cast<LensClass*>(c)) out.push_back(lens);
    return out;
}

// Run before each change to all lenses. One child without the lens flag blocks the whole
// operation, so the change is made to all the lenses or to none. An empty list is reported only if
// the caller asks for it.
bool LensflareClass::CheckLenses(const char* operation, bool countReported)
{
    if (countReported && HadLenses_ && ChildsBRU.empty()) {
        const std::string what = std::string(operation) == "SetOnlyBaseColor" ? "set base color" : "set ";
        ReportError(std::string("LensflareClass.") + operation +
                        ": ChildsBRU.Count=0, (there is no element to " + what + ", " + Name_,
                    "mhl");
        return false;
    }
    for (TBaseRenderUnit* c : ChildsBRU)
        if (c && !c->_Is(BRU_LENSFLARE)) {
            ReportError(std::string("LensflareClass.") + operation + ": not bru._Is(BRU_LENSFLARE); " + Name_, "mhl");
            return false;
        }
    return true;
}

void LensflareClass::SetRelativeDelta2(float delta)
{
    if (!CheckLenses("SetRelativeDelta2", true)) return;
    for (LensClass* lens : Lenses()) lens->RelativeDelta = delta;
}

void LensflareClass::SetOnlyBaseColor(TD3DColor colour)
{
    if (!CheckLenses("SetOnlyBaseColor", true)) return;
    for (LensClass* lens : Lenses()) lens->BaseColor = D3DColorToColor(colour);
}

void LensflareClass::SetSize(float)
{
    if (!CheckLenses("SetSize", false)) return;
    for (LensClass* lens : Lenses()) lens->Size = FlareSize * lens->RelativeSize;
}

void LensflareClass::BeginFading(bool on)
{
    if (!CheckLenses("BeginFading", false)) return;
    for (LensClass* lens : Lenses()) lens->SetFading(on);
}

void LensflareClass::SetLensPositions(const TD3DXVector3& p)
{
    for (TBaseRenderUnit* c : ChildsBRU)
        if (c) c->SetPosition(p);
}

void LensflareClass::LoadFromLua(const BoundingSphereStruct& sphere, const std::string& lightName, TD3DColor colour)
{
    LightName_ = lightName;
    const std::string entry = FxEntryExpr(lightName);
    // Lua lists start at 1, and the first entry that is no table or has no RelativePos ends the
    // list. An entry lacking its size or texture is a fault instead: the method returns at once,
    // keeping the lenses made so far but skipping the size, colour and placement below.
    for (int32_t i = 1; i <= 100; ++i) {
        const std::string item = entry + ".lens[" + rtl::IntToStr(i) + "]";
        // Ask before indexing: reading past the last lens printed a script error every load.
        if (!LuaEvalBool("type(" + entry + ") == 'table' and type(" + entry + ".lens) == 'table' and type(" + item +
                         ") == 'table'"))
            break;
        const std::string pos = LuaEvalStr(item + ".RelativePos");
        if (pos.empty()) break;
        const std::string size = LuaEvalStr(item + ".RelativeSize");
        if (size.empty()) {
            ReportError("RelativeSize", "mhl");
            return;
        }
        const std::string texture = LuaEvalStr(item + ".texture");
        if (texture.empty()) {
            ReportError("texture", "mhl");
            return;
        }
        LensClass* lens = nullptr;
        AddLens(lens);
        lens->RelativePos = float(ads2f(pos, "1112"));
        lens->RelativeSize = float(ads2f(size, "1113"));
        lens->SetTexture(texture);
        lens->SetName(Name_ + "_" + GetHex() + ".lensfx_" + lens->GetHex());
    }
    // Size and colour are copied into the lenses that exist at this moment, so both calls must
    // come after the loop.
    SetSize(FlareSize);
    SetOnlyBaseColor(colour);
    TD3DXMatrix m = Local_;
    for (float* row : {&m._11, &m._21, &m._31})
        for (int k = 0; k < 3; ++k) row[k] *= sphere.Radius;
    SetBaseMatrix(m);
    SetPosition(sphere.Centre);
}

// Tests the line from the eye to the flare, first against the unblended planet units and then
// against the cached ships, and stops at the first hit. Blended planet units do not hide the
// flare.
bool LensflareClass::IsOccluded()
{
    TD3DXVector3 eye, sun;
    if (IViewportCamera* camera = GetCamera()) camera->GetPosition(eye);
    GetPosition(sun);
    TEnvironmentClass* env = nullptr;
    if (RE_GetEnvironment(env) && env)
        for (TBaseRenderUnit* u : env->GetUnitsByFlags(BRU_PLANETUNIT))
            if (!u->_Is(BRU_BLENDED) && u->IntersectsRay(eye, sun)) return true;
    if (TEngine)
        if (IShipsOps* ships = TEngine->GetShipsOps())
            for (TBaseRenderUnit* u : ships->GetCachedShipsList(BRU_SHIPLIKE))
                if (u && u->IntersectsRay(eye, sun)) return true;
    return false;
}

void LensflareClass::RenderSelf()
{
    IViewportCamera* camera = GetCamera();
    TD3DXVector3 eye, dir{1, 0, 0};
    TD3DXMatrix view = IdentityMatrix, projection = IdentityMatrix;
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    if (camera) {
        camera->SetTransforms(false, nullptr, nullptr, 3.0f, 150000.0f);
        camera->GetPosition(eye);
        camera->GetDirection(dir);
        camera->GetViewMatrix(view);
        camera->GetProjectionMatrix(projection);
    }
    TD3DViewport9 vp;
    if (TViewportRecord* rec = GetViewport()) vp = rec->Viewport;
    TD3DXVector3 p;
    GetPosition(p);
    TD3DXMatrix wv, wvp;
    D3DXMatrixMultiply(wv, World_, view);
    D3DXMatrixMultiply(wvp, wv, projection);
    TD3DXVector4 clip;
    // The flare's own origin is projected, with w = 1 so that the translation counts.
    D3DXVec4Transform(clip, TD3DXVector4{0, 0, 0, 1}, wvp);
    // On the eye plane there is no screen point: the centre, as the unit
    // projection has it, rather than an infinity.
    const float w = float(vp.Width), h = float(vp.Height);
    // Maps -1..1 to pixels with y turned over: in 800 x 600, projected values of 0.5 and 0.5 give
    // (600, 150).
    const float sx = clip.w != 0 ? (clip.x / clip.w + 1) * w * 0.5f : w * 0.5f;
    const float sy = clip.w != 0 ? (1 - clip.y / clip.w) * h * 0.5f : h * 0.5f;
    TD3DXVector3 toSun;
    Vec3Subtract(p, eye, toSun);
    const float lengths = Vec3Length(toSun) * Vec3Length(dir);
    // The cosine of the angle between the view direction and the line to the flare. It is 0 when
    // either has no length, which the test below treats as not in view.
    const float cosA = lengths > 0 ? Vec3Dot(toSun, dir) / lengths : 0.0f;
    // The lenses are placed in the viewport's own pixels, where their
    // centre line and sizes are measured: scaling by the interface scale
    // as well would move them off the line on any screen but 1024 x 768.
    SetLensPositions({sx, sy, 0});
    if (CalcProjectedSize(p, eye, Base_._11, projection._11) > 0) SetSize(FlareSize);
    // The negated test sends a NaN cosine here too. The flare fades out instead of being hidden at
    // once.
    if (!(cosA > 0)) {
        BeginFading(false);
    } else {
        SetVisible(true);
        // Looking straight at the flare gives 1.5, a cosine of 0.5 gives 2.25, and the value nears
        // 3 at the edge. The lenses were already placed above, so the new value counts from their
        // next SetPosition.
        SetRelativeDelta2(3 - 1.5f * cosA);
        const bool onScreen = float(vp.X) < sx && sx < w && float(vp.Y) < sy && sy < h;
        // The ray tests run only when the point is on screen, since the left side is evaluated
        // first.
        BeginFading(onScreen && !IsOccluded());
    }
    RenderExtra();
}
