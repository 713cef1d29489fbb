/*
 * Keeps an aim point alive in the scene: each transform pass moves the unit onto the game camera's
 * line of sight, and discarding it normally hangs it back under the root.
 */
#include "scene/RE_Cursor.h"

#include "render/RE_Geometry.h"
#include "render/RE_TEngine.h"
#include "render/RE_Viewport.h"

void CursorClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Clear(BRU_SOLID | BRU_BLENDED);
    SetName("cursor");
    GetGameOps();
}

bool CursorClass::DiscardBRU()
{
    // The inherited discard runs only with no root, an undefined root, or the cursor itself as
    // root.
    TEngineClass* root = TEngine;
    if (!root || static_cast<TBaseRenderUnit*>(root) == this || root->_Is(BRU_UNDEFINED)) return TBaseRenderUnit::DiscardBRU();
    _Clear(BRU_DEAD);
    _PParent = root;
    root->AddChild(this);
    return false;
}

void CursorClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    // Without a game camera the last position stands.
    if (IViewportCamera* camera = RE_GameCamera) {
        TD3DXVector3 eye, direction, up, p;
        TD3DXMatrix projection;
        camera->GetPosition(eye);
        camera->GetDirection(direction);
        camera->GetUpVector(up);
        camera->GetProjectionMatrix(projection);
        ScreenPointToRay(p, eye, direction, 512, 384, up, projection);
        SetPosition(p);
        SetWorldPosition(p);
    }
    TBaseRenderUnit::SmartTransform(parentWorld);
}
