#include "game/ge_BGU.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>

#include "core/Errors.h"
#include "core/GameSystem.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_events.h"
#include "game/ge_param.h"
#include "game/ge_script.h"
#include "render/RE_ObjManager.h"

TGlobalObjects* GlobalObjects = nullptr;
tDeletedObjects* DeletedObjects = nullptr;

TClassManager& GameClassManager()
{
    static TClassManager* registry = new TClassManager();  // outlives every static object
    return *registry;
}

YORV_REGISTER_GAME_CLASS(TBaseGameObject)
YORV_REGISTER_GAME_CLASS(TBaseGameObjectList)

// --- TBaseGameObject ---------------------------------------------------------------

const TClassRef& TBaseGameObject::StaticClass()
{
    static const TClassRef cls{"TBaseGameObject", []() -> TEngineObject* { return new TBaseGameObject(); }};
    return cls;
}

void TBaseGameObject::CreateChildList()
{
    if (!Children_) Children_ = std::make_unique<TGameChildList>();
}

void TBaseGameObject::ReportNotOverridden(const std::string& message) const
{
    ReportError(message, "mhl");
}

bool TBaseGameObject::IsInSubtreeOf(const TBaseGameObject* root) const
{
    for (const TBaseGameObject* p = this; p; p = p->Parent_)
        if (p == root) return true;
    return false;
}

void TBaseGameObject::SetParent(TBaseGameObject* newParent)
{
    if (newParent == Parent_) return;
    if (newParent) {
        // Under itself or its own descendant the node would leave the tree in
        // a cycle: every path walk up from it would never end.
        if (newParent->IsInSubtreeOf(this)) {
            ReportError("TBaseGameObject.SetParent error: " + GetDebugPath() + " cannot move under " +
                            newParent->GetDebugPath() + ", which lies in its own subtree",
                        "mhl");
            return;
        }
        // Without a child list there is nowhere to keep the node.
        if (!newParent->Children_) {
            ReportError("TBaseGameObject.SetParent error: " + newParent->GetDebugPath() + " has no child list for " +
                            GetDebugPath(),
                        "mhl");
            return;
        }
        // A deleted node is freed at the end of the tick: in a live list it
        // would leave a dangling entry behind.
        if (Deleted_) {
            ReportError("TBaseGameObject.SetParent error: " + GetDebugPath() + " is deleted and cannot get a parent",
                        "mhl");
            return;
        }
    }
    if (Parent_ && Parent_->Children_) {
        TGameChildList& list = *Parent_->Children_;
        // Only the node's own slot: a packed list may have moved another
        // child there.
        if (IndexInParent_ >= 0 && static_cast<size_t>(IndexInParent_) < list.size() &&
            list[static_cast<size_t>(IndexInParent_)] == this) {
            list[static_cast<size_t>(IndexInParent_)] = nullptr;
            Parent_->FirstFree_ = std::min(Parent_->FirstFree_, static_cast<uint32_t>(IndexInParent_));
        }
    }
    if (Parent_) Parent_->ChildListChanged();
    if (newParent) newParent->ChildListChanged();
    IndexInParent_ = newParent ? newParent->AddAtFirstFree(this, 0) : -1;
    Parent_ = newParent;
}

namespace {

// The first hole at or after from, else the list's size. Eight slots a step:
// the ticked list holds thousands of events with few holes between them.
size_t FirstHole(const TGameChildList& list, size_t from)
{
    const size_t n = list.size();
    const TBaseGameObject* const* slots = list.data();
    size_t i = std::min(from, n);
    for (; i + 8 <= n; i += 8) {
        bool hole = false;
        for (size_t k = 0; k < 8; ++k) hole |= slots[i + k] == nullptr;
        if (hole) break;
    }
    for (; i < n; ++i)
        if (!slots[i]) return i;
    return n;
}

}  // namespace

