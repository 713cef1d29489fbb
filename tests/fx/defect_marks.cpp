// Hit marks: the fade in and out over their life, frozen while paused, a
// point and a surface kept on a turning hull, and the faults of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FxKit.h"
#include "fx/FX_Config.h"
#include "fx/FX_Defect.h"
#include "render/RE_Geometry.h"
#include "render/RE_Scene.h"
#include "scene/RE_Collise.h"

namespace {

// A collision whose answers are plain fields that a test sets before it spawns a mark. Left alone,
// it names no unit, which is itself one of the tested cases.
class THit : public IBRUCollisionInfo {
public:
    void GetPoint(TD3DXVector3& p) override { p = Point; }
    TBaseRenderUnit* GetOtherBRU() override { return Unit; }
    void GetNormal(TD3DXVector3& n) override { n = Normal; }
    TD3DXVector3 Point{}, Normal{1, 0, 0};
    TBaseRenderUnit* Unit = nullptr;
};

class FxDefect : public fxkit::TFxTest {
protected:
    void SetUp() override
    {
        fxkit::TFxTest::SetUp();
        Ship = brutest::Make(Root, "ship");
        Hit.Unit = Ship;
    }
    // The pause flag is a global function pointer that one test replaces, so it is put back here
    // even when that test fails; otherwise later tests would run paused.
    void TearDown() override
    {
        DesktopPauseFlag = SavedPause_;
        fxkit::TFxTest::TearDown();
    }
    // Adds the template "m" with the given keys and appends it to the load order. It only runs
    // script, so LoadFxTemplates must follow before Mark can find the template.
    void Define(const std::string& keys)
    {
        Run("fx.m = {id = 'm', type = 'defect', " + keys + "} table.insert(fxorder, 'm')");
    }
    // Spawns a mark on Ship from the current state of Hit, so Hit and the ship's transform must be
    // set first. SetData returns the filled config through its reference argument. The size
    // multiplies the template's own: 1.5 times 2 gives 3.
    FXDefectClass* Mark(float size = 1.0f)
    {
        IFXConfigDefect* config = FXConfigurator->CreateDefectConfig();
        IFXConfigBase* made = nullptr;
        config->SetData(Ship, &Hit, made, size);
        return dynamic_cast<FXDefectClass*>(Template("m")->SpawnEffect2(FXConfigObject(made)));
    }
    static void ExpectColor(const TD3DXColor& c, float r, float b, float a)
    {
        EXPECT_NEAR(c.r, r, 1e-4f);
        EXPECT_NEAR(c.g, 0, 1e-4f);
        EXPECT_NEAR(c.b, b, 1e-4f);
        EXPECT_NEAR(c.a, a, 1e-4f);
    }

    TBaseRenderUnit* Ship = nullptr;
    THit Hit;
    bool (*SavedPause_)() = DesktopPauseFlag;
};

// The mark rises from color2 to color over SpawnTime, then falls back over LifeTime, so it lasts
// 0.25 + 1 = 1.25 s. Tick 2 shows 0.125 s, half of the rise; tick 7 shows 0.75 s, where (1.25 -
// 0.75) / 1 = 0.5 is left; tick 9 shows 1 s, with 0.25 left.
TEST_F(FxDefect, FadesInFromTheSecondColourThenBackOverItsLife)
{
    Define("LifeTime = '1', SpawnTime = '0.25', size = '2', color = 'FFFF0000', color2 = '000000FF'");
    LoadFxTemplates();
    FXDefectClass* m = Mark(1.5f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetParent(), Ship) << "a child of the hit unit";
    EXPECT_FLOAT_EQ(m->GetSize(), 3.0f);
    // Each tick shows the colour of the time before it: tick k is time (k - 1) / 8 s.
    const struct {
        int Tick;
        float R, B, A;
    } rows[] = {{1, 0, 1, 0}, {2, 0.5f, 0.5f, 0.5f}, {3, 1, 0, 1}, {7, 0.5f, 0.5f, 0.5f}, {9, 0.25f, 0.75f, 0.25f}};
    // Ticks add up across the rows, so the rows must stay in ascending order.
    int done = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Tick);
        for (; done < r.Tick; ++done) m->Tick(125);
        ExpectColor(m->GetCurrentColor(), r.R, r.B, r.A);
        EXPECT_FALSE(m->_Is(BRU_DEAD));
    }
    m->Tick(125);
    m->Tick(125);
    EXPECT_TRUE(m->_Is(BRU_DEAD)) << "gone after 1.25 s";
    EXPECT_EQ(m->GetSprite()->GetColor() >> 24, 0u) << "ARGB of the last colour";
}

// The ten paused ticks add up to 5 s, five times the whole life, so a mark that still aged would
// be dead by the end.
TEST_F(FxDefect, APausedGameFreezesTheMark)
{
    Define("LifeTime = '1', size = '1', color = 'FFFFFFFF', color2 = '00FF0000'");
    LoadFxTemplates();
    FXDefectClass* m = Mark();
    ASSERT_NE(m, nullptr);
    m->Tick(500);
    const float remaining = m->GetRemaining();
    DesktopPauseFlag = [] { return true; };
    for (int i = 0; i < 10; ++i) m->Tick(500);
    EXPECT_EQ(m->GetRemaining(), remaining);
    EXPECT_FALSE(m->_Is(BRU_DEAD));
}

