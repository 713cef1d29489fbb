// The recording device: the shared state machine (defaults, checks), the
// call log, resources in memory and the release handler.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dxerr.h"
#include "platform/gfx.h"
#include "platform/gfx_device_base.h"
#include "platform/gfx_format.h"
#include "platform/gfx_record.h"

namespace {

using namespace gfx;
using dxerr::D3DERR_INVALIDCALL;

// Drives the recording device through the public device interface and checks what it returns, what
// it remembers and what it writes to the call log. The fixture makes a new log, driver and device
// for each test and clears the log once the device exists, so a test sees just its own calls.
// State is set through one call and read back through its getter, and bad arguments must come back
// as D3DERR_INVALIDCALL. Resources are shared pointers, held by both the test and the device while
// bound. The tests at the end need no fixture: they cover driver options, vertex format decoding
// and vertex counts.
class RecordDevice : public ::testing::Test {
protected:
    void SetUp() override { Make(TRecordOptions{}); }
    // Returns nothing because the ASSERT macros need a void function. When one fails in SetUp,
    // gtest skips the test body, so no test runs with an empty dev.
    void Make(const TRecordOptions& options)
    {
        log = std::make_shared<TCallLog>();
        driver = CreateRecordDriver(options, log);
        TPresentParams p;
        p.Windowed = 1;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(driver->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, p, dev), D3D_OK);
        // Copied after CreateDevice, which fills in the back buffer size, so that tests can
        // compare against the final values.
        params = p;
        // Clearing drops the entries but does not restart the resource numbers, which is why the
        // first resource a test creates is number 2.
        log->Clear();
    }
    uint32_t RS(uint32_t state)
    {
        uint32_t v = 0;
        EXPECT_EQ(dev->GetRenderState(state, v), D3D_OK);
        return v;
    }
    uint32_t TSS(uint32_t stage, uint32_t type)
    {
        uint32_t v = 0;
        EXPECT_EQ(dev->GetTextureStageState(stage, type, v), D3D_OK);
        return v;
    }
    uint32_t SS(uint32_t stage, uint32_t type)
    {
        uint32_t v = 0;
        EXPECT_EQ(dev->GetSamplerState(stage, type, v), D3D_OK);
        return v;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the device before the
    // driver and the log.
    std::shared_ptr<TCallLog> log;
    std::shared_ptr<IDriver> driver;
    std::shared_ptr<IDevice> dev;
    TPresentParams params;
};

TEST_F(RecordDevice, StartsWithTheOriginalDefaults)
{
    struct Row {
        uint32_t state, value;
    };
    // States that hold a float are stored as its bit pattern in a 32-bit value, so FloatBits(1)
    // stands for 0x3F800000 and not for the integer 1.
    const Row rows[] = {{D3DRS_ZENABLE, 1}, {D3DRS_ZWRITEENABLE, 1}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                        {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_ALPHABLENDENABLE, 0},
                        {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_LIGHTING, 1},
                        {D3DRS_AMBIENT, 0}, {D3DRS_COLORVERTEX, 1}, {D3DRS_LOCALVIEWER, 1},
                        {D3DRS_NORMALIZENORMALS, 0}, {D3DRS_SPECULARENABLE, 0},
                        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
                        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
                        {D3DRS_FOGENABLE, 0}, {D3DRS_FOGVERTEXMODE, D3DFOG_NONE}, {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
                        {D3DRS_FOGSTART, FloatBits(0)}, {D3DRS_FOGEND, FloatBits(1)}, {D3DRS_FOGDENSITY, FloatBits(1)},
                        {D3DRS_RANGEFOGENABLE, 0}, {D3DRS_CLIPPING, 1}, {D3DRS_CLIPPLANEENABLE, 0},
                        {D3DRS_DITHERENABLE, 0}, {D3DRS_POINTSIZE, FloatBits(1)}, {D3DRS_POINTSPRITEENABLE, 0},
                        {D3DRS_POINTSCALEENABLE, 0}, {D3DRS_POINTSCALE_A, FloatBits(1)},
                        {D3DRS_POINTSCALE_B, FloatBits(0)}, {D3DRS_POINTSCALE_C, FloatBits(0)}};
    for (const Row& r : rows) EXPECT_EQ(RS(r.state), r.value) << "render state " << r.state;
    EXPECT_EQ(TSS(0, D3DTSS_COLOROP), D3DTOP_MODULATE);
    EXPECT_EQ(TSS(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(TSS(0, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(TSS(0, D3DTSS_ALPHAOP), D3DTOP_SELECTARG1);
    EXPECT_EQ(TSS(0, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
    EXPECT_EQ(TSS(0, D3DTSS_ALPHAARG2), D3DTA_CURRENT);
    for (uint32_t s = 0; s < StageCount; ++s) {
        SCOPED_TRACE(s);
        // Stage 0 is the one stage that starts switched on; its values are checked above.
        if (s > 0) {
            EXPECT_EQ(TSS(s, D3DTSS_COLOROP), D3DTOP_DISABLE);
            EXPECT_EQ(TSS(s, D3DTSS_ALPHAOP), D3DTOP_DISABLE);
        }
        // Each stage starts with the texture coordinate set of its own number.
        EXPECT_EQ(TSS(s, D3DTSS_TEXCOORDINDEX), s);
        EXPECT_EQ(SS(s, D3DSAMP_ADDRESSU), D3DTADDRESS_WRAP);
        EXPECT_EQ(SS(s, D3DSAMP_ADDRESSV), D3DTADDRESS_WRAP);
        EXPECT_EQ(SS(s, D3DSAMP_MAGFILTER), D3DTEXF_POINT);
        EXPECT_EQ(SS(s, D3DSAMP_MINFILTER), D3DTEXF_POINT);
        EXPECT_EQ(SS(s, D3DSAMP_MIPFILTER), D3DTEXF_NONE);
        EXPECT_EQ(SS(s, D3DSAMP_MIPMAPLODBIAS), 0u);
        EXPECT_EQ(SS(s, D3DSAMP_MAXANISOTROPY), 1u);
    }
    TViewport v;
    dev->GetViewport(v);
    EXPECT_EQ(v.Width, params.BackBufferWidth);
    EXPECT_EQ(v.Height, params.BackBufferHeight);
    // Starts at 1 so that the 0 below must have come from the device.
    uint32_t fvf = 1;
    dev->GetFVF(fvf);
    EXPECT_EQ(fvf, 0u);
}

TEST_F(RecordDevice, RefusesArgumentsOutOfRange)
{
    // The count constants are one past the last valid index, which makes them the smallest values
    // to be refused.
    EXPECT_EQ(dev->SetRenderState(RenderStateCount, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTextureStageState(StageCount, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTextureStageState(0, StageStateCount, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetSamplerState(StageCount, D3DSAMP_MINFILTER, 1), D3DERR_INVALIDCALL);
    // Sampler state types are numbered from 1, so 0 is refused as well as a stage that is too
    // high.
    EXPECT_EQ(dev->SetSamplerState(0, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTexture(StageCount, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->LightEnable(MaxLights, true), D3DERR_INVALIDCALL);
    // The viewport has a height but no width, and an empty area is refused.
    EXPECT_EQ(dev->SetViewport(TViewport{0, 0, 0, 10, 0, 1}), D3DERR_INVALIDCALL);
    const float m[16] = {};
    EXPECT_EQ(dev->SetTransform(99, m), D3DERR_INVALIDCALL);
    // Start and count are judged together: three registers from 30 reach 32, which runs past the
    // end.
    EXPECT_EQ(dev->SetPixelShaderConstantF(30, m, 3), D3DERR_INVALIDCALL);
    const int32_t ints[8] = {};
    // The first register of the pair is valid and the second is not; the array holds enough for
    // both, so the range alone is at fault.
    EXPECT_EQ(dev->SetVertexShaderConstantF(VSConstFCount - 1, m, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetVertexShaderConstantF(0, nullptr, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetVertexShaderConstantI(VSConstICount, ints, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetVertexShaderConstantB(VSConstBCount - 1, ints, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetStreamSource(MaxStreams, nullptr, 0, 0), D3DERR_INVALIDCALL);
    std::shared_ptr<IVertexDeclaration> decl;
    // Each of the three declarations has one bad field, in turn the stream, the type and the
    // usage, so each check is met alone.
    EXPECT_EQ(dev->CreateVertexDeclaration({{MaxStreams, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}}, decl),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateVertexDeclaration({{0, 0, D3DDECLTYPE_UBYTE4N + 1, 0, D3DDECLUSAGE_POSITION, 0}}, decl),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateVertexDeclaration({{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_FOG + 1, 0}}, decl),
              D3DERR_INVALIDCALL);
    // A refused creation leaves the caller's pointer empty.
    EXPECT_FALSE(decl);
    std::shared_ptr<IVertexShader> vs;
    EXPECT_EQ(dev->CreateVertexShader(TVertexShaderCode{}, vs), D3DERR_INVALIDCALL);
    // A resource of another device is refused.
    auto otherLog = std::make_shared<TCallLog>();
    // The second driver has its own log and device, so the texture made there is valid in itself
    // and fails for its owner alone.
    auto other = CreateRecordDriver(TRecordOptions{}, otherLog);
    TPresentParams p;
    p.Windowed = 1;
    std::shared_ptr<IDevice> dev2;
    ASSERT_EQ(other->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, p, dev2), D3D_OK);
    std::shared_ptr<ITexture> foreign;
    ASSERT_EQ(dev2->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, foreign), D3D_OK);
    EXPECT_EQ(dev->SetTexture(0, foreign), D3DERR_INVALIDCALL);
}

TEST_F(RecordDevice, LogsEveryCallWithResourceNames)
{
    std::shared_ptr<ITexture> t;
    ASSERT_EQ(dev->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t), D3D_OK);
    dev->SetTexture(0, t);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    // The log takes the type, the count and the stride but not the data address, which would
    // change from run to run.
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &t, 24);
    dev->SetTexture(0, nullptr);
    // The device let go of the texture in the call before, so this drops the last reference and
    // Release is the final entry.
    t.reset();
    // Constants are logged as numbers and resources by kind and number: D3DRS_CULLMODE is 22 and
    // D3DCULL_NONE is 1, while an unbound texture reads nil.
    const std::vector<std::string> expect = {"CreateTexture(64,32,1,0,21,1)=tex2", "SetTexture(0,tex2)",
                                             "SetRenderState(22,1)", "SetTextureStageState(1,1,7)",
                                             "DrawPrimitiveUP(5,2,24)", "SetTexture(0,nil)", "Release(tex2)"};
    EXPECT_EQ(log->Calls(), expect);
}

TEST_F(RecordDevice, BoundObjectsLiveUntilUnboundAndThenTellTheReleaseHandler)
{
    std::vector<const IResource*> released;
    dev->SetReleaseHandler([&](const IResource* r) { released.push_back(r); });
    std::shared_ptr<IVertexBuffer> vb;
    ASSERT_EQ(dev->CreateVertexBuffer(96, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, vb), D3D_OK);
    // Kept as a plain address for comparison; it must not be followed once the buffer is released.
    const IResource* address = vb.get();
    dev->SetStreamSource(0, vb, 0, 12);
    vb.reset();
    EXPECT_TRUE(released.empty());  // the device still holds it
    // Unbinding drops the device's reference, the last one, and the handler must run within this
    // call.
    dev->SetStreamSource(0, nullptr, 0, 0);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], address);
}

TEST_F(RecordDevice, DeclarationsAndFormatsReplaceEachOther)
{
    std::shared_ptr<IVertexDeclaration> decl;
    // The list ends at its first unused type, whatever its stream.
    ASSERT_EQ(dev->CreateVertexDeclaration({{1, 4, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                            {0, 0, D3DDECLTYPE_UNUSED, 0, 0, 0},
                                            {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}},
                                           decl),
              D3D_OK);
    // Three elements go in and two remain: the colour and an end mark. The position after the
    // unused type is dropped.
    ASSERT_EQ(decl->GetElements().size(), 2u);
    // The unused element came with stream 0, yet the stored end mark has the standard end stream.
    EXPECT_EQ(decl->GetElements()[1].Stream, D3DDECL_END.Stream);
    dev->SetFVF(D3DFVF_XYZ);
    dev->SetVertexDeclaration(decl);
    uint32_t fvf = 1;
    dev->GetFVF(fvf);
    // Setting a declaration clears the vertex format to 0; the lines with SetFVF further down
    // check the other direction.
    EXPECT_EQ(fvf, 0u);
    std::shared_ptr<IVertexBuffer> vb;
    ASSERT_EQ(dev->CreateVertexBuffer(96, 0, 0, D3DPOOL_MANAGED, vb), D3D_OK);
    // Offset and stride differ, so a swap of the two would show when they are read back.
    ASSERT_EQ(dev->SetStreamSource(3, vb, 8, 16), D3D_OK);
    std::shared_ptr<IVertexBuffer> got;
    uint32_t offset = 0, stride = 0;
    dev->GetStreamSource(3, got, offset, stride);
    EXPECT_EQ(got, vb);
    EXPECT_EQ(offset, 8u);
    EXPECT_EQ(stride, 16u);
    dev->SetFVF(D3DFVF_XYZ);
    std::shared_ptr<IVertexDeclaration> now;
    dev->GetVertexDeclaration(now);
    EXPECT_FALSE(now);
    // The creation is logged with the three elements passed in, not the two kept, and the getters
    // leave no entry.
    const std::vector<std::string> expect = {"CreateVertexDeclaration(3)=vd2", "SetFVF(2)", "SetVertexDeclaration(vd2)",
                                             "CreateVertexBuffer(96,0,0,1)=vb3", "SetStreamSource(3,vb3,8,16)",
                                             "SetFVF(2)"};
    EXPECT_EQ(log->Calls(), expect);
}

TEST_F(RecordDevice, DrawFromMemoryLeavesStreamZeroAlone)
{
    std::shared_ptr<IVertexBuffer> vb;
    ASSERT_EQ(dev->CreateVertexBuffer(96, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, vb), D3D_OK);
    dev->SetStreamSource(0, vb, 0, 12);
    // Three vertices of three floats, 12 bytes each, which matches the stride given to the draw.
    const float tri[9] = {};
    dev->SetFVF(D3DFVF_XYZ);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    std::shared_ptr<IVertexBuffer> now;
    uint32_t offset, stride;
    dev->GetStreamSource(0, now, offset, stride);
    // Direct3D 9 itself unbinds stream 0 after such a draw; this device keeps the buffer and its
    // stride, and code running on it may count on that.
    EXPECT_EQ(now, vb);
    EXPECT_EQ(stride, 12u);
}

TEST_F(RecordDevice, BuffersLockNestedAndWithinTheirLength)
{
    std::shared_ptr<IIndexBuffer> ib;
    // Twelve bytes hold six 16-bit indices, which sets the limits for the offsets below.
    ASSERT_EQ(dev->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib), D3D_OK);
    void* a;
    void* b;
    // A buffer may be locked again while locked, and each Lock needs its own Unlock: two succeed
    // and the third is refused.
    ASSERT_EQ(ib->Lock(0, 6, &a, 0), D3D_OK);
    ASSERT_EQ(ib->Lock(6, 0, &b, 0), D3D_OK);  // 0: to the end
    EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 6);
    // Index 2 from byte 6 is byte 10, the last index in the buffer, which the read-only lock
    // further down reads back.
    static_cast<uint16_t*>(b)[2] = 0xBEEF;
    EXPECT_EQ(ib->Unlock(), D3D_OK);
    EXPECT_EQ(ib->Unlock(), D3D_OK);
    EXPECT_EQ(ib->Unlock(), D3DERR_INVALIDCALL);
    // The offset is valid but 8 + 8 is 16, past the 12 bytes; in the next call the offset alone is
    // already too far.
    EXPECT_EQ(ib->Lock(8, 8, &a, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(ib->Lock(13, 0, &a, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(ib->Lock(10, 2, &a, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<uint16_t*>(a), 0xBEEF);
    ib->Unlock();
    // An index buffer takes index formats, so a colour format is refused.
    EXPECT_EQ(dev->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, ib), D3DERR_INVALIDCALL);
    std::shared_ptr<IVertexBuffer> vb;
    EXPECT_EQ(dev->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, vb), D3DERR_INVALIDCALL);
}

TEST_F(RecordDevice, TextureLevelsAndLocks)
{
    struct Row {
        uint32_t format, width;
        int32_t pitch;
    };
    // Pitch is the bytes of one row without padding, so three-byte pixels give 30. Compressed
    // formats count rows of 4 x 4 blocks: a width of 10 needs three blocks, at 8 bytes each for
    // DXT1 (24) and 16 for DXT5 (48).
    const Row rows[] = {{D3DFMT_A8R8G8B8, 10, 40}, {D3DFMT_R8G8B8, 10, 30}, {D3DFMT_R5G6B5, 10, 20},
                        {D3DFMT_L8, 10, 10}, {D3DFMT_DXT1, 10, 24}, {D3DFMT_DXT5, 10, 48}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        std::shared_ptr<ITexture> t;
        // A level count of 0 asks for the full chain down to 1 x 1.
        ASSERT_EQ(dev->CreateTexture(row.width, 8, 0, 0, row.format, D3DPOOL_MANAGED, t), D3D_OK);
        EXPECT_EQ(t->GetLevelCount(), 4u);  // 10 x 8, 5 x 4, 2 x 2, 1 x 1
        TSurfaceDesc d;
        t->GetLevelDesc(3, d);
        EXPECT_EQ(d.Width, 1u);
        EXPECT_EQ(d.Height, 1u);
        TLockedRect lr;
        ASSERT_EQ(t->LockRect(0, lr, nullptr, 0), D3D_OK);
        EXPECT_EQ(lr.Pitch, row.pitch);
        // Unlike a buffer, a texture level takes one lock at a time.
        EXPECT_EQ(t->LockRect(0, lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    }
    std::shared_ptr<ITexture> t;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t), D3D_OK);
    // The first lock is there to learn where the level starts; its address is used later for the
    // distance alone.
    TLockedRect whole, part;
    t->LockRect(0, whole, nullptr, 0);
    t->UnlockRect(0);
    const TRect r{2, 3, 6, 7};
    ASSERT_EQ(t->LockRect(0, part, &r, 0), D3D_OK);
    // The rectangle starts at x 2, y 3: three rows of 64 bytes plus two pixels of 4 bytes, 200 in
    // all.
    EXPECT_EQ(static_cast<uint8_t*>(part.Bits) - static_cast<uint8_t*>(whole.Bits), 3 * 64 + 2 * 4);
    t->UnlockRect(0);
    // The right edge is exclusive, so 16 would still fit this texture and 17 is one pixel too far.
    const TRect outside{0, 0, 17, 1};
    EXPECT_EQ(t->LockRect(0, part, &outside, 0), D3DERR_INVALIDCALL);
    // A block-compressed format cannot be a render target, and the format number in the next call
    // is not a known one.
    EXPECT_EQ(dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, t), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateTexture(16, 16, 1, 0, 12345, D3DPOOL_MANAGED, t), D3DERR_INVALIDCALL);
}

TEST_F(RecordDevice, ClearAndRenderTargets)
{
    std::shared_ptr<ISurface> back;
    // Held so that the first target can be set again at the end of the test.
    dev->GetRenderTarget(0, back);
    dev->SetViewport(TViewport{10, 20, 5, 5, 0, 1});
    // With no rectangles the clear covers the viewport and not the whole target: x 10 to 14 and y
    // 20 to 24.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1, 0);
    TLockedRect lr;
    ASSERT_EQ(back->LockRect(lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Finds a pixel by row pitch and four bytes per pixel. It reads lr by reference, so it is
    // valid while back is locked and before lr is reused.
    auto at = [&](int x, int y) { return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.Bits) + y * lr.Pitch + x * 4); };
    EXPECT_EQ(at(10, 20), 0xFF112233u);
    EXPECT_EQ(at(14, 24), 0xFF112233u);
    // One pixel right of the viewport, then one left of it: both keep the zero the back buffer
    // started with.
    EXPECT_EQ(at(15, 24), 0u);
    EXPECT_EQ(at(9, 20), 0u);
    back->UnlockRect();

    std::shared_ptr<ITexture> rt;
    ASSERT_EQ(dev->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, rt), D3D_OK);
    std::shared_ptr<ISurface> surface;
    rt->GetSurfaceLevel(0, surface);
    ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
    TViewport v;
    dev->GetViewport(v);  // a new target: the viewport is all of it
    EXPECT_EQ(v.X, 0u);
    EXPECT_EQ(v.Width, 32u);
    EXPECT_EQ(v.Height, 16u);
    // The viewport now spans the new target, so this clear reaches its first pixel, which the old
    // viewport at 10, 20 would have missed.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1, 0);
    std::shared_ptr<ITexture> copy;
    ASSERT_EQ(dev->CreateTexture(32, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy), D3D_OK);
    std::shared_ptr<ISurface> copySurface;
    copy->GetSurfaceLevel(0, copySurface);
    // The target is read through a system memory copy with the same size and format.
    ASSERT_EQ(dev->GetRenderTargetData(surface.get(), copySurface.get()), D3D_OK);
    ASSERT_EQ(copy->LockRect(0, lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(lr.Bits), 0xFF445566u);
    copy->UnlockRect(0);
    // Only render targets of this device can be set.
    EXPECT_EQ(dev->SetRenderTarget(0, copySurface), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
}

TEST(RecordDriver, WindowedDeviceTakesTheClientAreaAndFailsOnAskedFlags)
{
    TRecordOptions o;
    o.WindowWidth = 640;
    o.WindowHeight = 480;
    // Creation with exactly these flags must fail, which lets a test follow a caller that tries
    // again with other flags.
    o.FailingBehaviourFlags = {0x44};
    auto log = std::make_shared<TCallLog>();
    auto driver = CreateRecordDriver(o, log);
    TPresentParams p;
    p.Windowed = 1;
    std::shared_ptr<IDevice> dev;
    EXPECT_EQ(driver->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, p, dev), dxerr::D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(dev);
    ASSERT_EQ(driver->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x84, p, dev), D3D_OK);
    // The parameters ask for no back buffer size, so the window's client area is written back into
    // them.
    EXPECT_EQ(p.BackBufferWidth, 640u);
    EXPECT_EQ(p.BackBufferHeight, 480u);
    // The refused attempt is logged too; the prefix stops before the arguments that differ between
    // the two.
    EXPECT_EQ(log->CountPrefix("CreateDevice(0,1,"), 2u);
}

TEST(VertexFormat, Layouts)
{
    // The fields after the stride are byte offsets into a vertex, with -1 for a part the format
    // lacks.
    struct Row {
        uint32_t fvf;
        uint32_t stride;
        int32_t normal, psize, diffuse, specular, tex0, tex1;
    };
    // Parts follow one another in a fixed order. With one blend weight the normal moves from 12 to
    // 16, the texture coordinates to 28 and the stride to 36. Coordinate sets take two floats
    // unless a size flag says otherwise: in the row with sizes 3 and 1, set 0 starts at 20, set 1
    // at 32, and the vertex ends at 36.
    const Row rows[] = {
        {D3DFVF_XYZ, 12, -1, -1, -1, -1, -1, -1},
        {D3DFVF_XYZRHW | D3DFVF_TEX1, 24, -1, -1, -1, -1, 16, -1},
        {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE, 20, -1, 12, 16, -1, -1, -1},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 40, 12, -1, -1, -1, 24, 32},
        {D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, 36, 16, -1, -1, -1, 28, -1},  // the weight is skipped
        {D3DFVF_XYZB5, 32, -1, -1, -1, -1, -1, -1},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1),
         36, -1, -1, 12, 16, 20, 32},
        {D3DFVF_XYZW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0), 32, -1, -1, -1, -1, 16, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.fvf);
        const TVertexLayout l = DecodeFVF(r.fvf);
        EXPECT_EQ(l.Stride, r.stride);
        // The size function and the decoder must agree, or draws would step through vertices at
        // the wrong distance.
        EXPECT_EQ(FVFVertexSize(r.fvf), r.stride);
        EXPECT_EQ(l.Normal, r.normal);
        EXPECT_EQ(l.PointSize, r.psize);
        EXPECT_EQ(l.Diffuse, r.diffuse);
        EXPECT_EQ(l.Specular, r.specular);
        EXPECT_EQ(l.Tex[0], r.tex0);
        EXPECT_EQ(l.Tex[1], r.tex1);
    }
    EXPECT_EQ(DecodeFVF(D3DFVF_XYZRHW).Position, TPositionKind::XYZRHW);
    // Blend weights do not make a kind of their own; such a position counts as plain XYZ.
    EXPECT_EQ(DecodeFVF(D3DFVF_XYZB2).Position, TPositionKind::XYZ);
}

TEST(VertexFormat, PrimitiveVertexCounts)
{
    struct Row {
        uint32_t type, count, vertices;
    };
    // Lists need whole primitives, so five triangles take 15 vertices; strips and fans share them,
    // so five take 5 + 2 = 7. An unknown type gives 0 instead of an error.
    const Row rows[] = {{D3DPT_POINTLIST, 5, 5},    {D3DPT_LINELIST, 5, 10},     {D3DPT_LINESTRIP, 5, 6},
                        {D3DPT_TRIANGLELIST, 5, 15}, {D3DPT_TRIANGLESTRIP, 5, 7}, {D3DPT_TRIANGLEFAN, 5, 7},
                        {D3DPT_TRIANGLELIST, 0, 0},  {99, 5, 0}};
    for (const Row& r : rows) EXPECT_EQ(PrimitiveVertexCount(r.type, r.count), r.vertices) << r.type;
}

}  // namespace
