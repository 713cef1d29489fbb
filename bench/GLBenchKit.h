#pragma once
// What the benches on the OpenGL device share: white bitmaps in a data
// folder of their own, the device asked of the setup, the root started on it
// with its buffers, a camera it looks through, and a frame presented.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/VarManager.h"
#include "physics/CA_Camera.h"
#include "platform/fs.h"
#include "platform/gfx.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"

namespace benchkit {

// Counts a table's entries (0 for no table), as the game's scripts define it.
inline constexpr const char* LuaLength =
    "function length(t) if type(t) ~= 'table' then return 0 end local n = 0 for _ in pairs(t) do n = n + 1 "
    "end return n end ";

// One plain material on the checker texture for each of the sprite kinds.
inline constexpr const char* LuaSpriteMaterials =
    "local function m(id) return { id = id, texture_technique = 60, diffuse_color = 'FFFFFF', "
    "specular_color = '000000', ambient_color = '000000', emissive_color = '000000', power = 0, "
    "diffuse_map = { name = 'general/checker', mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 0 } } end "
    "materials = { checker = m('1'), fx_burst = m('2'), fx_smoke_blend = m('3'), fx_lamp = m('4'), "
    "fx_smoke_alpha = m('5') } ";

// A side x side white bitmap, 24 bits.
inline std::string WhiteBitmap(int side = 2)
{
    const uint32_t n = uint32_t(side), image = ((n * 3 + 3) & ~3u) * n;
    std::string b = "BM";
    // File and info headers; 0x180001 is one plane of 24 bits.
    for (uint32_t w : {54u + image, 0u, 54u, 40u, n, n, 0x180001u, 0u, image, 2835u, 2835u, 0u, 0u})
        for (int i = 0; i < 4; ++i) b.push_back(char((w >> (8 * i)) & 0xFF));
    return b + std::string(image, '\xFF');
}

// A folder for this run's data (yorv_bench_<name>_<pid> in the temp folder),
// which the data path then names.
inline std::string DataFolder(const std::string& name)
{
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("yorv_bench_" + name + "_" + std::to_string(getpid()))).string();
    fs::CreateDir(dir);
    DataPath = dir + "/";
    return dir;
}

// A white bitmap at dir/path, its folders made.
inline void WriteWhite(const std::string& dir, const std::string& path, int side = 2)
{
    fs::CreateDir((std::filesystem::path(dir + "/" + path).parent_path()).string());
    fs::WriteFileAtomic(dir + "/" + path, WhiteBitmap(side));
}

// False where no OpenGL adapter can be had (no display, no offscreen driver).
inline bool HasGLAdapter()
{
    return gfx::CreateGLDriver()->GetAdapterCount() != 0;
}

// The device the root will make: full screen, w x h, 32-bit colour, 24-bit depth.
inline void AskDevice(int w, int h)
{
    SetupConfig.Fullscreen = 1;
    SetupConfig.DeviceType = gfx::D3DDEVTYPE_HAL;
    SetupConfig.Width = w;
    SetupConfig.Height = h;
    SetupConfig.BackBufferFormat = int32_t(gfx::D3DFMT_X8R8G8B8);
    SetupConfig.DepthStencilFormat = int32_t(gfx::D3DFMT_D24S8);
}

// The root, its device made from the setup and the shared buffers; null when
// no device could be made.
inline TEngineClass* StartRoot()
{
    auto* root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
    TEngine = root;
    root->D3DRoutine.RE_InitDevices(nullptr);
    if (!d3dd) return nullptr;
    BuffersMan = new BuffersManagerClass(2000, 1000);
    return root;
}

// A pinned camera at eye looking at target.
inline CameraClass* NewCamera(const TD3DXVector3& eye, const TD3DXVector3& target)
{
    auto* camera = new CameraClass("generic");
    camera->SetPosTarget(eye, target);
    return camera;
}

// The root's draw objects made and its own viewport seen through camera.
inline void ShowThrough(TEngineClass* root, CameraClass* camera)
{
    root->CreateDrawObjects();
    root->GetViewports()->SetCamera(root->GetOwnViewportKey(), camera);
}

// One frame of the root drawn and presented.
inline void RenderAndPresent(TEngineClass* root)
{
    root->BeginScene();
    root->RenderFrame();
    root->EndScene();
    root->Present();
}

// There is something to draw in: no suns, no ambient.
class TDarkEnvironment : public IRenderEnvironment {
public:
    bool HasEnvironment() override { return true; }
    bool GetAmbient(TD3DColor& ambient) override
    {
        ambient = 0;
        return false;
    }
    int32_t GetSunCount() override { return 0; }
    void GetSun(int32_t, TD3DXVector3&, TD3DXColor&, TD3DColor&) override {}
};

// A bench's world (its Init true once ready), made once a process; null,
// with the benchmark skipped for why, when it could not be made.
template <class T>
T* WorldOrSkip(benchmark::State& state, const char* why = "no OpenGL context (run with SDL_VIDEODRIVER=offscreen)")
{
    static T* world = [] {
        auto* w = new T();
        return w->Init() ? w : nullptr;
    }();
    if (!world) state.SkipWithError(why);
    return world;
}

}  // namespace benchkit
