#include "fx/FX_RenderOps.h"

#include "platform/rtl.h"

bool RenderOpsClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IRenderOps || iid == IID_ICreateCopy) {
        *out = static_cast<IRenderOps*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

void RenderOpsClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        for (SpritesRendererClass** slot : {&Burst_, &SmokeBlend_, &Lamp_, &SmokeAlpha_})
            if (*slot == sender) *slot = nullptr;
        if (Sorter_ == sender) Sorter_ = nullptr;
    }
    ClamClass::Message(sender, msg, param);
}

void RenderOpsClass::Free()
{
    // The renderers are the carrier's children: marked dead, its clean-up
    // discards them. Left alive they would feed a sorter nobody hands out.
    TBaseRenderUnit* units[] = {Sorter_, Burst_, SmokeBlend_, Lamp_, SmokeAlpha_};
    Sorter_ = nullptr;
    Burst_ = SmokeBlend_ = Lamp_ = SmokeAlpha_ = nullptr;
    for (TBaseRenderUnit* u : units)
        if (u) {
            Unlink(u);
            u->ReleaseSelf();
        }
    ClamClass::Free();
}

TEngineObject* RenderOpsClass::CreateCopy(TBaseRenderUnit* carrier)
{
    return new RenderOpsClass(carrier);
}

IRendererOps* RenderOpsClass::GetSpritesRenderer()
{
    if (Sorter_) return Sorter_;
    TBaseRenderUnit* unit = GetCarrier();
    // Made once: a second set would draw every sprite twice.
    if (!Burst_ && !SmokeBlend_ && !Lamp_ && !SmokeAlpha_) {
        Burst_ = SpritesRendererClass::Create(unit, "fx_burst");
        SmokeBlend_ = SpritesRendererClass::Create(unit, "fx_smoke_blend");
        Lamp_ = SpritesRendererClass::Create(unit, "fx_lamp");
        SmokeAlpha_ = SpritesRendererClass::Create(unit, "fx_smoke_alpha");
        for (TBaseRenderUnit* u : {Burst_, SmokeBlend_, Lamp_, SmokeAlpha_})
            if (u) Link(u);
        if (SmokeAlpha_) {
            // Alpha-blended smoke after the additive sprites.
            SmokeAlpha_->SetRenderOrder(3.1f + static_cast<float>(rtl::RandomFloat()) * 0.099f);
        }
    }
    if (!Burst_) return nullptr;
    Sorter_ = SpritesRendererDRClass::Create(unit, {.Burst = Burst_,
                                                    .SmokeBlend = SmokeBlend_,
                                                    .Lamp = Lamp_,
                                                    .SmokeAlpha = SmokeAlpha_});
    if (Sorter_) Link(Sorter_);
    return Sorter_;
}

void RenderOpsClass::ClearRenderers()
{
    for (IRendererOps* r : std::initializer_list<IRendererOps*>{Burst_, SmokeBlend_, Lamp_, SmokeAlpha_, Sorter_})
        if (r) r->Clear();
}

void RenderOpsClass::DrawRenderers()
{
    for (IRendererOps* r : std::initializer_list<IRendererOps*>{Sorter_, Burst_, SmokeBlend_, Lamp_, SmokeAlpha_})
        if (r) r->Render();
    // The once-a-frame clear: a renderer the render list did not reach
    // (made during this frame's walk) would otherwise draw its clients again
    // next frame, when they may be gone.
    ClearRenderers();
}

SpritesRendererClass* RenderOpsClass::GetBatchRenderer(int32_t materialType) const
{
    switch (materialType) {
    case 3: return SmokeBlend_;
    case 4: return SmokeAlpha_;
    case 5: return Lamp_;
    default: return Burst_;
    }
}

namespace {

IRenderOps* MakeRenderOps(TBaseRenderUnit* carrier)
{
    return new RenderOpsClass(carrier);
}

}  // namespace

void FX_InstallRenderOpsMaker()
{
    BRUComponentMakers().RenderOps = &MakeRenderOps;
}
