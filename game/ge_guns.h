#pragma once
// Guns, shots and the projectiles they make.
//
// - TGameObjectGunEffect: the effect of a gun item; while the trigger is held
//   it fires "onShot" once per barrel whenever the item has reloaded and has
//   charge left; each shot turns the shot description into a projectile;
// - TGameObjectShotEffect: the description of one shot (effect templates,
//   delays, the damage effect, the projectile class and the aim point);
// - TGameObjectBullet: a pooled bullet that waits its launch delay, spawns
//   its flying effect and hands its damage to the first object it hits;
// - TGameObjectRocket: a pooled rocket with its own body, homing on its
//   target and exploding on a hit or at the end of its lifetime (its flows
//   in ge_rockets.cpp, beside the mines and launchers);
// - IGameShot: how guns fill a fresh projectile.
#include <cstdint>
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_effects.h"
#include "game/ge_objects.h"

class TBaseRenderUnit;
class IBRUCollisionInfo;
class TGameEvent;
class TGameItem;
class TGameDinamicTrigger;
class TGameObjectFreeLink;
class TGameObjectIntParam;
class TGameObjectStringParam;
class TGameObjectSubParam;
class TBaseGameObjectList;
class TonTick;

inline constexpr TGUID IID_IGameShot = {0x50A0FB76, 0xFAD0, 0x479E, {0xA9, 0x20, 0x9F, 0x08, 0xA4, 0x33, 0xBE, 0xE5}};

class IGameShot {
public:
    virtual TEngineObject* GetCurTarget() = 0;
    virtual void SetCurTarget(TEngineObject* target) = 0;
    virtual TEngineObject* GetGunId() = 0;
    virtual void SetGunId(TEngineObject* gun) = 0;
    virtual void SetStartFxLink(int32_t handle) = 0;
    virtual void SetDefectFxLink(int32_t handle) = 0;
    virtual void SetShieldFxLink(int32_t handle) = 0;
    virtual void SetHelperId(const std::string& helper) = 0;
    virtual void SetLifetime(float seconds) = 0;

protected:
    virtual ~IGameShot() = default;
};

// Children "onShot" (in "events"), "shots", "curTarget", "temperatureBurst",
// "curHex", "twoBarrelDelay", "oneBarrelDelay". The item is the parent of
// the list holding the effect.
class TGameObjectGunEffect : public TGameObjectEffect {
    YORV_GAME_CLASS(TGameObjectGunEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // eventData: the target; the tick runs once at once.
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // One projectile per shot description, from the barrel in "curHex".
    virtual void onShotFunc(TEngineObject* eventObj, TEngineObject* eventData);

    TGameItem* Item() const;
    TGameEvent* OnShot() const;
    TGameObjectFreeLink* CurTarget() const;
    TGameObjectFreeLink* CurHex() const;
    float BarrelDelay() const { return BarrelDelay_; }

protected:
    ~TGameObjectGunEffect() override = default;
    void AddChildren();

    float BarrelDelay_ = 0;  // of the shot being made, seconds
    // Every shot reads these: remembered, not searched by name.
    mutable TChildLink<TGameObjectFreeLink> CurTargetLink_, CurHexLink_;
    mutable TChildLink<TBaseGameObjectList> ShotsLink_;
    mutable TChildLink<TGameObjectSubParam> OneBarrelLink_, TwoBarrelLink_;
    mutable TOwnedChildLink<TGameEvent> OnShotLink_;
    // The ship's "weapon_speed_factor", read on every tick; remembered for
    // the ship of that handle (handles are never reused).
    TOwnedChildLink<TGameObjectSubParam> WeaponSpeedLink_;
};

// The description of one shot; its templates resolve when it is created.
class TGameObjectShotEffect : public TGameObjectEffect {
    YORV_GAME_CLASS(TGameObjectShotEffect)
public:
    // Also the root helper "targethelper" at the origin (with a root).
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The template handles and the projectile class.
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // A fresh projectile of the class found, filled through IGameShot;
    // nullptr (after the report) for any other class.
    TBaseGameSceneObject* createBullet();

    const TClassRef* BulletClass() const { return BulletClass_; }
    TGameDinamicTrigger* TargetHelper() const;
    TBaseGameObjectList* DamageEffects() const;
    int32_t Link(const char* name) const;
    float Number(const char* name) const;
    std::string Text(const char* name) const;
    // Link("mainFxLink"), Number("shotMinDelay"), Number("shotMaxDelay").
    int32_t MainFxLink() const;
    float ShotMinDelay() const;
    float ShotMaxDelay() const;

protected:
    ~TGameObjectShotEffect() override = default;
    void AddChildren();
    // The handle fx[<name>].hex into the link child; a template the table
    // lacks is fatal.
    void ResolveTemplate(const char* nameChild, const char* linkChild);

