// Helper points: names and look-up, removal, world positions without the
// owner's scale, universal helpers from a CM file, copies, and the unit's
// forwarding to its containers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "render/BRUTestKit.h"
#include "render/CMTestKit.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_CMTree.h"
#include "render/RootTestKit.h"
#include "scene/RE_Helper.h"
#include "support/TestSupport.h"

using namespace brutest;

namespace {

// Each test builds one tree under root, and TearDown frees it whole. Units made without a parent,
// such as copies, lie outside that tree, and the test that makes them must free them.
class Helpers : public ::testing::Test {
protected:
    void SetUp() override { RE_InstallHelperMakers(); }
    void TearDown() override
    {
        if (root) FreeTree(root);
    }
    TBaseRenderUnit* MakeRoot(const std::string& name = "ship")
    {
        // A second call in one test would overwrite the pointer and leave the first tree unfreed.
        root = Make<TBaseRenderUnit>(nullptr, name);
        return root;
    }
    TBaseRenderUnit* root = nullptr;
};

HelperClass* AsHelper(TBaseRenderUnit* u)
{
    // Gives null both for a unit of another class and for a null pointer.
    return dynamic_cast<HelperClass*>(u);
}

void ExpectPos(const TD3DXVector3& v, float x, float y, float z)
{
    // The tolerance takes up the rounding of sines, cosines and matrix products.
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

// A unit scaled by s, turned a radians about Z, at t.
TD3DXMatrix Placement(float s, float a, const TD3DXVector3& t)
{
    TD3DXMatrix rot;
    D3DXMatrixRotationZ(rot, a);
    TD3DXMatrix m = rot;
    // Scales the first three elements of each axis row, stepping from _11, _21 and _31 through
    // neighbouring floats. The position in the fourth row is written afterwards and stays
    // unscaled, so t is where the unit really stands.
    for (float* row : {&m._11, &m._21, &m._31})
        for (int i = 0; i < 3; ++i) row[i] *= s;
    m._41 = t.x;
    m._42 = t.y;
    m._43 = t.z;
    return m;
}

// --- Names and look-up -----------------------------------------------------------------

TEST_F(Helpers, CaseOnlyTwinsFoundFirstThenSecondThenFatal)
{
    MakeRoot();
    // Two names that differ only in case may live side by side. Look-up ignores case and returns
    // the one added first, so even the exact spelling "nose" reaches "Nose" while that helper is
    // there.
    TBaseRenderUnit* first = root->AddHelper("Nose", {1, 0, 0});
    TBaseRenderUnit* second = root->AddHelper("nose", {2, 0, 0});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    for (const char* form : {"Nose", "nose", "NOSE", "nOsE"}) {
        TBaseRenderUnit* h = nullptr;
        EXPECT_TRUE(root->GetHelper(form, h)) << form;
        EXPECT_EQ(h, first) << form;
    }
    // The unit's name is the helper name plus the handle as eight hex digits, whereas
    // GetHelperName gives the bare name that look-up compares.
    EXPECT_TRUE(std::regex_match(first->GetName(), std::regex("Nose_[0-9A-F]{8}"))) << first->GetName();
    EXPECT_EQ(first->GetName(), "Nose_" + first->GetHex());
    EXPECT_EQ(AsHelper(first)->GetHelperName(), "Nose");

    // Removal marks the helper dead and puts "_deleted" before its helper name. It no longer
    // answers to "nose", so the same look-up now reaches the second one.
    root->RemoveHelper("NOSE");
    EXPECT_TRUE(first->_Is(BRU_DEAD));
    EXPECT_EQ(AsHelper(first)->GetHelperName(), "_deletedNose");
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(root->GetHelper("nose", h));
    EXPECT_EQ(h, second);
    // Still a child until the clean-up.
    EXPECT_TRUE(root->GetHelpersContainer()->ContainsBRU(first));

    root->RemoveHelper("nose");
    EXPECT_FALSE(root->GetHelper("nose", h));
    EXPECT_EQ(h, nullptr);
    // Removing a name that is not there is fatal, while merely looking it up returns false and
    // clears the pointer.
    EXPECT_THROW(root->RemoveHelper("nose"), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "HelpersContainerClass.RemoveHelper: not GetHelper(_func,helper): nose");
    EXPECT_EQ(yorv_test::Reports().back().Flags, "mhl");
}

TEST_F(Helpers, ContainerIsNamedLinkedAndRefusesCopies)
{
    MakeRoot("hull");
    root->AddHelper("a", {});
    TBaseRenderUnit* c = root->GetHelpersContainer();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), "hull.HC_" + c->GetHex());
    EXPECT_TRUE(c->_Is(BRU_DONTCREATECOPY));
    EXPECT_EQ(c->GetParent(), root);
    // The subscription runs in both directions between the unit and its container.
    EXPECT_TRUE(c->IsSubscriber(root));
    EXPECT_TRUE(root->IsSubscriber(c));