int32_t TBaseGameObject::AddAtFirstFree(TBaseGameObject* child, size_t from)
{
    // The slot is the first hole at or after from, as a scan from there
    // finds it: none lies in [from, FirstFree_).
    TGameChildList& list = *Children_;
    const size_t hole = FirstHole(list, std::max<size_t>(from, FirstFree_));
    if (hole < list.size())
        list[hole] = child;
    else
        list.push_back(child);
    const auto at = static_cast<int32_t>(hole);
    // A caller's from past the hint vouches for nothing below it.
    if (from <= FirstFree_) FirstFree_ = static_cast<uint32_t>(at) + 1;
    return at;
}

void TBaseGameObject::Create(const std::string& name, TBaseGameObject* parent)
{
    Name_ = name;
    Deleted_ = 0;
    SetParent(parent);
    // Renamed in place when the parent stays the same.
    if (Parent_) Parent_->ChildListChanged();
}

void TBaseGameObject::CreateEmpty()
{
    Name_.clear();
    Deleted_ = 1;
    Parent_ = nullptr;
}

void TBaseGameObject::Init(const std::string& name, TBaseGameObject* parent)
{
    Name_ = name;
    Deleted_ = 0;
    SetParent(parent);
    // Renamed in place when the parent stays the same.
    if (Parent_) Parent_->ChildListChanged();
}

void TBaseGameObject::DeleteKeepingChildren()
{
    // A subscriber that deletes the node again while told (message 3) would
    // put it into "deleted" twice and have it freed twice.
    if (Deleted_ || Deleting_) return;
    if (!DeletedObjects) {
        ReportError("TBaseGameObject.Delete error: " + GetDebugPath() + ": the list of deleted objects does not exist",
                    "mhl");
        return;
    }
    Deleting_ = true;
    Name_ = GetDebugPath("_");
    SetParent(nullptr);
    NotifyAllSubscribers(EM_SENDER_DELETED, 0);
    DeletedObjects->Add(this);
    Deleted_ = 1;
    Deleting_ = false;
}

void TBaseGameObject::Delete()
{
    if (Deleted_ || Deleting_) return;
    DeleteKeepingChildren();
    if (!Deleted_ || !Children_) return;
    // Each child detaches itself, leaving a hole in this list.
    for (size_t i = 0; i < Children_->size(); ++i)
        if (TBaseGameObject* child = (*Children_)[i]) child->Delete();
}

void TBaseGameObject::Free()
{
    if (PoolSlot_) {
        // Back in its pool the node must not stay in a live list (the tree's
        // own tear-down frees nodes in use): the next user would find it
        // there twice.
        if (Parent_) SetParent(nullptr);
        Deleted_ = 1;
        ManagedObjectClass* slot = PoolSlot_;
        slot->FreeObj();
        PoolSlot_ = nullptr;
        NotifyAllSubscribers(EM_SENDER_IS_NO_LONGER_EXISTS, 0);
        return;
    }
    Children_.reset();
    TEngineObject::Free();
}

int TBaseGameObject::Execute(lua_State*)
{
    ReportNotOverridden("TBaseGameObject.Execute error: " + GetDebugPath() + " ,класс " + ClassName() +
                        " - попытка запустить не перегруженный Execute");
    return 0;
}

void TBaseGameObject::stringUpdate(const std::string&)
{
    ReportNotOverridden("TBaseGameObject.stringUpdate error: попытка инициализации обьекта " + GetDebugPath() +
                        " ,класса " + ClassName() + " ,без переопределения процедуры апдейта");
}

std::string TBaseGameObject::stringValue()
{
    ReportNotOverridden("TBaseGameObject.stringValue error: попытка запроса данных обьекта " + GetDebugPath() +
                        " ,класса " + ClassName() + " ,без переопределения процедуры запроса");
    return {};
}

float TBaseGameObject::singleValue()
{
    ReportNotOverridden("TBaseGameObject.singleValue error: обьект " + GetDebugPath() + " класса " + ClassName() +
                        " не поддерживает этот метод!");
    return 0;
}

