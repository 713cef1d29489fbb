/*
 * Runs the AI models of scene objects: a model is a list node kept under its owner as "ai",
 * holding events bound to its own methods beside the links and parameters those methods read by
 * name. Control passes from event to event: the anchor and patrol checks, for example, measure a
 * range and fire the event for the outcome. Setting the model name on an owner shuts the old model
 * down, makes a new one of the class named in the Lua table "ai" and lets the script's setAi fill
 * it. Setting the current enemy keeps the "targeted" lists of the old and the new enemy in step.
 * SendAiMessage fires a named event on up to two allies in range.
 */
#include "game/ge_ai.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_effects.h"
#include "game/ge_env.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_script.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"

// Model classes must be registered here: TGameObjectAiModelLink::SetValue finds them by the text
// of "engineType", and an unknown name leaves the owner without a new model.
YORV_REGISTER_GAME_CLASS(TGameAiEvent)
YORV_REGISTER_GAME_CLASS(TGameObjectBaseAIModel)
YORV_REGISTER_GAME_CLASS(TGameObjectEmptyShipAIModel)
YORV_REGISTER_GAME_CLASS(TCurEnemyLink)
YORV_REGISTER_GAME_CLASS(TGameObjectAiModelLink)

namespace {

// A missing child and a child of another class look the same to the caller: both give nullptr, and
// neither is reported as Get would do. The const_cast is needed because Find is not const.
template <class T>
T* ChildOf(const TBaseGameObject* node, const char* name)
{
    return node ? CachedCast<T>(const_cast<TBaseGameObject*>(node)->Find(name)) : nullptr;
}

// Takes nullptr, so a handler can pass a look-up straight in and a missing event simply does
// nothing.
void Fire(TGameEvent* ev)
{
    if (ev) ev->Event();
}

// nullptr for a missing link, an empty one, or a target that is no scene object; callers need only
// one test.
TBaseGameSceneObject* SceneObjectOf(TGameObjectFreeLink* link)
{
    return link ? CachedCast<TBaseGameSceneObject>(link->GetValue()) : nullptr;
}

}  // namespace

// --- TGameObjectBaseAIModel ----------------------------------------------------------------

TGameAiEvent* TGameObjectBaseAIModel::BoundEvent(const char* name, THandler handler)
{
    auto* ev = NewGameNode<TGameAiEvent>(name, this);
    // The handler keeps a plain pointer to the model. The event is made as the model's own child,
    // so it must not be moved under another node and fired after the model is gone.
    ev->SetHandler([this, handler](TEngineObject* obj, TEngineObject* data) { (this->*handler)(obj, data); });
    return ev;
}

// Needs the child list to exist, so both Create and CreateEmpty call it after the base class has
// done its part.
void TGameObjectBaseAIModel::MakeChildren()
{
    NewGameNode<TGameObjectFreeLink>("defCurObj", this);
    NewGameNode<TGameObjectMemory>("memory", this);
    BoundEvent("onInit", &TGameObjectBaseAIModel::onInitFunc);
    BoundEvent("onShutdown", &TGameObjectBaseAIModel::onShutdownFunc);
    BoundEvent("onScan", &TGameObjectBaseAIModel::onScanFunc);
}

void TGameObjectBaseAIModel::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameEventList::Create(name, parent);
    MakeChildren();
}

void TGameObjectBaseAIModel::CreateEmpty()
{
    TGameEventList::CreateEmpty();
    MakeChildren();
}

// Builds the memory anew on each scan instead of updating it, so objects that have left the list
// "obj" are not remembered any longer.
void TGameObjectBaseAIModel::onScanFunc(TEngineObject*, TEngineObject*)
{
    TGameObjectMemory* memory = Memory();
    if (!memory) return;
    memory->DeleteAll();
    // Deleted children leave holes in the list; packing drops them before the refill.
    memory->PackChildren();
    TBaseGameObject* objects = GetRootList("obj");
    if (!objects || !objects->Children()) return;
    // By index: a memorised range may make or drop objects.
    for (size_t i = 0; i < objects->Children()->size(); ++i)
        if (TBaseGameObject* obj = (*objects->Children())[i]) memorize(obj);
}

