/*
 * Sets up a render unit for one of two roles and draws it. A mesh unit draws its render objects in
 * RenderSelf; a viewport unit draws its subtree on layer 2 in RenderViewport, which also runs and
 * empties the engine's deferred render list. Both paths change shared device state (ambient, fog,
 * clip planes, lights) and put it back or reset it before they return, so later units do not
 * inherit it.
 */
#include "render/RE_MultiroleBRU.h"

#include "platform/gfx_consts.h"
#include "render/RE_D3D.h"
#include "render/RE_RenderList.h"
#include "render/RE_RenderObject.h"
#include "render/RE_TEngine.h"
#include "render/RE_Viewport.h"

void MultiroleBRUClass::InitBRU(TBaseRenderUnit* parent)
{
    // The kind bit goes in without a role bit, so RenderSelf skips its mesh drawing until
    // SetMeshRole is called.
    TBaseRenderUnit::InitBRU(parent);
    SetName("Multirole BRU");
    _Set(BRU_MULTIROLE);
    AmbientColor_ = 0;
}

TBaseRenderUnit* MultiroleBRUClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = TBaseRenderUnit::CreateCopy(cls, parent);
    // When cls yields another class or nothing, the cast gives null and the copy is returned
    // without these two fields.
    if (auto* m = dynamic_cast<MultiroleBRUClass*>(copy)) {
        m->AmbientColor_ = AmbientColor_;
        m->FogDisabled_ = FogDisabled_;
    }
    return copy;
}

void MultiroleBRUClass::SetMeshRole()
{
    // This also clears BRU_VISIBLE, without which RenderSelf draws no object of ROList; set such
    // flags after the role.
    Flags_ = 0;
    _Set(BRU_MULTIROLE | BRU_MR_MESH);
}

void MultiroleBRUClass::SetViewportRole(int32_t viewportKey, uint64_t flags2)
{
    Flags_ = 0;
    _Set(BRU_MULTIROLE | BRU_MR_VIEWPORT);
    _Set2(flags2);
    SetViewportID(viewportKey);
    SetRenderOrder(1000000.0f);
    SetLayerRecursive(2);
}

void MultiroleBRUClass::RenderViewport()
{
    // Repeated at each draw so that children added since SetViewportRole are listed on layer 2 as
    // well.
    SetLayerRecursive(2);
    TViewportClass* viewports = RootViewports;
    if (!viewports || !d3dd) return;
    viewports->Apply(GetViewportID());
    if (!_Is2(BRU2_SHIPPREVIEW)) viewports->ClearTarget(0);
    viewports->ClearZBuffer(1.0f);
    SetupLights(4);
    SetRenderState(gfx::D3DRS_AMBIENT, AmbientColor_);
    SmartTransform(nullptr);
    RenderInList(2, PASS_SOLID);
    RenderInList(2, PASS_BLENDED);
    if (TEngine) {
        // By index: an entry may append to the list while it runs.
        std::vector<RenderListUnitClass>& list = TEngine->GetRenderList();
        const size_t n = list.size();
        for (size_t i = 0; i < n; ++i) {
            // A copy, because an append may move the vector's storage under a reference. The count
            // was fixed beforehand, so appended entries are not run here and are dropped by the
            // clear.
            RenderListUnitClass entry = list[i];
            entry.Execute();
        }
        list.clear();
    }
    SetRenderState(gfx::D3DRS_AMBIENT, 0);
    if (TEngine) viewports->Apply(TEngine->GetOwnViewportKey());
    ResetLights();
}

void MultiroleBRUClass::RenderSelf()
{
    // Without a device there is nothing to read back or draw on.
    if (!d3dd) return;
    const bool noClip = _Is2(BRU2_MULTIROLE);
    uint32_t savedClip = 0;
    if (noClip) {
        d3dd->GetRenderState(gfx::D3DRS_CLIPPLANEENABLE, savedClip);
        SetRenderState(gfx::D3DRS_CLIPPLANEENABLE, 0);
    }
    if (_Is2(BRU2_MR_SELFTRANSFORM)) {
        // The argument is a copy so that it stays constant even if SmartTransform writes World_.
        const TD3DXMatrix own = World_;
        SmartTransform(&own);
    }
    if (_Is(BRU_MR_MESH) && CanRenderThisFrame()) {
        d3dd->SetTransform(gfx::D3DTS_WORLD, &World_._11);
        SetupLights(OptionBits_);
        uint32_t savedFog = 0;
        if (FogDisabled_) {
            d3dd->GetRenderState(gfx::D3DRS_FOGENABLE, savedFog);
            SetRenderState(gfx::D3DRS_FOGENABLE, 0);
        }
        RenderExtra();
        if (ROList)
            for (TRenderObject* ro : *ROList)
                if (ro && _Is(BRU_VISIBLE)) ro->Render();
        ResetLights();
        if (FogDisabled_) SetRenderState(gfx::D3DRS_FOGENABLE, savedFog);
    }
    if (noClip) SetRenderState(gfx::D3DRS_CLIPPLANEENABLE, savedClip);
}

void MultiroleBRUClass::RenderAfter()
{
    TBaseRenderUnit::RenderAfter();
    if (_Is(BRU_MR_VIEWPORT) && d3dd) SetRenderState(gfx::D3DRS_AMBIENT, 0);
}
