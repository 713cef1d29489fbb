/*
 * Manages effect units from creation to reuse, along with their sounds, their source position and
 * the pools behind them. BRUManClass::CreateUnit compares the requested class with those of its
 * two pools and either takes a pooled unit or initialises an ordinary one. TakeUnit binds a unit
 * to a slot and resets it through ReuseFromPool; DiscardToPool later strips it, notifies its
 * subscribers and gives the slot back while the object stays alive. DropEffectState is the
 * clean-up shared by initialising, discarding and freeing. StructManagerClass does similar work
 * for raw fixed-size records, which carry a pointer back to their slot.
 */
#include "fx/FX_Base.h"

#include <cstring>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Laser.h"
#include "fx/FX_Jets.h"
#include "fx/FX_Library.h"
#include "fx/FX_Particles.h"
#include "render/RE_Counters.h"
#include "render/RE_MeshTable.h"
#include "render/RE_TextureMan.h"
#include "scene/RE_DynamicPosition.h"
#include "sound/SE_SoundEngine.h"

BRUManClass* BRUManager = nullptr;

// --- FXBaseClass -------------------------------------------------------------------------

bool FXBaseClass::QueryInterface(const TGUID& iid, void** out)
{
    // The answer can change during the unit's life: while GetSourceUnit finds nothing, the
    // interface is refused and out is set to null.
    if (iid == IID_IFXSource) {
        *out = GetSourceUnit() ? static_cast<IFXSource*>(this) : nullptr;
        return *out != nullptr;
    }
    if (iid == IID_IUpdatableInterface) {
        *out = static_cast<IUpdatableInterface*>(this);
        return true;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

void FXBaseClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The source is going away by itself, so its pointers are only cleared, not freed; left in
    // place they would dangle.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && sender == SourcePosition_) SetSourceObject(nullptr);
    TBaseRenderUnit::Message(sender, msg, param);
}

void FXBaseClass::DropEffectState()
{
    // The pointer is cleared before Free, so a farewell message from the old source no longer
    // matches SourcePosition_. One already in the destroy list is not freed a second time.
    if (TEngineObject* p = SourcePosition_) {
        SetSourceObject(nullptr);
        if (!p->InDestroyList()) p->Free();
    }
    Conditions_.reset();
    Texture_ = nullptr;
    Sounds_.reset();
    LinkA_ = LinkB_ = LinkC_ = 0;
}

void FXBaseClass::Free()
{
    DropEffectState();
    TBaseRenderUnit::Free();
}

void FXBaseClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_FX);
    // Owned: a re-initialised unit would otherwise leak it or poll its old records.
    DropEffectState();
}

TBaseRenderUnit* FXBaseClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = TBaseRenderUnit::CreateCopy(cls, parent);
    // The cast gives null for a failed copy as well as for one of another class, and both are
    // returned as they are.
    if (auto* fx = dynamic_cast<FXBaseClass*>(copy)) {
        fx->Texture_ = Texture_;
        // The list is shared, not duplicated: a template looked up through one copy serves the
        // others, and a sound added to an existing list shows up in all of them.
        fx->Sounds_ = Sounds_;
    }
    return copy;
}

