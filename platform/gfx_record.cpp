/*
 * Implements a graphics driver and device that live in memory and write the calls they get,
 * GetDeviceCaps aside, as text into a shared TCallLog. CreateRecordDriver makes the driver, whose
 * CreateDevice makes a device; the device gives its resources serial names, which later log lines
 * use. A TRecLink shared by a device and its resources leads from a resource to the log and, while
 * the device lives, back to the device. Locks, colour clears and render target copies work on real
 * bytes, so their results can be read back, while draws are only checked. TRecordOptions selects
 * calls that are to fail.
 */
#include "platform/gfx_record.h"

#include <algorithm>
#include <cstring>

#include "platform/dxerr.h"
#include "platform/gfx_device_base.h"
#include "platform/gfx_format.h"

namespace gfx {

// The text is taken by value and moved in, so a caller passing a temporary pays for no copy. Lines
// from several threads are stored in the order in which they get the mutex.
void TCallLog::Add(std::string call)
{
    std::lock_guard<std::mutex> guard(Mutex_);
    Calls_.push_back(std::move(call));
}

// Returns a copy made under the mutex, so the caller can walk it while other threads go on adding
// lines.
std::vector<std::string> TCallLog::Calls() const
{
    std::lock_guard<std::mutex> guard(Mutex_);
    return Calls_;
}

// Counts whole-line matches only: "Present()" is found by its full text, while "Present" alone
// gives 0.
size_t TCallLog::Count(const std::string& call) const
{
    std::lock_guard<std::mutex> guard(Mutex_);
    return size_t(std::count(Calls_.begin(), Calls_.end(), call));
}

// compare looks at no more than the first prefix.size() characters, so a line shorter than the
// prefix never matches and an empty prefix counts every line. The bracket matters: "Lock(" counts
// "Lock(vb2,0,0,0)" but not "LockRect(tex3,0,0)", while "Lock" counts both.
size_t TCallLog::CountPrefix(const std::string& prefix) const
{
    std::lock_guard<std::mutex> guard(Mutex_);
    return size_t(std::count_if(Calls_.begin(), Calls_.end(),
                                [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
}

void TCallLog::Clear()
{
    std::lock_guard<std::mutex> guard(Mutex_);
    Calls_.clear();
}

namespace {

using dxerr::D3DERR_INVALIDCALL;
using dxerr::D3DERR_NOTAVAILABLE;

class TRecDevice;

// One per device, held by shared_ptr from the device and from its resources. A resource may
// outlive its device: it can still log through Log, and must test Device for null before using it.
// Device is a raw pointer, so resources do not keep the device alive. The address of the link also
// serves as the device's identity when ownership is checked.
struct TRecLink {
    TRecDevice* Device = nullptr;
    std::shared_ptr<TCallLog> Log;
};

// Name and device of every recorded resource.
class TRecNamed {
public:
    TRecNamed(std::shared_ptr<TRecLink> link, std::string name) : Link(std::move(link)), Name(std::move(name)) {}
    virtual ~TRecNamed() = default;
    void Log(const std::string& call) const { Link->Log->Add(call); }
    std::shared_ptr<TRecLink> Link;
    std::string Name;
};

// Called from the destructors of the final resource classes, while the name and link in the
// TRecNamed base still exist. Declared ahead because its body needs the complete TRecDevice, which
// comes later.
void Released(const TRecNamed& n, const IResource* r);

// Buffer memory with nested locks, as the GL device has it.
struct TRecBuffer {
    std::vector<uint8_t> Data;
    uint32_t LockCount = 0;
    // A size of 0 means the rest of the buffer: with 100 bytes and offset 40 it becomes 60, and an
    // explicit 61 is refused. The size is compared with length - offset rather than adding offset
    // and size, because that sum could wrap around in 32 bits; the offset test before it keeps the
    // subtraction from going below zero. A refused call leaves both data and LockCount as they
    // were.
    int32_t Lock(uint32_t offset, uint32_t size, void** data)
    {
        const uint32_t length = uint32_t(Data.size());
        if (!data || offset > length) return D3DERR_INVALIDCALL;
        if (size == 0) size = length - offset;
        if (size > length - offset) return D3DERR_INVALIDCALL;
        *data = Data.data() + offset;
        // Locks nest, also over overlapping ranges, so two Lock calls need two Unlock calls and a
        // third Unlock is refused.
        ++LockCount;
        return D3D_OK;
    }
    int32_t Unlock()
    {
        if (LockCount == 0) return D3DERR_INVALIDCALL;
        --LockCount;
        return D3D_OK;
    }
};

class TRecVertexBuffer final : public IVertexBuffer, public TRecNamed {
public:
    TRecVertexBuffer(std::shared_ptr<TRecLink> link, std::string name, const TVertexBufferDesc& d)
        : TRecNamed(std::move(link), std::move(name)), Desc(d)
    {
        Buffer.Data.assign(d.Size, 0);
    }
    ~TRecVertexBuffer() override { Released(*this, this); }
    // The call is logged before it is checked, so a refused lock leaves a line too. The flags
    // appear in the log but have no effect on the memory: old contents stay whatever the caller
    // asked for.
    int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        Log(CallTextNamed("Lock", {offset, size, flags}));
        return Buffer.Lock(offset, size, data);
    }
    int32_t Unlock() override
    {
        Log("Unlock(" + Name + ")");
        return Buffer.Unlock();
    }
    int32_t GetDesc(TVertexBufferDesc& desc) const override
    {
        desc = Desc;
        return D3D_OK;
    }
    // Puts the resource's name in front of the numeric arguments. The position is the length of
    // the function name plus one for the opening bracket, so "Lock" gives 5 and the line begins
    // "Lock(vb2,". This relies on CallText writing the bracket directly after the name.
    std::string CallTextNamed(const char* f, std::initializer_list<int64_t> args) const
    {
        std::string s = CallText(f, args);
        s.insert(std::strlen(f) + 1, Name + ",");
        return s;
    }
    TRecBuffer Buffer;
    TVertexBufferDesc Desc;
};

class TRecIndexBuffer final : public IIndexBuffer, public TRecNamed {
public:
    TRecIndexBuffer(std::shared_ptr<TRecLink> link, std::string name, const TIndexBufferDesc& d)
        : TRecNamed(std::move(link), std::move(name)), Desc(d)
    {
        Buffer.Data.assign(d.Size, 0);
    }
    ~TRecIndexBuffer() override { Released(*this, this); }
    int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        std::string s = CallText("Lock", {offset, size, flags});
        // Position 5 is just past "Lock(", the same place that TRecVertexBuffer::CallTextNamed
        // works out from the length. It must change if the logged function name does.
        s.insert(5, Name + ",");
        Log(s);
        return Buffer.Lock(offset, size, data);
    }
    int32_t Unlock() override
    {
        Log("Unlock(" + Name + ")");
        return Buffer.Unlock();
    }
    int32_t GetDesc(TIndexBufferDesc& desc) const override
    {
        desc = Desc;
        return D3D_OK;
    }
    TRecBuffer Buffer;
    TIndexBufferDesc Desc;
};

// One image in memory: a texture level or the back buffer.
struct TImage {
    uint32_t Width = 0, Height = 0, Format = 0;
    std::vector<uint8_t> Data;
    bool Locked = false;
    uint32_t Pitch() const { return FormatPitch(Format, Width); }
};

// Checks the request, then hands out a pointer into the image's own bytes. An image has one lock
// at a time, unlike the nested locks of TRecBuffer. A refused call changes neither locked nor the
// Locked flag. The function takes no mutex itself; for texture levels the caller holds the
// texture's.
int32_t LockImage(TImage& img, TLockedRect& locked, const TRect* rect)
{
    if (img.Locked) return D3DERR_INVALIDCALL;
    TRect r{0, 0, int32_t(img.Width), int32_t(img.Height)};
    if (rect) {
        r = *rect;
        // The rectangle must lie inside the image and be at least one pixel wide and high; right
        // and bottom are exclusive, so Right may equal the width.
        if (r.Left < 0 || r.Top < 0 || r.Right > int32_t(img.Width) || r.Bottom > int32_t(img.Height) ||
            r.Left >= r.Right || r.Top >= r.Bottom)
            return D3DERR_INVALIDCALL;
        // Or-ing the two values tests both at once: a low bit set in either makes the result
        // non-zero. Left 4, Top 8 passes, while Left 4, Top 6 is refused. Only the top left corner
        // has to fall on a 4x4 block; the right and bottom edges are not tested for it.
        if (IsCompressedFormat(img.Format) && ((r.Left | r.Top) & 3)) return D3DERR_INVALIDCALL;
    }
    // Compressed images are addressed in blocks, so a pitch covers a row of blocks, four pixel
    // rows high. With 8-byte blocks, Left 4 and Top 8 give 2 * pitch + 1 * 8; an uncompressed
    // image with 4-byte pixels gives 8 * pitch + 16.
    const size_t offset = IsCompressedFormat(img.Format)
                              ? size_t(r.Top / 4) * img.Pitch() + size_t(r.Left / 4) * CompressedBlockBytes(img.Format)
                              : size_t(r.Top) * img.Pitch() + size_t(r.Left) * FormatBytesPerPixel(img.Format);
    // This is the pitch of the whole image, even for a partial rectangle, so the caller steps from
    // row to row by it and not by the rectangle's width.
    locked.Pitch = int32_t(img.Pitch());
    locked.Bits = img.Data.data() + offset;
    img.Locked = true;
    return D3D_OK;
}

class TRecTexture;

// A view of one texture level or, with Texture null, the owner of the back buffer's pixels. For a
// level it holds no pixels of its own, and its shared_ptr keeps the texture alive as long as the
// surface is in use.
class TRecSurface final : public ISurface, public TRecNamed {
public:
    TRecSurface(std::shared_ptr<TRecLink> link, std::string name, std::shared_ptr<TRecTexture> texture, uint32_t level,
                TSurfaceDesc desc)
        : TRecNamed(std::move(link), std::move(name)), Texture(std::move(texture)), Level(level), Desc(desc)
    {
    }
    int32_t GetDesc(TSurfaceDesc& desc) const override
    {
        desc = Desc;
        return D3D_OK;
    }
    int32_t LockRect(TLockedRect& locked, const TRect* rect, uint32_t flags) override;
    int32_t UnlockRect() override;
    TImage& Image();

    std::shared_ptr<TRecTexture> Texture;  // null for the back buffer
    uint32_t Level;
    TSurfaceDesc Desc;
    TImage Own;  // the back buffer's pixels
};

// Owns the pixels of its levels, each in separate memory. It refers to its surfaces weakly,
// because they hold the texture strongly and a strong pointer back would keep both alive for ever.
// enable_shared_from_this lets GetSurfaceLevel hand that strong pointer out, so a texture has to
// be created through a shared_ptr.
class TRecTexture final : public ITexture, public TRecNamed, public std::enable_shared_from_this<TRecTexture> {
public:
    TRecTexture(std::shared_ptr<TRecLink> link, std::string name, const TSurfaceDesc& desc, uint32_t levels)
        : TRecNamed(std::move(link), std::move(name)), Desc(desc), Levels(levels), Surfaces(levels)
    {
        // The level count is used as given; CreateTexture has already brought it into range. The
        // pixels start at zero, and the number of rows comes from FormatRows because compressed
        // rows are rows of blocks.
        for (uint32_t i = 0; i < levels; ++i) {
            TImage& img = Levels[i];
            img.Width = LevelExtent(desc.Width, i);
            img.Height = LevelExtent(desc.Height, i);
            img.Format = desc.Format;
            img.Data.assign(size_t(img.Pitch()) * FormatRows(img.Format, img.Height), 0);
        }
    }
    ~TRecTexture() override { Released(*this, this); }
    uint32_t GetLevelCount() const override { return uint32_t(Levels.size()); }
    int32_t GetLevelDesc(uint32_t level, TSurfaceDesc& desc) const override
    {
        // The description is that of the texture with the level's own size put in; usage, pool and
        // format are the same for all levels.
        if (level >= Levels.size()) return D3DERR_INVALIDCALL;
        desc = Desc;
        desc.Width = Levels[level].Width;
        desc.Height = Levels[level].Height;
        return D3D_OK;
    }
    int32_t GetSurfaceLevel(uint32_t level, std::shared_ptr<ISurface>& surface) override;
    int32_t LockRect(uint32_t level, TLockedRect& locked, const TRect* rect, uint32_t flags) override
    {
        // Guards the Locked flags, so that of two threads locking the same level one gets it and
        // the other is refused. Different levels can be locked at the same time.
        std::lock_guard<std::mutex> guard(Mutex);
        Log("LockRect(" + Name + "," + std::to_string(level) + "," + std::to_string(flags) + ")");
        if (level >= Levels.size()) return D3DERR_INVALIDCALL;
        return LockImage(Levels[level], locked, rect);
    }
    int32_t UnlockRect(uint32_t level) override
    {
        std::lock_guard<std::mutex> guard(Mutex);
        Log("UnlockRect(" + Name + "," + std::to_string(level) + ")");
        if (level >= Levels.size() || !Levels[level].Locked) return D3DERR_INVALIDCALL;
        Levels[level].Locked = false;
        return D3D_OK;
    }
    TSurfaceDesc Desc;
    std::vector<TImage> Levels;
    std::vector<std::weak_ptr<TRecSurface>> Surfaces;
    std::mutex Mutex;
};

TImage& TRecSurface::Image()
{
    return Texture ? Texture->Levels[Level] : Own;
}

// A level surface passes the call on to its texture, so both share one Locked flag and one mutex:
// a level locked through the surface is locked for the texture as well, and either can unlock it.
// The log line then carries the texture's name and level, not the surface's name.
int32_t TRecSurface::LockRect(TLockedRect& locked, const TRect* rect, uint32_t flags)
{
    if (Texture) return Texture->LockRect(Level, locked, rect, flags);
    Log("LockRect(" + Name + "," + std::to_string(flags) + ")");
    return LockImage(Own, locked, rect);
}

int32_t TRecSurface::UnlockRect()
{
    if (Texture) return Texture->UnlockRect(Level);
    Log("UnlockRect(" + Name + ")");
    if (!Own.Locked) return D3DERR_INVALIDCALL;
    Own.Locked = false;
    return D3D_OK;
}

class TRecPixelShader final : public IPixelShader, public TRecNamed {
public:
    TRecPixelShader(std::shared_ptr<TRecLink> link, std::string name, TPixelShaderCode code)
        : TRecNamed(std::move(link), std::move(name)), Code(std::move(code))
    {
    }
    ~TRecPixelShader() override { Released(*this, this); }
    const TPixelShaderCode& GetCode() const override { return Code; }
    TPixelShaderCode Code;
};

class TRecDeclaration final : public IVertexDeclaration, public TRecNamed {
public:
    TRecDeclaration(std::shared_ptr<TRecLink> link, std::string name, std::vector<TVertexElement> elements)
        : TRecNamed(std::move(link), std::move(name)), Elements(std::move(elements))
    {
    }
    ~TRecDeclaration() override { Released(*this, this); }
    const std::vector<TVertexElement>& GetElements() const override { return Elements; }
    std::vector<TVertexElement> Elements;
};

class TRecVertexShader final : public IVertexShader, public TRecNamed {
public:
    TRecVertexShader(std::shared_ptr<TRecLink> link, std::string name, TVertexShaderCode code)
        : TRecNamed(std::move(link), std::move(name)), Code(std::move(code))
    {
    }
    ~TRecVertexShader() override { Released(*this, this); }
    const TVertexShaderCode& GetCode() const override { return Code; }
    TVertexShaderCode Code;
};

class TRecDevice final : public TDeviceBase {
public:
    // The back buffer is the first resource named, so it is "surf1". It gets render target usage
    // so that SetRenderTarget accepts it again after another target was bound, and it is the
    // target a new device starts with.
    TRecDevice(std::shared_ptr<TCallLog> log, const TRecordOptions& options, const TPresentParams& params)
        : Link_(std::make_shared<TRecLink>()), Options_(options)
    {
        Link_->Device = this;
        Link_->Log = std::move(log);
        Tracing_ = true;
        BackBuffer_ = std::make_shared<TRecSurface>(
            Link_, NewName("surf"), nullptr, 0,
            TSurfaceDesc{params.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                         params.MultiSampleType, 0, params.BackBufferWidth, params.BackBufferHeight});
        BackBuffer_->Own = TImage{params.BackBufferWidth, params.BackBufferHeight, params.BackBufferFormat, {}};
        BackBuffer_->Own.Data.assign(size_t(BackBuffer_->Own.Pitch()) * params.BackBufferHeight, 0);
        RenderTarget_ = BackBuffer_;
        S_.SetDefaults(params.BackBufferWidth, params.BackBufferHeight);
    }
    const std::shared_ptr<TCallLog>& CallLog() const { return Link_->Log; }
    ~TRecDevice() override
    {
        // Cleared before anything is dropped: resources whose last reference goes with the
        // bindings or the members still log their release, but Released no longer calls Forget on
        // a device that is being torn down.
        Link_->Device = nullptr;
        DropBindings();
    }

    // One counter serves all kinds, so a number is not repeated within a device: after "surf1" the
    // first vertex buffer is "vb2" and a texture after it "tex3". Refused creations do not use up
    // a number, as the checks come first.
    std::string NewName(const char* kind) { return kind + std::to_string(++Serial_); }

    // Fixed values on top of a default TCaps, without a log line. The texture limit of 4096 is the
    // one CreateTexture enforces, so the two have to be changed together.
    int32_t GetDeviceCaps(TCaps& caps) const override
    {
        caps = TCaps{};
        caps.DeviceType = D3DDEVTYPE_HAL;
        caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
        caps.MaxActiveLights = MaxLights;
        caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = StageCount;
        caps.MaxAnisotropy = 16;
        caps.MaxPrimitiveCount = caps.MaxVertexIndex = 0xFFFFFF;
        caps.MaxStreams = MaxStreams;
        caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
        caps.PS20MaxInstructionSlots = 96;
        caps.MaxPointSize = 64;
        caps.NumSimultaneousRTs = 1;
        return D3D_OK;
    }

    // The line is written once the outcome is known, ending in "=fail" or in the new name, so the
    // log ties later calls to the creation. On failure out is left untouched. The other Create
    // methods of the device follow the same pattern.
    int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               std::shared_ptr<IVertexBuffer>& out) override
    {
        std::string call = CallText("CreateVertexBuffer", {length, usage, fvf, pool});
        if (length == 0 || pool > D3DPOOL_SCRATCH) {
            Trace(call + "=fail");
            return D3DERR_INVALIDCALL;
        }
        auto vb = std::make_shared<TRecVertexBuffer>(Link_, NewName("vb"),
                                                     TVertexBufferDesc{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage,
                                                                       pool, length, fvf});
        Trace(call + "=" + vb->Name);
        out = vb;
        return D3D_OK;
    }
    int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              std::shared_ptr<IIndexBuffer>& out) override
    {
        std::string call = CallText("CreateIndexBuffer", {length, usage, format, pool});
        if (length == 0 || pool > D3DPOOL_SCRATCH || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
            Trace(call + "=fail");
            return D3DERR_INVALIDCALL;
        }
        auto ib = std::make_shared<TRecIndexBuffer>(Link_, NewName("ib"),
                                                    TIndexBufferDesc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
        Trace(call + "=" + ib->Name);
        out = ib;
        return D3D_OK;
    }
    int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, std::shared_ptr<ITexture>& out) override
    {
        // Built before the level count is adjusted, so the log shows what the caller asked for: a
        // request for 0 levels is logged as 0 although the texture gets the full chain.
        std::string call = CallText("CreateTexture", {width, height, levels, usage, format, pool});
        // A render target must be uncompressed and in the default pool; other textures may use any
        // pool up to D3DPOOL_SCRATCH.
        if (width == 0 || height == 0 || width > 4096 || height > 4096 || pool > D3DPOOL_SCRATCH ||
            !IsKnownTextureFormat(format) ||
            ((usage & D3DUSAGE_RENDERTARGET) && (IsCompressedFormat(format) || pool != D3DPOOL_DEFAULT))) {
            Trace(call + "=fail");
            return D3DERR_INVALIDCALL;
        }
        const uint32_t full = LevelCountFor(width, height);
        if (levels == 0 || levels > full) levels = full;
        auto t = std::make_shared<TRecTexture>(Link_, NewName("tex"),
                                               TSurfaceDesc{format, D3DRTYPE_TEXTURE, usage, pool, 0, 0, width, height},
                                               levels);
        Trace(call + "=" + t->Name);
        out = t;
        return D3D_OK;
    }
    // A shader of either kind; code without text is refused.
    template <class TShader, class TCode, class TOut>
    int32_t MakeShader(const char* call, const char* kind, const TCode& code, std::shared_ptr<TOut>& out)
    {
        // Only the presence of text is tested; it is not compiled, so faulty shader text still
        // yields a shader. The log shows empty brackets because the code itself is not written
        // out.
        if (code.Glsl.empty()) {
            Trace(std::string(call) + "()=fail");
            return D3DERR_INVALIDCALL;
        }
        auto shader = std::make_shared<TShader>(Link_, NewName(kind), code);
        Trace(std::string(call) + "()=" + shader->Name);
        out = shader;
        return D3D_OK;
    }
    int32_t CreatePixelShader(const TPixelShaderCode& code, std::shared_ptr<IPixelShader>& out) override
    {
        return MakeShader<TRecPixelShader>("CreatePixelShader", "ps", code, out);
    }
    int32_t CreateVertexDeclaration(const std::vector<TVertexElement>& elements,
                                    std::shared_ptr<IVertexDeclaration>& out) override
    {
        const std::string call = "CreateVertexDeclaration(" + std::to_string(elements.size()) + ")";
        std::vector<TVertexElement> list;
        // The declaration keeps the list that comes out of the check, not the caller's vector,
        // while the logged number is the count of elements passed in.
        if (!ValidDeclaration(elements, list)) {
            Trace(call + "=fail");
            return D3DERR_INVALIDCALL;
        }
        auto d = std::make_shared<TRecDeclaration>(Link_, NewName("vd"), std::move(list));
        Trace(call + "=" + d->Name);
        out = d;
        return D3D_OK;
    }
    int32_t CreateVertexShader(const TVertexShaderCode& code, std::shared_ptr<IVertexShader>& out) override
    {
        return MakeShader<TRecVertexShader>("CreateVertexShader", "vs", code, out);
    }

    int32_t GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, std::shared_ptr<ISurface>& out) override
    {
        Trace(CallText("GetBackBuffer", {swapChain, index, type}));
        if (swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
        out = BackBuffer_;
        return D3D_OK;
    }
    int32_t GetRenderTarget(uint32_t index, std::shared_ptr<ISurface>& out) override
    {
        Trace(CallText("GetRenderTarget", {index}));
        // FailGetRenderTarget affects this query alone; GetBackBuffer and SetRenderTarget go on
        // working.
        if (index != 0 || Options_.FailGetRenderTarget) return D3DERR_INVALIDCALL;
        out = RenderTarget_;
        return D3D_OK;
    }
    int32_t SetRenderTarget(uint32_t index, const std::shared_ptr<ISurface>& surface) override
    {
        Trace("SetRenderTarget(" + std::to_string(index) + "," + NameOf(surface.get()) + ")");
        auto* s = dynamic_cast<TRecSurface*>(surface.get());
        // The cast gives null for a null surface or one of another implementation, and the link
        // comparison refuses surfaces of another recording device. All tests come before the first
        // change, so a refused call keeps the old target and viewport.
        if (index != 0 || !s || s->Link != Link_ || !(s->Desc.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
        RenderTarget_ = surface;
        ResetViewportTo(s->Desc.Width, s->Desc.Height);
        return D3D_OK;
    }
    // Copies the pixels of a render target into a texture level of this device, so that a caller
    // can lock the level and read them. Sizes and formats must be equal: the bytes are copied
    // whole, with no scaling or conversion. The back buffer can be a source but not a destination,
    // as it has no texture.
    int32_t GetRenderTargetData(ISurface* renderTarget, ISurface* destination) override
    {
        Trace("GetRenderTargetData(" + NameOf(renderTarget) + "," + NameOf(destination) + ")");
        auto* src = dynamic_cast<TRecSurface*>(renderTarget);
        auto* dst = dynamic_cast<TRecSurface*>(destination);
        if (!src || !dst || src->Link != Link_ || dst->Link != Link_ || !(src->Desc.Usage & D3DUSAGE_RENDERTARGET) ||
            !dst->Texture)
            return D3DERR_INVALIDCALL;
        TImage& a = src->Image();
        TImage& b = dst->Image();
        if (a.Width != b.Width || a.Height != b.Height || a.Format != b.Format || b.Locked) return D3DERR_INVALIDCALL;
        std::lock_guard<std::mutex> guard(dst->Texture->Mutex);
        b.Data = a.Data;
        return D3D_OK;
    }
    int32_t Present() override
    {
        Trace("Present()");
        return D3D_OK;
    }
    int32_t Clear(uint32_t count, const TRect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil) override
    {
        Trace(CallText("Clear", {count, flags, color}));
        // Rectangles promised by count must be there, and at least one of the three clear flags is
        // needed. A clear of depth or stencil alone succeeds without touching memory, since no
        // such buffer is kept.
        if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
            return D3DERR_INVALIDCALL;
        if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
        // The colour reaches the target's memory (32-bit formats) inside the viewport.
        auto* s = static_cast<TRecSurface*>(RenderTarget_.get());
        TImage& img = s->Image();
        if (FormatBytesPerPixel(img.Format) != 4) return D3D_OK;
        const auto& v = S_.Viewport;
        // Cuts the rectangle down to the viewport and the image. With a viewport at X 10 of width
        // 20, a rectangle from 0 to 100 fills the columns 10 to 29. If nothing is left, the loops
        // do not run, so rectangles outside the viewport or turned inside out are harmless here.
        auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
            l = std::max(l, int32_t(v.X));
            t = std::max(t, int32_t(v.Y));
            r = std::min({r, int32_t(v.X + v.Width), int32_t(img.Width)});
            b = std::min({b, int32_t(v.Y + v.Height), int32_t(img.Height)});
            for (int32_t y = t; y < b; ++y)
                for (int32_t x = l; x < r; ++x) std::memcpy(&img.Data[size_t(y) * img.Pitch() + size_t(x) * 4], &color, 4);
        };
        if (count == 0) fill(0, 0, int32_t(img.Width), int32_t(img.Height));
        for (uint32_t i = 0; i < count; ++i) fill(rects[i].Left, rects[i].Top, rects[i].Right, rects[i].Bottom);
        return D3D_OK;
    }
    // The base class handles the call first, even for a state listed as failing; the list only
    // replaces the result. A test thus sees the error without the call having been kept from the
    // base class.
    int32_t SetRenderState(uint32_t state, uint32_t value) override
    {
        const int32_t r = TDeviceBase::SetRenderState(state, value);
        for (uint32_t f : Options_.FailingRenderStates)
            if (f == state) return D3DERR_INVALIDCALL;
        return r;
    }
    // Nothing is rasterised: the result only tells whether the primitive type and count give any
    // vertices and whether a vertex source is bound. The target's pixels stay as they are.
    int32_t DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override
    {
        Trace(CallText("DrawPrimitive", {type, startVertex, primitiveCount}));
        return PrimitiveVertexCount(type, primitiveCount) && HasVertices() ? D3D_OK : D3DERR_INVALIDCALL;
    }
    int32_t DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minVertexIndex, uint32_t numVertices,
                                 uint32_t startIndex, uint32_t primitiveCount) override
    {
        Trace(CallText("DrawIndexedPrimitive",
                       {type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount}));
        return PrimitiveVertexCount(type, primitiveCount) && HasVertices() && S_.Indices ? D3D_OK : D3DERR_INVALIDCALL;
    }
    // Bound streams do not matter here, as the vertices come with the call; only a null pointer or
    // a stride of 0 is refused besides a bad type or count.
    int32_t DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride) override
    {
        Trace(CallText("DrawPrimitiveUP", {type, primitiveCount, stride}));
        return PrimitiveVertexCount(type, primitiveCount) && data && stride ? D3D_OK : D3DERR_INVALIDCALL;
    }

