/*
 * Hands out pieces of shared Direct3D vertex and index buffers, so that many small meshes can live
 * in a few device buffers. A request to the global manager looks for a chunk manager whose device
 * buffer has matching parameters and a free chunk that is large enough, and creates a new chunk
 * manager when none fits. A chunk manager owns one device buffer and a list of chunks over it;
 * allocation splits a free chunk, and freeing a vertex chunk merges it with free neighbours.
 * Chunks keep only a start and a count and ask their manager for buffer, stride and format, so
 * they depend on that manager staying alive. Callers lock a chunk, write through the returned
 * pointer, then unlock it.
 */
#include "render/RE_Buffers.h"

#include <algorithm>
#include <cstring>

#include "core/Errors.h"
#include "platform/dxerr.h"
#include "render/RE_D3D.h"

using namespace gfx;

// Shared buffers get room for at least 2000 vertices or 1000 indices. The constructor is given
// only these sizes; device buffers are created on demand by GetVB and GetIB, so d3dd need not
// exist yet at this point.
BuffersManagerClass* BuffersMan = new BuffersManagerClass(2000, 1000);

namespace {

// Index of chunk in list, or -1.
template <class T>
ptrdiff_t IndexOf(const std::vector<T*>& list, const T* chunk)
{
    auto it = std::find(list.begin(), list.end(), chunk);
    return it == list.end() ? -1 : it - list.begin();
}

}  // namespace

// --- FVF -------------------------------------------------------------------------------

uint32_t FVFVertexSize(uint32_t fvf)
{
    // Adds up the bytes of each part the FVF code names. For D3DFVF_XYZ with D3DFVF_DIFFUSE and
    // one two-float texture set this gives 12 + 4 + 8 = 24. An unknown position code adds nothing.
    uint32_t size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    case D3DFVF_XYZW: size = 16; break;
    // Each blend weight adds one float to the 12 bytes of x, y, z, so B1 to B5 run from 16 to 32
    // in steps of 4.
    case D3DFVF_XYZB1: size = 16; break;
    case D3DFVF_XYZB2: size = 20; break;
    case D3DFVF_XYZB3: size = 24; break;
    case D3DFVF_XYZB4: size = 28; break;
    case D3DFVF_XYZB5: size = 32; break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    // At most 8 sets have size bits; a larger count would shift past the word.
    const uint32_t sets = std::min<uint32_t>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    // Every texture set has a two-bit size code, starting at bit 16 for set 0. The codes are not
    // in numeric order: 0 means two floats, 1 three, 2 four and 3 one. A code of zero therefore
    // gives the usual u, v pair of 8 bytes.
    static const uint32_t floats[4] = {2, 3, 4, 1};
    for (uint32_t i = 0; i < sets; ++i) size += 4 * floats[(fvf >> (16 + 2 * i)) & 3];
    return size;
}

// Builds the text for the log dump. The texture count is always appended last, even when it is 0,
// so the result always ends in " | ".
std::string FVFToText(uint32_t fvf)
{
    std::string s;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: s += "D3DFVF_XYZ | "; break;
    case D3DFVF_XYZRHW: s += "D3DFVF_XYZRHW | "; break;
    case D3DFVF_XYZW: s += "D3DFVF_XYZW | "; break;
    case D3DFVF_XYZB1: s += "D3DFVF_XYZB1 | "; break;
    case D3DFVF_XYZB2: s += "D3DFVF_XYZB2 | "; break;
    case D3DFVF_XYZB3: s += "D3DFVF_XYZB3 | "; break;
    case D3DFVF_XYZB4: s += "D3DFVF_XYZB4 | "; break;
    case D3DFVF_XYZB5: s += "D3DFVF_XYZB5 | "; break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL) s += "D3DFVF_NORMAL | ";
    if (fvf & D3DFVF_PSIZE) s += "D3DFVF_PSIZE | ";
    if (fvf & D3DFVF_DIFFUSE) s += "D3DFVF_DIFFUSE | ";
    if (fvf & D3DFVF_SPECULAR) s += "D3DFVF_SPECULAR | ";
    const uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    s += "D3DFVF_TEX" + std::to_string(sets) + " | ";
    return s;
}