void TGameObjectBaseAIModel::memorize(TBaseGameObject* obj)
{
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    // Only live scene objects of class 2 with a body are memorised, and never the model's own
    // owner.
    if (!scene || scene->IsDeleted() || scene->SOClass() != 2 || !scene->GetBRU() || obj == getOwner()) return;
    TGameObjectMemory* memory = Memory();
    if (!memory) return;
    // Memory nodes are keyed by the object's name: a name already present keeps its node and its
    // object link, and only the range is written again.
    auto* node = CachedCast<TGameObjectMemoryNode>(memory->Find(obj->Name()));
    if (!node) {
        node = NewGameNode<TGameObjectMemoryNode>(obj->Name(), memory);
        node->Obj()->SetValue(obj);
    }
    node->Range()->SetValue(getRangeToObj(obj));
}

// Measures nothing: the answer is 0 for every object, and one without a body is reported as well.
// TGameObjectEmptyShipAIModel has the real measurement.
float TGameObjectBaseAIModel::getRangeToObj(TBaseGameObject* obj)
{
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    if (!scene || !scene->GetBRU())
        ReportError("TGameObjectTurretAIModel.getRangeToObj [" + GetDebugPath() + "] error : " +
                        (obj ? obj->GetDebugPath() : std::string("nil")) + " - _obj.hex=nil",
                    "mhl");
    return 0;
}

TGameObjectFreeLink* TGameObjectBaseAIModel::DefCurObj() const
{
    return Link("defCurObj");
}

TGameObjectMemory* TGameObjectBaseAIModel::Memory() const
{
    return ChildOf<TGameObjectMemory>(this, "memory");
}

namespace {

// The first eight bytes of a name (fewer for a shorter one), as one word:
// a hot name is told from the others by one compare each.
constexpr uint64_t NamePrefix(const char* name)
{
    uint64_t prefix = 0;
    // The first character lands in the lowest byte and unused bytes stay 0: "abc" gives 0x636261.
    // The cast to uint8_t keeps a character above 127 from spreading its sign bit over the higher
    // bytes.
    for (int i = 0; i < 8 && name[i]; ++i) prefix |= uint64_t(uint8_t(name[i])) << (8 * i);
    return prefix;
}

// Stands in for std::strlen, which the standard does not offer in constant expressions; the tables
// below are computed at compile time.
constexpr size_t NameLength(const char* name)
{
    size_t n = 0;
    while (name[n]) ++n;
    return n;
}

// A table of names asked for by text: each name's prefix and length, so a
// name is told from the others without reading their texts.
template <size_t N>
struct TNameTable {
    // Borrowed, not copied: the array of names must outlive the table.
    const char* const* Names;
    std::array<uint64_t, N> Prefixes{};
    std::array<uint32_t, N> Lengths{};
    constexpr explicit TNameTable(const char* const (&names)[N]) : Names(names)
    {
        for (size_t i = 0; i < N; ++i) {
            Prefixes[i] = NamePrefix(names[i]);
            Lengths[i] = static_cast<uint32_t>(NameLength(names[i]));
        }
    }
    // The place of name in the table, or -1.
    int IndexOf(const char* name, size_t length) const
    {
        // Prefix and length settle most comparisons. "onAttack" and "onAttacked" share their eight
        // bytes but differ in length, 8 against 10; "curAttackTarget" and "curAttackRocket" agree
        // in both, 15 characters each, so only the full comparison tells them apart.
        const uint64_t prefix = NamePrefix(name);
        for (size_t i = 0; i < N; ++i)
            if (Prefixes[i] == prefix && Lengths[i] == length && std::memcmp(name, Names[i], length) == 0)
                return static_cast<int>(i);
        return -1;
    }
};

// A name's place in these tables is also the index of its remembered link in HotLinks_ or
// EventLinks_, so those arrays must have a slot for every name.
constexpr TNameTable kHotLinkTable(TGameObjectBaseAIModel::HotLinkNames);
constexpr TNameTable kAiEventTable(TGameObjectBaseAIModel::AiEventNames);

}  // namespace

