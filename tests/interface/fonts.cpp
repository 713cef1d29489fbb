// Fonts, glyph analysis and the shared point list; the text output's queue,
// shadows, outlines and font switching.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

#include "TextTestKit.h"
#include "interface/IE_GlyphCells.h"

namespace {

using text_test::Widths;

// Checks how glyphs are measured, how fonts are found by name and size, and how characters become
// coloured points. Widths() sets how many columns of a character are lit, which makes advances and
// point counts predictable. A font's render operations queue points between Begin and End in one
// list shared through PixelAnalizerClass, and tests read it back with ListPoints and count draw
// calls in the log. TextOutTest works one level higher, where items queued between BeginFrame and
// EndFrame reach that list on Render. The font library is the global gGDIFontLib, and the closing
// glyph cell test uses neither fixture.
class FontsTest : public text_test::TTextTest {
protected:
    // Makes the global library on first use only. A test that needs other faces calls
    // UseFakeGlyphs and makes the library itself before asking for a font.
    GDIFontClass* Font(const std::string& name, int32_t size)
    {
        if (!gGDIFontLib) gGDIFontLib = new GDIFontLibClass();
        return static_cast<GDIFontClass*>(gGDIFontLib->CreateFont(name, size));
    }
};

TEST_F(FontsTest, AdvanceIsTheRightmostLitColumnPlusATenthRoundedToEven)
{
    struct Case {
        int Columns;
        float Advance;
    };
    const Case cases[] = {{10, 12}, {25, 28}, {1, 2}, {5, 6}};
    GDIFontClass* f = Font("Verdana", 13);
    char16_t code = u'a';
    for (const Case& c : cases) {
        Widths()[code] = c.Columns;
        EXPECT_EQ(f->GetAdvance(code), c.Advance) << c.Columns;
        // Every case takes a new character, 'a' to 'd', so no result can come from a glyph
        // measured before.
        ++code;
    }
    // An empty glyph: half the size, 6.5 to even.
    EXPECT_EQ(f->GetAdvance(u' '), 6.0f);
    // The -1 stands for absent render operations, so that their absence cannot pass for the 0
    // points expected of a space.
    EXPECT_EQ(f->GetRenderOps() ? static_cast<PixelAnalizerClass*>(f->GetRenderOps())->Points(u' ')->Count : -1, 0);
}

TEST_F(FontsTest, PointsCarryTheGreyLevelAsColourAndAlpha)
{
    Widths()[u'x'] = 3;
    GDIFontClass* f = Font("Verdana", 4);
    f->GetAdvance(u'x');
    PixelSymbolClass* p = static_cast<PixelAnalizerClass*>(f->GetRenderOps())->Points(u'x');
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Count, 12);  // 3 columns x 4 rows
    p->Lock();
    EXPECT_EQ(p->GetVertex(0)->x, 1.0f);
    EXPECT_EQ(p->GetVertex(0)->y, 1.0f);
    EXPECT_EQ(p->GetVertex(0)->diffuse, 0xFFFFFFFFu);
    // Positions count from 1: 3 columns by 4 rows run from (1, 1) to (3, 4), and index 11 is the
    // last of the twelve points.
    EXPECT_EQ(p->GetVertex(11)->x, 3.0f);
    EXPECT_EQ(p->GetVertex(11)->y, 4.0f);
    // An index equal to the count is already out of range.
    EXPECT_THROW(p->GetVertex(12), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("PixelSymbolClass.GetVertex: _index>=count"));
    p->Unlock();
}

TEST_F(FontsTest, GetFontScalesToTheScreenAndCaps)
{
    gGDIFontLib = new GDIFontLibClass();
    struct Case {
        float Scale, Size;
        int32_t FontSize;
    };
    // The size is multiplied by the scale, loses its fraction and is held between 5 and 32. So 1 x
    // 3 gives 5, 2 x 30 = 60 gives 32, and 1.5 x 11 = 16.5 gives 16.
    const Case cases[] = {{1, 3, 5}, {1, 11, 11}, {1, 40, 32}, {2, 10, 20}, {2, 30, 32}, {1.5f, 11, 16}};
    for (const Case& c : cases) {
        ScreenScaleX = c.Scale;
        IFontInterface* f = gGDIFontLib->GetFont(c.Size);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->GetSize(), c.FontSize) << c.Scale << " " << c.Size;
        // Asking again at the same scale and size must return the same object, not an equal one.
        EXPECT_EQ(f, gGDIFontLib->GetFont(c.Size)) << "cached";
    }
}