std::string PoolToText(uint32_t pool)
{
    switch (pool) {
    case D3DPOOL_DEFAULT: return "D3DPOOL_DEFAULT";
    case D3DPOOL_MANAGED: return "D3DPOOL_MANAGED";
    case D3DPOOL_SYSTEMMEM: return "D3DPOOL_SYSTEMMEM";
    case D3DPOOL_SCRATCH: return "D3DPOOL_SCRATCH";
    default: return "UNKNOWN";
    }
}

// --- Vertex fillers ---------------------------------------------------------------------

void MakeVertexDiffuseTex2(const TD3DXVector3& position, uint32_t colour, TVertexDiffuseTex2& out, float u1, float v1,
                           float u2, float v2)
{
    // The braced list is matched by position, so its order has to follow the struct's field order;
    // changing one means changing the other.
    out = {position.x, position.y, position.z, colour, u1, v1, u2, v2};
}

void MakeVertexDiffuseTex1(TVertexDiffuseTex1& out, const TD3DXVector3& position, uint32_t colour, float u, float v)
{
    out = {position.x, position.y, position.z, colour, u, v};
}

void MakeVertexDiffuseTex1B(TVertexDiffuseTex1B& out, const TD3DXVector3& position, uint32_t colour, float u,
                            float v)
{
    out = {position.x, position.y, position.z, colour, u, v};
}

void MakeVertexDiffuse(TVertexDiffuse& out, const TD3DXVector3& position, uint32_t colour)
{
    out = {position.x, position.y, position.z, colour};
}

void MakeVertexTL(TVertexTL& out, uint32_t colour, float x, float y, float z, float rhw, float u, float v)
{
    out.x = x;
    out.y = y;
    out.z = z;
    out.rhw = rhw;
    out.diffuse = colour;
    out.u = u;
    out.v = v;
}

// --- BMParamClass ---------------------------------------------------------------------

void BMParamClass::SetFVF(uint32_t fvf)
{
    // The flag records that the value was set, which lets GetVB tell a deliberate 0 from a field
    // nobody touched. The stride is derived here so that it cannot drift from the FVF code.
    _Set(BM_USEFVF, 0);
    FVF_ = fvf;
    Stride_ = FVFVertexSize(fvf);
}

void BMParamClass::SetPool(uint32_t pool)
{
    _Set(BM_USEPOOL, 0);
    Pool_ = pool;
}

void BMParamClass::SetUsage(uint32_t usage)
{
    _Set(BM_USEUSAGE, 0);
    Usage_ = usage;
}

void BMParamClass::SetFormat(uint32_t format)
{
    _Set(BM_USEFORMAT, 0);
    Format_ = format;
    // Shares Stride_ with SetFVF, so whichever of the two ran last decides it. An unknown format
    // is reported and does not change the stride.
    if (format == D3DFMT_INDEX16)
        Stride_ = 2;
    else if (format == D3DFMT_INDEX32)
        Stride_ = 4;
    else
        ReportError("BMParamClass.SetFormat: UNKNOWN FORMAT", "mhl");
}

uint32_t BMParamClass::GetFormat() const
{
    // Reading a parameter that was never set is treated as a caller's mistake and reported. Code
    // for which a parameter is optional tests the flag with _Is first, as GetVB does.
    if (!_Is(BM_USEFORMAT, 0)) ReportError("BMParamClass.GetFormat: not _Is(BM_USEFORMAT)", "mhl");
    return Format_;
}

uint32_t BMParamClass::GetFVF() const
{
    if (!_Is(BM_USEFVF, 0)) ReportError("BMParamClass.GetFVF: not _Is(BM_USEFVF)", "mhl");
    return FVF_;
}

uint32_t BMParamClass::GetPool() const
{
    if (!_Is(BM_USEPOOL, 0)) ReportError("BMParamClass.GetPool: not _Is(BM_USEPOOL)", "mhl");
    return Pool_;
}