    root->AddUHelper("u", {}, 1);
    TBaseRenderUnit* uc = root->GetUHelpersContainer();
    ASSERT_NE(uc, nullptr);
    EXPECT_EQ(uc->GetName(), "hull.uhelpers_container_" + uc->GetHex());
    EXPECT_TRUE(uc->_Is(BRU_DONTCREATECOPY));
    EXPECT_TRUE(uc->IsSubscriber(root));

    // A freed container is forgotten by its unit.
    const uint32_t id = c->Handle();
    // The container leaves the child list before it is freed, so the tree freed in TearDown no
    // longer includes it. Afterwards c dangles, and only the saved handle may be used.
    root->DropChild(c);
    if (c->DiscardBRU()) c->Free();
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(root->GetHelpersContainer(), nullptr);
}

TEST_F(Helpers, WorldPositionKeepsDistanceAndFollowsTurn)
{
    MakeRoot();
    // The half turn takes the offset (4, 0, 0) to (-4, 0, 0), and the unit's place adds 50 in y,
    // which gives (-4, 50, 0). Were the scale of 2 applied as well, x would be -8.
    root->SetLocalMatrix(Placement(2, 3.14159265f, {0, 50, 0}));
    // This pass brings the unit's world matrix up to date before the helper is added, since the
    // helper's position is read back below without another pass.
    root->SmartTransform(nullptr);
    TBaseRenderUnit* h = root->AddHelper("gun", {4, 0, 0});
    TD3DXVector3 p;
    h->GetPosition(p);
    ExpectPos(p, -4, 50, 0);  // right after AddHelper
    root->GetWHelper("GUN", p);
    ExpectPos(p, -4, 50, 0);

    root->SmartTransform(nullptr);  // and after a pass
    h->GetPosition(p);
    ExpectPos(p, -4, 50, 0);
}

TEST_F(Helpers, ZeroScaleParentGivesNoNaN)
{
    MakeRoot();
    // Taking the scale out of a matrix means dividing by the length of its rows, which is 0 here
    // and would spread NaN through the result. The expected outcome is that the offset of 4
    // vanishes and the helper sits at the unit's own place.
    root->SetLocalMatrix(Placement(0, 0, {0, 50, 0}));
    root->SmartTransform(nullptr);
    TBaseRenderUnit* h = root->AddHelper("gun", {4, 0, 0});
    root->SmartTransform(nullptr);
    const float* m = &h->GetWorldMatrix()._11;
    // Walks the matrix as sixteen floats in a row, starting at _11.
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(m[i])) << "element " << i;
    TD3DXVector3 p;
    h->GetPosition(p);
    ExpectPos(p, 0, 50, 0);
}

TEST_F(Helpers, GetWHelperOfAMissingNameIsFatal)
{
    MakeRoot("hull");
    root->AddHelper("a", {});
    TD3DXVector3 p;
    // The missing name is fatal because the container exists; a unit without any container leaves
    // the position alone and reports nothing.
    EXPECT_THROW(root->GetWHelper("b", p), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message,
              "HelpersContainerClass.GetWHelper: helper not found in container: \"" +
                  root->GetHelpersContainer()->GetName() + "\", helpername: \"b\"");
}

// --- Universal helpers -------------------------------------------------------------------

std::shared_ptr<CMTreeClass> UniversalTree()
{
    using cmkit::F;
    using cmkit::Join;
    using cmkit::MatrixWords;
    // The model is put together in memory and holds two places: "dock" at (1, 2, 3), and "zone" at
    // (10, 0, 0) with a radius of 7.5 and a matrix that puts 3 in _11, so that a test can tell
    // whether the matrix or just the position was taken.
    cmkit::TCMFile f;
    f.Scene();
    f.Chunk(0x8000);
    f.Chunk(0x800, Join({{f.S("dock"), 0, F(1), F(2), F(3)}, MatrixWords()}));
    f.End(0x1000).End(0x10000);
    f.Chunk(0x800000, Join({{f.S("zone"), 0, F(10), F(0), F(0), F(7.5f)}, MatrixWords(10, 0, 0, 3)}));
    f.StringTable().Eof();
    auto tree = std::make_shared<CMTreeClass>();
    tree->LoadFromMemory("places.cm", f.Bytes());
    return tree;
}

