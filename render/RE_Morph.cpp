/*
 * Builds the vertex streams of a morphing mesh and blends them into one result buffer for an
 * animation frame. MorphBuildStreams adds the streams in a fixed order: the optional result (-1),
 * the base (0), the targets (1 and up), the texture coordinates last. CalcMAResultVertexBuffer
 * finds them by that position, so a change of order in one needs the same change in the other.
 * BindTracks has to run after the streams are added, because they start without a track and a
 * target without one adds nothing to the blend.
 */
#include "render/RE_Morph.h"

#include <cstring>

#include "core/Errors.h"
#include "platform/rtl.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"

namespace {

const char* const BlendFault = "MorpherClass.CalcMAResultVertexBuffer: AV";

// A locked stream, unlocked when it goes.
class TLockedStream {
public:
    TLockedStream() = default;
    // A copy would unlock the same buffer a second time.
    TLockedStream(const TLockedStream&) = delete;
    TLockedStream& operator=(const TLockedStream&) = delete;
    ~TLockedStream()
    {
        // Data is set only after a successful lock, so a buffer that was refused is not unlocked.
        if (Data) VB->Unlock();
    }
    // False after the report.
    bool Lock(const VertexStreamDataClass& s, uint32_t stride, const std::string& lockMessage)
    {
        VB = s.GetVB();
        gfx::TVertexBufferDesc desc;
        // The blend writes count x stride bytes: a smaller buffer would be
        // written past its end.
        if (!VB || VB->GetDesc(desc) != 0 || uint64_t(desc.Size) < uint64_t(s.GetVertexCount()) * stride) {
            ReportError(BlendFault, "mhl");
            return false;
        }
        void* p = nullptr;
        if (VB->Lock(0, 0, &p, 0) != 0 || !p) {
            ReportError(lockMessage, "mhl");
            return false;
        }
        Data = static_cast<uint8_t*>(p);
        return true;
    }
    std::shared_ptr<gfx::IVertexBuffer> VB;
    uint8_t* Data = nullptr;
};

void GetFloats(const uint8_t* p, float* out, size_t n)
{
    // Copied as bytes, so the locked memory need not be aligned for floats.
    std::memcpy(out, p, n * sizeof(float));
}

void PutFloats(uint8_t* p, const float* in, size_t n)
{
    std::memcpy(p, in, n * sizeof(float));
}

}  // namespace

// --- VertexStreamDataClass -----------------------------------------------------------------

void VertexStreamDataClass::Init(int32_t stream, const std::string& name, CMAnimationTrackStruct* track,
                                 std::shared_ptr<gfx::IVertexBuffer> vb, uint32_t stride, uint32_t vertexCount)
{
    // A null buffer leaves the fields as they were; on a new stream GetVB then stays null, and
    // AddStream drops it.
    if (!vb) {
        ReportError("VertexStreamDataClass.Init: (_vb=nil)", "mhl");
        return;
    }
    Stream_ = stream;
    Name_ = name;
    Track_ = track;
    VB_ = std::move(vb);
    Stride_ = stride;
    VertexCount_ = vertexCount;
    gfx::TVertexBufferDesc desc;
    // CalcMAResultVertexBuffer picks the result's stride from this value. After a failed GetDesc
    // it is 0, which selects the layout without a second set of texture coordinates.
    FVF_ = VB_->GetDesc(desc) == 0 ? desc.FVF : 0;
}

// --- MorpherClass ------------------------------------------------------------------------------

MorpherClass::~MorpherClass() = default;

void MorpherClass::AddStream(int32_t stream, uint32_t vertexCount, const std::string& name,
                             CMAnimationTrackStruct* track, std::shared_ptr<gfx::IVertexBuffer> vb, uint32_t stride)
{
    auto s = std::make_unique<VertexStreamDataClass>();
    s->Init(stream, name, track, std::move(vb), stride, vertexCount);
    if (s->GetVB()) Streams_.push_back(std::move(s));
}

