/*
 * Turns the bytes of an image file into a filled device texture, and also reports an image's size,
 * format and level count without creating one. The first four bytes pick the reader: DDS data goes
 * to the DDS reader, everything else to the general image decoder. Both routes end in level 0 as
 * 32-bit pixels, which are resized, encoded into each locked level and halved for the next one. A
 * DDS file that already has the wanted format and size has its own levels copied instead, and only
 * levels it lacks are generated. The functions taking a path read the file and hand over to their
 * in-memory counterparts; no state is kept between calls.
 */
#include "render/RE_TextureFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dxerr.h"
#include "platform/fs.h"
#include "platform/gfx_consts.h"
#include "platform/gfx_format.h"
#include "platform/gfxx.h"

using namespace gfx;

namespace {

// Largest side a texture is created with: requested sizes are clamped to it, and RoundUpPow2 stops
// at it.
constexpr uint32_t MaxSide = 16384;

// 32-bit pixels, B, G, R, A bytes, rows top first.
struct TPixels {
    uint32_t Width = 0, Height = 0;
    std::vector<uint8_t> Bgra;
    // There is no bounds check, so x and y must lie inside the image. The size_t cast comes before
    // the multiplication to keep large offsets out of 32-bit arithmetic.
    uint8_t* At(uint32_t x, uint32_t y) { return &Bgra[(size_t(y) * Width + x) * 4]; }
    const uint8_t* At(uint32_t x, uint32_t y) const { return &Bgra[(size_t(y) * Width + x) * 4]; }
};

bool IsDDS(const std::string& bytes)
{
    // The length is tested first so that memcmp does not run past a shorter string; such input,
    // empty included, goes to the general decoder.
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0;
}

const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

uint32_t Read16(const uint8_t* p)
{
    // Builds the value low byte first, so the result does not depend on the host's byte order or
    // on p being aligned.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// Scales a value of the given bit count to 0..255, rounding to nearest so that both ends are
// exact. With 5 bits, 31 gives (7905 + 15) / 31 = 255 and 16 gives 4095 / 31 = 132. v must already
// be masked to its bits.
uint8_t Expand(uint32_t v, int bits)
{
    const uint32_t max = (1u << bits) - 1;
    return uint8_t((v * 255 + max / 2) / max);
}

// One DDS level in its own format to 32-bit pixels.
bool DecodeLevel(uint32_t format, const gfxx::TDDSLevel& level, TPixels& out)
{
    out.Width = level.Width;
    out.Height = level.Height;
    if (IsCompressedFormat(format))
        return gfxx::DecodeDXT(format, level.Data.data(), level.Data.size(), level.Width, level.Height, out.Bgra);
    // Filling with zeros matters for D3DFMT_A8, which below writes alpha only and so decodes to
    // black with that alpha.
    out.Bgra.assign(size_t(level.Width) * level.Height * 4, 0);
    const uint32_t bpp = FormatBytesPerPixel(format);
    // Checked once before the loops: a format without a pixel size and data shorter than its rows
    // at the stated pitch are both refused.
    if (bpp == 0 || size_t(level.Pitch) * level.Height > level.Data.size()) return false;
    for (uint32_t y = 0; y < level.Height; ++y)
        for (uint32_t x = 0; x < level.Width; ++x) {
            const uint8_t* s = &level.Data[size_t(y) * level.Pitch + size_t(x) * bpp];
            uint8_t* d = out.At(x, y);
            // Packed 16-bit formats are taken apart from w; the other formats read their bytes
            // straight from s.
            const uint32_t w = bpp == 2 ? Read16(s) : 0;
            switch (format) {
            case D3DFMT_A8R8G8B8: std::memcpy(d, s, 4); break;
            case D3DFMT_X8R8G8B8: std::memcpy(d, s, 3); d[3] = 255; break;
            case D3DFMT_R8G8B8: std::memcpy(d, s, 3); d[3] = 255; break;
            case D3DFMT_R5G6B5:
                d[0] = Expand(w & 31, 5);
                // The shift binds tighter than the mask, so this is (w >> 5) & 63. For w = 0xF800
                // blue and green are 0 and red is 31, expanded to 255.
                d[1] = Expand(w >> 5 & 63, 6);
                d[2] = Expand(w >> 11, 5);
                d[3] = 255;
                break;
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5:
                d[0] = Expand(w & 31, 5);
                d[1] = Expand(w >> 5 & 31, 5);
                d[2] = Expand(w >> 10 & 31, 5);
                // The top bit is the whole alpha of A1R5G5B5, hence 255 or 0. In X1R5G5B5 it is
                // ignored and the pixel is opaque.
                d[3] = format == D3DFMT_A1R5G5B5 ? (w & 0x8000 ? 255 : 0) : 255;
                break;
            case D3DFMT_A4R4G4B4:
                d[0] = Expand(w & 15, 4);
                d[1] = Expand(w >> 4 & 15, 4);
                d[2] = Expand(w >> 8 & 15, 4);
                d[3] = Expand(w >> 12, 4);
                break;
            case D3DFMT_A8: d[3] = s[0]; break;
            case D3DFMT_L8: d[0] = d[1] = d[2] = s[0]; d[3] = 255; break;
            case D3DFMT_A8L8: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; break;
            default: return false;
            }
        }
    return true;
}

// --- Block compression ------------------------------------------------------------------------

uint32_t To565(const uint8_t* bgra)
{
    // Drops the low bits without rounding: red 255 becomes 31 and red 7 becomes 0. ColourBlock
    // therefore expands its end points again before comparing texels with them.
    return uint32_t(bgra[2] >> 3) << 11 | uint32_t(bgra[1] >> 2) << 5 | uint32_t(bgra[0] >> 3);
}

// Writes blue, green, red, the byte order of a texel, so that Distance can compare the two index
// by index.
void From565(uint32_t c, int out[3])
{
    out[2] = Expand(c >> 11 & 31, 5);
    out[1] = Expand(c >> 5 & 63, 6);
    out[0] = Expand(c & 31, 5);
}

int Distance(const uint8_t* a, const int b[3])
{
    // Squared distance without a root, since only the order matters. The largest result, 3 * 255 *
    // 255 = 195075, stays below the 1 << 30 that searches start from.
    const int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// The 16 texels of the block at (bx, by), edges repeated.
void Gather(const TPixels& p, uint32_t bx, uint32_t by, uint8_t texel[16][4])
{
    for (uint32_t i = 0; i < 16; ++i) {
        // In an image 6 wide, block 1 covers columns 4 to 7, and columns 6 and 7 are read from
        // column 5. Width and Height must not be 0, or the subtraction wraps.
        const uint32_t x = std::min(bx * 4 + i % 4, p.Width - 1), y = std::min(by * 4 + i / 4, p.Height - 1);
        std::memcpy(texel[i], p.At(x, y), 4);
    }
}

// A colour block (8 bytes) for the texels: the brightest and darkest as end
// points. punchThrough: DXT1 with transparent texels (alpha below 128).
void ColourBlock(const uint8_t texel[16][4], bool allowPunchThrough, uint8_t* out)
{
    bool transparent = false;
    int lo = -1, hi = -1, loL = 1 << 30, hiL = -1;
    for (int i = 0; i < 16; ++i) {
        // Transparent texels take no part in choosing the end points. If all 16 are transparent,
        // lo and hi stay -1 and both end points become 0.
        if (allowPunchThrough && texel[i][3] < 128) {
            transparent = true;
            continue;
        }
        // Integer brightness whose weights add up to 256, so white gives 65280.
        const int l = texel[i][2] * 77 + texel[i][1] * 150 + texel[i][0] * 29;
        // Two separate tests, because the first texel counted has to set both lo and hi.
        if (l < loL) loL = l, lo = i;
        if (l > hiL) hiL = l, hi = i;
    }
    uint32_t c0 = hi < 0 ? 0 : To565(texel[hi]), c1 = lo < 0 ? 0 : To565(texel[lo]);
    int pal[4][3];
    bool fourColour;
    if (transparent) {
        // The order of the end points is the DXT1 mode switch. With c0 <= c1 a decoder uses three
        // colours and treats index 3 as transparent.
        if (c0 > c1) std::swap(c0, c1);
        fourColour = false;
    } else {
        // The brighter texel need not have the larger 565 value: pure green is 0x07E0 and pure red
        // 0xF800, although green is brighter here. Without the swap, DXT1 would read such a block
        // as three-colour. Equal end points leave a single colour, for which index 0 serves in
        // either mode.
        if (c0 < c1) std::swap(c0, c1);
        fourColour = c0 > c1;
    }
    From565(c0, pal[0]);
    From565(c1, pal[1]);
    for (int k = 0; k < 3; ++k) {
        if (fourColour) {
            // Must match the palette a decoder derives. End points 255 and 0 give 170 and 85 here.
            pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
            pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
        } else {
            pal[2][k] = (pal[0][k] + pal[1][k]) / 2;
            pal[3][k] = 0;
        }
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t best = 0;
        if (transparent && texel[i][3] < 128) {
            best = 3;
        } else {
            int bestD = 1 << 30;
            // In three-colour mode only indices 0 to 2 are tried, as index 3 would make an opaque
            // DXT1 texel transparent.
            for (uint32_t k = 0; k < (fourColour ? 4u : 3u); ++k) {
                const int d = Distance(texel[i], pal[k]);
                if (d < bestD) bestD = d, best = k;
            }
        }
        // Two bits per texel with texel 0 lowest, so texel 5 lands in bits 10 and 11. Written low
        // byte first below, each byte holds one row of four texels.
        indices |= best << (2 * i);
    }
    out[0] = uint8_t(c0);
    out[1] = uint8_t(c0 >> 8);
    out[2] = uint8_t(c1);
    out[3] = uint8_t(c1 >> 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(indices >> (8 * i));
}

// Stores each alpha rounded to 4 bits, two texels per byte with the even one in the low half.
// Alpha 128 gives 136 / 17 = 8, which stands for 8 * 17 = 136 when expanded.
void AlphaBlock3(const uint8_t texel[16][4], uint8_t* out)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t((texel[2 * i][3] + 8) / 17 | ((texel[2 * i + 1][3] + 8) / 17) << 4);
}

// Takes the highest and lowest alpha as end points and gives each texel a 3-bit index to the
// nearest of eight values. The 16 indices fill 48 bits, written as six bytes after the end points.
void AlphaBlock5(const uint8_t texel[16][4], uint8_t* out)
{
    int a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
        a0 = std::max<int>(a0, texel[i][3]);
        a1 = std::min<int>(a1, texel[i][3]);
    }
    int values[8] = {a0, a1};
    // Six steps between the end points, in the order the format numbers them: for 255 and 0,
    // values[2] is 1530 / 7 = 218 and values[7] is 255 / 7 = 36.
    for (int i = 1; i < 7; ++i) values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        uint64_t best = 0;
        int bestD = 1 << 30;
        // a0 > a1 selects the eight-value mode in the format. When they are equal every texel has
        // the same alpha, and index 0 means a0 in the other mode too.
        for (int k = 0; k < (a0 > a1 ? 8 : 1); ++k) {
            const int d = std::abs(texel[i][3] - values[k]);
            if (d < bestD) bestD = d, best = uint64_t(k);
        }
        bits |= best << (3 * i);
    }
    out[0] = uint8_t(a0);
    out[1] = uint8_t(a1);
    for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
}

// --- Conversion into a locked level ---------------------------------------------------------------

void Encode(const TPixels& p, uint32_t format, uint8_t* bits, int32_t pitch)
{
    if (IsCompressedFormat(format)) {
        // Rounds up to whole blocks: a side of 6 takes two, and a 1 x 1 mip level still fills one.
        const uint32_t bw = (p.Width + 3) / 4, bh = (p.Height + 3) / 4, bytes = CompressedBlockBytes(format);
        for (uint32_t by = 0; by < bh; ++by)
            for (uint32_t bx = 0; bx < bw; ++bx) {
                uint8_t texel[16][4];
                Gather(p, bx, by, texel);
                uint8_t* b = bits + size_t(by) * size_t(pitch) + size_t(bx) * bytes;
                if (format == D3DFMT_DXT1) {
                    ColourBlock(texel, true, b);
                } else {
                    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
                        AlphaBlock3(texel, b);
                    else
                        AlphaBlock5(texel, b);
                    // Alpha already sits in the first 8 bytes, so punch-through is off and the end
                    // points are ordered for four colours.
                    ColourBlock(texel, false, b + 8);
                }
            }
        return;
    }
    const uint32_t bpp = FormatBytesPerPixel(format);
    for (uint32_t y = 0; y < p.Height; ++y)
        for (uint32_t x = 0; x < p.Width; ++x) {
            const uint8_t* s = p.At(x, y);
            uint8_t* d = bits + size_t(y) * size_t(pitch) + size_t(x) * bpp;
            uint32_t w = 0;
            switch (format) {
            case D3DFMT_A8R8G8B8: std::memcpy(d, s, 4); break;
            case D3DFMT_X8R8G8B8: std::memcpy(d, s, 3); d[3] = 255; break;
            case D3DFMT_R8G8B8: std::memcpy(d, s, 3); break;
            case D3DFMT_R5G6B5: w = To565(s); break;
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5:
                // Alpha is cut at 128, the same threshold ColourBlock uses for DXT1.
                w = uint32_t(s[2] >> 3) << 10 | uint32_t(s[1] >> 3) << 5 | uint32_t(s[0] >> 3) |
                    (format == D3DFMT_X1R5G5B5 || s[3] >= 128 ? 0x8000u : 0u);
                break;
            case D3DFMT_A4R4G4B4:
                w = uint32_t(s[3] >> 4) << 12 | uint32_t(s[2] >> 4) << 8 | uint32_t(s[1] >> 4) << 4 |
                    uint32_t(s[0] >> 4);
                break;
            case D3DFMT_A8: d[0] = s[3]; break;
            case D3DFMT_L8: d[0] = uint8_t((s[2] * 77 + s[1] * 150 + s[0] * 29) >> 8); break;
            case D3DFMT_A8L8: d[0] = uint8_t((s[2] * 77 + s[1] * 150 + s[0] * 29) >> 8); d[1] = s[3]; break;
            default: break;
            }
            if (bpp == 2) {
                d[0] = uint8_t(w);
                d[1] = uint8_t(w >> 8);
            }
        }
}

// Nearest texel of src for every pixel of a w x h image.
TPixels Resize(const TPixels& src, uint32_t w, uint32_t h)
{
    if (src.Width == w && src.Height == h) return src;
    TPixels out;
    out.Width = w;
    out.Height = h;
    out.Bgra.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The 64-bit product cannot overflow, and x < w keeps sx below src.Width. Going from 4
            // to 8 pixels, x = 5 reads 5 * 4 / 8 = 2.
            const uint32_t sx = uint32_t(uint64_t(x) * src.Width / w), sy = uint32_t(uint64_t(y) * src.Height / h);
            std::memcpy(out.At(x, y), src.At(sx, sy), 4);
        }
    return out;
}

