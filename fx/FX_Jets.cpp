/*
 * Lays a trail of points behind a moving source and draws it as a flat ribbon, or spawns particles
 * along the path instead. The points lie in a ring, oldest first; a tick that is not frozen ages
 * them and then lays a new one. While ticks keep the same step, ageing is put off: a point knows
 * the tick it ends at, and its life and colour are worked out when read. RenderSelf turns the
 * points into strip records, newest first, and copies them into vertex buffers shared between
 * jets. Point and strip records are borrowed from pools and have to be given back once each.
 */
#include "fx/FX_Jets.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Ageing.h"
#include "fx/FX_Particles.h"
#include "platform/gfx_heap.h"
#include "render/RE_Buffers.h"
#include "render/RE_D3D.h"
#include "render/RE_Materials.h"
#include "render/RE_Math.h"
#include "render/RE_MeshTable.h"
#include "render/RE_ObjManager.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_Shader.h"
#include "scene/RE_DynamicPosition.h"

static_assert(sizeof(FXJetStripRec) + sizeof(void*) <= 76, "a strip record must leave the slot field free");

namespace {

constexpr uint32_t RibbonCount = 4;
constexpr uint32_t RibbonTechnique = 60;
// Additive and depth-tested like the sprites, never written to depth.
constexpr uint64_t RibbonSetStates = RS_ZWRITE_OFF | RS_LIGHTING_OFF;
constexpr uint64_t RibbonRestoreStates = RS_ZWRITE_ON | RS_LIGHTING_ON;

struct TCorner {
    float X, Y, U, V;
};
// FillStrip writes its positions in this same order, so U runs along the trail and V across it.
constexpr TCorner Corners[4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};

// One set of ribbon objects for every jet: a jet fills and draws one of
// them at a time, so a set per jet (4 x 1200 vertices) would only cost
// memory. It lives while any jet does and belongs to the device it was made on.
struct TRibbons {
    SwapManagerClass Swap{"jet"};
    gfx::IDevice* Device = nullptr;
    // Counts the jets that have called Init and not yet Free; the last one to leave drops the set.
    int32_t Users = 0;
    bool Made = false;