TEST_F(Helpers, HelpersFromCMInTheTreesOrder)
{
    MakeRoot();
    root->SetLocalMatrix(Placement(3, 0, {0, 0, 5}));
    root->SmartTransform(nullptr);
    root->AddHelpersFromCM(UniversalTree());
    TBaseRenderUnit* c = root->GetHelpersContainer();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->ChildsBRU.size(), 1u);  // helper records only, not spheres
    EXPECT_EQ(AsHelper(c->ChildsBRU[0])->GetHelperName(), "dock");
    TD3DXVector3 p;
    root->GetWHelper("DOCK", p);
    // The file position (1, 2, 3) plus the unit's (0, 0, 5) gives (1, 2, 8); the unit's scale of 3
    // would have made it (3, 6, 14).
    ExpectPos(p, 1, 2, 8);
    root->AddHelpersFromCM(nullptr);  // no tree: nothing
    EXPECT_EQ(c->ChildsBRU.size(), 1u);
}

TEST_F(Helpers, UniversalHelpersFromCMTakeTheRecordMatrixOnTheNextPass)
{
    MakeRoot();
    // The unit itself has scale 1 here, so a 3 in the matrices below can only come from the file's
    // record.
    root->SetLocalMatrix(Placement(1, 0, {0, 0, 100}));
    root->SmartTransform(nullptr);
    auto tree = UniversalTree();
    root->AddUHelpersFromCM(tree);

    TBaseRenderUnit* zone = nullptr;
    ASSERT_TRUE(root->GetUHelper("ZONE", zone));
    // A universal helper from a file has the record's name as its unit name, without the handle
    // that ordinary helpers append.
    EXPECT_EQ(zone->GetName(), "zone");
    EXPECT_EQ(AsHelper(zone)->GetHelperName(), "zone");
    EXPECT_FLOAT_EQ(zone->GetRadiusSingle(), 7.5f);
    EXPECT_FLOAT_EQ(zone->GetLocalMatrix()._11, 3);  // the record matrix in place
    TD3DXVector3 p;
    zone->GetPosition(p);
    ExpectPos(p, 10, 0, 100);  // placed by position at once
    root->SmartTransform(nullptr);
    // The position was right straight away, but the record's scale reaches the world matrix
    // through the pass above.
    EXPECT_FLOAT_EQ(zone->GetWorldMatrix()._11, 3);
    root->GetWUHelper("zone", p);
    ExpectPos(p, 10, 0, 100);
    float r = 0;
    // Only the radius is wanted, so the other two outputs are passed as null.
    zone->GetBounds(nullptr, nullptr, &r);
    EXPECT_FLOAT_EQ(r, 7.5f);  // the radius outlives a bounds pass
}

TEST_F(Helpers, UniversalHelperByIndex)
{
    MakeRoot();
    TBaseRenderUnit* h = nullptr;
    EXPECT_FALSE(root->GetUHelperByIndex(0, h));  // no container
    root->AddUHelpersFromCM(UniversalTree());
    const int32_t count = static_cast<int32_t>(root->GetUHelpersContainer()->ChildsBRU.size());
    // Both records became universal helpers, the point and the sphere, while AddHelpersFromCM
    // takes only the point from the same tree.
    ASSERT_EQ(count, 2);
    struct Case {
        int32_t Index;
        bool Found;
    };
    // With two helpers, 0 and 1 are the valid ends and 2 is the first index past them. Negative
    // indices have to be refused as well, not wrapped round to some child.
    for (const Case& c : {Case{0, true}, Case{count - 1, true}, Case{count, false}, Case{-1, false},
                          Case{-100000, false}}) {
        // A pointer that is not null beforehand shows that a refused index clears it.
        h = root;
        EXPECT_EQ(root->GetUHelperByIndex(c.Index, h), c.Found) << c.Index;
        EXPECT_EQ(h != nullptr, c.Found) << c.Index;
    }
}

