#pragma once
// Helper points: named points of a model that other units hang things on
// (nozzles, lamps, muzzles, slots, camera and placement points).
//
// - HelpersContainerClass: the one child of a unit that keeps its helper
//   points; its world matrix is the unit's without scale, so a helper keeps
//   its distance from the unit's origin whatever uniform scale the unit has;
// - HelperClass: one point, found by its helper name ignoring case (the
//   unit name adds "_" and the hex text); a released helper is renamed
//   "_deleted..." and no longer found while it waits for the clean-up;
// - UHelpersContainerClass / UniHelperClass: the same for universal helpers,
//   which carry a radius (the unit's bounding radius) and the CM record's
//   whole matrix.
// Containers never copy (BRU_DONTCREATECOPY) and are linked both ways with
// their unit; helpers and containers draw nothing, their children do.
#include <string>

#include "render/RE_BaseRenderUnit.h"

class HelpersContainerClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(HelpersContainerClass)
public:
    // Its world comes from the parent's matrix (unscaled) and its own alone.
    using KeepsWorldClass = HelpersContainerClass;
    void RenderSelf() override {}
    // The parent's world matrix with its columns made unit length.
    void SmartTransform(const TD3DXMatrix* parentWorld) override;
    // Names itself after the parent, refuses copies, joins the parent's
    // children, transforms once with the parent's world matrix and links.
    void InitBRU(TBaseRenderUnit* parent) override;
    // Only the children are listed.
    void RenderInList(int16_t layer, uint16_t pass) override;

    TBaseRenderUnit* AddHelper(const std::string& name, const TD3DXVector3& position) override;
    void AddHelpersFromCM(const TCMTreeRef& tree) override;
    bool GetHelper(const std::string& name, TBaseRenderUnit*& helper) override;
    // A missing helper is fatal.
    void GetWHelper(const std::string& name, TD3DXVector3& position) override;
    void RemoveHelper(const std::string& name) override;
    // A debug lamp "hl<i>" of that size at each helper i.
    void ShowHelperLamps(float size) override;

protected:
    ~HelpersContainerClass() override = default;
};

class UHelpersContainerClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(UHelpersContainerClass)
public:
    // Its world comes from the parent's matrix (unscaled) and its own alone.
    using KeepsWorldClass = UHelpersContainerClass;
    void RenderSelf() override {}
    void SmartTransform(const TD3DXMatrix* parentWorld) override;
    // As the helper container's, without the transform: the unit that makes
    // it transforms it with its own world matrix.
    void InitBRU(TBaseRenderUnit* parent) override;
    void RenderInList(int16_t layer, uint16_t pass) override;

    TBaseRenderUnit* AddUHelper(const std::string& name, const TD3DXVector3& position, float radius) override;
    void AddUHelpersFromCM(const TCMTreeRef& tree) override;
    bool GetUHelper(const std::string& name, TBaseRenderUnit*& helper) override;
    bool GetUHelperByIndex(int32_t index, TBaseRenderUnit*& helper) override;
    bool HasUHelper(TBaseRenderUnit*& helper) override;
    void GetWUHelper(const std::string& name, TD3DXVector3& position) override;
    void RemoveUHelper(const std::string& name) override;
    void RemoveUHelperObject(TBaseRenderUnit* helper) override;

protected:
    ~UHelpersContainerClass() override = default;
};

class HelperClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(HelperClass)
public:
    using KeepsWorldClass = HelperClass;
    // Thousands of helpers ride on moving ships and few are read each tick.
    using DefersWorldClass = HelperClass;
    void RenderSelf() override {}
    // "_deleted" in front of the helper name, then dead.
    void ReleaseSelf() override;
    // The copy keeps the helper name.
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // Helpers are never drawn: the screen data are brought up to date here.
    void GetScreenPos(TD3DXVector3& out) override;
    // The parent ship's flight unit; false without a parent ship.
    bool GetBPU(TEngineObject*& out) override;
    void RenderInList(int16_t layer, uint16_t pass) override;

    const std::string& GetHelperName() const { return HelperName_; }
    void SetHelperName(const std::string& name);
    // The helper name in upper case, as the look-up compares it.
    const std::string& GetHelperKey() const { return HelperKey_; }
    // The nearest ancestor with BRU_SHIP; false at the top of the tree.
    bool GetParentShip(TBaseRenderUnit*& ship);

protected:
    ~HelperClass() override = default;

    std::string HelperName_;
    std::string HelperKey_;
};

class UniHelperClass : public HelperClass {
    YORV_BRU_CLASS(UniHelperClass)
public:
    using KeepsWorldClass = UniHelperClass;
    using DefersWorldClass = UniHelperClass;
    // The bounds leave the helper's radius as it was given.
    void GetBounds(TD3DXVector3* localCentre, TD3DXVector3* worldCentre, float* radius) override;
    void SetHelperRadius(float radius) { Radius_ = radius; }

protected:
    ~UniHelperClass() override = default;
};

// Sets the helper-container makers of BRUHelperMakers (done when the module
// initialises; tests may call it again).
void RE_InstallHelperMakers();
