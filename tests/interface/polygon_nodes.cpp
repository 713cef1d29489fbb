// Polygon and image nodes on the recording device: colours, alpha, the
// rectangle and polygons, rebuilds, rotation, screen scaling and clips.
#include <gtest/gtest.h>

#include <cmath>

#include "NodeTestKit.h"
#include "core/CoreServices.h"
#include "interface/IE_PolygonNode.h"
#include "render/DeviceKit.h"
#include "render/RE_RenderObject.h"

namespace {

using yorv_test::Reported;

// The recording device, made and dropped around a tree test.
struct TDevice : devkit::TRecordTest {
    // Test bodies are pure virtual in gtest, so an empty one is needed before this fixture can be
    // held as a plain member.
    void TestBody() override {}
    // SetUp and TearDown are protected in the fixture base; these two wrappers let PolygonTest
    // choose when the device comes and goes.
    void Up() { SetUp(); }
    void Down() { TearDown(); }
};

// The part of a vertex the tests compare, copied out so that it stays readable after the buffer is
// unlocked.
struct TXY {
    float x, y;
    uint32_t diffuse;
};

// Nests the device inside the tree fixture: the tree comes up first and goes down last.
class PolygonTest : public ui_test::TTreeTest {
protected:
    void SetUp() override
    {
        TTreeTest::SetUp();
        Dev.Up();
        // The scales are globals shared with other tests, so they are saved here and put back in
        // TearDown. At 1, interface units equal vertex units and the expected numbers can be read
        // straight off the properties.
        SavedX = ScreenScaleX;
        SavedY = ScreenScaleY;
        ScreenScaleX = ScreenScaleY = 1;
    }
    void TearDown() override
    {
        ScreenScaleX = SavedX;
        ScreenScaleY = SavedY;
        // The nodes hold render objects, so the desk is freed and the destroy manager run while
        // the device is still up. Clearing Desk leaves no dangling pointer for the base TearDown.
        if (Desk) Desk->Free();
        Desk = nullptr;
        EODestroyManager().Process();
        Dev.Down();
        TTreeTest::TearDown();
    }
    // Reads back the first n vertices under a read-only lock; n must not exceed what the object
    // holds.
    static std::vector<TXY> Verts(TRenderObject* ro, uint32_t n)
    {
        void* data = nullptr;
        EXPECT_EQ(ro->LockVertices(data, 0, n, gfx::D3DLOCK_READONLY), 0);
        std::vector<TXY> out;
        const auto* v = static_cast<const TVertexTL*>(data);
        for (uint32_t i = 0; i < n; ++i) out.push_back({v[i].x, v[i].y, v[i].diffuse});
        ro->UnlockVertices();
        return out;
    }
    static uint32_t Prims(TRenderObject* ro) { return ro->GetMaterial(0)->GetPrimitiveCount(); }
    // Every node made here is named "poly", the name the fault messages below quote as the
    // control.
    TImageNode* Node(std::initializer_list<std::pair<const char*, const char*>> props)
    {
        auto* n = Add<TImageNode>(Desk, "poly");
        Set(n, props);
        return n;
    }