FXBaseClass* FXBaseClass::CreateFromLua(const std::string& id)
{
    SetName(id);
    const std::string entry = FxEntryExpr(id);
    if (LuaEvalStr(entry + ".id") != id) ReportError("FXE int err: fx[\"" + id + "\"].id <> " + id, "mhl");
    // With poor effects on, the sounds are not read, and Sounds_ is left as it was.
    if (FXPoorEffects()) return this;
    const std::string countExpr = "length(" + entry + ".sounds)";
    const int32_t n =
        ads2i(LuaEvalStr(countExpr), "FXBaseClass.CreateFromLua: script_GetVar(length(fx." + id + ".sounds))");
    auto soundId = [&entry](int32_t i) { return LuaEvalStr(entry + ".sounds[" + IntToStr32(i) + "].id"); };
    // The first pass takes just the sounds whose own entry has player set to "1". For a, b and c
    // with b marked, b alone is added; with none marked, the second pass adds all three. An empty
    // id ends either pass early.
    for (int32_t i = 1; i <= n; ++i) {
        const std::string s = soundId(i);
        if (s.empty()) break;
        if (LuaEvalStr(FxEntryExpr(s) + ".player") == "1") AddSound(s);
    }
    // AddSound creates the list on first use, so null here means that nothing was chosen.
    if (!Sounds_) {
        for (int32_t i = 1; i <= n; ++i) {
            const std::string s = soundId(i);
            if (s.empty()) break;
            AddSound(s);
        }
    }
    return this;
}

void FXBaseClass::AddSound(const std::string& name)
{
    if (!Sounds_) Sounds_ = std::make_shared<std::vector<FXSoundStruct>>();
    Sounds_->push_back({name, nullptr});
}

void FXBaseClass::SpawnSounds(TBaseRenderUnit* parent, const FXDescrStruct* desc)
{
    if (!SoundEngine || !SoundEngine->IsEnabled() || !Sounds_ || !parent) return;
    // Taken by reference so that a template, once found, stays in the shared list. A name that was
    // not found is looked up again at the next spawn.
    for (FXSoundStruct& s : *Sounds_) {
        if (!s.Template) s.Template = FindFXTemplate(s.Name, &FXTemplateList());
        if (!desc) {
            ReportError("FXBaseClass.SpawnSounds: _pdesc=nil", "mhl");
            return;
        }
        if (!s.Template) continue;
        if (TBaseRenderUnit* sound = parent->SpawnEffect(s.Template, desc)) parent->Link(sound);
    }
}

void FXBaseClass::SetTextureByName(const std::string& name)
{
    TextureManagerClass* manager = TextureManager();
    Texture_ = manager ? manager->GetTexture(name, 0, true) : nullptr;
}

void FXBaseClass::SetSourcePosition(TBaseRenderUnit* unit)
{
    if (TEngineObject* old = SourcePosition_) {
        SetSourceObject(nullptr);
        if (!old->InDestroyList()) old->Free();
    }
    auto* p = new DynamicPositionClass();
    // SetSourceObject calls SourcePositionSet before Init runs, so at that moment the new position
    // is not yet tied to unit.
    SetSourceObject(p);
    p->Init(this, "", unit);
}

void FXBaseClass::SetSourceObject(TEngineObject* source)
{
    // Both fields describe one object and must change together. SourceAsPosition_ is null if
    // source is null or lacks the interface. The previous source is not freed here; that is left
    // to the caller.
    SourcePosition_ = source;
    SourceAsPosition_ = dynamic_cast<IDynamicTargetPosition*>(source);
    SourcePositionSet();
}

TBaseRenderUnit* FXBaseClass::GetSourceUnit()
{
    IDynamicTargetPosition* p = GetSourcePosition();
    TBaseRenderUnit* unit = nullptr;
    if (!p || !p->GetHelperBRU(unit)) return nullptr;
    return unit;
}

EventConditionManagerClass* FXBaseClass::GetConditionManager()
{
    // Made on first request and owned by the unit; the returned pointer is valid until
    // DropEffectState resets it.
    if (!Conditions_) Conditions_ = std::make_unique<EventConditionManagerClass>();
    return Conditions_.get();
}

TBaseRenderUnit* FXBaseClass::SpawnByList(TBaseRenderUnit* templ, TBaseRenderUnit* target, int32_t value)
{
    if (FXPoorEffects()) return nullptr;
    // Objects are passed to FXSpawn as handles in decimal text, with "0" for null.
    auto handle = [](TEngineObject* o) { return IntToStr32(static_cast<int32_t>(o ? o->Handle() : 0)); };
    return FXSpawn({"", handle(templ), handle(target), "", IntToStr32(value)});
}

