#pragma once
// The object tree of the game logic: every game datum is a named node under
// the root "_G".
//
// - TBaseGameObject: a named node with a parent, a slot in the parent's child
//   list and (for list nodes) a child list that may hold holes;
// - the life cycle: Create / CreateEmpty (pools) / Init (pooled reuse),
//   Delete (rename, detach, tell subscribers, into "deleted"), Free;
// - child look-up, paths and path walks, structure copies, packing;
// - TBaseGameObjectList, the root TGlobalObjects and the list "deleted";
// - the game's own class registry: scripts create nodes by class name there.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/eClassManager.h"
#include "core/eClasses.h"

struct lua_State;
class ManagedObjectClass;
class TBaseGameObject;

// A class reference: the record every tree class keeps for itself. Two
// references name the same class when their constructors are the same.
inline bool SameGameClass(const TClassRef& a, const TClassRef& b)
{
    return a.Create == b.Create;
}

// The class record, the class name and the class reference of a tree class.
#define YORV_GAME_CLASS(T)                                                                  \
public:                                                                                     \
    static const TClassRef& StaticClass()                                                \
    {                                                                                       \
        static const TClassRef cls{#T, []() -> TEngineObject* { return new T(); }};       \
        return cls;                                                                         \
    }                                                                                       \
    const TClassRef& GameClass() const override { return StaticClass(); }                \
    const char* ClassName() const override { return #T; }

// The registry of tree classes that scripts may name (engine_AddVar, the
// "engineType" of Lua tables). Other subsystems register theirs in the
// process-wide ClassManager().
TClassManager& GameClassManager();

// Registers T with the game registry during static initialisation.
#define YORV_REGISTER_GAME_CLASS(T)                                    \
    namespace {                                                        \
    const bool yorv_game_registered_##T = [] {                         \
        GameClassManager().RegisterClass(T::StaticClass());            \
        return true;                                                   \
    }();                                                               \
    }

using TGameChildList = std::vector<TBaseGameObject*>;

class TBaseGameObject : public TEngineObject {
public:
    TBaseGameObject() = default;

    static const TClassRef& StaticClass();
    // This node's own class (exact, not an ancestor).
    virtual const TClassRef& GameClass() const { return StaticClass(); }
    const char* ClassName() const override { return "TBaseGameObject"; }

    // A pooled node goes back to its slot (deleted, parentless) and stays
    // allocated with its children; any other node drops its child list (not
    // the children) and is destroyed.
    void Free() override;

    // Moves the node (with its subtree) into new parent's child list, taking
    // the first hole there; nullptr detaches it.
    virtual void SetParent(TBaseGameObject* newParent);
    // The virtual constructor: every class builds its fixed children here,
    // in the order they are mirrored and copied.
    virtual void Create(const std::string& name, TBaseGameObject* parent);
    // The virtual constructor of pools: nameless, deleted, parentless.
    virtual void CreateEmpty();
    // Re-initialises a pooled node for reuse.
    virtual void Init(const std::string& name, TBaseGameObject* parent);
    // Renames, detaches, tells subscribers (3), moves into "deleted" and
    // deletes the subtree. A deleted node is left alone.
    virtual void Delete();
    // dt in milliseconds.
    virtual void Tick(float dt) {}
    // A script action on the node; returns the number of Lua results pushed.
    virtual int Execute(lua_State* L);
    // The node's value from text / as text / as a float.
    virtual void stringUpdate(const std::string& text);
    virtual std::string stringValue();
    virtual float singleValue();
    // The last child of that exact name; Get reports a missing one.
    virtual TBaseGameObject* Get(const std::string& name);
    virtual TBaseGameObject* Find(const std::string& name);
    // Whether Find's answer found may be kept while the list's generation
    // holds: the list's own scan gives it (not an override of Find) and met
    // only this node's own children (a held node's owner may rename it
    // unseen).
    bool MayRemember(const char* name, const TBaseGameObject* found) const;
    // Find(name), with keep set to MayRemember's word on the answer: the
    // list's own scan tells both at once (a class with its own Find asks
    // them in turn).
    virtual TBaseGameObject* FindToKeep(const char* name, bool& keep);
    // The Lua mirror of the node at a Lua path: a table P={} with
    // P.engineType = the class name and each child at P["name"], depth-first,
    // one assignment a chunk; reading back walks the same paths. Value
    // classes write and read their single value instead.
    virtual void UpdateToScript(const std::string& luaPath);
    virtual void UpdateToEngine(const std::string& luaPath);
    // Each child's UpdateToEngine at its path, in order.
    void UpdateChildrenToEngine(const std::string& luaPath);
    // Adds to target the children it lacks and copies every child into the
    // one of the same name; never removes anything.
    virtual void CopyStructureTo(TBaseGameObject* target);
    // The subtree into the Lua table exec_table, then the scripts' call
    // saveData(path, fileName), which writes the file. False when a chunk
    // did not run to its end (saveData raised an error, say).
    virtual bool SaveToFile(const std::string& fileName);
    // The scripts' call loadData(path, fileName), which brings the file's
    // values back into the node. False when the call raised an error.
    virtual bool LoadFromFile(const std::string& fileName);
    // Child walk that skips the holes.
    virtual void FirstChild(int32_t& iterator) const { iterator = 0; }
    virtual bool NextChild(int32_t& iterator, TBaseGameObject*& child) const;

    // "->name->parent->...->_G": the node's identity in every error text.
    // prefix: put before the path in the same text (a deleted node's name).
    std::string GetDebugPath(const char* prefix = "") const;
    // The Lua path below "_G": "obj.ship1".
    std::string GetPath() const;
    // Appends the handle (signed decimal) to the name: unique generated names.
    void AppendHexToName();
    // The nearest ancestor of exactly class cls; reported when there is none.
    TBaseGameObject* getParentByClass(const TClassRef& cls);
    // Removes the holes of every child list of the subtree.
    void PackTree();
    // Removes the holes of this node's own child list; the moved children
    // learn their new slots.
    void PackChildren();

    const std::string& Name() const { return Name_; }
    void SetName(const std::string& name)
    {
        Name_ = name;
        if (Parent_) Parent_->ChildListChanged();
    }
    // A remembered answer of Find(name) for a hot path: the child (cast to
    // T) and the state of the child list it came from. Only for classes that
    // keep Find as it is.
    template <class T>
    struct TChildLink {
        TBaseGameObject* Node = nullptr;
        uint32_t Gen = 0;
        bool IsT = false;    // Node is a T
        bool Exact = false;  // of class T itself: its overrides are known
        // Kept small: the ticked pass reads several of these per event.
        T* Typed() const { return IsT ? static_cast<T*>(Node) : nullptr; }
    };
    // Find(name) cast to T, as Find would answer it now: the list's
    // generation moves on every write to its slots and every rename of its
    // own children (add, removal, SetName, MutableChildren), so an unchanged
    // generation vouches for the answer without reading the list. A held
    // node may be renamed by its owner unseen: an answer whose scan met one
    // is not kept.
    template <class T>
    T* LinkedChild(TChildLink<T>& link, const char* name)
    {
        if (link.Gen == ChildGen_) return link.Typed();
        return RelinkChild(link, name);
    }
    // The remembered child while the look-up is current, else nullptr; for
    // hints, which must not touch a node a stale look-up may point at.
    template <class T>
    const T* CurrentLinked(const TChildLink<T>& link) const
    {
        return link.Gen == ChildGen_ ? link.Typed() : nullptr;
    }
    // Moves the generation on: the remembered look-ups start again.
    void ChildListChanged()
    {
        if (++ChildGen_ == 0) ChildGen_ = 1;
        ++TreeEpoch_;
        if (InTickCopy_) MarkedNodeChanged();
    }
    // Moves on with the generation of every node and with whatever else a
    // copy checked against generations must follow (a free link's target):
    // while it stands still, such a copy still holds without its nodes being
    // read. Never 0.
    static uint64_t TreeEpoch() { return TreeEpoch_; }
    static void TreeChanged() { ++TreeEpoch_; }
    // The same for the few nodes a ticked pass's copy of a firing rests on
    // (marked when the copy is made, unmarked when its event leaves the
    // list, if no other copy may rest on them): it moves with their
    // generations and, for a free link, its target, and with anything that
    // calls TickCopyChanged. The tree's epoch moves many times a tick in a
    // battle (targets, shots), this one seldom. Never 0.
    static uint64_t TickCopyEpoch() { return TickCopyEpoch_; }
    static void TickCopyChanged() { ++TickCopyEpoch_; }
    void MarkInTickCopy() const { InTickCopy_ |= kTickCopyMark; }
    // For a node no copy rests on any more (it stays clean when clear).
    void UnmarkInTickCopy() const
    {
        if (InTickCopy_ & kTickCopyMark) InTickCopy_ &= static_cast<uint8_t>(~kTickCopyMark);
    }
    bool InTickCopy() const { return (InTickCopy_ & kTickCopyMark) != 0; }
    // The same for a scene object's remembered body and flight unit (see
    // TBaseGameSceneObject::LinkedUnit): it moves with the generations of
    // the marked objects and the targets of their marked links. Marks of
    // this kind stay: only objects outside the pools take them.
    static uint64_t BodyCopyEpoch() { return BodyCopyEpoch_; }
    void MarkInBodyCopy() const { InTickCopy_ |= kBodyCopyMark; }
    // Where the class pointer, the handle and the generation lie: an
    // address for hints, taken while the node is live.
    const void* FirstLine() const { return &ChildGen_; }
    bool IsDeleted() const { return Deleted_ != 0; }
    TBaseGameObject* Parent() const { return Parent_; }
    int32_t IndexInParent() const { return IndexInParent_; }
    ManagedObjectClass* PoolSlot() const { return PoolSlot_; }
    void SetPoolSlot(ManagedObjectClass* slot) { PoolSlot_ = slot; }
    // nullptr: TBaseGameObject.
    const TClassRef* DefaultChildClass() const { return DefaultChildClass_; }
    void SetDefaultChildClass(const TClassRef* cls) { DefaultChildClass_ = cls; }
    // nullptr for a node without a child list.
    const TGameChildList* Children() const { return Children_.get(); }
    // The list for writing its slots: the remembered look-ups start again.
    TGameChildList* MutableChildren()
    {
        ChildListChanged();
        FirstFree_ = 0;
        return Children_.get();
    }
    bool HasChildList() const { return Children_ != nullptr; }
    // True when this node is root or lies below it.
    bool IsInSubtreeOf(const TBaseGameObject* root) const;

protected:
    ~TBaseGameObject() override = default;
    // Out of line: the hot LinkedChild stays small enough to inline.
    template <class T>
    [[gnu::noinline]] T* RelinkChild(TChildLink<T>& link, const char* name)
    {
        bool keep = false;
        link.Node = FindToKeep(name, keep);
        // A pool's first fill relinks every child of every node it makes.
        link.IsT = CachedCast<T>(link.Node) != nullptr;
        link.Exact = link.IsT && typeid(*link.Node) == typeid(T);
        link.Gen = keep ? ChildGen_ : 0;
        return link.Typed();
    }
    // Value nodes with a private child make their own list.
    void CreateChildList();
    // child into the first hole of the list at or after from (the caller
    // knows of none below), else at its end; the slot.
    int32_t AddAtFirstFree(TBaseGameObject* child, size_t from);
    // The pooled form of Delete: renamed, detached, subscribers told (3),
    // into "deleted", but the fixed children stay for the next user.
    void DeleteKeepingChildren();
    // Reports a base operation that the node's class does not provide.
    void ReportNotOverridden(const std::string& message) const;

    uint8_t Deleted_ = 0;
    bool Deleting_ = false;  // inside Delete, before Deleted_ is set
    // An event's: set by each firing (TGameEvent). Kept in what would be
    // padding beside the generation: the ticked pass reads no other line of
    // a rate parameter's event.
    uint8_t Fired_ = 0;
    // A ticked pass's copy (kTickCopyMark, see TickCopyEpoch) or a held
    // body (kBodyCopyMark, see BodyCopyEpoch) rests on this node: in the
    // last spare byte of the first line, which a change writes anyway.
    static constexpr uint8_t kTickCopyMark = 1;
    static constexpr uint8_t kBodyCopyMark = 2;
    mutable uint8_t InTickCopy_ = 0;
    void MarkedNodeChanged() const
    {
        if (InTickCopy_ & kTickCopyMark) ++TickCopyEpoch_;
        if (InTickCopy_ & kBodyCopyMark) ++BodyCopyEpoch_;
    }
    // Beside the class pointer and the handle: every remembered look-up
    // reads it.
    uint32_t ChildGen_ = 1;
    TBaseGameObject* Parent_ = nullptr;
    int32_t IndexInParent_ = -1;
    // No hole lies in the child list below this slot, where an add starts
    // looking: a list of a thousand items was scanned from 0 on every add.
    // Lowered by every write of a hole; 0 after MutableChildren.
    uint32_t FirstFree_ = 0;
    ManagedObjectClass* PoolSlot_ = nullptr;
    const TClassRef* DefaultChildClass_ = nullptr;
    std::unique_ptr<TGameChildList> Children_;
    std::string Name_;

private:
    static inline uint64_t TreeEpoch_ = 1;
    static inline uint64_t TickCopyEpoch_ = 1;
    static inline uint64_t BodyCopyEpoch_ = 1;
};

// A remembered child of a node the holder does not own (another node's
// events list, say): a node of another handle in that place starts the
// link again (handles are never given twice).
template <class T>
struct TOwnedChildLink {
    TBaseGameObject::TChildLink<T> Link;
    uint32_t Owner = 0;
};

template <class T>
T* LinkedChildOf(TBaseGameObject* node, TOwnedChildLink<T>& link, const char* name)
{
    if (!node) return nullptr;
    if (node->Handle() != link.Owner) {
        link.Link = {};
        link.Owner = node->Handle();
    }
    return node->LinkedChild(link.Link, name);
}

class TBaseGameObjectList : public TBaseGameObject {
    YORV_GAME_CLASS(TBaseGameObjectList)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Holds child in the first hole without making it the parent: manager
    // lists keep nodes that belong elsewhere. Returns the slot.
    virtual int32_t Add(TBaseGameObject* child);
    // Empties slot index: a manager's entry for a node that leaves it.
    virtual void ClearSlot(size_t index) { (*MutableChildren())[index] = nullptr; }

    void DeleteAll();
    // Non-nil children.
    int32_t Count() const;

protected:
    ~TBaseGameObjectList() override = default;
    // Add for a list that knows no hole lies below from.
    int32_t AddFrom(TBaseGameObject* child, size_t from);
};

// The root "_G"; its constructor makes the do-nothing method "emptyObjects".
class TGlobalObjects : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGlobalObjects)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;