    const TClassRef* BulletClass_ = nullptr;
    // Every projectile made reads these: remembered, not searched by name.
    mutable TChildLink<TGameObjectIntParam> MainFxLink_, StartFxLink_, ShieldFxLink_, DefectFxLink_;
    mutable TChildLink<TGameObjectStringParam> HelperIdLink_;
    mutable TChildLink<TGameObjectSubParam> LifetimeLink_, MinDelayLink_, MaxDelayLink_;
    mutable TChildLink<TGameDinamicTrigger> TargetHelperLink_;
    mutable TChildLink<TBaseGameObjectList> EffectsLink_;
};

// The set-up of bullets and rockets alike, over their children of those
// names.
class TGameShotObject : public TBaseGameSceneObject, public IGameShot {
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    TEngineObject* GetCurTarget() override;
    void SetCurTarget(TEngineObject* target) override;
    TEngineObject* GetGunId() override;
    void SetGunId(TEngineObject* gun) override;
    void SetStartFxLink(int32_t handle) override;
    void SetDefectFxLink(int32_t handle) override;
    void SetShieldFxLink(int32_t handle) override;
    void SetHelperId(const std::string& helper) override;
    void SetLifetime(float seconds) override;
    // "onTick" in "events".
    TonTick* OnTick() const;

protected:
    ~TGameShotObject() override = default;
    // The hull mark of template templ where the shot's collision hit
    // otherBody, sized by the target mesh's "defectSizeMultiplier".
    static void SpawnDefectAt(TBaseRenderUnit* templ, TBaseGameSceneObject* other, TBaseRenderUnit* otherBody,
                              IBRUCollisionInfo* hit);
    TFixedLinks* FixedLinks() const override { return &Fixed_; }

    mutable TFixedLinks Fixed_;
    mutable TOwnedChildLink<TonTick> OnTickLink_;

    // A pooled projectile keeps these children from one use to the next.
    TChildLink<TGameObjectFreeLink> CurTargetLink_, GunIdLink_;
    TChildLink<TGameObjectIntParam> StartFxLink_, DefectFxLink_, ShieldFxLink_;
    TChildLink<TGameObjectStringParam> HelperIdLink_;
    TChildLink<TGameObjectSubParam> LifetimeLink_;
};

class TGameObjectBullet : public TGameShotObject {
    YORV_GAME_CLASS(TGameObjectBullet)
public:
    // Its own body going away (code 1) ends the bullet.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Taken from its pool: counted, the tick bound to the bullet.
    void Init(const std::string& name, TBaseGameObject* parent) override;
    // Counted out; a pooled bullet forgets its shot.
    void Delete() override;
    void SetBRUHex(TBaseRenderUnit* unit) override;
    // Starts the delay tick.
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // eventData: the object hit.
    void onCollisionFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // eventData: the ticking list; launches once the delay has passed.
    virtual void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData);
    // The flying effect, the muzzle effect and the collision event.
    void Launch();

    void SetMainFxLink(int32_t handle);
    void SetSpawnDelay(float seconds);
    float SpawnDelay() const;

protected:
    ~TGameObjectBullet() override = default;
    void AddChildren();
    int32_t GetInt(const char* name) const;
    // A pool's bullet: every look-up its uses make, while the children are
    // fresh.
    void RememberChildren();
    void SpawnMuzzle(TBaseRenderUnit* gun, TBaseRenderUnit* target);
    void SpawnHitMark(TBaseGameSceneObject* other, TBaseRenderUnit* otherBody);
    void SpawnShieldFlash(TBaseRenderUnit* shipBody);

    // The body by handle: its going is told while the children may be
    // half freed, and must not be looked up among them.
    uint32_t BodyHandle_ = 0;
    // Read on every tick while the bullet waits.
    mutable TChildLink<TGameObjectSubParam> SpawnDelayLink_, CurDelayLink_;
    mutable TChildLink<TGameObjectIntParam> MainFxLink_;
    TChildLink<TGameObjectStringParam> MainFxTextLink_;
};

// A pooled rocket: its own body and flight unit, homing on a game object
// it targets, exploding on a hit or at the end of its lifetime and gone on
// the next tick.
class TGameObjectRocket : public TGameShotObject, public IGameMeshedObject {
    YORV_GAME_CLASS(TGameObjectRocket)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The events bound to the rocket.
    void Init(const std::string& name, TBaseGameObject* parent) override;
    // Counted out; a pooled rocket forgets its flight.
    void Delete() override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    TEngineObject* GetGameMesh() override;

    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDestroyedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // eventData: the object hit.
    void onCollisionFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // eventData: the ticking list.
    virtual void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onDeletedFunc(TEngineObject* eventObj, TEngineObject* eventData);

    TGameEvent* OnDeleted() const;
    int32_t IsDestroyedValue() const;

protected:
    ~TGameObjectRocket() override = default;
    void AddChildren();
    // Into / out of the target's counts (ships only).
    void RegisterWith(TEngineObject* target);
    void UnregisterFrom(TEngineObject* target);
    // engine_PhCommand (name, "approachToObj", "", target, 0, 0, 1).
    void Approach(TBaseGameObject* target);
    void SpawnHitMark(TBaseGameSceneObject* other);
    void EnableAllEffects();
    void SpawnDestroyFx(TBaseGameSceneObject* other);
};

// The body maker of rockets: engine_AddRocketAdv; tests put their own.
using TRocketBodyMaker = void (*)(TBaseGameSceneObject* rocket);
TRocketBodyMaker& RocketBodyMaker();
