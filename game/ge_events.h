#pragma once
// Events and the manager lists that fire them.
//
// - TGameEvent: binds a native handler of its owner to one occurrence; holds
//   the children eventObj, eventData, event (the Lua code) and active;
// - activation registers an event in its manager list ("ticked", "linked");
// - TonTick, TonLink and the rate parameters' TGameObjectParamTick;
// - tTickedObjects fires its events each tick with itself as eventData (the
//   handlers read the elapsed time from it); TGameLinkersManager fires the
//   deferred links.
#include <functional>

#include "game/ge_BGU.h"

class TGameObjectFreeLink;
class TGameObjectIntNonSavedParam;

// The native handler: a method of the owner, called with (eventObj, eventData).
using TGameEventHandler = std::function<void(TEngineObject* eventObj, TEngineObject* eventData)>;

class TGameEvent : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameEvent)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Deactivates first: no manager keeps a deleted event.
    void Delete() override;
    // The copy is inactive.
    void CopyStructureTo(TBaseGameObject* target) override;

    // Fires the native handler with (eventObj, eventData); a deleted event
    // does not fire.
    virtual void Event();
    // Registers the event in its manager (once); refused for events that
    // cannot be activated.
    virtual void Activate();
    virtual void Deactivate();

    void SetHandler(TGameEventHandler handler) { Handler_ = std::move(handler); }
    void SetEventData(TEngineObject* obj);
    TEngineObject* GetEventObj() const;
    TEngineObject* GetEventData() const;
    bool IsActive() const;
    bool Fired() const { return Fired_ != 0; }
    int32_t ManagedIndex() const { return ManagedIndex_; }
    TBaseGameObjectList* Manager() const { return Manager_; }

protected:
    ~TGameEvent() override = default;
    void MakeChildren();
    void SetActive(int32_t value);
    // The native handler inside the fault guard of events.
    void CallHandler();
    TGameObjectFreeLink* EventObjLink() const;
    TGameObjectFreeLink* EventDataLink() const;

    int32_t ManagedIndex_ = -1;  // slot in the manager while active
    TBaseGameObjectList* Manager_ = nullptr;
    uint8_t Activatable_ = 0;
    TGameEventHandler Handler_;
    uint8_t Fired_ = 0;
};

// Fires every tick while active (manager: the root list "ticked").
class TonTick : public TGameEvent {
    YORV_GAME_CLASS(TonTick)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TonTick() override = default;
    void BindManager(const char* rootList);
};

// The tick of a rate parameter: only the handler, nothing else.
class TGameObjectParamTick : public TonTick {
    YORV_GAME_CLASS(TGameObjectParamTick)
public:
    void Event() override;

protected:
    ~TGameObjectParamTick() override = default;
};

// A deferred link request (manager: the root list "linked"); fires once per
// activation.
class TonLink : public TonTick {
    YORV_GAME_CLASS(TonLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Event() override;

protected:
    ~TonLink() override = default;
};

// "created", "created2", "ticked": each tick fires the events in it with the
// list itself as eventData.
class tTickedObjects : public TBaseGameObjectList {
    YORV_GAME_CLASS(tTickedObjects)
public:
    void Tick(float dt) override;
    void Delete() override;
    // The elapsed time of the current tick, ms.
    float Dt() const { return Dt_; }

protected:
    ~tTickedObjects() override = default;

private:
    float Dt_ = 0;
};

// "linked": each tick fires every deferred link request in list order.
class TGameLinkersManager : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameLinkersManager)
public:
    void Tick(float dt) override;
    void Delete() override;

protected:
    ~TGameLinkersManager() override = default;
};
