#pragma once
// Vertex and index buffer pools: geometry never owns a device buffer of its
// own.
//
// - BuffersManagerClass hands out chunks (slices) of shared device buffers:
//   first fit by FVF, pool and usage for vertices, by format for indices;
//   static requests share buffers of at least 2000 vertices / 1000 indices,
//   each dynamic vertex request gets a buffer of its own size;
// - a chunk manager per shared buffer keeps an ordered list of chunks that
//   covers the whole buffer; freed vertex chunks merge with free neighbours,
//   index chunks never merge;
// - the buffer description record (BMParamClass), the FVF vertex-size rule,
//   the process-wide FVF constants and the fillers of the fixed vertex
//   records.
//
// A chunk handed out stays valid until a later merge takes it away, so a
// holder drops its reference when it frees the chunk. Shared buffers are never
// given back while the program runs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/gfx_heap.h"
#include "platform/gfx.h"
#include "render/RE_Math.h"

class BuffersManagerClass;
class BufferChunkManagerClass;
class IndexBufferChunkManagerClass;

inline constexpr TGUID IID_IClonable = {0x201DEA2E, 0xE66D, 0x4D23, {0xAB, 0x4D, 0x78, 0x8B, 0x2B, 0xEB, 0x88, 0x2B}};
inline constexpr TGUID IID_IVertexBuffer = {
    0x4464C60D, 0x55ED, 0x4965, {0xA3, 0x51, 0xDE, 0x10, 0x9D, 0x2C, 0x80, 0x48}};
inline constexpr TGUID IID_IIndexBuffer = {
    0x9A4541C5, 0xD6E5, 0x420C, {0xB3, 0x24, 0x92, 0xBE, 0xBD, 0x9C, 0x54, 0x51}};

// Copying of chunks, render objects, materials, stages and shaders.
class IClonable {
public:
    // A new object of the same kind (the caller casts to the kind it cloned);
    // link is the object the copy is made for, unused by most classes.
    virtual TEngineObject* Clone(TEngineObject* link) = 0;

protected:
    virtual ~IClonable() = default;
};

// --- FVF constants and vertex sizes ------------------------------------------------

inline constexpr uint32_t FVF_DIFFUSE_TEX2 = 0x242;   // XYZ, DIFFUSE, TEX2: 32 bytes
inline constexpr uint32_t FVF_TL_SPECULAR = 0x1C4;    // XYZRHW, DIFFUSE, SPECULAR, TEX1: 32 bytes
inline constexpr uint32_t FVF_TL = 0x144;             // XYZRHW, DIFFUSE, TEX1: 28 bytes
inline constexpr uint32_t FVF_DIFFUSE_TEX1 = 0x142;   // XYZ, DIFFUSE, TEX1: 24 bytes
inline constexpr uint32_t FVF_NORMAL = 0x12;          // XYZ, NORMAL: 24 bytes
inline constexpr uint32_t FVF_NORMAL_TEX1 = 0x112;    // XYZ, NORMAL, TEX1: 32 bytes
inline constexpr uint32_t FVF_NORMAL_TEX2 = 0x212;    // XYZ, NORMAL, TEX2: 40 bytes
inline constexpr uint32_t FVF_DIFFUSE_PSIZE = 0x62;   // XYZ, PSIZE, DIFFUSE: 20 bytes

// Bytes per vertex of a flexible vertex format.
uint32_t FVFVertexSize(uint32_t fvf);
// The flag names of an FVF, each followed by " | " (dump texts).
std::string FVFToText(uint32_t fvf);
// "D3DPOOL_DEFAULT" ... "D3DPOOL_SCRATCH", else "UNKNOWN".
std::string PoolToText(uint32_t pool);

// --- Vertex records and their fillers ------------------------------------------------