int TGameObjectBaseAIModel::HotLinkIndex(const char* name, size_t length)
{
    return kHotLinkTable.IndexOf(name, length);
}

int TGameObjectBaseAIModel::AiEventIndex(const char* name, size_t length)
{
    return kAiEventTable.IndexOf(name, length);
}

// The quiet look-up: a missing event or a child of another class gives nullptr. The const_cast
// lets a const model refresh its remembered link.
TGameEvent* TGameObjectBaseAIModel::AiEvent(const char* name) const
{
    // Fired by name from the handlers and the tasks: the list is long.
    if (const int i = AiEventIndex(name, std::strlen(name)); i >= 0)
        return const_cast<TGameObjectBaseAIModel*>(this)->LinkedChild(EventLinks_[i], AiEventNames[i]);
    return ChildOf<TGameEvent>(this, name);
}

TGameEvent* TGameObjectBaseAIModel::GetEvent(const std::string& name)
{
    if (const int i = AiEventIndex(name.c_str(), name.size()); i >= 0) {
        TGameEvent* ev = LinkedChild(EventLinks_[i], AiEventNames[i]);
        // A child of that name but of another class ends here with nullptr. Only a missing child
        // goes on to Get, which reports it.
        if (EventLinks_[i].Node) return ev;
    }
    return CachedCast<TGameEvent>(Get(name));
}

// The remembered answer serves the normal case; Get runs only when there is none, so that the
// missing child is reported.
TBaseGameObject* TGameObjectBaseAIModel::MessRadius()
{
    if (TBaseGameObject* node = LinkedChild(MessRadiusLink_, "messRadius")) return node;
    return Get("messRadius");
}

TGameObjectStringParam* TGameObjectBaseAIModel::OwnerModelName()
{
    // The child belongs to the owner, not to this model, so the link also remembers the owner's
    // handle and starts again when the model has another parent. Without a parent the answer is
    // nullptr.
    return LinkedChildOf(Parent_, OwnerModelNameLink_, "ai_model");
}

TGameObjectFreeLink* TGameObjectBaseAIModel::Link(const char* name) const
{
    // The model's list is long and its names lie apart on the heap: a scan
    // met a few dozen lines. The hot names keep their answers while the
    // list's generation stands.
    if (const int i = HotLinkIndex(name, std::strlen(name)); i >= 0)
        return const_cast<TGameObjectBaseAIModel*>(this)->LinkedChild(HotLinks_[i], HotLinkNames[i]);
    return ChildOf<TGameObjectFreeLink>(this, name);
}

// Same answer as Get, the report of a missing child included, but hot names skip the scan of the
// list.
TBaseGameObject* TGameObjectBaseAIModel::GetChild(const std::string& name)
{
    if (const int i = HotLinkIndex(name.c_str(), name.size()); i >= 0) {
        // The look-up leaves Find's answer in the link, of any class.
        LinkedChild(HotLinks_[i], HotLinkNames[i]);
        if (TBaseGameObject* node = HotLinks_[i].Node) return node;
    }
    return Get(name);
}

TGameObjectBaseAIModel* TGameObject::AiModel() const
{
    // nullptr also when a child "ai" exists but is no AI model; SendAiMessage then falls back to
    // the plain look-up.
    return const_cast<TGameObject*>(this)->LinkedChild(AiLink_, "ai");
}

// Scans the child list on every call and gives nullptr for a missing or differently typed child,
// so callers choose their own default.
TGameObjectSubParam* TGameObjectBaseAIModel::Float(const char* name) const
{
    return ChildOf<TGameObjectSubParam>(this, name);
}

