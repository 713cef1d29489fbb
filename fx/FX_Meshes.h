#pragma once
// Effects that draw models instead of particles:
// - FXSphereClass: a translucent coloured sphere model scaled to a radius at
//   its parent's origin (the debug spheres, shields' hit marks);
// - FXMeshClass: the extra objects of a model of the mesh table shown for a
//   lifetime at a helper of a unit, following it;
// - FXDirectedMeshClass: a mesh at a helper turned to point at the player's
//   aim cursor, or at its parent's orientation (a bullet's trail).
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"
#include "fx/FX_Burst.h"

class FXSphereClass : public FXBaseClass {
    YORV_BRU_CLASS(FXSphereClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    // Always at its parent's origin.
    void SetPosition(const TD3DXVector3&) override {}
    // No lifetime.
    void Tick(float) override {}
    void RenderSelf() override;
    // Colour times opacity into the material's ambient, radius into the scale.
    void UpdateBaseParams();

    float GetSphereRadius() const { return SphereRadius_; }
    uint32_t GetColor() const { return Color_; }
    float GetOpacity() const { return Opacity_; }

protected:
    ~FXSphereClass() override = default;

private:
    // The radius as the scale on all three axes.
    void ApplyScale();

    float Opacity_ = 0.5f;
    uint32_t Color_ = 0x808080;
    float SphereRadius_ = 100.0f;
};

class FXMeshClass : public FXBaseClass {
    YORV_BRU_CLASS(FXMeshClass)
public:
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    void Tick(float dt) override;
    void RenderSelf() override;
    // Places the mesh at its source.
    virtual void Follow();

    float GetMeshLifeTime() const { return MeshLife_; }
    float GetMeshRemaining() const { return MeshRemaining_; }
    IDynamicTargetPosition* GetPositionSource() const { return Source_.Get(); }

protected:
    ~FXMeshClass() override = default;
    // The source on desc's target at its helper, sounds spawned; false without a target.
    bool BindSource(const FXDescrStruct* desc);
    TFXPositionSource Source_;

private:
    float MeshLife_ = 0, MeshRemaining_ = 0;
};

class FXDirectedMeshClass : public FXMeshClass {
    YORV_BRU_CLASS(FXDirectedMeshClass)
public:
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    void Follow() override;
    // Turns once, then keeps that direction.
    void Freeze();

    bool IsFrozen() const { return Frozen_; }
    IDynamicTargetPosition* GetDestination() const { return Dest_.Get(); }

protected:
    ~FXDirectedMeshClass() override = default;

private:
    TFXPositionSource Dest_;
    bool Frozen_ = false;
};
