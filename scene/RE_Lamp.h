#pragma once
// The lamp: a small unit showing a glowing sprite (a copy of the particle
// template "fx_simple_lamp", its child) whose brightness pulses, blinks,
// flickers in size or stays steady; it can light its parent (ILampLight)
// and follow another unit.
#include <cstdint>
#include <string>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FXServices.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TickAhead.h"

class IDynamicTargetPosition;

inline constexpr uint64_t LAMP_SINUS = 0x400;
inline constexpr uint64_t LAMP_BLINK = 0x800;
inline constexpr uint64_t LAMP_RANDOM = 0x8000000;
inline constexpr uint64_t LAMP_STATIC = 0x100ull << 32;

class TLampClass;

// What a lamp's tick and SetThrust read, with the tick order's links, in
// the one line after the base: as the lamp's own members they would come
// after the interfaces' pointers and spill onto a second line.
struct TLampTickFields {
    float Phase_ = 0;
    float Frequency_ = 1.0f;
    float CurIntensity_ = 1.0f;
    uint32_t Color_ = 0x00FFFFFF;
    float BaseIntensity_ = 1.0f;
    // The colour last written into the particle (0: none since it was made;
    // a written one is opaque). Only the lamp writes a glow's colours, so
    // the same colour again is not written, and the particle's lines are
    // not read for it.
    uint32_t WrittenColor_ = 0;
    // The particle as made, checked against its handle on every use (a
    // pooled particle goes back to its pool and on to another parent).
    TBaseRenderUnit* ParticleBRU_ = nullptr;
    ILampParticle* ParticleFace_ = nullptr;
    // The handle table's version when the particle's handle was last found
    // to name ParticleBRU_ (odd: not found since Particle_ was set).
    mutable uint64_t ParticleFoundAt_ = 1;
    TTickAhead<TLampClass, 0> TickAhead_;
};

class TLampClass : public TBaseRenderUnit, private TLampTickFields, public ILampLight, public ILampSetup {
    YORV_BRU_CLASS(TLampClass)
public:
    // Its matrices are written only through the unit's setters.
    using KeepsWorldClass = TLampClass;
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;
    bool IsSkippedInPass(uint16_t pass) override;
    void RenderSelf() override {}
    void InitBRU(TBaseRenderUnit* parent) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void Tick(float dt) override;
    void RenderInList(int16_t layer, uint16_t pass) override;

    // Spawns the glow particle from "fx_simple_lamp".
    void CreateParticle();
    void SetModeSinus() override { SetMode(LAMP_SINUS); }
    void SetModeBlink() override { SetMode(LAMP_BLINK); }
    void SetModeStatic() override { SetMode(LAMP_STATIC); }
    void SetModeRandom(float factor)
    {
        SetMode(LAMP_RANDOM);
        RandomFactor_ = factor;
    }
    void SetFrequency(float f) override { Frequency_ = f; }
    void SetPhase(float angle) override { Phase_ = angle; }
    // The particle's colour := the colour's RGB times x, each clamped to a
    // byte, opaque.
    void SetCurIntensity(float x);
    void SetIntensity(float x)
    {
        BaseIntensity_ = x;
        SetCurIntensity(x);
    }
    void SetIntensityFactor(float k) { SetCurIntensity(BaseIntensity_ * k); }
    // Asks for the lines SetIntensityFactor reads.
    void AskForIntensity() const
    {
        __builtin_prefetch(&Flags_);
        __builtin_prefetch(&BaseIntensity_);
    }
    void SetColor(uint32_t argb) override { Color_ = argb; }
    uint32_t GetColor() const { return Color_; }
    void SetSize(float s)
    {
        BaseSize_ = s;
        SetCurSize(s);
    }
    void SetCurSize(float s) override;
    void SetSizeFactor(float k) { SetCurSize(BaseSize_ * k); }
    void SetTexture(const std::string& fileName);
    void SetTextureIntf(ITexture* texture) override;
    float GetCurIntensity() const { return CurIntensity_; }
    float GetDynamicRange() const { return DynamicRange_; }
    void SetDynamicRange(float value) override { DynamicRange_ = value; }
    void FollowUnit(TBaseRenderUnit* unit);
    // The glow particle (nullptr while there is none).
    ILampParticle* GetParticle() const;
    float GetPhase() const { return Phase_; }
    float GetFrequency() const { return Frequency_; }
    float GetCurSize() const { return CurSize_; }
    float GetBaseSize() const { return BaseSize_; }
    // The position source FollowUnit made (nullptr: none).
    TEngineObject* GetFollow() const { return Follow_; }

    // ILampLight
    float GetDynamicValue() override { return DynamicRange_; }
    TD3DColor GetLampColor() override { return Color_; }
    float GetIntensity() override { return CurIntensity_; }

protected:
    ~TLampClass() override = default;

private:
    // AddLamp's size is the current size.
    class TSizeFace : public ISize {
    public:
        explicit TSizeFace(TLampClass* l) : L(l) {}
        void SetSize(float s) override { L->SetCurSize(s); }
        float GetSize() override { return L->CurSize_; }
        TLampClass* L;
    };
    void SetMode(uint64_t bit)
    {
        _Clear(LAMP_SINUS | LAMP_BLINK | LAMP_RANDOM | LAMP_STATIC);
        _Set(bit);
    }
    TBaseRenderUnit* ParticleUnit() const;
    void TickLamp(float dt);
    // A lamp's tick reads some lines of the lamp and of its particle: asked
    // for ahead along the order lamps tick in (render/RE_TickAhead.h). The
    // particle's follow from the lamp's own fields, so nothing is noted.
    using TTickReads = TTickAhead<TLampClass, 0>::TReads;
    friend class TTickAhead<TLampClass, 0>;
    void AskForLines() const;
    void AskForReads(const TTickReads&) const;

    // The particle's handle not found since Particle_ was set (the hot
    // fields are in TLampTickFields).
    static constexpr uint64_t NotFound = 1;
    uint32_t Particle_ = 0;  // handle of the particle child
    float RandomFactor_ = 0.5f;
    float BaseSize_ = 10.0f, CurSize_ = 10.0f;
    float DynamicRange_ = 0;
    TEngineObject* Follow_ = nullptr;  // a DynamicPositionClass
    TSizeFace SizeFace_{this};
};

// Sets the lamp class AddLamp makes.
void RE_InstallLampClass();
