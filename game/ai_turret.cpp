/*
 * Lets a turret item pick an enemy, aim and shoot without its ship's orders. The effect creates
 * the AI model as its child "ai", and the model works back through its parent to the effect, the
 * item, the turret body and the carrying ship. On a tick the model keeps or replaces "bestEnemy"
 * and hands that object's body to the turret. The turret calls back once aimed, and the callback
 * runs one complete use of the gun. "bestEnemy" is the state that choosing, aiming and firing
 * share, and ticking depends on onInitFunc having activated the tick.
 */
#include "game/ai_turret.h"

#include "core/Errors.h"
#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_items.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_settings.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_Turret.h"

YORV_REGISTER_GAME_CLASS(TGameObjectTurretEffect)

namespace {

void Fire(TGameEvent* ev)
{
    if (ev) ev->Event();
}

bool TurretsEnabled()
{
    tGameIniTable* ini = GameIniTable();
    TBaseGameObject* value = ini ? ini->TurretsEnabledValue() : nullptr;
    return value && static_cast<int32_t>(value->singleValue()) == 1;
}

// An object that is no TGameObject, or has no invisibility parameter, counts as visible.
bool Invisible(TBaseGameSceneObject* obj)
{
    auto* ship = CachedCast<TGameObject>(obj);
    TGameObjectInvisibilityParam* inv = ship ? ship->Invisible() : nullptr;
    return inv && inv->getValue() == 1;
}

// The turret calls back with the object it was given, looked up by handle:
// a model freed meanwhile never arrives, and one deleted but not yet freed
// is turned away here (its effect and item may be gone already).
void OnTurretAimed(TEngineObject* owner, TurretClass*)
{
    auto* model = CachedCast<TGameObjectTurretAIModel>(owner);
    if (!model || model->IsDeleted()) return;
    model->fire();
}

}  // namespace

// --- TGameObjectTurretAIModel --------------------------------------------------------------

void TGameObjectTurretAIModel::MakeChildren()
{
    NewGameNode<TGameObjectFreeLink>("prevBestEnemy", this);
    NewGameNode<TGameObjectFreeLink>("bestEnemy", this);
    auto* tick = NewGameNode<TonTick>("onTick", this);
    // The handler holds a bare pointer to this model, so the tick must not call it once the model
    // has been freed.
    tick->SetHandler([this](TEngineObject* obj, TEngineObject* data) { onTickFunc(obj, data); });
}

void TGameObjectTurretAIModel::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectBaseAIModel::Create(name, parent);
    MakeChildren();
}

void TGameObjectTurretAIModel::CreateEmpty()
{
    TGameObjectBaseAIModel::CreateEmpty();
    MakeChildren();
}

TonTick* TGameObjectTurretAIModel::OnTick() const
{
    return CachedCast<TonTick>(const_cast<TGameObjectTurretAIModel*>(this)->Find("onTick"));
}

TGameObjectTurretEffect* TGameObjectTurretAIModel::Effect() const
{
    return CachedCast<TGameObjectTurretEffect>(Parent_);
}

// Each lookup from effect to item to turret or ship passes nullptr on, so callers test only the
// last result.
TGameItem* TGameObjectTurretAIModel::Item() const
{
    TGameObjectTurretEffect* effect = Effect();
    return effect ? effect->Item() : nullptr;
}

TurretClass* TGameObjectTurretAIModel::Turret() const
{
    TGameItem* item = Item();
    return item ? CachedCast<TurretClass>(item->GetBRU()) : nullptr;
}

TBaseGameObject* TGameObjectTurretAIModel::getOwner() const
{
    TGameItem* item = Item();
    return item ? item->ParentShip() : nullptr;
}

void TGameObjectTurretAIModel::onInitFunc(TEngineObject*, TEngineObject*)
{
    if (TonTick* tick = OnTick()) tick->Activate();
}

void TGameObjectTurretAIModel::onShutdownFunc(TEngineObject*, TEngineObject*)
{
    if (TonTick* tick = OnTick()) tick->Deactivate();
}