TEST_F(Helpers, HasUHelperAndRemoveByObject)
{
    MakeRoot();
    TBaseRenderUnit* own = root->AddUHelper("p", {}, 1);
    TBaseRenderUnit* foreign = Make<TBaseRenderUnit>(root, "other");
    // HasUHelper clears its argument when the unit is not one of the container's, so it is given a
    // separate variable and own stays usable.
    TBaseRenderUnit* v = own;
    EXPECT_TRUE(root->HasUHelper(v));
    EXPECT_EQ(v, own);
    v = foreign;
    EXPECT_FALSE(root->HasUHelper(v));
    EXPECT_EQ(v, nullptr);

    root->RemoveUHelperObject(foreign);  // not ours: untouched
    EXPECT_FALSE(foreign->_Is(BRU_DEAD));
    root->RemoveUHelperObject(own);
    EXPECT_TRUE(own->_Is(BRU_DEAD));
    TBaseRenderUnit* h = nullptr;
    EXPECT_FALSE(root->GetUHelper("p", h));

    // By name a missing helper is fatal, whereas an object that does not belong here was passed
    // over quietly above.
    EXPECT_THROW(root->RemoveUHelper("p"), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message, "UHelpersContainerClass.RemoveUHelper: not GetUHelper(_func,uhelper): p");
    TD3DXVector3 pos;
    EXPECT_THROW(root->GetWUHelper("p", pos), EShutdownRequested);
    EXPECT_EQ(yorv_test::Reports().back().Message,
              "UHelpersContainerClass.GetWUHelper: helper not found in container: \"" +
                  root->GetUHelpersContainer()->GetName() + "\", helpername: \"p\"");
}

TEST_F(Helpers, ReleasedHelpersGoWithTheCleanUp)
{
    MakeRoot();
    root->AddHelper("a", {});
    root->AddHelper("b", {});
    root->RemoveHelper("a");
    // Removal only marks the helper; it is the drawn frame that takes it out of the container,
    // leaving "b" alone.
    DrawnFrame(root);
    EXPECT_EQ(root->GetHelpersContainer()->ChildsBRU.size(), 1u);
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(root->GetHelper("b", h));
}

// --- Copies ---------------------------------------------------------------------------------

TEST_F(Helpers, CopiesBuildTheirOwnContainersAndHelpersKeepTheirName)
{
    MakeRoot();
    Make<TBaseRenderUnit>(root, "part");
    root->AddHelper("a", {});
    root->AddUHelper("u", {}, 1);
    // Both containers refuse copying, so the copy arrives without helpers and gets a container of
    // its own only when a helper is added to it.
    TBaseRenderUnit* copy = root->CreateCopy(root->GetClass(), nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ChildsBRU.size(), 1u);  // only "part"
    EXPECT_EQ(copy->GetHelpersContainer(), nullptr);
    EXPECT_EQ(copy->GetUHelpersContainer(), nullptr);
    TBaseRenderUnit* h = nullptr;
    EXPECT_FALSE(copy->GetHelper("a", h));
    copy->AddHelper("a", {});
    EXPECT_TRUE(copy->GetHelper("a", h));
    // The copy has no parent, so freeing root in TearDown would not reach it.
    FreeTree(copy);

    TBaseRenderUnit* helper = nullptr;
    ASSERT_TRUE(root->GetHelper("a", helper));
    TBaseRenderUnit* helperCopy = helper->CreateCopy(helper->GetClass(), nullptr);
    ASSERT_NE(AsHelper(helperCopy), nullptr);
    EXPECT_EQ(AsHelper(helperCopy)->GetHelperName(), "a");
    FreeTree(helperCopy);
}

// --- Parent ship and flight unit -------------------------------------------------------------

class TFlight : public TEngineObject {};

TEST_F(Helpers, ParentShipAndItsFlightUnit)
{
    MakeRoot("space");
    TBaseRenderUnit* ship = Make<TBaseRenderUnit>(root, "ship");
    TBaseRenderUnit* h = ship->AddHelper("cam", {});
    TBaseRenderUnit* found = nullptr;
    TEngineObject* bpu = nullptr;
    // Neither the ship nor the unit above it has the ship bit yet, so there is no parent ship and
    // hence no flight unit to pass on.
    EXPECT_FALSE(AsHelper(h)->GetParentShip(found));
    EXPECT_FALSE(h->GetBPU(bpu));

    ship->_Set(BRU_SHIP);
    EXPECT_TRUE(AsHelper(h)->GetParentShip(found));
    EXPECT_EQ(found, ship);
    EXPECT_FALSE(h->GetBPU(bpu));  // a ship without a flight unit
    auto* flight = new TFlight();
    ship->SetBPU(flight);
    EXPECT_TRUE(h->GetBPU(bpu));
    EXPECT_EQ(bpu, flight);
    // The ship lets go of the flight unit before it is freed, so no stale pointer is left when the
    // tree goes in TearDown.
    ship->SetBPU(nullptr);
    flight->Free();
}