TEST_F(FontsTest, ANameInsideAFullNameMatchesTheFirstSuchFace)
{
    text_test::UseFakeGlyphs({"Zed Sans", "Alpha Sans Bold", "Verdana"});
    gGDIFontLib = new GDIFontLibClass();
    auto* f = static_cast<GDIFontClass*>(gGDIFontLib->CreateFont("Sans", 12));
    ASSERT_TRUE(f);
    // "Sans" occurs in two of the names, and Zed Sans was passed in first. The first match
    // therefore does not mean the first one handed over.
    EXPECT_EQ(f->FaceFullName, "Alpha Sans Bold");
    // The font answers to the name it was asked for; the face really used is kept apart in
    // FaceFullName.
    EXPECT_EQ(f->GetName(), "Sans");
    EXPECT_EQ(f->Weight, 1000);
}

TEST_F(FontsTest, AMissingFaceFallsBackOrWritesTheFontList)
{
    gGDIFontLib = new GDIFontLibClass();
    auto* f = static_cast<GDIFontClass*>(gGDIFontLib->CreateFont("Tahoma", 12));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FaceFullName, "DejaVu Sans Book");
    gGDIFontLib->Free();

    text_test::UseFakeGlyphs({"Zed Sans", "Alpha"});
    // A new library goes with the new faces, so a font found in the first half cannot serve the
    // second.
    gGDIFontLib = new GDIFontLibClass();
    const auto dir = std::filesystem::path(YORV_TEST_TMP) / "fontlist";
    std::filesystem::create_directories(dir);
    const auto saved = std::filesystem::current_path();
    // The font list is written to the current directory, so the test moves into one of its own.
    // EXPECT_THROW catches the exception, which lets the next line move back.
    std::filesystem::current_path(dir);
    EXPECT_THROW(gGDIFontLib->CreateFont("Tahoma", 40), EShutdownRequested);
    std::filesystem::current_path(saved);
    // Size 40 was asked for and 32 is reported: CreateFont applies the upper limit too, not just
    // GetFont.
    EXPECT_TRUE(yorv_test::Reported("GDIFontLibClass.CreateFont: cant find font \"Tahoma\" size:32"));
    std::stringstream list;
    list << std::ifstream(dir / "FontlistError.txt").rdbuf();
    // The list has a heading and then the faces in name order, not in the order they were passed
    // in.
    EXPECT_EQ(list.str(), "Fonts\nAlpha\nZed Sans\n");
}

TEST_F(FontsTest, FindFontPrefersTheExactSizeThenTheNearest)
{
    gGDIFontLib = new GDIFontLibClass();
    for (int32_t s : {12, 16, 20}) gGDIFontLib->CreateFont("Verdana", s);
    struct Case {
        int32_t Asked, Got;
    };
    // The library holds 12, 16 and 20. Sizes 14 and 18 lie midway between two of these, and the
    // smaller one wins both times: 12 and 16.
    for (const Case c : {Case{16, 16}, Case{11, 12}, Case{14, 12}, Case{18, 16}, Case{30, 20}}) {
        TEngineObject* f = nullptr;
        ASSERT_TRUE(gGDIFontLib->FindFont("Verdana", c.Asked, f));
        EXPECT_EQ(dynamic_cast<IFontInterface*>(f)->GetSize(), c.Got) << c.Asked;
    }
    TEngineObject* none = nullptr;
    // Names are compared with regard to case, so "verdana" does not find "Verdana".
    EXPECT_FALSE(gGDIFontLib->FindFont("verdana", 12, none));
}

