// Render-unit bounds, spheres, the segment test, positions relative to the
// camera and on the screen, the field-of-view test, and the lights a unit
// puts into the light manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "render/RE_Components.h"
#include "render/RE_Counters.h"
#include "render/RE_RenderObject.h"
#include "support/TestSupport.h"
#include "tests/render/RootTestKit.h"

namespace {

using namespace roottest;

// Multiplying by this turns degrees into radians. Dividing a radian result by it gives degrees
// again, which is how the azimuth and elevation checks read their values.
constexpr float Deg = 3.14159265f / 180.0f;

// A unit at a world position with a uniform local scale, drawn once. Units
// stay out of the root's tree (they share its viewport 0 all the same), so
// each test frees its own.
TBaseRenderUnit* Placed(TBaseRenderUnit* parent, const TD3DXVector3& at, float scale = 1.0f)
{
    auto* u = MakeUnit<TBaseRenderUnit>(parent, "u", BRU_SOLID);
    // The matrix works on row vectors: the scale sits on the diagonal and the position in the
    // fourth row. A point (1, 0, 0) with scale 2 at x = 10 therefore lands at x = 12.
    TD3DXMatrix m = IdentityMatrix;
    m._11 = m._22 = m._33 = scale;
    m._41 = at.x;
    m._42 = at.y;
    m._43 = at.z;
    u->SetLocalMatrix(m);
    // The order matters. The new local matrix has to go through SmartTransform before RenderBefore
    // takes the world matrix as the render matrix; tests that move a unit later repeat the same
    // three calls.
    u->SmartTransform(nullptr);
    u->RenderBefore();  // drawn: the render matrix is the world matrix
    return u;
}

// Frees a unit made by a test. Free is called only when DiscardBRU answers true, while the destroy
// manager is processed either way, before the test goes on.
void FreeUnit(TBaseRenderUnit* u)
{
    if (u->DiscardBRU()) u->Free();
    EODestroyManager().Process();
}

// A root for the viewport list, one viewport with a 75-degree camera at the
// origin looking along +X.
class Bounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 800 x 600 puts the centre of the screen at (400, 300), the point the screen tests expect
        // for a unit straight ahead.
        TD3DViewport9 rect{0, 0, 800, 600, 0, 1};
        Root->GetViewports()->SetViewport(0, rect);
        Root->GetViewports()->SetCamera(0, &Camera);
    }
    // Members are initialised in the order of their declaration, so Scope has to stand before
    // Root, which is read from it.
    TRootScope Scope;
    TEngineClass* Root = Scope.Root;
    // Eye, target and field of view in degrees. The viewport list is given this object's address,
    // so a test can change the camera's fields directly, and WorldToScreen hands the same address
    // back.
    TLookCamera Camera{{0, 0, 0}, {100, 0, 0}, 75.0f};
};

// --- Bounds --------------------------------------------------------------------------------

TEST_F(Bounds, ComputedOncePerFrame)
{
    auto* u = Placed(nullptr, {5, 0, 0});
    auto* ro = new TRenderObject("box");
    // The half extents are (2, 2, 2), so the radius is the half diagonal, sqrt(4 + 4 + 4) =
    // sqrt(12). With the maximum raised to 4 below they become (3, 3, 3) and the radius sqrt(27).
    ro->BoxMin = {-2, -2, -2};
    ro->BoxMax = {2, 2, 2};
    u->AddRO(ro);
    float r = 0;
    TD3DXVector3 local, world;
    u->GetBounds(&local, &world, &r);
    EXPECT_NEAR(r, std::sqrt(12.0f), 1e-5);
    EXPECT_EQ(world.x, 5) << "where the unit was drawn";
    ro->BoxMax = {4, 4, 4};
    // Each output may be null when the caller does not want it.
    u->GetBounds(nullptr, nullptr, &r);
    EXPECT_NEAR(r, std::sqrt(12.0f), 1e-5) << "the same frame: the cached value";
    RenderFrameCounter->IncFrame();
    u->GetBounds(nullptr, nullptr, &r);
    EXPECT_NEAR(r, std::sqrt(27.0f), 1e-5) << "a new frame: recomputed";
    // Still the answer of the first call, since the later ones passed null for it.
    EXPECT_EQ(local.x + local.y + local.z, 0);
    ro->Free();
    FreeUnit(u);
}

// With no render object the box has half extents of 1, which gives a radius of sqrt(3). An x scale
// of 2 doubles it, while a y scale of 5 changes nothing. The units are not drawn here: setting the
// local matrix is enough for the radius.
TEST_F(Bounds, WithoutRenderObjectsTheUnitBox)
{
    struct Case {
        float ScaleX, ScaleY;
        float Radius;
    };
    const Case cases[] = {{1, 1, std::sqrt(3.0f)}, {2, 1, 2 * std::sqrt(3.0f)}, {1, 5, std::sqrt(3.0f)}};
    for (const Case& c : cases) {
        auto* u = MakeUnit<TBaseRenderUnit>(nullptr, "u");
        TD3DXMatrix m = IdentityMatrix;
        m._11 = c.ScaleX;
        m._22 = c.ScaleY;
        u->SetLocalMatrix(m);
        // Bounds are cached by frame, so the counter moves on before each case asks for its own.
        RenderFrameCounter->IncFrame();
        float r = 0;
        u->GetBounds(nullptr, nullptr, &r);
        EXPECT_NEAR(r, c.Radius, 1e-5) << "only the first column's scale counts";
        FreeUnit(u);
    }
}

