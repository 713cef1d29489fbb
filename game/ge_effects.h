#pragma once
// Object effects: nodes that act on the game object in whose "effects" list
// they sit.
//
// - TGameObjectEffect: the on/off state switched by "onEnable" and
//   "onDisable", a tick event, a creation event and who caused the effect;
//   deleting one always fires "onDisable" first;
// - TGameObjectEffectList: an object's "effects" list, with the ticks of all
//   its effects switched at once;
// - TGameTimeEffect: fires the event held by "funcLink" once its time is up,
//   then deletes itself.
#include <cstdint>
#include <string>

#include "game/ge_BGU.h"

class TGameEvent;
class TGameEventList;
class TGameObjectFreeLink;
class TGameObjectStringParam;
class TGameObjectSubParam;
class TonCreated;
class TonTick;

class TGameObjectEffect : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // A pooled effect taken again: disabled, no initiator, waiting for its
    // creation tick.
    void Init(const std::string& name, TBaseGameObject* parent) override;
    // Fires "onDisable", stops the tick; a pooled effect keeps its children.
    void Delete() override;

    // The native handlers of the four events; eventData as the firer set it.
    virtual void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) {}
    virtual void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) { Enabled_ = 1; }
    virtual void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) { Enabled_ = 0; }
    virtual void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) {}

    bool IsEnabled() const { return Enabled_ != 0; }
    TGameEventList* Events() const;
    TGameEvent* OnEnable() const;
    TGameEvent* OnDisable() const;
    TonTick* OnTick() const;
    TonCreated* OnCreated() const;
    TGameObjectStringParam* Initiator() const;
    TGameObjectFreeLink* InitiatorLink() const;

protected:
    ~TGameObjectEffect() override = default;
    void MakeChildren();

    uint8_t Enabled_ = 0;

private:
    mutable TChildLink<TGameEventList> EventsLink_;
    mutable TChildLink<TGameObjectStringParam> InitiatorLink_;
    mutable TChildLink<TGameObjectFreeLink> InitiatorFreeLink_;
};

class TGameObjectEffectList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectEffectList)
public:
    // Deactivates / activates the "onTick" of every effect in the list.
    void DisableTicks();
    void EnableTicks();

protected:
    ~TGameObjectEffectList() override = default;
};

// Adds "onEndTime", "funcLink", "timeMax" and "timeCur" (seconds).
class TGameTimeEffect : public TGameObjectEffect {
    YORV_GAME_CLASS(TGameTimeEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Also the clock, the limit and the link: a reused timer would otherwise
    // end at once, or fire the last user's event.
    void Init(const std::string& name, TBaseGameObject* parent) override;

    // Enables itself.
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // eventData: the list "ticked"; its elapsed milliseconds advance the clock.
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Fires the event held by "funcLink".
    virtual void onEndTimeFunc(TEngineObject* eventObj, TEngineObject* eventData);

    TGameEvent* OnEndTime() const;
    TGameObjectFreeLink* FuncLink() const;
    TGameObjectSubParam* TimeMax() const;
    TGameObjectSubParam* TimeCur() const;

protected:
    ~TGameTimeEffect() override = default;
    void AddChildren();
};
