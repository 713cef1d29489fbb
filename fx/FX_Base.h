#pragma once
// The effect base and the effect pools.
//
// - FXBaseClass: every effect is a render unit with its template settings
//   read from the script table fx, the sounds it plays when spawned, a
//   texture, a source position, a condition list and the updater's client side;
// - BRUManClass: the pools of the two most frequent effect classes
//   ("BRUMan.particles", "BRUMan.jets"); it makes every effect copy, so it is
//   the render engine's BRUMan;
// - StructManagerClass: pools of fixed-size records ("m4_PS", "m4_JPS").
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/FX_Conditions.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_FXServices.h"
#include "render/RE_MeshTable.h"
#include "render/RE_ObjManager.h"
#include "render/RE_Updater.h"

class ITexture;
class IDynamicTargetPosition;

// One sound an effect plays when spawned: the fx key of a sound template and
// the template once looked up (copies share the list, so once for all).
struct FXSoundStruct {
    std::string Name;
    TBaseRenderUnit* Template = nullptr;
};

class FXBaseClass : public TBaseRenderUnit, public IFXSource, public IUpdatableInterface {
    YORV_BRU_CLASS(FXBaseClass)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;

    // Spawns the sound list under parent with desc (the sound engine on).
    virtual void SpawnSounds(TBaseRenderUnit* parent, const FXDescrStruct* desc);
    // Names the unit id and reads its sound list from fx[id].
    virtual FXBaseClass* CreateFromLua(const std::string& id);
    void _Tick(float) override {}
    void AfterTick() override {}
    TEngineObject* GetClientObject() override { return this; }
    virtual void SetLinkA(int32_t value) { LinkA_ = value; }
    virtual void SetLinkB(int32_t value) { LinkB_ = value; }
    virtual void SetLinkC(int32_t value) { LinkC_ = value; }
    virtual void SetLinks(int32_t a, int32_t b, int32_t c)
    {
        SetLinkA(a);
        SetLinkB(b);
        SetLinkC(c);
    }
    // Resolves templates the settings name, on first use.
    virtual void ResolveTemplates() {}

    // IFXSource: the unit of the source position.
    TBaseRenderUnit* GetSourceUnit() override;

    void AddSound(const std::string& name);
    const std::vector<FXSoundStruct>* GetSounds() const { return Sounds_.get(); }
    void SetTextureByName(const std::string& name);
    ITexture* GetTexture() const { return Texture_; }
    void SetTexture(ITexture* texture) { Texture_ = texture; }
    // A position source on unit (itself, no helper) tied to this effect.
    void SetSourcePosition(TBaseRenderUnit* unit);
    IDynamicTargetPosition* GetSourcePosition() const { return SourceAsPosition_; }
    EventConditionManagerClass* GetConditionManager();
    bool HasConditionManager() const { return Conditions_ != nullptr; }
    // FXSpawn of {"", template, target, "", value}; nil with "poorfx" 1.
    TBaseRenderUnit* SpawnByList(TBaseRenderUnit* templ, TBaseRenderUnit* target, int32_t value);

    // 1 at birth, 0 at the end; 0 for a total of 0.
    static float LifeFraction(float total, float remaining);

    // Pooled classes: every field the constructor sets, reset for a reuse
    // under parent (InitBRU alone leaves the order key, spheres, lifetime ...).
    void ReuseFromPool(TBaseRenderUnit* parent);

protected:
    ~FXBaseClass() override = default;
    // The tear-down of a pooled effect that goes back to its slot instead of
    // being freed: children and components go, the unit stays; false.
    bool DiscardToPool();
    // The effect's own state: source position and condition list freed.
    void DropEffectState();
    // After every change of the source position (a class keeping a copy of
    // it beside its tick fields takes it here).
    virtual void SourcePositionSet() {}

private:
    void SetSourceObject(TEngineObject* source);

