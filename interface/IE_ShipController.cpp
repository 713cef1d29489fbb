#include "interface/IE_ShipController.h"

#include <algorithm>

TShipController* ShipController = nullptr;

void TShipController::AddMouseMotion(int32_t dx, int32_t dy)
{
    HorizontalMotion += dx;
    VerticalMotion -= dy;
}

void TShipController::MouseTick(float dt)
{
    SampleTime += static_cast<int32_t>(dt);
    if (SampleTime <= SamplePeriod) return;
    const float t = static_cast<float>(SampleTime);
    HorizontalTurn = std::clamp(static_cast<float>(HorizontalMotion) * Sensitivity / t, -1.0f, 1.0f);
    VerticalTurn = std::clamp(Sensitivity * static_cast<float>(VerticalMotion) / t, -1.0f, 1.0f);
    SampleTime = 0;
    HorizontalMotion = VerticalMotion = 0;
}

void TShipController::ApplyToShip()
{
    if (ApplyLink) ApplyLink(HorizontalTurn, VerticalTurn);
}

void TShipController::MatchSpeedOff()
{
    Matching = false;
}