    void Forget(const IResource* r) { ResourceDestroyed(r); }
    // Stream 0 with an FVF, or a shader and its declaration.
    bool HasVertices() const { return S_.VertexShader ? S_.Declaration != nullptr : S_.Stream != nullptr; }
    std::shared_ptr<TRecLink> Link() const { return Link_; }

protected:
    // Each device makes its own link, so equal link pointers mean the same device. Null and
    // resources of other implementations fail the cast and count as not owned.
    bool Owns(const IResource* r) const override
    {
        auto* n = dynamic_cast<const TRecNamed*>(r);
        return n && n->Link == Link_;
    }
    void Trace(const std::string& call) override { Link_->Log->Add(call); }
    // Accepts what a caller may wrongly pass, so a call can be logged before its arguments are
    // checked: null becomes "nil" and another implementation's resource "foreign".
    std::string NameOf(const IResource* r) const override
    {
        if (!r) return "nil";
        auto* n = dynamic_cast<const TRecNamed*>(r);
        return n ? n->Name : "foreign";
    }

private:
    std::shared_ptr<TRecLink> Link_;
    TRecordOptions Options_;
    uint32_t Serial_ = 0;
    std::shared_ptr<TRecSurface> BackBuffer_;
    std::shared_ptr<ISurface> RenderTarget_;
};

