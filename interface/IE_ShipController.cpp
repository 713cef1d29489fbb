/*
 * Turns throttle commands and mouse motion into values on the player's ship, looked up afresh on
 * every call, so a replaced ship needs no rebinding. Commands go through RequireEngine, which
 * throws before any state changes. StoredThrottle holds the normal mode's throttle while Mode 0 or
 * 1 overrides it, and SpeedNorm brings it back. Steering runs in order: AddMouseMotion sums,
 * MouseTick turns the sums into turn values, ApplyToShip hands those to the flight unit.
 */
#include "interface/IE_ShipController.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/Errors.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "interface/IE_StatusEngine.h"
#include "interface/IE_desktop.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "platform/rtl.h"

TShipController* ShipController = nullptr;

namespace {

// Null when there is no player, no ship, or the ship is of another class, so callers need one test
// only.
TBaseGameSceneObject* PlayerShip()
{
    TPlayer* player = GamePlayer();
    return player ? dynamic_cast<TBaseGameSceneObject*>(player->getShip()) : nullptr;
}

TStatusEngine* Status()
{
    return DeskTop ? DeskTop->StatusEngine.get() : nullptr;
}

}  // namespace

// The throttle commands would read and write through a missing ship: they
// fail instead, and the service reports it.
TShipController::TEngine TShipController::RequireEngine() const
{
    TBaseGameSceneObject* ship = PlayerShip();
    if (!ship || !ship->GetPh()) throw std::runtime_error("the player has no ship with a flight unit");
    // A missing "param" object casts to null and falls through to the p_engine error below, so
    // both pointers in the result are non-null.
    auto* params = dynamic_cast<TGameObjectParams*>(ship->Find("param"));
    TGameObjectParam* engine = params ? params->Param("p_engine") : nullptr;
    TEngine e{engine ? engine->Cur() : nullptr, engine ? engine->Max() : nullptr};
    if (!e.Cur || !e.Max) throw std::runtime_error("the player ship has no p_engine");
    return e;
}

float TShipController::MinSpeed() const
{
    // Falls back to 2 when the player or its "playerShipMinSpeed" value is missing, so the floor
    // needs no ship and does not throw.
    TPlayer* player = GamePlayer();
    auto* min = player ? dynamic_cast<TGameObjectSubParam*>(player->Find("playerShipMinSpeed")) : nullptr;
    return min ? min->GetValue() : 2.0f;
}

// A step ends match speed, since both write the same throttle. In Mode 0 or 1 only StoredThrottle
// moves and the ship keeps its speed until SpeedNorm. With a limit of 100 the step is 5: 98 goes
// up to 103 and is cut to 100, and 4 goes down to -1 and is raised to MinSpeed.
void TShipController::Step(float delta)
{
    const TEngine e = RequireEngine();
    MatchSpeedOff();
    MatchPause = MatchTime;
    const float base = Mode == 2 ? e.Cur->GetValue() : StoredThrottle;
    const float v = delta > 0 ? std::min(base + delta, e.Max->GetValue()) : std::max(base + delta, MinSpeed());
    if (Mode == 2) e.Cur->SetValue(v);
    StoredThrottle = v;
}

void TShipController::SpeedUp()
{
    Step(RequireEngine().Max->GetValue() / 20);
}

void TShipController::SpeedDown()
{
    Step(-RequireEngine().Max->GetValue() / 20);
}

// Leaves StoredThrottle alone so that SpeedNorm can restore it. Match speed stays on but is held
// off for MatchTime, or its next tick would pull the throttle away from the minimum.
void TShipController::SpeedMin()
{
    const TEngine e = RequireEngine();
    MatchPause = MatchTime;
    e.Cur->SetValue(e.Max->GetValue() / 20);
    Mode = 1;
}

void TShipController::SpeedMax()
{
    const TEngine e = RequireEngine();
    MatchPause = MatchTime;
    e.Cur->SetValue(e.Max->GetValue());
    Mode = 0;
}

// While matching, ending the pause lets MatchSpeedTick move the throttle from where it stands;
// restoring the stored value would make it jump.
void TShipController::SpeedNorm()
{
    const TEngine e = RequireEngine();
    Mode = 2;
    if (Matching) MatchPause = 0;
    else e.Cur->SetValue(StoredThrottle);
}

void TShipController::SetSpeed(int32_t n)
{
    if (n < 0 || n > 100) {
        ReportError("TShipController.SetSpeed fault: invalid speed value - " + rtl::IntToStr(n) +
                        ". Valid range is [0..100]",
                    "mhl");
        return;
    }
    const TEngine e = RequireEngine();
    // The inner cast drops the fraction: 33 percent of a limit of 50 is 16.5 and is stored as 16.
    // Mode is not changed, so the ship gets the value in every mode.
    StoredThrottle = static_cast<float>(static_cast<int32_t>(e.Max->GetValue() * static_cast<float>(n) / 100));
    e.Cur->SetValue(StoredThrottle);
}