uint32_t BMParamClass::GetUsage() const
{
    if (!_Is(BM_USEUSAGE, 0)) ReportError("BMParamClass.GetUsage: not _Is(BM_USEUSAGE)", "mhl");
    return Usage_;
}

uint32_t BMParamClass::GetStride() const
{
    if (!_Is(BM_USEFVF | BM_USEFORMAT, 0))
        ReportError("BMParamClass.GetStride: not _Is(BM_USEFVF): you must set fvf first", "mhl");
    return Stride_;
}

namespace {

// A lock of count elements from from inside a chunk of chunkCount elements
// starting at start in a shared buffer. Inside the shared buffer but past the
// chunk would write over another object's data without a word, so both the
// chunk and the buffer bound it. cls and sum name the class and its
// arguments in the reports.
template <class TDesc, class TBuffer>
int32_t LockChunkRange(TBuffer& buffer, uint64_t stride, uint32_t start, uint32_t chunkCount, uint32_t from,
                       uint32_t count, uint32_t flags, void*& data, const std::string& cls, const std::string& sum,
                       const std::string& countName)
{
    // Cleared before any check, so a refused lock leaves null and callers can test the pointer
    // instead of the result code.
    data = nullptr;
    // The sum is taken in 64 bits: in 32 bits a huge from plus count could wrap to a small number
    // and pass the test.
    if (uint64_t(from) + count > chunkCount) {
        ReportError(cls + ".Lock crash: " + sum + "(" + std::to_string(uint64_t(from) + count) + ")>" + countName +
                        "(" + std::to_string(chunkCount) + ")",
                    "mhl");
        return dxerr::D3DERR_INVALIDCALL;
    }
    TDesc desc;
    buffer.GetDesc(desc);
    // Counts bytes from the start of the device buffer to the end of the range. With stride 24,
    // start 100, from 10 and count 20 this is 24 * 130 = 3120, which must not exceed the buffer's
    // size.
    const uint64_t needed = stride * (uint64_t(start) + from + count);
    if (needed > desc.Size) {
        ReportError(cls + ".Lock crash: desc.Size(" + std::to_string(desc.Size) + ")<=(size * (StartIndex+" + sum +
                        "))(" + std::to_string(needed) + ")",
                    "mhl");
        return dxerr::D3DERR_INVALIDCALL;
    }
    // The device wants a byte offset and a byte length, not elements. In the same example the
    // offset is 24 * 110 = 2640 and the length 480. The casts lose nothing, because both values
    // are bounded by desc.Size, itself 32 bits wide.
    return buffer.Lock(uint32_t(stride * (uint64_t(start) + from)), uint32_t(stride * count), &data, flags);
}

// The vertex and index chunks and their managers share everything below but
// the device buffer's kind and the merge on free.

template <class TIface>
bool QueryChunk(TEngineObject* self, TIface* iface, IClonable* clonable, const TGUID& ifaceId, const TGUID& iid,
                void** out)
{
    // The caller passes pointers already converted to each interface. With several base classes
    // these can differ from the object's own address, and a void pointer cannot be adjusted later,
    // so the exact one has to be stored.
    if (iid == ifaceId) {
        *out = iface;
        return true;
    }
    if (iid == IID_IClonable) {
        *out = clonable;
        return true;
    }
    // The qualified name calls the base version directly, without virtual dispatch back into the
    // chunk's own QueryInterface.
    return self->TEngineObject::QueryInterface(iid, out);
}

// Copies count elements of from into the new chunk to (both locked whole).
template <class TFrom, class TTo>
void CopyChunk(TFrom& from, TTo& to, uint32_t count)
{
    void* dst = nullptr;
    void* src = nullptr;
    to.Lock(dst, 0, count, 0);
    from.Lock(src, 0, count, 0);
    // Copies only if both locks gave a pointer. The byte count uses the source's stride, so both
    // chunks must have the same element layout; the Clone methods ensure that by requesting the
    // copy with their manager's own FVF or format.
    if (dst && src) std::memcpy(dst, src, size_t(from.GetStride()) * count);
    to.Unlock();
    from.Unlock();
}

// First fit: takes the earliest free chunk in list order that is large enough, not the tightest
// one. Returns null if there is none.
template <class TChunk>
TChunk* FirstFreeChunk(const std::vector<TChunk*>& chunks, uint32_t count)
{
    for (TChunk* c : chunks)
        if (c->IsFree() && c->Count >= count) return c;
    return nullptr;
}

// The first free chunk that holds count, split and marked used.
template <class TManager, class TChunk>
bool AllocFrom(TManager& manager, bool hasBuffer, TChunk*& chunk, uint32_t count)
{
    // Without a device buffer the chunk would hand out nothing to lock.
    chunk = hasBuffer ? manager.FindFreeChunk(count) : nullptr;
    if (!chunk) return false;
    // Splitting has to come before the chunk is marked used, because SplitIn refuses a chunk that
    // is not free.
    manager.SplitChunk(chunk, count);
    chunk->FreeFlag = 0;
    return true;
}

// Cuts a free chunk in two: the front keeps the object and gets exactly count elements, the rest
// becomes a new chunk. Splitting 300 off a chunk at 0 with 2000 elements leaves 0/300 and a new
// 300/1700. A chunk that is missing from the list, in use or too small is reported and left as it
// was.
template <class TManager, class TChunk>
void SplitIn(TManager* manager, std::vector<TChunk*>& chunks, TChunk* chunk, uint32_t count, const std::string& cls)
{
    const ptrdiff_t i = IndexOf(chunks, chunk);
    if (i < 0) {
        ReportError(cls + ".SplitChunk: no such chunk in list", "mhl");
        return;
    }
    if (!chunk->IsFree()) {
        ReportError(cls + ".SplitChunk: not chunk.IsFree", "mhl");
        return;
    }
    if (chunk->Count < count) {
        ReportError(cls + ".SplitChunk: not enought vertCount", "mhl");
        return;
    }
    // Must be built before Count is overwritten, since it needs the old value. An exact fit still
    // adds a rest with count 0. GetVB relies on that: a dynamic buffer in use then has two chunks,
    // which marks it as taken.
    auto* rest = new TChunk(manager, chunk->Start + count, chunk->Count - count);
    chunk->Count = count;
    // Inserted directly behind the front part, so that list order stays the same as order in the
    // buffer. Defragment depends on this when it takes list neighbours for adjacent ranges.
    chunks.insert(chunks.begin() + i + 1, rest);
}

template <class TChunk>
void FreeChunks(std::vector<TChunk*>& chunks)
{
    for (TChunk* c : chunks) c->Free();
    chunks.clear();
}

}  // namespace

