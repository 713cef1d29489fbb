#pragma once
// The base of every interface node and the name cache.
// TSimpleNode:
// - a name, a parent and an ordered child list (input runs last to first,
//   drawing first to last);
// - lookups by name over the subtree and the whole tree;
// - patterns: a node made as a copy of another node's subtree and settings;
// - release with the "_deleted_" prefix, its subtree with it;
// - string properties by key (each class knows its keys, the rest go to its
//   base class; TSimpleNode ends the chain with a fault);
// - the tree dump in the screen-description form addControl(...).
// THashEngine: the most-recently-used list of the 20 controls the desktop
// found by name last.
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/eClasses.h"

class TSensNode;
class TRectNode;

// Move on every change the input index reads; the index is brought up to
// date on the next event. The tree: child lists and releases (the index is
// rebuilt). Fields: the visible and enabled flags, rectangles, parents, key
// codes, edit mode (the index updates the nodes noted in NodeChanges, or is
// rebuilt when they are too many).
inline uint64_t NodeTreeGeneration = 0;
inline uint64_t NodeFieldGeneration = 0;

class TSimpleNode;

struct TNodeChanges {
    static constexpr size_t Capacity = 256;
    std::vector<TSimpleNode*> Nodes;  // each once; alive until the tree generation moves
    bool Overflowed = false;
    uint64_t Epoch = 1;               // a node is listed when its stamp equals this
    void Clear()
    {
        Nodes.clear();
        Overflowed = false;
        ++Epoch;
    }
};
// Never destroyed: nodes may still be written while the program ends.
TNodeChanges& NodeChanges();

// Moves NodeFieldGeneration and notes the node.
void NoteNodeChange(TSimpleNode* node);

// A node field the input index reads: a write notes its node
// (NoteNodeChange); it reads as the value.
template <class T>
class TNoted {
public:
    TNoted(TSimpleNode* owner, T v) : Owner_(owner), V_(v) {}
    // A copy is a plain value of no node.
    TNoted(const TNoted& other) : Owner_(nullptr), V_(other.V_) {}
    TNoted& operator=(const TNoted& other) { return *this = other.V_; }
    TNoted& operator=(T v)
    {
        if (!(V_ == v)) {
            V_ = v;
            if (Owner_) NoteNodeChange(Owner_);
        }
        return *this;
    }
    TNoted& operator+=(T d) { return *this = static_cast<T>(V_ + d); }
    TNoted& operator-=(T d) { return *this = static_cast<T>(V_ - d); }
    operator T() const { return V_; }
    T Get() const { return V_; }
    T operator->() const
        requires std::is_pointer_v<T>
    {
        return V_;
    }

private:
    TSimpleNode* Owner_;
    T V_;
};

class TSimpleNode : public TEngineObject {
public:
    TSimpleNode() = default;
    const char* ClassName() const override { return "TSimpleNode"; }
    // Renames to "_deleted_" + name, queues the node and releases its
    // children; a second call does nothing.
    void Release() override;

    // The tree dump asks these under the current dump filter.
    virtual bool IsDumped() const { return true; }
    virtual bool DumpsChildren() const { return true; }
    // One line "indent Key=value;" per property that differs from the
    // pattern's (from 0 without a pattern).
    virtual void WriteProperties(std::string& out, const std::string& indent) const;
    // Takes the node out of the child list without releasing it.
    virtual void RemoveChild(TSimpleNode* node);
    // Copies this node's subtree, settings and pattern link onto target.
    virtual void Assign(TSimpleNode* target);
    virtual bool SetProperty(const std::string& key, const std::string& value);
    virtual bool GetProperty(const std::string& key, std::string& value);
    // Releases every child (last first) and empties the list.
    virtual void ReleaseChildren();
    // The sensing part of the node, nullptr for a bare TSimpleNode (the
    // walks ask this instead of casting on every step).
    virtual TSensNode* AsSens() { return nullptr; }
    // The rectangle part, nullptr below TRectNode (asked on every step of
    // the pointer walks).
    virtual const TRectNode* AsRect() const { return nullptr; }

