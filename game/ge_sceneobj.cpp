// Scene objects, game objects, fractions, cargo, targeted objects and
// detectors (declared in ge_objects.h).
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_ai.h"
#include "game/ge_bodies.h"
#include "game/ge_damage.h"
#include "game/ge_effects.h"
#include "game/ge_env.h"
#include "game/ge_items.h"
#include "game/ge_mesh.h"
#include "game/ge_nodevals.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_settings.h"
#include "game/ge_stat.h"
#include "physics/CA_GameCamera.h"
#include "physics/PE_BaseAIUnit.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"
#include "render/RE_TEngine.h"
#include "scene/RE_GameOps.h"

// Builds and runs the objects of a space scene as nodes of the game tree: an object's mesh, body,
// events, statistics and links are named children, found by name or through remembered links.
// Create makes the children, Init binds the events and then activates onCreated, whose handler
// makes the body. Damage runs through onDamagedFunc, which may fire onDestroyed; that handler
// starts the destruction effects and hands onDeleted to a timer. Attitudes between fractions, with
// 50 as the neutral value, decide friend and foe in the damage, stealth and detection code. The
// detector list rebuilds the "detected" flags of the targets on its own tick.
YORV_REGISTER_GAME_CLASS(TBaseGameSceneObject)
YORV_REGISTER_GAME_CLASS(TGameObject)
YORV_REGISTER_GAME_CLASS(TGameObjects)
YORV_REGISTER_GAME_CLASS(TFraction)
YORV_REGISTER_GAME_CLASS(TGameObjectCargo)
YORV_REGISTER_GAME_CLASS(TGameTargetedObjectLink)
YORV_REGISTER_GAME_CLASS(TGameDetectorLink)
YORV_REGISTER_GAME_CLASS(TGameTargetedObjects)
YORV_REGISTER_GAME_CLASS(TGameDetectors)

namespace {

// Gives null when the node is null, the child is missing or the child has another class, so
// callers can chain look-ups and test once at the end. The const_cast is there because Find is not
// a const method.
template <class T>
T* ChildAs(const TBaseGameObject* node, const char* name)
{
    return node ? CachedCast<T>(const_cast<TBaseGameObject*>(node)->Find(name)) : nullptr;
}

float Constant(const char* name) { return GameConstant(name); }

// Null when the object has no "param" child, so callers test the result before they read Cur or
// Max.
TGameObjectParam* StatParam(const TGameObject& obj, const char* name)
{
    TGameObjectParams* params = obj.Params();
    return params ? CachedCast<TGameObjectParam>(params->Get(name)) : nullptr;
}

// Zero stands both for an empty statistic and for a missing one. A caller that must tell them
// apart tests the pointer first, as onDamagedFunc does with durability.
float CurOf(TGameObjectParam* p)
{
    return p && p->Cur() ? p->Cur()->GetValue() : 0.0f;
}

// Without a camera the request is dropped, so callers need no check of their own.
void Quake(float time, float power, float frequency)
{
    if (GameCamera) GameCamera->StartQuake(true, time, power, frequency);
}

// The owner of an entry of "targetedObjects" or "gameDetectors".
// "fraction" of owner as Find gives it; a scene object's is remembered.
TFractionLink* FractionLinkOf(const TBaseGameObject* owner)
{
    if (auto* o = CachedCast<const TBaseGameSceneObject>(owner)) return o->FractionLink();
    return ChildAs<TFractionLink>(owner, "fraction");
}

// The entries are events that sit directly under their object ("isTargeted", "detectorsLink"), so
// the parent is the object meant. Null when the parent is of another class.
TGameObject* EntryOwner(TBaseGameObject* entry)
{
    return entry ? CachedCast<TGameObject>(entry->Parent()) : nullptr;
}

// The attitude of fraction from toward fraction to (its "attitudes" child of
// that name), read with Get: either missing is fatal.
float Attitude(TBaseGameObject* fromOwner, TBaseGameObject* toOwner)
{
    auto fractionOf = [](TBaseGameObject* owner) -> TBaseGameObject* {
        auto* link = FractionLinkOf(owner);
        // The resolved link wins; only when it is empty is the fraction sought in the list by the
        // name the link holds.
        if (link && link->GetValue()) return CachedCast<TBaseGameObject>(link->GetValue());
        // Get reports the fraction the object names but the list lacks.
        TBaseGameObject* fractions = GetRootList("fractions");
        return fractions ? fractions->Get(link ? link->stringValue() : std::string()) : nullptr;
    };
    TBaseGameObject* from = fractionOf(fromOwner);
    // 50 is neutral: the callers treat less as a foe and more as a friend, so a fraction that
    // cannot be resolved makes the object neither.
    if (!from) return 50;
    TBaseGameObject* to = fractionOf(toOwner);
    if (!to) return 50;
    TBaseGameObject* attitudes = from->Get("attitudes");
    // One direction only: this is what from thinks of to, read from the table of from. The reverse
    // value is a separate node and may differ, so the order of the arguments matters.
    TBaseGameObject* value = attitudes ? attitudes->Get(to->Name()) : nullptr;
    return value ? value->singleValue() : 50.0f;
}

int32_t RoundedRelation(TBaseGameObject* obj)
{
    // Rounding widens the neutral point for the counters: 49.7 becomes 50 and is no enemy here,
    // while ApplyStealthState, which compares the unrounded value, still takes it as below 50.
    return static_cast<int32_t>(rtl::Round(PlayerRelationTo(obj)));
}

void FireWith(TGameEvent* ev, TEngineObject* obj, TEngineObject* data)
{
    // A missing event is skipped. Object and data are set before Event, so that the handlers get
    // those of this call and not what an earlier firing left behind.
    if (!ev) return;
    ev->SetEventObj(obj);
    ev->SetEventData(data);
    ev->Event();
}

// A collision damage effect of v on target, applied at once.
void CollisionDamage(TBaseGameObject* target, float v)
{
    auto* dmg = NewGameNode<TDamageEffect>("dmgCollision_", target);
    dmg->AppendHexToName();
    if (TGameObjectSubParam* splash = dmg->Value("splash")) splash->SetValue(0);
    // Each of the three values gets the whole of v, not a share of it; one that the effect lacks
    // is left out.
    for (const char* name : {"damage", "shieldDamage", "armorDamage"})
        if (TGameObjectSubParam* value = dmg->Value(name)) value->SetValue(v);
    if (TGameEvent* enable = dmg->OnEnable()) {
        enable->SetEventData(target);
        enable->Event();
    }
}

}  // namespace

