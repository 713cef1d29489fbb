// The sky and the star field: the generator's draws for a fixed seed, the
// same seed twice, alpha bitmaps that thin the field out or stop it, the
// settings of the sky entry, and the base matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/VarManager.h"
#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_Stars.h"
#include "tests/scene/WorldKit.h"

using namespace worldkit;
using yorv_test::Reported;

namespace {

// The program's generator, written out once more from its definition.
struct TLcg {
    uint32_t Seed;
    // Unsigned arithmetic wraps modulo 2^32, which is part of the generator. Each Int or Real
    // takes exactly one step, so equal seeds at the end mean equal numbers of draws in practice.
    void Next() { Seed = Seed * 134775813u + 1u; }
    // Scales the seed to 0 .. n-1 by keeping the high half of a 64-bit product. With Seed
    // 0x80000000 and n 21 the result is 10.
    uint32_t Int(uint32_t n)
    {
        Next();
        return uint32_t((uint64_t(Seed) * n) >> 32);
    }
    float Real()
    {
        Next();
        // Divided as double and rounded to float last; the order matters for matching bits. Seeds
        // from 4294967168 up round to 1.0f.
        return float(Seed / 4294967296.0);
    }
};

// Copies the vertices out while the buffer is locked, so the result stays valid after the unlock
// and after the field is generated again. The buffer must hold at least n vertices.
std::vector<TVertexDiffuseTex2> Vertices(TRenderObject* ro, uint32_t n)
{
    void* p = nullptr;
    ro->LockVertices(p, 0, n, 0);
    auto* v = static_cast<TVertexDiffuseTex2*>(p);
    std::vector<TVertexDiffuseTex2> out(v, v + n);
    ro->UnlockVertices();
    return out;
}

// A 24-bit bitmap: the left columns black, the rest white.
std::string Bitmap(int w, int h, int blackColumns)
{
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels are 15 bytes and take 16, while
    // 16 pixels are 48 and need no padding.
    const int row = (w * 3 + 3) / 4 * 4;
    std::string b;
    // Writes the low byte first, as the format wants, whatever the byte order of the machine.
    auto u32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i) b.push_back(char((x >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint16_t x) {
        b.push_back(char(x & 0xFF));
        b.push_back(char(x >> 8));
    };
    b += "BM";
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header; the file size
    // is that plus the padded rows.
    u32(uint32_t(54 + row * h));
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(w));
    u32(uint32_t(h));
    u16(1);
    u16(24);
    u32(0);
    u32(uint32_t(row * h));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // All rows are alike, so the order in which the format stores them makes no difference. With
    // blackColumns equal to w the inner loop never runs and the picture is all black.
    for (int y = 0; y < h; ++y) {
        std::string line(size_t(row), '\0');
        for (int x = blackColumns; x < w; ++x) line[size_t(x) * 3] = line[size_t(x) * 3 + 1] = line[size_t(x) * 3 + 2] = char(0xFF);
        b += line;
    }
    return b;
}

class Stars_ : public TWorldTest {
protected:
    // Made without a parent, so no tree frees it; it goes into Owned for TearDown. Those from
    // BuildSystem belong to the planet system's environment and must not be added there.
    TStarsClass* MakeStars(uint32_t points, uint32_t quads)
    {
        auto* s = static_cast<TStarsClass*>(TStarsClass::Class().Init(nullptr));
        Owned.push_back(s);
        s->MakeStarObjects(points, quads);
        return s;
    }
    void TearDown() override
    {
        // Free is called only when DiscardBRU returns true. This runs before the base class takes
        // the world down.
        for (TStarsClass* s : Owned)
            if (s->DiscardBRU()) s->Free();
        TWorldTest::TearDown();
    }
    // A planet system with sky "Sky:Blue"; its sky entry gets extra.
    TStarsClass* BuildSystem(const std::string& extra, std::vector<uint32_t> skyMatrix = cmkit::MatrixWords())
    {
        TWorldFile f;
        f.Scene("system");
        f.Object("Sky:Blue", std::move(skyMatrix));
        f.StringTable().Eof();
        f.Save(Path("sys.cm"));
        SaveSkyModel();
        SetSkyEntry("Blue", extra);
        // The model, the sky entry and the world file have to be in place by now. Loading comes
        // first because CreateEnvironment is called on the planet system it sets up.
        WorldLinks().LoadPlanetSystem(Path("sys.cm"));
        PlanetSystem->CreateEnvironment(Path("sys.cm"));
        TEnvironmentClass* env = PlanetSystem->PeekEnvironment();
        TBaseRenderUnit* stars = nullptr;
        EXPECT_TRUE(env->FindChildByClass(TStarsClass::Class(), stars));
        return static_cast<TStarsClass*>(stars);
    }
    std::vector<TStarsClass*> Owned;
};

TEST(StarsNames, AlphaFileNameInsertsBeforeTheExtension)
{
    EXPECT_EQ(StarsAlphaFileName("sky.bmp"), "sky_alpha.bmp");
    EXPECT_EQ(StarsAlphaFileName("data/sky.dds"), "data/sky_alpha.dds");
    EXPECT_EQ(StarsAlphaFileName(""), "");
}

TEST_F(Stars_, FixedSeedDrawsAsWorkedOut)
{
    TStarsClass* s = MakeStars(3, 2);
    s->GenerateStars(12345, "");
    ASSERT_EQ(s->PlacedStars, 3);
    ASSERT_EQ(s->PlacedBigStars, 2);
    const auto points = Vertices(s->ROStars, 3);
    // Two quads of two triangles each, without shared vertices: 2 * 6 = 12.
    const auto quads = Vertices(s->ROBigStars, 12);

    TLcg g{12345};
    // Both values live across the loops. A class draw of 16 or 17 keeps the class of the star
    // before, and the first quad takes its size and colour from the last point star's brightness.
    int cls = 2;
    int brightness = 100;
    for (int i = 0; i < 3; ++i) {
        const uint32_t r = g.Int(21);
        // Of the 21 values, one gives class 0, two give class 1, sixteen give class 2 and two
        // leave cls as it was.
        cls = r == 20 ? 0 : (r == 18 || r == 19) ? 1 : r < 16 ? 2 : cls;
        const float a = g.Real(), b = g.Real(), c = g.Real();
        // This draw does not show in the vertex but must be taken, or every later value would
        // shift.
        EXPECT_LT(g.Real(), 1.0f);
        // Brightness runs over 205 to 254, 100 to 199 or 20 to 99 by class, and goes into the
        // alpha byte of a white vertex.
        brightness = cls == 0 ? 205 + int(g.Int(50)) : cls == 1 ? 100 + int(g.Int(100)) : 20 + int(g.Int(80));
        EXPECT_FLOAT_EQ(points[size_t(i)].x, 0.5f - a) << i;
        EXPECT_FLOAT_EQ(points[size_t(i)].y, 0.5f - b) << i;
        EXPECT_FLOAT_EQ(points[size_t(i)].z, 0.5f - c) << i;
        EXPECT_EQ(points[size_t(i)].diffuse, uint32_t(brightness) << 24 | 0xFFFFFFu) << i;
    }
    for (int j = 0; j < 2; ++j) {
        const int qcls = g.Int(21) == 20 ? 0 : 1;
        const float ax = g.Real() * 2 * std::numbers::pi_v<float>;
        const float ay = g.Real() * 2 * std::numbers::pi_v<float>;
        const float az = g.Real() * 2 * std::numbers::pi_v<float>;
        // Size and grey use the brightness from before this quad's own draw at the end of the
        // loop. For 100, m is about 0.472 and grey is 120; from 213 up, grey is capped at 255.
        const float m = (float(brightness) / 255.0f + 0.3f) * 1.3f * 0.75f * 0.7f;
        const uint32_t grey = uint32_t(std::min(255L, std::lrint(brightness * 1.2)));
        EXPECT_LT(g.Real(), 1.0f);
        brightness = qcls == 0 ? 150 + int(g.Int(100)) : 50 + int(g.Int(100));
        TD3DXMatrix rx, ry, rz, zy, w;
        D3DXMatrixRotationX(rx, ax);
        D3DXMatrixRotationY(ry, ay);
        D3DXMatrixRotationZ(rz, az);
        // The turns are combined as Z, then Y, then X; another order would move the corners.
        D3DXMatrixMultiply(zy, rz, ry);
        D3DXMatrixMultiply(w, zy, rx);
        // Corner (-m, -m, 100): each component a row of w times the point.
        const TD3DXVector3 corner{w._11 * -m + w._12 * -m + w._13 * 100, w._21 * -m + w._22 * -m + w._23 * 100,
                          w._31 * -m + w._32 * -m + w._33 * 100};
        const TVertexDiffuseTex2& v0 = quads[size_t(j) * 6];
        EXPECT_NEAR(v0.x, corner.x, 1e-3f) << j;
        EXPECT_NEAR(v0.y, corner.y, 1e-3f) << j;
        EXPECT_NEAR(v0.z, corner.z, 1e-3f) << j;
        EXPECT_EQ(v0.diffuse, grey << 16 | grey << 8 | grey) << j;
        // Two triangles that share the diagonal from (0, 1) to (1, 0).
        const float uv[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(quads[size_t(j) * 6 + size_t(k)].u1, uv[k][0]);
            EXPECT_EQ(quads[size_t(j) * 6 + size_t(k)].v1, uv[k][1]);
            EXPECT_EQ(quads[size_t(j) * 6 + size_t(k)].u2, 0.0f);
        }
    }
    // Six draws a point star and six a quad: nothing else was drawn.
    EXPECT_EQ(rtl::RandSeed(), g.Seed);
}

TEST_F(Stars_, SameSeedTwiceGivesTheSameField)
{
    TStarsClass* a = MakeStars(50, 20);
    TStarsClass* b = MakeStars(50, 20);
    a->GenerateStars(777, "");
    b->GenerateStars(777, "");
    const auto pa = Vertices(a->ROStars, 50), pb = Vertices(b->ROStars, 50);
    const auto qa = Vertices(a->ROBigStars, 120), qb = Vertices(b->ROBigStars, 120);
    EXPECT_EQ(std::memcmp(pa.data(), pb.data(), pa.size() * sizeof(pa[0])), 0);
    EXPECT_EQ(std::memcmp(qa.data(), qb.data(), qa.size() * sizeof(qa[0])), 0);
    // The same object is filled again with the next seed; pa is a copy, so it still holds the
    // first field.
    b->GenerateStars(778, "");
    const auto pc = Vertices(b->ROStars, 50);
    EXPECT_NE(std::memcmp(pa.data(), pc.data(), pa.size() * sizeof(pa[0])), 0);
}

TEST_F(Stars_, HalfBlackAlphaPlacesStarsOnlyWhereItIsBright)
{
    yorv_test::WriteText(Path("sky_alpha.bmp"), Bitmap(16, 8, 8));
    rtl::TBitmapImage image;
    std::string error;
    const std::string bytes = Bitmap(16, 8, 8);
    ASSERT_TRUE(rtl::ReadBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error));
    TStarsClass* s = MakeStars(200, 10);
    // The sky's own name is passed, and the alpha file written above is found from it by the
    // inserted "_alpha".
    s->GenerateStars(99, Path("sky.bmp"));
    ASSERT_EQ(s->PlacedStars, 200);
    // The density is looked up in the same bitmap, decoded separately, at each placed star's
    // position.
    for (const auto& v : Vertices(s->ROStars, 200)) EXPECT_GT(StarsDensity(image, {v.x, v.y, v.z}), 0.5f);
    EXPECT_EQ(s->PlacedBigStars, 10);
}

