#pragma once
// Turret slots and what sits in them besides cannons:
//
// - TurretSlotClass: the points of a ship where turrets and ray cannons sit
//   (placed at its CM object, named after it);
// - MeshClass: a plain mesh part (the turret's barrel);
// - TurretClass: a turret body (base, barrel "burel" with its "cannon"
//   object) with its turning speeds and sector from the gun model, aiming
//   at a target unit within them;
// - WingClass: an extra hull part built by the ship builder, bringing its
//   own jets and lamps to the ship it hangs on.
// RE_InstallItemBodies registers the classes items make by name;
// RE_RegisterTurretScriptFunctions the turret's script function.
#include <cstdint>
#include <string>

#include "scene/RE_Cannon.h"

class DynamicTargetPositionClass;

// The mount kind bit of turret slots.
inline constexpr uint64_t BRU_TURRETSLOT = 1ull << 17;

class TurretSlotClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(TurretSlotClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    // A slot draws nothing itself; what it carries does.
    void RenderSelf() override {}

protected:
    ~TurretSlotClass() override = default;
};

class MeshClass : public TEquipmentUnit {
    YORV_BRU_CLASS(MeshClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    // Names, spheres and helpers from the model file path.
    bool LoadFromFile(const std::string& path, const std::string& unitName, const std::string& strId);
    // The object's render object (required) drawn at its own matrix.
    bool AddROFromCM(const std::string& path, const std::string& objectName);
    // A mesh part's own flight unit (none), not its ship's.
    bool GetBPU(TEngineObject*& out) override { return TBaseRenderUnit::GetBPU(out); }

protected:
    ~MeshClass() override = default;
};

// The engine's degrees-to-radians divisor.
inline constexpr float TURRET_DEGREES = 57.3f;

class TurretClass;
// Called once when a turret points at its target; owner is the object given
// with the callback to SetTarget (never called once that object is freed).
using TTurretCallback = void (*)(TEngineObject* owner, TurretClass* turret);

// A rotating turret: a base turning about its up axis and the barrel
// "burel" tilting in it.
// - aims at one unit inside its yaw and pitch sector at limited speeds,
//   following it through a target position that tells it when the unit goes;
// - calls back once when it points at the target;
// - turns back to rest when the target leaves the sector or goes.
// Angles are radians; yaw from the turret's +X towards +Y about +Z, pitch
// the elevation above the barrel's XY plane.
class TurretClass : public TEquipmentUnit, public IItemBodyLoader {
    YORV_BRU_CLASS(TurretClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    // The model file mesh[gunmodel[gun].mesh].path/gun: "base", spheres,
    // helpers, the barrel, then the turning values the gun model gives.
    void LoadFromFile(const std::string& gun);
    bool LoadItemModel(const std::string& gun) override;
    // The barrel's muzzles take the slot's scale; no barrel is fatal.
    void OnAttach(TBaseRenderUnit* parent) override;
    // Code 6 from the target position: the followed unit is gone.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // The target position goes with the turret.
    void Free() override;
    bool DiscardBRU() override;
    // Step time, the inherited tick, then (unless the game is paused) one
    // aiming step; dt in milliseconds.
    void Tick(float dt) override;

    // --- Aiming (the turret AI calls these) ---
    // Resets, then follows unit when it lies inside the sector: the turret
    // turns towards it and calls callback(owner, this) once on target. A unit
    // outside the sector (or nullptr) leaves the turret returning to rest.
    void SetTarget(TBaseRenderUnit* unit, TTurretCallback callback = nullptr, TEngineObject* owner = nullptr);
    // Lets the target go and turns back to rest; no callback afterwards.
    void ResetTarget();
    // Whether the unit's world position lies inside the turret's sector.
    bool IsTargetInSector(TBaseRenderUnit* unit);
    // The same for any turret; a nil turret is fatal.
    static bool IsTurretTurget(TurretClass* turret, TBaseRenderUnit* unit);
    // A world point seen from the turret: local is the point in the barrel's
    // rest frame, distance its length, yaw and pitch in radians. False (a
    // fatal report) without a barrel.
    bool GetObjSphericalCoord(const TD3DXVector3& point, TD3DXVector3& local, float& distance, float& yaw,
                              float& pitch);
    bool IsInSector(const TD3DXVector3& point);
    // Target angles := those of the followed unit, when it is in the sector.
    void UpdateTargetAngles();
    // One step of both angles towards the target, then the matrices.
    void TransformTurret();

    // The barrel: the mesh part "burel" among the children (looked up once).
    MeshClass* Barrel();
    float YawSpeed() const { return YawSpeed_; }
    float PitchSpeed() const { return PitchSpeed_; }
    float RightLimit() const { return RightLimit_; }
    float LeftLimit() const { return LeftLimit_; }
    float UpLimit() const { return UpLimit_; }
    float DownLimit() const { return DownLimit_; }
    bool FullCircle() const { return FullCircle_; }
    // The six turning values in radians (speeds a second), in the order of
    // the gun model's keys; the full-circle flag stays as it was judged.
    void SetTurningValue(int index, float radians);
    bool IsReturning() const { return Returning_ != 0; }
    bool IsAimed() const { return Aimed_ != 0; }
    bool HasTarget() const { return MovePoint_ != nullptr; }
    float CurrentYaw() const { return CurYaw_; }
    float CurrentPitch() const { return CurPitch_; }
    float TargetYaw() const { return TargetYaw_; }
    float TargetPitch() const { return TargetPitch_; }

protected:
    ~TurretClass() override = default;

private:
    // The target position is let go: unlinked at once, freed at the end of
    // the frame (it may be telling this turret of its loss right now).
    void DropMovePoint();
    bool FollowedPosition(TD3DXVector3& out);
    bool AnglesOf(const TD3DXVector3& point, float& yaw, float& pitch);
    bool InSector(float yaw, float pitch) const;

    MeshClass* Barrel_ = nullptr;
    float YawSpeed_ = 50 / TURRET_DEGREES;  // radians a second
    float PitchSpeed_ = 50 / TURRET_DEGREES;
    float RightLimit_ = 180 / TURRET_DEGREES;
    float LeftLimit_ = -180 / TURRET_DEGREES;
    float UpLimit_ = 90 / TURRET_DEGREES;
    float DownLimit_ = 0;
    bool FullCircle_ = false;  // the yaw may take the short way across the back
    uint8_t Returning_ = 0;    // turning back to rest
    uint8_t Aimed_ = 0;        // the callback has been made for this target
    float CurYaw_ = 0, CurPitch_ = 0;  // radians; the barrel's angle is minus the elevation
    float TargetYaw_ = 0, TargetPitch_ = 0;
    float StepTime_ = 0.02f;  // seconds of the current tick
    TTurretCallback Callback_ = nullptr;
    uint32_t CallbackOwner_ = 0;  // handle of the callback's owner
    bool HasCallbackOwner_ = false;
    DynamicTargetPositionClass* MovePoint_ = nullptr;
};

class WingClass : public TEquipmentUnit, public IItemBodyLoader {
    YORV_BRU_CLASS(WingClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    // ICMTreeInfo from the game operations; INozzles (the nozzle controller,
    // made on first request) and INozzlesControl (only once it exists).
    bool QueryInterface(const TGUID& iid, void** out) override;
    // The ship builder makes the wing from mesh-table model model: base
    // mesh, helpers, spheres, local fog, helper sounds, extra sub-objects.
    int32_t LoadFromFile(const std::string& model, const std::string& unitName);
    bool LoadItemModel(const std::string& gun) override;
    const std::string& MeshName() const { return MeshName_; }
    // The wing's nozzles are made, and the ship above it drives them.
    void OnAttach(TBaseRenderUnit* parent) override;
    // The ship lets go of the wing's jets (they die out) and lamps (released);
    // the wing's controller goes.
    void OnDetach() override;
    bool DiscardBRU() override;

protected:
    ~WingClass() override = default;

private:
    std::string MeshName_;
    uint32_t Nozzles_ = 0;  // handle of the nozzle controller, 0: none
    bool Attached_ = false;
};

// CannonClass, TurretClass and WingClass in ClassManager().
void RE_InstallItemBodies();

// engine_SetTurretParams and the retired slot and effect rows.
void RE_RegisterTurretScriptFunctions();

