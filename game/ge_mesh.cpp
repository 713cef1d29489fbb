/*
 * Builds the records that describe a model and serves them to the game and to the code below it. A
 * record missing from the table is loaded by a Lua call on first lookup, and the table is then
 * searched again. Code below the game reads records through the IGameMeshTable object, which is
 * installed during static initialisation. A record also starts the destruction effects of an
 * object, from its "destroyFx" list. Space-object patterns take structure from a parent pattern
 * and then point their mesh link at a model.
 */
#include "game/ge_mesh.h"

#include <algorithm>
#include <exception>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_damage.h"
#include "game/ge_events.h"
#include "game/ge_items.h"
#include "game/ge_param.h"
#include "game/ge_pools.h"
#include "game/ge_settings.h"
#include "render/RE_MeshTable.h"

YORV_REGISTER_GAME_CLASS(TGameMeshTable)
YORV_REGISTER_GAME_CLASS(TGameMesh)
YORV_REGISTER_GAME_CLASS(TGameMeshCilinder)
YORV_REGISTER_GAME_CLASS(TGameMeshNozzle)
YORV_REGISTER_GAME_CLASS(TGameMeshFlare)
YORV_REGISTER_GAME_CLASS(TGameSpaceObjectPattern)

namespace {

// Pool size of the destruction effect objects.
constexpr int32_t kDestroyFxPreset = 150;

// A null childClass leaves the list with its own default class; otherwise entries made without a
// named class get this one.
TBaseGameObjectList* NewList(const char* name, TBaseGameObject* parent, const TClassRef* childClass = nullptr)
{
    auto* list = NewGameNode<TBaseGameObjectList>(name, parent);
    if (childClass) list->SetDefaultChildClass(childClass);
    return list;
}

void NewStrings(TBaseGameObject* parent, std::initializer_list<const char*> names)
{
    for (const char* n : names) NewGameNode<TGameObjectStringParam>(n, parent);
}

void NewFloats(TBaseGameObject* parent, std::initializer_list<const char*> names)
{
    for (const char* n : names) NewGameNode<TGameObjectSubParam>(n, parent);
}

// A child that is missing or of another class reads as an empty string, so callers can't tell it
// from one that is empty.
std::string StringChild(TBaseGameObject* node, const char* name)
{
    auto* p = CachedCast<TGameObjectStringParam>(node->Find(name));
    return p ? p->GetValue() : std::string();
}

// Reads through singleValue without a cast, so the child need not be a TGameObjectSubParam. A
// missing child reads as 0.
float FloatChild(TBaseGameObject* node, const char* name)
{
    TBaseGameObject* p = node->Find(name);
    return p ? p->singleValue() : 0.0f;
}

// T must match the class the child was made with. On a mismatch or a missing child the value is
// silently dropped.
template <class T, class V>
void SetChild(TBaseGameObject* node, const char* name, const V& value)
{
    if (auto* p = CachedCast<T>(node->Find(name))) p->SetValue(value);
}

// For children made as TGameObjectFreeLink; LinkTarget below serves TGameObjectLinkParam. The cast
// decides, so using the wrong one of the two gives nullptr, not an error.
TEngineObject* FreeLinkTarget(TBaseGameObject* node, const char* name)
{
    auto* link = CachedCast<TGameObjectFreeLink>(node->Find(name));
    return link ? link->GetValue() : nullptr;
}

TEngineObject* LinkTarget(TBaseGameObject* node, const char* name)
{
    auto* link = CachedCast<TGameObjectLinkParam>(node->Find(name));
    return link ? link->GetValue() : nullptr;
}

// Without a settings table or the value itself, the full effects stay on.
bool PoorFxOn()
{
    tGameIniTable* ini = GameIniTable();
    TBaseGameObject* value = ini ? ini->PoorFxValue() : nullptr;
    return value && value->singleValue() != 0;
}

void FireOnCreated(TGameObjectFx* fx)
{
    if (TonCreated* ev = fx->OnCreated()) ev->Event();
}

// The game's table as the code below the game sees it.
class TGameMeshTableSeam : public IGameMeshTable {
public:
    TEngineObject* GetMesh(const std::string& model) override
    {
        // The list is looked up on every call and not kept, so this object holds no pointer that
        // could outlive the table.
        TBaseGameObject* table = GetRootList("mesh");
        if (!table) {
            ReportError("TGameMeshTable.Get error: the mesh table does not exist, model " + model, "mhl");
            return nullptr;
        }
        return table->Get(model);
    }
    TEngineObject* GetChild(TEngineObject* node, const std::string& name) override
    {
        auto* n = CachedCast<TBaseGameObject>(node);
        return n ? n->Find(name) : nullptr;
    }
    // Collects the pointers first, so the caller walks its own vector and not the live list. The
    // nodes still belong to the table.
    std::vector<TEngineObject*> GetChildren(TEngineObject* node) override
    {
        std::vector<TEngineObject*> out;
        auto* n = CachedCast<TBaseGameObject>(node);
        if (!n) return out;
        int32_t it;
        n->FirstChild(it);
        TBaseGameObject* child;
        while (n->NextChild(it, child)) out.push_back(child);
        return out;
    }
    std::string GetNodeName(TEngineObject* node) override
    {
        auto* n = CachedCast<TBaseGameObject>(node);
        return n ? n->Name() : std::string();
    }
    std::string GetNodeClass(TEngineObject* node) override { return node ? node->ClassName() : ""; }
    std::string GetText(TEngineObject* node) override
    {
        auto* n = CachedCast<TBaseGameObject>(node);
        return n ? n->stringValue() : std::string();
    }
    float GetFloat(TEngineObject* node) override
    {
        auto* n = CachedCast<TBaseGameObject>(node);
        return n ? n->singleValue() : 0.0f;
    }
    // Goes through stringUpdate, so the node converts the text itself and the caller needn't know
    // its class.
    void SetText(TEngineObject* node, const std::string& text) override
    {
        if (auto* n = CachedCast<TBaseGameObject>(node)) n->stringUpdate(text);
    }
    TEngineObject* GetBSContainer(TEngineObject* mesh) override
    {
        auto* n = CachedCast<TBaseGameObject>(mesh);
        return n ? FreeLinkTarget(n, "BSContainer") : nullptr;
    }
    void SetBSContainer(TEngineObject* mesh, TEngineObject* container) override
    {
        auto* n = CachedCast<TBaseGameObject>(mesh);
        if (!n) return;
        if (auto* link = CachedCast<TGameObjectFreeLink>(n->Find("BSContainer"))) link->SetValue(container);
    }
    std::string GetSetting(const std::string& key) override
    {
        tGameIniTable* ini = GameIniTable();
        return ini ? ini->Text(key) : std::string();
    }
    bool SettingIs(std::string_view key, std::string_view text) override
    {
        tGameIniTable* ini = GameIniTable();
        // With no settings table every setting counts as empty, in step with GetSetting: a
        // comparison with "" is true, with other text false.
        return ini ? ini->TextIs(key, text) : text.empty();
    }
};

TGameMeshTableSeam& Seam()
{
    // Built on first use, because the installer below runs during static initialisation, when the
    // order between source files is not fixed.
    static TGameMeshTableSeam seam;
    return seam;
}

// The flag exists for its initialiser, which installs the table before main starts.
const bool kSeamInstalled = [] {
    GE_InstallMeshTable();
    return true;
}();

}  // namespace

