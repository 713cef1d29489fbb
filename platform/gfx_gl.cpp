// The device over OpenGL 3.3 core.
//
// - Texture targets are framebuffer objects drawn with their rows flipped,
//   so that row 0 in memory is the top row as on the original device: locks,
//   uploads and render-to-texture need no flips.
// - The back buffer is the window's own framebuffer where it can be (same
//   size, no multisampling, matching colour and depth bits), drawn unflipped
//   with the winding turned, so Present is a plain swap; read-backs of it
//   flip their rows on the CPU. Otherwise it is a flipped framebuffer object
//   like the others, copied into the window by Present.
// - Clip depth 0..1 through glClipControl where present, else remapped in the
//   vertex shader.
// - Fixed-function states pick a generated program (gfx_glsl), cached by key;
//   matrices, lights, fog and the rest go through one uniform array per
//   program, holding only the parameters that program reads.
// - Buffers and textures keep a CPU copy; textures send it at the next draw.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dxerr.h"
#include "platform/gfx.h"
#include "platform/gfx_device_base.h"
#include "platform/gfx_format.h"
#include "platform/gfx_glsl.h"
#include "platform/gfxx.h"
#include "platform/gl_loader.h"
#include "platform/sdl_lib.h"
#include "platform/sys.h"
#include "platform/window_sdl.h"

namespace gfx {

YORV_SDL_NAMES

namespace {

using dxerr::D3DERR_INVALIDCALL;
using dxerr::D3DERR_NOTAVAILABLE;

class TGLDevice;

// Resources reach their device through this; it is cleared when the device
// goes, so a resource that outlives its device stays harmless.
struct TLink {
    // Resources hold the link through a shared_ptr, while this pointer is plain and owns nothing.
    // The device sets it in its constructor and clears it first thing in its destructor, so
    // resource code tests it before calling into the device.
    TGLDevice* Device = nullptr;
};

// How a D3D format lies in GL.
struct TGLFormat {
    // The sized format GL stores, then the format and type pair that describes the CPU side; Sync
    // and ReadBack use the same pair, so both directions agree on the layout.
    GLenum Internal = 0, Format = 0, Type = 0;
    // Which stored channel each of red, green, blue and alpha is read from. CreateTexture hands it
    // to GL, so shaders need no special case for formats with one or two channels.
    GLint Swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    // True when the blocks go to GL as they are. A DXT texture decoded on the CPU keeps this false
    // while its Desc.Format still says DXT, so Sync and ReadBack test both to tell the three cases
    // apart.
    bool Compressed = false;
};

// Fills g for a D3D format and returns false for one without a GL counterpart here. s3tc says
// whether the driver takes DXT blocks; callers that read pixels back pass false. g is reset first,
// so after a failure it holds the defaults.
bool GLFormatOf(uint32_t f, bool s3tc, TGLFormat& g)
{
    g = TGLFormat{};
    switch (f) {
    // The REV type reads a whole 32-bit word with alpha in the top bits, which fits ARGB words:
    // 0xFF102030 is alpha 0xFF, red 0x10, green 0x20, blue 0x30.
    case D3DFMT_A8R8G8B8: g.Internal = GL_RGBA8; g.Format = GL_BGRA; g.Type = GL_UNSIGNED_INT_8_8_8_8_REV; return true;
    // No alpha channel: reads give alpha 1, as the original's X formats did.
    case D3DFMT_X8R8G8B8: g.Internal = GL_RGB8; g.Format = GL_BGRA; g.Type = GL_UNSIGNED_INT_8_8_8_8_REV; return true;
    case D3DFMT_R8G8B8: g.Internal = GL_RGB8; g.Format = GL_BGR; g.Type = GL_UNSIGNED_BYTE; return true;
    case D3DFMT_R5G6B5: g.Internal = GL_RGB8; g.Format = GL_RGB; g.Type = GL_UNSIGNED_SHORT_5_6_5; return true;
    case D3DFMT_X1R5G5B5: g.Internal = GL_RGB8; g.Format = GL_BGRA; g.Type = GL_UNSIGNED_SHORT_1_5_5_5_REV; return true;
    case D3DFMT_A1R5G5B5: g.Internal = GL_RGBA8; g.Format = GL_BGRA; g.Type = GL_UNSIGNED_SHORT_1_5_5_5_REV; return true;
    case D3DFMT_A4R4G4B4: g.Internal = GL_RGBA8; g.Format = GL_BGRA; g.Type = GL_UNSIGNED_SHORT_4_4_4_4_REV; return true;
    case D3DFMT_A8:
        g.Internal = GL_R8; g.Format = GL_RED; g.Type = GL_UNSIGNED_BYTE;
        // The one stored byte sits in GL's red channel and is read as alpha, while the colour
        // reads as black.
        g.Swizzle[0] = g.Swizzle[1] = g.Swizzle[2] = GL_ZERO; g.Swizzle[3] = GL_RED;
        return true;
    case D3DFMT_L8:
        g.Internal = GL_R8; g.Format = GL_RED; g.Type = GL_UNSIGNED_BYTE;
        // The stored byte is spread over red, green and blue, with alpha fixed at 1. The
        // two-channel case below takes alpha from its second byte instead.
        g.Swizzle[0] = g.Swizzle[1] = g.Swizzle[2] = GL_RED; g.Swizzle[3] = GL_ONE;
        return true;
    case D3DFMT_A8L8:
        g.Internal = GL_RG8; g.Format = GL_RG; g.Type = GL_UNSIGNED_BYTE;
        g.Swizzle[0] = g.Swizzle[1] = g.Swizzle[2] = GL_RED; g.Swizzle[3] = GL_GREEN;
        return true;
    default: break;
    }
    if (!IsCompressedFormat(f)) return false;
    if (!s3tc) {
        // Decoded on the CPU when the driver cannot take the blocks.
        g.Internal = GL_RGBA8; g.Format = GL_BGRA; g.Type = GL_UNSIGNED_INT_8_8_8_8_REV;
        return true;
    }
    g.Compressed = true;
    // DXT2 has the block layout of DXT3, and DXT4 that of DXT5. They differ in whether the colours
    // are premultiplied, which does not change how blocks are decoded.
    g.Internal = f == D3DFMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                 : (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                          : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    return true;
}

// D3DCMP_ALWAYS has no case of its own; it takes the default together with values outside the
// enumeration.
GLenum GLCompare(uint32_t f)
{
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Factors without a case give GL_ONE. The two BOTH factors land there as well, and ApplyRaster
// then replaces source and destination for them.
GLenum GLBlend(uint32_t b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum GLBlendOp(uint32_t op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// MIRRORONCE gets the same mode as MIRROR, and WRAP takes the default.
GLenum GLAddress(uint32_t a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

// GL_NONE has the same value as GL_POINTS, so an unknown type must be caught earlier. The draw
// calls do that through PrimitiveVertexCount, which gives 0 for it.
GLenum GLPrimitive(uint32_t t)
{
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_NONE;
    }
}

// Splits an ARGB word into red, green, blue, alpha order: 0x80FF0000 gives 1, 0, 0 and 128 / 255,
// about 0.502.
void ColorToFloats(uint32_t argb, float out[4])
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

void Copy4(float dst[4], const TColorValue& c)
{
    dst[0] = c.r;
    dst[1] = c.g;
    dst[2] = c.b;
    dst[3] = c.a;
}

// c = a x b, row vectors.
void Multiply(const float a[16], const float b[16], float c[16])
{
    // c is written while a and b are still being read, so it must not be the same array as either.
    // With row vectors the left matrix acts first, which is why UpdateBlock multiplies world by
    // view and then by projection.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            c[r * 4 + k] = a[r * 4 + 0] * b[0 * 4 + k] + a[r * 4 + 1] * b[1 * 4 + k] + a[r * 4 + 2] * b[2 * 4 + k] +
                           a[r * 4 + 3] * b[3 * 4 + k];
}

// The matrix that carries normals: the inverse transpose of m's 3 x 3 part
// (m itself when that part cannot be inverted).
void NormalMatrixOf(const float m[16], float out[16])
{
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    // The first row of cofactors also yields the determinant. For a scale of 2 along x alone, A =
    // 1 and det = 2, so the x entry becomes 0.5 while y and z come out as 2 / 2 = 1.
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    std::memset(out, 0, 16 * sizeof(float));
    out[15] = 1;
    // A matrix that flattens space has no inverse, and dividing by its determinant would spread
    // infinities into the lighting, so the 3 x 3 part is copied as it stands.
    if (std::fabs(det) < 1e-20f) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) out[r * 4 + k] = m[r * 4 + k];
        return;
    }
    const float inv = 1.0f / det;
    // The cofactor matrix over the determinant is the inverse transpose.
    const float cof[9] = {A, B, C, -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                          b * f - c * e, -(a * f - c * d), a * e - b * d};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) out[r * 4 + k] = cof[r * 3 + k] * inv;
}

// Turns rows * pitch bytes upside down in place.
void FlipRows(uint8_t* data, uint32_t pitch, uint32_t rows)
{
    std::vector<uint8_t> row(pitch);
    // Swaps pairs from the outside in. Of 5 rows it swaps 0 with 4 and 1 with 3 and leaves row 2;
    // with 0 rows both ends start at 0 and nothing is touched.
    for (uint32_t top = 0, bottom = rows ? rows - 1 : 0; top < bottom; ++top, --bottom) {
        std::memcpy(row.data(), data + size_t(top) * pitch, pitch);
        std::memcpy(data + size_t(top) * pitch, data + size_t(bottom) * pitch, pitch);
        std::memcpy(data + size_t(bottom) * pitch, row.data(), pitch);
    }
}

// A GL context is current on one thread at a time, so locks that have to fetch pixels from GL are
// limited to the thread that ran Init.
bool OnMainThread(std::thread::id main)
{
    return std::this_thread::get_id() == main;
}

// --- Buffers ------------------------------------------------------------------

// The part vertex and index buffers share: a CPU copy, nested locks, and the
// dirty range sent at the last unlock.
class TBufferStore {
public:
    // The CPU copy gets its full, zero-filled size here and is not resized later, which keeps the
    // pointers given out by nested locks valid.
    TBufferStore(std::shared_ptr<TLink> link, GLuint name, uint32_t length)
        : Link(std::move(link)), Name(name), Data(length, 0)
    {
    }
    int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    int32_t Unlock();
    void Release();

    std::shared_ptr<TLink> Link;
    // Made by the device before this object exists, and given back through DeleteBuffer by the
    // destructor of the vertex or index buffer around it.
    GLuint Name;
    std::vector<uint8_t> Data;
    // Locks not yet undone; the upload waits until this is back to 0.
    uint32_t LockCount = 0;
    // Byte range written under the open locks, with the end exclusive. The starting values form an
    // empty range, so min and max can widen it without a special first case.
    uint32_t DirtyBegin = UINT32_MAX, DirtyEnd = 0;
};

class TGLVertexBuffer final : public IVertexBuffer {
public:
    // desc.Size sets the length of the CPU copy and has to equal the size the GL buffer was
    // allocated with, since uploads copy ranges at equal offsets.
    TGLVertexBuffer(std::shared_ptr<TLink> link, GLuint name, const TVertexBufferDesc& desc)
        : Store(std::move(link), name, desc.Size), Desc(desc)
    {
    }
    ~TGLVertexBuffer() override;
    int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        return Store.Lock(offset, size, data, flags);
    }
    int32_t Unlock() override { return Store.Unlock(); }
    int32_t GetDesc(TVertexBufferDesc& desc) const override
    {
        desc = Desc;
        return D3D_OK;
    }
    TBufferStore Store;
    TVertexBufferDesc Desc;
};

class TGLIndexBuffer final : public IIndexBuffer {
public:
    TGLIndexBuffer(std::shared_ptr<TLink> link, GLuint name, const TIndexBufferDesc& desc)
        : Store(std::move(link), name, desc.Size), Desc(desc)
    {
    }
    ~TGLIndexBuffer() override;
    int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        return Store.Lock(offset, size, data, flags);
    }
    int32_t Unlock() override { return Store.Unlock(); }
    int32_t GetDesc(TIndexBufferDesc& desc) const override
    {
        desc = Desc;
        return D3D_OK;
    }
    TBufferStore Store;
    TIndexBufferDesc Desc;
};

// --- Textures and surfaces ---------------------------------------------------

class TGLTexture;

class TGLTextureSurface final : public ISurface {
public:
    // The texture is held by shared_ptr, so a surface still in use, such as the current render
    // target, keeps its texture alive.
    TGLTextureSurface(std::shared_ptr<TGLTexture> texture, uint32_t level) : Texture(std::move(texture)), Level(level) {}
    int32_t GetDesc(TSurfaceDesc& desc) const override;
    int32_t LockRect(TLockedRect& locked, const TRect* rect, uint32_t flags) override;
    int32_t UnlockRect() override;
    std::shared_ptr<TGLTexture> Texture;
    uint32_t Level;
};

// Holds a CPU copy per level and flags that tell which side is newer. A write lock marks the CPU
// side, and Sync sends it; drawing marks the GPU side, and the next lock fetches it through
// ReadBack. Locks can come from other threads than the device's, so a mutex guards the levels.
class TGLTexture final : public ITexture, public std::enable_shared_from_this<TGLTexture> {
public:
    struct TLevel {
        uint32_t Width = 0, Height = 0;
        std::vector<uint8_t> Data;  // CPU copy, allocated on first need
        bool CpuNewer = false;      // the copy waits to be sent
        bool GpuNewer = false;      // drawn into: the copy is out of date
        bool Locked = false;
        // Kept from the open lock so that UnlockRect can tell a read-only one, which leaves
        // nothing to send.
        uint32_t LockFlags = 0;
        GLuint Fbo = 0;             // when used as a render target
        // Weak because the surface holds its texture strongly: a shared_ptr here would form a
        // cycle that keeps both alive.
        std::weak_ptr<TGLTextureSurface> Surface;
    };

    TGLTexture(std::shared_ptr<TLink> link, GLuint name, const TSurfaceDesc& top, uint32_t levels, const TGLFormat& fmt)
        : Link(std::move(link)), Name(name), Desc(top), Format(fmt), Levels(levels)
    {
        // Sizes halve from level to level and stop at 1: a 256 x 64 texture has 32 x 8 at level 3
        // and 2 x 1 at level 7.
        for (uint32_t i = 0; i < levels; ++i) {
            Levels[i].Width = LevelExtent(top.Width, i);
            Levels[i].Height = LevelExtent(top.Height, i);
        }
    }
    ~TGLTexture() override;