void MorpherClass::BindTracks(const CMTreeClass& tree)
{
    for (auto& s : Streams_) {
        // Starts at null for each stream, so a track found for one name is not carried over to the
        // next.
        CMAnimationTrackStruct* track = nullptr;
        tree.FindAnimationTrack(s->GetName(), track);
        s->SetTrack(track);
    }
}

void MorpherClass::SetSource(const std::string& fileName, CMTreeClass* tree)
{
    FileName_ = fileName;
    Tree_ = tree;
    // Empty when no shared_ptr owns the tree; Tree_ is then the only link to it.
    TreeRef_ = tree ? tree->weak_from_this().lock() : nullptr;
}

bool MorpherClass::GetVertexData(uint32_t i, VertexStreamDataClass*& out) const
{
    // The stream handed out stays owned by the morpher; an index past the end gives false and a
    // null pointer.
    if (i >= Streams_.size()) {
        out = nullptr;
        return false;
    }
    out = Streams_[i].get();
    return true;
}

bool MorpherClass::GetVertexData(int32_t i, TStream& out) const
{
    // Unlike the other overload, a bad index leaves out untouched.
    if (i < 0 || size_t(i) >= Streams_.size()) return false;
    const VertexStreamDataClass& s = *Streams_[size_t(i)];
    out.Buffer = s.GetVB();
    out.Stride = s.GetStride();
    out.FVF = s.GetFVF();
    out.Stream = s.GetStream();
    return true;
}

void MorpherClass::SetStreams() const
{
    if (!d3dd) return;
    // The result carries stream number -1 and is skipped here; it is the output of the blend, not
    // one of its numbered inputs.
    for (const auto& s : Streams_)
        // Through the cache: stream 0 set behind its back would be skipped
        // by the next object drawing from the same buffer.
        if (s->GetStream() >= 0) SetStreamSourceCached(uint32_t(s->GetStream()), s->GetVB(), s->GetStride());
}

