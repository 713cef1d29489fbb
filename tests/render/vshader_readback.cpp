// A render object drawn through a vertex shader of our own on the OpenGL
// device and read back: the shader file from the data folder, its
// declaration over three streams of a morpher, and constants handed to the
// object before each draw. Runs headless on Mesa; skips when no context can
// be made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx_consts.h"
#include "render/RE_Materials.h"
#include "render/RE_Morph.h"
#include "render/RE_RenderObject.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/TextureKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

// Stream 0 the quad's corners, stream 1 an offset added to each, stream 2
// the vertex colours; c0..c3 a matrix, c4 a colour the vertex colour is
// multiplied by.
const char* const ShaderText = R"(vs_1_1
dcl_position0 v0
dcl_position1 v1
dcl_color v2
add r0.xyz, v0, v1
mov r0.w, v0.w
m4x4 oPos, r0, c0
mul oD0, v2, c4
)";

class VertexShaderReadback : public devkit::TGLTest {
protected:
    void SetUp() override
    {
        TGLTest::SetUp();
        if (IsSkipped()) return;
        Data.Make();
        Data.Write("shaders/offset.vsh", std::vector<uint8_t>(ShaderText, ShaderText + std::strlen(ShaderText)));
        TRenderObject::StreamsInUse = 0;
    }
    void TearDown() override
    {
        Data.Drop();
        TGLTest::TearDown();
    }
    std::shared_ptr<gfx::IVertexBuffer> Buffer(const void* data, uint32_t bytes)
    {
        std::shared_ptr<gfx::IVertexBuffer> vb;
        EXPECT_EQ(d3dd->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, vb), D3D_OK);
        void* p = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, data, bytes);
        vb->Unlock();
        return vb;
    }
    // The colour of a pixel in the left and in the right half, mid-height.
    void Halves(uint32_t& left, uint32_t& right)
    {
        const std::vector<uint32_t> got = ReadBack();
        left = got[size_t(H / 2) * W + 4] | 0xFF000000;
        right = got[size_t(H / 2) * W + W - 5] | 0xFF000000;
    }
    texkit::TDataFolder Data;
};

TEST_F(VertexShaderReadback, AnObjectDrawsThroughItsShaderStreamsAndConstants)
{
    // The left half of the screen, counter-clockwise as a material's
    // culling (CULL_CW) keeps it.
    const float corners[6][3] = {{-1, -1, 0.5f}, {0, 1, 0.5f}, {-1, 1, 0.5f},
                                 {-1, -1, 0.5f}, {0, -1, 0.5f}, {0, 1, 0.5f}};
    const float offsets[6][3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    const uint32_t colours[6] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

    auto* morpher = new MorpherClass();
    morpher->AddStream(0, 6, "base", nullptr, Buffer(corners, sizeof corners), 12);
    morpher->AddStream(1, 6, "offset", nullptr, Buffer(offsets, sizeof offsets), 12);
    morpher->AddStream(2, 6, "colour", nullptr, Buffer(colours, sizeof colours), 4);

    TRenderObject* ro = TRenderObject::CreateByFlags(D3DPOOL_MANAGED, 0, 0, RO_SHADERPATH, 0, 0, 0);
    ro->PrimitiveType = D3DPT_TRIANGLELIST;
    ro->GetMaterial(0)->SetPrimitiveCount(2);
    ro->SetMorpher(morpher);
    ro->SetVertexDeclaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                              {1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 1},
                              {2, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                              D3DDECL_END});
    ro->VertexShaderFileName = "offset.vsh";

    // The matrix's columns as registers: identity.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float orange[4] = {1, 0.5f, 0, 1};
    ro->AddShaderConstant(RO_CONST_FLOAT, 0, identity, 4);
    ro->AddShaderConstant(RO_CONST_FLOAT, 4, orange, 1);
    ro->Render();
    ASSERT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports()[0].Message;
    EXPECT_EQ(ro->PendingShaderConstants(), 0u) << "Render uses the records up";
    EXPECT_EQ(TRenderObject::StreamsInUse, 3u);
    uint32_t left = 0, right = 0;
    Halves(left, right);
    EXPECT_EQ(left, 0xFF000000u) << std::hex << "the offset stream moves the quad off the left half";
    EXPECT_NEAR(int(right >> 16 & 0xFF), 255, 1) << std::hex << right;
    EXPECT_NEAR(int(right >> 8 & 0xFF), 128, 2) << std::hex << right;
    EXPECT_NEAR(int(right & 0xFF), 0, 1) << std::hex << right;

    // New constants for the next draw; a draw without any keeps the last.
    // Then a matrix that mirrors x: the quad back on the left half, turned
    // round, so culled unless the material is two-sided.
    const float green[4] = {0, 1, 0, 1};
    const float mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Row {
        const char* what;
        uint16_t first, count;
        const float* values;
        bool twoSided;
        uint32_t left, right;
    };
    const Row rows[] = {
        {"new colour", 4, 1, green, false, 0xFF000000, 0xFF00FF00},
        {"no constants", 0, 0, nullptr, false, 0xFF000000, 0xFF00FF00},
        {"mirrored", 0, 4, mirror, false, 0xFF000000, 0xFF000000},
        {"mirrored, two-sided", 0, 4, mirror, true, 0xFF00FF00, 0xFF000000},
    };
    for (const Row& row : rows) {
        d3dd->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        if (row.twoSided) ro->GetMaterial(0)->SetTwoSided();
        if (row.values) ro->AddShaderConstant(RO_CONST_FLOAT, row.first, row.values, row.count);
        ro->Render();
        Halves(left, right);
        EXPECT_EQ(left, row.left) << row.what << std::hex << ": " << left;
        EXPECT_EQ(right, row.right) << row.what << std::hex << ": " << right;
    }
    ASSERT_TRUE(yorv_test::Reports().empty()) << yorv_test::Reports()[0].Message;

    ro->Free();
    EODestroyManager().Process();
}

}  // namespace
