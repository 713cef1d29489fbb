#pragma once
// The two particle emitters:
// - FXBurstClass: a fixed number of particles thrown at once from the point it
//   follows (a helper of a unit, a hit point, a world point); it goes when its
//   last particle has died;
// - FXSmokeClass: one particle at a time at a fixed frequency at its carrier,
//   on the updater's 20 ms steps, until it is released and its last particle
//   has faded.
// Both take their particles from the particle template fx[id].particleID.
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"

class IDynamicTargetPosition;

// A position source an effect owns (a DynamicPositionClass or a
// configuration's source): freed with the effect, forgotten when it goes first.
class TFXPositionSource {
public:
    // A new DynamicPositionClass on unit at helper (empty: the unit itself).
    void Bind(TEngineObject* owner, TBaseRenderUnit* unit, const std::string& helper);
    // Takes an existing source object over.
    void Adopt(TEngineObject* source);
    // Frees the source.
    void Drop();
    // Lets go of the source at the end of the frame: for a source that is
    // telling its subscribers something right now.
    void DropLater();
    // True when sender was the source (it is then forgotten, not freed).
    bool ForgetIf(const TEngineObject* sender);
    IDynamicTargetPosition* Get() const { return Position_; }
    TEngineObject* Object() const { return Object_; }

private:
    void Set(TEngineObject* source);

    TEngineObject* Object_ = nullptr;
    // Object_ as a position, cast once when it is set: effects read it every frame.
    IDynamicTargetPosition* Position_ = nullptr;
};

// Settings both emitters read from fx[id] and give their particles.
struct TFXEmitterSettings {
    float VMin = 0, VMax = 0;
    float MaxLifeTime = 0, MinLifeTime = 0;
    float MaxSize = 0, MinSize = 0;
    float Friction = 0;
    std::string ParticleID;
    uint32_t ParticleTemplate = 0;  // handle of the particle template once found
    uint32_t Color = 0, Color2 = 0;

    // The keys vmax ... friction; context: the class's "X.CreateFromLua: " + name + ": ".
    void Read(const std::string& id, const std::string& context);
    // The template by its handle, looked up by name while unknown.
    TBaseRenderUnit* Template();
    // Velocity, colours, lifetime, size and friction of a new particle.
    void Give(TBaseRenderUnit* particle, const TD3DXVector3& direction) const;
};

class FXBurstClass : public FXBaseClass {
    YORV_BRU_CLASS(FXBurstClass)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    void SetFromDescStruct2(IFXConfigBase* config) override;
    void RenderSelf() override;
    void Tick(float dt) override;

    // Throws the whole burst.
    void AddParticle();
    // To the position source.
    void Follow();

    bool IsNotAttached() const { return NotAttached_; }
    void SetNotAttached(bool value) { NotAttached_ = value; }
    int32_t GetNumParticles() const { return NumParticles_; }
    const TFXEmitterSettings& GetSettings() const { return S_; }
    IDynamicTargetPosition* GetPositionSource() const { return Source_.Get(); }

protected:
    ~FXBurstClass() override = default;

private:
    TFXPositionSource Source_;
    int32_t NumParticles_ = 0;
    TFXEmitterSettings S_;
    bool NotAttached_ = false;
    bool HadChildren_ = false;
};

class FXSmokeClass : public FXBaseClass {
    YORV_BRU_CLASS(FXSmokeClass)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    void RenderSelf() override;
    // No lifetime of its own.
    void Tick(float) override {}
    // The updater's 20 ms step.
    void _Tick(float dt) override;
    // Only stops the emission; the emitter goes after its last particle.
    void ReleaseSelf() override;

    void AddParticle(const TD3DXVector3& direction);
    void Follow();

    // 3: blended, 4: alpha.
    void SetMaterialType(int32_t n) { MaterialType_ = n; }
    int32_t GetMaterialType() const { return MaterialType_; }
    // The library's names for the same.
    void SetBlendMode(int32_t mode) { SetMaterialType(mode); }
    int32_t GetBlendMode() const { return GetMaterialType(); }
    bool IsStopping() const { return Stopping_; }
    float GetPeriod() const { return Period_; }
    IDynamicTargetPosition* GetCarrier() const { return Carrier_.Get(); }

protected:
    ~FXSmokeClass() override = default;

private:
    TFXPositionSource Carrier_;
    int32_t MaterialType_ = 3;
    bool Stopping_ = false;
    TFXEmitterSettings S_;
    float Timer_ = 0, Period_ = 0;
};

// Live (not released) children of unit.
int32_t FXLiveChildCount(const TBaseRenderUnit* unit);
