#pragma once
// The positioned sound: a render unit whose template loads one file into the
// sound engine's 3D channel; each copy plays it and keeps the playing sound's
// position and velocity in step with its carrier unit or a position source.
#include <cstdint>
#include <string>

#include "fx/FX_Base.h"

class ISoundObjectController;

class FXSoundClass : public FXBaseClass {
    YORV_BRU_CLASS(FXSoundClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    // nullptr while the sound engine is off.
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    // Follows its carrier, then the render unit's transform.
    void SmartTransform(const TD3DXMatrix* parentWorld) override;
    // Only a looped sound goes; a one-shot plays to its end first.
    void ReleaseSelf() override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    bool DiscardBRU() override;
    void Tick(float) override {}
    void RenderSelf() override;

    // Position and velocity of the carrier handed to the playing sound.
    void Follow(const TD3DXMatrix* parentWorld);
    // The speed heard for a real speed: grows with it, stays below 800.4.
    static float HeardSpeed(float speed);

    bool IsLooped() const { return Loop_ != 0; }
    int32_t GetSoundID() const { return SoundID_; }
    int32_t GetMinRange() const { return MinRange_; }
    int32_t GetMaxRange() const { return MaxRange_; }
    int32_t GetPriority() const { return Priority_; }
    const std::string& GetFileName() const { return FileName_; }
    TBaseRenderUnit* GetTargetUnit() const { return Target_; }
    TEngineObject* GetPositionSource() const { return Position_; }
    ISoundObjectController* GetController() const { return Controller_; }
    // The last velocity handed to the controller.
    const TD3DXVector3& GetHeardVelocity() const { return Velocity_; }

protected:
    ~FXSoundClass() override = default;

private:
    void DropPosition();
    // Gone for real, whatever the loop flag: the sound has ended or never began.
    void Finish();

    int32_t MinRange_ = 100, MaxRange_ = 1000;
    int32_t SoundID_ = 0;
    ISoundObjectController* Controller_ = nullptr;
    TEngineObject* ControllerObject_ = nullptr;  // the controller as the engine object it is
    uint8_t Loop_ = 0;
    int32_t Priority_ = 1;
    TBaseRenderUnit* Target_ = nullptr;
    TEngineObject* Position_ = nullptr;  // answers IID_IDynamicTargetPosition
    std::string FileName_;
    TD3DXVector3 Velocity_{};
};

// Ship assembly spawns the model's helper sounds through this (at the helper
// of each name, else on the unit).
void FX_InstallShipSounds();
