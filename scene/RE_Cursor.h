#pragma once
// The 3D cursor: one unit under the root, far out along the line of sight
// through the centre of the screen, so weapons and effects aimed at nothing
// have a target. Never drawn; it survives every clean-up and scene clear.
#include "render/RE_BaseRenderUnit.h"

class CursorClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(CursorClass)
public:
    // Named "cursor", in neither pass, with its game operations made at once.
    void InitBRU(TBaseRenderUnit* parent) override;
    // Back under the live root, not dead; false, so nobody releases it. Only
    // a root that is itself going away takes the cursor along.
    bool DiscardBRU() override;
    // Placed 9999999 out along the game camera's centre ray, then inherited.
    void SmartTransform(const TD3DXMatrix* parentWorld) override;

protected:
    ~CursorClass() override = default;
};