struct TVertexDiffuseTex2 {  // FVF_DIFFUSE_TEX2
    float x, y, z;
    uint32_t diffuse;  // ARGB
    float u1, v1, u2, v2;
};
struct TVertexDiffuseTex1 {  // FVF_DIFFUSE_TEX1
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
// The same layout as TVertexDiffuseTex1, for the quad writers' own records.
struct TVertexDiffuseTex1B {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
struct TVertexDiffuse {  // XYZ, DIFFUSE
    float x, y, z;
    uint32_t diffuse;
};
struct TVertexTL {  // FVF_TL_SPECULAR: screen pixels, depth 0..1, 1 / w
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(TVertexDiffuseTex2) == 32 && sizeof(TVertexDiffuseTex1) == 24 &&
              sizeof(TVertexDiffuseTex1B) == 24 && sizeof(TVertexDiffuse) == 16 && sizeof(TVertexTL) == 32);

void MakeVertexDiffuseTex2(const TD3DXVector3& position, uint32_t colour, TVertexDiffuseTex2& out, float u1, float v1,
                           float u2, float v2);
void MakeVertexDiffuseTex1(TVertexDiffuseTex1& out, const TD3DXVector3& position, uint32_t colour, float u, float v);
void MakeVertexDiffuseTex1B(TVertexDiffuseTex1B& out, const TD3DXVector3& position, uint32_t colour, float u,
                            float v);
void MakeVertexDiffuse(TVertexDiffuse& out, const TD3DXVector3& position, uint32_t colour);
// The specular word is left as it was.
void MakeVertexTL(TVertexTL& out, uint32_t colour, float x, float y, float z, float rhw, float u, float v);

// --- Buffer description --------------------------------------------------------------

// A 64-bit flag set in two words; bits can be set, never cleared.
class FlagClass {
public:
    FlagClass() = default;
    virtual ~FlagClass() = default;
    // Clears both words.
    virtual void Create() { Low = High = 0; }
    // True when the set shares a bit with the pair.
    bool _Is(uint32_t low, uint32_t high) const { return (Low & low) != 0 || (High & high) != 0; }
    void _Set(uint32_t low, uint32_t high)
    {
        Low |= low;
        High |= high;
    }
    uint32_t Low = 0, High = 0;
};

inline constexpr uint32_t BM_USEPOOL = 1;
inline constexpr uint32_t BM_USEUSAGE = 2;
inline constexpr uint32_t BM_USEFVF = 4;
inline constexpr uint32_t BM_USEFORMAT = 8;

// What one buffer is: FVF, pool, index format, usage, stride. The flags say
// which fields are set; a getter of an unset field is a fatal report.
class BMParamClass : public FlagClass {
public:
    // Also sets the stride to the FVF's vertex size.
    void SetFVF(uint32_t fvf);
    void SetPool(uint32_t pool);
    void SetUsage(uint32_t usage);
    // D3DFMT_INDEX16 (stride 2) or D3DFMT_INDEX32 (stride 4).
    void SetFormat(uint32_t format);
    uint32_t GetFormat() const;
    uint32_t GetFVF() const;
    uint32_t GetPool() const;
    uint32_t GetUsage() const;
    // Bytes per vertex or per index.
    uint32_t GetStride() const;

protected:
    uint32_t FVF_ = 0;
    uint32_t Pool_ = 0;    // a D3DPOOL value
    uint32_t Format_ = 0;  // index format
    uint32_t Usage_ = 0;   // D3DUSAGE bits
    uint32_t Stride_ = 0;  // bytes
};

// --- Chunks -------------------------------------------------------------------------

// A slice of a shared vertex buffer, as its holder sees it.
class IVertexBuffer {
public:
    // The shared device buffer (by reference: drawing asks for it every time).
    virtual const std::shared_ptr<gfx::IVertexBuffer>& GetD3DBuffer() const = 0;
    virtual uint32_t GetFVF() const = 0;
    virtual uint32_t GetStride() const = 0;
    // First vertex of the chunk in the shared buffer: the base vertex for drawing.
    virtual uint32_t GetStart() const = 0;
    virtual uint32_t GetCount() const = 0;
    // Locks count vertices from vertex from of the chunk; the device's result.
    virtual int32_t Lock(void*& data, uint32_t from, uint32_t count, uint32_t flags) = 0;
    virtual void Unlock() = 0;
    // Marks the chunk free and merges it with free neighbours; the holder
    // must drop its reference afterwards.
    virtual void FreeChunk() = 0;

protected:
    virtual ~IVertexBuffer() = default;
};

// A slice of a shared index buffer.
class IIndexBuffer {
public:
    virtual const std::shared_ptr<gfx::IIndexBuffer>& GetD3DBuffer() const = 0;
    // The chunk's handle id: names this chunk only, even after it is freed.
    virtual uint32_t GetChunkId() const = 0;
    // 2 or 4 bytes per index.
    virtual uint32_t GetStride() const = 0;
    virtual int32_t Lock(void*& data, uint32_t from, uint32_t count, uint32_t flags) = 0;
    virtual void Unlock() = 0;
    // Index chunks are never merged: a free one is reused whole or split again.
    virtual void MarkFree() = 0;
    // Reads the chunk and keeps its smallest and largest index value.
    virtual void ComputeIndexRange() = 0;
    virtual uint32_t GetMinIndex() const = 0;
    virtual uint32_t GetMaxIndex() const = 0;
    // First index of the chunk in the shared buffer.
    virtual uint32_t GetStart() const = 0;
    virtual uint32_t GetCount() const = 0;
    // Entry i of locked index data (16-bit entries zero-extended).
    virtual uint32_t GetIndex(const void* data, uint32_t i) const = 0;
    // A value above 0xFFFF in a 16-bit chunk is a fatal report.
    virtual void SetIndex(void* data, uint32_t i, uint32_t value) = 0;

protected:
    virtual ~IIndexBuffer() = default;
};

class VertexBufferClass : public TEngineObject, public IVertexBuffer, public IClonable {
    YORV_RECORD_HEAP
    VertexBufferClass(BufferChunkManagerClass* manager, uint32_t start, uint32_t count);
    const char* ClassName() const override { return "VertexBufferClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    const std::shared_ptr<gfx::IVertexBuffer>& GetD3DBuffer() const override;
    uint32_t GetFVF() const override;
    uint32_t GetStride() const override;
    uint32_t GetStart() const override { return Start; }
    uint32_t GetCount() const override { return Count; }
    int32_t Lock(void*& data, uint32_t from, uint32_t count, uint32_t flags) override;
    void Unlock() override;
    void FreeChunk() override;
    // A new chunk of the same size and kind holding a copy of the vertices
    // (a VertexBufferClass).
    TEngineObject* Clone(TEngineObject* link) override;

    bool IsFree() const { return FreeFlag != 0; }

    uint8_t FreeFlag = 1;  // 1 = free
    uint32_t Start;        // first vertex in the shared buffer
    uint32_t Count;        // vertices
    BufferChunkManagerClass* Manager;

protected:
    ~VertexBufferClass() override = default;
};

class IndexBufferClass : public TEngineObject, public IIndexBuffer, public IClonable {
    YORV_RECORD_HEAP
    IndexBufferClass(IndexBufferChunkManagerClass* manager, uint32_t start, uint32_t count);
    const char* ClassName() const override { return "IndexBufferClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    const std::shared_ptr<gfx::IIndexBuffer>& GetD3DBuffer() const override;
    uint32_t GetChunkId() const override { return Handle(); }
    uint32_t GetStride() const override;
    int32_t Lock(void*& data, uint32_t from, uint32_t count, uint32_t flags) override;
    void Unlock() override;
    void MarkFree() override { FreeFlag = 1; }
    void ComputeIndexRange() override;
    uint32_t GetMinIndex() const override { return MinIndex; }
    uint32_t GetMaxIndex() const override { return MaxIndex; }
    uint32_t GetStart() const override { return Start; }
    uint32_t GetCount() const override { return Count; }
    uint32_t GetIndex(const void* data, uint32_t i) const override;
    void SetIndex(void* data, uint32_t i, uint32_t value) override;
    // A new chunk of the same size and format with a copy of the indices and
    // of the index range (an IndexBufferClass).
    TEngineObject* Clone(TEngineObject* link) override;

    bool IsFree() const { return FreeFlag != 0; }

    uint8_t FreeFlag = 1;
    uint32_t Start;
    uint32_t Count;
    uint32_t MaxIndex = 0;  // both set by ComputeIndexRange
    uint32_t MinIndex = 0;
    IndexBufferChunkManagerClass* Manager;

protected:
    ~IndexBufferClass() override = default;
};

// --- Chunk managers --------------------------------------------------------------------

// One shared vertex buffer and the chunks that cover it, in address order.
class BufferChunkManagerClass : public BMParamClass {
public:
    // Creates the device buffer; a missing device or a failed creation is fatal.
    BufferChunkManagerClass(uint32_t fvf, BuffersManagerClass* owner, uint32_t usage, uint32_t pool,
                            uint32_t capacity);
    // Frees the chunk objects and lets go of the device buffer.
    ~BufferChunkManagerClass() override;
    BufferChunkManagerClass(const BufferChunkManagerClass&) = delete;
    BufferChunkManagerClass& operator=(const BufferChunkManagerClass&) = delete;

