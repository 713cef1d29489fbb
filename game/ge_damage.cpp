/*
 * Carries a hit from the enabling of an effect to the parameters of the object struck. Enabling
 * scales the numbers by that object's defence and runs the tick handler directly, which fires the
 * events, spreads the splash and deletes the effect. The Apply methods are the receiver's half:
 * they read the numbers back from the effect passed as event data, so these must stay unchanged
 * until the event returns. Nano and gravity hits also leave a node in the struck object's
 * "effects" list. There a timed damage makes a new hit each tick that takes the same path, while a
 * timed gravity damage lowers engine power once and returns it when disabled.
 */
#include "game/ge_damage.h"

#include <iterator>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_nodevals.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"

YORV_REGISTER_GAME_CLASS(TDamageEffect)
YORV_REGISTER_GAME_CLASS(TDamageEnergy)
YORV_REGISTER_GAME_CLASS(TDamageKinetic)
YORV_REGISTER_GAME_CLASS(TDamageRocket)
YORV_REGISTER_GAME_CLASS(TDamageNano)
YORV_REGISTER_GAME_CLASS(TDamageDark)
YORV_REGISTER_GAME_CLASS(TDamageEMP)
YORV_REGISTER_GAME_CLASS(TDamageGravity)


// --- Damage effects ------------------------------------------------------------------------

namespace {

// Gives nullptr when obj is no TGameObject or has no parameter list. CurValue and SetCur both
// accept that nullptr, so the Apply methods can chain the three without checks.
TGameObjectParam* ParamOf(TBaseGameObject* obj, const char* name)
{
    auto* go = CachedCast<TGameObject>(obj);
    TGameObjectParams* params = go ? go->Params() : nullptr;
    return params ? params->Param(name) : nullptr;
}

// A missing parameter reads 0, which the damage rules take as an empty layer: an object without
// "shield" is hit in "armor" at once.
float CurValue(TGameObjectParam* p)
{
    return p && p->Cur() ? p->Cur()->GetValue() : 0.0f;
}

// cur := v within the parameter's own bounds.
void SetCur(TGameObjectParam* p, float v)
{
    if (p && p->Cur()) p->Cur()->SetValue(v);
}

// The "defencefactor" of obj as a factor (cur x 0.01).
float DefenceFactor(TBaseGameObject* obj)
{
    // A parameter of 80 gives 0.8, so a lower value means less damage taken. An object without the
    // parameter gives 0, and its scaled damage numbers become 0.
    return CurValue(ParamOf(obj, "defencefactor")) * 0.01f;
}

// The data goes in before the event runs, as the handlers find the effect or target through it. A
// null event is skipped, so callers pass on the result of a look-up unchecked.
void Fire(TGameEvent* ev, TEngineObject* data)
{
    if (!ev) return;
    ev->SetEventData(data);
    ev->Event();
}

// The list "effects" of the object a damage acts on: lasting effects live
// there, so that they act on that object and go with it.
TBaseGameObject* EffectsOf(TBaseGameObject* target)
{
    // An object that is no scene object has no such list; nano and gravity damage then leave
    // nothing lasting behind.
    auto* scene = CachedCast<TBaseGameSceneObject>(target);
    return scene ? scene->Effects() : nullptr;
}

// The object whose "effects" list holds a lasting effect.
TBaseGameObject* HolderOf(const TBaseGameObject* effect)
{
    // Two steps up, the reverse of EffectsOf: the effect's parent is the list, the list's parent
    // is the object.
    return effect->Parent() ? effect->Parent()->Parent() : nullptr;
}

// Dt is taken as milliseconds: 50 gives 0.05. Event data that is no tTickedObjects counts as no
// time passed.
float TickSeconds(TEngineObject* eventData)
{
    auto* ticked = CachedCast<tTickedObjects>(eventData);
    return (ticked ? ticked->Dt() : 0.0f) / 1000.0f;
}

}  // namespace

