// Image files as 32-bit pixels: BMP (and DIB) and PPM by our own readers,
// PNG through libpng, JPEG through libjpeg-turbo, TGA through stb_image
// (nothing better is packaged for it). The kind is told by the file's first
// bytes, never by its name.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <jpeglib.h>
#include <png.h>

#include "platform/gfxx.h"
#include "platform/gfxx_pixels.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_TGA
// stb_image refuses a width or height above this. It has to be defined before the header is
// included, since the implementation is compiled right there.
#define STBI_MAX_DIMENSIONS 16384
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace gfxx {

namespace {

// Built from single bytes, so neither the alignment of p nor the host's byte order matters: bytes
// 34 12 give 0x1234. The caller must have checked that two bytes are there.
uint32_t Le16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

// Returns false so that a reader can set the message and leave in one statement.
bool Fail(std::string& why, std::string text)
{
    why = std::move(text);
    return false;
}

// Room for the pixels of an image whose size has passed CheckImageSize.
void Allocate(TDecodedImage& image, uint32_t width, uint32_t height)
{
    image.Width = width;
    image.Height = height;
    // The cast comes first so that the product is computed in size_t, not in 32 bits.
    image.Bgra.assign(size_t(width) * height * 4, 0);
    // Alpha starts opaque because the palette, 24-bit and PNM paths write only the three colour
    // bytes. Pixels that are never written stay opaque black.
    for (size_t i = 3; i < image.Bgra.size(); i += 4) image.Bgra[i] = 255;
}

// --- BMP ---------------------------------------------------------------------------------------

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5,
                   BI_ALPHABITFIELDS = 6;

// Filled by ReadBmpHeader, which checks the fields against the file size; ReadBmp and DecodeBmpRle
// then index the file by them without repeating those checks.
struct TBmpHeader {
    uint32_t Width = 0, Height = 0, Bits = 0, Compression = BI_RGB;
    bool TopDown = false;
    // An alpha mask of zero means the file has no alpha; ReadBmp derives HasAlpha from it.
    uint32_t Masks[4] = {};         // red, green, blue, alpha
    std::vector<uint8_t> Palette;   // B, G, R per entry
    uint64_t Offset = 0;            // of the pixel data
};

// Works forward through the file: sizes, then masks, then palette, then pixel offset. afterHeader
// moves past each part found, so the later checks know where the next one may begin.
bool ReadBmpHeader(const uint8_t* p, size_t size, TBmpHeader& b, std::string& why)
{
    // 14 bytes of file header plus 12 of the smallest info header. This also keeps size - 14 below
    // from wrapping.
    if (size < 26) return Fail(why, "truncated BMP header");
    b.Offset = Le32(p + 10);
    const uint64_t header = Le32(p + 14);
    if (header < 12 || header > size - 14) return Fail(why, "truncated BMP header");
    const uint8_t* h = p + 14;
    int64_t width = 0, height = 0;
    uint32_t colours = 0;
    size_t entry = 4;
    if (header == 12) {  // the oldest header: 16-bit sizes, 3-byte palette entries
        width = Le16(h + 4);
        height = Le16(h + 6);
        b.Bits = Le16(h + 10);
        entry = 3;
    } else {
        if (header < 40) return Fail(why, "unknown BMP header of " + std::to_string(header) + " bytes");
        // The fields are signed, so the cast through int32_t keeps a negative height negative in
        // the 64-bit variable. There even -2147483648 has an absolute value that fits.
        width = int32_t(Le32(h + 4));
        height = int32_t(Le32(h + 8));
        b.Bits = Le16(h + 14);
        b.Compression = Le32(h + 16);
        colours = Le32(h + 32);
    }
    // Rows are stored bottom first unless the height is negative.
    b.TopDown = height < 0;
    // Must come before the conversion to uint64_t, which would turn a negative width into a huge
    // positive one.
    if (width < 0) return Fail(why, "bad image size " + std::to_string(width) + " x " + std::to_string(height));
    if (!CheckImageSize(uint64_t(width), uint64_t(std::abs(height)), why)) return false;
    b.Width = uint32_t(width);
    b.Height = uint32_t(std::abs(height));
    if (b.Bits != 1 && b.Bits != 4 && b.Bits != 8 && b.Bits != 16 && b.Bits != 24 && b.Bits != 32)
        return Fail(why, "unsupported BMP depth of " + std::to_string(b.Bits) + " bits");

    size_t afterHeader = 14 + size_t(header);
    switch (b.Compression) {
    case BI_RGB:
        if (b.Bits == 16) b.Masks[0] = 0x7C00, b.Masks[1] = 0x03E0, b.Masks[2] = 0x001F;
        // The top byte of a plain 32-bit pixel is unused, not alpha.
        if (b.Bits == 32) b.Masks[0] = 0xFF0000, b.Masks[1] = 0xFF00, b.Masks[2] = 0xFF;
        break;
    case BI_RLE8:
    case BI_RLE4:
        // Run-length data moves upward from the bottom row, so it cannot be combined with a
        // top-down image, and each coding belongs to one depth.
        if (b.Bits != (b.Compression == BI_RLE8 ? 8u : 4u) || b.TopDown)
            return Fail(why, "bad BMP run-length coding for " + std::to_string(b.Bits) + " bits" +
                                 (b.TopDown ? ", top-down" : ""));
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS: {
        if (b.Bits != 16 && b.Bits != 32) return Fail(why, "BMP bit fields need 16 or 32 bits per pixel");
        const size_t count = b.Compression == BI_ALPHABITFIELDS ? 4 : 3;
        const uint8_t* m = nullptr;
        if (header >= 40 + 4 * count) {  // version 2 and later headers hold them
            m = h + 40;
        } else {
            // afterHeader is at most size, because the header length was checked above, so the
            // subtraction cannot wrap.
            if (size - afterHeader < 4 * count) return Fail(why, "truncated BMP bit fields");
            m = p + afterHeader;
            afterHeader += 4 * count;
        }
        for (size_t i = 0; i < count; ++i) b.Masks[i] = Le32(m + 4 * i);
        // Three-mask files may still carry an alpha mask as the fourth field, at bytes 52 to 55,
        // which exist only in headers of 56 bytes or more.
        if (count == 3 && header >= 56) b.Masks[3] = Le32(h + 52);
        break;
    }
    case BI_JPEG:
    case BI_PNG: return Fail(why, "BMP holding JPEG or PNG data is not read");
    default: return Fail(why, "unknown BMP compression " + std::to_string(b.Compression));
    }

    if (b.Bits <= 8) {
        const uint32_t most = 1u << b.Bits;
        // Zero stands for a full palette, and larger counts are cut to what the depth can index:
        // 256 for 8 bits, 16 for 4.
        if (colours == 0 || colours > most) colours = most;
        // The palette lies between the header and the pixels.
        const size_t end = b.Offset > afterHeader && b.Offset <= size ? size_t(b.Offset) : size;
        // Cuts the count to the entries that really fit. With a 40-byte header the palette starts
        // at 54; if the pixels start at 118 and entries take 4 bytes, (118 - 54) / 4 leaves 16
        // colours.
        colours = uint32_t(std::min<size_t>(colours, (end - afterHeader) / entry));
        if (colours == 0) return Fail(why, "BMP palette missing");
        b.Palette.resize(size_t(colours) * 3);
        // Entries are packed to three bytes here, dropping the fourth byte of the newer format, so
        // PutIndex can always step by 3.
        for (size_t i = 0; i < colours; ++i) std::memcpy(&b.Palette[i * 3], p + afterHeader + i * entry, 3);
    }
    // An offset equal to size passes, which keeps size - Offset from wrapping both below and in
    // DecodeBmpRle.
    if (b.Offset < afterHeader || b.Offset > size)
        return Fail(why, "BMP pixel data offset " + std::to_string(b.Offset) + " outside the file");
    // Run-length data has no length that follows from the image size, so DecodeBmpRle checks its
    // bounds as it reads. For the rest, this one check covers every row ReadBmp touches.
    if (b.Compression != BI_RLE8 && b.Compression != BI_RLE4) {
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
        // so 16 bytes. ReadBmp must use the same formula.
        const uint64_t stride = (uint64_t(b.Width) * b.Bits + 31) / 32 * 4;
        if (stride * b.Height > size - b.Offset) return Fail(why, "truncated BMP pixel data");
    }
    return true;
}

void PutIndex(const TBmpHeader& b, uint32_t index, uint8_t* d)
{
    // The palette may be shorter than the depth allows. An index beyond it leaves the pixel as
    // Allocate made it, opaque black.
    if (size_t(index) * 3 < b.Palette.size()) std::memcpy(d, &b.Palette[size_t(index) * 3], 3);
}

// Runs and literal runs of palette indices; pixels a run skips stay black.
bool DecodeBmpRle(const uint8_t* p, size_t size, const TBmpHeader& b, TDecodedImage& image, std::string& why)
{
    const bool four = b.Compression == BI_RLE4;
    // Runs and moves may carry x or y past the edges. put drops such pixels but still advances x,
    // so the position stays true to the data.
    uint64_t x = 0, y = 0;  // y counts rows from the bottom
    auto put = [&](uint32_t index) {
        if (x < b.Width && y < b.Height) PutIndex(b, index, &image.Bgra[((b.Height - 1 - y) * b.Width + x) * 4]);
        ++x;
    };
    size_t at = size_t(b.Offset);
    bool ended = false;
    // Passing the top row ends the image even without an end marker. The breaks below leave ended
    // false with rows still open, which the check after the loop reports as truncation.
    while (y < b.Height && !ended) {
        if (size - at < 2) break;
        const uint32_t n = p[at], c = p[at + 1];
        at += 2;
        if (n > 0) {
            // Four-bit runs alternate the two halves of c, high half first: n = 5 and c = 0x3A
            // give 3, A, 3, A, 3.
            for (uint32_t i = 0; i < n; ++i) put(four ? (i & 1 ? c & 15 : c >> 4) : c);
        } else if (c == 0) {  // end of the row
            x = 0;
            ++y;
        } else if (c == 1) {  // end of the image
            ended = true;
        } else if (c == 2) {  // move right and up
            if (size - at < 2) break;
            x += p[at];
            y += p[at + 1];
            at += 2;
        } else {  // c indices as they are, padded to a 16-bit boundary
            // Five 4-bit indices take (5 + 1) / 2 = 3 bytes, and the step below then rounds that
            // up to 4.
            const size_t bytes = four ? (c + 1) / 2 : c;
            if (size - at < bytes) break;
            for (uint32_t i = 0; i < c; ++i) put(four ? (i & 1 ? p[at + i / 2] & 15 : p[at + i / 2] >> 4) : p[at + i]);
            // The last run may lack its padding byte at the end of the file. Without the min, at
            // would pass size and the next size - at would wrap.
            at += std::min(size - at, (bytes + 1) & ~size_t(1));
        }
    }
    if (!ended && y < b.Height) return Fail(why, "truncated BMP run-length data");
    return true;
}

bool ReadBmp(const uint8_t* p, size_t size, bool pixels, TDecodedImage& image, std::string& why)
{
    TBmpHeader b;
    if (!ReadBmpHeader(p, size, b, why)) return false;
    // Size and alpha are set before the pixels test, so a header-only read delivers them without
    // allocating anything.
    image.Width = b.Width;
    image.Height = b.Height;
    image.HasAlpha = b.Masks[3] != 0;
    if (!pixels) return true;
    Allocate(image, b.Width, b.Height);
    if (b.Compression == BI_RLE8 || b.Compression == BI_RLE4) return DecodeBmpRle(p, size, b, image, why);
    const TChannel red(b.Masks[0]), green(b.Masks[1]), blue(b.Masks[2]), alpha(b.Masks[3]);
    const uint64_t stride = (uint64_t(b.Width) * b.Bits + 31) / 32 * 4;
    for (uint32_t y = 0; y < b.Height; ++y) {
        // Output rows run top first, so for a bottom-up file output row 0 comes from stored row
        // Height - 1.
        const uint8_t* row = p + b.Offset + stride * (b.TopDown ? y : b.Height - 1 - y);
        uint8_t* d = &image.Bgra[size_t(y) * b.Width * 4];
        for (uint32_t x = 0; x < b.Width; ++x, d += 4) {
            if (b.Bits <= 8) {
                // The leftmost pixel sits in the highest bits. For 4 bits and x = 3, bit is 12:
                // byte 1, shifted by 8 - 4 - 4 = 0, which is its low half.
                const uint32_t bit = x * b.Bits;
                PutIndex(b, (row[bit / 8] >> (8 - b.Bits - bit % 8)) & ((1u << b.Bits) - 1), d);
            } else if (b.Bits == 24) {
                // The file already stores blue, green, red, and alpha keeps the 255 from Allocate.
                std::memcpy(d, row + size_t(x) * 3, 3);
            } else {
                const uint32_t v = b.Bits == 16 ? Le16(row + size_t(x) * 2) : Le32(row + size_t(x) * 4);
                d[0] = blue.Get(v, 0);
                d[1] = green.Get(v, 0);
                d[2] = red.Get(v, 0);
                d[3] = alpha.Get(v, 255);
            }
        }
    }
    return true;
}

// --- PPM, PGM and PBM --------------------------------------------------------------------------

struct TPnmReader {
    const uint8_t* P;
    // At starts behind the two-byte type mark that Read has already checked.
    size_t Size, At = 2;

    void SkipSpace()
    {
        // A comment is skipped up to its line end, which the next turn then takes as white space,
        // so comments and spaces may follow each other in any mix.
        while (At < Size && (std::strchr(" \t\r\n\v\f", P[At]) || P[At] == '#')) {
            if (P[At] == '#')
                while (At < Size && P[At] != '\n' && P[At] != '\r') ++At;
            else
                ++At;
        }
    }
    // A decimal number (a single digit for the samples of a plain PBM).
    bool Number(uint64_t& v, bool oneDigit = false)
    {
        // Leaves At on the byte right after the last digit, which the binary formats rely on to
        // find their samples.
        SkipSpace();
        if (At >= Size || P[At] < '0' || P[At] > '9') return false;
        v = 0;
        do {
            v = v * 10 + uint64_t(P[At++] - '0');
            // Stopping beyond 32 bits means v * 10 cannot overflow the 64-bit value, however many
            // digits follow.
            if (v > 0xFFFFFFFFu) return false;
        } while (!oneDigit && At < Size && P[At] >= '0' && P[At] <= '9');
        return true;
    }
};

// Binary files are checked for length once, before any pixel is read; plain ones can only fail at
// the sample where the text runs out. Read has made sure that the second byte is a digit from 1 to
// 6.
bool ReadPnm(const uint8_t* p, size_t size, bool pixels, TDecodedImage& image, std::string& why)
{
    const int kind = p[1] - '0';  // 1, 4: bits; 2, 5: grey; 3, 6: colour; 4..6 binary
    const bool binary = kind >= 4, bits = kind % 3 == 1;
    const uint32_t channels = kind % 3 == 0 ? 3 : 1;
    TPnmReader r{p, size};
    // Bit maps carry no maximum in their header, so the 1 given here stays and also bounds their
    // samples.
    uint64_t width = 0, height = 0, maxValue = 1;
    if (!r.Number(width) || !r.Number(height) || (!bits && !r.Number(maxValue)))
        return Fail(why, "truncated PNM header");
    if (maxValue == 0 || maxValue > 65535) return Fail(why, "bad PNM maximum value " + std::to_string(maxValue));
    if (!CheckImageSize(width, height, why)) return false;
    image.Width = uint32_t(width);
    image.Height = uint32_t(height);
    const uint64_t sampleBytes = maxValue > 255 ? 2 : 1;
    if (binary) {
        ++r.At;  // the one white-space byte before the samples
        // Bit rows are padded to whole bytes, so a width of 10 takes 2 bytes a row.
        const uint64_t need = bits ? (width + 7) / 8 * height : width * height * channels * sampleBytes;
        // Stepping over the white-space byte can put At one past size, so that is tested before
        // the subtraction.
        if (r.At > size || need > size - r.At) return Fail(why, "truncated PNM pixel data");
    }
    if (!pixels) return true;
    Allocate(image, image.Width, image.Height);
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x) {
            uint8_t* d = &image.Bgra[size_t(y * width + x) * 4];
            for (uint32_t c = 0; c < channels; ++c) {
                uint64_t v = 0;
                if (binary && bits) {
                    // Computed from y and x, with At left at the first sample, because a row's
                    // padding bits must be skipped. The other binary samples have no gaps and
                    // simply advance At.
                    v = (p[r.At + y * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
                } else if (binary) {
                    const uint8_t* s = p + r.At;
                    v = sampleBytes == 1 ? *s : uint64_t(s[0]) << 8 | s[1];  // big-endian
                    r.At += sampleBytes;
                } else if (!r.Number(v, bits)) {
                    return Fail(why, "truncated PNM pixel data");
                }
                // Keeps the rounded scaling below within 0..255. With a maximum of 1023, a sample
                // of 512 becomes (130560 + 511) / 1023 = 128.
                if (v > maxValue) return Fail(why, "PNM sample " + std::to_string(v) + " above its maximum");
                // A set bit is black; other samples count up from black.
                const uint8_t level = bits ? uint8_t(v ? 0 : 255) : uint8_t((v * 255 + maxValue / 2) / maxValue);
                // One grey level fills all three colours; for colour files, 2 - c turns the file's
                // red, green, blue into blue, green, red.
                if (channels == 1)
                    d[0] = d[1] = d[2] = level;
                else
                    d[2 - c] = level;
            }
        }
    return true;
}

// --- PNG ---------------------------------------------------------------------------------------

bool ReadPng(const uint8_t* p, size_t size, bool pixels, TDecodedImage& image, std::string& why)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // Shared exit for libpng failures; the message lives inside the png struct, so it is copied to
    // why first.
    auto failed = [&]() {
        why = std::string("PNG: ") + png.message;
        png_image_free(&png);
        image = {};
        return false;
    };
    if (!png_image_begin_read_from_memory(&png, p, size)) return failed();
    if (!CheckImageSize(png.width, png.height, why)) {
        png_image_free(&png);
        return false;
    }
    image.Width = png.width;
    image.Height = png.height;
    // Must be read before format is overwritten below: the requested BGRA format carries the alpha
    // flag itself, so afterwards every file would seem to have alpha.
    image.HasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    if (!pixels) {
        png_image_free(&png);
        return true;
    }
    png.format = PNG_FORMAT_BGRA;
    // 16-bit samples without a gamma chunk are taken as they are: libpng
    // would treat them as linear light and brighten every mid tone.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // The macro computes the size from png.format, so the output format must be set by now.
    image.Bgra.resize(PNG_IMAGE_SIZE(png));
    // The null background is enough because alpha is kept rather than blended away, and a row
    // stride of 0 means tightly packed rows.
    if (!png_image_finish_read(&png, nullptr, image.Bgra.data(), 0, nullptr)) return failed();
    png_image_free(&png);
    return true;
}

// --- JPEG --------------------------------------------------------------------------------------

constexpr int MaxJpegScans = 500;  // a progressive file of endless scans would decode for ever

struct TJpegErrors {
    // Must stay the first member: the callbacks receive only the err pointer, which points here,
    // and cast it back to the whole struct.
    jpeg_error_mgr Mgr;
    jpeg_progress_mgr Progress;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler does not return. The message is formatted before the jump,
// while the decoder's state still exists; ReadJpeg picks it up after setjmp.
void JpegErrorExit(j_common_ptr c)
{
    auto* e = reinterpret_cast<TJpegErrors*>(c->err);
    (*c->err->format_message)(c, e->Message);
    std::longjmp(e->Jump, 1);
}

void JpegQuiet(j_common_ptr) {}  // warnings go nowhere: the library would print them on stderr

// Called by the library while it decodes, and leaves by the same jump as a library error, so
// ReadJpeg needs only one cleanup path.
void JpegProgress(j_common_ptr c)
{
    auto* e = reinterpret_cast<TJpegErrors*>(c->err);
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > MaxJpegScans) {
        std::snprintf(e->Message, sizeof e->Message, "more than %d scans", MaxJpegScans);
        std::longjmp(e->Jump, 1);
    }
}

bool ReadJpeg(const uint8_t* p, size_t size, bool pixels, TDecodedImage& image, std::string& why)
{
    // Zeroed so that the cleanup after a jump also works when jpeg_create_decompress itself fails
    // and no memory manager has been set up.
    jpeg_decompress_struct info{};
    TJpegErrors errors{};
    // The error handlers must be in place before the create call, which can already report errors.
    info.err = jpeg_std_error(&errors.Mgr);
    errors.Mgr.error_exit = JpegErrorExit;
    errors.Mgr.output_message = JpegQuiet;
    errors.Progress.progress_monitor = JpegProgress;
    // Nothing below the jump owns memory that the jump would skip: the
    // pixels live in image, the decoder's memory goes with jpeg_destroy.
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        image = {};
        return Fail(why, std::string("JPEG: ") + errors.Message);
    }
    jpeg_create_decompress(&info);
    // Set only after jpeg_create_decompress, which clears the struct apart from err and
    // client_data.
    info.progress = &errors.Progress;
    jpeg_mem_src(&info, p, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (!CheckImageSize(info.image_width, info.image_height, why)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    image.Width = info.image_width;
    image.Height = info.image_height;
    if (!pixels) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    // The library turns YCCK into CMYK but neither of them into RGB, so those files are fetched as
    // CMYK and converted below. Both output formats take 4 bytes a pixel, so the same buffer
    // serves.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    image.Bgra.resize(size_t(image.Width) * image.Height * 4);
    // The library advances output_scanline itself with each row it delivers.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &image.Bgra[size_t(info.output_scanline) * image.Width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (cmyk) {
        // Adobe's files store the inks inverted.
        const bool inverted = info.saw_Adobe_marker;
        for (size_t i = 0; i < image.Bgra.size(); i += 4) {
            uint8_t* q = &image.Bgra[i];
            // All four values are saved first, because the pixel is overwritten in place. After
            // the inversion they mean light let through, 255 for no ink: a yellow value of 255
            // with a black value of 128 gives blue 255 * 128 / 255 = 128.
            uint32_t ink[4];
            for (int k = 0; k < 4; ++k) ink[k] = inverted ? q[k] : 255u - q[k];
            q[0] = uint8_t(ink[2] * ink[3] / 255);
            q[1] = uint8_t(ink[1] * ink[3] / 255);
            q[2] = uint8_t(ink[0] * ink[3] / 255);
            q[3] = 255;
        }
    }
    // The jump target is still active, so an error at this point also discards the pixels.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// --- TGA ---------------------------------------------------------------------------------------

bool ReadTga(const uint8_t* p, size_t size, bool pixels, TDecodedImage& image, std::string& why)
{
    int w = 0, h = 0, channels = 0;
    // The format has no signature, so whatever the other readers did not claim ends up here; hence
    // the general message. stb_image takes the length as an int, which sets the size limit.
    if (size > size_t(INT32_MAX) || !stbi_info_from_memory(p, int(size), &w, &h, &channels))
        return Fail(why, "unknown image type");
    if (!CheckImageSize(uint32_t(w), uint32_t(h), why)) return false;
    // The decoder reads missing bytes as zeros: a cut uncompressed file
    // would load as a black image.
    const uint32_t type = p[2];
    // These are the uncompressed kinds: palette, colour and grey. The length of run-length coded
    // ones cannot be told from the header.
    if (type == 1 || type == 2 || type == 3) {
        // Entry and pixel sizes are rounded up to whole bytes, so 15 bits count as 2. The sum
        // below adds the 18-byte header and the identification field, whose length is in p[0].
        const uint64_t colourMap = p[1] ? uint64_t(Le16(p + 5)) * ((p[7] + 7u) / 8) : 0;
        const uint64_t bytes = uint64_t(Le16(p + 12)) * Le16(p + 14) * ((p[16] + 7u) / 8);
        if (18 + uint64_t(p[0]) + colourMap + bytes > size) return Fail(why, "truncated TGA pixel data");
    }
    image.Width = uint32_t(w);
    image.Height = uint32_t(h);
    image.HasAlpha = channels == 2 || channels == 4;
    if (!pixels) return true;
    // The final 4 asks for RGBA whatever the file holds, while channels still receives the file's
    // own count.
    stbi_uc* rgba = stbi_load_from_memory(p, int(size), &w, &h, &channels, 4);
    if (!rgba) {
        image = {};
        const char* reason = stbi_failure_reason();
        return Fail(why, std::string("TGA: ") + (reason ? reason : "unreadable"));
    }
    image.Bgra.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
    stbi_image_free(rgba);
    // Swaps red and blue, as stb_image delivers RGBA and the image holds BGRA.
    for (size_t i = 0; i < image.Bgra.size(); i += 4) std::swap(image.Bgra[i], image.Bgra[i + 2]);
    return true;
}

// Picks the reader by signature, with TGA last because it has none to test. Both public functions
// come through here and differ only in the pixels flag.
bool Read(const uint8_t* p, size_t size, bool pixels, TDecodedImage& image, std::string& why)
{
    image = {};
    // A null pointer is treated as an empty file, so the tests below never touch p.
    if (!p) size = 0;
    bool ok = false;
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 2 && p[0] == 'B' && p[1] == 'M')
        ok = ReadBmp(p, size, pixels, image, why);
    else if (size >= 2 && p[0] == 0xFF && p[1] == 0xD8)
        ok = ReadJpeg(p, size, pixels, image, why);
    else if (size >= 8 && std::memcmp(p, pngSignature, 8) == 0)
        ok = ReadPng(p, size, pixels, image, why);
    else if (size >= 3 && p[0] == 'P' && p[1] >= '1' && p[1] <= '6' && std::strchr(" \t\r\n#", p[2]))
        ok = ReadPnm(p, size, pixels, image, why);
    else if (size > 0)
        ok = ReadTga(p, size, pixels, image, why);
    else
        why = "empty file";
    // A reader may fail after filling part of the image, for instance in a cut run-length BMP; the
    // caller then gets an empty image rather than a partial one.
    if (!ok) image = {};
    return ok;
}

}  // namespace

bool DecodeImage(const uint8_t* data, size_t size, TDecodedImage& image, std::string& error)
{
    return Read(data, size, true, image, error);
}

// Fills in size and alpha and leaves Bgra empty. Success does not promise that DecodeImage will
// succeed: for PNG and JPEG the compressed pixel data has not been decoded at this point.
bool ReadImageInfo(const uint8_t* data, size_t size, TDecodedImage& image, std::string& error)
{
    return Read(data, size, false, image, error);
}

}  // namespace gfxx
