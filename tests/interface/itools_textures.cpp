// The estimate of the interface's texture memory: each distinct texture of
// the image nodes once, repeated uses counted; DEBUG REFRESHTITS stores it.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_PolygonNode.h"
#include "render/RE_TextureMan.h"

namespace {

// A texture of a given top-level size, without a device texture.
class TSizedTexture : public ITexture {
public:
    TSizedTexture(uint32_t width, uint32_t height)
    {
        Desc_.Width = width;
        Desc_.Height = height;
    }
    ~TSizedTexture() override = default;
    const std::shared_ptr<gfx::ITexture>& GetD3DTexture() override { return None_; }
    const gfx::TSurfaceDesc& GetSurfaceDesc() const override { return Desc_; }

private:
    std::shared_ptr<gfx::ITexture> None_;
    gfx::TSurfaceDesc Desc_;
};

class TextureStatsTest : public ui_test::TTreeTest {
protected:
    TImageNode* Image(TSimpleNode* parent, const std::string& name, ITexture* texture)
    {
        auto* n = Add<TImageNode>(parent, name);
        n->Texture = texture;
        return n;
    }

    TSizedTexture Big{64, 32}, Small{16, 16};
};

TEST_F(TextureStatsTest, TwoNodesSharingATextureCountItOnce)
{
    TImageNode* a = Image(Desk, "a", &Big);
    Image(a, "b", &Big);  // a child of an image node is walked too
    Image(Desk, "c", &Small);
    Image(Desk, "none", nullptr);
    auto* box = Add<TMegaButton>(Desk, "box");
    Image(box, "d", &Small);
    EXPECT_EQ(iTools->CountTextureBytes(), 64u * 32 * 4 + 16 * 16 * 4);
    EXPECT_EQ(iTools->InterfaceTextureCount, 2u);
    EXPECT_EQ(iTools->RepeatedTextureUses, 2);
    // Only the refresh stores the bytes.
    EXPECT_EQ(iTools->InterfaceTextureBytes, 0u);
    M.RunCommand("engine_Serv('DEBUG', 'refreshtits')");
    EXPECT_EQ(iTools->InterfaceTextureBytes, 9216u);
    EXPECT_TRUE(yorv_test::Reports().empty());

    // The repeated uses start again at every count.
    a->Texture = &Small;
    EXPECT_EQ(iTools->CountTextureBytes(), 9216u);
    EXPECT_EQ(iTools->InterfaceTextureCount, 2u);  // Big still on b
    EXPECT_EQ(iTools->RepeatedTextureUses, 2);
}

TEST_F(TextureStatsTest, NoImagesNoDesktop)
{
    EXPECT_EQ(iTools->CountTextureBytes(), 0u);
    EXPECT_EQ(iTools->InterfaceTextureCount, 0u);
    Image(Desk, "a", &Big);
    DeskTop = nullptr;
    EXPECT_EQ(iTools->CountTextureBytes(), 0u);
    DeskTop = Desk;
}

TEST_F(TextureStatsTest, HugeTexturesDoNotWrap)
{
    // 2^34 bits: a 32-bit bit total would have wrapped long before.
    TSizedTexture huge{16384, 16384}, more{16384, 16384}, vast{65536, 65536};
    Image(Desk, "a", &huge);
    Image(Desk, "b", &more);
    Image(Desk, "c", &Big);
    EXPECT_EQ(iTools->CountTextureBytes(), 2147483648u + 8192u);
    // Beyond the 32-bit byte count: held at its limit.
    Image(Desk, "d", &vast);
    EXPECT_EQ(iTools->CountTextureBytes(), UINT32_MAX);
}

}  // namespace
