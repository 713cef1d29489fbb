/*
 * Builds and draws the sky as one render unit. Build takes the current environment set, makes
 * render objects from its sky model, then sizes two star objects with MakeStarObjects and fills
 * them with GenerateStars. That step draws random candidates and keeps them by the brightness
 * StarsDensity reads from the alpha bitmap, so the sky object and its texture name must be in
 * place first. Sort keys fix the order in which RenderSelf draws the shared object list. The two
 * star objects are owned here and leave that list before they are freed.
 */
#include "scene/RE_Stars.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "platform/fs.h"
#include "render/RE_Buffers.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_Geometry.h"
#include "render/RE_Fog.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_Shader.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_Environment.h"

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float TwoPi = 2.0f * Pi;
// Rejected candidates allowed per star asked for: a black alpha bitmap
// would otherwise never let the count be reached.
constexpr uint64_t RejectsPerStar = 1000;

// Halves to the even neighbour (the default rounding mode).
long RoundEven(double x)
{
    return std::lrint(x);
}

// The states of the sky's model objects before they draw.
void SetSkyStates(TRenderObject* ro, bool restoreDepth)
{
    IRenderStatesInterface* rs = ro->GetRenderStates();
    if (!rs) return;
    // Must come before the adds: the states below carry an empty tag themselves.
    rs->RemoveUntaggedStates();
    rs->AddSetState(gfx::D3DRS_ZENABLE, 0, "");
    rs->AddSetState(gfx::D3DRS_LIGHTING, 0, "");
    rs->AddSetState(gfx::D3DRS_ZWRITEENABLE, 0, "");
    rs->AddSetState(gfx::D3DRS_CLIPPING, RS_TRUE, "");
    rs->AddSetState(gfx::D3DRS_DIFFUSEMATERIALSOURCE, gfx::D3DMCS_MATERIAL, "");
    // The sky object asks for this and turns depth testing and writing on again; skytops and STAR_
    // objects leave both off for what follows them in the list.
    if (restoreDepth) {
        rs->AddRestoreState(gfx::D3DRS_ZENABLE, 1, "");
        rs->AddRestoreState(gfx::D3DRS_ZWRITEENABLE, RS_TRUE, "");
    }
}

// The 3 x 4 transform the quads are placed with: each output component is
// that row of the 3 x 3 part times the point plus the row's fourth element.
TD3DXVector3 RowTransform(const TD3DXMatrix& m, float x, float y, float z)
{
    // Rows serve as coefficients here, the reverse of D3DXVec3TransformCoord. An affine D3DX
    // matrix keeps its translation in _41 to _43 and has zeros in _14, _24 and _34, so such a
    // translation does not move the quads.
    return {m._11 * x + m._12 * y + m._13 * z + m._14, m._21 * x + m._22 * y + m._23 * z + m._24,
            m._31 * x + m._32 * y + m._33 * z + m._34};
}

// The alpha bitmap of the sky texture, when its file exists.
bool LoadAlpha(const std::string& skyTexture, rtl::TBitmapImage& image)
{
    const std::string name = StarsAlphaFileName(skyTexture);
    // A missing file is no error: the caller then spreads the stars evenly.
    if (name.empty() || !fs::FileExists(name)) return false;
    std::string bytes;
    std::string error;
    if (!fs::ReadFile(name, bytes) ||
        !rtl::ReadBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error))
        throw std::runtime_error("TStarsClass.GenerateStars: " + name + ": " + error);
    // A picture without pixels counts as no bitmap at all.
    return image.Width > 0 && image.Height > 0;
}

}  // namespace

// The last four characters are taken as dot and extension without a check: "sky.dds" gives
// "sky_alpha.dds". A shorter name gets the mark in front, so "abc" gives "_alphaabc".
std::string StarsAlphaFileName(const std::string& skyTexture)
{
    if (skyTexture.size() < 4) return skyTexture.empty() ? std::string() : "_alpha" + skyTexture;
    return skyTexture.substr(0, skyTexture.size() - 4) + "_alpha" + skyTexture.substr(skyTexture.size() - 4);
}