// The order here is the order of the child list, and CreateEmpty counts on it by number: after the
// base's three children come "splash" in slot 3 up to "temperatureSelf" in slot 10, then
// "damagingObject" in 11. A child added, removed or moved needs the same change in kMade and in
// the slots used there.
void TDamageEffect::AddChildren()
{
    for (const char* name : {"splash", "time", "damage", "shieldDamage", "armorDamage", "speedDamage",
                             "temperatureEnemy", "temperatureSelf"})
        NewGameNode<TGameObjectSubParam>(name, this);
    NewGameNode<TGameObjectFreeLink>("damagingObject", this);
    // A hit is delivered by the direct call in onEnableFunc. A running tick could reach onTickFunc
    // before there is a target, and that would report an error and delete the effect.
    if (TonTick* tick = OnTick()) tick->Deactivate();
}

void TDamageEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
    // Read by GetManager to choose between the standard pool and the pool of the node's own class.
    Plain_ = true;
}

void TDamageEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
    Plain_ = false;
    // A pool's copy, its list just made: the numbers' look-ups from their
    // slots (see ListAsMade), as every shot's copy reads and writes them.
    static constexpr std::string_view kMade[] = {
        "events", "initiator", "initiatorLink", "splash", "time", "damage", "shieldDamage", "armorDamage",
        "speedDamage", "temperatureEnemy", "temperatureSelf", "damagingObject"};
    // When the list does not match, the links stay unfilled and the setters and getters still have
    // the names to search by.
    if (!ListAsMade(*this, kMade)) return;
    const TGameChildList& list = *Children();
    // Same order as the names from slot 3 on: entry 0 is "splash" in slot 3, entry 7 is
    // "temperatureSelf" in slot 10. Two entries swapped here would make one number read and write
    // another's child.
    TChildLink<TGameObjectSubParam>* values[] = {&SplashLink_,      &TimeLink_,        &DamageLink_,
                                                 &ShieldDamageLink_, &ArmorDamageLink_, &SpeedDamageLink_,
                                                 &TemperatureEnemyLink_, &TemperatureSelfLink_};
    for (size_t i = 0; i < std::size(values); ++i) RememberAsMade(*values[i], list[3 + i], ChildGen_);
    RememberAsMade(DamagingObjectLink_, list[11], ChildGen_);
}

// A reused effect still has its children, so only their values are reset and AddChildren is not
// called again.
void TDamageEffect::Init(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Init(name, parent);
    Set(SplashLink_, "splash", 0);
    Set(TimeLink_, "time", 0);
    Set(DamageLink_, "damage", 0);
    Set(ShieldDamageLink_, "shieldDamage", 0);
    Set(ArmorDamageLink_, "armorDamage", 0);
    Set(SpeedDamageLink_, "speedDamage", 0);
    Set(TemperatureEnemyLink_, "temperatureEnemy", 0);
    Set(TemperatureSelfLink_, "temperatureSelf", 0);
    SetDamagingObject(nullptr);
    if (TonTick* tick = OnTick()) tick->Deactivate();
}

void TDamageEffect::Delete()
{
    // Done before the base deletes, while the link child can still be reached, and only on the
    // first call: the flags keep a repeated or nested Delete from touching it again.
    if (PoolSlot_ && !Deleted_ && !Deleting_) SetDamagingObject(nullptr);
    TGameObjectEffect::Delete();
}

bool TDamageEffect::QueryInterface(const TGUID& iid, void** out)
{
    // The cast matters: with several bases the interface part has its own address, and
    // CopyStructureTo turns the void pointer straight back into an IDamageEffect.
    if (iid == IID_IDamageEffect) {
        *out = static_cast<IDamageEffect*>(this);
        return true;
    }
    if (iid == IID_IPooledObject) {
        *out = static_cast<IPooledObject*>(this);
        return true;
    }
    return TGameObjectEffect::QueryInterface(iid, out);
}

void TDamageEffect::CopyStructureTo(TBaseGameObject* target)
{
    void* out = nullptr;
    if (!target || !target->QueryInterface(IID_IDamageEffect, &out) || !out) {
        TGameObjectEffect::CopyStructureTo(target);
        return;
    }
    // On this path the base copy is not run, so a new number of the effect reaches a copy only if
    // it is added here and to the interface.
    auto* t = static_cast<IDamageEffect*>(out);
    t->SetDamagingObject(GetDamagingObject());
    t->SetDamage(GetDamage());
    t->SetSplash(GetSplash());
    t->SetTime(GetTime());
    t->SetShieldDamage(GetShieldDamage());
    t->SetArmorDamage(GetArmorDamage());
    t->SetSpeedDamage(GetSpeedDamage());
    t->SetTemperatureEnemy(GetTemperatureEnemy());
    t->SetTemperatureSelf(GetTemperatureSelf());
}

