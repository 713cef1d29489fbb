#pragma once
// The engine-exhaust effect: a glowing ribbon trailing a moving point and
// fading along its length, or, with a particle template, a stream of
// particles laid along the point's path. Trail points are kept in the jet,
// each holding a slot of the pool "m4_PS"; strip vertices are records of
// "m4_JPS"; the four ribbon render objects are one set shared by every jet
// (each jet fills and draws one at a time).
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/FX_Base.h"
#include "render/RE_FXServices.h"
#include "render/RE_TickAhead.h"
#include "scene/RE_Nozzles.h"

class ManagedObjectClass;
class SwapManagerClass;
struct TVertexDiffuseTex1;

// A trail point (each holds a slot of "m4_PS").
struct FXJetPointRec {
    TD3DXVector3 Position;  // world units
    float LifeTime, Remaining;  // seconds
    uint32_t Color;
    // The trail's own between reads: Remaining is as of tick At and Before
    // the one before it; End is the tick that ends the point while the ticks
    // keep one step. Ticks in 32-bit halves: records are 4-byte aligned.
    float Before;
    uint32_t At[2], End[2];
};

// A strip vertex pair while the strip is built (a record of "m4_JPS"). The
// direction is not needed once the side is known, so the minus vertex takes
// its place: the record must leave the pool's slot field free.
struct FXJetStripRec {
    TD3DXVector3 Position;
    TD3DXVector3 Direction;  // the minus vertex after step 6
    TD3DXVector3 Side;
    TD3DXVector3 Plus;
    uint32_t Color;
    float Width;
    uint8_t Drop;
};

class FXJetClass : public FXBaseClass, public INozzleJet {
    YORV_BRU_CLASS(FXJetClass)
public:
    // Its trail lies in world space; its own matrices are written only
    // through the unit's setters.
    using KeepsWorldClass = FXJetClass;
    static constexpr size_t MaxPoints = 50;
    static constexpr uint32_t QuadCapacity = 300;

    void Init(TBaseRenderUnit* parent) override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    bool DiscardBRU() override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // The viewport key of the parent; the position source on the jet helper.
    void SetFromDescStruct(const FXDescrStruct* descriptor) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    // dt in milliseconds.
    void Tick(float dt) override;
    void RenderSelf() override;

    void EmitPoint(const TD3DXVector3& p);
    void UpdateTrail(float dt);
    void UpdateParticleTrail(float dt);

    // Each write that changes a scale moves TNozzleJetScales::Writes.
    void SetLifeTime(float seconds)
    {
        BaseLifeTime_ = seconds;
        JetLifeTime_ = seconds;
        ++TNozzleJetScales::Writes;
    }
    void ScaleLifeTime(float factor) override { SetScaled(JetLifeTime_, BaseLifeTime_ * factor); }
    float GetJetLifeTime() const { return JetLifeTime_; }
    float GetBaseLifeTime() const { return BaseLifeTime_; }
    void SetSpawnTimeDelta(float seconds)
    {
        BaseSpawnDelta_ = seconds;
        SpawnDelta_ = seconds;
        ++TNozzleJetScales::Writes;
    }
    void ScaleSpawnTimeDelta(float factor) override { SetScaled(SpawnDelta_, BaseSpawnDelta_ * factor); }
    float GetSpawnTimeDelta() const { return BaseSpawnDelta_; }
    float GetScaledSpawnTimeDelta() const { return SpawnDelta_; }
    float GetThickness() override { return Thickness_; }
    void SetThickness(float t) { Thickness_ = t; }
    void SetColor(uint32_t color) { Color_ = color; }
    uint32_t GetColor() const { return Color_; }
    void SetTexture(const std::string& name);
    const std::string& GetTextureName() const { return TextureName_; }
    const std::string& GetParticleName() const { return ParticleName_; }
    TBaseRenderUnit* GetParticleTemplate() const { return ParticleTemplate_; }
    // Whether a tick lays particles rather than trail points (checks).
    bool LaysParticles() const { return LaysParticles_; }
    // The source position the tick reads (checks).
    IDynamicTargetPosition* GetTickSource() const { return Source_; }

    size_t GetPointCount() const { return Count_; }
    // The tick that ends point i while the ticks keep one step (checks).
    uint64_t GetKeptEnd(size_t i) const { return EndAt(i); }
    // Point i (oldest first), brought up to date.
    const FXJetPointRec& GetPoint(size_t i) const;
    uint64_t GetEmittedCount() const { return Emitted_; }
    const TD3DXVector3& GetLastEmitted() const { return LastEmitted_; }
    float GetLastJump() const { return LastJump_; }
    float GetSegmentLength() const { return SegmentLength_; }

    // Steps 1-6 of the strip over the trail transformed by m: the surviving
    // records, newest point first (given back by ReleaseStrip).
    void BuildStrip(const TD3DXMatrix& m);
    const std::vector<ManagedObjectClass*>& GetStrip() const { return Strip_; }
    void ReleaseStrip();
    // Step 7: quads of neighbouring records into v (4 vertices a quad), at
    // most capacity; the number of quads.
    static uint32_t FillStrip(const std::vector<ManagedObjectClass*>& strip, TVertexDiffuseTex1* v, uint32_t capacity);

    // The shared ribbon objects (nullptr without a device).
    static SwapManagerClass* RibbonObjects();

protected:
    ~FXJetClass() override;

private:
    static void SetScaled(float& field, float value)
    {
        if (std::bit_cast<uint32_t>(field) == std::bit_cast<uint32_t>(value)) return;
        field = value;
        ++TNozzleJetScales::Writes;
    }

