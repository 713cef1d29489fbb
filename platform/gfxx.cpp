/*
 * Turns DXT blocks into B, G, R, A bytes and splits a DDS file held in memory into its mip levels.
 * ReadDDS checks the header, resolves either the pixel format block or the DX10 extension to a
 * TDDSFormat, then walks the mip chain from level 0. Each level is copied byte for byte or, when
 * the format carries a mask layout, widened to 32-bit pixels. DecodeDXT stands apart from that
 * path: compressed levels leave ReadDDS still compressed. No state is kept between calls.
 */
#include "platform/gfxx.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/gfx_consts.h"
#include "platform/gfx_format.h"
#include "platform/gfxx_pixels.h"

namespace gfxx {

using namespace gfx;

namespace {

// Built from single bytes, so the result depends on neither the pointer's alignment nor the host's
// byte order.
uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct TRGBA {
    uint8_t r, g, b, a;
};

// Widens each channel by repeating its top bits in the low ones, so 0 stays 0 and full scale
// reaches 255. Five-bit 16 gives 128 | 4 = 132, and 31 gives 248 | 7 = 255.
TRGBA From565(uint16_t c)
{
    const uint8_t r = uint8_t((c >> 11) & 31), g = uint8_t((c >> 5) & 63), b = uint8_t(c & 31);
    return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

// The weights must add up to div, which keeps each channel within a byte. Division truncates: 255
// and 0 with weights 2 and 1 over 3 give 170. Alpha comes out opaque, whatever the inputs hold.
TRGBA Mix(const TRGBA& a, const TRGBA& b, int wa, int wb, int div)
{
    return {uint8_t((a.r * wa + b.r * wb) / div), uint8_t((a.g * wa + b.g * wb) / div),
            uint8_t((a.b * wa + b.b * wb) / div), 255};
}

// The four colours of a colour block; threeColour allows the 1-bit alpha mode.
void Palette(const uint8_t* block, bool threeColour, TRGBA out[4])
{
    const uint16_t c0 = Read16(block), c1 = Read16(block + 2);
    out[0] = From565(c0);
    out[1] = From565(c1);
    // The order of the two raw 565 words is the mode switch. When c0 <= c1, equality included, a
    // DXT1 block gets one midpoint and a transparent black entry. The other formats hold alpha
    // separately, so they pass threeColour as false and get four colours in either order.
    if (c0 > c1 || !threeColour) {
        out[2] = Mix(out[0], out[1], 2, 1, 3);
        out[3] = Mix(out[0], out[1], 1, 2, 3);
    } else {
        out[2] = Mix(out[0], out[1], 1, 1, 2);
        out[3] = {0, 0, 0, 0};
    }
}

}  // namespace

bool DecodeDXT(uint32_t format, const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
               std::vector<uint8_t>& bgra)
{
    if (!IsCompressedFormat(format) || !blocks) return false;
    // Rounded up, since a partly covered block is stored whole: a width of 5 takes two blocks.
    const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    const uint32_t blockBytes = CompressedBlockBytes(format);
    if (size < size_t(bw) * bh * blockBytes) return false;
    bgra.assign(size_t(width) * height * 4, 0);
    for (uint32_t by = 0; by < bh; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* b = blocks + (size_t(by) * bw + bx) * blockBytes;
            TRGBA texel[16];
            // A DXT1 block is colour alone; in the other formats eight bytes of alpha come before
            // the colour half.
            const uint8_t* colour = format == D3DFMT_DXT1 ? b : b + 8;
            TRGBA pal[4];
            Palette(colour, format == D3DFMT_DXT1, pal);
            const uint32_t idx = Read32(colour + 4);
            // Two bits per texel, lowest bits first, running along each row from the block's top
            // left.
            for (int i = 0; i < 16; ++i) texel[i] = pal[(idx >> (2 * i)) & 3];
            if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                for (int i = 0; i < 16; ++i) {
                    // Explicit alpha: two texels to a byte, the even one in the low nibble.
                    // Repeating the nibble maps 15 to 255 and 8 to 136.
                    const uint8_t a4 = uint8_t((b[i / 2] >> (4 * (i & 1))) & 15);
                    texel[i].a = uint8_t(a4 << 4 | a4);
                }
            } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
                const uint8_t a0 = b[0], a1 = b[1];
                uint8_t alpha[8] = {a0, a1};
                // As with the colours, the order of the end points picks the mode: six steps
                // between them, or four steps plus exact 0 and 255. For a0 = 255 and a1 = 0 the
                // first step, alpha[2], is 6 * 255 / 7 = 218.
                if (a0 > a1) {
                    for (int i = 1; i < 7; ++i) alpha[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
                } else {
                    for (int i = 1; i < 5; ++i) alpha[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
                    alpha[6] = 0;
                    alpha[7] = 255;
                }
                // The sixteen 3-bit indices fill 48 bits and cross byte borders, so the six bytes
                // are joined first, lowest byte first.
                uint64_t bits = 0;
                for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i) texel[i].a = alpha[(bits >> (3 * i)) & 7];
            }
            for (uint32_t y = 0; y < 4; ++y) {
                const uint32_t py = by * 4 + y;
                // Blocks at the right and bottom edges may reach past the image; their surplus
                // texels are dropped here and in the check on px, which keeps d inside bgra.
                if (py >= height) break;
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint32_t px = bx * 4 + x;
                    if (px >= width) break;
                    uint8_t* d = &bgra[(size_t(py) * width + px) * 4];
                    const TRGBA& t = texel[y * 4 + x];
                    d[0] = t.b;
                    d[1] = t.g;
                    d[2] = t.r;
                    d[3] = t.a;
                }
            }
        }
    }
    return true;
}

