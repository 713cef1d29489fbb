/*
 * Runs the life of launched objects: rockets, the mines and containers built on them, and the
 * launcher effect of an item that makes them. The launcher spends charge, creates objects from the
 * entries of its "shots", fills them in and fires their onCreated. A collision or an expired
 * lifetime fires the destroyed event, and deletion follows through a timer of zero length. A
 * target ship counts what is after it, so registering and unregistering must stay paired. Flight
 * is steered by Lua commands that address an object by name. Events and commands may end the
 * object, so Deleted_ is tested again after many of them.
 */
#include "game/ge_rockets.h"

#include <exception>
#include <optional>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Config.h"
#include "game/ge_ai.h"
#include "game/ge_bodies.h"
#include "game/ge_damage.h"
#include "game/ge_env.h"
#include "game/ge_items.h"
#include "game/ge_events.h"
#include "game/ge_mesh.h"
#include "game/ge_nodevals.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_script.h"
#include "game/ge_stat.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Collise.h"

YORV_REGISTER_GAME_CLASS(TGameObjectMine)
YORV_REGISTER_GAME_CLASS(TGameObjectContainer)
YORV_REGISTER_GAME_CLASS(TGameObjectLaunchEffect)
YORV_REGISTER_GAME_CLASS(TGameObjectLauncherEffect)

using namespace nodevals;

namespace {

// Up at the rocket's creation event, down in Delete. Without statistics, or without this counter
// in them, nothing is counted.
void CountRocket(bool up)
{
    if (!Statistics) return;
    if (TStatisticCounter* counter = Statistics->Counter(TStatictics::RocketCounter)) {
        if (up)
            counter->Inc();
        else
            counter->Dec();
    }
}

// 0 stands for "not a scene object", so callers can compare with a class number, such as 2 for
// ships, without a null test of their own.
int32_t SceneClassOf(TEngineObject* obj)
{
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    return scene ? scene->SOClass() : 0;
}

TBaseRenderUnit* BodyOf(TEngineObject* obj)
{
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    return scene ? scene->GetBRU() : nullptr;
}

bool IsInvisible(TEngineObject* obj)
{
    auto* ship = CachedCast<TGameObject>(obj);
    TGameObjectInvisibilityParam* inv = ship ? ship->Invisible() : nullptr;
    return inv && inv->getValue() == 1;
}

// A command to the flight: the data go in as chunk arguments.
void PhCommand(const std::string& chunk, const std::vector<std::optional<std::string>>& args)
{
    GameLuaRun(chunk, args);
}

// The post is passed as its handle in decimal text, which the chunk turns back into a number; a
// missing post is sent as 0.
void GoToPost(const std::string& name, TBaseRenderUnit* post)
{
    PhCommand("local n, h = ... engine_PhCommand(n, \"goToHelperHex\", \"\", tonumber(h))",
              {name, std::to_string(post ? post->Handle() : 0)});
}

// Integer children that a pooled rocket must not carry over to the next user of its slot; Delete
// sets each of them to 0. A leftover "isDestroyed" of 1 would make onDestroyedFunc return at once
// for the new rocket.
const char* const kCarried[] = {"startFxLink", "mainFxLink", "endFxLink", "shieldFxLink", "defectFxLink", "isDestroyed"};

}  // namespace

void RocketStop(const std::string& name)
{
    PhCommand("engine_PhCommand((...), \"stop\", \"\", 0)", {name});
}

// Returns a reference, so the maker can be replaced by assignment. An empty maker is allowed:
// onCreatedFunc tests it and then makes no body.
TRocketBodyMaker& RocketBodyMaker()
{
    static TRocketBodyMaker maker = &engine_AddRocketAdv;
    return maker;
}

// --- TGameObjectRocket ---------------------------------------------------------------------