namespace {

BaseAIUnitClass* FlightOf(TBaseGameObject* obj)
{
    // Null for a node that is no scene object or has no flight unit, which is how the hooks below
    // come to do nothing for such objects.
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    return scene ? scene->GetPh() : nullptr;
}

// The mesh's limits table, when it gives the pair named key. Every mesh has
// the table, all zeros until its script fills it: picked from, a mesh without
// limits would stop the player's ship dead (top speed 0) or freeze its turns.
TEngineObject* MinMaxTable(TBaseGameObject* obj, const char* key)
{
    auto* game = CachedCast<TGameObject>(obj);
    TEngineObject* mesh = game ? game->GetGameMesh() : nullptr;
    auto* table = mesh && GameMeshTable ? CachedCast<TBaseGameObject>(GameMeshTable->GetChild(mesh, "minmax_ph_param"))
                                        : nullptr;
    TBaseGameObject* pair = table ? table->Find(key) : nullptr;
    if (!pair) return nullptr;
    // One end that is not zero is enough: min 0 with max 300 passes, min 0 with max 0 does not.
    // The whole table is returned, not the pair, since the flight unit takes the table.
    for (const char* end : {"min", "max"})
        if (TBaseGameObject* v = pair->Find(end); v && v->singleValue() != 0) return table;
    return nullptr;
}

// What a changed engine power or versatility does to the flight units.
const bool PhysicsHooksInstalled = [] {
    // Runs once while the statics are initialised; the bool exists to make that happen. The hooks
    // capture nothing and look up player, ship and flight unit at each call, so a change of ship
    // counts from the next call on.
    TParamPhysicsHooks& hooks = ParamPhysicsHooks();
    hooks.IsPlayerShip = [](TBaseGameObject* obj) {
        TPlayer* player = GamePlayer();
        return player && obj && player->getShip() == obj;
    };
    hooks.ApplyPlayerEnginePower = [](TBaseGameObject* ship, float power, float throttlePercent) {
        BaseAIUnitClass* flight = FlightOf(ship);
        if (!flight) return;
        // The throttle is set after the power, and also when the mesh gives no usable limits and
        // the power is left alone.
        if (TEngineObject* table = MinMaxTable(ship, "maxVelocity")) flight->ApplyEnginePower(table, power, power);
        flight->SetThrottlePercent(throttlePercent);
    };
    hooks.ApplyPlayerVersatility = [](TBaseGameObject* ship, float versatility) {
        BaseAIUnitClass* flight = FlightOf(ship);
        TEngineObject* table = MinMaxTable(ship, "rotateVelocity");
        if (flight && table) flight->ApplyVersatility(table, versatility);
    };
    hooks.SetThrottleVelocity = [](TBaseGameObject* obj, float velocity) {
        if (BaseAIUnitClass* flight = FlightOf(obj)) flight->SetThrottleVelocity(velocity);
    };
    return true;
}();

}  // namespace

int32_t PoorFx()
{
    // Cut to a whole number. Without the table or the value the answer is 0, which the callers
    // take as leave to show their effects.
    tGameIniTable* ini = GameIniTable();
    TBaseGameObject* value = ini ? ini->PoorFxValue() : nullptr;
    return value ? static_cast<int32_t>(value->singleValue()) : 0;
}

float FractionAttitude(TBaseGameObject* from, TBaseGameObject* to)
{
    // Anchors and other objects without a fraction link are nobody's foes.
    if (!FractionLinkOf(from) || !FractionLinkOf(to)) return 50.0f;
    // Only the presence of the links has been tested. A link that names a fraction the list lacks
    // still goes on to the Get in Attitude.
    return Attitude(from, to);
}

float PlayerRelationTo(TBaseGameObject* obj)
{
    TPlayer* player = GamePlayer();
    TBaseGameObject* ship = player ? player->getShip() : nullptr;
    // Without a ship there is no point of view, so the answer is neutral. Otherwise it is the
    // attitude of the ship's fraction toward that of obj, not the reverse.
    if (!ship) return 50;
    return Attitude(ship, obj);
}

// --- TBaseGameSceneObject ----------------------------------------------------------------

void TBaseGameSceneObject::MakeChildren()
{
    // Runs after the base has set the node up, from both Create and CreateEmpty. The "events" list
    // must be made before the three events that go into it. Only the handlers are set here; the
    // event object follows in BindEvents.
    NewGameNode<TBaseGameObjectList>("svitch", this);
    NewGameNode<TGameObjectFreeLink>("hex", this);
    NewGameNode<TGameObjectIntParam>("selectable", this);
    NewGameNode<TGameObjectIntParam>("SOClass", this);
    NewGameNode<TGameObjectSubParam>("radius", this);
    auto* events = NewGameNode<TGameEventList>("events", this);
    auto* created = NewGameNode<TonCreated>("onCreated", events);
    created->SetHandler([this](TEngineObject* o, TEngineObject* d) { onCreatedFunc(o, d); });
    auto* destroyed = NewGameNode<TGameEvent>("onDestroyed", events);
    destroyed->SetHandler([this](TEngineObject* o, TEngineObject* d) { onDestroyedFunc(o, d); });
    auto* collision = NewGameNode<tOnCollision>("onCollision", events);
    collision->SetHandler([this](TEngineObject* o, TEngineObject* d) { onCollisionFunc(o, d); });
    NewGameNode<TGameObjectEffectList>("effects", this);
    NewGameNode<TGameObjectFreeLink>("spawner", this);
    NewGameNode<TGameObjectFreeLink>("ph", this);
    NewGameNode<TGameObjectStringParam>("location", this);
    // A node already marked deleted while its children are made must not have its creation handler
    // waiting to run.
    if (IsDeleted()) created->Deactivate();
}

void TBaseGameSceneObject::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TBaseGameSceneObject::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TBaseGameSceneObject::BindEvents()
{
    // Tells the events which object they speak for. It is called from Init, when the children
    // exist; an event that is missing is skipped.
    for (TGameEvent* ev : {static_cast<TGameEvent*>(OnCreated()), OnDestroyed(), static_cast<TGameEvent*>(OnCollision())})
        if (ev) ev->SetEventObj(this);
}

void TBaseGameSceneObject::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Init(name, parent);
    BindEvents();
    // Activated last, so that the creation handler finds the base initialised and the events
    // bound.
    if (TonCreated* created = OnCreated()) created->Activate();
}

// Takes the remembered link when the object has a table of them, else searches by name. The member
// pointer and the name must mean the same child, because a call may go either way.
template <class T>
T* TBaseGameSceneObject::FixedChild(TChildLink<T> TFixedLinks::*link, const char* name) const
{
    // A freed node's list is gone while its links stay: Find answers none.
    if (!HasChildList()) return nullptr;
    if (TFixedLinks* links = FixedLinks()) return const_cast<TBaseGameSceneObject*>(this)->LinkedChild(links->*link, name);
    return ChildAs<T>(this, name);
}

void TBaseGameSceneObject::Delete()
{
    DeleteScene(false);
}

// Switches the events off first, so that they do not fire for an object half taken down, then
// releases the body. After that an object outside the pools is deleted in full, while a pooled one
// stays with its children reset. A repeated call returns at once. With collisionOff set, the
// collision event is left as it is.
void TBaseGameSceneObject::DeleteScene(bool collisionOff)
{
    if (Deleted_ || Deleting_) return;
    if (TonCreated* created = OnCreated()) created->Deactivate();
    if (TGameEvent* destroyed = OnDestroyed()) destroyed->Deactivate();
    if (!collisionOff)
        if (tOnCollision* collision = OnCollision()) collision->Deactivate();
    if (TBaseRenderUnit* body = GetBRU()) {
        body->ReleaseSelf();
        // Cleared along with the release, so that GetBRU stops answering with a body that has been
        // given up.
        HexLink()->SetValue(nullptr);
    }
    // Only a pooled object goes past this point. Its children survive, and what they hold is put
    // back to empty links and zero values, so that the next use of the slot does not inherit them.
    if (!PoolSlot_) {
        TBaseGameObjectList::Delete();
        return;
    }
    DeleteKeepingChildren();
    // Each reset through its remembered look-up touches the value's line
    // only (see nodevals::SetThrough).
    TFixedLinks* links = FixedLinks();
    // The member pointer is generic because the links differ in type. A missing child is skipped,
    // and without a table of links the exact flag goes in as false.
    auto reset = [&](auto TFixedLinks::*link, const char* name, const auto& v) {
        if (auto* child = FixedChild(link, name)) nodevals::SetThrough(child, links && (links->*link).Exact, v);
    };
    for (auto [link, name] : {std::pair{&TFixedLinks::Hex, "hex"}, {&TFixedLinks::Spawner, "spawner"}, {&TFixedLinks::Ph, "ph"}})
        reset(link, name, static_cast<TEngineObject*>(nullptr));
    reset(&TFixedLinks::Selectable, "selectable", int32_t{0});
    // This link is a member of the object itself and not part of TFixedLinks, so the lambda cannot
    // take it and the reset is written out.
    if (TGameObjectIntParam* value = LinkedChild(SOClassLink_, "SOClass")) nodevals::SetThrough(value, SOClassLink_.Exact, int32_t{0});
    reset(&TFixedLinks::Radius, "radius", 0.0f);
    reset(&TFixedLinks::Location, "location", std::string());
    // The two lists are emptied but stay in place, since a reused object does not go through
    // MakeChildren in this path.
    if (TBaseGameObjectList* list = FixedChild(&TFixedLinks::Svitch, "svitch")) list->DeleteAll();
    if (TBaseGameObjectList* list = FixedChild(&TFixedLinks::Effects, "effects")) list->DeleteAll();
}