protected:
    ~TGlobalObjects() override = default;
};

// The root list "deleted": deleted nodes wait here until the next pass frees
// them (or returns them to their pools).
class tDeletedObjects : public TBaseGameObjectList {
    YORV_GAME_CLASS(tDeletedObjects)
public:
    // Frees the entries present when the pass starts; nodes deleted during the
    // pass wait for the next one.
    void Tick(float dt) override;
    // Refused: see the definition.
    void Delete() override;
    float LastDt() const { return Dt_; }
    // The list's own Add: into the first free slot, as every list, but
    // found from a remembered start, since a big load deletes thousands of
    // nodes in one tick and a scan from 0 for each made that quadratic.
    int32_t Add(TBaseGameObject* child) override;

protected:
    ~tDeletedObjects() override = default;

private:
    float Dt_ = 0;         // ms, of the last pass
    size_t FreeFrom_ = 0;  // no free slot below this index
};

// The core's list node "gameSystem"; its actions are those of the core's
// TGameSystem.
class TGameSystemNode : public TBaseGameObjectList {
public:
    static const TClassRef& StaticClass();
    const TClassRef& GameClass() const override { return StaticClass(); }
    const char* ClassName() const override { return "TGameSystem"; }
    int Execute(lua_State* L) override;

protected:
    ~TGameSystemNode() override = default;
};