// --- VertexBufferClass ----------------------------------------------------------------

VertexBufferClass::VertexBufferClass(BufferChunkManagerClass* manager, uint32_t start, uint32_t count)
    : Start(start), Count(count), Manager(manager)
{
}

bool VertexBufferClass::QueryInterface(const TGUID& iid, void** out)
{
    return QueryChunk<::IVertexBuffer>(this, this, this, IID_IVertexBuffer, iid, out);
}

const std::shared_ptr<gfx::IVertexBuffer>& VertexBufferClass::GetD3DBuffer() const
{
    // This is the whole device buffer, which other chunks may share. Code that draws from it has
    // to add this chunk's Start.
    return Manager->D3DBuffer();
}

uint32_t VertexBufferClass::GetFVF() const
{
    return Manager->GetFVF();
}

uint32_t VertexBufferClass::GetStride() const
{
    return Manager->GetStride();
}

int32_t VertexBufferClass::Lock(void*& data, uint32_t from, uint32_t count, uint32_t flags)
{
    return LockChunkRange<TVertexBufferDesc>(*Manager->D3DBuffer(), Manager->GetStride(), Start, Count, from, count,
                                             flags, data, "VertexBufferClass", "_vertFrom+_vertCount", "VertCount");
}

void VertexBufferClass::Unlock()
{
    // Releases the lock on the device buffer; the chunk itself keeps no lock state. A failure is
    // only reported, as there is no result to return.
    ReportHResult(Manager->D3DBuffer()->Unlock(), "VertexBufferClass.Unlock", "mhl");
}