namespace {

constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

// An uncompressed layout the device has no format for: each level is
// widened to A8R8G8B8 (X8R8G8B8 without alpha) as it is read.
struct TMaskLayout {
    uint32_t Bits = 0;
    uint32_t Red = 0, Green = 0, Blue = 0, Alpha = 0;
    bool Luminance = false;  // Red is the grey level
};

// What the pixel format block names: a device format, a layout to widen,
// or neither (then why says what it is).
struct TDDSFormat {
    uint32_t Format = 0;  // a D3DFMT_ value the levels keep
    TMaskLayout Layout;   // Bits != 0: widened to Format
};

// Accepts whole-byte pixel sizes up to 32 bits, because WidenLevel reads Bits / 8 bytes per pixel.
// At least one mask must be set and none may reach past the pixel: a mask of 0xFF0000 fails with
// 16 bits, where all is 0xFFFF.
bool MasksFit(const TMaskLayout& l)
{
    const uint64_t all = l.Bits >= 32 ? 0xFFFFFFFFull : (1ull << l.Bits) - 1;
    const uint32_t used = l.Red | l.Green | l.Blue | l.Alpha;
    return (l.Bits == 8 || l.Bits == 16 || l.Bits == 24 || l.Bits == 32) && used != 0 && (used & ~all) == 0;
}

// An alpha mask, whatever its width, selects A8R8G8B8. out is left as it was when the masks do not
// fit.
bool Widen(TMaskLayout layout, TDDSFormat& out)
{
    if (!MasksFit(layout)) return false;
    out.Layout = layout;
    out.Format = layout.Alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}

// Four printable characters come back in quotes. One byte outside that range turns the whole code
// into a decimal number, so control bytes do not reach the error text.
std::string FourCCText(uint32_t fourCC)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = char(fourCC >> (8 * i));
        if (c < 32 || c > 126) return std::to_string(fourCC);
        s += c;
    }
    return "'" + s + "'";
}

