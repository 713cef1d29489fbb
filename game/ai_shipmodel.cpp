/*
 * Decides what an AI ship does next by turning the events of its model into target choices and
 * task sequences. onScanFunc drives the loop: it hands the anchor to the patrol and enemy lists,
 * fires the search for an enemy, then starts an attack, a patrol or "nothing" from the result.
 * Handlers pass state to one another through links and numbers kept on the model, such as
 * "curEnemy" and "nearAttackedObj", and call one another through events fired by name, so the
 * order of writing and firing matters. Calls from allies and attacks by the player wait in links
 * until a search takes them up. Apart from the model, engine_AttackActuality gives Lua scripts a
 * number that rates a target.
 */
#include "game/ai_shipmodel.h"

#include <algorithm>
#include <cmath>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_env.h"
#include "game/ge_items.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_settings.h"
#include "game/ge_stat.h"
#include "platform/rtl.h"

YORV_REGISTER_GAME_CLASS(TGameObjectShipAIModel)

namespace {

// A link to a deleted object reads as empty, so callers need no deletion test of their own before
// they use the target.
TBaseGameObject* LinkTarget(TGameObjectFreeLink* link)
{
    auto* obj = link ? CachedCast<TBaseGameObject>(link->GetValue()) : nullptr;
    return obj && !obj->IsDeleted() ? obj : nullptr;
}

// Walks object, parameter set, statistic, and gives nullptr at the first step that is absent.
// StatCur and StatMax turn that into 0.
TGameObjectParam* StatOf(TBaseGameObject* obj, const char* name)
{
    auto* go = CachedCast<TGameObject>(obj);
    TGameObjectParams* params = go ? go->Params() : nullptr;
    return params ? params->Param(name) : nullptr;
}

// Create and CreateEmpty count up, Delete counts down. Counted_ pairs the two, so a model that was
// not counted is not taken off the counter.
void CountModel(bool up)
{
    if (!Statistics) return;
    if (TStatisticCounter* counter = Statistics->Counter("gameAiCounter")) {
        if (up)
            counter->Inc();
        else
            counter->Dec();
    }
}

// Without the constant the limit is 1: a single live attacker then keeps further ships off the
// player.
int32_t PlayerShipMaxAttackers()
{
    TGameConstants* bal = GameConstants();
    auto* value = bal ? CachedCast<TGameObjectIntParam>(bal->Find("playerShipMaxAttackers")) : nullptr;
    return value ? value->GetValue() : 1;
}

// True when the owner is among the objects obj's "targeted" list links to.
bool AmongAttackers(TBaseGameObject* obj, TBaseGameObject* owner)
{
    // The comparison is by identity, so links whose object is gone simply fail to match.
    auto* list = obj ? CachedCast<TSmartList>(obj->Find("targeted")) : nullptr;
    if (!list || !owner) return false;
    int32_t it;
    list->FirstChild(it);
    TEngineObject* attacker = nullptr;
    while (list->NextObject(it, attacker))
        if (attacker == owner) return true;
    return false;
}

}  // namespace

float StatCur(TBaseGameObject* obj, const char* name)
{
    TGameObjectParam* p = StatOf(obj, name);
    return p && p->Cur() ? p->Cur()->GetValue() : 0.0f;
}

float StatMax(TBaseGameObject* obj, const char* name)
{
    TGameObjectParam* p = StatOf(obj, name);
    return p && p->Max() ? p->Max()->GetValue() : 0.0f;
}

// Both ends belong to the range: with "minRange" 5 and "range" 20, the distances 5 and 20 pass
// while 4.9 and 20.1 fail. A missing child reads as 0, so an item without "range" fits no distance
// above 0.
bool ItemInRange(TGameItem* item, float r)
{
    const float lo = item->FloatChild("minRange") ? item->FloatChild("minRange")->GetValue() : 0.0f;
    const float hi = item->FloatChild("range") ? item->FloatChild("range")->GetValue() : 0.0f;
    return lo <= r && r <= hi;
}

void FireItemEvent(TGameItem* item, const char* name)
{
    if (TGameEvent* ev = item ? item->ItemEvent(name) : nullptr) ev->Event();
}

