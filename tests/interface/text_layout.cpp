// The text layer: wrapping, alignment, markup, widths, the console's
// character wrapping, and the decoding of interface text.
#include "TextTestKit.h"
#include "interface/IE_Console.h"
#include "interface/IE_desktop.h"

namespace {

using text_test::Widths;

// Every glyph 10 columns (advance 12); at size 11 a space is 6 wide.
class LayerTest : public text_test::TTextTest {
protected:
    // Gives each test a new global TextLayer with a white font of size 11, the size behind most
    // widths and heights worked out below. Layer is the same object under a shorter name.
    void SetUp() override
    {
        text_test::TTextTest::SetUp();
        TextLayer = new TTextLayer();
        TextLayer->Create(1);
        TextLayer->SetFont(0xFFFFFFFF, 11);
        Layer = TextLayer;
    }
    std::vector<std::u16string> Texts() const
    {
        std::vector<std::u16string> out;
        for (const auto& l : Layer->Lines()) out.push_back(l->Text);
        return out;
    }
    // Codes and colours of the queued characters after a flush.
    std::vector<std::pair<char16_t, uint32_t>> Queued() const
    {
        std::vector<std::pair<char16_t, uint32_t>> out;
        auto* out_ = static_cast<TextOutGDIClass*>(Layer->TextOut());
        for (ManagedObjectClass* slot : out_->Queue()) {
            auto* item = static_cast<MetaDataStruct*>(slot->GetData());
            // The queue also carries requests that are not characters, such as the grid's lines;
            // only kind 1 has a character to read.
            if (item->Kind == 1) out.emplace_back(item->Character->GetCode(), item->Colour);
        }
        return out;
    }
    TTextLayer* Layer = nullptr;
};

TEST_F(LayerTest, WordsFillLinesUpToTheRectangleWidth)
{
    // "aa " is 12 + 12 + 6 = 30, "bb" 24.
    struct Case {
        const char* Name;
        std::string Text;
        int32_t Width;
        std::vector<std::u16string> Lines;
    };
    // "aa bb" is 24 + 6 + 24 = 54, so it fits 54 and breaks at 53. The space at a break is
    // dropped: the first line is "aa". A word wider than the rectangle is not cut but gets a line
    // to itself.
    const Case cases[] = {
        {"exact fit", "aa bb", 54, {u"aa bb"}},
        {"one idiom too many", "aa bb", 53, {u"aa", u"bb"}},
        {"forced break", "aa#Rbb", 500, {u"aa", u"bb"}},
        {"other break", "aa#<bb", 500, {u"aa", u"bb"}},
        {"over-long word alone", "aa bbbbbbbbbbbb cc", 40, {u"aa", u"bbbbbbbbbbbb", u"cc"}},
    };
    for (const Case& c : cases) {
        Layer->Clear();
        const int32_t h = Layer->AddText({0, 0, c.Width, 100}, c.Text, false, TA_LEFT);
        EXPECT_EQ(Texts(), c.Lines) << c.Name;
        // Each line takes round(11 x 1.1) = 12.
        EXPECT_EQ(h, int32_t(12 * c.Lines.size())) << c.Name;
    }
    Layer->Clear();
    // With the flag set the text is only measured: two lines of 12 give 24, and no line is added.
    EXPECT_EQ(Layer->AddText({0, 0, 53, 100}, "aa bb", true, TA_LEFT), 24);
    EXPECT_TRUE(Layer->Lines().empty());
}

TEST_F(LayerTest, AlignmentsPlaceTheLine)
{
    // "ab cd" is 12 x 4 + 6 = 54 wide in a rectangle 100 wide.
    struct Case {
        int32_t Alignment;
        int32_t X;
        float Extra;
    };
    // The rectangle runs from 10 to 110. Right-aligned text starts at 110 - 54 = 56, centred text
    // at 10 + 46 / 2 = 33. Justified text starts at 10 and puts the 46 left over into its only
    // space.
    for (const Case c : {Case{TA_LEFT, 10, 0}, Case{TA_RIGHT, 56, 0}, Case{TA_CENTER, 33, 0}, Case{TA_JUSTIFY, 10, 46}}) {
        Layer->Clear();
        Layer->AddAlignedLine(TTextRect{10, 5, 110, 25}, std::string("ab cd"), false, c.Alignment);
        ASSERT_EQ(Layer->Lines().size(), 1u);
        EXPECT_EQ(Layer->Lines()[0]->X, c.X) << c.Alignment;
        EXPECT_EQ(Layer->Lines()[0]->Y, 5);
        EXPECT_EQ(Layer->Lines()[0]->ExtraSpacing, c.Extra) << c.Alignment;
    }
    // Justified text without spaces stays left-aligned.
    Layer->Clear();
    // With no space to widen, the spare width stays unused.
    Layer->AddAlignedLine(TTextRect{10, 5, 110, 25}, std::string("abcd"), false, TA_JUSTIFY);
    EXPECT_EQ(Layer->Lines()[0]->X, 10);
    EXPECT_EQ(Layer->Lines()[0]->ExtraSpacing, 0.0f);
}

TEST_F(LayerTest, MarkupPairsTakeNoWidth)
{
    // The pairs #3 and #0 leave four glyphs of 12, which is 48.
    EXPECT_EQ(Layer->TextWidth(u"#3ab#0cd"), Layer->TextWidth(u"abcd"));
    EXPECT_EQ(Layer->TextWidth(u"abcd"), 48.0f);
    ScreenScaleX = 2;
    // Screen pixels back to interface pixels.
    EXPECT_EQ(Layer->TextWidth(u"abcd"), 24.0f);
}

TEST_F(LayerTest, ColoursFollowTheMarkupAndContinueOverLines)
{
    SysColorTable->SetColor(2, 0xFF00FF00);
    SysColorTable->SetColor(3, 0xFF0000FF);
    // Alpha 80 here and FF in the table, so the result shows which of the two each part of a
    // colour comes from.
    Layer->SetFont(0x80FFFFFF, 11);
    // At a width of 30 the text breaks into "ab", "cd" and "e". The spaces fall at the breaks, so
    // five characters are queued. #0 goes back to the font's own colour.
    Layer->AddText({0, 0, 30, 100}, "#3a#0b c#2d e", false, TA_LEFT);
    Layer->Flush();
    const auto q = Queued();
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[0], std::make_pair(u'a', 0x800000FFu));  // the table's colour with the line's alpha
    EXPECT_EQ(q[1], std::make_pair(u'b', 0x80FFFFFFu));
    EXPECT_EQ(q[2], std::make_pair(u'c', 0x80FFFFFFu));
    EXPECT_EQ(q[3], std::make_pair(u'd', 0x8000FF00u));
    // The next line of the same text keeps colour 2.
    EXPECT_EQ(q[4], std::make_pair(u'e', 0x8000FF00u));
}

