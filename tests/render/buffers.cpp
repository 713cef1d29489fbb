// Vertex and index buffer pools on the recording device: first fit, splits,
// merges, dynamic buffers, index formats, locks, clones, the description
// record and the FVF vertex sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"

namespace {

using namespace gfx;
using devkit::TRecordTest;

// "start+count" and "u"/"f" for every chunk, in list order.
template <class Manager>
std::string Layout(const Manager* m)
{
    // Chunks of size 0 are printed too, so a buffer filled exactly still ends in an entry such as
    // 2000+0f.
    std::string s;
    for (const auto* c : m->Chunks()) {
        if (!s.empty()) s += " ";
        s += std::to_string(c->Start) + "+" + std::to_string(c->Count) + (c->IsFree() ? "f" : "u");
    }
    return s;
}

VertexBufferClass* AsChunk(::IVertexBuffer* vb)
{
    // Gives access to the manager and the chunk's fields behind the interface. The result is null
    // for an object of another class, and callers use it without a check.
    return dynamic_cast<VertexBufferClass*>(vb);
}

// --- Vertex sizes -------------------------------------------------------------------------

TEST(FVFVertexSize, SizesOfTheFormats)
{
    struct Row {
        uint32_t fvf, size;
    };
    // A size is the sum of its parts: position, 12 for a normal, 4 for each colour or point size,
    // and the texture sets at 8 bytes unless a size flag says otherwise. FVF_DIFFUSE_TEX2 is 12 +
    // 4 + 2 x 8 = 32; 0x216 is 16 + 12 + 2 x 8 = 44. Codes without a position count only what they
    // name.
    const Row rows[] = {
        {FVF_DIFFUSE_TEX2, 32}, {FVF_TL_SPECULAR, 32}, {FVF_TL, 28}, {FVF_DIFFUSE_TEX1, 24},
        {FVF_NORMAL, 24}, {FVF_NORMAL_TEX1, 32}, {FVF_NORMAL_TEX2, 40}, {FVF_DIFFUSE_PSIZE, 20},
        {0, 0}, {D3DFVF_XYZ, 12}, {D3DFVF_XYZRHW, 16}, {D3DFVF_XYZW, 16},
        {D3DFVF_XYZB1, 16}, {D3DFVF_XYZB2, 20}, {D3DFVF_XYZB3, 24}, {D3DFVF_XYZB4, 28}, {D3DFVF_XYZB5, 32},
        {0x16, 28},  // the morph base stream: XYZB1 and a normal
        {0x216, 44}, {0x116, 36}, {0x200, 16}, {0x100, 8},
        {D3DFVF_XYZ | D3DFVF_SPECULAR, 16},
        {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 16},
        {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 24},
        {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0), 28},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(1), 24},
        {D3DFVF_XYZ | 0x800, 12 + 8 * 8},                          // eight 2-float sets
        {D3DFVF_XYZ | 0x800 | D3DFVF_TEXCOORDSIZE4(7), 12 + 7 * 8 + 16},
        {D3DFVF_XYZ | 0xF00, 12 + 8 * 8},                          // a count past 8 stops at 8
    };
    for (const Row& r : rows) EXPECT_EQ(FVFVertexSize(r.fvf), r.size) << std::hex << "fvf 0x" << r.fvf;
}

TEST(VertexFillers, WriteTheRecordsInOrder)
{
    TVertexDiffuseTex2 a{};
    // The record to fill stands after the colour here, but comes first in the other two fillers.
    MakeVertexDiffuseTex2({1, 2, 3}, 0x80FF0000, a, 0.25f, 0.5f, 0.75f, 1);
    EXPECT_EQ(a.x + a.y + a.z, 6.0f);
    EXPECT_EQ(a.diffuse, 0x80FF0000u);
    EXPECT_EQ(a.u1, 0.25f);
    EXPECT_EQ(a.v2, 1.0f);
    TVertexTL t{};
    t.specular = 0x12345678;
    MakeVertexTL(t, 0xFF00FF00, 10, 20, 0.5f, 1, 0.1f, 0.2f);
    EXPECT_EQ(t.x, 10.0f);
    EXPECT_EQ(t.rhw, 1.0f);
    EXPECT_EQ(t.diffuse, 0xFF00FF00u);
    EXPECT_EQ(t.specular, 0x12345678u) << "the specular word is left as it was";
    EXPECT_EQ(t.v, 0.2f);
    TVertexDiffuseTex1 d{};
    MakeVertexDiffuseTex1(d, {4, 5, 6}, 7, 8, 9);
    EXPECT_EQ(d.z, 6.0f);
    EXPECT_EQ(d.diffuse, 7u);
    EXPECT_EQ(d.v, 9.0f);
}

