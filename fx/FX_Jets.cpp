#include "fx/FX_Jets.h"

#include "scene/RE_DynamicPosition.h"

void FXJetClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    SegmentLength_ = 200;
    JetLifeTime_ = 100;
    Thickness_ = 10;
    _Set(BRU_FX | BRU_BLENDED | BRU_JET);
    Emitted_ = 0;
    SpawnDelta_ = 0.3f;
    LastEmitted_ = {};
    LastJump_ = 0;
}

bool FXJetClass::DiscardBRU()
{
    return DiscardToPool();
}

TBaseRenderUnit* FXJetClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    if (auto* jet = dynamic_cast<FXJetClass*>(copy)) {
        jet->SetName(GetName());
        jet->SetLifeTime(JetLifeTime_);
        jet->Color_ = Color_;
        jet->TextureName_ = TextureName_;
        jet->Thickness_ = Thickness_;
        jet->SetSpawnTimeDelta(BaseSpawnDelta_);
    }
    return copy;
}

void FXJetClass::SetFromDescStruct(const FXDescrStruct* descriptor)
{
    if (!descriptor || !descriptor->JetBRU) return;
    SetSourcePosition(descriptor->JetBRU);
    if (IDynamicTargetPosition* p = GetSourcePosition()) p->GetPosition(LastEmitted_);
}
