#pragma once
// The CM model file format, shared by the reader (the CM tree) and the
// writer:
// - the chunk type codes and the offsets of each chunk's header fields;
// - field access, little-endian, one 32-bit field at a time (no struct is
//   ever laid over the bytes);
// - a cursor over a file's bytes that checks every header, list and string
//   against the bytes that are there and reports a fault naming the file.
//
// A file is a flat run of chunks: a header of header_size bytes (the common
// 20 bytes and the type's own fields) and data_size bytes of data. Groups are
// marked by begin and end chunks; no chunk holds others inside its data.
#include <cstdint>
#include <string>
#include <string_view>

#include "render/RE_Math.h"

// --- Chunk types -----------------------------------------------------------------

inline constexpr uint32_t CHUNK_MATERIAL_BEGIN = 0x1;
inline constexpr uint32_t CHUNK_MATERIAL_END = 0x2;
inline constexpr uint32_t CHUNK_OBJECT_BEGIN = 0x4;
inline constexpr uint32_t CHUNK_OBJECT_END = 0x8;
inline constexpr uint32_t CHUNK_VERTEX_LIST = 0x10;
inline constexpr uint32_t CHUNK_SCENE = 0x20;
inline constexpr uint32_t CHUNK_STRING = 0x40;
inline constexpr uint32_t CHUNK_INDEX_LIST = 0x80;
inline constexpr uint32_t CHUNK_MATERIAL_LIST_BEGIN = 0x200;
inline constexpr uint32_t CHUNK_MATERIAL_LIST_END = 0x400;
inline constexpr uint32_t CHUNK_HELPER_BEGIN = 0x800;
inline constexpr uint32_t CHUNK_HELPER_END = 0x1000;
inline constexpr uint32_t CHUNK_STRING_LIST_BEGIN = 0x2000;
inline constexpr uint32_t CHUNK_STRING_LIST_END = 0x4000;
inline constexpr uint32_t CHUNK_HELPER_LIST_BEGIN = 0x8000;
inline constexpr uint32_t CHUNK_HELPER_LIST_END = 0x10000;
inline constexpr uint32_t CHUNK_LIGHT_LIST_BEGIN = 0x40000;
inline constexpr uint32_t CHUNK_LIGHT_LIST_END = 0x80000;
inline constexpr uint32_t CHUNK_LIGHT_BEGIN = 0x100000;
inline constexpr uint32_t CHUNK_LIGHT_END = 0x200000;
inline constexpr uint32_t CHUNK_END_OF_FILE = 0x400000;
inline constexpr uint32_t CHUNK_BOUNDING_SPHERE = 0x800000;
inline constexpr uint32_t CHUNK_CAMERA_BEGIN = 0x1000000;
inline constexpr uint32_t CHUNK_CAMERA_END = 0x2000000;
inline constexpr uint32_t CHUNK_CAMERA_LIST_BEGIN = 0x4000000;
inline constexpr uint32_t CHUNK_CAMERA_LIST_END = 0x8000000;
inline constexpr uint32_t CHUNK_ANIMATION_ROOT = 0x10000000;
inline constexpr uint32_t CHUNK_ANIMATION_TRACK_BEGIN = 0x20000000;
inline constexpr uint32_t CHUNK_ANIMATION_TRACK_END = 0x40000000;
inline constexpr uint32_t CHUNK_SHAPE_LIST_BEGIN = 0x40000001;
inline constexpr uint32_t CHUNK_SHAPE_LIST_END = 0x40000002;
inline constexpr uint32_t CHUNK_SHAPE_BEGIN = 0x40000003;
inline constexpr uint32_t CHUNK_SHAPE_END = 0x40000004;
inline constexpr uint32_t CHUNK_TEXCOORD_LIST = 0x40000005;
// Read as the end of the file; never written.
inline constexpr uint32_t CHUNK_END_OF_FILE_ALT = 0x80000000;

// --- Header fields (byte offsets from the start of the chunk) ------------------

// The common header, first 20 bytes of every chunk.
inline constexpr uint32_t CM_HEADER_SIZE = 0;  // the whole header, type fields included
inline constexpr uint32_t CM_DATA_SIZE = 4;    // bytes of data after the header
inline constexpr uint32_t CM_CHUNK_TYPE = 8;
inline constexpr uint32_t CM_RESERVED = 12;  // written as 1, never read
inline constexpr uint32_t CM_NAME_ID = 16;   // string index: the third name of a record
inline constexpr uint32_t CM_COMMON_HEADER_SIZE = 20;

// Header sizes the writer uses.
inline constexpr uint32_t CM_SCENE_HEADER_SIZE = 60;
inline constexpr uint32_t CM_OBJECT_HEADER_SIZE = 152;
inline constexpr uint32_t CM_LIST_HEADER_SIZE = 28;  // vertex and index lists

