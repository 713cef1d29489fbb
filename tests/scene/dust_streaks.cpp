// Dust around the camera: its settings from the sky's mesh entry, the cloud
// of points per cell, cells recycled as the camera moves, and the streaks
// with their brightness across the shell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_Buffers.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "tests/scene/WorldKit.h"

using namespace worldkit;
using yorv_test::Reported;

namespace {

// The game camera's camera: an eye looking along +X.
class TDustCamera : public IViewportCamera {
public:
    void GetViewMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetProjectionMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetRotationMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetInverseViewMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void RemoveObject(TBaseRenderUnit*) override {}
    void GetPosition(TD3DXVector3& out) override { out = Eye; }
    void GetDirection(TD3DXVector3& out) override { out = Dir; }
    TD3DXVector3 Eye, Dir{1, 0, 0};
};

class Dust : public TWorldTest {
protected:
    void SetUp() override
    {
        TWorldTest::SetUp();
        SavedCamera = RE_GameCamera;
        RE_GameCamera = &Camera;
    }
    void TearDown() override
    {
        RE_GameCamera = SavedCamera;
        DesktopPauseFlag = nullptr;
        for (DustClass* d : Made)
            if (d->DiscardBRU()) d->Free();
        TWorldTest::TearDown();
    }
    DustClass* MakeDust()
    {
        auto* d = static_cast<DustClass*>(DustClass::Class().Init(nullptr));
        Made.push_back(d);
        return d;
    }
    // A small dust of eight points, one a cell, every one outside the shell
    // but the one of cell 0 at offset.
    DustClass* OnePoint(const TD3DXVector3& offset)
    {
        DustClass* d = MakeDust();
        d->Setup(64, 250, 25);
        for (auto& points : d->Points)
            for (auto& p : points) p = {499, 499, 499};
        d->Points[0][0] = offset;
        return d;
    }
    // Two camera updates at eye: a still camera.
    void StillAt(DustClass* d, const TD3DXVector3& eye)
    {
        Camera.Eye = eye;
        d->UpdateCamera(&Camera);
        d->UpdateCamera(&Camera);
    }
    // The vertices a draw now would draw.
    std::vector<TVertexDiffuseTex2> Vertices(DustClass* d)
    {
        d->FillPendingGeometry();
        void* data = nullptr;
        std::vector<TVertexDiffuseTex2> out;
        const uint32_t n = d->RO->GetMaterial(0)->GetPrimitiveCount() * 2;
        if (n == 0 || d->RO->LockVertices(data, 0, n, gfx::D3DLOCK_READONLY) < 0 || !data) return out;
        const auto* v = static_cast<const TVertexDiffuseTex2*>(data);
        out.assign(v, v + n);
        d->RO->UnlockVertices();
        return out;
    }
    void ExpectFatal(const std::function<void()>& f, const std::string& text)
    {
        EXPECT_THROW(f(), EShutdownRequested);
        EXPECT_TRUE(Reported(text)) << text << "\n" << roottest::ReportsText();
    }

