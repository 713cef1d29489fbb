#pragma once
// Bullets: a shot that flies straight at the speed it was launched with,
// drawn as one camera-facing quad stretched along its flight (or as a trail
// mesh), that asks its collision detector each frame whether this step hits
// a ship and then spawns its impact bursts there, fires the game's collision
// event and flies on unseen without asking again. All bullets draw through
// one shared quad buffer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/FX_Base.h"
#include "fx/FX_Particles.h"
#include "render/RE_SceneLinks.h"

class CollDataClass;
class IColliseDetect;
class IBRUCollisionInfo;
class TRenderObject;

// One impact effect of a bullet: the template (looked up once, shared by
// the copies) and its size.
struct BurstData {
    std::string Name;
    TBaseRenderUnit* Template = nullptr;
    float Size = 0;
};

inline constexpr uint32_t BulletQuadCapacity = 512;

// A hit of fx on unit at localPoint (the unit's unscaled frame): each burst
// at a "coll" helper of its own that goes with it (none under "poorfx"),
// then fx's collision event with the unit's event object.
void FXSpawnImpact(FXBaseClass& fx, TBaseRenderUnit* unit, const TD3DXVector3& localPoint,
                   const std::vector<BurstData>* bursts);

// The collision detector of the game operations unit sees (nullptr: none).
IColliseDetect* FXGameDetector(TBaseRenderUnit& unit);

class FXBulletClass : public FXBaseClass, public IMovingUnit {
    YORV_BRU_CLASS(FXBulletClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    // The launch from a bullet configuration.
    void SetFromDescStruct2(IFXConfigBase* configuration) override;
    void RenderSelf() override;
    void SmartTransform(const TD3DXMatrix* parentWorld) override;
    void GetPosition(TD3DXVector3& out) override { out = P_.Position; }
    // The scene-graph lifetime is not used: the updater steps bullets.
    void Tick(float) override {}
    void _Tick(float dt) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    void SetLinkA(int32_t value) override;
    void SetLinkB(int32_t value) override;
    void SetLinkC(int32_t value) override;
    void SetLinks(int32_t a, int32_t b, int32_t c) override;

    // IMovingUnit: the flight velocity.
    bool GetVelocity(TD3DXVector3& out) override
    {
        out = P_.Velocity;
        return true;
    }

    // One flight step of dt milliseconds.
    void Step(float dt);
    // Frames from a pattern naming the first file ("0000" is the frame
    // number), looked up as named, relative to the working folder.
    void LoadFrames(const std::string& pattern);
    void SetColor(uint32_t color)
    {
        P_.StartColor = color;
        P_.CurColor = color;
    }
    // Writes the bullet's quad (view space) into ro.
    void AddQuad(TRenderObject* ro, const TD3DXMatrix& view);

    // The one quad buffer of all bullets, made by the first bullet and
    // released before the device goes (with the effect-unit manager).
    static void CreateSharedQuads();
    static TRenderObject* GetSharedQuads();
    static void FreeSharedQuads();

    // The detector the bullet asks instead of its game operations' one
    // (not owned; it must outlive the bullet's flight).
    void UseCollisionDetector(IColliseDetect* detector) { OwnDetector_ = detector; }

    KineticParticleClass& Particle() { return P_; }
    float GetSpeedSetting() const { return Velocity_; }
    float GetLength() const { return Length_; }
    void SetLength(float len) { Length_ = len; }
    void SetRandomLength(float from, float to)
    {
        RndFrom_ = from;
        RndTo_ = to;
    }
    const std::vector<ITexture*>* GetFrames() const { return Frames_.get(); }
    int32_t GetFrameIndex() const { return FrameIndex_; }
    const std::vector<BurstData>* GetBursts() const { return Bursts_.get(); }
    const std::string& GetTrailName() const { return TrailName_; }
    TBaseRenderUnit* GetTrailTemplate() const { return TrailTemplate_; }
    CollDataClass* GetCollisionRecord() const { return Collision_; }
    IDynamicTargetPosition* GetInitiator() const { return Initiator_; }
    IDynamicTargetPosition* GetTarget() const { return Target_; }

protected:
    ~FXBulletClass() override = default;

private:
    IColliseDetect* Detector();
    void Hit(CollDataClass* record);
    void DropLinks();
    void DropCollision();
    // The template of handle value spawned under the root with the
    // initiator's (or the target's) unit as the burst's target.
    void SpawnLinked(int32_t value, bool smokeToo, bool onTarget);

    CollDataClass* Collision_ = nullptr;
    IBRUCollisionInfo* Info_ = nullptr;  // of Collision_, carried by this bullet
    std::shared_ptr<std::vector<ITexture*>> Frames_;
    int32_t FrameIndex_ = 0;
    float Velocity_ = 0;
    float Length_ = 1.0f;
    std::shared_ptr<std::vector<BurstData>> Bursts_;
    IDynamicTargetPosition* Initiator_ = nullptr;
    IDynamicTargetPosition* Target_ = nullptr;
    float RndFrom_ = 1.0f, RndTo_ = 1.0f;
    TBaseRenderUnit* TrailTemplate_ = nullptr;
    std::string TrailName_;
    KineticParticleClass P_;
    IColliseDetect* OwnDetector_ = nullptr;
    bool HasHit_ = false;
};