TEST_F(Stars_, AllBlackAlphaStopsAtTheRejectLimitKeepingNothing)
{
    // All four columns are black, so every candidate is turned down and only the reject limit can
    // end the loop.
    yorv_test::WriteText(Path("sky_alpha.bmp"), Bitmap(4, 4, 4));
    TStarsClass* s = MakeStars(5, 3);
    s->GenerateStars(5, Path("sky.bmp"));
    EXPECT_EQ(s->PlacedStars, 0);
    EXPECT_EQ(s->PlacedBigStars, 0);
    EXPECT_EQ(s->ROStars->GetMaterial(0)->GetPrimitiveCount(), 0u);
}

TEST_F(Stars_, AlphaFileThatIsNoBitmapThrows)
{
    // A missing alpha name is allowed, as the tests with "" show, but a file that is there and
    // cannot be decoded has to throw.
    yorv_test::WriteText(Path("sky_alpha.bmp"), "not a bitmap at all");
    TStarsClass* s = MakeStars(5, 3);
    EXPECT_THROW(s->GenerateStars(5, Path("sky.bmp")), std::runtime_error);
}

TEST_F(Stars_, SettingsOfTheSkyEntry)
{
    // These stand in where the sky entry's Stars table gives no number. The last case shows both:
    // maxstars comes out as 7, and maxbigstars 0 is raised to 1, as is a 0 from the entry itself.
    iniVars.Put("maxstars", TVariant(int32_t(7)));
    iniVars.Put("maxbigstars", TVariant(int32_t(0)));
    struct {
        const char* Extra;
        bool Field;
        int32_t Points, Quads;
    } cases[] = {
        {"", false, 0, 0},
        {"Stars = { disable = 1 }", false, 0, 0},
        {"Stars = { maxstars = 5, maxbigstars = 3 }", true, 5, 3},
        {"Stars = { maxstars = 0 }", true, 1, 1},
        {"Stars = { x = 1 }", true, 7, 1},
    };
    for (const auto& c : cases) {
        TStarsClass* s = BuildSystem(c.Extra);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ROStars != nullptr, c.Field) << c.Extra;
        EXPECT_EQ(s->ROBigStars != nullptr, c.Field) << c.Extra;
        if (c.Field) {
            EXPECT_EQ(s->MaxStars, c.Points) << c.Extra;
            EXPECT_EQ(s->MaxBigStars, c.Quads) << c.Extra;
        }
        // The sky, its tops and its star object are drawn either way, in key order.
        ASSERT_NE(s->ROSky, nullptr);
        ASSERT_NE(s->ROSkyTops, nullptr);
        ASSERT_NE(s->ROStarObject, nullptr);
        EXPECT_EQ((*s->GetROList())[0], s->ROSky);
        EXPECT_EQ(s->SkyTextureName, "");
        EXPECT_EQ(s->GetName(), "stars");
        EXPECT_FLOAT_EQ(s->GetRenderOrder(), 0.1f);
        // Each round writes and loads the same sys.cm, so the old system is unloaded and a frame
        // drawn before the next one is built.
        UnloadPlanetSystem();
        brutest::DrawnFrame(Root);
    }
    iniVars.Put("maxstars", TVariant(int32_t(0)));
}