// The unit's own sphere is made by the first GetBoundingSphere call and placed at that moment.
// Later calls return the same record untouched, so a caller that moved the unit has to place the
// sphere again itself.
TEST_F(Bounds, OwnSphereIsMadeOnce)
{
    auto* u = Placed(nullptr, {10, 0, 0}, 2);
    auto* ro = new TRenderObject("box");
    // The box runs from 0 to (2, 4, 4): centre (1, 2, 2), half extents (1, 2, 2), radius sqrt(1 +
    // 4 + 4) = 3. Scale 2 at x = 10 then gives a world centre x of 10 + 2 x 1 = 12 and a world
    // radius of 6.
    ro->BoxMin = {0, 0, 0};
    ro->BoxMax = {2, 4, 4};
    u->AddRO(ro);
    RenderFrameCounter->IncFrame();
    BoundingSphereStruct* s = nullptr;
    u->GetBoundingSphere(s);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Name, "u");
    EXPECT_EQ(s->Name2, "u");
    EXPECT_EQ(s->Centre.x, 1) << "the model's box, not the placeholder";
    EXPECT_EQ(s->Centre.y, 2);
    EXPECT_NEAR(s->Radius, 3, 1e-5);
    EXPECT_NEAR(s->WorldCentre.x, 12, 1e-5) << "through the render matrix";
    EXPECT_NEAR(s->WorldRadius, 6, 1e-5) << "times the largest scale";
    EXPECT_EQ(s->CollisionRadius, 0) << "no flight unit";
    TD3DXMatrix moved = u->GetLocalMatrix();
    // A fresh placing would now put the centre at 50 + 2 = 52. The check for 12 below shows that
    // none took place.
    moved._41 = 50;
    u->SetLocalMatrix(moved);
    u->SmartTransform(nullptr);
    u->RenderBefore();
    BoundingSphereStruct* again = nullptr;
    u->GetBoundingSphere(again);
    EXPECT_EQ(again, s);
    EXPECT_NEAR(again->WorldCentre.x, 12, 1e-5) << "not refreshed by the call";
    ro->Free();
    FreeUnit(u);
}

// The least a unit needs as its flight unit. The owner callbacks do nothing, and only the
// collision distance, a fixed 0.5, has an effect on the spheres.
class TFlight : public TEngineObject, public IBRUFlightUnit {
public:
    void ForgetOwnerUnit() override {}
    void CopyMatrixToOwnerUnit() override {}
    float GetCollDist() override { return 0.5f; }
};

// Placing a sphere fills in its collision radius when that is still 0 and a flight unit is
// present. From then on the value is fixed, even if the world radius changes with a later matrix.
TEST_F(Bounds, SpheresFollowTheMatrixAndTheFlightUnit)
{
    auto* u = MakeUnit<TBaseRenderUnit>(nullptr, "u");
    auto* flight = new TFlight();
    u->SetBPU(flight);
    // The arguments are centre, collision radius and radius. A collision radius of 0 asks for one
    // to be worked out at placing: here the world radius is 2 x 3 = 6, and 0.5 x 6 gives 3. The
    // second sphere brings its own 7.
    u->AddBoundingSphere({1, 0, 0}, 0, 2);
    u->AddBoundingSphere({0, 1, 0}, 7, 1);
    TD3DXMatrix m = IdentityMatrix;
    m._22 = 3;
    m._41 = 10;
    u->TransformSpheres(m);
    auto* spheres = u->GetBoundingSpheres();
    ASSERT_NE(spheres, nullptr);
    ASSERT_EQ(spheres->size(), 2u);
    // These refer to the unit's own records, so the results of the second TransformSpheres show
    // through them as well.
    const BoundingSphereStruct& a = *(*spheres)[0];
    const BoundingSphereStruct& b = *(*spheres)[1];
    EXPECT_EQ(a.WorldCentre.x, 11);
    EXPECT_EQ(a.WorldRadius, 6);
    EXPECT_EQ(a.CollisionRadius, 3) << "CollDist x world radius";
    EXPECT_EQ(b.WorldCentre.y, 3);
    EXPECT_EQ(b.CollisionRadius, 7) << "given, so kept";
    // With the scale back at 1 the world radius falls to 2. A collision radius worked out afresh
    // would be 1, so the 3 below is the one kept from the first placing.
    m._22 = 1;
    u->TransformSpheres(m);
    EXPECT_EQ(a.WorldRadius, 2);
    EXPECT_EQ(a.CollisionRadius, 3) << "computed once";
    FreeUnit(u);  // frees the flight unit
}

