#include "scene/RE_Lamp.h"

#include <cmath>

#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_Scene.h"
#include "render/RE_TextureMan.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_DynamicPosition.h"

namespace {

constexpr float TwoPi = 6.2831853071795864769f;

// The template, once looked up for every lamp of the process (by handle: a
// template freed on a reload is looked up anew).
TBaseRenderUnit* LampTemplate()
{
    static uint32_t handle = 0;
    auto* t = handle ? FindObjectByHandleAs<TBaseRenderUnit>(handle) : nullptr;
    if (!t) {
        t = TBaseRenderUnit::FindFXTemplate("fx_simple_lamp", nullptr);
        handle = t ? t->Handle() : 0;
    }
    return t;
}

}  // namespace

void RE_InstallLampClass()
{
    RE_LampClass = &TLampClass::Class();
}

bool TLampClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_ISize) {
        *out = static_cast<ISize*>(&SizeFace_);
        return true;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

void TLampClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && sender == Follow_) Follow_ = nullptr;
    TBaseRenderUnit::Message(sender, msg, param);
}

void TLampClass::Free()
{
    if (TEngineObject* f = Follow_) {
        Follow_ = nullptr;
        if (!f->InDestroyList()) f->Free();
    }
    TBaseRenderUnit::Free();
}

bool TLampClass::IsSkippedInPass(uint16_t pass)
{
    return pass == 2;
}

void TLampClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_LAMP | BRU_BLENDED | BRU_VISIBLE);
    SetName("Lamp");
    Phase_ = 0;
    Frequency_ = 1.0f;
    CurIntensity_ = 1.0f;
    Color_ = 0x00FFFFFF;
    BaseSize_ = CurSize_ = 10.0f;
    BaseIntensity_ = 1.0f;
    RandomFactor_ = 0.5f;
    DynamicRange_ = 0;
    Particle_ = 0;
    CreateParticle();
}

TBaseRenderUnit* TLampClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = TBaseRenderUnit::CreateCopy(cls, parent);
    if (auto* l = dynamic_cast<TLampClass*>(copy)) {
        l->Color_ = Color_;
        l->BaseSize_ = BaseSize_;
        l->CurSize_ = CurSize_;
        l->BaseIntensity_ = BaseIntensity_;
        l->CurIntensity_ = CurIntensity_;
        l->RandomFactor_ = RandomFactor_;
        l->DynamicRange_ = DynamicRange_;
        l->SetCurSize(CurSize_);
        l->SetCurIntensity(CurIntensity_);
    }
    return copy;
}

TBaseRenderUnit* TLampClass::ParticleUnit() const
{
    auto* u = Particle_ ? FindObjectByHandleAs<TBaseRenderUnit>(Particle_) : nullptr;
    return u && u->_PParent == this && !u->_Is(BRU_DEAD) ? u : nullptr;
}

ILampParticle* TLampClass::GetParticle() const
{
    TBaseRenderUnit* u = ParticleUnit();
    void* p = nullptr;
    return u && u->QueryInterface(IID_ILampParticle, &p) ? static_cast<ILampParticle*>(p) : nullptr;
}

void TLampClass::CreateParticle()
{
    TBaseRenderUnit* templ = LampTemplate();
    if (!templ) return;
    FXDescrStruct d;
    TBaseRenderUnit* u = SpawnEffect(templ, &d);
    if (!u) return;
    Particle_ = u->Handle();
    // A copy of the lamp makes its own.
    u->_Set(BRU_DONTCREATECOPY);
    if (ILampParticle* p = GetParticle()) {
        p->MakeLampGlow();
        p->SetLampSize(CurSize_);
    }
    SetCurIntensity(CurIntensity_);
}

void TLampClass::SetCurIntensity(float x)
{
    CurIntensity_ = x;
    ILampParticle* p = GetParticle();
    if (!p) return;
    auto channel = [x](uint32_t c, int shift) {
        return (static_cast<uint32_t>(static_cast<int64_t>(float((c >> shift) & 0xFF) * x)) & 0xFF) << shift;
    };
    p->SetLampColor(0xFF000000u | channel(Color_, 16) | channel(Color_, 8) | channel(Color_, 0));
}

void TLampClass::SetCurSize(float s)
{
    CurSize_ = s;
    if (ILampParticle* p = GetParticle()) p->SetLampSize(s);
}

void TLampClass::SetTexture(const std::string& fileName)
{
    TextureManagerClass* manager = TextureManager();
    SetTextureIntf(manager ? manager->GetTexture(fileName, 0, true) : nullptr);
}

void TLampClass::SetTextureIntf(ITexture* texture)
{
    if (ILampParticle* p = GetParticle()) p->SetLampTexture(texture);
}

void TLampClass::FollowUnit(TBaseRenderUnit* unit)
{
    if (TEngineObject* f = Follow_) {
        Follow_ = nullptr;
        if (!f->InDestroyList()) f->Free();
    }
    auto* p = new DynamicPositionClass();
    Follow_ = p;
    p->Init(this, "", unit);
}

void TLampClass::Tick(float dt)
{
    if (RenderPause && RenderPause->IsPaused()) return;
    TBaseRenderUnit::Tick(dt);
    Phase_ += dt * Frequency_ * TwoPi * 0.001f;
    if (Phase_ >= TwoPi && _Is(LAMP_RANDOM))
        SetSizeFactor(static_cast<float>(rtl::RandomFloat()) * 2 * RandomFactor_ - RandomFactor_ + 1);
    // Whole turns off, also for a phase run below 0 by a negative frequency.
    if (Phase_ > TwoPi || Phase_ < 0) Phase_ -= TwoPi * std::floor(Phase_ / TwoPi);
    float x;
    if (_Is(LAMP_SINUS))
        x = (std::cos(Phase_) + 1) / 2;
    else if (_Is(LAMP_BLINK))
        x = Phase_ <= TwoPi / 2 ? 0.0f : 1.0f;
    else if (_Is(LAMP_STATIC))
        x = CurIntensity_;
    else
        return;
    SetCurIntensity(x);
}

void TLampClass::RenderInList(int16_t layer, uint16_t pass)
{
    if (IsSkippedInPass(pass) || layer != Layer_ || !(CurIntensity_ > 0.001f)) return;
    TBaseRenderUnit* particle = ParticleUnit();
    if (!particle) return;
    if (auto* f = dynamic_cast<IDynamicTargetPosition*>(Follow_)) {
        TD3DXVector3 at{};
        f->GetPosition(at);
        SetWorldPosition(at);
    }
    // The particle tests the frustum itself.
    particle->RenderInList(layer, pass);
}
