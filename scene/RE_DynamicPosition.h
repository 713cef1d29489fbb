#pragma once
// Where a point of a moving unit is right now: a helper of the unit, or the
// unit itself. Clients (effects, lamps, collision records, physics targets)
// hold one of these instead of the unit, because it keeps the last values
// when the unit goes and tells its client so (EM_TARGET_LOST).
#include <string>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Buffers.h"
#include "render/RE_Math.h"
#include "render/RE_PhVector.h"

inline constexpr TGUID IID_IDynamicTargetPosition = {
    0x8560E28C, 0x652E, 0x4FA9, {0xA3, 0xC9, 0xA4, 0xA7, 0x9D, 0xE4, 0xDC, 0xBB}};

// Every read answers false once the unit (or its flight unit) is gone; the
// out value is then the last one read (velocity (0,0,0), direction (0,0,1)).
class IDynamicTargetPosition {
public:
    virtual bool GetPosition(TD3DXVector3& out) = 0;
    virtual bool GetHelperBRU(TBaseRenderUnit*& out) = 0;
    virtual bool GetVelocity(TD3DXVector3& out) = 0;
    virtual bool GetVelocityVector(IPhVector*& out) = 0;
    virtual bool GetMatrix(TD3DXMatrix& out) = 0;
    virtual bool GetDirection(TD3DXVector3& out) = 0;

protected:
    virtual ~IDynamicTargetPosition() = default;
};

// The cached reads both position classes share.
class TDynamicPositionCache : public TEngineObject, public IDynamicTargetPosition {
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    bool GetPosition(TD3DXVector3& out) override;
    bool GetHelperBRU(TBaseRenderUnit*& out) override;
    bool GetVelocity(TD3DXVector3& out) override;
    bool GetVelocityVector(IPhVector*& out) override;
    bool GetMatrix(TD3DXMatrix& out) override;
    bool GetDirection(TD3DXVector3& out) override;

protected:
    // The tracked unit's flight unit, or nullptr.
    IBRUFlightUnit* FlightUnit() const;
    // name empty: unit itself; otherwise its helper of that name (nullptr
    // when it has none).
    static TBaseRenderUnit* ResolveTracked(TBaseRenderUnit* unit, const std::string& name);
    // Links with the tracked unit and fills the caches.
    void Track(TBaseRenderUnit* unit);
    // Tracked_ := unit, with what its class takes from the base.
    void SetTracked(TBaseRenderUnit* unit);
    void CopyCachesFrom(const TDynamicPositionCache& other);
    // GetPosition of a unit read as the base reads it whose world may still
    // be made first, and of the rest (or of none).
    [[gnu::noinline]] bool ReadPositionMakingWorld(TD3DXVector3& out);
    [[gnu::noinline]] bool ReadPositionFromClass(TD3DXVector3& out);

    // A position read takes the interface's table pointer, these two and
    // the position: 32 bytes together, on one line more often than the 41
    // they took with the velocity between.
    TBaseRenderUnit* Tracked_ = nullptr;
    // What the tracked unit's class takes from the base unchanged (bits of
    // the .cpp): its world row and its flight link are read here, without
    // the call through the unit's first line (a line nothing else of the
    // read touches; beams read two positions a frame, targets a velocity).
    uint8_t BaseReads_ = 0;
    TD3DXVector3 Position_{};
    TD3DXVector3 Velocity_{};
    TD3DXMatrix Matrix_ = IdentityMatrix;
};

// The general form, bound to a client (its link) whose life it shares.
class DynamicPositionClass : public TDynamicPositionCache, public IClonable {
public:
    const char* ClassName() const override { return "DynamicPositionClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // name: a helper of unit, or empty for unit itself. Faults are fatal
    // reports naming the stage.
    void Init(TEngineObject* link, const std::string& name, TBaseRenderUnit* unit);
    void InitLinkOnly(TEngineObject* link);
    // A copy for another client, tracking the same unit with the same caches.
    TEngineObject* Clone(TEngineObject* link) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    TEngineObject* GetLink() const { return Link_; }
    const std::string& GetHelperName() const { return HelperName_; }

private:
    TEngineObject* Link_ = nullptr;
    std::string HelperName_;
};

// The same reads on behalf of a physics target object; freed by its
// DynamicTargetBRUClass, never by itself.
class DynamicTargetPositionClass : public TDynamicPositionCache {
public:
    const char* ClassName() const override { return "DynamicTargetPositionClass"; }
    void Init(TEngineObject* target, const std::string& name, TBaseRenderUnit* unit);
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

private:
    TEngineObject* Target_ = nullptr;
};

// Owns the one target position of one physics target object.
class DynamicTargetBRUClass : public TEngineObject {
public:
    const char* ClassName() const override { return "DynamicTargetBRUClass"; }
    void Init(TEngineObject* target);
    // Made on the first call; later calls return it and ignore their arguments.
    bool GetIDynamicTargetPositionInterface(IDynamicTargetPosition*& out, TEngineObject* target,
                                            const std::string& name, TBaseRenderUnit* unit);
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

private:
    TEngineObject* Target_ = nullptr;
    DynamicTargetPositionClass* Position_ = nullptr;
};