// --- TGameObjectShipAIModel ----------------------------------------------------------------

void TGameObjectShipAIModel::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEmptyShipAIModel::Create(name, parent);
    CountModel(true);
    Counted_ = true;
}

void TGameObjectShipAIModel::CreateEmpty()
{
    TGameObjectEmptyShipAIModel::CreateEmpty();
    CountModel(true);
    Counted_ = true;
}

void TGameObjectShipAIModel::Delete()
{
    // A second or nested Delete must stop here, before the counter is touched.
    if (Deleted_ || Deleting_) return;
    if (Counted_) CountModel(false);
    Counted_ = false;
    TGameObjectEmptyShipAIModel::Delete();
}

// Read afresh on each call and not kept, since the owner may be deleted between two events.
// Callers have to expect nullptr.
TGameObject* TGameObjectShipAIModel::OwnerShip() const
{
    auto* ship = CachedCast<TGameObject>(getOwner());
    return ship && !ship->IsDeleted() ? ship : nullptr;
}

void TGameObjectShipAIModel::StartSequence(const std::string& prefix, const std::string& sequenceId)
{
    StartTaskSequence(OwnerShip(), prefix, sequenceId);
}

void TGameObjectShipAIModel::FireAi(const char* name)
{
    if (TGameEvent* ev = AiEvent(name)) ev->Event();
}

// The two links are written together because different handlers read them: distance checks go by
// "curAttackTarget", while scans, weapon choice and onAttackFunc go by "curEnemy". Passing nullptr
// clears both.
void TGameObjectShipAIModel::SetTarget(TEngineObject* obj)
{
    if (TGameObjectFreeLink* target = Link("curAttackTarget")) target->SetValue(obj);
    if (TGameObjectFreeLink* enemy = Link("curEnemy")) enemy->SetValue(obj);
}

void TGameObjectShipAIModel::HandAnchors()
{
    TGameObjectFreeLink* anchor = Link("curAnchor");
    TEngineObject* main = anchor ? anchor->GetValue() : nullptr;
    const float range = Float("maxAnchorRange") ? Float("maxAnchorRange")->GetValue() : 0.0f;
    if (TGameAiPatrols* patrols = Patrols()) patrols->setMainAnchor(main, range);
    if (TGameAiEnemies* enemies = Enemies()) enemies->setMainAnchor(main, range);
}

// Relies on the event having run its handler by the time FireAi returns: the link is read a second
// time to see whether searshNewPatrolPointFunc has filled it.
void TGameObjectShipAIModel::PatrolOrNothing()
{
    if (LinkTarget(Link("curPatrolPoint"))) {
        StartSequence("nt_", "patrolProcess");
        return;
    }
    FireAi("searshNewPatrolPoint");
    StartSequence("nt_", LinkTarget(Link("curPatrolPoint")) ? "patrolProcess" : "nothing");
}

std::vector<TGameItem*> TGameObjectShipAIModel::SlotItems() const
{
    TGameObject* owner = OwnerShip();
    std::vector<TGameItem*> items = MountedItems(owner ? owner->Find("slots") : nullptr);
    // Deleted items are dropped here, so the order of the remaining slots is kept but positions in
    // the result do not stand for slot numbers.
    std::erase_if(items, [](TGameItem* item) { return item->IsDeleted(); });
    return items;
}

void TGameObjectShipAIModel::onInitFunc(TEngineObject*, TEngineObject*)
{
    // Clears what the ship was heading for or fighting. "curAnchor" is left alone, since the scans
    // and PickPlayer measure from it.
    for (const char* name : {"curManeurPoint", "curAttackTarget", "curPatrolPoint", "curEnemy"})
        if (TGameObjectFreeLink* link = Link(name)) link->SetValue(nullptr);
}

void TGameObjectShipAIModel::onShutdownFunc(TEngineObject*, TEngineObject*)
{
    StartSequence("onShutdown_", "onShutdown");
}