TGameObjectIntParam* TGameObjectBaseAIModel::Int(const char* name) const
{
    return ChildOf<TGameObjectIntParam>(this, name);
}

TBaseGameSceneObject* TGameObjectBaseAIModel::OwnerObject() const
{
    return CachedCast<TBaseGameSceneObject>(getOwner());
}

// --- TGameObjectEmptyShipAIModel -----------------------------------------------------------

void TGameObjectEmptyShipAIModel::MakeChildren()
{
    using M = TGameObjectEmptyShipAIModel;
    // Handlers of this class are cast to the base's pointer type that BoundEvent takes. That is
    // valid because the event calls them on this very object, which is of the derived class.
    auto event = [this](const char* name, void (M::*handler)(TEngineObject*, TEngineObject*)) {
        BoundEvent(name, static_cast<THandler>(handler));
    };
    auto link = [this](const char* name) { NewGameNode<TGameObjectFreeLink>(name, this); };
    auto real = [this](const char* name, float value) { NewGameNode<TGameObjectSubParam>(name, this)->SetValue(value); };
    auto whole = [this](const char* name, int32_t value) {
        NewGameNode<TGameObjectIntParam>(name, this)->SetValue(value);
    };
    NewGameNode<TGameAiEnemies>("enemies", this);
    NewGameNode<TGameAiPatrols>("patrols", this);
    link("curPatrolPoint");
    // The names are look-up keys exactly as spelled here; changing one means changing every place
    // that asks for it, the remembered name tables included.
    event("searshNewPatrolPoint", &M::searshNewPatrolPointFunc);
    event("werifyPatrolRange", &M::werifyPatrolRangeFunc);
    event("onPatrolInProcess", &M::onPatrolInProcessFunc);
    event("onPatrolEnding", &M::onPatrolEndingFunc);
    link("assistEnemy");
    link("helpEnemy");
    link("attackEnemy");
    // Not a plain free link: its SetValue also maintains the enemies' "targeted" lists.
    NewGameNode<TCurEnemyLink>("curEnemy", this);
    link("curAlly");
    link("curAnchor");
    real("maxAnchorRange", 0);
    real("inAnchorRange", 0);
    // The two angles, in degrees, feed newRndPointFunc.
    whole("minManeurAngle", 20);
    whole("maxManeurAngle", 60);
    event("newRndPoint", &M::newRndPointFunc);
    link("curManeurPoint");
    link("curAttackTarget");
    real("maxAttackRange", 2500);
    real("minAttackRange", 1000);
    event("werifyAttackDistance", &M::werifyAttackDistanceFunc);
    event("onNormalAttackDistance", &M::onNormalAttackDistanceFunc);
    event("onSmallAttackDistance", &M::onSmallAttackDistanceFunc);
    event("onLargeAttackDistance", &M::onLargeAttackDistanceFunc);
    event("onLostTarget", &M::onLostTargetFunc);
    whole("nearAttackedObj", 0);
    event("searshBestEnemy", &M::searshBestEnemyFunc);
    event("searshBestAlly", &M::searshBestAllyFunc);
    event("onOutFromCurAnchor", &M::onOutFromCurAnchorFunc);
    event("onInToCurAnchor", &M::onInToCurAnchorFunc);
    event("werifyAnchorDistance", &M::werifyAnchorDistanceFunc);
    event("onAttack", &M::onAttackFunc);
    event("onAttacked", &M::onAttackedFunc);
    event("activateBestWeapon", &M::activateBestWeaponFunc);
    // The reach of SendAiMessage, which reads it through MessRadius.
    real("messRadius", 2000);
    event("help", &M::helpFunc);
    event("assist", &M::assistFunc);
    event("werifyDP", &M::werifyDPFunc);
    event("onSmallDP", &M::onSmallDPFunc);
    event("compareParam", &M::compareParamFunc);
    event("onImLooser", &M::onImLooserFunc);
    event("onRocketLock", &M::onRocketLockFunc);
    link("curAttackRocket");
    event("enableFluctuationMove", &M::enableFluctuationMoveFunc);
    event("disableFluctuationMove", &M::disableFluctuationMoveFunc);
    event("onDamage", &M::onDamageFunc);
    event("onDamaged", &M::onDamagedFunc);
}

