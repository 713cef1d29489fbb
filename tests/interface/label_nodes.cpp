// Label, edit and mega-button nodes with the test glyphs: line cutting and
// wrapping, scrolling, vertical alignment, the edit keys, ENTER, and the
// text script functions.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "TextTestKit.h"
#include "interface/IE_LabelNode.h"
#include "render/BRUTestKit.h"
#include "render/RootTestKit.h"
#include "scene/RE_Ship.h"

namespace {

using V = std::vector<std::string>;
using yorv_test::Reported;

// Lets a fixture written as a test be used as a plain member: the empty TestBody makes it
// instantiable, and Up and Down open its protected SetUp and TearDown to LabelTest.
struct TDevice : devkit::TRecordTest {
    void TestBody() override {}
    void Up() { SetUp(); }
    void Down() { TearDown(); }
};

// Joins the text fixture, the node tree and the recording device, so that a test can check a
// label's lines, its keys and what it queues for drawing.
class LabelTest : public text_test::TTextFixture<ui_test::TTreeTest> {
protected:
    void SetUp() override
    {
        TTextFixture::SetUp();
        // The device is up before the text layer is created and goes down after everything else in
        // TearDown.
        Dev.Up();
        TextLayer = new TTextLayer();
        TextLayer->Create(1);
    }
    void TearDown() override
    {
        // The desktop is freed while the text layer and the device are still there for its nodes,
        // and nulled so that the base TearDown does not meet a freed pointer.
        if (Desk) Desk->Free();
        Desk = nullptr;
        TTextFixture::TearDown();
        Dev.Down();
    }
    // The properties are set in the order given, which matters where one depends on another: the
    // width comes before the text it wraps. The node's name is fixed, so a test that loops deletes
    // "lbl" before it asks for the next one.
    template <class T = TLabelNode>
    T* Label(std::initializer_list<std::pair<const char*, const char*>> props)
    {
        auto* n = Add<T>(Desk, "lbl");
        Set(n, props);
        return n;
    }
    // Expected widths come from the layer itself, cut to whole pixels, so the tests do not depend
    // on the size of the test glyphs.
    static int Width(const std::string& s, int size = 12)
    {
        return static_cast<int>(TextLayer->GetLineWidth(s, static_cast<float>(size)));
    }
    // The y of each line the layer queued.
    static std::vector<int32_t> QueuedTops()
    {
        std::vector<int32_t> out;
        for (const auto& l : TextLayer->Lines()) out.push_back(l->Y);
        return out;
    }

