#pragma once
// Vertex formats (FVF) decoded into layouts, primitive counts, and the
// memory layout of the pixel formats: shared by both device implementations.
#include <cstdint>

namespace gfx {

enum class TPositionKind { None, XYZ, XYZRHW, XYZW };

// Byte offsets inside one vertex; -1 = not present.
struct TVertexLayout {
    TPositionKind Position = TPositionKind::None;
    int32_t Normal = -1;
    int32_t PointSize = -1;
    int32_t Diffuse = -1;
    int32_t Specular = -1;
    uint32_t TexCount = 0;
    int32_t Tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t TexSize[8] = {};  // floats per set: 1..4
    uint32_t Stride = 0;      // bytes per vertex
};

// The layout of an FVF: position (XYZ 12 bytes, XYZRHW 16, XYZW 16, XYZB1..B5
// 12 + 4 per weight; weights are skipped), NORMAL 12, PSIZE 4, DIFFUSE 4,
// SPECULAR 4, then the texture sets (each 1..4 floats from its size bits).
TVertexLayout DecodeFVF(uint32_t fvf);
uint32_t FVFVertexSize(uint32_t fvf);

// Vertices (or indices) a draw of primitiveCount primitives reads; 0 for an
// unknown type.
uint32_t PrimitiveVertexCount(uint32_t primitiveType, uint32_t primitiveCount);

// Pixel formats.
bool IsCompressedFormat(uint32_t format);   // DXT1..DXT5
bool IsKnownTextureFormat(uint32_t format); // formats textures may have
uint32_t FormatBytesPerPixel(uint32_t format);  // 0 for compressed and unknown
uint32_t CompressedBlockBytes(uint32_t format); // 8 for DXT1, 16 for DXT2..5
// Bytes from one row to the next (a row of 4 x 4 blocks when compressed).
uint32_t FormatPitch(uint32_t format, uint32_t width);
// Rows in memory (block rows when compressed).
uint32_t FormatRows(uint32_t format, uint32_t height);
uint32_t LevelCountFor(uint32_t width, uint32_t height);
// Size of level `level` of a width x height image (at least 1).
uint32_t LevelExtent(uint32_t size, uint32_t level);

}  // namespace gfx
