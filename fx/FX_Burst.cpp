/*
 * Implements two particle emitters that share a kind of position source and a block of settings
 * read from Lua. CreateFromLua fills the settings, CreateCopy hands them to a copy, and
 * SetFromDescStruct gives an emitter its source and starts it. The burst throws its particles at
 * that moment and then only follows the source until no live child is left, while the smoke
 * registers with the updater and emits from _Tick. Each owns its source, so Message has to forget
 * a source that dies first, or Free would touch a dead object.
 */
#include "fx/FX_Burst.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Config.h"
#include "fx/FX_Particles.h"
#include "platform/rtl.h"
#include "platform/gfx_consts.h"
#include "render/RE_D3D.h"
#include "render/RE_Geometry.h"
#include "render/RE_MeshTable.h"
#include "render/RE_Scene.h"
#include "render/RE_TEngine.h"
#include "render/RE_Updater.h"
#include "scene/RE_DynamicPosition.h"

// --- Position sources ---------------------------------------------------------------------

void TFXPositionSource::Bind(TEngineObject* owner, TBaseRenderUnit* unit, const std::string& helper)
{
    Drop();
    // The new source is stored before Init runs, so a message that reaches the owner during Init
    // already matches it.
    auto* p = new DynamicPositionClass();
    Set(p);
    p->Init(owner, helper, unit);
}

void TFXPositionSource::Adopt(TEngineObject* source)
{
    // Adopting the source already held must do nothing, as Drop would free the very object being
    // taken over.
    if (source == Object_) return;
    Drop();
    Set(source);
}

void TFXPositionSource::Set(TEngineObject* source)
{
    Object_ = source;
    // Null when the source is no position, so Get() can be null while Object() is not.
    Position_ = dynamic_cast<IDynamicTargetPosition*>(source);
}

void TFXPositionSource::Drop()
{
    if (TEngineObject* p = Object_) {
        // Cleared before Free, so a message that comes back from the dying source no longer
        // matches in ForgetIf. A source already in the destroy list is left to that list.
        Set(nullptr);
        if (!p->InDestroyList()) p->Free();
    }
}

void TFXPositionSource::DropLater()
{
    if (TEngineObject* p = Object_) {
        Set(nullptr);
        if (!p->InDestroyList()) p->Release();
    }
}

bool TFXPositionSource::ForgetIf(const TEngineObject* sender)
{
    // The null test matters for an empty source, where a null sender would otherwise equal
    // Object_.
    if (!sender || sender != Object_) return false;
    Set(nullptr);
    return true;
}

// --- Shared emitter settings ----------------------------------------------------------------

namespace {

float Between(float a, float b)
{
    // A draw of 0.25 between 2 and 6 gives 2 + 0.25 * 4 = 3. The bounds may come in either order.
    return a + static_cast<float>(rtl::RandomFloat()) * (b - a);
}

bool UnderRoot(const TBaseRenderUnit* unit)
{
    return unit->_PParent && unit->_PParent == TEngine;
}

}  // namespace

int32_t FXLiveChildCount(const TBaseRenderUnit* unit)
{
    int32_t n = 0;
    // Released children can still be listed with BRU_DEAD set, so the size of the list would
    // overstate what is alive.
    for (const TBaseRenderUnit* c : unit->ChildsBRU)
        if (c && !c->_Is(BRU_DEAD)) ++n;
    return n;
}

void TFXEmitterSettings::Read(const std::string& id, const std::string& context)
{
    const std::string entry = FxEntryExpr(id);
    auto f = [&](const char* key) {
        return static_cast<float>(ads2f(LuaEvalStr(entry + "." + key), context + key));
    };
    VMax = f("vmax");
    VMin = f("vmin");
    MaxSize = f("MaxSize");
    MinSize = f("MinSize");
    MaxLifeTime = f("MaxLifeTime");
    MinLifeTime = f("MinLifeTime");
    ParticleID = LuaEvalStr(entry + ".particleID");
    // The colour is written in Lua without a prefix; the "$" marks it as hexadecimal for the
    // conversion. An empty color2 means the particle keeps one colour throughout.
    Color = static_cast<uint32_t>(ads2i("$" + LuaEvalStr(entry + ".color"), context + "color"));
    const std::string c2 = LuaEvalStr(entry + ".color2");
    Color2 = c2.empty() ? Color : static_cast<uint32_t>(ads2i("$" + c2, context + "color2"));
    Friction = f("friction");
}

