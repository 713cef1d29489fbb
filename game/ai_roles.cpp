/*
 * Steers support, gun-picking and heavy ships from the handlers of their AI events. A support
 * ship's scan goes through SupportScan, which fires the ally search; the search leaves its result
 * in the link "curAlly" and, when no friend is near, raises Suicide_, and these two decide which
 * sequence starts. The core model adds healing sessions, the first of which also raises the
 * allies' factors, and remembers those ships so that shut-down can undo it. Blasts and healing
 * both go through DamageAt, whose events may delete ships, so the loops around it hold handles,
 * not pointers.
 */
#include "game/ai_roles.h"

#include "core/LuaMachine.h"
#include "game/ge_damage.h"
#include "game/ge_env.h"
#include "game/ge_items.h"
#include "game/ge_objects.h"

YORV_REGISTER_GAME_CLASS(TGameObjectRegenAIModel)
YORV_REGISTER_GAME_CLASS(TGameObjectCoreAIModel)
YORV_REGISTER_GAME_CLASS(TGameObjectAdvancedAiModel)
YORV_REGISTER_GAME_CLASS(THeavyShipAiModel)
YORV_REGISTER_GAME_CLASS(TGameObjectFollowerAIModel)

namespace {

constexpr float kNearAlly = 10000.0f;
constexpr float kBoost = 1.2f;

std::string ModelName(TBaseGameSceneObject* obj)
{
    // Ships without "ai_model" give an empty name, so two of them count as the same model when
    // BestAlly compares.
    TGameObjectStringParam* model = obj ? obj->StringChild("ai_model") : nullptr;
    return model ? model->GetValue() : std::string();
}

std::string FractionName(TGameObject* obj)
{
    TBaseGameObject* fraction = obj ? obj->Fraction() : nullptr;
    return fraction ? fraction->Name() : std::string();
}

// The two values of a statistic times k (max first, so "cur" is not held
// under the old maximum) or divided by it (cur first).
void Scale(TBaseGameObject* obj, const char* name, float k, bool up)
{
    auto* go = CachedCast<TGameObject>(obj);
    TGameObjectParam* p = go && go->Params() ? go->Params()->Param(name) : nullptr;
    if (!p || !p->Cur() || !p->Max()) return;
    // With cur and max at 100, going up gives max 120, then cur 120; going down gives cur 100
    // first, then max 100, so at no step is cur above max.
    if (up) {
        p->Max()->SetValue(p->Max()->GetValue() * k);
        p->Cur()->SetValue(p->Cur()->GetValue() * k);
    } else {
        p->Cur()->SetValue(p->Cur()->GetValue() / k);
        p->Max()->SetValue(p->Max()->GetValue() / k);
    }
}

void ScaleFactors(TBaseGameObject* obj, bool up)
{
    Scale(obj, "damagefactor", kBoost, up);
    Scale(obj, "defencefactor", kBoost, up);
}

TGameObject* Alive(uint32_t handle)
{
    auto* obj = FindObjectByHandleAs<TGameObject>(handle);
    return obj && !obj->IsDeleted() ? obj : nullptr;
}

}  // namespace

// --- TGameObjectRegenAIModel ---------------------------------------------------------------

bool TGameObjectRegenAIModel::IsFriend(TBaseGameObject* node) const
{
    auto* obj = CachedCast<TGameObject>(node);
    TGameObject* owner = OwnerShip();
    if (!obj || !owner || obj == owner || obj->IsDeleted() || !obj->GetBRU() || obj->SOClass() != 2) return false;
    if (FractionAttitude(owner, obj) == 100) return true;
    // The empty test keeps two ships without a fraction from passing as friends because both names
    // are empty.
    const std::string fraction = FractionName(owner);
    return !fraction.empty() && fraction == FractionName(obj);
}

template <class F>
std::vector<TGameObject*> TGameObjectRegenAIModel::Objects(F keep) const
{
    // The pointers are good only until something deletes a ship; a caller that fires events on the
    // results has to go over to handles first, as healingSessionFunc does.
    std::vector<TGameObject*> out;
    TBaseGameObject* objects = GetRootList("obj");
    if (!objects || !objects->Children()) return out;
    for (TBaseGameObject* node : *objects->Children())
        if (auto* obj = CachedCast<TGameObject>(node); obj && keep(obj)) out.push_back(obj);
    return out;
}