    TDevice Dev;
    float SavedX = 1, SavedY = 1;
};

TEST_F(PolygonTest, ColourTextsAndAlphaPercentages)
{
    // The number of digits decides the alpha, not the value: six digits become opaque, so "000000"
    // is 0xFF000000, while "FF00" keeps a zero alpha. Text that is no number gives opaque white.
    struct Case {
        const char* text;
        uint32_t argb;
    } cases[] = {
        {"FF0000", 0xFFFF0000}, {"80112233", 0x80112233}, {"zz", 0xFFFFFFFF}, {"FF00", 0x0000FF00},
        {"000000", 0xFF000000},
    };
    auto* n = Node({});
    for (const auto& c : cases) {
        n->SetProperty("COLOR", c.text);
        EXPECT_EQ(n->FillColor, c.argb) << c.text;
        EXPECT_EQ(n->BaseFillColor, c.argb) << c.text;
    }
    // Percentages are scaled by 255 and rounded to nearest: 50 gives 127.5 and so 0x80, 1 gives
    // 2.55 and so 3, 99 gives 252.45 and so 0xFC.
    struct AlphaCase {
        int percent;
        uint32_t alpha;
    } alphas[] = {{50, 0x80}, {0, 0}, {100, 0xFF}, {1, 3}, {99, 0xFC}};
    for (const auto& a : alphas) {
        // Starts opaque with only green set, so the check also shows that SetAlpha replaces the
        // top byte and leaves the colour bytes alone.
        uint32_t c = 0xFF00FF00;
        TPolygonNode::SetAlpha(c, a.percent);
        EXPECT_EQ(c, (a.alpha << 24) | 0x00FF00) << a.percent;
    }
    // 0x80 is 128, and 128 / 255 is 50.2 percent, read back as 50.
    EXPECT_EQ(TPolygonNode::GetAlphaPercent(0x80000000), 50);
    EXPECT_EQ(TPolygonNode::GetAlphaPercent(0xFF000000), 100);
    // ALPHA on the current colour; the base keeps its alpha.
    n->SetProperty("COLOR", "00FF00");
    n->SetProperty("ALPHA", "50");
    EXPECT_EQ(n->FillColor, 0x8000FF00u);
    EXPECT_EQ(n->BaseFillColor, 0xFF00FF00u);
}

TEST_F(PolygonTest, AlphaOutsidePercentIsAFault)
{
    auto* n = Node({{"COLOR", "00FF00"}});
    EXPECT_THROW(n->SetProperty("ALPHA", "150"), EShutdownRequested);
    EXPECT_TRUE(Reported("TPolygonNode.SetAlpha fault: alpha=150"));
    // The range check comes before the write, so a refused percentage leaves the old colour whole.
    EXPECT_EQ(n->FillColor, 0xFF00FF00u);
}

TEST_F(PolygonTest, RectangleFillAndFrame)
{
    auto* n = Node({{"LEFT", "10"}, {"TOP", "20"}, {"WIDTH", "100"}, {"HEIGHT", "50"}, {"COLOR", "FF0000"},
                    {"FRAMECOLOR", "0000FF"}});
    n->Rebuild();
    ASSERT_TRUE(n->FillObject && n->FrameObject);
    // Rebuild turns the unset count of -1 into a five-point rectangle whose last point repeats the
    // first. A fill has two primitives fewer than points (5 - 2 = 3); a frame has one line per
    // point, over one vertex more.
    EXPECT_EQ(n->PointCount, 5);
    EXPECT_EQ(Prims(n->FillObject), 3u);
    EXPECT_EQ(Prims(n->FrameObject), 5u);
    const auto fill = Verts(n->FillObject, 5);
    // The order starts at the bottom left, 20 + 50 = 70 down, and runs through bottom right and
    // top right to the top left at index 3.
    const float want[5][2] = {{10, 70}, {110, 70}, {110, 20}, {10, 20}, {10, 70}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(fill[i].x, want[i][0], 1e-3) << i;
        EXPECT_NEAR(fill[i].y, want[i][1], 1e-3) << i;
        EXPECT_EQ(fill[i].diffuse, 0xFFFF0000u);
    }
    const auto frame = Verts(n->FrameObject, 6);
    EXPECT_EQ(frame[0].diffuse, 0xFF0000FFu);
    // The closing slot keeps what it holds: (0, 0) of the node.
    EXPECT_NEAR(frame[5].x, 10, 1e-3);
    EXPECT_NEAR(frame[5].y, 20, 1e-3);
    EXPECT_FALSE(n->FillDirty);
    EXPECT_FALSE(n->FrameDirty);
}

TEST_F(PolygonTest, ThreePointTriangle)
{
    // X3 and Y3 lie past the three counted points: they fill the closing slot, the fourth frame
    // vertex, which must repeat point 0 to shut the outline.
    auto* n = Node({{"WIDTH", "100"}, {"HEIGHT", "100"}, {"COLOR", "FF0000"}, {"FRAMECOLOR", "FFFFFF"},
                    {"POINTCOUNT", "3"}, {"X0", "0"}, {"Y0", "0"}, {"X1", "50"}, {"Y1", "0"}, {"X2", "0"},
                    {"Y2", "40"}, {"X3", "0"}, {"Y3", "0"}});
    n->Rebuild();
    EXPECT_EQ(Prims(n->FillObject), 1u);
    EXPECT_EQ(Prims(n->FrameObject), 3u);
    const auto v = Verts(n->FrameObject, 4);
    EXPECT_NEAR(v[1].x, 50, 1e-3);
    EXPECT_NEAR(v[2].y, 40, 1e-3);
    EXPECT_NEAR(v[3].x, 0, 1e-3);
}

TEST_F(PolygonTest, OpacityReachesTheVerticesThroughARebuild)
{
    auto* n = Node({{"WIDTH", "10"}, {"HEIGHT", "10"}, {"COLOR", "FFFFFF"}});
    n->Rebuild();
    EXPECT_EQ(Verts(n->FillObject, 1)[0].diffuse, 0xFFFFFFFFu);
    // Writing the fields directly marks nothing dirty; SetOpacity below does, which is what lets
    // the next Rebuild write new vertices.
    n->Opacity = 0.5f;
    n->OpacityType = TOpacityNode::OT_SELF;
    n->Rebuild();  // not dirty: the old vertices stay
    EXPECT_EQ(Verts(n->FillObject, 1)[0].diffuse, 0xFFFFFFFFu);
    n->SetOpacity(0.25f);
    n->Rebuild();
    // 0.25 * 255 is 63.75 and is cut to 63, unlike the percentages of SetAlpha, which round.
    EXPECT_EQ(Verts(n->FillObject, 1)[0].diffuse >> 24, 63u);
}

TEST_F(PolygonTest, QuarterTurnSwapsTheExtents)
{
    auto* n = Node({{"LEFT", "100"}, {"TOP", "100"}, {"WIDTH", "100"}, {"HEIGHT", "40"}, {"COLOR", "FFFFFF"}});
    n->SetAngle(static_cast<float>(M_PI + M_PI / 2));
    n->Rebuild();
    // The bounding box is taken over all five vertices, so the test does not depend on which
    // corner lands where. The turn is about the node's centre, (100 + 50, 100 + 20), which must
    // stay at (150, 120).
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& v : Verts(n->FillObject, 5)) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    EXPECT_NEAR(maxX - minX, 40, 1e-3);
    EXPECT_NEAR(maxY - minY, 100, 1e-3);
    EXPECT_NEAR((maxX + minX) / 2, 150, 1e-3);
    EXPECT_NEAR((maxY + minY) / 2, 120, 1e-3);
}