TGameObjectSubParam* TDamageEffect::Value(const std::string& name) const
{
    return CachedCast<TGameObjectSubParam>(const_cast<TDamageEffect*>(this)->Find(name));
}

void TDamageEffect::Set(TChildLink<TGameObjectSubParam>& link, const char* name, float v)
{
    nodevals::SetFloatOf(this, link, name, v);
}

float TDamageEffect::ValueOf(TChildLink<TGameObjectSubParam>& link, const char* name) const
{
    return nodevals::FloatOf(this, link, name);
}

void TDamageEffect::SetDamagingObject(TEngineObject* obj)
{
    nodevals::SetLinkOf(this, DamagingObjectLink_, "damagingObject", obj);
}

TEngineObject* TDamageEffect::GetDamagingObject()
{
    TGameObjectFreeLink* link = LinkedChild(DamagingObjectLink_, "damagingObject");
    return link ? link->GetValue() : nullptr;
}

TDynamicObjManager* TDamageEffect::GetManager()
{
    if (!Plain_) return goman ? goman->GetManager(GameClass()) : nullptr;
    // Not made at start-up (a program without the standard pools): the same
    // pool, made on first use with the standard size.
    return StandardPoolOrMake(TDamageEffect::StaticClass(), "TDamageEffect");
}

// The scaling overwrites the stored numbers, and the splash later starts from the scaled ones.
// Only the three damages are scaled; heat, speed damage and time stay as set. With damage 40 and a
// "defencefactor" of 50 the effect delivers 20.
void TDamageEffect::onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameObjectEffect::onEnableFunc(eventObj, eventData);
    if (auto* go = CachedCast<TGameObject>(eventData)) {
        const float k = DefenceFactor(go);
        SetDamage(GetDamage() * k);
        SetShieldDamage(GetShieldDamage() * k);
        SetArmorDamage(GetArmorDamage() * k);
    }
    SetDamagingObject(eventData);
    // Called directly, so the whole hit is over when enabling returns. It ends in Delete(), so
    // nothing that uses the effect may follow it.
    onTickFunc(eventObj, nullptr);
}

// An object that is no TGameObject gets no event, and neither does the shooter. The shooter's
// event comes second, when the struck object's handlers have already run.
void TDamageEffect::DeliverTo(TBaseGameObject* obj)
{
    auto* go = CachedCast<TGameObject>(obj);
    if (!go) return;
    if (TGameEvent* damaged = go->Event("onDamaged")) {
        // The object's own handler tells its player's regime only when the
        // event comes from the object itself.
        if (!damaged->GetEventObj()) damaged->SetEventObj(go);
        Fire(damaged, this);
    }
    TGameObjectFreeLink* initiator = InitiatorLink();
    auto* shooter = CachedCast<TBaseGameSceneObject>(initiator ? initiator->GetValue() : nullptr);
    TGameEventList* events = shooter ? shooter->EventsList() : nullptr;
    if (events) Fire(CachedCast<TGameEvent>(events->Find("onDamage")), this);
}