void GE_InstallMeshTable()
{
    // Stores the same address each time, so calling it again changes nothing.
    GameMeshTable = &Seam();
}

// --- The table ------------------------------------------------------------------------------

TBaseGameObject* TGameMeshTable::FindToKeep(const char* name, bool& keep)
{
    // The lookup comes first because it may load the record; the decision on keeping the pointer
    // then rests on the final result, which may be nullptr.
    TBaseGameObject* found = Find(name);
    keep = MayRemember(name, found);
    return found;
}

// Tries the list, then the Lua loader, then the list once more. Example: Find("a") misses and puts
// "a" in Loading_; if the script asks for "a" itself, that inner call gets nullptr and the script
// goes on; the outer call then returns whatever record now bears the name. Loading "a" may still
// load "b", since the guard works by name.
TBaseGameObject* TGameMeshTable::Find(const std::string& name)
{
    if (TBaseGameObject* found = TBaseGameObjectList::Find(name)) return found;
    // The scripts' loader looking the name up again would call itself
    // without end.
    if (!LuaMachine || Loading_.count(name)) return nullptr;
    Loading_.insert(name);
    struct TDone {
        std::set<std::string>& Set;
        const std::string& Name;
        // Runs on every way out, the rethrow included. A name left in the set would never be
        // loaded again.
        ~TDone() { Set.erase(Name); }
    } done{Loading_, name};
    // The name goes in as a value: one compiled chunk serves every name, and
    // no name can be read as code. Its result is not used.
    std::exception_ptr fault;
    try {
        // The machine may hand a fault back or throw it; both end up in one variable and are
        // treated alike below.
        fault = LuaMachine->DoStringWithArgs("updateMeshToEngine((...))", {name});
    } catch (...) {
        fault = std::current_exception();
    }
    if (fault) {
        try {
            std::rethrow_exception(fault);
        } catch (const EShutdownRequested&) {
            // A shutdown request must reach the caller, so it is caught ahead of the general
            // handler, which would turn it into a report and nullptr.
            throw;
        } catch (...) {
            ReportError("TGameMeshTable.Find error: " + GetDebugPath() + ": updateMeshToEngine(" + LuaQuote(name) +
                            ") failed",
                        "mhl");
            return nullptr;
        }
    }
    // Asks the base list, so a script that made no record doesn't start a second load here. The
    // miss isn't remembered: the next Find of this name runs the script again.
    return TBaseGameObjectList::Find(name);
}