float TShipController::GetThrottle() const
{
    // Only the normal mode reads the ship, so only there can this throw.
    if (Mode != 2) return StoredThrottle;
    return RequireEngine().Cur->GetValue();
}

void TShipController::ToggleRegime()
{
    // Called for its exception alone: once it returns there is a player, so the pointer below
    // needs no test.
    RequireEngine();
    TPlayer* player = GamePlayer();
    TPlayerShipBaseRegime* regime = player->getPShipRegime();
    // Compares exact classes. No regime, or one of any class but attack and defence, leads to
    // attack.
    const TClassRef* cls = regime ? &regime->GameClass() : nullptr;
    if (cls == &TPlayerShipAttackRegime::StaticClass())
        player->setPShipRegime(TPlayerShipDefenceRegime::StaticClass());
    else if (cls == &TPlayerShipDefenceRegime::StaticClass())
        player->setPShipRegime(TPlayerShipBaseRegime::StaticClass());
    else
        player->setPShipRegime(TPlayerShipAttackRegime::StaticClass());
}

void TShipController::MatchSpeedOn()
{
    // Cleared before the target test, so a pause ends even when nothing is selected and matching
    // does not start.
    MatchPause = 0;
    TPlayer* player = GamePlayer();
    if (!player || !player->getSelected()) return;
    Matching = true;
    if (TStatusEngine* status = Status()) status->ShowMatchSpeedIcon();
}

void TShipController::MatchSpeedOff()
{
    Matching = false;
    if (TStatusEngine* status = Status()) status->HideMatchSpeedIcon();
}

void TShipController::ToggleMatchSpeed()
{
    if (Matching) MatchSpeedOff();
    else MatchSpeedOn();
}

void TShipController::MatchSpeedTick(float dt)
{
    TStatusEngine* status = Status();
    if (MatchPause > 0) {
        // Counts whole milliseconds: a dt of 16.7 takes off 16. The throttle is left alone until
        // the pause runs out, while the icon flashes.
        MatchPause -= static_cast<int32_t>(dt);
        if (status) status->FlashMatchSpeedIcon(true);
        return;
    }
    if (status) status->FlashMatchSpeedIcon(false);
    // A tick never reaches through a missing ship or target.
    TBaseGameSceneObject* ship = PlayerShip();
    TPlayer* player = GamePlayer();
    auto* target = player ? dynamic_cast<TBaseGameSceneObject*>(player->getSelected()) : nullptr;
    if (!ship || !ship->GetPh() || !target || !target->GetPh()) return;
    // Commands let this exception reach the service, but a tick has no one to report to and just
    // skips its turn.
    TEngine e{};
    try {
        e = RequireEngine();
    } catch (const std::runtime_error&) {
        return;
    }
    const float own = ship->GetPh()->GetSpeed();
    const float theirs = target->GetPh()->GetSpeed();
    // The band of 1 keeps the throttle from swinging back and forth around the target's speed.
    if (std::abs(own - theirs) <= 1) return;
    // Moves 0.01 per millisecond, so a 20 ms tick changes the throttle by 0.2 whatever the speed
    // gap.
    const float step = own < theirs ? dt / 100 : -dt / 100;
    e.Cur->SetValue(std::clamp(e.Cur->GetValue() + step, MinSpeed(), e.Max->GetValue()));
}

void TShipController::AddMouseMotion(int32_t dx, int32_t dy)
{
    // Motion adds up between samples; dy is subtracted, so a positive dy gives a negative vertical
    // turn.
    HorizontalMotion += dx;
    VerticalMotion -= dy;
}

void TShipController::MouseTick(float dt)
{
    SampleTime += static_cast<int32_t>(dt);
    // A period below 0 with 0 ms ticks would divide by a zero sample time and
    // steer the ship with NaN.
    if (SampleTime <= SamplePeriod || SampleTime <= 0) return;
    const float t = static_cast<float>(SampleTime);
    // Dividing by the time makes the turn depend on mouse speed, not tick length: 10 units in 20
    // ms at sensitivity 1.5 give 0.75, and 20 units give 1.5, cut to 1.
    HorizontalTurn = std::clamp(static_cast<float>(HorizontalMotion) * Sensitivity / t, -1.0f, 1.0f);
    VerticalTurn = std::clamp(Sensitivity * static_cast<float>(VerticalMotion) / t, -1.0f, 1.0f);
    SampleTime = 0;
    // The turn values stay in force until the next sample; with no new motion that sample sets
    // them to 0.
    HorizontalMotion = VerticalMotion = 0;
}

void TShipController::ApplyToShip()
{
    auto* ship = dynamic_cast<TGameObject*>(PlayerShip());
    if (!ship || !ship->GetPh()) return;
    if (IPlayerController* control = PilotLinks().PlayerController(ship)) control->SetInput(HorizontalTurn, VerticalTurn);
}
