#include "render/RE_MultiroleBRU.h"

void MultiroleBRUClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    SetName("Multirole BRU");
    _Set(BRU_MULTIROLE);
    AmbientColor_ = 0;
}

TBaseRenderUnit* MultiroleBRUClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = TBaseRenderUnit::CreateCopy(cls, parent);
    if (auto* m = dynamic_cast<MultiroleBRUClass*>(copy)) {
        m->AmbientColor_ = AmbientColor_;
        m->FogDisabled_ = FogDisabled_;
    }
    return copy;
}
