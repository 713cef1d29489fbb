#pragma once
// TShipController: the player's throttle and mouse steering (one instance,
// made at interface start-up, never rebuilt with the HUD).
// - the throttle steps, minimum, maximum, normal and a set percentage on the
//   player ship's "p_engine" (its cur the throttle, its max the limit);
// - the main regime cycle attack -> defence -> base;
// - match speed: the throttle creeps toward the selected target's speed;
// - gathers mouse motion in flight and samples it into two turn values,
//   which go to the ship's flight unit every tick.
// The operations that reach the ship throw std::runtime_error when the
// player has no ship with a flight unit and an engine (engine_Serv turns
// that into its "critical error"); the ticks then do nothing.
#include <cstdint>

class TBaseGameObject;
class TGameObjectSubParam;

class TShipController {
public:
    void SpeedUp();
    void SpeedDown();
    void SpeedMin();
    void SpeedMax();
    void SpeedNorm();
    // n: a percentage of the engine limit; outside 0..100 a fatal report.
    void SetSpeed(int32_t n);
    // What the HUD's throttle marker shows: in the minimum and maximum modes
    // the value the normal mode will restore.
    float GetThrottle() const;
    void ToggleRegime();

    void MatchSpeedOn();
    void MatchSpeedOff();
    void ToggleMatchSpeed();
    void SetMatchTime(int32_t ms) { MatchTime = ms; }
    // dt in ms; run while match speed is shown and a ship is the target.
    void MatchSpeedTick(float dt);

    void SetSensitivity(float x) { Sensitivity = x; }
    void SetSamplePeriod(int32_t ms) { SamplePeriod = ms; }
    void AddMouseMotion(int32_t dx, int32_t dy);
    // Every desktop tick in flight, not paused; dt in ms.
    void MouseTick(float dt);
    float GetHorizontal() const { return HorizontalTurn; }
    float GetVertical() const { return VerticalTurn; }
    // The two turn values to the player ship flight unit's player control.
    void ApplyToShip();

    int32_t SampleTime = 0;    // ms gathered since the last sample
    int32_t SamplePeriod = 1;  // ms between samples
    float StoredThrottle = 1.0f;
    uint8_t Mode = 2;          // 2 normal, 1 minimum, 0 maximum
    int32_t Reserved = 0;
    float Sensitivity = 1.5f;
    int32_t VerticalMotion = 0;
    int32_t HorizontalMotion = 0;
    float VerticalTurn = 0, HorizontalTurn = 0;  // -1..1
    int32_t MatchTime = 10000;
    bool Matching = false;
    int32_t MatchPause = 0;

private:
    struct TEngine {
        TGameObjectSubParam* Cur;
        TGameObjectSubParam* Max;
    };
    TEngine RequireEngine() const;
    float MinSpeed() const;
    void Step(float delta);
};

// Made by InitInterfaceEngine.
extern TShipController* ShipController;
