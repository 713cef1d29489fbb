// Engine jets on the recording device with fixed steps: the strip built from
// the trail, emission in both modes, the lifetime scaling, the freeze, the
// release, the pool and the fatal texts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "fx/JetKit.h"
#include "render/RE_Buffers.h"
#include "render/RE_Counters.h"
#include "render/RE_D3D.h"
#include "render/RE_Scene.h"
#include "scene/RE_DynamicPosition.h"

namespace {

using jetkit::TJetTest;

class Jets : public TJetTest {
protected:
    // A ribbon jet whose points all have age 0 wherever they are laid.
    FXJetClass* FastRibbon()
    {
        // A point's age is its distance from the source divided by the speed, so at 1e7 even a
        // point 100 units away is only 0.00001 s old.
        Flight->Velocity = {1e7f, 0, 0};
        return Spawn("rj");
    }
    // Null entries and dead units can still stand in ChildsBRU until the list is cleaned, so both
    // are left out of the count.
    size_t ParticleChildren(FXJetClass* jet)
    {
        size_t n = 0;
        for (TBaseRenderUnit* c : jet->ChildsBRU)
            if (c && dynamic_cast<FXParticleClass*>(c) && !c->_Is(BRU_DEAD)) ++n;
        return n;
    }
    // Clears the log first, so the sum holds this draw alone. It counts triangles, two for each
    // quad of the ribbon.
    uint32_t DrawRibbon(FXJetClass* jet)
    {
        Log->Clear();
        jet->RenderSelf();
        uint32_t total = 0;
        for (uint32_t n : DrawnPrimitives()) total += n;
        return total;
    }
};

// Strip entries are pooled records holding the vertex data behind an untyped pointer. Read the
// reference before ReleaseStrip gives the record back.
const FXJetStripRec& StripRec(const FXJetClass* jet, size_t i)
{
    return *static_cast<const FXJetStripRec*>(jet->GetStrip()[i]->GetData());
}

// --- the strip ------------------------------------------------------------------------------

TEST_F(Jets, OnePointDrawsNothing)
{
    FXJetClass* jet = FastRibbon();
    jet->EmitPoint({0, 0, 0});
    ASSERT_EQ(jet->GetPointCount(), 1u);
    EXPECT_EQ(DrawRibbon(jet), 0u);
    // A quad joins two neighbouring records, so n records make n - 1 quads and a single one makes
    // none. A strip built by hand is also released by hand.
    jet->BuildStrip(IdentityMatrix);
    TVertexDiffuseTex1 v[4];
    EXPECT_EQ(FXJetClass::FillStrip(jet->GetStrip(), v, 1), 0u);
    jet->ReleaseStrip();
}

TEST_F(Jets, NeighboursCloserThanTenDropTheNewer)
{
    FXJetClass* jet = FastRibbon();
    for (float x : {0.0f, 5.0f, 100.0f}) jet->EmitPoint({x, 0, 0});
    jet->BuildStrip(IdentityMatrix);
    ASSERT_EQ(jet->GetStrip().size(), 2u);
    // Newest first: 100, then 5 and 0 collapse into the older, 0.
    EXPECT_FLOAT_EQ(StripRec(jet, 0).Position.x, 100);
    EXPECT_FLOAT_EQ(StripRec(jet, 1).Position.x, 0);
    jet->ReleaseStrip();
}

TEST_F(Jets, ASideAgainstItsNeighbourIsNegated)
{
    FXJetClass* jet = FastRibbon();
    // Oldest first; the ribbon turns back on itself at (100, 0).
    for (TD3DXVector3 p : {TD3DXVector3{-200, 10, 0}, TD3DXVector3{100, 0, 0}, TD3DXVector3{0, 0, 0}})
        jet->EmitPoint(p);
    // Newest first the strip runs (0, 0), (100, 0), (-200, 10): it heads along +x, then back along
    // -x. Sides taken straight from those headings would point opposite ways and twist the ribbon
    // at the turn, hence the sign check between neighbours.
    jet->BuildStrip(IdentityMatrix);
    ASSERT_EQ(jet->GetStrip().size(), 3u);
    for (size_t i = 0; i + 1 < 3; ++i) {
        const TD3DXVector3& a = StripRec(jet, i).Side;
        const TD3DXVector3& b = StripRec(jet, i + 1).Side;
        EXPECT_GE(a.x * b.x + a.y * b.y + a.z * b.z, 0) << i;
    }
    EXPECT_LT(StripRec(jet, 1).Side.y, 0) << "the turned side is flipped to the first one's";
    // The edges lie a width either side of the point.
    const FXJetStripRec& r = StripRec(jet, 0);
    // Plus and Direction both hold edge positions here, one on each side of the point. With a
    // thickness of 10 the ribbon is therefore 20 across.
    EXPECT_NEAR(r.Plus.y - r.Position.y, -10, 1e-4);
    EXPECT_NEAR(r.Direction.y - r.Position.y, 10, 1e-4);
    jet->ReleaseStrip();
}

TEST_F(Jets, NeverMoreThanTheObjectsQuads)
{
    // 400 records would make 399 quads; FillStrip has to stop at the limit it is given, as the
    // vertex array has room for just four vertices per quad of QuadCapacity.
    std::vector<ManagedObjectClass*> strip;
    for (int i = 0; i < 400; ++i) {
        ManagedObjectClass* s = StripVertexPool()->GetRecord();
        *static_cast<FXJetStripRec*>(s->GetData()) = FXJetStripRec{};
        strip.push_back(s);
    }
    std::vector<TVertexDiffuseTex1> v(4 * FXJetClass::QuadCapacity);
    EXPECT_EQ(FXJetClass::FillStrip(strip, v.data(), FXJetClass::QuadCapacity), FXJetClass::QuadCapacity);
    for (ManagedObjectClass* s : strip) s->FreeObj();

    FXJetClass* jet = FastRibbon();
    // The points lie 20 apart, so none is merged as too close. Of 60 only the first 50 are kept,
    // which makes 49 quads and 98 triangles.
    for (int i = 0; i < 60; ++i) jet->EmitPoint({float(i) * 20, 0, 0});
    EXPECT_EQ(jet->GetPointCount(), FXJetClass::MaxPoints);
    MoveShip({0, 0, 0});
    Camera = roottest::TLookCamera{{-500, -2000, 0}, {500, 0, 0}, 75.0f};
    EXPECT_EQ(DrawRibbon(jet), 2u * (FXJetClass::MaxPoints - 1));
}

TEST_F(Jets, VertexColoursFollowTheLifeFractions)
{
    Flight->Velocity = {100, 0, 0};
    FXJetClass* jet = Spawn("rj");
    // The first point is laid in the first tick with 2 s to live and loses 0.25 s in each of the
    // three that follow, leaving 1.25 s.
    for (int i = 0; i < 4; ++i) {
        MoveShip({float(i) * 50, 0, 0});
        jet->Tick(250);
    }
    ASSERT_EQ(jet->GetPointCount(), 4u);
    // Ageing colours a point from its life before the tick, so without this call the colours would
    // lag one tick behind. The tick also lays a point on top of the fourth, which the strip drops
    // as closer than ten.
    jet->Tick(0);  // ages every point once more: colours of their present life
    jet->BuildStrip(IdentityMatrix);
    ASSERT_GE(jet->GetStrip().size(), 4u);
    std::vector<TVertexDiffuseTex1> v(4 * 4);
    const uint32_t quads = FXJetClass::FillStrip(jet->GetStrip(), v.data(), 4);
    ASSERT_EQ(quads, uint32_t(jet->GetStrip().size() - 1));
    for (uint32_t k = 0; k < quads; ++k) {
        // In each quad vertex 4k belongs to the newer record and 4k + 1 to the older, so
        // neighbouring quads share the colour of the record between them.
        EXPECT_EQ(v[4 * k].diffuse, StripRec(jet, k).Color);
        EXPECT_EQ(v[4 * k + 1].diffuse, StripRec(jet, k + 1).Color);
        // Newest first: each older vertex is darker.
        EXPECT_GT(v[4 * k].diffuse & 0xFF, v[4 * k + 1].diffuse & 0xFF) << k;
    }
    // The oldest point has 1.25 s of 2 s left: 255 x 0.625, truncated.
    const FXJetPointRec& oldest = jet->GetPoint(0);
    EXPECT_FLOAT_EQ(oldest.Remaining, 1.25f);
    EXPECT_EQ(oldest.Color, 0xFF9F9F9Fu);
    jet->ReleaseStrip();
}

// --- emission -------------------------------------------------------------------------------

TEST_F(Jets, ParticleModeEmitsAlongTheJumpAndSkipsTeleports)
{
    Flight->Velocity = {100, 0, 0};
    FXJetClass* jet = Spawn("pj");
    ASSERT_NE(jet->GetParticleTemplate(), nullptr);
    // A jump of 150 counts as a teleport while the 50 below does not. The last emitted place still
    // moves to 150, or the next tick would fill the gap as well.
    MoveShip({150, 0, 0});
    jet->Tick(10);
    EXPECT_EQ(ParticleChildren(jet), 0u) << "a teleport emits nothing";
    EXPECT_FLOAT_EQ(jet->GetLastEmitted().x, 150);

    MoveShip({200, 0, 0});
    jet->Tick(10);
    // From 150 to 200 in segments of 5 gives ten sprites, at 155, 160 and so on up to 200.
    ASSERT_EQ(ParticleChildren(jet), 10u);
    for (size_t i = 0; i < 10; ++i) {
        auto* p = dynamic_cast<FXParticleClass*>(jet->ChildsBRU[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->GetParticlePosition().x, 155 + 5 * float(i), 1e-3) << i;
        // Each sprite is as old as if it had left the nozzle when the ship passed its place: the
        // one at 155 is 45 units behind at speed 100, so it has 2 - 0.45 = 1.55 s left.
        EXPECT_NEAR(p->GetParticleLifeTime(), 2 - (200 - p->GetParticlePosition().x) / 100, 1e-4);
        EXPECT_FLOAT_EQ(p->GetSize(), 5);
        EXPECT_EQ(p->GetColor(), 0xFFFFFFFFu);
    }

    // The last emitted place follows the ship even while the nozzle is off, so switching it on
    // again does not lay sprites along the path flown meanwhile.
    jet->_Clear(BRU_NOZZLEON);
    MoveShip({250, 0, 0});
    jet->Tick(10);
    EXPECT_EQ(ParticleChildren(jet), 10u) << "a nozzle switched off emits nothing";
    EXPECT_FLOAT_EQ(jet->GetLastEmitted().x, 250);
}

TEST_F(Jets, AParticleJetWithoutThicknessEmitsNothing)
{
    // A segment of 0 would be a jump of infinitely many segments.
    Flight->Velocity = {100, 0, 0};
    FXJetClass* jet = Spawn("pj");
    jet->SetThickness(0);
    MoveShip({50, 0, 0});
    jet->Tick(10);
    EXPECT_EQ(ParticleChildren(jet), 0u);
}

TEST_F(Jets, RibbonModeLaysAPointATickMovingAndDeadOnesAtRest)
{
    Flight->Velocity = {100, 0, 0};
    FXJetClass* jet = Spawn("rj");
    for (int i = 1; i <= 3; ++i) {
        MoveShip({float(i) * 20, 0, 0});
        jet->Tick(10);
        EXPECT_EQ(jet->GetPointCount(), size_t(i));
        if (i == 1) {
            EXPECT_EQ(jet->GetPoint(0).Color, 0x00FFFFFFu) << "the first point of an empty trail is clear";
        }
    }
    // The second point was laid opaque, and the third tick coloured it from its life before that
    // tick, still the full 2 s, so it is white at full strength.
    EXPECT_EQ(jet->GetPoint(1).Color, 0xFFFFFFFFu);
    // The newest point lies at the source itself, so its age is 0 and its whole life remains.
    EXPECT_FLOAT_EQ(jet->GetPoint(2).Remaining, 2);

    // Without speed the distance gives no age, so a point gets its whole life as its age and has 0
    // s left.
    Flight->Velocity = {};
    jet->Tick(10);
    ASSERT_EQ(jet->GetPointCount(), 4u);
    EXPECT_LE(jet->GetPoint(3).Remaining, 0) << "a point at rest is dead at birth";
    jet->Tick(10);
    // The tick ages the trail and removes the dead before it lays the new point, so the count
    // holds at 4 while the emitted total rises to 3 + 2 = 5.
    EXPECT_EQ(jet->GetPointCount(), 4u) << "the dead one went, another dead one came";
    EXPECT_EQ(jet->GetEmittedCount(), 5u);
}

TEST_F(Jets, FiftyPointsAtMost)
{
    Flight->Velocity = {100, 0, 0};
    FXJetClass* jet = Spawn("rj");
    // 80 ticks of 1 ms take 0.08 s of a 2 s life, so no point dies meanwhile and it is the limit
    // alone that holds the count at 50.
    for (int i = 1; i <= 80; ++i) {
        MoveShip({float(i) * 20, 0, 0});
        jet->Tick(1);
    }
    EXPECT_EQ(jet->GetPointCount(), 50u);
}

// --- lifetime, freeze -----------------------------------------------------------------------

TEST_F(Jets, AScaledLifetimeReachesNewPointsOnly)
{
    Flight->Velocity = {100, 0, 0};
    FXJetClass* jet = Spawn("rj");
    INozzleJet* nozzle = nullptr;
    ASSERT_TRUE(jet->QueryInterface(IID_INozzleJet, reinterpret_cast<void**>(&nozzle)));
    EXPECT_FLOAT_EQ(nozzle->GetThickness(), 10);
    MoveShip({20, 0, 0});
    // Ticks of 0 ms lay points without taking life off them, so the two lifetimes differ by the
    // scaling alone.
    jet->Tick(0);
    nozzle->ScaleLifeTime(0.5f);
    MoveShip({40, 0, 0});
    jet->Tick(0);
    ASSERT_EQ(jet->GetPointCount(), 2u);
    // Scaling sets the lifetime given to points laid from now on: the first keeps its 2 s, the
    // second gets 2 x 0.5 = 1 s. The base values stay as loaded, for the spawn time too: 0.3
    // beside a scaled 0.6.
    EXPECT_FLOAT_EQ(jet->GetPoint(0).LifeTime, 2);
    EXPECT_FLOAT_EQ(jet->GetPoint(1).LifeTime, 1);
    EXPECT_FLOAT_EQ(jet->GetBaseLifeTime(), 2);
    nozzle->ScaleSpawnTimeDelta(2);
    EXPECT_FLOAT_EQ(jet->GetScaledSpawnTimeDelta(), 0.6f);
    EXPECT_FLOAT_EQ(jet->GetSpawnTimeDelta(), 0.3f);
}

TEST_F(Jets, SwitchedOffOrPausedJetsFreezeYetDraw)
{
    Flight->Velocity = {100, 0, 0};
    FXJetClass* jet = Spawn("rj");
    for (int i = 1; i <= 3; ++i) {
        MoveShip({float(i) * 30, 0, 0});
        jet->Tick(100);
    }
    MoveShip({0, 0, 0});
    // The trail is read before either freeze, and both passes compare against this same value.
    const float remaining = jet->GetPoint(0).Remaining;
    bool paused = false;
    auto saved = DesktopPauseFlag;
    DesktopPauseFlag = nullptr;
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "nozzlesEnable 0" : "paused");
        if (c == 0) {
            Settings.Values["nozzlesEnable"] = "0";
        } else {
            Settings.Values["nozzlesEnable"] = "1";
            paused = true;
            // The lambda captures nothing, so it reaches the local paused through a static
            // pointer, set anew on each run of the test.
            static bool* flag = nullptr;
            flag = &paused;
            DesktopPauseFlag = [] { return *flag; };
            ASSERT_TRUE(RenderPause->IsPaused());
        }
        // A running jet would lay a point at 500 and take half a second off the others; a frozen
        // one does neither but must still draw what it has.
        MoveShip({500, 0, 0});
        jet->Tick(500);
        EXPECT_EQ(jet->GetPointCount(), 3u);
        EXPECT_FLOAT_EQ(jet->GetPoint(0).Remaining, remaining);
        Camera = roottest::TLookCamera{{-100, -500, 0}, {60, 0, 0}, 75.0f};
        EXPECT_GT(DrawRibbon(jet), 0u);
    }
    // The handler reads a local of this test through the pointer, so it must not stay installed
    // once the test returns.
    DesktopPauseFlag = saved;
}