void TGameObjectRocket::AddChildren()
{
    NewGameNode<TGameObjectIntParam>("isDestroyed", this);
    auto* deleted = NewGameNode<TGameEvent>("onDeleted", EventsList());
    // The handlers are bound here, but the object the events belong to is set in Create or Init.
    // CreateEmpty only builds the nodes, so a rocket made that way needs Init before use.
    deleted->SetHandler([this](TEngineObject* o, TEngineObject* d) { onDeletedFunc(o, d); });
    auto* tick = NewGameNode<TonTick>("onTick", EventsList());
    tick->SetHandler([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
    NewGameNode<TGameObjectIntParam>("startFxLink", this);
    for (const char* name : {"mainFx", "endFx", "shieldFx"}) NewGameNode<TGameObjectStringParam>(name, this);
    for (const char* name : {"mainFxLink", "endFxLink", "shieldFxLink", "defectFxLink"})
        NewGameNode<TGameObjectIntParam>(name, this);
    NewGameNode<TGameObjectFreeLink>("gunId", this);
    NewGameNode<TGameObjectFreeLink>("curTarget", this);
    NewGameNode<TGameObjectStringParam>("helperId", this);
    NewGameNode<TGameObjectSubParam>("lifetime", this);
    NewGameNode<TGameObjectSubParam>("timeleft", this);
    NewGameNode<TGameObjectStringParam>("spacemodel", this);
    NewGameNode<TGameObjectStringParam>("spacemodel2player", this);
    NewGameNode<TGameMeshLink>("mesh", this);
}

void TGameObjectRocket::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameShotObject::Create(name, parent);
    AddChildren();
    if (TonTick* tick = OnTick()) tick->SetEventObj(this);
    if (TGameEvent* deleted = OnDeleted()) deleted->SetEventObj(this);
}

void TGameObjectRocket::CreateEmpty()
{
    TGameShotObject::CreateEmpty();
    AddChildren();
}

// The children already exist by now, so only the event objects are set; calling AddChildren here
// would add a second set of nodes.
void TGameObjectRocket::Init(const std::string& name, TBaseGameObject* parent)
{
    TGameShotObject::Init(name, parent);
    if (TGameEvent* deleted = OnDeleted()) deleted->SetEventObj(this);
    if (TonTick* tick = OnTick()) tick->SetEventObj(this);
}

bool TGameObjectRocket::QueryInterface(const TGUID& iid, void** out)
{
    // The cast matters because the pointer leaves as void*: the caller reads it as
    // IGameMeshedObject, whose address inside the rocket may differ from that of the rocket
    // itself.
    if (iid == IID_IGameMeshedObject) {
        *out = static_cast<IGameMeshedObject*>(this);
        return true;
    }
    return TGameShotObject::QueryInterface(iid, out);
}

TEngineObject* TGameObjectRocket::GetGameMesh()
{
    auto* link = ChildOf<TGameMeshLink>(this, "mesh");
    return link ? link->GetValue() : nullptr;
}

TGameEvent* TGameObjectRocket::OnDeleted() const
{
    return ChildOf<TGameEvent>(EventsList(), "onDeleted");
}

int32_t TGameObjectRocket::IsDestroyedValue() const
{
    return IntOf(this, "isDestroyed");
}

// Tells a ship (class 2) that it is targeted. Mines (class 14) only raise "targetedMines";
// anything else joins the rocket list, raises "targetedRocket" and reports the lock to the ship's
// AI. UnregisterFrom picks its branch by the same class number, so the number must not change
// while the object is registered.
void TGameObjectRocket::RegisterWith(TEngineObject* target)
{
    auto* ship = CachedCast<TGameObject>(target);
    if (!ship || ship->SOClass() != 2) return;
    if (SOClass() == 14) {
        AddIntOf(ship, "targetedMines", 1);
        return;
    }
    if (auto* list = ChildOf<TSmartList>(ship, "targetedRocketList")) list->AddObject(this);
    AddIntOf(ship, "targetedRocket", 1);
    // A ship without an AI model is still counted and listed; it only gets no lock event.
    if (TextOf(ship, "ai_model").empty()) return;
    // A model without the event (not every model answers a lock) is passed
    // over.
    auto* model = ChildOf<TGameObjectBaseAIModel>(ship, "ai");
    if (TGameEvent* lock = model ? model->AiEvent("onRocketLock") : nullptr) Fire(lock, nullptr, this);
}

// The exact reverse of RegisterWith, without an event. It does not check that the object was
// registered, so a second call would take the counter down once more.
void TGameObjectRocket::UnregisterFrom(TEngineObject* target)
{
    auto* ship = CachedCast<TGameObject>(target);
    if (!ship || ship->SOClass() != 2) return;
    if (SOClass() == 14) {
        AddIntOf(ship, "targetedMines", -1);
        return;
    }
    if (auto* list = ChildOf<TSmartList>(ship, "targetedRocketList")) list->RemoveObject(this);
    AddIntOf(ship, "targetedRocket", -1);
}

void TGameObjectRocket::Approach(TBaseGameObject* target)
{
    PhCommand("local n, t = ... engine_PhCommand(n, \"approachToObj\", \"\", t, 0, 0, 1)", {Name(), target->Name()});
}

// Chooses the mesh, makes the body, sends the rocket to its target, adds the launch effect and
// only then starts ticks and collisions. The mine and container versions run this first and
// afterwards change the class number and whatever else differs.
void TGameObjectRocket::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    if (Deleted_) return;
    CountRocket(true);
    TPlayer* player = GamePlayer();
    TEngineObject* target = GetCurTarget();
    // A rocket aimed at the player's own ship takes its mesh from "spacemodel2player". An empty
    // name in the chosen child, whichever it is, falls back to "general_missile".
    std::string model = player && target && player->getShip() == target ? TextOf(this, "spacemodel2player")
                                                                        : TextOf(this, "spacemodel");
    if (model.empty()) model = "general_missile";
    SetSOClass(3);
    // The mesh is set before the body maker runs, because the maker is given nothing but the
    // rocket and has to find everything on it.
    if (TBaseGameObject* mesh = Find("mesh")) mesh->stringUpdate(model);
    if (RocketBodyMaker()) RocketBodyMaker()(this);
    if (Deleted_) return;
    // Read again, since making the body may have changed or ended the target.
    target = GetCurTarget();
    if (auto* node = CachedCast<TBaseGameObject>(target)) {
        // Only direct children of the root list "obj" are approached; a target held elsewhere gets
        // no flight command, yet is still registered with if it is a ship.
        if (node->Parent() && node->Parent() == GetRootList("obj")) Approach(node);
        if (Deleted_) return;
        if (SceneClassOf(target) == 2) RegisterWith(target);
        if (Deleted_) return;
    }
    if (PoorFx() == 0) {
        auto* fx = NewGameNode<TGameObjectFx>("sfx_" + std::to_string(Handle()), this);
        // The effect node gets its template handle, gun and helper before its onCreated is fired,
        // so the handler finds them filled in.
        fx->Find("fxLink")->stringUpdate(std::to_string(IntOf(this, "startFxLink")));
        if (auto* hex = ChildOf<TGameObjectFreeLink>(fx, "hexId")) hex->SetValue(GetGunId());
        SetTextOf(fx, "helperId", TextOf(this, "helperId"));
        Fire(fx->OnCreated(), nullptr, nullptr);
        if (Deleted_) return;
    }
    if (TonTick* tick = OnTick()) tick->Activate();
    if (tOnCollision* collision = OnCollision()) collision->Activate();
}

