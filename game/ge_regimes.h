#pragma once
// The player-ship regimes: effects in the player's ship's "effects" that
// change how it regenerates, heats, flies and fights while they exist.
//
// - TPlayerShipBaseRegime: enables itself at its creation tick; offers the
//   hooks on the ship's primary shots and on the damage delivered to it
//   (IPlayerShipRegime); does nothing else;
// - the nine regimes: each adds amounts to the ship's values when enabled
//   and gives exactly those amounts back when disabled (deleted);
// - IPilotLinks: the player's flight control and the game camera as the
//   regimes and the cockpit use them.
//
// Every number comes from the game constants "bal" or the player object.
// The ship is the regime's parent's parent; without one a regime does nothing.
#include "game/ge_effects.h"

class IPlayerController;
class TBaseRenderUnit;
class TGameObject;
class TGameObjectSubParam;

inline constexpr TGUID IID_IPlayerShipRegime = {0x6848F2EB, 0x4870, 0x437F, {0x9B, 0x0B, 0xFD, 0xF5, 0xE3, 0x73, 0xFC, 0x6E}};

// damage: an object answering IDamageEffect (others are left alone).
class IPlayerShipRegime {
public:
    // A primary shot's damage effect, after the shooter's damage factor.
    virtual void OnShot(TEngineObject* damage) = 0;
    // The class of the regime object.
    virtual const TClassRef& getRegimeClass() = 0;
    // A damage effect delivered to the ship, before it is applied.
    virtual void OnDamage(TEngineObject* damage) = 0;

protected:
    virtual ~IPlayerShipRegime() = default;
};

// The flight control and the camera; by default the ship's flight unit and
// the game camera (nothing while there is none). Tests put recorders in.
class IPilotLinks {
public:
    // The player flight control of ship's flight unit; nullptr without "ph"
    // or without a player component.
    virtual IPlayerController* PlayerController(TGameObject* ship) = 0;
    virtual void StartQuake(float seconds, float amplitude, float frequency) = 0;
    // body: the cockpit's body; eye, direction: its helpers "cam_pos" and
    // "cam_dir".
    virtual void SetCockpitMode(TBaseRenderUnit* body, TBaseRenderUnit* eye, TBaseRenderUnit* direction, float lateral,
                                float forward) = 0;
    virtual void ResetCockpitMode() = 0;
    virtual void RotateUp(float amount) = 0;
    virtual void RotateDown(float amount) = 0;
    virtual void RotateLeft(float amount) = 0;
    virtual void RotateRight(float amount) = 0;
    virtual void RotateReset() = 0;

protected:
    virtual ~IPilotLinks() = default;
};
IPilotLinks& PilotLinks();
// nullptr: back to the flight units and the game camera.
void SetPilotLinks(IPilotLinks* links);

class TPlayerShipBaseRegime : public TGameObjectEffect, public IPlayerShipRegime {
    YORV_GAME_CLASS(TPlayerShipBaseRegime)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Activates the tick, then fires "onEnable".
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void OnShot(TEngineObject*) override {}
    const TClassRef& getRegimeClass() override { return GameClass(); }
    void OnDamage(TEngineObject*) override {}

    // The ship whose "effects" hold the regime, or nullptr.
    TGameObject* Ship() const;

protected:
    ~TPlayerShipBaseRegime() override = default;
    // A rate parameter's part ("cur", "speed", "max") of the ship, or nullptr.
    TGameObjectSubParam* ShipValue(const char* param, const char* part) const;
    // amount added to value and held; a missing value takes nothing.
    static void Add(TGameObjectSubParam* value, float& held, float amount);
    // The held amount taken off value; held := 0.
    static void GiveBack(TGameObjectSubParam* value, float& held);
};

class TPlayerShipAttackRegime : public TPlayerShipBaseRegime {
    YORV_GAME_CLASS(TPlayerShipAttackRegime)
public:
    // 1.5 times the damage numbers, paid for with shield.
    void OnShot(TEngineObject* damage) override;
    float DamageBonus() const { return Damage_; }

protected:
    ~TPlayerShipAttackRegime() override = default;
    float Damage_ = 0, ShieldDamage_ = 0, ArmorDamage_ = 0;  // the last shot's bonuses
};

class TPlayerShipDefenceRegime : public TPlayerShipBaseRegime {
    YORV_GAME_CLASS(TPlayerShipDefenceRegime)
public:
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onTickFunc(TEngineObject*, TEngineObject*) override {}
    // More heat per shot.
    void OnShot(TEngineObject* damage) override;
    // Less damage taken.
    void OnDamage(TEngineObject* damage) override;

protected:
    ~TPlayerShipDefenceRegime() override = default;
    float Shield_ = 0, Temperature_ = 0;  // speeds added
};

// Heat and freeze: a fixed temperature speed while on.
class TPlayerShipHeatRegime : public TPlayerShipBaseRegime {
    YORV_GAME_CLASS(TPlayerShipHeatRegime)
public:
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TPlayerShipHeatRegime() override = default;
    // +1 heats, -1 freezes.
    virtual float Sign() const { return 1.0f; }
    float Temperature_ = 0;  // speed added
};

class TPlayerShipFreezeRegime : public TPlayerShipHeatRegime {
    YORV_GAME_CLASS(TPlayerShipFreezeRegime)
protected:
    ~TPlayerShipFreezeRegime() override = default;
    float Sign() const override { return -1.0f; }
};

// Pushes the temperature toward 0 from above, up from 0 and below.
class TPlayerShipStabilizationRegime : public TPlayerShipBaseRegime {
    YORV_GAME_CLASS(TPlayerShipStabilizationRegime)
public:
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TPlayerShipStabilizationRegime() override = default;
    float Temperature_ = 0;  // speed added
};

// Invisible, with less engine power and a slower fire rate.
class TPlayerShipStealthRegime : public TPlayerShipBaseRegime {
    YORV_GAME_CLASS(TPlayerShipStealthRegime)
public:
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TPlayerShipStealthRegime() override = default;
    float PowerMax_ = 0, PowerCur_ = 0, WeaponSpeed_ = 0;
};

// More damage and fire rate, the shield draining.
class TPlayerShipBerserkRegime : public TPlayerShipBaseRegime {
    YORV_GAME_CLASS(TPlayerShipBerserkRegime)
public:
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TPlayerShipBerserkRegime() override = default;
    float DamageCur_ = 0, DamageMax_ = 0, Shield_ = 0, WeaponSpeed_ = 0;
};

// The afterburner: heat, the flight control's afterburner and a camera shake.
class TPlayerShipForsageRegime : public TPlayerShipBaseRegime {
    YORV_GAME_CLASS(TPlayerShipForsageRegime)
public:
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TPlayerShipForsageRegime() override = default;
    float Temperature_ = 0;  // speed added
    bool Started_ = false;   // the flight control's afterburner was started
};

// Cooling while the engine runs below full power.
class TPlayerShipLSFreezeRegime : public TPlayerShipBaseRegime {
    YORV_GAME_CLASS(TPlayerShipLSFreezeRegime)
public:
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TPlayerShipLSFreezeRegime() override = default;
};