TEST_F(FxDefect, OnATurnedShipTheMarkKeepsItsPointAndLiesOnTheSurface)
{
    Define("LifeTime = '10', size = '1', color = 'FFFFFFFF'");
    LoadFxTemplates();
    TD3DXMatrix turn;
    D3DXMatrixRotationZ(turn, 3.14159265f / 2);
    turn._41 = 10;
    Ship->SetLocalMatrix(turn);
    // The hull's world transform has to be current before the mark is spawned, because the world
    // point and normal are converted into the hull's frame by it. The quarter turn takes the
    // hull's x axis to world y, so (10, 5, 0) less the offset (10, 0, 0) becomes (5, 0, 0)
    // locally, and the normal (0, 1, 0) becomes (1, 0, 0).
    Root->SmartTransform(nullptr);
    Hit.Point = {10, 5, 0};
    Hit.Normal = {0, 1, 0};
    FXDefectClass* m = Mark();
    ASSERT_NE(m, nullptr);
    const TD3DXMatrix& local = m->GetLocalMatrix();
    EXPECT_NEAR(local._41, 5, 1e-4f);
    EXPECT_NEAR(local._42, 0, 1e-4f);
    // The third row is the normal in the hull's frame, the quad's two rows lie across it.
    EXPECT_NEAR(local._31, 1, 1e-4f);
    EXPECT_NEAR(local._11 * local._31 + local._12 * local._32 + local._13 * local._33, 0, 1e-4f);
    Root->SmartTransform(nullptr);
    const TD3DXMatrix& o = m->CalcOrientation();
    EXPECT_NEAR(o._41, 10, 1e-4f);
    EXPECT_NEAR(o._42, 5, 1e-4f);
    EXPECT_NEAR(o._32, 1, 1e-4f) << "facing along the world normal";
    // The ship turns back: the mark goes with its hull.
    Ship->SetLocalMatrix(IdentityMatrix);
    Root->SmartTransform(nullptr);
    const TD3DXMatrix& back = m->CalcOrientation();
    EXPECT_NEAR(back._41, 5, 1e-4f);
    EXPECT_NEAR(back._42, 0, 1e-4f);
    EXPECT_NEAR(back._31, 1, 1e-4f);
}

TEST_F(FxDefect, AZeroNormalTakesTheBasisOfTheXAxis)
{
    Define("LifeTime = '1', size = '1', color = 'FFFFFFFF'");
    LoadFxTemplates();
    // A zero vector has no direction and normalising it would divide by zero, so the test also
    // asks for a finite first row.
    Hit.Normal = {0, 0, 0};
    FXDefectClass* m = Mark();
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->GetLocalMatrix()._31, 1, 1e-6f);
    EXPECT_TRUE(std::isfinite(m->GetLocalMatrix()._11));
}

// With a life of 0, a fade worked out as a share of the life would be 0 / 0, which is why the
// colour is tested for NaN after the tick that ends the mark.
TEST_F(FxDefect, NoLifeReleasesAtOnceWithoutANaNColour)
{
    Define("LifeTime = '0', size = '1', color = 'FFFFFFFF'");
    LoadFxTemplates();
    FXDefectClass* m = Mark();
    ASSERT_NE(m, nullptr);
    m->Tick(10);
    EXPECT_TRUE(m->_Is(BRU_DEAD));
    EXPECT_FALSE(std::isnan(m->GetCurrentColor().r));
}

// A collision without a unit is a soft fault: the spawn still returns an object, already marked
// dead, and leaves a report. Compare the next test, where the config has no collision at all and
// the spawn throws.
TEST_F(FxDefect, ACollisionNamingNoUnitIsReportedNotRead)
{
    Define("LifeTime = '1', size = '1', color = 'FFFFFFFF'");
    LoadFxTemplates();
    THit none;
    IFXConfigDefect* config = FXConfigurator->CreateDefectConfig();
    IFXConfigBase* made = nullptr;
    config->SetData(Ship, &none, made, 1);
    auto* m = dynamic_cast<FXDefectClass*>(Template("m")->SpawnEffect2(FXConfigObject(made)));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->_Is(BRU_DEAD));
    EXPECT_TRUE(yorv_test::Reported("FXDefectClass.SetFromDescStruct: the collision names no unit"));
}

TEST_F(FxDefect, BadInputIsFatalWithItsText)
{
    Define("LifeTime = '1', size = '1', color = 'FFFFFFFF'");
    LoadFxTemplates();
    IFXConfigDefect* config = FXConfigurator->CreateDefectConfig();
    IFXConfigBase* made = nullptr;
    config->SetData(Ship, nullptr, made, 1);
    EXPECT_THROW(Template("m")->SpawnEffect2(FXConfigObject(made)), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXDefectClass.SetFromDescStruct: _fConfig.QueryInterface IID_BRUCollisionInfom"));
}

// The missing key is caught while templates load, before any mark is spawned, and the report names
// both the template id and the key.
TEST_F(FxDefect, AMarkWithoutLifeTimeIsFatalNamingTheKey)
{
    Define("size = '1', color = 'FFFFFFFF'");
    EXPECT_THROW(LoadFxTemplates(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("ads2f: _str=FXDefectClass.CreateFromLua: m: LifeTime"));
}

}  // namespace