    // The first free chunk that holds count, split and marked used; false
    // (chunk nil) when none does.
    bool AllocChunk(VertexBufferClass*& chunk, uint32_t count);
    VertexBufferClass* FindFreeChunk(uint32_t count) const;
    // Cuts chunk to count; the rest (possibly 0 vertices) follows it as a free chunk.
    void SplitChunk(VertexBufferClass* chunk, uint32_t count);
    // Merges a freed chunk with its free neighbours; chunk stays as the merged one.
    void Defragment(VertexBufferClass* chunk);
    void Dump() const;

    const std::vector<VertexBufferClass*>& Chunks() const { return Chunks_; }
    uint32_t Capacity() const { return Capacity_; }
    const std::shared_ptr<gfx::IVertexBuffer>& D3DBuffer() const { return Buffer_; }
    BuffersManagerClass* Owner() const { return Owner_; }

private:
    std::vector<VertexBufferClass*> Chunks_;
    uint32_t Capacity_ = 0;  // vertices
    std::shared_ptr<gfx::IVertexBuffer> Buffer_;
    BuffersManagerClass* Owner_;
};

// One shared index buffer and its chunks.
class IndexBufferChunkManagerClass : public BMParamClass {
public:
    IndexBufferChunkManagerClass(uint32_t format, BuffersManagerClass* owner, uint32_t pool, uint32_t capacity);
    ~IndexBufferChunkManagerClass() override;
    IndexBufferChunkManagerClass(const IndexBufferChunkManagerClass&) = delete;
    IndexBufferChunkManagerClass& operator=(const IndexBufferChunkManagerClass&) = delete;