// The spheres placed together take the matrix's scale once: each must come
// out as placing it alone gives, bit for bit, whatever the axes' scales.
TEST_F(Bounds, SpheresPlacedTogetherComeOutAsEachAlone)
{
    // A fixed seed, so a failing round number can be reproduced.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-4, 4);
    auto* u = MakeUnit<TBaseRenderUnit>(nullptr, "u");
    auto* flight = new TFlight();
    u->SetBPU(flight);
    // The own sphere is not an element of GetBoundingSpheres. It is fetched here and takes index 0
    // in the comparison, which shifts the extra spheres by one.
    BoundingSphereStruct* own = nullptr;
    u->GetBoundingSphere(own);
    ASSERT_NE(own, nullptr);
    // The middle sphere has a given collision radius and the other two start at 0, so both ways of
    // getting one are compared.
    for (int i = 0; i < 3; ++i) u->AddBoundingSphere({d(rng), d(rng), d(rng)}, i == 1 ? 2.0f : 0.0f, 1 + float(i));
    auto bits = [](const BoundingSphereStruct& s) {
        return std::vector<float>{s.WorldCentre.x, s.WorldCentre.y, s.WorldCentre.z, s.WorldRadius,
                                  s.CollisionRadius};
    };
    for (int round = 0; round < 200; ++round) {
        TD3DXMatrix m;
        float* f = &m._11;
        for (int k = 0; k < 16; ++k) f[k] = d(rng);
        // The last column is set back to 0, 0, 0, 1, which leaves a matrix of rotation, shear,
        // scale and translation without a projective part.
        m._14 = m._24 = m._34 = 0;
        m._44 = 1;
        // The copies are taken before TransformSpheres runs. Taken afterwards, they would already
        // carry the collision radii it had settled, and the first round would no longer compare
        // how these are worked out.
        std::vector<BoundingSphereStruct> alone{*own};
        for (auto& s : *u->GetBoundingSpheres()) alone.push_back(*s);
        for (auto& s : alone) u->TransformBoundingSphere(s, m);
        u->TransformSpheres(m);
        // Compared without a tolerance: placing the spheres together has to do the same float
        // operations as placing each alone.
        EXPECT_EQ(bits(*own), bits(alone[0])) << "round " << round;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(bits(*(*u->GetBoundingSpheres())[i]), bits(alone[i + 1])) << "round " << round << ", " << i;
    }
    FreeUnit(u);
}

// The bounds' radius takes the local matrix's x scale as MatrixGetScale gives it.
TEST_F(Bounds, TheRadiusTakesTheLocalXScale)
{
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> d(-3, 3);
    auto* u = Placed(nullptr, {0, 0, 0});
    for (int round = 0; round < 100; ++round) {
        TD3DXMatrix m;
        float* f = &m._11;
        for (int k = 0; k < 16; ++k) f[k] = d(rng);
        // Only the local matrix is set. The unit is not transformed or drawn again, so the radius
        // can follow the new values only through the local matrix.
        u->SetLocalMatrix(m);
        RenderFrameCounter->IncFrame();
        float radius = 0;
        u->GetBounds(nullptr, nullptr, &radius);
        // The expected radius is rebuilt with the same helpers in the same order: difference,
        // half, length, then scale. The memcmp below accepts no rounding difference, so another
        // order of the same arithmetic could fail it.
        TD3DXVector3 min, max, half, scale;
        u->GetBox(min, max);
        VecSub(max, min, half);
        VecScale(half, half, 0.5f);
        MatrixGetScale(m, scale);
        const float expected = VecLength(half) * scale.x;
        EXPECT_EQ(std::memcmp(&radius, &expected, sizeof radius), 0) << "round " << round;
    }
    FreeUnit(u);
}

// With BRU2_TRANSFORMSPHERES set, GetBounds also places the extra spheres. It does so even when
// all three outputs are null, so a call can be made for that effect alone.
TEST_F(Bounds, BoundsTransformTheSpheresWhenAsked)
{
    auto* u = Placed(nullptr, {0, 20, 0});
    u->AddBoundingSphere({1, 0, 0}, 0, 1);
    u->_Set2(BRU2_TRANSFORMSPHERES);
    RenderFrameCounter->IncFrame();
    u->GetBounds(nullptr, nullptr, nullptr);
    EXPECT_EQ((*u->GetBoundingSpheres())[0]->WorldCentre.y, 20);
    FreeUnit(u);
}

// Both the bounds and the placing of the spheres belong to the frame's first GetBounds. Moving and
// redrawing the unit within the frame changes neither; they catch up with the first call after the
// counter moves on.
TEST_F(Bounds, LaterCallsInAFrameGiveTheFirstCallsBoundsAndLeaveTheSpheres)
{
    auto* u = Placed(nullptr, {5, 0, 0});
    u->AddBoundingSphere({1, 0, 0}, 0, 1);
    u->_Set2(BRU2_TRANSFORMSPHERES);
    RenderFrameCounter->IncFrame();
    // The nines make sure that the zero sum checked later was really written by the call.
    TD3DXVector3 local{9, 9, 9}, world;
    float r = 0;
    u->GetBounds(&local, &world, &r);
    TD3DXMatrix m = IdentityMatrix;
    m._11 = m._22 = m._33 = 2;
    // In the next frame the sphere's centre comes out at 50 + 2 x 1 = 52. In this one it stays at
    // 5 + 1 = 6.
    m._41 = 50;
    u->SetLocalMatrix(m);
    u->SmartTransform(nullptr);
    u->RenderBefore();
    TD3DXVector3 local2{9, 9, 9}, world2;
    float r2 = 0;
    u->GetBounds(&local2, &world2, &r2);
    EXPECT_EQ(local2.x + local2.y + local2.z, 0);
    EXPECT_EQ(world2.x, world.x);
    EXPECT_EQ(world2.x, 5);
    EXPECT_EQ(r2, r);
    EXPECT_EQ((*u->GetBoundingSpheres())[0]->WorldCentre.x, 6) << "placed by the frame's first call only";
    RenderFrameCounter->IncFrame();
    u->GetBounds(nullptr, &world2, &r2);
    EXPECT_EQ(world2.x, 50);
    EXPECT_NEAR(r2, 2 * r, 1e-5);
    EXPECT_EQ((*u->GetBoundingSpheres())[0]->WorldCentre.x, 52);
    FreeUnit(u);
}