void TGameObjectShipAIModel::onScanFunc(TEngineObject*, TEngineObject*)
{
    // The lists need the current anchor before the search, which asks the enemy list for its best
    // enemy and may lead on to the patrol list.
    HandAnchors();
    FireAi("searshBestEnemy");
    if (LinkTarget(Link("curEnemy")))
        StartSequence("nt_", "newAttackManeur");
    else
        PatrolOrNothing();
}

void TGameObjectShipAIModel::onOutFromCurAnchorFunc(TEngineObject*, TEngineObject*)
{
    // The flag is written before the sequence starts, because starting a sequence runs its first
    // task at once and that task should find the new state.
    if (TGameObjectSubParam* inside = Float("inAnchorRange")) inside->SetValue(0);
    StartSequence("goToCurAnchor_", "goToCurAnchor");
}

void TGameObjectShipAIModel::onInToCurAnchorFunc(TEngineObject*, TEngineObject*)
{
    if (TGameObjectSubParam* inside = Float("inAnchorRange")) inside->SetValue(1);
    StartSequence("onInToCurAnchor_", "onInToCurAnchor");
}

// Tells searshBestEnemyFunc how to go on. Chosen and Stop both end the search, NotChosen passes on
// to the other sources. The links change in one case alone, when the player passes every test down
// to the end.
TGameObjectShipAIModel::TPlayerPick TGameObjectShipAIModel::PickPlayer(TGameObject* player)
{
    TGameObjectInvisibilityParam* invisible = player->Invisible();
    if (invisible && invisible->getValue() != 0) return TPlayerPick::NotChosen;
    TGameObject* owner = OwnerShip();
    // A ship already attacking the player skips the limit, range and attitude tests below.
    // Otherwise it would count itself against the limit: with a limit of 1 the sole attacker would
    // be turned away at its next scan.
    if (AmongAttackers(player, owner)) return TPlayerPick::Chosen;
    // Attackers that died leave empty links behind: counted, they would keep
    // every ship off the player for good.
    if (LiveAttackers(player) >= PlayerShipMaxAttackers()) return TPlayerPick::NotChosen;
    auto* anchor = CachedCast<TBaseGameSceneObject>(LinkTarget(Link("curAnchor")));
    if (!anchor) return TPlayerPick::NotChosen;
    // With an anchor that has no body no distance can be measured, and the whole search stops,
    // leaving the present target in place.
    if (!anchor->GetBRU()) return TPlayerPick::Stop;
    // A bodiless player ship has no place to measure from.
    if (!player->GetBRU()) return TPlayerPick::NotChosen;
    const float range = Float("maxAnchorRange") ? Float("maxAnchorRange")->GetValue() : 0.0f;
    // Measured from the anchor and not from the ship, so a ship drawn far out does not widen the
    // area it guards. A distance equal to the range still passes.
    if (static_cast<float>(GetHexDistance(player->GetBRU(), anchor->GetBRU())) > range) return TPlayerPick::NotChosen;
    // An attitude of 50 or more spares the player; 49 lets the attack go on.
    if (FractionAttitude(owner, player) >= 50) return TPlayerPick::NotChosen;
    SetTarget(player);
    return TPlayerPick::Chosen;
}

// Asks the sources in a fixed order: the player's ship, then "helpEnemy", "assistEnemy" and
// "attackEnemy", last the enemy list. The first that yields a target wins.
void TGameObjectShipAIModel::searshBestEnemyFunc(TEngineObject*, TEngineObject*)
{
    TPlayer* gamePlayer = GamePlayer();
    auto* player = gamePlayer ? CachedCast<TGameObject>(gamePlayer->getShip()) : nullptr;
    if (player && !player->IsDeleted() && player != OwnerShip()) {
        const TPlayerPick pick = PickPlayer(player);
        if (pick != TPlayerPick::NotChosen) return;
    }
    for (const char* name : {"helpEnemy", "assistEnemy", "attackEnemy"}) {
        TGameObjectFreeLink* link = Link(name);
        TBaseGameObject* enemy = LinkTarget(link);
        if (!enemy) continue;
        SetTarget(enemy);
        // The call is used up once taken. Left set, it would win each later search ahead of the
        // enemy list; calls in the other links stay for a later search.
        link->SetValue(nullptr);
        return;
    }
    TGameAiEnemies* enemies = Enemies();
    // With no list or no best enemy this clears both target links, which sends onScanFunc to the
    // patrol.
    SetTarget(enemies ? enemies->getBestEnemy() : nullptr);
}

