#include "fx/FX_Particles.h"

#include "core/misc.h"
#include "render/RE_RenderList.h"

// --- KineticParticleClass --------------------------------------------------------------

KineticParticleClass KineticParticleClass::Clone() const
{
    KineticParticleClass c = *this;
    c.LifeFraction = 0;
    c.Step = 0;
    return c;
}

void KineticParticleClass::UpdateLife(float seconds)
{
    Step = seconds;
    LifeFraction = FXBaseClass::LifeFraction(LifeTime, Remaining);
    Remaining -= seconds;
}

void KineticParticleClass::UpdateSize()
{
    if (StartSize == EndSize)
        CurSize = StartSize;
    else
        CurSize = (StartSize + (EndSize - StartSize) * (1.0f - LifeFraction)) * SizeFactor;
}

void KineticParticleClass::UpdateColor()
{
    if (StartColor != EndColor)
        CurColor = LerpColor(StartColor, EndColor, 1.0f - LifeFraction);
    else
        CurColor = ScaleColorRGB(CurColor, ColorAlpha(StartColor) * LifeFraction);
}

void KineticParticleClass::Move()
{
    Position.x += Velocity.x * Step;
    Position.y += Velocity.y * Step;
    Position.z += Velocity.z * Step;
}

// --- FXParticleClass ----------------------------------------------------------------------

void FXParticleClass::InitBRU(TBaseRenderUnit* parent)
{
    FXBaseClass::InitBRU(parent);
    _Set(BRU_FX | BRU_BLENDED | 0x80);
    TextureName_.clear();
    StartSize_ = EndSize_ = 1.0f;
    MaterialType_ = 1;
    Position_ = Velocity_ = {};
    Friction_ = 0;
    ParticleLife_ = Remaining_ = 9999999.0f;
    SizeFactor_ = CurSize_ = 1.0f;
    StartColor_ = CurColor_ = EndColor_ = 0x80FFFFFF;
}

bool FXParticleClass::DiscardBRU()
{
    return DiscardToPool();
}

TBaseRenderUnit* FXParticleClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = FXBaseClass::CreateCopy(cls, parent);
    if (auto* p = dynamic_cast<FXParticleClass*>(copy)) {
        p->TextureName_ = TextureName_;
        p->StartSize_ = StartSize_;
        p->EndSize_ = EndSize_;
        p->MaterialType_ = MaterialType_;
        p->Velocity_ = Velocity_;
        p->Friction_ = Friction_;
        p->SetLifeTime(ParticleLife_);
        p->SizeFactor_ = SizeFactor_;
        p->CurSize_ = CurSize_;
        p->StartColor_ = StartColor_;
        p->CurColor_ = CurColor_;
        p->EndColor_ = EndColor_;
    }
    return copy;
}

void FXParticleClass::SetFromDescStruct(const FXDescrStruct* descriptor)
{
    if (descriptor) SetPosition(descriptor->ParticlePosition);
}

bool FXParticleClass::IsSkippedInPass(uint16_t pass)
{
    return pass == PASS_SOLID || TBaseRenderUnit::IsSkippedInPass(pass);
}

void FXParticleClass::SetPosition(const TD3DXVector3& v)
{
    Local_._41 = v.x;
    Local_._42 = v.y;
    Local_._43 = v.z;
    Position_ = v;
}