namespace {

// Recent answers of Find over long child lists (the settings table is asked
// for a few keys by every unit every tick), each beside the list's state of
// the time. Only an answer whose scan met nothing but the list's own
// children is kept: their slots and names change only through writes that
// move the generation on, while a held node's owner may rename it unseen.
struct TFindMemo {
    const TBaseGameObject* Node = nullptr;
    uint32_t Handle = 0;  // the node's, so a new node at a freed one's address misses
    uint32_t Gen = 0;
    std::string Name;
    TBaseGameObject* Found = nullptr;
};
constexpr size_t kFindMemoSlots = 64;
constexpr size_t kFindMemoFrom = 16;  // children; shorter lists are scanned

// The memo's place for name asked of self.
TFindMemo& FindMemoOf(const TBaseGameObject* self, std::string_view name)
{
    thread_local std::array<TFindMemo, kFindMemoSlots> memo;
    const size_t key = std::hash<std::string_view>{}(name) ^ (reinterpret_cast<uintptr_t>(self) >> 4);
    return memo[key % kFindMemoSlots];
}

// a == b, the last bytes first: the numbered names of a long list (item17,
// item42) share their length and first bytes.
bool SameName(const std::string& a, std::string_view b)
{
    const size_t n = a.size();
    return n == b.size() && (n == 0 || (a[n - 1] == b[n - 1] && std::memcmp(a.data(), b.data(), n) == 0));
}

// The last child of that name (Find's own answer), and whether every node
// the scan met, the answer too, is a child of self's own.
template <class TName>
TBaseGameObject* ScanList(const TBaseGameObject* self, const TGameChildList* list, const TName& name, bool& ownOnly)
{
    ownOnly = true;
    if (!list) return nullptr;
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
        if (!*it) continue;
        if ((*it)->Parent() != self) ownOnly = false;
        if (SameName((*it)->Name(), name)) return *it;
    }
    return nullptr;
}

// Find's answer in a list long enough for the memo: the memo's, or a scan's
// that the memo keeps when it met own children only (ownOnly; a memo's
// answer came from such a scan).
TBaseGameObject* FindInLongList(const TBaseGameObject* self, const TGameChildList& list, uint32_t gen,
                                std::string_view name, bool& ownOnly)
{
    TFindMemo& m = FindMemoOf(self, name);
    if (m.Node == self && m.Handle == self->Handle() && m.Gen == gen && m.Name == name) {
        ownOnly = true;
        return m.Found;
    }
    TBaseGameObject* found = ScanList(self, &list, name, ownOnly);
    if (ownOnly) {
        m.Node = self;
        m.Handle = self->Handle();
        m.Gen = gen;
        m.Name = name;
        m.Found = found;
    }
    return found;
}

}  // namespace

bool TBaseGameObject::MayRemember(const char* name, const TBaseGameObject* found) const
{
    // Find's own answer kept for the list as it is now: its scan met only
    // own children (a long list is otherwise scanned twice on every relink).
    const std::string_view key(name);
    if (Children_ && Children_->size() >= kFindMemoFrom) {
        const TFindMemo& m = FindMemoOf(this, key);
        if (m.Node == this && m.Handle == Handle() && m.Gen == ChildGen_ && m.Found == found && m.Name == key)
            return true;
    }
    bool ownOnly = false;
    return ScanList(this, Children_.get(), key, ownOnly) == found && ownOnly;
}

TBaseGameObject* TBaseGameObject::Find(const std::string& name)
{
    if (!Children_) return nullptr;
    const TGameChildList& list = *Children_;
    if (list.size() < kFindMemoFrom) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (*it && SameName((*it)->Name_, name)) return *it;
        return nullptr;
    }
    bool ownOnly = false;
    return FindInLongList(this, list, ChildGen_, name, ownOnly);
}

TBaseGameObject* TBaseGameObject::FindToKeep(const char* name, bool& keep)
{
    // As Find and then MayRemember on its answer: a kept memo is kept only
    // for a scan that met own children alone; a scan's answer may be kept
    // when it did.
    keep = true;
    if (!Children_) return nullptr;
    const TGameChildList& list = *Children_;
    const std::string_view key(name);
    if (list.size() < kFindMemoFrom) return ScanList(this, &list, key, keep);
    return FindInLongList(this, list, ChildGen_, key, keep);
}

