// The node base: properties by key, patterns, release, the name cache, the
// factory and the tree dump.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "core/eClassManager.h"
#include "interface/IE_ObjectNode.h"

namespace {

using yorv_test::Reported;
using yorv_test::Reports;

class NodesTest : public ui_test::TTreeTest {};

// A key that cannot be read throws EShutdownRequested out of here, so the dropped result of
// GetProperty hides no fault.
std::string Get(TSimpleNode* n, const std::string& key)
{
    std::string v;
    n->GetProperty(key, v);
    return v;
}

// All rows write to the same node in turn. Keys are taken in any letter case. Values are converted
// on the way: "$10" is hexadecimal and reads back as 16, while "yes" is not taken as true and
// reads back as 0.
TEST_F(NodesTest, PropertyTable)
{
    auto* n = Add<TTransformNode>(Desk, "btn");
    Add<THotKeyNode>(n, "kid");
    const struct {
        const char* Key;
        const char* Set;     // nullptr: read only
        const char* Expect;  // as read back
    } cases[] = {
        {"name", "btn", "btn"},      {"Enabled", "0", "0"},      {"VISIBLE", "1", "1"},
        {"Focused", "yes", "0"},     {"ticked", "1", "1"},       {"OnMouseClick", "hit('c')", "hit('c')"},
        {"ONTICK", "x=1", "x=1"},    {"TICKTIME", "$10", "16"},  {"HOTKEY", "lctrl+F5", "lctrl+F5"},
        {"LEFT", "-12", "-12"},      {"Top", "7", "7"},          {"WIDTH", "31", "31"},
        {"Height", "20", "20"},      {"ALPHAPAUSE", "5", "5"},   {"ALPHATIME", "1000", "1000"},
        {"FLASH", "1", "1"},         {"FLASHFREQUENCY", "500", "500"},
        {"ANGLE", "1.5", "1.5"},     {"SCALE", "2", "2"},        {"--", "x", ""},
        {"CHILDCOUNT", nullptr, "1"}, {"PARENT", nullptr, "desktop"},
    };
    for (const auto& c : cases) {
        if (c.Set) {
            EXPECT_TRUE(n->SetProperty(c.Key, c.Set)) << c.Key;
        }
        EXPECT_EQ(Get(n, c.Key), c.Expect) << c.Key;
    }
    // HOTKEY reads back as the text that was set, while the key code the node compares with is
    // worked out from it: F5 gives 63.
    EXPECT_EQ(n->Name, "btn");
    EXPECT_EQ(n->KeyCode, 63);
    // Set-only keys change their fields.
    Set(n, {{"OPACITYTYPE", "SELF"}, {"OPACITY", "50"}, {"FLASHVISIBLE", "1"}, {"FLASHTIME", "300"},
            {"ROTATION", "314"}, {"ONFADEINCOMPLETE", "a=1"}});
    EXPECT_EQ(n->OpacityType, TOpacityNode::OT_SELF);
    // Opacity is given in percent, so 50 becomes 0.5; ROTATION below is given in hundredths, so
    // 314 becomes 3.14.
    EXPECT_FLOAT_EQ(n->Opacity, 0.5f);
    EXPECT_TRUE(n->FlashVisible);
    EXPECT_EQ(n->FlashTime, 300);
    EXPECT_FLOAT_EQ(n->Rotation, 3.14f);
    EXPECT_EQ(n->OnFadeInCompleteText, "a=1");
    EXPECT_TRUE(Reports().empty());
}

// Unlike the keys, the words are case sensitive. "self" is ignored without a fault, and the type
// stays at OT_PARENT.
TEST_F(NodesTest, OpacityTypeTakesOnlyItsTwoWords)
{
    auto* n = Add<TOpacityNode>(Desk, "o");
    n->SetProperty("OPACITYTYPE", "self");
    EXPECT_EQ(n->OpacityType, TOpacityNode::OT_PARENT);
    n->SetProperty("OPACITYTYPE", "SELF");
    EXPECT_EQ(n->OpacityType, TOpacityNode::OT_SELF);
    // OPACITY leaves the type alone: a PARENT node keeps its parent's look.
    n->SetProperty("OPACITYTYPE", "PARENT");
    n->SetProperty("OPACITY", "50");
    EXPECT_FLOAT_EQ(n->GetEffectiveOpacity(), 1.0f);
}

// The class that handles the key makes the report: LEFT fails in TRectNode, TICKTIME in
// TScriptNode. A key that no class knows ends in TSimpleNode, whose text has a different form. The
// key is reported in capitals however it was written.
TEST_F(NodesTest, PropertyFaultsNameTheClassThatFailed)
{
    auto* n = Add<TTransformNode>(Desk, "b");
    const struct {
        const char* Key;
        const char* Value;
        bool Setter;
        const char* Text;
    } cases[] = {
        {"LEFT", "ten", true, "TRectNode.SetProperty fault: control - b, property - LEFT, value - ten"},
        {"TICKTIME", "1.5", true, "TScriptNode.SetProperty fault: control - b, property - TICKTIME, value - 1.5"},
        {"angle", "x", true, "TTransformNode.SetProperty fault: control - b, property - ANGLE, value - x"},
        {"FLASHTIME", "", true, "TFlashNode.SetProperty fault: control - b, property - FLASHTIME, value - "},
        {"Bogus", "1", true, "TSimpleNode.SetProperty fault: b, property: BOGUS, value: 1"},
        {"OPACITY", "", false, "TSimpleNode.GetProperty fault: b, property: OPACITY"},
        {"PATTERN", "", false, "TSimpleNode.GetProperty fault: b, property: PATTERN"},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that the count below proves one report per fault, with no
        // second one from another class on the way.
        Reports().clear();
        std::string v;
        EXPECT_THROW(c.Setter ? n->SetProperty(c.Key, c.Value) : n->GetProperty(c.Key, v), EShutdownRequested)
            << c.Key;
        ASSERT_EQ(Reports().size(), 1u) << c.Key;
        EXPECT_EQ(Reports()[0].Message, c.Text);
        EXPECT_EQ(Reports()[0].Flags, "mh");
    }
    // Every fault writes the tree dump first.
    EXPECT_GE(FilesStartingWith("DesktopTree_ALL_"), 1);
    std::string v;
    // PARENT reads back on a child, as in PropertyTable, but throws on the desktop itself.
    EXPECT_THROW(Desk->GetProperty("PARENT", v), EShutdownRequested);
}

// Copies a pattern that has a child and a grandchild, and checks that properties, handlers, hot
// key and names arrive at each level.
TEST_F(NodesTest, TwoLevelPatternCopy)
{
    auto* pat = Add<TRectNode>(Desk, "pat");
    Set(pat, {{"WIDTH", "40"}, {"ONMOUSECLICK", "hit('p')"}, {"VISIBLE", "0"}, {"HOTKEY", "LSHIFT+A"}});
    auto* inner = Add<TRectNode>(pat, "frame");
    Set(inner, {{"LEFT", "3"}, {"ONTICK", "hit('t')"}});
    auto* leaf = Add<THotKeyNode>(inner, "label");
    leaf->SetTickTime(250);
    // The copy of a child keeps the child's own pattern link.
    auto* other = Add<TRectNode>(Desk, "other");
    leaf->SetPattern(other);
    // Copies are made by class name: the rect class stands in for the
    // drawing classes that register themselves.
    ClassManager().RegisterClass({"TRectNode", []() -> TEngineObject* { return new TRectNode(); }});

    TSimpleNode* made = Desk->CreateChild("THotKeyNode", "", false);
    made->Name = "plain";
    EXPECT_EQ(made->GetPattern(), nullptr);
    // The new node is appended to the desktop's children and gets its properties from "pat". Its
    // own name is still to be set, which the next line does.
    TSimpleNode* copy = Desk->CreateChild("TRectNode", "pat", false);
    copy->Name = "copy";
    auto* c = dynamic_cast<TRectNode*>(copy);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Parent, Desk);
    EXPECT_EQ(Desk->Children.back(), c);
    // The top node of a copy is linked to the pattern it was made from; compare the label below,
    // which is linked to "other".
    EXPECT_EQ(c->GetPattern(), pat);
    EXPECT_EQ(c->Width, 40);
    EXPECT_FALSE(c->Visible);
    EXPECT_EQ(c->Handlers[TScriptNode::ONMOUSECLICK], "hit('p')");
    EXPECT_EQ(c->KeyCode, 30);
    // A left shift in the hot key text sets two bits, the left one and the general one, so both
    // must be copied.
    EXPECT_EQ(c->KeyModifiers, MOD_LSHIFT | MOD_SHIFT);
    ASSERT_EQ(c->ChildCount(), 1);
    auto* f = dynamic_cast<TRectNode*>(c->GetChild(0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name, "frame");
    EXPECT_EQ(f->Parent, c);
    EXPECT_EQ(f->Left, 3);
    EXPECT_EQ(f->Handlers[TScriptNode::ONTICK], "hit('t')");
    ASSERT_EQ(f->ChildCount(), 1);
    auto* l = dynamic_cast<THotKeyNode*>(f->GetChild(0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Name, "label");
    EXPECT_EQ(l->TickTime, 250);
    // The countdown must be filled along with the tick time, so that the copy has a whole period
    // of 250 ahead of it.
    EXPECT_EQ(l->TickCountdown, 250);
    EXPECT_EQ(l->GetPattern(), other);
    // The pattern itself is untouched.
    EXPECT_EQ(pat->ChildCount(), 1);
    EXPECT_TRUE(Reports().empty());
}

// Two reports come from one call: the failed lookup makes its own, then CreateChild adds the
// pattern's name. The throw comes from CreateChild, since ChildByName alone only returns null, as
// LookupsByName shows.
TEST_F(NodesTest, CreateChildReportsAMissingPattern)
{
    EXPECT_THROW(Desk->CreateChild("THotKeyNode", "nothere", true), EShutdownRequested);
    EXPECT_TRUE(Reported("TSimpleNode.ChildByName fault: incorect name: nothere"));
    EXPECT_TRUE(Reported("TSimpleNode.CreateChild fault: pattern nothere not found"));
}

TEST_F(NodesTest, TheFactoryMakesOnlyNodes)
{
    // Registered, but no interface node: refused like an unknown class.
    ClassManager().RegisterClass({"TPlainObjectForTest", []() -> TEngineObject* { return new TEngineObject(); }});
    // Counted after the registration and compared after the loop: the factory may have to make the
    // plain object to find out that it is no node, and a refused object must not stay alive.
    const size_t live = LiveObjectCount();
    for (const char* cls : {"TPlainObjectForTest", "TNoSuchClass", "TRectNode_Unregistered"}) {
        Reports().clear();
        EXPECT_THROW(Desk->CreateChild(cls, "", false), EShutdownRequested) << cls;
        EXPECT_TRUE(Reported(std::string("Класс ") + cls + " не зарегистрирован")) << cls;
    }
    EXPECT_EQ(Desk->ChildCount(), 0);
    EXPECT_EQ(LiveObjectCount(), live);
}

// Release works at once on the whole subtree, renaming and detaching the nodes below, but the
// objects live until EndFrame. The second call must change nothing, or the prefix would be added
// twice.
TEST_F(NodesTest, ReleaseRenamesOnceAndEmptiesTheSubtreeAtOnce)
{
    auto* win = Add<THotKeyNode>(Desk, "win");
    auto* a = Add<THotKeyNode>(win, "a");
    auto* b = Add<THotKeyNode>(a, "b");
    win->Release();
    win->Release();
    EXPECT_EQ(win->Name, "_deleted_win");
    EXPECT_EQ(a->Name, "_deleted_a");
    EXPECT_EQ(b->Name, "_deleted_b");
    EXPECT_EQ(win->ChildCount(), 0);
    EXPECT_EQ(a->Parent, nullptr);
    EXPECT_TRUE(b->InDestroyList());
    // Still listed by its parent until the end of the frame.
    EXPECT_EQ(Desk->ChildCount(), 1);
    // The node is still in the parent's list, but the new name keeps a lookup of "win" from
    // finding it. With false as the last argument the miss is not reported.
    bool notFound = false;
    EXPECT_EQ(Desk->GetChild(notFound, "win", false), nullptr);
    EXPECT_TRUE(Reports().empty());
    // The handle is taken while the node still exists. After EndFrame the pointer is dangling, and
    // only the handle can be used to ask whether the object is gone.
    const uint32_t id = win->Handle();
    EndFrame();
    EXPECT_EQ(Desk->ChildCount(), 0);
    EXPECT_EQ(FindObjectByHandle(id), nullptr);
}

TEST_F(NodesTest, ADestroyedNodeLeavesParentAndCache)
{
    auto* n = Add<THotKeyNode>(Desk, "n");
    bool notFound = false;
    // This lookup is what puts the node into the name cache. The cache holds plain pointers, so an
    // entry that outlived its node would be handed out by a later lookup.
    EXPECT_EQ(Desk->GetChild(notFound, "n", false), n);
    ASSERT_EQ(iTools->NameHash.Entries().size(), 1u);
    n->Release();
    EndFrame();
    EXPECT_TRUE(iTools->NameHash.Entries().empty());
    EXPECT_EQ(Desk->ChildCount(), 0);
}

// Both nodes are called "x", and a search that starts at the second finds that node itself. Taking
// the child out by name and not by the node found would remove the first one.
TEST_F(NodesTest, DeleteChildTakesOutTheNodeFound)
{
    auto* first = Add<THotKeyNode>(Desk, "x");
    auto* second = Add<THotKeyNode>(Desk, "x");
    // The second finds itself: the first "x" must stay listed.
    second->DeleteChild("x");
    // Unlike after a plain Release, the parent's list is already shorter here, before any
    // EndFrame.
    ASSERT_EQ(Desk->ChildCount(), 1);
    EXPECT_EQ(Desk->GetChild(0), first);
    EXPECT_TRUE(second->InDestroyList());
    // A name that is not found is reported and nothing is thrown.
    Desk->DeleteChild("nope");
    EXPECT_TRUE(Reported("TSimpleNode.ChildByName fault: incorect name: nope"));
}

// Covers how far each lookup reaches. ChildByName includes the starting node and everything below
// it, FindNode also gets to a node outside the starting subtree, and IndexOfChild looks at direct
// children only.
TEST_F(NodesTest, LookupsByName)
{
    auto* a = Add<THotKeyNode>(Desk, "a");
    auto* deep = Add<THotKeyNode>(a, "same");
    auto* later = Add<THotKeyNode>(Desk, "same");
    int32_t status = -1;
    EXPECT_EQ(Desk->ChildByName(status, "same", false), deep);  // depth first
    EXPECT_EQ(status, 0);
    EXPECT_EQ(a->ChildByName(status, "a", false), a);
    EXPECT_EQ(later->FindNode("a", false), a);
    // Index 1 is the later "same"; the one below "a" is no direct child and does not count.
    EXPECT_EQ(Desk->IndexOfChild("same"), 1);
    EXPECT_EQ(Desk->IndexOfChild("zz"), -1);
    EXPECT_EQ(Desk->ChildByName(status, "zz", true), nullptr);
    EXPECT_EQ(status, 2);
    // Exactly one report: the quiet lookups above and the -1 from IndexOfChild add none. The flags
    // are "m" here, against "mh" for the property faults that throw.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].Flags, "m");
    std::string v;
    EXPECT_TRUE(a->GetProperty("childcount", v));
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(deep->GetProperty("ChildCount", v));
    EXPECT_EQ(v, "0");
    // An index out of range throws, unlike a name that is not found; the desktop has two children
    // here.
    EXPECT_THROW(Desk->GetChild(5), EShutdownRequested);
    EXPECT_TRUE(Reported("TSimpleNode.GetChild fault: incorect index: 5"));
}

// Uses caches of its own, apart from the one in iTools. New entries go to the front, and a hit
// changes places with the front entry.
TEST_F(NodesTest, CacheSwapsAndDrops)
{
    THashEngine h;
    std::vector<THotKeyNode*> nodes;
    for (int i = 0; i < 21; ++i) nodes.push_back(Add<THotKeyNode>(Desk, "n" + std::to_string(i)));
    h.Add(nodes[0]);  // A
    h.Add(nodes[1]);  // B
    h.Add(nodes[2]);  // C: [C, B, A]
    // Moving the hit to the front would give [A, C, B] instead; the order checked below tells the
    // two apart.
    EXPECT_EQ(h.Find("n0"), nodes[0]);
    // A swap, not a move: [A, B, C].
    EXPECT_EQ(h.Entries(), (std::vector<TSimpleNode*>{nodes[0], nodes[1], nodes[2]}));
    EXPECT_EQ(h.Find("zz"), nullptr);
    THashEngine full;
    for (int i = 0; i < 20; ++i) full.Add(nodes[static_cast<size_t>(i)]);
    // The cache holds 20 entries. "n0" went in first, so it stands last, and the 21st node pushes
    // it out.
    full.Add(nodes[20]);
    ASSERT_EQ(full.Entries().size(), 20u);
    EXPECT_EQ(full.Entries().front(), nodes[20]);
    EXPECT_EQ(full.Find("n0"), nullptr);  // the entry at position 19 dropped
    full.Remove(nodes[5]);
    EXPECT_EQ(full.Entries().size(), 19u);
}

TEST_F(NodesTest, GetChildSearchesOnceAndMissesEveryTime)
{
    auto* n = Add<THotKeyNode>(Desk, "ctl");
    // Starts as true, so that the successful lookup has to clear the flag itself.
    bool notFound = true;
    EXPECT_EQ(Desk->GetChild(notFound, "ctl", true), n);
    EXPECT_FALSE(notFound);
    // The second lookup is a cache hit.
    EXPECT_EQ(Desk->GetChild(notFound, "ctl", true), n);
    // Still one entry after two lookups, so a hit does not add the node again.
    EXPECT_EQ(iTools->NameHash.Entries().size(), 1u);
    EXPECT_EQ(Desk->GetChild(notFound, "gone", true), nullptr);
    EXPECT_TRUE(notFound);
    EXPECT_TRUE(Reported("TDesktop.GetChild fault: control not found. See file \"[DesktopTree]_All_For_Debug\"... "));
    // A miss leaves nothing in the cache, so a node of that name added later can still be found.
    EXPECT_EQ(iTools->NameHash.Entries().size(), 1u);
}

// The dump leaves out values that are zero, and for a node with a pattern also those equal to the
// pattern's. "win" and "same" match "pat" in everything, so their braces are empty, while "btn"
// has no pattern and lists all its nonzero values.
TEST_F(NodesTest, GoldenDump)
{
    auto* pat = Add<TRectNode>(Desk, "pat");
    Set(pat, {{"LEFT", "10"}, {"WIDTH", "100"}, {"VISIBLE", "0"}});
    auto* win = Add<TRectNode>(Desk, "win");
    win->SetPattern(pat);
    Set(win, {{"LEFT", "10"}, {"WIDTH", "100"}, {"VISIBLE", "0"}});
    auto* btn = Add<TRectNode>(win, "btn");
    Set(btn, {{"TOP", "5"}, {"ENABLED", "0"}});
    auto* same = Add<TRectNode>(btn, "same");
    same->SetPattern(pat);
    Set(same, {{"LEFT", "10"}, {"WIDTH", "100"}, {"VISIBLE", "0"}});
    Add<THotKeyNode>(Desk, "keys");

    std::string out;
    int32_t count = 0;
    // The qualified name picks the TSimpleNode version that appends to a string; the desktop's own
    // call further down writes a file. The count covers the five nodes below the desktop and not
    // the desktop itself.
    Desk->TSimpleNode::WriteTree(out, 0, count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(out,
              "addControl(\"desktop->pat\",\"TRectNode\",{ \tEnabled=1;\n"
              "\tFocused=1;\n"
              "\tTicked=1;\n"
              "\tLeft=10;\n"
              "\tWidth=100;\n"
              "}) \n"
              "addControl(\"desktop->win(pat)\",\"TRectNode\",{ }) \n"
              "\taddControl(\"win->btn\",\"TRectNode\",{ \t\tVisible=1;\n"
              "\t\tFocused=1;\n"
              "\t\tTicked=1;\n"
              "\t\tTop=5;\n"
              "\t}) \n"
              "\t\taddControl(\"btn->same(pat)\",\"TRectNode\",{ \t\t}) \n"
              "addControl(\"desktop->keys\",\"THotKeyNode\",{ \tEnabled=1;\n"
              "\tVisible=1;\n"
              "\tFocused=1;\n"
              "\tTicked=1;\n"
              "}) \n");

    // The file: the two comment lines around the same text.
    Desk->WriteTree("ALL");
    // One file exactly: a fault earlier in the test would have written a dump of its own, and the
    // loop below expects the same text in every file of the directory.
    ASSERT_EQ(FilesStartingWith("DesktopTree_ALL_"), 1);
    for (const auto& e : std::filesystem::directory_iterator(Dir)) {
        const std::string text = yorv_test::ReadText(e.path().string());
        EXPECT_EQ(text, "-- Desktop controls list. WriteFlag = ALL\n" + out + "-- Controls counter = 5\n");
    }
}

// Filters 1 and 3 leave out hidden and disabled nodes with their subtrees, 2 only the disabled
// ones and 5 only the hidden ones. Filter 4 drops hidden subtrees too, but of a disabled node only
// the node itself, so "under_off" stays. Filter 6 leaves out nodes that are not ticked.
TEST_F(NodesTest, DumpFilters)
{
    auto* shown = Add<THotKeyNode>(Desk, "shown");
    auto* hidden = Add<THotKeyNode>(Desk, "hidden");
    hidden->Visible = false;
    Add<THotKeyNode>(hidden, "under_hidden");
    auto* off = Add<THotKeyNode>(Desk, "off");
    off->Enabled = false;
    Add<THotKeyNode>(off, "under_off");
    auto* still = Add<THotKeyNode>(Desk, "still");
    still->Ticked = false;
    (void)shown;
    const struct {
        uint8_t Filter;
        const char* Written;
    } cases[] = {
        {0, "shown hidden under_hidden off under_off still"},
        {1, "shown still"},
        {2, "shown hidden under_hidden still"},
        {3, "shown still"},
        {4, "shown under_off still"},
        {5, "shown off under_off still"},
        {6, "shown hidden under_hidden off under_off"},
    };
    for (const auto& c : cases) {
        iTools->TreeDumpFilter = c.Filter;
        std::string out;
        int32_t count = 0;
        Desk->TSimpleNode::WriteTree(out, 0, count);
        std::string names;
        // Collects the names in the order written: each runs from after the arrow to the closing
        // quote. No node here has a pattern, so no name carries one in brackets.
        for (size_t p = 0; (p = out.find("->", p)) != std::string::npos; p += 2) {
            const size_t end = out.find('"', p);
            names += (names.empty() ? "" : " ") + out.substr(p + 2, end - p - 2);
        }
        EXPECT_EQ(names, c.Written) << int(c.Filter);
    }
}

// Free destroys at once, without a release or an EndFrame, and takes the children with it. The
// nodes are linked by hand and never hang on the desktop. The kid's handle is saved first, since
// its pointer is dangling afterwards.
TEST_F(NodesTest, FreeingANodeDirectlyFreesItsSubtree)
{
    auto* win = new THotKeyNode();
    auto* kid = new THotKeyNode();
    kid->Parent = win;
    win->AddChild(kid, false);
    const uint32_t kidId = kid->Handle();
    win->Free();
    EXPECT_EQ(FindObjectByHandle(kidId), nullptr);
}

}  // namespace