// Elements of the lists.
inline constexpr uint32_t CM_VERTEX_SIZE = 32;  // x y z, nx ny nz, u v
inline constexpr uint32_t CM_INDEX_SIZE = 4;
inline constexpr uint32_t CM_TEXCOORD_SIZE = 8;  // u2 v2
inline constexpr uint32_t CM_KEY_SIZE = 88;
inline constexpr uint32_t CM_SHAPE_POINT_SIZE = 12;  // x y z

// CHUNK_SCENE
inline constexpr uint32_t CM_SCENE_NAME = 20;
inline constexpr uint32_t CM_SCENE_COLOR = 24;  // r g b a
// CHUNK_OBJECT_BEGIN
inline constexpr uint32_t CM_OBJ_NAME = 20;
inline constexpr uint32_t CM_OBJ_NAME2 = 24;
inline constexpr uint32_t CM_OBJ_VECTORS = 28;  // vectors 1 to 5, 12 bytes each
inline constexpr uint32_t CM_OBJ_MATRIX = 88;   // 12 floats
inline constexpr uint32_t CM_OBJ_COLOR = 136;
// CHUNK_VERTEX_LIST, CHUNK_INDEX_LIST, CHUNK_TEXCOORD_LIST
inline constexpr uint32_t CM_LIST_COUNT = 20;
inline constexpr uint32_t CM_LIST_ELEMENT_SIZE = 24;  // vertex and texture-coordinate lists
inline constexpr uint32_t CM_TEXCOORD_CHANNEL = 28;
// CHUNK_MATERIAL_BEGIN
inline constexpr uint32_t CM_MAT_NAME = 20;
inline constexpr uint32_t CM_MAT_NAME2 = 24;
inline constexpr uint32_t CM_MAT_VALUE = 28;
inline constexpr uint32_t CM_MAT_COLOR1 = 32;
inline constexpr uint32_t CM_MAT_COLOR2 = 48;
inline constexpr uint32_t CM_MAT_COLOR3 = 64;
inline constexpr uint32_t CM_MAT_DIFFUSE_MAP = 80;  // two names; present when the second is not 0
inline constexpr uint32_t CM_MAT_SELFILLUM_MAP = 136;
inline constexpr uint32_t CM_MAT_OPACITY_MAP = 192;
// CHUNK_ANIMATION_ROOT and CHUNK_ANIMATION_TRACK_BEGIN
inline constexpr uint32_t CM_ANIM_NAME = 20;
inline constexpr uint32_t CM_ANIM_NAME2 = 24;
inline constexpr uint32_t CM_ANIM_START = 28;  // frame, float
inline constexpr uint32_t CM_ANIM_END = 32;
inline constexpr uint32_t CM_TRACK_VALUE = 36;
inline constexpr uint32_t CM_TRACK_KEY_COUNT = 40;
// A key (offsets inside its 88 bytes)
inline constexpr uint32_t CM_KEY_VALUE1 = 4;
inline constexpr uint32_t CM_KEY_WEIGHT = 8;  // percent, float
inline constexpr uint32_t CM_KEY_VALUE2 = 12;
inline constexpr uint32_t CM_KEY_MATRIX = 20;
inline constexpr uint32_t CM_KEY_COLOR = 68;
inline constexpr uint32_t CM_KEY_FACTOR = 84;
// CHUNK_HELPER_BEGIN
inline constexpr uint32_t CM_HELPER_NAME = 20;
inline constexpr uint32_t CM_HELPER_NAME2 = 24;
inline constexpr uint32_t CM_HELPER_POSITION = 28;
inline constexpr uint32_t CM_HELPER_MATRIX = 40;
// CHUNK_LIGHT_BEGIN
inline constexpr uint32_t CM_LIGHT_NAME = 20;
inline constexpr uint32_t CM_LIGHT_NAME2 = 24;
inline constexpr uint32_t CM_LIGHT_POSITION = 28;
inline constexpr uint32_t CM_LIGHT_VALUE = 40;
inline constexpr uint32_t CM_LIGHT_COLOR = 44;
// CHUNK_BOUNDING_SPHERE
inline constexpr uint32_t CM_SPHERE_NAME = 20;
inline constexpr uint32_t CM_SPHERE_NAME2 = 24;
inline constexpr uint32_t CM_SPHERE_CENTRE = 28;
inline constexpr uint32_t CM_SPHERE_RADIUS = 40;
inline constexpr uint32_t CM_SPHERE_MATRIX = 44;
// CHUNK_CAMERA_BEGIN
inline constexpr uint32_t CM_CAMERA_NAME = 20;
inline constexpr uint32_t CM_CAMERA_NAME2 = 24;
inline constexpr uint32_t CM_CAMERA_NAME4 = 28;
inline constexpr uint32_t CM_CAMERA_VALUES1 = 32;  // three 32-bit values
inline constexpr uint32_t CM_CAMERA_MATRIX = 56;
inline constexpr uint32_t CM_CAMERA_VALUES2 = 104;
inline constexpr uint32_t CM_CAMERA_FOV = 116;  // degrees
// CHUNK_SHAPE_BEGIN
inline constexpr uint32_t CM_SHAPE_NAME = 20;
inline constexpr uint32_t CM_SHAPE_NAME2 = 24;
inline constexpr uint32_t CM_SHAPE_NAME4 = 28;
inline constexpr uint32_t CM_SHAPE_VALUES = 32;  // six 32-bit values
inline constexpr uint32_t CM_SHAPE_MATRIX = 56;
inline constexpr uint32_t CM_SHAPE_POINT_COUNT = 104;

