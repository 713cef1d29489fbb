// The desktop command interpreter behind engine_Desktop (also "set" and
// "run"), the node handle functions and the tree dump service.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "core/eClassManager.h"
#include "interface/IE_Serv.h"

namespace {

using V = std::vector<std::string>;
using yorv_test::Reported;
using yorv_test::Reports;

// Builds a small tree under the desktop: win is the parent that receives inserted nodes, and pat
// is a hidden pattern with one child, pkid. Commands go through Run, and the outcome is read from
// the nodes, the recorded calls and the reports.
class CommandsTest : public ui_test::TTreeTest {
protected:
    void SetUp() override
    {
        TTreeTest::SetUp();
        Win = Add<THotKeyNode>(Desk, "win");
        Pat = Add<THotKeyNode>(Desk, "pat");
        // Values chosen to differ from those of a plain node, so that a copy made from the pattern
        // can be told from one made without it.
        Set(Pat, {{"ONMOUSECLICK", "hit('pattern click')"}, {"VISIBLE", "0"}, {"TICKTIME", "50"}});
        Add<THotKeyNode>(Pat, "pkid");
    }
    // One command as a script gives it.
    bool Run(const V& tokens)
    {
        // Starts false, so a true result means the interpreter itself flagged a control it could
        // not find.
        bool notFound = false;
        iTools->RunScript(notFound, tokens);
        return notFound;
    }
    TSimpleNode* Find(const std::string& name)
    {
        int32_t status = 0;
        return Desk->ChildByName(status, name, false);
    }
    THotKeyNode* Win = nullptr;
    THotKeyNode* Pat = nullptr;
};

TEST_F(CommandsTest, InsertWithAndWithoutAPattern)
{
    // The tokens after "insert" are the new name, the parent, the pattern and the class. An empty
    // pattern means none, unlike a pattern name that cannot be found.
    EXPECT_FALSE(Run({"insert", "a", "win", "", "THotKeyNode"}));
    EXPECT_FALSE(Run({"insert", "b", "win", "pat", "THotKeyNode"}));
    // Checked with an assertion because the children are fetched by index next.
    ASSERT_EQ(Win->ChildCount(), 2);
    auto* a = dynamic_cast<THotKeyNode*>(Win->GetChild(0));
    auto* b = dynamic_cast<THotKeyNode*>(Win->GetChild(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Name, "a");
    EXPECT_EQ(a->Parent, Win);
    EXPECT_EQ(a->GetPattern(), nullptr);
    EXPECT_TRUE(a->Visible);
    EXPECT_EQ(b->GetPattern(), Pat);
    EXPECT_FALSE(b->Visible);
    EXPECT_EQ(b->TickTime, 50);
    // A pattern is copied with its subtree: pkid appears under b although the command names only
    // b.
    ASSERT_EQ(b->ChildCount(), 1);
    EXPECT_EQ(b->GetChild(0)->Name, "pkid");
    // A name already in the parent's subtree (itself included): nothing.
    EXPECT_FALSE(Run({"insert", "pkid", "b", "", "THotKeyNode"}));
    // The three refusals cover a name deeper in the subtree, the parent's own name and a direct
    // child. None of them is an error: nothing is reported and no control counts as missing.
    EXPECT_FALSE(Run({"insert", "win", "win", "", "THotKeyNode"}));
    EXPECT_FALSE(Run({"insert", "a", "win", "pat", "THotKeyNode"}));
    EXPECT_EQ(Win->ChildCount(), 2);
    EXPECT_EQ(b->ChildCount(), 1);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CommandsTest, AMissingPatternLeavesNoNode)
{
    // Taken before the failing inserts, so that a node created and then given up would show as a
    // higher count.
    const size_t live = LiveObjectCount();
    EXPECT_TRUE(Run({"insert", "c", "win", "nopat", "THotKeyNode"}));
    EXPECT_TRUE(Reported("TDesktop.RunScript fault. 8"));
    // Nothing is left half done: when the pattern is missing, the node does not stay in the tree
    // without it.
    EXPECT_EQ(Win->ChildCount(), 0);
    EXPECT_EQ(LiveObjectCount(), live);
    EXPECT_TRUE(Run({"insert", "c", "nowin", "", "THotKeyNode"}));
    // The fault number tells the two lookups apart: 7 is the parent, 8 the pattern.
    EXPECT_TRUE(Reported("TDesktop.RunScript fault. 7"));
    // Only message boxes: the run goes on.
    for (const auto& r : Reports()) EXPECT_EQ(r.Flags, "m") << r.Message;
}

TEST_F(CommandsTest, InsertRefusesClassesThatAreNoNodes)
{
    // A class the manager can create but which is no interface node, so the insert has to fail on
    // the type and not on the name.
    ClassManager().RegisterClass({"TNotANodeForTest", []() -> TEngineObject* { return new TEngineObject(); }});
    // Counted after the registration, so that the comparison below covers the refused insert
    // alone.
    const size_t live = LiveObjectCount();
    EXPECT_THROW(Run({"insert", "x", "win", "", "TNotANodeForTest"}), EShutdownRequested);
    EXPECT_TRUE(Reported("Класс TNotANodeForTest не зарегистрирован"));
    EXPECT_EQ(LiveObjectCount(), live);
    EXPECT_EQ(Win->ChildCount(), 0);
    // Without a class the node is a mega button.
    Run({"insert", "x", "win"});
    EXPECT_NE(dynamic_cast<TMegaButton*>(Find("x")), nullptr);
}

TEST_F(CommandsTest, PropertiesMethodsAndHandlers)
{
    Run({"insert", "b", "win", "pat", "THotKeyNode"});
    auto* b = dynamic_cast<THotKeyNode*>(Find("b"));
    ASSERT_NE(b, nullptr);
    // Two tokens of the form node::key set a value, here the node's own click handler; one token
    // of that form, as further down, runs the handler. Upper and lower case make no difference.
    Run({"b::onmouseclick", "hit('own click')"});
    // After the node's name, update takes keys and values in pairs.
    Run({"update", "b", "Visible", "1", "TickTime", "25"});
    EXPECT_TRUE(b->Visible);
    EXPECT_EQ(b->TickTime, 25);
    Run({"b::OnMouseClick"});
    // The handler's node becomes the current node of the one-token forms.
    EXPECT_EQ(iTools->CurrentNodeName, "b");
    // No node is named, so this runs on b, which the previous command made current. The inherited
    // form then runs the pattern's handler on that same node, and the two-token form sets a
    // property of it.
    Run({"ONMOUSECLICK"});
    Run({"inherited::OnMouseClick"});
    Run({"Visible", "0"});
    EXPECT_FALSE(b->Visible);
    // The pattern's text is recorded under b, not pat: an inherited handler runs in the name of
    // the node that inherits it.
    EXPECT_EQ(Calls(), (V{"b:own click", "b:own click", "b:pattern click"}));
    EXPECT_TRUE(Reports().empty());
    // An unknown method is the node's fault.
    EXPECT_THROW(Run({"b::Blink"}), EShutdownRequested);
    EXPECT_TRUE(Reported("TScriptNode.ExeMethod fault - unknow Method: BLINK"));
}

TEST_F(CommandsTest, LookupFaultsByForm)
{
    // A name no node has, so that the forms that rely on the current node fail their lookup too.
    // That is why "Visible" without a node gives the same fault 4 as "ghost::Visible".
    iTools->CurrentNodeName = "nobody";
    const struct {
        V Tokens;
        const char* Fault;
    } cases[] = {
        {{"OnTick"}, "TDesktop.RunScript fault. 1"},
        {{"INHERITED::OnTick"}, "TDesktop.RunScript fault. 2"},
        {{"ghost::OnTick"}, "TDesktop.RunScript fault. 3"},
        {{"ghost::Visible", "1"}, "TDesktop.RunScript fault. 4"},
        {{"Visible", "1"}, "TDesktop.RunScript fault. 4"},
        {{"delete", "ghost"}, "TDesktop.RunScript fault. 5"},
        {{"update", "ghost", "Visible", "1"}, "TDesktop.RunScript fault. 6"},
        {{"insert", "x", "ghost", "", "THotKeyNode"}, "TDesktop.RunScript fault. 7"},
        {{"insert", "x", "win", "ghost", "THotKeyNode"}, "TDesktop.RunScript fault. 8"},
    };
    for (const auto& c : cases) {
        // Without this, the report of an earlier case could satisfy the checks of a later one.
        Reports().clear();
        EXPECT_TRUE(Run(c.Tokens)) << c.Fault;
        EXPECT_TRUE(Reported(c.Fault)) << c.Fault;
        EXPECT_TRUE(Reported("TDesktop.GetChild fault: control not found.")) << c.Fault;
        // At least one and not exactly one, because the tree dumps of earlier cases stay in the
        // directory.
        EXPECT_GE(FilesStartingWith("DesktopTree_ALL_"), 1);
    }
}

TEST_F(CommandsTest, DeleteUpdateAndOtherWords)
{
    Run({"insert", "b", "win", "", "THotKeyNode"});
    // The pointer can still be read after the delete below, because delete only puts the node on
    // the destroy list; the node itself goes later, at the end of the frame.
    TSimpleNode* b = Find("b");
    // A third token is ignored.
    Run({"delete", "b", "extra"});
    EXPECT_TRUE(b->InDestroyList());
    EXPECT_TRUE(Reports().empty());
    // The root itself cannot be deleted.
    Run({"delete", "desktop"});
    EXPECT_FALSE(Desk->InDestroyList());
    EXPECT_TRUE(Reported("TiTools.RunScript fault. Unknow error. Script: delete"));
    // A key without its value: the pairs before it are set, then the fault.
    Reports().clear();
    Run({"update", "win", "Visible", "0", "Ticked"});
    // The pairs are applied one after another: Visible is already 0 when Ticked turns out to have
    // no value. A faulty update is therefore not undone.
    EXPECT_FALSE(Win->Visible);
    EXPECT_TRUE(Reported("TiTools.RunScript fault. Unknow error. Script: update"));
    Reports().clear();
    Run({"frobnicate", "a", "b"});
    EXPECT_TRUE(Reported("TiTools.RunScript fault - incorrect command: frobnicate"));
    // INHERITED on a node without a pattern.
    Reports().clear();
    // win was made without a pattern, so the current node is found but has no handler to inherit.
    // The fault is the general one and not a lookup fault.
    iTools->CurrentNodeName = "win";
    Run({"INHERITED::OnTick"});
    EXPECT_TRUE(Reported("TiTools.RunScript fault. Unknow error. Script: INHERITED::OnTick"));
}

TEST_F(CommandsTest, EngineDesktopReportsTheCommandOfAMissingControl)
{
    M.RunCommand("engine_Desktop('insert', 'q', 'win', '', 'THotKeyNode'); set('q::Visible', '0')");
    EXPECT_FALSE(dynamic_cast<TSensNode*>(Find("q"))->Visible);
    EXPECT_TRUE(Reports().empty());
    // The number 1 is passed as a Lua number and comes back as text in the report, which repeats
    // the whole command. The two spaces after the equals sign belong to the expected text.
    M.RunCommand("run('update', 'ghost', 'Visible', 1)");
    EXPECT_TRUE(Reported("engine_Desktop fault: script =  update ghost Visible 1"));
}

TEST_F(CommandsTest, HandleFunctions)
{
    Run({"insert", "b", "win", "", "THotKeyNode"});
    auto* b = dynamic_cast<TSensNode*>(Find("b"));
    M.RunCommand("h = get_hex('b'); v = get_visible('b')");
    const std::string h = Global("h");
    EXPECT_EQ(h, "$" + b->GetHex());
    // A dollar sign and eight hexadecimal digits.
    EXPECT_EQ(h.size(), 9u);
    EXPECT_EQ(Global("v"), "1");
    const struct {
        const char* Value;
        bool Visible;
    } cases[] = {{"0", false}, {"1", true}, {"1.6", false}, {"0.6", true}, {"0.5", false}, {"1.5", false}};
    // The value is rounded to a whole number, halves going to the even one, and only 1 means
    // visible. So 0.6 becomes 1 and shows the node, 0.5 becomes 0 and hides it, and 1.5 and 1.6
    // become 2, which hides it as well.
    for (const auto& c : cases) {
        M.RunCommand(std::string("setfast_visible(h, ") + c.Value + "); g = getfast_visible(h)");
        EXPECT_EQ(b->Visible, c.Visible) << c.Value;
        EXPECT_EQ(Global("g"), c.Visible ? "1" : "0") << c.Value;
    }
    // The handle in decimal.
    M.RunCommand("setfast_visible(" + std::to_string(b->Handle()) + ", 1)");
    // The last case, 1.5, left the node hidden, so its being visible now shows that the decimal
    // handle found it.
    EXPECT_TRUE(b->Visible);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CommandsTest, HandleAndNameFaults)
{
    const struct {
        std::string Code;
        std::string Text;
    } cases[] = {
        {"get_hex('ghost')", "fucking engine_InterfaceGetHex fault..."},
        {"get_visible('ghost')", "fucking engine_InterfaceGetVisible fault..."},
        {"setfast_visible('$7FFFFFF0', 1)", "setfast_visible: no live interface node has the handle $7FFFFFF0"},
        {"getfast_visible('junk')", "getfast_visible: no live interface node has the handle junk"},
    };
    // The name functions fail on an unknown name. The handle functions are given a well-formed
    // handle that no node has and a text that is no number, and both are repeated in the report.
    for (const auto& c : cases) {
        Reports().clear();
        EXPECT_THROW(M.RunCommand(c.Code), EShutdownRequested) << c.Code;
        EXPECT_TRUE(Reported(c.Text)) << c.Code;
    }
    // A released and freed node, and an engine object that is no node.
    Run({"insert", "b", "win", "", "THotKeyNode"});
    M.RunCommand("h = get_hex('b')");
    Run({"delete", "b"});
    // Deleting only marks the node; the frame's end frees it, and from then on the saved handle
    // must be refused.
    EndFrame();
    // Its handle belongs to a live object, so a check for existence alone would accept it. The
    // functions must also check that the object is a node.
    auto* plain = new TEngineObject();
    for (const std::string& handle : {Global("h"), "$" + plain->GetHex()}) {
        Reports().clear();
        EXPECT_THROW(M.RunCommand("setfast_visible('" + handle + "', 1)"), EShutdownRequested);
        EXPECT_TRUE(Reported("setfast_visible: no live interface node has the handle " + handle));
    }
    // No tree owns this object, so the test frees it.
    plain->Free();
}

TEST_F(CommandsTest, PrintTree)
{
    M.RunCommand("engine_Serv('DESKTOP', 'PRINTTREE', 'paint')");
    EXPECT_EQ(iTools->TreeDumpFilter, 5);
    ASSERT_EQ(FilesStartingWith("DesktopTree_PAINT_"), 1);
    // Walks every file in the test's directory, which works because the dump is the only one
    // there.
    for (const auto& e : std::filesystem::directory_iterator(Dir)) {
        const std::string text = yorv_test::ReadText(e.path().string());
        EXPECT_NE(text.find("WriteFlag = PAINT"), std::string::npos);
        EXPECT_NE(text.find("desktop->win"), std::string::npos);
        EXPECT_EQ(text.find("desktop->pat"), std::string::npos);  // hidden
        // The hidden pattern is left out of the count as well as out of the listing, so win alone
        // is counted.
        EXPECT_NE(text.find("-- Controls counter = 1"), std::string::npos);
    }
    // The filter word is turned to upper case before it is looked up: "paint" was accepted, and
    // "some" is reported as SOME.
    EXPECT_THROW(M.RunCommand("engine_Serv('DESKTOP', 'PRINTTREE', 'some')"), EShutdownRequested);
    EXPECT_TRUE(Reported("engine_Serv fault - incorrect WriteTree Flag (SOME)"));
    // A fault report sets the filter back to ALL.
    Reports().clear();
    iTools->ReportFault("x", 1);
    // Zero is the ALL filter, so the dump after a fault is not cut down by a filter chosen
    // earlier.
    EXPECT_EQ(iTools->TreeDumpFilter, 0);
}

TEST_F(CommandsTest, SlfIsTheNodesNameWhateverItHolds)
{
    // The name holds both quote marks, a backslash and the end of a Lua long string. Pasted into
    // script text under any of these quotings it would break the chunk, so slf has to arrive as a
    // plain value.
    auto* odd = Add<THotKeyNode>(Desk, "it's \"odd\"\\ ]]");
    odd->Handlers[TScriptNode::ONTICK] = "seen = slf";
    Desk->Tick(10);
    EXPECT_EQ(Global("seen"), odd->Name);
    EXPECT_EQ(iTools->CurrentNodeName, odd->Name);
}

}  // namespace
