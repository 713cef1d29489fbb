#pragma once
// Devices for the render-resource tests: the recording device (every call
// logged) or the OpenGL device read back, both made through RE_InitDevices,
// with a fresh buffer pool for each test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VarManager.h"
#include "core/eClasses.h"
#include "platform/gfx.h"
#include "platform/gfx_record.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_TextureMan.h"

namespace devkit {

// A texture node for tests: hands out one device texture.
class TTestTexture : public ITexture {
public:
    explicit TTestTexture(std::shared_ptr<gfx::ITexture> t) : Texture(std::move(t)) {}
    ~TTestTexture() override = default;
    const std::shared_ptr<gfx::ITexture>& GetD3DTexture() override { return Texture; }
    std::shared_ptr<gfx::ITexture> Texture;
};

inline bool Alive(uint32_t handle)
{
    return FindObjectByHandle(handle) != nullptr;
}

// The shared parts: settings, the device through RE_InitDevices, a fresh
// pool, and the clean-up in the order the resources need.
class TDeviceTest : public ::testing::Test {
protected:
    void MakeDevice(TDriverFactory factory, bool fullscreen, int width, int height)
    {
        SavedFactory_ = RE_DriverFactory();
        SavedSetup_ = SetupConfig;
        Made_ = true;
        RE_DriverFactory() = std::move(factory);
        SetupConfig.Fullscreen = fullscreen ? 1 : 0;
        SetupConfig.DeviceType = gfx::D3DDEVTYPE_HAL;
        SetupConfig.Width = width;
        SetupConfig.Height = height;
        SetupConfig.BackBufferFormat = int32_t(gfx::D3DFMT_X8R8G8B8);
        SetupConfig.DepthStencilFormat = int32_t(gfx::D3DFMT_D24S8);
        SetupConfig.MultiSampleType = 0;
        SetupConfig.AdapterOrdinal = 0;
        Routine.RE_InitDevices(nullptr);
        delete BuffersMan;
        BuffersMan = new BuffersManagerClass(2000, 1000);
    }
    void TearDown() override
    {
        if (!Made_) return;
        Made_ = false;
        // Objects released during the test, then the pools, then the device.
        EODestroyManager().Process();
        delete BuffersMan;
        BuffersMan = new BuffersManagerClass(2000, 1000);
        Routine.DeviceRenderTargetSurface.reset();
        RE_ReleaseDevices();
        RE_DriverFactory() = SavedFactory_;
        SetupConfig = SavedSetup_;
    }

    D3DRoutineClass Routine;

private:
    bool Made_ = false;
    TDriverFactory SavedFactory_;
    TSetupConfig SavedSetup_;
};

// The recording device; Log holds every call made after SetUp. Resources are
// named from 2 on ("vb2", "ib3" ...): the back buffer is surf1.
class TRecordTest : public TDeviceTest {
protected:
    void SetUp() override
    {
        Log = std::make_shared<gfx::TCallLog>();
        auto log = Log;
        MakeDevice([log] { return gfx::CreateRecordDriver(gfx::TRecordOptions{}, log); }, false, 0, 0);
        ASSERT_TRUE(d3dd);
        Log->Clear();
    }
    std::vector<std::string> Calls() const { return Log->Calls(); }
    size_t Count(const std::string& call) const { return Log->Count(call); }
    size_t CountPrefix(const std::string& prefix) const { return Log->CountPrefix(prefix); }
    uint32_t RS(uint32_t state) const
    {
        uint32_t v = 0;
        d3dd->GetRenderState(state, v);
        return v;
    }

    std::shared_ptr<gfx::TCallLog> Log;
};

struct TPixel {
    int r, g, b, a;
};

// The OpenGL device on a W x H back buffer; skips where no context can be made.
template <int Width = 32, int Height = 32>
class TGLTestOfSize : public TDeviceTest {
protected:
    static constexpr int W = Width, H = Height;
    void SetUp() override
    {
        // A device that cannot be made would end the program through the
        // setup tool: try one first and skip without it.
        {
            auto driver = gfx::CreateGLDriver();
            gfx::TPresentParams p;
            p.Windowed = 1;
            p.BackBufferWidth = W;
            p.BackBufferHeight = H;
            p.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
            p.EnableAutoDepthStencil = 1;
            p.AutoDepthStencilFormat = gfx::D3DFMT_D24S8;
            std::shared_ptr<gfx::IDevice> probe;
            if (driver->GetAdapterCount() == 0 ||
                driver->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, 0x44, p, probe) != gfx::D3D_OK || !probe)
                GTEST_SKIP() << "no OpenGL 3.3 context can be made here (run with SDL_VIDEODRIVER=offscreen)";
        }
        MakeDevice([] { return gfx::CreateGLDriver(); }, true, W, H);
        ASSERT_TRUE(d3dd);
        d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override
    {
        Textures.clear();
        TDeviceTest::TearDown();
    }
    std::vector<uint32_t> ReadBack()
    {
        std::shared_ptr<gfx::ISurface> bb;
        d3dd->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, bb);
        gfx::TLockedRect lr;
        EXPECT_EQ(bb->LockRect(lr, nullptr, gfx::D3DLOCK_READONLY), gfx::D3D_OK);
        std::vector<uint32_t> out(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            std::memcpy(&out[size_t(y) * W], static_cast<const uint8_t*>(lr.Bits) + y * lr.Pitch, size_t(W) * 4);
        bb->UnlockRect();
        return out;
    }
    static TPixel Split(uint32_t argb)
    {
        return {int(argb >> 16 & 255), int(argb >> 8 & 255), int(argb & 255), int(argb >> 24)};
    }
    // A W x H texture of ARGB texels, rows top first.
    devkit::TTestTexture* MakeTexture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels)
    {
        std::shared_ptr<gfx::ITexture> t;
        EXPECT_EQ(d3dd->CreateTexture(w, h, 1, 0, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED, t), gfx::D3D_OK);
        gfx::TLockedRect lr;
        EXPECT_EQ(t->LockRect(0, lr, nullptr, 0), gfx::D3D_OK);
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.Bits) + y * lr.Pitch, &texels[size_t(y) * w], size_t(w) * 4);
        t->UnlockRect(0);
        Textures.push_back(std::make_unique<devkit::TTestTexture>(t));
        return Textures.back().get();
    }

    std::vector<std::unique_ptr<devkit::TTestTexture>> Textures;
};
class TGLTest : public TGLTestOfSize<> {};

}  // namespace devkit