// --- release --------------------------------------------------------------------------------

TEST_F(Jets, AJetLetGoFadesAndReleasesItself)
{
    Flight->Velocity = {100, 0, 0};
    FXJetClass* jet = Spawn("rj");
    auto* source = dynamic_cast<TEngineObject*>(jet->GetSourcePosition());
    ASSERT_NE(source, nullptr);
    // The same message is sent twice, first from Root and then from the jet's own position source:
    // the jet has to compare the sender before it lets go.
    jet->Message(Root, EM_TARGET_LOST, 0);
    EXPECT_FALSE(jet->_Is(BRU_JETRELEASED)) << "only its own source lets it go";
    jet->Message(source, EM_TARGET_LOST, 0);
    EXPECT_TRUE(jet->_Is(BRU_JETRELEASED));
    // The flag is cleared so that the ship's real departure below has to set it again by itself.
    jet->_Clear(BRU_JETRELEASED);

    for (int i = 1; i <= 4; ++i) {
        MoveShip({float(i) * 30, 0, 0});
        jet->Tick(100);
    }
    // The ship goes: its position source tells the jet.
    Ship->ReleaseSelf();
    // A unit goes in steps: ReleaseSelf lets it go, the parent's list is cleaned, and Process
    // carries out the destruction, in which the position source tells the jet.
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    Ship = nullptr;
    ASSERT_TRUE(jet->_Is(BRU_JETRELEASED));
    jet->RenderSelf();
    EXPECT_FALSE(jet->_Is(BRU_DEAD)) << "the trail still shows";
    // The newest point has 2 s to live, about 20 ticks of 100 ms; the limit of 40 only keeps a jet
    // that never dies from looping for ever.
    for (int i = 0; i < 40 && !jet->_Is(BRU_DEAD); ++i) {
        jet->Tick(100);
        jet->RenderSelf();
    }
    EXPECT_TRUE(jet->_Is(BRU_DEAD));
    EXPECT_LT(jet->GetPointCount(), 2u);
}