void TGameObjectEmptyShipAIModel::Create(const std::string& name, TBaseGameObject* parent)
{
    // The base goes first: it makes the child list and its own children, which therefore come
    // before the ones added here.
    TGameObjectBaseAIModel::Create(name, parent);
    MakeChildren();
}

void TGameObjectEmptyShipAIModel::CreateEmpty()
{
    TGameObjectBaseAIModel::CreateEmpty();
    MakeChildren();
}

void TGameObjectEmptyShipAIModel::Delete()
{
    // A second call, or one made from inside a running Delete, must not touch the links again.
    if (Deleted_ || Deleting_) return;
    // Through the setter: a plain delete left the owner in the enemy's
    // "targeted" list, where it blocked the next model from that enemy and
    // counted against the player's attacker limit.
    if (TGameObjectFreeLink* enemy = Link("curEnemy")) enemy->SetValue(nullptr);
    // The counter is a child and goes with the subtree, so its handle is forgotten too.
    FluctuationCounter_ = 0;
    // Comes last because it detaches the model, while clearing "curEnemy" above needs the owner to
    // find itself in the enemy's list.
    TGameObjectBaseAIModel::Delete();
}

float TGameObjectEmptyShipAIModel::getRangeToObj(TBaseGameObject* obj)
{
    TBaseGameSceneObject* owner = OwnerObject();
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    // Without two bodies the range counts as immensely far, not as 0: a patrol point without a
    // body is never taken as reached.
    if (!owner || !scene || !owner->GetBRU() || !scene->GetBRU()) return 1e10f;
    return static_cast<float>(GetHexRange(owner->GetBRU(), scene->GetBRU()));
}

void TGameObjectEmptyShipAIModel::werifyAnchorDistanceFunc(TEngineObject*, TEngineObject*)
{
    TBaseGameSceneObject* anchor = SceneObjectOf(Link("curAnchor"));
    if (!anchor || !anchor->GetBRU()) return;
    const float r = getRangeToObj(anchor);
    const float m = Float("maxAnchorRange") ? Float("maxAnchorRange")->GetValue() : 0.0f;
    const float inside = Float("inAnchorRange") ? Float("inAnchorRange")->GetValue() : 0.0f;
    // The band between 0.6 of the maximum and the maximum keeps the state from flickering. With a
    // maximum of 1000, range 1100 fires the "out" event; 700 fires it only while "inAnchorRange"
    // is 0; 500 fires the "in" event unless the flag is already 1. The flag is only read here, so
    // its change is left to others.
    if (r > m)
        Fire(AiEvent("onOutFromCurAnchor"));
    else if (r > 0.6f * m && inside == 0)
        Fire(AiEvent("onOutFromCurAnchor"));
    else if (r <= 0.6f * m && inside != 1)
        Fire(AiEvent("onInToCurAnchor"));
}

void TGameObjectEmptyShipAIModel::werifyPatrolRangeFunc(TEngineObject*, TEngineObject*)
{
    TBaseGameSceneObject* point = SceneObjectOf(Link("curPatrolPoint"));
    // A patrol without a point counts as ended, the same outcome as reaching the point.
    if (!point) {
        Fire(AiEvent("onPatrolEnding"));
        return;
    }
    TBaseGameSceneObject* owner = OwnerObject();
    TGameObjectSubParam* radius = owner ? owner->FloatChild("radius") : nullptr;
    // The point is reached within twice the owner's radius: with radius 50, range 90 ends the
    // patrol and range 120 continues it. A missing radius counts as 0.
    if (2 * (radius ? radius->GetValue() : 0.0f) >= getRangeToObj(point))
        Fire(AiEvent("onPatrolEnding"));
    else
        Fire(AiEvent("onPatrolInProcess"));
}