// The next smaller mip level: each pixel the mean of up to 2 x 2 pixels.
TPixels HalfSize(const TPixels& src)
{
    TPixels out;
    out.Width = std::max(1u, src.Width / 2);
    out.Height = std::max(1u, src.Height / 2);
    out.Bgra.resize(size_t(out.Width) * out.Height * 4);
    for (uint32_t y = 0; y < out.Height; ++y)
        for (uint32_t x = 0; x < out.Width; ++x) {
            // Clamping lets a side of 1 count its only row or column twice. For other odd sides
            // the last one is left out: 5 halves to 2, which reads columns 0 to 3.
            const uint32_t x0 = std::min(2 * x, src.Width - 1), x1 = std::min(2 * x + 1, src.Width - 1);
            const uint32_t y0 = std::min(2 * y, src.Height - 1), y1 = std::min(2 * y + 1, src.Height - 1);
            for (int c = 0; c < 4; ++c)
                out.At(x, y)[c] = uint8_t((src.At(x0, y0)[c] + src.At(x1, y0)[c] + src.At(x0, y1)[c] +
                                           src.At(x1, y1)[c] + 2) / 4);
        }
    return out;
}

uint32_t RoundUpPow2(uint32_t v)
{
    // 300 gives 512 and 0 gives 1. Stopping at MaxSide also keeps the shift from overflowing to 0
    // and looping forever for huge v.
    uint32_t p = 1;
    while (p < v && p < MaxSide) p <<= 1;
    return p;
}