    uint32_t GetLevelCount() const override { return uint32_t(Levels.size()); }
    int32_t GetLevelDesc(uint32_t level, TSurfaceDesc& desc) const override
    {
        if (level >= Levels.size()) return D3DERR_INVALIDCALL;
        desc = Desc;
        desc.Width = Levels[level].Width;
        desc.Height = Levels[level].Height;
        return D3D_OK;
    }
    // Hands out the same surface object for as long as somebody holds it, and makes a new one
    // after that. shared_from_this needs the texture to be owned by a shared_ptr, which is how
    // CreateTexture makes it.
    int32_t GetSurfaceLevel(uint32_t level, std::shared_ptr<ISurface>& surface) override
    {
        if (level >= Levels.size()) return D3DERR_INVALIDCALL;
        auto s = Levels[level].Surface.lock();
        if (!s) {
            s = std::make_shared<TGLTextureSurface>(shared_from_this(), level);
            Levels[level].Surface = s;
        }
        surface = s;
        return D3D_OK;
    }
    int32_t LockRect(uint32_t level, TLockedRect& locked, const TRect* rect, uint32_t flags) override;
    int32_t UnlockRect(uint32_t level) override;

    uint32_t Pitch(uint32_t level) const { return FormatPitch(Desc.Format, Levels[level].Width); }
    size_t LevelBytes(uint32_t level) const
    {
        return size_t(Pitch(level)) * FormatRows(Desc.Format, Levels[level].Height);
    }
    // Main thread: sends every waiting CPU copy.
    void Sync();
    // Main thread: the GPU image of a level into its CPU copy.
    void ReadBack(uint32_t level);

    std::shared_ptr<TLink> Link;
    GLuint Name;
    TSurfaceDesc Desc;  // of level 0
    TGLFormat Format;
    std::vector<TLevel> Levels;
    // Taken by LockRect, UnlockRect, Sync, MarkTargetDrawn and GetRenderTargetData. It is not
    // recursive: ReadBack runs while LockRect holds it and must not take it again.
    std::mutex Mutex;
    bool AnyCpuNewer = false;  // read by the device before each draw
};

// The back buffer: owned by the device; its pixels are read through the
// device, on the main thread.
class TGLBackBuffer final : public ISurface {
public:
    explicit TGLBackBuffer(std::shared_ptr<TLink> link) : Link(std::move(link)) {}
    int32_t GetDesc(TSurfaceDesc& desc) const override
    {
        desc = Desc;
        return D3D_OK;
    }
    int32_t LockRect(TLockedRect& locked, const TRect* rect, uint32_t flags) override;
    int32_t UnlockRect() override;
    std::shared_ptr<TLink> Link;
    TSurfaceDesc Desc;
    // The image as last read by LockRect. The caller's pointer leads into this vector, which is
    // why a second lock is refused while one is open.
    std::vector<uint8_t> Pixels;
    bool Locked = false;
};

class TGLPixelShader final : public IPixelShader {
public:
    TGLPixelShader(std::shared_ptr<TLink> link, TPixelShaderCode code, uint32_t serial)
        : Link(std::move(link)), Code(std::move(code)), Serial(serial)
    {
    }
    ~TGLPixelShader() override;
    const TPixelShaderCode& GetCode() const override { return Code; }
    std::shared_ptr<TLink> Link;
    TPixelShaderCode Code;
    // Stands for this shader in program keys. Cached programs are found and dropped by this number
    // and not by address, which a later shader could be given again.
    uint32_t Serial;
};

class TGLVertexShader final : public IVertexShader {
public:
    TGLVertexShader(std::shared_ptr<TLink> link, TVertexShaderCode code, uint32_t serial)
        : Link(std::move(link)), Code(std::move(code)), Serial(serial)
    {
    }
    ~TGLVertexShader() override;
    const TVertexShaderCode& GetCode() const override { return Code; }
    std::shared_ptr<TLink> Link;
    TVertexShaderCode Code;
    uint32_t Serial;
};

class TGLVertexDeclaration final : public IVertexDeclaration {
public:
    TGLVertexDeclaration(std::shared_ptr<TLink> link, std::vector<TVertexElement> elements)
        : Link(std::move(link)), Elements(std::move(elements))
    {
    }
    ~TGLVertexDeclaration() override;
    const std::vector<TVertexElement>& GetElements() const override { return Elements; }
    // The element an input reads, or null.
    const TVertexElement* Find(uint8_t usage, uint8_t usageIndex) const
    {
        // The end marker is in the list too. It is told by its stream number, so its usage fields
        // cannot be taken for an input.
        for (const TVertexElement& e : Elements)
            if (e.Stream != D3DDECL_END.Stream && e.Usage == usage && e.UsageIndex == usageIndex) return &e;
        return nullptr;
    }
    std::shared_ptr<TLink> Link;
    std::vector<TVertexElement> Elements;
};

// --- The device ----------------------------------------------------------------

struct TProgram {
    GLuint Name = 0;  // 0: it did not build
    // Uniform locations, -1 where the linked program has no such uniform; UploadParameters skips
    // the two constant arrays in that case.
    GLint Parameters = -1, ShaderConstants = -1, VertexConstants = -1;
    // Registers the vertex shader uses. CreateVertexShader keeps the number within VSConstFCount,
    // so the upload stays inside VSConstF.
    uint32_t VertexConstantCount = 0;
    TParameterLayout Layout;  // what of the parameters it reads, where
    // What of the parameters this program last received.
    uint64_t TransformVersion = 0, ConstantVersion = 0, ShaderConstantVersion = 0;
};

class TGLDevice final : public TDeviceBase {
public:
    TGLDevice() : Link_(std::make_shared<TLink>()) { Link_->Device = this; }
    ~TGLDevice() override;

    // Makes the context and the back buffer; D3D_OK or an error.
    int32_t Init(SDL_Window* window, bool ownWindow, TPresentParams& params);

    int32_t GetDeviceCaps(TCaps& caps) const override;
    int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               std::shared_ptr<IVertexBuffer>& out) override;
    int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              std::shared_ptr<IIndexBuffer>& out) override;
    int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, std::shared_ptr<ITexture>& out) override;
    int32_t CreatePixelShader(const TPixelShaderCode& code, std::shared_ptr<IPixelShader>& out) override;
    int32_t CreateVertexDeclaration(const std::vector<TVertexElement>& elements,
                                    std::shared_ptr<IVertexDeclaration>& out) override;
    int32_t CreateVertexShader(const TVertexShaderCode& code, std::shared_ptr<IVertexShader>& out) override;
    int32_t GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, std::shared_ptr<ISurface>& out) override;
    int32_t GetRenderTarget(uint32_t index, std::shared_ptr<ISurface>& out) override;
    int32_t SetRenderTarget(uint32_t index, const std::shared_ptr<ISurface>& surface) override;
    int32_t GetRenderTargetData(ISurface* renderTarget, ISurface* destination) override;
    int32_t Present() override;
    int32_t Clear(uint32_t count, const TRect* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil) override;
    int32_t DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    int32_t DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                 uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) override;
    int32_t DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride) override;

    // Called by resources.
    // Other code (a second device, the video player, tools) may have made
    // another context current since our last call.
    void MakeCurrent()
    {
        if (SDL_GL_GetCurrentContext() != Context_) SDL_GL_MakeCurrent(Window_, Context_);
    }
    void DeleteBuffer(GLuint name, const IResource* r);
    void DeleteTexture(TGLTexture* t);
    // Drops the programs made with a shader; vertex: of a vertex shader.
    void DeleteShader(const IResource* s, uint32_t serial, bool vertex);
    void UploadBuffer(GLuint name, uint32_t offset, uint32_t size, const void* data);
    std::thread::id MainThread() const { return MainThread_; }
    bool ReadBackBuffer(std::vector<uint8_t>& pixels, uint32_t format);
    GLuint LevelFbo(TGLTexture& t, uint32_t level);
    bool S3TC() const { return HasS3TC_; }

protected:
    bool Owns(const IResource* r) const override;

private:
    // A target boiled down to what GL calls need. Texture is a plain pointer: for the current
    // target, RenderTarget_ holds the surface and through it the texture.
    struct TTarget {
        GLuint Fbo = 0;
        uint32_t Width = 0, Height = 0;
        TGLTexture* Texture = nullptr;  // null for the back buffer
        uint32_t Level = 0;
    };
    bool TargetOf(ISurface* surface, TTarget& target);
    void BindTarget();
    GLuint ReadableFbo(const TTarget& t);  // resolves a multisampled back buffer
    bool PrepareDraw(const TVertexLayout& layout, bool fromMemory);
    TProgramKey BuildKey(const TVertexLayout& layout) const;
    TProgram* ProgramFor(const TProgramKey& key);
    const TVertexLayout& CurrentLayout()
    {
        // The layout is decoded when the FVF changes and kept. LayoutFvf_ starts unlike the
        // initial FVF of 0, so the first call decodes. Callers get a reference to the member,
        // which the next change of format overwrites.
        if (LayoutFvf_ != S_.FVF) {
            Layout_ = DecodeFVF(S_.FVF);
            LayoutFvf_ = S_.FVF;
        }
        return Layout_;
    }
    void UpdateBlock();
    void UploadParameters(TProgram& p);
    void ApplyRaster();
    void ApplySamplers();
    void BindTextures();
    void SetAttributes(const TVertexLayout& layout, uint32_t baseOffset, uint32_t stride);
    // The vertex shader's inputs from the declaration's streams.
    void SetShaderAttributes();
    void EnableAttributes(uint32_t want);
    // Every input the vertex shader reads lies inside its stream for count
    // vertices from first.
    bool ShaderStreamsHold(int64_t first, uint32_t count) const;
    void MarkTargetDrawn();
    bool ClearByQuad(GLbitfield bits, const float colour[4], float z, int32_t l, int32_t t, int32_t r, int32_t b);
    // Rows stored top first in the current target: every target but the
    // window's own framebuffer.
    bool Flipped() const { return !(Direct_ && !Target_.Texture); }
    // y of a rectangle of the current target (top-down rows) in GL's terms.
    GLint TargetY(int32_t top, int32_t height) const
    {
        // GL counts the window's rows from the bottom: in a target 480 high, a rectangle at top
        // 100 with height 200 starts at 480 - 100 - 200 = 180. Flipped targets take the top
        // unchanged.
        return Flipped() ? GLint(top) : GLint(int32_t(Target_.Height) - top - height);
    }
    void ApplyViewport();
    bool CanDrawIntoWindow(uint32_t width, uint32_t height, const TPresentParams& params) const;
    // 0 is GL's name for the window's own framebuffer.
    GLuint BackTargetFbo() const { return Direct_ ? 0 : BackFbo_; }

    std::shared_ptr<TLink> Link_;
    SDL_Window* Window_ = nullptr;
    // Set for the hidden window that CreateDevice makes when the program has none; the destructor
    // then destroys it after the context.
    bool OwnWindow_ = false;
    SDL_GLContext Context_ = nullptr;
    std::thread::id MainThread_;
    TPresentParams Params_;
    bool HasClipControl_ = false, HasS3TC_ = false, HasAniso_ = false;
    GLint MaxTextureSize_ = 0, MaxSamples_ = 0;
    float MaxAnisotropy_ = 1, MaxPointSize_ = 1;

    // Vao_ stays bound from Init on, because a core context cannot draw without a vertex array.
    // UpBuffer_ takes the vertices of DrawPrimitiveUP.
    GLuint Vao_ = 0, UpBuffer_ = 0, White_ = 0;
    // A rectangle's clear drawn as a quad (see ClearByQuad); 0 until the
    // first one, and ClearQuadFailed_ if it did not build.
    GLuint ClearProgram_ = 0, ClearVao_ = 0;
    bool ClearQuadFailed_ = false;
    // Rectangles are cleared by that quad: on llvmpipe, unless
    // YORV_GFX_CLEAR=scissor asks for the scissored clear.
    bool ClearsByQuad_ = false;
    // Bound in Init to the unit of the same number. Filter and address states thus stay with the
    // stage, as in D3D, and not with the texture that happens to be on it.
    GLuint Samplers_[StageCount] = {};
    GLuint BackFbo_ = 0, BackColor_ = 0, BackDepth_ = 0;
    // A single-sampled copy for a multisampled back buffer, whose pixels GL cannot read directly.
    // Both names stay 0 when Samples_ is 0.
    GLuint ResolveFbo_ = 0, ResolveColor_ = 0;
    GLuint TextureDepth_ = 0;  // depth for texture targets; the back buffer's own when it can be shared
    // A depth buffer of texture targets' own, made when the first one is: a
    // frame that draws into none (the first frames do not) never pays for it.
    bool OwnTextureDepth_ = false;
    bool Direct_ = false;      // the back buffer is the window's framebuffer
    bool HasDepth_ = false;    // the device has a depth buffer
    GLenum DepthAttachment_ = GL_DEPTH_STENCIL_ATTACHMENT;
    GLenum DepthFormat_ = GL_DEPTH24_STENCIL8;
    // 0 means no multisampling; otherwise the count is at least 2.
    GLsizei Samples_ = 0;
    std::shared_ptr<TGLBackBuffer> BackBuffer_;
    // Owns the current target, while Target_ holds the values derived from it, so the two have to
    // change together.
    std::shared_ptr<ISurface> RenderTarget_;
    TTarget Target_;

    // Values in an unordered_map stay in place when it grows, so Program_ may point at one.
    // DeleteShader clears Program_ before it erases that entry.
    std::unordered_map<TProgramKey, TProgram, TProgramKeyHash> Programs_;
    TProgramKey Key_{};
    TProgram* Program_ = nullptr;
    // False before the first draw and after the current program was dropped; PrepareDraw then
    // builds a key even if no state has changed.
    bool HaveKey_ = false;
    // CPU image of the uniform parameters. Which of its matrices are up to date depends on how
    // many the current program reads.
    TFFBlock Block_{};
    float ViewProjection_[16] = {};
    // The ViewProjectionVersion_ that ViewProjection_ was made from. It starts at 0 and the
    // version at 1, so the first use computes the product.
    uint64_t ViewProjectionMade_ = 0;
    // Raised when the matching data changes and compared with the numbers in a TProgram. Programs
    // start at 0 and these at 1, so a new program receives everything it reads on its first draw.
    uint64_t TransformVersion_ = 1, ConstantVersion_ = 1, ShaderConstantVersion_ = 1;
    uint32_t LayoutFvf_ = 0xFFFFFFFF;
    TVertexLayout Layout_;
    // One counter for pixel and vertex shaders. It starts at 1 because 0 in a program key means no
    // shader.
    uint32_t NextShaderSerial_ = 1;

    // Last vertex attribute set-up, to skip repeating it.
    GLuint AttrBuffer_ = 0;
    // With AttrBuffer_, what the vertex arrays were last set up for. Drawing from memory or
    // through a declaration sets AttrBuffer_ to 0, which is no buffer's name, to force a new
    // set-up.
    uint32_t AttrFvf_ = 0xFFFFFFFF, AttrOffset_ = 0, AttrStride_ = 0;
    // One bit per attribute location that is switched on, so EnableAttributes makes calls just for
    // the differences.
    uint32_t EnabledAttrs_ = 0;
    GLuint BoundIndices_ = 0;
    // States each sampler object last received. The flag below tells an untouched row from one
    // whose applied states really are zero.
    uint32_t AppliedSampler_[StageCount][SamplerStateCount] = {};
    bool SamplerApplied_[StageCount] = {};
};

// --- Buffer store ---------------------------------------------------------------