// Turns the direction into yaw and pitch, these into a pixel, and answers the mean of its three
// colours. In a picture of 257 by 129, d = (1, 0, 0) has yaw 0, which the quarter turn shifts to
// 3/2 Pi, and pitch 0, which becomes Pi/2: column 192, row 64.
float StarsDensity(const rtl::TBitmapImage& alpha, const TD3DXVector3& d)
{
    if (alpha.Width == 0 || alpha.Height == 0) return 1.0f;
    // The world's up axis is z.
    const TD3DXVector3 v{d.x, d.z, d.y};
    TD3DXVector3 flat{v.x, 0, v.z};
    D3DXVec3Normalize(flat, flat);
    // Arccos covers just half the circle, 0 to Pi; the sign of v.z picks the other half. The clamp
    // keeps a cosine rounded past 1 from giving NaN.
    float yaw = std::acos(std::clamp(flat.x, -1.0f, 1.0f));
    if (v.z < 0) yaw = TwoPi - yaw;
    TD3DXVector3 n;
    D3DXVec3Normalize(n, v);
    float pitch = std::asin(std::clamp(n.y, -1.0f, 1.0f));
    yaw -= Pi / 2;
    if (yaw < 0)
        yaw += TwoPi;
    else if (yaw > TwoPi)
        yaw -= TwoPi;
    // Elevation is stretched by 1/0.7 around the middle row: 45 degrees lands at about 0.86 Pi,
    // and some 63 degrees reaches Pi, the top row. Steeper directions wrap round by Pi below,
    // which keeps the value within the picture.
    pitch = pitch / 0.7f + Pi / 2;
    if (pitch < 0)
        pitch += Pi;
    else if (pitch > Pi)
        pitch -= Pi;
    const double w1 = double(alpha.Width) - 1;
    const double h1 = double(alpha.Height) - 1;
    long px = RoundEven(w1 * yaw / TwoPi);
    // Row 0 stands for pitch Pi, so the row number falls as the stretched pitch rises.
    long py = RoundEven(h1 - h1 * pitch / Pi);
    // Float edges may land one pixel outside the picture.
    px = std::clamp(px, 0L, long(alpha.Width) - 1);
    py = std::clamp(py, 0L, long(alpha.Height) - 1);
    // Four bytes to a pixel; the fourth is not read.
    const uint8_t* p = &alpha.Pixels[(size_t(py) * alpha.Width + size_t(px)) * 4];
    // White gives 765 / 255 * 0.3333333, a hair below 1; black gives 0, which the strict
    // comparison in GenerateStars can never pass.
    return float((int(p[2]) + int(p[1]) + int(p[0])) / 255.0 * 0.3333333);
}

void TStarsClass::Init(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::Init(parent);
    _Set(BRU_SOLID | BRU_STARS);
    // Member initialisers run once, at construction, so a unit initialised again needs its
    // pointers cleared here.
    ROStars = ROBigStars = ROSky = ROSkyTops = ROStarObject = nullptr;
    SetName("stars");
    SetRenderOrder(0.1f);
}

// Can be called at any time and repeatedly, since the pointers end as null. The list entries go
// first: RenderSelf and the inherited teardown walk the same list and must not meet a freed
// object.
void TStarsClass::FreeOwnObjects()
{
    if (ROList) {
        auto& list = *ROList;
        std::erase_if(list, [this](TRenderObject* ro) { return ro == ROStars || ro == ROBigStars; });
    }
    if (ROStars) ROStars->Free();
    if (ROBigStars) ROBigStars->Free();
    ROStars = ROBigStars = nullptr;
}

bool TStarsClass::DiscardBRU()
{
    FreeOwnObjects();
    // Dropped without a Free, since these belong to the sky model.
    ROSky = ROSkyTops = ROStarObject = nullptr;
    return TBaseRenderUnit::DiscardBRU();
}