TEST_F(FontsTest, RenderSymbolMovesAndTintsThePoints)
{
    Widths()[u'x'] = 2;
    GDIFontClass* f = Font("Verdana", 2);
    IRenderSymbols* r = f->GetRenderOps();
    r->Begin();
    // The tint 0x80FF4000 shows the fraction being dropped: 0x80 becomes 127.5 and so 0x7F, 0xFF
    // becomes 0xFE, and 0x40 becomes 63.75 and so 0x3F.
    r->RenderSymbol(u'x', 0x80FF4000, 100, 50);
    EXPECT_EQ(PixelAnalizerClass::QueuedPoints(), 4u);
    r->End();
    const auto points = ListPoints();
    ASSERT_EQ(points.size(), 4u);
    // The glyph's own first point is at 1, so drawing at 100 puts it at 101.
    EXPECT_EQ(points[0].x, 101.0f);
    EXPECT_EQ(points[0].y, 51.0f);
    // Each byte times the grey level 255, divided by 256.
    EXPECT_EQ(points[0].diffuse, 0x7FFE3F00u);
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 1u);
}

TEST_F(FontsTest, RenderSymbolBeforeBeginIsFatal)
{
    GDIFontClass* f = Font("Verdana", 12);
    EXPECT_THROW(f->GetRenderOps()->RenderSymbol(u'a', 0xFFFFFFFF, 0, 0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("PixelAnalizerClass.RenderSymbol: pVertsBuffer=nil, call Begin()"));
}

TEST_F(FontsTest, AFrameOverThePointListIsDrawnInParts)
{
    // 60 x 32 = 1920 points a glyph: 261 glyphs pass 500000 points.
    Widths()[u'W'] = 60;
    GDIFontClass* f = Font("Verdana", 32);
    IRenderSymbols* r = f->GetRenderOps();
    r->Begin();
    // Cleared after Begin, so that only draw calls made while queueing and ending are counted.
    Log->Clear();
    for (int i = 0; i < 261; ++i) r->RenderSymbol(u'W', 0xFFFFFFFF, 0, 0);
    // 260 glyphs make 499,200 points and still fit. The next would make 501,120, so the full list
    // is drawn first and that glyph is queued alone, leaving 1920 points for End to draw.
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 1u);
    EXPECT_LE(PixelAnalizerClass::QueuedPoints(), PixelAnalizerClass::MaxPoints);
    EXPECT_EQ(PixelAnalizerClass::QueuedPoints(), 1920u);
    r->End();
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 2u);
}

TEST_F(FontsTest, ThePointListStartsAtAFewGlyphs)
{
    // A first screen without text drew nothing from a list of 16,384
    // points made and zeroed with the first font.
    GDIFontClass* f = Font("Verdana", 12);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(PixelAnalizerClass::SharedPointList(), nullptr);
    EXPECT_LE(PixelAnalizerClass::SharedPointList()->VertexCount, 2048u);
}

TEST_F(FontsTest, ThePointListStartsAtAScreenOfTextAndGrowsToTheFrame)
{
    // Made at 500,000 points up front, the list cost start-up 32 MB of
    // zeroed memory before any text was drawn.
    Widths()[u'W'] = 60;
    GDIFontClass* f = Font("Verdana", 32);
    IRenderSymbols* r = f->GetRenderOps();
    ASSERT_NE(PixelAnalizerClass::SharedPointList(), nullptr);
    EXPECT_LE(PixelAnalizerClass::SharedPointList()->VertexCount, 16384u);
    // 20 glyphs of 1920 points: more than the list holds at first, drawn in
    // one piece by a list grown to them, every point where it belongs.
    r->Begin();
    Log->Clear();
    for (int i = 0; i < 20; ++i) r->RenderSymbol(u'W', 0xFFFFFFFF, i * 100, 0);
    // 38,400 points are waiting although the list began with room for 16,384 at most. Queueing
    // must therefore not be bound by the list's first size.
    EXPECT_EQ(PixelAnalizerClass::QueuedPoints(), 38400u);
    r->End();
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 1u);
    EXPECT_GE(PixelAnalizerClass::SharedPointList()->VertexCount, 38400u);
    EXPECT_LE(PixelAnalizerClass::SharedPointList()->VertexCount, PixelAnalizerClass::MaxPoints);
    const auto points = ListPoints();
    ASSERT_EQ(points.size(), 38400u);
    EXPECT_EQ(points[0].x, 1.0f);
    // The last glyph is drawn at 19 x 100 = 1900, and its last column is 60. Glyphs stand 100
    // apart and are 60 wide, so a misplaced one would show here.
    EXPECT_EQ(points[38399].x, 1900.0f + 60.0f);
    // The next frame draws into the grown list.
    r->Begin();
    r->RenderSymbol(u'W', 0xFFFFFFFF, 0, 0);
    r->End();
    // The new frame starts at the front of the list; its 1920 points replace the earlier 38,400
    // and do not follow them.
    EXPECT_EQ(ListPoints().size(), 1920u);
}

