#pragma once
// The player and the player settings of the object tree.
//
// - TPlayer: the ship the player flies ("ship"), the selected target
//   ("selected"), who steers ("selfShipControl": 1 the player, 0 the NPC
//   physics) and the player's statistics; the four regime places of the
//   ship (ge_regimes.h) and the cockpit look controller "cockpit";
// - TGameHudLinks: what the game asks of the HUD, filled by the interface at
//   start-up; an empty hook does nothing.
#include <functional>
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_effects.h"
#include "game/ge_regimes.h"

class TBaseRenderUnit;
class TGameObjectIntParam;
class TGameObjectLink;
class TGameStatistics;

class TPlayerSettings : public TBaseGameObjectList {
    YORV_GAME_CLASS(TPlayerSettings)
protected:
    ~TPlayerSettings() override = default;
};

class TPlayer : public TBaseGameObjectList {
    YORV_GAME_CLASS(TPlayer)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Loads the profile named by the setting "defPlayerProfile".
    void loadDefaultProfile() {}
    // The target of "ship", nullptr without a ship.
    TBaseGameObject* getShip() const;
    TBaseGameObject* getSelected() const;
    // 1 while the player steers the ship.
    int32_t SelfShipControl() const;
    TGameStatistics* Statistics() const;
    // The regime places in the ship's "effects": "pshipRegime",
    // "pshipRegime2", "pshipRegimeAuto", "pshipRegimeForsage". A missing one
    // is made there (the base regime; stabilization for "pshipRegime2");
    // nullptr without a ship.
    TPlayerShipBaseRegime* getPShipRegime();
    TPlayerShipBaseRegime* getPShipRegime2();
    TPlayerShipBaseRegime* getPShipRegimeAuto();
    TPlayerShipBaseRegime* getPShipRegimeForsage();
    // The place's regime replaced by one of class cls unless it is of that
    // class already; the regime then in the place, nullptr when the place
    // does not exist (a setter never makes it). The afterburner's place
    // keeps its regime while the automatic one is stealth.
    TPlayerShipBaseRegime* setPShipRegime(const TClassRef& cls);
    TPlayerShipBaseRegime* setPShipRegime2(const TClassRef& cls);
    TPlayerShipBaseRegime* setPShipRegimeAuto(const TClassRef& cls);
    TPlayerShipBaseRegime* setPShipRegimeForsage(const TClassRef& cls);

protected:
    ~TPlayer() override = default;
    void MakeChildren();
    TPlayerShipBaseRegime* GetRegime(const char* place, const TClassRef& cls);
    TPlayerShipBaseRegime* SetRegime(const char* place, const TClassRef& cls);
};

// The player node "_G.player", or nullptr.
TPlayer* GamePlayer();

struct TGameHudLinks {
    // The status engine: the selected target is gone (the destroyer's name).
    std::function<void(const std::string& destroyerName)> OnSelectedTargetLost;
    // The ship controller: its two control values to the ship's flight unit.
    std::function<void(TBaseGameObject* ship)> ApplyToShip;
    // The desktop draws one frame of the loading bar.
    std::function<void()> UpdateLoadingBar;
    // The preview viewports load the model ahead of use (model, object, kind).
    std::function<void(const std::string& model, const std::string& object, const std::string& kind)> PreloadMesh;
    // The desktop's label of that name, when it has one, shows text.
    std::function<void(const std::string& label, const std::string& text)> SetLabelText;
};
TGameHudLinks& GameHudLinks();
