#pragma once
// TStatusEngine: the cockpit read-out of the player's ship (one, made by the
// desktop, bound whenever a HUD screen is loaded).
// - finds the read-out's controls by name at Bind and holds them by handle:
//   a missing, deleted or mistyped control is skipped where it is used;
// - every flight tick pulls the ship's shield, armour, durability,
//   temperature, speed, throttle, regimes and warning counters and pushes
//   them into bars, labels, icons, the lamp array and a few Lua calls;
// - fills the target panel while the player's selection is a ship;
// - the match-speed icon for the ship controller;
// - the rocket-lock pointer, handed to the enemy markers, backed off by
//   every mouse motion in flight and stopped while the game is paused.
#include <cstdint>
#include <functional>
#include <string>

class TActiveHelperBar;
class TAHObjParamBar;
class TBaseGameObject;
class TEngineObject;
class TGameObject;
class TGameObjectParam;
class TMegaButton;
class TMovingNode;
class TPlayer;
class TSimpleNode;
class TViewportNode;

class TStatusEngine {
public:
    // Clears the state and looks up every control of the read-out.
    void Bind();
    // dt in ms, unclamped. Nothing but the dt without a player ship.
    void Tick(float dt);
    // The destroyer's name is not used.
    void OnSelectedTargetLost(const std::string& destroyer);
    void ShowMatchSpeedIcon();
    void HideMatchSpeedIcon();
    void SetMatchSpeedIconFlash(bool on);
    // The old name the ship controller calls.
    void FlashMatchSpeedIcon(bool on) { SetMatchSpeedIconFlash(on); }

    // The rocket-lock pointer: nullptr when the screen has none.
    TMovingNode* MovingMarker() const;
    // A mouse motion in flight: the pointer backs off on its next tick.
    void ResetMovingMarker();
    void SetMovingMarkerTicked(bool on);

    void UpdateShipInfo();
    // t: the ship's temperature.
    void UpdateTemperatureBar(float t);
    void SetCriticalAlarm(bool on);
    void SetFireState(bool on);
    void UpdateEnemyShipInfo();
    void HideTargetPanel();

    // What a rocket distance in units reads as on the HUD (km, two
    // decimals).
    static std::string RocketDistanceText(int64_t units);
    // The aim-lead marker shows for a target nearer than 5000, moving, with
    // its lead point inside the screen (x, y in interface units) and of a
    // fraction the player's is not friendly with (asked last: a missing
    // attitude is fatal).
    static bool DeflectionShown(int32_t range, int32_t speed, int32_t x, int32_t y,
                                const std::function<float()>& attitude);
    // 5 x v as the blur power's text.
    static std::string BlurPowerText(float v);

    bool FireState = false;
    bool CriticalState = false;
    float LastDt = 0;  // ms of the current tick
    float LastShield = 0, LastArmour = 0, LastDurability = 0;  // never below 0
    float FlashTimer = 0;  // ms left of p_back_icon's damage flash
    bool ShieldDropped = false, ArmourDropped = false, DurabilityDropped = false;
    int32_t TargetLostCount = 0;
    int32_t MarkerResets = 0;

private:
    // The selected ship last shown; by handle, so a freed one and a new one
    // at its address are told apart.
    uint32_t LastTargetId_ = 0;
    const void* LastAutoRegime_ = nullptr;  // class of the auto regime seen last
    // The shield and armour fractions last given to their bars, for a screen
    // without the bars.
    float ShownShield_ = 1, ShownArmour_ = 1;

    // Controls by handle id; 0 when missing or of another class.
    uint32_t KillMessage_ = 0;
    uint32_t TargetBars_[3] = {};  // durability, armour, shield
    uint32_t Deflection_ = 0;
    uint32_t PBackIcon_ = 0, SpIcon_ = 0, ApIcon_ = 0, DpIcon_ = 0;
    uint32_t SpLabel_ = 0, ApLabel_ = 0, DpLabel_ = 0;
    uint32_t SpBar_ = 0, ApBar_ = 0, DpBar_ = 0;
    uint32_t CriticalValue_ = 0;
    uint32_t Overheat_ = 0;
    uint32_t MachSpeedIcon_ = 0;
    uint32_t PSpeedValue_ = 0, PPowerValue_ = 0;
    uint32_t TargetAnimationPanel_ = 0, EnemyShipInfo_ = 0;
    uint32_t TargetViewport_ = 0;
    uint32_t ShipName_ = 0, SpeedValue_ = 0, RangeValue_ = 0;
    uint32_t BarEnergy_ = 0, PanelEnergy_ = 0, MaxEnergy_ = 0, MinEnergy_ = 0;
    uint32_t BarSpeed_ = 0, PointSpeed_ = 0, PointMaxSpeed_ = 0, CurMaxSpeed_ = 0, MaxSpeed_ = 0, MinSpeed_ = 0;
    uint32_t BarTemperature_ = 0;
    uint32_t ForsageTransporant_ = 0;
    uint32_t MarkerId_ = 0;  // RocketLockAnimPointer

    enum class TWhere : uint8_t { DeskTree, DeskChild, Panel };
    // The handle of the control name of class T found as where says
    // (panel: under that node); reported when missing or mistyped.
    template <class T>
    uint32_t Find(TWhere where, TSimpleNode* panel, const char* name);

    TPlayer* Player() const;
    TGameObject* Ship() const;
    // The lamps of the desktop's lamp array.
    void Lamp(int32_t type, bool on);
    void Run(const std::string& text);
    // The target's spacemodel into TargetViewport in ship mode.
    void ShowTargetModel(TBaseGameObject* target);
    void UpdateRegimeLamps(TPlayer& player);
    // The player's regime lock: its int "regimeLock" when it has one.
    bool RegimeLocked(TPlayer& player) const;
};