// --- The text output -----------------------------------------------------------------------

class TextOutTest : public text_test::TTextTest {
protected:
    void SetUp() override
    {
        text_test::TTextTest::SetUp();
        Out = new TextOutGDIClass();
        Out->Init();
    }
    void TearDown() override
    {
        // The output is freed before the base class clears up, the reverse of SetUp. The check
        // covers a SetUp that ended before making it.
        if (Out) Out->Free();
        text_test::TTextTest::TearDown();
    }
    TextOutGDIClass* Out = nullptr;
};

TEST_F(TextOutTest, InitMakesTheLibraryAndTakesThe14PixelFont)
{
    ASSERT_TRUE(gGDIFontLib);
    ASSERT_TRUE(Out->GetCurrentFont());
    // This size holds only until a frame is rendered: a frame that sets no font ends with the
    // 10-pixel one, as a later test shows.
    EXPECT_EQ(Out->GetCurrentFont()->GetSize(), 14);
    EXPECT_EQ(Out->GetFontLib(), static_cast<IFontLib*>(gGDIFontLib));
}

TEST_F(TextOutTest, ShadowAlphaIsOutlineAlphaTimesTextAlpha)
{
    // Red, green and blue come from the outline alone; the white text adds nothing but its alpha.
    EXPECT_EQ(ShadowColour(0x99000000, 0xFFFFFFFF), 0x99000000u);
    EXPECT_EQ(ShadowColour(0x99102030, 0x80FFFFFF), 0x4D102030u);  // round(153 x 128 / 255) = 77
}

TEST_F(TextOutTest, OutlineDrawsFourShadowsThenTheCharacter)
{
    Widths()[u'o'] = 1;
    Out->BeginFrame(0);
    // The position is rounded to (10, 21) before the offsets are applied, so the four shadows land
    // one pixel away on each diagonal.
    Out->QueueChar(0xFFFFFFFF, u'o', 10.4f, 20.6f, OUTLINE_FULL, 0xFF000000);
    Out->QueueChar(0xFFFFFFFF, u'o', 30, 20, OUTLINE_SHADOW, 0xFF000000);
    Out->EndFrame();
    Out->Render();
    const auto points = ListPoints();
    // The 14-pixel glyph: one column, 14 rows.
    ASSERT_EQ(points.size(), 7u * 14u);
    struct Where {
        float X, Y;
        uint32_t Colour;
    };
    // Five entries belong to the full outline and two to the single shadow. Shadows come before
    // their character so that it is drawn over them. Full bytes turn from 0xFF to 0xFE through the
    // grey level step.
    const Where order[] = {{11, 22, 0xFE000000}, {9, 20, 0xFE000000}, {9, 22, 0xFE000000}, {11, 20, 0xFE000000},
                           {10, 21, 0xFEFEFEFE}, {31, 21, 0xFE000000}, {30, 20, 0xFEFEFEFE}};
    for (size_t k = 0; k < 7; ++k) {
        // Each glyph has 14 points, so k x 14 is its first one. The added 1 is there because
        // points within a glyph count from 1.
        EXPECT_EQ(points[k * 14].x, order[k].X + 1) << k;
        EXPECT_EQ(points[k * 14].y, order[k].Y + 1) << k;
        EXPECT_EQ(points[k * 14].diffuse, order[k].Colour) << k;
    }
}