// --- The description record ------------------------------------------------------------------

TEST(BMParam, GettersOfUnsetFieldsAreFatal)
{
    struct Row {
        const char* message;
        // Lambdas without a capture convert to plain function pointers, so each row can carry its
        // own getter.
        void (*get)(const BMParamClass&);
    };
    const Row rows[] = {
        {"BMParamClass.GetFormat: not _Is(BM_USEFORMAT)", [](const BMParamClass& p) { p.GetFormat(); }},
        {"BMParamClass.GetFVF: not _Is(BM_USEFVF)", [](const BMParamClass& p) { p.GetFVF(); }},
        {"BMParamClass.GetPool: not _Is(BM_USEPOOL)", [](const BMParamClass& p) { p.GetPool(); }},
        {"BMParamClass.GetUsage: not _Is(BM_USEUSAGE)", [](const BMParamClass& p) { p.GetUsage(); }},
        {"BMParamClass.GetStride: not _Is(BM_USEFVF): you must set fvf first",
         [](const BMParamClass& p) { p.GetStride(); }},
    };
    for (const Row& r : rows) {
        // A new record for each row, so no field has been set when its getter runs.
        BMParamClass p;
        EXPECT_THROW(r.get(p), EShutdownRequested) << r.message;
        EXPECT_TRUE(yorv_test::Reported(r.message)) << r.message;
    }
}

TEST(BMParam, SettersSetFlagsAndStride)
{
    BMParamClass p;
    p.SetFVF(FVF_NORMAL_TEX2);
    // 12 for the position, 12 for the normal and 2 x 8 for the texture sets. The stride follows
    // from whichever setter ran last, SetFVF or SetFormat; it has no setter of its own here.
    EXPECT_EQ(p.GetStride(), 40u);
    EXPECT_TRUE(p._Is(BM_USEFVF, 0));
    EXPECT_FALSE(p._Is(BM_USEPOOL | BM_USEUSAGE | BM_USEFORMAT, 0));
    BMParamClass i;
    i.SetFormat(D3DFMT_INDEX16);
    EXPECT_EQ(i.GetStride(), 2u);
    i.SetFormat(D3DFMT_INDEX32);
    EXPECT_EQ(i.GetStride(), 4u);
    EXPECT_THROW(i.SetFormat(D3DFMT_A8R8G8B8), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("BMParamClass.SetFormat: UNKNOWN FORMAT"));
    EXPECT_EQ(i.GetFormat(), D3DFMT_A8R8G8B8) << "the value is stored before the check";
    FlagClass f;
    // The two flag words are separate: bit 4 in the second is not seen as bit 4 in the first.
    // Create clears both.
    f._Set(0, 4);
    EXPECT_TRUE(f._Is(0, 4));
    EXPECT_FALSE(f._Is(4, 0));
    f.Create();
    EXPECT_FALSE(f._Is(~0u, ~0u));
}

// --- Allocation ---------------------------------------------------------------------------------

class Pools : public TRecordTest {};

