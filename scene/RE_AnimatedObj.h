#pragma once
// AnimatedObjClass: one geometry object of a CM model drawn with a material
// of its own (so it can fade), moved by the object's key track and keeping a
// play clock with play, loop, pause and self-release flags.
#include <cstdint>
#include <string>

#include "platform/gfx.h"
#include "render/RE_BaseRenderUnit.h"

inline constexpr uint64_t ANIM_PLAYING = 1;
inline constexpr uint64_t ANIM_LOOP = 8;
inline constexpr uint64_t ANIM_PAUSED = 16;
// Release the unit when a non-looping animation reaches its end.
inline constexpr uint64_t ANIM_RELEASE = 32;

// Kind bit of animated objects in flag word 1.
inline constexpr uint64_t BRU_ANIMATEDOBJ = 1ull << 15;

class AnimatedObjClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(AnimatedObjClass)

    void InitBRU(TBaseRenderUnit* parent) override;
    void RenderSelf() override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // Lamp children light it without their dynamic value.
    void SetupLights(uint64_t mask) override;
    // The play clock; the base tick (the lifetime) does not run.
    void Tick(float dt) override;

    // Model mesh[name] (its path from the script), object objectName; the
    // animation from name + ".cma" beside it when that file exists.
    void LoadFromMesh(const std::string& name, const std::string& objectName, uint64_t buildFlags);
    void SaveRoMaterial();
    // False (after a report) without a render object.
    bool GetROMaterialPointer(gfx::TMaterial*& saved, gfx::TMaterial*& current);
    void GetFirstRO(TRenderObject*& ro);
    void SetOpacity(float x);
    // Starts playing at t seconds.
    void Play(float t);
    void SetPaused(bool paused);
    void SetAnimFlags(uint64_t mask) { AnimFlags_ |= mask; }
    bool TestAnimFlags(uint64_t mask) const { return (AnimFlags_ & mask) != 0; }
    float GetAnimPhase() const { return Phase_; }

    uint64_t GetAnimFlags() const { return AnimFlags_; }
    float GetTime() const { return Time_; }
    float GetDuration() const { return Duration_; }
    const gfx::TMaterial& GetCurrentMaterial() const { return Current_; }

private:
    uint64_t AnimFlags_ = 0;
    float Phase_ = 0;
    gfx::TMaterial Saved_{};
    gfx::TMaterial Current_{};
    float Time_ = 0;
    float Duration_ = 0;
};

// The lights of an animated unit: the parent's first (flag word 2 has 0x200),
// the environment's sun (mask 2), a point light for each lamp child (mask 4)
// at lamp size 0.01.
void SetupAnimatedLights(TBaseRenderUnit& unit, uint64_t mask);