// Ends a rocket whose target has become invisible, otherwise ages it and destroys it once its
// lifetime is used up.
void TGameObjectRocket::onTickFunc(TEngineObject*, TEngineObject* eventData)
{
    if (Deleted_) return;
    TEngineObject* target = GetCurTarget();
    if (CachedCast<TGameObject>(target) && IsInvisible(target)) {
        // Delete clears "curTarget" on a pooled rocket and does not unregister, so the ship's
        // counter has to be put right before it.
        UnregisterFrom(target);
        Delete();
        // The rocket is back in its pool: firing its destruction now would
        // mark the next user of the slot as exploded and leave a stray timer
        // deleting it.
        return;
    }
    auto* ticked = CachedCast<tTickedObjects>(eventData);
    const float dt = ticked ? ticked->Dt() : 0.0f;
    // "timeleft" counts up from 0 in seconds, while the tick gives milliseconds. With a lifetime
    // of 5, a tick of 20 ms takes 4.99 to 5.01 and the rocket is destroyed. A tick without data
    // adds nothing.
    SetFloatOf(this, "timeleft", FloatOf(this, "timeleft") + dt / 1000.0f);
    if (FloatOf(this, "timeleft") >= FloatOf(this, "lifetime")) Fire(OnDestroyed(), this, nullptr);
}

void TGameObjectRocket::onCollisionFunc(TEngineObject*, TEngineObject* eventData)
{
    if (Deleted_) return;
    TEngineObject* spawner = Spawner();
    // The shooter's own ship is passed through, as a rocket may start in contact with it.
    if (eventData == spawner) return;
    auto* other = CachedCast<TBaseGameSceneObject>(eventData);
    // A mark is left only on objects with a radius above 100, and only if the rocket has a mark
    // template; 100 itself is too small.
    if (other && IntOf(this, "defectFxLink") != 0 && FloatOf(other, "radius") > 100) SpawnHitMark(other);
    if (Deleted_) return;
    SpawnDestroyFx(other);
    if (Deleted_) return;
    TPlayer* player = GamePlayer();
    // Only hits on ships by rockets of the player's ship are counted. A relation of 51 counts as a
    // friend, 50 or less as an enemy.
    if (other && other->SOClass() == 2 && player && spawner && player->getShip() == spawner)
        if (TGameStatistics* stats = player->Statistics()) {
            AddIntOf(stats, "secondaryDamageCounter", 1);
            AddIntOf(stats, PlayerRelationTo(other) > 50 ? "secondaryDamageFriendCounter" : "secondaryDamageEnemyCounter",
                     1);
        }
    // The effects are enabled before the destroyed event, while the rocket still has its target
    // and is not yet marked as destroyed.
    EnableAllEffects();
    if (Deleted_) return;
    Fire(OnDestroyed(), this, eventData);
}

