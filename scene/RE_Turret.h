#pragma once
// Turret slots: the points of a ship where turrets and ray cannons sit. So
// far only the slot unit itself (placed at its CM object, named after it);
// the turrets it carries come with their own classes.
#include "render/RE_BaseRenderUnit.h"

class TurretSlotClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(TurretSlotClass)
public:
    // A slot draws nothing itself; what it carries does.
    void RenderSelf() override {}

protected:
    ~TurretSlotClass() override = default;
};