// --- pool -----------------------------------------------------------------------------------

TEST_F(Jets, ADiscardedJetGivesEveryRecordAndChildBack)
{
    // All counts are taken before the first spawn, because pools are shared and may already hold
    // records from elsewhere.
    const int32_t points = TrailPointPool()->GetPool()->GetCount();
    const int32_t strips = StripVertexPool()->GetPool()->GetCount();
    const int32_t jets = Man->GetJets()->GetPool()->GetCount();
    const int32_t particles = Man->GetParticles()->GetPool()->GetCount();
    const int32_t live = LiveBRUCount;
    // Units made for a pool stay alive in it after use and still count in LiveBRUCount, so the
    // live total may grow by exactly the number newly made.
    auto made = [this] { return Man->GetJets()->GetMadeCount() + Man->GetParticles()->GetMadeCount(); };
    const int32_t madeBefore = made();
    Flight->Velocity = {100, 0, 0};
    FXJetClass* ribbon = Spawn("rj");
    FXJetClass* stream = Spawn("pj");
    for (int i = 1; i <= 5; ++i) {
        MoveShip({float(i) * 30, 0, 0});
        ribbon->Tick(10);
        stream->Tick(10);
    }
    // The strip is left built on purpose: releasing the jet has to give back its strip records as
    // well as its points and particles.
    ribbon->BuildStrip(IdentityMatrix);
    EXPECT_GT(TrailPointPool()->GetPool()->GetCount(), points);
    EXPECT_GT(StripVertexPool()->GetPool()->GetCount(), strips);
    EXPECT_GT(ParticleChildren(stream), 0u);
    for (FXJetClass* j : {ribbon, stream}) {
        j->ReleaseSelf();
    }
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    EXPECT_EQ(TrailPointPool()->GetPool()->GetCount(), points);
    EXPECT_EQ(StripVertexPool()->GetPool()->GetCount(), strips);
    EXPECT_EQ(Man->GetJets()->GetPool()->GetCount(), jets);
    EXPECT_EQ(Man->GetParticles()->GetPool()->GetCount(), particles);
    EXPECT_EQ(LiveBRUCount, live + made() - madeBefore) << "only the units made on first use live on, in their pools";

    // The next use starts clean.
    FXJetClass* again = Spawn("rj");
    // The pool hands out one of the two jets just returned, so whatever it kept from its former
    // use, such as points, children, the particle template or the released flag, would show here.
    EXPECT_TRUE(again == ribbon || again == stream);
    EXPECT_EQ(again->GetPointCount(), 0u);
    EXPECT_EQ(again->ChildsBRU.size(), 0u);
    EXPECT_EQ(again->GetEmittedCount(), 0u);
    EXPECT_EQ(again->GetParticleTemplate(), nullptr);
    EXPECT_FALSE(again->_Is(BRU_JETRELEASED));
}