    // The manager is destroyed and built again in place, so the set keeps its address. Users is
    // left alone, because jets can still be alive when a change of device brings us here.
    void Drop()
    {
        Swap.FreeObjects();
        Swap.~SwapManagerClass();
        new (&Swap) SwapManagerClass("jet");
        Made = false;
        Device = nullptr;
    }
};

TRibbons& Ribbons()
{
    static TRibbons r;
    return r;
}

void MakeRibbons(TRibbons& r)
{
    r.Made = true;
    r.Device = d3dd.get();
    for (uint32_t i = 0; i < RibbonCount; ++i) {
        TRenderObject* ro = TRenderObject::CreateByFlags(gfx::D3DPOOL_MANAGED, RibbonSetStates, RibbonRestoreStates,
                                                         RO_INDEXEDQUADLIST, 0, FXJetClass::QuadCapacity, 0);
        ro->SetName("jet");
        if (ROMaterialClass* m = ro->GetMaterial(0)) {
            m->SetTexturingTechnique(RibbonTechnique);
            // The ribbon is seen from either face as the ship turns.
            m->SetTwoSided();
            // Nothing is drawn from a new object until a jet has filled it and set a count.
            m->SetPrimitiveCount(0);
            if (IIndexBuffer* ib = m->GetIB()) {
                void* data = nullptr;
                if (ib->Lock(data, 0, 6 * FXJetClass::QuadCapacity, 0) == 0 && data) {
                    // Two triangles per quad over its own four vertices: quad 2 gets 8, 9, 10 and
                    // 10, 11, 8. The pattern is the same for every jet, so it is written just
                    // once.
                    static constexpr uint32_t Pattern[6] = {0, 1, 2, 2, 3, 0};
                    for (uint32_t q = 0; q < FXJetClass::QuadCapacity; ++q)
                        for (uint32_t k = 0; k < 6; ++k) ib->SetIndex(data, 6 * q + k, 4 * q + Pattern[k]);
                    ib->Unlock();
                    ib->ComputeIndexRange();
                }
            }
        }
        void* data = nullptr;
        if (ro->LockVertices(data, 0, 4 * FXJetClass::QuadCapacity, 0) == 0 && data) {
            auto* v = static_cast<TVertexDiffuseTex1*>(data);
            for (uint32_t q = 0; q < FXJetClass::QuadCapacity; ++q)
                for (uint32_t c = 0; c < 4; ++c)
                    v[4 * q + c] = {Corners[c].X, Corners[c].Y, 0, 0x80808080u, Corners[c].U, Corners[c].V};
            ro->UnlockVertices();
        }
        r.Swap.Add(ro);
    }
}

template <class T>
T* Rec(ManagedObjectClass* slot)
{
    // An unchecked cast: the caller has to name the type of the pool the slot came from.
    return static_cast<T*>(slot->GetData());
}

TD3DXVector3 Sub(const TD3DXVector3& a, const TD3DXVector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Length(const TD3DXVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The first three components of (p, 1) x m.
TD3DXVector3 Transform(const TD3DXVector3& p, const TD3DXMatrix& m)
{
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

// Removes the marked records, giving them back.
void DropMarked(std::vector<ManagedObjectClass*>& strip)
{
    // The predicate frees records as it goes, which works because remove_if applies it exactly
    // once per element. The survivors keep their order, on which the pairing in BuildStrip
    // depends.
    auto end = std::remove_if(strip.begin(), strip.end(), [](ManagedObjectClass* s) {
        if (!Rec<FXJetStripRec>(s)->Drop) return false;
        s->FreeObj();
        return true;
    });
    strip.erase(end, strip.end());
}

uint64_t Tick64(const uint32_t (&halves)[2])
{
    // The low half comes first: tick 0x100000002 is stored as {2, 1}.
    return uint64_t(halves[0]) | uint64_t(halves[1]) << 32;
}

void SetTick64(uint32_t (&halves)[2], uint64_t tick)
{
    halves[0] = uint32_t(tick);
    halves[1] = uint32_t(tick >> 32);
}

bool JetsFrozen()
{
    if (RenderPause && RenderPause->IsPaused()) return true;
    // The setting's default is 0: no table, no jets.
    return !GameMeshTable || !GameMeshTable->SettingIs("nozzlesEnable", "1");
}

}  // namespace

SwapManagerClass* FXJetClass::RibbonObjects()
{
    TRibbons& r = Ribbons();
    // Objects made on another device can't be used on this one, so they are dropped and made anew.
    // The set is built at the first request, not in Init, and the result is null while there is no
    // device.
    if (r.Made && r.Device != d3dd.get()) r.Drop();
    if (!r.Made && d3dd && r.Users > 0) MakeRibbons(r);
    return r.Made ? &r.Swap : nullptr;
}

void FXJetClass::Init(TBaseRenderUnit* parent)
{
    FXBaseClass::Init(parent);
    ++Ribbons().Users;
    // Remembers that this jet was counted, so that Free takes it off the count once even if it is
    // called again.
    HoldsRibbons_ = true;
    // Reserved once: a strip never grows past this.
    Strip_.reserve(MaxPoints);
}

bool FXJetClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_INozzleJet) {
        *out = static_cast<INozzleJet*>(this);
        return true;
    }
    return FXBaseClass::QueryInterface(iid, out);
}

void FXJetClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    SegmentLength_ = 200;
    JetLifeTime_ = 100;
    ++TNozzleJetScales::Writes;
    Thickness_ = 10;
    _Set(BRU_FX | BRU_BLENDED | BRU_JET);
    Emitted_ = 0;
    SpawnDelta_ = 0.3f;
    LastEmitted_ = {};
    LastJump_ = 0;
}

void FXJetClass::ReleaseTrail()
{
    for (size_t i = 0; i < Count_; ++i) Ref(i).Slot->FreeObj();
    // Settled_ and StepD_ are left as they are: they describe the rhythm of the ticks, not the
    // points.
    Head_ = Count_ = Fresh_ = 0;
    NextEnd_ = fxage::Never;
    EndsInOrder_ = true;
    ReleaseStrip();
}

void FXJetClass::ReleaseStrip()
{
    for (ManagedObjectClass* s : Strip_) s->FreeObj();
    Strip_.clear();
}

bool FXJetClass::DiscardBRU()
{
    // A pooled jet is handed out again as it stands: a trail kept here would
    // start the next ship's jet with this one's points, a streak across the
    // scene, and its records would never go back to their pools.
    ReleaseTrail();
    _Clear(BRU_NOZZLEON | BRU_JETRELEASED);
    SetParticleTemplate(nullptr);
    ParticleName_.clear();
    // The particle children go with the base's discard of the children.
    return DiscardToPool();
}

FXJetClass::~FXJetClass()
{
    // The ring outlives Free and a stay in the pool and goes with the object. The size has to
    // match the one EmitPoint allocates.
    if (Ring_) gfx::FreeRecord(Ring_, sizeof(TPoint) * RingSize);
}

void FXJetClass::Free()
{
    TickAhead_.Leave(*this);
    ReleaseTrail();
    SetParticleTemplate(nullptr);
    if (HoldsRibbons_) {
        HoldsRibbons_ = false;
        TRibbons& r = Ribbons();
        if (--r.Users <= 0) {
            r.Users = 0;
            r.Drop();
        }
    }
    FXBaseClass::Free();
}

void FXJetClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The source is cast across to the engine object, since the two pointers are of different
    // bases and can't be compared directly. The jet is only flagged, so the trail can run out
    // before RenderSelf releases it.
    if (msg == EM_TARGET_LOST && sender && sender == dynamic_cast<TEngineObject*>(GetSourcePosition()))
        _Set(BRU_JETRELEASED);
    FXBaseClass::Message(sender, msg, param);
}

void FXJetClass::SetTexture(const std::string& name)
{
    TextureName_ = name;
    if (name.empty()) {
        FXBaseClass::SetTexture(nullptr);
        return;
    }
    SetTextureByName(name);
}

const FXJetPointRec& FXJetClass::GetPoint(size_t i) const
{
    // A stored point may be many ticks behind, so it is brought up to date before anyone sees it.
    SyncRecord(i);
    return Point(i);
}

FXBaseClass* FXJetClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    auto value = [&entry](const std::string& key) { return LuaEvalStr(entry + "." + key); };
    // A key that is absent leaves the value set by InitBRU.
    if (const std::string v = value("lifetime"); !v.empty()) SetLifeTime(static_cast<float>(ads2f(v, "SetLifeTime")));
    if (const std::string v = value("color"); !v.empty()) Color_ = static_cast<uint32_t>(ads2i("$" + v, "FXJetClass.CreateFromLua: color"));
    if (const std::string v = value("texture"); !v.empty()) SetTexture(v);
    if (const std::string v = value("thickness"); !v.empty())
        Thickness_ = static_cast<float>(ads2f(v, "FXJetClass.CreateFromLua: Thickness"));
    if (const std::string v = value("spawntimer_sec"); !v.empty())
        SetSpawnTimeDelta(static_cast<float>(ads2f(v, "SetSpawnTimeDelta")));
    else
        SetSpawnTimeDelta(0.3f);
    const std::string count = LuaEvalStr("length(" + entry + ".particles)");
    if (!count.empty() && count != "0") {
        // More than one particle is reported and none is taken, which leaves a plain ribbon jet.
        if (count != "1") {
            ReportError("FXJetClass.CreateFromLua: " + id + ": particle can be one only", "mhl");
            return this;
        }
        // Just the name is kept here. The template is looked up at the first copy, so the named
        // effect need not exist yet.
        ParticleName_ = value("particles[1]");
    }
    return this;
}

TBaseRenderUnit* FXJetClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    auto* jet = dynamic_cast<FXJetClass*>(copy);
    if (!jet) return copy;
    jet->SetName(GetName());
    jet->SetLifeTime(JetLifeTime_);
    jet->Color_ = Color_;
    jet->TextureName_ = TextureName_;
    jet->FXBaseClass::SetTexture(FXBaseClass::GetTexture());
    jet->Thickness_ = Thickness_;
    jet->SetSpawnTimeDelta(BaseSpawnDelta_);
    if (!ParticleResolved_ && !ParticleName_.empty()) {
        // Set before the search, so a name that is not found is not looked for again at each copy.
        ParticleResolved_ = true;
        SetParticleTemplate(FindFXTemplate(ParticleName_, &FXTemplateList()));
    }
    jet->ParticleName_ = ParticleName_;
    jet->SetParticleTemplate(ParticleTemplate_);
    return copy;
}

void FXJetClass::SetFromDescStruct(const FXDescrStruct* descriptor)
{
    if (_PParent) SetViewportID(_PParent->GetViewportID());
    if (!descriptor || !descriptor->JetBRU) return;
    SetSourcePosition(descriptor->JetBRU);
    // Starts the measured path at the source. From the zero set in InitBRU, the first jump would
    // be the source's distance from the origin.
    if (IDynamicTargetPosition* p = GetSourcePosition()) p->GetPosition(LastEmitted_);
}

void FXJetClass::Tick(float dt)
{
    TickAhead_.Start(*this);
    // A frozen tick leaves the trail untouched: no point ages and none is laid, so the ribbon
    // stands still during a pause.
    if (JetsFrozen()) return;
    FXBaseClass::Tick(dt);
    if (!LaysParticles_)
        UpdateTrail(dt);
    else
        UpdateParticleTrail(dt);
    TickAhead_.End(NoteReads());
}

void FXJetClass::AskForLines() const
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winvalid-offsetof"
    // From the nozzle interface's pointer before them to the notes: two lines
    // (units start on a line: platform/gfx_heap.h).
    static_assert((offsetof(FXJetClass, BaseLifeTime_) - sizeof(void*)) / 64 + 1 ==
                      (offsetof(FXJetClass, TickAhead_) + sizeof(TickAhead_) - 1) / 64);
