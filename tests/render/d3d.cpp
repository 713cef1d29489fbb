// The device creation from the settings record and the device-state cache,
// on the recording device.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "platform/dxerr.h"
#include "platform/gfx_device_base.h"
#include "platform/gfx_record.h"
#include "render/RE_D3D.h"
#include "support/TestSupport.h"

namespace {

using namespace gfx;

// The setup-tool step ends the program; here it throws instead.
struct TSetupToolStarted {
    // The text handed to the step, kept so that a test can compare it after the throw has unwound
    // RE_InitDevices.
    std::string Reason;
};

// Each test runs against global state: the settings, the setup-tool step, the driver factory, d3d
// and d3dd. SetUp replaces what the tests need and TearDown puts it back. Some tests call TearDown
// and SetUp in a loop to get a fresh device for each row, so the two must stay a balanced pair.
class D3D : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedConfig = SetupConfig;
        // Saved before the next line overwrites it; a second SetUp without a TearDown between
        // would save the throwing step as the original.
        savedStep = StartSetupToolAndEnd();
        StartSetupToolAndEnd() = [](const std::string& reason) { throw TSetupToolStarted{reason}; };
        SetupConfig = DefaultSetupConfig();
        SetupConfig.Fullscreen = 0;
        SetupConfig.DepthStencilFormat = D3DFMT_D24S8;
        SetupConfig.AdapterDescription = "Recording adapter";
        options = TRecordOptions{};
        log = std::make_shared<TCallLog>();
        // The lambda captures the fixture, so options and log are read when the driver is made,
        // not here. A test can therefore change options after SetUp, as long as it does so before
        // RE_InitDevices.
        RE_DriverFactory() = [this] { return CreateRecordDriver(options, log); };
    }
    void TearDown() override
    {
        // The routine is a fixture member and outlives this function, so its hold on the render
        // target has to be dropped by hand before the device goes.
        routine.DeviceRenderTargetSurface.reset();
        RE_ReleaseDevices();
        d3d.reset();
        d3dd.reset();
        // The factory set in SetUp points into this fixture and must not stay behind once the
        // fixture is destroyed.
        RE_DriverFactory() = [] { return CreateGLDriver(); };
        StartSetupToolAndEnd() = savedStep;
        SetupConfig = savedConfig;
    }
    // A created device with an empty log.
    void Device()
    {
        routine.RE_InitDevices(nullptr);
        // A failed ASSERT returns from this helper alone; the calling test still goes on to its
        // next line.
        ASSERT_TRUE(d3dd);
        // Creation itself sends render states and other calls. With them cleared, a count of 1 in
        // a test means one call made by that test.
        log->Clear();
    }
    // Gives the reason passed to the setup-tool step, or an empty string when RE_InitDevices
    // returns normally. Another exception, such as EShutdownRequested, is not caught here and
    // fails the test.
    std::string SetupToolReason()
    {
        try {
            routine.RE_InitDevices(nullptr);
        } catch (const TSetupToolStarted& s) {
            return s.Reason;
        }
        return "";
    }
    size_t Count(const std::string& call) const { return log->Count(call); }

    TSetupConfig savedConfig;
    TSetupToolStep savedStep;
    TRecordOptions options;
    // Shared with the recording driver, so it can still be read after the device is released.
    // SetUp makes a new one, which starts the counts at zero.
    std::shared_ptr<TCallLog> log;
    D3DRoutineClass routine;
};

