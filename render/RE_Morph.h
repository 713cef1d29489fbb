#pragma once
// Morphing: the vertex streams of a morph render object and the processor
// blend of its targets.
//
// A morph render object is drawn from one CM geometry object (the base) and
// every other object of the file with the same vertex count (the targets);
// each target's weight per frame comes from the scene track of its own name.
//
// VertexStreamDataClass: one stream (buffer, stride, count, stream index,
// track, name, vertex format).
// MorpherClass:
// - holds the streams in the order added: result (-1), base (0), targets
//   (1 .. n), texture coordinates (n + 1);
// - binds each stream to its track;
// - blends the targets into the result stream for a frame;
// - sets its device streams for the shader path.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/gfx.h"
#include "render/RE_RenderObject.h"

class CMTreeClass;
struct CMAnimationTrackStruct;
struct GeomObjStruct;

// Stream layouts (floats; positions relative to their object's pivot, v negated).
inline constexpr uint32_t MORPH_RESULT_STRIDE_TEX2 = 44;    // x y z 1 nx ny nz u -v u2 -v2
inline constexpr uint32_t MORPH_RESULT_STRIDE = 36;         // x y z 1 nx ny nz u -v
inline constexpr uint32_t MORPH_TARGET_STRIDE = 28;         // x y z 1 nx ny nz
inline constexpr uint32_t MORPH_TEXCOORD_STRIDE_TEX2 = 16;  // u -v u2 -v2
inline constexpr uint32_t MORPH_TEXCOORD_STRIDE = 8;        // u -v
inline constexpr uint32_t MORPH_FVF_RESULT_TEX2 = 0x216;    // XYZB1 | NORMAL | TEX2
inline constexpr uint32_t MORPH_FVF_RESULT = 0x116;         // XYZB1 | NORMAL | TEX1
inline constexpr uint32_t MORPH_FVF_TARGET = 0x16;          // XYZB1 | NORMAL
inline constexpr uint32_t MORPH_FVF_TEXCOORD_TEX2 = 0x200;
inline constexpr uint32_t MORPH_FVF_TEXCOORD = 0x100;

class VertexStreamDataClass {
public:
    // A missing buffer is fatal. The vertex format is read from the buffer.
    void Init(int32_t stream, const std::string& name, CMAnimationTrackStruct* track,
              std::shared_ptr<gfx::IVertexBuffer> vb, uint32_t stride, uint32_t vertexCount);

    uint32_t GetStride() const { return Stride_; }
    uint32_t GetFVF() const { return FVF_; }
    int32_t GetStream() const { return Stream_; }
    const std::shared_ptr<gfx::IVertexBuffer>& GetVB() const { return VB_; }
    uint32_t GetVertexCount() const { return VertexCount_; }
    const std::string& GetName() const { return Name_; }
    CMAnimationTrackStruct* GetTrack() const { return Track_; }
    void SetTrack(CMAnimationTrackStruct* track) { Track_ = track; }

private:
    std::shared_ptr<gfx::IVertexBuffer> VB_;
    uint32_t Stride_ = 0;
    uint32_t VertexCount_ = 0;
    int32_t Stream_ = 0;                       // -1 result, 0 base, 1 .. n targets, n + 1 texture coordinates
    CMAnimationTrackStruct* Track_ = nullptr;  // a record of the tree the streams came from
    std::string Name_;
    uint32_t FVF_ = 0;
};

// A render object draws through its IROMorpher face (it owns the morpher).
class MorpherClass : public TEngineObject, public IROMorpher {
public:
    MorpherClass() = default;
    const char* ClassName() const override { return "MorpherClass"; }

    void AddStream(int32_t stream, uint32_t vertexCount, const std::string& name, CMAnimationTrackStruct* track,
                   std::shared_ptr<gfx::IVertexBuffer> vb, uint32_t stride);
    // Every stream's track := the scene track of its name, or none.
    void BindTracks(const CMTreeClass& tree);
    // Where the streams came from; the tree is kept alive when it is shared.
    void SetSource(const std::string& fileName, CMTreeClass* tree);
    const std::string& GetFileName() const { return FileName_; }
    CMTreeClass* GetTree() const { return Tree_; }

    bool GetVertexData(uint32_t i, VertexStreamDataClass*& out) const;
    // The same as the render object reads it.
    bool GetVertexData(int32_t i, TStream& out) const override;
    uint32_t GetCount() const override { return uint32_t(Streams_.size()); }
    // Binds every device stream (index 0 and up) for the shader path.
    void SetStreams() const override;
    // Result := base + sum of (target - base) x the target's weight at key
    // frame, for positions and normals; texture coordinates stay.
    void CalcMAResultVertexBuffer(int32_t frame) override;

protected:
    ~MorpherClass() override;

private:
    std::vector<std::unique_ptr<VertexStreamDataClass>> Streams_;
    std::string FileName_;
    CMTreeClass* Tree_ = nullptr;
    std::shared_ptr<CMTreeClass> TreeRef_;  // the tracks point into it
};

// The streams of a morph render object made from base (an object of tree)
// into morpher: with withResult the result stream first, then the base, every
// target (another object of the tree, name different ignoring case, same
// vertex count) and the texture coordinates. Buffers are made on d3dd,
// usage 0, managed pool.
void MorphBuildStreams(MorpherClass& morpher, const CMTreeClass& tree, const GeomObjStruct& base, bool withResult);
