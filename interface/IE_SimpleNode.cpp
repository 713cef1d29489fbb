/*
 * Keeps the interface tree: nodes are made by class name, linked under parents, searched, copied
 * from patterns, dumped as text and released. Linking is in two halves, the child list and the
 * Parent field, and code that changes one has to take care of the other. Tree changes move
 * NodeTreeGeneration and noted field writes go to NodeChanges, which is how the input index learns
 * that it is stale. Release queues a node and its subtree, while the destructor later clears what
 * still points at it.
 */
#include "interface/IE_SimpleNode.h"

#include <algorithm>
#include <stdexcept>

#include "core/Errors.h"
#include "core/eClassManager.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

namespace {

// Snapshots address this vector by index, because a nested walk can grow it and move its storage.
std::vector<TSimpleNode*>& WalkStack()
{
    static std::vector<TSimpleNode*> stack;
    return stack;
}

void Fault(const std::string& message, int severity)
{
    // Before iTools exists, or after it is gone, faults go straight to ReportError.
    if (iTools) iTools->ReportFault(message, severity);
    else ReportError(message, severity == 2 ? "mh" : "m");
}

std::string Tabs(int32_t n)
{
    // WriteTree passes depth - 1, which can be negative; cast to size_t unchecked, that would ask
    // for a huge string.
    return n > 0 ? std::string(static_cast<size_t>(n), '\t') : std::string();
}

}  // namespace

TNodeChanges& NodeChanges()
{
    static auto* changes = new TNodeChanges();
    return *changes;
}

// The generation moves on every write, but a node is listed once per epoch. Clear raises the
// epoch, which outdates all stamps at once without visiting the nodes.
void NoteNodeChange(TSimpleNode* node)
{
    ++NodeFieldGeneration;
    TNodeChanges& changes = NodeChanges();
    if (node->Noted_ == changes.Epoch) return;
    node->Noted_ = changes.Epoch;
    // A node that does not fit is still stamped, so Overflowed is the only sign that the list is
    // incomplete.
    if (changes.Nodes.size() < TNodeChanges::Capacity) changes.Nodes.push_back(node);
    else changes.Overflowed = true;
}

// --- Snapshots -------------------------------------------------------------------

TChildSnapshot::TChildSnapshot(const TSimpleNode& node) : Base_(WalkStack().size()), Count_(node.Children.size())
{
    // Base_ was taken before this insert: with 3 entries on the stack and 4 children, the copy
    // fills places 3 to 6.
    auto& s = WalkStack();
    s.insert(s.end(), node.Children.begin(), node.Children.end());
}

// Cuts the stack back to its height before this copy, so snapshots must end in reverse order of
// their making, as nested scopes do.
TChildSnapshot::~TChildSnapshot()
{
    WalkStack().resize(Base_);
}

TSimpleNode* TChildSnapshot::Live(size_t i) const
{
    // Released nodes are only freed at the end of the frame, so the pointer
    // is still good here; their handlers must not run any more.
    TSimpleNode* n = WalkStack()[Base_ + i];
    return n->InDestroyList() ? nullptr : n;
}

// --- Conversions and the fault handler -------------------------------------------

int32_t PropInt(const std::string& text)
{
    if (auto v = rtl::ParseInt(text)) return *v;
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
}

float PropFloat(const std::string& text)
{
    if (auto v = rtl::ParseFloat(text)) return static_cast<float>(*v);
    throw std::invalid_argument("'" + text + "' is not a valid floating point value");
}

namespace {

bool Guarded(const char* cls, const char* op, const TSimpleNode& node, const std::string& key,
             const std::string& value, const std::function<bool()>& body)
{
    // A shutdown request has to pass through, so its handler stands before the catch-all, which
    // would report it as a property fault and let the program run on.
    try {
        return body();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        Fault(std::string(cls) + op + " fault: control - " + node.Name + ", property - " + key + ", value - " + value,
              2);
        return false;
    }
}

}  // namespace

bool GuardSetProperty(const char* cls, const TSimpleNode& node, const std::string& key, const std::string& value,
                      const std::function<bool()>& body)
{
    return Guarded(cls, ".SetProperty", node, key, value, body);
}

bool GuardGetProperty(const char* cls, const TSimpleNode& node, const std::string& key, std::string& value,
                      const std::function<bool()>& body)
{
    // The value as far as the getter set it.
    return Guarded(cls, ".GetProperty", node, key, value, body);
}

// --- The factory -----------------------------------------------------------------

TSimpleNode* MakeNodeOfClass(const std::string& className)
{
    const TClassRef* cls = ClassManager().LookupClass(className);
    // An unknown class leaves obj null, so the cast fails, there is nothing to free, and the fault
    // is reported.
    TEngineObject* obj = cls ? cls->Create() : nullptr;
    if (auto* node = dynamic_cast<TSimpleNode*>(obj)) return node;
    // A registered class that is no node would be filled in and linked as
    // one: it is refused like an unknown class.
    if (obj) obj->Free();
    Fault("Класс " + className + " не зарегистрирован", 2);
    return nullptr;
}