void TGameObjectEmptyShipAIModel::newRndPointFunc(TEngineObject*, TEngineObject*)
{
    TGameObjectFreeLink* maneur = Link("curManeurPoint");
    if (!maneur) return;
    // The previous point is removed before anything is checked, so a call that cannot place a new
    // one leaves the link empty.
    if (auto* old = CachedCast<TBaseGameObject>(maneur->GetValue())) {
        old->Delete();
        maneur->SetValue(nullptr);
    }
    TBaseGameSceneObject* target = SceneObjectOf(DefCurObj());
    TBaseGameSceneObject* owner = OwnerObject();
    TBaseGameObject* objects = GetRootList("obj");
    // A point is placed from both bodies; without either there is nothing
    // to measure from.
    if (!target || !owner || !target->GetBRU() || !owner->GetBRU() || !objects) return;
    auto* trigger = NewGameNode<TGameDinamicTrigger>("ap_", objects);
    // Linked at once, so that the next call finds this trigger and deletes it.
    maneur->SetValue(trigger);
    trigger->AppendHexToName();
    const int32_t minAngle = Int("minManeurAngle") ? Int("minManeurAngle")->GetValue() : 0;
    const int32_t maxAngle = Int("maxManeurAngle") ? Int("maxManeurAngle")->GetValue() : 0;
    // Added to the maximum, not the minimum; no spread when the maximum is
    // not above the minimum.
    const int32_t spread = maxAngle > minAngle ? static_cast<int32_t>(rtl::Random(uint32_t(maxAngle - minAngle))) : 0;
    // With the default 20 and 60 the draw is Random(40), and a draw of 15 gives 75 degrees. With
    // equal limits the angle is the maximum itself.
    const int32_t angle = maxAngle + spread;
    TD3DXVector3 p{}, t{};
    owner->GetBRU()->GetPosition(p);
    target->GetBRU()->GetPosition(t);
    // When no helper is made, the trigger stays in "obj" and in the link, but gets no body here.
    if (TBaseRenderUnit* helper = SpawnAsmHelper(p, t, 900000.0f, DegToRad(static_cast<float>(angle))))
        trigger->SetBRUHex(helper);
}

TGameTimeEffect* TGameObjectEmptyShipAIModel::FluctuationCounter() const
{
    // Kept as a handle, not a pointer, since the counter may be freed apart from the model. A node
    // waiting in "deleted" can still answer to its handle, hence the checks of the deleted flag
    // and the parent.
    auto* counter = FluctuationCounter_ ? FindObjectByHandleAs<TGameTimeEffect>(FluctuationCounter_) : nullptr;
    return counter && !counter->IsDeleted() && counter->Parent() == this ? counter : nullptr;
}

void TGameObjectEmptyShipAIModel::enableFluctuationMoveFunc(TEngineObject*, TEngineObject*)
{
    TBaseGameSceneObject* owner = OwnerObject();
    if (!AiPilot().HasComponent(owner)) {
        ReportError("TGameObjectEmptyShipAIModel.enableFluctuationMoveFunc error: TNPCPhysicComponent=nil", "mhl");
        return;
    }
    AiPilot().StartFluctuationMove(owner, 1.2f, 30.0f, 40.0f, 200.0f);
    // A repeated call starts the movement again but leaves a living counter as it is, so there is
    // never a second one.
    if (FluctuationCounter()) return;
    auto* counter = NewGameNode<TGameTimeEffect>("fluctuationCounter", this);
    counter->TimeMax()->SetValue(5.0f);
    // The counter is tied to the event that stops the movement, so enabling also arranges the end.
    counter->FuncLink()->SetValue(AiEvent("disableFluctuationMove"));
    FluctuationCounter_ = counter->Handle();
}

