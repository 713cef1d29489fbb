#pragma once
// Effect configurations: small objects that tell SpawnEffect2 under which
// unit an effect goes and hand out position sources for its initiator and
// target (a new source per query, tied to the spawned effect). One factory
// makes the four kinds. A configuration lives for one spawn.
#include <string>

#include "core/eClasses.h"
#include "render/RE_FXServices.h"

class TBaseRenderUnit;
class IBRUCollisionInfo;

inline constexpr TGUID IID_IFXConfigBullet = {
    0xA17E60AC, 0xEA9A, 0x4779, {0xB1, 0x93, 0xC5, 0xD3, 0x14, 0xF8, 0x8C, 0x7F}};
inline constexpr TGUID IID_IFXConfigBurst = {0x9A3638A9, 0x5A6A, 0x4F1B, {0x8F, 0x64, 0xEC, 0xAB, 0x1C, 0x73, 0xD4, 0xA0}};
inline constexpr TGUID IID_IFXConfigDefect = {
    0x01D70C0F, 0xDDE1, 0x424A, {0xB4, 0x60, 0x73, 0x62, 0x8B, 0xFB, 0x8C, 0x4A}};
// Asked of a configuration, these answer a new IDynamicTargetPosition.
inline constexpr TGUID IID_IFXInitiator = {0xA5B1850A, 0xB00F, 0x46AD, {0xBE, 0x08, 0x63, 0x81, 0x07, 0xC0, 0xF5, 0x2A}};
inline constexpr TGUID IID_IFXTarget = {0x878703D8, 0x86B7, 0x436F, {0x9E, 0xD8, 0x4C, 0xE1, 0x3A, 0x69, 0xCC, 0x01}};

class IFXConfigBullet : public IFXConfigBase {
public:
    virtual void SetData(TBaseRenderUnit* gunUnit, const std::string& helperName, IFXConfigBase*& config,
                         TBaseRenderUnit* target) = 0;
};

class IFXConfigBurst : public IFXConfigBase {
public:
    virtual void SetDataCollise(TBaseRenderUnit* unit, IBRUCollisionInfo* info, IFXConfigBase*& config) = 0;
    virtual void SetDataDynamicPos(TBaseRenderUnit* unit, const std::string& helperName, IFXConfigBase*& config) = 0;
};

class IFXConfigDefect : public IFXConfigBase {
public:
    virtual void GetCollisionInfo(IBRUCollisionInfo*& info) = 0;
    virtual float GetSize() = 0;
    virtual void SetData(TBaseRenderUnit* parent, IBRUCollisionInfo* info, IFXConfigBase*& config, float size) = 0;
};

class FXConfigBase : public TEngineObject {
public:
    explicit FXConfigBase(const char* creator) : Creator_(creator) {}
    const char* ClassName() const override { return "FXConfigBase"; }
    void Free() override;
    // The owner; none is fatal.
    TEngineObject* GetOwner();
    bool HasOwner() const { return Owner_ != nullptr; }

protected:
    ~FXConfigBase() override = default;
    // The base of the configuration interfaces.
    bool AnswerConfig(const TGUID& iid, const TGUID& own, IFXConfigBase* self, void** out);
    // A new position source tied to the owner, on unit (at the helper).
    void* NewPosition(const std::string& helper, TBaseRenderUnit* unit);
    // The owner as a burst; another kind is fatal, naming it.
    bool OwnerNotAttached(const char* who);

    const char* Creator_;
    TEngineObject* Owner_ = nullptr;
};

// The bodies of IFXConfigBase every kind shares.
#define YORV_FX_CONFIG_BASE                                                 \
    const char* GetCreator() override { return Creator_; }                  \
    void SetOwner(TEngineObject* owner) override { Owner_ = owner ? owner->GetSelf() : nullptr; }

class FXConfigBulletClass : public FXConfigBase, public IFXConfigBullet {
public:
    using FXConfigBase::FXConfigBase;
    const char* ClassName() const override { return "FXConfigBulletClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    YORV_FX_CONFIG_BASE
    TBaseRenderUnit* GetParent() override;
    // A turret's "burel" descendant fires in the turret's place.
    void SetData(TBaseRenderUnit* gunUnit, const std::string& helperName, IFXConfigBase*& config,
                 TBaseRenderUnit* target) override;
    TBaseRenderUnit* GetInitiatorUnit() const { return Initiator_; }

protected:
    ~FXConfigBulletClass() override = default;

private:
    TBaseRenderUnit* Initiator_ = nullptr;
    TBaseRenderUnit* Target_ = nullptr;
    std::string Helper_;
};

class FXConfigBurstClass : public FXConfigBase, public IFXConfigBurst {
public:
    using FXConfigBase::FXConfigBase;
    const char* ClassName() const override { return "FXConfigBurstClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    YORV_FX_CONFIG_BASE
    TBaseRenderUnit* GetParent() override { return Root_; }
    void SetDataCollise(TBaseRenderUnit* unit, IBRUCollisionInfo* info, IFXConfigBase*& config) override;
    void SetDataDynamicPos(TBaseRenderUnit* unit, const std::string& helperName, IFXConfigBase*& config) override;

protected:
    ~FXConfigBurstClass() override = default;

private:
    IBRUCollisionInfo* Info_ = nullptr;
    TBaseRenderUnit* Root_ = nullptr;
};

class FXConfigBurstDynamicPosClass : public FXConfigBase, public IFXConfigBurst {
public:
    using FXConfigBase::FXConfigBase;
    const char* ClassName() const override { return "FXConfigBurstDynamicPosClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    YORV_FX_CONFIG_BASE
    TBaseRenderUnit* GetParent() override { return Root_; }
    void SetDataCollise(TBaseRenderUnit* unit, IBRUCollisionInfo* info, IFXConfigBase*& config) override;
    void SetDataDynamicPos(TBaseRenderUnit* unit, const std::string& helperName, IFXConfigBase*& config) override;

protected:
    ~FXConfigBurstDynamicPosClass() override = default;

private:
    TBaseRenderUnit* Carrier_ = nullptr;
    TBaseRenderUnit* Root_ = nullptr;
    std::string Helper_;
};

class FXConfigDefectClass : public FXConfigBase, public IFXConfigDefect {
public:
    using FXConfigBase::FXConfigBase;
    const char* ClassName() const override { return "FXConfigDefectClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    YORV_FX_CONFIG_BASE
    TBaseRenderUnit* GetParent() override { return Parent_; }
    void GetCollisionInfo(IBRUCollisionInfo*& info) override { info = Info_; }
    float GetSize() override { return Size_; }
    void SetData(TBaseRenderUnit* parent, IBRUCollisionInfo* info, IFXConfigBase*& config, float size) override;

protected:
    ~FXConfigDefectClass() override = default;

private:
    IBRUCollisionInfo* Info_ = nullptr;
    TBaseRenderUnit* Parent_ = nullptr;
    float Size_ = 0;
};

#undef YORV_FX_CONFIG_BASE

// The factory; each call makes a new configuration.
class FXConfiguratorClass {
public:
    IFXConfigBullet* CreateBulletConfig();
    IFXConfigBurst* CreateBurstConfig();
    IFXConfigBurst* CreateBurstDynamicPosConfig();
    IFXConfigDefect* CreateDefectConfig();
};

// The one factory, made when the module starts.
extern FXConfiguratorClass* FXConfigurator;

// The engine object behind a configuration interface (to spawn or release it).
TEngineObject* FXConfigObject(IFXConfigBase* config);