void TGameObjectRocket::EnableAllEffects()
{
    // Enabling an effect may delete the rocket or change the list: the walk
    // is over a copy of handles.
    std::vector<uint32_t> effects;
    if (TGameObjectEffectList* list = Effects()) {
        int32_t it;
        list->FirstChild(it);
        TBaseGameObject* child;
        while (list->NextChild(it, child)) effects.push_back(child->Handle());
    }
    for (uint32_t h : effects) {
        if (Deleted_) return;
        auto* effect = FindObjectByHandleAs<TGameObjectEffect>(h);
        // The parent is compared again because an earlier effect may have moved or removed this
        // one; a handle that still resolves does not prove it is still in the list.
        if (effect && effect->Parent() == Effects()) Fire(effect->OnEnable(), nullptr, this);
    }
}

void TGameObjectRocket::SpawnHitMark(TBaseGameSceneObject* other)
{
    TBaseRenderUnit* body = GetBRU();
    TBaseRenderUnit* otherBody = other->GetBRU();
    // Without the rocket's body there is no collision to ask about.
    if (!body || !otherBody) return;
    void* p = nullptr;
    if (!body->QueryInterface(IID_IBRUCollisionInfo, &p) || !p) {
        ReportError("QueryInterface(IID_IBRUCollisionInfo, fCi): " + body->GetObjStrInfo(), "mhl");
        return;
    }
    auto* templ = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(IntOf(this, "defectFxLink")));
    if (!templ) return;
    SpawnDefectAt(templ, other, otherBody, static_cast<IBRUCollisionInfo*>(p));
}

// Plays the burst effects listed under "destroyFx" of the rocket's mesh at the point of collision.
// other may be null: the burst is then set up without a second body.
void TGameObjectRocket::SpawnDestroyFx(TBaseGameSceneObject* other)
{
    auto* mesh = CachedCast<TBaseGameObject>(GetGameMesh());
    auto* list = ChildOf<TBaseGameObjectList>(mesh, "destroyFx");
    if (!list) return;
    TBaseRenderUnit* body = GetBRU();
    void* p = nullptr;
    IBRUCollisionInfo* info =
        body && body->QueryInterface(IID_IBRUCollisionInfo, &p) && p ? static_cast<IBRUCollisionInfo*>(p) : nullptr;
    int32_t it;
    list->FirstChild(it);
    TBaseGameObject* child;
    while (list->NextChild(it, child)) {
        // The test compares the class name itself, and the static_cast below relies on it. It
        // stands before the test for collision info, so a wrong entry is reported even when no
        // effect can be spawned.
        if (std::string(child->ClassName()) != "TDestroyFxLink") {
            ReportError("TGameObjectRocket.onCollisionFunc error: в таблице \"destroyFx\" ракеты " + GetDebugPath() +
                            " найден обьект класса " + child->ClassName() +
                            " , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ",
                        "mhl");
            continue;
        }
        if (!info) continue;
        auto* link = static_cast<TDestroyFxLink*>(child);
        // Has to come before "fxPointer" is read for the template.
        link->onCreatedFunc();
        auto* templ = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(IntOf(link, "fxPointer")));
        IFXConfigBurst* config = FXConfigurator ? FXConfigurator->CreateBurstConfig() : nullptr;
        if (!templ || !config) {
            // A config that is not used must be released here, whether the template is missing or
            // SetDataCollise made nothing from it.
            if (config) FXConfigObject(config)->Release();
            continue;
        }
        IFXConfigBase* made = nullptr;
        config->SetDataCollise(other ? other->GetBRU() : nullptr, info, made);
        if (made)
            templ->SpawnEffect2(FXConfigObject(made));
        else
            FXConfigObject(config)->Release();
    }
}

// Takes the rocket out of play but does not delete it. "isDestroyed" lets this run once: a
// collision and an expired lifetime may both fire the event, and a second pass would lower the
// target's counter twice.
void TGameObjectRocket::onDestroyedFunc(TEngineObject*, TEngineObject*)
{
    if (Deleted_ || IsDestroyedValue()) return;
    TEngineObject* target = GetCurTarget();
    if (SceneClassOf(target) == 2) UnregisterFrom(target);
    if (TonTick* tick = OnTick()) tick->Deactivate();
    if (tOnCollision* collision = OnCollision()) collision->Deactivate();
    if (TGameObjectEffectList* effects = Effects()) {
        // The timer of length 0 fires onDeleted later, so the rocket is not deleted while the
        // handlers that led here, such as onCollisionFunc, are still using it.
        auto* timer = NewGameNode<TGameTimeEffect>("deffect", effects);
        if (TGameObjectFreeLink* link = timer->FuncLink()) link->SetValue(OnDeleted());
        if (TGameObjectSubParam* max = timer->TimeMax()) max->SetValue(0);
    }
    SetIntOf(this, "isDestroyed", 1);
}