// Lends the effect's own numbers to each ship in turn: they are overwritten with that ship's
// share, delivered, and put back at the end. The caller makes sure "splash" is not 0, as its
// square is a divisor here.
void TDamageEffect::Splash(TBaseGameObject* target)
{
    auto* scene = CachedCast<TBaseGameSceneObject>(target);
    TBaseRenderUnit* from = scene ? scene->GetBRU() : nullptr;
    // Without a body there is no place to measure from: the distance test
    // would end the program on its fault.
    if (!from) return;
    TBaseGameObject* targeted = GetRootList("targetedObjects");
    if (!targeted) return;
    // The ships by handle first: a delivery may destroy and delete one that
    // the list still walks past.
    std::vector<uint32_t> ships;
    // The entries of the list are children of the ships, so the ship is the entry's parent. The
    // target is left out, having had its direct hit already.
    int32_t it;
    TBaseGameObject* entry;
    targeted->FirstChild(it);
    while (targeted->NextChild(it, entry))
        if (auto* o = CachedCast<TGameObject>(entry ? entry->Parent() : nullptr); o && o != target)
            ships.push_back(o->Handle());
    // Kept as copies because the loop overwrites the stored values; reading them again for each
    // ship would multiply one ship's factor into the next one's.
    const float splash = GetSplash();
    const float damage = GetDamage(), shield = GetShieldDamage(), armor = GetArmorDamage();
    for (uint32_t handle : ships) {
        // Looked up anew on each pass, since an earlier delivery may have removed this ship.
        auto* o = CachedCast<TGameObject>(FindObjectByHandle(handle));
        if (!o || o->IsDeleted()) continue;
        TBaseRenderUnit* body = o->GetBRU();
        if (!body || o->SOClass() != 2) continue;
        int32_t d = GetHexRange(from, body);
        if (static_cast<float>(d) > splash) continue;
        // A negative range counts as distance 0, the full share. Left as it is, -3 would be
        // squared to 9 and weaken the hit.
        if (d < 0) d = 0;
        TGameObjectSubParam* indestructable = o->FloatChild("indestructable");
        if (indestructable && indestructable->GetValue() != 0) continue;
        const float df = static_cast<float>(d);
        // The share falls with the square of the distance. With splash 10, distance 5 and a
        // defence factor of 0.8 it is (1 - 25/100) x 0.8 = 0.6, so damage 100 arrives as 60. At
        // distance 10 the share is 0, yet the events are still fired.
        const float f = (1.0f - df * df / (splash * splash)) * DefenceFactor(o);
        SetDamage(damage * f);
        SetShieldDamage(shield * f);
        SetArmorDamage(armor * f);
        DeliverTo(o);
    }
    SetDamage(damage);
    SetShieldDamage(shield);
    SetArmorDamage(armor);
}

// Both arguments are ignored, the target comes from the "damagingObject" link. Without a target
// the error is reported, delivery and splash are skipped, and the effect is still deleted.
void TDamageEffect::onTickFunc(TEngineObject*, TEngineObject*)
{
    auto* target = CachedCast<TBaseGameObject>(GetDamagingObject());
    if (!target) ReportError("w4575yfgtyfr", "mhl");
    if (target) DeliverTo(target);
    if (target && GetSplash() != 0) Splash(target);
    Delete();
}

// Each layer is read again after the one before was written, so one hit can go through all of
// them; what a layer could not absorb is not carried on. Shield 20, armor 50 and durability 100
// hit by 30, 50 and 10 end with both layers down and durability 90. While shield or armor is still
// above 0, durability is not touched. Heat is added in either case.
void TDamageEffect::Apply(TBaseGameObject* target)
{
    TGameObjectParam* shield = ParamOf(target, "shield");
    TGameObjectParam* armor = ParamOf(target, "armor");
    if (CurValue(shield) > 0) SetCur(shield, CurValue(shield) - GetShieldDamage());
    if (!(CurValue(shield) > 0) && CurValue(armor) > 0) SetCur(armor, CurValue(armor) - GetArmorDamage());
    if (!(CurValue(shield) > 0) && !(CurValue(armor) > 0)) {
        TGameObjectParam* durability = ParamOf(target, "durability");
        SetCur(durability, CurValue(durability) - GetDamage());
    }
    TGameObjectParam* temperature = ParamOf(target, "temperature");
    SetCur(temperature, CurValue(temperature) + GetTemperatureEnemy());
}

namespace {

// The energy and kinetic rule: layer takes its damage, what it cannot take
// goes into durability with the plain damage; heat always or once the layer
// is down.
void LayerWithOverflow(TBaseGameObject* target, const char* layerName, float layerDamage, float damage,
                       float heat, bool heatAlways)
{
    // With a layer of 30, layer damage 50 and damage 10, the layer drops to 0 and durability loses
    // 20 + 10 = 30. A missing layer reads 0, so its whole damage goes to durability.
    TGameObjectParam* layer = ParamOf(target, layerName);
    const float s = CurValue(layer);
    float o = 0;
    if (s >= layerDamage) {
        SetCur(layer, s - layerDamage);
    } else {
        SetCur(layer, 0);
        o = layerDamage - s;
    }
    TGameObjectParam* temperature = ParamOf(target, "temperature");
    // Tested after the layer was written, so the very hit that brings the layer to 0 already
    // heats, even when nothing overflows.
    if (heatAlways || !(CurValue(layer) > 0)) SetCur(temperature, CurValue(temperature) + heat);
    TGameObjectParam* durability = ParamOf(target, "durability");
    SetCur(durability, CurValue(durability) - (o + damage));
}

}  // namespace