// What every sphere write tells the watcher, by record.
struct TToldWatch final : ISphereWatch {
    // Keyed by the address of the record, with each report replacing the one before. The collision
    // radius is not held, which is why the comparison with a sphere uses its first four values
    // only.
    std::map<const BoundingSphereStruct*, std::vector<float>> Told;
    void SphereMoved(TBaseRenderUnit*, const BoundingSphereStruct& s) override
    {
        Told[&s] = {s.WorldCentre.x, s.WorldCentre.y, s.WorldCentre.z, s.WorldRadius};
    }
    void SpheresReset(TBaseRenderUnit*) override {}
    void UnitGone(TBaseRenderUnit*) override {}
};

// A flight unit whose collision distance the test changes unseen by the unit.
class TVarFlight : public TFlight {
public:
    float GetCollDist() override { return Dist; }
    float Dist = 0;
};

// A frame's first GetBounds leaves spheres it placed by the same render
// matrix as they are: after every kind of write, each sphere must still be
// what placing it afresh gives (a plain unit's placing, bit for bit), and
// the watcher must hold what the sphere holds.
TEST_F(Bounds, SpheresLeftInPlaceAreWhereAFreshPlacingPutsThem)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-3, 3);
    std::uniform_int_distribution<int> step(0, 10);
    TToldWatch watch;
    // The watcher is shared by all units, so the previous one is kept and put back at the end. The
    // new one lives only as long as this test's stack frame.
    ISphereWatch* const before = SphereWatch();
    SphereWatch() = &watch;
    auto* u = Placed(nullptr, {5, 0, 0});
    // The reference for a correct placing. It never gets the flag or a watch slot, and it is
    // handed copies of the spheres, so nothing is kept from one round to the next.
    auto* probe = MakeUnit<TBaseRenderUnit>(nullptr, "probe");
    auto* flight = new TVarFlight();
    u->_Set2(BRU2_TRANSFORMSPHERES);
    u->SetSphereWatchSlot(1);
    BoundingSphereStruct* own = nullptr;
    u->GetBoundingSphere(own);
    u->AddBoundingSphere({1, 0, 0}, 0, 2);
    u->AddBoundingSphere({0, 1, 0}, 7, 1);
    auto random = [&] {
        TD3DXMatrix m;
        float* f = &m._11;
        for (int k = 0; k < 16; ++k) f[k] = d(rng);
        m._14 = m._24 = m._34 = 0;
        m._44 = 1;
        return m;
    };
    auto bits = [](const BoundingSphereStruct& s) {
        return std::vector<float>{s.WorldCentre.x, s.WorldCentre.y, s.WorldCentre.z, s.WorldRadius,
                                  s.CollisionRadius};
    };
    TBaseRenderUnit* copy = nullptr;
    // Counts the rounds in which the unit reports, just before GetBounds, that its spheres can
    // stay as they are.
    int kept = 0;
    for (int round = 0; round < 400; ++round) {
        // Eleven equally likely steps, two of which redraw the unit elsewhere. Each one either
        // changes something the placing depends on or repeats a state, and the GetBounds after it
        // must come out right in both cases.
        switch (step(rng)) {
            case 0:
            case 1:  // drawn somewhere else
                u->SetLocalMatrix(random());
                u->SmartTransform(nullptr);
                u->RenderBefore();
                break;
            case 2:  // drawn where it was
                u->RenderBefore();
                break;
            case 3:
                // Places the spheres by a matrix that is not the render matrix. The next GetBounds
                // must notice this and bring them back, although the unit itself has not moved.
                u->TransformSpheres(random());
                break;
            case 4:
                // Only the own sphere is displaced here, while the extra ones stay where they
                // were. One sphere out of place has to be enough to have it put right.
                u->TransformBoundingSphere(*own, random());
                break;
            case 5: {  // a flight unit comes or goes (radii still 0 are asked of it)
                TEngineObject* now = nullptr;
                // Detaching does not free the flight unit, so the same object can be attached
                // again in a later round.
                u->SetBPU(u->GetBPU(now) ? nullptr : flight);
                break;
            }
            case 6:
                // The list is capped at eight. Its elements are pointers to the records, so
                // growing it leaves the addresses used as keys by the watcher valid.
                if (u->GetBoundingSpheres()->size() < 8) u->AddBoundingSphere({d(rng), d(rng), d(rng)}, 0, 1);
                break;
            case 7:  // a copy shares the extra spheres and places them by its own matrix
                // (late: the unit then places them at every frame)
                if (!copy && round >= 300) {
                    copy = u->CreateCopy(TBaseRenderUnit::Class(), nullptr);
                    copy->SetLocalMatrix(random());
                    copy->SmartTransform(nullptr);
                    copy->RenderBefore();
                }
                break;
            case 8:
                u->_Clear2(BRU2_TRANSFORMSPHERES);
                u->_Set2(BRU2_TRANSFORMSPHERES);
                break;
            case 9:
                u->SetSphereWatchSlot(1);
                break;
            default:  // radii at 0 wait for a distance
                // The distance changes without a call on the unit. A sphere whose collision radius
                // is still 0 must pick up 0.5 at the next frame, even if the matrix is the same.
                flight->Dist = flight->Dist == 0 ? 0.5f : 0.0f;
                break;
        }
        RenderFrameCounter->IncFrame();
        // In odd rounds the copy goes first and moves the shared spheres to its own matrix. The
        // unit's GetBounds then has to take them back.
        if (copy && round % 2) copy->GetBounds(nullptr, nullptr, nullptr);
        // Asked before GetBounds, because the question is whether the coming call will find the
        // spheres still in place.
        kept += u->AreSpheresKept();
        u->GetBounds(nullptr, nullptr, nullptr);
        TEngineObject* bpu = nullptr;
        u->GetBPU(bpu);
        // The probe borrows the unit's current flight unit, so that a collision radius still at 0
        // is worked out from the same distance.
        probe->SetBPU(bpu);
        std::vector<const BoundingSphereStruct*> all{own};
        for (auto& s : *u->GetBoundingSpheres()) all.push_back(s.get());
        for (const BoundingSphereStruct* s : all) {
            // A copy is placed, so the sphere under test and the watcher's entry for it stay as
            // GetBounds left them.
            BoundingSphereStruct fresh = *s;
            probe->TransformBoundingSphere(fresh, u->GetRenderMatrix());
            ASSERT_EQ(bits(*s), bits(fresh)) << "round " << round;
            ASSERT_TRUE(watch.Told.count(s)) << "round " << round;
            const std::vector<float> held = bits(*s);
            ASSERT_EQ(watch.Told[s], std::vector<float>(held.begin(), held.begin() + 4)) << "round " << round;
        }
        // Taken off again, so the probe does not hold the flight unit when it is freed.
        probe->SetBPU(nullptr);
    }
    // Without this count the test would also pass if every frame placed the spheres anew, and the
    // keeping itself would go untested.
    EXPECT_GT(kept, 60) << "many frames leave the spheres";
    TEngineObject* bpu = nullptr;
    // A unit frees the flight unit attached to it. Only when the last toggle left it detached does
    // the test have to free it.
    if (!u->GetBPU(bpu)) flight->Free();
    if (copy) FreeUnit(copy);
    FreeUnit(probe);
    FreeUnit(u);
    SphereWatch() = before;
}

