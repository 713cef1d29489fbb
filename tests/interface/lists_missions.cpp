// The mission list: entries with the mission text that light their lamp
// while they flash, completion and failure flashes that put their lamp out
// and take the entry away (released for the end of the frame, the rest
// closing up at once), and the list's faults. Runs under ASan: an entry
// freed inside its own flash tick would show here.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "interface/IE_Indicator.h"
#include "interface/IE_Lists.h"

using yorv_test::Reports;

namespace {

class MissionsTest : public ui_test::TTreeTest {
protected:
    void SetUp() override
    {
        TTreeTest::SetUp();
        RegisterListNodeClasses();
        M.RunCommand("iCursor = { SetPos = function() end }");
        LoadHudScreen();
        M.RunCommand("for _, n in ipairs({'itNewMission', 'itMissionComplete', 'itMissionFailed'}) do "
                     "engine_Desktop('insert', n, 'IndicatorArray', '', 'TMegaButton') end "
                     "engine_Desktop('IndicatorArray::INIT')");
        Desk->Upload();
        Reports().clear();
        List = Add<TMissionList>(Desk, "missions");
        Set(List, {{"PREFIX", "m_"},
                   {"ADDTIME", "1000"},
                   {"COMPLETETIME", "500"},
                   {"ADD_MSGID", "itNewMission"},
                   {"COMPLETE_MSGID", "itMissionComplete"},
                   {"FAILED_MSGID", "itMissionFailed"}});
    }
    bool Lit(int32_t t)
    {
        TMegaButton* lamp = Desk->IndicatorArray()->Lamp(t);
        return lamp && lamp->Visible;
    }
    // Ticks of 100 ms over the list, then the end of the frame.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            List->TickTree(100);
            EndFrame();
        }
    }
    std::vector<std::pair<std::string, int32_t>> Layout() const
    {
        std::vector<std::pair<std::string, int32_t>> out;
        for (TSimpleNode* e : List->Entries()) out.emplace_back(e->Name, dynamic_cast<TRectNode*>(e)->Top);
        return out;
    }

    TMissionList* List = nullptr;
};

TEST_F(MissionsTest, NewEntriesStackByTheirTextHeightAndLightTheLamp)
{
    List->SetProperty("ADD", "one");
    List->SetProperty("MISSIONTEXT", "Two lines#Rof text");
    List->SetProperty("ADD", "two");
    List->SetProperty("MISSIONTEXT", "Third");
    List->SetProperty("ADD", "three");
    // Line height 14: one line, then two.
    EXPECT_EQ(Layout(), (std::vector<std::pair<std::string, int32_t>>{{"m_one", 0}, {"m_two", 14}, {"m_three", 42}}));
    auto* first = dynamic_cast<TLabelNode*>(List->Entries()[0]);
    EXPECT_EQ(first->GetText(), "Новое задание");
    EXPECT_EQ(first->Height, 14);
    EXPECT_TRUE(Lit(itNewMission));
    // The new-mission flash ends: the lamp goes out, the entries stay.
    Ticks(11);
    EXPECT_FALSE(Lit(itNewMission));
    EXPECT_EQ(List->Entries().size(), 3u);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(MissionsTest, CompleteAndFailedFlashThenGoAndTheRestCloseUp)
{
    // (command, its lamp)
    const struct {
        const char* Key;
        int32_t Lamp;
    } cases[] = {{"MISSIONCOMPLETE", itMissionComplete}, {"MISSIONFAILED", itMissionFailed}};
    for (const auto& c : cases) {
        List->ExeMethod("CLEAR");
        EndFrame();
        for (const char* n : {"a", "b", "c"}) List->SetProperty("ADD", n);
        Ticks(11);
        List->SetProperty(c.Key, "b");
        EXPECT_TRUE(Lit(c.Lamp)) << c.Key;
        Ticks(4);
        EXPECT_EQ(List->Entries().size(), 3u) << c.Key;
        // The flash ends inside this tick: the entry goes, c moves up.
        List->TickTree(100);
        EXPECT_FALSE(Lit(c.Lamp)) << c.Key;
        EXPECT_EQ(Layout(), (std::vector<std::pair<std::string, int32_t>>{{"m_a", 0}, {"m_c", 14}})) << c.Key;
        EndFrame();
        EXPECT_EQ(List->ChildCount(), 2) << c.Key;
        Ticks(3);
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(MissionsTest, CompletingANewEntryPutsTheNewMissionLampOut)
{
    List->SetProperty("ADD", "a");
    EXPECT_TRUE(Lit(itNewMission));
    List->SetProperty("MISSIONCOMPLETE", "a");
    EXPECT_FALSE(Lit(itNewMission));
    EXPECT_TRUE(Lit(itMissionComplete));
    Ticks(6);
    EXPECT_FALSE(Lit(itMissionComplete));
    EXPECT_TRUE(List->Entries().empty());
}

TEST_F(MissionsTest, TheListGoneBeforeTheFlashEndsLeavesNothingBehind)
{
    List->SetProperty("ADD", "a");
    List->SetProperty("MISSIONFAILED", "a");
    TSimpleNode* entry = List->Entries()[0];
    entry->Parent = nullptr;
    List->RemoveChild(entry);
    Desk->DeleteChild("missions");
    // The entry still ticks on its own; its end finds no list.
    for (int i = 0; i < 6; ++i) dynamic_cast<TFlashNode*>(entry)->TickTree(100);
    EXPECT_FALSE(Lit(itMissionFailed));
    entry->Release();
    EndFrame();
    List = nullptr;
}

TEST_F(MissionsTest, SelectFindsAnEntryAndAMissingNameIsReported)
{
    Desk->IndicatorArray()->TurnOff(itMissionComplete);
    List->SetProperty("ADD", "a");
    EXPECT_EQ(List->FindItem("a"), List->Entries()[0]);
    Reports().clear();
    List->SetProperty("SELECT", "nosuch");
    List->SetProperty("MISSIONCOMPLETE", "nosuch");
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[1].Message, "TSimpleNode.ChildByName fault: incorect name: m_nosuch");
    EXPECT_FALSE(Lit(itMissionComplete));
}

TEST_F(MissionsTest, ItsBaseKeysFaultUnderTheListNodesName)
{
    Reports().clear();
    EXPECT_THROW(List->SetProperty("COMPLETETIME", "x"), EShutdownRequested);
    ASSERT_FALSE(Reports().empty());
    EXPECT_NE(Reports().back().Message.find(
                  "TListNode.SetProperty fault: control - missions, property - COMPLETETIME, value - x"),
              std::string::npos);
}

}  // namespace