    TDustCamera Camera;
    IViewportCamera* SavedCamera = nullptr;
    std::vector<DustClass*> Made;
};

TEST_F(Dust, StartsWithItsDefaultsAndAFixedCloud)
{
    rtl::Randomize(77);
    DustClass* d = MakeDust();
    EXPECT_EQ(d->GetName(), "dust");
    EXPECT_EQ(d->GetStrID(), "dust");
    EXPECT_TRUE(d->_Is(BRU_BLENDED | BRU_DUST));
    void* p = nullptr;
    EXPECT_TRUE(d->QueryInterface(IID_IDust, &p));
    EXPECT_EQ(p, static_cast<IDust*>(d));
    EXPECT_EQ(d->PointCount, 5000);
    EXPECT_EQ(d->PointsPerCell, 625);
    EXPECT_EQ(d->OuterRadius, 250.0f);
    EXPECT_EQ(d->InnerRadius, 25.0f);
    EXPECT_EQ(d->FadeBand, 112.5f);
    EXPECT_EQ(d->CellSize, 500.0f);
    EXPECT_EQ(d->BaseColor, 0xFF302020u);
    EXPECT_EQ(d->DustLen, 15.0f);
    EXPECT_EQ(d->LenghDecayConstant, 1500.0f);
    EXPECT_EQ(d->DecayConstant, 4000.0f);
    ASSERT_NE(d->RO, nullptr);
    EXPECT_EQ(d->RO->PrimitiveType, gfx::D3DPT_LINELIST);
    EXPECT_EQ(d->RO->VertexCount, 10000u);
    EXPECT_EQ(d->RO->GetVertexBuffer()->GetFVF(), FVF_DIFFUSE_TEX2);
    EXPECT_EQ(d->RO->GetMaterial(0)->GetTexturingTechnique(), 51);
    for (const auto& c : d->Cells) EXPECT_EQ(c.X, 65535);
    for (const auto& points : d->Points)
        for (const auto& q : points) {
            EXPECT_TRUE(q.x >= 0 && q.x < 500 && q.x == std::floor(q.x)) << q.x;
            EXPECT_TRUE(q.z >= 0 && q.z < 500) << q.z;
        }
    // The same seed, the same cloud.
    rtl::Randomize(77);
    DustClass* again = MakeDust();
    for (int c = 0; c < DustClass::CellCount; ++c)
        for (size_t i = 0; i < again->Points[c].size(); i += 97) {
            EXPECT_EQ(again->Points[c][i].x, d->Points[c][i].x);
            EXPECT_EQ(again->Points[c][i].z, d->Points[c][i].z);
        }
}

TEST_F(Dust, SettingsComeFromTheSkysDustParticles)
{
    const struct {
        const char* Sky;
        const char* Entry;  // Lua for mesh[sky]; nullptr: no entry at all
        float DustLen, Lengh, Decay;
        TD3DColor Colour;
    } cases[] = {
        {"Deep", nullptr, 15, 1500, 4000, 0xFF302020},
        {"Deep", "{}", 15, 1500, 4000, 0xFF302020},
        {"Deep", "{ DustParticles = { DustLen = 20 } }", 20, 1500, 4000, 0xFF302020},
        {"Deep", "{ DustParticles = { BaseColor = \"FF808080\", LenghDecayConstant = 300, DecayConstant = 9 } }", 15,
         300, 9, 0xFF808080},
        {"odd \"]] name", "{ DustParticles = { BaseColor = \"00FFFFFF\" } }", 15, 1500, 4000, 0x00FFFFFF},
    };
    // The game's length, which counts a missing table as 0: a sky without
    // dust settings is no fault.
    Lua.RunCommand("function length(t) if type(t) ~= 'table' then return 0 end "
                   "local n = 0 for _ in pairs(t) do n = n + 1 end return n end");
    for (const auto& c : cases) {
        Lua.RunCommand("mesh = {}");
        if (c.Entry) Lua.RunCommand("mesh[" + LuaQuote(c.Sky) + "] = " + c.Entry);
        DustClass* d = MakeDust();
        EXPECT_TRUE(d->DustLoadFromLua(c.Sky));
        EXPECT_EQ(d->DustLen, c.DustLen) << c.Sky;
        EXPECT_EQ(d->LenghDecayConstant, c.Lengh) << c.Sky;
        EXPECT_EQ(d->DecayConstant, c.Decay) << c.Sky;
        EXPECT_EQ(d->BaseColor, c.Colour) << c.Sky;
    }
    EXPECT_TRUE(roottest::ReportsText().empty()) << roottest::ReportsText();
}

TEST_F(Dust, AnEmptyDustTableAndBadNumbersAreFatal)
{
    const struct {
        const char* Entry;
        const char* Report;
    } cases[] = {
        {"{ DustParticles = {} }",
         "DustClass.DustLoadFromLua: mesh[\"Deep\"].DustParticles, DustParticles must be declared"},
        {"{ DustParticles = { DustLen = \"long\" } }", "DustClass.DustLoadFromLua: dust, DustLen"},
        {"{ DustParticles = { BaseColor = \"GG\" } }", "DustClass.DustLoadFromLua: dust, BaseColor"},
        {"{ DustParticles = { LenghDecayConstant = \"x\" } }", "DustClass.DustLoadFromLua: dust, LenghDecayConstant"},
    };
    for (const auto& c : cases) {
        Lua.RunCommand(std::string("mesh = { Deep = ") + c.Entry + " }");
        DustClass* d = MakeDust();
        ExpectFatal([&] { d->DustLoadFromLua("Deep"); }, c.Report);
    }
}

TEST_F(Dust, BrightnessRisesFromTheInnerRadiusAndFallsToTheOuter)
{
    // A still camera: no motion, so the length factor is 2.
    const struct {
        float Distance;
        bool Drawn;
        TD3DColor Colour;
    } cases[] = {
        {24, false, 0},
        {25, true, 0xFF000000},
        {25 + 112.5f / 2, true, 0xFF302020},
        {137.5f, true, 0xFF604040},
        {250, true, 0xFF000000},
        {251, false, 0},
    };
    for (const auto& c : cases) {
        DustClass* d = OnePoint({c.Distance, 0, 0});
        StillAt(d, {0, 0, 0});
        d->BuildGeometry();
        ASSERT_EQ(d->DrawnPoints(), c.Drawn ? 1 : 0) << c.Distance;
        if (!c.Drawn) continue;
        auto v = Vertices(d);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[1].diffuse, c.Colour) << c.Distance;
        EXPECT_EQ(v[3].diffuse, c.Colour);
        EXPECT_EQ(v[0].diffuse, 0u);
        EXPECT_EQ(v[2].diffuse, 0u);
        // The streak of a still camera collapses onto its point.
        for (const auto& x : v) {
            EXPECT_EQ(x.x, c.Distance);
            EXPECT_EQ(x.y, 0.0f);
        }
    }
    // A shell without thickness and a length constant of 0: no band and no
    // decay to divide by, the brightness stays a number.
    DustClass* thin = MakeDust();
    thin->Setup(8, 25, 25);
    for (auto& points : thin->Points) points[0] = {499, 499, 499};
    thin->Points[0][0] = {25, 0, 0};
    thin->LenghDecayConstant = 0;
    StillAt(thin, {0, 0, 0});
    thin->BuildGeometry();
    ASSERT_EQ(thin->DrawnPoints(), 1);
    EXPECT_EQ(Vertices(thin)[1].diffuse, 0xFF000000u);
    // A length constant of 0 and a moving eye: the streak gets no gain.
    DustClass* still = OnePoint({137.5f, 0, 0});
    still->LenghDecayConstant = 0;
    Camera.Eye = {0, 0, 0};
    still->Tick(16);
    Camera.Eye = {8, 0, 0};
    still->Tick(16);
    EXPECT_EQ(Vertices(still)[1].diffuse, ScaleColorRGB(0xFF302020, 104.5f / 112.5f));
    // An alpha of 0 leaves every point black.
    DustClass* d = OnePoint({137.5f, 0, 0});
    d->BaseColor = 0x00FFFFFF;
    StillAt(d, {0, 0, 0});
    d->BuildGeometry();
    EXPECT_EQ(Vertices(d)[1].diffuse, 0xFF000000u);
}

