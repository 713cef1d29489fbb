#pragma once
// Turrets that aim and fire on their own.
//
// - TGameObjectTurretEffect: the gun effect of a turret item; it carries
//   the turret's AI model ("ai") and its reach ("maxRange", the item's
//   "range" when the effect starts);
// - TGameObjectTurretAIModel: every tick picks the nearest hostile in the
//   turret's sector (when "turretsEnabled" is 1), aims the item's turret at
//   it and, once the turret points there, pulls the gun's trigger for one
//   tick.
#include <string>

#include "game/ge_ai.h"
#include "game/ge_guns.h"

class TGameObjectTurretEffect;
class TurretClass;

class TGameObjectTurretAIModel : public TGameObjectBaseAIModel {
    YORV_GAME_CLASS(TGameObjectTurretAIModel)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

    // The turret tick on / off.
    void onInitFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onShutdownFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Hull to hull from the turret's body; an item without one is fatal.
    float getRangeToObj(TBaseGameObject* obj) override;
    // The ship carrying the turret item.
    TBaseGameObject* getOwner() const override;
    // Every tick: the target choice, then the aim.
    virtual void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData);
    // Called back by the turret once it points at "bestEnemy": one tick of
    // the gun at it.
    virtual void fire();

    TGameObjectTurretEffect* Effect() const;
    TGameItem* Item() const;
    // The item's body when it is a turret.
    TurretClass* Turret() const;
    TonTick* OnTick() const;
    TGameObjectFreeLink* BestEnemy() const { return Link("bestEnemy"); }
    TGameObjectFreeLink* PrevBestEnemy() const { return Link("prevBestEnemy"); }

protected:
    ~TGameObjectTurretAIModel() override = default;
    // "bestEnemy" kept, or else the nearest qualifying entry of
    // "targetedObjects".
    void chooseTarget(TurretClass* turret, TBaseGameSceneObject* owner);
    // Whether obj may be shot at: a bodied, visible, hostile ship in the
    // sector; its hull distance from the owner into range.
    bool qualifies(TurretClass* turret, TBaseGameSceneObject* owner, TBaseGameSceneObject* obj, float& range);

private:
    void MakeChildren();
};

class TGameObjectTurretEffect : public TGameObjectGunEffect {
    YORV_GAME_CLASS(TGameObjectTurretEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The model's "onInit"; "maxRange" := the item's "range".
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Only the flag: the model pulls the trigger itself.
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

    TGameObjectTurretAIModel* Model() const;
    float MaxRange() const;
    void SetEnabled(bool on) { Enabled_ = on ? 1 : 0; }

protected:
    ~TGameObjectTurretEffect() override = default;

private:
    void MakeChildren();
};
