/*
 * Turns D3D codes into byte layouts with plain arithmetic and no shared state. DecodeFVF walks a
 * vertex format in its fixed order while a running offset grows, and FVFVertexSize takes the final
 * offset as the vertex size. The pixel format functions build on one another: pitch and rows first
 * ask whether a format is compressed, then count 4 x 4 blocks or single pixels. Unknown primitive
 * types and pixel formats give a count or pitch of 0, not an error.
 */
#include "platform/gfx_format.h"

#include "platform/gfx_consts.h"

namespace gfx {

TVertexLayout DecodeFVF(uint32_t fvf)
{
    TVertexLayout l;
    uint32_t offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: l.Position = TPositionKind::XYZ; offset = 12; break;
    case D3DFVF_XYZRHW: l.Position = TPositionKind::XYZRHW; offset = 16; break;
    case D3DFVF_XYZW: l.Position = TPositionKind::XYZW; offset = 16; break;
    case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5:
        l.Position = TPositionKind::XYZ;
        // The blended positions are two apart in value, so half the distance plus one is the
        // number of weights: XYZB3 gives 12 + 4 * 3 = 24 bytes.
        offset = 12 + 4 * (((fvf & 0xE) - D3DFVF_XYZB1) / 2 + 1);
        break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL) { l.Normal = int32_t(offset); offset += 12; }
    if (fvf & D3DFVF_PSIZE) { l.PointSize = int32_t(offset); offset += 4; }
    if (fvf & D3DFVF_DIFFUSE) { l.Diffuse = int32_t(offset); offset += 4; }
    if (fvf & D3DFVF_SPECULAR) { l.Specular = int32_t(offset); offset += 4; }
    l.TexCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (l.TexCount > 8) l.TexCount = 8;
    // Indexed by a set's two size bits, whose zero value means two floats; that is why the table
    // does not start at 1.
    static const uint8_t sizes[4] = {2, 3, 4, 1};
    for (uint32_t i = 0; i < l.TexCount; ++i) {
        l.TexSize[i] = sizes[(fvf >> (16 + 2 * i)) & 3];
        l.Tex[i] = int32_t(offset);
        offset += 4u * l.TexSize[i];
    }
    l.Stride = offset;
    return l;
}

uint32_t FVFVertexSize(uint32_t fvf)
{
    return DecodeFVF(fvf).Stride;
}

uint32_t PrimitiveVertexCount(uint32_t primitiveType, uint32_t primitiveCount)
{
    if (primitiveCount == 0) return 0;
    switch (primitiveType) {
    case D3DPT_POINTLIST: return primitiveCount;
    case D3DPT_LINELIST: return primitiveCount * 2;
    case D3DPT_LINESTRIP: return primitiveCount + 1;
    case D3DPT_TRIANGLELIST: return primitiveCount * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitiveCount + 2;
    default: return 0;
    }
}

bool IsCompressedFormat(uint32_t format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
           format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

uint32_t FormatBytesPerPixel(uint32_t format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8: return 2;
    case D3DFMT_A8:
    case D3DFMT_L8: return 1;
    default: return 0;
    }
}

bool IsKnownTextureFormat(uint32_t format)
{
    return FormatBytesPerPixel(format) != 0 || IsCompressedFormat(format);
}

uint32_t CompressedBlockBytes(uint32_t format)
{
    if (format == D3DFMT_DXT1) return 8;
    return IsCompressedFormat(format) ? 16 : 0;
}

uint32_t FormatPitch(uint32_t format, uint32_t width)
{
    // Rounds up to whole blocks: a DXT1 row 5 pixels wide takes 2 blocks, 16 bytes.
    if (IsCompressedFormat(format)) return ((width + 3) / 4) * CompressedBlockBytes(format);
    return width * FormatBytesPerPixel(format);
}

uint32_t FormatRows(uint32_t format, uint32_t height)
{
    return IsCompressedFormat(format) ? (height + 3) / 4 : height;
}

uint32_t LevelCountFor(uint32_t width, uint32_t height)
{
    uint32_t n = 1;
    uint32_t m = width > height ? width : height;
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

uint32_t LevelExtent(uint32_t size, uint32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined, so such levels count as 0 and are then
    // raised to 1.
    const uint32_t s = level >= 32 ? 0 : size >> level;
    return s ? s : 1;
}

}  // namespace gfx
