#pragma once
// Turret slots and what sits in them besides cannons:
//
// - TurretSlotClass: the points of a ship where turrets and ray cannons sit
//   (placed at its CM object, named after it);
// - MeshClass: a plain mesh part (the turret's barrel);
// - TurretClass: a turret body (base, barrel "burel" with its "cannon"
//   object) with its turning speeds and sector from the gun model;
// - WingClass: an extra hull part built by the ship builder.
// RE_InstallItemBodies registers the classes items make by name.
#include <string>

#include "scene/RE_Cannon.h"

class TurretSlotClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(TurretSlotClass)
public:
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

    MeshClass* Barrel() const { return Barrel_; }
    float YawSpeed() const { return YawSpeed_; }
    float PitchSpeed() const { return PitchSpeed_; }
    float RightLimit() const { return RightLimit_; }
    float LeftLimit() const { return LeftLimit_; }
    float UpLimit() const { return UpLimit_; }
    float DownLimit() const { return DownLimit_; }
    bool FullCircle() const { return FullCircle_; }

protected:
    ~TurretClass() override = default;

private:
    MeshClass* Barrel_ = nullptr;
    float YawSpeed_ = 50 / TURRET_DEGREES;  // radians a second
    float PitchSpeed_ = 50 / TURRET_DEGREES;
    float RightLimit_ = 180 / TURRET_DEGREES;
    float LeftLimit_ = -180 / TURRET_DEGREES;
    float UpLimit_ = 90 / TURRET_DEGREES;
    float DownLimit_ = 0;
    bool FullCircle_ = false;  // the yaw may take the short way across the back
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
