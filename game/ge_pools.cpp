/*
 * Keeps one pool of ready-made tree nodes per class, so that nodes are handed out again rather
 * than built anew. CreateObjManagers must come first; createStandartManagers then makes the pools
 * of the standard classes and notes them by name for StandardPool. A taken node is tied to its
 * slot, and a pool that goes down frees its nodes with the children they own. FreeObjManagers
 * drops the names and the global pointer before the pools themselves.
 */
#include "game/ge_pools.h"

#include "core/Errors.h"

TObjManagersManager* goman = nullptr;

const std::vector<TStandardPool> StandardPools = {
    {"TGameObjectBullet", 100},
    {"TGameObjectRocket", 50},
    {"TGameObjectFx", 150},
    {"TGameObjectDestroyFx", 150},
    {"TDamageEffect", 150},
    {"TTaskteleportToHelper", 100},
    {"TTaskstartShotToDefAiObj", 100},
    {"TTaskoneStepAttackToDefAiObj", 100},
    {"TTaskoneStepFollowToDefAiObj", 100},
    {"TTaskuseSequence", 150},
    {"TTaskoneShotToDefAiObj", 100},
    {"TTaskrelinkDefaultAiObject", 100},
    {"TTaskstartShooting", 100},
    {"TTaskaiEvent", 100},
    {"TTaskoneStepToDefAiObj", 100},
    {"TTaskwait", 100},
    {"TTaskstop", 100},
    {"TTaskendShooting", 100},
    {"TTaskstepToPoint", 100},
    {"TTaskstepToGameObj", 100},
    {"TTasksendMessage", 100},
    {"TTasksetAiParam", 500},
};

namespace {

// The global references of the standard pools, by class name.
std::vector<std::pair<std::string, TDynamicObjManager*>>& StandardRefs()
{
    // Built on the first call, so it does not depend on the order in which globals of other files
    // are set up.
    static std::vector<std::pair<std::string, TDynamicObjManager*>> refs;
    return refs;
}

// The subtree that belongs to node, in post-order. An in-use node of another
// pool is only detached: its own pool frees it.
void CollectOwned(TBaseGameObject* node, std::vector<TBaseGameObject*>& out)
{
    if (const TGameChildList* list = node->Children()) {
        for (size_t i = 0; i < list->size(); ++i) {
            TBaseGameObject* child = (*list)[i];
            // A list can name a node whose parent is another; freeing it here would take it from
            // its real owner.
            if (!child || child->Parent() != node) continue;
            if (child->PoolSlot()) {
                child->SetParent(nullptr);
                continue;
            }
            CollectOwned(child, out);
        }
    }
    out.push_back(node);
}

}  // namespace

bool ListAsMade(const TBaseGameObject& owner, std::span<const std::string_view> names)
{
    const TGameChildList* list = owner.Children();
    // The size test comes first so that i stays inside the list. With names a, b the list a, b
    // passes and b, a does not; an owner without a list fails even for no names.
    if (!list || list->size() != names.size()) return false;
    size_t i = 0;
    for (std::string_view name : names) {
        const TBaseGameObject* child = (*list)[i++];
        if (!child || child->Parent() != &owner || child->Name() != name) return false;
    }
    return true;
}

// --- TDynamicObjManager ----------------------------------------------------------------

TDynamicObjManager* TDynamicObjManager::Make(const TClassRef& cls, int32_t initialSlots, bool onFirstTake)
{
    auto* manager = new TDynamicObjManager();
    // Class and mode are set before Create, because InitObject reads both when it is called for a
    // slot.
    manager->Class_ = cls;
    manager->OnFirstTake_ = onFirstTake;
    manager->Create(initialSlots, kGrowStep, std::string(cls.Name ? cls.Name : "") + "_m");
    return manager;
}

bool TDynamicObjManager::InitObject(ManagedObjectClass* slot)
{
    // A slot left empty counts as a success here; getObject makes its node later.
    return OnFirstTake_ || MakeNode(slot);
}

bool TDynamicObjManager::MakeNode(ManagedObjectClass* slot)
{
    TEngineObject* obj = Class_.Create ? Class_.Create() : nullptr;
    auto* node = CachedCast<TBaseGameObject>(obj);
    if (!node) {
        // No slot holds the object yet, so it has to be freed here.
        if (obj) obj->Free();
        ReportError(std::string("TDynamicObjManager.InitObject error: the class ") + (Class_.Name ? Class_.Name : "") +
                        " is not a class of the object tree",
                    "mhl");
        return false;
    }
    node->CreateEmpty();
    slot->SetData(node);
    return true;
}