void TGameObjectRegenAIModel::onInitFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameObjectShipAIModel::onInitFunc(eventObj, eventData);
    Damage_ = 55;
    ArmorDamage_ = 150;
    ShieldDamage_ = 1000;
    Splash_ = 2000;
    Suicide_ = 0;
}

TGameObject* TGameObjectRegenAIModel::BestAlly()
{
    auto* anchor = CachedCast<TBaseGameSceneObject>(Link("curAnchor") ? Link("curAnchor")->GetValue() : nullptr);
    const float range = Float("maxAnchorRange") ? Float("maxAnchorRange")->GetValue() : 0.0f;
    // Ranges are measured from the anchor's body.
    if (!anchor || anchor->IsDeleted() || range == 0 || !anchor->GetBRU()) return nullptr;
    const std::string own = ModelName(OwnerShip());
    TGameObject* best = nullptr;
    // Starting below 0 lets an undamaged ally, whose need is 0, be chosen: with priorities of 0 or
    // more, nullptr means that no suitable friend is in range, not that none is hurt.
    float bestNeed = -1;
    for (TGameObject* ally : Objects([&](TGameObject* o) { return IsFriend(o) && ModelName(o) != own; })) {
        if (static_cast<float>(GetHexDistance(anchor->GetBRU(), ally->GetBRU())) >= range) continue;
        // Need is everything missing, weighted by priority: 40 shield and 10 armor missing at
        // priority 2 give 100, which beats 60 missing at priority 1. An ally without "priority"
        // weighs 0; on a tie the first in the list stays.
        float need = StatMax(ally, "shield") - StatCur(ally, "shield");
        need += StatMax(ally, "armor") - StatCur(ally, "armor");
        need += StatMax(ally, "durability") - StatCur(ally, "durability");
        TGameObjectIntParam* priority = ally->IntChild("priority");
        need *= static_cast<float>(priority ? priority->GetValue() : 0);
        if (need > bestNeed) {
            bestNeed = need;
            best = ally;
        }
    }
    return best;
}

void TGameObjectRegenAIModel::searshBestAllyFunc(TEngineObject*, TEngineObject*)
{
    TGameObject* best = BestAlly();
    // Written even when nothing was found, so that SupportScan does not follow the ally of an
    // earlier search.
    if (TGameObjectFreeLink* ally = Link("curAlly")) ally->SetValue(best);
    if (best) return;
    TGameObject* owner = OwnerShip();
    // Without its own body the ship cannot tell whether it is alone.
    if (!owner || !owner->GetBRU()) return;
    const std::string own = ModelName(owner);
    // A different circle from BestAlly's: it is drawn round the ship itself, so a friend outside
    // the anchor's range still keeps the ship from counting as alone.
    const auto near = Objects([&](TGameObject* o) {
        return IsFriend(o) && ModelName(o) != own &&
               static_cast<float>(GetHexDistance(owner->GetBRU(), o->GetBRU())) < kNearAlly;
    });
    if (!near.empty()) return;
    // Within these classes only onInitFunc lowers the flag again; until then this class's
    // onScanFunc restarts the suicide sequence instead of searching.
    Suicide_ = 1;
    StartSequence("nt_", "supportSuicide");
}

void TGameObjectRegenAIModel::SupportScan(const char* allySequence)
{
    HandAnchors();
    // Compared across the search, so only a change from 0 to 1 in this very scan returns early.
    // This relies on FireAi having run the search when it returns, as does reading "curAlly"
    // below.
    const bool wasAlone = Suicide_ != 0;
    FireAi("searshBestAlly");
    // Left alone just now: the patrol start below would flush the suicide
    // sequence the search has started.
    if (!wasAlone && Suicide_) return;
    TGameObjectFreeLink* ally = Link("curAlly");
    if (ally && ally->GetValue())
        StartSequence("nt_", allySequence);
    else
        PatrolOrNothing();
}

void TGameObjectRegenAIModel::onScanFunc(TEngineObject*, TEngineObject*)
{
    if (Suicide_) {
        StartSequence("nt_", "supportSuicide");
        return;
    }
    SupportScan("newSupportMove");
}