TBaseRenderUnit* TFXEmitterSettings::Template()
{
    // By handle: a template freed on a reload is never touched through a stale pointer.
    auto* t = ParticleTemplate ? FindObjectByHandleAs<TBaseRenderUnit>(ParticleTemplate) : nullptr;
    if (!t) {
        t = TBaseRenderUnit::FindFXTemplate(ParticleID, nullptr);
        // A failed lookup stores 0, so the next call searches by name again instead of remembering
        // the failure.
        ParticleTemplate = t ? t->Handle() : 0;
    }
    return t;
}

void TFXEmitterSettings::Give(TBaseRenderUnit* unit, const TD3DXVector3& direction) const
{
    // A null unit or one that is no particle is ignored, so callers may pass the result of a spawn
    // unchecked.
    auto* p = dynamic_cast<FXParticleClass*>(unit);
    if (!p) return;
    // One speed scales all three components, so a unit direction keeps its heading: (0, 0, 1) at
    // speed 5 becomes (0, 0, 5).
    const float speed = Between(VMin, VMax);
    p->SetVelocity({direction.x * speed, direction.y * speed, direction.z * speed});
    p->SetColors(Color);
    p->SetEndColor(Color2);
    p->SetLifeTime(Between(MinLifeTime, MaxLifeTime));
    p->SetSize(Between(MinSize, MaxSize));
    p->SetFriction(Friction);
}

// --- FXBurstClass -----------------------------------------------------------------------------

bool FXBurstClass::QueryInterface(const TGUID& iid, void** out)
{
    return FXBaseClass::QueryInterface(iid, out);
}

void FXBurstClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // Only the pointer is dropped here; the burst stays and ends through Tick once its particles
    // have died.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) Source_.ForgetIf(sender);
    FXBaseClass::Message(sender, msg, param);
}

void FXBurstClass::Free()
{
    try {
        Source_.Drop();
    } catch (const EShutdownRequested&) {
        // A shutdown request has to pass through the catch-all below. Other errors are reported,
        // and the base Free still runs.
        throw;
    } catch (...) {
        ReportError("FXBurstClass.Free AV", "mhl");
    }
    FXBaseClass::Free();
}

void FXBurstClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    // The random part spreads bursts over the orders 1.01 to 2.00, just below the smoke's range
    // that starts at 2.01; a draw of 0.5 gives 1.505.
    SetRenderOrder(1.01f + static_cast<float>(rtl::RandomFloat()) * 0.99f);
    _Set(0x80804000);
    Source_.Drop();
    NotAttached_ = false;
    HadChildren_ = false;
}

FXBaseClass* FXBurstClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string entry = FxEntryExpr(id);
    const std::string context = "FXBurstClass.CreateFromLua: " + id + ": ";
    NumParticles_ = ads2i(LuaEvalStr(entry + ".numParticles"), context + "numParticles");
    S_.Read(id, context);
    NotAttached_ = LuaEvalStr(entry + ".notattached") == "1";
    return this;
}

TBaseRenderUnit* FXBurstClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    S_.Template();  // cached on the template for every later copy
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    if (auto* b = dynamic_cast<FXBurstClass*>(copy)) {
        // Set only after the base has made the copy, since an InitBRU on it clears NotAttached_.
        b->NumParticles_ = NumParticles_;
        b->S_ = S_;
        b->NotAttached_ = NotAttached_;
    }
    return copy;
}

void FXBurstClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    // Without particles it would never see a last one die and stay for ever.
    if (FXPoorEffects() || !desc) {
        ReleaseSelf();
        return;
    }
    // Three ways to a source: a detached burst reads its point once and binds to a new helper
    // there, so it stays put when the target moves on; a target unit is followed at its helper;
    // otherwise the initiator itself becomes the source.
    if (NotAttached_) {
        TD3DXVector3 at{};
        if (desc->BurstTargetBRU) {
            desc->BurstTargetBRU->GetPosition(at);
        } else {
            auto* p = dynamic_cast<IDynamicTargetPosition*>(desc->BurstInitiator);
            if (!p) {
                ReportError("FXBurstClass.SetFromDescStruct: FInitiator=nil: invalid params 2", "mhl");
                return;
            }
            p->GetPosition(at);
        }
        TBaseRenderUnit* helper = TEngine ? TEngine->AddHelper("!attached", at) : nullptr;
        if (!helper) return;
        // The helper goes with the burst also when its parent discards it early.
        helper->AttachKiller(this);
        Source_.Bind(this, helper, "");
    } else if (desc->BurstTargetBRU) {
        Source_.Bind(this, desc->BurstTargetBRU, desc->BurstHelper);
        Follow();
    } else {
        if (!desc->BurstInitiator) {
            ReportError("FXBurstClass.SetFromDescStruct: FInitiator=nil: invalid params 1", "mhl");
            return;
        }
        auto* p = dynamic_cast<IDynamicTargetPosition*>(desc->BurstInitiator);
        TBaseRenderUnit* unit = nullptr;
        // Checked before Adopt, so an initiator without a helper unit is refused while it still
        // belongs to the caller.
        if (!p || !p->GetHelperBRU(unit) || !unit) {
            ReportError("FXBurstClass.SetFromDescStruct: not FInitiator.GetObject(bru)", "mhl");
            return;
        }
        // From here the burst owns the initiator and frees it with itself.
        Source_.Adopt(desc->BurstInitiator);
        Link(desc->BurstInitiator);
    }
    // The description is const and belongs to the caller, so the position and the sound source are
    // filled in on a copy.
    FXDescrStruct d = *desc;
    if (IDynamicTargetPosition* s = Source_.Get()) s->GetPosition(d.Position);
    SetPosition(d.Position);
    AddParticle();
    d.SoundPosition = Source_.Object();
    SpawnSounds(TEngine, &d);
}

void FXBurstClass::SetFromDescStruct2(IFXConfigBase* config)
{
    if (FXPoorEffects()) {
        ReleaseSelf();
        return;
    }
    auto* obj = dynamic_cast<TEngineObject*>(config);
    void* p = nullptr;
    if (!obj || !obj->QueryInterface(IID_IFXInitiator, &p) || !p) {
        ReportError("FXBurstClass.SetFromDescStruct: _fConfig.QueryInterface(IID_IFXInitiator, FInitiator)", "mhl");
        return;
    }
    // The void pointer must first be cast to the exact interface type it was answered as; only
    // then can dynamic_cast cross over to the owning object.
    Source_.Adopt(dynamic_cast<TEngineObject*>(static_cast<IDynamicTargetPosition*>(p)));
    Follow();
    FXDescrStruct d;
    if (IDynamicTargetPosition* s = Source_.Get()) s->GetPosition(d.Position);
    SetPosition(d.Position);
    AddParticle();
    d.SoundPosition = Source_.Object();
    SpawnSounds(TEngine, &d);
}

void FXBurstClass::AddParticle()
{
    TBaseRenderUnit* templ = S_.Template();
    if (!templ) {
        ReportError("FXBurstClass.AddParticle: ParticleTemplate=nil", "mhl");
        return;
    }
    for (int32_t i = 0; i < NumParticles_; ++i) {
        TBaseRenderUnit* unit = SpawnEffect(templ, nullptr);
        if (!unit) continue;
        // Set only for a particle that was really spawned, as Tick takes it as the sign that there
        // was something to wait for.
        HadChildren_ = true;
        TD3DXVector3 dir;
        RandomUnitVector(dir);
        unit->SetPosition({0, 0, 0});
        S_.Give(unit, dir);
    }
}

