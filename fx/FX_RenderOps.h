#pragma once
// The render operations of a unit: on the root render unit they own the
// sprite renderers (four batch renderers and the depth sorter feeding them),
// make them on first demand, and draw and clear them for the frame.
#include "fx/FX_SpritesRenderer.h"
#include "render/RE_Components.h"
#include "render/RE_TEngine.h"

class RenderOpsClass : public ClamClass, public IRenderOps, public IBatchRenderers {
public:
    explicit RenderOpsClass(TBaseRenderUnit* carrier) : ClamClass(carrier) {}
    const char* ClassName() const override { return "RenderOpsClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // A freed renderer's slot is cleared.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // Releases the renderers that still exist.
    void Free() override;

    // ICreateCopy: a new component on carrier, without renderers.
    TEngineObject* CreateCopy(TBaseRenderUnit* carrier) override;
    // IRenderOps
    IRendererOps* GetSpritesRenderer() override;
    void ClearRenderers() override;
    // IBatchRenderers: each existing renderer draws, then all are cleared.
    void DrawRenderers() override;

    SpritesRendererClass* GetBatchRenderer(int32_t materialType) const;
    SpritesRendererDRClass* GetSorter() const { return Sorter_; }

protected:
    ~RenderOpsClass() override = default;

private:
    // In making order; nil until made and once freed.
    SpritesRendererClass* Burst_ = nullptr;
    SpritesRendererClass* SmokeBlend_ = nullptr;
    SpritesRendererClass* Lamp_ = nullptr;
    SpritesRendererClass* SmokeAlpha_ = nullptr;
    SpritesRendererDRClass* Sorter_ = nullptr;
};

// Sets the RenderOps maker of BRUComponentMakers.
void FX_InstallRenderOpsMaker();