TEST_F(D3D, WindowedDeviceFromTheSettings)
{
    options.DisplayMode = TDisplayMode{1280, 1024, 75, D3DFMT_X8R8G8B8};
    EXPECT_EQ(routine.RE_InitDevices(nullptr), D3D_OK);
    ASSERT_TRUE(d3d);
    ASSERT_TRUE(d3dd);
    // The whole list is compared, so an extra call or a changed order fails too. CreateDevice is
    // asked for a size of 0 by 0 here, and the real size is read back from the present parameters
    // below.
    const std::vector<std::string> expect = {
        "GetAdapterCount()", "GetAdapterIdentifier(0,0)", "CheckDeviceMultiSampleType(0,1,22,1,0)",
        "GetAdapterDisplayMode(0)", "CreateDevice(0,1,68,1,0,0,0)", "GetRenderTarget(0)",
        "SetRenderState(26,1)", "SetRenderState(29,0)", "SetRenderState(143,1)"};
    EXPECT_EQ(log->Calls(), expect);
    const TPresentParams& p = RE_PresentParams();
    EXPECT_EQ(p.Windowed, 1);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferWidth, options.WindowWidth);  // the client area, as the device chose it
    EXPECT_EQ(p.EnableAutoDepthStencil, 1);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(RE_DisplayMode().Width, 1280u);
    std::shared_ptr<ISurface> rt, held;
    d3dd->GetRenderTarget(0, rt);
    routine.GetRenderTargetSurface(held);
    EXPECT_EQ(held, rt);
    // std::function::target gives a non-null pointer only when the stored callable has exactly
    // this type, so this shows that a plain function is installed in the hook, without saying
    // which one.
    EXPECT_EQ(ErrorHooks().ReleaseDevices.target<void (*)()>() != nullptr, true);
}

TEST_F(D3D, FullScreenDeviceFromTheSettings)
{
    // Any non-zero flag is full screen: 2 must not leave the program without a device.
    for (uint8_t flag : {uint8_t(1), uint8_t(2)}) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(flag));
        // RE_InitDevices does nothing while a device exists, so each flag needs the previous
        // device gone. The settings are reloaded as well and must be filled in after SetUp.
        TearDown();
        SetUp();
        SetupConfig.Fullscreen = flag;
        SetupConfig.Width = 800;
        SetupConfig.Height = 600;
        SetupConfig.RefreshRate = 85;
        SetupConfig.BackBufferFormat = D3DFMT_R5G6B5;
        routine.RE_InitDevices(nullptr);
        ASSERT_TRUE(d3dd);
        // D3DFMT_R5G6B5 is 23: the format from the settings is asked for both as the display
        // format and as the back-buffer format.
        EXPECT_EQ(Count("CheckDeviceType(0,1,23,23,0)"), 1u);
        EXPECT_EQ(Count("CheckDeviceMultiSampleType(0,1,22,0,0)"), 1u);
        // The desktop mode is not read, since full screen takes its format from the settings.
        EXPECT_EQ(Count("GetAdapterDisplayMode(0)"), 0u);
        EXPECT_EQ(Count("CreateDevice(0,1,68,0,800,600,0)"), 1u);
        const TPresentParams& p = RE_PresentParams();
        EXPECT_EQ(p.Windowed, 0);
        EXPECT_EQ(p.BackBufferCount, 1u);
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, 85u);
        EXPECT_EQ(p.BackBufferFormat, D3DFMT_R5G6B5);
    }
}

TEST_F(D3D, SecondCallDoesNothing)
{
    Device();
    // Holding the first device keeps its address in use, so the equality below cannot be met by a
    // new device placed at the same address.
    auto device = d3dd;
    EXPECT_EQ(routine.RE_InitDevices(nullptr), D3D_OK);
    EXPECT_TRUE(log->Calls().empty());
    EXPECT_EQ(d3dd, device);
}

TEST_F(D3D, BehaviourFlagsAreTriedInTurn)
{
    // The options hold the flags in hex and the log prints them in decimal: 0x44 is 68, 0x84 is
    // 132 and 0x24 is 36. With 68 refused, 132 succeeds and 36 is never tried.
    options.FailingBehaviourFlags = {0x44};
    routine.RE_InitDevices(nullptr);
    ASSERT_TRUE(d3dd);
    EXPECT_EQ(log->CountPrefix("CreateDevice(0,1,68,"), 1u);
    EXPECT_EQ(log->CountPrefix("CreateDevice(0,1,132,"), 1u);
    EXPECT_EQ(log->CountPrefix("CreateDevice(0,1,36,"), 0u);
}

