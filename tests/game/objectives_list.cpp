// The mission objectives: what each action tells the interface scripts and
// what stays in the player's node.
#include "PlayerKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Drives the "player.objectives" command through Execute and compares two results of it: the calls
// the interface scripts recorded, which Calls() joins with "|", and the entries left in
// ObjectiveList(). The two must be checked separately, because they can differ: an empty text
// changes the list without any call, and a repeated id makes a call without a new entry.
class Objectives : public playertest::PlayerKit {
protected:
    void Run(const std::string& action, const std::string& id = "", const std::string& text = "")
    {
        Execute("player.objectives", action, id, text);
    }
    int32_t Open() { return ObjectiveList()->Count(); }
};

TEST_F(Objectives, AddTwiceAnnouncesTwice)
{
    Run("add", "o1", "reach the gate");
    Run("add", "o1", "reach the moon");
    EXPECT_EQ(Calls(), "add o1 reach the gate|add o1 reach the moon");
    // The id is the key: the second add replaces the text of the same entry, so two calls leave
    // one objective.
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(ObjectiveList()->Find("o1")->stringValue(), "reach the moon");
    EXPECT_STREQ(ObjectiveList()->Find("o1")->ClassName(), "TGameObjective");
}

TEST_F(Objectives, AnEmptyTextIsStoredWithoutACall)
{
    Run("add", "o1", "");
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Open(), 1);
}

TEST_F(Objectives, DoneFailedAndClear)
{
    Run("add", "o1", "a");
    Run("add", "o2", "b");
    Run("add", "o3", "c");
    Run("done", "o1");
    Run("failed", "o2");
    EXPECT_EQ(Open(), 1);
    // "done" removed o1, so this add makes a new entry beside o3: 1 + 1 = 2.
    Run("add", "o1", "again");
    EXPECT_EQ(Open(), 2);
    Run("clear");
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Calls(), "add o1 a|add o2 b|add o3 c|done o1|failed o2|add o1 again|clear");
}

TEST_F(Objectives, DoneOfAnUnknownIdEndsWithGetsText)
{
    EXPECT_THROW(Run("done", "nothing"), EShutdownRequested);
    EXPECT_TRUE(Reported("не найден элемент nothing"));
    EXPECT_EQ(Calls(), "");
}

TEST_F(Objectives, ATextWithQuotesArrivesByteForByte)
{
    // Both strings hold quotes and "]]", which would end a Lua literal early if they were pasted
    // unescaped into a script line.
    const std::string id = "id\"]]";
    const std::string text = "say \"hi\" ]] ' \\ \n end --[[";
    Run("add", id, text);
    EXPECT_EQ(LuaEvalStr("calls[1]"), "add " + id + " " + text);
    Run("done", id);
    EXPECT_EQ(LuaEvalStr("calls[2]"), "done " + id);
}

TEST_F(Objectives, AnUnknownActionGivesItsText)
{
    EXPECT_THROW(Run("win"), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameObjectives.Execute error: action- \"win\" не используется"));
}

TEST_F(Objectives, ASavedTextReadBackIsAnnouncedAgain)
{
    Run("add", "o1", "hold");
    // Drops "add o1 hold", so the last check sees only what UpdateToEngine causes.
    ClearCalls();
    M.RunCommand("saved = { o1 = 'hold on' }");
    ObjectiveList()->UpdateToEngine("saved");
    EXPECT_EQ(Calls(), "add o1 hold on");
}

}  // namespace