TBaseGameObject* TBaseGameObject::Get(const std::string& name)
{
    TBaseGameObject* child = Find(name);
    if (!child)
        ReportError("TBaseGameObject.Get error: в элементе " + GetDebugPath() + " не найден элемент " + name, "mhl");
    return child;
}

void TBaseGameObject::CopyStructureTo(TBaseGameObject* target)
{
    if (!target || !Children_) return;
    // Copying into its own subtree makes the copy a new child of the source,
    // which is copied again without end.
    if (target != this && target->IsInSubtreeOf(this)) {
        ReportError("TBaseGameObject.CopyStructureTo error: " + GetDebugPath() + " cannot be copied into its own subtree " +
                        target->GetDebugPath(),
                    "mhl");
        return;
    }
    int32_t it;
    FirstChild(it);
    TBaseGameObject* child;
    while (NextChild(it, child)) {
        TBaseGameObject* t = target->Find(child->Name_);
        if (!t) t = CreateGameNode(child->GameClass(), child->Name_, target);
        if (t) child->CopyStructureTo(t);
    }
}

void TBaseGameObject::UpdateToScript(const std::string& luaPath)
{
    // Without its table nothing below can be written: one log line for the
    // subtree rather than one for each of its nodes.
    if (!MirrorAssign(*this, luaPath, "", "{}")) return;
    MirrorAssign(*this, luaPath, ".engineType", LuaQuote(ClassName()));
    int32_t it;
    FirstChild(it);
    TBaseGameObject* child;
    while (NextChild(it, child)) {
        // A list of items is mostly waiting for each item's nodes.
        if (Children_) MirrorSiblingsAhead(*Children_, static_cast<size_t>(it) - 1);
        child->UpdateToScript(LuaChildPath(luaPath, child->Name_));
    }
}

void TBaseGameObject::UpdateToEngine(const std::string& luaPath)
{
    if (ReadSubtreeAtOnce(*this, luaPath)) return;
    UpdateChildrenToEngine(luaPath);
}

void TBaseGameObject::UpdateChildrenToEngine(const std::string& luaPath)
{
    int32_t it;
    FirstChild(it);
    TBaseGameObject* child;
    // The child at P["name"], as UpdateToScript wrote it: P.name would not
    // even parse for a name such as "c_-5" or "a b".
    while (NextChild(it, child)) child->UpdateToEngine(LuaChildPath(luaPath, child->Name_));
}

bool TBaseGameObject::SaveToFile(const std::string& fileName)
{
    if (!RunMirrorChunk(*this, "SaveToFile", "exec_table=nil", "the Lua assignment to exec_table")) return false;
    UpdateToScript("exec_table");
    const std::string call = "saveData(" + LuaQuote(GetPath()) + "," + LuaQuote(fileName) + ")";
    return RunMirrorChunk(*this, "SaveToFile", call, "the Lua call " + call);
}

bool TBaseGameObject::LoadFromFile(const std::string& fileName)
{
    const std::string call = "loadData(" + LuaQuote(GetPath()) + "," + LuaQuote(fileName) + ")";
    return RunMirrorChunk(*this, "LoadFromFile", call, "the Lua call " + call);
}

bool TBaseGameObject::NextChild(int32_t& iterator, TBaseGameObject*& child) const
{
    if (!Children_) return false;
    while (iterator >= 0 && static_cast<size_t>(iterator) < Children_->size()) {
        child = (*Children_)[static_cast<size_t>(iterator)];
        ++iterator;
        if (child) return true;
    }
    return false;
}

std::string TBaseGameObject::GetDebugPath(const char* prefix) const
{
    // Sized first: every deleted node is renamed after its path.
    const size_t prefixLen = std::strlen(prefix);
    size_t size = prefixLen;
    for (const TBaseGameObject* p = this; p; p = p->Parent_) size += 2 + p->Name_.size();
    // Written in place: appended piece by piece it cost a load's deletions
    // a twentieth of the load.
    std::string path(size, '\0');
    char* out = path.data();
    std::memcpy(out, prefix, prefixLen);
    out += prefixLen;
    for (const TBaseGameObject* p = this; p; p = p->Parent_) {
        const size_t n = p->Name_.size();
        out[0] = '-';
        out[1] = '>';
        std::memcpy(out + 2, p->Name_.data(), n);
        out += 2 + n;
    }
    return path;
}

