#pragma once
// The game operations of a render unit (GameOpsClass, a component every
// game-facing unit carries):
// - which ship the unit is part of, which CM file it is made of;
// - turret slots at CM objects;
// - the shield-hit interval (one hit shown a quarter of a second);
// - the ship list, target, shield, collision detector and ray operations,
//   made on first request and kept;
// - the defect template (an effect template, kept by handle).
// Copies of a unit get a new component with the same CM tree and a copy of
// the shield.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Rays.h"

inline constexpr TGUID IID_ICMTreeInfo = {0x6321C7A3, 0x47A9, 0x497A, {0x8B, 0xF2, 0xCF, 0xC8, 0x51, 0xB2, 0xAC, 0xDD}};
inline constexpr TGUID IID_IDefectSetup = {0xD36C21B0, 0xF0F6, 0x4E85, {0xB5, 0x61, 0x8F, 0xCE, 0x40, 0x11, 0xC0, 0x05}};

class ICMTreeInfo {
public:
    virtual void SetCMTree(const TCMTreeRef& tree) = 0;
    virtual TCMTreeRef GetCMTree() = 0;

protected:
    virtual ~ICMTreeInfo() = default;
};

class IDefectSetup {
public:
    virtual void SetDefectTemplate(TBaseRenderUnit* templ) = 0;

protected:
    virtual ~IDefectSetup() = default;
};

class IDefectTemplate {
public:
    // nullptr once the template is gone.
    virtual TBaseRenderUnit* GetDefectTemplate() = 0;

protected:
    virtual ~IDefectTemplate() = default;
};

// The clock the hit interval reads; tests replace it.
struct TGameOpsClock {
    int64_t (*Counter)() = nullptr;    // counter ticks
    int64_t (*Frequency)() = nullptr;  // ticks per second
};
TGameOpsClock& GameOpsClock();

class GameOpsClass : public ClamClass,
                     public IGameInterface,
                     public IShipsCache,
                     public ICMTreeInfo,
                     public IDefectSetup,
                     public IDefectTemplate {
public:
    explicit GameOpsClass(TBaseRenderUnit* unit);
    const char* ClassName() const override { return "GameOpsClass"; }
    // IDefectTemplate only while a template is set; IGameRaysInit makes the
    // ray operations; IGameRaysController only when they exist.
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // Frees the ship list, the collision detector and the target operations.
    void Free() override;
    // IShipsCache: the ship operations' cache, when they exist.
    void ClearShipsCache() override;
    void OnCarrierLost() override;

    // IGameInterface
    bool GetParentShip(TBaseRenderUnit*& ship) override;
    bool AttachSlot(const std::string& path, const std::string& name, TBaseRenderUnit*& slot) override;
    bool AttachSlot2(const TCMTreeRef& tree, const std::string& name, TBaseRenderUnit*& slot) override;
    bool CheckHitInterval() override;
    void GetFileName(std::string& path) override;
    void GetShipsOps(TEngineObject*& ops) override;
    void GetEllipsoidShield(TEngineObject*& shield) override;
    void GetCollisionDetector(TEngineObject*& detector) override;
    bool HasCollisionDetector() override { return CollDetector_ != nullptr; }
    void GetTargetOps(TEngineObject*& target) override;
    // A new component carried by unit: the CM tree and the shield's copy.
    TEngineObject* CreateCopy(TBaseRenderUnit* unit) override { return CreateCopyFor(unit); }
    GameOpsClass* CreateCopyFor(TBaseRenderUnit* unit);

    // ICMTreeInfo
    void SetCMTree(const TCMTreeRef& tree) override { CMTree_ = tree; }
    TCMTreeRef GetCMTree() override { return CMTree_; }
    // IDefectSetup, IDefectTemplate
    void SetDefectTemplate(TBaseRenderUnit* templ) override { DefectTemplate_ = templ ? templ->Handle() : 0; }
    TBaseRenderUnit* GetDefectTemplate() override;

    TBaseRenderUnit* GetUnit() const { return GetCarrier(); }
    RayOpsClass* FindRayOps() const { return RayOps_; }

protected:
    ~GameOpsClass() override = default;

private:
    RayOpsClass* MakeRayOps();
    // object, made for the unit and linked on the first call.
    TEngineObject* MakeOnce(TEngineObject*& object, TEngineObject* (*make)(TBaseRenderUnit* unit));

    TEngineObject* ShipsOps_ = nullptr;
    int64_t LastHit_ = 0;  // counter stamp of the last hit shown
    bool Hit_ = false;     // a hit was shown since creation
    TEngineObject* CollDetector_ = nullptr;
    TEngineObject* TargetOps_ = nullptr;
    TEngineObject* Shield_ = nullptr;
    uint32_t DefectTemplate_ = 0;  // handle of the effect template
    RayOpsClass* RayOps_ = nullptr;
    TCMTreeRef CMTree_;
};

