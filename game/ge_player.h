#pragma once
// The player and the player settings of the object tree.
//
// - TPlayer: the ship the player flies ("ship"), the selected target
//   ("selected") and the object under the cursor, who steers
//   ("selfShipControl": 1 the player, 0 the NPC physics), the player's
//   events, the rocket lock, the four regime places of the ship
//   (ge_regimes.h) with the automatic regime following the ship's heat, the
//   cockpit, the loaded locations, the objectives, the wingmen and the
//   statistics;
// - TGameHudLinks: what the game asks of the HUD, filled by the interface at
//   start-up; an empty hook does nothing.
#include <functional>
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_effects.h"
#include "game/ge_param.h"
#include "game/ge_regimes.h"

class TBaseRenderUnit;
class TGameEvent;
class TGameObjectIntParam;
class TGameObjectLink;
class TGameStatistics;

// "selfShipControl": storing a value also hands the ship's flight unit to
// the player's controls (non-zero) or back to the NPC physics (0).
class TPlayerSelfShipControl : public TGameObjectIntParam {
    YORV_GAME_CLASS(TPlayerSelfShipControl)
public:
    void SetValue(int32_t value) override;

protected:
    ~TPlayerSelfShipControl() override = default;
};

class TPlayer : public TBaseGameObjectList {
    YORV_GAME_CLASS(TPlayer)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // The engine's cursor unit stays the engine's.
    void Delete() override;
    // Forgets the fly target or the cursor object that sends 1 or 3.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // The actions of the cockpit, saves and profiles; see the definition.
    int Execute(lua_State* L) override;
    // Saves and profiles (ge_saves.cpp). A refusal or a failure is logged
    // and thrown as a script error (ELuaScriptError): the old files stay as
    // they were and the game goes on.
    // Saves the game under id into the profile "curPlayerProfile"; the id.
    std::string saveGame(const std::string& id);
    void loadGame(const std::string& id);
    // A profile without a folder falls back to "default".
    void loadProfile(const std::string& name);
    // The profile named by the setting "defPlayerProfile" ("default" when it
    // breaks the name rules); never throws.
    void loadDefaultProfile();
    void saveProfile(const std::string& name);
    void deleteProfile(const std::string& name);
    void newProfile(const std::string& name, const std::string& playerName);
    // Regimes back to the base one, items out of use, the ship to Lua
    // "playership".
    void fastSave();
    // "save_" and "numberSaves".
    std::string getNewSaveId();
    // The target of "ship", nullptr without a ship.
    TBaseGameObject* getShip() const;
    TBaseGameObject* getSelected() const;
    // "ship" := ship; a ship gets the player's controls again and its
    // temperature limits from "t_limit"; then Lua updatePlayerShip().
    void setShip(TBaseGameObject* ship);
    // The selected target (nullptr: none): player.selected in Lua, the
    // "selected" link, Lua updateSelectedShip() and "onChangeSelect"; the
    // same object again does nothing.
    void setFlyTarget(TEngineObject* obj);
    // The object under the cursor: player.cursor in Lua only.
    void setCursorObject(TEngineObject* obj);
    TEngineObject* FlyTarget() const { return FlyTarget_; }
    TEngineObject* CursorObject() const { return CursorObject_; }
    // The ship's "rocketTarget"; without a ship a fatal report.
    TEngineObject* getPShipTarget();
    // The ship's "rocketTarget" and its AI's "defCurObj".
    void setPShipTarget(TEngineObject* obj);
    // "help" and "assist": the ship's AI asks its allies (SendAiMessage).
    void sendCommand(const std::string& name);
    // One entry per location name.
    void addLoadedLocation(const std::string& name);
    void removeLoadedLocation(const std::string& name);
    // Every item in the ship's slots ends its use.
    void stopUsingItems();
    // 1 while the player steers the ship.
    int32_t SelfShipControl() const;
    TGameStatistics* Statistics() const;
    // The regime places in the ship's "effects": "pshipRegime",
    // "pshipRegime2", "pshipRegimeAuto", "pshipRegimeForsage". A missing one
    // is made there (the base regime; stabilization for "pshipRegime2");
    // without a ship logged, nullptr.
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

    // The handlers of the player's events.
    void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData);
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData);
    void onChangeSelectFunc(TEngineObject* eventObj, TEngineObject* eventData);
    void onStartShootingFunc(TEngineObject* eventObj, TEngineObject* eventData);
    void onEndShootingFunc(TEngineObject* eventObj, TEngineObject* eventData);
    TGameEvent* PlayerEvent(const char* name) const;

protected:
    ~TPlayer() override;
    void MakeChildren();
    TPlayerShipBaseRegime* GetRegime(const char* operation, const char* place, const TClassRef& cls);
    TPlayerShipBaseRegime* SetRegime(const char* operation, const char* place, const TClassRef& cls);
    // The ship, or nullptr with "TPlayer.<operation> error: Player.ship=nil"
    // logged.
    TBaseGameObject* ShipFor(const char* operation) const;
    // Lua "player.<field> = name" (nil for nullptr); false for an object
    // that is no tree node.
    bool AssignToLua(const char* field, TEngineObject* obj, const char* who);
    // "cockpitOn" / "cockpitOff".
    void Cockpit(bool on);

    TEngineObject* FlyTarget_ = nullptr;
    TEngineObject* CursorObject_ = nullptr;
    // "ship": every ship's statistics ask whether they are the player's.
    mutable TChildLink<TGameObjectLinkParam> ShipLink_;
};

// The three script functions of the player (engine_UpdatePlayerShip,
// engine_UpdateSelectedShip, engine_SetCursorObj) into their rows.
void GE_RegisterPlayerFunctions();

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
    // A line for the game console.
    std::function<void(const std::string& text)> ConsoleMessage;
    // The desktop's label of that name, when it has one, shows text.
    std::function<void(const std::string& label, const std::string& text)> SetLabelText;
    // The desktop map bound to its tactical picture, then given a minimap
    // (image, dx, dy, angle in degrees, 1/scale).
    std::function<void()> BindTacticMap;
    std::function<void(const std::string& image, int32_t dx, int32_t dy, float angle, float invScale)> SetMinimap;
};
TGameHudLinks& GameHudLinks();