#pragma clang diagnostic pop
    for (const void* line : {static_cast<const void*>(this), static_cast<const void*>(&Flags_),
                             static_cast<const void*>(&Rotator_), static_cast<const void*>(&LifeTime_),
                             static_cast<const void*>(&BaseLifeTime_), static_cast<const void*>(&NextEnd_)})
        __builtin_prefetch(line);
}

FXJetClass::TTickReads FXJetClass::NoteReads() const
{
    // The source's helper.
    TBaseRenderUnit* helper = nullptr;
    if (IDynamicTargetPosition* src = Source_) src->GetHelperBRU(helper);
    // The helper is noted as a number, a hint for the address sums in AskForReads; results never
    // depend on it.
    return {reinterpret_cast<uintptr_t>(helper)};
}

void FXJetClass::AskForReads(const TTickReads& noted) const
{
    // The source's cache, the helper's world and walk line (the base's
    // fields lie in any unit where they lie in this one), the oldest point's
    // entry in the ring and the one the point laid next takes (the same
    // while a trail keeps one point).
    const TBaseRenderUnit* self = this;
    const auto* helper = reinterpret_cast<const TBaseRenderUnit*>(noted[0]);
    const auto source = reinterpret_cast<uintptr_t>(Source_);
    // Addresses that can't be formed are 0 and skipped. A prefetch changes no state, so this list
    // affects speed alone.
    for (uintptr_t at : {source, source ? source + 32 : 0, FieldIn(helper, self, &Flags_),
                         FieldIn(helper, self, &World_._41), Ring_ ? reinterpret_cast<uintptr_t>(&Ref(0)) : 0,
                         Ring_ && Count_ > 1 ? reinterpret_cast<uintptr_t>(&Ref(Count_)) : 0})
        if (at) __builtin_prefetch(reinterpret_cast<const void*>(at));
}

uint64_t FXJetClass::EndAt(size_t i) const
{
    // The absolute tick, on the Ages_ count, at which the point is spent. It is kept up only while
    // Settled_ holds.
    return Tick64(Point(i).End);
}

void FXJetClass::CatchUp(FXJetPointRec& p) const
{
    // Behind the last tick only while settled: every tick since At stepped by StepD_.
    const uint64_t at = Tick64(p.At);
    if (at == Ages_) return;
    // Read every frame, a point is one tick behind.
    p.Before = at + 1 == Ages_ ? p.Remaining : fxage::Advance(p.Remaining, StepD_, Ages_ - 1 - at);
    p.Remaining = p.Before - StepD_;
    SetTick64(p.At, Ages_);
}

void FXJetClass::SyncRecord(size_t i) const
{
    FXJetPointRec& p = Point(i);
    CatchUp(p);
    // A point not aged yet keeps the colour it was laid with.
    if (i + Fresh_ >= Count_) return;
    const float alpha = float(AgeColor_ >> 24) / 255.0f;
    // The jet's alpha and the point's life both dim the RGB: alpha 0x80 is about 0.502, and at
    // half life the factor is about 0.251.
    p.Color = ScaleColorRGB(AgeColor_, alpha * LifeFraction(p.LifeTime, p.Before));
}

void FXJetClass::DropSlot(const TPoint& point, ManagedObjectClass*& spare)
{
    // Holds back at most one slot, so that EmitPoint can reuse it without a trip to the pool; an
    // earlier spare goes back first.
    FreeSpare(spare);
    spare = point.Slot;
}

void FXJetClass::FreeSpare(ManagedObjectClass*& spare)
{
    if (spare) spare->FreeObj();
    spare = nullptr;
}

template <class F>
void FXJetClass::DropPoints(F&& drop, ManagedObjectClass*& spare)
{
    // Closes the gaps in place and keeps the order. As kept is never ahead of i, no point is
    // overwritten before it has been tested: dropping 0 and 2 of four moves 1 to 0 and 3 to 1.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < Count_; ++i) {
        if (drop(i)) {
            DropSlot(Ref(i), spare);
            continue;
        }
        if (kept != i) Ref(kept) = Ref(i);
        ++kept;
    }
    Count_ = static_cast<uint8_t>(kept);
    if (kept == 0) Head_ = 0;
}

void FXJetClass::NoteEnds()
{
    NextEnd_ = fxage::Never;
    EndsInOrder_ = true;
    uint64_t last = 0;
    for (uint32_t i = 0; i < Count_; ++i) {
        const uint64_t end = EndAt(i);
        // A newer point can end sooner than an older one, for example after the jet's life was
        // shortened. Ends of 20, 25 and 23 clear the flag, and NextEnd_ becomes 20.
        if (end < last) EndsInOrder_ = false;
        last = end;
        NextEnd_ = std::min(NextEnd_, end);
    }
}

