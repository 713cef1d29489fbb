#pragma once
// TStatusEngine: the cockpit read-out of the player's ship (one, made by the
// desktop, bound whenever a HUD screen is loaded).
// - remembers the values of the last tick and the tick's dt;
// - the moving marker (the rocket-lock pointer), reset by every mouse
//   motion in flight and stopped while the game is paused;
// - the loss of the selected target switches match speed off.
// The bars, labels, lamps and the target panel come with the read-out
// itself.
#include <cstdint>
#include <string>

class TMovingNode;

class TStatusEngine {
public:
    // Clears the state and binds the moving marker "RocketLockAnimPointer"
    // where the screen has one.
    void Bind();
    // dt in ms, unclamped.
    void Tick(float dt);
    // The destroyer's name is not used.
    void OnSelectedTargetLost(const std::string& destroyer);
    void ResetMovingMarker();
    void SetMovingMarkerTicked(bool on);
    TMovingNode* MovingMarker() const;
    // The match-speed icon; it comes with the read-out itself.
    void ShowMatchSpeedIcon() {}
    void HideMatchSpeedIcon() {}
    void FlashMatchSpeedIcon(bool) {}

    bool FireState = false;
    bool CriticalState = false;
    float LastDt = 0;
    float LastShield = 0, LastArmour = 0, LastDurability = 0;
    float FlashTimer = 0;
    int32_t TargetLostCount = 0;
    int32_t MarkerResets = 0;

private:
    uint32_t MarkerId_ = 0;  // handle id: a deleted marker reads as none
};