int32_t TBufferStore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    if (!data) return D3DERR_INVALIDCALL;
    const uint32_t length = uint32_t(Data.size());
    if (offset > length) return D3DERR_INVALIDCALL;
    // Size 0 asks for the rest of the buffer. Comparing with length - offset, once offset is known
    // to be in range, avoids a sum of two caller values that could wrap past 32 bits.
    if (size == 0) size = length - offset;
    if (size > length - offset) return D3DERR_INVALIDCALL;
    *data = Data.data() + offset;
    ++LockCount;
    // Nested locks widen one common range: writing bytes 0 to 16 under one and 64 to 80 under
    // another sends 0 to 80 at the last unlock. Read-only is the one flag looked at.
    if (!(flags & D3DLOCK_READONLY)) {
        DirtyBegin = std::min(DirtyBegin, offset);
        DirtyEnd = std::max(DirtyEnd, offset + size);
    }
    return D3D_OK;
}

int32_t TBufferStore::Unlock()
{
    if (LockCount == 0) return D3DERR_INVALIDCALL;
    // Inner unlocks just count down, so the data goes out once, when the last lock is undone.
    if (--LockCount > 0) return D3D_OK;
    // A range left empty by read-only or zero-length locks sends nothing. Without a device the CPU
    // copy still works but has nowhere to go.
    if (DirtyEnd > DirtyBegin && Link->Device)
        Link->Device->UploadBuffer(Name, DirtyBegin, DirtyEnd - DirtyBegin, Data.data() + DirtyBegin);
    // Back to the empty range, or the next upload would take in the bytes of this one.
    DirtyBegin = UINT32_MAX;
    DirtyEnd = 0;
    return D3D_OK;
}

TGLVertexBuffer::~TGLVertexBuffer()
{
    // Once the device is gone there is nothing to do: the buffer's GL name went with the context.
    if (Store.Link->Device) Store.Link->Device->DeleteBuffer(Store.Name, this);
}

TGLIndexBuffer::~TGLIndexBuffer()
{
    if (Store.Link->Device) Store.Link->Device->DeleteBuffer(Store.Name, this);
}

TGLPixelShader::~TGLPixelShader()
{
    // The serial and the false, for a pixel shader, tell the device which cached programs were
    // built with this shader.
    if (Link->Device) Link->Device->DeleteShader(this, Serial, false);
}

TGLVertexShader::~TGLVertexShader()
{
    if (Link->Device) Link->Device->DeleteShader(this, Serial, true);
}

TGLVertexDeclaration::~TGLVertexDeclaration()
{
    // A declaration has no GL object, so the release handler is all that needs to hear of it.
    if (Link->Device) Link->Device->ResourceDestroyed(this);
}

// --- Texture ---------------------------------------------------------------------

TGLTexture::~TGLTexture()
{
    // The device gets the whole object, since it has to delete the framebuffers of the levels
    // along with the texture name.
    if (Link->Device) Link->Device->DeleteTexture(this);
}

int32_t TGLTexture::LockRect(uint32_t level, TLockedRect& locked, const TRect* rect, uint32_t flags)
{
    std::lock_guard<std::mutex> guard(Mutex);
    if (level >= Levels.size()) return D3DERR_INVALIDCALL;
    TLevel& l = Levels[level];
    // A level takes one lock at a time, unlike buffers, whose locks nest.
    if (l.Locked) return D3DERR_INVALIDCALL;
    TRect r{0, 0, int32_t(l.Width), int32_t(l.Height)};
    if (rect) {
        r = *rect;
        // Empty and reversed rectangles are refused along with those that leave the level.
        if (r.Left < 0 || r.Top < 0 || r.Right > int32_t(l.Width) || r.Bottom > int32_t(l.Height) ||
            r.Left >= r.Right || r.Top >= r.Bottom)
            return D3DERR_INVALIDCALL;
        // Blocks cover 4 x 4 pixels, so a rectangle has to begin on a block. One of the two low
        // bits of left | top is set if either is not a multiple of 4: left 8 passes, left 6 does
        // not.
        if (IsCompressedFormat(Desc.Format) && ((r.Left | r.Top) & 3)) return D3DERR_INVALIDCALL;
    }
    // Has to come before ReadBack, which lets GL write straight into Data and relies on its full
    // size.
    if (l.Data.empty()) l.Data.assign(LevelBytes(level), 0);
    if (l.GpuNewer) {
        // Drawn into since the last copy: only the main thread may fetch it.
        if (!Link->Device || !OnMainThread(Link->Device->MainThread())) return D3DERR_INVALIDCALL;
        ReadBack(level);
    }
    l.Locked = true;
    l.LockFlags = flags;
    const uint32_t pitch = Pitch(level);
    size_t offset;
    // Compressed levels are addressed in blocks: left 8 and top 4 in DXT1 lie one pitch plus 2 * 8
    // bytes into the data.
    if (IsCompressedFormat(Desc.Format))
        offset = size_t(r.Top / 4) * pitch + size_t(r.Left / 4) * CompressedBlockBytes(Desc.Format);
    else
        offset = size_t(r.Top) * pitch + size_t(r.Left) * FormatBytesPerPixel(Desc.Format);
    locked.Pitch = int32_t(pitch);
    locked.Bits = l.Data.data() + offset;
    return D3D_OK;
}

int32_t TGLTexture::UnlockRect(uint32_t level)
{
    std::lock_guard<std::mutex> guard(Mutex);
    if (level >= Levels.size() || !Levels[level].Locked) return D3DERR_INVALIDCALL;
    TLevel& l = Levels[level];
    l.Locked = false;
    // Marks the whole level, whatever rectangle was locked. Nothing is sent here, so unlocking
    // needs no GL context; BindTextures sees AnyCpuNewer at the next draw with this texture and
    // calls Sync.
    if (!(l.LockFlags & D3DLOCK_READONLY)) {
        l.CpuNewer = true;
        AnyCpuNewer = true;
    }
    return D3D_OK;
}

void TGLTexture::Sync()
{
    std::lock_guard<std::mutex> guard(Mutex);
    if (!AnyCpuNewer) return;
    // Cleared before the loop, and set again by a level that is still locked and has to wait for a
    // later call.
    AnyCpuNewer = false;
    // Unit 15 serves as scratch here, in ReadBack and in CreateTexture. The bindings of the
    // texture stages are left alone as long as StageCount stays at 15 or below.
    gl::ActiveTexture(GL_TEXTURE0 + 15);
    gl::BindTexture(GL_TEXTURE_2D, Name);
    for (uint32_t i = 0; i < Levels.size(); ++i) {
        TLevel& l = Levels[i];
        if (!l.CpuNewer) continue;
        if (l.Locked) {
            AnyCpuNewer = true;  // sent once it is unlocked
            continue;
        }
        l.CpuNewer = false;
        if (Format.Compressed) {
            // Replaces the whole level, with the size and internal format that CreateTexture gave
            // it.
            gl::CompressedTexImage2D(GL_TEXTURE_2D, GLint(i), Format.Internal, GLsizei(l.Width), GLsizei(l.Height), 0,
                                     GLsizei(l.Data.size()), l.Data.data());
        } else if (IsCompressedFormat(Desc.Format)) {
            std::vector<uint8_t> bgra;
            // The GL texture is plain RGBA8 in this case. The blocks stay in Data as the lasting
            // copy and are decoded anew for each upload.
            gfxx::DecodeDXT(Desc.Format, l.Data.data(), l.Data.size(), l.Width, l.Height, bgra);
            gl::TexSubImage2D(GL_TEXTURE_2D, GLint(i), 0, 0, GLsizei(l.Width), GLsizei(l.Height), Format.Format,
                              Format.Type, bgra.data());
        } else {
            gl::TexSubImage2D(GL_TEXTURE_2D, GLint(i), 0, 0, GLsizei(l.Width), GLsizei(l.Height), Format.Format,
                              Format.Type, l.Data.data());
        }
    }
    gl::ActiveTexture(GL_TEXTURE0);
}

void TGLTexture::ReadBack(uint32_t level)
{
    TLevel& l = Levels[level];
    l.GpuNewer = false;
    if (!Link->Device) return;
    // A lock can come at any point between draws, when another context may be current.
    Link->Device->MakeCurrent();
    gl::ActiveTexture(GL_TEXTURE0 + 15);
    gl::BindTexture(GL_TEXTURE_2D, Name);
    if (Format.Compressed) {
        // GL writes the whole level without knowing how long the vector is, so Data must already
        // have LevelBytes bytes.
        gl::GetCompressedTexImage(GL_TEXTURE_2D, GLint(level), l.Data.data());
    } else if (IsCompressedFormat(Desc.Format)) {
        // Kept decoded on the GPU: the blocks on the CPU side are the truth.
    } else {
        gl::GetTexImage(GL_TEXTURE_2D, GLint(level), Format.Format, Format.Type, l.Data.data());
    }
    gl::ActiveTexture(GL_TEXTURE0);
}

int32_t TGLTextureSurface::GetDesc(TSurfaceDesc& desc) const
{
    // The level's description is copied from the texture's and says texture, so the type is set
    // right for a surface.
    const int32_t r = Texture->GetLevelDesc(Level, desc);
    desc.Type = D3DRTYPE_SURFACE;
    return r;
}

int32_t TGLTextureSurface::LockRect(TLockedRect& locked, const TRect* rect, uint32_t flags)
{
    return Texture->LockRect(Level, locked, rect, flags);
}

int32_t TGLTextureSurface::UnlockRect()
{
    return Texture->UnlockRect(Level);
}

// --- Back buffer -----------------------------------------------------------------

int32_t TGLBackBuffer::LockRect(TLockedRect& locked, const TRect* rect, uint32_t flags)
{
    // Read-only: what screenshots need; writing into the back buffer is not offered.
    if (Locked || !(flags & D3DLOCK_READONLY) || !Link->Device) return D3DERR_INVALIDCALL;
    if (!OnMainThread(Link->Device->MainThread())) return D3DERR_INVALIDCALL;
    // Fetches the full image even if a rectangle was asked for; the rectangle just moves the
    // returned pointer.
    if (!Link->Device->ReadBackBuffer(Pixels, Desc.Format)) return D3DERR_INVALIDCALL;
    const uint32_t pitch = FormatPitch(Desc.Format, Desc.Width);
    TRect r{0, 0, int32_t(Desc.Width), int32_t(Desc.Height)};
    if (rect) {
        r = *rect;
        if (r.Left < 0 || r.Top < 0 || r.Right > int32_t(Desc.Width) || r.Bottom > int32_t(Desc.Height) ||
            r.Left >= r.Right || r.Top >= r.Bottom)
            return D3DERR_INVALIDCALL;
    }
    locked.Pitch = int32_t(pitch);
    locked.Bits = Pixels.data() + size_t(r.Top) * pitch + size_t(r.Left) * FormatBytesPerPixel(Desc.Format);
    Locked = true;
    return D3D_OK;
}

int32_t TGLBackBuffer::UnlockRect()
{
    if (!Locked) return D3DERR_INVALIDCALL;
    Locked = false;
    return D3D_OK;
}

// --- Device: creation ------------------------------------------------------------