float TGameObjectTurretAIModel::getRangeToObj(TBaseGameObject* obj)
{
    // The base is called for its effects only; the range returned is measured from the item's body
    // instead.
    TGameObjectBaseAIModel::getRangeToObj(obj);
    TGameItem* item = Item();
    if (!item || !item->GetBRU()) {
        ReportError("TGameObjectTurretAIModel.getRangeToObj error: " + GetDebugPath() + " _main.hex=nil", "mhl");
        return 0;
    }
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    return static_cast<float>(GetHexRange(item->GetBRU(), scene ? scene->GetBRU() : nullptr));
}

// Tells whether obj may be shot at, and writes range only when the answer is true. The caller must
// pass an owner that has a body; onTickFunc checks that before choosing.
bool TGameObjectTurretAIModel::qualifies(TurretClass* turret, TBaseGameSceneObject* owner, TBaseGameSceneObject* obj,
                                         float& range)
{
    if (!obj || obj->IsDeleted() || !obj->GetBRU() || obj == owner) return false;
    if (!TurretClass::IsTurretTurget(turret, obj->GetBRU())) return false;
    // An attitude of 50 already spares the object, while 49 leaves it a target.
    if (FractionAttitude(owner, obj) >= 50 || Invisible(obj)) return false;
    range = static_cast<float>(GetHexRange(owner->GetBRU(), obj->GetBRU()));
    return true;
}

// A target still qualifying within range is kept even if another has come nearer, which stops the
// turret from switching between enemies. Otherwise the link is cleared first, so it stays empty
// when the scan finds nothing.
void TGameObjectTurretAIModel::chooseTarget(TurretClass* turret, TBaseGameSceneObject* owner)
{
    TGameObjectFreeLink* best = BestEnemy();
    if (!best) return;
    const float maxRange = Effect() ? Effect()->MaxRange() : 0.0f;
    float range = 0;
    if (auto* kept = CachedCast<TBaseGameSceneObject>(best->GetValue())) {
        if (qualifies(turret, owner, kept, range) && range <= maxRange) return;
        best->SetValue(nullptr);
    }
    TBaseGameObject* targeted = GetRootList("targetedObjects");
    if (!targeted || !targeted->Children()) return;
    // Starting at the maximum range makes one comparison serve as both range limit and nearest
    // search. With a maximum of 5 and candidates at 4, 6 and 3, the 4 is taken, the 6 skipped and
    // the 3 wins.
    float bestRange = maxRange;
    // By index: a fatal report may unwind, nothing here adds entries.
    for (size_t i = 0; i < targeted->Children()->size(); ++i) {
        TBaseGameObject* entry = (*targeted->Children())[i];
        // The list's entries are not the targets themselves: the object is the parent of each
        // entry.
        auto* obj = CachedCast<TBaseGameSceneObject>(entry ? entry->Parent() : nullptr);
        if (!obj || obj->SOClass() != 2) continue;
        // The order matters: range is valid only after qualifies has returned true.
        if (!qualifies(turret, owner, obj, range) || range > bestRange) continue;
        // Not above: the later of two at one distance wins.
        best->SetValue(obj);
        bestRange = range;
    }
}

void TGameObjectTurretAIModel::onTickFunc(TEngineObject*, TEngineObject*)
{
    if (IsDeleted()) return;
    TGameItem* item = Item();
    if (!item || !item->GetBRU() || item->IntValue("status") != 1) return;
    // Ranges and attitudes are the carrier's: a turret item no ship carries
    // (or one without its body yet) would measure from nothing.
    auto* owner = CachedCast<TBaseGameSceneObject>(getOwner());
    if (!owner || owner->IsDeleted() || !owner->GetBRU()) return;
    // A turret effect on an item whose body is no turret has nothing to aim.
    TurretClass* turret = Turret();
    if (!turret) return;
    // The setting gates only the choice. With turrets off "bestEnemy" stays as it is, and the
    // lines below still aim at it.
    if (TurretsEnabled()) chooseTarget(turret, owner);
    TGameObjectFreeLink* best = BestEnemy();
    TEngineObject* target = best ? best->GetValue() : nullptr;
    // From here until the next choice "prevBestEnemy" equals "bestEnemy".
    if (TGameObjectFreeLink* prev = PrevBestEnemy()) prev->SetValue(target);
    auto* enemy = CachedCast<TBaseGameSceneObject>(target);
    if (enemy && enemy->GetBRU())
        turret->SetTarget(enemy->GetBRU(), &OnTurretAimed, this);
    else if (turret->HasTarget())
        // The target given up: left followed, the turret would keep turning
        // after it and pull the trigger at nothing, spending charge.
        turret->ResetTarget();
}