int TBaseGameSceneObject::Execute(lua_State* L)
{
    // Argument 2 is the action and argument 3 the ray group: "onRayGroup" switches it on,
    // "offRayGroup" off. Each path returns 0, which tells Lua that there are no results, so a
    // failure shows in the error report only.
    const std::string action = LuaArgStr(L, 2);
    if (action != "onRayGroup" && action != "offRayGroup") {
        ReportError("TBaseGameSceneObject.Execute error:(" + GetDebugPath() + ") action- \"" + action +
                        "\" не используется",
                    "mhl");
        return 0;
    }
    TBaseRenderUnit* body = GetBRU();
    void* p = nullptr;
    // Without a body, or with one that has no ray groups, there is nothing
    // to switch: taken as it stands it would be a call through nothing.
    if (!body || !body->QueryInterface(IID_IGameRaysController, &p) || !p) {
        ReportError("engine_Execute error: AV", "mhl");
        return 0;
    }
    static_cast<IGameRaysController*>(p)->EnableRay(LuaArgStr(L, 3), action == "onRayGroup");
    return 0;
}

// Swaps the body: the old one is unlinked, the new one linked, its bounding radius copied to
// "radius" and the hex link written last. With null the old body is let go and the link cleared,
// while "radius" keeps its last value.
void TBaseGameSceneObject::SetBRUHex(TBaseRenderUnit* unit)
{
    TGameObjectFreeLink* hex = HexLink();
    if (!hex) return;
    // Read before the link is written, because GetBRU answers from that same link.
    TBaseRenderUnit* old = GetBRU();
    if (old && old != unit) Unlink(old);
    if (unit) {
        // Bound again to the same body (engine_AddObj does): a second link
        // would outlive the first clean-up and tell a freed unit.
        if (old != unit) TEngineObject::Link(unit);
        float r = 0;
        unit->GetBounds(nullptr, nullptr, &r);
        if (TGameObjectSubParam* radius = FixedChild(&TFixedLinks::Radius, "radius")) radius->SetValue(r);
    }
    hex->SetValue(unit);
}

// Remembers a child by address, list generation and handle; all three must still agree.
// MayRemember can refuse a child, and then Node stays null and each call searches by name again.
TBaseGameObject* TBaseGameSceneObject::CachedChild(TCachedChild& cache, const char* name) const
{
    // Every write to a slot moves the generation on: while it holds, the
    // child is still in its slot and the list need not be read.
    if (cache.Node && cache.Gen == ChildGen_ && cache.Node->Handle() == cache.Handle) return cache.Node;
    TBaseGameObject* child = const_cast<TBaseGameSceneObject*>(this)->Find(name);
    cache.Node = nullptr;
    cache.Handle = child ? child->Handle() : 0;
    if (child && MayRemember(name, child)) {
        cache.Node = child;
        cache.Gen = ChildGen_;
    }
    return child;
}

// Tries the cheapest proof first. If the epoch stands, the remembered unit is returned at once. If
// only the epoch has moved on, the link, its handle and the generations of list and target are
// compared. When that fails too, the link is looked up and the unit cast anew.
template <class T>
T* TBaseGameSceneObject::LinkedUnit(TCachedChild& cache, TLinkedUnit<T>& memo, const char* name) const
{
    if (memo.Epoch == TreeEpoch() || memo.Epoch == HeldEpoch()) return memo.Unit;
    if (memo.Link && cache.Node == memo.Link && cache.Handle == memo.LinkHandle && cache.Gen == ChildGen_ &&
        cache.Node->Handle() == cache.Handle && memo.Link->TargetGen() == memo.LinkGen) {
        // The answer has been proved again, so it gets the current epoch of the same kind it had,
        // held or tree. The next call then ends at the first test.
        memo.Epoch = memo.Epoch & kHeldTag ? HeldEpoch() : TreeEpoch();
        return memo.Unit;
    }
    TBaseGameObject* node = CachedChild(cache, name);
    auto* link = CachedCast<TGameObjectFreeLink>(node);
    T* unit = link ? CachedCast<T>(link->GetValue()) : nullptr;
    // A subclass may move its target without the epoch or its generation; a
    // child that is not remembered is looked up each time. A target that is
    // freed clears the link first, so the cast is of a live unit while the
    // epoch or the link's generation stands.
    const bool keep = link && cache.Node == node && typeid(*link) == typeid(TGameObjectFreeLink);
    if (keep && !PoolSlot_) {
        // Outside the pools the answer holds through the battle's changes
        // elsewhere: this object's list and the link tell when it may not.
        MarkInBodyCopy();
        link->MarkInBodyCopy();
        memo = {HeldEpoch(), unit, link, link->Handle(), link->TargetGen()};
    } else if (keep)
        memo = {TreeEpoch(), unit, link, link->Handle(), link->TargetGen()};
    else
        memo = {0, unit, nullptr, 0, 0};
    return unit;
}

TBaseRenderUnit* TBaseGameSceneObject::GetBRU() const
{
    return LinkedUnit(HexChild_, Body_, "hex");
}

// Takes any tree node: DetectionPass hands in an owner before it knows its class. The bytes are
// only hinted to the cache in steps of 64 and not read, so a smaller node does no harm beyond a
// wasted hint.
void TBaseGameSceneObject::PrefetchNode(const TBaseGameObject* node)
{
    // The class and the remembered "hex" and "ph" lie in the first lines.
    const char* at = reinterpret_cast<const char*>(node);
    for (size_t line = 0; line < sizeof(TBaseGameSceneObject); line += 64) __builtin_prefetch(at + line);
}

void TBaseGameSceneObject::PrefetchBody(bool withFlight) const
{
    // The remembered links, as they stand (a stale one wastes a hint).
    if (HexChild_.Node) __builtin_prefetch(HexChild_.Node, 0, 3);
    if (PhChild_.Node) __builtin_prefetch(PhChild_.Node, 0, 3);
    TBaseRenderUnit* body = GetBRU();
    if (!body) return;
    // A 4x4 float matrix fills 64 bytes and may straddle two cache lines. The second hint, at byte
    // 48 where the fourth row begins, aims at the other line.
    for (const TD3DXMatrix* m : {&body->GetWorldMatrix(), &body->GetLocalMatrix(), &body->GetRenderMatrix()}) {
        __builtin_prefetch(m);
        __builtin_prefetch(reinterpret_cast<const char*>(m) + 48);
    }
    // Eight lines of 64 bytes, the first 512 of the flight unit, and only on request:
    // DetectionPass needs the bodies alone and passes false.
    if (BaseAIUnitClass* flight = withFlight ? GetPh() : nullptr) {
        const char* at = reinterpret_cast<const char*>(flight);
        for (size_t line = 0; line < 512; line += 64) __builtin_prefetch(at + line);
    }
}

BaseAIUnitClass* TBaseGameSceneObject::GetPh() const
{
    return LinkedUnit(PhChild_, Flight_, "ph");
}