// The tick asks a mark whether the jet lays particles: it holds exactly
// while the jet has a particle template, through copies and the pool.
TEST_F(Jets, AJetLaysParticlesExactlyWhileItHasAParticleTemplate)
{
    // Compares the mark with the template itself, so the check works for ribbons, particle jets
    // and jets waiting in the pool alike.
    auto asTemplate = [](FXJetClass* j) { EXPECT_EQ(j->LaysParticles(), j->GetParticleTemplate() != nullptr); };
    Flight->Velocity = {100, 0, 0};
    FXJetClass* stream = Spawn("pj");
    EXPECT_TRUE(stream->LaysParticles());
    asTemplate(stream);
    asTemplate(static_cast<FXJetClass*>(Template("pj")));
    stream->ReleaseSelf();
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    asTemplate(stream);  // waiting in its pool
    // The pool hands the same jet out again, now as a ribbon.
    FXJetClass* again = Spawn("rj");
    // The test depends on getting the same object back: a mark left over from its time as a
    // particle jet would make the ribbon lay sprites instead of points.
    ASSERT_EQ(again, stream);
    asTemplate(again);
    for (int i = 1; i <= 3; ++i) {
        MoveShip({float(i) * 30, 0, 0});
        again->Tick(10);
    }
    EXPECT_EQ(again->GetPointCount(), 3u);
    EXPECT_EQ(ParticleChildren(again), 0u);
    auto* plain = static_cast<FXJetClass*>(FXJetClass::Class().Init(nullptr));
    asTemplate(plain);
    plain->Free();
}