void MorpherClass::CalcMAResultVertexBuffer(int32_t frame)
{
    VertexStreamDataClass* res = nullptr;
    if (!GetVertexData(0, res)) {
        ReportError("MorpherClass.CalcMAResultVertexBuffer: not GetVertexData(0,pvsdRes)", "mhl");
        return;
    }
    if (res->GetStream() != -1) {
        ReportError("BRU MAObj: error: pvsdRes.Stream<>-1", "mhl");
        return;
    }
    // The base is always stream 0, tracked or not: taking the first tracked
    // stream instead would blend the targets around a target.
    VertexStreamDataClass* base = nullptr;
    // Three streams are the least that can be valid: result, base and texture coordinates, with no
    // target at all.
    if (!GetVertexData(1, base) || base->GetStream() != 0 || Streams_.size() < 3) {
        ReportError(BlendFault, "mhl");
        return;
    }
    const uint32_t n = res->GetVertexCount();
    const bool tex2 = (res->GetFVF() & gfx::D3DFVF_TEXCOUNT_MASK) == gfx::D3DFVF_TEX2;
    const uint32_t resStride = tex2 ? MORPH_RESULT_STRIDE_TEX2 : MORPH_RESULT_STRIDE;
    // The blend reads one base vertex for each result vertex, so a shorter base would be read past
    // its end.
    if (base->GetVertexCount() < n) {
        ReportError(BlendFault, "mhl");
        return;
    }

    struct TTarget {
        const VertexStreamDataClass* Stream;
        float Weight;
    };
    std::vector<TTarget> targets;
    // The last stream holds texture coordinates, so the loop stops one short of it: with 5
    // streams, 2 and 3 are targets.
    for (size_t i = 2; i + 1 < Streams_.size(); ++i) {
        const VertexStreamDataClass* s = Streams_[i].get();
        const CMAnimationTrackStruct* track = s->GetTrack();
        if (!track) continue;
        // A frame outside the track would read past its keys.
        if (frame < 0 || uint32_t(frame) >= track->KeyCount || uint32_t(frame) >= track->AnimationKeys.size()) {
            ReportError("CalcMAResultVertexBuffer", "mhl");
            return;
        }
        if (s->GetVertexCount() < n) {
            ReportError(BlendFault, "mhl");
            return;
        }
        targets.push_back({s, track->AnimationKeys[size_t(frame)].Weight[1]});
    }

    const std::string lockMessage = "CMParser.LockVB MSS ";
    // Every lock is taken before the first write, so a failure here leaves the result as it was.
    // The destructors release the locks already held on each return.
    TLockedStream resLock, baseLock;
    if (!resLock.Lock(*res, resStride, lockMessage) || !baseLock.Lock(*base, MORPH_TARGET_STRIDE, lockMessage)) return;
    // Held by pointer because a TLockedStream can be neither copied nor moved when the vector
    // grows.
    std::vector<std::unique_ptr<TLockedStream>> locks;
    for (const TTarget& t : targets) {
        locks.push_back(std::make_unique<TLockedStream>());
        if (!locks.back()->Lock(*t.Stream, MORPH_TARGET_STRIDE, lockMessage)) return;
    }

    for (uint32_t v = 0; v < n; ++v) {
        float b[7], r[7];
        GetFloats(baseLock.Data + size_t(v) * MORPH_TARGET_STRIDE, b, 7);
        // The blend starts from the base, so without a tracked target the result is the base
        // shape.
        std::memcpy(r, b, sizeof r);
        for (size_t k = 0; k < targets.size(); ++k) {
            float t[7];
            GetFloats(locks[k]->Data + size_t(v) * MORPH_TARGET_STRIDE, t, 7);
            const float w = targets[k].Weight;
            // Differences are taken from b, not from the running sum r, so the order of the
            // targets carries no meaning. With base x 2, targets 5 (weight 0.5) and 0 (weight
            // 0.25) give 2 + 1.5 - 0.5 = 3. Component 3 is the constant 1 written by
            // PositionNormal and is left out. The blended normal is not made unit length again.
            for (int c : {0, 1, 2, 4, 5, 6}) r[c] += (t[c] - b[c]) * w;
        }
        // Only the first 7 floats are written; the texture coordinates behind them stay as
        // MorphBuildStreams stored them.
        PutFloats(resLock.Data + size_t(v) * resStride, r, 7);
    }
}

// --- Building the streams -------------------------------------------------------------------------

namespace {

// Creates a buffer of count x stride bytes, fills it through fill and adds it
// to the morpher.
template <class F>
void MakeStream(MorpherClass& morpher, const std::string& baseName, int32_t index, const std::string& name,
                uint32_t count, uint32_t stride, uint32_t fvf, F fill)
{
    std::shared_ptr<gfx::IVertexBuffer> vb;
    const std::string createMessage = "CMParser: d3dd.CreateVertexBuffer(): " + baseName;
    if (!d3dd) {
        ReportError(createMessage, "mhl");
        return;
    }
    // Multiplied in 64 bits, so that the check below sees the true size.
    const uint64_t bytes = uint64_t(count) * stride;
    // A size past 32 bits would wrap into a small buffer.
    if (bytes > UINT32_MAX) {
        ReportError(createMessage, "mhl");
        return;
    }
    const int32_t hr = d3dd->CreateVertexBuffer(uint32_t(bytes), 0, fvf, gfx::D3DPOOL_MANAGED, vb);
    if (hr < 0 || !vb) {
        ReportHResult(hr < 0 ? hr : -1, createMessage, "mhl");
        return;
    }
    void* p = nullptr;
    // A null pointer is accepted only for an empty buffer, where there is nothing to fill.
    if (vb->Lock(0, 0, &p, 0) != 0 || (!p && bytes)) {
        ReportError("CMParser.LockVB MSS " + name, "mhl");
        return;
    }
    if (p) fill(static_cast<uint8_t*>(p));
    vb->Unlock();
    // Reached only with a filled, unlocked buffer; a failure above reports and adds no stream. The
    // track stays null until BindTracks looks it up by name.
    morpher.AddStream(index, count, name, nullptr, vb, stride);
}

void PositionNormal(const CMVertex& v, const TD3DXMatrix& pivot, float* out)
{
    // Only the pivot's translation is taken off, not its rotation or scale. Each shape is thus
    // stored relative to its own pivot, and a target modelled beside the base does not pull the
    // blend sideways: x 12 with the pivot at 10 and x 2 with the pivot at 0 both give 2.
    out[0] = v.Position.x - pivot._41;
    out[1] = v.Position.y - pivot._42;
    out[2] = v.Position.z - pivot._43;
    out[3] = 1.0f;
    out[4] = v.Normal.x;
    out[5] = v.Normal.y;
    out[6] = v.Normal.z;
}

}  // namespace

