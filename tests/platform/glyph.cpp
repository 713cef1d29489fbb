// The glyph stand-in over FreeType and fontconfig: the face list, glyphs in
// their cell, bold requests, the list read ahead; and the test glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/glyph.h"

namespace {

// Draws characters through a glyph source and judges each cell by the number of lit pixels and the
// box around them, which Measure finds. The FreeType cases share a fixture that makes the source
// and picks its fallback face afresh for each test, and they check bounds and comparisons; the
// fake source is predictable, so its pixels are counted exactly. One test compares face lists and
// draws nothing.
struct TLit {
    // The edges start inside out, so the first lit pixel sets all four; an unlit cell keeps Count
    // 0 and Bottom -1.
    int Count = 0, Top = glyph::CellSize, Bottom = -1, Left = glyph::CellSize, Right = -1;
};

TLit Measure(const glyph::TCell& cell)
{
    TLit r;
    for (int y = 0; y < glyph::CellSize; ++y)
        for (int x = 0; x < glyph::CellSize; ++x)
            if (cell.Grey[y * glyph::CellSize + x]) {
                ++r.Count;
                r.Top = std::min(r.Top, y);
                r.Bottom = std::max(r.Bottom, y);
                r.Left = std::min(r.Left, x);
                r.Right = std::max(r.Right, x);
            }
    return r;
}

class GlyphTest : public ::testing::Test {
protected:
    // A skip raised here keeps the test body from running, so the bodies may take Face as
    // non-empty.
    void SetUp() override
    {
        Source = glyph::CreateFreeTypeSource("");
        Face = Source->FallbackFace();
        if (Face.empty()) GTEST_SKIP() << "no DejaVu Sans here";
    }
    std::unique_ptr<glyph::ISource> Source;
    std::string Face;
};

TEST_F(GlyphTest, TheFaceListIsSortedAndHoldsTheFallback)
{
    const auto& names = Source->FullNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), Face), names.end());
    EXPECT_EQ(Face.rfind("DejaVu Sans", 0), 0u);
}

TEST_F(GlyphTest, AGlyphSitsInsideItsCellHeight)
{
    glyph::TCell cell;
    for (char16_t c : {u'H', u'g', u'\u0416', u'|'}) {
        Source->Draw(Face, 20, 400, c, cell);
        const TLit lit = Measure(cell);
        EXPECT_GT(lit.Count, 0) << int(c);
        // The size is ascender to descender: rows 1 .. 20 from the top at (1, 1).
        EXPECT_GE(lit.Top, 1) << int(c);
        EXPECT_LE(lit.Bottom, 21) << int(c);
        EXPECT_GE(lit.Left, 1) << int(c);
    }
    // The cell still holds the last glyph, so this also shows that Draw clears it.
    Source->Draw(Face, 20, 400, u' ', cell);
    EXPECT_EQ(Measure(cell).Count, 0);
}

TEST_F(GlyphTest, ABoldRequestIsHeavier)
{
    glyph::TCell regular, bold;
    Source->Draw(Face, 24, 400, u'W', regular);
    Source->Draw(Face, 24, 1000, u'W', bold);
    EXPECT_GT(Measure(bold).Count, Measure(regular).Count);
}

TEST_F(GlyphTest, AnUnknownFaceDrawsNothing)
{
    glyph::TCell cell;
    // Lit beforehand: a Draw that merely returned on an unknown face would leave this pixel
    // behind.
    cell.Grey[100] = 7;
    Source->Draw("No Such Face Regular", 20, 400, u'H', cell);
    EXPECT_EQ(Measure(cell).Count, 0);
}

TEST(GlyphsReadAhead, TheListReadAheadIsTheOneASourceReadsItself)
{
    glyph::SetSource(nullptr);
    // Read before anything is read ahead, as the list to compare with.
    const std::vector<std::string> own = glyph::CreateFreeTypeSource("")->FullNames();
    glyph::ReadSystemFacesAhead();
    EXPECT_EQ(glyph::CreateFreeTypeSource("")->FullNames(), own);
    // Taken once: the next source reads the list itself.
    EXPECT_EQ(glyph::CreateFreeTypeSource("")->FullNames(), own);
    // Read ahead and never taken: nothing is left waiting.
    glyph::ReadSystemFacesAhead();
}

TEST(FakeGlyphs, LightColumnsOneToWidthOfRowsOneToSize)
{
    // Width 3 for 'a' at size 5 lights 3 columns by 5 rows, the 15 pixels expected below.
    auto fake = glyph::CreateFakeSource({"B", "A", "DejaVu Sans X"}, [](char16_t c) { return c == u'a' ? 3 : 0; });
    EXPECT_EQ(fake->FullNames(), (std::vector<std::string>{"A", "B", "DejaVu Sans X"}));
    EXPECT_EQ(fake->FallbackFace(), "DejaVu Sans X");
    glyph::TCell cell;
    fake->Draw("A", 5, 400, u'a', cell);
    const TLit lit = Measure(cell);
    EXPECT_EQ(lit.Count, 15);
    EXPECT_EQ(lit.Top, 1);
    EXPECT_EQ(lit.Bottom, 5);
    EXPECT_EQ(lit.Left, 1);
    EXPECT_EQ(lit.Right, 3);
}

}  // namespace