    // While every tick steps by the same StepD_, trail points are left alone
    // and each knows the tick that ends it; a read catches it up
    // (fx/FX_Ageing.h).
    // A trail point kept in the ring with the pool slot it holds, one line
    // each: ageing reads the oldest point's line and laying writes the next
    // one's, and neither touches the slot's record (the pool still counts
    // one slot a point). A trail that empties starts again at the first
    // entry, so a point laid and ended every tick keeps to one line. The
    // ring is a record of its own, made with the first point: inside the
    // unit it would take the unit past the record heap's largest class, and
    // its MaxPoints lines (not a power of two) spread the rings' first
    // entries over the cache's sets.
    static constexpr uint32_t RingSize = MaxPoints;
    struct TPoint {
        FXJetPointRec P;
        ManagedObjectClass* Slot;
        uint8_t Pad[8];
    };
    static_assert(sizeof(TPoint) == 64);
    TPoint& Ref(size_t i) const
    {
        // i < 2 RingSize - Head_.
        size_t at = Head_ + i;
        if (at >= RingSize) at -= RingSize;
        return Ring_[at];
    }
    uint64_t EndAt(size_t i) const;
    FXJetPointRec& Point(size_t i) const { return Ref(i).P; }
    void CatchUp(FXJetPointRec& p) const;
    void SyncRecord(size_t i) const;
    // A dropped point's slot goes back to the pool, but the last one is kept
    // in spare for the point laid next in the same tick (the pool would hand
    // that very slot out again; its bookkeeping, which touches another
    // record's slot, is spared).
    static void DropSlot(const TPoint& point, ManagedObjectClass*& spare);
    // Drops the points i for which drop(i) holds, keeping the order.
    template <class F>
    void DropPoints(F&& drop, ManagedObjectClass*& spare);
    void NoteEnds();

    void SourcePositionSet() override { Source_ = GetSourcePosition(); }
    void Age(float dt, ManagedObjectClass*& spare);
    // Takes spare's slot, if any, for the point; source: where the source
    // is now, when the caller has just asked it (nullptr: ask it).
    void EmitPoint(const TD3DXVector3& p, ManagedObjectClass*& spare, const TD3DXVector3* source = nullptr);
    // Gives back spare's slot, if any.
    static void FreeSpare(ManagedObjectClass*& spare);
    void SpawnParticle(const TD3DXVector3& p);
    void ReleaseTrail();
    // The age of a point at p: how long ago the source was there (source as
    // for EmitPoint).
    float AgeAt(const TD3DXVector3& p, const TD3DXVector3* source = nullptr) const;

    // What a tick and SetThrust read, side by side and followed by the tick
    // order's notes: right after the base and the interfaces' pointers they
    // fill two lines (a line more per jet a tick when they spread; checked
    // in the .cpp).
    float BaseLifeTime_ = 0, JetLifeTime_ = 100;
    float SpawnDelta_ = 0.3f, BaseSpawnDelta_ = 0.3f;
    uint32_t Color_ = 0;
    uint32_t AgeColor_ = 0;  // the colour of the last ageing
    float StepD_ = 0;  // seconds: the settled step
    float LastD_ = 0;  // seconds: the last step
    uint64_t Ages_ = 0;  // ticks aged
    uint64_t NextEnd_ = 0;  // the first tick that ends a point (settled)
    uint64_t Emitted_ = 0;
    static_assert(MaxPoints <= 255);
    uint8_t Head_ = 0;  // trail points in Ring_, from here
    uint8_t Count_ = 0;
    uint8_t Fresh_ = 0;  // the newest points, laid since the last ageing
    bool Settled_ = false, HaveLastD_ = false;
    bool EndsInOrder_ = true;  // ends never earlier towards the newest
    // ParticleTemplate_ is set (SetParticleTemplate keeps it so): the tick
    // asks this, and the pointer lies past these lines.
    bool LaysParticles_ = false;
    // GetSourcePosition() (kept so by SourcePositionSet): the base's own
    // lies on a line the tick reads for nothing else.
    IDynamicTargetPosition* Source_ = nullptr;
    // Trail points, oldest first, Count_ of them from Head_ (nullptr until
    // the first point).
    TPoint* Ring_ = nullptr;

    // A tick reads a dozen lines of the unit, its position source, the
    // source's helper and the helper's parent, and the ring's entries of the
    // oldest point and of the one laid next: asked for ahead along the order
    // jets tick in (render/RE_TickAhead.h). Noted is the helper; the rest
    // follows from the jet's own fields, and the note ends the hot fields'
    // second line. The helper's parent is not noted: the jets of one unit
    // share it, so only the first waits for it.
    using TTickReads = TTickAhead<FXJetClass, 1>::TReads;
    friend class TTickAhead<FXJetClass, 1>;
    void AskForLines() const;
    TTickReads NoteReads() const;
    void AskForReads(const TTickReads& noted) const;
    TTickAhead<FXJetClass, 1> TickAhead_;

    TBaseRenderUnit* ParticleTemplate_ = nullptr;
    void SetParticleTemplate(TBaseRenderUnit* t)
    {
        ParticleTemplate_ = t;
        LaysParticles_ = t != nullptr;
    }
    TD3DXVector3 LastEmitted_{};
    float LastJump_ = 0, SegmentLength_ = 200;
    float Thickness_ = 10;
    std::string TextureName_;
    std::string ParticleName_;
    bool ParticleResolved_ = false;  // on a template: looked up once
    std::vector<ManagedObjectClass*> Strip_;
    bool HoldsRibbons_ = false;
};