// Exact matches with a device format are tried first so that those levels keep their bytes; other
// mask layouts go to Widen. A FourCC settles the matter alone, and the masks are then not looked
// at.
bool FormatFromPixelFormat(const uint8_t* pf, TDDSFormat& out, std::string& why)
{
    const uint32_t flags = Read32(pf + 4), fourCC = Read32(pf + 8), bits = Read32(pf + 12);
    const uint32_t r = Read32(pf + 16), g = Read32(pf + 20), b = Read32(pf + 24);
    // Writers set the alpha mask of X8R8G8B8 too: it counts only with a flag.
    const uint32_t a = (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? Read32(pf + 28) : 0;
    out = {};
    if (flags & DDPF_FOURCC) {
        // Some writers put the format number itself in the FourCC.
        if (IsCompressedFormat(fourCC) || IsKnownTextureFormat(fourCC)) {
            out.Format = fourCC;
            return true;
        }
        why = "unsupported pixel format FourCC " + FourCCText(fourCC);
        return false;
    }
    if (flags & DDPF_RGB) {
        // An alpha mask other than the top byte leaves Format at 0, which sends the pixel on to
        // Widen instead of taking it for a layout it does not match.
        if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) out.Format = a == 0xFF000000u ? D3DFMT_A8R8G8B8 : a ? 0 : D3DFMT_X8R8G8B8;
        if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF && !a) out.Format = D3DFMT_R8G8B8;
        if (bits == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F && !a) out.Format = D3DFMT_R5G6B5;
        if (bits == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) out.Format = a == 0x8000 ? D3DFMT_A1R5G5B5 : a ? 0 : D3DFMT_X1R5G5B5;
        if (bits == 16 && r == 0x0F00 && g == 0x00F0 && b == 0x000F && a == 0xF000) out.Format = D3DFMT_A4R4G4B4;
        if (out.Format || Widen({bits, r, g, b, a, false}, out)) return true;
    } else if (flags & DDPF_LUMINANCE) {
        if (bits == 8 && r == 0xFF && !a) out.Format = D3DFMT_L8;
        if (bits == 16 && r == 0xFF && a == 0xFF00) out.Format = D3DFMT_A8L8;
        if (out.Format || Widen({bits, r, 0, 0, a, true}, out)) return true;
    } else if (flags & DDPF_ALPHA) {
        if (bits == 8 && a == 0xFF) out.Format = D3DFMT_A8;
        if (out.Format || Widen({bits, 0, 0, 0, a, false}, out)) return true;
    }
    why = "unsupported pixel format (flags " + std::to_string(flags) + ", " + std::to_string(bits) + " bits, masks " +
          std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(a) + ")";
    return false;
}

// The formats of a DX10 header that are read; the rest are refused by number.
bool FormatFromDxgi(uint32_t dxgi, TDDSFormat& out, std::string& why)
{
    out = {};
    switch (dxgi) {
    case 71: case 72: out.Format = D3DFMT_DXT1; return true;  // BC1, BC1 sRGB
    case 74: case 75: out.Format = D3DFMT_DXT3; return true;  // BC2
    case 77: case 78: out.Format = D3DFMT_DXT5; return true;  // BC3
    case 87: case 91: out.Format = D3DFMT_A8R8G8B8; return true;  // B8G8R8A8
    case 88: case 93: out.Format = D3DFMT_X8R8G8B8; return true;  // B8G8R8X8
    case 85: out.Format = D3DFMT_R5G6B5; return true;
    case 86: out.Format = D3DFMT_A1R5G5B5; return true;
    case 115: out.Format = D3DFMT_A4R4G4B4; return true;
    case 65: out.Format = D3DFMT_A8; return true;
    // Red sits in the low byte here, so the bytes cannot be kept as A8R8G8B8; the masks make
    // WidenLevel reorder them.
    case 28: case 29: return Widen({32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, false}, out);  // R8G8B8A8
    case 24: return Widen({32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u, false}, out);       // R10G10B10A2
    default: break;
    }
    why = "DX10 format " + std::to_string(dxgi) + " is not read";
    return false;
}

// The level as its layout stores it, widened to 32-bit pixels.
void WidenLevel(const TMaskLayout& l, const uint8_t* src, TDDSLevel& level)
{
    const uint32_t bytes = l.Bits / 8;
    const TChannel red(l.Red), green(l.Green), blue(l.Blue), alpha(l.Alpha);
    // The loop below writes four bytes per pixel with no gap between rows, so Pitch has to be
    // exactly four times Width.
    level.Data.resize(size_t(level.Pitch) * level.Height);
    uint8_t* d = level.Data.data();
    for (size_t i = 0; i < size_t(level.Width) * level.Height; ++i, src += bytes, d += 4) {
        uint32_t p = 0;
        for (uint32_t k = 0; k < bytes; ++k) p |= uint32_t(src[k]) << (8 * k);
        d[2] = red.Get(p, 0);
        d[1] = l.Luminance ? d[2] : green.Get(p, 0);
        d[0] = l.Luminance ? d[2] : blue.Get(p, 0);
        d[3] = alpha.Get(p, 255);
    }
}

}  // namespace