void TGameObjectRocket::onDeletedFunc(TEngineObject*, TEngineObject*)
{
    if (Deleted_) return;
    Delete();
}

void TGameObjectRocket::Delete()
{
    // Both flags are tested so that a repeated or nested call neither lowers the rocket count
    // again nor resets the slot a second time.
    if (Deleted_ || Deleting_) return;
    CountRocket(false);
    // A pooled rocket's nodes are kept for the next user, so its events are switched off and the
    // listed values cleared before the base class takes over.
    if (PoolSlot_) {
        if (TGameEvent* deleted = OnDeleted()) deleted->Deactivate();
        if (TonTick* tick = OnTick()) tick->Deactivate();
        if (tOnCollision* collision = OnCollision()) collision->Deactivate();
        for (const char* name : kCarried) SetIntOf(this, name, 0);
        for (const char* name : {"mainFx", "endFx", "shieldFx", "helperId", "spacemodel"}) SetTextOf(this, name, "");
        SetLinkOf(this, "gunId", nullptr);
        SetLinkOf(this, "curTarget", nullptr);
        SetFloatOf(this, "lifetime", 0);
        SetFloatOf(this, "timeleft", 0);
        if (TBaseGameObject* mesh = Find("mesh")) mesh->stringUpdate("");
    }
    TGameShotObject::Delete();
}

// --- TGameObjectMine -----------------------------------------------------------------------

void TGameObjectMine::AddChildren()
{
    NewGameNode<TGameObjectSubParam>("activateRadius", this);
    NewGameNode<TGameObjectSubParam>("activateTime", this);
    // This event hangs on the mine itself, not in its events list, and OnReady looks for it there.
    auto* ready = NewGameNode<TGameEvent>("onReady", this);
    ready->SetHandler([this](TEngineObject* o, TEngineObject* d) { onReadyFunc(o, d); });
    NewGameNode<TGameObjectIntParam>("enemyFound", this);
    NewGameNode<TGameObjectSubParam>("timeLeft", this);
    NewGameNode<TGameObjectFreeLink>("standingHelper", this);
    NewGameNode<TFractionLink>("fraction", this);
}

void TGameObjectMine::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectRocket::Create(name, parent);
    AddChildren();
}

void TGameObjectMine::CreateEmpty()
{
    TGameObjectRocket::CreateEmpty();
    AddChildren();
}

TGameEvent* TGameObjectMine::OnReady() const
{
    return ChildOf<TGameEvent>(this, "onReady");
}

// The mine has two states, held in "enemyFound": 0 waits at its post and searches, 1 follows the
// current target.
bool TGameObjectMine::Chasing() const
{
    return IntOf(this, "enemyFound") == 1;
}

void TGameObjectMine::onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameObjectRocket::onCreatedFunc(eventObj, eventData);
    if (Deleted_) return;
    // The rocket's creation has just set class 3, so the mine's number must be set after it; the
    // register calls depend on 14 to count it as a mine.
    SetSOClass(14);
    if (TGameObjectEffectList* effects = Effects()) {
        auto* timer = NewGameNode<TGameTimeEffect>("reffect", effects);
        if (TGameObjectFreeLink* link = timer->FuncLink()) link->SetValue(OnReady());
        // The mine arms itself when this timer fires onReady, after "activateTime".
        if (TGameObjectSubParam* max = timer->TimeMax()) max->SetValue(FloatOf(this, "activateTime"));
    }
    // The rocket's creation switched both on. They stay off until onReadyFunc, so until then the
    // mine neither searches for ships nor explodes on contact.
    if (tOnCollision* collision = OnCollision()) collision->Deactivate();
    if (TonTick* tick = OnTick()) tick->Deactivate();
    TEngineObject* spawner = Spawner();
    auto* fraction = ChildOf<TFractionLink>(this, "fraction");
    // A mine laid by nobody belongs to "player" unless a fraction was already set. A mine laid by
    // a ship takes that ship's fraction, replacing any earlier value.
    if (!spawner && fraction && !fraction->GetValue()) {
        TBaseGameObject* fractions = GetRootList("fractions");
        fraction->SetValue(fractions ? fractions->Find("player") : nullptr);
    }
    if (auto* ship = CachedCast<TGameObject>(spawner); ship && fraction) fraction->SetValue(ship->Fraction());
    PhCommand("iActiveHelpers.i_AddMineAHHers((...))", {std::to_string(Handle())});
}