// Returns the same surface for a level as long as someone holds it; once the last holder lets go,
// the weak pointer expires and the next call makes a new surface with a new name. The description
// keeps the texture's usage, so a level of a render target texture can itself be set as the
// target. After the device is gone there is no counter to ask, and the name is "surf0".
int32_t TRecTexture::GetSurfaceLevel(uint32_t level, std::shared_ptr<ISurface>& surface)
{
    if (level >= Levels.size()) return D3DERR_INVALIDCALL;
    auto s = Surfaces[level].lock();
    if (!s) {
        TSurfaceDesc d;
        GetLevelDesc(level, d);
        d.Type = D3DRTYPE_SURFACE;
        std::string name = Link->Device ? Link->Device->NewName("surf") : "surf0";
        s = std::make_shared<TRecSurface>(Link, std::move(name), shared_from_this(), level, d);
        Surfaces[level] = s;
    }
    surface = s;
    return D3D_OK;
}

void Released(const TRecNamed& n, const IResource* r)
{
    n.Log("Release(" + n.Name + ")");
    if (n.Link->Device) n.Link->Device->Forget(r);
}

class TRecDriver final : public IDriver {
public:
    TRecDriver(const TRecordOptions& options, std::shared_ptr<TCallLog> log) : Options_(options), Log_(std::move(log)) {}