// A tick lays its point where it asked the source to be and takes its age
// from that answer: the same bits as a point laid there that asks anew.
TEST_F(Jets, ATickLaysThePointAPlainEmitLaysAtTheSourcesPosition)
{
    // Both jets follow the same ship, but one lays its points through Tick and the other through
    // EmitPoint at the position the source reports.
    FXJetClass* ticked = Spawn("rj");
    FXJetClass* plain = Spawn("rj");
    for (int i = 1; i <= 12; ++i) {
        // Every fourth step is at rest, so the branch that gives a point its whole life as age is
        // compared too.
        Flight->Velocity = i % 4 == 0 ? TD3DXVector3{} : TD3DXVector3{float(i) * 37.5f, -3, 0.25f};
        MoveShip({float(i) * 21.3f, float(i * i) * 0.7f, -4.1f});
        ticked->Tick(10);
        TD3DXVector3 at{};
        ASSERT_TRUE(plain->GetSourcePosition()->GetPosition(at));
        plain->EmitPoint(at);
        // Only the newest points are compared: Tick also ages the earlier ones of its jet, while
        // EmitPoint leaves the plain jet's trail as it was.
        const FXJetPointRec& a = ticked->GetPoint(ticked->GetPointCount() - 1);
        const FXJetPointRec& b = plain->GetPoint(plain->GetPointCount() - 1);
        EXPECT_EQ(std::memcmp(&a.Position, &b.Position, sizeof(a.Position)), 0) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.Remaining), std::bit_cast<uint32_t>(b.Remaining)) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.LifeTime), std::bit_cast<uint32_t>(b.LifeTime)) << i;
    }
}

