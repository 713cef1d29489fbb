#pragma once
// Bodies of ship equipment made by class name (the items of the game logic
// make them from their gun models):
//
// - IItemBodyLoader: what such a body loads from an item's gun model;
// - TEquipmentUnit: what the equipment units share: solid, hung on a slot,
//   own game operations, drawn with the ship lights;
// - CannonClass: a fixed gun model (object "cannon") with its helpers and
//   spheres.
#include <map>
#include <string>

#include "core/eClasses.h"
#include "render/RE_BaseRenderUnit.h"

// What a body made for an item loads from the item's gun model. The scene
// units of items (cannons, turrets, wings) answer it.
inline constexpr TGUID IID_IItemBodyLoader = {
    0x6D2C41E7, 0x1B9A, 0x4F03, {0x8E, 0x55, 0x2A, 0x90, 0xC4, 0x17, 0x3B, 0x6F}};
class IItemBodyLoader {
public:
    // gun: the item's gun-model name; false when the model cannot be loaded.
    virtual bool LoadItemModel(const std::string& gun) = 0;

protected:
    virtual ~IItemBodyLoader() = default;
};

// Flags of the equipment units.
inline constexpr uint64_t BRU_EQUIPMENT = 1ull << 18;       // cannons and wings
inline constexpr uint64_t BRU_SLOTMOUNTED = 0x20ull << 32;  // hung on a slot or a turret

// The path of the mesh-table model named model as the scripts' mesh table
// has it ("" when it has none).
std::string EquipmentMeshPath(const std::string& model);
// The gun model's value gunmodel[gun].key ("" when missing).
std::string GunModelValue(const std::string& gun, const std::string& key);

class TEquipmentUnit : public TBaseRenderUnit {
public:
    // Device world matrix, ship lights, extras, the render objects while
    // visible; with the view test first, units out of view draw nothing.
    void RenderSelf() override;
    // IItemBodyLoader for the classes that load item models.
    bool QueryInterface(const TGUID& iid, void** out) override;
    // The flight unit of the ship the game operations find above the unit;
    // no game operations is fatal.
    bool GetBPU(TEngineObject*& out) override;

protected:
    ~TEquipmentUnit() override = default;
    // The inherited reset, the kind bits, the game operations.
    void InitEquipment(TBaseRenderUnit* parent, uint64_t flags, uint64_t flags2);
    // The render object of the tree's object name (a missing object is
    // fatal), with the ship render states, appended.
    TRenderObject* AddModelRO(const TCMTreeRef& tree, const std::string& name, uint64_t roFlags);
    // The muzzle helpers of holder ("weapon", "weapon_out", then weapon1,
    // weapon_out1 ... up to 100, to the first missing name) placed at their
    // model positions scaled by the column lengths of slot's local matrix:
    // helper containers drop the slot's scale.
    void ScaleMuzzles(TBaseRenderUnit* holder, TBaseRenderUnit* slot);
    bool ViewTest_ = true;

private:
    // Each muzzle's position as loaded: a remount scales from it, not from
    // the last slot's result.
    std::map<TBaseRenderUnit*, TD3DXVector3> MuzzleBase_;
};

class CannonClass : public TEquipmentUnit, public IItemBodyLoader {
    YORV_BRU_CLASS(CannonClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    // The model file mesh[mesh].path/mesh, or with no mesh given
    // mesh[gunmodel[gun].mesh].path/gun: its "cannon" object, its spheres and
    // helpers. A model the mesh table lacks is fatal ("mesh not found").
    int32_t LoadFromFile(const std::string& gun, const std::string& mesh);
    // A ray weapon: the model file mesh[mesh].path/mesh with its spheres and
    // helpers, and a visible mesh part for each of the mesh's
    // "adsubobjects". 1; a model the mesh table lacks is fatal. The ray
    // string is its group's text, kept by the caller.
    int32_t LoadRayModel(const std::string& mesh, const std::string& ray);
    // IItemBodyLoader: the gun model with no mesh of its own.
    bool LoadItemModel(const std::string& gun) override;
    // The muzzles take the slot's scale.
    void OnAttach(TBaseRenderUnit* parent) override;

protected:
    ~CannonClass() override = default;
};