TEST_F(PolygonTest, LargeScreenScalesTheVertices)
{
    // Both scales are 2 and are set before the Rebuild that uses them. Vertex 3 is the top left
    // corner, so (10, 20) becomes (20, 40).
    ScreenScaleX = 2048.0f / 1024;
    ScreenScaleY = 1536.0f / 768;
    auto* n = Node({{"LEFT", "10"}, {"TOP", "20"}, {"WIDTH", "30"}, {"HEIGHT", "30"}, {"COLOR", "FFFFFF"}});
    n->Rebuild();
    const auto v = Verts(n->FillObject, 4);
    EXPECT_NEAR(v[3].x, 20, 1e-3);
    EXPECT_NEAR(v[3].y, 40, 1e-3);
}

TEST_F(PolygonTest, OnePointDrawsNothing)
{
    auto* n = Node({{"WIDTH", "10"}, {"HEIGHT", "10"}, {"COLOR", "FFFFFF"}, {"POINTCOUNT", "1"}});
    n->Rebuild();
    // The count is unsigned, so points less two must not be taken blindly: 1 - 2 would wrap to a
    // huge number of primitives.
    EXPECT_EQ(Prims(n->FillObject), 0u);
}

TEST_F(PolygonTest, SettingPointZeroOfTheRectangleWritesNoClosingSlot)
{
    auto* n = Node({});
    ASSERT_EQ(n->PointCount, -1);
    // In the frames above the closing slot sits at index PointCount, which here would be -1.
    // Setting point 0 must therefore touch that point alone.
    n->SetPoint(0, {7, 8, 0, 0});
    EXPECT_EQ(n->Points[0].X, 7);
    for (size_t i = 1; i < n->Points.size(); ++i) EXPECT_EQ(n->Points[i].X, 0);
}

TEST_F(PolygonTest, BadPointIndexAndCountAreFaults)
{
    auto* n = Node({});
    EXPECT_THROW(n->SetProperty("X20", "1"), EShutdownRequested);
    EXPECT_TRUE(Reported("TPolygonNode.SetProperty fault: control - poly, property - X20, value - 1"));
    // Counts are refused on both sides: 20 is too many, and -2 lies below the -1 that stands for
    // the plain rectangle.
    EXPECT_THROW(n->SetProperty("POINTCOUNT", "20"), EShutdownRequested);
    EXPECT_THROW(n->SetProperty("POINTCOUNT", "-2"), EShutdownRequested);
}