    bool AllocChunk(IndexBufferClass*& chunk, uint32_t count);
    IndexBufferClass* FindFreeChunk(uint32_t count) const;
    void SplitChunk(IndexBufferClass* chunk, uint32_t count);
    void Dump() const;

    const std::vector<IndexBufferClass*>& Chunks() const { return Chunks_; }
    uint32_t Capacity() const { return Capacity_; }
    const std::shared_ptr<gfx::IIndexBuffer>& D3DBuffer() const { return Buffer_; }
    BuffersManagerClass* Owner() const { return Owner_; }

private:
    std::vector<IndexBufferClass*> Chunks_;
    uint32_t Capacity_ = 0;  // indices
    std::shared_ptr<gfx::IIndexBuffer> Buffer_;
    BuffersManagerClass* Owner_;
};

// --- The pool manager -------------------------------------------------------------------

class BuffersManagerClass {
public:
    explicit BuffersManagerClass(uint32_t defaultVertexCount = 2000, uint32_t defaultIndexCount = 1000);
    // Frees every chunk manager with its chunks (end of the process, tests).
    ~BuffersManagerClass();
    BuffersManagerClass(const BuffersManagerClass&) = delete;
    BuffersManagerClass& operator=(const BuffersManagerClass&) = delete;

    // A chunk of count vertices. params (may be nil): its set pool, FVF and
    // usage override the arguments.
    IVertexBuffer* GetVB(uint32_t count, uint32_t fvf, uint32_t pool, uint32_t usage, const BMParamClass* params);
    // A chunk of count indices; format 0 picks 16-bit indices below 0xFFFF
    // entries, else 32-bit.
    IIndexBuffer* GetIB(uint32_t count, uint32_t format, uint32_t pool);
    // Makes the chunk's shared buffer current on the device, unless this very
    // chunk was the last one made current.
    void SetIndices(IIndexBuffer* indices);
    // Every chunk manager to the general log (which writes nothing).
    void Dump() const;

    const std::vector<BufferChunkManagerClass*>& VertexManagers() const { return VBManagers_; }
    const std::vector<IndexBufferChunkManagerClass*>& IndexManagers() const { return IBManagers_; }
    uint32_t DefaultVertexCount() const { return DefaultVertexCount_; }
    uint32_t DefaultIndexCount() const { return DefaultIndexCount_; }

private:
    uint32_t DefaultVertexCount_;
    uint32_t DefaultIndexCount_;
    std::vector<BufferChunkManagerClass*> VBManagers_;
    std::vector<IndexBufferChunkManagerClass*> IBManagers_;
    // The chunk last made current, by handle id: a freed chunk's address can
    // name the next one, its id never does. 0 = none.
    uint32_t CurrentIndicesId_ = 0;
};

// The process-wide pool manager (2000 vertices, 1000 indices), made when the
// module initialises.
extern BuffersManagerClass* BuffersMan;