std::string TBaseGameObject::GetPath() const
{
    std::string path = Name_;
    for (const TBaseGameObject* p = Parent_; p && p->Name_ != "_G"; p = p->Parent_) path = p->Name_ + "." + path;
    return path;
}

void TBaseGameObject::AppendHexToName()
{
    Name_ += IntToStr32(static_cast<int32_t>(Handle()));
    if (Parent_) Parent_->ChildListChanged();
}

TBaseGameObject* TBaseGameObject::getParentByClass(const TClassRef& cls)
{
    for (TBaseGameObject* p = Parent_; p; p = p->Parent_)
        if (SameGameClass(p->GameClass(), cls)) return p;
    ReportError("TBaseGameObject.getParentByClass error: у обьекта " + GetDebugPath() +
                    " не обнаружено предков класса " + (cls.Name ? cls.Name : ""),
                "mhl");
    return nullptr;
}

void TBaseGameObject::PackTree()
{
    if (!Children_) return;
    for (size_t i = 0; i < Children_->size(); ++i) {
        TBaseGameObject* child = (*Children_)[i];
        if (child && !child->Deleted_) child->PackTree();
    }
    PackChildren();
}

void TBaseGameObject::PackChildren()
{
    if (!Children_) return;
    TGameChildList& list = *Children_;
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    ChildListChanged();
    // The moved children learn their new slots, so a later detach clears
    // its own slot and not a neighbour's.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->Parent_ == this) list[i]->IndexInParent_ = static_cast<int32_t>(i);
}

// --- TBaseGameObjectList -----------------------------------------------------------

YORV_REGISTER_GAME_CLASS(TGlobalObjects)

void TBaseGameObjectList::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObject::Create(name, parent);
    CreateChildList();
}

void TBaseGameObjectList::CreateEmpty()
{
    TBaseGameObject::CreateEmpty();
    CreateChildList();
}

int32_t TBaseGameObjectList::Add(TBaseGameObject* child)
{
    return AddFrom(child, 0);
}

int32_t TBaseGameObjectList::AddFrom(TBaseGameObject* child, size_t from)
{
    CreateChildList();
    ChildListChanged();
    return AddAtFirstFree(child, from);
}

void TBaseGameObjectList::DeleteAll()
{
    if (!Children_) return;
    for (size_t i = 0; i < Children_->size(); ++i)
        if (TBaseGameObject* child = (*Children_)[i]) child->Delete();
}

int32_t TBaseGameObjectList::Count() const
{
    if (!Children_) return 0;
    return static_cast<int32_t>(std::count_if(Children_->begin(), Children_->end(), [](auto* c) { return c != nullptr; }));
}

// --- The root and the standing lists ------------------------------------------------

void TGlobalObjects::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    NewGameNode<TGameObjectMethodParam>("emptyObjects", this)->SetValue([] {});
}

void RefuseEngineListDelete(const TBaseGameObject& list)
{
    // The engine keeps these lists for the whole run: deleted, their entries
    // (which belong elsewhere) would be deleted with them and the engine's
    // own references would dangle once the list is freed.
    ReportError(std::string(list.ClassName()) + ".Delete error: the engine list " + list.GetDebugPath() +
                    " cannot be deleted",
                "mhl");
}

void tDeletedObjects::Tick(float dt)
{
    Dt_ = dt;
    if (!Children_) return;
    const size_t count = Children_->size();
    for (size_t i = 0; i < count; ++i) {
        TBaseGameObject* node = (*Children_)[i];
        if (!node) continue;
        (*Children_)[i] = nullptr;
        ChildListChanged();
        FirstFree_ = std::min(FirstFree_, static_cast<uint32_t>(i));
        FreeFrom_ = std::min(FreeFrom_, i);
        node->Free();
    }
    // An empty list stays as it was: its generation (and the tree's epoch,
    // which the ticked pass's copies follow) stands.
    if (count == 0) {
        FreeFrom_ = 0;
        return;
    }
    Children_->erase(std::remove(Children_->begin(), Children_->end(), nullptr), Children_->end());
    ChildListChanged();
    FreeFrom_ = Children_->size();
}

