#pragma once
// Object pools of the game logic: nodes that come and go by the hundred
// (bullets, rockets, effect objects, damage effects, AI tasks) are built once
// and reused.
//
// - TDynamicObjManager: the pool of one class, "<Class>_m"; every slot holds
//   a node made by the class's CreateEmpty (a standard pool makes it when the
//   slot is first taken); grows by 500 when its last free slot is taken,
//   never shrinks;
// - TObjManagersManager ("goman"): the pools by class, made on first request
//   (30000 slots) or at start-up for the standard classes;
// - a pooled node comes out deleted and parentless with PoolSlot set: the
//   caller Inits it; its Free (from the "deleted" pass) returns it.
// The tree is freed before the pools at shut-down.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "game/ge_BGU.h"
#include "render/RE_ObjManager.h"

class TDynamicObjManager : public AbstractObjManagerClass {
public:
    static constexpr int32_t kGrowStep = 500;

    const char* ClassName() const override { return "TDynamicObjManager"; }
    // A pool of cls named after the class with "_m", its nodes made at once,
    // or, onFirstTake, each when its slot is first handed out.
    static TDynamicObjManager* Make(const TClassRef& cls, int32_t initialSlots, bool onFirstTake = false);

    // The next free node with its slot set, still deleted and parentless.
    TBaseGameObject* getObject();
    const TClassRef& ObjClass() const { return Class_; }

    bool InitObject(ManagedObjectClass* slot) override;
    bool DeInitObject(ManagedObjectClass* slot) override;
    void OnGetObj(ManagedObjectClass*) override {}
    void OnFreeObj(ManagedObjectClass*) override {}

protected:
    ~TDynamicObjManager() override = default;

private:
    bool MakeNode(ManagedObjectClass* slot);

    TClassRef Class_;
    bool OnFirstTake_ = false;
};

class TObjManagersManager : public TEngineObject {
public:
    // Initial slots of a pool that is not a standard one.
    static constexpr int32_t kDefaultSlots = 30000;

    const char* ClassName() const override { return "TObjManagersManager"; }
    // Frees every pool (and its nodes), then itself.
    void Free() override;

    // The pool of exactly that class; made with initialSlots when missing
    // (see TDynamicObjManager::Make for onFirstTake).
    TDynamicObjManager* GetOrCreate(const TClassRef& cls, int32_t initialSlots, bool onFirstTake = false);
    TDynamicObjManager* GetManager(const TClassRef& cls) { return GetOrCreate(cls, kDefaultSlots); }
    // A node from the class's pool (see TDynamicObjManager::getObject).
    TBaseGameObject* GetObject(const TClassRef& cls);
    // The standard pools, for the standard classes registered by now. Their
    // nodes (some 44,000 objects with their fixed children) are made as their
    // slots are first taken: most are never used in a run, and building them
    // all cost start-up some 7 ms and 10 MB.
    void createStandartManagers();

    int32_t Count() const { return static_cast<int32_t>(Managers_.size()); }
    TDynamicObjManager* ManagerAt(int32_t i) const { return Managers_[static_cast<size_t>(i)]; }

protected:
    ~TObjManagersManager() override = default;

private:
    // Grows as needed: a fixed table would be written past its end by the
    // pool after the last one it has room for.
    std::vector<TDynamicObjManager*> Managers_;
};

// A node that knows the pool its copies come from.
inline constexpr TGUID IID_IPooledObject = {0x56E664A2, 0xA8DD, 0x4A61, {0xAC, 0xB0, 0xDF, 0xC3, 0x9B, 0x47, 0xF8, 0xB3}};
class IPooledObject {
public:
    virtual TDynamicObjManager* GetManager() = 0;

protected:
    virtual ~IPooledObject() = default;
};

// A pool's node just made holds its children in the order its
// constructors made them: when names are the list's names in order and
// every child is the owner's own, each remembered look-up can be set from
// its slot as Find would answer it, without a scan by name.
bool ListAsMade(const TBaseGameObject& owner, std::span<const std::string_view> names);
// link as RelinkChild leaves it for child, the answer of a scan that met
// only the owner's own children (gen: the owner's child generation).
template <class T>
void RememberAsMade(TBaseGameObject::TChildLink<T>& link, TBaseGameObject* child, uint32_t gen)
{
    link.Node = child;
    link.IsT = CachedCast<T>(child) != nullptr;
    link.Exact = link.IsT && typeid(*child) == typeid(T);
    link.Gen = gen;
}

// The standard pools: class name and initial slots.
struct TStandardPool {
    const char* ClassName;
    int32_t InitialSlots;
};
extern const std::vector<TStandardPool> StandardPools;

// The pool manager, nullptr before start-up made it.
extern TObjManagersManager* goman;
// Start-up, before the root: the pool manager "goman".
void CreateObjManagers();
// Shut-down, after the tree: frees every pool and the manager.
void FreeObjManagers();
// The standard pool of that class, kept by createStandartManagers; nullptr
// when it was not made.
TDynamicObjManager* StandardPool(std::string_view className);
// The standard pool of cls (named className), or, when start-up did not
// make it, the pool of cls made on first use with the standard size.
TDynamicObjManager* StandardPoolOrMake(const TClassRef& cls, std::string_view className);