void TGameObjectEmptyShipAIModel::disableFluctuationMoveFunc(TEngineObject*, TEngineObject*)
{
    TBaseGameSceneObject* owner = OwnerObject();
    if (!AiPilot().HasComponent(owner)) {
        ReportError("TGameObjectEmptyShipAIModel.disableFluctuationMoveFunc error: TNPCPhysicComponent=nil", "mhl");
        return;
    }
    AiPilot().StopFluctuationMove(owner);
    // Forgetting the handle makes the next enable create a fresh counter.
    FluctuationCounter_ = 0;
}

TGameAiEnemies* TGameObjectEmptyShipAIModel::Enemies() const
{
    return ChildOf<TGameAiEnemies>(this, "enemies");
}

TGameAiPatrols* TGameObjectEmptyShipAIModel::Patrols() const
{
    return ChildOf<TGameAiPatrols>(this, "patrols");
}

// --- TCurEnemyLink -------------------------------------------------------------------------

void TCurEnemyLink::SetValue(TEngineObject* obj)
{
    // Setting the same target again leaves the lists alone, so the owner is not added a second
    // time.
    if (obj != Target_) {
        auto* model = CachedCast<TGameObjectBaseAIModel>(Parent_);
        TBaseGameObject* owner = model ? model->getOwner() : nullptr;
        // What the lists hold is the model's owner, not the model; without an owner there is
        // nothing to enter or remove.
        if (owner) {
            if (auto* old = CachedCast<TBaseGameObject>(Target_))
                if (auto* list = CachedCast<TSmartList>(old->Find("targeted"))) list->RemoveObject(owner);
            if (auto* now = CachedCast<TBaseGameObject>(obj))
                if (auto* list = CachedCast<TSmartList>(now->Find("targeted"))) list->AddObject(owner);
        }
    }
    // Must follow the list changes: until this call Target_ is still the old enemy.
    TGameObjectFreeLink::SetValue(obj);
}

// --- TGameObjectAiModelLink ----------------------------------------------------------------

void TGameObjectAiModelLink::SetValue(const std::string& value)
{
    TBaseGameObject* owner = Parent_;
    // A parameter without a parent has no object to give a model to and just keeps the text.
    if (!owner) {
        TGameObjectStringParam::SetValue(value);
        return;
    }
    // The anchor and its range outlive the change of model: they are read from the old one before
    // it is deleted and written into the new one below.
    float anchorRange = 0;
    TEngineObject* anchor = nullptr;
    if (auto* old = CachedCast<TGameObjectBaseAIModel>(owner->Find("ai"))) {
        if (TGameObjectSubParam* range = old->Float("maxAnchorRange")) anchorRange = range->GetValue();
        if (TGameObjectFreeLink* link = old->Link("curAnchor")) anchor = link->GetValue();
        // Fired while the old model still has its owner and children, which Delete takes away.
        Fire(old->AiEvent("onShutdown"));
        old->Delete();
    }
    const std::string name = value.empty() ? std::string("dummy") : value;
    // The name goes into the expressions quoted: a name can hold any text.
    const std::string entry = "ai[" + LuaQuote(name) + "]";
    // A zero or empty answer means that the scripts have no such entry. The old model is already
    // gone by now, and on this and the later early returns the stored name keeps its former text.
    const std::string length = LuaEvalStr("length(" + entry + ")");
    if (length == "0" || length.empty()) {
        ReportError("TGameObjectAiModelLink.setValue error ai[\"" + name + "\"]== nil\"", "mhl");
        return;
    }
    const std::string className = LuaEvalStr(entry + ".engineType");
    const TClassRef* cls = GameClassManager().FindClass(className);
    if (!cls) return;
    TBaseGameObject* node = CreateGameNode(*cls, "ai", owner);
    auto* model = CachedCast<TGameObjectBaseAIModel>(node);
    if (!model) {
        // A node of the wrong class has already been hung under the owner as "ai", so it must be
        // removed again.
        if (node) node->Delete();
        ReportError("TGameObjectAiModelLink.setValue error: " + className + " of " + entry + " is no AI model", "mhl");
        return;
    }
    // Restored before setAi runs, so the script works on a model that already has its anchor.
    if (TGameObjectSubParam* range = model->Float("maxAnchorRange")) range->SetValue(anchorRange);
    if (TGameObjectFreeLink* link = model->Link("curAnchor")) link->SetValue(anchor);
    GameLuaCall("setAi(...)", {owner->GetPath(), name},
            "TGameObjectAiModelLink.setValue error: setAi(" + LuaQuote(owner->GetPath()) + ", " + LuaQuote(name) +
                ") failed");
    // Stores the name in use, so an empty value is kept as "dummy".
    TGameObjectStringParam::SetValue(name);
}