int32_t TGLDevice::Init(SDL_Window* window, bool ownWindow, TPresentParams& params)
{
    // Stored before anything can fail: if Init returns an error, the destructor still finds the
    // window it may own, and the context if there is one.
    Window_ = window;
    OwnWindow_ = ownWindow;
    MainThread_ = std::this_thread::get_id();
    Context_ = SDL_GL_CreateContext(window);
    if (!Context_) {
        std::fprintf(stderr, "gfx: no OpenGL 3.3 context: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    std::string missing;
    // Function addresses are looked up with a context current, which SDL_GL_CreateContext has just
    // seen to.
    if (!gl::Load(missing)) {
        std::fprintf(stderr, "gfx: OpenGL function missing: %s\n", missing.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    // 0 swaps at once. Every other presentation interval, longer ones included, waits for one
    // retrace.
    SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    GLint major = 0, minor = 0;
    gl::GetIntegerv(GL_MAJOR_VERSION, &major);
    gl::GetIntegerv(GL_MINOR_VERSION, &minor);
    // Needs both the function pointer and either GL 4.5 or the extension. Without it BuildKey sets
    // RemapDepth, and the vertex shader adjusts the depth instead.
    HasClipControl_ = gl::ClipControl && (major > 4 || (major == 4 && minor >= 5) || gl::HasExtension("GL_ARB_clip_control"));
    HasS3TC_ = gl::HasExtension("GL_EXT_texture_compression_s3tc");
    HasAniso_ = gl::HasExtension("GL_EXT_texture_filter_anisotropic") || gl::HasExtension("GL_ARB_texture_filter_anisotropic") ||
                major > 4 || (major == 4 && minor >= 6);
    gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &MaxTextureSize_);
    gl::GetIntegerv(GL_MAX_SAMPLES, &MaxSamples_);
    if (HasAniso_) gl::GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &MaxAnisotropy_);
    // Starts as 1 to 1, so a query that fails leaves a point size of 1.
    GLfloat pointRange[2] = {1, 1};
    gl::GetFloatv(GL_POINT_SIZE_RANGE, pointRange);
    MaxPointSize_ = pointRange[1];
    // The depth range becomes D3D's 0 to 1. The origin stays at the lower left, as the row order
    // is dealt with by the FlipY key and TargetY.
    if (HasClipControl_) gl::ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    if (const char* renderer = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER)))
        ClearsByQuad_ = std::strstr(renderer, "llvmpipe") != nullptr;
    if (const char* forced = std::getenv("YORV_GFX_CLEAR"); forced && std::strcmp(forced, "scissor") == 0)
        ClearsByQuad_ = false;

    // The back buffer.
    uint32_t width = params.BackBufferWidth, height = params.BackBufferHeight;
    // A windowed device may leave the size open. The drawable size, counted in pixels, fills in
    // the missing side and is taken as at least 1.
    if (params.Windowed && (width == 0 || height == 0)) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (width == 0) width = uint32_t(w > 0 ? w : 1);
        if (height == 0) height = uint32_t(h > 0 ? h : 1);
    }
    if (width == 0 || height == 0 || width > uint32_t(MaxTextureSize_) || height > uint32_t(MaxTextureSize_))
        return D3DERR_INVALIDCALL;
    if (params.BackBufferFormat == D3DFMT_UNKNOWN && params.Windowed) params.BackBufferFormat = D3DFMT_X8R8G8B8;
    TGLFormat colour;
    // Formats under 2 bytes per pixel are out. That also drops the compressed ones, which
    // GLFormatOf accepts but whose byte count is 0.
    if (!GLFormatOf(params.BackBufferFormat, false, colour) || FormatBytesPerPixel(params.BackBufferFormat) < 2 ||
        params.BackBufferFormat == D3DFMT_A8L8)
        return D3DERR_INVALIDCALL;
    // The size and count in use go back to the caller through params.
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    if (params.BackBufferCount == 0) params.BackBufferCount = 1;
    // NONMASKABLE leaves the count open and gets 4; other types are the count itself. The driver's
    // limit cuts it, and less than 2 means none: type 8 on a driver with at most 4 samples gives
    // 4.
    uint32_t samples = params.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE ? 4 : params.MultiSampleType;
    if (samples > uint32_t(MaxSamples_)) samples = uint32_t(MaxSamples_);
    Samples_ = samples >= 2 ? GLsizei(samples) : 0;
    if (params.AutoDepthStencilFormat == D3DFMT_D16) {
        DepthFormat_ = GL_DEPTH_COMPONENT16;
        DepthAttachment_ = GL_DEPTH_ATTACHMENT;
    }
    Params_ = params;
    HasDepth_ = params.EnableAutoDepthStencil != 0;
    // Reads Window_, Samples_ and the attributes of the current context, so it has to follow all
    // of them.
    Direct_ = CanDrawIntoWindow(width, height, params);

    if (Direct_) {
        // Texture targets cannot share the window's depth buffer.
        OwnTextureDepth_ = HasDepth_;
    } else {
    gl::GenFramebuffers(1, &BackFbo_);
    gl::BindFramebuffer(GL_FRAMEBUFFER, BackFbo_);
    gl::GenRenderbuffers(1, &BackColor_);
    gl::BindRenderbuffer(GL_RENDERBUFFER, BackColor_);
    // With Samples_ at 0 this makes ordinary single-sampled storage.
    gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, Samples_, colour.Internal, GLsizei(width), GLsizei(height));
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, BackColor_);
    if (params.EnableAutoDepthStencil) {
        gl::GenRenderbuffers(1, &BackDepth_);
        gl::BindRenderbuffer(GL_RENDERBUFFER, BackDepth_);
        gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, Samples_, DepthFormat_, GLsizei(width), GLsizei(height));
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment_, GL_RENDERBUFFER, BackDepth_);
    }
    if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "gfx: the back buffer framebuffer is incomplete\n");
        return D3DERR_NOTAVAILABLE;
    }
    if (Samples_) {
        gl::GenFramebuffers(1, &ResolveFbo_);
        gl::BindFramebuffer(GL_FRAMEBUFFER, ResolveFbo_);
        gl::GenRenderbuffers(1, &ResolveColor_);
        gl::BindRenderbuffer(GL_RENDERBUFFER, ResolveColor_);
        gl::RenderbufferStorage(GL_RENDERBUFFER, colour.Internal, GLsizei(width), GLsizei(height));
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ResolveColor_);
        // A texture target cannot share a multisampled depth buffer.
        OwnTextureDepth_ = params.EnableAutoDepthStencil != 0;
    } else {
        // The texture targets attach the same renderbuffer, so depth drawn with one target is
        // still there for the next.
        TextureDepth_ = BackDepth_;
    }
    }

    BackBuffer_ = std::make_shared<TGLBackBuffer>(Link_);
    BackBuffer_->Desc = TSurfaceDesc{params.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                     uint32_t(Samples_), 0, width, height};
    RenderTarget_ = BackBuffer_;
    Target_ = TTarget{BackTargetFbo(), width, height, nullptr, 0};

    gl::GenVertexArrays(1, &Vao_);
    gl::BindVertexArray(Vao_);
    gl::GenBuffers(1, &UpBuffer_);
    gl::GenSamplers(GLsizei(StageCount), Samplers_);
    for (uint32_t i = 0; i < StageCount; ++i) gl::BindSampler(i, Samplers_[i]);
    // Stages without a texture read opaque white.
    gl::GenTextures(1, &White_);
    gl::BindTexture(GL_TEXTURE_2D, White_);
    const uint32_t white = 0xFFFFFFFFu;
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // There is just one level. Without this limit the texture would count as incomplete under a
    // mipmap filter and would not read as white.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Rows in the CPU copies follow each other without padding. An R8G8B8 row of 5 pixels takes 15
    // bytes, and GL's default alignment of 4 would expect 16.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Makes GL take the point size from the vertex shader, which sizes per vertex and point
    // scaling need.
    gl::Enable(GL_PROGRAM_POINT_SIZE);
    gl::FrontFace(GL_CCW);

    S_.SetDefaults(width, height);
    Dirty_ = DirtyAll;
    BindTarget();
    return D3D_OK;
}

TGLDevice::~TGLDevice()
{
    Link_->Device = nullptr;  // resources that outlive the device stop here
    // The bindings may hold the last references to resources. The link is cut by now, so their
    // destructors make no GL calls, and deleting the context below frees what they had.
    DropBindings();
    RenderTarget_.reset();
    BackBuffer_.reset();
    if (Context_) {
        MakeCurrent();
        for (auto& p : Programs_) gl::DeleteProgram(p.second.Name);
        if (ClearProgram_) gl::DeleteProgram(ClearProgram_);
        if (ClearVao_) gl::DeleteVertexArrays(1, &ClearVao_);
        SDL_GL_DeleteContext(Context_);
    }
    if (OwnWindow_ && Window_) SDL_DestroyWindow(Window_);
}

bool TGLDevice::Owns(const IResource* r) const
{
    // Two devices use the same classes, so the class alone proves nothing; the link each resource
    // was made with tells whose it is. A null resource fails each cast and ends in false.
    if (auto* t = dynamic_cast<const TGLTexture*>(r)) return t->Link == Link_;
    if (auto* v = dynamic_cast<const TGLVertexBuffer*>(r)) return v->Store.Link == Link_;
    if (auto* i = dynamic_cast<const TGLIndexBuffer*>(r)) return i->Store.Link == Link_;
    if (auto* p = dynamic_cast<const TGLPixelShader*>(r)) return p->Link == Link_;
    if (auto* p = dynamic_cast<const TGLVertexShader*>(r)) return p->Link == Link_;
    if (auto* p = dynamic_cast<const TGLVertexDeclaration*>(r)) return p->Link == Link_;
    // A texture surface has no link of its own and answers through its texture.
    if (auto* s = dynamic_cast<const TGLTextureSurface*>(r)) return s->Texture->Link == Link_;
    if (auto* b = dynamic_cast<const TGLBackBuffer*>(r)) return b->Link == Link_;
    return false;
}

int32_t TGLDevice::GetDeviceCaps(TCaps& caps) const
{
    // Texture size, anisotropy and point size come from the limits Init read from GL; the other
    // values are constants.
    caps = TCaps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.MaxTextureWidth = caps.MaxTextureHeight = uint32_t(MaxTextureSize_);
    caps.MaxActiveLights = MaxLights;
    caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = StageCount;
    caps.MaxAnisotropy = uint32_t(MaxAnisotropy_);
    caps.MaxPrimitiveCount = 0xFFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = MaxStreams;
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.PS20MaxInstructionSlots = 96;
    caps.MaxPointSize = MaxPointSize_;
    caps.NumSimultaneousRTs = 1;
    return D3D_OK;
}

// --- Device: resources --------------------------------------------------------