TEST_F(Helpers, ScreenPositionOfANeverDrawnHelperIsCurrent)
{
    // A viewport 800 x 600 with a camera at the origin looking along +X.
    roottest::TRootScope scope;
    scope.Root->GetViewports()->SetViewport(0, {0, 0, 800, 600, 0, 1});
    roottest::TLookCamera camera{{0, 0, 0}, {100, 0, 0}, 75.0f};
    scope.Root->GetViewports()->SetCamera(0, &camera);
    MakeRoot();
    root->SetLocalMatrix(Placement(1, 0, {100, 0, 0}));
    root->SmartTransform(nullptr);
    TBaseRenderUnit* h = root->AddHelper("a", {});
    TD3DXVector3 p;
    // No frame has been drawn since the helper was added, so the answer cannot come from an
    // earlier draw. The helper lies straight ahead of the camera and must land in the middle of
    // the viewport, at 800 / 2 = 400 and 600 / 2 = 300.
    h->GetScreenPos(p);
    EXPECT_NEAR(p.x, 400, 1e-2);
    EXPECT_NEAR(p.y, 300, 1e-2);
    // The scope ends with this body, before TearDown runs, so the tree is freed while the scope
    // still stands. Clearing root then keeps TearDown from freeing it a second time.
    FreeTree(root);
    root = nullptr;
}

// --- The unit's forwarding -------------------------------------------------------------------

TEST_F(Helpers, ForwardingWithoutContainers)
{
    MakeRoot("bare");
    TBaseRenderUnit* h = root;
    EXPECT_FALSE(root->GetHelper("a", h));
    EXPECT_EQ(h, nullptr);
    h = root;
    EXPECT_FALSE(root->GetUHelper("a", h));
    EXPECT_EQ(h, nullptr);
    h = root;
    EXPECT_FALSE(root->HasUHelper(h));
    EXPECT_EQ(h, nullptr);
    // The sevens are a mark: without a container the two calls below must leave the position
    // untouched and report nothing.
    TD3DXVector3 p{7, 7, 7};
    root->GetWHelper("a", p);
    root->GetWUHelper("a", p);
    ExpectPos(p, 7, 7, 7);
    root->ShowHelperLamps(3);
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_EQ(root->GetHelpersContainer(), nullptr);  // looking makes nothing
    EXPECT_EQ(root->GetUHelpersContainer(), nullptr);

    struct Case {
        std::function<void()> Call;
        std::string Message;
    };
    // Removal is the exception among these calls, being fatal without a container. The form that
    // takes an object reports under the same function name as the one by name, and quotes the
    // object's own name, here "bare".
    const Case cases[] = {
        {[this] { root->RemoveHelper("gun"); }, "TBaseRenderUnit.RemoveHelper: gun have no helpers"},
        {[this] { root->RemoveUHelper("dock"); }, "TBaseRenderUnit.RemoveUHelper: dock have no helpers"},
        {[this] { root->RemoveUHelperObject(root); }, "TBaseRenderUnit.RemoveUHelper: bare have no helpers"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.Call(), EShutdownRequested) << c.Message;
        EXPECT_EQ(yorv_test::Reports().back().Message, c.Message);
        EXPECT_EQ(yorv_test::Reports().back().Flags, "mhl");
    }
}

TEST_F(Helpers, UniversalContainerStartsWithTheUnitsWorldMatrix)
{
    MakeRoot();
    root->SetLocalMatrix(Placement(4, 0, {0, 0, 9}));
    root->SmartTransform(nullptr);
    // No pass follows, so the position is right only if the new container already has the unit's
    // world matrix. The offset (1, 0, 0) lands at (1, 0, 9), and the scale of 4 does not stretch
    // it.
    TBaseRenderUnit* u = root->AddUHelper("p", {1, 0, 0}, 0);
    TD3DXVector3 p;
    u->GetPosition(p);
    ExpectPos(p, 1, 0, 9);
}

TEST_F(Helpers, QueriedInterfacesReachTheContainers)
{
    MakeRoot();
    void* p = nullptr;
    ASSERT_TRUE(root->QueryInterface(IID_IHelpers, &p));
    auto* helpers = static_cast<IHelpers*>(p);
    helpers->AddHelper("a", {});
    TBaseRenderUnit* c = root->GetHelpersContainer();
    ASSERT_TRUE(c->QueryInterface(IID_IHelpers, &p));
    TBaseRenderUnit* h = nullptr;
    // The container answers the same interface as the unit, and finds "a" under "A".
    EXPECT_TRUE(static_cast<IHelpers*>(p)->GetHelper("A", h));
    // The container adds to itself, not to a container of its own.
    static_cast<IHelpers*>(p)->AddHelper("b", {});
    EXPECT_EQ(c->GetHelpersContainer(), nullptr);
    EXPECT_EQ(c->ChildsBRU.size(), 2u);
}

}  // namespace
