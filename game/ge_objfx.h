#pragma once
// Visual and destruction effects of game objects.
//
// - TGameObjectFx: a scene object whose body is one effect spawned from the
//   table fx at a helper of a carrier body; it goes when its effect ends;
// - TGameObjectFxLink: a switch for one such effect (startFx / stopFx);
//   TGameObjectDamageFxLink shows it while a parameter is low,
//   TGameObjectFxLinkList switches the stealth effects of a game object;
// - TDestroyFxLink / TGameObjectDestroyFx: an effect shown "time" seconds
//   after a destruction;
// - TDestroyFxAbandonedLink / TAbandonedDestroyFx: the wreck left behind,
//   drifting for "lifetime" seconds, then destroyed with its own effects.
#include <cstdint>
#include <string>
#include <vector>

#include "game/ge_BGU.h"
#include "game/ge_objects.h"
#include "render/RE_MeshTable.h"

class TBaseRenderUnit;
class TGameEvent;
class TGameObjectFx;

// The spawner the effect objects use (FXSpawn of the effect library unless
// replaced; tests record with their own).
using TGameFxSpawner = TBaseRenderUnit* (*)(const std::vector<std::string>& list);
TGameFxSpawner& GameFxSpawner();

class TGameObjectFxLink : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectFxLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Stops the effect first.
    void Delete() override;
    // The handler of "onCreated": "fxPointer" := the handle fx[<fx>].hex of
    // the effect table; an effect the table lacks is fatal.
    virtual void onCreatedFunc();
    // Stops, then shows a new effect object "fx_<handle>" under the link; it
    // spawns its effect in the next pass of the list "created".
    virtual void startFx();
    // Deletes the effect object shown, if any.
    virtual void stopFx();
    // On: "fxLink" holds the effect object shown.
    bool Shown() const;
    // "objId" := obj.
    void SetObject(TEngineObject* obj);

protected:
    ~TGameObjectFxLink() override = default;
    void MakeChildren();
    // The new effect object gets the link's template, name, helper and object.
    void FillFx(TGameObjectFx* fx) const;
    TGameObjectFreeLink* FxLinkChild() const;
};

// Adds "param" (default "armor") and "procent".
class TGameObjectDamageFxLink : public TGameObjectFxLink {
    YORV_GAME_CLASS(TGameObjectDamageFxLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameObjectDamageFxLink() override = default;
    void AddChildren();
};

// The lists "halfStealthFx" and "fullStealthFx" of a game object: plain
// effect links, switched together for the list's owner. Nothing with
// "poorfx" set; an entry of another class is fatal.
class TGameObjectFxLinkList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectFxLinkList)
public:
    void enableAllFx();
    void DisableAllFx();
    // Which of the two was asked last.
    bool Shown() const { return Shown_; }

protected:
    ~TGameObjectFxLinkList() override = default;
    void SwitchAll(bool on, const char* operation);

private:
    bool Shown_ = false;
};

// Adds "time": a pooled TGameObjectDestroyFx in "obj" shows the effect.
class TDestroyFxLink : public TGameObjectFxLink {
    YORV_GAME_CLASS(TDestroyFxLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void startFx() override;

protected:
    ~TDestroyFxLink() override = default;
};

// Adds "time", "lifetime" and "mesh": the wreck. It cannot be started.
class TDestroyFxAbandonedLink : public TGameObjectFxLink {
    YORV_GAME_CLASS(TDestroyFxAbandonedLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // A wreck has no template: nothing to resolve.
    void onCreatedFunc() override {}
    void startFx() override;

protected:
    ~TDestroyFxAbandonedLink() override = default;
    void AddChildren();
};

// "fxId", "fxLink", "helperId", "objId", "hexId" after the scene object's.
class TGameObjectFx : public TBaseGameSceneObject {
    YORV_GAME_CLASS(TGameObjectFx)
public:
    // Its own body going away (code 1) fires "onDestroyed".
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Clears its five children, then the scene object's delete.
    void Delete() override;
    void SetBRUHex(TBaseRenderUnit* unit) override;
    // Runs CreateBru.
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Deletes the object.
    void onDestroyedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Resolves the template, takes the carrier body and spawns the effect
    // as its body.
    virtual void CreateBru();

protected:
    ~TGameObjectFx() override = default;
    void MakeChildren();
    // The carrier body: "hexId", or the body of "objId" (taken into "hexId").
    TBaseRenderUnit* CarrierBody();

    // The body by handle: its going is told while the children may be half
    // freed, and must not be looked up among them.
    uint32_t BodyHandle_ = 0;
};

// Adds "time" and "onEndTime" (in "events"): shows its effect "time"
// seconds after its creation.
class TGameObjectDestroyFx : public TGameObjectFx {
    YORV_GAME_CLASS(TGameObjectDestroyFx)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void Delete() override;
    // Starts the delay timer.
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Shows the effect; without a body to show it on the object goes.
    virtual void onEndTimeFunc(TEngineObject* eventObj, TEngineObject* eventData);
    TGameEvent* OnEndTime() const;

protected:
    ~TGameObjectDestroyFx() override = default;
    void AddChildren();
    // A time effect in "effects" firing ev after seconds.
    void StartTimer(const std::string& name, TGameEvent* ev, float seconds, bool withHandle = true);
};

// Adds "isDeleted", "mesh", "lifetime" and the event "onDeleted": a wreck
// built from its mesh where the destroyed object was, drifting for
// "lifetime" seconds, then destroyed with its mesh's own effects.
class TAbandonedDestroyFx : public TGameObjectDestroyFx, public IGameMeshedObject {
    YORV_GAME_CLASS(TAbandonedDestroyFx)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Plays the mesh's "destroyFx" and waits for the longest of them.
    void onDestroyedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Builds the wreck's body and flight unit at the destroyed body.
    void CreateBru() override;
    // Starts the lifetime, builds the wreck and sets it drifting.
    void onEndTimeFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Deletes the wreck.
    virtual void onDeletedFunc(TEngineObject* eventObj, TEngineObject* eventData);
    // The target of "mesh".
    TEngineObject* GetGameMesh() override;

protected:
    ~TAbandonedDestroyFx() override = default;
    void AddChildren();
};