void FXBurstClass::Follow()
{
    IDynamicTargetPosition* s = Source_.Get();
    if (!s) return;
    TD3DXVector3 p{};
    s->GetPosition(p);
    // _41 to _43 hold the translation in Direct3D's row-vector matrices. Under any other parent
    // the matrices are rebuilt from the parent's world matrix at once, so this frame already uses
    // the new place.
    if (UnderRoot(this)) {
        // The local row too: the frame's transform would otherwise put it back.
        Local_._41 = p.x;
        Local_._42 = p.y;
        Local_._43 = p.z;
        SetWorldPosition(p);
    } else if (_PParent) {
        SetPosition(p);
        SmartTransform(&_PParent->GetWorldMatrix());
    }
}

void FXBurstClass::RenderSelf()
{
    Follow();
    RenderExtra();
}

void FXBurstClass::Tick(float)
{
    // HadChildren_ keeps a burst that has thrown nothing yet from ending on its first tick, and
    // the BRU_DEAD test keeps it from being released twice.
    if (HadChildren_ && FXLiveChildCount(this) == 0 && !_Is(BRU_DEAD)) {
        ReleaseSelf();
        TBaseRenderUnit* helper = nullptr;
        // Only a detached burst made its helper itself; an attached one follows a unit that is not
        // its own to release.
        if (NotAttached_)
            if (IDynamicTargetPosition* s = Source_.Get(); s && s->GetHelperBRU(helper) && helper) helper->ReleaseSelf();
    }
    Follow();
}

// --- FXSmokeClass -----------------------------------------------------------------------------

bool FXSmokeClass::QueryInterface(const TGUID& iid, void** out)
{
    return FXBaseClass::QueryInterface(iid, out);
}

void FXSmokeClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS || msg == EM_TARGET_LOST) {
        // A source that no longer exists is just forgotten, whereas one that lost its target is
        // still alive and owned, so it is only compared here and released below.
        const bool fromCarrier = msg == EM_SENDER_IS_NO_LONGER_EXISTS ? Carrier_.ForgetIf(sender)
                                                                      : sender && sender == Carrier_.Object();
        // The carrier tells us from inside its own notification: freed now,
        // it would go while it still walks its list.
        if (fromCarrier && msg == EM_TARGET_LOST) Carrier_.DropLater();
        // Without its carrier it can emit no more: it would otherwise stay
        // registered and drawn for ever.
        if (fromCarrier) Stopping_ = true;
    }
    FXBaseClass::Message(sender, msg, param);
}

void FXSmokeClass::Free()
{
    try {
        Carrier_.Drop();
        // Leaving the updater keeps it from stepping an object that has been freed.
        if (IUpdaterTicks) IUpdaterTicks->Remove(this);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("FXSmokeClass.Free AV", "mhl");
    }
    FXBaseClass::Free();
}

void FXSmokeClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    SetRenderOrder(2.01f + static_cast<float>(rtl::RandomFloat()) * 0.99f);
    _Set(0x80800000);
    Carrier_.Drop();
    // With the timer at 0 the first step emits at once instead of waiting a whole period.
    Timer_ = Period_ = 0;
    Stopping_ = false;
}

FXBaseClass* FXSmokeClass::CreateFromLua(const std::string& id)
{
    FXBaseClass::CreateFromLua(id);
    const std::string context = "FXSmokeClass.CreateFromLua: " + id + ": ";
    S_.Read(id, context);
    const float frequency =
        static_cast<float>(ads2f(LuaEvalStr(FxEntryExpr(id) + ".frequency"), context + "frequency"));
    // A frequency of 0 or less emits nothing (1/0 would be no period at all).
    Period_ = frequency > 0 ? 1.0f / frequency : -1.0f;
    return this;
}

TBaseRenderUnit* FXSmokeClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    if (auto* s = dynamic_cast<FXSmokeClass*>(copy)) {
        s->MaterialType_ = MaterialType_;
        s->S_ = S_;
        // Has to follow any InitBRU on the copy, which sets the period to 0.
        s->Period_ = Period_;
    }
    return copy;
}