// --- Reading files --------------------------------------------------------------------------------

struct TSource {
    bool Dds = false;
    gfxx::TDDSImage Image;  // a DDS file's levels in their own format
    TPixels Pixels;         // level 0 as 32-bit pixels
    // Set for decoded images only; for DDS the format in Image says whether there is alpha.
    bool HasAlpha = false;
};

bool ReadSource(const std::string& bytes, TSource& src, std::string& why)
{
    if (IsDDS(bytes)) {
        src.Dds = true;
        if (!gfxx::ReadDDS(Bytes(bytes), bytes.size(), src.Image, why)) return false;
        if (!DecodeLevel(src.Image.Format, src.Image.Levels[0], src.Pixels)) {
            why = "cannot decode the pixels";
            return false;
        }
        return true;
    }
    gfxx::TDecodedImage image;
    if (!gfxx::DecodeImage(Bytes(bytes), bytes.size(), image, why)) return false;
    src.Pixels.Width = image.Width;
    src.Pixels.Height = image.Height;
    src.Pixels.Bgra = std::move(image.Bgra);
    src.HasAlpha = image.HasAlpha;
    return true;
}

}  // namespace

int32_t RE_ReadTextureFile(const std::string& path, std::string& bytes, std::string& why)
{
    if (fs::ReadFile(path, bytes)) return D3D_OK;
    why = "cannot read the file";
    return dxerr::D3DXERR_INVALIDDATA;
}