// Creates a trigger node as the mine's post, stops the mine and arms it. The post is remembered in
// "standingHelper", because the mine flies back to its body after a failed chase.
void TGameObjectMine::onReadyFunc(TEngineObject*, TEngineObject*)
{
    if (Deleted_) return;
    auto* post = NewGameNode<TGameDinamicTrigger>("sh", this);
    SetLinkOf(post, "parentShip", this);
    Fire(post->OnCreated(), nullptr, nullptr);
    if (Deleted_) return;
    SetLinkOf(this, "standingHelper", post);
    RocketStop(Name());
    if (Deleted_) return;
    if (TonTick* tick = OnTick()) tick->Activate();
    if (tOnCollision* collision = OnCollision()) collision->Activate();
}

void TGameObjectMine::ReturnToPost()
{
    RocketStop(Name());
    if (Deleted_) return;
    GoToPost(Name(), BodyOf(LinkOf(this, "standingHelper")));
    if (Deleted_) return;
    // The target is read here, so callers must clear it only after this call; otherwise the ship
    // would go on counting the mine.
    TEngineObject* target = GetCurTarget();
    if (SceneClassOf(target) == 2) UnregisterFrom(target);
}

void TGameObjectMine::Chase(TBaseGameObject* target)
{
    if (target->Parent() && target->Parent() == GetRootList("obj")) Approach(target);
    if (Deleted_) return;
    if (SceneClassOf(target) == 2) RegisterWith(target);
}

void TGameObjectMine::onTickFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    if (Deleted_) return;
    const float radius = FloatOf(this, "activateRadius");
    if (Chasing()) {
        TEngineObject* target = GetCurTarget();
        if (!target) {
            // The target is gone, so there is nothing to unregister from and no link to clear;
            // only the flight and the state go back.
            ReturnToPost();
            SetIntOf(this, "enemyFound", 0);
        } else if (IsInvisible(target) || !BodyOf(target) || !GetBRU() ||
                   GetHexRange(GetBRU(), BodyOf(target)) > radius) {
            // A target that lost its body has escaped: measuring to it would
            // end the program on the distance test's fault.
            ReturnToPost();
            SetIntOf(this, "enemyFound", 0);
            // Must be cleared before the rocket's tick below, which deletes a rocket whose target
            // is invisible. This way the mine survives and returns to its post.
            SetCurTarget(nullptr);
        }
    } else if (TBaseRenderUnit* body = GetBRU()) {
        TBaseGameObject* obj = GetRootList("obj");
        int32_t it = 0;
        if (obj) obj->FirstChild(it);
        TBaseGameObject* child;
        // Until a ship is taken the pass only reads: the mine's own place and
        // size hold for all of it.
        THexReach reach(body, radius, THexReach::TKind::Hull);
        while (obj && obj->NextChild(it, child)) {
            auto* ship = CachedCast<TGameObject>(child);
            if (!ship || ship->SOClass() != 2) continue;
            TBaseRenderUnit* shipBody = ship->GetBRU();
            // The range before the stealth: both only read, and most ships
            // are out of reach.
            if (!shipBody || reach.Beyond(shipBody) || IsInvisible(ship)) continue;
            // An attitude of 50 or more is left alone; 49 is already an enemy.
            if (FractionAttitude(this, ship) >= 50) continue;
            SetIntOf(this, "enemyFound", 1);
            // The first ship in list order that passes is taken, not the nearest. State and target
            // are set before Chase, whose commands and lock registration may run other code, and
            // the walk stops there because the list may have changed.
            SetCurTarget(ship);
            Chase(ship);
            break;
        }
    }
    if (Deleted_) return;
    // The rocket's tick ages the mine in both states, so a waiting mine also ends when its
    // lifetime is used up.
    TGameObjectRocket::onTickFunc(eventObj, eventData);
}

// --- TGameObjectContainer ------------------------------------------------------------------

void TGameObjectContainer::onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameObjectRocket::onCreatedFunc(eventObj, eventData);
    if (Deleted_) return;
    SetSOClass(5);
    // A container does not fly on: it is stopped right after creation, and its effects work at
    // once instead of waiting for a collision as a rocket's do.
    RocketStop(Name());
    EnableAllEffects();
}

// --- TGameObjectLaunchEffect ---------------------------------------------------------------