bool ReadDDS(const uint8_t* data, size_t size, TDDSImage& image, std::string& error)
{
    image = TDDSImage{};
    if (!data || size < 128 || std::memcmp(data, "DDS ", 4) != 0 || Read32(data + 4) != 124) {
        error = "not a DDS file";
        return false;
    }
    // Offsets from h count from the header structure, past the four magic bytes: h + 72 is byte 76
    // of the file.
    const uint8_t* h = data + 4;
    const uint32_t flags = Read32(h + 4);
    const uint32_t height = Read32(h + 8), width = Read32(h + 12);
    uint32_t mips = (flags & DDSD_MIPMAPCOUNT) ? Read32(h + 24) : 1;
    const uint8_t* pf = h + 72;
    const uint32_t caps2 = Read32(h + 108);
    // A cube map reads as its first face: the faces follow each other, each
    // with its mip chain, so the first chain is read like a plain texture.
    if (caps2 & DDSCAPS2_VOLUME) {
        error = "volume textures are not read";
        return false;
    }
    // Checked before any level size is computed from these two numbers.
    if (!CheckImageSize(width, height, error)) return false;
    size_t offset = 128;
    TDDSFormat format;
    if ((Read32(pf + 4) & DDPF_FOURCC) && Read32(pf + 8) == MakeFourCC('D', 'X', '1', '0')) {
        if (size < 148) {
            error = "truncated DX10 header";
            return false;
        }
        const uint8_t* dx10 = data + 128;
        // The DX10 extension is 20 bytes long, so the pixels begin at 128 + 20 = 148.
        offset = 148;
        if (Read32(dx10 + 4) != 3) {  // 1D and 3D resources
            error = "DX10 resource of dimension " + std::to_string(Read32(dx10 + 4)) + " is not read";
            return false;
        }
        if (!FormatFromDxgi(Read32(dx10), format, error)) return false;
    } else if (!FormatFromPixelFormat(pf, format, error)) {
        return false;
    }
    const uint32_t full = LevelCountFor(width, height);
    // A stored count of 0 still means one level, and a count beyond the full chain is cut to it.
    if (mips == 0) mips = 1;
    if (mips > full) mips = full;
    image.Format = format.Format;
    image.Width = width;
    image.Height = height;
    for (uint32_t i = 0; i < mips; ++i) {
        TDDSLevel level;
        level.Width = LevelExtent(width, i);
        level.Height = LevelExtent(height, i);
        level.Pitch = FormatPitch(format.Format, level.Width);
        // The size in the file, which for a widened layout differs from the size in memory: a 4 x
        // 4 level of 24-bit pixels takes 48 bytes here and 64 once widened.
        const size_t bytes = format.Layout.Bits ? size_t(level.Width) * level.Height * (format.Layout.Bits / 8)
                                                : size_t(level.Pitch) * FormatRows(format.Format, level.Height);
        // Compared with what remains, so no sum can wrap. The subtraction holds because offset
        // starts within the data and advances by sizes that passed this test.
        if (bytes > size - offset) {
            if (i == 0) {
                error = "truncated at level 0";
                // Format and size are already filled in by now, so they are cleared to leave the
                // image empty on failure.
                image = TDDSImage{};
                return false;
            }
            break;  // a short mip chain: keep the levels that are there
        }
        if (format.Layout.Bits)
            WidenLevel(format.Layout, data + offset, level);
        else
            level.Data.assign(data + offset, data + offset + bytes);
        offset += bytes;
        image.Levels.push_back(std::move(level));
    }
    return true;
}

}  // namespace gfxx