// Sorts the distance into large, small or normal, with "nearAttackedObj" as a memory between
// calls. Take a minimum of 10 and a maximum of 30: at 8 the ship is too near and the flag goes up;
// at 20 it still counts as too near, so it keeps leaving; at 31 the flag drops and it closes in
// again; at 20 the distance is now normal. Without the flag the ship would turn back as soon as it
// passed 10.
void TGameObjectShipAIModel::werifyAttackDistanceFunc(TEngineObject*, TEngineObject*)
{
    TBaseGameObject* target = LinkTarget(Link("curAttackTarget"));
    if (!target) {
        FireAi("onLostTarget");
        return;
    }
    const float r = getRangeToObj(target);
    TGameObjectIntParam* near = Int("nearAttackedObj");
    const float maxRange = Float("maxAttackRange") ? Float("maxAttackRange")->GetValue() : 0.0f;
    const float minRange = Float("minAttackRange") ? Float("minAttackRange")->GetValue() : 0.0f;
    if (r > maxRange) {
        if (near) near->SetValue(0);
        FireAi("onLargeAttackDistance");
    } else if (r <= minRange || (near && near->GetValue() != 0)) {
        if (near) near->SetValue(1);
        FireAi("onSmallAttackDistance");
    } else {
        FireAi("onNormalAttackDistance");
    }
}

void TGameObjectShipAIModel::onNormalAttackDistanceFunc(TEngineObject*, TEngineObject*)
{
    StartSequence("continueAttackManeur_", "continueAttackManeur");
}

void TGameObjectShipAIModel::onSmallAttackDistanceFunc(TEngineObject*, TEngineObject*)
{
    StartSequence("leaveFromObj_", "leaveFromObj");
}

void TGameObjectShipAIModel::onLargeAttackDistanceFunc(TEngineObject*, TEngineObject*)
{
    StartSequence("newAttackManeur_", "newAttackManeur");
}

void TGameObjectShipAIModel::onLostTargetFunc(TEngineObject*, TEngineObject*)
{
    TGameObject* owner = OwnerShip();
    // Flushed ahead of the scan, because the scan queues the next sequence and a later flush would
    // drop it.
    if (auto* tasks = owner ? CachedCast<TGameObjTaskManager>(owner->Find("tasks")) : nullptr) tasks->Flush();
    FireAi("onScan");
}

void TGameObjectShipAIModel::searshNewPatrolPointFunc(TEngineObject*, TEngineObject*)
{
    TGameObjectFreeLink* point = Link("curPatrolPoint");
    TGameAiPatrols* patrols = Patrols();
    if (!point || !patrols) return;
    // The current point goes in as the place to continue from; it is nullptr when no point is set
    // or its object is deleted.
    point->SetValue(patrols->getNextAnchor(LinkTarget(point)));
}

void TGameObjectShipAIModel::onPatrolInProcessFunc(TEngineObject*, TEngineObject*)
{
    FireAi("onScan");
}

void TGameObjectShipAIModel::onPatrolEndingFunc(TEngineObject*, TEngineObject*)
{
    // The new point has to be set first. PatrolOrNothing keeps a point that is still valid, so a
    // scan alone would send the ship back to the one it has just reached.
    FireAi("searshNewPatrolPoint");
    FireAi("onScan");
}

// Tells the enemy's AI that it is under attack. The object of this event travels as the data of
// "onAttacked", where onAttackedFunc compares it with the player's ship.
void TGameObjectShipAIModel::onAttackFunc(TEngineObject* eventObj, TEngineObject*)
{
    auto* enemy = CachedCast<TBaseGameSceneObject>(LinkTarget(Link("curEnemy")));
    TGameObjectStringParam* model = enemy ? enemy->StringChild("ai_model") : nullptr;
    if (!model || model->GetValue().empty()) return;
    // A model without the event (the plain base) has nothing to be told.
    auto* ai = CachedCast<TGameObjectBaseAIModel>(enemy->Find("ai"));
    TGameEvent* attacked = ai ? ai->AiEvent("onAttacked") : nullptr;
    if (!attacked) return;
    attacked->SetEventData(eventObj);
    attacked->Event();
}

