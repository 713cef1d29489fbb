/*
 * Runs a render-list entry by the action its kind selects, and sorts a unit into the solid or
 * blended pass. Material 0 alone decides the pass: its technique code is compared with a fixed
 * set, and a code outside that set counts as solid.
 */
#include "render/RE_RenderList.h"

#include "platform/gfx_consts.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"

void RenderListUnitClass::Execute()
{
    if (!Unit) return;
    switch (Kind) {
    case KindBefore: Unit->RenderBefore(); break;
    case KindAfter: Unit->RenderAfter(); break;
    case KindExtra: Unit->RenderExtra(); break;
    default: break;
    }
}

bool IsBlendedTechnique(int32_t code)
{
    switch (code) {
    case 50: case 51: case 60: case 61: case 62: case 70: case 80: case 81:
    case 82: case 90: case 100: case 101: case 102: case 110: case 111: case 112:
        return true;
    default:
        return false;
    }
}

bool SetPassFromMaterial(TBaseRenderUnit* unit, TRenderObject* renderObject, IFlags* flags)
{
    (void)unit;
    if (!renderObject || !flags) return false;
    ROMaterialClass* material = renderObject->GetMaterial(0);
    if (!material) return false;
    if (!IsBlendedTechnique(material->GetTexturingTechnique())) {
        // One flag is cleared before the other is set, so a unit whose technique changes between
        // calls never sits in both passes.
        flags->_Clear(BRU_BLENDED);
        flags->_Set(BRU_SOLID);
        return false;
    }
    flags->_Clear(BRU_SOLID);
    flags->_Set(BRU_BLENDED);
    if (IRenderStatesInterface* states = renderObject->GetRenderStates()) {
        states->RemoveSetState(gfx::D3DRS_ZWRITEENABLE);
        states->AddSetState(gfx::D3DRS_ZWRITEENABLE, 0, "");
        states->AddRestoreState(gfx::D3DRS_ZWRITEENABLE, RS_TRUE, "");
    }
    return true;
}