// The tick reads its own copy of the source position: through new sources,
// sources that go, the pool and copies it is the one the effect has, and a
// tick lays its point where that one says.
TEST_F(Jets, TheSourceATickReadsIsTheOneTheEffectHas)
{
    TBaseRenderUnit* other = brutest::Make<TBaseRenderUnit>(Root, "other");
    Flight->Velocity = {100, 0, 0};
    std::vector<FXJetClass*> jets{Spawn("rj"), Spawn("rj"), Spawn("pj")};
    // A fixed seed repeats the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(17);
    for (int step = 0; step < 400; ++step) {
        // A reference to the slot, not a copy of the pointer, so that the jet spawned in case 2
        // takes the place of the one released.
        FXJetClass*& jet = jets[rng() % jets.size()];
        switch (rng() % 6) {
        case 0: jet->SetSourcePosition(rng() % 2 ? Ship : other); break;
        case 1:
            if (IDynamicTargetPosition* p = jet->GetSourcePosition()) {
                auto* o = dynamic_cast<TEngineObject*>(p);
                // The jet is told before the object is freed; the other way round it would still
                // hold a pointer to freed memory when the message came.
                jet->Message(o, EM_SENDER_IS_NO_LONGER_EXISTS, 0);
                o->Free();
            }
            break;
        case 2: {
            // Back to the pool and out again (maybe as the other kind).
            jet->ReleaseSelf();
            Root->CleanAndRemoveZeroElementsFromChildsBRUList();
            EODestroyManager().Process();
            // The released jet is checked while it waits in the pool, since a source left in only
            // one of the two pointers would go along into its next use.
            ASSERT_EQ(jet->GetTickSource(), jet->GetSourcePosition()) << "step " << step;
            jet = Spawn(rng() % 3 ? "rj" : "pj");
            break;
        }
        default: {
            const float x = float(step) * 3.5f;
            (rng() % 2 ? Ship : other)->SetWorldPosition({x, -x, 1});
            jet->Tick(10);
            break;
        }
        }
        for (FXJetClass* j : jets) ASSERT_EQ(j->GetTickSource(), j->GetSourcePosition()) << "step " << step;
        IDynamicTargetPosition* p = jet->GetSourcePosition();
        // Only a ribbon that has a source and already has points gets the position check, and of
        // those about half, by the next random number.
        if (!p || jet->LaysParticles() || jet->GetPointCount() == 0 || rng() % 2) continue;
        const uint64_t emitted = jet->GetEmittedCount();
        jet->Tick(10);
        TD3DXVector3 at{};
        p->GetPosition(at);
        // A tick may lay nothing, for instance when the trail is full; the last point is then an
        // old one and says nothing about the source.
        if (jet->GetEmittedCount() == emitted) continue;
        const FXJetPointRec& last = jet->GetPoint(jet->GetPointCount() - 1);
        ASSERT_EQ(std::memcmp(&last.Position, &at, sizeof at), 0) << "step " << step;
    }
    auto* copy = static_cast<FXJetClass*>(jets[0]->CreateCopy(FXJetClass::Class(), Root));
    EXPECT_EQ(copy->GetTickSource(), copy->GetSourcePosition());
}

