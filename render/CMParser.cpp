/*
 * Converts between the bytes of a CM file and typed values, and steps through a file chunk by
 * chunk. The Get and Put helpers work on raw pointers without checking, so the bytes must be known
 * to exist first. For reading, CMFileReader gives that proof: ReadHeader shows that the claimed
 * header is present, RequireHeader that it is long enough for its type, and ReadList that the
 * elements are there. Faults go through Fail, which throws, so a method never returns a partial
 * result.
 */
#include "render/CMParser.h"

#include <bit>

#include "core/Errors.h"
#include "platform/rtl.h"

// Each size is the offset of the last field plus its width: a scene ends with a 16-byte colour at
// 24, giving 40, and a material with two 4-byte names at 192, giving 200. Reading a further field
// means raising the size here, or RequireHeader lets shorter headers through.
uint32_t CMMinHeaderSize(uint32_t chunkType)
{
    switch (chunkType) {
    case CHUNK_SCENE: return 40;
    case CHUNK_OBJECT_BEGIN: return 152;
    case CHUNK_VERTEX_LIST: return 28;
    case CHUNK_INDEX_LIST: return 24;  // the count is all the reader takes
    case CHUNK_TEXCOORD_LIST: return 32;
    case CHUNK_MATERIAL_BEGIN: return 200;
    case CHUNK_ANIMATION_ROOT: return 36;
    case CHUNK_ANIMATION_TRACK_BEGIN: return 44;
    case CHUNK_HELPER_BEGIN: return 88;
    case CHUNK_LIGHT_BEGIN: return 60;
    case CHUNK_BOUNDING_SPHERE: return 92;
    case CHUNK_CAMERA_BEGIN: return 120;
    case CHUNK_SHAPE_BEGIN: return 108;
    default: return CM_COMMON_HEADER_SIZE;
    }
}

uint32_t CMGetU32(const uint8_t* p)
{
    // Built byte by byte, so neither the alignment of p nor the host's byte order matters. Bytes
    // 2C 01 00 00 give 0x2C + 0x100 = 300.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float CMGetF32(const uint8_t* p)
{
    return std::bit_cast<float>(CMGetU32(p));
}

void CMPutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void CMPutF32(uint8_t* p, float v)
{
    CMPutU32(p, std::bit_cast<uint32_t>(v));
}

TD3DXVector3 CMGetVector(const uint8_t* p)
{
    return {CMGetF32(p), CMGetF32(p + 4), CMGetF32(p + 8)};
}

void CMPutVector(uint8_t* p, const TD3DXVector3& v)
{
    CMPutF32(p, v.x);
    CMPutF32(p + 4, v.y);
    CMPutF32(p + 8, v.z);
}

TD3DXColor CMGetColor(const uint8_t* p)
{
    return {CMGetF32(p), CMGetF32(p + 4), CMGetF32(p + 8), CMGetF32(p + 12)};
}

void CMPutColor(uint8_t* p, const TD3DXColor& c)
{
    CMPutF32(p, c.r);
    CMPutF32(p + 4, c.g);
    CMPutF32(p + 8, c.b);
    CMPutF32(p + 12, c.a);
}

TD3DXMatrix CMGetMatrix(const uint8_t* p)
{
    TD3DXMatrix m = IdentityMatrix;
    // Each pointer is indexed over three neighbouring floats, which relies on a row's elements
    // lying side by side in TD3DXMatrix. The fourth column is not in the file and keeps its
    // identity values. For example, r = 3, c = 1 reads the float at byte 40 into _42.
    float* rows[4] = {&m._11, &m._21, &m._31, &m._41};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) rows[r][c] = CMGetF32(p + (r * 3 + c) * 4);
    return m;
}

void CMPutMatrixRows(uint8_t* p, const TD3DXMatrix& m)
{
    // Bytes 36 to 47 of the field are left untouched, so a zero translation depends on the buffer
    // having been zeroed beforehand.
    const float* rows[3] = {&m._11, &m._21, &m._31};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) CMPutF32(p + (r * 3 + c) * 4, rows[r][c]);
}

CMVertex CMGetVertex(const uint8_t* p)
{
    CMVertex v;
    v.Position = CMGetVector(p);
    v.Normal = CMGetVector(p + 12);
    v.u = CMGetF32(p + 24);
    v.v = CMGetF32(p + 28);
    return v;
}

void CMPutVertex(uint8_t* p, const CMVertex& v)
{
    CMPutVector(p, v.Position);
    CMPutVector(p + 12, v.Normal);
    CMPutF32(p + 24, v.u);
    CMPutF32(p + 28, v.v);
}

CMAnimationKEY CMGetKey(const uint8_t* p)
{
    CMAnimationKEY k;
    k.Value1 = CMGetU32(p + CM_KEY_VALUE1);
    // A stored 50 becomes 0.5.
    const float w = CMGetF32(p + CM_KEY_WEIGHT) * 0.01f;
    for (float& x : k.Weight) x = w;
    k.Value2 = CMGetU32(p + CM_KEY_VALUE2);
    k.Matrix = CMGetMatrix(p + CM_KEY_MATRIX);
    k.Color = CMGetColor(p + CM_KEY_COLOR);
    k.Factor = CMGetF32(p + CM_KEY_FACTOR);
    return k;
}