    TDevice Dev;
};

// Both spellings of the mark cut a line, and GetText gives the marks back as they were set. Hex
// groups are different: they are decoded on the way in, so "@0041@b" reads back as "Ab".
TEST_F(LabelTest, LinesCutAtHashR)
{
    auto* n = Label({{"TEXT", "one#Rtwo#rthree"}});
    EXPECT_EQ(n->Lines, (V{"one", "two", "three"}));
    EXPECT_EQ(n->GetText(), "one#Rtwo#rthree");
    n->SetText("@0041@b");
    EXPECT_EQ(n->GetText(), "Ab");
}

TEST_F(LabelTest, WrapKeepsTwoWordsALine)
{
    // Measured with the trailing space, because a wrapped line keeps the space after its last word
    // and that space counts towards the width.
    const int two = Width("aa bb ");
    struct Case {
        int width;
        V lines;
    } cases[] = {
        {two, {"aa bb ", "cc dd ", "ee"}},           // the exact width still fits
        // One pixel less: one word a line, but the last carries no space.
        {two - 1, {"aa ", "bb ", "cc ", "dd ee"}},
    };
    for (const auto& c : cases) {
        auto* n = Label({{"TEXTWRAP", "1"}, {"TEXTHEIGHT", "100"}});
        // The width is set before the text, so the text is cut to this case's width.
        n->SetTextWidth(c.width);
        n->SetText("aa bb cc dd ee");
        EXPECT_EQ(n->Lines, c.lines) << c.width;
        Desk->DeleteChild("lbl");
    }
}

// The break comes before a word that does not fit, even when the line is still empty, so a wide
// first word leaves "" as line one. The word itself is not split.
TEST_F(LabelTest, FirstWordWiderThanTheRectangleAddsAnEmptyLine)
{
    auto* n = Label({{"TEXTWRAP", "1"}, {"TEXTWIDTH", "5"}});
    n->SetText("abcdef gh");
    EXPECT_EQ(n->Lines, (V{"", "abcdef ", "gh"}));
}

// Lines are 14 apart at font size 12, so a height of 56 shows 56 / 14 = 4 of them.
TEST_F(LabelTest, VisibleLinesAndScrolling)
{
    auto* n = Label({{"TEXTWIDTH", "200"}, {"TEXTHEIGHT", "56"}, {"FONTSIZE", "12"}});
    n->SetText("1#R2#R3#R4#R5#R6#R7#R8#R9#R10");
    EXPECT_EQ(n->LineCount(), 10);
    EXPECT_EQ(n->VisibleLineCount(), 4);
    for (int i = 0; i < 6; ++i) n->ExeMethod("SCROLLDOWN");
    // FirstLine counts from 0, so 6 puts the seventh line at the top.
    EXPECT_EQ(n->FirstLine, 6);  // lines 7 to 10
    for (int i = 0; i < 10; ++i) n->ExeMethod("SCROLLDOWN");
    // Six and ten steps would make 16, but scrolling stops at LineCount - 1 and not at the last
    // full page.
    EXPECT_EQ(n->FirstLine, 9);  // only the last line
    n->ExeMethod("SCROLLUP");
    EXPECT_EQ(n->FirstLine, 8);
    TextLayer->Clear();
    n->Render();
    // From index 8 only the ninth and tenth lines are left to queue, though four would fit.
    EXPECT_EQ(TextLayer->Lines().size(), 2u);
}

TEST_F(LabelTest, VerticalAlignment)
{
    struct Case {
        const char* align;
        int32_t shift;  // of the first line from the rectangle's top
    } cases[] = {{"TOP", 0}, {"CENTER", 14}, {"BOTTOM", 28}};
    // The tops are compared with one another, so the test does not depend on where the rectangle
    // lies.
    std::vector<int32_t> tops;
    for (const auto& c : cases) {
        auto* n = Label({{"TEXTWIDTH", "200"}, {"TEXTHEIGHT", "56"}, {"TEXTVERTALIGN", c.align}, {"TEXT", "a#Rb"},
                         {"TEXTCOLOR", "FFFFFF"}});
        TextLayer->Clear();
        n->Render();
        const auto q = QueuedTops();
        // Fatal, because q[0] and q[1] are read next.
        ASSERT_EQ(q.size(), 2u) << c.align;
        tops.push_back(q[0]);
        EXPECT_EQ(q[1] - q[0], 14) << c.align;
        Desk->DeleteChild("lbl");
    }
    // Two lines of 14 fill 28 of the 56, which leaves 28 free: CENTER moves the first line down by
    // half of that, BOTTOM by all of it.
    EXPECT_EQ(tops[1] - tops[0], 14);
    EXPECT_EQ(tops[2] - tops[0], 28);
}

// Each word is refused by the property it is given to: LEFT is no vertical alignment. The fault
// names the control, the property and the value.
TEST_F(LabelTest, BadWordsAreFaults)
{
    auto* n = Label({});
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"TEXTALIGN", "MIDDLE"}, {"TEXTVERTALIGN", "LEFT"}, {"TEXTSTYLE", "GLOW"}};
    for (const auto& c : cases) {
        EXPECT_THROW(n->SetProperty(c.key, c.value), EShutdownRequested) << c.key;
        EXPECT_TRUE(Reported(std::string("TLabelNode.SetProperty fault: control - lbl, property - ") + c.key +
                             ", value - " + c.value));
    }
    // Property names and their words are accepted in lower case as well.
    n->SetProperty("textalign", "center");
    EXPECT_EQ(n->TextAlign, TA_CENTER);
}

TEST_F(LabelTest, CopiedLabelStaysUnwrapped)
{
    auto* a = Label({{"TEXTWRAP", "1"}, {"TEXTWIDTH", "5"}, {"TEXT", "aa bb"}});
    EXPECT_EQ(a->LineCount(), 3);
    auto* b = Add<TLabelNode>(Desk, "copy");
    // The copy goes from a into b, the argument. Wrap comes across but the cut lines do not, so b
    // holds one uncut line until its text is set again; then the narrow width gives "", "aa " and
    // "bb".
    a->Assign(b);
    EXPECT_EQ(b->Lines, (V{"aa bb"}));
    EXPECT_TRUE(b->Wrap);
    b->SetText("aa bb");
    EXPECT_EQ(b->LineCount(), 3);
}