    int32_t ChildCount() const { return static_cast<int32_t>(Children.size()); }
    // A bad index is an interface fault that ends the program.
    TSimpleNode* GetChild(int32_t index);
    // Does not set the node's parent.
    void AddChild(TSimpleNode* node, bool atFront);
    // The first direct child of that name, -1 when none.
    int32_t IndexOfChild(const std::string& name) const;
    // This node when its name matches, else the first match depth first;
    // status 2 and a report (severity 1) when nothing matches and report is on.
    TSimpleNode* ChildByName(int32_t& status, const std::string& name, bool report);
    // ChildByName from the root of the tree.
    TSimpleNode* FindNode(const std::string& name, bool report);
    // Takes the named node of the subtree out of its parent's list at once
    // and releases it.
    void DeleteChild(const std::string& name);
    // A child of a registered node class, copied from the named pattern when
    // patternName is not empty; the caller names it.
    TSimpleNode* CreateChild(const std::string& className, const std::string& patternName, bool atFront);
    // The node (when it has a parent and is dumped) and its subtree as
    // addControl lines; count gets one per node written.
    void WriteTree(std::string& out, int32_t depth, int32_t& count) const;

    // The pattern this node was copied from; nullptr when none or gone.
    TSimpleNode* GetPattern() const;
    void SetPattern(TSimpleNode* pattern);

    std::string Name;
    TNoted<TSimpleNode*> Parent{this, nullptr};  // not owned; cleared by the parent's release or end
    // Changed only by AddChild, RemoveChild, ReleaseChildren and the end of a
    // node, which move NodeTreeGeneration.
    std::vector<TSimpleNode*> Children;

protected:
    // Leaves the name cache and the parent's list; children still in the
    // list are freed with it.
    ~TSimpleNode() override;

private:
    friend void NoteNodeChange(TSimpleNode* node);
    uint32_t PatternId_ = 0;  // handle id: a freed pattern reads as none
    uint64_t Noted_ = 0;      // the NodeChanges epoch that listed it
};

// A node of a registered class that descends from TSimpleNode. Any other
// name gets the registry's unregistered-class report; nullptr then.
TSimpleNode* MakeNodeOfClass(const std::string& className);

// The walks go over a copy of a child list, so handlers that add, delete or
// release nodes cannot pull the list from under them. The copies live on one
// stack shared by nested walks.
class TChildSnapshot {
public:
    explicit TChildSnapshot(const TSimpleNode& node);
    ~TChildSnapshot();
    TChildSnapshot(const TChildSnapshot&) = delete;
    TChildSnapshot& operator=(const TChildSnapshot&) = delete;
    size_t Count() const { return Count_; }
    // Child i of the copy, nullptr when it has been queued for destruction
    // since the copy was taken (its handlers must not run any more).
    TSimpleNode* Live(size_t i) const;

private:
    size_t Base_;
    size_t Count_;
};

// A node bound by handle id, or nullptr once it is freed, queued for
// destruction or of another class.
template <class T>
T* LiveNodeById(uint32_t id)
{
    T* node = id ? FindObjectByHandleAs<T>(id) : nullptr;
    return node && !node->InDestroyList() ? node : nullptr;
}

// Property values: integers in decimal or hexadecimal after "$", floats with
// "." as the decimal point. Text that is no such number throws.
int32_t PropInt(const std::string& text);
float PropFloat(const std::string& text);

// The protocol's fault handler: runs body and turns anything it throws into
// cls + ".SetProperty fault: control - " name ", property - " key ", value - "
// value (".GetProperty fault" for getters), severity 2.
bool GuardSetProperty(const char* cls, const TSimpleNode& node, const std::string& key, const std::string& value,
                      const std::function<bool()>& body);
bool GuardGetProperty(const char* cls, const TSimpleNode& node, const std::string& key, std::string& value,
                      const std::function<bool()>& body);

class THashEngine {
public:
    static constexpr size_t Capacity = 20;
    // The first entry of that exact name (swapped to the front), or nullptr.
    TSimpleNode* Find(const std::string& name);
    // At the front; the last entry drops out when the list is full.
    void Add(TSimpleNode* node);
    void Remove(TSimpleNode* node);
    const std::vector<TSimpleNode*>& Entries() const { return List_; }

private:
    std::vector<TSimpleNode*> List_;
};