TEST_F(PolygonTest, BlinkingWithoutToggleColoursIsTransparent)
{
    auto* n = Node({{"COLOR", "FF0000"}, {"FRAMECOLOR", "00FF00"}});
    // No toggle colours were set, so both current colours become 0, alpha included. FlashStopped
    // has to bring back the colours set by the properties.
    n->ToggleOn();
    EXPECT_EQ(n->FillColor, 0u);
    EXPECT_EQ(n->FrameColor, 0u);
    n->FlashStopped();
    EXPECT_EQ(n->FillColor, 0xFFFF0000u);
    EXPECT_EQ(n->FrameColor, 0xFF00FF00u);
}

TEST_F(PolygonTest, ImageClipsCutQuadAndTextureCoordinates)
{
    // The image size stands before the clip, because a clip on an image without a size is a fault.
    // A right clip of 50 on a width of 100 is the fraction 0.5.
    auto* n = Node({{"LEFT", "0"}, {"TOP", "0"}, {"WIDTH", "100"}, {"HEIGHT", "50"}, {"IMAGEWIDTH", "100"},
                    {"IMAGEHEIGHT", "50"}, {"IMAGECLIPRIGHT", "50"}, {"IMAGECOLOR", "FFFFFF"}});
    n->Rebuild();
    ASSERT_TRUE(n->ImageObject);
    EXPECT_EQ(Prims(n->ImageObject), 2u);  // the default texture
    void* data = nullptr;
    ASSERT_EQ(n->ImageObject->LockVertices(data, 0, 4, gfx::D3DLOCK_READONLY), 0);
    const auto* v = static_cast<const TVertexTL*>(data);
    // Image vertices sit half a pixel further right and down than the node's rectangle, which the
    // fill's do not. The clip halves the width, so the right edge is 50 + 0.5 with u at 0.5, while
    // the height and v stay whole.
    EXPECT_FLOAT_EQ(v[0].x, 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, 0.5f);
    EXPECT_FLOAT_EQ(v[3].x, 50.5f);
    EXPECT_FLOAT_EQ(v[3].y, 50.5f);
    EXPECT_FLOAT_EQ(v[2].u, 0.5f);
    EXPECT_FLOAT_EQ(v[1].v, 1.0f);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
    n->ImageObject->UnlockVertices();
    EXPECT_EQ(n->ImageObject->GetMaterial(0)->GetTexturingTechnique(), 80);
    n->SetProperty("TEXTECH", "BLEND");
    // A Rebuild of a node that is not dirty keeps what it built, so the layout is marked changed
    // before the new technique is looked for.
    n->LayoutChanged(false);
    n->Rebuild();
    EXPECT_EQ(n->ImageObject->GetMaterial(0)->GetTexturingTechnique(), 60);
}

TEST_F(PolygonTest, ImageFaults)
{
    auto* n = Node({});
    // A clip while the image has no size: the setter's fault, no division.
    EXPECT_THROW(n->SetProperty("IMAGECLIPRIGHT", "50"), EShutdownRequested);
    EXPECT_TRUE(Reported("TImageNode.SetProperty fault: control - poly, property - IMAGECLIPRIGHT, value - 50"));
    // The refused clip leaves the fraction at 1, the uncut right edge.
    EXPECT_FLOAT_EQ(n->ClipRight, 1.0f);
    EXPECT_THROW(n->SetProperty("TEXTECH", "GLOW"), EShutdownRequested);
    EXPECT_TRUE(Reported("TImageNode.SetProperty fault: control - poly, property - TEXTECH, value - GLOW"));
}

TEST_F(PolygonTest, CopiesKeepPointsAndColours)
{
    auto* a = Node({{"COLOR", "FF0000"}, {"POINTCOUNT", "3"}, {"X0", "1"}, {"X1", "5"}, {"IMAGEWIDTH", "10"},
                    {"IMAGECLIPLEFT", "5"}});
    auto* b = Add<TImageNode>(Desk, "copy");
    // The copy runs from a to b: the argument of Assign is the destination, not the source.
    a->Assign(b);
    EXPECT_EQ(b->PointCount, 3);
    EXPECT_EQ(b->Points[1].X, 5);
    EXPECT_EQ(b->FillColor, 0xFFFF0000u);
    EXPECT_EQ(b->ImageWidth, 10);
    EXPECT_FLOAT_EQ(b->ClipLeft, 0.0f);  // clips are not copied
}

}  // namespace