// Scan codes: A 30, B 48, X 45, 2 3, 3 4, LEFT 203, BACKSPACE 14.
TEST_F(LabelTest, EditKeys)
{
    // While editing, GetText shows the caret as a '|' in the text, which is how these tests read
    // its position.
    auto* e = Label<TEditNode>({{"TEXT", "ab"}, {"EDIT", "1"}});
    EXPECT_EQ(e->GetText(), "ab|");
    EXPECT_TRUE(e->OnKeyDown(203));
    EXPECT_EQ(e->GetText(), "a|b");
    e->OnKeyDown(14);
    EXPECT_EQ(e->GetText(), "|b");
    e->OnKeyDown(45);
    EXPECT_EQ(e->GetText(), "x|b");
    // 199 is HOME, 207 END, 205 RIGHT and 211 DELETE.
    e->OnKeyDown(199);
    EXPECT_EQ(e->GetText(), "|xb");
    e->OnKeyDown(207);
    EXPECT_EQ(e->GetText(), "xb|");
    // RIGHT at the end of the text leaves the caret where it is.
    e->OnKeyDown(205);
    EXPECT_EQ(e->GetText(), "xb|");
    e->OnKeyDown(199);
    // DELETE takes the character after the bar, BACKSPACE the one before it.
    e->OnKeyDown(211);
    EXPECT_EQ(e->GetText(), "|b");
    // Ending the edit takes the bar out of the text, and a key pressed after that is refused with
    // false.
    e->SetEdit(false);
    EXPECT_EQ(e->GetText(), "b");
    EXPECT_FALSE(e->OnKeyDown(30));
}

// A text set while editing, by the property, setfast_text or SetText: the
// caret goes to its end and no key reaches past it.
TEST_F(LabelTest, TextSetWhileEditingKeepsTheCaretAtItsEnd)
{
    const std::function<void(TEditNode*, const std::string&)> setters[] = {
        [](TEditNode* e, const std::string& t) { e->SetProperty("TEXT", t); },
        [](TEditNode* e, const std::string& t) { e->SetText(t); },
        [this](TEditNode* e, const std::string& t) {
            // LuaQuote makes the text a Lua literal, so the empty string and the spaces reach the
            // function unchanged.
            M.RunCommand("setfast_text(get_hex('lbl'), " + LuaQuote(t) + ")");
            (void)e;
        },
    };
    int round = 0;
    for (const auto& set : setters) {
        // The number in a failure's trace tells which setter was at work: 0 the property, 1
        // SetText, 2 setfast_text.
        SCOPED_TRACE(round++);
        auto* e = Label<TEditNode>({{"TEXT", "abcdef"}, {"EDIT", "1"}});
        set(e, "");
        EXPECT_EQ(e->GetText(), "|");
        EXPECT_EQ(e->Caret, 0);
        e->OnKeyDown(30);  // A
        EXPECT_EQ(e->GetText(), "a|");
        e->OnKeyDown(14);  // BACKSPACE
        EXPECT_EQ(e->GetText(), "|");
        // With nothing on either side of the bar, LEFT, DELETE and BACKSPACE have to leave the
        // text alone.
        e->OnKeyDown(203);  // LEFT
        e->OnKeyDown(211);  // DELETE
        e->OnKeyDown(14);
        EXPECT_EQ(e->GetText(), "|");
        set(e, "hello world");
        EXPECT_EQ(e->GetText(), "hello world|");
        e->OnKeyDown(203);
        EXPECT_EQ(e->GetText(), "hello worl|d");
        e->OnKeyDown(205);  // RIGHT
        e->OnKeyDown(205);
        EXPECT_EQ(e->GetText(), "hello world|");
        // HOME moves the caret off the end, so the next set shows that it is sent there and does
        // not merely stay.
        e->OnKeyDown(199);  // HOME
        set(e, "xy");
        EXPECT_EQ(e->GetText(), "xy|");
        e->OnKeyDown(203);
        e->OnKeyDown(211);
        EXPECT_EQ(e->GetText(), "x|");
        e->SetEdit(false);
        EXPECT_EQ(e->GetText(), "x");
        Desk->DeleteChild("lbl");
        EndFrame();
    }
}