// A missing child reads as class 0, the same value a pooled object is reset to.
int32_t TBaseGameSceneObject::SOClass() const
{
    TGameObjectIntParam* value = const_cast<TBaseGameSceneObject*>(this)->LinkedChild(SOClassLink_, "SOClass");
    return value ? value->GetValue() : 0;
}

void TBaseGameSceneObject::SetSOClass(int32_t value)
{
    if (TGameObjectIntParam* p = IntChild("SOClass")) p->SetValue(value);
}

TGameObjectFreeLink* TBaseGameSceneObject::LinkChild(const char* name) const
{
    return ChildAs<TGameObjectFreeLink>(this, name);
}

TGameObjectFreeLink* TBaseGameSceneObject::HexLink() const
{
    return FixedChild(&TFixedLinks::Hex, "hex");
}

TGameObjectFreeLink* TBaseGameSceneObject::SpawnerLink() const
{
    return FixedChild(&TFixedLinks::Spawner, "spawner");
}

TEngineObject* TBaseGameSceneObject::Spawner() const
{
    TGameObjectFreeLink* link = SpawnerLink();
    return link ? link->GetValue() : nullptr;
}

// The const_cast is needed because LinkedChild may refresh the remembered link even when the
// caller only reads.
TGameEventList* TBaseGameSceneObject::EventsList() const
{
    return const_cast<TBaseGameSceneObject*>(this)->LinkedChild(EventsLink_, "events");
}

namespace {
// The three base events are fetched by their fixed place in the list instead of by name. Null
// without a list, or when the event is not a T.
template <class T>
T* FixedEventOf(TGameEventList* events, TGameEventList::TFixedEvent which)
{
    return events ? CachedCast<T>(events->FixedEvent(which)) : nullptr;
}
}  // namespace

TonCreated* TBaseGameSceneObject::OnCreated() const
{
    return FixedEventOf<TonCreated>(EventsList(), TGameEventList::OnCreatedEvent);
}

TGameEvent* TBaseGameSceneObject::OnDestroyed() const
{
    return FixedEventOf<TGameEvent>(EventsList(), TGameEventList::OnDestroyedEvent);
}

tOnCollision* TBaseGameSceneObject::OnCollision() const
{
    return FixedEventOf<tOnCollision>(EventsList(), TGameEventList::OnCollisionEvent);
}

TGameObjectEffectList* TBaseGameSceneObject::Effects() const
{
    return CachedCast<TGameObjectEffectList>(FixedChild(&TFixedLinks::Effects, "effects"));
}

TGameObjectIntParam* TBaseGameSceneObject::IntChild(const char* name) const
{
    return ChildAs<TGameObjectIntParam>(this, name);
}

TGameObjectStringParam* TBaseGameSceneObject::StringChild(const char* name) const
{
    return ChildAs<TGameObjectStringParam>(this, name);
}

TGameObjectSubParam* TBaseGameSceneObject::FloatChild(const char* name) const
{
    return ChildAs<TGameObjectSubParam>(this, name);
}

// --- TGameObject ---------------------------------------------------------------------------

void TGameObject::AddChildren()
{
    for (const char* name : {"coolingCount", "repairedCount", "isDestroyed"}) NewGameNode<TGameObjectIntParam>(name, this);
    // Made by the base, so AddChildren has to run after the base's Create or CreateEmpty.
    TGameEventList* events = EventsList();
    using THandler = void (TGameObject::*)(TEngineObject*, TEngineObject*);
    const std::pair<const char*, THandler> bound[] = {
        {"onDeleted", &TGameObject::onDeletedFunc},
        {"onTick", &TGameObject::onTickFunc},
        {"onDamage", &TGameObject::onDamageFunc},
        {"onDamaged", &TGameObject::onDamagedFunc},
        {"onShipBeginShot", &TGameObject::onShipBeginShotFunc},
        {"onShipEndShot", &TGameObject::onShipEndShotFunc},
        {"onShipDropAntirocket", &TGameObject::onShipDropAntirocketFunc},
    };
    for (const auto& [name, handler] : bound) {
        // The tick needs its own event class; the other handlers hang on plain events.
        TGameEvent* ev = std::string(name) == "onTick" ? NewGameNode<TonTick>(name, events)
                                                       : NewGameNode<TGameEvent>(name, events);
        // The member pointer is copied into the lambda: the table is local to this method, while
        // the handler stays with the event.
        ev->SetHandler([this, h = handler](TEngineObject* o, TEngineObject* d) { (this->*h)(o, d); });
    }
    for (const char* name :
         {"max_name", "location_hex", "parent_ship_name", "helper_name", "position", "spacemodel", "mainClass"})
        NewGameNode<TGameObjectStringParam>(name, this);
    NewGameNode<TGameObjectParams>("param", this);
    NewGameNode<TGameObjectSubParam>("indestructable", this);
    NewGameNode<TGameObjectStringParam>("dialog", this);
    NewGameNode<TGameObjectStringParam>("name", this);
    NewGameNode<TGameMeshLink>("mesh", this);
    NewGameNode<TGameObjTaskManager>("tasks", this);
    SetBRUHex(nullptr);
    NewGameNode<TFractionLink>("fraction", this);
    NewGameNode<TGameObjectCargo>("cargo", this);
    NewGameNode<TSlots>("slots", this);
    NewGameNode<TGameObjectEmptyShipAIModel>("ai", this);
    NewGameNode<TGameObjectAiModelLink>("ai_model", this);
    NewGameNode<TGameObjectFreeLink>("rocketTarget", this);
    NewGameNode<TSmartList>("targeted", this);
    NewGameNode<TGameObjectIntParam>("targetedRocket", this);
    NewGameNode<TSmartList>("targetedRocketList", this);
    NewGameNode<TGameObjectIntParam>("targetedMines", this);
    NewGameNode<TGameObjectIntParam>("priority", this);
    NewGameNode<TBaseGameObjectList>("damageFx", this);
    NewGameNode<TBaseGameObjectList>("collisionFx", this);
    NewGameNode<TGameObjectStringParam>("parent", this);
    NewGameNode<TGameObjectStringParam>("icon", this);
    NewGameNode<TGameObjectIntParam>("enginesAlwaysGlow", this);
    auto* boom = NewGameNode<TGameEvent>("finalBoom", this);
    // This event sits directly under the object and not in "events", and BindEvents covers only
    // the three base events, so its event object is set here.
    boom->SetEventObj(this);
    boom->SetHandler([this](TEngineObject* o, TEngineObject* d) { finalBoomFunc(o, d); });
    NewGameNode<TGameTargetedObjectLink>("isTargeted", this);
    NewGameNode<TGameObjectIntParam>("size", this);
    auto* invisible = NewGameNode<TGameObjectInvisibilityParam>("invisible", this);
    invisible->SetStateHandler([this](int32_t state) { ApplyStealthState(state); });
    auto* detector = NewGameNode<TGameObjectIntParam>("isDetector", this);
    NewGameNode<TGameObjectSubParam>("detectRange", this);
    NewGameNode<TGameDetectorLink>("detectorsLink", this);
    // Keeps the detector entry in step with the flag: 1 activates it, any other value takes it
    // out. The link is looked up at each change instead of being captured, so a missing child is
    // simply passed over.
    detector->SetChangeHandler([this](int32_t value) {
        TGameEvent* link = ChildAs<TGameEvent>(this, "detectorsLink");
        if (!link) return;
        if (value == 1)
            link->Activate();
        else
            link->Deactivate();
    });
    NewGameNode<TGameObjectFxLinkList>("halfStealthFx", this);
    NewGameNode<TGameObjectFxLinkList>("fullStealthFx", this);
    NewGameNode<TGameObjectSubParam>("weapon_speed_factor", this)->SetValue(100.0f);
    // Counts the damage effects now shown. onTickFunc and DisableDamageFx change it together with
    // each start and stop.
    DamageFxOn_ = 0;
}