TEST_F(LayerTest, GridAndRectangleRequestsEndTheLine)
{
    // What follows #F or #G on its line is not drawn: of the eight letters in the two texts, only
    // a, b, e and f reach the queue.
    Layer->AddLine(0, 0, 0, false, std::string("ab#Fcd"));
    Layer->AddLine(0, 20, 0, false, std::string("ef#Ggh"));
    Layer->Flush();
    const auto q = Queued();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[1].first, u'b');
    EXPECT_EQ(q[2].first, u'e');
    EXPECT_EQ(q[3].first, u'f');
    // The grid: 103 vertical and 77 horizontal line requests.
    auto* out = static_cast<TextOutGDIClass*>(Layer->TextOut());
    EXPECT_EQ(out->Queue().size(), 4u + 103u + 77u);
}

TEST_F(LayerTest, TwoSpaceWidthsForT)
{
    // One #t becomes two space characters, so four are queued.
    Layer->AddLine(0, 0, 0, false, std::string("a#tb"));
    Layer->Flush();
    const auto q = Queued();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[1].first, u' ');
    EXPECT_EQ(q[2].first, u' ');
}

TEST_F(LayerTest, GetLineWidthKeepsItsSizeAndFont)
{
    // Without a glyph width of its own, a space takes its width from the font size.
    Widths()[u' '] = 0;
    const float w = Layer->GetLineWidth(std::string("a b"), 20);
    EXPECT_EQ(w, 12.0f + 10.0f + 12.0f);  // a space at 20 pixels is 10
    // Measuring changes the layer: the size was 11 before the call and stays 20 after it. Code
    // that measures and then draws has to set its font again.
    EXPECT_EQ(Layer->Size, 20);
    EXPECT_EQ(Layer->CurrentFont->GetSize(), 20);
    // Sizes below 5 measure as 5.
    EXPECT_EQ(Layer->GetLineWidth(std::string(" "), 2), Layer->GetLineWidth(std::string(" "), 5));
}