// Runs one whole use of the gun: start event, one gun tick with target and enabled state set, then
// both undone and the end event. Scripts may run at the events, hence the repeated deletion
// checks.
void TGameObjectTurretAIModel::fire()
{
    TGameObjectTurretEffect* gun = Effect();
    TGameItem* item = Item();
    TGameObjectFreeLink* best = BestEnemy();
    // No target: a shot would spend charge and fly at nothing.
    if (!gun || !item || !getOwner() || !best || !best->GetValue()) return;
    Fire(item->ItemEvent("onStartUse"));
    // A script on the start may have taken the gun away.
    if (gun->IsDeleted()) return;
    // The link is read again after the start event, so a target changed there is the one the gun
    // gets.
    if (TGameObjectFreeLink* target = gun->CurTarget()) target->SetValue(best->GetValue());
    gun->SetEnabled(true);
    Fire(gun->OnTick());
    // A gun deleted during its own tick is left alone, and "onEndUse" is not raised.
    if (gun->IsDeleted()) return;
    if (TGameObjectFreeLink* target = gun->CurTarget()) target->SetValue(nullptr);
    gun->SetEnabled(false);
    if (!item->IsDeleted()) Fire(item->ItemEvent("onEndUse"));
}

// --- TGameObjectTurretEffect ---------------------------------------------------------------

void TGameObjectTurretEffect::MakeChildren()
{
    NewGameNode<TGameObjectTurretAIModel>("ai", this);
    NewGameNode<TGameObjectSubParam>("maxRange", this);
}

void TGameObjectTurretEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectGunEffect::Create(name, parent);
    MakeChildren();
}

void TGameObjectTurretEffect::CreateEmpty()
{
    TGameObjectGunEffect::CreateEmpty();
    MakeChildren();
}

TGameObjectTurretAIModel* TGameObjectTurretEffect::Model() const
{
    return CachedCast<TGameObjectTurretAIModel>(const_cast<TGameObjectTurretEffect*>(this)->Find("ai"));
}

float TGameObjectTurretEffect::MaxRange() const
{
    auto* range = CachedCast<TGameObjectSubParam>(const_cast<TGameObjectTurretEffect*>(this)->Find("maxRange"));
    return range ? range->GetValue() : 0.0f;
}

// Copies the item's "range" once, so later changes to it do not reach "maxRange" from here.
// Without an item or that parameter, "maxRange" keeps its value.
void TGameObjectTurretEffect::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    if (TGameObjectTurretAIModel* model = Model()) Fire(model->AiEvent("onInit"));
    auto* range = CachedCast<TGameObjectSubParam>(Find("maxRange"));
    TGameItem* item = Item();
    auto* itemRange = item ? CachedCast<TGameObjectSubParam>(item->Find("range")) : nullptr;
    if (range && itemRange) range->SetValue(itemRange->GetValue());
}

// Only the flag changes here and in onDisableFunc; the model's tick is neither started nor
// stopped.
void TGameObjectTurretEffect::onEnableFunc(TEngineObject*, TEngineObject*)
{
    Enabled_ = 1;
}

void TGameObjectTurretEffect::onDisableFunc(TEngineObject*, TEngineObject*)
{
    Enabled_ = 0;
}