void FXJetClass::Age(float dt, ManagedObjectClass*& spare)
{
    // Each point: colour from its life fraction, then remaining -= dt; the
    // points whose remaining life is not above 0 go. The colour waits for a
    // read (it needs only the life before this tick and this tick's jet
    // colour); while ticks keep one step, so does the remaining life.
    const float d = dt * 0.001f;
    // Counted even when there are no points, since At and End are measured on this count.
    const uint64_t now = ++Ages_;
    AgeColor_ = Color_;
    // Whatever lies in the ring now is aged by this tick; points laid afterwards count as fresh
    // again.
    Fresh_ = 0;
    // The bits are compared, since putting off the subtraction gives the same result only if the
    // step is exactly the same.
    const bool same = HaveLastD_ && std::bit_cast<uint32_t>(d) == std::bit_cast<uint32_t>(LastD_);
    HaveLastD_ = true;
    LastD_ = d;
    if (Settled_ && same) {
        // The usual case: no point is due, so the tick touches none of them.
        if (NextEnd_ > now) return;
        if (EndsInOrder_) {
            // With the ends in order, the points due sit at the front, and moving Head_ on, with a
            // wrap at RingSize, is enough.
            while (Count_ > 0 && EndAt(0) <= now) {
                DropSlot(Ref(0), spare);
                Head_ = static_cast<uint8_t>(Head_ + 1 == RingSize ? 0 : Head_ + 1);
                --Count_;
            }
            if (Count_ == 0) Head_ = 0;
            NextEnd_ = Count_ > 0 ? EndAt(0) : fxage::Never;
            return;
        }
        DropPoints([this, now](uint32_t i) { return EndAt(i) <= now; }, spare);
        NoteEnds();
        return;
    }
    for (uint32_t i = 0; i < Count_; ++i) {
        FXJetPointRec& p = Point(i);
        const uint64_t at = Tick64(p.At);
        // A point may be several ticks behind from the settled time, and those ticks ran at the
        // old step. StepD_ must therefore keep its old value until this loop is done.
        const float before = at + 1 == now ? p.Remaining : fxage::Advance(p.Remaining, StepD_, now - 1 - at);
        p.Before = before;
        p.Remaining = before - d;
        SetTick64(p.At, now);
    }
    // Written as "not above 0" so that a life that is NaN goes too.
    DropPoints([this](uint32_t i) { return !(Point(i).Remaining > 0); }, spare);
    // A step met twice running settles: from here each point knows its end.
    Settled_ = same && fxage::Steppable(d);
    if (!Settled_) return;
    StepD_ = d;
    for (uint32_t i = 0; i < Count_; ++i) {
        FXJetPointRec& p = Point(i);
        const uint64_t steps = fxage::StepsToEnd(p.Remaining, d);
        // Capped at Never, so the sum can't wrap round. At tick 100, a life of 0.05 with steps of
        // 0.016 needs four steps and ends at 104.
        SetTick64(p.End, steps > fxage::Never - now ? fxage::Never : now + steps);
    }
    NoteEnds();
}

float FXJetClass::AgeAt(const TD3DXVector3& p, const TD3DXVector3* source) const
{
    IDynamicTargetPosition* src = Source_;
    TD3DXVector3 s{}, v{};
    if (src) {
        if (source)
            s = *source;
        else
            src->GetPosition(s);
        src->GetVelocity(v);
    }
    const float vv = v.x * v.x + v.y * v.y + v.z * v.z;
    // A source that is missing or slower than 0.01 gives the full life as the age. EmitPoint then
    // stores a remaining life of 0, and the point goes at the next ageing, so a standing source
    // leaves no trail.
    if (!(vv > 0.0001f)) return JetLifeTime_;
    // The time the source took from p to where it is now: 30 units at a speed of 100 make 0.3
    // seconds.
    return Length(Sub(s, p)) / std::sqrt(vv);
}

void FXJetClass::EmitPoint(const TD3DXVector3& p)
{
    // Used along the particle path, where no slot is taken and so none can be left over.
    ManagedObjectClass* none = nullptr;
    EmitPoint(p, none);
}