void TGameObjectLaunchEffect::AddChildren()
{
    // Names such as "endFxLink", "lifetime", "helperId" and "spacemodel" are the same as on the
    // rocket; they must stay equal, since the launcher copies this node's structure onto what it
    // creates.
    for (const char* name : {"endFx", "startFx"}) NewGameNode<TGameObjectStringParam>(name, this);
    for (const char* name : {"endFxLink", "startFxLink"}) NewGameNode<TGameObjectIntParam>(name, this);
    NewGameNode<TGameObjectSubParam>("lifetime", this);
    NewGameNode<TGameObjectStringParam>("helperId", this);
    NewGameNode<TGameObjectEffectList>("effects", this);
    NewGameNode<TGameObjectStringParam>("spacemodel", this);
}

void TGameObjectLaunchEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TGameObjectLaunchEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

// Looks the effect name up in Lua and stores the entry's hex as an integer, which is later used as
// a handle of the template. The context text is handed to the conversion to name this node and
// effect in an error.
void TGameObjectLaunchEffect::ResolveTemplate(const char* nameChild, const char* linkChild)
{
    const std::string name = TextOf(this, nameChild);
    const std::string context = "TGameObjectLaunchEffect.onCreatedFunc error: (" + GetDebugPath() +
                                ") визуального эффекта " + name + " не существует";
    // The name goes in quoted: any text names one entry and runs nothing.
    SetIntOf(this, linkChild, ads2i(LuaEvalStr(FxEntryExpr(name) + ".hex"), context));
}

void TGameObjectLaunchEffect::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    ResolveTemplate("startFx", "startFxLink");
    ResolveTemplate("endFx", "endFxLink");
}

// --- TGameObjectLauncherEffect -------------------------------------------------------------

void TGameObjectLauncherEffect::AddChildren()
{
    auto* launch = NewGameNode<TGameEvent>("onLaunch", Events());
    launch->SetHandler([this](TEngineObject* o, TEngineObject* d) { onLaunchFunc(o, d); });
    auto* shots = NewGameNode<TBaseGameObjectList>("shots", this);
    shots->SetDefaultChildClass(&TGameObjectLaunchEffect::StaticClass());
    NewGameNode<TGameObjectFreeLink>("curHex", this);
}

void TGameObjectLauncherEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TGameObjectLauncherEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

TGameEvent* TGameObjectLauncherEffect::OnLaunch() const
{
    return ChildOf<TGameEvent>(Events(), "onLaunch");
}

// Tries to launch at once instead of waiting for the next tick; the conditions in onTickFunc still
// apply.
void TGameObjectLauncherEffect::onEnableFunc(TEngineObject*, TEngineObject*)
{
    Enabled_ = 1;
    onTickFunc(this, nullptr);
}

void TGameObjectLauncherEffect::onDisableFunc(TEngineObject*, TEngineObject*)
{
    Enabled_ = 0;
}

// Launches when the item is in use, has charge and is fully reloaded, then ends the use. The
// effect must sit in a list directly under the item, since the item is taken as its parent's
// parent.
void TGameObjectLauncherEffect::onTickFunc(TEngineObject*, TEngineObject*)
{
    if (Deleted_) return;
    auto* item = Parent_ ? CachedCast<TGameItem>(Parent_->Parent()) : nullptr;
    if (!item || item->IntValue("used") != 1) return;
    auto* reloading = ChildOf<TGameObjectParam>(item, "reloading");
    auto* charge = ChildOf<TGameObjectParam>(item, "charge");
    if (!reloading || !reloading->Cur() || !reloading->Max() || !charge || !charge->Cur()) return;
    // The charge is judged as a whole number, so a remainder such as 0.3 counts as empty.
    if (rtl::Round(charge->Cur()->GetValue()) == 0) return;
    if (reloading->Cur()->GetValue() != reloading->Max()->GetValue()) return;
    // The charge's speed is the change per launch, not per second: with -1 a charge of 3 becomes
    // 2. Without a speed the charge stays as it is.
    const float step = charge->Speed() ? charge->Speed()->GetValue() : 0.0f;
    charge->Cur()->SetValue(static_cast<float>(rtl::Round(charge->Cur()->GetValue() + step)));
    // Back to 0 before the launch event, so a tick caused by the launch finds the item reloading
    // and cannot launch again.
    reloading->Cur()->SetValue(0);
    // onLaunchFunc returns without a shot if this link is empty, so it has to be set before the
    // event is fired.
    SetLinkOf(this, "curHex", item->GetBRU());
    Fire(OnLaunch(), this, nullptr);
    // The launch may have ended the item (a script run by what it made).
    if (Deleted_ || item->IsDeleted()) return;
    Fire(item->ItemEvent("onEndUse"), nullptr, nullptr);
}