// --- SendAiMessage --------------------------------------------------------------------------

void SendAiMessage(TGameObjectBaseAIModel* model, const std::string& message)
{
    TBaseGameSceneObject* owner = model ? model->OwnerObject() : nullptr;
    // Remembered between calls, one per thread, so the root list is not looked up by name for each
    // message.
    thread_local TRootListLink objectsLink;
    TBaseGameObject* objects = LinkedRootList<TBaseGameObject>(objectsLink, "obj");
    if (!owner || !objects || !objects->Children()) return;
    TBaseGameObject* radiusNode = model->MessRadius();
    // A missing radius counts as 0.
    const float radius = radiusNode ? radiusNode->singleValue() : 0.0f;
    // Ranges are hull to hull from the sender's body.
    TBaseRenderUnit* body = owner->GetBRU();
    if (!body) return;
    TGameObjectFreeLink* def = model->DefCurObj();
    THexRangesTo ranges(body);
    int32_t reached = 0;
    // Allies are taken in list order, not by distance, and the loop stops after two. The size is
    // read on every pass because a fired event may change the list.
    for (size_t i = 0; i < objects->Children()->size() && reached < 2; ++i) {
        auto* x = CachedCast<TBaseGameSceneObject>((*objects->Children())[i]);
        if (!x || x == owner || x->IsDeleted()) continue;
        // Asked once: every ship of the list is measured.
        TBaseRenderUnit* xBody = x->GetBRU();
        if (!xBody || x->SOClass() != 2) continue;
        // The edge belongs to the reach: with a radius of 2000, a range of exactly 2000 still gets
        // the message.
        if (static_cast<float>(ranges.RangeOf(xBody)) > radius) continue;
        // The attitude is rounded before the test: 50.4 becomes 50 and is skipped, 50.6 becomes 51
        // and passes.
        if (rtl::Round(FractionAttitude(owner, x)) < 51) continue;
        // The ally's model and its owner's "ai_model" through remembered
        // look-ups: the ship's and the model's lists are long. Anything
        // else takes the plain path, with Get's faults.
        auto* ship = CachedCast<TGameObject>(x);
        TGameObjectBaseAIModel* allyModel = ship ? ship->AiModel() : nullptr;
        // OwnerModelName reads from the model's parent, so a model with another parent would
        // answer for the wrong object.
        if (allyModel && allyModel->Parent() != x) allyModel = nullptr;
        TGameObjectStringParam* aiModel = allyModel ? allyModel->OwnerModelName() : x->StringChild("ai_model");
        // An ally without a model name is passed over and does not use up one of the two places.
        if (!aiModel || aiModel->GetValue().empty()) continue;
        TGameEvent* ev = nullptr;
        if (allyModel) {
            ev = allyModel->GetEvent(message);
        } else if (TBaseGameObject* ai = x->Get("ai")) {
            auto* aiList = CachedCast<TGameObjectBaseAIModel>(ai);
            ev = aiList ? aiList->GetEvent(message) : CachedCast<TGameEvent>(ai->Get(message));
        }
        if (!ev) continue;
        // The event carries the sender as its object and the sender's "defCurObj" target, or
        // nullptr, as its data; both must be set before it fires.
        ev->SetEventObj(owner);
        ev->SetEventData(def ? def->GetValue() : nullptr);
        ev->Event();
        // The ally's reply may move the sender.
        ranges.Forget();
        ++reached;
    }
}