TEST_F(Bounds, RayHitsOwnSphereAndAnExtraOne)
{
    // The own sphere reaches about 8.66 from the origin. A segment at y = 20 passes outside it,
    // and one from x = 20 to 40 starts beyond it.
    auto* u = Placed(nullptr, {0, 0, 0}, 5);  // own sphere radius 5 sqrt 3
    struct Case {
        TD3DXVector3 A, B;
        bool Hit;
    };
    const Case ownOnly[] = {
        {{-20, 0, 0}, {20, 0, 0}, true},
        {{-20, 20, 0}, {20, 20, 0}, false},
        {{20, 0, 0}, {40, 0, 0}, false},  // the line would, the segment does not
    };
    for (const Case& c : ownOnly) EXPECT_EQ(u->IntersectsRay(c.A, c.B), c.Hit) << c.A.y << " " << c.A.x;
    u->AddBoundingSphere({0, 1, 0}, 0, 0.2f);  // world (0, 5, 0), radius 1
    // Adding a sphere does not place it in the world, and this unit has no flag that makes
    // GetBounds do so. The segment test needs the world centre, so the spheres are placed by hand.
    u->TransformSpheres(u->GetRenderMatrix());
    EXPECT_TRUE(u->IntersectsRay({-20, 5, 0}, {20, 5, 0})) << "through the extra sphere";
    // The segment at y = -5 is within 8.66 of the origin but 10 away from the extra sphere's
    // centre. Once extra spheres exist, a hit on the own sphere alone is not enough.
    EXPECT_FALSE(u->IntersectsRay({-20, -5, 0}, {20, -5, 0})) << "inside the own sphere, missing every extra one";
    FreeUnit(u);
}

// --- Camera and screen -------------------------------------------------------------------------

TEST_F(Bounds, SphericalCoordsInTheViewFrame)
{
    struct Case {
        TD3DXVector3 At;
        bool Answer;
        float Azimuth, Elevation;  // degrees
    };
    // View space of the camera: x to the side, y up (world z), z ahead (world x).
    const Case cases[] = {
        {{100, 0, 0}, true, 0, 0},
        {{0, 100, 0}, true, 90, 0},
        {{0, -100, 0}, true, 270, 0},
        {{-100, 0, 0}, true, 180, 0},
        {{100, 0, 100}, true, 0, 45},
        {{0, 0, 100}, false, 0, 90},     // straight above: on the vertical axis
        {{0, 0, -3000}, false, 0, -90},  // straight below, far away
    };
    for (const Case& c : cases) {
        auto* u = Placed(nullptr, c.At);
        TD3DXMatrix view;
        Camera.GetViewMatrix(view);
        // Starting values that a correct answer replaces, so an output left unwritten shows up.
        float ca = 9, sa = 9, d = 0, se = 9, az = 9, el = 9;
        EXPECT_EQ(u->GetSphericalCoords(view, ca, sa, d, se, &az, &el), c.Answer) << c.At.x << "," << c.At.y;
        // The distance is the full length, and it is given even when the answer is false. For
        // (100, 0, 100) it is about 141.4, with an elevation of 45 degrees.
        EXPECT_NEAR(d, std::sqrt(c.At.x * c.At.x + c.At.y * c.At.y + c.At.z * c.At.z), 1e-2);
        EXPECT_NEAR(el / Deg, c.Elevation, 1e-2);
        if (c.Answer) {
            EXPECT_NEAR(az / Deg, c.Azimuth, 1e-2);
            EXPECT_NEAR(ca * ca + sa * sa, 1, 1e-5);
        } else {
            // On the vertical axis there is no direction to the side. The cosine and sine of the
            // azimuth are both 0 there, a pair that no real angle has, while the elevation is
            // still valid.
            EXPECT_EQ(ca, 0);
            EXPECT_EQ(sa, 0);
        }
        FreeUnit(u);
    }
}