void FXJetClass::EmitPoint(const TD3DXVector3& p, ManagedObjectClass*& spare, const TD3DXVector3* source)
{
    if (Count_ >= MaxPoints || !Source_) return;
    if (LaysParticles_) {
        SpawnParticle(p);
        return;
    }
    ManagedObjectClass* slot = spare;
    // The slot now belongs to the new point; clearing the caller's variable keeps its FreeSpare
    // from giving it back.
    spare = nullptr;
    if (!slot) slot = TrailPointPool()->GetRecord();
    if (!slot) return;
    if (!Ring_) Ring_ = static_cast<TPoint*>(gfx::AllocateRecord(sizeof(TPoint) * RingSize));
    TPoint& point = Ref(Count_);
    point.Slot = slot;
    FXJetPointRec* rec = &point.P;
    rec->Position = p;
    // The first point of an empty trail starts with no alpha, so 0x80FF8040 becomes 0x00FF8040.
    rec->Color = Count_ == 0 ? (Color_ & 0x00FFFFFFu) : Color_;
    rec->LifeTime = JetLifeTime_;
    rec->Remaining = JetLifeTime_ - AgeAt(p, source);
    ++Emitted_;
    rec->Before = 0;
    // Stamped with the current tick, so CatchUp does not charge the point for time before it was
    // laid.
    SetTick64(rec->At, Ages_);
    uint64_t end = fxage::Never;
    if (Settled_) {
        const uint64_t steps = fxage::StepsToEnd(rec->Remaining, StepD_);
        end = steps > fxage::Never - Ages_ ? fxage::Never : Ages_ + steps;
        // The points already in the ring are in order up to here, so comparing with the last one
        // is enough.
        if (Count_ > 0 && end < EndAt(Count_ - 1)) EndsInOrder_ = false;
        NextEnd_ = std::min(NextEnd_, end);
    }
    SetTick64(rec->End, end);
    ++Count_;
    ++Fresh_;
}

void FXJetClass::SpawnParticle(const TD3DXVector3& p)
{
    const float age = AgeAt(p);
    // A particle this old would start with no life left, so none is made. Younger ones get what
    // remains, and those laid further back along the path go out sooner.
    if (!(age < BaseLifeTime_)) return;
    FXDescrStruct desc;
    desc.Position = p;
    desc.ParticlePosition = p;
    TBaseRenderUnit* unit = SpawnEffect(ParticleTemplate_, &desc);
    auto* particle = dynamic_cast<FXParticleClass*>(unit);
    if (!particle) return;
    particle->SetColors(Color_);
    particle->SetLifeTime(BaseLifeTime_ - age);
    particle->SetSize(SegmentLength_);
}

void FXJetClass::UpdateTrail(float dt)
{
    TD3DXVector3 s{};
    IDynamicTargetPosition* src = Source_;
    if (src) src->GetPosition(s);
    ManagedObjectClass* spare = nullptr;
    // The ageing moves nothing: the source is still where it was asked.
    Age(dt, spare);
    // Laid after the ageing, so the point is not aged in its own tick and can take over a slot
    // just freed. If it was not used, the spare goes back below.
    EmitPoint(s, spare, src ? &s : nullptr);
    FreeSpare(spare);
}

void FXJetClass::UpdateParticleTrail(float dt)
{
    IDynamicTargetPosition* src = Source_;
    TD3DXVector3 s{};
    if (src) src->GetPosition(s);
    ManagedObjectClass* spare = nullptr;
    // Ribbon points still in the ring have to age here as well.
    Age(dt, spare);
    FreeSpare(spare);
    if (!src) return;
    TBaseRenderUnit* unit = nullptr;
    if (src->GetHelperBRU(unit) && unit && !unit->_Is(BRU_VISIBLE)) return;
    SegmentLength_ = Thickness_ * 0.5f;
    LastJump_ = Length(Sub(s, LastEmitted_));
    // A thickness of 0 would give a segment of 0 and no end of points.
    if (!(SegmentLength_ > 0) || LastJump_ < SegmentLength_) return;
    // Whole segments only, and the rest waits for later: thickness 10 gives segments of 5, so a
    // jump of 23 lays 4 points and leaves LastEmitted_ 3 short of the source.
    const auto n = static_cast<int64_t>(LastJump_ / SegmentLength_);
    if (_Is(BRU_NOZZLEON) && LastJump_ < 100) {
        const float k = SegmentLength_ / LastJump_;
        const TD3DXVector3 step{(s.x - LastEmitted_.x) * k, (s.y - LastEmitted_.y) * k, (s.z - LastEmitted_.z) * k};
        for (int64_t i = 0; i < n; ++i) {
            LastEmitted_ = {LastEmitted_.x + step.x, LastEmitted_.y + step.y, LastEmitted_.z + step.z};
            EmitPoint(LastEmitted_);
        }
        return;
    }
    // With the nozzle off, or after a jump of 100 or more, the path is skipped rather than filled,
    // so no row of particles bridges the gap.
    LastEmitted_ = s;
}