    TEngineObject* SourcePosition_ = nullptr;  // a DynamicPositionClass
    // The same as a position, cast once when it is set: read every tick.
    IDynamicTargetPosition* SourceAsPosition_ = nullptr;
    std::shared_ptr<std::vector<FXSoundStruct>> Sounds_;
    int32_t LinkC_ = 0, LinkA_ = 0, LinkB_ = 0;
    std::unique_ptr<EventConditionManagerClass> Conditions_;
    ITexture* Texture_ = nullptr;  // the texture manager's
};

// A pool of effect units of one class: every slot owns a unit made when the
// slot is first taken and freed with it.
class BRUUnitsManClass : public AbstractObjManagerClass {
public:
    explicit BRUUnitsManClass(const TBRUClass& cls) : Class_(cls) {}
    const char* ClassName() const override { return "BRUUnitsManClass"; }
    bool InitObject(ManagedObjectClass* slot) override;
    bool DeInitObject(ManagedObjectClass* slot) override;
    void OnGetObj(ManagedObjectClass*) override {}
    void OnFreeObj(ManagedObjectClass*) override {}
    // The next free unit, reset for parent and told its slot.
    FXBaseClass* TakeUnit(TBaseRenderUnit* parent);
    const TBRUClass& GetUnitClass() const { return Class_; }
    // Units made so far; each lives on in its slot until the pool goes.
    int32_t GetMadeCount() const { return Made_; }

protected:
    ~BRUUnitsManClass() override = default;

private:
    const TBRUClass& Class_;
    int32_t Made_ = 0;
};

class BRUParticlesManClass : public BRUUnitsManClass {
public:
    BRUParticlesManClass();
    const char* ClassName() const override { return "BRUParticlesManClass"; }

protected:
    ~BRUParticlesManClass() override = default;
};

class BRUJetsManClass : public BRUUnitsManClass {
public:
    BRUJetsManClass();
    const char* ClassName() const override { return "BRUJetsManClass"; }

protected:
    ~BRUJetsManClass() override = default;
};

// The effect-unit manager: the two pools, made with it (their units on use).
class BRUManClass : public IBRUUnitMaker {
public:
    BRUManClass();
    ~BRUManClass();
    BRUManClass(const BRUManClass&) = delete;
    BRUManClass& operator=(const BRUManClass&) = delete;

    // Pooled classes from their pool, any other class constructed.
    TBaseRenderUnit* CreateUnit(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    BRUParticlesManClass* GetParticles() const { return Particles_; }
    BRUJetsManClass* GetJets() const { return Jets_; }

private:
    BRUParticlesManClass* Particles_ = nullptr;
    BRUJetsManClass* Jets_ = nullptr;
};

// The one manager, made at start-up before the effect library loads.
extern BRUManClass* BRUManager;

// A pool of fixed-size records. A record's user gives it back through the
// slot it keeps in the record's last field.
class StructManagerClass : public TEngineObject, public IManagedObjectInitiator, public IManagedObjectDeInitiator {
public:
    static StructManagerClass* Create(int32_t recordSize, int32_t limit, int32_t growStep, const std::string& name);
    const char* ClassName() const override { return "StructManagerClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    bool InitObject(ManagedObjectClass* slot) override;
    bool DeInitObject(ManagedObjectClass* slot) override;

    // The next free slot; its data block is the record.
    ManagedObjectClass* GetRecord();
    int32_t GetRecordSize() const { return RecordSize_; }
    ObjManagerClass* GetPool() const { return Pool_; }

protected:
    StructManagerClass() = default;
    ~StructManagerClass() override = default;

private:
    int32_t RecordSize_ = 0;
    ObjManagerClass* Pool_ = nullptr;
};

// The trail points and strip vertices of jets.
StructManagerClass* TrailPointPool();   // "m4_PS", 84-byte records
StructManagerClass* StripVertexPool();  // "m4_JPS", 76-byte records