void TStarsClass::Free()
{
    // Has to precede the inherited Free, after which the members may no longer be touched.
    FreeOwnObjects();
    TBaseRenderUnit::Free();
}

// Replaces an earlier pair, so a second call neither leaks nor draws the stars twice. A count of 0
// is raised to 1, which keeps the buffers from having no room at all.
void TStarsClass::MakeStarObjects(uint32_t points, uint32_t quads)
{
    FreeOwnObjects();
    MaxStars = int32_t(points == 0 ? 1 : points);
    MaxBigStars = int32_t(quads == 0 ? 1 : quads);
    ROStars = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, 0, 0, RO_POINTLIST, 0, uint32_t(MaxStars), 0);
    ROStars->SetName("ROStars");
    if (IRenderStatesInterface* rs = ROStars->GetRenderStates()) {
        rs->AddSetState(gfx::D3DRS_ZENABLE, 0, "");
        rs->AddSetState(gfx::D3DRS_LIGHTING, 0, "");
        rs->AddSetState(gfx::D3DRS_ZWRITEENABLE, 0, "");
        rs->AddSetState(gfx::D3DRS_CLIPPING, RS_TRUE, "");
        rs->AddSetState(gfx::D3DRS_DIFFUSEMATERIALSOURCE, gfx::D3DMCS_MATERIAL, "");
        rs->AddRestoreState(gfx::D3DRS_DIFFUSEMATERIALSOURCE, gfx::D3DMCS_COLOR1, "");
    }
    if (ROMaterialClass* m = ROStars->GetMaterial(0)) {
        m->SetTexturingTechnique(90);
        // A provisional figure: GenerateStars lowers it to the number of stars really placed.
        m->SetPrimitiveCount(uint32_t(MaxStars));
    }
    // Without depth testing, later objects cover earlier ones. The keys run from the sky at 0 over
    // skytops at 0.1 and STAR_ objects at 0.11 to points at 0.2 and quads at 0.3.
    ROStars->SortKey = 0.2f;
    AddRO(ROStars);

    ROBigStars = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, 0, 0, RO_QUADLIST, 0, uint32_t(MaxBigStars), 0);
    ROBigStars->SetName("ROBigStars");
    if (IRenderStatesInterface* rs = ROBigStars->GetRenderStates()) {
        rs->AddRestoreState(gfx::D3DRS_ZENABLE, 0, "");
        rs->AddSetState(gfx::D3DRS_DIFFUSEMATERIALSOURCE, gfx::D3DMCS_MATERIAL, "");
    }
    if (ROMaterialClass* m = ROBigStars->GetMaterial(0)) {
        m->SetTexturingTechnique(61);
        m->SetTexture(0, TextureManager()->GetTexture("Stars/skystar", 0, true));
    }
    ROBigStars->SortKey = 0.3f;
    AddRO(ROBigStars);
}