// --- The record -----------------------------------------------------------------------------

void TGameMesh::MakeChildren()
{
    // These two get explicit starting values, 1 and 2, which hold until a loader or script writes
    // others. The rest start with the defaults of their classes.
    NewGameNode<TGameObjectSubParam>("defectSizeMultiplier", this)->SetValue(1.0f);
    NewGameNode<TGameObjectIntParam>("BSPhereSubdivide", this)->SetValue(2);
    NewGameNode<TGameObjectFreeLink>("BSContainer", this);
    NewGameNode<TGameObjectFreeLink>("BRULODList", this);
    NewGameNode<TGameObjectIntParam>("dont_use_mesh", this);
    NewGameNode<TGameObjectStringParam>("name", this);
    NewList("cylinders", this, &TGameMeshCilinder::StaticClass());
    NewStrings(this, {"shield", "icon", "path"});
    NewList("nozzles", this, &TGameMeshNozzle::StaticClass());
    NewList("flares", this, &TGameMeshFlare::StaticClass());
    // "collisionFx" shares this entry class, while "damageFx" has its own. spawnDestroyFx also
    // accepts TDestroyFxAbandonedLink entries here, which must be created by naming that class.
    NewList("destroyFx", this, &TDestroyFxLink::StaticClass());
    NewList("damageFx", this, &TGameObjectDamageFxLink::StaticClass());
    NewList("collisionFx", this, &TDestroyFxLink::StaticClass());
    NewGameNode<TSlots>("slots", this);
    NewGameNode<TGamePhysicParams>("physic_params", this);
    NewList("helpersound", this, &TGameObjectStringParam::StaticClass());
    NewStrings(this, {"mapMarker", "defect"});
    NewList("rays", this);
    NewGameNode<TGameMinMaxPhysicParams>("minmax_ph_param", this);
}