TEST_F(Pools, StaticRequestsTakeTheFirstBufferThatFits)
{
    // A static request opens a buffer of 2000 vertices and takes the front of it. Later requests
    // with the same format, pool and usage go to the first buffer with a free chunk large enough,
    // and a new buffer is made only when there is none.
    auto* a = BuffersMan->GetVB(1500, FVF_DIFFUSE_TEX2, D3DPOOL_MANAGED, 0, nullptr);
    auto* b = BuffersMan->GetVB(600, FVF_DIFFUSE_TEX2, D3DPOOL_MANAGED, 0, nullptr);
    ASSERT_EQ(BuffersMan->VertexManagers().size(), 2u) << "600 does not fit the 500 left";
    EXPECT_EQ(CountPrefix("CreateVertexBuffer(64000,0,578,1)="), 2u) << "2000 vertices of 32 bytes, twice";
    EXPECT_EQ(Layout(BuffersMan->VertexManagers()[0]), "0+1500u 1500+500f");
    EXPECT_EQ(Layout(BuffersMan->VertexManagers()[1]), "0+600u 600+1400f");
    EXPECT_NE(a->GetD3DBuffer(), b->GetD3DBuffer());
    // 400 fits the first buffer's rest; another format, pool or usage never shares.
    auto* c = BuffersMan->GetVB(400, FVF_DIFFUSE_TEX2, D3DPOOL_MANAGED, 0, nullptr);
    EXPECT_EQ(c->GetStart(), 1500u);
    EXPECT_EQ(c->GetD3DBuffer(), a->GetD3DBuffer());
    BuffersMan->GetVB(10, FVF_NORMAL_TEX1, D3DPOOL_MANAGED, 0, nullptr);
    BuffersMan->GetVB(10, FVF_DIFFUSE_TEX2, D3DPOOL_DEFAULT, 0, nullptr);
    BuffersMan->GetVB(10, FVF_DIFFUSE_TEX2, D3DPOOL_MANAGED, D3DUSAGE_WRITEONLY, nullptr);
    // Two buffers from before, plus one for each of the three requests that differ in format, pool
    // or usage.
    EXPECT_EQ(BuffersMan->VertexManagers().size(), 5u);
    // A bigger request than the default size gets a buffer of its own size.
    auto* big = BuffersMan->GetVB(5000, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr);
    EXPECT_EQ(AsChunk(big)->Manager->Capacity(), 5000u);
}

TEST_F(Pools, AnExactFillLeavesAZeroSizeChunk)
{
    // The split takes place even when nothing remains. Code that walks the chunks has to cope with
    // a count of 0 at the end.
    BuffersMan->GetVB(2000, FVF_NORMAL_TEX1, D3DPOOL_MANAGED, 0, nullptr);
    ASSERT_EQ(BuffersMan->VertexManagers().size(), 1u);
    EXPECT_EQ(Layout(BuffersMan->VertexManagers()[0]), "0+2000u 2000+0f");
}

TEST_F(Pools, FreedNeighboursMerge)
{
    auto* a = BuffersMan->GetVB(100, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr);
    auto* b = BuffersMan->GetVB(200, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr);
    auto* c = BuffersMan->GetVB(300, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr);
    BuffersMan->GetVB(400, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr);
    const auto* m = BuffersMan->VertexManagers()[0];
    EXPECT_EQ(Layout(m), "0+100u 100+200u 300+300u 600+400u 1000+1000f");
    // The two freed chunks have used chunks on both sides, so nothing merges yet. Freeing the one
    // between them joins all three: 100 + 200 + 300 = 600.
    a->FreeChunk();
    c->FreeChunk();
    EXPECT_EQ(Layout(m), "0+100f 100+200u 300+300f 600+400u 1000+1000f");
    b->FreeChunk();
    EXPECT_EQ(Layout(m), "0+600f 600+400u 1000+1000f");
    // The merged chunk takes requests again from its start.
    EXPECT_EQ(BuffersMan->GetVB(550, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr)->GetStart(), 0u);
    EXPECT_EQ(Layout(m), "0+550u 550+50f 600+400u 1000+1000f");
}

TEST_F(Pools, FreeingMergesWithTheFreeTail)
{
    auto* a = BuffersMan->GetVB(100, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr);
    auto* b = BuffersMan->GetVB(100, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr);
    // Freed from the back: b joins the 1800 free vertices behind it to make 1900, and then a joins
    // that to make the whole 2000.
    b->FreeChunk();
    a->FreeChunk();
    EXPECT_EQ(Layout(BuffersMan->VertexManagers()[0]), "0+2000f");
}

