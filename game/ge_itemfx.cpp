/*
 * Two item effects that change the stats of the ship carrying the item. One adds to the speeds at
 * which stats move and runs on the item's charge, the other shifts the stats themselves. Enabling
 * adds the amounts and remembers the ship by handle; disabling subtracts the same amounts from
 * that remembered ship. "Enabled_" pairs the two, so a repeated enable or disable changes nothing.
 * The amounts are read afresh on both sides, so they must not change while the effect is enabled,
 * or the stats will not return to their former values.
 */
#include "game/ge_itemfx.h"

#include "core/Errors.h"
#include "game/ge_events.h"
#include "game/ge_items.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"

YORV_REGISTER_GAME_CLASS(TRegeneratorEffect)
YORV_REGISTER_GAME_CLASS(TModificatorEffect)

namespace {

// The ship by handle: a ship freed since reads as none.
TGameObject* LiveShip(uint32_t handle)
{
    // Handle 0 means no ship was changed. A ship already marked deleted can still be found by
    // handle, hence the second test.
    auto* ship = handle ? FindObjectByHandleAs<TGameObject>(handle) : nullptr;
    return ship && !ship->IsDeleted() ? ship : nullptr;
}

TGameObjectParam* ShipStat(TGameObject* ship, const char* name)
{
    TGameObjectParams* params = ship ? ship->Params() : nullptr;
    return params ? params->Param(name) : nullptr;
}

void AddTo(TGameObjectSubParam* value, float amount)
{
    if (value) value->SetValue(value->GetValue() + amount);
}

float CurOf(const TGameObjectParam* p)
{
    return p && p->Cur() ? p->Cur()->GetValue() : 0.0f;
}

void Fire(TGameEvent* ev)
{
    if (ev) ev->Event();
}

TGameItem* HoldingItem(const TBaseGameObject& effect)
{
    // Two steps up: the effect's parent is the effect list, whose parent is the item. Gives
    // nullptr without a report, which suits disabling and ticking; enabling goes through
    // EffectItem, which reports.
    TBaseGameObject* list = effect.Parent();
    return list ? CachedCast<TGameItem>(list->Parent()) : nullptr;
}

}  // namespace

TGameItem* EffectItem(const TGameObjectEffect& effect)
{
    TGameItem* item = HoldingItem(effect);
    // Charge and ship are the item's: outside an item they would be read
    // through nothing.
    if (!item)
        ReportError(std::string(effect.ClassName()) + ".onEnableFunc error: not in an item's effects " +
                        effect.GetDebugPath(),
                    "mhl");
    return item;
}

// --- TRegeneratorEffect ---------------------------------------------------------------------

void TRegeneratorEffect::AddChildren()
{
    for (const char* name : {"DPRegen", "APRegen", "SPRegen", "temperatureDecrease"})
        NewGameNode<TGameObjectSubParam>(name, this);
}

void TRegeneratorEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TRegeneratorEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

// A missing child counts as 0, which the callers treat as "this stat is not affected".
float TRegeneratorEffect::Amount(const char* name) const
{
    TBaseGameObject* value = const_cast<TRegeneratorEffect*>(this)->Find(name);
    return value ? value->singleValue() : 0.0f;
}

// sign is 1 to apply and -1 to take back. Temperature runs the other way because the amount is a
// decrease: 5 gives its speed -5 on enabling and +5 on disabling. Stats the ship lacks are
// skipped.
void TRegeneratorEffect::MoveSpeeds(TGameObject* ship, float sign)
{
    const struct {
        const char* Stat;
        float Delta;
    } moves[] = {
        {"durability", sign * Amount("DPRegen")},
        {"armor", sign * Amount("APRegen")},
        {"shield", sign * Amount("SPRegen")},
        {"temperature", -sign * Amount("temperatureDecrease")},
    };
    for (const auto& m : moves)
        if (TGameObjectParam* p = ShipStat(ship, m.Stat)) AddTo(p->Speed(), m.Delta);
}

void TRegeneratorEffect::onEnableFunc(TEngineObject*, TEngineObject*)
{
    TGameItem* item = EffectItem(*this);
    if (!item || Enabled_) return;
    auto* charge = CachedCast<TGameObjectParam>(item->Find("charge"));
    // With no charge the speeds stay untouched and ShipHandle_ stays 0, yet the effect still
    // counts as enabled: the next tick then fires "onEndUse", and disabling has nothing to
    // subtract.
    if (CurOf(charge) > 0) {
        if (TGameObjectParamTick* tick = charge->OnTickEvent()) tick->Activate();
        if (TGameObject* ship = item->ParentShip()) {
            MoveSpeeds(ship, 1);
            ShipHandle_ = ship->Handle();
        }
    }
    Enabled_ = 1;
}