void MorphBuildStreams(MorpherClass& morpher, const CMTreeClass& tree, const GeomObjStruct& base, bool withResult)
{
    const uint32_t n = uint32_t(base.Vertices.size());
    // The second set counts only when it covers every vertex, since texCoords indexes it by vertex
    // number.
    const bool tex2 = base.TexCoords2.has_value() && base.TexCoords2->size() >= n;
    const auto texCoords = [&](uint32_t i, float* out) {
        out[0] = base.Vertices[i].u;
        // v changes sign in both sets; the result and the texture coordinate stream share this
        // lambda and so agree.
        out[1] = -base.Vertices[i].v;
        if (tex2) {
            out[2] = (*base.TexCoords2)[i].u2;
            out[3] = -(*base.TexCoords2)[i].v2;
        }
    };
    if (withResult) {
        const uint32_t stride = tex2 ? MORPH_RESULT_STRIDE_TEX2 : MORPH_RESULT_STRIDE;
        MakeStream(morpher, base.Name, -1, "Result", n, stride, tex2 ? MORPH_FVF_RESULT_TEX2 : MORPH_FVF_RESULT,
                   [&](uint8_t* p) {
                       // The result is filled with the base shape, so it holds a complete mesh
                       // before the first blend.
                       for (uint32_t i = 0; i < n; ++i) {
                           float v[11];
                           PositionNormal(base.Vertices[i], base.Matrix, v);
                           texCoords(i, v + 7);
                           // v has room for 7 + 4 floats; the stride decides how many are written,
                           // so the second set is left out when there is none.
                           PutFloats(p + size_t(i) * stride, v, stride / 4);
                       }
                   });
    }
    // Counts the numbered streams only; the result above has the fixed number -1.
    int32_t index = 0;
    const auto addTarget = [&](const GeomObjStruct& obj) {
        MakeStream(morpher, base.Name, index++, obj.Name, n, MORPH_TARGET_STRIDE, MORPH_FVF_TARGET, [&](uint8_t* p) {
            for (uint32_t i = 0; i < n; ++i) {
                float v[7];
                PositionNormal(obj.Vertices[i], obj.Matrix, v);
                PutFloats(p + size_t(i) * MORPH_TARGET_STRIDE, v, 7);
            }
        });
    };
    // The base goes first to get stream 0, which CalcMAResultVertexBuffer insists on.
    addTarget(base);
    // Vertices are paired by index, so only objects with exactly the base's vertex count can be
    // targets. Objects that share the base's name, upper and lower case alike, are passed over as
    // well.
    for (const auto& obj : tree.Objects)
        if (obj.get() != &base && !rtl::SameText(obj->Name, base.Name) && obj->Vertices.size() == n) addTarget(*obj);
    const uint32_t stride = tex2 ? MORPH_TEXCOORD_STRIDE_TEX2 : MORPH_TEXCOORD_STRIDE;
    // Takes the number after the last target and has to stay the last stream added, because the
    // blend leaves out the final one.
    MakeStream(morpher, base.Name, index, base.Name, n, stride, tex2 ? MORPH_FVF_TEXCOORD_TEX2 : MORPH_FVF_TEXCOORD,
               [&](uint8_t* p) {
                   for (uint32_t i = 0; i < n; ++i) {
                       float v[4];
                       texCoords(i, v);
                       PutFloats(p + size_t(i) * stride, v, stride / 4);
                   }
               });
}