TEST_F(D3D, NoDeviceNamesTheAdapterAndStartsTheSetupTool)
{
    options.Adapters = {"First", "Second", "Third"};
    // All three combinations are refused, which is why each row below counts three CreateDevice
    // calls before the setup tool starts.
    options.FailingBehaviourFlags = {0x44, 0x84, 0x24};
    struct Row {
        const char* description;
        const char* named;
    };
    // An unknown description names the last adapter; the device is still
    // asked of the settings' ordinal.
    const Row rows[] = {{"Second", "Second"}, {"Nothing like it", "Third"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        // Each row starts without a driver object, so the adapters are looked through again with
        // the new description.
        d3d.reset();
        yorv_test::Reports().clear();
        log->Clear();
        SetupConfig.AdapterDescription = row.description;
        SetupConfig.AdapterOrdinal = 0;
        const std::string text = std::string("d3d.CreateDevice failed(") + row.named + ")";
        EXPECT_EQ(SetupToolReason(), text);
        EXPECT_TRUE(yorv_test::Reported(text));  // the plain box
        EXPECT_EQ(log->CountPrefix("CreateDevice(0,"), 3u);
        EXPECT_FALSE(d3dd);
    }
}

TEST_F(D3D, FullScreenModeNotAvailable)
{
    // The windowed path makes no CheckDeviceType call, so the failure set below needs full screen
    // to be met.
    SetupConfig.Fullscreen = 1;
    options.FailCheckDeviceType = true;
    EXPECT_EQ(SetupToolReason(), "d3d.CheckDeviceType(fullscreen) failed");
    EXPECT_TRUE(yorv_test::Reported("d3d.CheckDeviceType(fullscreen) failed"));
    EXPECT_EQ(log->CountPrefix("CreateDevice"), 0u);
}

TEST_F(D3D, MultisamplingAsTheCheckAllows)
{
    SetupConfig.MultiSampleType = 4;
    struct Row {
        uint32_t max;
        uint8_t supported;
        uint32_t asked;
    };
    // Four samples are asked for each time. A limit of 2 turns multisampling off altogether rather
    // than lowering it to 2; a limit of 8 leaves the 4 as asked.
    const Row rows[] = {{2, 0, 0}, {8, 1, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.max);
        TearDown();
        SetUp();
        // SetUp has just reloaded the default settings, so the value has to be set again for each
        // row.
        SetupConfig.MultiSampleType = 4;
        options.MaxMultiSample = row.max;
        routine.RE_InitDevices(nullptr);
        ASSERT_TRUE(d3dd);
        EXPECT_EQ(routine.MultisampleSupported, row.supported);
        EXPECT_EQ(RE_PresentParams().MultiSampleType, row.asked);
        // The antialias state goes on whether or not the check passed.
        EXPECT_EQ(Count("SetRenderState(161,1)"), 1u);
    }
}

TEST_F(D3D, FailuresReportedWithTheirMessages)
{
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they change the
        // options passed in, after SetUp has reset them.
        void (*arrange)(TRecordOptions&);
        const char* message;
    };
    const Row rows[] = {
        {"display mode", [](TRecordOptions& o) { o.FailDisplayMode = true; },
         "Failed RE_InitDevices.GetDisplayAdapter(wm): "},
        {"render target", [](TRecordOptions& o) { o.FailGetRenderTarget = true; },
         "d3dd.GetRenderTarget(0,DeviceRenderTargetSurface)"},
        {"antialias", [](TRecordOptions& o) { o.FailingRenderStates = {D3DRS_MULTISAMPLEANTIALIAS}; },
         "d3dd.SetRenderState(D3DRS_MULTISAMPLEANTIALIAS,iTrue)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // Emptied so that entry 0 below is the first report of this row and not one left by an
        // earlier row.
        yorv_test::Reports().clear();
        // Without multisampling the antialias state is not sent, and the third row would have
        // nothing to fail on.
        SetupConfig.MultiSampleType = 2;
        row.arrange(options);
        EXPECT_THROW(routine.RE_InitDevices(nullptr), EShutdownRequested);
        ASSERT_FALSE(yorv_test::Reports().empty());
        // ReportHResult: the message, a carriage return, the error text.
        EXPECT_EQ(yorv_test::Reports()[0].Message.rfind(std::string(row.message) + "\r", 0), 0u);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    }
}

TEST_F(D3D, NoDriverObject)
{
    // A null driver is reported and ends in EShutdownRequested, not in the setup-tool step.
    RE_DriverFactory() = [] { return std::shared_ptr<IDriver>(); };
    EXPECT_THROW(routine.RE_InitDevices(nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Failed RE_InitDevices.Direct3DCreate (D3D_SDK_VERSION)"));
    EXPECT_FALSE(d3dd);
}

TEST_F(D3D, ReleaseEndsTheSceneAndDropsBoth)
{
    Device();
    // Dropped first, as in TearDown, so that the routine holds no surface of the device being
    // released.
    routine.DeviceRenderTargetSurface.reset();
    RE_ReleaseDevices();
    EXPECT_FALSE(d3d);
    EXPECT_FALSE(d3dd);
    EXPECT_EQ(Count("EndScene()"), 1u);
    RE_ReleaseDevices();  // nothing left: nothing happens
    EXPECT_EQ(Count("EndScene()"), 1u);
}

// --- The state cache -------------------------------------------------------

TEST_F(D3D, SameStageStateTwiceReachesTheDeviceOnce)
{
    Device();
    // The log prints numbers: D3DTSS_COLOROP is 1 and D3DTOP_MODULATE is 4, hence "(0,1,4)" for
    // stage 0.
    SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    EXPECT_EQ(Count("SetTextureStageState(0,1,4)"), 1u);
    SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_MODULATE);  // another stage: its own entry
    EXPECT_EQ(Count("SetTextureStageState(1,1,4)"), 1u);
    SetSamplerStateCached(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetSamplerStateCached(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    EXPECT_EQ(Count("SetSamplerState(2,6,2)"), 1u);
}

TEST_F(D3D, ResetSendsEveryTrackedStateAgain)
{
    Device();
    // These six stage states and the three sampler states below are the ones the cache tracks. A
    // type added to the cache belongs here too, and must not be among those the next test expects
    // to pass through.
    const uint32_t stageTypes[] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP,
                                   D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS};
    const uint32_t samplerTypes[] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER};
    auto setAll = [&] {
        for (uint32_t s = 0; s < StageCount; ++s) {
            for (uint32_t t : stageTypes) SetTextureStageStateCached(s, t, 3);
            for (uint32_t t : samplerTypes) SetSamplerStateCached(s, t, 2);
        }
    };
    // The first round sends each entry once and the second sends nothing. With eight stages that
    // is 48 stage calls and 24 sampler calls, which become 96 and 48 after the reset.
    setAll();
    setAll();
    EXPECT_EQ(log->CountPrefix("SetTextureStageState("), StageCount * 6);
    EXPECT_EQ(log->CountPrefix("SetSamplerState("), StageCount * 3);
    // Besides forgetting the tracked values, the reset sends the same three render states that
    // device creation sends.
    RenderStatesCacheReset();
    EXPECT_EQ(Count("SetRenderState(26,1)"), 1u);
    EXPECT_EQ(Count("SetRenderState(29,0)"), 1u);
    EXPECT_EQ(Count("SetRenderState(143,1)"), 1u);
    setAll();
    EXPECT_EQ(log->CountPrefix("SetTextureStageState("), StageCount * 6 * 2);
    EXPECT_EQ(log->CountPrefix("SetSamplerState("), StageCount * 3 * 2);
}

TEST_F(D3D, UntrackedStatesAlwaysGoThrough)
{
    Device();
    // Two identical rounds: a cached state would be counted once, so a count of 2 shows that the
    // call went straight through.
    for (int i = 0; i < 2; ++i) {
        SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        SetSamplerStateCached(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        SetSamplerStateCached(0, D3DSAMP_MIPMAPLODBIAS, 0);
        SetRenderState(D3DRS_ZENABLE, 1);
    }
    EXPECT_EQ(Count("SetTextureStageState(0,5,2)"), 2u);
    EXPECT_EQ(Count("SetSamplerState(0,1,3)"), 2u);
    EXPECT_EQ(Count("SetSamplerState(0,8,0)"), 2u);
    EXPECT_EQ(Count("SetRenderState(7,1)"), 2u);
    // A stage past the eight has no entry: it reaches the device (which refuses it).
    SetTextureStageStateCached(9, D3DTSS_COLOROP, 4);
    SetTextureStageStateCached(9, D3DTSS_COLOROP, 4);
    EXPECT_EQ(Count("SetTextureStageState(9,1,4)"), 2u);
}

TEST_F(D3D, TextureFVFStreamAndShaderCaches)
{
    Device();
    // The recording device numbers objects in creation order across all kinds, so this test sees
    // tex2, tex3, vb4 and ps5. Creating another object earlier would shift the names expected
    // below.
    std::shared_ptr<ITexture> a, b;
    ASSERT_EQ(d3dd->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, a), D3D_OK);
    ASSERT_EQ(d3dd->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, b), D3D_OK);
    SetTextureCached(0, nullptr);  // nothing there at start
    SetTextureCached(0, a);
    SetTextureCached(0, a);
    SetTextureCached(0, b);
    // 0x10000 cut to 16 bits is stage 0, where b is already set, so tex3 is still counted once.
    SetTextureCached(0x10000, b);  // the stage is a 16-bit number
    EXPECT_EQ(Count("SetTexture(0,nil)"), 0u);
    EXPECT_EQ(Count("SetTexture(0,tex2)"), 1u);
    EXPECT_EQ(Count("SetTexture(0,tex3)"), 1u);
    // After the reset even the texture already bound is sent again, which brings tex3 to 2.
    ResetTextureCache();
    SetTextureCached(0, b);
    EXPECT_EQ(Count("SetTexture(0,tex3)"), 2u);

    SetFVFCached(0);  // FVF 0 at start
    SetFVFCached(0x104);
    SetFVFCached(0x104);
    EXPECT_EQ(log->CountPrefix("SetFVF("), 1u);

    std::shared_ptr<IVertexBuffer> vb;
    ASSERT_EQ(d3dd->CreateVertexBuffer(240, 0, 0x104, D3DPOOL_MANAGED, vb), D3D_OK);
    // The stride is compared along with the buffer, so 12 after 24 is a new call. Stream 1 has no
    // cache entry, and both of its identical calls reach the device.
    SetStreamSourceCached(0, vb, 24);
    SetStreamSourceCached(0, vb, 24);
    SetStreamSourceCached(0, vb, 12);
    SetStreamSourceCached(1, vb, 24);
    SetStreamSourceCached(1, vb, 24);
    EXPECT_EQ(Count("SetStreamSource(0,vb4,0,24)"), 1u);
    EXPECT_EQ(Count("SetStreamSource(0,vb4,0,12)"), 1u);
    EXPECT_EQ(Count("SetStreamSource(1,vb4,0,24)"), 2u);

    TPixelShaderCode code;
    code.Glsl = "vec4 PixelShaderMain() { return vec4(1.0); }";
    std::shared_ptr<IPixelShader> ps;
    ASSERT_EQ(d3dd->CreatePixelShader(code, ps), D3D_OK);
    // The shader cache starts at null, so this sends nothing; the single nil call counted below
    // comes from the last line, after ps was set.
    SetPixelShaderCached(nullptr);
    SetPixelShaderCached(ps);
    SetPixelShaderCached(ps);
    SetPixelShaderCached(nullptr);
    EXPECT_EQ(Count("SetPixelShader(nil)"), 1u);
    EXPECT_EQ(Count("SetPixelShader(ps5)"), 1u);
}

// Mend: an object the device destroys is forgotten by the cache, so the next
// object set on that stage always reaches the device, even at the same address.
TEST_F(D3D, DestroyedObjectsAreForgotten)
{
    Device();
    std::shared_ptr<ITexture> a;
    ASSERT_EQ(d3dd->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, a), D3D_OK);
    SetTextureCached(0, a);
    // Someone sets the stage straight on the device (as the post-processing
    // does), and the texture goes.
    d3dd->SetTexture(0, nullptr);
    // This drops the last reference. The Release entry in the log shows that the cache keeps no
    // reference of its own that would hold the texture alive.
    a.reset();
    EXPECT_EQ(Count("Release(tex2)"), 1u);
    // The direct call above logged the first nil and this one logs the second. A forgotten entry
    // matches nothing, not even null, unlike the cache at start, where a null texture is not sent.
    SetTextureCached(0, nullptr);
    EXPECT_EQ(Count("SetTexture(0,nil)"), 2u);

    // A new object at a destroyed one's address: the device announces the
    // old one gone, and the same address must then reach the device again.
    std::shared_ptr<ITexture> b;
    std::shared_ptr<IVertexBuffer> vb;
    TPixelShaderCode code;
    code.Glsl = "vec4 PixelShaderMain() { return vec4(1.0); }";
    std::shared_ptr<IPixelShader> ps;
    ASSERT_EQ(d3dd->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, b), D3D_OK);
    ASSERT_EQ(d3dd->CreateVertexBuffer(240, 0, 0x104, D3DPOOL_MANAGED, vb), D3D_OK);
    ASSERT_EQ(d3dd->CreatePixelShader(code, ps), D3D_OK);
    SetTextureCached(3, b);
    SetStreamSourceCached(0, vb, 24);
    SetPixelShaderCached(ps);
    // ResourceDestroyed is called on the base class, so the test can announce a destruction by
    // hand while the object lives. That gives the same address twice without relying on the
    // allocator.
    auto* device = dynamic_cast<TDeviceBase*>(d3dd.get());
    ASSERT_NE(device, nullptr);
    for (const IResource* r : {static_cast<const IResource*>(b.get()), static_cast<const IResource*>(vb.get()),
                               static_cast<const IResource*>(ps.get())})
        device->ResourceDestroyed(r);
    // The same three calls as before the announcement. Had the cache kept its entries, each count
    // below would stay at 1.
    SetTextureCached(3, b);
    SetStreamSourceCached(0, vb, 24);
    SetPixelShaderCached(ps);
    EXPECT_EQ(Count("SetTexture(3,tex3)"), 2u);
    EXPECT_EQ(Count("SetStreamSource(0,vb4,0,24)"), 2u);
    EXPECT_EQ(Count("SetPixelShader(ps5)"), 2u);
}

TEST_F(D3D, CacheFunctionsWithoutADeviceDoNothing)
{
    // Device() is not called in this test, so the cache functions run with d3dd empty and must
    // check for it themselves.
    EXPECT_FALSE(d3dd);
    SetTextureStageStateCached(0, D3DTSS_COLOROP, 4);
    SetSamplerStateCached(0, D3DSAMP_MINFILTER, 1);
    SetTextureCached(0, nullptr);
    SetFVFCached(1);
    SetStreamSourceCached(0, nullptr, 0);
    SetPixelShaderCached(nullptr);
    // SetRenderState hands back a result, so a missing device shows as an error code here rather
    // than as silence.
    EXPECT_EQ(SetRenderState(D3DRS_ZENABLE, 1), dxerr::D3DERR_INVALIDCALL);
    EXPECT_TRUE(log->Calls().empty());
}

}  // namespace
