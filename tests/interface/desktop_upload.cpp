// Binding the HUD at Upload: the order of the lookups, the class of each
// control, the faults of missing ones, and controls deleted afterwards
// (held by handle id, never written through).
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "interface/IE_Hud.h"
#include "interface/IE_ShipController.h"

namespace {

using yorv_test::Reports;

// Checks what Desk->Upload() binds on the HUD screen and what it does when a control is missing,
// of another class or deleted later. SetUp loads the whole screen but does not upload it, so a
// test can first delete or replace controls and then call Upload or a cursor's Init. Outcomes are
// read from the desktop's accessors, the cursor, the gun controller's counters and the shared
// report list. The last tests make nodes by class name and bind the cursor sequencer to buttons
// inserted by script.
class UploadTest : public ui_test::TTreeTest {
protected:
    void SetUp() override
    {
        TTreeTest::SetUp();
        // Gives scripts an iCursor table whose SetPos does nothing, so a call to it finds a
        // function and not nil.
        M.RunCommand("iCursor = { SetPos = function() end }");
        LoadHudScreen();
    }
    // DeleteChild only releases the node, and the frame's end frees it. Running both means a test
    // goes on with the node really gone from memory.
    void Delete(const char* name)
    {
        Desk->DeleteChild(name);
        EndFrame();
    }
    // The messages reported, in order.
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const auto& r : Reports()) out.push_back(r.Message);
        return out;
    }
};

TEST_F(UploadTest, TheShippedScreenBindsEveryControl)
{
    Desk->Upload();
    EXPECT_TRUE(Reports().empty());
    EXPECT_NE(Desk->Map(), nullptr);
    EXPECT_NE(Desk->FOVVariator(), nullptr);
    EXPECT_NE(Desk->Radar(), nullptr);
    EXPECT_NE(Desk->IndicatorArray(), nullptr);
    EXPECT_NE(Desk->CountdownTimer(), nullptr);
    EXPECT_NE(Desk->GameTimer(), nullptr);
    EXPECT_NE(Desk->SpaceAH(), nullptr);
    ASSERT_NE(Desk->CommandPanel(), nullptr);
    EXPECT_EQ(Desk->CommandPanel()->Parent, Desk);
    // One Upload binds the gun controller exactly once. It also sets up the cursor, as the next
    // lines check without any call to Init.
    EXPECT_EQ(Desk->GunController->Binds, 1);
    EXPECT_EQ(ICursor().ImageIndex, 0);
    EXPECT_NE(ICursor().Layer(), nullptr);
}

TEST_F(UploadTest, AMissingControlEndsTheProgramAfterTheSearchsReport)
{
    for (const char* name : {"spaceAH", "Map", "IndicatorArray", "FOVVariator", "Radar", "CountdownTimer", "GameTimer"}) {
        SCOPED_TRACE(name);
        Reports().clear();
        // Each name needs a whole screen again, because the last round deleted a control and left
        // Upload by an exception. The automatic TearDown after the loop then pairs with the last
        // SetUp made here.
        TearDown();
        SetUp();
        Delete(name);
        EXPECT_THROW(Desk->Upload(), EShutdownRequested);
        // The name search reports first and lets Upload go on; Upload's own report then comes with
        // the exception.
        ASSERT_EQ(Reports().size(), 2u);
        EXPECT_EQ(Reports()[0].Message, std::string("TSimpleNode.ChildByName fault: incorect name: ") + name);
        EXPECT_EQ(Reports()[1].Message, std::string("TDeskTop.Upload fault: ") + name + " interface control not found");
        EXPECT_EQ(Reports()[1].Flags, "mh");
    }
}

TEST_F(UploadTest, LookupsRunInTheirOrder)
{
    // With Map, Radar and GameTimer all missing, Map is the one reported.
    Delete("GameTimer");
    Delete("Radar");
    Delete("Map");
    EXPECT_THROW(Desk->Upload(), EShutdownRequested);
    // The first missing control throws and ends the lookups, so a change in their order would put
    // Radar or GameTimer in this message.
    EXPECT_EQ(Messages().back(), "TDeskTop.Upload fault: Map interface control not found");
    // The cursor was bound before Map was looked for.
    EXPECT_NE(ICursor().Layer(), nullptr);
    EXPECT_EQ(Desk->GunController->Binds, 1);
}

TEST_F(UploadTest, AControlOfAnotherClassIsAFault)
{
    // CommandPanel differs from the others: when missing it costs only a report, as a later test
    // shows, but when present with another class it throws as they do.
    const struct {
        const char* Name;
        const char* Class;
    } cases[] = {
        {"Map", "TRadar"}, {"Radar", "TMegaButton"}, {"CountdownTimer", "TLabelNode"}, {"spaceAH", "TImageNode"},
        {"CommandPanel", "TMegaButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        Delete(c.Name);
        // Puts a control of the same name back, so the search by name succeeds and only the class
        // check can fail.
        M.RunCommand(std::string("engine_Desktop('insert', '") + c.Name + "', 'desktop', '', '" + c.Class + "')");
        Reports().clear();
        EXPECT_THROW(Desk->Upload(), EShutdownRequested);
        ASSERT_FALSE(Reports().empty());
        EXPECT_EQ(Reports().back().Message,
                  std::string("TDeskTop.Upload fault: ") + c.Name + " interface control is a " + c.Class);
    }
}

// Upload goes on past the missing panel with a single "m" report and leaves the pointer null. One
// tick in IMGAME must still reach the gun controller once.
TEST_F(UploadTest, WithoutACommandPanelNoPanelTicks)
{
    Delete("CommandPanel");
    Desk->Upload();
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Flags, "m");
    EXPECT_EQ(Desk->CommandPanel(), nullptr);
    Desk->SetMode(IMGAME);
    Desk->Tick(10);
    EXPECT_EQ(Desk->GunController->Updates, 1);
}

