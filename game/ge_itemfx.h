#pragma once
// Effects of items in use, in the item's list "effects" (so the effect's
// parent's parent is the item, and the ship is the item's "parentShip"):
//
// - TRegeneratorEffect: faster durability, armour and shield regeneration
//   and cooling while in use, draining the item's charge; ends the use when
//   the charge is spent or everything it restores is full;
// - TModificatorEffect: fixed amounts added to the ship's statistics while
//   in use; it puts its item into use by itself.
//
// Both give back to the ship they changed, even when the item has left it
// since.
#include <cstdint>

#include "game/ge_effects.h"

class TGameItem;
class TGameObject;
class TGameObjectParams;

// Children "DPRegen", "APRegen", "SPRegen", "temperatureDecrease" (per
// second: durability, armour, shield up; temperature down).
class TRegeneratorEffect : public TGameObjectEffect {
    YORV_GAME_CLASS(TRegeneratorEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TRegeneratorEffect() override = default;
    void AddChildren();
    float Amount(const char* name) const;
    // The four speeds of ship moved by sign x the amounts.
    void MoveSpeeds(TGameObject* ship, float sign);

    uint32_t ShipHandle_ = 0;  // the ship whose speeds were raised; 0: none
};

// Child "param": the amounts (cur, max, speed of each statistic) to add.
class TModificatorEffect : public TGameObjectEffect {
    YORV_GAME_CLASS(TModificatorEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Starts the item's use (nothing while it is in use).
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    TGameObjectParams* Amounts() const;

protected:
    ~TModificatorEffect() override = default;
    void AddChildren();
    // max, then cur, then speed of every statistic of ship moved by sign x
    // the amounts; a statistic the ship lacks is fatal (Get).
    void Apply(TGameObject* ship, float sign);

    uint32_t ShipHandle_ = 0;  // the ship changed; 0: none
};

// The item whose "effects" hold effect; none is reported as
// "<class>.onEnableFunc error: not in an item's effects " + debug path.
TGameItem* EffectItem(const TGameObjectEffect& effect);