void FXSmokeClass::SetFromDescStruct(const FXDescrStruct* desc)
{
    if (!desc) return;
    if (desc->SmokeTargetBRU) {
        Carrier_.Bind(this, desc->SmokeTargetBRU, desc->SmokeHelper);
        Follow();
    } else {
        if (!desc->SmokeCarrier) {
            ReportError("FXSmokeClass.SetFromDescStruct: FCarrier=nil: invalid params", "mhl");
            return;
        }
        Carrier_.Adopt(desc->SmokeCarrier);
        Link(desc->SmokeCarrier);
    }
    FXDescrStruct d = *desc;
    if (IDynamicTargetPosition* c = Carrier_.Get()) c->GetPosition(d.SmokePosition);
    SetPosition(d.SmokePosition);
    // Looked up now so that the handle is ready before the first emission.
    S_.Template();
    d.SoundPosition = Carrier_.Object();
    SpawnSounds(TEngine, &d);
    // Comes last, so the steps begin only with a carrier in place; the error return above leaves
    // the emitter unregistered.
    if (IUpdaterTicks) IUpdaterTicks->Add(this);
}

void FXSmokeClass::_Tick(float dt)
{
    // A pause holds back the emission and the ending alike.
    if (DesktopPauseFlag && DesktopPauseFlag()) return;
    Timer_ -= dt * 0.001f;
    // At most one particle per step, and the timer restarts from the full period. With a period of
    // 0.05 and 20 ms steps it runs 0.03, 0.01, -0.01, so a particle comes every third step, or 60
    // ms.
    if (!(Timer_ > 0)) {
        if (!Stopping_ && Carrier_.Get() && Period_ >= 0) {
            TD3DXVector3 dir;
            RandomUnitVector(dir);
            AddParticle(dir);
        }
        Timer_ = Period_;
    }
    // The particle template must be exactly FXParticleClass; a child of another class, even a
    // derived one, ends the step before the check for the last particle.
    for (TBaseRenderUnit* c : ChildsBRU)
        if (c && !IsExactClass(c, FXParticleClass::Class())) {
            ReportError("FXSmokeClass._Tick: bru.ClassType<>FXParticleClass", "mhl");
            return;
        }
    if (Stopping_ && FXLiveChildCount(this) == 0) {
        if (IUpdaterTicks) IUpdaterTicks->Remove(this);
        // The base version is named because this class's own ReleaseSelf only sets Stopping_ and
        // would never end the emitter.
        TBaseRenderUnit::ReleaseSelf();
    }
}

void FXSmokeClass::ReleaseSelf()
{
    Stopping_ = true;
}

void FXSmokeClass::AddParticle(const TD3DXVector3& direction)
{
    TBaseRenderUnit* templ = S_.Template();
    if (!templ) {
        ReportError("FXSmokeClass.AddParticle: ParticleTemplate=nil", "mhl");
        return;
    }
    FXDescrStruct d;
    if (IDynamicTargetPosition* c = Carrier_.Get()) c->GetPosition(d.ParticlePosition);
    // The particle receives the carrier's point itself, so the emitter goes to the origin to add
    // no offset of its own.
    SetPosition({0, 0, 0});
    TBaseRenderUnit* unit = SpawnEffect(templ, &d);
    if (auto* p = dynamic_cast<FXParticleClass*>(unit)) p->SetMaterialType(MaterialType_);
    S_.Give(unit, direction);
}

void FXSmokeClass::Follow()
{
    // Under the root the emitter is not moved after its carrier, so particles already out are not
    // dragged along.
    if (UnderRoot(this) || !_PParent) return;
    IDynamicTargetPosition* c = Carrier_.Get();
    if (!c) return;
    TD3DXVector3 p{};
    c->GetPosition(p);
    SetPosition(p);
    SmartTransform(&_PParent->GetWorldMatrix());
}

void FXSmokeClass::RenderSelf()
{
    // Follow comes first because it may rebuild World_, which is then handed to the device.
    Follow();
    if (d3dd) d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
    RenderExtra();
}