// An ENTER handler that empties the entry: the caret comes back at the end
// of the new text, not at its old index.
TEST_F(LabelTest, EnterHandlerThatClearsTheTextKeepsTheCaretInside)
{
    // The caret stands at 4 when ENTER empties the text. Left there it would lie past the end, and
    // the BACKSPACE and letter that follow would work outside the string.
    auto* e = Label<TEditNode>({{"TEXT", "abcd"}, {"EDIT", "1"}});
    e->OnEnterText = "engine_Desktop('lbl::TEXT', '')";
    e->OnKeyDown(28);
    e->OnKeyDown(14);
    e->OnKeyDown(30);
    EXPECT_EQ(e->GetText(), "a|");
}

// Typed '@' and hex digits close into a group the layout decodes: the caret
// follows its "|" and the keys after it stay inside the text.
TEST_F(LabelTest, TypedHexGroupKeepsTheCaretOnItsBar)
{
    auto* e = Label<TEditNode>({{"EDIT", "1"}});
    const int keys[] = {3, 11, 11, 5, 2, 3};  // @ 0 0 4 1 @ (shift for '@')
    for (int k : keys) {
        // SHIFT is held for code 3 alone, which types '@' with it; the digits need it off.
        Desk->ModifierFlags = k == 3 ? MOD_SHIFT : 0;
        e->OnKeyDown(k);
    }
    Desk->ModifierFlags = 0;
    ASSERT_GE(e->Caret, 0);
    // Both bounds are fatal checks because the caret is used as an index on the next line.
    ASSERT_LT(e->Caret, static_cast<int32_t>(e->GetText().size()));
    EXPECT_EQ(e->GetText()[static_cast<size_t>(e->Caret)], '|');
    // The group has become a single "A", so the first BACKSPACE empties the text and the next four
    // keys find nothing to act on before the letter is typed.
    for (int k : {14, 14, 203, 211, 14, 30}) e->OnKeyDown(k);
    EXPECT_EQ(e->GetText(), "a|");
}

// Of 25 key presses 19 are kept, and the bar comes on top of that number.
TEST_F(LabelTest, EditTypesAtMostNineteenCharacters)
{
    auto* e = Label<TEditNode>({{"EDIT", "1"}});
    for (int i = 0; i < 25; ++i) e->OnKeyDown(30);
    EXPECT_EQ(e->GetText(), std::string(19, 'a') + "|");
}

// ENTER runs both the native handler and the ONENTER script. The script reads the entry from
// EditText, which is filled beforehand and holds the text without the bar; editing goes on
// afterwards.
TEST_F(LabelTest, EnterSetsEditTextBeforeTheHandler)
{
    auto* e = Label<TEditNode>({{"TEXT", "ab"}, {"EDIT", "1"}, {"ONENTER", "hit(EditText)"}});
    std::vector<std::string> native;
    e->OnEnter = [&](TSimpleNode* n) { native.push_back(n->Name); };
    e->OnKeyDown(28);
    EXPECT_EQ(native, V{"lbl"});
    EXPECT_EQ(Calls(), V{"lbl:ab"});
    EXPECT_EQ(e->GetText(), "ab|");
    // Quote, backslash and a Lua-looking tail arrive as they are.
    const std::string tricky = "q\"b\\n]]..x";
    e->SetEdit(false);
    e->SetText(tricky);
    e->SetEdit(true);
    ClearCalls();
    // The ENTER method takes the same path to the script as the key.
    e->ExeMethod("ENTER");
    EXPECT_EQ(Calls(), V{"lbl:" + tricky});
}

TEST_F(LabelTest, TypedAtAndHashShowAndEndNothing)
{
    Desk->ModifierFlags = MOD_SHIFT;
    auto* e = Label<TEditNode>({{"EDIT", "1"}, {"ONENTER", "hit(EditText)"}});
    e->OnKeyDown(3);  // '@'
    e->OnKeyDown(4);  // '#'
    Desk->ModifierFlags = 0;
    EXPECT_EQ(e->GetText(), "@#|");
    // A rectangle and a colour are set so that the half-finished marks also go through Render and
    // Flush, not just through the edit keys.
    e->SetProperty("TEXTWIDTH", "200");
    e->SetProperty("TEXTHEIGHT", "20");
    e->SetProperty("TEXTCOLOR", "FFFFFF");
    TextLayer->Clear();
    e->Render();
    TextLayer->Flush();
    e->Enter();
    EXPECT_EQ(Calls(), V{"lbl:@#"});
}