int32_t tDeletedObjects::Add(TBaseGameObject* child)
{
    // Nodes leave this list in Tick, which keeps FreeFrom_ up to date (one
    // moved out by other means only shifts where the next one goes).
    const int32_t at = AddFrom(child, FreeFrom_);
    FreeFrom_ = static_cast<size_t>(at) + 1;
    return at;
}

void tDeletedObjects::Delete()
{
    RefuseEngineListDelete(*this);
}

const TClassRef& TGameSystemNode::StaticClass()
{
    static const TClassRef cls{"TGameSystem", []() -> TEngineObject* { return new TGameSystemNode(); }};
    return cls;
}

int TGameSystemNode::Execute(lua_State* L)
{
    return TGameSystem().Execute(L);
}

// --- Creation by class, path walks ---------------------------------------------------

TBaseGameObject* CreateGameNode(const TClassRef& cls, const std::string& name, TBaseGameObject* parent)
{
    TEngineObject* obj = cls.Create ? cls.Create() : nullptr;
    auto* node = CachedCast<TBaseGameObject>(obj);
    if (!node) {
        if (obj) obj->Free();
        ReportError(std::string("CreateGameNode error: the class ") + (cls.Name ? cls.Name : "") +
                        " is not a class of the object tree",
                    "mhl");
        return nullptr;
    }
    node->Create(name, parent);
    return node;
}

namespace {

template <class Step>
TBaseGameObject* WalkPath(const std::string& path, Step step)
{
    TBaseGameObject* node = GlobalObjects;
    size_t start = 0;
    while (node) {
        const size_t dot = path.find('.', start);
        if (dot == std::string::npos) return step(node, path.substr(start));
        node = step(node, path.substr(start, dot - start));
        start = dot + 1;
    }
    return nullptr;
}

}  // namespace

TBaseGameObject* GetObjectByPath(const std::string& path)
{
    return WalkPath(path, [](TBaseGameObject* n, const std::string& part) { return n->Get(part); });
}