int32_t RE_GetTextureFileInfo(const std::string& path, TTextureFileInfo& info, std::string& why)
{
    info = {};
    std::string bytes;
    const int32_t hr = RE_ReadTextureFile(path, bytes, why);
    return hr != D3D_OK ? hr : RE_GetTextureInfoFromMemory(bytes, info, why);
}

int32_t RE_GetTextureInfoFromMemory(const std::string& bytes, TTextureFileInfo& info, std::string& why)
{
    // Cleared first, so a failure leaves zero sizes and not values from an earlier call.
    info = {};
    if (IsDDS(bytes)) {
        gfxx::TDDSImage image;
        if (!gfxx::ReadDDS(Bytes(bytes), bytes.size(), image, why)) return dxerr::D3DXERR_INVALIDDATA;
        info = {image.Width, image.Height, image.Format, uint32_t(image.Levels.size())};
        return D3D_OK;
    }
    gfxx::TDecodedImage image;
    if (!gfxx::ReadImageInfo(Bytes(bytes), bytes.size(), image, why)) return dxerr::D3DXERR_INVALIDDATA;
    info = {image.Width, image.Height, image.HasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, 1};
    return D3D_OK;
}

int32_t RE_CreateTextureFromFile(IDevice& device, const std::string& path, uint32_t width, uint32_t height,
                                 uint32_t mipLevels, uint32_t usage, uint32_t format, uint32_t pool,
                                 std::shared_ptr<gfx::ITexture>& out, std::string& why)
{
    out.reset();
    std::string bytes;
    const int32_t hr = RE_ReadTextureFile(path, bytes, why);
    return hr != D3D_OK ? hr
                        : RE_CreateTextureFromMemory(device, bytes, width, height, mipLevels, usage, format, pool,
                                                     out, why);
}