    uint32_t GetAdapterCount() const override
    {
        Log_->Add("GetAdapterCount()");
        return uint32_t(Options_.Adapters.size());
    }
    int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags, TAdapterIdentifier& id) const override
    {
        Log_->Add(CallText("GetAdapterIdentifier", {adapter, flags}));
        if (adapter >= Options_.Adapters.size()) return D3DERR_INVALIDCALL;
        id = TAdapterIdentifier{};
        id.Driver = "record";
        id.Description = Options_.Adapters[adapter];
        return D3D_OK;
    }
    int32_t GetAdapterDisplayMode(uint32_t adapter, TDisplayMode& mode) const override
    {
        Log_->Add(CallText("GetAdapterDisplayMode", {adapter}));
        if (adapter >= Options_.Adapters.size() || Options_.FailDisplayMode) return D3DERR_NOTAVAILABLE;
        mode = Options_.DisplayMode;
        return D3D_OK;
    }
    int32_t CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                            bool windowed) const override
    {
        Log_->Add(CallText("CheckDeviceType", {adapter, deviceType, displayFormat, backBufferFormat, windowed ? 1 : 0}));
        if (adapter >= Options_.Adapters.size()) return D3DERR_INVALIDCALL;
        return Options_.FailCheckDeviceType ? D3DERR_NOTAVAILABLE : D3D_OK;
    }
    // D3DMULTISAMPLE_NONMASKABLE passes even if MaxMultiSample is lower, as the larger of the two
    // is the limit. With MaxMultiSample 4, type 4 is accepted and 5 is not. For a valid adapter
    // qualityLevels is written in both cases.
    int32_t CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat, bool windowed,
                                       uint32_t multiSampleType, uint32_t* qualityLevels) const override
    {
        Log_->Add(CallText("CheckDeviceMultiSampleType",
                           {adapter, deviceType, surfaceFormat, windowed ? 1 : 0, multiSampleType}));
        if (adapter >= Options_.Adapters.size()) return D3DERR_INVALIDCALL;
        if (qualityLevels) *qualityLevels = 1;
        return multiSampleType <= std::max<uint32_t>(Options_.MaxMultiSample, D3DMULTISAMPLE_NONMASKABLE)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }
    // Fills the missing values into the caller's params, so the caller learns the size and format
    // the device really has. The log line comes first and shows the values as requested.
    int32_t CreateDevice(uint32_t adapter, uint32_t deviceType, wnd::TWindow* focusWindow, uint32_t behaviourFlags,
                         TPresentParams& params, std::shared_ptr<IDevice>& out) override
    {
        Log_->Add(CallText("CreateDevice", {adapter, deviceType, behaviourFlags, params.Windowed,
                                            params.BackBufferWidth, params.BackBufferHeight, params.MultiSampleType}));
        out.reset();
        if (adapter >= Options_.Adapters.size()) return D3DERR_INVALIDCALL;
        // The flags are compared as a whole, not bit by bit: a listed combination fails, while the
        // same bits with one more added do not.
        for (uint32_t f : Options_.FailingBehaviourFlags)
            if (f == behaviourFlags) return D3DERR_NOTAVAILABLE;
        // Only a windowed device takes a missing size from the options, each side on its own: 0 x
        // 480 with WindowWidth 640 becomes 640 x 480. In full screen a size of 0 is refused.
        if (params.Windowed) {
            if (params.BackBufferWidth == 0) params.BackBufferWidth = Options_.WindowWidth;
            if (params.BackBufferHeight == 0) params.BackBufferHeight = Options_.WindowHeight;
        }
        if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
        if (params.BackBufferFormat == D3DFMT_UNKNOWN) params.BackBufferFormat = D3DFMT_X8R8G8B8;
        if (params.BackBufferCount == 0) params.BackBufferCount = 1;
        // The device gets its own copy of the options but shares the log, so the calls of the
        // driver and of all its devices stand in one sequence.
        out = std::make_shared<TRecDevice>(Log_, Options_, params);
        return D3D_OK;
    }

private:
    TRecordOptions Options_;
    std::shared_ptr<TCallLog> Log_;
};

}  // namespace

// A null log is replaced by a new one, which can be reached later by calling RecordCallLog on a
// device made by this driver.
std::shared_ptr<IDriver> CreateRecordDriver(const TRecordOptions& options, std::shared_ptr<TCallLog> log)
{
    if (!log) log = std::make_shared<TCallLog>();
    return std::make_shared<TRecDriver>(options, std::move(log));
}

// Gives null for a null device or one that is not a recording device. The returned pointer shares
// ownership, so the log can still be read after the device is destroyed, including the releases
// logged at its end.
std::shared_ptr<TCallLog> RecordCallLog(const IDevice* device)
{
    const auto* rec = dynamic_cast<const TRecDevice*>(device);
    return rec ? rec->CallLog() : nullptr;
}

}  // namespace gfx
