#pragma once
// TShipController: the player's throttle and mouse steering (one instance,
// made at interface start-up, never rebuilt with the HUD).
// - gathers mouse motion in flight and samples it into two turn values;
// - hands the turn values to the player ship's flight unit;
// - match speed on and off.
// The throttle commands come with the SHIP service.
#include <cstdint>
#include <functional>

class TShipController {
public:
    void AddMouseMotion(int32_t dx, int32_t dy);
    // Every desktop tick in flight, not paused; dt in ms.
    void MouseTick(float dt);
    float GetHorizontal() const { return HorizontalTurn; }
    float GetVertical() const { return VerticalTurn; }
    // The two turn values to the player ship (through ApplyLink, which the
    // flight unit's player control fills; nothing without it).
    void ApplyToShip();
    void MatchSpeedOff();

    std::function<void(float horizontal, float vertical)> ApplyLink;

    int32_t SampleTime = 0;    // ms gathered since the last sample
    int32_t SamplePeriod = 1;  // ms between samples
    float StoredThrottle = 1.0f;
    uint8_t Mode = 2;          // 2 normal, 1 minimum, 0 maximum
    float Sensitivity = 1.5f;
    int32_t VerticalMotion = 0;
    int32_t HorizontalMotion = 0;
    float VerticalTurn = 0, HorizontalTurn = 0;  // -1..1
    int32_t MatchTime = 10000;
    bool Matching = false;
    int32_t MatchPause = 0;
};

// Made by InitInterfaceEngine.
extern TShipController* ShipController;