void TRegeneratorEffect::onDisableFunc(TEngineObject*, TEngineObject*)
{
    if (!Enabled_) return;
    Enabled_ = 0;
    if (TGameItem* item = HoldingItem(*this))
        if (auto* charge = CachedCast<TGameObjectParam>(item->Find("charge")))
            if (TGameObjectParamTick* tick = charge->OnTickEvent()) tick->Deactivate();
    // The ship remembered on enabling, not the item's present one, since only that ship's speeds
    // were raised.
    if (TGameObject* ship = LiveShip(ShipHandle_)) MoveSpeeds(ship, -1);
    ShipHandle_ = 0;
}

// Fires "onEndUse" when the charge has run out or when every stat with a non-zero amount has
// reached its goal. With all four amounts 0, needed and finished are both 0, so it fires at once.
void TRegeneratorEffect::onTickFunc(TEngineObject*, TEngineObject*)
{
    if (!Enabled_) return;
    TGameItem* item = HoldingItem(*this);
    if (!item) return;
    auto* charge = CachedCast<TGameObjectParam>(item->Find("charge"));
    if (CurOf(charge) <= 0) {
        Fire(item->ItemEvent("onEndUse"));
        return;
    }
    TGameObject* ship = item->ParentShip();
    int needed = 0, finished = 0;
    for (const auto& [amount, stat] : {std::pair{"DPRegen", "durability"}, {"APRegen", "armor"}, {"SPRegen", "shield"}}) {
        if (Amount(amount) == 0) continue;
        ++needed;
        // Without a ship or the stat, needed grows but finished does not, so use goes on until the
        // charge ends.
        TGameObjectParam* p = ShipStat(ship, stat);
        if (p && p->Max() && CurOf(p) == p->Max()->GetValue()) ++finished;
    }
    // Apart from the loop because its goal is 0, not the maximum.
    if (Amount("temperatureDecrease") != 0) {
        ++needed;
        TGameObjectParam* p = ShipStat(ship, "temperature");
        if (p && CurOf(p) == 0) ++finished;
    }
    if (needed == finished) Fire(item->ItemEvent("onEndUse"));
}

// --- TModificatorEffect ---------------------------------------------------------------------

void TModificatorEffect::AddChildren()
{
    NewGameNode<TGameObjectParams>("param", this);
}

void TModificatorEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TModificatorEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

TGameObjectParams* TModificatorEffect::Amounts() const
{
    return CachedCast<TGameObjectParams>(const_cast<TModificatorEffect*>(this)->Find("param"));
}

// Matches amounts to ship stats by name and adds sign times the amount's "max", "cur" and "speed".
// For example, a "cur" of 20 adds 20 on enabling and -20 on disabling. Parts missing on either
// side are left alone.
void TModificatorEffect::Apply(TGameObject* ship, float sign)
{
    TGameObjectParams* amounts = Amounts();
    TGameObjectParams* params = ship->Params();
    if (!amounts || !params) return;
    int32_t it;
    amounts->FirstChild(it);
    TBaseGameObject* child;
    while (amounts->NextChild(it, child)) {
        auto* amount = CachedCast<TGameObjectParam>(child);
        if (!amount) continue;
        auto* stat = CachedCast<TGameObjectParam>(params->Get(amount->Name()));
        if (!stat) continue;
        if (amount->Max()) AddTo(stat->Max(), sign * amount->Max()->GetValue());
        AddTo(stat->Cur(), sign * CurOf(amount));
        if (amount->Speed()) AddTo(stat->Speed(), sign * amount->Speed()->GetValue());
    }
}

void TModificatorEffect::onEnableFunc(TEngineObject*, TEngineObject*)
{
    TGameItem* item = EffectItem(*this);
    if (!item || Enabled_) return;
    TGameObject* ship = item->ParentShip();
    // Returns before Enabled_ is set, so a later enable can try again and a disable in between
    // subtracts nothing.
    if (!ship) {
        ReportError("TModificatorEffect.onEnableFunc error: lpShip=nil " + GetDebugPath(), "mhl");
        return;
    }
    ShipHandle_ = ship->Handle();
    Apply(ship, 1);
    Enabled_ = 1;
}

void TModificatorEffect::onDisableFunc(TEngineObject*, TEngineObject*)
{
    if (!Enabled_) return;
    Enabled_ = 0;
    if (TGameObject* ship = LiveShip(ShipHandle_)) Apply(ship, -1);
    ShipHandle_ = 0;
}

// Does not look at Enabled_: each tick inside an item fires "onStartUse", whether or not the
// amounts are applied.
void TModificatorEffect::onTickFunc(TEngineObject*, TEngineObject*)
{
    if (TGameItem* item = HoldingItem(*this)) Fire(item->ItemEvent("onStartUse"));
}