// Makes a node of class cls through its virtual constructor. A class that is
// no tree class is reported and gives nullptr.
TBaseGameObject* CreateGameNode(const TClassRef& cls, const std::string& name, TBaseGameObject* parent);
template <class T>
T* NewGameNode(const std::string& name, TBaseGameObject* parent)
{
    T* node = new T();
    node->Create(name, parent);
    return node;
}

// The engine's manager lists ("deleted", "ticked", "linked" ...) refuse
// Delete with this report.
void RefuseEngineListDelete(const TBaseGameObject& list);

// Walks a Lua path from "_G" with Get: a missing part is fatal.
TBaseGameObject* GetObjectByPath(const std::string& path);
// The same walk with Find: nullptr for a missing part or a fault.
TBaseGameObject* FindObjectByPath(const std::string& path);

// The root, nullptr before start-up made it.
extern TGlobalObjects* GlobalObjects;
extern tDeletedObjects* DeletedObjects;

// Start-up: the root with "emptyObjects", "ini", "gameSystem", "bal", "parts".
void CreateGlobalObjects();
// Start-up, later: the lists "obj" ... "player" under the root.
void CreateGlobalLists();
// The standing root child made at start-up under that name (not a script's
// node of the same name); nullptr when there is none.
TBaseGameObject* GetRootList(std::string_view name);
// GetRootList(name) cast to T, for hot paths: the entry and its class are
// remembered while no root list was made or forgotten since; only the
// node's handle is asked each time.
struct TRootListLink {
    uint32_t Gen = 0;
    uint32_t Handle = 0;
    TBaseGameObject* Node = nullptr;
    bool IsT = false;  // Node was live and a T when looked up
    // A handle table version at which Node was live (odd: none; the table's
    // own version is even while nothing writes it): while the version stays
    // there, no object has been freed, so the handle need not be asked.
    uint64_t LiveAt = 1;
    // For a class that counts its frees (T::FreedCount()): the count when
    // Node was found live (~0: never).
    uint64_t FreedAt = ~uint64_t{0};
};
uint32_t RootListsGen();
// Looks the entry up again; Node is nullptr when there is none.
void RelinkRootList(TRootListLink& link, std::string_view name);
template <class T>
T* LinkedRootListAsked(TRootListLink& link, std::string_view name)
{
    if (link.Gen != RootListsGen()) {
        RelinkRootList(link, name);
        link.IsT = link.Node && FindObjectByHandle(link.Handle) == static_cast<TEngineObject*>(link.Node) &&
                   dynamic_cast<T*>(link.Node) != nullptr;
    }
    if (!link.IsT) return nullptr;
    // Read before the handle is asked: a live answer then vouches for it.
    const uint64_t version = HandleTableVersion();
    if (version == link.LiveAt) return static_cast<T*>(link.Node);
    // Handles are never given twice: the live object of the handle is the
    // node looked up, of the class it had then.
    if (FindObjectByHandle(link.Handle) != static_cast<TEngineObject*>(link.Node)) return nullptr;
    if ((version & 1) == 0) link.LiveAt = version;
    return static_cast<T*>(link.Node);
}
template <class T>
T* LinkedRootList(TRootListLink& link, std::string_view name)
{
    constexpr bool countsFrees = requires { T::FreedCount(); };
    // Asked by every unit each tick, and a battle moves the handle table's
    // version all the time: while no T was freed since the node was found
    // live and it keeps its handle, the handle's object is still the node.
    if constexpr (countsFrees)
        if (link.FreedAt == T::FreedCount() && link.Gen == RootListsGen() && link.Node->Handle() == link.Handle)
            return static_cast<T*>(link.Node);
    T* found = LinkedRootListAsked<T>(link, name);
    if constexpr (countsFrees) link.FreedAt = found ? T::FreedCount() : ~uint64_t{0};
    return found;
}
// Tests and shut-down: frees the whole tree, the waiting deleted nodes
// included, and forgets the root.
void FreeGlobalObjects();