void TDamageEnergy::Apply(TBaseGameObject* target)
{
    LayerWithOverflow(target, "shield", GetShieldDamage(), GetDamage(), GetTemperatureEnemy(), false);
}

void TDamageKinetic::Apply(TBaseGameObject* target)
{
    LayerWithOverflow(target, "armor", GetArmorDamage(), GetDamage(), GetTemperatureEnemy(), true);
}

// Damage beyond what the shield holds is dropped, and the effect's plain damage and heat are not
// used.
void TDamageEMP::Apply(TBaseGameObject* target)
{
    TGameObjectParam* shield = ParamOf(target, "shield");
    SetCur(shield, CurValue(shield) - GetShieldDamage());
}

// Damage 10 with time 5 takes 10 off durability at once and leaves an effect worth 10 per second
// for 5 seconds. An object without an effects list gets only the first part.
void TDamageNano::Apply(TBaseGameObject* target)
{
    TGameObjectParam* durability = ParamOf(target, "durability");
    SetCur(durability, CurValue(durability) - GetDamage());
    TBaseGameObject* effects = EffectsOf(target);
    if (!effects) return;
    auto* timed = NewGameNode<TTimingDamage>("timingDmg", effects);
    timed->AppendHexToName();
    // The ticks deal the base kind, not nano: a nano hit would come back to this method and leave
    // another timed effect on every tick.
    if (auto* type = CachedCast<TGameObjectIntParam>(timed->Find("dmgType")))
        type->SetValue(GameClassManager().IdOf(TDamageEffect::StaticClass().Name));
    if (auto* time = CachedCast<TGameObjectSubParam>(timed->Find("time"))) time->SetValue(GetTime());
    if (auto* perSecond = CachedCast<TGameObjectSubParam>(timed->Find("dmgPerSecond")))
        perSecond->SetValue(GetDamage());
    // Last, because enabling starts the ticking and the numbers have to be in place by then.
    Fire(timed->OnEnable(), target);
}

// Changes no parameter itself; the node it leaves takes the engine power. A second hit adds a
// second node with its own amount and its own time.
void TDamageGravity::Apply(TBaseGameObject* target)
{
    TBaseGameObject* effects = EffectsOf(target);
    if (!effects) return;
    auto* timed = NewGameNode<TTimingGravDamage>(Name() + "_dmg", effects);
    timed->AppendHexToName();
    if (auto* speed = CachedCast<TGameObjectSubParam>(timed->Find("speedDmg"))) speed->SetValue(GetSpeedDamage());
    if (auto* time = CachedCast<TGameObjectSubParam>(timed->Find("time"))) time->SetValue(GetTime());
    // The numbers must be set before this: enabling reads "speedDmg" at once and takes it off the
    // engine.
    Fire(timed->OnEnable(), target);
}

// --- Lasting damage ------------------------------------------------------------------------

void TTimingDamage::AddChildren()
{
    NewGameNode<TGameObjectIntParam>("dmgType", this);
    for (const char* name : {"dmgPerSecond", "time", "timeLeft"}) NewGameNode<TGameObjectSubParam>(name, this);
}

void TTimingDamage::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TTimingDamage::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

void TTimingDamage::onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameObjectEffect::onEnableFunc(eventObj, eventData);
    if (TonTick* tick = OnTick()) tick->Activate();
}

void TTimingDamage::onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameObjectEffect::onDisableFunc(eventObj, eventData);
    if (TonTick* tick = OnTick()) tick->Deactivate();
}

