#pragma once
// The player and the player settings of the object tree.
#include "game/ge_BGU.h"

class TPlayerSettings : public TBaseGameObjectList {
    YORV_GAME_CLASS(TPlayerSettings)
protected:
    ~TPlayerSettings() override = default;
};

class TPlayer : public TBaseGameObjectList {
    YORV_GAME_CLASS(TPlayer)
public:
    // Loads the profile named by the setting "defPlayerProfile".
    void loadDefaultProfile() {}

protected:
    ~TPlayer() override = default;
};
