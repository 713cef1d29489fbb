#pragma once
// Damage effects: the numbers of one hit and the timed kinds they leave
// behind. The visual and destruction effects of objects are in ge_objfx.h.
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_effects.h"
#include "game/ge_objfx.h"
#include "game/ge_pools.h"
#include "render/RE_MeshTable.h"

class TGameObjectSubParam;

// --- Damage -------------------------------------------------------------------------------
//
// A damage effect carries the numbers of one hit. Enabled with the object hit
// it scales itself by the object's "defencefactor", delivers itself
// ("onDamaged" of the object, then "onDamage" of the initiator), spreads over
// the targetable ships within "splash" and deletes itself, all in one call.
// The receiving object calls Apply, which takes the numbers off its
// parameters; the kinds differ only there.

inline constexpr TGUID IID_IDamageEffect = {0xB1BFCB76, 0xA711, 0x447A, {0xB2, 0x64, 0x86, 0x5C, 0x67, 0x01, 0xBD, 0x0B}};

// The numbers of a damage effect; its owners read and rescale them only here.
class IDamageEffect {
public:
    virtual void SetDamagingObject(TEngineObject* obj) = 0;
    virtual void SetDamage(float v) = 0;
    virtual void SetSplash(float v) = 0;
    virtual void SetTime(float v) = 0;
    virtual void SetShieldDamage(float v) = 0;
    virtual void SetArmorDamage(float v) = 0;
    virtual void SetSpeedDamage(float v) = 0;
    virtual void SetTemperatureEnemy(float v) = 0;
    virtual void SetTemperatureSelf(float v) = 0;
    virtual TEngineObject* GetDamagingObject() = 0;
    virtual float GetDamage() = 0;
    virtual float GetSplash() = 0;
    virtual float GetTime() = 0;
    virtual float GetShieldDamage() = 0;
    virtual float GetArmorDamage() = 0;
    virtual float GetSpeedDamage() = 0;
    virtual float GetTemperatureEnemy() = 0;
    virtual float GetTemperatureSelf() = 0;

protected:
    virtual ~IDamageEffect() = default;
};

class TDynamicObjManager;

// Children "splash", "time", "damage", "shieldDamage", "armorDamage",
// "speedDamage", "temperatureEnemy", "temperatureSelf" (floats) and
// "damagingObject" (free link).
class TDamageEffect : public TGameObjectEffect, public IDamageEffect, public IPooledObject {
    YORV_GAME_CLASS(TDamageEffect)
public:
    // The plain constructor: copies come from the standard TDamageEffect pool.
    void Create(const std::string& name, TBaseGameObject* parent) override;
    // The pool constructor: copies come from the pool of this node's class.
    void CreateEmpty() override;
    // Pooled reuse: every number 0, tick off.
    void Init(const std::string& name, TBaseGameObject* parent) override;
    // A pooled effect forgets its target first: the next user must not find it.
    void Delete() override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    // The nine values into target's IDamageEffect, in the setters' order; a
    // target without one gets the plain structure copy.
    void CopyStructureTo(TBaseGameObject* target) override;

    // eventData: the object hit.
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Delivery, splash, self-deletion.
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Shield, then armour, then durability, then heat.
    virtual void Apply(TBaseGameObject* target);

    // The float child of that name ("damage" ...), or nullptr.
    TGameObjectSubParam* Value(const std::string& name) const;

    void SetDamagingObject(TEngineObject* obj) override;
    void SetDamage(float v) override { Set(DamageLink_, "damage", v); }
    void SetSplash(float v) override { Set(SplashLink_, "splash", v); }
    void SetTime(float v) override { Set(TimeLink_, "time", v); }
    void SetShieldDamage(float v) override { Set(ShieldDamageLink_, "shieldDamage", v); }
    void SetArmorDamage(float v) override { Set(ArmorDamageLink_, "armorDamage", v); }
    void SetSpeedDamage(float v) override { Set(SpeedDamageLink_, "speedDamage", v); }
    void SetTemperatureEnemy(float v) override { Set(TemperatureEnemyLink_, "temperatureEnemy", v); }
    void SetTemperatureSelf(float v) override { Set(TemperatureSelfLink_, "temperatureSelf", v); }
    TEngineObject* GetDamagingObject() override;
    float GetDamage() override { return ValueOf(DamageLink_, "damage"); }
    float GetSplash() override { return ValueOf(SplashLink_, "splash"); }
    float GetTime() override { return ValueOf(TimeLink_, "time"); }
    float GetShieldDamage() override { return ValueOf(ShieldDamageLink_, "shieldDamage"); }
    float GetArmorDamage() override { return ValueOf(ArmorDamageLink_, "armorDamage"); }
    float GetSpeedDamage() override { return ValueOf(SpeedDamageLink_, "speedDamage"); }
    float GetTemperatureEnemy() override { return ValueOf(TemperatureEnemyLink_, "temperatureEnemy"); }
    float GetTemperatureSelf() override { return ValueOf(TemperatureSelfLink_, "temperatureSelf"); }