void VertexBufferClass::FreeChunk()
{
    // The chunk object stays in the manager's list and can be handed out again by a later
    // allocation. After this call the former user must drop the pointer: Start and Count may
    // already cover merged neighbours.
    FreeFlag = 1;
    Manager->Defragment(this);
}

TEngineObject* VertexBufferClass::Clone(TEngineObject*)
{
    ::IVertexBuffer* copy = Manager->Owner()->GetVB(Count, Manager->GetFVF(), Manager->GetPool(), Manager->GetUsage(),
                                                  nullptr);
    // The copy comes from the owner's normal allocation path, so it may lie in the same device
    // buffer as the original or in another one.
    if (!copy) return nullptr;
    CopyChunk(*this, *copy, Count);
    return static_cast<VertexBufferClass*>(copy);
}

// --- IndexBufferClass -----------------------------------------------------------------

IndexBufferClass::IndexBufferClass(IndexBufferChunkManagerClass* manager, uint32_t start, uint32_t count)
    : Start(start), Count(count), Manager(manager)
{
}

bool IndexBufferClass::QueryInterface(const TGUID& iid, void** out)
{
    return QueryChunk<::IIndexBuffer>(this, this, this, IID_IIndexBuffer, iid, out);
}

const std::shared_ptr<gfx::IIndexBuffer>& IndexBufferClass::GetD3DBuffer() const
{
    return Manager->D3DBuffer();
}

uint32_t IndexBufferClass::GetStride() const
{
    return Manager->GetStride();
}

int32_t IndexBufferClass::Lock(void*& data, uint32_t from, uint32_t count, uint32_t flags)
{
    return LockChunkRange<TIndexBufferDesc>(*Manager->D3DBuffer(), Manager->GetStride(), Start, Count, from, count,
                                            flags, data, "IndexBufferClass", "_From+_Count", "Count");
}

void IndexBufferClass::Unlock()
{
    ReportHResult(Manager->D3DBuffer()->Unlock(), "IndexBufferClass.Unlock", "mhl");
}

void IndexBufferClass::ComputeIndexRange()
{
    // Finds the smallest and largest index in the chunk, so indices 4, 7, 5 give 4 and 7. It locks
    // the chunk itself, for reading only.
    void* data = nullptr;
    Lock(data, 0, Count, D3DLOCK_READONLY);
    // Start values that the first index normally replaces. With no elements or a failed lock they
    // remain, and a MinIndex above MaxIndex then marks an empty range.
    MinIndex = 0x0FFFFFFF;
    MaxIndex = 0;
    if (data) {
        for (uint32_t i = 0; i < Count; ++i) {
            const uint32_t v = GetIndex(data, i);
            MinIndex = std::min(MinIndex, v);
            MaxIndex = std::max(MaxIndex, v);
        }
    }
    Unlock();
}

uint32_t IndexBufferClass::GetIndex(const void* data, uint32_t i) const
{
    // The element width follows the manager's format. data must be the pointer Lock returned, and
    // i counts from the first locked element, not from the start of the shared buffer. memcpy
    // reads the value without assuming alignment or type of the memory.
    if (Manager->GetFormat() == D3DFMT_INDEX16) {
        uint16_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(data) + size_t(i) * 2, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(data) + size_t(i) * 4, 4);
    return v;
}

void IndexBufferClass::SetIndex(void* data, uint32_t i, uint32_t value)
{
    if (Manager->GetFormat() == D3DFMT_INDEX16) {
        // 0xFFFF still fits, but 0x10000 would be cut to 0 and point at a wrong vertex. Such a
        // value is reported and the slot keeps its old content.
        if (value > 0xFFFF) {
            ReportError("IndexBufferClass.SetIndex: _value > $FFFF (GetFORMAT = D3DFMT_INDEX16)", "mhl");
            return;
        }
        const uint16_t v = uint16_t(value);
        std::memcpy(static_cast<uint8_t*>(data) + size_t(i) * 2, &v, 2);
        return;
    }
    std::memcpy(static_cast<uint8_t*>(data) + size_t(i) * 4, &value, 4);
}

