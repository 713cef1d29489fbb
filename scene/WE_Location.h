#pragma once
// Locations: containers of the world that are never drawn.
//
// - WELocationClass: one CM file's helper points, universal helpers and
//   bounding spheres, and the fog effects made at its "fog:" helpers;
// - the world links: what the scene needs of the game environment and the
//   console, which live above it (the start-up fills them).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"

class WEPlanetSystemClass;

// Kind words of locations.
inline constexpr uint64_t WE_KIND_LOCATION = 1;
inline constexpr uint64_t WE_KIND_PLANETSYSTEM = 2;

// Set by the start-up; a missing link answers "nothing" (no planet system,
// no console line).
struct TWorldLinks {
    // The current planet system; false when there is none.
    std::function<bool(WEPlanetSystemClass*&)> GetPlanetSystem;
    // Frees the current planet system, then loads one from path.
    std::function<void(const std::string& path)> LoadPlanetSystem;
    // Frees the current planet system.
    std::function<void()> UnloadPlanetSystem;
    // Deletes every object of the game object list "obj".
    std::function<void()> DeleteGameObjects;
    // A line on the console.
    std::function<void(const std::string& text)> ConsoleMessage;
    // The text of field of the game object of that name in "obj" ("" when
    // the field is missing); false when there is no such object (reported).
    std::function<bool(const std::string& object, const std::string& field, std::string& text)> GameObjectText;
};
TWorldLinks& WorldLinks();
// The current planet system through the links.
bool WE_GetPlanetSystem(WEPlanetSystemClass*& psys);

class WELocationClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(WELocationClass)
public:
    // Its world is the base's; its Tick does less than the base's.
    using KeepsWorldClass = WELocationClass;
    using TicksLikeBaseClass = WELocationClass;
    // A fog effect freed on its own leaves the fog list.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // Fogs of this location and of its direct child locations, then the
    // subtree, then the unit.
    void Free() override;
    void SmartTransform(const TD3DXMatrix* parentWorld) override { TBaseRenderUnit::SmartTransform(parentWorld); }
    // Containers only: no kind, visibility or pass bit.
    void InitBRU(TBaseRenderUnit* parent) override;
    // No lifetime, no rotator.
    void Tick(float dt) override {}

    // Reads the CM file into its own tree; helpers, universal helpers and
    // spheres of the file become the unit's.
    virtual void LoadFromFile(const std::string& path);
    // True when location is this unit or one of its direct children;
    // otherwise location := nullptr.
    bool FindInChildsOnly(TBaseRenderUnit*& location);
    // Fog effects at the "fog:" universal helpers of the file.
    void CreateFog();
    void ReleaseFogs();

    uint64_t GetKind() const { return Kind_; }
    const TCMTreeRef& GetOwnTree() const { return OwnTree_; }
    const std::vector<TBaseRenderUnit*>* GetFogList() const { return Fogs_.get(); }

protected:
    ~WELocationClass() override = default;

    uint64_t Kind_ = 0;
    TCMTreeRef OwnTree_;  // made and owned by the location, not from the tree cache
    std::unique_ptr<std::vector<TBaseRenderUnit*>> Fogs_;
};

// The template name of a fog helper: the name without its first four and
// its last two characters ("" when it is too short for that).
std::string FogTemplateName(const std::string& helperName);
