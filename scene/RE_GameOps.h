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
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"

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

// Ray groups of a ship: named lists of ray cannons.
class IGameRaysInit {
public:
    virtual void AddGroup(const std::string& group) = 0;
    virtual void AddRay(const std::string& group, TBaseRenderUnit* cannon) = 0;

protected:
    virtual ~IGameRaysInit() = default;
};

class IGameRaysController {
public:
    // The cannons of the group (empty for an unknown group); dead ones are left out.
    virtual std::vector<TBaseRenderUnit*> GetRays(const std::string& group) = 0;

protected:
    virtual ~IGameRaysController() = default;
};

// The clock the hit interval reads; tests replace it.
struct TGameOpsClock {
    int64_t (*Counter)() = nullptr;    // counter ticks
    int64_t (*Frequency)() = nullptr;  // ticks per second
};
TGameOpsClock& GameOpsClock();

class GameOpsClass : public ClamClass,
                     public IGameInterface,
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
    TEngineObject* FindRayOps() const { return RayOps_; }

protected:
    ~GameOpsClass() override = default;

private:
    TEngineObject* MakeRayOps();
    // object, made for the unit and linked on the first call.
    TEngineObject* MakeOnce(TEngineObject*& object, const char* className);

    TEngineObject* ShipsOps_ = nullptr;
    int64_t LastHit_ = 0;  // counter stamp of the last hit shown
    bool Hit_ = false;     // a hit was shown since creation
    TEngineObject* CollDetector_ = nullptr;
    TEngineObject* TargetOps_ = nullptr;
    TEngineObject* Shield_ = nullptr;
    uint32_t DefectTemplate_ = 0;  // handle of the effect template
    TEngineObject* RayOps_ = nullptr;
    TCMTreeRef CMTree_;
};

// The GameOps maker of BRUComponentMakers (done when the module initialises;
// tests may call it again).
void RE_InstallGameOpsMaker();
