/*
 * Runs effects that switch on and off, tick, and clear themselves away. Building a node hangs an
 * event list under it, with handlers that call back into the node, and control then arrives
 * through those events. In a time effect the creation event fires the enable event, enabling
 * starts the tick, ticks advance a clock, and at the limit the end event fires the linked target
 * before the effect deletes itself. Pooled nodes get their children once, in CreateEmpty; Init
 * only resets values, so new state in an effect needs its reset there.
 */
#include "game/ge_effects.h"

#include "core/Errors.h"
#include "game/ge_events.h"
#include "game/ge_param.h"

YORV_REGISTER_GAME_CLASS(TGameObjectEffect)
YORV_REGISTER_GAME_CLASS(TGameObjectEffectList)
YORV_REGISTER_GAME_CLASS(TGameTimeEffect)

// --- TGameObjectEffect -------------------------------------------------------------------

void TGameObjectEffect::MakeChildren()
{
    // The events hang under this list because the accessors below look them up there; the
    // initiator nodes hang directly under the effect.
    auto* events = NewGameNode<TGameEventList>("events", this);
    auto* enable = NewGameNode<TGameEvent>("onEnable", events);
    // The handler makes a virtual call, so a derived effect changes its reaction by overriding
    // onEnableFunc, without setting the handler again. The captured pointer is raw: the event must
    // not fire once the effect is gone.
    enable->SetHandler([this](TEngineObject* obj, TEngineObject* data) { onEnableFunc(obj, data); });
    auto* disable = NewGameNode<TGameEvent>("onDisable", events);
    disable->SetHandler([this](TEngineObject* obj, TEngineObject* data) { onDisableFunc(obj, data); });
    auto* tick = NewGameNode<TonTick>("onTick", events);
    tick->SetHandler([this](TEngineObject* obj, TEngineObject* data) { onTickFunc(obj, data); });
    NewGameNode<TGameObjectStringParam>("initiator", this);
    NewGameNode<TGameObjectFreeLink>("initiatorLink", this);
    auto* created = NewGameNode<TonCreated>("onCreated", events);
    created->SetHandler([this](TEngineObject* obj, TEngineObject* data) { onCreatedFunc(obj, data); });
    // An empty pool node waits inactive: its Init activates it.
    if (IsDeleted()) created->Deactivate();
}

void TGameObjectEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    // The base goes first, since MakeChildren hangs nodes under this one and asks IsDeleted.
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameObjectEffect::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameObjectEffect::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Init(name, parent);
    // Written directly, without firing "onDisable", so no handler runs while the node is being
    // reset.
    Enabled_ = 0;
    if (TGameObjectStringParam* initiator = Initiator()) initiator->SetValue("");
    if (TGameObjectFreeLink* link = InitiatorLink()) link->SetValue(nullptr);
    // Without its creation tick a reused effect would never start.
    if (TonCreated* created = OnCreated()) created->Activate();
}

void TGameObjectEffect::Delete()
{
    // A second Delete of a pooled effect would switch it off once more.
    if (Deleted_ || Deleting_) return;
    // Fired while the children are still in place, so a handler can read them. Enabled_ is not
    // asked, so handlers must cope with an effect that was never enabled.
    if (TGameEvent* disable = OnDisable()) disable->Event();
    // The base onDisableFunc only clears Enabled_; without this line such an effect would keep its
    // tick.
    if (TonTick* tick = OnTick()) tick->Deactivate();
    // The creation tick may still be pending: a deleted effect must not start.
    if (TonCreated* created = OnCreated()) created->Deactivate();
    // A pooled effect must keep its event nodes: they hold the handlers bound in MakeChildren, and
    // Init does not make them again.
    if (!PoolSlot_) {
        TBaseGameObjectList::Delete();
        return;
    }
    DeleteKeepingChildren();
}

TGameEventList* TGameObjectEffect::Events() const
{
    return const_cast<TGameObjectEffect*>(this)->LinkedChild(EventsLink_, "events");
}

namespace {
// Shared path of the four event accessors. Without an event list the result is null, which callers
// test before each use.
template <class T>
T* EventOf(const TGameObjectEffect& effect, TGameEventList::TFixedEvent which)
{
    TGameEventList* events = effect.Events();
    return events ? CachedCast<T>(events->FixedEvent(which)) : nullptr;
}
}  // namespace

TGameEvent* TGameObjectEffect::OnEnable() const
{
    return EventOf<TGameEvent>(*this, TGameEventList::OnEnableEvent);
}

TGameEvent* TGameObjectEffect::OnDisable() const
{
    return EventOf<TGameEvent>(*this, TGameEventList::OnDisableEvent);
}

TonTick* TGameObjectEffect::OnTick() const
{
    return EventOf<TonTick>(*this, TGameEventList::OnTickEvent);
}

TonCreated* TGameObjectEffect::OnCreated() const
{
    return EventOf<TonCreated>(*this, TGameEventList::OnCreatedEvent);
}

TGameObjectStringParam* TGameObjectEffect::Initiator() const
{
    return const_cast<TGameObjectEffect*>(this)->LinkedChild(InitiatorLink_, "initiator");
}

TGameObjectFreeLink* TGameObjectEffect::InitiatorLink() const
{
    return const_cast<TGameObjectEffect*>(this)->LinkedChild(InitiatorFreeLink_, "initiatorLink");
}

// --- TGameObjectEffectList ---------------------------------------------------------------