TEST_F(Bounds, SphericalCoordsOfAUnitAtTheEyeAnswerFalseWithoutNaN)
{
    auto* u = Placed(nullptr, {0, 0, 0});
    TD3DXMatrix view;
    Camera.GetViewMatrix(view);
    float ca = 9, sa = 9, d = 9, se = 9, az = 9, el = 9;
    EXPECT_FALSE(u->GetSphericalCoords(view, ca, sa, d, se, &az, &el));
    // All six outputs are 0 when there is no distance to divide by. A NaN would fail this
    // comparison too, because it equals nothing.
    for (float v : {ca, sa, d, se, az, el}) EXPECT_EQ(v, 0);
    EXPECT_FALSE(u->IsInView());
    FreeUnit(u);
}

// The field-of-view test with a 75-degree camera: the limit is 0.375 of the
// field of view (28.125 degrees) plus the unit's angular radius, above or
// below the view plane only.
TEST_F(Bounds, InViewTable)
{
    struct Case {
        const char* What;
        float ElevationDeg, AzimuthDeg, Distance, Scale;
        bool InView;
    };
    // Gives a radius of about 0.00017 at distance 100, so the angular radius adds practically
    // nothing and the limit of 28.125 degrees decides alone.
    const float tiny = 1e-4f;
    // A scale of 10 / sqrt(3) makes the radius 10, which at distance 100 widens the limit by about
    // 5.7 to 33.8 degrees, so 30 below passes. Units behind or beside the camera pass as well,
    // since azimuth does not count. Straight above fails even with the camera inside the sphere.
    const Case cases[] = {
        {"straight ahead", 0, 0, 100, tiny, true},
        {"30 below", -30, 0, 100, tiny, false},
        {"30 above", 30, 0, 100, tiny, false},
        {"28 below", -28, 0, 100, tiny, true},
        {"straight behind", 0, 180, 100, tiny, true},
        {"beside", 0, 90, 100, tiny, true},
        {"30 below, angular radius 5.7", -30, 0, 100, 10 / std::sqrt(3.0f), true},
        {"60 below, the camera inside", -60, 0, 100, 200 / std::sqrt(3.0f), true},
        {"straight above, the camera inside", 90, 0, 100, 200 / std::sqrt(3.0f), false},
    };
    for (const Case& c : cases) {
        const float e = c.ElevationDeg * Deg, a = c.AzimuthDeg * Deg;
        // Spherical to world coordinates with the camera at the origin: 30 degrees below, straight
        // ahead at distance 100, becomes about (86.6, 0, -50).
        const TD3DXVector3 at{c.Distance * std::cos(e) * std::cos(a), c.Distance * std::cos(e) * std::sin(a),
                              c.Distance * std::sin(e)};
        auto* u = Placed(nullptr, at, c.Scale);
        RenderFrameCounter->IncFrame();
        // A new frame and a GetBounds call give the unit its radius for this scale before the view
        // test uses it.
        u->GetBounds(nullptr, nullptr, nullptr);
        EXPECT_EQ(u->IsInView(), c.InView) << c.What;
        FreeUnit(u);
    }
}

// IsInView leaves only a side in the screen size: 1 ahead of the camera and -1 behind it. The real
// size comes from UpdateScreenData, so the two must not be mixed up when GetScreenSize is read.
TEST_F(Bounds, InViewStoresTheScreenSide)
{
    auto* ahead = Placed(nullptr, {100, 0, 0}, 1e-4f);
    EXPECT_TRUE(ahead->IsInView());
    EXPECT_EQ(ahead->GetScreenSize(), 1);
    TD3DXVector3 p;
    ahead->GetScreenPos(p);
    EXPECT_NEAR(p.x, 400, 1e-2);
    EXPECT_NEAR(p.y, 300, 1e-2);
    auto* behind = Placed(nullptr, {-100, 0, 0}, 1e-4f);
    EXPECT_TRUE(behind->IsInView());
    EXPECT_EQ(behind->GetScreenSize(), -1);
    behind->GetScreenPos(p);
    EXPECT_EQ(p.z, -1);
    FreeUnit(ahead);
    FreeUnit(behind);
}

TEST_F(Bounds, WorldToScreenThroughTheUnitsCamera)
{
    // Offsets other than zero, so that adding them would show: x would then be 500 instead of 400.
    Root->GetViewports()->SetViewport(0, {100, 50, 800, 600, 0, 1});
    auto* up = Placed(nullptr, {100, 0, 30});
    TD3DXVector4 clip;
    TD3DXVector3 screen;
    IViewportCamera* camera = nullptr;
    TD3DXMatrix view, projection;
    up->WorldToScreen(clip, &screen, &camera, &view, &projection);
    EXPECT_EQ(camera, &Camera);
    EXPECT_GT(clip.w, 0);
    EXPECT_NEAR(screen.x, 400, 1e-2) << "the viewport's offsets are not added";
    EXPECT_LT(screen.y, 300) << "above the centre";
    EXPECT_NEAR(screen.z, clip.z, 1e-6);
    // WorldToScreen also stores the position in the unit, where GetScreenPos finds it without
    // another projection.
    TD3DXVector3 stored;
    up->GetScreenPos(stored);
    EXPECT_EQ(stored.y, screen.y);
    TD3DXVector3 expected;
    // The point is already in world space, so no world matrix is passed, and the viewport is given
    // with zero offsets to match the unit's convention.
    D3DXVec3Project(expected, {100, 0, 30}, {0, 0, 800, 600, 0, 1}, &Camera.Projection, &Camera.View, nullptr);
    EXPECT_NEAR(screen.y, expected.y, 1e-2);
    FreeUnit(up);
}