// A point that dies as the next one is laid hands its record on; the pool
// holds exactly the records of the points there are.
TEST_F(Jets, ThePoolHoldsTheRecordsOfThePointsThereAre)
{
    const int32_t before = TrailPointPool()->GetPool()->GetCount();
    FXJetClass* resting = Spawn("rj");
    Flight->Velocity = {};
    // Each tick lays a point with no life left, which the next tick removes before laying another:
    // five ticks, yet one point and one record.
    for (int i = 0; i < 5; ++i) resting->Tick(10);
    EXPECT_EQ(resting->GetPointCount(), 1u) << "each tick's dead point went as the next came";
    EXPECT_EQ(TrailPointPool()->GetPool()->GetCount() - before, 1);
    FXJetClass* moving = Spawn("rj");
    Flight->Velocity = {100, 0, 0};
    for (int i = 1; i <= 4; ++i) {
        MoveShip({float(i) * 20, 0, 0});
        moving->Tick(10);
        resting->Tick(10);
    }
    // The resting jet's source moves now as well, so its points live on too; the pool's growth has
    // to be the sum of both trails.
    EXPECT_EQ(TrailPointPool()->GetPool()->GetCount() - before,
              int32_t(moving->GetPointCount() + resting->GetPointCount()));
    EXPECT_EQ(moving->GetEmittedCount(), 4u);
}

// Jets ask ahead for the jets that ticked after them: a jet that goes is
// named by none (under the address sanitizer the next tick would read it).
TEST_F(Jets, AJetThatGoesLeavesTheTickOrder)
{
    // Each place in the order is tried: the first jet, the middle one and the last.
    for (size_t gone = 0; gone < 3; ++gone) {
        FXJetClass* jets[3];
        for (FXJetClass*& j : jets) j = static_cast<FXJetClass*>(FXJetClass::Class().Init(nullptr));
        // Two passes, so that every jet has been ticked after another one and the order is settled
        // before one of them goes.
        for (int pass = 0; pass < 2; ++pass)
            for (FXJetClass* j : jets) j->Tick(10);
        jets[gone]->Free();
        jets[gone] = nullptr;
        // The first pass closes the gap that the freed jet left, the second runs on the order so
        // mended.
        for (int pass = 0; pass < 2; ++pass)
            for (FXJetClass* j : jets)
                if (j) j->Tick(10);
        for (FXJetClass* j : jets)
            if (j) j->Free();
    }
}

// --- loading and fatal texts ----------------------------------------------------------------