    TDynamicObjManager* GetManager() override;

protected:
    ~TDamageEffect() override = default;
    void AddChildren();
    // A value child by name; a missing one reads 0 and takes nothing.
    // Copied with every shot: the links remember the children.
    void Set(TChildLink<TGameObjectSubParam>& link, const char* name, float v);
    float ValueOf(TChildLink<TGameObjectSubParam>& link, const char* name) const;
    // "onDamaged" of obj with this effect, then "onDamage" of the initiator.
    void DeliverTo(TBaseGameObject* obj);
    // The ships within "splash" of target, each from the numbers held now.
    void Splash(TBaseGameObject* target);

    bool Plain_ = false;  // made by the plain constructor
    mutable TChildLink<TGameObjectSubParam> DamageLink_, SplashLink_, TimeLink_, ShieldDamageLink_, ArmorDamageLink_,
        SpeedDamageLink_, TemperatureEnemyLink_, TemperatureSelfLink_;
    mutable TChildLink<TGameObjectFreeLink> DamagingObjectLink_;
};

// As TDamageEffect.
class TDamageRocket : public TDamageEffect {
    YORV_GAME_CLASS(TDamageRocket)
protected:
    ~TDamageRocket() override = default;
};

// As TDamageEffect.
class TDamageDark : public TDamageEffect {
    YORV_GAME_CLASS(TDamageDark)
protected:
    ~TDamageDark() override = default;
};

// The shield, overflowing into durability; heat only once the shield is down.
class TDamageEnergy : public TDamageEffect {
    YORV_GAME_CLASS(TDamageEnergy)
public:
    void Apply(TBaseGameObject* target) override;

protected:
    ~TDamageEnergy() override = default;
};

// The armour, overflowing into durability; heat always.
class TDamageKinetic : public TDamageEffect {
    YORV_GAME_CLASS(TDamageKinetic)
public:
    void Apply(TBaseGameObject* target) override;

protected:
    ~TDamageKinetic() override = default;
};

// The shield only.
class TDamageEMP : public TDamageEffect {
    YORV_GAME_CLASS(TDamageEMP)
public:
    void Apply(TBaseGameObject* target) override;

protected:
    ~TDamageEMP() override = default;
};

// Durability now, then "damage" per second for "time" seconds.
class TDamageNano : public TDamageEffect {
    YORV_GAME_CLASS(TDamageNano)
public:
    void Apply(TBaseGameObject* target) override;

protected:
    ~TDamageNano() override = default;
};

// Engine power lowered by "speedDamage" for "time" seconds; nothing else.
class TDamageGravity : public TDamageEffect {
    YORV_GAME_CLASS(TDamageGravity)
public:
    void Apply(TBaseGameObject* target) override;

protected:
    ~TDamageGravity() override = default;
};

// Lasting damage: each tick a damage effect of class "dmgType" (a class id
// of the game registry) worth dt x "dmgPerSecond" on the object whose
// "effects" hold it, until "timeLeft" (the seconds so far) reaches "time".
class TTimingDamage : public TGameObjectEffect {
    YORV_GAME_CLASS(TTimingDamage)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TTimingDamage() override = default;
    void AddChildren();
};

// Lowered engine power: "speedDmg" off "p_engine" cur and max of the object
// whose "effects" hold it, given back when it is deleted ("time" seconds on,
// or earlier with its object).
class TTimingGravDamage : public TGameObjectEffect {
    YORV_GAME_CLASS(TTimingGravDamage)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TTimingGravDamage() override = default;
    void AddChildren();

    // "cur" and "max" of the power taken, by handle: deleted with its ship,
    // the effect may be told after the ship's parameters lost their names
    // and their place in the tree.
    uint32_t CurHandle_ = 0;
    uint32_t MaxHandle_ = 0;
};