void TGameObject::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameSceneObject::Create(name, parent);
    AddChildren();
    // Counted once the children are in place; Delete takes the object off again.
    if (Statistics)
        if (TStatisticCounter* counter = Statistics->Counter(TStatictics::SpaceObjCounter)) counter->Inc();
}

void TGameObject::CreateEmpty()
{
    TBaseGameSceneObject::CreateEmpty();
    AddChildren();
}

bool TGameObject::QueryInterface(const TGUID& iid, void** out)
{
    // Each pointer is cast to the base that was asked for before it becomes a void pointer. With
    // several bases their addresses can differ, and the caller will use the result as that very
    // type. Other ids go on to the base class.
    if (iid == IID_IGameMeshedObject) {
        *out = static_cast<IGameMeshedObject*>(this);
        return true;
    }
    if (iid == IID_IGameObject) {
        *out = static_cast<TEngineObject*>(this);
        return true;
    }
    return TBaseGameSceneObject::QueryInterface(iid, out);
}

void TGameObject::Delete()
{
    // The base makes the same test, but it is needed here too: without it a second Delete would
    // lower the counter twice.
    if (Deleted_ || Deleting_) return;
    if (Statistics)
        if (TStatisticCounter* counter = Statistics->Counter(TStatictics::SpaceObjCounter)) counter->Dec();
    TBaseGameSceneObject::Delete();
}

// Stops the damage effects that are running. Links not shown are passed over, because DamageFxOn_
// counts the shown ones only and would otherwise drop too far.
void TGameObject::DisableDamageFx()
{
    auto* list = LinkedChild(DamageFxLink_, "damageFx");
    if (!list) return;
    int32_t it;
    list->FirstChild(it);
    TBaseGameObject* child;
    while (list->NextChild(it, child)) {
        auto* link = CachedCast<TGameObjectFxLink>(child);
        if (!link || !link->Shown()) continue;
        link->SetObject(this);
        link->stopFx();
        --DamageFxOn_;
    }
}

void TGameObject::UpdateToScript(const std::string& luaPath)
{
    // The effects are stopped before the object is written out, here and in SaveToFile. Those
    // whose statistic is still low are started again by the next onTickFunc.
    DisableDamageFx();
    TBaseGameSceneObject::UpdateToScript(luaPath);
}

bool TGameObject::SaveToFile(const std::string& fileName)
{
    DisableDamageFx();
    return TBaseGameSceneObject::SaveToFile(fileName);
}

void TGameObject::SetBRUHex(TBaseRenderUnit* unit)
{
    // The base goes first, so that GetBRU below answers with the new body.
    TBaseGameSceneObject::SetBRUHex(unit);
    TBaseRenderUnit* body = GetBRU();
    TEngineObject* bpu = nullptr;
    // The quiet way out for a null unit, as in AddChildren, and for a body without a flight unit.
    // Only a unit of the wrong class is reported.
    if (!body || !body->GetBPU(bpu) || !bpu) return;
    auto* flight = CachedCast<BaseAIUnitClass>(bpu);
    if (!flight) {
        ReportError("TGameObject.SetBRUHex error: bpu.SetEventInterface(nil) AV", "mhl");
        return;
    }
    flight->SetGameObjectInterface(nullptr);
}

TEngineObject* TGameObject::GetGameMesh()
{
    auto* link = ChildAs<TGameMeshLink>(this, "mesh");
    return link ? link->GetValue() : nullptr;
}

// Searches the "events" list only. "finalBoom", "isTargeted" and "detectorsLink" are children of
// the object itself and are not found this way.
TGameEvent* TGameObject::Event(const char* name) const
{
    return ChildAs<TGameEvent>(EventsList(), name);
}

TGameObjectParams* TGameObject::Params() const
{
    return const_cast<TGameObject*>(this)->LinkedChild(ParamsLink_, "param");
}

TGameObjectInvisibilityParam* TGameObject::Invisible() const
{
    return const_cast<TGameObject*>(this)->LinkedChild(InvisibleLink_, "invisible");
}

TGameObjectSubParam* TGameObject::DetectRange() const
{
    return const_cast<TGameObject*>(this)->LinkedChild(DetectRangeLink_, "detectRange");
}

TGameObjectFxLinkList* TGameObject::FxList(const char* name) const
{
    return ChildAs<TGameObjectFxLinkList>(this, name);
}

TBaseGameObject* TGameObject::Fraction() const
{
    auto* link = FractionLink();
    return link ? CachedCast<TBaseGameObject>(link->GetValue()) : nullptr;
}

// The base class makes no "fraction" child, so a plain scene object gives null here, and
// FractionAttitude takes it as neutral.
TFractionLink* TBaseGameSceneObject::FractionLink() const
{
    return const_cast<TBaseGameSceneObject*>(this)->LinkedChild(FractionLink_, "fraction");
}

// Not the same as deleted: a destroyed object stays in the tree while its destruction effects run,
// until onDeleted comes.
bool TGameObject::IsDestroyed() const
{
    TGameObjectIntParam* value = const_cast<TGameObject*>(this)->LinkedChild(DestroyedLink_, "isDestroyed");
    return value && value->GetValue() != 0;
}

// Gives the object its body and, for class 2, its place in the battle. An object without a
// "spacemodel" gets neither mesh nor body, but the steps after that still run.
void TGameObject::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    TGameObjectStringParam* spacemodel = StringChild("spacemodel");
    const std::string model = spacemodel ? spacemodel->GetValue() : std::string();
    if (!model.empty()) {
        if (auto* mesh = ChildAs<TGameMeshLink>(this, "mesh")) mesh->stringUpdate(model);
        // Class 10 is built as part of the environment and skips the collision event and the
        // engine glow, which the other classes get below.
        if (SOClass() == 10) {
            AddEnvObjForGameObject(this);
        } else {
            engine_AddObj(this);
            // A failed build has been reported already: a bodiless event
            // would only add a second report.
            if (GetBRU())
                if (tOnCollision* collision = OnCollision()) collision->Activate();
            if (BaseAIUnitClass* ph = GetPh()) {
                TGameObjectIntParam* glow = IntChild("enginesAlwaysGlow");
                ph->SetEnginesAlwaysGlow(glow && glow->GetValue() == 1);
            }
        }
    }
    // Class 2 alone becomes targetable and ticks, with or without a body. Activating "isTargeted"
    // also starts the detection pass if it is not yet running.
    if (SOClass() == 2) {
        if (auto* targeted = ChildAs<TGameEvent>(this, "isTargeted")) targeted->Activate();
        if (GameHudLinks().PreloadMesh) GameHudLinks().PreloadMesh(model, "self", "ship");
        if (TGameEvent* tick = Event("onTick")) tick->Activate();
        if (TGameObjectParams* params = Params()) params->ActivateTicks();
    }
    // Told once for each created object, including those without a model.
    if (GameHudLinks().UpdateLoadingBar) GameHudLinks().UpdateLoadingBar();
}