// Reacts to the player's ship alone. It changes no target itself: the link waits for the next
// searshBestEnemyFunc, behind the two ally links.
void TGameObjectShipAIModel::onAttackedFunc(TEngineObject*, TEngineObject* eventData)
{
    TPlayer* player = GamePlayer();
    TBaseGameObject* ship = player ? player->getShip() : nullptr;
    if (!ship || eventData != ship) return;
    if (TGameObjectFreeLink* attack = Link("attackEnemy")) attack->SetValue(ship);
}

// Enables and disables mounted items by distance and by the enemy's shield. Energy guns serve
// while the shield holds, kinetic ones once it is gone. With a shield of 40, one energy and two
// kinetic guns, the energy gun gets "onEnable" and the kinetic ones "onDisable".
void TGameObjectShipAIModel::activateBestWeaponFunc(TEngineObject*, TEngineObject*)
{
    auto* enemy = CachedCast<TBaseGameSceneObject>(LinkTarget(Link("curEnemy")));
    if (!enemy || !enemy->GetBRU()) return;
    const float r = getRangeToObj(enemy);
    const float shield = StatCur(enemy, "shield");
    const std::vector<TGameItem*> items = SlotItems();
    auto isGun = [](TGameItem* item) { return item->IntValue("weaponType") != 3 && item->IntValue("class") == 1; };
    auto group = [](TGameItem* item) {
        auto* g = CachedCast<TGameObjectStringParam>(item->Find("group"));
        return g ? g->GetValue() : std::string();
    };
    // Counted ahead of the firing loop, because a group is disabled just when the other group has
    // a gun to take over. A ship with kinetic guns alone keeps them as they are against a shield.
    int32_t kinetic = 0, energy = 0;
    for (TGameItem* item : items) {
        if (!isGun(item)) continue;
        if (group(item) == "kinetic") ++kinetic;
        if (group(item) == "energy") ++energy;
    }
    for (TGameItem* item : items) {
        // SlotItems has filtered once already, but an event fired earlier in this loop may have
        // deleted an item further on.
        if (item->IsDeleted()) continue;
        if (item->IntValue("bulletType") == 1) {
            FireItemEvent(item, ItemInRange(item, r) ? "onEnable" : "onDisable");
        } else if (isGun(item)) {
            const std::string g = group(item);
            if (g == "kinetic") {
                if (shield <= 0)
                    FireItemEvent(item, "onEnable");
                else if (energy > 0)
                    FireItemEvent(item, "onDisable");
            } else if (g == "energy") {
                if (shield > 0)
                    FireItemEvent(item, "onEnable");
                else if (kinetic > 0)
                    FireItemEvent(item, "onDisable");
            }
        }
    }
}

void TGameObjectShipAIModel::werifyDPFunc(TEngineObject*, TEngineObject*)
{
    TGameObject* owner = OwnerShip();
    if (!owner) return;
    // The limit is a quarter, itself included: with a maximum of 400 the event fires at 100 and
    // below.
    if (StatCur(owner, "durability") <= 0.25f * StatMax(owner, "durability")) FireAi("onSmallDP");
}

void TGameObjectShipAIModel::compareParamFunc(TEngineObject*, TEngineObject*)
{
    TBaseGameObject* other = LinkTarget(DefCurObj());
    TGameObject* owner = OwnerShip();
    if (!other || !owner) return;
    // Summed in single precision, term by term.
    auto strength = [](TBaseGameObject* obj) {
        float sum = StatCur(obj, "armor");
        sum += StatCur(obj, "durability");
        sum += StatCur(obj, "shield");
        return sum;
    };
    const float own = strength(owner);
    const float theirs = strength(other);
    // Fires when the other side has more than twice the owner's sum. With an own sum of 100, 200
    // is still accepted and 201 fires.
    if (2.0f * own < theirs) FireAi("onImLooser");
}

