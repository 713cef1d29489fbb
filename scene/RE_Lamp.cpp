#include "scene/RE_Lamp.h"

#include <cmath>

#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_Scene.h"
#include "render/RE_TextureMan.h"
#include "render/RE_UnitLoad.h"
#include "render/RE_Viewport.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_Ship.h"

static_assert(sizeof(TLampTickFields) <= 64, "a lamp's tick fields and links fill one line");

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
    TickAhead_.Leave(*this);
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
    WrittenColor_ = 0;
    ParticleFoundAt_ = NotFound;
    ParticleBRU_ = nullptr;
    ParticleFace_ = nullptr;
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
    // Set with Particle_ (which lies off the tick's line).
    if (!ParticleBRU_) return nullptr;
    // Asked twice a tick for every lamp: the handle table's answer stands
    // while the table is not written, and its lines need not be read again.
    const uint64_t version = HandleTableVersion();
    if (version != ParticleFoundAt_ || (version & 1)) {
        if (FindObjectByHandle(Particle_) != static_cast<TEngineObject*>(ParticleBRU_)) return nullptr;
        ParticleFoundAt_ = version;
    }
    return ParticleBRU_->_PParent == this && !ParticleBRU_->_Is(BRU_DEAD) ? ParticleBRU_ : nullptr;
}

ILampParticle* TLampClass::GetParticle() const
{
    return ParticleUnit() ? ParticleFace_ : nullptr;
}

void TLampClass::CreateParticle()
{
    TBaseRenderUnit* templ = LampTemplate();
    if (!templ) return;
    FXDescrStruct d;
    TBaseRenderUnit* u = SpawnEffect(templ, &d);
    if (!u) return;
    Particle_ = u->Handle();
    WrittenColor_ = 0;
    ParticleFoundAt_ = NotFound;
    ParticleBRU_ = u;
    void* face = nullptr;
    ParticleFace_ = u->QueryInterface(IID_ILampParticle, &face) ? static_cast<ILampParticle*>(face) : nullptr;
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
    // Clamped per channel: the thrust factor passes 1 when the throttle is
    // cut at speed or under afterburner, and a bright channel kept to its
    // low byte would wrap dark and flicker.
    const uint32_t color = ScaleColorRGB(Color_, x);
    if (color == WrittenColor_) return;
    if (ILampParticle* p = GetParticle()) {
        p->SetLampColor(color);
        WrittenColor_ = color;
    }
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

void TLampClass::AskForLines() const
{
    for (const void* line : {static_cast<const void*>(this), static_cast<const void*>(&Flags_),
                             static_cast<const void*>(&Rotator_), static_cast<const void*>(&LifeTime_),
                             static_cast<const void*>(&Phase_)})
        __builtin_prefetch(line);
}

void TLampClass::AskForReads(const TTickReads&) const
{
    // The particle's lines that its colour and the walk into it read (the
    // base's fields lie in it where they lie in this unit). The glow ticks
    // nothing, so the walk reads only its flags' line.
    const TBaseRenderUnit* self = this;
    const TBaseRenderUnit* p = ParticleBRU_;
    if (!p) return;
    for (uintptr_t at : {FieldIn(p, self, &Flags_), reinterpret_cast<uintptr_t>(ParticleFace_)})
        if (at) __builtin_prefetch(reinterpret_cast<const void*>(at));
}

void TLampClass::Tick(float dt)
{
    TickAhead_.Start(*this);
    TickLamp(dt);
    TickAhead_.End({});
}

void TLampClass::TickLamp(float dt)
{
    if (RenderPause && RenderPause->IsPaused()) return;
    TBaseRenderUnit::Tick(dt);
    Phase_ += dt * Frequency_ * TwoPi * 0.001f;
    const bool turned = Phase_ >= TwoPi || Phase_ < 0;
    // Once per tick, however many turns it passed.
    if (turned && _Is(LAMP_RANDOM))
        SetSizeFactor(static_cast<float>(rtl::RandomFloat()) * 2 * RandomFactor_ - RandomFactor_ + 1);
    // Into [0, 2 pi) whatever the tick: one long tick (up to "maxlag") passes
    // several turns, and a negative frequency runs below 0; taking off one
    // turn at a time left a BLINK lamp lit and let the phase grow until its
    // precision decayed.
    if (turned) {
        Phase_ = std::fmod(Phase_, TwoPi);
        if (Phase_ < 0) Phase_ += TwoPi;
        if (!(Phase_ < TwoPi) || !(Phase_ >= 0)) Phase_ = 0;
    }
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
    // Placed before the view test, so a lamp is tested where it is drawn.
    if (auto* f = dynamic_cast<IDynamicTargetPosition*>(Follow_)) {
        TD3DXVector3 at{};
        f->GetPosition(at);
        SetWorldPosition(at);
    }
    if (IViewportCamera* camera = GetCamera()) {
        FrustumClass frustum;
        camera->GetFrustum(frustum);
        const TD3DXMatrix& w = GetWorldMatrix();
        if (!frustum.ContainsPoint({w._41, w._42, w._43})) return;
    }
    particle->RenderInList(layer, pass);
}

void ShipLampsStep(const TShipBuildContext& c)
{
    if (!c.Unit) return;
    if (c.Flags & BRUB_CREATE_MESHLAMPS) c.Unit->AddLampsFromMesh(c.Tree, c.ModelName);
    if (c.Flags & BRUB_CREATE_CMLAMPS) c.Unit->AddLampsFromCM(c.Tree);
}