int32_t TGLDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                      std::shared_ptr<IVertexBuffer>& out)
{
    if (length == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    MakeCurrent();
    GLuint name = 0;
    gl::GenBuffers(1, &name);
    // Binding to the copy target disturbs neither the array buffer nor the index buffer recorded
    // in the vertex array, so creating and filling buffers leaves the draw state alone.
    gl::BindBuffer(GL_COPY_WRITE_BUFFER, name);
    // Allocates the full size at once, because UploadBuffer fills it with BufferSubData, which
    // cannot grow a buffer.
    gl::BufferData(GL_COPY_WRITE_BUFFER, length, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    out = std::make_shared<TGLVertexBuffer>(Link_, name,
                                            TVertexBufferDesc{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    return D3D_OK;
}

int32_t TGLDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                     std::shared_ptr<IIndexBuffer>& out)
{
    // DrawIndexedPrimitive derives the index size from this format, so it has to be one of the two
    // index formats.
    if (length == 0 || pool > D3DPOOL_SCRATCH || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    GLuint name = 0;
    gl::GenBuffers(1, &name);
    gl::BindBuffer(GL_COPY_WRITE_BUFFER, name);
    gl::BufferData(GL_COPY_WRITE_BUFFER, length, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    out = std::make_shared<TGLIndexBuffer>(Link_, name, TIndexBufferDesc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    return D3D_OK;
}

int32_t TGLDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                 uint32_t pool, std::shared_ptr<ITexture>& out)
{
    TGLFormat f;
    if (width == 0 || height == 0 || width > uint32_t(MaxTextureSize_) || height > uint32_t(MaxTextureSize_) ||
        pool > D3DPOOL_SCRATCH || !GLFormatOf(format, HasS3TC_, f))
        return D3DERR_INVALIDCALL;
    // GL cannot draw into compressed blocks, and D3D keeps render targets in the default pool.
    if ((usage & D3DUSAGE_RENDERTARGET) && (IsCompressedFormat(format) || pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    const uint32_t full = LevelCountFor(width, height);
    // 0 asks for the full chain, and larger counts are cut to it: 256 x 64 has 9 levels.
    if (levels == 0 || levels > full) levels = full;
    MakeCurrent();
    GLuint name = 0;
    gl::GenTextures(1, &name);
    gl::ActiveTexture(GL_TEXTURE0 + 15);
    gl::BindTexture(GL_TEXTURE_2D, name);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // A texture with fewer levels than the full chain would be incomplete under mipmap filters if
    // GL were not told where its levels end.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    gl::TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.Swizzle);
    for (uint32_t i = 0; i < levels; ++i) {
        const GLsizei w = GLsizei(LevelExtent(width, i)), h = GLsizei(LevelExtent(height, i));
        if (f.Compressed) {
            // Blocks of zeros: the level is complete (transparent black) until written.
            std::vector<uint8_t> zeros(size_t(FormatPitch(format, uint32_t(w))) * FormatRows(format, uint32_t(h)), 0);
            gl::CompressedTexImage2D(GL_TEXTURE_2D, GLint(i), f.Internal, w, h, 0, GLsizei(zeros.size()), zeros.data());
        } else {
            // Allocates the level without contents; Sync later writes into it with TexSubImage2D,
            // which needs the storage to exist.
            gl::TexImage2D(GL_TEXTURE_2D, GLint(i), GLint(f.Internal), w, h, 0, f.Format, f.Type, nullptr);
        }
    }
    gl::ActiveTexture(GL_TEXTURE0);
    Dirty_ |= DirtyTextures;
    const TSurfaceDesc desc{format, D3DRTYPE_TEXTURE, usage, pool, 0, 0, width, height};
    out = std::make_shared<TGLTexture>(Link_, name, desc, levels, f);
    return D3D_OK;
}

int32_t TGLDevice::CreatePixelShader(const TPixelShaderCode& code, std::shared_ptr<IPixelShader>& out)
{
    // An empty text is refused here, but nothing is compiled yet: ProgramFor does that when a draw
    // first needs the shader together with the rest of a key.
    if (code.Glsl.empty()) return D3DERR_INVALIDCALL;
    out = std::make_shared<TGLPixelShader>(Link_, code, NextShaderSerial_++);
    return D3D_OK;
}

void TGLDevice::DeleteBuffer(GLuint name, const IResource* r)
{
    ResourceDestroyed(r);
    MakeCurrent();
    // A new buffer may get the same name. PrepareDraw compares names and would then take the old
    // buffer's arrays for already set.
    if (AttrBuffer_ == name) {
        AttrBuffer_ = 0;
        Dirty_ |= DirtyStream;
    }
    // Deleting unbinds it; its name may come back for a new buffer.
    if (BoundIndices_ == name) {
        BoundIndices_ = 0;
        Dirty_ |= DirtyIndices;
    }
    gl::DeleteBuffers(1, &name);
}

void TGLDevice::DeleteTexture(TGLTexture* t)
{
    ResourceDestroyed(t);
    MakeCurrent();
    // The framebuffers are objects of their own, which deleting the texture would leave behind.
    for (auto& l : t->Levels)
        if (l.Fbo) gl::DeleteFramebuffers(1, &l.Fbo);
    gl::DeleteTextures(1, &t->Name);
    // Deleting a texture unbinds it from its units in GL, so the next draw has to bind the stages
    // again.
    Dirty_ |= DirtyTextures;
}

int32_t TGLDevice::CreateVertexDeclaration(const std::vector<TVertexElement>& elements,
                                           std::shared_ptr<IVertexDeclaration>& out)
{
    std::vector<TVertexElement> list;
    if (!ValidDeclaration(elements, list)) return D3DERR_INVALIDCALL;
    out = std::make_shared<TGLVertexDeclaration>(Link_, std::move(list));
    return D3D_OK;
}

int32_t TGLDevice::CreateVertexShader(const TVertexShaderCode& code, std::shared_ptr<IVertexShader>& out)
{
    // The constant count bounds the upload out of VSConstF. Registers serve as attribute
    // locations, of which EnableAttributes handles 0 to 15.
    if (code.Glsl.empty() || code.ConstCount > VSConstFCount) return D3DERR_INVALIDCALL;
    for (const TVertexShaderCode::TInput& in : code.Inputs)
        if (in.Register >= 16) return D3DERR_INVALIDCALL;
    out = std::make_shared<TGLVertexShader>(Link_, code, NextShaderSerial_++);
    return D3D_OK;
}

void TGLDevice::DeleteShader(const IResource* s, uint32_t serial, bool vertex)
{
    ResourceDestroyed(s);
    MakeCurrent();
    for (auto it = Programs_.begin(); it != Programs_.end();) {
        // The serial is compared with the key field of its own kind. Programs without such a
        // shader have 0 there and do not match, since serials start at 1.
        if ((vertex ? it->first.VertexShader : it->first.PixelShader) == serial) {
            if (Program_ == &it->second) {
                // Program_ would dangle after the erase. With HaveKey_ cleared the next draw looks
                // its program up again even if no state was changed.
                Program_ = nullptr;
                HaveKey_ = false;
            }
            gl::DeleteProgram(it->second.Name);
            it = Programs_.erase(it);
        } else {
            ++it;
        }
    }
}

void TGLDevice::UploadBuffer(GLuint name, uint32_t offset, uint32_t size, const void* data)
{
    MakeCurrent();
    gl::BindBuffer(GL_COPY_WRITE_BUFFER, name);
    gl::BufferSubData(GL_COPY_WRITE_BUFFER, offset, size, data);
}

// --- Device: targets -------------------------------------------------------------

GLuint TGLDevice::LevelFbo(TGLTexture& t, uint32_t level)
{
    auto& l = t.Levels[level];
    // Made when the level is first used as a target and kept until the texture is deleted.
    if (l.Fbo) return l.Fbo;
    gl::GenFramebuffers(1, &l.Fbo);
    gl::BindFramebuffer(GL_FRAMEBUFFER, l.Fbo);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.Name, GLint(level));
    // The device's one depth buffer serves every target, as on the original.
    if (OwnTextureDepth_ && !TextureDepth_) {
        gl::GenRenderbuffers(1, &TextureDepth_);
        gl::BindRenderbuffer(GL_RENDERBUFFER, TextureDepth_);
        gl::RenderbufferStorage(GL_RENDERBUFFER, DepthFormat_, GLsizei(Params_.BackBufferWidth),
                                  GLsizei(Params_.BackBufferHeight));
    }
    if (TextureDepth_) gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment_, GL_RENDERBUFFER, TextureDepth_);
    if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::fprintf(stderr, "gfx: a texture target framebuffer is incomplete\n");
    // A new framebuffer must not change where drawing goes, so the current target is bound again.
    // SetRenderTarget makes the switch itself.
    gl::BindFramebuffer(GL_FRAMEBUFFER, Target_.Fbo);
    return l.Fbo;
}

bool TGLDevice::TargetOf(ISurface* surface, TTarget& target)
{
    // May create a framebuffer through LevelFbo, so callers make the context current first. When
    // it returns false, target has not been touched.
    if (surface == BackBuffer_.get()) {
        target = TTarget{BackTargetFbo(), BackBuffer_->Desc.Width, BackBuffer_->Desc.Height, nullptr, 0};
        return true;
    }
    auto* s = dynamic_cast<TGLTextureSurface*>(surface);
    if (!s || s->Texture->Link != Link_ || !(s->Texture->Desc.Usage & D3DUSAGE_RENDERTARGET)) return false;
    const auto& l = s->Texture->Levels[s->Level];
    target = TTarget{LevelFbo(*s->Texture, s->Level), l.Width, l.Height, s->Texture.get(), s->Level};
    return true;
}

void TGLDevice::BindTarget()
{
    gl::BindFramebuffer(GL_FRAMEBUFFER, Target_.Fbo);
}

GLuint TGLDevice::ReadableFbo(const TTarget& t)
{
    // Texture targets and single-sampled buffers can be read as they are. A multisampled back
    // buffer is first blitted to ResolveFbo_, which merges its samples.
    if (t.Texture || !Samples_) return t.Fbo;
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, BackFbo_);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, ResolveFbo_);
    gl::BlitFramebuffer(0, 0, GLint(t.Width), GLint(t.Height), 0, 0, GLint(t.Width), GLint(t.Height),
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The blit changed the read and the draw binding. A caller that wants to read binds the
    // returned name afterwards.
    BindTarget();
    return ResolveFbo_;
}

int32_t TGLDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, std::shared_ptr<ISurface>& out)
{
    if (swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
    out = BackBuffer_;
    return D3D_OK;
}

int32_t TGLDevice::GetRenderTarget(uint32_t index, std::shared_ptr<ISurface>& out)
{
    if (index != 0) return D3DERR_INVALIDCALL;
    out = RenderTarget_;
    return D3D_OK;
}

int32_t TGLDevice::SetRenderTarget(uint32_t index, const std::shared_ptr<ISurface>& surface)
{
    if (index != 0 || !surface) return D3DERR_INVALIDCALL;
    MakeCurrent();
    TTarget t;
    if (!TargetOf(surface.get(), t)) return D3DERR_INVALIDCALL;
    // Waiting CPU data has to go in before drawing starts, or a later Sync would write it over the
    // rendered image.
    if (t.Texture) t.Texture->Sync();
    // The window's framebuffer and the others differ in row order: program,
    // winding and viewport follow the target.
    if (Direct_ && (Target_.Texture == nullptr) != (t.Texture == nullptr)) Dirty_ |= DirtyProgram | DirtyRaster | DirtyViewport;
    Target_ = t;
    // Letting go of the old surface may destroy its texture and with it the framebuffer that is
    // still bound, so BindTarget has to come after this.
    RenderTarget_ = surface;
    BindTarget();
    // As in D3D, a new target gets a viewport that covers all of it.
    ResetViewportTo(t.Width, t.Height);
    return D3D_OK;
}

bool TGLDevice::ReadBackBuffer(std::vector<uint8_t>& pixels, uint32_t format)
{
    MakeCurrent();
    TGLFormat f;
    if (!GLFormatOf(format, false, f)) return false;
    const auto& d = BackBuffer_->Desc;
    // Rows without padding, as ReadPixels writes them under the pack alignment of 1 set in Init.
    pixels.resize(size_t(FormatPitch(format, d.Width)) * d.Height);
    const TTarget bb{BackTargetFbo(), d.Width, d.Height, nullptr, 0};
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, ReadableFbo(bb));
    gl::ReadPixels(0, 0, GLsizei(d.Width), GLsizei(d.Height), f.Format, f.Type, pixels.data());
    if (Direct_) FlipRows(pixels.data(), FormatPitch(format, d.Width), d.Height);
    BindTarget();
    return true;
}

int32_t TGLDevice::GetRenderTargetData(ISurface* renderTarget, ISurface* destination)
{
    // The pixels end up in a CPU copy, so the destination has to be a texture level of this
    // device.
    auto* dst = dynamic_cast<TGLTextureSurface*>(destination);
    if (!renderTarget || !dst || dst->Texture->Link != Link_) return D3DERR_INVALIDCALL;
    MakeCurrent();
    TTarget src;
    if (!TargetOf(renderTarget, src)) return D3DERR_INVALIDCALL;
    TSurfaceDesc sd, dd;
    renderTarget->GetDesc(sd);
    dst->GetDesc(dd);
    TGLFormat f;
    // Nothing is scaled, so the sizes have to match. The formats may differ, because ReadPixels
    // converts to the destination's format.
    if (sd.Width != dd.Width || sd.Height != dd.Height || IsCompressedFormat(dd.Format) ||
        !GLFormatOf(dd.Format, false, f))
        return D3DERR_INVALIDCALL;
    TGLTexture& tex = *dst->Texture;
    std::lock_guard<std::mutex> guard(tex.Mutex);
    auto& level = tex.Levels[dst->Level];
    if (level.Locked) return D3DERR_INVALIDCALL;
    if (src.Texture) src.Texture->Sync();
    level.Data.resize(tex.LevelBytes(dst->Level));
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, ReadableFbo(src));
    gl::ReadPixels(0, 0, GLsizei(dd.Width), GLsizei(dd.Height), f.Format, f.Type, level.Data.data());
    if (Direct_ && !src.Texture) FlipRows(level.Data.data(), tex.Pitch(dst->Level), dd.Height);
    BindTarget();
    // The CPU copy is now the newest side, and the next draw with this texture sends it to GL.
    level.GpuNewer = false;
    level.CpuNewer = true;
    tex.AnyCpuNewer = true;
    return D3D_OK;
}

int32_t TGLDevice::Present()
{
    // With no display there is nothing to show; the call still reports success, so a frame loop
    // can go on.
    if (!sys::HasDisplay()) return D3D_OK;
    MakeCurrent();
    if (Direct_) {
        SDL_GL_SwapWindow(Window_);
        return D3D_OK;
    }
    const auto& d = BackBuffer_->Desc;
    const TTarget bb{BackFbo_, d.Width, d.Height, nullptr, 0};
    const GLuint from = ReadableFbo(bb);
    int w = 0, h = 0;
    // The window need not have the back buffer's size; the blit below stretches the image to fit,
    // with linear filtering.
    SDL_GL_GetDrawableSize(Window_, &w, &h);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The one flip: our rows are stored top first, the window's bottom first.
    gl::BlitFramebuffer(0, 0, GLint(d.Width), GLint(d.Height), 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(Window_);
    BindTarget();
    return D3D_OK;
}

void TGLDevice::ApplyViewport()
{
    const auto& v = S_.Viewport;
    gl::Viewport(GLint(v.X), TargetY(int32_t(v.Y), int32_t(v.Height)), GLsizei(v.Width), GLsizei(v.Height));
    gl::DepthRange(v.MinZ, v.MaxZ);
}

bool TGLDevice::CanDrawIntoWindow(uint32_t width, uint32_t height, const TPresentParams& params) const
{
    // For tests of the other path, and a way out should a driver's window
    // framebuffer misbehave.
    if (const char* forced = std::getenv("YORV_GFX_BACKBUFFER"); forced && std::strcmp(forced, "fbo") == 0) return false;
    // Multisampling is done in the device's own framebuffer, so it rules out the window's.
    if (Samples_) return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(Window_, &w, &h);
    // A swap cannot scale, so the sizes have to be equal in pixels.
    if (w != int(width) || h != int(height)) return false;
    // The bits the back buffer format and the depth format promise, exactly:
    // an alpha channel where the format has none would change blending with
    // the destination's alpha, and other depth bits change what passes.
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alpha);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    if (params.BackBufferFormat != D3DFMT_X8R8G8B8 || red != 8 || green != 8 || blue != 8 || alpha != 0) return false;
    // Without a depth buffer in the parameters, the window must not have one either.
    if (!params.EnableAutoDepthStencil) return depth == 0;
    const bool d16 = params.AutoDepthStencilFormat == D3DFMT_D16;
    return d16 ? depth == 16 : (depth == 24 && stencil == 8);
}

void TGLDevice::MarkTargetDrawn()
{
    // The back buffer keeps no copy that could go stale; each lock reads it anew.
    if (!Target_.Texture) return;
    std::lock_guard<std::mutex> guard(Target_.Texture->Mutex);
    Target_.Texture->Levels[Target_.Level].GpuNewer = true;
}

int32_t TGLDevice::Clear(uint32_t count, const TRect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
    MakeCurrent();
    if (Dirty_ & DirtyViewport) {
        ApplyViewport();
        Dirty_ &= ~uint32_t(DirtyViewport);
    }
    GLbitfield bits = 0;
    float c[4];
    ColorToFloats(color, c);
    // A value outside the range, such as 1.5, becomes exactly 1 and can then still take the quad
    // path, which accepts just 0 and 1.
    const float depth = std::clamp(z, 0.0f, 1.0f);
    if (flags & D3DCLEAR_TARGET) {
        gl::ClearColor(c[0], c[1], c[2], c[3]);
        // GL clears obey the write masks and D3D clears do not, so the colour mask is opened here
        // and the depth mask below.
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) && HasDepth_) {
        gl::ClearDepth(depth);
        gl::DepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // A D16 depth buffer has no stencil bits, so this part of the request is dropped without an
    // error.
    if ((flags & D3DCLEAR_STENCIL) && HasDepth_ && DepthAttachment_ == GL_DEPTH_STENCIL_ATTACHMENT) {
        gl::ClearStencil(GLint(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // Clear reaches only the viewport (and the given rectangles inside it).
    const auto& v = S_.Viewport;
    const int32_t vl = int32_t(v.X), vt = int32_t(v.Y), vr = int32_t(v.X + v.Width), vb = int32_t(v.Y + v.Height);
    // The whole target: no scissor, which lets the driver clear it at once
    // instead of drawing the rectangle.
    if (count == 0 && vl <= 0 && vt <= 0 && vr >= int32_t(Target_.Width) && vb >= int32_t(Target_.Height)) {
        if (bits) gl::Clear(bits);
        Dirty_ |= DirtyRaster;
        if (bits & GL_COLOR_BUFFER_BIT) MarkTargetDrawn();
        return D3D_OK;
    }
    bool scissor = false;
    auto clearRect = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        // Cuts the rectangle to the viewport: with 640 x 480 at the origin, a span from 600 to 700
        // becomes 600 to 640. One that ends up empty is skipped.
        l = std::max(l, vl);
        t = std::max(t, vt);
        r = std::min(r, vr);
        b = std::min(b, vb);
        if (l >= r || t >= b || !bits) return;
        // The answer depends on the flags and the depth, which are the same for each rectangle of
        // a call, and a failed build is remembered. A quad is therefore not drawn after the
        // scissor test was switched on below.
        if (ClearByQuad(bits, c, depth, l, t, r, b)) return;
        if (!scissor) gl::Enable(GL_SCISSOR_TEST);
        scissor = true;
        gl::Scissor(l, TargetY(t, b - t), r - l, b - t);
        gl::Clear(bits);
    };
    if (count == 0)
        clearRect(vl, vt, vr, vb);
    else
        for (uint32_t i = 0; i < count; ++i) clearRect(rects[i].Left, rects[i].Top, rects[i].Right, rects[i].Bottom);
    if (scissor) gl::Disable(GL_SCISSOR_TEST);
    Dirty_ |= DirtyRaster;  // the write masks were opened for the clear
    if (bits & GL_COLOR_BUFFER_BIT) MarkTargetDrawn();
    return D3D_OK;
}

// Whether a shader compiled or a program linked (status), else its log on
// stderr after what failed and the text it was built from, if any.
template <class GetIv, class GetLog>
bool BuiltOrLogged(GLuint id, GLenum status, GetIv getIv, GetLog getLog, const char* failed, const char* text)
{
    GLint ok = 0;
    getIv(id, status, &ok);
    if (ok) return true;
    // GL cuts a longer log to fit, terminator included.
    char log[4096];
    getLog(id, sizeof log, nullptr, log);
    std::fprintf(stderr, "gfx: %s:\n%s\n%s%s", failed, log, text ? text : "", text ? "\n" : "");
    return false;
}

GLuint CompileShader(GLenum type, const char* text)
{
    GLuint sh = gl::CreateShader(type);
    gl::ShaderSource(sh, 1, &text, nullptr);
    gl::CompileShader(sh);
    if (!BuiltOrLogged(sh, GL_COMPILE_STATUS, gl::GetShaderiv, gl::GetShaderInfoLog, "shader does not compile", text)) {
        // The failed object is deleted here, so a result of 0 leaves the caller nothing to free.
        gl::DeleteShader(sh);
        return 0;
    }
    return sh;
}

// The linked program, or 0 (with the log on stderr).
GLuint BuildProgram(const char* vs, const char* fs)
{
    GLuint program = 0;
    // Both are compiled before either result is tested, so the log shows the errors of both at
    // once.
    const GLuint v = CompileShader(GL_VERTEX_SHADER, vs), f = CompileShader(GL_FRAGMENT_SHADER, fs);
    if (v && f) {
        program = gl::CreateProgram();
        gl::AttachShader(program, v);
        gl::AttachShader(program, f);
        // Takes effect at the next link, so it has to come before LinkProgram.
        gl::BindFragDataLocation(program, 0, "fragColor");
        gl::LinkProgram(program);
        if (!BuiltOrLogged(program, GL_LINK_STATUS, gl::GetProgramiv, gl::GetProgramInfoLog, "program does not link",
                           nullptr)) {
            gl::DeleteProgram(program);
            program = 0;
        }
    }
    // GL keeps an attached shader until its program is deleted, so the separate handles can go
    // now.
    if (v) gl::DeleteShader(v);
    if (f) gl::DeleteShader(f);
    return program;
}

// llvmpipe clears a rectangle by drawing a quad of its own whose fragment
// stage reads no inputs, and builds a triangle set-up routine for that set
// of inputs (several ms, never kept between runs). This quad hands its
// colour on as one varying read whole, as every vertex-coloured untextured
// program does, so the routine those built serves it. The colour is written
// as the driver's quad writes its own, and only depths whose conversion is
// exact either way (0 and 1) go this way; stencil never does.
bool TGLDevice::ClearByQuad(GLbitfield bits, const float colour[4], float z, int32_t l, int32_t t, int32_t r,
                            int32_t b)
{
    // False sends the caller on to the scissored clear; no GL state has been changed at that
    // point.
    if (!ClearsByQuad_ || ClearQuadFailed_ || Samples_ || (bits & GL_STENCIL_BUFFER_BIT)) return false;
    if ((bits & GL_DEPTH_BUFFER_BIT) && z != 0.0f && z != 1.0f) return false;
    if (!ClearProgram_) {
        // The corners come from the vertex number, so no buffer is needed: 0 to 3 give (-1, -1),
        // (1, -1), (-1, 1) and (1, 1), a strip that fills the viewport.
        static const char* const vs = "#version 330 core\n"
                                      "layout(location = 1) in vec4 aColour;\n"
                                      "out vec4 vDiffuse;\n"
                                      "void main() {\n"
                                      "  gl_Position = vec4(float(gl_VertexID & 1) * 2.0 - 1.0, float(gl_VertexID >> 1) * 2.0 - 1.0, 0.0, 1.0);\n"
                                      "  vDiffuse = aColour;\n"
                                      "  gl_PointSize = 1.0;\n"
                                      "}\n";
        static const char* const fs = "#version 330 core\n"
                                      "in vec4 vDiffuse;\n"
                                      "out vec4 fragColor;\n"
                                      "void main() {\n"
                                      "  fragColor = vDiffuse;\n"
                                      "}\n";
        ClearProgram_ = BuildProgram(vs, fs);
        if (!ClearProgram_) {
            // Remembered, so that a program that fails is built and logged just once.
            ClearQuadFailed_ = true;
            return false;
        }
        gl::GenVertexArrays(1, &ClearVao_);
    }
    gl::UseProgram(ClearProgram_);
    gl::BindVertexArray(ClearVao_);
    // No array at location 1: every vertex reads this value.
    gl::VertexAttrib4fv(1, colour);
    // The viewport is set to the rectangle, so the quad that fills it covers those pixels and no
    // others.
    gl::Viewport(l, TargetY(t, b - t), r - l, b - t);
    // With both ends at z, each pixel gets exactly that depth, whichever clip depth convention is
    // in force.
    gl::DepthRange(z, z);
    const bool colourToo = (bits & GL_COLOR_BUFFER_BIT) != 0, depthToo = (bits & GL_DEPTH_BUFFER_BIT) != 0;
    gl::ColorMask(colourToo, colourToo, colourToo, colourToo);
    // GL writes no depth while the depth test is off, so the test is on here with a comparison
    // that passes everywhere.
    if (depthToo) {
        gl::Enable(GL_DEPTH_TEST);
        gl::DepthFunc(GL_ALWAYS);
    } else {
        gl::Disable(GL_DEPTH_TEST);
    }
    gl::DepthMask(depthToo);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The quad's shader writes no clip distance, so the plane is off for this draw and comes back
    // below if the current key uses it.
    gl::Disable(GL_CLIP_DISTANCE0);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // What the draws set comes back.
    gl::BindVertexArray(Vao_);
    gl::UseProgram(Program_ ? Program_->Name : 0);
    if (HaveKey_ && Key_.ClipPlane0) gl::Enable(GL_CLIP_DISTANCE0);
    Dirty_ |= DirtyRaster | DirtyViewport;
    return true;
}

// --- Device: drawing ------------------------------------------------------------

TProgramKey TGLDevice::BuildKey(const TVertexLayout& layout) const
{
    // Condenses the state into what changes the shader text. Settings without effect keep 0, so
    // that states which draw alike share a program: the light types, for example, are left out
    // while lighting is off.
    TProgramKey k{};
    const auto& r = S_.Render;
    k.FlipY = Flipped() ? 1 : 0;
    k.RemapDepth = HasClipControl_ ? 0 : 1;
    k.Pretransformed = layout.Position == TPositionKind::XYZRHW;
    k.HasNormal = layout.Normal >= 0;
    k.HasPointSize = layout.PointSize >= 0;
    k.HasDiffuse = layout.Diffuse >= 0;
    k.HasSpecular = layout.Specular >= 0;
    k.TexCount = uint8_t(layout.TexCount);
    for (uint32_t i = 0; i < layout.TexCount; ++i) k.TexSize[i] = layout.TexSize[i];
    // Pretransformed vertices are already in screen space and bring their final colours, so they
    // are not lit.
    if (!k.Pretransformed && r[D3DRS_LIGHTING]) {
        k.Lighting = 1;
        k.ColorVertex = r[D3DRS_COLORVERTEX] ? 1 : 0;
        k.DiffuseSource = uint8_t(r[D3DRS_DIFFUSEMATERIALSOURCE] & 3);
        k.SpecularSource = uint8_t(r[D3DRS_SPECULARMATERIALSOURCE] & 3);
        k.AmbientSource = uint8_t(r[D3DRS_AMBIENTMATERIALSOURCE] & 3);
        k.EmissiveSource = uint8_t(r[D3DRS_EMISSIVEMATERIALSOURCE] & 3);
        k.LocalViewer = r[D3DRS_LOCALVIEWER] ? 1 : 0;
        k.NormalizeNormals = r[D3DRS_NORMALIZENORMALS] ? 1 : 0;
        // A light that is off keeps type 0. Types other than directional are handled as point
        // lights.
        for (uint32_t i = 0; i < MaxLights; ++i)
            if (S_.LightOn[i])
                k.LightType[i] = uint8_t(S_.Lights[i].Type == D3DLIGHT_DIRECTIONAL ? D3DLIGHT_DIRECTIONAL : D3DLIGHT_POINT);
    }
    k.SpecularEnable = r[D3DRS_SPECULARENABLE] ? 1 : 0;
    if (r[D3DRS_FOGENABLE]) {
        // Table fog is not kept apart: its mode is used per vertex.
        uint32_t mode = r[D3DRS_FOGTABLEMODE] ? r[D3DRS_FOGTABLEMODE] : r[D3DRS_FOGVERTEXMODE];
        // Pretransformed vertices have no view distance to work fog out from, and a mode outside
        // the three formulas counts as none. In these cases the fog factor is not computed from
        // distance.
        if (k.Pretransformed || mode == D3DFOG_NONE || mode > D3DFOG_LINEAR) mode = FogFromSpecular;
        k.Fog = uint8_t(mode);
        k.RangeFog = r[D3DRS_RANGEFOGENABLE] ? 1 : 0;
    }
    k.PointSprite = r[D3DRS_POINTSPRITEENABLE] ? 1 : 0;
    k.PointScale = (r[D3DRS_POINTSCALEENABLE] && !k.Pretransformed) ? 1 : 0;
    k.ClipPlane0 = ((r[D3DRS_CLIPPLANEENABLE] & D3DCLIPPLANE0) && !k.Pretransformed) ? 1 : 0;
    for (uint32_t i = 0; i < StageCount; ++i) {
        const auto& st = S_.Stage[i];
        TStageKey& sk = k.Stages[i];
        // The upper half of this state holds flags and is cut off. Layouts have sets 0 to 7, so 8
        // is already past the last one, and larger numbers need no programs of their own.
        sk.TexCoordSet = uint8_t(std::min<uint32_t>(st[D3DTSS_TEXCOORDINDEX] & 0xFFFF, 8));
        // A pixel shader replaces the stage operations, so they stay out of the key and changing
        // them builds nothing.
        if (S_.PixelShader) continue;
        sk.ColorOp = uint8_t(st[D3DTSS_COLOROP]);
        if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            sk.TexCoordSet = 0;
            // D3D stops at the first disabled stage. Later stages get one fixed value, so
            // leftovers in them do not lead to another program: with stage 1 disabled, the states
            // of stage 2 and up have no influence.
            for (uint32_t j = i + 1; j < StageCount; ++j) k.Stages[j] = TStageKey{D3DTOP_DISABLE};
            break;
        }
        sk.ColorArg1 = uint8_t(st[D3DTSS_COLORARG1]);
        sk.ColorArg2 = uint8_t(st[D3DTSS_COLORARG2]);
        sk.AlphaOp = uint8_t(st[D3DTSS_ALPHAOP]);
        if (sk.AlphaOp != D3DTOP_DISABLE) {
            sk.AlphaArg1 = uint8_t(st[D3DTSS_ALPHAARG1]);
            sk.AlphaArg2 = uint8_t(st[D3DTSS_ALPHAARG2]);
        }
    }
    if (S_.PixelShader) {
        const auto* ps = static_cast<const TGLPixelShader*>(S_.PixelShader.get());
        k.PixelShader = ps->Serial;
        k.ShaderTexCoords = ps->Code.TexCoordMask;
        k.SpecularEnable = 0;  // a pixel shader makes the whole colour
    }
    if (S_.VertexShader) {
        // The shader does the transform, the lighting and the vertex fog:
        // the fog factor comes from its oFog.
        const TProgramKey fixed = k;
        // Starts from an empty key and takes over what a vertex shader leaves to the rest of the
        // pipeline. FVF layout, lighting, point scaling and the clip plane drop out, so changes to
        // them build no further programs.
        k = TProgramKey{};
        k.FlipY = fixed.FlipY;
        k.RemapDepth = fixed.RemapDepth;
        k.SpecularEnable = fixed.SpecularEnable;
        k.Fog = fixed.Fog ? FogFromSpecular : 0;
        k.PointSprite = fixed.PointSprite;
        std::copy(std::begin(fixed.Stages), std::end(fixed.Stages), std::begin(k.Stages));
        k.PixelShader = fixed.PixelShader;
        k.ShaderTexCoords = fixed.ShaderTexCoords;
        k.VertexShader = static_cast<const TGLVertexShader*>(S_.VertexShader.get())->Serial;
    }
    return k;
}

TProgram* TGLDevice::ProgramFor(const TProgramKey& key)
{
    auto it = Programs_.find(key);
    if (it != Programs_.end()) return &it->second;
    std::string psText;
    // The text comes from the shader bound now, so key has to be one that BuildKey made from the
    // current state.
    if (key.PixelShader) psText = static_cast<const TGLPixelShader*>(S_.PixelShader.get())->Code.Glsl;
    const TVertexShaderCode* vsCode =
        key.VertexShader ? &static_cast<const TGLVertexShader*>(S_.VertexShader.get())->Code : nullptr;
    const std::string vs = VertexShaderText(key, vsCode), fs = FragmentShaderText(key, psText);
    TProgram made;
    const GLuint program = BuildProgram(vs.c_str(), fs.c_str());
    if (program) {
        made.Parameters = gl::GetUniformLocation(program, "uP");
        made.ShaderConstants = gl::GetUniformLocation(program, "psConst");
        made.VertexConstants = gl::GetUniformLocation(program, "vsConst");
        made.VertexConstantCount = vsCode ? vsCode->ConstCount : 0;
        gl::UseProgram(program);
        // A sampler uniform holds the number of its texture unit, which needs setting just once
        // per program. Names the program does not use give -1.
        for (uint32_t i = 0; i < StageCount; ++i) {
            const GLint loc = gl::GetUniformLocation(program, ("psSampler" + std::to_string(i)).c_str());
            if (loc >= 0) gl::Uniform1i(loc, GLint(i));
        }
    }
    // A failed program is cached too (as 0), so it is not rebuilt on every draw.
    made.Name = program;
    made.Layout = ParameterLayoutOf(key);
    // Setting the sampler units made the new program current. The previous one comes back here,
    // and PrepareDraw does the actual switch.
    if (program) gl::UseProgram(Program_ ? Program_->Name : 0);
    return &Programs_.emplace(key, made).first->second;
}

void TGLDevice::UpdateBlock()
{
    const uint32_t dirty = Dirty_ & (DirtyTransforms | DirtyLighting | DirtyConstants | DirtyViewport);
    if (!dirty) return;
    if (dirty & DirtyTransforms) {
        // TransformSlots counts rows of four floats from the front of the block, four rows to a
        // matrix. Above 4, 8 and 12 a program reads a second, third and fourth matrix, and those a
        // program does not read are not worked out.
        if (Program_->Layout.TransformSlots <= 4) {
            // Only the full matrix is read: world x (view x projection), the
            // second product made once while view and projection stay.
            if (ViewProjectionMade_ != ViewProjectionVersion_) {
                Multiply(S_.View, S_.Projection, ViewProjection_);
                ViewProjectionMade_ = ViewProjectionVersion_;
            }
            Multiply(S_.World, ViewProjection_, Block_.WorldViewProj);
        } else {
            Multiply(S_.World, S_.View, Block_.WorldView);
            Multiply(Block_.WorldView, S_.Projection, Block_.WorldViewProj);
        }
        if (Program_->Layout.TransformSlots > 8) NormalMatrixOf(Block_.WorldView, Block_.NormalMatrix);
        if (Program_->Layout.TransformSlots > 12) std::memcpy(Block_.World, S_.World, sizeof Block_.World);
        // Programs that received older matrices notice the new number the next time they are used.
        ++TransformVersion_;
    }
    if (dirty & (DirtyLighting | DirtyConstants | DirtyViewport)) {
        const auto& r = S_.Render;
        const auto& v = S_.Viewport;
        Block_.Viewport[0] = float(v.X);
        Block_.Viewport[1] = float(v.Y);
        // A zero size is stored as 1, so a division by it stays finite.
        Block_.Viewport[2] = float(v.Width ? v.Width : 1);
        Block_.Viewport[3] = float(v.Height ? v.Height : 1);
        Block_.Depth[0] = v.MinZ;
        Block_.Depth[1] = v.MaxZ;
        // The inverse of the depth span, or 0 when the span is empty.
        Block_.Depth[2] = v.MaxZ != v.MinZ ? 1.0f / (v.MaxZ - v.MinZ) : 0.0f;
        const auto& m = S_.Material;
        Copy4(Block_.MatDiffuse, m.Diffuse);
        Copy4(Block_.MatAmbient, m.Ambient);
        Copy4(Block_.MatSpecular, m.Specular);
        Copy4(Block_.MatEmissive, m.Emissive);
        Block_.MatPower[0] = m.Power;
        ColorToFloats(r[D3DRS_AMBIENT], Block_.Ambient);
        for (uint32_t i = 0; i < MaxLights; ++i) {
            const TLight& l = S_.Lights[i];
            Copy4(Block_.LightDiffuse[i], l.Diffuse);
            Copy4(Block_.LightSpecular[i], l.Specular);
            Copy4(Block_.LightAmbient[i], l.Ambient);
            const float* V = S_.View;
            const float p[3] = {l.Position.x, l.Position.y, l.Position.z};
            // Lights come in world space and are stored in view space. Positions take the view's
            // translation row and directions do not. Both depend on the view matrix, so a new one
            // has to raise one of the dirty bits of this branch too.
            for (int c = 0; c < 3; ++c)
                Block_.LightPos[i][c] = p[0] * V[0 * 4 + c] + p[1] * V[1 * 4 + c] + p[2] * V[2 * 4 + c] + V[3 * 4 + c];
            Block_.LightPos[i][3] = l.Range;
            // Turned round, so that it points towards the light and not along its rays.
            float d[3];
            for (int c = 0; c < 3; ++c)
                d[c] = -(l.Direction.x * V[0 * 4 + c] + l.Direction.y * V[1 * 4 + c] + l.Direction.z * V[2 * 4 + c]);
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // A light without a direction gets a zero vector; dividing by its length would give
            // NaN.
            for (int c = 0; c < 3; ++c) Block_.LightDir[i][c] = len > 0 ? d[c] / len : 0.0f;
            Block_.LightAtt[i][0] = l.Attenuation0;
            Block_.LightAtt[i][1] = l.Attenuation1;
            Block_.LightAtt[i][2] = l.Attenuation2;
        }
        ColorToFloats(r[D3DRS_FOGCOLOR], Block_.FogColor);
        // These states are floats carried in 32-bit values, so StateFloat reads the bits back and
        // does not convert the number.
        const float start = StateFloat(r[D3DRS_FOGSTART]), fogEnd = StateFloat(r[D3DRS_FOGEND]);
        Block_.Fog[0] = start;
        Block_.Fog[1] = fogEnd;
        Block_.Fog[2] = StateFloat(r[D3DRS_FOGDENSITY]);
        // Start = end: a step at the end distance instead of a division by zero.
        Block_.Fog[3] = fogEnd != start ? 1.0f / (fogEnd - start) : 1e30f;
        ColorToFloats(r[D3DRS_TEXTUREFACTOR], Block_.TFactor);
        Block_.Point[0] = StateFloat(r[D3DRS_POINTSIZE]);
        Block_.Point[1] = StateFloat(r[D3DRS_POINTSIZE_MIN]);
        // Kept to what GL can draw, whatever the state asks for.
        Block_.Point[2] = std::min(StateFloat(r[D3DRS_POINTSIZE_MAX]), MaxPointSize_);
        Block_.PointScale[0] = StateFloat(r[D3DRS_POINTSCALE_A]);
        Block_.PointScale[1] = StateFloat(r[D3DRS_POINTSCALE_B]);
        Block_.PointScale[2] = StateFloat(r[D3DRS_POINTSCALE_C]);
        std::memcpy(Block_.ClipPlane0, S_.ClipPlanes[0], sizeof Block_.ClipPlane0);
        ++ConstantVersion_;
        // Shader constants have no dirty bit of their own but share DirtyConstants, so they are
        // sent again after any change in this group, a moved light included.
        ++ShaderConstantVersion_;
    }
}

void TGLDevice::UploadParameters(TProgram& p)
{
    // The block is read as one run of floats, four to a slot, so its members have to stay packed
    // and in the order that the slot numbers assume.
    const float* slots = reinterpret_cast<const float*>(&Block_);
    const TParameterLayout& l = p.Layout;
    // Uniform values belong to a program, so each one remembers what it last received. After a
    // switch back to it, just the groups that changed meanwhile are sent.
    if (p.TransformVersion != TransformVersion_) {
        if (l.TransformSlots) gl::Uniform4fv(p.Parameters, GLsizei(l.TransformSlots), slots);
        p.TransformVersion = TransformVersion_;
    }
    if (p.ConstantVersion != ConstantVersion_) {
        // The program's own slots side by side: one call.
        float packed[FFSlots - FFTransformSlots][4];
        // l.Constants lists the slots this program reads. If it holds 18 and 25, floats 72 to 75
        // and 100 to 103 of the block become the first two entries after the matrices.
        for (uint32_t i = 0; i < l.ConstantCount; ++i) std::memcpy(packed[i], slots + 4 * l.Constants[i], sizeof packed[i]);
        gl::Uniform4fv(p.Parameters + GLint(l.TransformSlots), GLsizei(l.ConstantCount), &packed[0][0]);
        p.ConstantVersion = ConstantVersion_;
    }
    if (p.ShaderConstantVersion != ShaderConstantVersion_) {
        // 32 registers are the whole of PSConst.
        if (p.ShaderConstants >= 0) gl::Uniform4fv(p.ShaderConstants, 32, &S_.PSConst[0][0]);
        if (p.VertexConstants >= 0)
            gl::Uniform4fv(p.VertexConstants, GLsizei(p.VertexConstantCount), &S_.VSConstF[0][0]);
        p.ShaderConstantVersion = ShaderConstantVersion_;
    }
}



void TGLDevice::ApplyRaster()
{
    const auto& r = S_.Render;
    // With the test off GL also stops writing depth, which is what D3D does with Z disabled.
    if (r[D3DRS_ZENABLE] && HasDepth_) gl::Enable(GL_DEPTH_TEST); else gl::Disable(GL_DEPTH_TEST);
    gl::DepthMask(r[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    gl::DepthFunc(GLCompare(r[D3DRS_ZFUNC]));
    // Rows flipped in a target turn the winding round: the original's
    // clockwise front faces arrive there counter-clockwise. In the window's
    // own framebuffer they stay clockwise.
    gl::FrontFace(Flipped() ? GL_CCW : GL_CW);
    switch (r[D3DRS_CULLMODE]) {
    // With the winding set above, D3D's clockwise faces are GL's front faces in either kind of
    // target, so culling CW culls the front.
    case D3DCULL_CW: gl::Enable(GL_CULL_FACE); gl::CullFace(GL_FRONT); break;
    case D3DCULL_CCW: gl::Enable(GL_CULL_FACE); gl::CullFace(GL_BACK); break;
    default: gl::Disable(GL_CULL_FACE); break;
    }
    switch (r[D3DRS_FILLMODE]) {
    case D3DFILL_POINT: gl::PolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case D3DFILL_WIREFRAME: gl::PolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    default: gl::PolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
    }
    if (r[D3DRS_ALPHABLENDENABLE]) {
        gl::Enable(GL_BLEND);
        GLenum src = GLBlend(r[D3DRS_SRCBLEND]), dst = GLBlend(r[D3DRS_DESTBLEND]);
        // The BOTH factors set source and destination together; DESTBLEND is ignored for them.
        if (r[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (r[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        // Alpha follows the colour's factors and operation unless separate alpha blending is on.
        GLenum srcA = src, dstA = dst, op = GLBlendOp(r[D3DRS_BLENDOP]), opA = op;
        if (r[D3DRS_SEPARATEALPHABLENDENABLE]) {
            srcA = GLBlend(r[D3DRS_SRCBLENDALPHA]);
            dstA = GLBlend(r[D3DRS_DESTBLENDALPHA]);
            opA = GLBlendOp(r[D3DRS_BLENDOPALPHA]);
        }
        gl::BlendFuncSeparate(src, dst, srcA, dstA);
        gl::BlendEquationSeparate(op, opA);
    } else {
        gl::Disable(GL_BLEND);
    }
    // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha; a mask of 7 leaves the target's
    // alpha as it is.
    const uint32_t mask = r[D3DRS_COLORWRITEENABLE];
    gl::ColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                  mask & 8 ? GL_TRUE : GL_FALSE);
    if (Samples_ && r[D3DRS_MULTISAMPLEANTIALIAS]) gl::Enable(GL_MULTISAMPLE); else gl::Disable(GL_MULTISAMPLE);
}

void TGLDevice::ApplySamplers()
{
    for (uint32_t s = 0; s < StageCount; ++s) {
        const auto& st = S_.Sampler[s];
        // The dirty bit does not say which stage changed, so each is compared with what its
        // sampler object last received.
        if (SamplerApplied_[s] && std::memcmp(AppliedSampler_[s], st.data(), sizeof AppliedSampler_[s]) == 0) continue;
        SamplerApplied_[s] = true;
        std::memcpy(AppliedSampler_[s], st.data(), sizeof AppliedSampler_[s]);
        const GLuint h = Samplers_[s];
        gl::SamplerParameteri(h, GL_TEXTURE_WRAP_S, GLint(GLAddress(st[D3DSAMP_ADDRESSU])));
        gl::SamplerParameteri(h, GL_TEXTURE_WRAP_T, GLint(GLAddress(st[D3DSAMP_ADDRESSV])));
        // The filter values rise from none through point and linear to anisotropic, so anisotropic
        // counts as linear here.
        const bool minLinear = st[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        const bool magLinear = st[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        GLenum minFilter;
        switch (st[D3DSAMP_MIPFILTER]) {
        case D3DTEXF_POINT: minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
        case D3DTEXF_LINEAR:
        case D3DTEXF_ANISOTROPIC: minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
        // Without a mip filter the minification filter names no mipmaps, and GL reads the base
        // level alone.
        default: minFilter = minLinear ? GL_LINEAR : GL_NEAREST; break;
        }
        gl::SamplerParameteri(h, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        gl::SamplerParameteri(h, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        gl::SamplerParameterf(h, GL_TEXTURE_LOD_BIAS, StateFloat(st[D3DSAMP_MIPMAPLODBIAS]));
        if (HasAniso_) {
            const bool aniso = st[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || st[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
            // 1 switches anisotropic filtering off. A requested level is held between 1 and the
            // driver's limit: 16 becomes 8 where 8 is the most.
            const float a = aniso ? std::clamp(float(st[D3DSAMP_MAXANISOTROPY]), 1.0f, MaxAnisotropy_) : 1.0f;
            gl::SamplerParameterf(h, GL_TEXTURE_MAX_ANISOTROPY, a);
        }
    }
}

void TGLDevice::BindTextures()
{
    // Runs on each draw, since a texture can be written without any device state changing. It
    // comes before the early return below, which looks just at the bindings.
    for (uint32_t s = 0; s < StageCount; ++s) {
        auto* t = static_cast<TGLTexture*>(S_.Textures[s].get());
        if (t && t->AnyCpuNewer) t->Sync();
    }
    if (!(Dirty_ & DirtyTextures)) return;
    for (uint32_t s = 0; s < StageCount; ++s) {
        auto* t = static_cast<TGLTexture*>(S_.Textures[s].get());
        gl::ActiveTexture(GL_TEXTURE0 + s);
        gl::BindTexture(GL_TEXTURE_2D, t ? t->Name : White_);
    }
    gl::ActiveTexture(GL_TEXTURE0);
}

void TGLDevice::SetAttributes(const TVertexLayout& layout, uint32_t base, uint32_t stride)
{
    // The array buffer must be bound beforehand: VertexAttribPointer records that binding, and its
    // pointer argument is then a byte offset into the buffer.
    uint32_t want = 1u << AttrPosition;
    auto ptr = [&](uint32_t loc, GLint size, GLenum type, GLboolean norm, int32_t offset) {
        gl::VertexAttribPointer(loc, size, type, norm, GLsizei(stride),
                                reinterpret_cast<const void*>(uintptr_t(base) + uintptr_t(offset)));
        want |= 1u << loc;
    };
    // The position is first in the vertex. From three floats GL completes w as 1; the other kinds
    // bring four.
    ptr(AttrPosition, layout.Position == TPositionKind::XYZ ? 3 : 4, GL_FLOAT, GL_FALSE, 0);
    if (layout.Normal >= 0) ptr(AttrNormal, 3, GL_FLOAT, GL_FALSE, layout.Normal);
    if (layout.PointSize >= 0) ptr(AttrPointSize, 1, GL_FLOAT, GL_FALSE, layout.PointSize);
    // Colour words are ARGB: B, G, R, A in memory.
    if (layout.Diffuse >= 0) ptr(AttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, layout.Diffuse);
    if (layout.Specular >= 0) ptr(AttrSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, layout.Specular);
    for (uint32_t i = 0; i < layout.TexCount; ++i) ptr(AttrTex0 + i, layout.TexSize[i], GL_FLOAT, GL_FALSE, layout.Tex[i]);
    EnableAttributes(want);
}

void TGLDevice::EnableAttributes(uint32_t want)
{
    // All sixteen: a vertex shader's inputs reach past the fixed ones, and an
    // array left on would keep pointing at a stream that may be gone.
    for (uint32_t loc = 0; loc < 16; ++loc) {
        const bool on = want & (1u << loc), was = EnabledAttrs_ & (1u << loc);
        if (on && !was) gl::EnableVertexAttribArray(loc);
        if (!on && was) gl::DisableVertexAttribArray(loc);
    }
    EnabledAttrs_ = want;
}

namespace {

// How a declaration type reads in GL. ShaderStreamsHold uses Bytes to find where the last element
// ends.
struct TDeclType {
    // The number of components, or GL_BGRA, which stands for four normalised bytes with red and
    // blue swapped.
    GLint Size;
    GLenum Type;
    // GL_TRUE scales integers while reading, so an unsigned byte of 255 arrives as 1.0; otherwise
    // it arrives as 255.0.
    GLboolean Normalised;
    uint32_t Bytes;
};

TDeclType DeclTypeOf(uint8_t type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE, 4};
    case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE, 8};
    case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE, 12};
    // Colour words are ARGB: B, G, R, A in memory.
    case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4};
    case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE, 4};
    case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE, 4};
    case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE, 8};
    case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE, 4};
    // FLOAT4, and a type without a case, reads as four floats.
    default: return {4, GL_FLOAT, GL_FALSE, 16};
    }
}

}  // namespace

bool TGLDevice::ShaderStreamsHold(int64_t first, uint32_t count) const
{
    // first is signed because a negative base index can put the start before the buffer, and such
    // a draw is refused. A count of 0 would make count - 1 meaningless.
    if (!S_.Declaration || first < 0 || count == 0) return false;
    const auto& decl = static_cast<const TGLVertexDeclaration&>(*S_.Declaration);
    for (const TVertexShaderCode::TInput& in : S_.VertexShader->GetCode().Inputs) {
        const TVertexElement* e = decl.Find(in.Usage, in.UsageIndex);
        if (!e) continue;  // the input reads (0, 0, 0, 1)
        // Stream 0 lives in fields of its own, the others in the Streams array.
        const bool zero = e->Stream == 0;
        const IVertexBuffer* vb = zero ? S_.Stream.get() : S_.Streams[e->Stream].Buffer.get();
        const uint32_t offset = zero ? S_.StreamOffset : S_.Streams[e->Stream].Offset;
        const uint32_t stride = zero ? S_.StreamStride : S_.Streams[e->Stream].Stride;
        if (!vb) return false;
        // Worked in 64 bits, since 32-bit sums could wrap. With offset 0, stride 32, first 10,
        // count 3 and a FLOAT3 at byte 12, the last read ends at 12 * 32 + 12 + 12 = 408.
        const uint64_t end = uint64_t(offset) + (uint64_t(first) + count - 1) * stride + e->Offset + DeclTypeOf(e->Type).Bytes;
        if (end > static_cast<const TGLVertexBuffer*>(vb)->Desc.Size) return false;
    }
    return true;
}

void TGLDevice::SetShaderAttributes()
{
    // Relies on ShaderStreamsHold having passed: the declaration exists, and each stream that an
    // input reads has a buffer.
    const auto& decl = static_cast<const TGLVertexDeclaration&>(*S_.Declaration);
    uint32_t want = 0;
    for (const TVertexShaderCode::TInput& in : S_.VertexShader->GetCode().Inputs) {
        const TVertexElement* e = decl.Find(in.Usage, in.UsageIndex);
        if (!e) continue;
        const bool zero = e->Stream == 0;
        auto* vb = static_cast<TGLVertexBuffer*>(zero ? S_.Stream.get() : S_.Streams[e->Stream].Buffer.get());
        const uint32_t offset = zero ? S_.StreamOffset : S_.Streams[e->Stream].Offset;
        const uint32_t stride = zero ? S_.StreamStride : S_.Streams[e->Stream].Stride;
        const TDeclType t = DeclTypeOf(e->Type);
        // Bound for each input, as the elements may lie in different streams.
        gl::BindBuffer(GL_ARRAY_BUFFER, vb->Store.Name);
        gl::VertexAttribPointer(in.Register, t.Size, t.Type, t.Normalised, GLsizei(stride),
                                reinterpret_cast<const void*>(uintptr_t(offset) + e->Offset));
        want |= 1u << in.Register;
    }
    EnableAttributes(want);
    // The fixed path sets its arrays again after this.
    AttrBuffer_ = 0;
}

bool TGLDevice::PrepareDraw(const TVertexLayout& layout, bool fromMemory)
{
    // Brings GL in line with the state before a draw; false means the draw must not go ahead. The
    // program is settled first, because UpdateBlock works out just the matrices that program
    // reads.
    const bool shader = S_.VertexShader != nullptr;
    // A vertex shader needs a declaration and vertices from streams, so DrawPrimitiveUP is refused
    // with one bound. The fixed path needs a position in the FVF.
    if (shader ? !S_.Declaration || fromMemory : layout.Position == TPositionKind::None) return false;
    if (Dirty_ & DirtyProgram || !HaveKey_) {
        const TProgramKey key = BuildKey(layout);
        // Many state changes lead back to the same key, and the lookup and the program switch are
        // then skipped.
        if (!HaveKey_ || !(key == Key_)) {
            Key_ = key;
            HaveKey_ = true;
            TProgram* p = ProgramFor(key);
            if (p != Program_) {
                // A program that reads more of the matrices than the last one
                // needs them worked out.
                if (!Program_ || p->Layout.TransformSlots > Program_->Layout.TransformSlots) Dirty_ |= DirtyTransforms;
                Program_ = p;
                // A program that failed to build has no name to use. It still becomes Program_,
                // and the test below turns the draw away until the key changes.
                if (p->Name) gl::UseProgram(p->Name);
            }
            if (key.ClipPlane0) gl::Enable(GL_CLIP_DISTANCE0); else gl::Disable(GL_CLIP_DISTANCE0);
        }
        Dirty_ &= ~uint32_t(DirtyProgram);
    }
    if (!Program_ || !Program_->Name) return false;
    UpdateBlock();
    UploadParameters(*Program_);
    if (Dirty_ & DirtyRaster) ApplyRaster();
    if (Dirty_ & DirtyViewport) ApplyViewport();
    if (Dirty_ & DirtySamplers) ApplySamplers();
    BindTextures();
    if (Dirty_ & DirtyIndices) {
        auto* ib = static_cast<TGLIndexBuffer*>(S_.Indices.get());
        // A rebinding, even of the same buffer, makes the driver check the
        // vertex arrays again.
        const GLuint name = ib ? ib->Store.Name : 0;
        if (name != BoundIndices_) gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
        BoundIndices_ = name;
    }
    if (shader) {
        SetShaderAttributes();
        // The arrays now belong to the declaration, so the bit stays up for the next
        // fixed-function draw.
        Dirty_ |= DirtyStream;
    } else if (!fromMemory) {
        auto* vb = static_cast<TGLVertexBuffer*>(S_.Stream.get());
        if (!vb) return false;
        // The arrays hold buffer, format, offset and stride, so a difference in one of them means
        // a new set-up, even with the dirty bit down.
        if ((Dirty_ & DirtyStream) || AttrBuffer_ != vb->Store.Name || AttrFvf_ != S_.FVF ||
            AttrOffset_ != S_.StreamOffset || AttrStride_ != S_.StreamStride) {
            gl::BindBuffer(GL_ARRAY_BUFFER, vb->Store.Name);
            SetAttributes(layout, S_.StreamOffset, S_.StreamStride);
            AttrBuffer_ = vb->Store.Name;
            AttrFvf_ = S_.FVF;
            AttrOffset_ = S_.StreamOffset;
            AttrStride_ = S_.StreamStride;
        }
        Dirty_ &= ~uint32_t(DirtyStream);
    }
    // DirtyStream is kept because a draw from memory or with a vertex shader has not set up the
    // arrays of stream 0.
    Dirty_ &= DirtyProgram | DirtyStream;  // everything else is applied now
    MarkTargetDrawn();
    return true;
}

int32_t TGLDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    // 0 for no primitives and for an unknown type; both are refused below.
    const uint32_t n = PrimitiveVertexCount(type, primitiveCount);
    if (S_.VertexShader) {
        if (n == 0 || !ShaderStreamsHold(startVertex, n)) return D3DERR_INVALIDCALL;
        MakeCurrent();
        if (!PrepareDraw(CurrentLayout(), false)) return D3DERR_INVALIDCALL;
        gl::DrawArrays(GLPrimitive(type), GLint(startVertex), GLsizei(n));
        return D3D_OK;
    }
    if (n == 0 || !S_.Stream || S_.StreamStride == 0) return D3DERR_INVALIDCALL;
    TVertexBufferDesc d;
    S_.Stream->GetDesc(d);
    // Its Stride is the size of one vertex's data, which may be less than the stream's step. The
    // last vertex needs just that: 6 vertices from number 4 on, with step 32 and 24 bytes of data,
    // end at 9 * 32 + 24 = 312.
    const TVertexLayout& layout = CurrentLayout();
    // Every vertex read must lie inside the buffer.
    if (uint64_t(S_.StreamOffset) + (uint64_t(startVertex) + n - 1) * S_.StreamStride + layout.Stride > d.Size)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    if (!PrepareDraw(layout, false)) return D3DERR_INVALIDCALL;
    gl::DrawArrays(GLPrimitive(type), GLint(startVertex), GLsizei(n));
    return D3D_OK;
}

int32_t TGLDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                        uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount)
{
    const uint32_t n = PrimitiveVertexCount(type, primitiveCount);
    const bool shader = S_.VertexShader != nullptr;
    if (n == 0 || (!shader && (!S_.Stream || S_.StreamStride == 0)) || !S_.Indices) return D3DERR_INVALIDCALL;
    // Both were checked to be this device's when they were set.
    const TIndexBufferDesc& id = static_cast<const TGLIndexBuffer*>(S_.Indices.get())->Desc;
    const uint32_t indexBytes = id.Format == D3DFMT_INDEX32 ? 4 : 2;
    // 36 indices of 16 bits from number 100 on end at 136 * 2 = 272 bytes. The sum is made in 64
    // bits because startIndex comes from the caller.
    if ((uint64_t(startIndex) + n) * indexBytes > id.Size) return D3DERR_INVALIDCALL;
    const TVertexLayout& layout = CurrentLayout();
    // The vertex range the caller promises must lie inside the buffer.
    const int64_t first = int64_t(baseVertexIndex) + minVertexIndex;
    // A negative base index is allowed as long as the lowest vertex is not negative: base -10 with
    // a minimum index of 12 starts at vertex 2.
    if (shader) {
        if (!ShaderStreamsHold(first, numVertices)) return D3DERR_INVALIDCALL;
    } else {
        const TVertexBufferDesc& vd = static_cast<const TGLVertexBuffer*>(S_.Stream.get())->Desc;
        if (first < 0 || numVertices == 0 ||
            uint64_t(S_.StreamOffset) + (uint64_t(first) + numVertices - 1) * S_.StreamStride + layout.Stride > vd.Size)
            return D3DERR_INVALIDCALL;
    }
    MakeCurrent();
    if (!PrepareDraw(layout, false)) return D3DERR_INVALIDCALL;
    // With the caller's index range the driver need not scan the indices
    // for it (and keeps no cache of ranges per offset).
    gl::DrawRangeElementsBaseVertex(GLPrimitive(type), minVertexIndex, minVertexIndex + numVertices - 1, GLsizei(n),
                                    indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(uintptr_t(startIndex) * indexBytes), baseVertexIndex);
    return D3D_OK;
}

int32_t TGLDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride)
{
    const uint32_t n = PrimitiveVertexCount(type, primitiveCount);
    const TVertexLayout& layout = CurrentLayout();
    // A stride larger than the layout leaves gaps, which is fine; a smaller one would let a
    // vertex's attributes run into the next.
    if (n == 0 || !data || stride < layout.Stride || stride == 0) return D3DERR_INVALIDCALL;
    MakeCurrent();
    if (!PrepareDraw(layout, true)) return D3DERR_INVALIDCALL;
    // From a buffer of our own: stream 0 stays as it was (the original left it
    // unset, and the next cached SetStreamSource would then be skipped).
    gl::BindBuffer(GL_ARRAY_BUFFER, UpBuffer_);
    // Gives the buffer new storage on each call, so GL can keep the earlier vertices for draws it
    // has not finished.
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(n) * stride), data, GL_STREAM_DRAW);
    SetAttributes(layout, 0, stride);
    // The arrays now point into UpBuffer_, so the next draw from a stream has to set them again.
    AttrBuffer_ = 0;
    Dirty_ |= DirtyStream;
    gl::DrawArrays(GLPrimitive(type), 0, GLsizei(n));
    return D3D_OK;
}