// Ignores its argument and reads "active" and "detected" afresh. Not active: both effect lists are
// off. Active and either detected or at 50 or more in the player's eyes: the half effect. Active,
// undetected and below 50: the full effect. So at most one list is left on.
void TGameObject::ApplyStealthState(int32_t)
{
    TGameObjectInvisibilityParam* inv = Invisible();
    TGameObjectFxLinkList* half = FxList("halfStealthFx");
    TGameObjectFxLinkList* full = FxList("fullStealthFx");
    if (!inv || !half || !full) return;
    auto* active = ChildAs<TGameObjectIntParam>(inv, "active");
    auto* detected = ChildAs<TGameObjectIntParam>(inv, "detected");
    if (!active || active->GetValue() == 0) {
        half->DisableAllFx();
        full->DisableAllFx();
    } else if (detected && detected->GetValue() == 1) {
        half->enableAllFx();
        full->DisableAllFx();
    } else if (PlayerRelationTo(this) >= 50) {
        half->enableAllFx();
        full->DisableAllFx();
    } else {
        full->enableAllFx();
        half->DisableAllFx();
    }
}

void TGameObject::onTickFunc(TEngineObject*, TEngineObject*)
{
    // Comes before the "poorfx" test, because invisibility must go on working when the damage
    // effects are cut.
    if (TGameObjectInvisibilityParam* inv = Invisible()) inv->Update();
    if (PoorFx() != 0) return;
    auto* list = LinkedChild(DamageFxLink_, "damageFx");
    if (!list) return;
    int32_t it;
    list->FirstChild(it);
    TBaseGameObject* child;
    while (list->NextChild(it, child)) {
        if (!SameGameClass(child->GameClass(), TGameObjectDamageFxLink::StaticClass())) {
            ReportError("TGameObject.onTickFunc error: в таблице \"damageFx\" корабля " + GetDebugPath() +
                            " найден обьект типа " + child->ClassName() +
                            " , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ",
                        "mhl");
            // A foreign child ends the whole pass, not just its own turn, so the links after it
            // are not looked at in this tick.
            return;
        }
        auto* link = static_cast<TGameObjectDamageFxLink*>(child);
        auto* paramName = ChildAs<TGameObjectStringParam>(link, "param");
        auto* procent = ChildAs<TGameObjectSubParam>(link, "procent");
        TGameObjectParams* params = Params();
        auto* stat = params && paramName ? CachedCast<TGameObjectParam>(params->Get(paramName->GetValue())) : nullptr;
        if (!stat || !procent) continue;
        const float max = stat->Max() ? stat->Max()->GetValue() : 0.0f;
        // A statistic without a maximum has no fill: a division by zero
        // would switch its effect by chance.
        if (max == 0) continue;
        // Multiplied first: cur / max * 100 in floats puts 30 of 100 just
        // above 30 %, and a link at exactly its share would stay off.
        const double fill = static_cast<double>(CurOf(stat)) * 100.0 / max;
        // With "procent" 30 and a maximum of 200, a current value of 60 gives a fill of 30 and
        // starts the effect, while 61 gives 30.5 and stops it. The Shown tests let a start or stop
        // happen only on a change, which keeps DamageFxOn_ right.
        if (procent->GetValue() >= fill && !link->Shown()) {
            link->SetObject(this);
            link->startFx();
            ++DamageFxOn_;
        } else if (procent->GetValue() < fill && link->Shown()) {
            link->SetObject(this);
            link->stopFx();
            --DamageFxOn_;
        }
    }
}

void TGameObject::onDamageFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    // Only passes the event on to the AI; the damage itself is dealt with in onDamagedFunc.
    if (auto* ai = ChildAs<TGameObjectEmptyShipAIModel>(this, "ai")) FireWith(ai->OnDamage(), eventObj, eventData);
}

// Handles one hit in a fixed order: the AI's event, the player's statistics, scaling for the
// player's own ship, applying the effect, refilling an indestructable object, and last the test
// for death.
void TGameObject::onDamagedFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    if (auto* ai = ChildAs<TGameObjectEmptyShipAIModel>(this, "ai")) FireWith(ai->OnDamaged(), eventObj, eventData);
    auto* dmg = CachedCast<TDamageEffect>(eventData);
    TPlayer* player = GamePlayer();
    TBaseGameObject* ship = player ? player->getShip() : nullptr;
    TEngineObject* initiator = dmg && dmg->InitiatorLink() ? dmg->InitiatorLink()->GetValue() : nullptr;
    const bool byPlayer = ship && initiator == ship;
    // Stays neutral unless the player's ship did the damage, so the later test for an attacked
    // friend fails for other attackers.
    int32_t r = 50;
    if (byPlayer) {
        r = RoundedRelation(this);
        if (TGameStatistics* stats = player->Statistics()) {
            if (r > 50) stats->IncDamageFriend();
            if (r < 50) stats->IncDamageEnemy();
        }
    }
    const bool isPlayerShip = ship == this;
    if (isPlayerShip && dmg) {
        // The constant is a percentage: 50 turns a damage of 40 into 20. The effect itself is
        // changed, so the quake and Apply below both work with the scaled values.
        const float k = Constant("playerShipDamagedProcent") * 0.01f;
        for (const char* name : {"damage", "shieldDamage", "armorDamage"})
            if (TGameObjectSubParam* value = dmg->Value(name)) value->SetValue(value->GetValue() * k);
    }
    // Hits on a destroyed object end here. They reach the AI and the counters, but do no more
    // damage and cannot fire onDestroyed again.
    if (IsDestroyed()) return;
    if (isPlayerShip) {
        const float damage = dmg && dmg->Value("damage") ? dmg->Value("damage")->GetValue() : 0.0f;
        // The time grows with the scaled damage between 1 and 3: 80 gives (80 - 20) / 30 = 2,
        // anything up to 50 gives 1, and 110 or more gives 3.
        Quake(std::clamp((damage - 20.0f) / 30.0f, 1.0f, 3.0f), 1.0f, 60.0f);
    }
    if (ship && eventObj == ship)
        if (TPlayerShipBaseRegime* regime = player->getPShipRegime()) regime->OnDamage(dmg);
    if (dmg) dmg->Apply(this);
    const bool friendAttacked = byPlayer && r > 50;
    TGameObjectSubParam* indestructable = FloatChild("indestructable");
    const float ind = indestructable ? indestructable->GetValue() : 0.0f;
    // Runs after Apply and refills durability and armor to their maximum, so the death test below
    // finds a whole object. A friend hit by the player gets no refill.
    if (ind == 1.0f && !friendAttacked) {
        for (const char* name : {"durability", "armor"}) {
            TGameObjectParam* p = StatParam(*this, name);
            if (p && p->Cur() && p->Max() && p->Cur()->GetValue() < p->Max()->GetValue())
                p->Cur()->SetValue(p->Max()->GetValue());
        }
    }
    TGameObjectParam* durability = StatParam(*this, "durability");
    // The pointer is tested first because CurOf gives 0 for a missing statistic, and an object
    // without durability would die at its first hit.
    if (!durability || CurOf(durability) > 0) return;
    // With "indestructable" above 0 the object can be destroyed only by the player while its
    // relation is above 50; other attackers need the value to be 0 or less.
    if (friendAttacked || ind <= 0) FireWith(OnDestroyed(), this, initiator);
}