bool TDynamicObjManager::DeInitObject(ManagedObjectClass* slot)
{
    auto* node = slot->GetObjectAs<TBaseGameObject>();
    if (!node) return true;
    // Still in use: out of its parent's list before it goes.
    if (node->Parent()) node->SetParent(nullptr);
    // The nodes are collected before the first one is freed, so the walk never reads a freed node;
    // children go before their parent.
    std::vector<TBaseGameObject*> nodes;
    CollectOwned(node, nodes);
    for (TBaseGameObject* n : nodes) {
        // With a slot still set, Free would hand the node back to the pool instead of ending it.
        n->SetPoolSlot(nullptr);
        n->Free();
    }
    slot->DeleteStructData();
    return true;
}

TBaseGameObject* TDynamicObjManager::getObject()
{
    ManagedObjectClass* slot = nullptr;
    GetObj(slot);
    // A slot keeps its node once made, so a node given back is the one
    // handed out again.
    if (slot && OnFirstTake_ && !slot->GetData()) MakeNode(slot);
    auto* node = slot ? slot->GetObjectAs<TBaseGameObject>() : nullptr;
    if (!node) {
        ReportError("TDynamicObjManager.getObject error: " + GetPool()->GetName() + " has no node in its slot", "mhl");
        return nullptr;
    }
    node->SetPoolSlot(slot);
    return node;
}

// --- TObjManagersManager ---------------------------------------------------------------

TDynamicObjManager* TObjManagersManager::GetOrCreate(const TClassRef& cls, int32_t initialSlots, bool onFirstTake)
{
    // The first request fixes size and mode: a pool made with 100 slots is returned unchanged to a
    // later call that asks for 30000.
    for (TDynamicObjManager* manager : Managers_)
        if (SameGameClass(manager->ObjClass(), cls)) return manager;
    TDynamicObjManager* manager = TDynamicObjManager::Make(cls, initialSlots, onFirstTake);
    Managers_.push_back(manager);
    return manager;
}

TBaseGameObject* TObjManagersManager::GetObject(const TClassRef& cls)
{
    return GetManager(cls)->getObject();
}

void TObjManagersManager::createStandartManagers()
{
    for (const TStandardPool& row : StandardPools) {
        // A class whose module is not part of the program has nobody to use
        // its pool.
        const TClassRef* cls = GameClassManager().LookupClass(row.ClassName);
        if (!cls) continue;
        TDynamicObjManager* pool = GetOrCreate(*cls, row.InitialSlots, true);
        auto& refs = StandardRefs();
        bool kept = false;
        for (auto& [name, ref] : refs)
            if (name == row.ClassName) {
                // A repeated call replaces the reference, since StandardPool returns the first
                // match and would never reach a second entry.
                ref = pool;
                kept = true;
            }
        if (!kept) refs.emplace_back(row.ClassName, pool);
    }
}

void TObjManagersManager::Free()
{
    std::vector<TDynamicObjManager*> managers;
    // Managers_ is empty before the first pool goes, so a look-up made meanwhile cannot return a
    // pool already freed.
    managers.swap(Managers_);
    for (TDynamicObjManager* manager : managers) manager->Free();
    TEngineObject::Free();
}

// --- Start-up and shut-down -----------------------------------------------------------------

void CreateObjManagers()
{
    if (goman) return;
    goman = new TObjManagersManager();
}

void FreeObjManagers()
{
    StandardRefs().clear();
    if (!goman) return;
    TObjManagersManager* manager = goman;
    goman = nullptr;
    manager->Free();
}

TDynamicObjManager* StandardPool(std::string_view className)
{
    for (const auto& [name, ref] : StandardRefs())
        if (name == className) return ref;
    return nullptr;
}

TDynamicObjManager* StandardPoolOrMake(const TClassRef& cls, std::string_view className)
{
    if (TDynamicObjManager* pool = StandardPool(className)) return pool;
    if (!goman) return nullptr;
    int32_t slots = TObjManagersManager::kDefaultSlots;
    for (const TStandardPool& row : StandardPools)
        if (row.ClassName == className) slots = row.InitialSlots;
    // This pool makes its nodes at once, as onFirstTake is left out, and it is not added to
    // StandardRefs; later calls find it again through GetOrCreate. For TTaskwait the size is 100,
    // for a name outside the table 30000.
    return goman->GetOrCreate(cls, slots);
}