TBaseGameObject* FindObjectByPath(const std::string& path)
{
    try {
        return WalkPath(path, [](TBaseGameObject* n, const std::string& part) { return n->Find(part); });
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

// --- Start-up and tear-down ---------------------------------------------------------

namespace {

struct TRootChild {
    const char* Name;
    const char* ClassName;
};

// In this order: the order of the Lua mirror and of every walk over "_G".
constexpr TRootChild kStartupChildren[] = {
    {"ini", "tGameIniTable"}, {"gameSystem", "TGameSystem"}, {"bal", "TGameConstants"}, {"parts", "TGamePartsList"}};
constexpr TRootChild kListChildren[] = {
    {"obj", "TGameObjects"},
    {"fractions", "TBaseGameObjectList"},
    {"items", "TBaseGameObjectList"},
    {"deleted", "tDeletedObjects"},
    {"created", "tTickedObjects"},
    {"created2", "tTickedObjects"},
    {"packed", "TPackedObjects"},
    {"linked", "TGameLinkersManager"},
    {"scene", "TGameScene"},
    {"sequences", "TGameTaskSequences"},
    {"mesh", "TGameMeshTable"},
    {"spaceobj", "TBaseGameObjectList"},
    {"cameraPlayer", "TCameraPlayer"},
    {"ticked", "tTickedObjects"},
    {"targetedObjects", "TGameTargetedObjects"},
    {"gameDetectors", "TGameDetectors"},
    {"playerSettings", "TPlayerSettings"},
    {"player", "TPlayer"},
};

// By handle: a standing list that a script deleted and the "deleted" pass
// freed is simply gone. Handles are never given twice, so the live object
// of the handle is the node kept beside it, and no cast is needed.
struct TRootList {
    std::string Name;
    uint32_t Handle;
    TBaseGameObject* Node;
};
std::vector<TRootList>& RootListStore()
{
    static std::vector<TRootList> lists;
    return lists;
}
const std::vector<TRootList>& ReadRootLists()
{
    return RootListStore();
}
uint32_t RootListsGeneration = 1;
// For writing: the remembered root list look-ups start again.
std::vector<TRootList>& RootLists()
{
    if (++RootListsGeneration == 0) RootListsGeneration = 1;
    return RootListStore();
}

// The engine's own list classes, which scripts cannot name; then the game
// registry; a class not built yet stands in as a plain list.
const TClassRef& RootChildClass(const std::string& className)
{
    const TClassRef* own[] = {&tDeletedObjects::StaticClass(), &tTickedObjects::StaticClass(),
                              &TGameLinkersManager::StaticClass(), &TPackedObjects::StaticClass(),
                              &TGameSystemNode::StaticClass()};
    for (const TClassRef* cls : own)
        if (className == cls->Name) return *cls;
    if (const TClassRef* cls = GameClassManager().LookupClass(className)) return *cls;
    return TBaseGameObjectList::StaticClass();
}

template <size_t N>
void CreateRootChildren(const TRootChild (&table)[N])
{
    for (const TRootChild& rc : table) {
        TBaseGameObject* node = CreateGameNode(RootChildClass(rc.ClassName), rc.Name, GlobalObjects);
        if (node) RootLists().push_back({rc.Name, node->Handle(), node});
    }
}

// The subtree in post-order, gathered before anything is freed: manager
// lists hold entries owned elsewhere, which may be gone by the time the
// walk would reach them.
void CollectSubtree(TBaseGameObject* node, std::vector<TBaseGameObject*>& out)
{
    // A pooled node goes back to its slot with its fixed children.
    if (!node->PoolSlot()) {
        if (const TGameChildList* list = node->Children()) {
            for (TBaseGameObject* child : *list) {
                if (!child) continue;
                // Only "deleted" owns parentless entries.
                const bool owned = child->Parent() == node || (node == DeletedObjects && !child->Parent());
                if (owned) CollectSubtree(child, out);
            }
        }
    }
    out.push_back(node);
}

}  // namespace

void CreateGlobalObjects()
{
    if (GlobalObjects) return;
    auto* root = new TGlobalObjects();
    GlobalObjects = root;
    root->Create("_G", nullptr);
    RootLists().clear();
    TBaseGameObject* empty = root->Find("emptyObjects");
    RootLists().push_back({"emptyObjects", empty->Handle(), empty});
    CreateRootChildren(kStartupChildren);
}

void CreateGlobalLists()
{
    if (!GlobalObjects) return;
    CreateRootChildren(kListChildren);
    DeletedObjects = CachedCast<tDeletedObjects>(GetRootList("deleted"));
}

TBaseGameObject* GetRootList(std::string_view name)
{
    for (const TRootList& list : ReadRootLists())
        if (list.Name == name)
            return FindObjectByHandle(list.Handle) == static_cast<TEngineObject*>(list.Node) ? list.Node : nullptr;
    return nullptr;
}

uint32_t RootListsGen()
{
    return RootListsGeneration;
}

void RelinkRootList(TRootListLink& link, std::string_view name)
{
    link = {};
    link.Gen = RootListsGeneration;
    for (const TRootList& list : ReadRootLists())
        if (list.Name == name) {
            link.Handle = list.Handle;
            link.Node = list.Node;
            return;
        }
}

void FreeGlobalObjects()
{
    if (!GlobalObjects) return;
    TBaseGameObject* root = GlobalObjects;
    // The waiting deleted nodes first, while the lists they refer to live.
    if (DeletedObjects) DeletedObjects->Tick(0);
    std::vector<TBaseGameObject*> nodes;
    CollectSubtree(root, nodes);
    for (TBaseGameObject* node : nodes) node->Free();
    GlobalObjects = nullptr;
    DeletedObjects = nullptr;
    RootLists().clear();
}