// The ship-list operations of a unit (the root, in practice):
// - makes the game's ships under the unit and keeps the list of them;
// - per-frame caches of the unit's subtree, one for each flag mask asked for;
// - finds by string id, and the check that a unit is still a live ship.
// Every listed unit is subscribed to, so a freed one leaves every list at once.
class ShipsOpsClass : public TEngineObject, public IShipsOps {
public:
    explicit ShipsOpsClass(TBaseRenderUnit* unit);
    const char* ClassName() const override { return "ShipsOpsClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Code 1 from a listed unit: it leaves the created ships, and the
    // caches are dropped, to be rebuilt on the next request.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    TBaseRenderUnit* CreateShipBRU(const std::string& model, const std::string& name) override;
    void GetShipsList(std::vector<TBaseRenderUnit*>& list, uint64_t mask) override;
    const std::vector<TBaseRenderUnit*>& GetCachedShipsList(uint64_t mask) override;
    uint64_t CachedShipsListStamp(uint64_t mask) override;
    const std::vector<TBaseRenderUnit*>& GetCreatedShips() override { return Created_; }
    // Case-blind on the cache first, then exact on a fresh cache.
    bool FindBRUByName(const std::string& name, TBaseRenderUnit*& unit) override;
    bool FindShipBRU(TBaseRenderUnit*& unit) override;
    bool FindShipBRUByHandle(uint32_t id, TBaseRenderUnit*& unit) override;
    bool FindBRUByPartOfName(const std::string& text, TBaseRenderUnit*& unit) override;
    void ClearShipsCache() override;

    TBaseRenderUnit* GetUnit() const { return FindObjectByHandleAs<TBaseRenderUnit>(UnitId_); }

protected:
    ~ShipsOpsClass() override = default;

private:
    struct TCache {
        uint64_t Mask = 0;
        bool Valid = false;
        uint64_t Frame = 0;  // the render frame it was built in
        std::vector<TBaseRenderUnit*> Units;
        bool IdsSorted = true;
        std::vector<uint32_t> Ids;  // handles of Units
        // New whenever Units is written (CachedShipsListStamp).
        uint64_t Stamp = 0;
    };
    bool Holds(TCache& cache, uint32_t id);
    // Built and not dropped in this render frame.
    static bool Current(const TCache& cache);
    TCache& Cache(uint64_t mask);
    void Rebuild(TCache& cache);
    void Invalidate(TCache& cache);
    void Subscribe(TBaseRenderUnit* unit);
    using TMatch = bool (*)(const std::string& strID, const std::string& text);
    bool FindByStrID(const std::string& text, TMatch first, TMatch second, TBaseRenderUnit*& unit);

    uint32_t UnitId_;
    std::vector<TBaseRenderUnit*> Created_;
    std::unordered_set<uint32_t> CreatedIds_;  // handles of Created_
    // Kept across frames so the lists handed out stay valid memory; a
    // cleared cache is only marked and emptied.
    std::vector<std::unique_ptr<TCache>> Caches_;
    std::unordered_set<uint32_t> Linked_;  // handles of the units we are subscribed to
};

// Projectiles fly at this speed (units per second) for the lead point.
inline constexpr float TargetLeadProjectileSpeed = 3000.0f;
// The string id of the player's ship.
inline constexpr const char* PlayerShipStrID = "playership1";

// The target point of a unit, reached only through GetTargetOps.
class ITargetOps {
public:
    // The helper moved to the lead point for source; false (nullptr) once
    // the unit or its helper is gone.
    virtual bool GetTargetTransform(TBaseRenderUnit* source, IBRUTransform*& out) = 0;
    // The same for the screen marker; for the player's ship the point is
    // offset by its camera's offset from the ship.
    virtual bool GetTargetScreenOps(TBaseRenderUnit* source, IScreenOps*& out) = 0;

protected:
    virtual ~ITargetOps() = default;
};
// An all-zero identifier: the target operations are not found by lookup.
inline constexpr TGUID IID_ITargetOps = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The target point of a unit:
// - an invisible helper "targetH_" + the unit's hex at the unit's origin;
// - the lead point a shooter must aim at to meet the unit, moved into the
//   helper on request.
class TargetOpsClass : public TEngineObject, public ITargetOps {
public:
    explicit TargetOpsClass(TBaseRenderUnit* unit);
    const char* ClassName() const override { return "TargetOpsClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    bool GetTargetTransform(TBaseRenderUnit* source, IBRUTransform*& out) override;
    bool GetTargetScreenOps(TBaseRenderUnit* source, IScreenOps*& out) override;

    // Where source must aim to meet the unit (the unit's position when it
    // is still or has no flight unit); false once the unit is gone.
    bool GetLeadPoint(TBaseRenderUnit* source, TD3DXVector3& point) const;
    TBaseRenderUnit* GetUnit() const { return FindObjectByHandleAs<TBaseRenderUnit>(UnitId_); }
    TBaseRenderUnit* GetHelper() const { return FindObjectByHandleAs<TBaseRenderUnit>(HelperId_); }

protected:
    ~TargetOpsClass() override = default;

private:
    // The helper at the lead point for source (fromEye: as the player's
    // camera sees it); nullptr once the unit or the helper is gone.
    TBaseRenderUnit* PlaceHelper(TBaseRenderUnit* source, bool fromEye);
    // Handles: the helper dies with the unit, and either may go first.
    uint32_t UnitId_;
    uint32_t HelperId_ = 0;
};

// The GameOps maker of BRUComponentMakers (done when the module initialises;
// tests may call it again).
void RE_InstallGameOpsMaker();