// Pausing, changing mode, ticking, moving the mouse and setting the cursor's index all run with
// the three controls gone. Each call must pass over them silently, which the empty report list
// confirms.
TEST_F(UploadTest, ADeletedControlIsNotWrittenThrough)
{
    Desk->Upload();
    ASSERT_NE(Desk->CountdownTimer(), nullptr);
    Delete("CountdownTimer");
    Delete("CommandPanel");
    Delete("CursorLayer");
    EXPECT_EQ(Desk->CountdownTimer(), nullptr);
    EXPECT_EQ(Desk->CommandPanel(), nullptr);
    // Under the sanitizer a write through a freed node would end the run.
    Desk->SetPause(true);
    Desk->SetPause(false);
    Desk->SetMode(IMGAME);
    Desk->Tick(10);
    Desk->OnMouseMove(5, 5);
    ICursor().SetIndex(0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(UploadTest, AReleasedControlReadsAsGoneAtOnce)
{
    Desk->Upload();
    Desk->DeleteChild("CountdownTimer");  // released, freed at the frame's end
    // The node's memory still exists here, so the null must come from its being released and not
    // from its being freed.
    EXPECT_EQ(Desk->CountdownTimer(), nullptr);
    EndFrame();
}

TEST_F(UploadTest, AMissingCursorLayerStopsTheCursorAfterTheReport)
{
    Delete("CursorLayer");
    ICursor().Init();
    // The name search and the desktop's lookup report it, and nothing else.
    ASSERT_EQ(Reports().size(), 2u);
    // rfind from position 0 can match only at the start, so this compares a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(Reports()[1].Message.rfind("TDesktop.GetChild fault: control not found", 0), 0u);
    for (const auto& r : Reports()) EXPECT_EQ(r.Flags, "m");
    EXPECT_EQ(ICursor().Layer(), nullptr);
}

// A missing layer only stops the cursor, but a layer with both its images deleted makes Init
// throw.
TEST_F(UploadTest, ACursorLayerWithoutImagesEndsTheProgram)
{
    Delete("CursorArrow");
    Delete("CursorCentre");
    EXPECT_THROW(ICursor().Init(), EShutdownRequested);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Message, "TICursor.Init fault: no cursor to load");
    EXPECT_EQ(Reports()[0].Flags, "mhl");
}

TEST_F(UploadTest, InitShowsImageZeroAgain)
{
    ICursor().Init();
    ICursor().SetIndex(1);
    ICursor().Init();
    EXPECT_EQ(ICursor().ImageIndex, 0);
    EXPECT_TRUE(ICursor().CurrentImage()->Visible);
}

}  // namespace

namespace {

TEST_F(UploadTest, StartUpMakesTheHudObjectsAndRegistersTheirClasses)
{
    // Both globals exist once SetUp has run; no Upload is needed for them.
    EXPECT_NE(ViewPortList, nullptr);
    EXPECT_NE(ShipController, nullptr);
    for (const char* name :
         {"THotKeyNode", "TGameTimer", "TEnemyList", "TFriendList", "TTargetList", "TMissionList", "TMovingNode",
          "TActiveHelperBar", "TAHObjParamBar", "TAHObjComplexParamBar", "TAHSpeed", "TAHRange", "TAHLayer",
          "TNoiseGenerator", "TMap", "TRadar", "TIndicator", "TVarFOV", "TCommandPanel", "TVideoNode"}) {
        TSimpleNode* node = MakeNodeOfClass(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_STREQ(node->ClassName(), name);
        // The test gives the node no parent, so it has to free the node itself.
        node->Free();
    }
    EXPECT_TRUE(Reports().empty());
}

}  // namespace

namespace {

TEST_F(UploadTest, TheSequencerBindsItsSevenElements)
{
    M.RunCommand("engine_Desktop('insert', 'SequencerLayer', 'desktop', '', 'TMegaButton')");
    for (int i = 1; i <= 7; ++i)
        M.RunCommand("engine_Desktop('insert', 'Sequencer_" + std::to_string(i) +
                     "', 'SequencerLayer', '', 'TMegaButton')");
    CursorSequencer().Init();
    EXPECT_TRUE(Reports().empty());
    CursorSequencer().Hide();
    bool notFound = false;
    auto* layer = dynamic_cast<TSensNode*>(Desk->GetChild(notFound, "SequencerLayer", false));
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->Visible);
    // Hide must stop the layer's ticking as well as its drawing, and Show must restore both.
    EXPECT_FALSE(layer->Ticked);
    CursorSequencer().Show();
    EXPECT_TRUE(layer->Visible);
    EXPECT_TRUE(layer->Ticked);

    Delete("Sequencer_4");
    // Init looks the elements up again each time, so one gap among the seven throws even though an
    // earlier Init succeeded.
    EXPECT_THROW(CursorSequencer().Init(), EShutdownRequested);
    EXPECT_EQ(Reports().back().Message, "TCursorSequencer.Init fault: sequencer element not found");
    EXPECT_EQ(Reports().back().Flags, "mh");
}

}  // namespace
