#pragma once
// What the game logic needs of the HUD, which lies above it: the interface
// fills these at start-up; an empty one does nothing.
#include <functional>
#include <string>

struct THudLinks {
    // The player's selected object was destroyed (the destroyer's name,
    // empty without one).
    std::function<void(const std::string& destroyer)> OnSelectedTargetLost;
    // The ship controller's turn values into the player ship's flight unit.
    std::function<void()> ApplyToShip;
    // A loading-bar frame between the steps of a long load.
    std::function<void()> UpdateLoadingBar;
};

inline THudLinks& HudLinks()
{
    static THudLinks links;
    return links;
}