void TGameObjectEffectList::DisableTicks()
{
    int32_t it;
    // Only the tick is switched. Enabled_ stays as it was, so IsEnabled still answers true for a
    // paused effect.
    FirstChild(it);
    TBaseGameObject* child;
    while (NextChild(it, child))
        if (auto* effect = CachedCast<TGameObjectEffect>(child))
            if (TonTick* tick = effect->OnTick()) tick->Deactivate();
}

void TGameObjectEffectList::EnableTicks()
{
    int32_t it;
    FirstChild(it);
    TBaseGameObject* child;
    while (NextChild(it, child))
        if (auto* effect = CachedCast<TGameObjectEffect>(child))
            if (TonTick* tick = effect->OnTick()) tick->Activate();
}

// --- TGameTimeEffect ---------------------------------------------------------------------

void TGameTimeEffect::AddChildren()
{
    // Needs the event list, so the base Create or CreateEmpty must have run. This event has no
    // fixed slot and is found again by its name.
    auto* end = NewGameNode<TGameEvent>("onEndTime", Events());
    end->SetHandler([this](TEngineObject* obj, TEngineObject* data) { onEndTimeFunc(obj, data); });
    NewGameNode<TGameObjectFreeLink>("funcLink", this);
    NewGameNode<TGameObjectSubParam>("timeMax", this);
    NewGameNode<TGameObjectSubParam>("timeCur", this);
}

void TGameTimeEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TGameTimeEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

void TGameTimeEffect::Init(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Init(name, parent);
    if (TGameObjectSubParam* cur = TimeCur()) cur->SetValue(0);
    // Whoever takes the effect sets the limit and the link after Init. With the limit left at 0
    // the first tick already ends the effect.
    if (TGameObjectSubParam* max = TimeMax()) max->SetValue(0);
    if (TGameObjectFreeLink* link = FuncLink()) link->SetValue(nullptr);
}

void TGameTimeEffect::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    if (TGameEvent* enable = OnEnable()) enable->Event();
}

void TGameTimeEffect::onEnableFunc(TEngineObject*, TEngineObject*)
{
    // Replaces the base handler, so it sets the flag itself. The clock is not reset: an effect
    // disabled at 2 of 5 seconds has 3 left when enabled again.
    Enabled_ = 1;
    if (TonTick* tick = OnTick()) tick->Activate();
}

void TGameTimeEffect::onDisableFunc(TEngineObject*, TEngineObject*)
{
    if (TonTick* tick = OnTick()) tick->Deactivate();
    Enabled_ = 0;
}

void TGameTimeEffect::onTickFunc(TEngineObject*, TEngineObject* eventData)
{
    auto* ticked = CachedCast<tTickedObjects>(eventData);
    TGameObjectSubParam* cur = TimeCur();
    TGameObjectSubParam* max = TimeMax();
    if (!cur || !max) return;
    // Other event data counts as no elapsed time: the clock stands still, but the end test below
    // still runs.
    const float dt = ticked ? ticked->Dt() : 0.0f;
    // Milliseconds to seconds: a tick of 16 adds 0.016.
    cur->SetValue(cur->GetValue() + dt * 0.001f);
    // Reaching the limit exactly is the end too. With a limit of 2, a clock going from 1.99 to
    // 2.006 ends on that tick.
    if (cur->GetValue() < max->GetValue()) return;
    // The end event comes first, while the link still holds its target; Delete then fires
    // "onDisable". Delete stays last, as members must not be touched after it.
    if (TGameEvent* end = OnEndTime()) end->Event();
    Delete();
}

void TGameTimeEffect::onEndTimeFunc(TEngineObject*, TEngineObject*)
{
    TGameObjectFreeLink* link = FuncLink();
    TEngineObject* target = link ? link->GetValue() : nullptr;
    // An empty link is allowed: the timer then ends without firing anything further.
    if (!target) return;
    void* p = nullptr;
    // Asking for the interface lets the link hold whatever object offers IGameEvent, not just a
    // TGameEvent.
    if (!target->QueryInterface(IID_IGameEvent, &p) || !p) {
        // Checked here rather than left to fault: what the event guard would
        // say, with the timer dumped as it would dump it.
        TGameEvent* end = OnEndTime();
        SaveToFile(LogDir + "/last_AV_object.lua");
        ReportError("Exception in the event object " + (end ? end->GetDebugPath() : GetDebugPath()) + " ", "mhl");
        return;
    }
    static_cast<IGameEvent*>(p)->Event();
}

TGameEvent* TGameTimeEffect::OnEndTime() const
{
    TGameEventList* events = Events();
    return events ? CachedCast<TGameEvent>(events->Find("onEndTime")) : nullptr;
}

TGameObjectFreeLink* TGameTimeEffect::FuncLink() const
{
    // Searched by name on each call, unlike the base accessors with their kept links; the name
    // must match the one in AddChildren.
    return CachedCast<TGameObjectFreeLink>(const_cast<TGameTimeEffect*>(this)->Find("funcLink"));
}

TGameObjectSubParam* TGameTimeEffect::TimeMax() const
{
    return CachedCast<TGameObjectSubParam>(const_cast<TGameTimeEffect*>(this)->Find("timeMax"));
}

TGameObjectSubParam* TGameTimeEffect::TimeCur() const
{
    return CachedCast<TGameObjectSubParam>(const_cast<TGameTimeEffect*>(this)->Find("timeCur"));
}
