#pragma once
// The magnet: an object effect that makes rockets and mines explode when
// their hulls come within its reach of the centre object's hull.
#include "game/ge_effects.h"

class TGameObjectFreeLink;
class TGameObjectSubParam;

inline constexpr TGUID IID_IMagnitEffect = {0xD0017213, 0x8557, 0x496A, {0xAB, 0xE9, 0xB8, 0x91, 0x43, 0xE4, 0xA0, 0x49}};

class IMagnitEffect {
public:
    virtual void SetDamagingObject(TEngineObject* obj) = 0;
    // Hull-to-hull reach.
    virtual void SetSplash(float splash) = 0;

protected:
    virtual ~IMagnitEffect() = default;
};

// Children "splash" (float) and "damagingObject" (free link: the centre).
class TMagnitEffect : public TGameObjectEffect, public IMagnitEffect {
    YORV_GAME_CLASS(TMagnitEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    // eventData: the centre object; the tick starts.
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Every rocket and mine of "obj" within reach gets its "onDestroyed".
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

    void SetDamagingObject(TEngineObject* obj) override;
    void SetSplash(float splash) override;
    TGameObjectSubParam* Splash() const;
    TGameObjectFreeLink* DamagingObject() const;

protected:
    ~TMagnitEffect() override = default;
    void AddChildren();
};