TEngineObject* IndexBufferClass::Clone(TEngineObject*)
{
    ::IIndexBuffer* copy = Manager->Owner()->GetIB(Count, Manager->GetFormat(), Manager->GetPool());
    if (!copy) return nullptr;
    CopyChunk(*this, *copy, Count);
    auto* c = static_cast<IndexBufferClass*>(copy);
    // The copied indices are the same, so the range carries over without locking and scanning the
    // copy again.
    c->MinIndex = MinIndex;
    c->MaxIndex = MaxIndex;
    return c;
}

// --- BufferChunkManagerClass ------------------------------------------------------------

BufferChunkManagerClass::BufferChunkManagerClass(uint32_t fvf, BuffersManagerClass* owner, uint32_t usage,
                                                 uint32_t pool, uint32_t capacity)
    : Capacity_(capacity), Owner_(owner)
{
    // Must come before the buffer is created: SetFVF computes the stride that GetStride returns
    // for the size in bytes.
    SetFVF(fvf);
    SetPool(pool);
    SetUsage(usage);
    if (!d3dd) {
        ReportError("BufferChunkManagerClass.Init: d3dd = nil", "mhl");
    } else {
        const int32_t r = d3dd->CreateVertexBuffer(GetStride() * capacity, usage, fvf, pool, Buffer_);
        // A success code without a buffer counts as failure too and is reported as E_FAIL.
        if (r < 0 || !Buffer_) {
            // When video memory runs out, the log gets a list of all chunks first, to show what
            // occupies it. This manager is not in that list yet, because GetVB adds it only after
            // construction.
            if (r == dxerr::D3DERR_OUTOFVIDEOMEMORY && Owner_) Owner_->Dump();
            ReportHResult(r < 0 ? r : dxerr::E_FAIL, "BufferChunkManagerClass.Init: d3dd.CreateVertexBuffer()", "mhl");
        }
    }
    // One chunk over the whole capacity is the starting state that all later splits divide. It is
    // added even if creation failed; AllocFrom then refuses to hand it out because there is no
    // buffer.
    Chunks_.push_back(new VertexBufferClass(this, 0, capacity));
}

BufferChunkManagerClass::~BufferChunkManagerClass()
{
    FreeChunks(Chunks_);
}

VertexBufferClass* BufferChunkManagerClass::FindFreeChunk(uint32_t count) const
{
    return FirstFreeChunk(Chunks_, count);
}

bool BufferChunkManagerClass::AllocChunk(VertexBufferClass*& chunk, uint32_t count)
{
    return AllocFrom(*this, Buffer_ != nullptr, chunk, count);
}

void BufferChunkManagerClass::SplitChunk(VertexBufferClass* chunk, uint32_t count)
{
    SplitIn(this, Chunks_, chunk, count, "BufferChunkManagerClass");
}

void BufferChunkManagerClass::Defragment(VertexBufferClass* chunk)
{
    // Merges a chunk with the free chunks directly before and after it. The chunk passed in
    // survives and the neighbours are dissolved. With A free at 0/300, B at 300/200 and C free at
    // 500/1500, freeing B makes it 0/500 and then 0/2000. One step each way is enough, because
    // allocation marks the front part used and so never leaves two free chunks side by side.
    ptrdiff_t i = IndexOf(Chunks_, chunk);
    if (i < 0) {
        ReportError("BufferChunkManagerClass.Defragment: no such chunk: engine VB crash", "mhl");
        return;
    }
    if (i > 0 && Chunks_[size_t(i - 1)]->IsFree()) {
        VertexBufferClass* before = Chunks_[size_t(i - 1)];
        chunk->Start = before->Start;
        chunk->Count += before->Count;
        // The neighbour leaves the list before Free is called on it, so the list never holds a
        // chunk that has been given up.
        Chunks_.erase(Chunks_.begin() + (i - 1));
        before->Free();
        // Erasing the previous entry moved this chunk one place down; without the correction the
        // next test would look one chunk too far.
        --i;
    }
    if (size_t(i + 1) < Chunks_.size() && Chunks_[size_t(i + 1)]->IsFree()) {
        VertexBufferClass* after = Chunks_[size_t(i + 1)];
        chunk->Count += after->Count;
        Chunks_.erase(Chunks_.begin() + (i + 1));
        after->Free();
    }
}

