// A head viewport of the preview list whose name has a clip under
// "cinematics/" (a video figure), drawn over a finished frame on the OpenGL
// device and read back: its rectangle shows the clip's current picture as
// the clock runs, and no pixel outside it changes. Runs headless on Mesa
// (SDL_VIDEODRIVER=offscreen); skips without a context.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "interface/IE_ViewPortList.h"
#include "platform/fs.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_TEngine.h"
#include "render/RE_Updater.h"
#include "render/RE_Video.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "support/TestSupport.h"
#include "tests/interface/PreviewReadbackKit.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/RootTestKit.h"
#include "tests/render/TextureKit.h"
#include "tests/render/VideoKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using videokit::Colours;

using previewkit::FrameColour;

class PreviewVideoReadback : public previewkit::TPreviewReadback<64, 48> {
protected:
    void SetUp() override
    {
        TPreviewReadback::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Data.Make();
        std::filesystem::create_directories(Data.Dir + "cinematics");
        videokit::WriteFlat(Data.Dir + "cinematics/talk.avi", 16);
        fs::FlushCache();
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        Lua.RunCommand("mesh = {}");
        MakeRootAndList();
    }
    void TearDown() override
    {
        if (Scope) {
            DropRootAndList();
            LuaMachine = nullptr;
            Data.Drop();
        }
        TPreviewReadback::TearDown();
    }
    // ms of the fixed clock through the updater.
    static void Run(int ms)
    {
        int32_t steps = 0;
        for (int t = 0; t < ms; t += 20) IUpdaterTicks->Tick(steps, 20.0f);
    }
    std::vector<uint32_t> Draw(int32_t index) { return TPreviewReadback::Draw(index, Rect); }
    static bool Inside(int x, int y) { return x >= 8 && x < 40 && y >= 8 && y < 32; }

    texkit::TDataFolder Data;
    TLuaMachine Lua;
    roottest::TEnvironmentScope World;
    const TViewPortRect Rect{8, 8, 40, 32};  // interface units; the screen's scale is 1
};

TEST_F(PreviewVideoReadback, TheRectangleShowsTheClipsCurrentPicture)
{
    const int32_t index = List->SetViewPort("talk", Rect, false, TViewPortList::KindHead, 0, true);
    ASSERT_EQ(index, 0);
    int now = 0;
    for (int t : {0, 140, 260, 520, 730}) {
        Run(t - now);
        now = t;
        const std::vector<uint32_t> got = Draw(index);
        const uint32_t want = Colours[t / 100];
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t g = got[size_t(y) * W + size_t(x)] | 0xFF000000;
                const bool ok = Inside(x, y) ? videokit::Near(g, want, 40) : g == FrameColour;
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "at " << t << " ms, pixel " << x << "," << y << ": " << std::hex << g;
            }
        EXPECT_EQ(wrong, 0) << "at " << t << " ms";
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Hidden, the viewport's clip shows no picture (the viewport's own clear may
// still blank its rectangle).
TEST_F(PreviewVideoReadback, AHiddenClipShowsNoPicture)
{
    const int32_t index = List->SetViewPort("talk", Rect, false, TViewPortList::KindHead, 0, true);
    Run(100);
    List->HideViewPort(index);
    const std::vector<uint32_t> got = Draw(index);
    int shown = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) shown += videokit::Near(got[size_t(y) * W + size_t(x)] | 0xFF000000, Colours[1], 40);
    EXPECT_EQ(shown, 0);
}

}  // namespace