TGameObjectShipAIModel::TPlayerPick TGameObjectRegenAIModel::PickPlayer(TGameObject* player)
{
    TGameObject* owner = OwnerShip();
    // Only live attackers count: an empty link of a dead one would keep the
    // support ship off the player for good.
    if (LiveAttackers(player) != 0) return TPlayerPick::NotChosen;
    auto* anchor = CachedCast<TBaseGameSceneObject>(Link("curAnchor") ? Link("curAnchor")->GetValue() : nullptr);
    if (!anchor || anchor->IsDeleted()) return TPlayerPick::NotChosen;
    if (!anchor->GetBRU()) return TPlayerPick::Stop;
    if (!owner || !owner->GetBRU() || !player->GetBRU()) return TPlayerPick::NotChosen;
    // The player must be no farther from the ship than the anchor is: with the anchor at 3000, a
    // player at 2500 or 3000 passes and one at 3500 does not.
    if (GetHexDistance(player->GetBRU(), owner->GetBRU()) > GetHexDistance(anchor->GetBRU(), owner->GetBRU()))
        return TPlayerPick::NotChosen;
    if (FractionAttitude(owner, player) >= 50) return TPlayerPick::NotChosen;
    SetTarget(player);
    return TPlayerPick::Chosen;
}

void TGameObjectRegenAIModel::onRocketLockFunc(TEngineObject*, TEngineObject* eventData)
{
    TGameObject* owner = OwnerShip();
    if (!owner || ModelName(owner).empty()) return;
    if (TGameEvent* drop = owner->Event("onShipDropAntirocket")) drop->Event();
    TGameObjectFreeLink* rocket = Link("curAttackRocket");
    if (rocket) rocket->SetValue(eventData);
    if (!Suicide_) StartSequence("runR_", "supportRunFromRocket");
    // The link holds the rocket only while the sequence is being started; whoever reads
    // "curAttackRocket" afterwards finds it empty.
    if (rocket) rocket->SetValue(nullptr);
}

void TGameObjectRegenAIModel::onDamagedFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameObjectShipAIModel::onDamagedFunc(eventObj, eventData);
    FireAi("enableFluctuationMove");
}

void TGameObjectRegenAIModel::DamageAt(TBaseGameObject* target, float splash, float damage, float shield, float armor)
{
    auto* dmg = NewGameNode<TDamageEffect>("dmgIzm_", target);
    dmg->AppendHexToName();
    dmg->SetSplash(splash);
    dmg->SetDamage(damage);
    dmg->SetShieldDamage(shield);
    dmg->SetArmorDamage(armor);
    // Fired last, since the effect has to carry its values by then. Negative values heal: the core
    // model passes -100 for each kind.
    if (TGameEvent* enable = dmg->OnEnable()) {
        enable->SetEventData(target);
        enable->Event();
    }
}

void TGameObjectRegenAIModel::Explode()
{
    TGameObject* owner = OwnerShip();
    if (!owner) return;
    const uint32_t handle = owner->Handle();
    for (int i = 0; i < 3; ++i) {
        // A blast may destroy and delete the ship.
        TGameObject* ship = Alive(handle);
        if (!ship) return;
        // The order is splash, damage, shield, armor, not that of the fields; all four are floats,
        // so a swap would compile unnoticed.
        DamageAt(ship, static_cast<float>(Splash_), static_cast<float>(Damage_), static_cast<float>(ShieldDamage_),
                 static_cast<float>(ArmorDamage_));
    }
}

void TGameObjectRegenAIModel::onShutdownFunc(TEngineObject*, TEngineObject*)
{
    Explode();
}

// --- TGameObjectCoreAIModel ----------------------------------------------------------------

void TGameObjectCoreAIModel::MakeChildren()
{
    NewGameNode<TGameEvent>("healingSession", this)->SetHandler([this](TEngineObject* o, TEngineObject* d) {
        healingSessionFunc(o, d);
    });
}

void TGameObjectCoreAIModel::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectRegenAIModel::Create(name, parent);
    MakeChildren();
}

void TGameObjectCoreAIModel::CreateEmpty()
{
    TGameObjectRegenAIModel::CreateEmpty();
    MakeChildren();
}