float FXBaseClass::LifeFraction(float total, float remaining)
{
    // A unit without a lifetime would divide by zero.
    if (total == 0) return 0;
    // This is the share of life left, not the share used: total 10 and remaining 4 give 1 - 6 / 10
    // = 0.4.
    return 1.0f - (total - remaining) / total;
}

void FXBaseClass::ReuseFromPool(TBaseRenderUnit* parent)
{
    // No constructor runs when a unit is reused, so traces of its last use are cleared by hand. A
    // new field that keeps state needs a reset here, in Init or in DropEffectState.
    strID.clear();
    Orientation_ = IdentityMatrix;
    Scratch_ = IdentityMatrix;
    Radius_ = 0;
    LocalCentre_ = {};
    BoundingCentre_ = {};
    CMTree_.reset();
    CollisionEvent_ = nullptr;
    LifeTime_ = 0;
    RemainingLife_ = 0;
    // The constructor's own resets, then the class's InitBRU.
    TBaseRenderUnit::Init(parent);
}

bool FXBaseClass::DiscardToPool()
{
    // A unit without a slot does not belong to a pool and takes the ordinary way out.
    if (!GetManagedObject()) return TBaseRenderUnit::DiscardBRU();
    DropEffectState();
    // The instance ends here though the object lives on: its killer, its
    // sounds and whatever tracks it must hear so now, or they would act on
    // the unit's next use.
    NotifyAllSubscribers(EM_SENDER_IS_NO_LONGER_EXISTS, 0);
    // Gives the slot back; the unit itself lives on in it.
    TBaseRenderUnit::DiscardBRU();
    // The object is not destroyed, so it is taken out of the live count and the counter nodes by
    // hand.
    --LiveBRUCount;
    if (ObjCounterNodes) ObjCounterNodes->Remove(this);
    return false;
}

// --- Unit pools ----------------------------------------------------------------------------

// A slot's unit is made when the slot is first taken: the 2,200 units the
// two pools made up front were start-up work most runs never used.
bool BRUUnitsManClass::InitObject(ManagedObjectClass*)
{
    return true;
}

bool BRUUnitsManClass::DeInitObject(ManagedObjectClass* slot)
{
    // A slot that was never taken has no unit to free, and that counts as success.
    if (!slot->GetData()) return true;
    if (auto* unit = slot->GetObjectAs<FXBaseClass>()) unit->Free();
    slot->DeleteStructData();
    return true;
}

FXBaseClass* BRUUnitsManClass::TakeUnit(TBaseRenderUnit* parent)
{
    ManagedObjectClass* slot = nullptr;
    GetObj(slot);
    if (!slot) return nullptr;
    // Must be read before SetData, after which a new unit and a reused one look alike.
    const bool fresh = !slot->GetData();
    if (fresh) {
        // Made as the pool made its units, then handed out as a reused one.
        auto* made = dynamic_cast<FXBaseClass*>(Class_.Init(nullptr));
        if (!made) return nullptr;
        made->SetManagedObject(slot);
        slot->SetData(made);
        ++Made_;
    }
    auto* unit = slot->GetObjectAs<FXBaseClass>();
    if (!unit) return nullptr;
    // A script still holding the handle of the unit's last use would
    // otherwise steer this new effect (a fresh unit's handle was never out).
    if (!fresh) unit->RenewHandle();
    unit->ReuseFromPool(parent);
    // Bound again after the reset so that the link holds whatever Init did; DiscardToPool relies
    // on it to recognise a pooled unit.
    unit->SetManagedObject(slot);
    return unit;
}

BRUParticlesManClass::BRUParticlesManClass() : BRUUnitsManClass(FXParticleClass::Class()) {}
BRUJetsManClass::BRUJetsManClass() : BRUUnitsManClass(FXJetClass::Class()) {}

