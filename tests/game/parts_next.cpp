// The campaign parts: loading one, and which part follows the current one.
#include "SceneKit.h"

using yorv_test::Reported;

namespace {

// Builds a campaign of four parts in the "parts" list and checks how the successor of the player's
// curPartId is found and what loading a part changes. SetUp refills the list for each test. A test
// then sets the current part on the player and asks through the C++ list, through engine_Execute
// in Lua, or through both, which must agree. Faults are seen as EShutdownRequested, in most cases
// with the reported text.
class Parts : public scenetest::SceneKit {
protected:
    void SetUp() override
    {
        SceneKit::SetUp();
        List = dynamic_cast<TGamePartsList*>(GetRootList("parts"));
        ASSERT_NE(List, nullptr);
        // The parts are added out of number order, so taking the next list entry would give wrong
        // answers. p1 and q1 share number 1 to set up a tie, with p1 added first.
        for (auto [id, number] : {std::pair{"p3", 3}, {"p1", 1}, {"q1", 1}, {"p2", 2}}) {
            auto* part = NewGameNode<TGamePart>(id, List);
            part->Find("partNumber")->stringUpdate(std::to_string(number));
            part->Find("sceneId")->stringUpdate(std::string("scene_") + id);
        }
    }
    std::string Lua(const std::string& action, const std::string& arg = "")
    {
        return LuaEvalStr("engine_Execute(\"parts\", " + LuaQuote(action) + ", " + LuaQuote(arg) + ")");
    }
    TGamePartsList* List = nullptr;
};

TEST_F(Parts, NextPartAlongTheCampaign)
{
    struct Case {
        const char* Current;
        const char* Next;
    } cases[] = {
        {"", "p1"},         // before any part: the lowest number, the first among equals
        {"nothing", "p1"},  // an id that names no part
        {"p1", "p2"},
        {"q1", "p2"},
        {"p2", "p3"},
    };
    // The next part needs a strictly higher number: q1 has number 1, so it leads to p2 and not to
    // its equal p1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Current);
        Set(Player, "curPartId", c.Current);
        EXPECT_EQ(List->NextPartId(), c.Next);
        EXPECT_EQ(Lua("getNextPartId"), c.Next);
    }
}

TEST_F(Parts, AfterTheLastPartTheProgramEnds)
{
    Set(Player, "curPartId", "p3");
    EXPECT_THROW(List->NextPartId(), EShutdownRequested);
    EXPECT_TRUE(Reported("TGamePartsList.getNextPart error: часть p3 -ПОСЛЕДНЯЯ!!!"));
}

TEST_F(Parts, LoadPartCallsLoadSceneAndSetsTheCurrentPart)
{
    // SetUp gave p2 the sceneId "scene_p2", and that id, not the part's own, must reach loadScene.
    Lua("loadPart", "p2");
    EXPECT_EQ(Calls(), R"x(loadScene("scene_p2",""))x");
    EXPECT_EQ(Player->Find("curPartId")->stringValue(), "p2");
    EXPECT_EQ(Lua("getCurPartId"), "p2");
}

TEST_F(Parts, UnknownPartsAndActionsAreFatal)
{
    EXPECT_THROW(List->LoadPart("p9"), EShutdownRequested);
    ClearCalls();
    EXPECT_THROW(M.RunCommand("engine_Execute('parts', 'playPart')"), EShutdownRequested);
    EXPECT_TRUE(Reported("TGamePartsList.Execute error: action- \"playPart\" не используется"));
}

TEST_F(Parts, ScriptsMakeTheWorldByClassName)
{
    EXPECT_STREQ(GetRootList("parts")->ClassName(), "TGamePartsList");
    EXPECT_STREQ(GetRootList("scene")->ClassName(), "TGameScene");
    for (const char* cls : {"TGameSubsystem", "TGameLocation", "TGamePart"})
        EXPECT_NE(GameClassManager().LookupClass(cls), nullptr) << cls;
}

}  // namespace
