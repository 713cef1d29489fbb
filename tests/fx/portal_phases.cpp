// Portals: opening, the looping open part, closing after "close" and the
// hand-back of carried units, a close while opening, no animation, the gate
// plane, the clip plane around a carried unit in the frame's solid pass, and
// a model with tracks but no animation root.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FxKit.h"
#include "fx/FX_Portal.h"
#include "render/KeyAnimKit.h"
#include "render/RE_RenderList.h"

namespace {

// The device's call log, where drawing test units note their draws.
gfx::TCallLog* DrawLog = nullptr;

// A unit that notes "draw <name>" in the call log as it renders.
class TNotingUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TNotingUnit)
public:
    void RenderSelf() override
    {
        if (DrawLog) DrawLog->Add("draw " + GetName());
    }
};

class Portal : public fxkit::TFxTest {
protected:
    // t1 25, t2 75 of 60 frames (2 s).
    FXPortalClass* Make(float duration = 2, int32_t frames = 60)
    {
        auto* p = static_cast<FXPortalClass*>(FXPortalClass::Class().Init(Root));
        Root->AddChild(p);
        p->SetAnimation(duration, frames);
        p->SetTimes(25, 75);
        return p;
    }
    // Placed at a point, unturned.
    static void Place(FXPortalClass* p, const TD3DXVector3& at)
    {
        FXDescrStruct d;
        d.PortalPosition = at;
        d.PortalMatrix = IdentityMatrix;
        p->SetFromDescStruct(&d);
    }
    // n steps of 100 ms.
    static void Steps(FXPortalClass* p, int n)
    {
        for (int i = 0; i < n; ++i) p->Tick(100);
    }
};

TEST_F(Portal, OpensLoopsAndClosesAfterClose)
{
    FXPortalClass* p = Make();
    EXPECT_FLOAT_EQ(p->GetOpenEnd(), 0.5f);
    EXPECT_FLOAT_EQ(p->GetCloseStart(), 1.5f);
    Steps(p, 4);
    EXPECT_TRUE(p->HasStateFlags(PORTAL_OPENING));
    Steps(p, 1);
    EXPECT_TRUE(p->HasStateFlags(PORTAL_OPEN));
    EXPECT_FALSE(p->HasStateFlags(PORTAL_OPENING));
    // The open part loops: 0.5 .. 1.5 s for as long as no close comes.
    Steps(p, 40);
    EXPECT_TRUE(p->HasStateFlags(PORTAL_OPEN));
    EXPECT_GE(p->GetTime(), 0.5f);
    EXPECT_LT(p->GetTime(), 1.5f);

    TBaseRenderUnit* ship = brutest::Make(Root, "ship");
    p->AdoptChild(ship, Root);
    EXPECT_EQ(ship->GetParent(), p);
    p->SetStateFlags(PORTAL_CLOSEREQUEST);
    int steps = 0;
    while (!p->HasStateFlags(PORTAL_CLOSING) && steps < 20) {
        p->Tick(100);
        ++steps;
    }
    ASSERT_TRUE(p->HasStateFlags(PORTAL_CLOSING));
    Steps(p, 4);
    EXPECT_FALSE(p->_Is(BRU_DEAD));
    EXPECT_LT(p->GetFrame(), 59);
    Steps(p, 1);
    EXPECT_TRUE(p->HasStateFlags(PORTAL_CLOSED));
    EXPECT_TRUE(p->_Is(BRU_DEAD));
    EXPECT_FLOAT_EQ(p->GetTime(), 2);
    EXPECT_EQ(p->GetFrame(), 59);
    EXPECT_EQ(ship->GetParent(), Root) << "back under its pending parent";
}

TEST_F(Portal, ACloseWhileOpeningFinishesTheOpenPartFirst)
{
    FXPortalClass* p = Make();
    Steps(p, 2);
    p->SetStateFlags(PORTAL_CLOSEREQUEST);
    Steps(p, 3);
    EXPECT_TRUE(p->HasStateFlags(PORTAL_OPEN));
    Steps(p, 9);
    EXPECT_TRUE(p->HasStateFlags(PORTAL_OPEN)) << "1.4 s";
    Steps(p, 1);
    EXPECT_TRUE(p->HasStateFlags(PORTAL_CLOSING));
    Steps(p, 5);
    EXPECT_TRUE(p->_Is(BRU_DEAD));
}

TEST_F(Portal, NoAnimationGivesPhaseAndFrameZero)
{
    for (auto [duration, frames] : {std::pair{0.0f, 0}, std::pair{2.0f, 0}}) {
        FXPortalClass* p = Make(duration, frames);
        Steps(p, 3);
        EXPECT_EQ(p->GetPhase(), 0.0f);
        EXPECT_EQ(p->GetFrame(), 0);
        EXPECT_TRUE(std::isfinite(p->GetTime()));
    }
}