// --- Driver ------------------------------------------------------------------------

bool IsDisplayFormat(uint32_t f)
{
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

bool IsBackBufferFormat(uint32_t f)
{
    // Display modes carry no alpha, so the two formats with alpha are added for back buffers.
    return IsDisplayFormat(f) || f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5;
}

class TGLDriver final : public IDriver {
public:
    // A failure is kept and not reported here: GetAdapterCount then gives 0, and the methods that
    // take an adapter refuse it.
    TGLDriver() { VideoOk_ = wnd::InitVideo(); }

    uint32_t GetAdapterCount() const override
    {
        if (!VideoOk_) return 0;
        // SDL returns a negative number on failure, which counts as no displays.
        const int n = SDL_GetNumVideoDisplays();
        return n > 0 ? uint32_t(n) : 0;
    }
    int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags, TAdapterIdentifier& id) const override
    {
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        const char* name = SDL_GetDisplayName(int(adapter));
        const char* driver = SDL_GetCurrentVideoDriver();
        id = TAdapterIdentifier{};
        id.Driver = driver ? driver : "";
        id.Description = std::string("OpenGL display ") + (name ? name : std::to_string(adapter));
        // D3D's own description field holds 512 characters with the terminator.
        if (id.Description.size() > 511) id.Description.resize(511);
        return D3D_OK;
    }
    int32_t GetAdapterDisplayMode(uint32_t adapter, TDisplayMode& mode) const override
    {
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        SDL_DisplayMode m{};
        if (SDL_GetCurrentDisplayMode(int(adapter), &m) != 0) return D3DERR_NOTAVAILABLE;
        // The format is fixed here, whatever pixel format SDL reports for the display.
        mode = TDisplayMode{uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate), D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    int32_t CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                            bool windowed) const override
    {
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (deviceType < D3DDEVTYPE_HAL || deviceType > D3DDEVTYPE_SW) return D3DERR_INVALIDCALL;
        if (!IsDisplayFormat(displayFormat) || !IsBackBufferFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    int32_t CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat, bool windowed,
                                       uint32_t multiSampleType, uint32_t* qualityLevels) const override
    {
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (qualityLevels) *qualityLevels = 1;
        // None and NONMASKABLE need no query, as Init chooses a count for the latter and cuts it
        // to the driver's limit.
        if (multiSampleType <= D3DMULTISAMPLE_NONMASKABLE) return D3D_OK;
        if (multiSampleType > 16) return D3DERR_INVALIDCALL;
        return multiSampleType <= uint32_t(MaxSamples()) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    int32_t CreateDevice(uint32_t adapter, uint32_t deviceType, wnd::TWindow* focusWindow, uint32_t behaviourFlags,
                         TPresentParams& params, std::shared_ptr<IDevice>& out) override
    {
        out.reset();
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        // The window named in the parameters comes first, then the focus window, then the
        // program's main window.
        wnd::TWindow* w = params.DeviceWindow ? params.DeviceWindow : focusWindow ? focusWindow : wnd::MainWindow();
        SDL_Window* sdl = wnd::SdlWindow(w);
        bool own = false;
        if (!sdl) {
            // No window of the program: a hidden one of our own (tests, tools).
            sdl = wnd::CreateGLWindow("", 0, 0, int(params.BackBufferWidth ? params.BackBufferWidth : 1),
                                      int(params.BackBufferHeight ? params.BackBufferHeight : 1), SDL_WINDOW_HIDDEN);
            if (!sdl) return D3DERR_NOTAVAILABLE;
            own = true;
        }
        if (!params.Windowed) {
            if (params.BackBufferWidth == 0 || params.BackBufferHeight == 0) {
                // The device that would destroy the window does not exist yet.
                if (own) SDL_DestroyWindow(sdl);
                return D3DERR_INVALIDCALL;
            }
            // Has to come before Init, which compares the window's drawable size with the back
            // buffer to decide whether to draw straight into the window.
            if (w && !wnd::SetFullScreen(w, true, int(params.BackBufferWidth), int(params.BackBufferHeight),
                                         int(params.FullScreen_RefreshRateInHz))) {
                return D3DERR_NOTAVAILABLE;
            }
        }
        auto device = std::make_shared<TGLDevice>();
        // If this fails, the device goes out of scope at the return, and its destructor frees the
        // context and an owned window. out was reset above and stays empty.
        const int32_t r = device->Init(sdl, own, params);
        if (r != D3D_OK) return r;
        out = device;
        return D3D_OK;
    }

private:
    // GL_MAX_SAMPLES, asked once of a throw-away context.
    int MaxSamples() const
    {
        if (MaxSamples_ >= 0) return MaxSamples_;
        // Set before the probe, so a failed probe is remembered as 0 samples and not repeated on
        // each call.
        MaxSamples_ = 0;
        SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!probe) return 0;
        SDL_Window* prevWindow = SDL_GL_GetCurrentWindow();
        SDL_GLContext prev = SDL_GL_GetCurrentContext();
        if (SDL_GLContext c = SDL_GL_CreateContext(probe)) {
            // This can run before a device exists, and so before Init has loaded the GL functions;
            // the one function needed is fetched by hand.
            auto get = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
            GLint n = 0;
            if (get) get(GL_MAX_SAMPLES, &n);
            MaxSamples_ = n;
            SDL_GL_DeleteContext(c);
        }
        SDL_DestroyWindow(probe);
        // Creating the probe's context made it current, so the one that was current before is put
        // back.
        if (prev) SDL_GL_MakeCurrent(prevWindow, prev);
        return MaxSamples_;
    }

    bool VideoOk_ = false;
    // -1 means not asked yet. It is mutable because the const query methods fill it in on demand.
    mutable int MaxSamples_ = -1;
};

}  // namespace

std::shared_ptr<IDriver> CreateGLDriver()
{
    return std::make_shared<TGLDriver>();
}

}  // namespace gfx