// Settles what a destruction means for the player, then starts the effects and the timer that
// leads to onDeleted. The object itself is not deleted here. The first test keeps a second event
// from counting the kill or starting the effects twice.
void TGameObject::onDestroyedFunc(TEngineObject*, TEngineObject* eventData)
{
    if (IsDestroyed()) return;
    TPlayer* player = GamePlayer();
    auto* destroyer = CachedCast<TBaseGameObject>(eventData);
    if (player && player->getSelected() == this && GameHudLinks().OnSelectedTargetLost) {
        // With no known destroyer this is null, and the display gets an empty name.
        auto* name = ChildAs<TGameObjectStringParam>(destroyer, "name");
        GameHudLinks().OnSelectedTargetLost(name ? name->GetValue() : std::string());
    }
    TBaseGameObject* ship = player ? player->getShip() : nullptr;
    if (ship && destroyer == ship) {
        const int32_t r = RoundedRelation(this);
        if (r < 50) {
            if (TGameStatistics* stats = player->Statistics()) {
                stats->IncDestroyedEnemy();
                TGameObjectStringParam* name = StringChild("name");
                stats->CountDestroyedEnemy(name ? name->GetValue() : std::string());
            }
        } else if (r > 50 && LuaMachine) {
            // Destroying a friend fails the mission. A rounded relation of exactly 50 falls
            // between the two branches and has no result.
            LuaMachine->RunCommand("ingame.MissionFailed(1);");
        }
    }
    // An object without a mesh has no destruction effects to wait for: it
    // would otherwise be asked of a mesh that is not there.
    auto* mesh = CachedCast<TGameMesh>(GetGameMesh());
    const float d = mesh ? mesh->spawnDestroyFx(this) : 0.0f;
    if (TGameObjectEffectList* effects = Effects()) {
        auto* timer = NewGameNode<TGameTimeEffect>("deffect", effects);
        // When the time is up the timer fires onDeleted, the same event a script could fire. Its
        // limit d comes from the mesh's destruction effects and is 0 without a mesh.
        if (TGameObjectFreeLink* link = timer->FuncLink()) link->SetValue(Event("onDeleted"));
        if (TGameObjectSubParam* max = timer->TimeMax()) max->SetValue(d);
    }
    if (TGameObjectIntParam* destroyed = IntChild("isDestroyed")) destroyed->SetValue(1);
    // The wreck gives up its entries as target and as detector while it waits for its effects to
    // end.
    for (const char* name : {"isTargeted", "detectorsLink"})
        if (auto* link = ChildAs<TGameEvent>(this, name)) link->Deactivate();
}

// Works for the player's ship only; a collision of two other objects has no result here.
void TGameObject::onCollisionFunc(TEngineObject*, TEngineObject* eventData)
{
    TPlayer* player = GamePlayer();
    if (!player || player->getShip() != this) return;
    const float k = Constant("collisionDamageCoefficient");
    // The engine statistic scales the damage: at 50 with a coefficient of 40, v is 50 / 100 * 40 =
    // 20. The ship and the object it hit both take that amount.
    const float v = CurOf(StatParam(*this, "p_engine")) / 100.0f * k;
    CollisionDamage(this, v);
    if (auto* other = CachedCast<TBaseGameObject>(eventData)) CollisionDamage(other, v);
    Quake(0.5f, Constant("collisionQuakeAmplitude"), 120.0f);
    if (TGameObjectParam* temperature = StatParam(*this, "temperature"); temperature && temperature->Cur())
        temperature->Cur()->SetValue(temperature->Cur()->GetValue() + Constant("t_damage_crash"));
    // The speed of the crash decides nothing: the effects depend on "poorfx" only.
    if (PoorFx() != 0) return;
    TBaseGameObject* obj = GetRootList("obj");
    BaseAIUnitClass* ph = GetPh();
    if (!obj || !TEngine) return;
    auto* trigger = NewGameNode<TGameDinamicTrigger>("coll_", obj);
    trigger->AppendHexToName();
    TD3DXVector3 at{};
    // The flight unit's position is preferred; the body's serves when there is none, and with
    // neither the effect stays at the origin.
    if (ph)
        ph->GetPosition(at);
    else if (TBaseRenderUnit* body = GetBRU())
        body->GetPosition(at);
    TBaseRenderUnit* helper = TEngine->AddHelper("collhelper", at);
    trigger->SetBRUHex(helper);
    if (helper) {
        helper->SetPosition(at);
        helper->SmartTransform(nullptr);
    }
    TEngineObject* meshNode = GetGameMesh();
    // Read from the mesh node, not from the object's own child of the same name, so objects that
    // share a mesh share these effects.
    auto* fxList = ChildAs<TBaseGameObjectList>(CachedCast<TBaseGameObject>(meshNode), "collisionFx");
    if (fxList) {
        int32_t it;
        fxList->FirstChild(it);
        TBaseGameObject* child;
        while (fxList->NextChild(it, child)) {
            if (!SameGameClass(child->GameClass(), TDestroyFxLink::StaticClass())) {
                ReportError("TGameObject.onCollisionFunc error: " + GetDebugPath() + ": \"collisionFx\" holds " +
                                child->ClassName() + ", not TDestroyFxLink",
                            "mhl");
                // Leaves the loop and not the method, so that the trigger is still deleted below.
                break;
            }
            auto* fx = NewGameNode<TGameObjectFx>("collisionFx_", obj);
            fx->AppendHexToName();
            auto* pointer = ChildAs<TGameObjectFreeLink>(child, "fxPointer");
            if (auto* link = ChildAs<TGameObjectFreeLink>(fx, "fxLink")) link->SetValue(pointer ? pointer->GetValue() : nullptr);
            if (auto* objId = ChildAs<TGameObjectLinkParam>(fx, "objId")) objId->SetValue(trigger);
            // Fired by hand, and only after both links are set: the creation handler would
            // otherwise start without its effect and its anchor.
            if (TonCreated* created = fx->OnCreated()) created->Event();
        }
    }
    trigger->Delete();
}

// Shakes the camera for a nearby explosion, but only while the player steers a ship and both
// bodies exist.
void TGameObject::finalBoomFunc(TEngineObject*, TEngineObject*)
{
    TGameObjectParam* durability = StatParam(*this, "durability");
    // A tenth of the maximum durability, capped at 300: 2000 gives 200, and anything from 3000 up
    // gives 300.
    const float power = std::min(durability && durability->Max() ? durability->Max()->GetValue() / 10.0f : 0.0f, 300.0f);
    TGameObjectSubParam* radius = FloatChild("radius");
    const float range = (radius ? radius->GetValue() : 0.0f) * Constant("lastBoomRangeKoeff");
    TPlayer* player = GamePlayer();
    auto* ship = player ? CachedCast<TBaseGameSceneObject>(player->getShip()) : nullptr;
    if (!ship || player->SelfShipControl() != 1) return;
    TBaseRenderUnit* mine = GetBRU();
    TBaseRenderUnit* theirs = ship->GetBRU();
    if (!mine || !theirs) return;
    // Raised to 0 if the measured range is negative.
    const float d = std::max(0.0f, static_cast<float>(GetHexRange(mine, theirs)));
    // Since d is at least 0, range is above 0 from here on, which the division below relies on.
    // Written with the negation, the test also turns away a range that is not a number.
    if (!(range > d)) return;
    // Grows with the distance, as the game has always shaken.
    const float k = d / (range / 100.0f);
    // With a range of 1000 and d of 10, k is 10 / (1000 / 100) = 1, so a power of 200 gives a time
    // of 2 and a strength of 0.5. The caps are 3 and 2.
    const float time = std::min(power / 100.0f * k, 3.0f);
    const float p = std::min(power / 400.0f * k, 2.0f);
    // At distance 0 both values are 0 and no quake is started.
    if (time > 0 && p > 0) Quake(time, p, 60.0f);
}

// --- Fractions, cargo ------------------------------------------------------------------------

void TFraction::Create(const std::string& name, TBaseGameObject* parent)
{
    // Keeps the table of attitudes complete in both directions: each listed fraction gets a value
    // for the new one, and the new one gets a value for each of them. Attitude reads these with
    // Get, so a gap would be fatal there.
    TBaseGameObjectList::Create(name, parent);
    TBaseGameObject* own = NewGameNode<TBaseGameObjectList>("attitudes", this);
    TBaseGameObject* fractions = GetRootList("fractions");
    if (!fractions) return;
    int32_t it;
    fractions->FirstChild(it);
    TBaseGameObject* f;
    while (fractions->NextChild(it, f)) {
        TBaseGameObject* theirs = f->Find("attitudes");
        // A value already present is kept, so attitudes set earlier are not thrown back to 50. The
        // same test stops a second node if the new fraction meets itself in the list.
        if (theirs && theirs->HasChildList() && !theirs->Find(name))
            NewGameNode<TGameObjectSubParam>(name, theirs)->SetValue(50.0f);
        if (!own->Find(f->Name())) NewGameNode<TGameObjectSubParam>(f->Name(), own)->SetValue(50.0f);
    }
}