// --- CMFileReader ----------------------------------------------------------------------

CMFileReader::CMFileReader(std::string_view bytes, std::string fileName) : Bytes_(bytes), FileName_(std::move(fileName))
{
}

void CMFileReader::Fail(const std::string& message) const
{
    // Both branches throw: the function is declared noreturn, and callers use the bytes right
    // after their check without testing a result.
    if (Quiet_) {
        *Quiet_ = message;
        throw ECMFormatError{};
    }
    ReportError(message, "mhl");
    throw ECMFormatError{};
}

CMChunk CMFileReader::ReadHeader()
{
    const uint64_t size = Bytes_.size();
    // SkipData and SetPos can leave the cursor past the end; the unsigned subtraction would then
    // wrap to a huge count.
    const uint64_t left = Pos_ <= size ? size - Pos_ : 0;
    // A header must be there in full and cover at least the common fields:
    // a smaller one would leave the walk standing on the same bytes.
    if (left < CM_COMMON_HEADER_SIZE) Fail("FileRead(CMFile,pchunk^,HeaderSize)=0 in " + FileName_);
    const auto* p = reinterpret_cast<const uint8_t*>(Bytes_.data()) + Pos_;
    CMChunk c;
    c.HeaderSize = CMGetU32(p + CM_HEADER_SIZE);
    if (c.HeaderSize < CM_COMMON_HEADER_SIZE || c.HeaderSize > left)
        Fail("FileRead(CMFile,pchunk^,HeaderSize)=0 in " + FileName_);
    c.DataSize = CMGetU32(p + CM_DATA_SIZE);
    c.Type = CMGetU32(p + CM_CHUNK_TYPE);
    c.NameId = CMGetU32(p + CM_NAME_ID);
    c.Start = Pos_;
    // Points into the caller's bytes, not at a copy, so those bytes must outlive the chunk.
    c.Header = p;
    Pos_ += c.HeaderSize;
    return c;
}

void CMFileReader::RequireHeader(const CMChunk& chunk) const
{
    const uint32_t need = CMMinHeaderSize(chunk.Type);
    // The type's fields would be read from the bytes behind the header.
    if (chunk.HeaderSize < need)
        Fail("CMTreeClass.LoadFromFile: chunk header too small in " + FileName_ + ": type $" +
             rtl::IntToHex(chunk.Type, 8) + ", header_size " + rtl::IntToStr(chunk.HeaderSize) + ", needs " +
             rtl::IntToStr(need) + ", at " + rtl::IntToStr(int64_t(chunk.Start)));
}

const uint8_t* CMFileReader::ReadList(uint64_t count, uint32_t size, const char* what)
{
    const uint64_t bytes = Bytes_.size();
    const uint64_t left = Pos_ <= bytes ? bytes - Pos_ : 0;
    // count comes from the file: the list must be there before anything is
    // allocated for it (count x size fits in 64 bits: both are 32-bit).
    if (count * size > left)
        Fail(std::string("CMTreeClass.LoadFromFile: ") + what + " longer than the file in " + FileName_ + ": count " +
             rtl::IntToStr(int64_t(count)) + ", bytes left " + rtl::IntToStr(int64_t(left)));
    const auto* p = reinterpret_cast<const uint8_t*>(Bytes_.data()) + Pos_;
    // Moved only after the check has passed. The returned pointer also refers to the caller's
    // bytes.
    Pos_ += count * size;
    return p;
}

uint32_t CMFileReader::PeekNextType()
{
    const uint64_t size = Bytes_.size();
    const std::string zero = "Zero chunk type in " + FileName_;
    if (Pos_ > size || size - Pos_ < CM_COMMON_HEADER_SIZE) Fail(zero);
    const auto* p = reinterpret_cast<const uint8_t*>(Bytes_.data()) + Pos_;
    const uint32_t headerSize = CMGetU32(p + CM_HEADER_SIZE);
    // A zero header would send the search round the same chunk for ever.
    if (headerSize < CM_COMMON_HEADER_SIZE) Fail("FileRead(CMFile,pchunk^,HeaderSize)=0 in " + FileName_);
    // The sum is made in 64 bits, so two large 32-bit sizes cannot wrap back into the file. A
    // chunk at 100 with a 28-byte header and 320 data bytes puts the cursor at 448.
    Pos_ += uint64_t(headerSize) + CMGetU32(p + CM_DATA_SIZE);
    if (Pos_ > size || size - Pos_ < CM_COMMON_HEADER_SIZE) Fail(zero);
    p = reinterpret_cast<const uint8_t*>(Bytes_.data()) + Pos_;
    const uint32_t type = CMGetU32(p + CM_CHUNK_TYPE);
    if (type == 0) Fail(zero);
    // The cursor stays at the start of the chunk just looked at, so a following ReadHeader reads
    // that same chunk.
    return type;
}