TEST_F(Dust, AMovingCameraStretchesStreaksAlongItsMotion)
{
    DustClass* d = OnePoint({137.5f, 0, 0});
    Camera.Eye = {0, 0, 0};
    d->Tick(16);
    Camera.Eye = {8, 0, 0};
    d->Tick(16);
    EXPECT_FLOAT_EQ(d->StreakLength, 8.0f / 16 * 15);
    auto v = Vertices(d);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 137.5f + 7.5f);
    EXPECT_FLOAT_EQ(v[1].x, 137.5f);
    EXPECT_FLOAT_EQ(v[2].x, 137.5f - 7.5f);
    // d = 129.5, e = 104.5 of a band of 112.5; L = 16.
    const float f = 104.5f / 112.5f * std::exp2(1 - 16.0f / 1500);
    EXPECT_EQ(v[1].diffuse, ScaleColorRGB(0xFF302020, f));
    // A frame of 0 ms keeps the streak's length.
    d->Tick(0);
    EXPECT_FLOAT_EQ(d->StreakLength, 7.5f);
    // A frame over 100 ms updates twice: both copies alike, no streak.
    Camera.Eye = {40, 0, 0};
    d->Tick(150);
    EXPECT_EQ(d->StreakLength, 0.0f);
    for (const auto& x : Vertices(d)) EXPECT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z));
}

