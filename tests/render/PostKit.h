#pragma once
// A working folder with the demo's effect file and a small noise texture, as
// the post-process manager expects them, for the post-processing tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "render/RE_PostProcess.h"
#include "support/TestSupport.h"

namespace postkit {

// An uncompressed A8R8G8B8 DDS file of w x h texels (one level).
inline std::string MakeDDS(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels)
{
    std::string out = "DDS ";
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i) & 0xFF));
    };
    u32(124);
    u32(0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
    u32(h);
    u32(w);
    u32(w * 4);
    u32(0);
    u32(0);
    for (int i = 0; i < 11; ++i) u32(0);
    u32(32);
    u32(0x41);  // RGB with alpha
    u32(0);
    u32(32);
    u32(0x00FF0000);
    u32(0x0000FF00);
    u32(0x000000FF);
    u32(0xFF000000);
    u32(0x1000);
    for (int i = 0; i < 4; ++i) u32(0);
    for (uint32_t t : texels) u32(t);
    return out;
}

inline std::string DemoEffectText()
{
    return yorv_test::ReadText(std::string(YORV_SOURCE_DIR) + "/data/demo/data/shaders/post_process.fx");
}

// Changes into a fresh folder holding data/shaders (the demo's effect file
// plus extra, and the demo's pixel shaders) and the noise texture; back at
// the end.
class TPostFolder {
public:
    explicit TPostFolder(const std::string& extraEffectText = "", bool noise = true)
    {
        Dir = yorv_test::MakeTempDir();
        EXPECT_EQ(getcwd(Saved_, sizeof Saved_), Saved_);
        EXPECT_EQ(chdir(Dir.c_str()), 0);
        fs::CreateDir("data");
        fs::CreateDir("data/shaders");
        fs::CreateDir("data/textures");
        fs::CreateDir("data/textures/general");
        yorv_test::WriteText(PostProcessEffectFile, DemoEffectText() + extraEffectText);
        for (const char* f : {"pspost.txt", "pspost_grayscale.txt"})
            yorv_test::WriteText(std::string("data/shaders/") + f,
                                 yorv_test::ReadText(std::string(YORV_SOURCE_DIR) + "/data/demo/data/shaders/" + f));
        if (noise) {
            std::vector<uint32_t> texels(16);
            for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 0x111111u);
            yorv_test::WriteText(PostProcessNoiseFile, MakeDDS(4, 4, texels));
        }
    }
    ~TPostFolder() { EXPECT_EQ(chdir(Saved_), 0); }
    std::string Dir;

private:
    char Saved_[PATH_MAX] = {};
};

// The manager as the root switches it on: cleared, enabled, loaded.
inline bool LoadManager(uint32_t w, uint32_t h)
{
    TPostProcessManager& m = PostProcessManager();
    m.Init();
    m.Enable();
    std::string messages;
    const bool ok = m.Load(w, h, PostProcessEffectFile, messages);
    if (!ok) ADD_FAILURE() << messages;
    return ok;
}

}  // namespace postkit