TEST_F(Bounds, ScreenDataBehindTheCameraIsNegated)
{
    auto* ahead = Placed(nullptr, {100, 0, 0});
    ahead->UpdateScreenData();
    TD3DXVector3 p;
    ahead->GetScreenPos(p);
    EXPECT_NEAR(p.x, 400, 1e-2);
    EXPECT_EQ(p.z, 0);
    const float size = ahead->GetScreenSize();
    EXPECT_GT(size, 0);
    auto* behind = Placed(nullptr, {-100, 0, 0});
    // Behind the camera the sign of the stored values carries the side: the centre of the screen,
    // (400, 300), becomes (-400, -300), and the size turns negative. Code that draws at this
    // position has to look at the sign first.
    behind->UpdateScreenData();
    behind->GetScreenPos(p);
    EXPECT_LT(behind->GetScreenSize(), 0);
    EXPECT_NEAR(p.x, -400, 1e-2);
    EXPECT_NEAR(p.y, -300, 1e-2);
    FreeUnit(ahead);
    FreeUnit(behind);
}

TEST_F(Bounds, CameraDistanceAndRelative)
{
    // The eye is changed in place, and the next question already uses it. The distance to the
    // origin is sqrt(9 + 16) = 5.
    Camera.Eye = {0, 3, 4};
    auto* u = Placed(nullptr, {0, 0, 0});
    EXPECT_NEAR(u->GetCameraDistance(), 5, 1e-5);
    TD3DXMatrix m;
    u->GetCameraRelative(m);
    TD3DXMatrix expected;
    // The relative matrix is the rotation that looks from the eye to the unit, with world z as up.
    MatrixLookAtRotation({0, 3, 4}, {0, 0, 0}, {0, 0, 1}, expected);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&m._11)[i], (&expected._11)[i], 1e-5);
    FreeUnit(u);
}

