#include "interface/IE_StatusEngine.h"

#include "interface/IE_Hud.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_desktop.h"

void TStatusEngine::Bind()
{
    FireState = CriticalState = false;
    LastShield = LastArmour = LastDurability = 0;
    FlashTimer = 0;
    MarkerId_ = 0;
    if (!DeskTop) return;
    int32_t status = 0;
    if (auto* marker = dynamic_cast<TMovingNode*>(DeskTop->ChildByName(status, "RocketLockAnimPointer", false)))
        MarkerId_ = marker->Handle();
}

void TStatusEngine::Tick(float dt)
{
    LastDt = dt;
}

void TStatusEngine::OnSelectedTargetLost(const std::string&)
{
    ++TargetLostCount;
    if (ShipController) ShipController->MatchSpeedOff();
}

TMovingNode* TStatusEngine::MovingMarker() const
{
    auto* node = MarkerId_ ? FindObjectByHandleAs<TMovingNode>(MarkerId_) : nullptr;
    return node && !node->InDestroyList() ? node : nullptr;
}

void TStatusEngine::ResetMovingMarker()
{
    ++MarkerResets;
}

void TStatusEngine::SetMovingMarkerTicked(bool on)
{
    if (TMovingNode* marker = MovingMarker()) marker->Ticked = on;
}
