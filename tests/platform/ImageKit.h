#pragma once
// Image files written by the tests themselves: PNG of any colour type and
// depth (stored deflate blocks), BMP of any header, depth and coding, and
// JPEG segment surgery.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace imgkit {

inline void PutLe(std::vector<uint8_t>& f, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline void AppendBe32(std::vector<uint8_t>& f, uint32_t v)
{
    for (int shift : {24, 16, 8, 0}) f.push_back(uint8_t(v >> shift));
}

inline uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

inline void PngChunk(std::vector<uint8_t>& f, const char* type, const std::vector<uint8_t>& body)
{
    AppendBe32(f, uint32_t(body.size()));
    const size_t start = f.size();
    f.insert(f.end(), type, type + 4);
    f.insert(f.end(), body.begin(), body.end());
    AppendBe32(f, Crc32(&f[start], f.size() - start));
}

struct TPngSpec {
    uint32_t Width = 1, Height = 1;
    uint8_t Depth = 8, ColourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    std::vector<uint8_t> Rows;          // the scan lines as stored, without filter bytes
    std::vector<uint8_t> Palette;       // R, G, B per entry
    std::vector<uint8_t> Transparency;  // the tRNS chunk
};

// The rows go in unfiltered, in stored (uncompressed) deflate blocks.
inline std::vector<uint8_t> Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                                std::vector<uint8_t> rows, std::vector<uint8_t> palette = {},
                                std::vector<uint8_t> transparency = {})
{
    const TPngSpec s{width, height, depth, colourType, std::move(rows), std::move(palette), std::move(transparency)};
    const size_t rowBytes = s.Rows.size() / s.Height;
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < s.Height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), s.Rows.begin() + long(y * rowBytes), s.Rows.begin() + long((y + 1) * rowBytes));
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    AppendBe32(z, b << 16 | a);
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    AppendBe32(ihdr, s.Width);
    AppendBe32(ihdr, s.Height);
    ihdr.insert(ihdr.end(), {s.Depth, s.ColourType, 0, 0, 0});
    PngChunk(f, "IHDR", ihdr);
    if (!s.Palette.empty()) PngChunk(f, "PLTE", s.Palette);
    if (!s.Transparency.empty()) PngChunk(f, "tRNS", s.Transparency);
    PngChunk(f, "IDAT", z);
    PngChunk(f, "IEND", {});
    return f;
}

struct TBmpSpec {
    int32_t Width = 1, Height = 1;  // a negative height: rows top first
    uint16_t Bits = 24;
    uint32_t Compression = 0;       // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields, 6 with alpha
    uint32_t HeaderSize = 40;       // 12, 40, 108 or 124
    std::vector<uint32_t> Masks;    // R, G, B (, A): in the header from 108 bytes on, else after it
    std::vector<uint32_t> Palette;  // 0xRRGGBB
    std::vector<uint8_t> Data;      // the pixel data as stored
};

inline std::vector<uint8_t> Bmp(const TBmpSpec& s)
{
    const size_t entry = s.HeaderSize == 12 ? 3 : 4;
    const size_t masksAfter = s.HeaderSize == 40 && (s.Compression == 3 || s.Compression == 6) ? s.Masks.size() * 4 : 0;
    const size_t offset = 14 + s.HeaderSize + masksAfter + s.Palette.size() * entry;
    std::vector<uint8_t> f(offset, 0);
    f[0] = 'B';
    f[1] = 'M';
    PutLe(f, 2, uint32_t(offset + s.Data.size()), 4);
    PutLe(f, 10, uint32_t(offset), 4);
    PutLe(f, 14, s.HeaderSize, 4);
    if (s.HeaderSize == 12) {
        PutLe(f, 18, uint32_t(s.Width), 2);
        PutLe(f, 20, uint32_t(s.Height), 2);
        PutLe(f, 22, 1, 2);
        PutLe(f, 24, s.Bits, 2);
    } else {
        PutLe(f, 18, uint32_t(s.Width), 4);
        PutLe(f, 22, uint32_t(s.Height), 4);
        PutLe(f, 26, 1, 2);
        PutLe(f, 28, s.Bits, 2);
        PutLe(f, 30, s.Compression, 4);
        PutLe(f, 34, uint32_t(s.Data.size()), 4);
        PutLe(f, 46, uint32_t(s.Palette.size()), 4);
        // Right after a 40-byte header, or in the fields of a later one: both at 54.
        for (size_t i = 0; i < s.Masks.size(); ++i) PutLe(f, 54 + i * 4, s.Masks[i], 4);
    }
    for (size_t i = 0; i < s.Palette.size(); ++i)
        PutLe(f, 14 + s.HeaderSize + masksAfter + i * entry, s.Palette[i], 3);
    f.insert(f.end(), s.Data.begin(), s.Data.end());
    return f;
}

// The JPEG without its segments of marker m (0xDB: the quantisation tables).
inline std::vector<uint8_t> WithoutSegments(const std::vector<uint8_t>& jpeg, uint8_t m)
{
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] != m) out.insert(out.end(), jpeg.begin() + long(at), jpeg.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + long(at), jpeg.end());
    return out;
}

// Where the frame header (SOF0) of a JPEG lies; 0 when none.
inline size_t FrameHeader(const std::vector<uint8_t>& jpeg)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
    return 0;
}

inline std::vector<uint8_t> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

}  // namespace imgkit