// Stores the ally's enemy without a test; searshBestEnemyFunc checks that it is still alive before
// it takes it as a target.
void TGameObjectShipAIModel::helpFunc(TEngineObject*, TEngineObject* eventData)
{
    if (TGameObjectFreeLink* link = Link("helpEnemy")) link->SetValue(eventData);
}

void TGameObjectShipAIModel::assistFunc(TEngineObject*, TEngineObject* eventData)
{
    if (TGameObjectFreeLink* link = Link("assistEnemy")) link->SetValue(eventData);
}

void TGameObjectShipAIModel::onRocketLockFunc(TEngineObject*, TEngineObject*)
{
    if (TGameObjectFreeLink* rocket = Link("curAttackRocket")) rocket->SetValue(nullptr);
}

// --- engine_AttackActuality ----------------------------------------------------------------

namespace {

std::string Eval(const std::string& expr)
{
    return LuaEvalStr2(expr);
}

}  // namespace

// Pushes 0 when the target is not hostile enough or not perceived, else perception plus hostility
// minus a distance cost. Example: loyalty 60 gives c = -50, reputation 10 makes the sum -40;
// sensibility 30, invisibility 5 and distance 5000 give e = 30 - 5 - 10 = 15; the result is 15 +
// 40 - 5 = 50.
int engine_AttackActuality(lua_State* L)
{
    if (LuaArgCount(L) < 3)
        throw ELuaScriptError("engine_AttackActuality: three arguments expected (attacker, target, distance)");
    const std::string attacker = LuaArgStr(L, 1), target = LuaArgStr(L, 2), distance = LuaArgStr(L, 3);
    // Ids go in as quoted literals: an id of any bytes names a ship and runs
    // nothing.
    const std::string a = LuaQuote(attacker), t = LuaQuote(target);
    const int32_t loyalty =
        ads2i(Eval("getAlParam(" + a + ",\"loyalty\")"), "engine_AttackActuality: getAlParam loyalty");
    // From loyalty 50 upward c is -50, so a reputation of 50 ends the matter. Below that c drops
    // steeply: loyalty 40 gives -110, and a reputation of 110 would be needed.
    const int32_t c = loyalty >= 50 ? -50 : loyalty - 150;
    const int32_t rep = ads2i(Eval("getShipFractRep(" + a + ",getShipFraction(" + t + "))"),
                              "engine_AttackActuality: getShipFractRep");
    if (c + rep >= 0) {
        lua_pushnumber(L, 0);
        return 1;
    }
    const std::string alt = Eval("getAlParam(" + a + ",\"altObj\")");
    // The sensibility comes from the object named in "altObj" when there is one. Loyalty and
    // reputation above are still the attacker's own.
    const std::string sensor = LuaQuote(alt.empty() ? attacker : alt);
    const int32_t s = ads2i(Eval("getRoundShipParamVar(" + sensor + ",\"sensibility\",\"cur\")"),
                            "engine_AttackActuality: sensibility");
    const double far = ads2f(distance, "2354") / 500;
    // The sum holds a fraction from the distance: read as a number and cut to
    // its whole part, where a whole-number reading would end the program.
    const double e = std::trunc(ads2f(Eval(IntToStr32(s) + "-getRoundShipParamVar(" + t +
                                            ",\"invisibility\",\"cur\")-(" + FloatToStrSci(far) + ")"),
                                       "engine_AttackActuality: invisibility"));
    // Tested after the cut to a whole number, so a perception of 0.9 counts as none.
    if (e <= 0) {
        lua_pushnumber(L, 0);
        return 1;
    }
    // Perception is capped at 100. Hostility is not capped: the sum c + rep is negative here, so
    // subtracting it raises the result.
    const float result = static_cast<float>(std::min(e, 100.0)) - static_cast<float>(c + rep) -
                         static_cast<float>(ads2f(distance, "4563")) / 1000.0f;
    lua_pushnumber(L, static_cast<lua_Number>(result));
    return 1;
}
