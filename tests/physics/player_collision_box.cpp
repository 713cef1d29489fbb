// The player's ship's box against spheres and triangles, and the contact
// found among candidate ships.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "tests/physics/NPCKit.h"
#include "render/RE_GameEvent.h"
#include "render/RE_MeshTable.h"
#include "scene/RE_PhysicOps.h"
#include "support/SettingsTable.h"
#include "support/TestSupport.h"
#include "tests/physics/PlayerKit.h"

namespace {

// The own unit: its box from the test.
class TFakeOwnerBRU : public IOwnerBRU, public IOwnerBBInfo {
public:
    void GetBRUListWithSpecFlag() override {}
    int32_t GetBRUList(std::vector<TBaseRenderUnit*>*) override { return 0; }
    // The returned code decides: 0 means the box is available, anything else makes the constructor
    // of the collision component fail. The pointer is filled in either way.
    int32_t GetBBInterface(IOwnerBBInfo*& out) override
    {
        out = this;
        return Answer;
    }
    void GetCollisionEvent(IGameCollisionEvent*& out) override { out = nullptr; }
    TBaseRenderUnit* GetBRU() override { return nullptr; }
    bool GetBBInfo(TD3DXMatrix& m, TD3DXVector3& size) override
    {
        m = Matrix;
        size = Size;
        return true;
    }
    int32_t Answer = 0;
    TD3DXMatrix Matrix = IdentityMatrix;
    // Half extents, not full lengths: the box built from them runs from -10 to 10 along x, -5 to 5
    // along y and -2 to 2 along z.
    TD3DXVector3 Size{10, 5, 2};
};

// Another ship's triangles as the test gives them.
class TFakeCollision : public ICollisionBRU {
public:
    bool GetSphere(TD3DXVector3& centre, float& radius) override
    {
        centre = {};
        radius = 100;
        return true;
    }
    void GetTriangles(std::vector<TD3DXVector3>& positions, std::vector<int32_t>& indices, int32_t& count) override
    {
        positions = Positions;
        indices = Indices;
        // Counts indices and not triangles, so one triangle gives 3.
        count = int32_t(Indices.size());
    }
    void GetPosition(TD3DXVector3& out) override { out = {}; }
    void GetCollisionEvent(IGameCollisionEvent*& out) override { out = nullptr; }
    std::vector<TD3DXVector3> Positions;
    std::vector<int32_t> Indices;
};

TOBBClass Box()
{
    TFakeOwnerBRU owner;
    TOBBClass box(&owner);
    box.Update();
    // The owner is local to this function and dies on return, so the copy handed out must not keep
    // its address. Update has already worked out the corners and the radius, which is all the
    // tests of the box need.
    box.BBInfo = nullptr;
    return box;
}

TEST(PlayerBox, CornersFollowTheTable)
{
    const TOBBClass b = Box();
    // The radius reaches from the centre to a corner: 10² + 5² + 2² = 129.
    EXPECT_FLOAT_EQ(b.Radius, std::sqrt(129.0f));
    // The first four corners lie on y = 5 and the last four on y = -5 in the same order, so corner
    // i + 4 is corner i mirrored in y.
    const float want[8][3] = {{10, 5, 2},  {-10, 5, 2},  {-10, 5, -2},  {10, 5, -2},
                              {10, -5, 2}, {-10, -5, 2}, {-10, -5, -2}, {10, -5, -2}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(b.Corners[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(b.Corners[i].y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(b.Corners[i].z, want[i][2]) << i;
    }
}

TEST(PlayerBox, SphereTouchingAFacePasses)
{
    const TOBBClass b = Box();
    struct TCase {
        TD3DXVector3 Centre;
        bool Hits;
    };
    // With radius 3 the limit beyond the face x = 10 is 13, and touching counts. Near an edge the
    // true distance decides: (12, 6) is sqrt(4 + 1) = 2.24 from the edge and hits, while (13, 7)
    // is sqrt(9 + 4) = 3.61 away and misses, although neither axis alone exceeds 3.
    const TCase cases[] = {{{13, 0, 0}, true}, {{13.01f, 0, 0}, false}, {{0, 8, 0}, true},
                           {{0, 0, 5.01f}, false}, {{12, 6, 0}, true}, {{13, 7, 0}, false}};
    for (const TCase& c : cases)
        EXPECT_EQ(b.SphereTest(c.Centre, 3), c.Hits) << c.Centre.x << " " << c.Centre.y << " " << c.Centre.z;
}

TEST(PlayerBox, TriangleTouchingOnlyACornerHits)
{
    const TOBBClass b = Box();
    // A triangle in the plane x + y + z = 17 through corner 0 (10, 5, 2).
    auto tri = [&](float off) {
        // At off = 0 the three vertices have x + y + z = 17, the largest sum the box reaches, and
        // it reaches it at corner 0 alone. An offset of 0.01 moves the lowest x to 10.01, past the
        // face.
        const TD3DXVector3 c{10 + off, 5 + off, 2 + off};
        return b.TriangleTest(c, {c.x + 5, c.y - 5, c.z}, {c.x + 5, c.y, c.z - 5});
    };
    EXPECT_TRUE(tri(0)) << "touching counts";
    EXPECT_FALSE(tri(0.01f)) << "just outside";
    EXPECT_TRUE(b.TriangleTest({-20, -20, 0}, {20, -20, 0}, {0, 20, 0})) << "a slice through the middle";
    // The same triangle as above lifted to z = 3, over the half height of 2.
    EXPECT_FALSE(b.TriangleTest({-20, -20, 3}, {20, -20, 3}, {0, 20, 3})) << "above the box";
}

TEST(PlayerCollision, NoCandidatesNoContact)
{
    TFakeOwnerBRU owner;
    TCollisionComponet c(&owner);
    // FindContact is called directly in these tests, so the box has to be brought up to date by
    // hand first.
    c.Box.Update();
    c.FindContact();
    EXPECT_FALSE(c.HasContact());
    TD3DXVector3 n{1, 1, 1};
    // Without a contact the two getters differ: GetNormal overwrites its argument with zero,
    // whereas GetContactPoint returns false and leaves the caller's point as it was.
    c.GetNormal(n);
    EXPECT_EQ(VecLength(n), 0);
    EXPECT_EQ(c.GetOther(), nullptr);
    TD3DXVector3 p{7, 8, 9};
    EXPECT_FALSE(c.GetContactPoint(p));
    EXPECT_EQ(p.x, 7);
}

TEST(PlayerCollision, FirstTouchingTriangleIsTheContact)
{
    TFakeOwnerBRU owner;
    TCollisionComponet c(&owner);
    c.Box.Update();
    TFakeCollision far, near;
    // Lies wholly beyond x = 50, so this ship is a candidate without a hit. It is added first so
    // that GetOther can't pass by simply returning the first candidate.
    far.Positions = {{50, 0, 0}, {60, 0, 0}, {50, 10, 0}};
    far.Indices = {0, 1, 2};
    // A wall at x = 9 crossing the box, then a second one.
    near.Positions = {{9, -20, -20}, {9, 20, -20}, {9, 0, 20}, {-9, -20, -20}, {-9, 20, -20}, {-9, 0, 20}};
    // Both walls cross the box. The search goes through the triangles in index order, so the wall
    // at x = 9 becomes the first contact.
    near.Indices = {0, 1, 2, 3, 4, 5};
    c.AddCandidate(&far);
    c.AddCandidate(&near);
    c.FindContact();
    ASSERT_TRUE(c.HasContact());
    EXPECT_EQ(c.Contacts[0].V0.x, 9) << "the first in index order";
    TD3DXVector3 n;
    c.GetNormal(n);
    // Only the axis of the normal is checked, because its sign depends on the winding of the
    // triangle.
    EXPECT_GT(std::fabs(n.x), 0);
    EXPECT_EQ(n.y, 0);
    TD3DXVector3 p;
    ASSERT_TRUE(c.GetContactPoint(p));
    EXPECT_NEAR(p.x, 9, 1e-4f) << "where a box edge crosses it";
    EXPECT_EQ(c.GetOther(), &near) << "the ship whose triangle was hit, not the first candidate";
    c.ClearCandidates();
    EXPECT_EQ(c.Candidates[0], nullptr);
}

TEST(PlayerCollision, ATriangleInsideTheBoxTakesItsCentroid)
{
    TFakeOwnerBRU owner;
    TCollisionComponet c(&owner);
    c.Box.Update();
    TFakeCollision inside;
    // Small enough to lie within the box without meeting one of its edges, so there is no crossing
    // point to take. The centroid stands in for it: (0 + 3 + 0) / 3 = 1 on both axes.
    inside.Positions = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
    inside.Indices = {0, 1, 2};
    c.AddCandidate(&inside);
    c.FindContact();
    TD3DXVector3 p;
    ASSERT_TRUE(c.GetContactPoint(p));
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 1);
}

TEST(PlayerCollision, TenCandidatesAtMost)
{
    TFakeOwnerBRU owner;
    TCollisionComponet c(&owner);
    std::vector<TFakeCollision> ships(12);
    // Twelve ships are offered; the last two are turned away without an error, and the first ten
    // stay.
    for (TFakeCollision& s : ships) c.AddCandidate(&s);
    EXPECT_EQ(c.Candidates.size(), 10u);
}

// An index past the vertices read past the array.
TEST(PlayerCollision, AnIndexPastTheVerticesIsReported)
{
    TFakeOwnerBRU owner;
    TCollisionComponet c(&owner);
    c.Box.Update();
    TFakeCollision bad;
    bad.Positions = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
    // Three vertices allow the indices 0 to 2, so 3 is the first one out of range. The search
    // reports it and throws before a contact is stored.
    bad.Indices = {0, 1, 3};
    c.AddCandidate(&bad);
    EXPECT_THROW(c.FindContact(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TCollisionComponet.CalcIntersection: AV while read create triangle: pv: "));
    EXPECT_TRUE(yorv_test::Reported(", ic: 3, cur: 0"));
    EXPECT_FALSE(c.HasContact());
}

TEST(PlayerCollision, AnOwnerWithoutABoxIsFatal)
{
    TFakeOwnerBRU owner;
    // A code other than 0 from GetBBInterface. The component can't work without a box, so its
    // constructor reports this and throws, and no half-built object is left to use.
    owner.Answer = 1;
    EXPECT_THROW(TCollisionComponet c(&owner), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TSphereCollision.Init : c_OwnerBRU.GetBBInterface( OwnerBBInfo) <> S_OK"));
}

}  // namespace

namespace {

// Ships from the created list: a sphere touching the box is not enough, an
// extra sphere must touch it too; ten at most.
TEST(PlayerCollisionGather, TouchingExtraSpheresMakeCandidates)
{
    npckit::TNPCWorld world;
    TFakeOwnerBRU owner;
    TCollisionComponet c(&owner);
    auto ship = [&](float extraAt) {
        BaseAIUnitClass* f = world.Ship("s", {25, 0, 0});
        TBaseRenderUnit* u = f->GetOwnerBRU();
        u->AddBoundingSphere({extraAt, 0, 0}, 0, 1);
        // The added sphere is given in the ship's own space; this brings it into the world, where
        // it is compared with the box.
        u->TransformSpheres(u->GetWorldMatrix());
        return u;
    };
    ship(5);  // its own sphere touches, its extra sphere lies far beyond
    c.CalcIntersection();
    EXPECT_TRUE(c.Candidates.empty());
    // Twelve more ships pass both sphere tests, but the list stops at ten. The full list is a
    // normal outcome and is not reported.
    for (int i = 0; i < 12; ++i) ship(-1);  // its extra sphere reaches the box
    c.CalcIntersection();
    EXPECT_EQ(c.Candidates.size(), 10u);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace

namespace {

using playerkit::TFakeEvent;

// Adds an event to the own unit. The base class hands out a null event, so tests that need no
// event can do without one.
class TEventOwnerBRU : public TFakeOwnerBRU {
public:
    void GetCollisionEvent(IGameCollisionEvent*& out) override { out = Event; }
    IGameCollisionEvent* Event = nullptr;
};

class TEventCollision : public TFakeCollision {
public:
    void GetCollisionEvent(IGameCollisionEvent*& out) override { out = Event; }
    IGameCollisionEvent* Event = nullptr;
};

// The settings the collision step reads: collision on.
struct TSettings : yorv_test::TSettingsTable {
    // Tests that want the step switched off or the setting spelled otherwise overwrite this entry
    // before calling CollisionStep.
    TSettings() { Values["useCollision"] = "1"; }
};


// A player's collision component on fakes, flying at 100 along x with a maximum of 100. It swaps
// the global settings table for its own while it lives, so two of them must be destroyed in the
// reverse order of their creation.
struct TSlideScope {
    TSlideScope()
    {
        Saved = GameMeshTable;
        GameMeshTable = &Settings;
        Params.MaxVelocity = Params.CurMaxVelocity = 100;
        Params.AccelerateTime = 1;
        Orientation = new MatrixClass();
        Velocity = new TPhVector();
        Owner.Event = &OwnEvent;
        Other.Event = &OtherEvent;
        Player = new TPlayerCollisionPhysicComponent(&Owner, &Roll, &Position, Velocity, nullptr, Orientation,
                                                     &Params);
        Player->Velocity->SetVelocity({100, 0, 0});
    }
    ~TSlideScope()
    {
        // The player goes first, because it was built on the velocity and orientation objects
        // freed after it.
        Player->Free();
        Velocity->Free();
        Orientation->Free();
        OtherObject->Free();
        GameMeshTable = Saved;
    }
    // A contact with normal n on the other ship, as the search leaves it.
    void Touch(const TD3DXVector3& n)
    {
        // Fills in what the search would have found, so ApplyContact can be tested with an exact
        // normal and without geometry. The point (1, 2, 3) is a mark that later tests look for to
        // tell whether this contact is still there.
        Player->Collision->Candidates = {&Other};
        Player->Collision->Count = 1;
        Player->Collision->Contacts[0].Normal = n;
        Player->Collision->Contacts[0].Point = {1, 2, 3};
        Player->Collision->Contacts[0].Other = &Other;
    }
    TD3DXVector3 Vel() const
    {
        TD3DXVector3 v;
        // Reads the vector behind the player's velocity control, the one ApplyContact changes.
        Player->Velocity->GetVelocityVector()->GetValue(v);
        return v;
    }

    IGameMeshTable* Saved;
    TSettings Settings;
    TShipPhysicParams Params;
    playerkit::TFakeRoll Roll;
    TVector3d Position;
    MatrixClass* Orientation;
    TPhVector* Velocity;
    TEngineObject* OwnerObject = nullptr;
    // Declared ahead of the events on purpose: members are initialised in this order, and the
    // events take these pointers. The scope owns the object and frees it in its destructor.
    TEngineObject* OtherObject = new TEngineObject();
    TFakeEvent OwnEvent{OwnerObject}, OtherEvent{OtherObject};
    TEventOwnerBRU Owner;
    TEventCollision Other;
    TPlayerCollisionPhysicComponent* Player;
};

TEST(PlayerSlide, DeflectsAlongTheSurfaceAndSlows)
{
    TSlideScope s;
    // The velocity runs into the surface: its part along the normal is -86.6. Taking that away
    // leaves (25, 43.3), whose direction is (0.5, 0.866). The speed along it is not the 50 that
    // this leaves but 33.33.
    s.Touch({-0.866f, 0.5f, 0});
    s.Player->ApplyContact();
    const TD3DXVector3 v = s.Vel();
    EXPECT_NEAR(VecLength(v), 33.33f, 0.05f);
    EXPECT_NEAR(v.x / VecLength(v), 0.5f, 1e-3f);
    EXPECT_NEAR(v.y / VecLength(v), 0.866f, 1e-3f);
    EXPECT_EQ(s.OwnEvent.Fired, 1);
    EXPECT_EQ(s.OwnEvent.Data, s.OtherObject) << "the other's owner";
    // Each ship answers for its own event; firing the other's from here as well would announce the
    // contact twice once that ship handles it too.
    EXPECT_EQ(s.OtherEvent.Fired, 0) << "the other's event is not fired here";
}

TEST(PlayerSlide, HeadOnStopsWithoutNaN)
{
    TSlideScope s;
    // The whole velocity lies along the normal, so nothing is left to slide with. Scaling that
    // zero vector to a length would divide by zero, hence the check for NaN besides the one for a
    // full stop.
    s.Touch({-1, 0, 0});
    s.Player->ApplyContact();
    const TD3DXVector3 v = s.Vel();
    EXPECT_EQ(VecLength(v), 0);
    EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
}

TEST(PlayerSlide, MovingAwayChangesNothing)
{
    // The first normal is at right angles to the velocity, the second has a product of +50 with
    // it. In neither case does the ship move into the surface, so there is no slide and no event.
    for (TD3DXVector3 n : {TD3DXVector3{0, 1, 0}, TD3DXVector3{0.5f, 0.866f, 0}}) {
        TSlideScope s;
        s.Touch(n);
        s.Player->ApplyContact();
        EXPECT_NEAR(s.Vel().x, 100, 1e-4f);
        EXPECT_EQ(s.OwnEvent.Fired, 0);
    }
}

TEST(PlayerSlide, UnderTheAfterburnerTheSpeedComesFromTheLimit)
{
    TSlideScope s;
    s.Velocity->SetValue({100, 0, 0});
    s.Player->StartForsage(300, 1, 1);
    // Calls the base class version by name, which runs 0.4 seconds of flight without a collision
    // step. Tick takes seconds here.
    for (int i = 0; i < 20; ++i) s.Player->TPlayerPhysicComponent::Tick(0.02f);
    s.Player->Velocity->SetSpeed(250);
    s.Touch({-0.866f, 0.5f, 0});
    s.Player->ApplyContact();
    // The same third of 100 as in the slide without forsage: neither the current 250 nor the
    // raised limit of 300 enters into it.
    EXPECT_NEAR(VecLength(s.Vel()), 33.33f, 0.05f) << "from MaxVelocity, not 250";
    EXPECT_FALSE(s.Player->IsForsage()) << "ended at once";
    // The contact ends forsage outright, and the control does not pass through its falling phase,
    // which would have kept the speed high for a while.
    EXPECT_EQ(s.Player->ForsageControl.State, TPhForsageVelocityControl::Rising) << "without the falling curve";
}

TEST(PlayerSlide, WithCollisionOffTheLastContactStays)
{
    TSlideScope s;
    // With the setting off CollisionStep returns before the search, so the contact from Touch
    // stays readable and the speed is untouched.
    s.Settings.Values["useCollision"] = "0";
    s.Touch({-1, 0, 0});
    s.Player->CollisionStep();
    TD3DXVector3 p{};
    EXPECT_TRUE(s.Player->GetContactPoint(p));
    EXPECT_EQ(p.y, 2);
    EXPECT_NEAR(s.Vel().x, 100, 1e-4f) << "no step ran";
}

// The setting is read as the number its text starts with: the usual "1" and
// "0" are compared in place, every other text as the plain read gives it.
TEST(PlayerSlide, TheCollisionSettingReadsAsTheNumberItsTextStartsWith)
{
    for (const char* text : {"1", "0", "", "01", " 1", "1x", "+1", "2", "-1", "10", "x1"}) {
        TSlideScope s;
        s.Settings.Values["useCollision"] = text;
        s.Touch({-1, 0, 0});
        s.Player->CollisionStep();
        TD3DXVector3 p{};
        // A step that runs searches the created ships, finds none and clears the contact from
        // Touch. A missing contact point is therefore the sign that the step ran.
        const bool stepRan = !s.Player->GetContactPoint(p);
        // atoi skips leading blanks, takes a sign and stops at the first other character, so "01",
        // " 1", "1x" and "+1" switch collision on. An empty text and "x1" read as 0, and 10, 2 and
        // -1 are numbers other than 1.
        EXPECT_EQ(stepRan, std::atoi(text) == 1) << '"' << text << '"';
    }
}

}  // namespace

namespace {

// The whole step through the real search: ships from the created list, their
// spheres and their low-poly hulls.
struct THullScene : TSlideScope {
    ~THullScene()
    {
        // The owners were made with new in Ship and belong to the scene; the events only point at
        // them.
        for (TEngineObject* o : EventOwners) o->Free();
    }
    // A ship at p whose extra sphere reaches the box; hull: world-space
    // triangles (none: no hull).
    TBaseRenderUnit* Ship(const TD3DXVector3& p, const std::vector<TD3DXVector3>& hull, TFakeEvent*& event)
    {
        BaseAIUnitClass* f = World.Ship("s" + std::to_string(World.Units.size()), p);
        TBaseRenderUnit* u = f->GetOwnerBRU();
        const float s = u->GetWorldMatrix()._11;  // the kit's uniform scale
        // The centre is in the ship's own space, and the matrix scales it by s before adding p.
        // Dividing by s cancels that: p + s * (-p / s) = 0, so the sphere lands in the middle of
        // the box whatever the ship's place.
        u->AddBoundingSphere({(-p.x) / s, (-p.y) / s, (-p.z) / s}, 0, 1);
        u->TransformSpheres(u->GetWorldMatrix());
        if (!hull.empty()) playerkit::LoadHull(u, hull, Path);
        // Each ship gets an owner object of its own, so the data of the fired event tells which
        // ship was hit.
        auto* owner = new TEngineObject();
        EventOwners.push_back(owner);
        // Held by pointer so that an event keeps its address when the vector grows; the ship and
        // the test both hold on to it.
        Events.push_back(std::make_unique<TFakeEvent>(owner));
        event = Events.back().get();
        u->SetCollisionEvent(event);
        return u;
    }
    npckit::TNPCWorld World;
    std::vector<TEngineObject*> EventOwners;
    std::vector<std::unique_ptr<TFakeEvent>> Events;
    // The process id keeps test runs side by side from writing to the same hull file.
    std::string Path = "/tmp/yorv_player_hull_" + std::to_string(::getpid()) + ".cm";
};

using playerkit::SlantedWall;

TEST(PlayerHull, TheEventNamesTheShipWhoseHullWasHit)
{
    THullScene s;
    TFakeEvent* first = nullptr;
    TFakeEvent* hit = nullptr;
    s.Ship({25, 0, 0}, {}, first);             // touches, but has no hull
    // The wall stands at x = 9, inside the box that ends at 10, with the slope used in the slide
    // tests. That is why the same speed and direction are expected below.
    s.Ship({30, 0, 0}, SlantedWall({9, 0, 0}), hit);
    // Run once here just to look at the candidates; CollisionStep does its own search afterwards.
    s.Player->Collision->CalcIntersection();
    ASSERT_EQ(s.Player->Collision->Candidates.size(), 2u) << "both ships are candidates";
    s.Player->CollisionStep();
    const TD3DXVector3 v = s.Vel();
    EXPECT_NEAR(VecLength(v), 33.33f, 0.05f);
    EXPECT_NEAR(v.x / VecLength(v), 0.5f, 1e-3f);
    EXPECT_NEAR(v.y / VecLength(v), 0.866f, 1e-3f);
    EXPECT_EQ(s.OwnEvent.Fired, 1);
    EXPECT_EQ(s.OwnEvent.Data, hit->Owner) << "the second candidate's triangle was hit";
    EXPECT_EQ(first->Fired + hit->Fired, 0) << "the others' events are not fired";
    TD3DXVector3 p;
    EXPECT_TRUE(s.Player->GetContactPoint(p));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST(PlayerHull, AHullOutsideTheBoxLeavesTheShipAlone)
{
    THullScene s;
    TFakeEvent* e = nullptr;
    // The ship still qualifies as a candidate through its extra sphere, but its wall at 14 is past
    // the box's face at 10. Touching spheres alone must not slow the player or fire an event.
    s.Ship({30, 0, 0}, SlantedWall({14, 0, 0}), e);
    s.Player->CollisionStep();
    EXPECT_NEAR(s.Vel().x, 100, 1e-4f);
    EXPECT_EQ(s.OwnEvent.Fired, 0);
    TD3DXVector3 p;
    EXPECT_FALSE(s.Player->GetContactPoint(p));
}

}  // namespace