TEST_F(LayerTest, SetFontMinusOneLeavesSize13)
{
    // The two sizes differ after this call: the layer keeps 13 while the font it selects has size
    // 5.
    Layer->SetFont(0xFFFFFFFF, -1);
    EXPECT_EQ(Layer->Size, 13);
    EXPECT_EQ(Layer->CurrentFont->GetSize(), 5);
}

TEST_F(LayerTest, WrapByWidthUsesThePinnedFont)
{
    Widths()[u'x'] = 27;  // advance 27 + round(3.2) = 30
    Layer->PinWrapFont();
    std::vector<std::string> lines;
    Layer->WrapByWidth("xxxxxxxxxx", 100, lines);
    // Three x are 90 and the fourth reaches 120. The character that reaches the limit still stays
    // on its line, so lines hold four and not three.
    EXPECT_EQ(lines, (std::vector<std::string>{"xxxx", "xxxx", "xx"}));
    // Measuring at another size leaves the wrapping alone.
    Layer->GetLineWidth(std::string("x"), 30);
    Layer->WrapByWidth("xx#3xxxxxxxx", 100, lines);
    // The pair #3 is kept in the text but counts for nothing, so the first line still holds four
    // x.
    EXPECT_EQ(lines, (std::vector<std::string>{"xx#3xx", "xxxx", "xx"}));
}

TEST_F(LayerTest, TextIsDecodedOnceAndStaysWide)
{
    // U+263A is no Windows-1251 character; '@' in a group and a broken group.
    Layer->AddLine(0, 0, 0, false, std::string("@263A@@0040@@12G4@\xC0#"));
    Layer->Flush();
    const auto q = Queued();
    std::u16string codes;
    for (const auto& [c, colour] : q) codes += c;
    EXPECT_EQ(codes, u"\u263A@@12G4@\u0410");
    // A broken group passes silently here, while the strict decoder tested below ends the program
    // over it.
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(LayerTest, ATrailingHashIsLeftOut)
{
    EXPECT_EQ(Layer->AddText({0, 0, 500, 100}, "ab#", false, TA_LEFT), 12);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"ab"}));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST(InterfaceTextTest, TheScriptDecoderKeepsItsFatalReport)
{
    EXPECT_EQ(DecodeInterfaceText("a@0041@", true), u"aA");
    EXPECT_THROW(DecodeInterfaceText("@12G4@", true), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("HexStr2WideString: we try convert \"12G4\" into hex"));
}

TEST(InterfaceTextTest, EncodingKeepsWhatTheCodePageCannotHold)
{
    // A plain '@' is written as a group too; left as it is, it would be read as the start of one
    // when the text is decoded.
    EXPECT_EQ(EncodeInterfaceText(u"a\u0410\u263A@"), "a\xC0@263A@@0040@");
    EXPECT_EQ(DecodeInterfaceText(EncodeInterfaceText(u"a\u0410\u263A@"), false), u"a\u0410\u263A@");
}