TEST_F(TextOutTest, ItemsOfAnotherFontSwitchTheFont)
{
    Widths()[u'a'] = 2;
    IFontInterface* big = gGDIFontLib->GetFont(20);
    IFontInterface* small = gGDIFontLib->GetFont(12);
    Out->BeginFrame(0);
    Out->SetFont(small);
    Out->QueueChar(0xFFFFFFFF, u'a', 0, 0, 0, 0);
    Out->SetFont(big);
    Out->QueueChar(0xFFFFFFFF, u'a', 0, 0, 0, 0);
    Out->EndFrame();
    Out->Render();
    EXPECT_EQ(Out->GetCurrentFont(), big);
    // Each item is drawn in the font that was set when it was queued: 2 columns by 12 rows plus 2
    // columns by 20 rows, 64 points in all. Drawing both in the last font would give 80.
    EXPECT_EQ(ListPoints().size(), 2u * 12u + 2u * 20u);
    // The next frame starts from the 10-pixel default font.
    Out->BeginFrame(0);
    Out->EndFrame();
    Out->Render();
    EXPECT_EQ(Out->GetCurrentFont(), gGDIFontLib->GetFont(10));
}

TEST_F(TextOutTest, FramesAreBracketedOnce)
{
    Out->BeginFrame(0);
    EXPECT_THROW(Out->BeginFrame(0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TextOutGDIClass.BeginFrame: invalid call: already begin"));
    // The refused second BeginFrame leaves the open frame as it was, so this EndFrame still
    // succeeds and only the next one throws.
    Out->EndFrame();
    EXPECT_THROW(Out->EndFrame(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TextOutGDIClass.EndFrame: invalid call: call BeginFrame before"));
}

TEST_F(TextOutTest, QueueingStopsAtTheItemLimitAndClearEmptiesIt)
{
    Out->BeginFrame(0);
    for (int i = 0; i < TextOutGDIClass::MaxItems + 5; ++i) Out->QueueLine(0, 0, 1, 1, 0);
    // The five items over the limit are dropped without an exception.
    EXPECT_EQ(Out->Queue().size(), size_t(TextOutGDIClass::MaxItems));
    Out->EndFrame();
    Out->ClearQueue();
    EXPECT_TRUE(Out->Queue().empty());
}

// The cell is read eight pixels at a time: every lit pixel still comes, in a
// plain scan's order, with its count and the rightmost lit column.
TEST(GlyphCells, TheLitPixelsAreAPlainScansInItsOrder)
{
    // A fixed seed gives the same cells on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    constexpr int Size = glyph::CellSize;
    for (int round = 0; round < 400; ++round) {
        glyph::TCell cell;
        // Every tenth round starts from an empty cell. Rounds below 200 get fewer than 48 pixels
        // and later ones anything up to a dense cell. Positions may repeat, so this is an upper
        // bound on the lit pixels.
        const int lit = round % 10 == 0 ? 0 : int(random() % (round < 200 ? 48 : Size * Size));
        // One is added to a remainder of 0 to 254, so a chosen pixel never gets grey 0 and is
        // always lit.
        for (int i = 0; i < lit; ++i) cell.Grey[random() % (Size * Size)] = uint8_t(1 + random() % 255);
        // Pixels at the ends of words and rows.
        if (round % 3 == 1) cell.Grey[random() % Size * Size + Size - 1] = 200;
        // The operators work from left to right: a random word number times 8, plus 7, is the last
        // pixel of that word. Word 3 gives pixel 31. The next line lights a word's first pixel
        // instead.
        if (round % 5 == 2) cell.Grey[random() % (Size * Size / 8) * 8 + 7] = 1;
        if (round % 7 == 3) cell.Grey[random() % (Size * Size / 8) * 8] = 255;
        std::vector<std::tuple<int, int, int>> plain, read;
        // Starting at 0 means an empty cell measures the same Right as one lit only in column 0.
        // The count tells them apart.
        int right = 0;
        int32_t count = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                if (const uint8_t g = cell.Grey[y * Size + x]) {
                    plain.emplace_back(x, y, g);
                    right = std::max(right, x);
                    ++count;
                }
        glyph_cells::ForEachLit(cell, [&read](int x, int y, uint8_t g) { read.emplace_back(x, y, g); });
        ASSERT_EQ(read, plain) << "round " << round;
        const glyph_cells::TLit measured = glyph_cells::Measure(cell);
        EXPECT_EQ(measured.Right, right) << "round " << round;
        EXPECT_EQ(measured.Count, count) << "round " << round;
    }
}

}  // namespace