// The smallest header the reader takes a chunk of this type from: the end of
// the last field it reads (20 for markers and types it never interprets).
uint32_t CMMinHeaderSize(uint32_t chunkType);

// --- Field access ------------------------------------------------------------------

uint32_t CMGetU32(const uint8_t* p);
float CMGetF32(const uint8_t* p);
void CMPutU32(uint8_t* p, uint32_t v);
void CMPutF32(uint8_t* p, float v);

TD3DXVector3 CMGetVector(const uint8_t* p);
void CMPutVector(uint8_t* p, const TD3DXVector3& v);
TD3DXColor CMGetColor(const uint8_t* p);
void CMPutColor(uint8_t* p, const TD3DXColor& c);
// 12 floats (rows 1 to 3, then the translation) as a 4 x 4 matrix with
// _14 = _24 = _34 = 0 and _44 = 1.
TD3DXMatrix CMGetMatrix(const uint8_t* p);
// Rows 1 to 3 only (9 floats): the writer leaves the translation zero.
void CMPutMatrixRows(uint8_t* p, const TD3DXMatrix& m);

// A vertex as the file holds it (32 bytes). v is as the modelling tool
// stores it; the render-object builders negate it.
struct CMVertex {
    TD3DXVector3 Position;
    TD3DXVector3 Normal;
    float u = 0, v = 0;
};
CMVertex CMGetVertex(const uint8_t* p);
void CMPutVertex(uint8_t* p, const CMVertex& v);

// The second texture-coordinate set, one pair a vertex.
struct CMTexCoord {
    float u2 = 0, v2 = 0;
};

// A track key in memory (88 bytes in the file).
struct CMAnimationKEY {
    uint32_t Value1 = 0;                  // kept
    float Weight[4] = {};                 // morph weight as a fraction (the file's percent x 0.01), four equal copies
    uint32_t Value2 = 0;                  // kept
    TD3DXMatrix Matrix = IdentityMatrix;  // the animated node's matrix at this key
    TD3DXColor Color;
    float Factor = 1.0f;  // handed on with the colour
};
CMAnimationKEY CMGetKey(const uint8_t* p);

// --- Reading -------------------------------------------------------------------------

// The common header of one chunk, and where it lies.
struct CMChunk {
    uint32_t HeaderSize = 0;
    uint32_t DataSize = 0;
    uint32_t Type = 0;
    uint32_t NameId = 0;
    uint64_t Start = 0;               // offset of the chunk in the file
    const uint8_t* Header = nullptr;  // HeaderSize bytes
};

// A cursor over the bytes of one CM file.
// - every read is checked against the bytes that are left; a fault is a
//   fatal report ("mhl") naming the file, and the read never returns;
// - every header read moves on by at least 20 bytes, so no walk can stand still.
class CMFileReader {
public:
    CMFileReader(std::string_view bytes, std::string fileName);
    CMFileReader(const CMFileReader&) = delete;
    CMFileReader& operator=(const CMFileReader&) = delete;

    uint64_t Pos() const { return Pos_; }
    uint64_t Size() const { return Bytes_.size(); }
    void SetPos(uint64_t pos) { Pos_ = pos; }
    const std::string& FileName() const { return FileName_; }

    // The header at the cursor; the cursor moves behind it. A header that is
    // not there in full, or claims fewer than 20 bytes or more than are left,
    // is the "FileRead" fault.
    CMChunk ReadHeader();
    // The fault when the header is smaller than its type needs.
    void RequireHeader(const CMChunk& chunk) const;
    // count elements of size bytes right at the cursor; the cursor moves
    // behind them. More bytes than are left is a fault (what names the list).
    const uint8_t* ReadList(uint64_t count, uint32_t size, const char* what);
    // Moves the cursor over a chunk's data (it may then stand past the end;
    // the next header read reports it).
    void SkipData(const CMChunk& chunk) { Pos_ += chunk.DataSize; }
    // The type of the chunk after the one at the cursor, without reading it:
    // the cursor moves to that chunk. End of file or type 0 reports
    // "Zero chunk type in " + file; a header below 20 bytes is the FileRead
    // fault.
    uint32_t PeekNextType();

    // Reports message with "mhl" and does not return.
    [[noreturn]] void Fail(const std::string& message) const;
    // From here on Fail keeps its message in *why instead of reporting it.
    void SetQuiet(std::string* why) { Quiet_ = why; }

private:
    std::string_view Bytes_;
    std::string FileName_;
    uint64_t Pos_ = 0;
    std::string* Quiet_ = nullptr;
};

// Thrown after a fatal report when the reporter returns, so a load never
// goes on past a fault.
struct ECMFormatError {};
