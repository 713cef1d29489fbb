// The batch renderers on the recording device: texture groups, the full
// tables, the quads they write, and the frame that repeats exactly.
#include <gtest/gtest.h>

#include "fx/SpriteKit.h"
#include "render/RE_RenderObject.h"

namespace {

using spritekit::TSprite;

// Registers sprites with one batch renderer, lets it draw, and compares the recorded device calls
// with the expected groups, counts and vertices. AddClient fills the renderer's table, RenderSelf
// turns the table into quads, and RenderAfter leaves it empty for the next frame. The fixture
// makes three textures in a fixed order, because the order of the groups depends on it, and
// empties the log last so that a test sees just its own calls.
class SpriteBatch : public spritekit::TSpriteTest {
protected:
    void SetUp() override
    {
        spritekit::TSpriteTest::SetUp();
        Batch = SpritesRendererClass::Create(Root, "fx_burst");
        ASSERT_NE(Batch, nullptr);
        Manager = TextureManager();
        Data.Write("textures/fx/a.bmp", texkit::Bmp(1, 1, uint32_t(0xFFFF0000)));
        Data.Write("textures/fx/b.bmp", texkit::Bmp(1, 1, uint32_t(0xFF00FF00)));
        Data.Write("textures/fx/c.bmp", texkit::Bmp(1, 1, uint32_t(0xFF0000FF)));
        A = Manager->GetTexture("fx/a", 0, false);
        B = Manager->GetTexture("fx/b", 0, false);
        C = Manager->GetTexture("fx/c", 0, false);
        Log->Clear();
    }
    SpritesRendererClass* Batch = nullptr;
    TextureManagerClass* Manager = nullptr;
    ITexture *A = nullptr, *B = nullptr, *C = nullptr;
};

TEST_F(SpriteBatch, OneDrawPerTextureGroupInHandleOrder)
{
    // The vector is filled before an address is handed over: a growing vector moves its sprites,
    // and the renderer reads them later, in RenderSelf.
    std::vector<TSprite> sprites;
    ITexture* order[] = {C, A, B, A, C, C, B};
    for (int i = 0; i < 7; ++i) sprites.emplace_back(std::to_string(i), TD3DXVector3{float(i), 0, 0}, 1, order[i]);
    for (TSprite& s : sprites) Batch->AddClient(&s);
    Batch->RenderSelf();
    // A quad is two triangles, so groups of 2, 2 and 3 sprites give 4, 4 and 6 primitives.
    EXPECT_EQ(DrawnPrimitives(), (std::vector<uint32_t>{4, 4, 6})) << "a (2), b (2), c (3): the order textures were made";
}

TEST_F(SpriteBatch, TheSameFrameRepeatsExactly)
{
    std::vector<TSprite> sprites;
    ITexture* order[] = {B, A, B, A, C};
    for (int i = 0; i < 5; ++i) sprites.emplace_back(std::to_string(i), TD3DXVector3{float(i), 0, 0}, 1, order[i]);
    std::vector<std::vector<std::string>> frames;
    // Each pass registers the sprites again, since RenderAfter has emptied the table.
    for (int f = 0; f < 5; ++f) {
        Log->Clear();
        for (TSprite& s : sprites) Batch->AddClient(&s);
        Batch->RenderSelf();
        Batch->RenderAfter();
        std::vector<std::string> draws;
        // Locks and stream sources are kept beside the draws because they tell the render objects
        // apart; the draws alone could look alike in each frame.
        for (const std::string& c : Log->Calls())
            if (c.rfind("Draw", 0) == 0 || c.rfind("Lock", 0) == 0 || c.rfind("SetStreamSource", 0) == 0)
                draws.push_back(c);
        frames.push_back(draws);
    }
    // Four render objects take turns: the fifth frame draws from the first's again.
    EXPECT_EQ(frames[0], frames[4]);
    EXPECT_NE(frames[0], frames[1]) << "the next render objects";
    EXPECT_EQ(Batch->GetClientCount(), 0);
}

TEST_F(SpriteBatch, The2001stClientTakesTheLastPlaceAndOnly2000QuadsAreDrawn)
{
    std::vector<TSprite> sprites(SpritesRendererClass::ClientCapacity + 1);
    // Holds the index from the latest call, so after the loop it shows where the surplus client
    // went.
    int32_t at = -1;
    for (TSprite& s : sprites) at = Batch->AddClient(&s);
    EXPECT_EQ(at, 2000);
    EXPECT_EQ(Batch->GetClientCount(), 2001);
    Batch->RenderSelf();
    EXPECT_EQ(DrawnPrimitives(), (std::vector<uint32_t>{4000})) << "2000 quads, the 2001st dropped";
}

TEST_F(SpriteBatch, QuadsAreCameraFacingSquaresOfTwiceTheSize)
{
    QuadsRendererClass* q = Batch->GetQuads();
    ASSERT_NE(q, nullptr);
    TSprite s("s", {50, 2, 3});
    s.Size = 4;  // half the edge
    s.Color = 0x80402010;
    Batch->AddClient(&s);
    Batch->RenderSelf();
    TRenderObject* ro = q->GetCurrent();
    ASSERT_NE(ro, nullptr);
    void* data = nullptr;
    ASSERT_EQ(ro->LockVertices(data, 0, 4, 0), 0);
    const auto* v = static_cast<const TVertexDiffuseTex1*>(data);
    // Offsets from the centre, then u and v, walking round the edge: the first corner is (46, 6,
    // 3), the third (54, -2, 3), so the edge is 8 for a Size of 4.
    const float expect[4][4] = {{-4, 4, 0, 0}, {4, 4, 1, 0}, {4, -4, 1, 1}, {-4, -4, 0, 1}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(v[c].x, 50 + expect[c][0]) << c;
        EXPECT_FLOAT_EQ(v[c].y, 2 + expect[c][1]) << c;
        EXPECT_FLOAT_EQ(v[c].z, 3) << c;
        EXPECT_EQ(v[c].diffuse, 0x80402010u) << c;
        EXPECT_EQ(v[c].u, expect[c][2]) << c;
        EXPECT_EQ(v[c].v, expect[c][3]) << c;
    }
    ro->UnlockVertices();
}

TEST_F(SpriteBatch, AQuadWriterWithoutBuffersRefuses)
{
    // Made directly, without a batch renderer around it, so no buffers exist yet and the test must
    // free it itself.
    auto* q = new QuadsRendererClass(10, "fx_burst");
    EXPECT_THROW(q->BeginBatch(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("QuadsRendererClass.CheckRO: ro = nil, CreateBufferFirst"));
    EXPECT_THROW(q->CreateBuffers(nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("QuadsRendererClass.CreateBuffers: d3dd = nil"));
    yorv_test::Reports().clear();
    q->Free();
}

TEST_F(SpriteBatch, NothingIsDrawnWithoutClients)
{
    Batch->RenderSelf();
    // An empty table must give no draw call at all, not a draw of zero primitives.
    EXPECT_EQ(DrawnPrimitives(), std::vector<uint32_t>{});
}

}  // namespace
