#pragma once
// Image helpers of the device layer: DXT1/3/5 block decoding, the DDS file
// reader and the BMP, JPEG, PNG, PPM and TGA decoder. Pixel data stays in the
// device's memory layout (rows top first, little-endian ARGB words).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfxx {

// Decodes DXT1, DXT2/3 or DXT4/5 blocks of a width x height image into B, G,
// R, A bytes, rows top first. False when the format is not DXT or the blocks
// are too few.
bool DecodeDXT(uint32_t format, const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
               std::vector<uint8_t>& bgra);

struct TDDSLevel {
    uint32_t Width = 0, Height = 0;
    uint32_t Pitch = 0;         // bytes per row (per row of blocks when compressed)
    std::vector<uint8_t> Data;  // Pitch x rows bytes
};

struct TDDSImage {
    uint32_t Format = 0;  // a D3DFMT_ value
    uint32_t Width = 0, Height = 0;
    std::vector<TDDSLevel> Levels;  // level 0 first
};

// Reads a DDS file held in memory. On failure returns false and says why in
// error ("not a DDS file", "truncated at level 0" ...); image is then empty.
// A mip chain cut short keeps the levels that are complete. The device's own
// formats keep their bytes (DXT1..5, A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5,
// X1R5G5B5, A1R5G5B5, A4R4G4B4, A8, L8, A8L8); any other RGB, luminance or
// alpha mask layout of 8 to 32 bits is widened to A8R8G8B8 (X8R8G8B8 without
// an alpha mask). A cube map gives its first face; a DX10 header is read for
// 2D textures of BC1..3 and the 8-bit-per-channel, 565, 5551, 4444, A8 and
// 10-10-10-2 formats; volume textures are refused.
bool ReadDDS(const uint8_t* data, size_t size, TDDSImage& image, std::string& error);

// A BMP (or DIB), JPEG, PNG, PPM (PGM, PBM) or TGA file as 32-bit pixels.
struct TDecodedImage {
    uint32_t Width = 0, Height = 0;
    bool HasAlpha = false;       // the file has an alpha channel
    std::vector<uint8_t> Bgra;   // B, G, R, A bytes, rows top first
};

// Decodes such a file held in memory, of at most 16384 pixels a side. On
// failure returns false and says why in error ("truncated BMP pixel data",
// "image too large: ...", "unknown image type" ...); image is then empty.
// Nothing is read past the data.
bool DecodeImage(const uint8_t* data, size_t size, TDecodedImage& image, std::string& error);
// The same checks and the size and alpha of such a file; no pixels.
bool ReadImageInfo(const uint8_t* data, size_t size, TDecodedImage& image, std::string& error);

}  // namespace gfxx