TEST_F(Dust, CellsFollowTheCameraAndKeepTheirPoints)
{
    rtl::Randomize(5);
    DustClass* d = MakeDust();
    const auto before = d->Points[3];
    StillAt(d, {0, 0, 0});
    d->BuildGeometry();
    const int32_t start[8][3] = {{0, 0, 0},  {-1, 0, 0},  {0, 0, -1},  {-1, 0, -1},
                                 {0, -1, 0}, {-1, -1, 0}, {0, -1, -1}, {-1, -1, -1}};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(d->Cells[c].X, start[c][0]);
        EXPECT_EQ(d->Cells[c].Z, start[c][2]);
        EXPECT_TRUE(d->Cells[c].InUse);
    }
    // One cell along x: the four cells at x = 0 stay, the four at -1 go to 1.
    StillAt(d, {520, 0, 0});
    EXPECT_EQ(d->CameraCell[0], 1);
    d->BuildGeometry();
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(d->Cells[c].X, start[c][0] == 0 ? 0 : 1) << c;
        EXPECT_EQ(d->Cells[c].Y, start[c][1]) << c;
        EXPECT_EQ(d->Cells[c].Z, start[c][2]) << c;
    }
    // Three cells: every cell moves; points keep their offsets.
    StillAt(d, {2020, 0, 0});
    d->BuildGeometry();
    for (int c = 0; c < 8; ++c) EXPECT_EQ(d->Cells[c].X, start[c][0] + 4) << c;
    ASSERT_EQ(d->Points[3].size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(d->Points[3][i].x, before[i].x);
    // Halves round to even: 250 / 500 is cell 0, 750 / 500 cell 2.
    StillAt(d, {250, 750, -250});
    EXPECT_EQ(d->CameraCell[0], 0);
    EXPECT_EQ(d->CameraCell[1], 2);
    EXPECT_EQ(d->CameraCell[2], 0);
    // Far beyond any cell index: the edge of the grid, no overflow.
    StillAt(d, {1e30f, -1e30f, 0});
    EXPECT_EQ(d->CameraCell[0], 1000000000);
    EXPECT_EQ(d->CameraCell[1], -1000000000);
}

TEST_F(Dust, WritesStopAtTheLockedVertices)
{
    DustClass* d = MakeDust();
    d->Setup(8, 250, 25);
    for (auto& points : d->Points) ASSERT_EQ(points.size(), 1u);
    // Every point inside the shell: eight points, room for four.
    const TD3DXVector3 offsets[8] = {{100, 0, 0}, {400, 0, 0}, {100, 0, 400}, {400, 0, 400},
                                     {100, 400, 0}, {400, 400, 0}, {100, 400, 400}, {400, 400, 400}};
    for (int c = 0; c < 8; ++c) d->Points[c][0] = offsets[c];
    StillAt(d, {0, 0, 0});
    d->BuildGeometry();
    EXPECT_EQ(d->DrawnPoints(), 4);
    EXPECT_EQ(d->RO->GetMaterial(0)->GetPrimitiveCount(), 8u);
}

TEST_F(Dust, APausedGameLeavesTheDustAsItWas)
{
    DustClass* d = OnePoint({137.5f, 0, 0});
    Camera.Eye = {0, 0, 0};
    d->Tick(16);
    ASSERT_EQ(d->DrawnPoints(), 1);
    DesktopPauseFlag = [] { return true; };
    Camera.Eye = {5000, 0, 0};
    d->Tick(16);
    EXPECT_EQ(d->Cells[0].X, 0) << "no cell moved";
    EXPECT_EQ(d->DrawnPoints(), 1);
    DesktopPauseFlag = nullptr;
    d->Tick(16);
    EXPECT_EQ(d->Cells[0].X, 10);
}

TEST_F(Dust, WithoutAGameCameraTheTickDoesNothing)
{
    DustClass* d = OnePoint({137.5f, 0, 0});
    RE_GameCamera = nullptr;
    d->Tick(16);
    EXPECT_EQ(d->DrawnPoints(), 0);
    EXPECT_EQ(d->Cells[0].X, 65535);
}

TEST_F(Dust, ATickFillsNothingUntilADrawAndSeveralDrawsFillOnce)
{
    DustClass* d = OnePoint({137.5f, 0, 0});
    Camera.Eye = {0, 0, 0};
    Log->Clear();
    d->Tick(16);
    d->Tick(16);
    EXPECT_EQ(CountPrefix("Lock"), 0u);
    d->RenderSelf();
    d->RenderSelf();
    EXPECT_EQ(CountPrefix("Unlock"), 1u);
    // Hidden: no fill until it is drawn again.
    d->Tick(16);
    d->SetVisible(false);
    d->RenderSelf();
    EXPECT_EQ(CountPrefix("Unlock"), 1u);
    d->SetVisible(true);
    d->RenderSelf();
    EXPECT_EQ(CountPrefix("Unlock"), 2u);
    // A new cloud leaves nothing of the old one's build to fill.
    d->Tick(16);
    d->Setup(64, 250, 25);
    Log->Clear();
    d->RenderSelf();
    EXPECT_EQ(CountPrefix("Unlock"), 0u);
    EXPECT_EQ(d->RO->GetMaterial(0)->GetPrimitiveCount(), 0u);
    EXPECT_EQ(d->DrawnPoints(), 0);
}