TEST_F(LabelTest, TextFunctionsOverHandles)
{
    Label({});
    M.RunCommand("h = get_hex('lbl'); setfast_text(h, 'one#Rtwo'); got = getfast_text(h)");
    EXPECT_EQ(Global("got"), "one#Rtwo");
    auto* n = dynamic_cast<TLabelNode*>(Desk->FindNode("lbl", false));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->LineCount(), 2);
    Desk->DeleteChild("lbl");
    // The handle stops resolving once the node is deleted and the frame has ended; using it then
    // is a fatal report that quotes the handle.
    EndFrame();
    EXPECT_THROW(M.RunCommand("setfast_text(h, 'x')"), EShutdownRequested);
    EXPECT_TRUE(Reported("setfast_text: no live label node has the handle " + Global("h")));
}

// Only a text wrapped in '@' is hex to engine_GetLineWidth: a plain text with
// an '@' inside measures as the layer draws it.
TEST_F(LabelTest, LineWidthDecodesOnlyATextWrappedInAt)
{
    const struct {
        const char* Text;
        std::string Drawn;
    } cases[] = {
        {"write to a@host.org", "write to a@host.org"},
        {"a@b@c", "a@b@c"},
        {"@0041@", "A"},
        {"@00410042@", "AB"},
        {"x@", "x@"},
    };
    for (const auto& c : cases) {
        yorv_test::Reports().clear();
        M.RunCommand("w = engine_GetLineWidth(" + LuaQuote(c.Text) + ", 12)");
        // The expected width is measured from the text in its drawn form: "@0041@" has to be as
        // wide as "A", while "a@b@c" counts its signs too.
        EXPECT_EQ(Global("w"), std::to_string(Width(c.Drawn))) << c.Text;
        EXPECT_TRUE(yorv_test::Reports().empty()) << c.Text;
    }
    EXPECT_THROW(M.RunCommand("engine_GetLineWidth('@12G4@', 12)"), EShutdownRequested);
}

TEST_F(LabelTest, ScreensNameTheDrawingClasses)
{
    for (const char* cls : {"TImageNode", "TLabelNode", "TEditNode", "TMegaButton", "TTestPoint"}) {
        TSimpleNode* n = MakeNodeOfClass(cls);
        ASSERT_NE(n, nullptr) << cls;
        EXPECT_STREQ(n->ClassName(), cls);
        // These nodes are never put into the tree, so the test frees them itself.
        n->Free();
    }
    auto* p = Add<TTestPoint>(Desk, "tp");
    p->NodeTick(10);
    // With no target the marker is a square of 10 around (-500, -300), outside the screen.
    EXPECT_EQ(p->GetRect(), (TNodeRect{-505, -305, -495, -295}));
}

// The marker follows the first "bullet_" unit the root's ship operations
// find: at 45 degrees to the right on the horizon it sits 300 x sin(45) left
// of the screen centre, and its own text shows the two angles.
TEST_F(LabelTest, TestPointFollowsTheFirstBulletUnit)
{
    RE_InstallSceneUnits();
    roottest::TRootScope scope;
    auto* p = Add<TTestPoint>(Desk, "tp");
    p->NodeTick(10);
    EXPECT_EQ(p->GetRect(), (TNodeRect{-505, -305, -495, -295})) << "no bullet yet";

    auto* bullet = brutest::Make<TBaseRenderUnit>(scope.Root);
    bullet->_Set(BRU_SHIP);
    bullet->SetStrID("bullet_1");
    // Equal x and z give the 45 degrees to the side, and y = 0 gives the 0 of the second angle.
    bullet->SetPosition({100, 0, 100});
    bullet->SmartTransform(&scope.Root->GetWorldMatrix());
    // The unit was added after the first tick had already searched, so the ship cache is cleared
    // for the next tick to find it.
    scope.Root->GetShipsOps()->ClearShipsCache();
    p->NodeTick(10);
    // The square is centred on (299, 384), because 300 x sin(45) is about 212.1 and the place is
    // cut to whole pixels.
    EXPECT_EQ(p->GetRect(), (TNodeRect{294, 379, 304, 389}));
    EXPECT_EQ(p->GetText(), "45   0");
    TEngine = nullptr;
}

}  // namespace