BRUManClass::BRUManClass()
{
    Particles_ = new BRUParticlesManClass();
    Particles_->Create(2000, 500, "BRUMan.particles");
    Jets_ = new BRUJetsManClass();
    Jets_->Create(200, 200, "BRUMan.jets");
    BRUMan = this;
}

BRUManClass::~BRUManClass()
{
    // Cleared only while it still points here, so destroying an older manager does not unhook a
    // newer one.
    if (BRUMan == this) BRUMan = nullptr;
    // The bullets' shared quads go with the units that draw them, while
    // the device that holds their buffer is still there.
    FXBulletClass::FreeSharedQuads();
    FXLaserClass::FreeSharedQuad();
    Particles_->Free();
    Jets_->Free();
}

TBaseRenderUnit* BRUManClass::CreateUnit(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    // What Type points to is compared, not the pointer. When a matching pool has no slot to give,
    // its null is returned and no unpooled unit is made instead.
    for (BRUUnitsManClass* pool : {static_cast<BRUUnitsManClass*>(Particles_), static_cast<BRUUnitsManClass*>(Jets_)})
        if (*cls.Type == *pool->GetUnitClass().Type) return pool->TakeUnit(parent);
    return cls.Init(parent);
}

// --- Record pools ----------------------------------------------------------------------------

StructManagerClass* StructManagerClass::Create(int32_t recordSize, int32_t limit, int32_t growStep,
                                               const std::string& name)
{
    auto* pool = new StructManagerClass();
    // The slot sits in the record's last field.
    pool->RecordSize_ = std::max<int32_t>(recordSize, static_cast<int32_t>(sizeof(ManagedObjectClass*)));
    // The pool object passes itself as both the initiator and the deinitiator of slots.
    // RecordSize_ has to be set first, because InitObject reads it.
    pool->Pool_ = ObjManagerClass::Create(limit, growStep, name, pool, pool, nullptr);
    return pool;
}

bool StructManagerClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IManagedObjectInitiator) {
        *out = static_cast<IManagedObjectInitiator*>(this);
        return true;
    }
    if (iid == IID_IManagedObjectDeInitiator) {
        *out = static_cast<IManagedObjectDeInitiator*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void StructManagerClass::Free()
{
    // Pool_ is cleared first, so GetRecord returns null during the teardown. The inner pool goes
    // before this object, which it was given to clear its slots.
    if (ObjManagerClass* pool = Pool_) {
        Pool_ = nullptr;
        pool->Free();
    }
    TEngineObject::Free();
}

bool StructManagerClass::InitObject(ManagedObjectClass* slot)
{
    slot->SetData2(nullptr, static_cast<uint32_t>(RecordSize_));
    // With 8-byte pointers an 84-byte record keeps its slot at offset 76. That offset is not a
    // multiple of 8, hence memcpy. Code that fills a record must leave these last bytes alone.
    std::memcpy(slot->Data + RecordSize_ - sizeof(slot), &slot, sizeof(slot));
    return true;
}

bool StructManagerClass::DeInitObject(ManagedObjectClass* slot)
{
    slot->DeleteStructData();
    return true;
}

ManagedObjectClass* StructManagerClass::GetRecord()
{
    ManagedObjectClass* slot = nullptr;
    // Nothing here clears the record, and the result is null if the pool has been freed or gives
    // no slot.
    if (Pool_) Pool_->GetObj(slot);
    return slot;
}

StructManagerClass* TrailPointPool()
{
    // One pool for all callers, made on the first call. The 84 bytes include the slot pointer, so
    // 76 remain for data with 8-byte pointers.
    static StructManagerClass* pool = StructManagerClass::Create(84, 2000, 1000, "m4_PS");
    return pool;
}

StructManagerClass* StripVertexPool()
{
    // Likewise, 68 of the 76 bytes are left for data.
    static StructManagerClass* pool = StructManagerClass::Create(76, 2000, 1000, "m4_JPS");
    return pool;
}