void TFraction::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    // Only the empty list is made: no name is given here under which the other fractions could
    // hold a value.
    NewGameNode<TBaseGameObjectList>("attitudes", this);
}

void TGameObjectCargo::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    // Children added without a class of their own become item links. CreateEmpty sets the same, so
    // both ways of making the cargo agree.
    SetDefaultChildClass(&TGameItemLink::StaticClass());
}

void TGameObjectCargo::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    SetDefaultChildClass(&TGameItemLink::StaticClass());
}

// --- Targeted objects and detectors ------------------------------------------------------

void TGameListEntryEvent::MakeEntry(const char* list, TBaseGameObject* owner)
{
    // Names the engine list this event belongs to when it is activated. The owner is null when the
    // entry comes from CreateEmpty, and then no event object is set.
    BindManager(list);
    if (owner) SetEventObj(owner);
    // Registered only, never fired.
    SetHandler([](TEngineObject*, TEngineObject*) {});
}

void TGameTargetedObjectLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameEvent::Create(name, parent);
    MakeEntry("targetedObjects", parent);
}

void TGameTargetedObjectLink::CreateEmpty()
{
    TGameEvent::CreateEmpty();
    MakeEntry("targetedObjects", nullptr);
}

void TGameTargetedObjectLink::Activate()
{
    // Asked for at each activation; StartDetection does nothing if the tick already runs. Without
    // a detector list the target is still registered.
    if (auto* detectors = CachedCast<TGameDetectors>(GetRootList("gameDetectors"))) detectors->StartDetection();
    TGameEvent::Activate();
}

void TGameDetectorLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameEvent::Create(name, parent);
    MakeEntry("gameDetectors", parent);
}

void TGameDetectorLink::CreateEmpty()
{
    TGameEvent::CreateEmpty();
    MakeEntry("gameDetectors", nullptr);
}

void TGameTargetedObjects::Delete()
{
    RefuseEngineListDelete(*this);
}

void TGameDetectors::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    SetDefaultChildClass(&TGameObject::StaticClass());
    // Made without a parent, so it does not stand among the children that DetectionPass walks as
    // detectors. In return nobody else frees it, and Free has to.
    Tick_ = NewGameNode<TonTick>("onTick", nullptr);
    Tick_->SetHandler([this](TEngineObject*, TEngineObject*) { DetectionPass(); });
}

void TGameDetectors::StartDetection()
{
    // Started by the first targetable object: until there is one the pass
    // has nothing to look at, and "ticked" stays as the scripts made it.
    if (Tick_ && !Tick_->IsActive()) Tick_->Activate();
}

// Does not go on to the base Delete. The tick event is released in Free, not here.
void TGameDetectors::Delete()
{
    RefuseEngineListDelete(*this);
}

void TGameDetectors::Free()
{
    if (Tick_) {
        // The tick list may be gone before this one at the tree's tear-down:
        // it is asked for by handle, never taken from the event.
        if (Tick_->IsActive() && GetRootList("ticked")) Tick_->Deactivate();
        // Outside the tree nobody else frees its value children.
        if (TGameChildList* children = Tick_->MutableChildren())
            for (TBaseGameObject*& child : *children)
                if (TBaseGameObject* c = std::exchange(child, nullptr)) c->Free();
        Tick_->Free();
        // Cleared so that a later StartDetection or a second Free finds no event to work on.
        Tick_ = nullptr;
    }
    TBaseGameObjectList::Free();
}

namespace {

// The target's "invisible"."detected", as Find gives it.
TGameObjectIntParam* DetectedOf(TGameObject* o)
{
    TGameObjectInvisibilityParam* inv = o->Invisible();
    return inv ? inv->DetectedParam() : nullptr;
}

}  // namespace

// Rebuilds the "detected" flags in three steps: clear them on each target, gather the detectors
// that have a body, then measure each target against them. Starting from 0 means that a target
// which has left every range loses its flag without a check of its own.
void TGameDetectors::DetectionPass()
{
    TBaseGameObject* targeted = GetRootList("targetedObjects");
    if (!targeted) return;
    int32_t it;
    TBaseGameObject* entry;
    targeted->FirstChild(it);
    while (targeted->NextChild(it, entry))
        if (TGameObject* o = EntryOwner(entry))
            if (auto* detected = DetectedOf(o)) detected->SetValue(0);
    // The detectors' bodies and ranges once a pass, not once a target: the
    // look-ups by name would cost more than the ranges themselves. The pass
    // moves nothing, so each body's place is read once too.
    struct TDetector {
        TGameObject* Object;
        THexReach Reach;
    };
    std::vector<TDetector> detectors;
    int32_t jt;
    FirstChild(jt);
    TBaseGameObject* det;
    while (NextChild(jt, det)) {
        TGameObject* t = EntryOwner(det);
        TBaseRenderUnit* tBody = t ? t->GetBRU() : nullptr;
        if (!tBody) continue;
        TGameObjectSubParam* range = t->DetectRange();
        // A detector without a "detectRange" child is kept with a range of 0.
        detectors.push_back({t, THexReach(tBody, range ? range->GetValue() : 0.0f, THexReach::TKind::Hull)});
    }
    // Each target's chain (entry, owner, body) waits on memory: the next
    // targets' are asked for while this one's ranges are measured.
    const TGameChildList* entries = targeted->Children();
    auto entryAt = [&](int32_t i) -> TBaseGameObject* {
        // The indices asked for run past the end near the last entries, so they are checked here
        // and give null.
        return entries && i >= 0 && static_cast<size_t>(i) < entries->size() ? (*entries)[static_cast<size_t>(i)]
                                                                              : nullptr;
    };
    targeted->FirstChild(it);
    while (targeted->NextChild(it, entry)) {
        // The look-ahead is staggered, with it taken as the index after the current entry: the
        // entry three ahead, the owner of the one two ahead, the body of the next. By the time a
        // step follows a pointer, an earlier round has asked for the memory behind it.
        if (TBaseGameObject* later = entryAt(it + 2)) __builtin_prefetch(later);
        if (TBaseGameObject* next = entryAt(it + 1)) {
            if (TBaseGameObject* owner = next->Parent()) TBaseGameSceneObject::PrefetchNode(owner);
        }
        if (TGameObject* next = EntryOwner(entryAt(it))) next->PrefetchBody(false);
        TGameObject* o = EntryOwner(entry);
        // A target without a body has no place to be seen at: measured, it
        // would end the program on the distance's fault.
        TBaseRenderUnit* oBody = o ? o->GetBRU() : nullptr;
        if (!oBody || detectors.empty()) continue;
        // Read when the first detector would have read it.
        const THexReach::TPlace at = THexReach::PlaceOf(oBody, THexReach::TKind::Hull);
        for (TDetector& t : detectors) {
            // The range is tested first, as it uses what has been gathered already; the attitude
            // needs several look-ups in the tree.
            if (t.Reach.Beyond(at)) continue;
            // Only a detector hostile to the target reveals it: 49 does, 50 does not. It is the
            // detector's view of the target that counts.
            if (Attitude(t.Object, o) >= 50) continue;
            if (auto* detected = DetectedOf(o)) detected->SetValue(1);
            // One hostile detector in range settles it, so the rest need not be measured.
            break;
        }
    }
}