// Answers false when there is no environment set or the sky's geometry object is not in the tree.
// An empty sky name skips the model but still goes on to the star settings.
bool TStarsClass::Build(const TCMTreeRef& tree, IEnvironment* environment)
{
    TEnvironmentSet* env = nullptr;
    if (!RE_GetEnvironmentSet(env)) {
        ReportError("TStarsClass.Build: not RE_GetEnvironmentSet(pEnv)", "mhl");
        return false;
    }
    const std::string sky = env->SkyLuaName;
    const std::string entry = MeshEntryExpr(sky);
    if (!sky.empty()) {
        const std::string path = LuaEvalStr(entry + ".path");
        const std::string name = LuaEvalStr(entry + ".name");
        GeomObjStruct* geom = nullptr;
        // The caller's tree supplies just the placement of the sky; the shapes come from the sky's
        // own model, loaded below.
        if (!tree || !tree->FindGeomObj(env->SkyGeomobjName, geom)) {
            ReportError("TStarsClass.Build: not _cmtree.GetGeomobject(penv.SkyGeomobjName,pgeomobj): " +
                            env->SkyGeomobjName,
                        "mhl");
            return false;
        }
        // An empty folder must not turn the model name into a path from the
        // file system's root.
        const std::string file = path.empty() ? name : path + "/" + name;
        TCMTreeRef model = CMTreeManager().GetCMTree(file);
        ROSky = model->CreateRO("base", 0, 0);
        SkyTextureName.clear();
        if (ROSky) {
            // The model's first material: the render object's own empty one
            // (no primitives) comes before the model's.
            for (size_t i = 0; i < ROSky->MaterialCount(); ++i) {
                ROMaterialClass* m = ROSky->GetMaterial(i);
                if (!m || m->GetPrimitiveCount() == 0) continue;
                if (ITexture* t = m->GetTexture(0)) SkyTextureName = t->GetFileName();
                // Stops at the first material with primitives even if it has no texture; the name
                // then stays empty, no alpha bitmap is looked for and the field is even.
                break;
            }
            ROSky->SortKey = 0;
            AddRO(ROSky);
        }
        TD3DXMatrix base = geom->Matrix;
        // The sky keeps its orientation but not its position, as it surrounds the eye wherever
        // that is.
        MatrixClearTranslation(base);
        // Rows are the axes (row vectors): each made 100 long.
        for (float* row : {&base._11, &base._21, &base._31}) {
            // Scale in the source matrix is lost on purpose: a row (0, 3, 4) has length 5 and
            // becomes (0, 60, 80). A zero row stays zero instead of being divided by zero.
            const float len = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
            for (int i = 0; i < 3; ++i) row[i] = len > 0 ? row[i] / len * 100.0f : 0.0f;
        }
        SetBaseMatrix(base);
        std::string skyName;
        if (environment) environment->GetSkyLuaMeshName(skyName);
        if (ROSky) {
            SetSkyStates(ROSky, true);
            if (IFogOperationsInterface* fog = ROSky->GetFog()) fog->FogLoadFromLua(skyName, "GlobalSkyFog");
        }
        ROSkyTops = model->CreateRO("skytops", 0, 0);
        if (ROSkyTops) {
            ROSkyTops->SortKey = 0.1f;
            AddRO(ROSkyTops);
            SetSkyStates(ROSkyTops, false);
            if (IFogOperationsInterface* fog = ROSkyTops->GetFog()) fog->FogLoadFromLua(skyName, "GlobalSkyFog");
        }
        for (const auto& obj : model->Objects) {
            // Matches the mark anywhere in the name and in any case. Each match is drawn, while
            // ROStarObject ends up pointing at the last one.
            if (rtl::UpperCase(obj->Name).find("STAR_") == std::string::npos) continue;
            TRenderObject* ro = model->CreateRO(obj->Name, 0, 0);
            if (!ro) continue;
            ROStarObject = ro;
            ro->SortKey = 0.11f;
            AddRO(ro);
            SetSkyStates(ro, false);
        }
    }
    SetRenderOrder(0.1f);
    SetName("stars");
    // Empty text here leaves existing star objects as they are; the disable switch below removes
    // them.
    if (!LuaEvalStr("length(" + entry + ".Stars)").empty()) {
        if (LuaEvalStr(entry + ".Stars.disable") == "1") {
            FreeOwnObjects();
        } else {
            // The script's value wins, then the ini variable of the same name, then 0. The
            // variable may be held as integer, text or float; a float loses its fraction, so 12.9
            // counts as 12.
            auto count = [&](const std::string& field) {
                const std::string text = LuaEvalStr(entry + ".Stars." + field);
                if (!text.empty()) return ads2i(text, "TStarsClass.Build: Stars." + field);
                if (!iniVars.Exists(field)) return 0;
                TVariant v;
                iniVars.Get(field, v);
                if (const int32_t* p = std::get_if<int32_t>(&v)) return *p;
                if (const std::string* s = std::get_if<std::string>(&v))
                    return s->empty() ? 0 : ads2i(*s, "TStarsClass.Build: ini." + field);
                if (const float* f = std::get_if<float>(&v)) return int32_t(*f);
                return 0;
            };
            // A negative count is no count at all.
            const int32_t points = std::max(0, count("maxstars"));
            const int32_t quads = std::max(0, count("maxbigstars"));
            MakeStarObjects(uint32_t(points), uint32_t(quads));
            // Comes after the sky was made, because it reads ROSky's matrix and the texture name
            // found above.
            GenerateStars(0, SkyTextureName);
        }
    }
    SortROList();
    return true;
}