// Despite its name "timeLeft" counts up from the start. Each tick makes a hit in the same list,
// which is delivered and deletes itself within the Fire call. The last tick counts in full: with
// time 1 and ticks of 0.3 s there are four, worth 1.2 s of damage.
void TTimingDamage::onTickFunc(TEngineObject*, TEngineObject* eventData)
{
    auto* left = CachedCast<TGameObjectSubParam>(Find("timeLeft"));
    auto* time = CachedCast<TGameObjectSubParam>(Find("time"));
    auto* perSecond = CachedCast<TGameObjectSubParam>(Find("dmgPerSecond"));
    auto* type = CachedCast<TGameObjectIntParam>(Find("dmgType"));
    if (!left || !time || !perSecond || !type) return;
    const float dt = TickSeconds(eventData);
    left->SetValue(left->GetValue() + dt);
    const TClassRef* cls = GameClassManager().ById(type->GetValue());
    // An unknown class id gives no node, and a known one may give a node that is no damage; both
    // end in the error branch below, which also ends this effect.
    TBaseGameObject* node = cls ? CreateGameNode(*cls, Name() + "_dmg", Parent()) : nullptr;
    auto* dmg = CachedCast<TDamageEffect>(node);
    if (!dmg) {
        // A stray class id would make nodes that are no damage, every tick.
        if (node) node->Delete();
        ReportError("TTimingDamage.onTickFunc error: " + GetDebugPath() + " dmgType " +
                        std::to_string(type->GetValue()) + " is no damage class",
                    "mhl");
        Delete();
        return;
    }
    dmg->AppendHexToName();
    // Only the plain damage is set: 10 per second over a tick of 0.05 s makes a hit of 0.5. It is
    // scaled by the holder's defence when enabled, like any other hit.
    dmg->SetDamage(dt * perSecond->GetValue());
    Fire(dmg->OnEnable(), HolderOf(this));
    if (left->GetValue() >= time->GetValue()) Delete();
}

void TTimingGravDamage::AddChildren()
{
    for (const char* name : {"speedDmg", "time", "timeLeft"}) NewGameNode<TGameObjectSubParam>(name, this);
}

void TTimingGravDamage::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TTimingGravDamage::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

void TTimingGravDamage::onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    // Enabled twice, it would take the power twice and give it back once.
    if (IsEnabled()) return;
    TGameObjectEffect::onEnableFunc(eventObj, eventData);
    auto* speed = CachedCast<TGameObjectSubParam>(Find("speedDmg"));
    const float s = speed ? speed->GetValue() : 0.0f;
    TGameObjectParam* engine = ParamOf(HolderOf(this), "p_engine");
    TGameObjectSubParam* cur = engine ? engine->Cur() : nullptr;
    TGameObjectSubParam* max = engine ? engine->Max() : nullptr;
    // The nodes changed here are remembered, so that onDisableFunc gives the power back to the
    // same ones; 0 stands for one that was not found.
    CurHandle_ = cur ? cur->Handle() : 0;
    MaxHandle_ = max ? max->Handle() : 0;
    if (cur) cur->SetValue(cur->GetValue() - s);
    if (max) max->SetValue(max->GetValue() - s);
    if (TonTick* tick = OnTick()) tick->Activate();
}

void TTimingGravDamage::onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    // Deleting an effect always fires onDisable: one that never took the
    // power has none to give back.
    if (!IsEnabled()) return;
    TGameObjectEffect::onDisableFunc(eventObj, eventData);
    auto* speed = CachedCast<TGameObjectSubParam>(Find("speedDmg"));
    // Read again instead of being remembered, so "speedDmg" must not change while the effect is
    // enabled, or the amount returned differs from the amount taken. With 30 taken from 100 of
    // 100, max goes from 70 back to 100 first and cur can then follow to 100.
    const float s = speed ? speed->GetValue() : 0.0f;
    // The bound first: raised cur would be clipped at the lowered max.
    if (auto* max = FindObjectByHandleAs<TGameObjectSubParam>(MaxHandle_)) max->SetValue(max->GetValue() + s);
    if (auto* cur = FindObjectByHandleAs<TGameObjectSubParam>(CurHandle_)) cur->SetValue(cur->GetValue() + s);
    CurHandle_ = MaxHandle_ = 0;
    if (TonTick* tick = OnTick()) tick->Deactivate();
}

void TTimingGravDamage::onTickFunc(TEngineObject*, TEngineObject* eventData)
{
    auto* left = CachedCast<TGameObjectSubParam>(Find("timeLeft"));
    auto* time = CachedCast<TGameObjectSubParam>(Find("time"));
    if (!left || !time) return;
    left->SetValue(left->GetValue() + TickSeconds(eventData));
    // The power is not returned here but by onDisableFunc, which the deletion triggers; an effect
    // that goes early with its object takes the same way.
    if (left->GetValue() >= time->GetValue()) Delete();
}