TEST_F(Jets, TemplateKeysAndCopies)
{
    // The lifetime is given as a string and the thickness as a number: both forms have to load.
    // The eight-digit colour brings its own alpha, 80.
    Run(R"lua(fx["k"] = { id = "k", type = "nozzlejet", lifetime = "1.5", color = "80FF8040", texture = "",
      thickness = 4, spawntimer_sec = 0.1 })lua");
    auto* t = static_cast<FXJetClass*>(FXJetClass::Class().Init(nullptr));
    t->CreateFromLua("k");
    EXPECT_FLOAT_EQ(t->GetBaseLifeTime(), 1.5f);
    EXPECT_EQ(t->GetColor(), 0x80FF8040u);
    EXPECT_FLOAT_EQ(t->GetThickness(), 4);
    EXPECT_FLOAT_EQ(t->GetSpawnTimeDelta(), 0.1f);
    EXPECT_EQ(t->GetParticleTemplate(), nullptr);
    auto* copy = static_cast<FXJetClass*>(t->CreateCopy(t->GetClass(), Root));
    EXPECT_EQ(copy->GetName(), "k");
    EXPECT_FLOAT_EQ(copy->GetJetLifeTime(), 1.5f);
    EXPECT_EQ(copy->GetColor(), 0x80FF8040u);
    EXPECT_FLOAT_EQ(copy->GetThickness(), 4);
    EXPECT_FLOAT_EQ(copy->GetSpawnTimeDelta(), 0.1f);
    // The two differ on discarding: the copy, made under Root, answers false, while the template
    // made straight from the class answers true and is then freed by the test.
    EXPECT_FALSE(copy->DiscardBRU());
    ASSERT_TRUE(t->DiscardBRU());
    t->Free();

    // The particle template: looked up once, shared by the copies.
    FXJetClass* a = Spawn("pj");
    FXJetClass* b = Spawn("pj");
    // Copies point at the one loaded template rather than at a copy of their own.
    EXPECT_EQ(a->GetParticleTemplate(), Template("pp"));
    EXPECT_EQ(b->GetParticleTemplate(), a->GetParticleTemplate());
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// A jet's world is its local matrix times its parent's: a walk leaves it
// alone while neither changed, and its world is the one a recompute makes.
TEST_F(Jets, AJetTheWalkLeavesAloneKeepsTheWorldARecomputeMakes)
{
    FXJetClass* jet = FastRibbon();
    ASSERT_NE(jet, nullptr);
    ASSERT_TRUE(FXJetClass::Class().KeepsWorld);
    TBaseRenderUnit* mount = jet->GetParent();
    ASSERT_NE(mount, nullptr);
    // Multiplies the local matrix by the parent's world, in that order, and compares bits, so even
    // a rounding difference from a shortcut would fail.
    auto expectRecomputed = [&](const char* step) {
        TD3DXMatrix plain;
        D3DXMatrixMultiply(plain, jet->GetLocalMatrix(), mount->GetWorldMatrix());
        EXPECT_EQ(std::memcmp(&plain, &jet->GetWorldMatrix(), sizeof plain), 0) << step;
    };
    TD3DXMatrix m;
    // A rotation by 0.9 fills the matrix with inexact fractions; a plain shift could hide a
    // difference in rounding.
    D3DXMatrixRotationAxis(m, {0, 0, 1}, 0.9f);
    m._41 = 3;
    mount->SetLocalMatrix(m);
    Root->SmartTransform(nullptr);
    expectRecomputed("first walk");
    Root->SmartTransform(nullptr);
    // The second walk finds neither matrix changed, so the jet is skipped and the world it kept
    // must still be right.
    EXPECT_TRUE(jet->IsTransformIdle()) << "nothing changed";
    expectRecomputed("left alone");
    m._42 = -2;
    mount->SetLocalMatrix(m);
    Root->SmartTransform(nullptr);
    expectRecomputed("the mount moved");
    jet->SetPosition({1, 2, 3});
    // Setting the position ends the idle state at once, before any walk; otherwise the next walk
    // would pass the jet by with its old world.
    EXPECT_FALSE(jet->IsTransformIdle()) << "its own place changed";
    Root->SmartTransform(nullptr);
    expectRecomputed("the jet moved");
    // Laying a point changes the trail but not the jet's matrices, so the world must come out the
    // same.
    jet->EmitPoint({5, 0, 0});
    Root->SmartTransform(nullptr);
    expectRecomputed("a point laid");
}

TEST_F(Jets, FatalTexts)
{
    struct TCase {
        const char* Lua;
        const char* Text;
    };
    const TCase cases[] = {
        {R"(fx["two"] = { id = "two", type = "nozzlejet", particles = { "pp", "pp" } })",
         "FXJetClass.CreateFromLua: two: particle can be one only"},
        {R"(fx["two"] = { id = "two", type = "nozzlejet", thickness = "wide" })", "FXJetClass.CreateFromLua: Thickness"},
        {R"(fx["two"] = { id = "two", type = "nozzlejet", lifetime = "long" })", "SetLifeTime"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lua);
        // Only the first report is compared below, so those of the case before must be gone.
        yorv_test::Reports().clear();
        Run(c.Lua);
        auto* t = static_cast<FXJetClass*>(FXJetClass::Class().Init(nullptr));
        EXPECT_THROW(t->CreateFromLua("two"), EShutdownRequested);
        ASSERT_FALSE(yorv_test::Reports().empty());
        EXPECT_NE(yorv_test::Reports()[0].Message.find(c.Text), std::string::npos) << yorv_test::Reports()[0].Message;
        // The throw leaves a half-loaded template behind, which must still discard and free
        // normally.
        ASSERT_TRUE(t->DiscardBRU());
        t->Free();
    }

    yorv_test::Reports().clear();
    FXJetClass* jet = FastRibbon();
    // Two points 100 apart make a strip of one quad; with fewer there would be nothing to draw and
    // RenderSelf might not get as far as the device.
    jet->EmitPoint({0, 0, 0});
    jet->EmitPoint({100, 0, 0});
    auto device = d3dd;
    d3dd = nullptr;
    EXPECT_THROW(jet->RenderSelf(), EShutdownRequested);
    // The device is put back before the checks, so a failing one cannot leave the tear-down
    // without it.
    d3dd = device;
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "FXJetClass.RenderSelf: FXJetROSwap=nil");
    yorv_test::Reports().clear();
}

}  // namespace