TEST_F(LayerTest, SmartTextPlacesWordsOnLines)
{
    // Words of 2 glyphs are 24 wide, a space at size 11 is 6.
    SysColorTable->SetColor(4, 0xFF123456);
    TSmartTextLabel label;
    label.Left = 100;
    label.Top = 50;
    label.TextX = 3;
    label.TextY = 4;
    label.FontSize = 11;
    label.TextWidth = 60;
    label.TextHeight = 40;
    label.Colour = 0xFFFFFFFF;
    TSmartText smart(&label);
    smart.SetText(u"ab #4cd ef#Rgh");
    // Spaces become words of their own, while #4 and #R leave none behind and act on the words
    // after them.
    std::vector<std::u16string> words;
    for (const TScreenLine& w : smart.Words) words.push_back(w.Text);
    EXPECT_EQ(words, (std::vector<std::u16string>{u"ab", u" ", u"cd", u" ", u"ef", u"gh"}));
    // ab + space + cd = 54 fits 60; the space after takes 60; ef starts a new line.
    const int32_t lines[] = {0, 0, 0, 0, 1, 2};
    const int32_t xs[] = {0, 24, 30, 54, 0, 0};
    for (size_t k = 0; k < smart.Words.size(); ++k) {
        EXPECT_EQ(smart.Words[k].LineNumber, lines[k]) << k;
        EXPECT_EQ(smart.Words[k].X, xs[k]) << k;
    }
    EXPECT_EQ(smart.Words[2].Colour, 0xFF123456u);
    EXPECT_TRUE(smart.Words[5].StartsLine);
    // Two lines of 11 each, the font size itself and not the 12 that AddText uses.
    EXPECT_EQ(smart.Words[5].Y, 22);
    EXPECT_EQ(smart.Words[5].ScreenX, 103);
    // The label's top 50, its text offset 4 and the word's own 22. ScreenX is 100 + 3 + 0 in the
    // same way.
    EXPECT_EQ(smart.Words[5].ScreenY, 76);
}

// --- The desktop's text ----------------------------------------------------------------------

class DesktopTextTest : public text_test::TTextTest {
protected:
    void TearDown() override
    {
        // The global pointer is cleared right after the desktop is freed, so the destroy pass and
        // the base teardown do not find a dead one. A test that made no desktop leaves Desk null.
        if (Desk) Desk->Free();
        DeskTop = nullptr;
        EODestroyManager().Process();
        text_test::TTextTest::TearDown();
    }
    TDeskTop* Desk = nullptr;
};

TEST_F(DesktopTextTest, TheConsoleWrapsAt983)
{
    Desk = new TDeskTop();
    Desk->Create();
    DeskTop = Desk;
    ASSERT_TRUE(TextLayer);
    EXPECT_EQ(TextLayer->Size, 11);
    // 100 glyphs of advance 12: 82 reach 983 (984), the rest follow.
    const int32_t before = Console.LineCount();
    Console.AddMessage(std::string(100, 'm'));
    ASSERT_EQ(Console.LineCount(), before + 2);
    EXPECT_EQ(Console.Line(before + 1), std::string(82, 'm'));
    EXPECT_EQ(Console.Line(before + 2), std::string(18, 'm'));
}

TEST_F(DesktopTextTest, TheOverlaysAreDrawnOutsideStandaloneFrames)
{
    Desk = new TDeskTop();
    Desk->Create();
    DeskTop = Desk;
    Desk->Ready = true;
    Desk->ShowFPS = true;
    Desk->Draw();
    EXPECT_TRUE(TextLayer->Lines().empty()) << "standalone frames have no overlay";
    Desk->Standalone = false;
    Desk->Strobe = true;
    Desk->StrobeSeconds = 3;
    Log->Clear();
    Desk->Draw();
    std::vector<std::u16string> texts;
    // Only the first five characters are compared, because the values behind the labels can vary.
    for (const auto& l : TextLayer->Lines()) texts.push_back(l->Text.substr(0, 5));
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"FPS= ", u"Ver= ", u"Sec: "}));
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 1u);
    Desk->DesktopMode = IMHIDEINTERFACE;
    // The drawing log is emptied before each counted frame, so the count covers that frame alone.
    // The strobe settings are unchanged, so the hidden interface is what takes the one primitive
    // away.
    Log->Clear();
    Desk->Draw();
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 0u);
}

}  // namespace