void TGameMesh::Create(const std::string& name, TBaseGameObject* parent)
{
    // The base sets up the node before children are hung on it. CreateEmpty follows the same
    // order, so a node made either way has the same children.
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameMesh::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

// Starts one effect for each entry of "destroyFx" and returns the longest "time" among them, so
// that the caller knows how long the destruction lasts. Times of 2, 5 and 3 give 5. With poor
// effects on, or without the list, nothing starts and the result is 0.
float TGameMesh::spawnDestroyFx(TBaseGameObject* object)
{
    float duration = 0;
    if (PoorFxOn()) return 0;
    TBaseGameObject* mesh = this;
    void* p = nullptr;
    // An object that reports its own mesh takes its effects from there; this record is the
    // fallback for a null object or one without a mesh.
    if (object && object->QueryInterface(IID_IGameMeshedObject, &p) && p)
        if (auto* m = CachedCast<TBaseGameObject>(static_cast<IGameMeshedObject*>(p)->GetGameMesh())) mesh = m;
    TBaseGameObject* list = mesh->Find("destroyFx");
    if (!list) return 0;
    TBaseGameObject* objList = GetRootList("obj");
    int32_t it;
    list->FirstChild(it);
    TBaseGameObject* r;
    while (list->NextChild(it, r)) {
        if (CachedCast<TDestroyFxLink>(r)) {
            const float time = FloatChild(r, "time");
            // Counted before the effect is obtained, so the entry's time stands even if the pool
            // yields nothing and the entry is skipped.
            duration = std::max(duration, time);
            TGameObjectDestroyFx* fx = nullptr;
            if (goman) {
                fx = CachedCast<TGameObjectDestroyFx>(
                    goman->GetOrCreate(TGameObjectDestroyFx::StaticClass(), kDestroyFxPreset)->getObject());
                // A pooled object gets its name and parent from Init, the same ones that the
                // branch without a pool passes on creation.
                if (fx) fx->Init("dFx_", objList);
            } else {
                fx = NewGameNode<TGameObjectDestroyFx>("dFx_", objList);
            }
            if (!fx) continue;
            // Each effect starts out as "dFx_", so the suffix is what tells effects in "obj"
            // apart.
            fx->AppendHexToName();
            // Every value is written even when the entry lacks it, so a reused pool object doesn't
            // keep the one from its last run. "onCreated" fires last, once its handlers can read
            // them all.
            SetChild<TGameObjectStringParam>(fx, "helperId", StringChild(r, "helperId"));
            SetChild<TGameObjectFreeLink>(fx, "fxLink", FreeLinkTarget(r, "fxPointer"));
            SetChild<TGameObjectLinkParam>(fx, "objId", static_cast<TEngineObject*>(object));
            SetChild<TGameObjectSubParam>(fx, "time", time);
            FireOnCreated(fx);
        } else if (CachedCast<TDestroyFxAbandonedLink>(r)) {
            const float time = FloatChild(r, "time");
            duration = std::max(duration, time);
            // Wrecks are created directly and not taken from the pool. Their "lifetime" is passed
            // on but doesn't count towards the returned duration; only "time" does.
            auto* wreck = NewGameNode<TAbandonedDestroyFx>("dFx_", objList);
            wreck->AppendHexToName();
            SetChild<TGameObjectSubParam>(wreck, "lifetime", FloatChild(r, "lifetime"));
            SetChild<TGameObjectLinkParam>(wreck, "mesh", LinkTarget(r, "mesh"));
            SetChild<TGameObjectLinkParam>(wreck, "objId", static_cast<TEngineObject*>(object));
            SetChild<TGameObjectSubParam>(wreck, "time", time);
            FireOnCreated(wreck);
        } else {
            // An entry of any other class ends the walk. With times 2, then a foreign entry, then
            // 5, the third effect isn't started and the result is 2.
            ReportError("TGameMesh.spawnDestroyFx error: в таблице \"destroyFx\" корабля " + mesh->GetDebugPath() +
                            " найден обьект класса " + r->ClassName() +
                            " , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ",
                        "mhl");
            return duration;
        }
    }
    return duration;
}

// --- Physics keys and list entries -----------------------------------------------------------

void TGamePhysicParams::MakeChildren()
{
    // The twelve numbers are float children and the two below are text, so code that reads them by
    // cast must use the matching class.
    NewFloats(this, {"ph_StaticRotate90Time", "ph_StartMoveAngle", "ph_MaxPitchAngle", "ph_MaxVelocity",
                     "ph_AccelerateTime", "ph_RotateDistance", "ph_RotateForceMultiply", "ph_RotateFading",
                     "ph_MaxRotateVelocity", "ph_RollForceMultiply", "ph_RollFading", "ph_MaxRollAngle"});
    NewStrings(this, {"ph_Type", "ph_UseInFindWay"});
}

void TGamePhysicParams::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGamePhysicParams::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameMeshCilinder::MakeChildren()
{
    // Each helper makes children of one class, so the calls alternate to create them in the order
    // mesh, name, frequency, type, onship_object.
    NewStrings(this, {"mesh", "name"});
    NewFloats(this, {"frequency"});
    NewStrings(this, {"type", "onship_object"});
}

void TGameMeshCilinder::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameMeshCilinder::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameMeshNozzle::MakeChildren()
{
    // "color" is text, like "texture", and can't be read through a float cast.
    NewStrings(this, {"helper_name", "fx_name"});
    NewFloats(this, {"size"});
    NewStrings(this, {"texture", "color"});
    NewFloats(this, {"percents", "frequency"});
}

void TGameMeshNozzle::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameMeshNozzle::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameMeshFlare::MakeChildren()
{
    // "dynamic" is a float child here, not a string or an integer, so SetChild reaches it only as
    // TGameObjectSubParam.
    NewStrings(this, {"max_point_name", "texture", "texture_interface", "animation"});
    NewFloats(this, {"phase", "dynamic", "frequency", "size"});
}

void TGameMeshFlare::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameMeshFlare::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

// --- Space-object patterns -------------------------------------------------------------------

void TGameSpaceObjectPattern::MakeChildren()
{
    NewGameNode<TGameObjectStringParam>("parent", this);
    NewGameNode<TGameMeshLink>("mesh", this);
    NewGameNode<TGameObjectStringParam>("spacemodel", this);
    auto* ev = NewGameNode<TonCreated>("onCreatedSO", this);
    // The handler keeps a bare pointer to this pattern. The event is the pattern's own child, so
    // it must not be handed to another owner that outlives the pattern.
    ev->SetHandler([this](TEngineObject*, TEngineObject*) { onCreatedSOFunc(); });
    // An empty pool node waits inactive.
    if (IsDeleted()) ev->Deactivate();
}

void TGameSpaceObjectPattern::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameSpaceObjectPattern::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

bool TGameSpaceObjectPattern::QueryInterface(const TGUID& iid, void** out)
{
    // The spawner interface is a separate base, so the pointer must be converted here, before its
    // type is lost in void.
    if (iid == IID_IGameObjectSpawner) {
        *out = static_cast<IGameObjectSpawner*>(this);
        return true;
    }
    return TBaseGameObjectList::QueryInterface(iid, out);
}

// Fills the pattern from its parent, then brings the mesh link into line with "spacemodel". The
// parent name "default" marks a pattern with nothing to copy.
void TGameSpaceObjectPattern::onCreatedSOFunc()
{
    const std::string parentName = StringChild(this, "parent");
    if (parentName != "default") {
        TBaseGameObject* patterns = GetRootList("spaceobj");
        TBaseGameObject* source = patterns ? patterns->Get(parentName) : nullptr;
        // An unknown parent stops the whole step, so the mesh link also stays as it was.
        if (!source) return;
        source->CopyStructureTo(this);
    }
    auto* link = CachedCast<TGameMeshLink>(Find("mesh"));
    if (!link) return;
    // Read after the copy, which may have changed this node's children.
    const std::string model = StringChild(this, "spacemodel");
    auto* current = CachedCast<TBaseGameObject>(link->GetValue());
    // A link that already points at the right model is left alone, which spares a needless update.
    // If it points at "a" and "spacemodel" says "b", or it has no target yet, it is updated by
    // name.
    if (current && current->Name() == model) return;
    link->stringUpdate(model);
}