void BufferChunkManagerClass::Dump() const
{
    WriteLog("[BCM begin dump] pool: " + PoolToText(Pool_));
    for (size_t i = 0; i < Chunks_.size(); ++i) {
        const VertexBufferClass* c = Chunks_[i];
        WriteLog("chunk: index: " + std::to_string(i) + ", fvf: " + FVFToText(FVF_) +
                 (c->IsFree() ? ", free" : ", used") + ", start: " + std::to_string(c->Start) +
                 ", count: " + std::to_string(c->Count));
    }
    WriteLog("[BCM end dump]");
}

// --- IndexBufferChunkManagerClass ---------------------------------------------------------

IndexBufferChunkManagerClass::IndexBufferChunkManagerClass(uint32_t format, BuffersManagerClass* owner, uint32_t pool,
                                                           uint32_t capacity)
    : Capacity_(capacity), Owner_(owner)
{
    SetPool(pool);
    SetFormat(format);
    if (!d3dd) {
        ReportError("IndexBufferChunkManagerClass.Init: d3dd = nil", "mhl");
    } else {
        // Usage is fixed at 0, so unlike vertex buffers there are no dynamic index buffers here.
        // The format has to be set first, as the stride of 2 or 4 bytes comes from it.
        const int32_t r = d3dd->CreateIndexBuffer(GetStride() * capacity, 0, format, pool, Buffer_);
        if (r < 0 || !Buffer_)
            ReportHResult(r < 0 ? r : dxerr::E_FAIL, "IndexBufferChunkManagerClass.Init: d3dd.CreateIndexBuffer()",
                          "mhl");
    }
    Chunks_.push_back(new IndexBufferClass(this, 0, capacity));
}

IndexBufferChunkManagerClass::~IndexBufferChunkManagerClass()
{
    FreeChunks(Chunks_);
}

IndexBufferClass* IndexBufferChunkManagerClass::FindFreeChunk(uint32_t count) const
{
    return FirstFreeChunk(Chunks_, count);
}

bool IndexBufferChunkManagerClass::AllocChunk(IndexBufferClass*& chunk, uint32_t count)
{
    return AllocFrom(*this, Buffer_ != nullptr, chunk, count);
}

void IndexBufferChunkManagerClass::SplitChunk(IndexBufferClass* chunk, uint32_t count)
{
    SplitIn(this, Chunks_, chunk, count, "IndexBufferChunkManagerClass");
}

void IndexBufferChunkManagerClass::Dump() const
{
    WriteLog(std::string("[BCM IB begin dump]") + (Format_ == D3DFMT_INDEX16 ? ", fmt16" : ", fmt32"));
    for (size_t i = 0; i < Chunks_.size(); ++i) {
        const IndexBufferClass* c = Chunks_[i];
        WriteLog("chunk: index: " + std::to_string(i) + ", start: " + std::to_string(c->Start) +
                 ", count: " + std::to_string(c->Count) + (c->IsFree() ? ", status: free" : ", status: used"));
    }
    WriteLog("[BCM IB end dump]");
}

// --- BuffersManagerClass -------------------------------------------------------------------

BuffersManagerClass::BuffersManagerClass(uint32_t defaultVertexCount, uint32_t defaultIndexCount)
    : DefaultVertexCount_(defaultVertexCount), DefaultIndexCount_(defaultIndexCount)
{
}

BuffersManagerClass::~BuffersManagerClass()
{
    // Deleting a manager also gives up its chunks, so chunk pointers obtained from GetVB or GetIB
    // must not be used afterwards.
    for (BufferChunkManagerClass* m : VBManagers_) delete m;
    for (IndexBufferChunkManagerClass* m : IBManagers_) delete m;
}

