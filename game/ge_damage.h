#pragma once
// Object visual and destruction effects, in the forms the mesh records need
// so far: their children, their template look-up and the entries that the
// destruction list of a mesh spawns. Showing the effects (spawning templates,
// delay timers, wrecks that drift) is still to come.
//
// - TGameObjectFxLink: a switch for one effect of the effect table fx;
//   TGameObjectDamageFxLink (shown below a parameter's percentage),
//   TDestroyFxLink (shown "time" seconds after a destruction) and
//   TDestroyFxAbandonedLink (the wreck left behind);
// - TGameObjectFx: a visual effect object; TGameObjectDestroyFx (pooled) and
//   TAbandonedDestroyFx, the objects a destruction list makes.
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_effects.h"
#include "render/RE_MeshTable.h"

class TGameEvent;
class TGameObjectSubParam;
class TonCreated;

class TGameObjectFxLink : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectFxLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The handler of "onCreated": "fxPointer" := the handle fx[<fx>].hex of
    // the effect table; an effect the table lacks is fatal.
    virtual void onCreatedFunc();
    // Showing and ending the effect come with the visual effects; until then
    // the link only remembers that it was switched.
    virtual void Enable() { Shown_ = true; }
    virtual void Disable() { Shown_ = false; }
    bool Shown() const { return Shown_; }

protected:
    ~TGameObjectFxLink() override = default;
    void MakeChildren();

    bool Shown_ = false;
};

class TGameObjectDamageFxLink : public TGameObjectFxLink {
    YORV_GAME_CLASS(TGameObjectDamageFxLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameObjectDamageFxLink() override = default;
    void AddChildren();
};

class TDestroyFxLink : public TGameObjectFxLink {
    YORV_GAME_CLASS(TDestroyFxLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TDestroyFxLink() override = default;
};

class TDestroyFxAbandonedLink : public TGameObjectFxLink {
    YORV_GAME_CLASS(TDestroyFxAbandonedLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // A wreck has no template: nothing to resolve.
    void onCreatedFunc() override {}

protected:
    ~TDestroyFxAbandonedLink() override = default;
    void AddChildren();
};

// "fxId", "fxLink", "helperId", "objId", "hexId" and the event "onCreated".
class TGameObjectFx : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectFx)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Showing the effect is not built yet: the handler does nothing.
    virtual void onCreatedFunc() {}
    TonCreated* OnCreated() const;

protected:
    ~TGameObjectFx() override = default;
    void MakeChildren();
};

// Adds "time" (seconds).
class TGameObjectDestroyFx : public TGameObjectFx {
    YORV_GAME_CLASS(TGameObjectDestroyFx)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameObjectDestroyFx() override = default;
};

// Adds "isDeleted", "mesh", "lifetime" (seconds) and the event "onDeleted".
class TAbandonedDestroyFx : public TGameObjectDestroyFx, public IGameMeshedObject {
    YORV_GAME_CLASS(TAbandonedDestroyFx)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    // The target of "mesh".
    TEngineObject* GetGameMesh() override;

protected:
    ~TAbandonedDestroyFx() override = default;
    void AddChildren();
};

// A damage effect in the form the game objects need so far: its values
// "damage", "shieldDamage", "armorDamage" and "splash". Applying the values to
// shield, armour and durability comes with the damage model; until then
// Apply does nothing and scripts lower "durability" themselves.
class TDamageEffect : public TGameObjectEffect {
    YORV_GAME_CLASS(TDamageEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Shield, then armour, then durability of target: still to come.
    virtual void Apply(TBaseGameObject* target) {}
    // The float child of that name ("damage" ...), or nullptr.
    TGameObjectSubParam* Value(const std::string& name) const;

protected:
    ~TDamageEffect() override = default;
    void AddChildren();
};

// The lists "halfStealthFx" and "fullStealthFx" of a game object. Showing
// their effects comes with the visual effects; until then the lists only
// remember which of the two switches was asked last.
class TGameObjectFxLinkList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectFxLinkList)
public:
    void enableAllFx() { Shown_ = true; }
    void DisableAllFx() { Shown_ = false; }
    bool Shown() const { return Shown_; }

protected:
    ~TGameObjectFxLinkList() override = default;

private:
    bool Shown_ = false;
};