TEST_F(Portal, TheGatePlaneFollowsThePlacement)
{
    FXPortalClass* p = Make();
    Place(p, {0, 10, 0});
    EXPECT_FLOAT_EQ(p->GetGateNormal().y, -1);
    p->SmartTransform(&IdentityMatrix);
    p->RenderSelf();
    const float* plane = p->GetClipPlane();
    EXPECT_FLOAT_EQ(plane[1], -1);
    EXPECT_FLOAT_EQ(plane[3], 10);
    p->RenderAfter();
}

// The calls of a frame of the whole tree that set or switch clip planes and
// the draws of the noting units, in order.
class PortalFrame : public Portal {
protected:
    void SetUp() override
    {
        Portal::SetUp();
        DrawLog = Log.get();
    }
    void TearDown() override
    {
        DrawLog = nullptr;
        Portal::TearDown();
    }
    std::vector<std::string> FrameCalls()
    {
        Log->Clear();
        Root->SmartTransform(nullptr);
        Root->RenderBefore();
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c.starts_with("SetClipPlane(") || c.starts_with("SetRenderState(152,") || c.starts_with("draw "))
                out.push_back(c);
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        EODestroyManager().Process();
        return out;
    }
    TNotingUnit* Unit(TBaseRenderUnit* parent, const std::string& name, uint64_t kind)
    {
        auto* u = brutest::Make<TNotingUnit>(parent, name);
        u->_Set(kind);
        return u;
    }
    roottest::TEnvironmentScope World;
};

using TCalls = std::vector<std::string>;
const std::string SetPlane = "SetClipPlane(0)", ClipOn = "SetRenderState(152,1)", ClipOff = "SetRenderState(152,0)";

TEST_F(PortalFrame, ACarriedUnitIsDrawnUnderTheClipPlaneInTheSolidPass)
{
    FXPortalClass* p = Make(0.2f, 6);
    Unit(p, "part", BRU_BLENDED);
    TNotingUnit* ship = Unit(Root, "ship", BRU_SOLID | BRU_SHIP);
    Unit(Root, "other", BRU_SOLID);
    p->AdoptChild(ship, Root);
    EXPECT_EQ(FrameCalls(), (TCalls{SetPlane, ClipOn, "draw ship", ClipOff, "draw other", SetPlane, ClipOn,
                                    "draw part", ClipOff}));

    // Closed: the ship is back under the root and drawn without a plane.
    p->SetStateFlags(PORTAL_CLOSEREQUEST);
    Steps(p, 3);
    ASSERT_TRUE(p->_Is(BRU_DEAD));
    ASSERT_EQ(ship->GetParent(), Root);
    const TCalls after = FrameCalls();
    EXPECT_EQ(std::count(after.begin(), after.end(), "draw ship"), 1);
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const std::string& c) { return c.starts_with("Set"); }))
        << "no clip plane set or switched";
}

TEST_F(PortalFrame, WithoutACarriedUnitOnlyTheBlendedPassIsClipped)
{
    FXPortalClass* p = Make();
    Unit(p, "part", BRU_BLENDED);
    // A solid child that was not handed in to fly through: no pending parent.
    Unit(p, "fixed", BRU_SOLID | BRU_SHIP);
    Unit(Root, "other", BRU_SOLID);
    EXPECT_EQ(FrameCalls(), (TCalls{"draw fixed", "draw other", SetPlane, ClipOn, "draw part", ClipOff}));
}

// The solid pass's bracket opens with the extra step only: the parts are
// placed on the gate once a frame, not once a pass.
TEST_F(PortalFrame, PartsArePlacedOnceAFrameWhileCarrying)
{
    FXPortalClass* p = Make();
    Place(p, {0, 10, 0});
    TNotingUnit* part = Unit(p, "part", BRU_BLENDED);
    p->AdoptChild(Unit(Root, "ship", BRU_SOLID | BRU_SHIP), Root);
    FrameCalls();
    EXPECT_FLOAT_EQ(part->GetLocalMatrix()._42, 10);
}

TEST_F(Portal, TracksWithoutAnAnimationRootAreFatal)
{
    const std::string dir = yorv_test::MakeTempDir();
    keykit::TCMFile f;
    f.Scene("pt");
    f.Triangle("base");
    f.Chunk(0x40000002);
    keykit::Track(f, "clip", 0, 30, 2);
    f.StringTable();
    f.Eof();
    yorv_test::WriteText(dir + "/pt.cm", f.Bytes());
    yorv_test::WriteText(dir + "/pt.cma", f.Bytes());
    Run("mesh = {pt = {path = " + LuaQuote(dir) + ", name = 'pt'}}");
    auto* p = static_cast<FXPortalClass*>(FXPortalClass::Class().Init(Root));
    Root->AddChild(p);
    EXPECT_THROW(p->LoadPortal("pt", "gate"), EShutdownRequested);
    EXPECT_NE(roottest::ReportsText().find("CMAData.PAnimationRoot=nil"), std::string::npos) << roottest::ReportsText();
    CMTreeManager().Clear();
}

}  // namespace