::IVertexBuffer* BuffersManagerClass::GetVB(uint32_t count, uint32_t fvf, uint32_t pool, uint32_t usage,
                                          const BMParamClass* params)
{
    // Values set in params replace the plain arguments one by one; those not set leave the
    // argument in force.
    if (params) {
        if (params->_Is(BM_USEPOOL, 0)) pool = params->GetPool();
        if (params->_Is(BM_USEFVF, 0)) fvf = params->GetFVF();
        if (params->_Is(BM_USEUSAGE, 0)) usage = params->GetUsage();
    }
    const bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
    VertexBufferClass* chunk = nullptr;
    for (BufferChunkManagerClass* m : VBManagers_) {
        // All three must match exactly, since they are properties of the device buffer and cannot
        // differ between its chunks.
        if (m->GetFVF() != fvf || m->GetPool() != pool || m->GetUsage() != usage) continue;
        // A dynamic buffer is only shared once it is one piece again.
        if (dynamic && m->Chunks().size() != 1) continue;
        if (m->AllocChunk(chunk, count)) return chunk;
    }
    // A dynamic buffer is made to measure, as it serves one user at a time. Others get spare room
    // to share: a request for 300 vertices creates 2000, one for 5000 creates exactly 5000.
    const uint32_t capacity = dynamic ? count : std::max(count, DefaultVertexCount_);
    auto* m = new BufferChunkManagerClass(fvf, this, usage, pool, capacity);
    VBManagers_.push_back(m);
    // The new manager has a single chunk of at least count elements, so this fails only if the
    // device buffer could not be created.
    if (!m->AllocChunk(chunk, count)) {
        ReportError("BuffersManagerClass.GetVB: vbchunkman.AllocChunk", "mhl");
        return nullptr;
    }
    return chunk;
}

::IIndexBuffer* BuffersManagerClass::GetIB(uint32_t count, uint32_t format, uint32_t pool)
{
    // Format 0 lets the count choose: up to 65534 indices get 16 bits, 65535 and more get 32 bits.
    if (format == 0) format = count < 0xFFFF ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
    IndexBufferClass* chunk = nullptr;
    uint32_t capacity = count;
    // A system memory request skips the search and gets a new buffer of exactly count indices.
    // Other pools try existing managers first and otherwise create one with spare room.
    if (pool != D3DPOOL_SYSTEMMEM) {
        for (IndexBufferChunkManagerClass* m : IBManagers_) {
            if (m->GetFormat() != format) continue;
            if (m->AllocChunk(chunk, count)) return chunk;
        }
        capacity = std::max(count, DefaultIndexCount_);
    }
    auto* m = new IndexBufferChunkManagerClass(format, this, pool, capacity);
    IBManagers_.push_back(m);
    if (!m->AllocChunk(chunk, count)) {
        ReportError("BuffersManagerClass.GetIB: ibchunkman.AllocChunk", "mhl");
        return nullptr;
    }
    return chunk;
}

void BuffersManagerClass::SetIndices(::IIndexBuffer* indices)
{
    // Called for every indexed draw: the id comes through the interface, not a cross cast.
    const uint32_t id = indices ? indices->GetChunkId() : 0;
    // Setting the same chunk again costs no device call. Id 0 stands for no index buffer, so a
    // chunk's own id must not be 0.
    if (id == CurrentIndicesId_) return;
    CurrentIndicesId_ = id;
    if (!d3dd) return;
    if (indices)
        d3dd->SetIndices(indices->GetD3DBuffer());
    else
        d3dd->SetIndices(nullptr);
}

void BuffersManagerClass::Dump() const
{
    // Logs every chunk of every manager, used and free, vertex buffers first. Reading the starts
    // and counts in order shows how fragmented each buffer is.
    WriteLog("[BMC VB DUMP BEGIN]");
    for (const BufferChunkManagerClass* m : VBManagers_) m->Dump();
    WriteLog("[BMC VB DUMP END]");
    WriteLog("[BMC IB DUMP BEGIN]");
    for (const IndexBufferChunkManagerClass* m : IBManagers_) m->Dump();
    WriteLog("[BMC IB DUMP END]");
}