void FXJetClass::BuildStrip(const TD3DXMatrix& m)
{
    ReleaseStrip();
    // The points brought up to date in one pass first: their records are
    // fetched side by side rather than one at a time in the loop below.
    for (size_t i = 0; i < Count_; ++i) SyncRecord(i);
    // Newest first, so if the pool runs dry it is the old end of the trail that is left off.
    for (size_t i = Count_; i-- > 0;) {
        ManagedObjectClass* slot = StripVertexPool()->GetRecord();
        if (!slot) break;
        const FXJetPointRec* p = &Point(i);
        FXJetStripRec* r = Rec<FXJetStripRec>(slot);
        *r = FXJetStripRec{};
        r->Position = Transform(p->Position, m);
        r->Color = p->Color;
        Strip_.push_back(slot);
    }
    // Goes along the strip in order, and each pair sees what the one before it wrote. The last
    // record is never the first of a pair, so it takes its values from its neighbour.
    auto pairs = [this](auto&& f) {
        for (size_t i = 0; i + 1 < Strip_.size(); ++i) f(*Rec<FXJetStripRec>(Strip_[i]), *Rec<FXJetStripRec>(Strip_[i + 1]));
    };
    // 2: the newer of two points closer than 10 view units goes.
    pairs([](FXJetStripRec& a, FXJetStripRec& b) {
        a.Direction = Sub(b.Position, a.Position);
        b.Direction = a.Direction;
        // Distances are those between the original neighbours, as records go only after the pass.
        // Points at 0, 6 and 12 on a line lose the first two.
        if (Length(a.Direction) < 10) a.Drop = 1;
    });
    DropMarked(Strip_);
    // 3: smoothing.
    pairs([](FXJetStripRec& a, FXJetStripRec& b) {
        // The averaged value feeds the next pair: lengths 8, 4, 4 along one axis become 8, 6, 5,
        // which eases a bend out over several points.
        b.Direction = {(a.Direction.x + b.Direction.x) * 0.5f, (a.Direction.y + b.Direction.y) * 0.5f,
                       (a.Direction.z + b.Direction.z) * 0.5f};
    });
    // 4: the side, across the direction in the view plane.
    const float thickness = Thickness_;
    pairs([thickness](FXJetStripRec& a, FXJetStripRec& b) {
        const TD3DXVector3& d = a.Direction;
        // A direction of (3, 4, 0) gives (4, -3, 0), which is scaled to (0.8, -0.6, 0). A
        // direction straight along the view has no side and can't be scaled.
        a.Side = {d.y, -d.x, 0};  // (0, 0, -1) x d
        const float len = Length(a.Side);
        if (len < 0.001f) {
            a.Drop = 1;
        } else {
            a.Side = {a.Side.x / len, a.Side.y / len, a.Side.z / len};
        }
        a.Width = thickness;
        b.Width = a.Width;
        b.Side = a.Side;
        b.Drop = a.Drop;
    });
    DropMarked(Strip_);
    // 5: no twist.
    pairs([](FXJetStripRec& a, FXJetStripRec& b) {
        // Opposite sides would cross the quad's edges. A flipped side is what the next pair
        // compares with, so the whole strip ends up facing one way.
        if (a.Side.x * b.Side.x + a.Side.y * b.Side.y + a.Side.z * b.Side.z < 0) b.Side = {-b.Side.x, -b.Side.y, -b.Side.z};
    });
    // 6: the vertex pairs (the minus vertex in place of the direction).
    auto edges = [](FXJetStripRec& r) {
        // The width goes to both sides, so a thickness of 10 gives a ribbon 20 wide. Direction is
        // overwritten here, so the steps that read it have to come first. Inner records pass
        // through twice with the same result, as only Position, Side and Width are read.
        const TD3DXVector3 off{r.Side.x * r.Width, r.Side.y * r.Width, r.Side.z * r.Width};
        r.Plus = {r.Position.x + off.x, r.Position.y + off.y, r.Position.z + off.z};
        r.Direction = {r.Position.x - off.x, r.Position.y - off.y, r.Position.z - off.z};
    };
    pairs([&edges](FXJetStripRec& a, FXJetStripRec& b) {
        edges(a);
        edges(b);
    });
    DropMarked(Strip_);
}