TEST_F(Pools, DynamicBuffersAreReusedOnlyWhenWhole)
{
    // A dynamic request gets a buffer of exactly its own size, here 50 x 28 = 1400 bytes. An
    // existing dynamic buffer is taken again only when it consists of one free chunk that is large
    // enough.
    auto* a = BuffersMan->GetVB(50, FVF_TL, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, nullptr);
    auto* b = BuffersMan->GetVB(50, FVF_TL, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, nullptr);
    ASSERT_EQ(BuffersMan->VertexManagers().size(), 2u);
    EXPECT_EQ(CountPrefix("CreateVertexBuffer(1400,512,324,0)="), 2u) << "exactly 50 vertices, twice";
    const auto vb = a->GetD3DBuffer();
    a->FreeChunk();
    // The freed buffer is whole again, so 40 vertices fit into it and leave a rest of 10. From
    // then on it is in pieces.
    auto* c = BuffersMan->GetVB(40, FVF_TL, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, nullptr);
    EXPECT_EQ(BuffersMan->VertexManagers().size(), 2u);
    EXPECT_EQ(c->GetD3DBuffer(), vb);
    EXPECT_EQ(Layout(BuffersMan->VertexManagers()[0]), "0+40u 40+10f");
    // A buffer in pieces is not shared even though 10 vertices are free.
    BuffersMan->GetVB(10, FVF_TL, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, nullptr);
    EXPECT_EQ(BuffersMan->VertexManagers().size(), 3u);
    EXPECT_NE(b->GetD3DBuffer(), vb);
}