// --- TSimpleNode -----------------------------------------------------------------

TSimpleNode::~TSimpleNode()
{
    // Without this the name cache could hand out a freed node.
    if (iTools) iTools->NameHash.Remove(this);
    if (Parent) Parent->RemoveChild(this);
    // Children left in the list were not released (the node was freed
    // directly): they go with it instead of leaking with a dangling parent.
    std::vector<TSimpleNode*> rest;
    // Emptying the list first means nothing that runs while the children are freed can walk it
    // half done.
    rest.swap(Children);
    ++NodeTreeGeneration;
    for (TSimpleNode* child : rest) {
        // With Parent cleared, the child's own destructor does not call back into this node. A
        // child already queued is left to the queue, or it would be freed twice.
        child->Parent = nullptr;
        if (!child->InDestroyList()) child->Free();
    }
}

void TSimpleNode::Release()
{
    if (InDestroyList()) return;
    // The new name hides the node from lookups while it waits: "hud" becomes "_deleted_hud", and a
    // new "hud" can be made at once.
    Name = "_deleted_" + Name;
    // Queued before its children, so a repeated Release during their release stops at the test
    // above. The parent's list is not touched here; callers or the destructor unlink the node.
    TEngineObject::Release();
    ++NodeTreeGeneration;
    ReleaseChildren();
}

void TSimpleNode::ReleaseChildren()
{
    // The index is tested before it is lowered, so the unsigned counter runs from the last child
    // down to 0 and an empty list is skipped.
    for (size_t i = Children.size(); i-- > 0;) {
        TSimpleNode* child = Children[i];
        child->Release();
        // The child can still reach its parent during Release; afterwards the link goes, because
        // the parent may be freed first.
        child->Parent = nullptr;
    }
    Children.clear();
    ++NodeTreeGeneration;
}

void TSimpleNode::WriteProperties(std::string&, const std::string&) const {}

// Leaves the node's Parent as it is; a caller that keeps the node must clear it. A node not in the
// list changes nothing, not even the generation.
void TSimpleNode::RemoveChild(TSimpleNode* node)
{
    auto it = std::find(Children.begin(), Children.end(), node);
    if (it == Children.end()) return;
    Children.erase(it);
    ++NodeTreeGeneration;
}

TSimpleNode* TSimpleNode::GetPattern() const
{
    return PatternId_ ? FindObjectByHandleAs<TSimpleNode>(PatternId_) : nullptr;
}

void TSimpleNode::SetPattern(TSimpleNode* pattern)
{
    PatternId_ = pattern ? pattern->Handle() : 0;
}

// Recurses through the virtual Assign, so derived classes can copy their own settings at each
// level. Copies keep the names of their sources, so a name can occur more than once in the tree.
// Children are added to target, not replaced.
void TSimpleNode::Assign(TSimpleNode* target)
{
    // The snapshot keeps the walk finite even when target is this node or lies below it, since
    // copies added on the way are not visited.
    TChildSnapshot kids(*this);
    for (size_t i = 0; i < kids.Count(); ++i) {
        TSimpleNode* child = kids.Live(i);
        if (!child) continue;
        TSimpleNode* copy = MakeNodeOfClass(child->ClassName());
        if (!copy) continue;
        // Set before the child's Assign so that it already sees its parent; the copy joins the
        // list only once it is filled in.
        copy->Parent = target;
        child->Assign(copy);
        copy->Name = child->Name;
        copy->PatternId_ = child->PatternId_;
        target->AddChild(copy, false);
    }
    target->PatternId_ = PatternId_;
}

bool TSimpleNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    if (k == "NAME") {
        // The name cache compares current names, so a rename needs no update there.
        Name = value;
        return true;
    }
    Fault("TSimpleNode.SetProperty fault: " + Name + ", property: " + k + ", value: " + value, 2);
    return false;
}

bool TSimpleNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    if (k == "NAME") {
        value = Name;
        return true;
    }
    // A node without a parent, and likewise one without a live pattern, falls through to the fault
    // at the end.
    if (k == "PARENT" && Parent) {
        value = Parent->Name;
        return true;
    }
    if (k == "PATTERN") {
        if (TSimpleNode* p = GetPattern()) {
            value = p->Name;
            return true;
        }
    }
    if (k == "CHILDCOUNT") {
        value = rtl::IntToStr(ChildCount());
        return true;
    }
    Fault("TSimpleNode.GetProperty fault: " + Name + ", property: " + k, 2);
    return false;
}

TSimpleNode* TSimpleNode::GetChild(int32_t index)
{
    if (index < 0 || index >= ChildCount()) {
        Fault("TSimpleNode.GetChild fault: incorect index: " + rtl::IntToStr(index), 2);
        return nullptr;
    }
    return Children[static_cast<size_t>(index)];
}