std::vector<TGameObject*> TGameObjectCoreAIModel::CoreAllies() const
{
    TGameObject* owner = OwnerShip();
    if (!owner || !owner->GetBRU()) return {};
    return Objects([&](TGameObject* o) {
        return IsFriend(o) && static_cast<float>(GetHexDistance(owner->GetBRU(), o->GetBRU())) < kNearAlly;
    });
}

void TGameObjectCoreAIModel::onInitFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameObjectRegenAIModel::onInitFunc(eventObj, eventData);
    Boost_ = 0;
}

void TGameObjectCoreAIModel::healingSessionFunc(TEngineObject*, TEngineObject*)
{
    // By handle: a heal runs the ally's damage events, whose scripts may
    // delete ships.
    std::vector<uint32_t> allies;
    for (TGameObject* ally : CoreAllies()) allies.push_back(ally->Handle());
    for (uint32_t handle : allies) {
        TGameObject* ally = Alive(handle);
        if (!ally) continue;
        // Only the first session boosts: an ally's damagefactor of 1 becomes 1.2 once, and a ship
        // that arrives for a later session is healed but not strengthened.
        if (!Boost_) {
            ScaleFactors(ally, true);
            Boosted_.push_back(handle);
        }
        DamageAt(ally, 50, -100, -100, -100);
    }
    // Set after the loop: inside it, only the first ally would get the boost. It is set even when
    // no ally was near.
    Boost_ = 1;
}

void TGameObjectCoreAIModel::onScanFunc(TEngineObject*, TEngineObject*)
{
    SupportScan("newCoreSupportMove");
}

void TGameObjectCoreAIModel::onShutdownFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    // Exactly the ships that got the boost give it back: dividing those near
    // at shut-down took a sixth from a ship that came later and left the
    // boost with one that had flown off.
    if (Boost_)
        for (uint32_t handle : Boosted_)
            if (TGameObject* ally = Alive(handle)) ScaleFactors(ally, false);
    // Emptied so that a second shut-down does not divide the same ships again. The factors are
    // given back before the explosion, whose blasts may delete ships.
    Boosted_.clear();
    TGameObjectRegenAIModel::onShutdownFunc(eventObj, eventData);
}

// --- TGameObjectAdvancedAiModel ------------------------------------------------------------

void TGameObjectAdvancedAiModel::activateBestWeaponFunc(TEngineObject*, TEngineObject*)
{
    auto* enemy = CachedCast<TBaseGameSceneObject>(Link("curEnemy") ? Link("curEnemy")->GetValue() : nullptr);
    if (!enemy || enemy->IsDeleted() || !enemy->GetBRU()) return;
    const float r = getRangeToObj(enemy);
    TGameObjectIntParam* size = enemy->IntChild("size");
    const bool big = size && size->GetValue() == 2;
    for (TGameItem* item : SlotItems()) {
        if (item->IsDeleted()) continue;
        // Against size 2 an item needs bulletType 1 and must be in range; otherwise it needs class
        // 1 and any bulletType but 1, and range is not asked. A class 1 item of bulletType 3 is
        // thus off at size 2 and on at size 1.
        const bool on = big ? item->IntValue("bulletType") == 1 && ItemInRange(item, r)
                            : item->IntValue("bulletType") != 1 && item->IntValue("class") == 1;
        FireItemEvent(item, on ? "onEnable" : "onDisable");
    }
}

// --- THeavyShipAiModel ---------------------------------------------------------------------

void THeavyShipAiModel::onNormalAttackDistanceFunc(TEngineObject*, TEngineObject*)
{
    StartSequence("continueAttackManeur_", "continueAttackManeur_heavy");
}

void THeavyShipAiModel::onSmallAttackDistanceFunc(TEngineObject*, TEngineObject*)
{
    StartSequence("leaveFromObj_", "leaveFromObj_heavy");
}

void THeavyShipAiModel::onLargeAttackDistanceFunc(TEngineObject*, TEngineObject*)
{
    StartSequence("newAttackManeur_", "newAttackManeur_heavy");
}

// --- Registration --------------------------------------------------------------------------

void GE_RegisterAiFunctions()
{
    // A call to this function from elsewhere makes the linker take this object file, and with it
    // the class registrations at its top.
    SetEngineFunction("engine_AttackActuality", LuaSafe<engine_AttackActuality>);
}