TEST_F(Pools, ParametersOverrideTheArguments)
{
    BMParamClass p;
    p.SetFVF(FVF_NORMAL_TEX2);
    p.SetPool(D3DPOOL_SYSTEMMEM);
    // The format and pool set in the record win over FVF_TL and the managed pool passed as
    // arguments.
    auto* vb = BuffersMan->GetVB(10, FVF_TL, D3DPOOL_MANAGED, 0, &p);
    EXPECT_EQ(vb->GetFVF(), FVF_NORMAL_TEX2);
    EXPECT_EQ(vb->GetStride(), 40u);
    EXPECT_EQ(AsChunk(vb)->Manager->GetPool(), D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(AsChunk(vb)->Manager->GetUsage(), 0u) << "usage was not set in the parameters";
}

TEST_F(Pools, IndexFormatsByCountAndPool)
{
    struct Row {
        uint32_t count, format, stride;
    };
    // Format 0 lets the count decide: up to 0xFFFE indices are 16 bits wide, and from 0xFFFF on
    // they are 32. A format that is given is kept, even for 10 indices.
    const Row rows[] = {{100, 0, 2}, {0xFFFE, 0, 2}, {0xFFFF, 0, 4}, {70000, 0, 4}, {10, D3DFMT_INDEX32, 4}};
    for (const Row& r : rows) {
        auto* ib = BuffersMan->GetIB(r.count, r.format, D3DPOOL_MANAGED);
        ASSERT_TRUE(ib);
        EXPECT_EQ(ib->GetStride(), r.stride) << r.count;
    }
    // The request for 100 is raised to 1000 indices of 2 bytes. The one for 70000 is above that
    // minimum and gets exactly 70000 x 4 bytes.
    EXPECT_EQ(CountPrefix("CreateIndexBuffer(2000,0,101,1)="), 1u) << "at least 1000 indices";
    EXPECT_EQ(CountPrefix("CreateIndexBuffer(280000,0,102,1)="), 1u);
    // The pool of a manager is not compared for static requests...
    auto* sys = BuffersMan->GetIB(10, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(CountPrefix("CreateIndexBuffer(20,0,101,2)="), 1u) << "system memory: always its own buffer of that size";
    // Asks for the default pool but is served from the first managed buffer, which still has 900
    // indices free. The pool passed here does not therefore guarantee the pool of the buffer.
    auto* managed = BuffersMan->GetIB(5, D3DFMT_INDEX16, D3DPOOL_DEFAULT);
    EXPECT_EQ(managed->GetD3DBuffer(), BuffersMan->IndexManagers()[0]->D3DBuffer());
    EXPECT_NE(sys->GetD3DBuffer(), managed->GetD3DBuffer());
}

TEST_F(Pools, IndexChunksAreNeverMerged)
{
    auto* a = BuffersMan->GetIB(100, 0, D3DPOOL_MANAGED);
    auto* b = BuffersMan->GetIB(100, 0, D3DPOOL_MANAGED);
    // An index chunk is only marked free and keeps its borders. A later request may split it but
    // never joins it to its neighbour, so long runs of small chunks stay small.
    a->MarkFree();
    b->MarkFree();
    const auto* m = BuffersMan->IndexManagers()[0];
    EXPECT_EQ(Layout(m), "0+100f 100+100f 200+800f");
    EXPECT_EQ(BuffersMan->GetIB(150, 0, D3DPOOL_MANAGED)->GetStart(), 200u) << "two free 100s do not make 150";
    EXPECT_EQ(BuffersMan->GetIB(60, 0, D3DPOOL_MANAGED)->GetStart(), 0u);
    EXPECT_EQ(Layout(m), "0+60u 60+40f 100+100f 200+150u 350+650f");
}

// A random run of requests and frees keeps every vertex buffer covered by
// contiguous chunks, merged where free, with every held chunk where it was.
TEST_F(Pools, ChunksStayContiguousThroughARandomRun)
{
    // What was true when the chunk was handed out. Merges and splits around it must not change any
    // of these values while it is held.
    struct THeld {
        ::IVertexBuffer* vb;
        uint32_t start, count;
        const void* buffer;
    };
    // A fixed seed, so a failing step number can be reproduced.
    std::mt19937 rng(12345);
    std::vector<THeld> held;
    const uint32_t fvfs[] = {FVF_NORMAL, FVF_TL};
    for (int step = 0; step < 3000; ++step) {
        // Slightly more requests than frees, so the number of held chunks tends to grow and the
        // buffers become fragmented.
        if (held.empty() || rng() % 100 < 55) {
            const uint32_t count = 1 + rng() % 900;
            // About one request in ten is dynamic, so both ways of choosing a buffer run against
            // each other.
            const uint32_t usage = rng() % 10 == 0 ? D3DUSAGE_DYNAMIC : 0;
            auto* vb = BuffersMan->GetVB(count, fvfs[rng() % 2], D3DPOOL_MANAGED, usage, nullptr);
            ASSERT_TRUE(vb);
            ASSERT_EQ(vb->GetCount(), count);
            held.push_back({vb, vb->GetStart(), count, vb->GetD3DBuffer().get()});
        } else {
            const size_t i = rng() % held.size();
            held[i].vb->FreeChunk();
            held.erase(held.begin() + ptrdiff_t(i));
        }
        for (const BufferChunkManagerClass* m : BuffersMan->VertexManagers()) {
            // Each chunk has to start where the one before it ended, and the last has to end at
            // the capacity. Together these rule out gaps and overlaps.
            uint32_t next = 0;
            bool prevFree = false;
            for (const VertexBufferClass* c : m->Chunks()) {
                ASSERT_EQ(c->Start, next) << "step " << step;
                // Freeing merges at once, so two free chunks next to each other would mean that a
                // merge was missed.
                ASSERT_FALSE(prevFree && c->IsFree()) << "two free neighbours at step " << step;
                next += c->Count;
                prevFree = c->IsFree();
            }
            ASSERT_EQ(next, m->Capacity()) << "step " << step;
        }
        for (const THeld& h : held) {
            auto* c = AsChunk(h.vb);
            ASSERT_FALSE(c->IsFree());
            ASSERT_EQ(c->Start, h.start);
            ASSERT_EQ(c->Count, h.count);
            ASSERT_EQ(c->GetD3DBuffer().get(), h.buffer);
        }
    }
}

// --- Locks ---------------------------------------------------------------------------------------

TEST_F(Pools, LocksStayInsideTheirChunk)
{
    // Takes the first ten vertices, so that the chunk under test does not start at 0 and its
    // offset has to be added.
    BuffersMan->GetVB(10, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr);
    auto* vb = BuffersMan->GetVB(20, FVF_NORMAL, D3DPOOL_MANAGED, 0, nullptr);
    Log->Clear();
    void* data = nullptr;
    // 5 + 15 = 20 reaches exactly the end of the chunk and is allowed. One vertex more is refused
    // below.
    ASSERT_EQ(vb->Lock(data, 5, 15, D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Lock(vb2,360,360,4096)"})) << "byte offset 24 x (10 + 5)";
    vb->Unlock();
    // Past the chunk but inside the shared buffer: the next object's vertices.
    EXPECT_THROW(vb->Lock(data, 5, 16, 0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("VertexBufferClass.Lock crash: _vertFrom+_vertCount(21)>VertCount(20)"));
    // A refused lock leaves null in the pointer, not the address from the lock before.
    EXPECT_EQ(data, nullptr);
    // In 32 bits this sum wraps round to 16, which would pass as less than 20. The check has to
    // hold without the wrap.
    EXPECT_THROW(vb->Lock(data, 0xFFFFFFF0u, 0x20, 0), EShutdownRequested) << "no wrap-around";
    auto* ib = BuffersMan->GetIB(8, 0, D3DPOOL_MANAGED);
    EXPECT_THROW(ib->Lock(data, 4, 5, 0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("IndexBufferClass.Lock crash: _From+_Count(9)>Count(8)"));
}

TEST_F(Pools, IndexValuesAndRange)
{
    auto* ib = BuffersMan->GetIB(4, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    void* data = nullptr;
    ASSERT_EQ(ib->Lock(data, 0, 4, 0), D3D_OK);
    // 0xFFFF is the largest value that fits into 16 bits. 0x10000 below would be cut to 0, so it
    // is refused before anything is written.
    const uint32_t values[] = {7, 0xFFFF, 3, 9};
    for (uint32_t i = 0; i < 4; ++i) ib->SetIndex(data, i, values[i]);
    EXPECT_EQ(ib->GetIndex(data, 1), 0xFFFFu) << "zero-extended";
    EXPECT_THROW(ib->SetIndex(data, 2, 0x10000), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("IndexBufferClass.SetIndex: _value > $FFFF (GetFORMAT = D3DFMT_INDEX16)"));
    EXPECT_EQ(ib->GetIndex(data, 2), 3u) << "nothing written";
    // ComputeIndexRange locks the chunk itself, so the lock held here is released first.
    ib->Unlock();
    Log->Clear();
    ib->ComputeIndexRange();
    EXPECT_EQ(ib->GetMinIndex(), 3u);
    EXPECT_EQ(ib->GetMaxIndex(), 0xFFFFu);
    // Four indices of 2 bytes make 8, and 16 is the read-only flag.
    EXPECT_EQ(Count("Lock(ib2,0,8,16)"), 1u) << "read-only";
    auto* ib32 = BuffersMan->GetIB(2, D3DFMT_INDEX32, D3DPOOL_MANAGED);
    ib32->Lock(data, 0, 2, 0);
    ib32->SetIndex(data, 0, 70000);
    // The smallest value is already too large for 16 bits, so the range must be read with the
    // buffer's own index width.
    ib32->SetIndex(data, 1, 65536);
    EXPECT_EQ(ib32->GetIndex(data, 0), 70000u);
    ib32->Unlock();
    ib32->ComputeIndexRange();
    EXPECT_EQ(ib32->GetMinIndex(), 65536u);
}

TEST_F(Pools, ClonesCopyTheData)
{
    auto* vb = BuffersMan->GetVB(3, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, 0, nullptr);
    void* data = nullptr;
    vb->Lock(data, 0, 3, 0);
    // Twelve words are three vertices of 16 bytes: three floats and a colour.
    const uint32_t words[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::memcpy(data, words, sizeof words);
    vb->Unlock();
    // Clone takes its chunk from the same pool. The copy therefore starts at vertex 3, right
    // behind the original, and holds the same bytes in its own range.
    auto* copy = dynamic_cast<::IVertexBuffer*>(dynamic_cast<IClonable*>(vb)->Clone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetCount(), 3u);
    EXPECT_EQ(copy->GetStart(), 3u);
    EXPECT_EQ(copy->GetFVF(), D3DFVF_XYZ | D3DFVF_DIFFUSE);
    copy->Lock(data, 0, 3, 0);
    EXPECT_EQ(std::memcmp(data, words, sizeof words), 0);
    copy->Unlock();

    auto* ib = BuffersMan->GetIB(2, 0, D3DPOOL_MANAGED);
    ib->Lock(data, 0, 2, 0);
    ib->SetIndex(data, 0, 4);
    ib->SetIndex(data, 1, 6);
    ib->Unlock();
    // The range is computed before cloning. The copy carries it over, as the checks below read it
    // without computing it again.
    ib->ComputeIndexRange();
    auto* ibCopy = dynamic_cast<::IIndexBuffer*>(dynamic_cast<IClonable*>(ib)->Clone(nullptr));
    ASSERT_TRUE(ibCopy);
    EXPECT_EQ(ibCopy->GetMinIndex(), 4u);
    EXPECT_EQ(ibCopy->GetMaxIndex(), 6u);
    ibCopy->Lock(data, 0, 2, 0);
    EXPECT_EQ(ibCopy->GetIndex(data, 1), 6u);
    ibCopy->Unlock();
}

TEST_F(Pools, SetIndicesSkipsTheSameChunk)
{
    auto* a = BuffersMan->GetIB(10, 0, D3DPOOL_MANAGED);
    auto* b = BuffersMan->GetIB(10, 0, D3DPOOL_MANAGED);
    Log->Clear();
    // Five calls lead to three on the device. The comparison is by chunk, so going from a to b is
    // passed on although both lie in one device buffer.
    BuffersMan->SetIndices(nullptr);
    BuffersMan->SetIndices(a);
    BuffersMan->SetIndices(a);
    BuffersMan->SetIndices(b);
    BuffersMan->SetIndices(nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetIndices(ib2)", "SetIndices(ib2)", "SetIndices(nil)"}))
        << "nil is current at start; another chunk of the same buffer is set again";
}

TEST_F(Pools, DeviceFailuresAreFatal)
{
    // A dynamic request is not rounded up, so a count of 0 asks the device for a buffer of no
    // size, which it refuses. The system memory request below fails in the same way, since it too
    // gets exactly its own size.
    EXPECT_THROW(BuffersMan->GetVB(0, FVF_TL, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("BufferChunkManagerClass.Init: d3dd.CreateVertexBuffer()"));
    EXPECT_THROW(BuffersMan->GetIB(0, 0, D3DPOOL_SYSTEMMEM), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("IndexBufferChunkManagerClass.Init: d3dd.CreateIndexBuffer()"));
}

TEST(PoolsWithoutDevice, NeedADevice)
{
    // These checks need the device to be absent, which is why they run outside the recording
    // fixture and stop here if one is set.
    ASSERT_FALSE(d3dd);
    BuffersManagerClass pools;
    EXPECT_THROW(pools.GetVB(10, FVF_TL, 0, 0, nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("BufferChunkManagerClass.Init: d3dd = nil"));
    EXPECT_THROW(pools.GetIB(10, 0, 1), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("IndexBufferChunkManagerClass.Init: d3dd = nil"));
}

TEST(PoolsText, DumpNames)
{
    // Each flag name is followed by the separator, so the text ends in one as well.
    EXPECT_EQ(FVFToText(FVF_TL_SPECULAR), "D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1 | ");
    EXPECT_EQ(PoolToText(D3DPOOL_MANAGED), "D3DPOOL_MANAGED");
    // A pool value with no name gives a fixed word instead of failing.
    EXPECT_EQ(PoolToText(9), "UNKNOWN");
}

}  // namespace