TEST_F(Stars_, BaseAxesAreOneHundredLong)
{
    // Scaled 2, 3 and 5 along its axes, turned, and moved.
    TD3DXMatrix m;
    D3DXMatrixRotationZ(m, 0.7f);
    const float scale[3] = {2, 3, 5};
    float* rows[3] = {&m._11, &m._21, &m._31};
    // Scales whole rows, since a row of the matrix is one axis; the turn stays as it was.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) rows[r][i] *= scale[r];
    std::vector<uint32_t> words;
    // The entry takes twelve words: the nine axis values row by row, then the position, each as
    // the bits of a float.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) words.push_back(F(rows[r][i]));
    for (float t : {40.0f, 50.0f, 60.0f}) words.push_back(F(t));
    TStarsClass* s = BuildSystem("", words);
    const TD3DXMatrix& base = s->GetBaseMatrix();
    for (const float* row : {&base._11, &base._21, &base._31})
        EXPECT_NEAR(std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]), 100.0f, 1e-3f);
    EXPECT_EQ(base._41, 0.0f);
    // The turn has to survive the change of length: 100 * cos(0.7) is about 76.48, where the scale
    // of 2 would otherwise give about 1.53.
    EXPECT_NEAR(base._11, 100.0f * std::cos(0.7f), 1e-3f);
}

