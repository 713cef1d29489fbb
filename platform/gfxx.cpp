#include "platform/gfxx.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/gfx_consts.h"
#include "platform/gfx_format.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 16384
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
// The library's JPEG bit reader shifts by a negative amount on some corrupt
// streams (the result is discarded with the stream); keep the sanitizer's
// shift check for our own code only.
#pragma clang attribute push(__attribute__((no_sanitize("shift"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace gfxx {

using namespace gfx;

namespace {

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

TRGBA From565(uint16_t c)
{
    const uint8_t r = uint8_t((c >> 11) & 31), g = uint8_t((c >> 5) & 63), b = uint8_t(c & 31);
    return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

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
    const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    const uint32_t blockBytes = CompressedBlockBytes(format);
    if (size < size_t(bw) * bh * blockBytes) return false;
    bgra.assign(size_t(width) * height * 4, 0);
    for (uint32_t by = 0; by < bh; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* b = blocks + (size_t(by) * bw + bx) * blockBytes;
            TRGBA texel[16];
            const uint8_t* colour = format == D3DFMT_DXT1 ? b : b + 8;
            TRGBA pal[4];
            Palette(colour, format == D3DFMT_DXT1, pal);
            const uint32_t idx = Read32(colour + 4);
            for (int i = 0; i < 16; ++i) texel[i] = pal[(idx >> (2 * i)) & 3];
            if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                for (int i = 0; i < 16; ++i) {
                    const uint8_t a4 = uint8_t((b[i / 2] >> (4 * (i & 1))) & 15);
                    texel[i].a = uint8_t(a4 << 4 | a4);
                }
            } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
                const uint8_t a0 = b[0], a1 = b[1];
                uint8_t alpha[8] = {a0, a1};
                if (a0 > a1) {
                    for (int i = 1; i < 7; ++i) alpha[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
                } else {
                    for (int i = 1; i < 5; ++i) alpha[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
                    alpha[6] = 0;
                    alpha[7] = 255;
                }
                uint64_t bits = 0;
                for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i) texel[i].a = alpha[(bits >> (3 * i)) & 7];
            }
            for (uint32_t y = 0; y < 4; ++y) {
                const uint32_t py = by * 4 + y;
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
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

uint32_t FormatFromPixelFormat(const uint8_t* pf)
{
    const uint32_t flags = Read32(pf + 4), fourCC = Read32(pf + 8), bits = Read32(pf + 12);
    const uint32_t r = Read32(pf + 16), g = Read32(pf + 20), b = Read32(pf + 24), a = Read32(pf + 28);
    const bool alpha = flags & DDPF_ALPHAPIXELS;
    if (flags & DDPF_FOURCC) {
        if (IsCompressedFormat(fourCC)) return fourCC;
        // Some writers put the format number itself in the FourCC.
        if (IsKnownTextureFormat(fourCC)) return fourCC;
        return 0;
    }
    if (flags & DDPF_RGB) {
        if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return alpha && a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return D3DFMT_R8G8B8;
        if (bits == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F) return D3DFMT_R5G6B5;
        if (bits == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) return alpha && a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        if (bits == 16 && r == 0x0F00 && g == 0x00F0 && b == 0x000F && alpha && a == 0xF000) return D3DFMT_A4R4G4B4;
        return 0;
    }
    if (flags & DDPF_LUMINANCE) {
        if (bits == 8 && r == 0xFF) return D3DFMT_L8;
        if (bits == 16 && r == 0xFF && alpha && a == 0xFF00) return D3DFMT_A8L8;
        return 0;
    }
    if ((flags & DDPF_ALPHA) && bits == 8 && a == 0xFF) return D3DFMT_A8;
    return 0;
}

}  // namespace

bool ReadDDS(const uint8_t* data, size_t size, TDDSImage& image, std::string& error)
{
    image = TDDSImage{};
    if (!data || size < 128 || std::memcmp(data, "DDS ", 4) != 0 || Read32(data + 4) != 124) {
        error = "not a DDS file";
        return false;
    }
    const uint8_t* h = data + 4;
    const uint32_t flags = Read32(h + 4);
    const uint32_t height = Read32(h + 8), width = Read32(h + 12);
    uint32_t mips = (flags & DDSD_MIPMAPCOUNT) ? Read32(h + 24) : 1;
    const uint8_t* pf = h + 72;
    const uint32_t caps2 = Read32(h + 108);
    if (caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) {
        error = "cube and volume textures are not supported";
        return false;
    }
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        error = "bad image size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    const uint32_t format = FormatFromPixelFormat(pf);
    if (format == 0) {
        error = "unsupported pixel format";
        return false;
    }
    const uint32_t full = LevelCountFor(width, height);
    if (mips == 0) mips = 1;
    if (mips > full) mips = full;
    size_t offset = 128;
    image.Format = format;
    image.Width = width;
    image.Height = height;
    for (uint32_t i = 0; i < mips; ++i) {
        TDDSLevel level;
        level.Width = LevelExtent(width, i);
        level.Height = LevelExtent(height, i);
        level.Pitch = FormatPitch(format, level.Width);
        const size_t bytes = size_t(level.Pitch) * FormatRows(format, level.Height);
        if (bytes > size - offset) {
            if (i == 0) {
                error = "truncated at level 0";
                image = TDDSImage{};
                return false;
            }
            break;  // a short mip chain: keep the levels that are there
        }
        level.Data.assign(data + offset, data + offset + bytes);
        offset += bytes;
        image.Levels.push_back(std::move(level));
    }
    return true;
}

// --- Image files -------------------------------------------------------------------------------

namespace {

constexpr uint64_t MaxImageSide = 16384;

// The JPEG decoder trusts its Huffman tables: a table of more than 256 codes
// is written past its arrays, and a scan that uses a table never defined
// reads through uninitialised offsets. Both are refused first, for the
// headers and for the tables between the scans.
bool CheckJpegTables(const uint8_t* p, uint64_t size, std::string& why)
{
    bool defined[2][4] = {};  // [DC, AC][table]
    bool progressive = false;
    uint64_t at = 0;
    while (at + 1 < size) {
        if (p[at] != 0xFF) {
            ++at;  // entropy-coded data
            continue;
        }
        const uint8_t m = p[at + 1];
        if (m == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (m == 0x00 || m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length
        if (m == 0xD9) break;                                                            // end of image
        if (at + 2 > size) break;  // cut here: the decoder stops at the end too
        const uint64_t length = uint64_t(p[at]) << 8 | p[at + 1];  // big-endian
        if (length < 2 || at + length > size) {
            why = "JPEG segment past the end of the file";
            return false;
        }
        const uint64_t end = at + length;
        if (m == 0xC2) progressive = true;
        if (m == 0xC4) {
            for (uint64_t t = at + 2; t < end;) {
                uint64_t codes = 0;
                if (t + 17 <= end)
                    for (int i = 1; i <= 16; ++i) codes += p[t + uint64_t(i)];
                if (t + 17 > end || codes > 256 || t + 17 + codes > end || (p[t] >> 4) > 1 || (p[t] & 15) > 3) {
                    why = "bad JPEG Huffman table";
                    return false;
                }
                defined[p[t] >> 4][p[t] & 15] = true;
                t += 17 + codes;
            }
        }
        if (m == 0xDA && at + 3 <= end) {
            const uint64_t components = p[at + 2];
            const uint64_t spectralStart = at + 3 + components * 2 < end ? p[at + 3 + components * 2] : 0;
            const uint64_t approxHigh = at + 5 + components * 2 < end ? p[at + 5 + components * 2] >> 4 : 0;
            for (uint64_t c = 0; c < components && at + 4 + c * 2 < end; ++c) {
                const uint8_t tables = p[at + 4 + c * 2];
                const bool dc = !progressive || (spectralStart == 0 && approxHigh == 0);
                const bool ac = !progressive || spectralStart > 0;
                if ((dc && ((tables >> 4) > 3 || !defined[0][tables >> 4])) ||
                    (ac && ((tables & 15) > 3 || !defined[1][tables & 15]))) {
                    why = "JPEG scan uses an undefined Huffman table";
                    return false;
                }
            }
        }
        at = end;
    }
    return true;
}

// The image decoder reads missing bytes as zeros, so a cut BMP or
// uncompressed TGA would load as a black image: their sizes are checked
// against the file first.
bool CheckSizes(const uint8_t* p, uint64_t size, std::string& why)
{
    if (size >= 2 && p[0] == 'B' && p[1] == 'M') {
        if (size < 26) {
            why = "truncated BMP header";
            return false;
        }
        const uint64_t offset = Read32(p + 10), header = Read32(p + 14);
        uint64_t width = 0, height = 0, bits = 0, compression = 0;
        if (header == 12) {
            width = Read16(p + 18);
            height = Read16(p + 20);
            bits = Read16(p + 24);
        } else {
            if (header < 40 || size < 14 + header) {
                why = "truncated BMP header";
                return false;
            }
            width = uint64_t(std::abs(int64_t(int32_t(Read32(p + 18)))));
            height = uint64_t(std::abs(int64_t(int32_t(Read32(p + 22)))));
            bits = Read16(p + 28);
            compression = Read32(p + 30);
        }
        if (offset < 14 + header || offset > size) {
            why = "BMP pixel data offset " + std::to_string(offset) + " outside the file";
            return false;
        }
        if (compression == 0 || compression == 3) {
            const uint64_t row = (width * bits + 31) / 32 * 4;
            if (width == 0 || height == 0 || width > MaxImageSide || height > MaxImageSide) {
                why = "bad BMP size " + std::to_string(width) + " x " + std::to_string(height);
                return false;
            }
            if (offset + row * height > size) {
                why = "truncated BMP pixel data";
                return false;
            }
        }
        return true;
    }
    // The JPEG decoder takes a file that begins with 0xFF bytes and the start
    // marker 0xD8.
    if (size >= 1 && p[0] == 0xFF) {
        uint64_t first = 0;
        while (first < size && p[first] == 0xFF) ++first;
        if (first < size && p[first] == 0xD8) return CheckJpegTables(p, size, why);
    }
    if (size >= 18) {
        const uint32_t type = p[2];
        if (type == 1 || type == 2 || type == 3) {
            const uint64_t colourMap = p[1] ? uint64_t(Read16(p + 5)) * ((p[7] + 7u) / 8) : 0;
            const uint64_t pixels = uint64_t(Read16(p + 12)) * Read16(p + 14) * ((p[16] + 7u) / 8);
            if (18 + uint64_t(p[0]) + colourMap + pixels > size) {
                why = "truncated TGA pixel data";
                return false;
            }
        }
    }
    return true;
}

// The checks every file passes before the decoder sees it.
bool CheckImage(const uint8_t* data, size_t size, std::string& error)
{
    if (size > size_t(INT32_MAX)) {
        error = "file too large";
        return false;
    }
    return CheckSizes(data, size, error);
}

std::string DecoderFailure()
{
    const char* reason = stbi_failure_reason();
    return reason ? reason : "unreadable image";
}

}  // namespace

bool DecodeImage(const uint8_t* data, size_t size, TDecodedImage& image, std::string& error)
{
    image = {};
    if (!CheckImage(data, size, error)) return false;
    int w = 0, h = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (!rgba) {
        error = DecoderFailure();
        return false;
    }
    if (w <= 0 || h <= 0) {
        stbi_image_free(rgba);
        error = "image of no pixels";
        return false;
    }
    image.Width = uint32_t(w);
    image.Height = uint32_t(h);
    image.Bgra.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
    stbi_image_free(rgba);
    for (size_t i = 0; i < image.Bgra.size(); i += 4) std::swap(image.Bgra[i], image.Bgra[i + 2]);
    image.HasAlpha = channels == 2 || channels == 4;
    return true;
}

bool ReadImageInfo(const uint8_t* data, size_t size, TDecodedImage& image, std::string& error)
{
    image = {};
    if (!CheckImage(data, size, error)) return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &channels) || w <= 0 || h <= 0) {
        error = DecoderFailure();
        return false;
    }
    image.Width = uint32_t(w);
    image.Height = uint32_t(h);
    image.HasAlpha = channels == 2 || channels == 4;
    return true;
}

}  // namespace gfxx