// Random ticks, camera moves, setting changes, pauses and draws: every
// drawn buffer is the one the plain fill at each tick leaves.
TEST_F(Dust, DrawsWhatTheFillAtEachTickWouldHaveLeft)
{
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
        DustClass* drawn = MakeDust();
        DustClass* plain = MakeDust();
        for (DustClass* d : {drawn, plain}) {
            rtl::Randomize(int32_t(seed));
            d->Setup(800, 250, 25);
        }
        static bool paused;
        paused = false;
        bool cameraOff = false, planned = false;
        DesktopPauseFlag = [] { return paused; };
        Camera.Eye = {0, 0, 0};
        Camera.Dir = {1, 0, 0};
        for (int step = 0; step < 300; ++step) {
            RE_GameCamera = cameraOff ? nullptr : &Camera;
            switch (pick(9)) {
            case 0: case 1: case 2: {
                const float dts[] = {0, 10, 16, 33, 150};
                const float dt = dts[pick(5)];
                drawn->Tick(dt);
                plain->Tick(dt);
                plain->FillPendingGeometry();
                planned = planned || (!cameraOff && !paused);
                break;
            }
            case 3:
                Camera.Eye.x += float(int(pick(400)) - 100);
                Camera.Eye.y += float(int(pick(60)) - 30);
                Camera.Eye.z += float(pick(3) == 0 ? int(pick(1200)) - 600 : 0);
                if (pick(3) == 0) Camera.Dir = {1, float(int(pick(5)) - 2) * 0.25f, float(int(pick(3)) - 1) * 0.5f};
                break;
            case 4: {
                // Settings a script could reach, the same on both.
                const uint32_t what = pick(6), value = rng();
                for (DustClass* d : {drawn, plain}) {
                    switch (what) {
                    case 0: d->BaseColor = 0xFF000000u | (value & 0x00FFFFFF); break;
                    case 1: d->BaseColor = value; break;
                    case 2:
                        d->InnerRadius = float(value % 60);
                        d->FadeBand = (d->OuterRadius - d->InnerRadius) / 2;
                        break;
                    case 3: d->OuterRadius = float(200 + value % 100); break;
                    case 4: d->DustLen = float(value % 40); break;
                    default: d->LenghDecayConstant = float(value % 3000); break;
                    }
                }
                break;
            }
            case 5: paused = pick(3) == 0; break;
            case 6: cameraOff = pick(5) == 0; break;
            case 7:
                // A new cloud on both: its buffer starts empty.
                if (pick(6) != 0) break;
                for (DustClass* d : {drawn, plain}) {
                    rtl::Randomize(int32_t(seed + uint32_t(step)));
                    d->Setup(800, 250, 25);
                }
                planned = false;
                break;
            default: {
                Log->Clear();
                if (pick(5) == 0) {
                    // Read between a tick and a draw: filled on demand.
                    EXPECT_EQ(drawn->DrawnPoints(), plain->DrawnPoints()) << seed << " " << step;
                } else {
                    const uint32_t draws = pick(4);
                    for (uint32_t k = 0; k < draws; ++k) drawn->RenderSelf();
                    // A fill that draws nothing locks nothing.
                    const bool filled = planned && draws && drawn->DrawnPoints() > 0;
                    EXPECT_EQ(CountPrefix("Unlock"), filled ? 1u : 0u) << seed << " " << step;
                    if (!draws) break;
                }
                planned = false;
                const uint32_t n = plain->RO->GetMaterial(0)->GetPrimitiveCount();
                ASSERT_EQ(drawn->RO->GetMaterial(0)->GetPrimitiveCount(), n) << seed << " " << step;
                void* a = nullptr;
                void* b = nullptr;
                if (n == 0) break;
                ASSERT_GE(drawn->RO->LockVertices(a, 0, n * 2, gfx::D3DLOCK_READONLY), 0);
                ASSERT_GE(plain->RO->LockVertices(b, 0, n * 2, gfx::D3DLOCK_READONLY), 0);
                EXPECT_EQ(std::memcmp(a, b, n * 2 * sizeof(TVertexDiffuseTex2)), 0) << seed << " " << step;
                drawn->RO->UnlockVertices();
                plain->RO->UnlockVertices();
                break;
            }
            }
        }
        DesktopPauseFlag = nullptr;
        RE_GameCamera = &Camera;
    }
}