uint32_t FXJetClass::FillStrip(const std::vector<ManagedObjectClass*>& strip, TVertexDiffuseTex1* v, uint32_t capacity)
{
    if (strip.size() < 2) return 0;
    // One quad fewer than there are records, cut to what the locked range can hold.
    const uint32_t quads = std::min<uint32_t>(capacity, uint32_t(strip.size() - 1));
    for (uint32_t k = 0; k < quads; ++k) {
        const FXJetStripRec& a = *Rec<FXJetStripRec>(strip[k]);
        const FXJetStripRec& b = *Rec<FXJetStripRec>(strip[k + 1]);
        const TD3DXVector3* pos[4] = {&a.Direction, &b.Direction, &b.Plus, &a.Plus};
        const uint32_t col[4] = {a.Color, b.Color, b.Color, a.Color};
        for (uint32_t c = 0; c < 4; ++c) {
            TVertexDiffuseTex1& out = v[4 * k + c];
            out.x = pos[c]->x;
            out.y = pos[c]->y;
            out.z = pos[c]->z;
            out.diffuse = col[c];
        }
    }
    return quads;
}

void FXJetClass::RenderSelf()
{
    if (_Is(BRU_JETRELEASED)) {
        // A released jet lives on until its trail is too short to draw and its source unit is
        // gone.
        if (Count_ < 2 && !GetSourceUnit()) {
            ReleaseSelf();
            return;
        }
        // Cleared before the update, which then lays no particles and just moves LastEmitted_
        // along.
        _Clear(BRU_NOZZLEON);
        UpdateParticleTrail(0);
    }
    if (Count_ < 2) return;
    SwapManagerClass* swap = RibbonObjects();
    if (!swap || swap->Count() == 0) {
        ReportError("FXJetClass.RenderSelf: FXJetROSwap=nil", "mhl");
        return;
    }
    TRenderObject* ro = nullptr;
    swap->GetNextObj(ro);
    if (!ro) return;
    ROMaterialClass* material = ro->GetMaterial(0);
    if (material) {
        material->SetTexture(0, FXBaseClass::GetTexture());
        material->SetPrimitiveCount(0);
    }
    // From here to the restoring at the end the device holds this jet's transforms, so a return
    // added in between would leave them set for whatever is drawn next.
    TD3DXMatrix savedView = IdentityMatrix, savedWorld = IdentityMatrix, savedProj = IdentityMatrix;
    d3dd->GetTransform(gfx::D3DTS_VIEW, &savedView._11);
    d3dd->GetTransform(gfx::D3DTS_WORLD, &savedWorld._11);
    d3dd->GetTransform(gfx::D3DTS_PROJECTION, &savedProj._11);
    d3dd->SetTransform(gfx::D3DTS_WORLD, &IdentityMatrix._11);
    d3dd->SetTransform(gfx::D3DTS_VIEW, &IdentityMatrix._11);
    // x and y of the strip's space carry the projection's scale, so a width
    // there is the same on screen across and up.
    TD3DXMatrix p0 = savedProj;
    // Takes the perspective and the depth offset out, leaving the scale. With _11 = 1.5 and _22 =
    // 2, a view point at x = 10, y = 10 lands on 15 and 20.
    p0._34 = p0._41 = p0._42 = p0._43 = 0;
    TD3DXMatrix view = IdentityMatrix, wv, m;
    GetViewMatrix(view);
    D3DXMatrixMultiply(wv, GetWorldMatrix(), view);
    D3DXMatrixMultiply(m, wv, p0);
    TD3DXMatrix proj = savedProj;
    // The strip already carries this scale, so it must not be applied a second time.
    proj._11 = proj._22 = 1;
    d3dd->SetTransform(gfx::D3DTS_PROJECTION, &proj._11);
    if (!ParticleTemplate_) {
        BuildStrip(m);
        uint32_t quads = 0;
        if (Strip_.size() >= 2) {
            const uint32_t count = std::min<uint32_t>(QuadCapacity, uint32_t(Strip_.size() - 1));
            void* data = nullptr;
            if (ro->LockVertices(data, 0, 4 * count, gfx::D3DLOCK_DISCARD) == 0 && data) {
                quads = FillStrip(Strip_, static_cast<TVertexDiffuseTex1*>(data), count);
                ro->UnlockVertices();
            }
        }
        // Ten records make 9 quads, 36 vertices and 18 triangles. A failed lock leaves the count
        // at 0 and nothing is drawn.
        if (material) material->SetPrimitiveCount(2 * quads);
        // The vertices are copied by now, so the records go back at once and the next jet can use
        // them.
        ReleaseStrip();
        RenderExtra();
        if (quads > 0 && _Is(BRU_VISIBLE)) ro->Render();
        // The object is shared, so it is left empty for the next jet that gets it.
        if (material) material->SetPrimitiveCount(0);
    }
    d3dd->SetTransform(gfx::D3DTS_VIEW, &savedView._11);
    d3dd->SetTransform(gfx::D3DTS_WORLD, &savedWorld._11);
    d3dd->SetTransform(gfx::D3DTS_PROJECTION, &savedProj._11);
}
