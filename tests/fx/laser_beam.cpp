// Lasers: the view-space quad (through world x view, against the called
// product and transforms), the fade over the lifetime (against
// ScaleColorRGB), the one hit test (bursts at "coll" helpers that go with
// them, the collision event), the start fault of a turret without a mesh,
// the look-up by start unit and the shared quad object.
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "ShieldKit.h"
#include "fx/BulletKit.h"
#include "fx/FX_Laser.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Buffers.h"
#include "render/RE_Geometry.h"
#include "render/RE_RenderObject.h"
#include "render/TextureKit.h"
#include "scene/RE_Collise.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Killer.h"
#include "scene/RE_Turret.h"

namespace {

using bulletkit::TEvent;

// Answers the beam's one question with a hit on Unit (when set).
class TStepDetector : public TEngineObject, public IColliseDetect {
public:
    const char* ClassName() const override { return "TStepDetector"; }
    // This and the other queries report nothing, so a hit can only come from GetStepCollision.
    bool CheckCollision(CollDataClass*& record) override
    {
        record = nullptr;
        return false;
    }
    int32_t CheckCollisions(int32_t, const TD3DXVector3&, float, const std::vector<TBaseRenderUnit*>&) override
    {
        return 0;
    }
    int32_t CheckCollisionWithStaticObject(TBaseRenderUnit*, const TD3DXVector3&, float,
                                           const std::vector<TBaseRenderUnit*>&) override
    {
        return 0;
    }
    void IncludeStaticUnits() override {}
    void IgnoreUnitTree(TBaseRenderUnit*) override {}
    bool GetStepCollision(const TD3DXVector3& direction, float scale, const std::vector<TBaseRenderUnit*>&,
                          CollDataClass*& record) override
    {
        // Keeps the count and the arguments of the last call, so that tests can check what the
        // laser asked and how often.
        ++Asked;
        Direction = direction;
        Scale = scale;
        record = nullptr;
        if (!Unit) return false;
        // The record is made new for each hit and handed to the caller through the reference. On a
        // miss it is null.
        record = new CollDataClass();
        // The hit lies at 490, ten short of the target at 500, so a test can tell the hit point
        // from the beam's end.
        const TD3DXVector3 point{490, 0, 0};
        record->Init(Unit, &point, {1, 0, 0}, {0, 0, 0}, {500, 0, 0});
        return true;
    }
    // Null means a miss. It has to be set before Fire, because the question is asked in there.
    TBaseRenderUnit* Unit = nullptr;
    int Asked = 0;
    TD3DXVector3 Direction{};
    float Scale = 0;

protected:
    ~TStepDetector() override = default;
};

// Each test has two ships, From at the origin and To 500 along x, and a laser template with a
// lifetime, a thickness and two bursts.
class Laser : public shieldkit::TShieldTest {
protected:
    void SetUp() override
    {
        TShieldTest::SetUp();
        // The first laser takes the default texture: its own folder, as
        // ctest runs the cases of this file side by side.
        Saved_ = std::filesystem::current_path();
        // The relative texture paths below depend on this change of folder, so it comes before any
        // file is written.
        std::filesystem::current_path(Dir);
        const std::vector<uint8_t> bmp = texkit::Bmp(1, 1, 0xFFFFFFFFu);
        for (const char* at : {"textures/Fx/laser.bmp", "Fx/laser.bmp", "textures/general/checker.bmp"}) {
            std::filesystem::create_directories(std::filesystem::path(at).parent_path());
            std::ofstream(at, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        }
        RE_InstallHelperMakers();
        RE_InstallKillerMaker();
        Detector = new TStepDetector();
        // The two burst entries are why a hit is expected to leave two helpers. The lifetime is in
        // seconds, while Tick takes milliseconds.
        Run(std::string(fxkit::kEmitterParticle) + "fx.hb = {id = 'hb', type = 'burst', " + fxkit::kEmitterKeys +
            "} fx.la = {id = 'la', type = 'laser', lifetime = '0.5', color = 'FFFFFFFF', thickness = '10', "
            "bursts = {{id = 'hb', size = '2'}, {id = 'hb', size = '1'}}} fxorder = {'fxkit_p', 'hb', 'la'}");
        LoadFxTemplates();
        From = Ship();
        To = Ship();
        To->SetPosition({500, 0, 0});
        // Brings the world matrix up to date, so that a laser fired at once finds this ship at
        // 500.
        To->SmartTransform(&IdentityMatrix);
    }
    void TearDown() override
    {
        // Both stay null in tests that fire without events.
        for (TEvent* e : {LaserEvent, ShipEvent})
            if (e) e->Free();
        TShieldTest::TearDown();
        // The old folder comes back only after the base teardown, so everything up to there still
        // runs in the test's own folder.
        std::filesystem::current_path(Saved_);
        EXPECT_EQ(FXLaserClass::GetSharedQuad(), nullptr) << "released with the effect-unit manager";
        // The lasers were given this detector, so it is freed only after the base teardown. The
        // destroy queue is then run once more for it.
        Detector->Free();
        EODestroyManager().Process();
    }
    // Copies the template and wires the copy up before SetFromDescStruct, because that call asks
    // for the hit and fires the event. A detector or event set later would miss it.
    FXLaserClass* Fire(TBaseRenderUnit* from, TBaseRenderUnit* to, bool events = false)
    {
        auto* templ = static_cast<FXLaserClass*>(Template("la"));
        auto* l = static_cast<FXLaserClass*>(templ->CreateCopy(templ->GetClass(), Root));
        Root->AddChild(l);
        l->UseCollisionDetector(Detector);
        if (events) {
            LaserEvent = new TEvent();
            ShipEvent = new TEvent();
            // The event on the target is told its owner, while the laser's own event is left
            // without one.
            ShipEvent->Owner = To;
            l->SetCollisionEvent(LaserEvent);
            To->SetCollisionEvent(ShipEvent);
        }
        FXDescrStruct d;
        d.LaserStartBRU = from;
        d.LaserObjToBRU = to;
        l->SetFromDescStruct(&d);
        return l;
    }
    // Counts living helpers whose name starts with "coll". A unit without a helpers container
    // counts as 0, and empty child slots are skipped.
    int CollHelpers(TBaseRenderUnit* unit)
    {
        int n = 0;
        if (TBaseRenderUnit* c = unit->GetHelpersContainer())
            for (TBaseRenderUnit* h : c->ChildsBRU)
                if (h && h->GetName().rfind("coll", 0) == 0 && !h->_Is(BRU_DEAD)) ++n;
        return n;
    }
    TStepDetector* Detector = nullptr;
    ShipClass* From = nullptr;
    ShipClass* To = nullptr;
    TEvent* LaserEvent = nullptr;
    TEvent* ShipEvent = nullptr;
    std::filesystem::path Saved_;
};

TEST_F(Laser, EndsFiveHundredApartAtThicknessTenGiveCornersFiveOff)
{
    FXLaserClass* l = Fire(From, To);
    // Nothing built yet: every corner at zero.
    for (const TD3DXVector3& v : l->GetQuad()) {
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(v.z, 0);
    }
    // The beam runs along x, so its side is across it in y: thickness 10 gives 5 each way. Six
    // corners make two triangles that share the second and fifth edge points, and both ends keep
    // their depth of 100.
    ASSERT_TRUE(l->BuildQuad({0, 0, 100}, {500, 0, 100}));
    const TD3DXVector3 want[6] = {{0, -5, 100}, {0, 5, 100}, {500, 5, 100}, {500, 5, 100}, {500, -5, 100}, {0, -5, 100}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(l->GetQuad()[size_t(i)].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(l->GetQuad()[size_t(i)].y, want[i].y) << i;
        EXPECT_FLOAT_EQ(l->GetQuad()[size_t(i)].z, want[i].z) << i;
    }
    // Only x and y count for the direction. These ends differ in depth alone, so their screen
    // length is 0 and there is no side to work out.
    EXPECT_FALSE(l->BuildQuad({3, 4, 10}, {3, 4, 900})) << "both ends on one screen point";
    EXPECT_FALSE(l->BuildQuad({3, 4, 10}, {3, 4, 10}));
}

TEST_F(Laser, ItFadesOverItsLifetime)
{
    FXLaserClass* l = Fire(From, To);
    ASSERT_FLOAT_EQ(l->GetLifeTime(), 0.5f);
    // Half of the 500 ms lifetime has passed, so the colour is scaled by 0.5.
    l->Tick(250);
    EXPECT_EQ(l->GetCurrentColor(), ScaleColorRGB(0xFFFFFFFF, 0.5f));
    // Exactly at the end the laser has faded to black but still lives. It takes time beyond the
    // lifetime to kill it.
    l->Tick(250);
    EXPECT_FALSE(l->_Is(BRU_DEAD));
    // Alpha is masked out here. Only after death is the whole value checked to be 0.
    EXPECT_EQ(l->GetCurrentColor() & 0x00FFFFFF, 0u);
    l->Tick(1);
    EXPECT_TRUE(l->_Is(BRU_DEAD));
    EXPECT_EQ(l->GetCurrentColor(), 0u);
}

TEST_F(Laser, TheHitSpawnsBurstsAtCollHelpersAndFiresTheEventOnce)
{
    Detector->Unit = To;
    FXLaserClass* l = Fire(From, To, true);
    // Checked straight after Fire, with no tick between: the hit is looked for once, when the
    // laser is set up.
    EXPECT_EQ(Detector->Asked, 1);
    // The direction is the whole way from start to end, not a unit vector.
    EXPECT_FLOAT_EQ(Detector->Direction.x, 500);
    EXPECT_FLOAT_EQ(Detector->Scale, 100);
    EXPECT_EQ(CollHelpers(To), 2);
    EXPECT_EQ(LaserEvent->Fired, 1);
    EXPECT_EQ(LaserEvent->Data, To);
    // The beam still ends at its target's 500 and is not cut back to the hit at 490.
    EXPECT_FLOAT_EQ(l->GetEndPoint().x, 500);
    if (TBaseRenderUnit* container = To->GetHelpersContainer())
        for (TBaseRenderUnit* h : container->ChildsBRU)
            if (h && h->GetName().rfind("coll", 0) == 0) {
                EXPECT_NE(h->GetKiller(), nullptr) << "goes with its burst";
            }
}

TEST_F(Laser, NoBurstsOrHelpersUnderPoorEffects)
{
    // Set before Fire, since the bursts are made while the laser is being set up.
    Settings.Values["poorfx"] = "1";
    Detector->Unit = To;
    Fire(From, To, true);
    EXPECT_EQ(CollHelpers(To), 0);
    // Poor effects drop only what is seen. The collision event still has to fire.
    EXPECT_EQ(LaserEvent->Fired, 1);
}

TEST_F(Laser, ATurretWithoutAMeshHasNoStart)
{
    // The turret is made bare, with no mesh loaded, and hung under a ship, so the start is of an
    // accepted kind but has nothing to take a point from.
    auto* turret = static_cast<TBaseRenderUnit*>(TurretClass::Class().Init(From));
    From->AddChild(turret);
    EXPECT_THROW(Fire(turret, To), EShutdownRequested);
    // Other faults end in the same exception, so the report's text shows that this one was the
    // cause.
    EXPECT_NE(roottest::ReportsText().find("FXLaserClass.SetFromDescStruct: not FInitiator.GetObject"),
              std::string::npos)
        << roottest::ReportsText();
}

TEST_F(Laser, BadEndsAreReported)
{
    EXPECT_THROW(Fire(From, nullptr), EShutdownRequested);
    // A plain render unit is neither ship nor turret, which has to be told apart from having no
    // target at all.
    TBaseRenderUnit* odd = brutest::Make(Root, "odd");
    EXPECT_THROW(Fire(From, odd), EShutdownRequested);
    // Read once after both throws, since the reports of the two faults are kept together.
    const std::string r = roottest::ReportsText();
    EXPECT_NE(r.find("LaserObjToBRU = nil: invalid params"), std::string::npos) << r;
    EXPECT_NE(r.find("TO, not ship not turret - bad"), std::string::npos) << r;
}

TEST_F(Laser, TheRootFindsALaserByItsStartUnit)
{
    FXLaserClass* l = Fire(From, To);
    TBaseRenderUnit* found = nullptr;
    EXPECT_TRUE(Root->GetLaserByFromBRU(From, found));
    EXPECT_EQ(found, l);
    // To is only the far end of the beam, so looking it up as a start finds nothing.
    EXPECT_FALSE(Root->GetLaserByFromBRU(To, found));
    EXPECT_NE(FXLaserClass::GetSharedQuad(), nullptr);
}

TEST_F(Laser, ALostEndKeepsItsLastPoint)
{
    FXLaserClass* l = Fire(From, To);
    TEngineObject* end = l->GetEndPosition();
    ASSERT_TRUE(end);
    // Sends the loss by hand, as if the end position had lost its unit, without having to destroy
    // the ship.
    l->Message(end, EM_TARGET_LOST, 0);
    EODestroyManager().Process();
    EXPECT_EQ(l->GetEndPosition(), nullptr);
    // With no end position left to read, following must keep the stored point and not fall back to
    // zero or end the laser.
    l->Follow();
    EXPECT_FLOAT_EQ(l->GetEndPoint().x, 500);
    EXPECT_FALSE(l->_Is(BRU_DEAD));
}

}  // namespace

namespace {

TEST_F(Laser, ASpawnListOfFiveItemsLeavesTheEndHelperEmpty)
{
    const std::string hex = Eval(FxEntryExpr("la") + ".hex");
    // The items are an unused first one, the template's hex, the start unit, an empty one and the
    // end unit. The list stops there, and the spawn must accept that without a report.
    auto* l = dynamic_cast<FXLaserClass*>(FXSpawn({"", hex, HandleText(From), "", HandleText(To)}));
    ASSERT_NE(l, nullptr) << roottest::ReportsText();
    EXPECT_EQ(l->GetParent(), Root);
    EXPECT_FLOAT_EQ(l->GetEndPoint().x, 500);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

}  // namespace

namespace {

// Compares bits, so 0 and -0 count as different. Two NaNs pass whatever their bits, as their
// payload carries no result.
bool SameOrBothNaN(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Floats for the quad tests: one in `odds` a special value (both zeros,
// infinities, NaN, a subnormal, extremes), the rest within +-1000.
class TAnyFloat {
public:
    // Picks run from 0 to odds - 1 and those below 10 choose a special value, so odds of 40 give a
    // special in a quarter of the draws and 30 in a third. The seed is fixed, so a failing round
    // comes back in the next run.
    TAnyFloat(unsigned seed, int odds) : Rng_(seed), Pick_(0, odds - 1) {}
    float operator()()
    {
        const int p = Pick_(Rng_);
        return p < 10 ? Special[p] : Value_(Rng_);
    }

private:
    static constexpr float Special[10] = {0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(),
                                          std::numeric_limits<float>::quiet_NaN(),
                                          std::numeric_limits<float>::denorm_min(), 3.0e38f, -1.0e-30f};
    std::mt19937 Rng_;
    std::uniform_int_distribution<int> Pick_;
    std::uniform_real_distribution<float> Value_{-1000.0f, 1000.0f};
};

TEST_F(Laser, TheViewQuadIsTheCalledProductsAndTransformsQuad)
{
    FXLaserClass* l = Fire(From, To);
    TAnyFloat any(11, 40);
    auto matrix = [&] {
        TD3DXMatrix m;
        // Steps through all sixteen elements from _11 to _44, so the last row and column are
        // arbitrary too.
        for (float* f = &m._11; f <= &m._44; ++f) *f = any();
        return m;
    };
    for (int round = 0; round < 3000; ++round) {
        // A world of its own (local x parent) and ends anywhere, specials mixed in.
        l->SetLocalMatrix(matrix());
        const TD3DXMatrix parent = matrix();
        // The parent is random as well, so the world matrix is a real product and not just the
        // local one.
        l->SmartTransform(&parent);
        l->SetPoints({any(), any(), any()}, {any(), any(), any()});
        const TD3DXMatrix view = matrix();
        TD3DXMatrix toView;
        // The expected ends take the long way: first the product of world and view, then each
        // point through it. ViewEnds must match this to the bit.
        D3DXMatrixMultiply(toView, l->GetWorldMatrix(), view);
        TD3DXVector3 wantA = l->GetStartPoint(), wantB = l->GetEndPoint();
        VecTransformInPlace(wantA, toView);
        VecTransformInPlace(wantB, toView);
        TD3DXVector3 a, b;
        l->ViewEnds(view, a, b);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(SameOrBothNaN((&a.x)[k], (&wantA.x)[k])) << "round " << round << " start " << k;
            ASSERT_TRUE(SameOrBothNaN((&b.x)[k], (&wantB.x)[k])) << "round " << round << " end " << k;
        }
        // Changed after ViewEnds and before both builds, so the two quads are made with the same
        // thickness.
        l->SetThickness(any());
        const bool built = l->BuildQuad(wantA, wantB);
        // Taken as a copy, because BuildViewQuad overwrites the laser's quad.
        const std::array<TD3DXVector3, 6> want = l->GetQuad();
        ASSERT_EQ(l->BuildViewQuad(view), built) << "round " << round;
        // Both builds have refused these ends by now, so there is no new quad to compare.
        if (!built) continue;
        for (size_t i = 0; i < 6; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(SameOrBothNaN((&l->GetQuad()[i].x)[k], (&want[i].x)[k])) << "round " << round;
    }
}

}  // namespace

namespace {

// The corners as the quad was first written out: each end plus and minus the
// side, thickness / 2 across the screen direction.
std::array<TD3DXVector3, 6> PlainCorners(const TD3DXVector3& a, const TD3DXVector3& b, float len, float thickness)
{
    // Needs a length that is neither 0 nor infinite. The caller checks that before it asks for
    // corners.
    const float dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
    // The side is the direction turned by a right angle. For ends 500 apart along x at thickness
    // 10, the direction is (1, 0) and the side (0, -5), so v0 lies at y = -5 and v1 at y = 5.
    const TD3DXVector3 side{dy * thickness * 0.5f, -dx * thickness * 0.5f, 0};
    const TD3DXVector3 v0{a.x + side.x, a.y + side.y, a.z}, v1{a.x - side.x, a.y - side.y, a.z};
    const TD3DXVector3 v2{b.x - side.x, b.y - side.y, b.z}, v3{b.x + side.x, b.y + side.y, b.z};
    // Two triangles, with v0 and v2 listed twice.
    return {v0, v1, v2, v2, v3, v0};
}

bool SameCorners(const std::array<TD3DXVector3, 6>& a, const std::array<TD3DXVector3, 6>& b)
{
    for (size_t i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            if (!SameOrBothNaN((&a[i].x)[k], (&b[i].x)[k])) return false;
    return true;
}

TEST_F(Laser, TheLastQuadBuiltIsThePlainCornersAndOutlivesAFailedBuild)
{
    FXLaserClass* l = Fire(From, To);
    ASSERT_NE(FXLaserClass::GetSharedQuad(), nullptr);
    TAnyFloat any(5, 30);
    // Round 0 is one of the failing pairs, so the first comparison is with the corners from before
    // any build.
    std::array<TD3DXVector3, 6> last = l->GetQuad();
    int failed = 0;
    for (int round = 0; round < 3000; ++round) {
        const TD3DXVector3 a{any(), any(), any()};
        // Every fourth pair on one screen point: the build fails.
        const TD3DXVector3 b = round % 4 == 0 ? TD3DXVector3{a.x, a.y, any()} : TD3DXVector3{any(), any(), any()};
        // The thickness changes even in rounds whose build fails. The old corners must then stay
        // as they were, not be redrawn at the new thickness.
        l->SetThickness(any());
        const float ddx = a.x - b.x, ddy = a.y - b.y, len = std::sqrt(ddx * ddx + ddy * ddy);
        // Infinite and NaN coordinates give a length that is not finite, and those builds must be
        // refused just like a length of 0.
        const bool built = len != 0 && std::isfinite(len);
        ASSERT_EQ(l->BuildQuad(a, b), built) << "round " << round;
        if (built) last = PlainCorners(a, b, len, l->GetThickness());
        failed += !built;
        ASSERT_TRUE(SameCorners(l->GetQuad(), last)) << "round " << round;
        // What the device was given: the same corners.
        void* data = nullptr;
        TRenderObject* ro = FXLaserClass::GetSharedQuad();
        // Locks the six vertices of the object that all lasers share. A result of 0 means the lock
        // worked.
        ASSERT_EQ(ro->LockVertices(data, 0, 6, 0), 0);
        ASSERT_NE(data, nullptr);
        std::array<TD3DXVector3, 6> given;
        for (size_t i = 0; i < 6; ++i) {
            // Only the positions are copied out. Colours and texture coordinates are not part of
            // this comparison.
            const auto& v = static_cast<const TVertexDiffuseTex2*>(data)[i];
            given[i] = {v.x, v.y, v.z};
        }
        // Unlocked before the comparison, so a failed check cannot leave the shared object locked.
        ro->UnlockVertices();
        ASSERT_TRUE(SameCorners(given, last)) << "round " << round;
    }
    // Every fourth of 3000 rounds fails by design, which is 750, and special values add more. The
    // check makes sure the failing path was really taken.
    EXPECT_GT(failed, 700);
}

}  // namespace
