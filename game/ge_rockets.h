#pragma once
// Rockets and mines (TGameObjectRocket is declared with the guns, whose
// shots make it):
// - TGameObjectMine: a rocket that arms after "activateTime", keeps a post,
//   chases the first hostile ship within "activateRadius" and goes back to
//   its post when the ship escapes or vanishes.
#include <string>

#include "game/ge_guns.h"

class TGameObjectMine : public TGameObjectRocket {
    YORV_GAME_CLASS(TGameObjectMine)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // Arms the mine: the post where it is, stopped, tick and collision on.
    virtual void onReadyFunc(TEngineObject* eventObj, TEngineObject* eventData);

    TGameEvent* OnReady() const;
    bool Chasing() const;

protected:
    ~TGameObjectMine() override = default;
    void AddChildren();
    void ReturnToPost();
    void Chase(TBaseGameObject* target);
};

// A rocket that, once made, stops where it is and switches its effects on.
class TGameObjectContainer : public TGameObjectRocket {
    YORV_GAME_CLASS(TGameObjectContainer)
public:
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TGameObjectContainer() override = default;
};

// A launch description: the class to make ("bulletType", from the data) and
// the children copied into what it makes.
class TGameObjectLaunchEffect : public TGameObjectEffect {
    YORV_GAME_CLASS(TGameObjectLaunchEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The template handles of "startFx" and "endFx"; a missing one is fatal.
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TGameObjectLaunchEffect() override = default;
    void AddChildren();
    void ResolveTemplate(const char* nameChild, const char* linkChild);
};

// The effect of a launcher item: one launch per use, after a full reload
// with charge left.
class TGameObjectLauncherEffect : public TGameObjectEffect {
    YORV_GAME_CLASS(TGameObjectLauncherEffect)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The tick runs once at once.
    void onEnableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDisableFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    // One object per launch description, from the body in "curHex".
    virtual void onLaunchFunc(TEngineObject* eventObj, TEngineObject* eventData);

    TGameEvent* OnLaunch() const;

protected:
    ~TGameObjectLauncherEffect() override = default;
    void AddChildren();
};

// engine_PhCommand (name, "stop", "", 0).
void RocketStop(const std::string& name);