TEST_F(Stars_, BuildWithoutAnEnvironmentIsReported)
{
    TWorldFile f;
    f.Scene("system");
    f.Object("Sky:Blue");
    f.StringTable().Eof();
    f.Save(Path("sys.cm"));
    SaveSkyModel();
    SetSkyEntry("Blue");
    // The system is loaded but CreateEnvironment is left out on purpose, so the environment made
    // below belongs to no planet system.
    WorldLinks().LoadPlanetSystem(Path("sys.cm"));
    TCMTreeRef tree = CMTreeManager().GetCMTree(Path("sys.cm"));
    auto* env = static_cast<TEnvironmentClass*>(TEnvironmentClass::Class().Init(nullptr));
    env->EnvironmentSet.SkyLuaName = "Blue";
    env->EnvironmentSet.SkyGeomobjName = "sky:gone";
    TStarsClass* s = MakeStars(1, 1);
    // Without an environment of the planet system there is nothing to build from.
    EXPECT_THROW(s->Build(tree, env), EShutdownRequested);
    EXPECT_TRUE(Reported("TStarsClass.Build: not RE_GetEnvironmentSet(pEnv)"));
    // This environment has no parent, so the test frees it itself; s is freed by TearDown.
    if (env->DiscardBRU()) env->Free();
}

}  // namespace

namespace {

// An empty folder in the sky entry: the model is read from the name alone,
// relative to the working folder, not from the file system's root.
TEST_F(Stars_, EmptyPathReadsTheModelByItsNameAlone)
{
    // The working folder belongs to the whole process, so it is kept here and set back at the end.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
    TWorldFile f;
    f.Scene("system");
    f.Object("Sky:Blue");
    f.StringTable().Eof();
    f.Save(Path("sys.cm"));
    SaveSkyModel("skyhere.cm");
    // Written straight into the mesh table, because the empty path is the point of the test.
    Lua.RunCommand("mesh[\"Blue\"] = { path = \"\", name = \"skyhere.cm\" }");
    WorldLinks().LoadPlanetSystem(Path("sys.cm"));
    PlanetSystem->CreateEnvironment(Path("sys.cm"));
    TBaseRenderUnit* stars = nullptr;
    ASSERT_TRUE(PlanetSystem->PeekEnvironment()->FindChildByClass(TStarsClass::Class(), stars));
    EXPECT_NE(static_cast<TStarsClass*>(stars)->ROSky, nullptr);
    std::filesystem::current_path(saved);
}

}  // namespace