TEST_F(Bounds, ProjectedSizeAndTheUnsupportedConversion)
{
    // A negative third argument still gives a positive size.
    EXPECT_NEAR(TBaseRenderUnit::CalcProjectedSize({0, 0, 0}, {0, 0, 10}, -2, 5), 3, 1e-5);
    EXPECT_EQ(TBaseRenderUnit::CalcProjectedSize({1, 1, 1}, {1, 1, 1}, 2, 5), 0) << "no distance, no size";
    auto* u = Placed(nullptr, {});
    EXPECT_THROW(u->ConvertWToSC(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseRenderUnit.ConvertWToSC: not supported"));
    FreeUnit(u);
}

// --- Lights ---------------------------------------------------------------------------------------

class TLightList : public ClamClass, public ILights, public ILightList {
public:
    explicit TLightList(TBaseRenderUnit* carrier) : ClamClass(carrier) {}
    TEngineObject* CreateCopy(TBaseRenderUnit* carrier) override { return new TLightList(carrier); }
    int32_t GetLightCount() override { return int32_t(Records.size()); }
    const gfx::TLight& GetLightRecord(int32_t i) override { return Records[size_t(i)]; }
    // Does nothing, and GetLight below always answers false. The records can reach the light
    // manager only through GetLightRecord.
    void AddPointLight(const std::string&, const TD3DXVector3&, uint32_t, uint32_t, float, float) override {}
    bool GetLight(int32_t, gfx::TLight&) override { return false; }
    int32_t GetCount() override { return GetLightCount(); }
    std::vector<gfx::TLight> Records;
};

// A unit that is also a lamp, with values a test sets directly. The dynamic value starts at 0,
// which means no light, so a lamp has to be switched on before it counts.
class TLamp : public TBaseRenderUnit, public ILampLight {
    YORV_BRU_CLASS(TLamp)
    float GetDynamicValue() override { return Dynamic; }
    TD3DColor GetLampColor() override { return Colour; }
    float GetIntensity() override { return Intensity; }
    float Dynamic = 0;
    TD3DColor Colour = 0xFF8040FF;
    float Intensity = 1;
};

class Lights : public Bounds {
protected:
    TLightManager& Manager() { return Root->GetViewports()->GetLightManager(); }
    // Provides the environment whose suns SetupLights reads. A test adds suns to it as it needs
    // them.
    TEnvironmentScope World;
};

TEST_F(Lights, NothingWithMaskZeroAndNoComponent)
{
    auto* u = Placed(nullptr, {});
    u->SetupLights(0);
    EXPECT_EQ(Manager().GetLightsInUse(), 0);
    u->SetupLights(2 | 4);
    World.Env.Suns.push_back({{1, 2, 3}, {1, 1, 1, 1}, 0xFFFFFFFF});
    u->SetupLights(0);
    EXPECT_EQ(Manager().GetLightsInUse(), 0) << "suns only with mask 2";
    FreeUnit(u);
}

// Lights go into the manager in a fixed order: the unit's own component first, then the suns, then
// the lamps among its children. The slot numbers checked below rest on that order.
TEST_F(Lights, ComponentSunsAndLamps)
{
    auto* u = Placed(nullptr, {});
    auto* list = new TLightList(u);
    gfx::TLight rec;
    rec.Position = {5, 6, 7};
    rec.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    rec.Specular = {0.9f, 0.8f, 0.7f, 1};
    list->Records = {rec};
    u->SetLights(list);
    World.Env.Suns.push_back({{100, 0, 0}, {1, 0.5f, 0.25f, 1}, 0xFF336699});
    auto* lamp = MakeUnit<TLamp>(u, "lamp", BRU_LAMP);
    lamp->Dynamic = 4;
    lamp->Intensity = 0.5f;
    TD3DXMatrix at = IdentityMatrix;
    at._42 = 9;
    lamp->SetLocalMatrix(at);
    auto* dark = MakeUnit<TLamp>(u, "dark", BRU_LAMP);  // dynamic 0: no light
    (void)dark;
    // Its dynamic value is 1, so the missing BRU_LAMP flag is the only thing that keeps it out.
    auto* notLamp = MakeUnit<TLamp>(u, "no flag");
    notLamp->Dynamic = 1;
    // Brings the lamps' world positions up to date before they are read. The parent is at the
    // origin, so the lamp's local y of 9 is also its world y.
    u->SmartTransform(nullptr);

    u->SetupLights(2 | 4);
    ASSERT_EQ(Manager().GetLightsInUse(), 3);
    const gfx::TLight& own = Manager().GetSlot(0).Light;
    EXPECT_EQ(Manager().GetSlot(0).Tag, BRU_LIGHT_TAG);
    EXPECT_EQ(own.Position.z, 7);
    EXPECT_EQ(own.Diffuse.r, 0.5f);
    EXPECT_EQ(own.Specular.g, 0.8f) << "the record's specular";
    EXPECT_EQ(own.Attenuation0, 1);
    const gfx::TLight& sun = Manager().GetSlot(1).Light;
    EXPECT_EQ(sun.Position.x, 100);
    EXPECT_EQ(sun.Diffuse.g, 0.5f);
    EXPECT_NEAR(sun.Specular.b, 0x99 / 255.0f, 1e-6) << "the sun's colour";
    const gfx::TLight& l = Manager().GetSlot(2).Light;
    EXPECT_EQ(l.Position.y, 9);
    // The intensity scales the colour channels: 128 / 255 x 0.5 is about 0.251 for red.
    EXPECT_NEAR(l.Diffuse.r, 0x80 / 255.0f * 0.5f, 1e-6);
    EXPECT_NEAR(l.Diffuse.b, 1.0f * 0.5f, 1e-6);
    EXPECT_EQ(l.Diffuse.a, 1) << "alpha is not scaled";
    EXPECT_EQ(l.Attenuation0, 0.25f) << "1 / dynamic value";
    EXPECT_EQ(l.Specular.r, 0.4f) << "the manager's default";

    u->ResetLights();
    EXPECT_EQ(Manager().GetLightsInUse(), 0);
    FreeUnit(u);
}

TEST_F(Lights, ParentFirstAndAFullManager)
{
    auto* parent = Placed(nullptr, {});
    auto* list = new TLightList(parent);
    // The manager holds eight lights. Seven from the parent leave room for just one of the child's
    // three, and the position x of 42 shows whose light is in the last slot.
    list->Records.assign(7, gfx::TLight{});
    parent->SetLights(list);
    auto* child = MakeUnit<TBaseRenderUnit>(parent, "child", BRU_SOLID);
    auto* own = new TLightList(child);
    gfx::TLight marked;
    marked.Position.x = 42;
    own->Records.assign(3, marked);
    child->SetLights(own);
    child->_Set2(BRU2_PARENTLIGHTS);
    // Mask 0 leaves out suns and lamps, but the lights of the components are still set up.
    child->SetupLights(0);
    EXPECT_EQ(Manager().GetLightsInUse(), 8) << "seven of the parent, then one of three: the walk goes on";
    EXPECT_EQ(Manager().GetSlot(0).Light.Position.x, 0);
    EXPECT_EQ(Manager().GetSlot(7).Light.Position.x, 42);

    child->_Set2(BRU2_KEEPLIGHTS);
    child->ResetLights();
    EXPECT_EQ(Manager().GetLightsInUse(), 8) << "kept";
    // Offered while all eight slots are taken. After the parent's reset none is left in use.
    Manager().AddPointLight(4, {}, {1, 1, 1, 1}, 1, 0);
    parent->ResetLights();
    EXPECT_EQ(Manager().GetLightsInUse(), 0);
    // The child was made under this parent and is not freed separately.
    FreeUnit(parent);
}

TEST_F(Lights, ForeignTagsSurviveTheReset)
{
    auto* u = Placed(nullptr, {});
    // Three lights under different tags, put in without SetupLights. The reset takes out exactly
    // one of them and leaves the two whose tags are not its own.
    Manager().AddPointLight(4, {}, {1, 1, 1, 1}, 1, 0);
    Manager().AddPointLight(1, {}, {1, 1, 1, 1}, 1, 0);
    Manager().AddPointLight(6, {}, {1, 1, 1, 1}, 1, 0);
    u->ResetLights();
    EXPECT_EQ(Manager().GetLightsInUse(), 2);
    FreeUnit(u);
}

}  // namespace