void TGameObjectLauncherEffect::onLaunchFunc(TEngineObject*, TEngineObject*)
{
    if (Deleted_) return;
    TEngineObject* hex = LinkOf(this, "curHex");
    if (!hex) return;
    TGameItem* item = nullptr;
    // Climbs the parents to the nearest item. Without an item or a ship the shots are still
    // created, but with no spawner.
    for (TBaseGameObject* p = Parent_; p && !item; p = p->Parent()) item = CachedCast<TGameItem>(p);
    TGameObject* ship = item ? item->ParentShip() : nullptr;
    auto* shots = ChildOf<TBaseGameObjectList>(this, "shots");
    if (!shots) return;
    // A script run by a creation may change the list: the walk is over a copy.
    std::vector<uint32_t> list;
    int32_t it;
    shots->FirstChild(it);
    TBaseGameObject* child;
    while (shots->NextChild(it, child)) list.push_back(child->Handle());
    // Kept in a local because the launcher itself may be gone after a shot's onCreated; the handle
    // is looked up first, and only then may Deleted_ be read.
    const uint32_t self = Handle();
    for (uint32_t h : list) {
        auto* shot = FindObjectByHandleAs<TBaseGameObject>(h);
        if (!shot || shot->IsDeleted()) continue;
        // A missing "bulletType" is fatal here.
        const std::string type = shot->Get("bulletType")->stringValue();
        const TClassRef* cls = GameClassManager().FindClass(type);
        if (!cls) {
            ReportError("TGameObjectLauncherEffect.onLaunchFunc error: " + shot->GetDebugPath() + " класс " + type +
                            " не найден",
                        "mhl");
            continue;
        }
        auto* made = CachedCast<TBaseGameSceneObject>(CreateGameNode(*cls, "bullet_", GetRootList("obj")));
        if (!made) {
            ReportError("TGameObjectLauncherEffect.onLaunchFunc error: " + shot->GetDebugPath() + " класс " + type +
                            " не является объектом сцены",
                        "mhl");
            continue;
        }
        shot->CopyStructureTo(made);
        // Every shot starts with the same name "bullet_", and flight commands address objects by
        // name, so the name is completed before onCreated sends any.
        made->AppendHexToName();
        SetLinkOf(made, "spawner", ship);
        void* p = nullptr;
        if (made->QueryInterface(IID_IGameShot, &p) && p) static_cast<IGameShot*>(p)->SetGunId(hex);
        TGameObjectParams* params = ship ? ship->Params() : nullptr;
        TGameObjectParam* factor = params ? params->Param(TGameObjectParams::DamageFactorParam) : nullptr;
        // The ship's factor is a percentage: 150 gives 1.5, so a damage of 40 becomes 60. Without
        // a ship or a factor the result is 0, and the damage numbers below become 0 too.
        const float f = factor && factor->Cur() ? factor->Cur()->GetValue() * 0.01f : 0.0f;
        TGameObjectParam* heat = params ? params->Param(TGameObjectParams::TemperatureParam) : nullptr;
        if (TGameObjectEffectList* effects = made->Effects()) {
            int32_t jt;
            effects->FirstChild(jt);
            TBaseGameObject* e;
            // The shot's own copies of the effects are changed, so the entry in "shots" keeps its
            // numbers and the factor does not pile up from launch to launch.
            while (effects->NextChild(jt, e)) {
                if (auto* effect = CachedCast<TGameObjectEffect>(e)) {
                    if (TGameObjectStringParam* initiator = effect->Initiator())
                        initiator->SetValue(ship ? ship->Name() : std::string());
                    if (TGameObjectFreeLink* link = effect->InitiatorLink()) link->SetValue(ship);
                }
                void* r = nullptr;
                if (e->QueryInterface(IID_IDamageEffect, &r) && r) {
                    auto* dmg = static_cast<IDamageEffect*>(r);
                    dmg->SetDamage(dmg->GetDamage() * f);
                    dmg->SetShieldDamage(dmg->GetShieldDamage() * f);
                    dmg->SetArmorDamage(dmg->GetArmorDamage() * f);
                }
                // The heat of firing is added for each effect that has "temperatureSelf", straight
                // to the ship's current temperature: two effects of 5 take 20 to 30.
                if (TBaseGameObject* own = e->Find("temperatureSelf"); own && heat && heat->Cur())
                    heat->Cur()->SetValue(heat->Cur()->GetValue() + static_cast<float>(TextToFloat(own->stringValue())));
            }
        }
        // Fired last, because creation already uses what was set above: a mine reads its spawner
        // for the fraction, and a container enables its effects at once and needs their damage
        // scaled by then.
        Fire(made->OnCreated(), nullptr, nullptr);
        // What was made may have ended the launcher.
        if (!FindObjectByHandle(self) || Deleted_) return;
    }
}
