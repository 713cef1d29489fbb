// Interface nodes on the OpenGL device at 1024 x 768, read back
// (SDL_VIDEODRIVER=offscreen) and compared with the picture the drawing
// rules give: fill, half alpha, a clipped image, a quarter turn, a label.
#include <dlfcn.h>

#include <cmath>
#include <functional>
#include <vector>

#include "TextTestKit.h"
#include "interface/IE_LabelNode.h"

namespace {

// The GL driver stays loaded for the leak check (see text_readback.cpp).
[[maybe_unused]] const bool KeepDriver = [] {
    for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "libdbus-1.so.3",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
    return true;
}();

class NodeReadback : public text_test::TTextFixture<devkit::TGLTestOfSize<1024, 768>> {
protected:
    void TearDown() override
    {
        for (TSimpleNode* n : Nodes) n->Free();
        Nodes.clear();
        TTextFixture::TearDown();
    }
    template <class T = TMegaButton>
    T* Node(std::initializer_list<std::pair<const char*, const char*>> props)
    {
        auto* n = new T();
        n->Name = "n" + std::to_string(Nodes.size());
        for (const auto& [k, v] : props) n->SetProperty(k, v);
        Nodes.push_back(n);
        return n;
    }
    void Draw()
    {
        for (TSimpleNode* n : Nodes) {
            auto* s = n->AsSens();
            s->Rebuild();
            s->Render();
        }
    }
    // Pixels whose colour differs from want(x, y) by more than 1 a channel.
    int Mismatches(const std::vector<uint32_t>& got, const std::function<uint32_t(int, int)>& want, int x0, int y0,
                   int x1, int y1)
    {
        int bad = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const devkit::TPixel g = Split(got[size_t(y) * W + x]), w = Split(want(x, y));
                if (std::abs(g.r - w.r) > 1 || std::abs(g.g - w.g) > 1 || std::abs(g.b - w.b) > 1) {
                    if (bad < 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << g.r << " " << g.g << " " << g.b;
                    ++bad;
                }
            }
        return bad;
    }

    std::vector<TSimpleNode*> Nodes;
};

TEST_F(NodeReadback, FillAlphaImageTurnAndLabel)
{
    Node({{"LEFT", "10"}, {"TOP", "10"}, {"WIDTH", "100"}, {"HEIGHT", "50"}, {"COLOR", "FF0000"}});
    Node({{"LEFT", "200"}, {"TOP", "10"}, {"WIDTH", "100"}, {"HEIGHT", "50"}, {"COLOR", "00FF00"}, {"ALPHA", "50"}});
    // Texels: blue columns 0..31, red 32..63; the clip shows the blue half.
    std::vector<uint32_t> texels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) texels[size_t(y) * 64 + x] = x < 32 ? 0xFF0000FF : 0xFFFF0000;
    auto* img = Node<TImageNode>({{"LEFT", "10"}, {"TOP", "100"}, {"WIDTH", "64"}, {"HEIGHT", "64"},
                                  {"IMAGEWIDTH", "64"}, {"IMAGEHEIGHT", "64"}, {"IMAGECLIPRIGHT", "16"},
                                  {"IMAGECOLOR", "FFFFFF"}});
    img->Texture = MakeTexture(64, 64, texels);
    auto* turned = Node({{"LEFT", "400"}, {"TOP", "100"}, {"WIDTH", "100"}, {"HEIGHT", "40"}, {"COLOR", "FFFFFF"}});
    turned->SetAngle(static_cast<float>(M_PI + M_PI / 2));
    auto* label = Node({{"LEFT", "600"}, {"TOP", "300"}, {"WIDTH", "200"}, {"HEIGHT", "40"}, {"TEXTWIDTH", "200"},
                        {"TEXTHEIGHT", "40"}, {"TEXTCOLOR", "FFFFFF"}, {"TEXTSTYLE", "NORMAL"}});
    TextLayer = new TTextLayer();
    TextLayer->Create(1);
    label->SetText("ab");
    TextLayer->Clear();
    Draw();
    TextLayer->Flush();
    const std::vector<uint32_t> got = ReadBack();

    auto in = [](int x, int y, int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; };
    // Quarter of the image: the quad runs from 10.5 to 26.5 and 100.5 to
    // 164.5, so the pixels whose centres lie inside are 11..26 and 101..164.
    const auto want = [&](int x, int y) -> uint32_t {
        if (in(x, y, 10, 10, 110, 60)) return 0xFFFF0000;
        if (in(x, y, 200, 10, 300, 60)) return 0xFF008000;
        if (in(x, y, 11, 101, 27, 165)) return 0xFF0000FF;
        if (in(x, y, 430, 70, 470, 170)) return 0xFFFFFFFF;
        return 0xFF000000;
    };
    EXPECT_EQ(Mismatches(got, want, 0, 0, 520, 200), 0);
    // The label's glyphs: lit pixels inside its text rectangle only.
    int inside = 0, outside = 0;
    for (int y = 200; y < 400; ++y)
        for (int x = 520; x < 1024; ++x)
            if (got[size_t(y) * W + x] & 0xFFFFFF) (in(x, y, 600, 300, 800, 340) ? inside : outside)++;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

}  // namespace