// A fill locks, and so uploads, the drawn vertices only: the buffer's
// drawn range is what a lock of the whole buffer would have left.
TEST_F(Dust, AFillLocksOnlyTheVerticesItDraws)
{
    const struct {
        int32_t InShell;  // points of the eight placed inside the shell
        int32_t Drawn;    // room for four in a cloud of eight
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {8, 4}};
    const TD3DXVector3 inside[8] = {{100, 0, 0},   {400, 0, 0},   {100, 0, 400},   {400, 0, 400},
                                    {100, 400, 0}, {400, 400, 0}, {100, 400, 400}, {400, 400, 400}};
    for (const auto& c : cases) {
        DustClass* d = MakeDust();
        d->Setup(8, 250, 25);
        for (int32_t k = 0; k < 8; ++k) d->Points[k][0] = k < c.InShell ? inside[k] : TD3DXVector3{499, 499, 499};
        StillAt(d, {0, 0, 0});
        Log->Clear();
        d->BuildGeometry();
        EXPECT_EQ(d->DrawnPoints(), c.Drawn) << c.InShell;
        std::vector<std::string> locks;
        for (const std::string& call : Calls())
            if (call.rfind("Lock(", 0) == 0) locks.push_back(call.substr(call.find(',') + 1));
        const uint32_t bytes = uint32_t(c.Drawn) * 4 * sizeof(TVertexDiffuseTex2);
        if (c.Drawn == 0) {
            EXPECT_TRUE(locks.empty()) << c.InShell;
        } else {
            ASSERT_EQ(locks.size(), 1u) << c.InShell;
            EXPECT_EQ(locks[0].substr(0, locks[0].rfind(',')), "0," + std::to_string(bytes)) << c.InShell;
        }
        EXPECT_EQ(CountPrefix("Unlock"), c.Drawn ? 1u : 0u) << c.InShell;
        EXPECT_EQ(d->RO->GetMaterial(0)->GetPrimitiveCount(), uint32_t(c.Drawn) * 2) << c.InShell;
    }
    // A cloud grown after a small one draws what a dust that only ever had
    // the large one draws.
    rtl::Randomize(9);
    DustClass* grown = MakeDust();
    grown->Setup(8, 250, 25);
    StillAt(grown, {0, 0, 0});
    grown->BuildGeometry();
    rtl::Randomize(3);
    grown->Setup(4000, 250, 25);
    DustClass* fresh = MakeDust();
    rtl::Randomize(3);
    fresh->Setup(4000, 250, 25);
    for (DustClass* d : {grown, fresh}) {
        Camera.Eye = {0, 0, 0};
        d->Tick(16);
        Camera.Eye = {30, 5, -2};
        d->Tick(16);
    }
    ASSERT_GT(fresh->DrawnPoints(), 100);
    EXPECT_EQ(grown->DrawnPoints(), fresh->DrawnPoints());
    const auto a = Vertices(grown), b = Vertices(fresh);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(TVertexDiffuseTex2)), 0);
}

TEST_F(Dust, DrawsItsLinesWithTheIdentityWhileVisible)
{
    DustClass* d = OnePoint({137.5f, 0, 0});
    Camera.Eye = {0, 0, 0};
    d->Tick(16);
    Log->Clear();
    d->RenderSelf();
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 1u);
    // The depth test and writes and the lighting it turned off are back on
    // for what draws after it.
    EXPECT_EQ(RS(gfx::D3DRS_ZENABLE), 1u);
    EXPECT_NE(RS(gfx::D3DRS_ZWRITEENABLE), 0u);
    EXPECT_NE(RS(gfx::D3DRS_LIGHTING), 0u);
    d->SetVisible(false);
    Log->Clear();
    d->RenderSelf();
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 0u);
}

}  // namespace