// The front is drawn first and gets input last. The caller sets Parent as well, or upward searches
// stop at this node.
void TSimpleNode::AddChild(TSimpleNode* node, bool atFront)
{
    if (atFront) Children.insert(Children.begin(), node);
    else Children.push_back(node);
    ++NodeTreeGeneration;
}

int32_t TSimpleNode::IndexOfChild(const std::string& name) const
{
    for (size_t i = 0; i < Children.size(); ++i)
        if (Children[i]->Name == name) return static_cast<int32_t>(i);
    return -1;
}

namespace {

// Goes down a branch before trying the next sibling, so a deep match in the first child wins over
// a direct second child. Case matters.
TSimpleNode* SearchDepthFirst(TSimpleNode* node, const std::string& name)
{
    if (node->Name == name) return node;
    for (TSimpleNode* child : node->Children)
        if (TSimpleNode* hit = SearchDepthFirst(child, name)) return hit;
    return nullptr;
}

}  // namespace

TSimpleNode* TSimpleNode::ChildByName(int32_t& status, const std::string& name, bool report)
{
    // Status stays 0 on a miss when report is off, so the returned pointer is the only sure test.
    status = 0;
    if (TSimpleNode* hit = SearchDepthFirst(this, name)) return hit;
    if (report) {
        Fault("TSimpleNode.ChildByName fault: incorect name: " + name, 1);
        status = 2;
    }
    return nullptr;
}

TSimpleNode* TSimpleNode::FindNode(const std::string& name, bool report)
{
    TSimpleNode* root = this;
    while (root->Parent) root = root->Parent;
    int32_t status = 0;
    return root->ChildByName(status, name, report);
}

void TSimpleNode::DeleteChild(const std::string& name)
{
    int32_t status = 0;
    // The search starts at this node, so its own name matches too. A miss is reported and nothing
    // is released.
    TSimpleNode* found = ChildByName(status, name, true);
    if (!found) return;
    if (found->Parent) {
        // The entry of the node found, not the first sibling of that name:
        // taking another node out would leave it linked to a parent that no
        // longer lists it.
        found->Parent->RemoveChild(found);
        // Out of the list, the node must not reach back to a parent that
        // may be freed before it.
        found->Parent = nullptr;
    }
    found->Release();
}

TSimpleNode* TSimpleNode::CreateChild(const std::string& className, const std::string& patternName, bool atFront)
{
    TSimpleNode* node = MakeNodeOfClass(className);
    if (!node) return nullptr;
    if (!patternName.empty()) {
        // Searched and copied before the new node is linked; a pattern that contains this node
        // would otherwise copy the unfinished child as well.
        if (TSimpleNode* pattern = FindNode(patternName, true)) {
            pattern->Assign(node);
            // Must follow Assign, which gives the new node the pattern's own pattern link; this
            // replaces it with the pattern itself.
            node->SetPattern(pattern);
        } else {
            // The node is still linked and returned, just without copied settings.
            Fault("TSimpleNode.CreateChild fault: pattern " + patternName + " not found", 2);
        }
    }
    node->Parent = this;
    AddChild(node, atFront);
    return node;
}

// A root has no parent and writes no line of its own. Started there with depth 0, its children
// come out at depth 1: no tab before addControl, one before their properties. A node that is not
// dumped can still have its children written.
void TSimpleNode::WriteTree(std::string& out, int32_t depth, int32_t& count) const
{
    if (Parent && IsDumped()) {
        out += Tabs(depth - 1);
        out += "addControl(\"" + Parent->Name + "->" + Name;
        if (TSimpleNode* p = GetPattern()) out += "(" + p->Name + ")";
        out += std::string("\",\"") + ClassName() + "\",{ ";
        WriteProperties(out, Tabs(depth));
        out += Tabs(depth - 1) + "}) \n";
        ++count;
    }
    if (!DumpsChildren()) return;
    for (const TSimpleNode* child : Children) child->WriteTree(out, depth + 1, count);
}

// --- THashEngine -----------------------------------------------------------------

TSimpleNode* THashEngine::Find(const std::string& name)
{
    for (size_t i = 0; i < List_.size(); ++i) {
        if (List_[i]->Name == name) {
            // Swaps rather than shifts: finding c in a, b, c gives c, b, a, so the former front
            // entry can land in last place and be the next to drop out.
            std::swap(List_[0], List_[i]);
            return List_[0];
        }
    }
    return nullptr;
}

void THashEngine::Add(TSimpleNode* node)
{
    // Makes room first, so the list does not grow past Capacity; the dropped node itself is
    // unaffected.
    if (List_.size() >= Capacity) List_.pop_back();
    List_.insert(List_.begin(), node);
}

// A node that is not cached is ignored, so the destructor can call this for every node.
void THashEngine::Remove(TSimpleNode* node)
{
    auto it = std::find(List_.begin(), List_.end(), node);
    if (it != List_.end()) List_.erase(it);
}
