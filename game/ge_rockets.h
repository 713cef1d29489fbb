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

// engine_PhCommand (name, "stop", "", 0).
void RocketStop(const std::string& name);