int32_t RE_CreateTextureFromMemory(IDevice& device, const std::string& bytes, uint32_t width, uint32_t height,
                                   uint32_t mipLevels, uint32_t usage, uint32_t format, uint32_t pool,
                                   std::shared_ptr<gfx::ITexture>& out, std::string& why)
{
    out.reset();
    TSource src;
    if (!ReadSource(bytes, src, why)) return dxerr::D3DXERR_INVALIDDATA;
    const uint32_t fileFormat = src.Dds ? src.Image.Format : (src.HasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    const uint32_t target = format ? format : fileFormat;
    if (!IsKnownTextureFormat(target)) {
        why = "format " + std::to_string(target) + " cannot be made";
        return dxerr::D3DERR_INVALIDCALL;
    }
    // A requested size is clamped but not rounded: 300 stays 300, while 0 with a file 300 wide
    // gives 512.
    const uint32_t w = width ? std::min(width, MaxSide) : RoundUpPow2(src.Pixels.Width);
    const uint32_t h = height ? std::min(height, MaxSide) : RoundUpPow2(src.Pixels.Height);
    const uint32_t full = LevelCountFor(w, h);
    const uint32_t levels = mipLevels == 0 ? full : std::min(mipLevels, full);

    std::shared_ptr<gfx::ITexture> texture;
    const int32_t hr = device.CreateTexture(w, h, levels, usage, target, pool, texture);
    if (hr != D3D_OK || !texture) {
        why = "the device cannot make a " + std::to_string(w) + " x " + std::to_string(h) + " texture of format " +
              std::to_string(target);
        // A device that reports success without a texture must not pass as success to the caller.
        return hr != D3D_OK ? hr : dxerr::D3DERR_INVALIDCALL;
    }
    // The file's own levels go in as they are when nothing is to change.
    const bool raw = src.Dds && target == src.Image.Format && w == src.Image.Width && h == src.Image.Height;
    TPixels level = Resize(src.Pixels, w, h);
    for (uint32_t i = 0; i < texture->GetLevelCount(); ++i) {
        // Halved on copied levels as well, so that level keeps the size of level i for when the
        // file runs out of levels.
        if (i > 0) level = HalfSize(level);
        TLockedRect locked;
        if (texture->LockRect(i, locked, nullptr, 0) != D3D_OK || !locked.Bits) {
            why = "cannot lock level " + std::to_string(i);
            return dxerr::D3DERR_INVALIDCALL;
        }
        auto* bits = static_cast<uint8_t*>(locked.Bits);
        if (raw && i < src.Image.Levels.size()) {
            const gfxx::TDDSLevel& l = src.Image.Levels[i];
            // The file's pitch and the locked pitch may differ, so rows are copied singly and no
            // further than the shorter of the two.
            const size_t rowBytes = std::min<size_t>(l.Pitch, size_t(locked.Pitch));
            for (uint32_t r = 0; r < FormatRows(target, l.Height); ++r)
                std::memcpy(bits + size_t(r) * size_t(locked.Pitch), &l.Data[size_t(r) * l.Pitch], rowBytes);
            // Later generated levels start from the file's own level.
            TPixels decoded;
            // If decoding fails, the halved copy from the previous level stays in use.
            if (DecodeLevel(target, l, decoded)) level = decoded;
        } else {
            Encode(level, target, bits, locked.Pitch);
        }
        texture->UnlockRect(i);
    }
    // Assigned only once every level is filled; the earlier returns leave out empty from the reset
    // at the top.
    out = texture;
    return D3D_OK;
}