void TStarsClass::GenerateStars(uint32_t seed, const std::string& skyTexture)
{
    if (seed == 0)
        rtl::Randomize();
    else
        rtl::Randomize(seed);
    rtl::TBitmapImage alpha;
    const bool hasAlpha = LoadAlpha(skyTexture, alpha);
    auto density = [&](const TD3DXVector3& d) { return hasAlpha ? StarsDensity(alpha, d) : 1.0f; };
    const TD3DXMatrix skyMatrix = ROSky ? ROSky->LocalMatrix : IdentityMatrix;

    // Shared by both loops. A quad takes its size and grey from the value left by the quad before
    // it, the first one from the last point star.
    int32_t brightness = 100;
    PlacedStars = 0;
    if (ROStars && MaxStars > 0) {
        void* data = nullptr;
        ROStars->LockVertices(data, 0, uint32_t(MaxStars), 0);
        auto* v = static_cast<TVertexDiffuseTex2*>(data);
        int cls = 2;
        uint64_t rejects = 0;
        const uint64_t maxRejects = RejectsPerStar * uint64_t(MaxStars);
        while (v && PlacedStars < MaxStars) {
            // Of 21 values one gives a bright star, two a medium one and sixteen a faint one; 16
            // and 17 keep the class of the previous candidate, placed or not.
            const uint32_t r = rtl::Random(21);
            if (r == 20)
                cls = 0;
            else if (r == 18 || r == 19)
                cls = 1;
            else if (r < 16)
                cls = 2;
            const float a = float(rtl::RandomFloat());
            const float b = float(rtl::RandomFloat());
            const float c = float(rtl::RandomFloat());
            // A point in a cube around the origin, not on a sphere; StarsDensity normalises the
            // direction itself.
            const TD3DXVector3 d{0.5f - a, 0.5f - b, 0.5f - c};
            if (!(rtl::RandomFloat() < density(d))) {
                // Rejects add up over the whole run and are not reset by a success: 500 stars
                // allow 500000 of them.
                if (++rejects >= maxRejects) {
                    WriteLog("TStarsClass.GenerateStars: stopped at " + std::to_string(PlacedStars) + " of " +
                             std::to_string(MaxStars) + " stars: the alpha bitmap lets too few through");
                    break;
                }
                continue;
            }
            // The ranges are 205 to 254, 100 to 199 and 20 to 99, so the value always fits the one
            // byte it is shifted into.
            if (cls == 0)
                brightness = 205 + int32_t(rtl::Random(50));
            else if (cls == 1)
                brightness = 100 + int32_t(rtl::Random(100));
            else
                brightness = 20 + int32_t(rtl::Random(80));
            TD3DXVector3 p;
            D3DXVec3TransformCoord(p, d, skyMatrix);
            // Points stay white and carry their brightness in the top byte, alpha: 205 gives
            // 0xCDFFFFFF.
            v[PlacedStars] = {p.x, p.y, p.z, uint32_t(brightness) << 24 | 0xFFFFFFu, 0, 0, 0, 0};
            ++PlacedStars;
        }
        ROStars->UnlockVertices();
        // Cuts off the unwritten tail of the buffer when the loop stopped early.
        if (ROMaterialClass* m = ROStars->GetMaterial(0)) m->SetPrimitiveCount(uint32_t(PlacedStars));
    }

    PlacedBigStars = 0;
    if (ROBigStars && MaxBigStars > 0) {
        void* data = nullptr;
        ROBigStars->LockVertices(data, 0, uint32_t(MaxBigStars) * 6, 0);
        auto* v = static_cast<TVertexDiffuseTex2*>(data);
        uint64_t rejects = 0;
        const uint64_t maxRejects = RejectsPerStar * uint64_t(MaxBigStars);
        while (v && PlacedBigStars < MaxBigStars) {
            const int cls = rtl::Random(21) == 20 ? 0 : 1;
            const float ax = float(rtl::RandomFloat()) * TwoPi;
            const float ay = float(rtl::RandomFloat()) * TwoPi;
            const float az = float(rtl::RandomFloat()) * TwoPi;
            TD3DXMatrix rx, ry, rz, zy, m;
            D3DXMatrixRotationX(rx, ax);
            D3DXMatrixRotationY(ry, ay);
            D3DXMatrixRotationZ(rz, az);
            D3DXMatrixMultiply(zy, rz, ry);
            D3DXMatrixMultiply(m, zy, rx);
            // Half the edge of a quad that stands 100 away from the origin: brightness 100 gives
            // (0.392 + 0.3) * 0.6825, about 0.47.
            const float half = (float(brightness) / 255.0f + 0.3f) * 1.3f * 0.75f * 0.7f;
            // Brighter than 212 would overflow the colour byte into the next one.
            const uint32_t grey = uint32_t(std::clamp(RoundEven(double(brightness) * 1.2), 0L, 255L));
            float dens = 1.0f;
            if (hasAlpha) {
                // One corner stands for the whole quad, which is tiny at this distance. The
                // direction is taken before the sky matrix, as with the points.
                TD3DXVector3 t = RowTransform(m, -half, -half, 100.0f);
                D3DXVec3Normalize(t, t);
                dens = density(t);
            }
            if (!(rtl::RandomFloat() < dens)) {
                if (++rejects >= maxRejects) {
                    WriteLog("TStarsClass.GenerateStars: stopped at " + std::to_string(PlacedBigStars) + " of " +
                             std::to_string(MaxBigStars) + " star quads: the alpha bitmap lets too few through");
                    break;
                }
                continue;
            }
            brightness = cls == 0 ? 150 + int32_t(rtl::Random(100)) : 50 + int32_t(rtl::Random(100));
            TD3DXMatrix w;
            // RowTransform applies the right-hand factor first, so the quad is turned by its
            // random rotation and then by the sky matrix.
            D3DXMatrixMultiply(w, skyMatrix, m);
            const uint32_t colour = grey << 16 | grey << 8 | grey;
            const struct {
                float x, y, u, v;
            } corners[6] = {{-half, -half, 0, 0}, {-half, half, 0, 1}, {half, -half, 1, 0},
                            {half, -half, 1, 0},  {-half, half, 0, 1}, {half, half, 1, 1}};
            TVertexDiffuseTex2* q = v + size_t(PlacedBigStars) * 6;
            for (int k = 0; k < 6; ++k) {
                const TD3DXVector3 p = RowTransform(w, corners[k].x, corners[k].y, 100.0f);
                q[k] = {p.x, p.y, p.z, colour, corners[k].u, corners[k].v, 0, 0};
            }
            ++PlacedBigStars;
        }
        ROBigStars->UnlockVertices();
        // Primitives are triangles here, two to a quad, while the buffer holds six vertices for
        // each.
        if (ROMaterialClass* mat = ROBigStars->GetMaterial(0)) mat->SetPrimitiveCount(uint32_t(PlacedBigStars) * 2);
    }
}

void TStarsClass::RenderSelf()
{
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    if (IViewportCamera* camera = GetCamera()) camera->SetTransforms(true, nullptr, nullptr, 3.0f, 150000.0f);
    RenderExtra();
    // Hiding the unit stops its own list; RenderExtra has run by then either way.
    if (!_Is(BRU_VISIBLE) || !ROList) return;
    for (TRenderObject* ro : *ROList)
        if (ro) ro->Render();
}
