/*
 * Carries a shot from the trigger to the impact. While a gun effect is enabled, its tick checks
 * charge and reloading and fires onShot once per barrel; the handler has each shot effect take a
 * projectile from a pool, fills it in and fires its onCreated event. A bullet then counts down its
 * delay on ticks, spawns its visible body in Launch, and on a collision hands its damage effects
 * to the ship it hit and deletes itself. The gun passes barrel, target and delay to its handler
 * through curHex, curTarget and BarrelDelay_, so these must be set before onShot fires. Bullets go
 * back to a pool, so their state has to be wiped on delete.
 */
#include "game/ge_guns.h"

#include <array>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Burst.h"
#include "fx/FX_Config.h"
#include "fx/FX_Library.h"
#include "game/ge_damage.h"
#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_items.h"
#include "game/ge_nodevals.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "game/ge_stat.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_MeshTable.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Collise.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Shield.h"
#include "scene/RE_Ship.h"

YORV_REGISTER_GAME_CLASS(TGameObjectGunEffect)
YORV_REGISTER_GAME_CLASS(TGameObjectShotEffect)
YORV_REGISTER_GAME_CLASS(TGameObjectBullet)
YORV_REGISTER_GAME_CLASS(TGameObjectRocket)

using namespace nodevals;

namespace {

// Counts bullets in use: Create and Init add one, Delete takes one off. Without statistics nothing
// is counted.
void CountBullet(bool up)
{
    if (!Statistics) return;
    if (TStatisticCounter* counter = Statistics->Counter(TStatictics::BulletCounter)) {
        if (up)
            counter->Inc();
        else
            counter->Dec();
    }
}

TBaseRenderUnit* BodyOf(TEngineObject* obj)
{
    // Null when the object is no scene object or has no body yet, so callers need a single test.
    auto* scene = CachedCast<TBaseGameSceneObject>(obj);
    return scene ? scene->GetBRU() : nullptr;
}

// Handles sit in integer parameters, hence the signed type. 0 means no template and is not looked
// up; a handle that leads to something other than a render unit gives null as well.
TBaseRenderUnit* TemplateOf(int32_t handle)
{
    // Every launch asks: the cast's answer per class is remembered.
    return handle ? CachedCast<TBaseRenderUnit>(FindObjectByHandle(static_cast<uint32_t>(handle))) : nullptr;
}

// The aim point for the barrel into the shot's target helper.
void AimAt(TGameObjectShotEffect* shot, TEngineObject* target, TBaseRenderUnit* barrel)
{
    TGameDinamicTrigger* trigger = shot->TargetHelper();
    TBaseRenderUnit* helper = trigger ? trigger->GetBRU() : nullptr;
    TBaseRenderUnit* body = BodyOf(target);
    // A target without a body has no aim helper to ask: the helper stays
    // where the last shot left it instead of the call going through nothing.
    if (!helper || !body) return;
    IGameInterface* ops = body->GetGameOps();
    TEngineObject* object = nullptr;
    if (ops) ops->GetTargetOps(object);
    // The target is asked for a transform meant for this barrel, and just its position is copied.
    // The helper therefore marks a point taken at the moment of the shot and isn't tied to the
    // target's later movement. If a step of the chain fails, the helper is not moved.
    auto* targetOps = CachedCast<ITargetOps>(object);
    IBRUTransform* aim = nullptr;
    if (!targetOps || !targetOps->GetTargetTransform(barrel, aim) || !aim) return;
    TD3DXVector3 at{};
    aim->GetPosition(at);
    helper->SetPosition(at);
    helper->SmartTransform(nullptr);
}

}  // namespace

// --- TGameObjectGunEffect ------------------------------------------------------------------

void TGameObjectGunEffect::AddChildren()
{
    // The handler keeps a bare pointer to the gun, so the event must not outlive it; it is a child
    // in the gun's own event list.
    auto* shot = NewGameNode<TGameEvent>("onShot", Events());
    shot->SetHandler([this](TEngineObject* o, TEngineObject* d) { onShotFunc(o, d); });
    auto* shots = NewGameNode<TBaseGameObjectList>("shots", this);
    shots->SetDefaultChildClass(&TGameObjectShotEffect::StaticClass());
    NewGameNode<TGameObjectFreeLink>("curTarget", this);
    NewGameNode<TGameObjectSubParam>("temperatureBurst", this);
    NewGameNode<TGameObjectFreeLink>("curHex", this);
    NewGameNode<TGameObjectSubParam>("twoBarrelDelay", this);
    NewGameNode<TGameObjectSubParam>("oneBarrelDelay", this);
    BarrelDelay_ = 0;
}

void TGameObjectGunEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TGameObjectGunEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

TGameItem* TGameObjectGunEffect::Item() const
{
    // The gun sits in a list that belongs to the item, so the item is two levels up. A gun placed
    // elsewhere gets null here and doesn't fire.
    return Parent_ ? CachedCast<TGameItem>(Parent_->Parent()) : nullptr;
}

TGameEvent* TGameObjectGunEffect::OnShot() const
{
    // The link member remembers the child that was found, so repeated calls needn't search the
    // list by name. The other ChildOf accessors work the same way.
    return ChildOf(Events(), OnShotLink_, "onShot");
}

TGameObjectFreeLink* TGameObjectGunEffect::CurTarget() const
{
    return ChildOf(this, CurTargetLink_, "curTarget");
}

TGameObjectFreeLink* TGameObjectGunEffect::CurHex() const
{
    return ChildOf(this, CurHexLink_, "curHex");
}

void TGameObjectGunEffect::onEnableFunc(TEngineObject*, TEngineObject* eventData)
{
    Enabled_ = 1;
    // The event's data is the target. It has to be stored before the tick below, which may fire at
    // once if the gun is loaded, and onShotFunc gives up without a target.
    if (TGameObjectFreeLink* target = CurTarget()) target->SetValue(eventData);
    onTickFunc(this, nullptr);
}

void TGameObjectGunEffect::onDisableFunc(TEngineObject*, TEngineObject*)
{
    Enabled_ = 0;
    // Clearing the target also stops a second barrel: if a script disables the gun during the
    // first shot, the second onShot finds no target and returns.
    if (TGameObjectFreeLink* target = CurTarget()) target->SetValue(nullptr);
}

void TGameObjectGunEffect::onTickFunc(TEngineObject*, TEngineObject*)
{
    if (!Enabled_) return;
    TGameItem* item = Item();
    if (!item) return;
    TGameObjectParam* reloading = item->ReloadingParam();
    TGameObjectParam* charge = item->ChargeParam();
    if (!reloading || !reloading->Cur() || !reloading->Max() || !charge || !charge->Cur()) return;
    if (TGameObject* ship = item->ParentShip(); ship && reloading->Speed()) {
        // The ship's factor is a percentage: 150 makes the reload speed 1.5. It is written on each
        // enabled tick that gets this far, even when no shot follows, so changes on the ship take
        // effect while reloading.
        reloading->Speed()->SetValue(FloatOf(ship, WeaponSpeedLink_, "weapon_speed_factor") / 100.0f);
    }
    // The charge is a float used as a whole number, so a remainder such as 0.3 counts as empty.
    if (rtl::Round(charge->Cur()->GetValue()) == 0) return;
    // Reloading must have reached its maximum exactly; the comparison has no tolerance.
    if (reloading->Cur()->GetValue() != reloading->Max()->GetValue()) return;
    const float step = charge->Speed() ? charge->Speed()->GetValue() : 0.0f;
    // The step is added, so a gun that uses up charge has a negative speed: 10 with a speed of -1
    // becomes 9. Without a speed parameter the charge is merely rounded. One step covers both
    // barrels.
    charge->Cur()->SetValue(static_cast<float>(rtl::Round(charge->Cur()->GetValue() + step)));
    // Reset before the shot is fired: a script run by the shot may enable the gun again, which
    // ticks it at once, and that inner tick must find it reloading.
    reloading->Cur()->SetValue(0);
    TGameObjectFreeLink* curHex = CurHex();
    if (!curHex) return;
    BarrelDelay_ = FloatOf(this, OneBarrelLink_, "oneBarrelDelay");
    // The first barrel is the item's own body. onShotFunc reads it from curHex, together with the
    // delay stored just above.
    curHex->SetValue(item->GetBRU());
    Fire(OnShot(), this, nullptr);
    // The first shot may have ended the gun (its item deleted by a script).
    if (IsDeleted()) return;
    if (TGameObjectFreeLink* hex2 = item->SecondBarrel()) {
        // The second barrel reuses the same two slots, so they are overwritten only after the
        // first onShot has finished with them.
        BarrelDelay_ = FloatOf(this, TwoBarrelLink_, "twoBarrelDelay");
        curHex->SetValue(hex2->GetValue());
        Fire(OnShot(), this, nullptr);
    }
}

void TGameObjectGunEffect::onShotFunc(TEngineObject*, TEngineObject*)
{
    TGameObjectFreeLink* curHex = CurHex();
    TGameObjectFreeLink* curTarget = CurTarget();
    auto* barrel = curHex ? CachedCast<TBaseRenderUnit>(curHex->GetValue()) : nullptr;
    TEngineObject* target = curTarget ? curTarget->GetValue() : nullptr;
    // Without a barrel or a target nothing is launched, and the shot isn't counted in the
    // statistics either.
    if (!barrel || !target) return;
    TGameItem* item = Item();
    TGameObject* ship = item ? item->ParentShip() : nullptr;
    TPlayer* player = GamePlayer();
    const bool playerShip = player && ship && player->getShip() == ship;
    const bool primary = item && item->BulletType() == 2;
    if (playerShip)
        if (TGameStatistics* stats = player->Statistics()) {
            // Counted per onShot and not per projectile: a gun with two barrels adds 2 for one
            // pull of the trigger.
            stats->IncShot();
            if (TGameObjectIntParam* counter = stats->Counter(primary ? "primaryShotCounter" : "secondaryShotCounter"))
                counter->SetValue(counter->GetValue() + 1);
        }
    auto* shots = ChildOf(this, ShotsLink_, "shots");
    if (!shots) return;
    // The walk is over a copy: a script run by a projectile's creation may
    // change the list. A gun has one shot (more are reported below), so the
    // first few are kept off the heap.
    std::array<TGameObjectShotEffect*, 4> few{};
    std::vector<TGameObjectShotEffect*> more;
    size_t listed = 0;
    int32_t it;
    shots->FirstChild(it);
    TBaseGameObject* child;
    while (shots->NextChild(it, child))
        if (auto* shot = CachedCast<TGameObjectShotEffect>(child)) {
            if (listed < few.size())
                few[listed] = shot;
            else
                more.push_back(shot);
            ++listed;
        }
    int32_t count = 0;
    for (size_t i = 0; i < listed; ++i) {
        // The list continues in the vector once the array is full: with four slots, index 4 is
        // more[0].
        TGameObjectShotEffect* shot = i < few.size() ? few[i] : more[i - few.size()];
        // Counts the shot entries walked, including those that yield no projectile, since the
        // report at the end is about how the gun is set up.
        ++count;
        TBaseGameSceneObject* projectile = shot->createBullet();
        if (!projectile) continue;
        // The projectile has to know its ship: Launch deletes a bullet without a spawner, and
        // onCollisionFunc uses it to ignore hits on the ship that fired.
        if (TGameObjectFreeLink* spawner = projectile->SpawnerLink()) spawner->SetValue(ship);
        void* p = nullptr;
        // One interface serves bullets and rockets alike; p stays null when the projectile doesn't
        // offer it, hence the tests on setUp further down.
        projectile->QueryInterface(IID_IGameShot, &p);
        auto* setUp = static_cast<IGameShot*>(p);
        if (setUp) setUp->SetGunId(barrel);
        if (auto* bullet = CachedCast<TGameObjectBullet>(projectile)) {
            if (player && target == player->getShip()) IncIntOf(player, "targetedBullets");
            bullet->SetMainFxLink(shot->MainFxLink());
            // The random part of the delay is drawn in steps of 0.00001. With a minimum of 0.1, a
            // maximum of 0.3 and a barrel delay of 0.05, n is 20000; a draw of 12345 gives 0.12345
            // + 0.05 + 0.1 = 0.27345 seconds.
            const float spread = shot->ShotMaxDelay() - shot->ShotMinDelay();
            // A maximum below the minimum would ask for a negative range.
            const int64_t n = rtl::Round(static_cast<double>(spread) * 100000.0);
            const uint32_t r = n > 0 ? rtl::Random(static_cast<uint32_t>(n)) : 0;
            bullet->SetSpawnDelay(static_cast<float>(r) / 100000.0f + BarrelDelay_ + shot->ShotMinDelay());
            // The bullet gets the shot's helper as its target, not the ship aimed at, so it flies
            // towards the point that AimAt sets.
            bullet->SetCurTarget(shot->TargetHelper());
            AimAt(shot, target, barrel);
        } else if (CachedCast<TGameObjectRocket>(projectile)) {
            SetTextOf(projectile, "spacemodel", shot->Text("spacemodel"));
            SetTextOf(projectile, "spacemodel2player", shot->Text("spacemodel2player"));
            // A rocket target set on the ship takes precedence over the gun's own target, and the
            // rocket then receives the object itself. Otherwise it is aimed at the helper point,
            // as a bullet is.
            TEngineObject* rocketTarget = LinkOf(ship, "rocketTarget");
            if (rocketTarget) {
                if (setUp) setUp->SetCurTarget(rocketTarget);
            } else {
                if (setUp) setUp->SetCurTarget(shot->TargetHelper());
                AimAt(shot, target, barrel);
            }
        }
        if (TBaseGameObjectList* effects = shot->DamageEffects()) {
            int32_t jt;
            effects->FirstChild(jt);
            TBaseGameObject* d;
            while (effects->NextChild(jt, d)) {
                void* q = nullptr;
                if (!d->QueryInterface(IID_IPooledObject, &q) || !q) continue;
                // The effect listed in the shot is a pattern that stays where it is. The
                // projectile gets a copy from the pattern's own pool; an effect that isn't pooled,
                // or has no pool, is left out.
                TDynamicObjManager* pool = static_cast<IPooledObject*>(q)->GetManager();
                TBaseGameObject* copy = pool ? pool->getObject() : nullptr;
                if (!copy) continue;
                // The copy is placed under the projectile before the pattern's structure is copied
                // into it, and gets its distinguishing suffix last.
                copy->Init("dmg_", projectile->Effects());
                d->CopyStructureTo(copy);
                copy->AppendHexToName();
                auto* effect = CachedCast<TGameObjectEffect>(copy);
                if (effect) {
                    if (TGameObjectStringParam* initiator = effect->Initiator())
                        initiator->SetValue(ship ? ship->Name() : std::string());
                    if (TGameObjectFreeLink* link = effect->InitiatorLink()) link->SetValue(ship);
                }
                void* r = nullptr;
                if (!copy->QueryInterface(IID_IDamageEffect, &r) || !r) continue;
                auto* dmg = static_cast<IDamageEffect*>(r);
                TGameObjectParams* params = ship ? ship->Params() : nullptr;
                TGameObjectParam* factor = params ? params->Param(TGameObjectParams::DamageFactorParam) : nullptr;
                // The damage factor is a percentage: 120 turns a damage of 50 into 60. With no
                // ship or no factor f is 0, so the copy does no damage rather than the plain
                // amount. Scaling touches the copy alone, so the pattern's values don't grow from
                // shot to shot.
                const float f = factor && factor->Cur() ? factor->Cur()->GetValue() * 0.01f : 0.0f;
                dmg->SetDamage(dmg->GetDamage() * f);
                dmg->SetShieldDamage(dmg->GetShieldDamage() * f);
                dmg->SetArmorDamage(dmg->GetArmorDamage() * f);
                // Firing heats the firing ship by the effect's own amount, which the damage factor
                // doesn't change. It is added once per copied effect.
                if (TGameObjectParam* heat = params ? params->Param(TGameObjectParams::TemperatureParam) : nullptr; heat && heat->Cur())
                    heat->Cur()->SetValue(heat->Cur()->GetValue() + dmg->GetTemperatureSelf());
                if (primary && playerShip)
                    if (TPlayerShipBaseRegime* regime = player->getPShipRegime()) regime->OnShot(copy);
            }
        }
        // Fired last, because this event sets the projectile going: by now its gun, target, delay
        // and damage effects are in place.
        if (TonCreated* created = projectile->OnCreated()) Fire(created, nullptr, nullptr);
    }
    // The shots have been launched by now; the report stops none of them.
    if (count > 1)
        ReportError("TGameObjectGunEffect.onShotFunc error: " + (item ? item->GetDebugPath() : GetDebugPath()) +
                        " - прописывать больше одной пульки за выстрел НЕЛЬЗЯ!(для справки ,в этой пушке прописано " +
                        std::to_string(count) + " пулек за выстрел)",
                    "mhl");
}

// --- TGameObjectShotEffect -----------------------------------------------------------------

void TGameObjectShotEffect::AddChildren()
{
    // Names and handles come in pairs: onCreatedFunc resolves the text in "mainFx" into the handle
    // in "mainFxLink", and so on. The two spacemodel texts have no handle; they are copied to
    // rockets as they are.
    for (const char* name : {"spacemodel2player", "spacemodel", "mainFx", "endFx", "shieldFx", "startFx", "defectFx"})
        NewGameNode<TGameObjectStringParam>(name, this);
    for (const char* name : {"mainFxLink", "endFxLink", "startFxLink", "shieldFxLink", "defectFxLink"})
        NewGameNode<TGameObjectIntParam>(name, this);
    NewGameNode<TGameObjectSubParam>("lifetime", this);
    NewGameNode<TGameObjectEffectList>("effects", this);
    NewGameNode<TGameObjectStringParam>("helperId", this);
    auto* trigger = NewGameNode<TGameDinamicTrigger>("targetHelper", this);
    // The helper's body is made once and then moved by AimAt for each shot. A deleted node or a
    // missing engine leaves the trigger without a body, in which case AimAt does nothing.
    if (!IsDeleted() && TEngine)
        if (TBaseRenderUnit* helper = TEngine->AddHelper("targethelper", {0, 0, 0})) trigger->SetBRUHex(helper);
    NewGameNode<TGameObjectSubParam>("shotMinDelay", this);
    NewGameNode<TGameObjectSubParam>("shotMaxDelay", this);
    NewGameNode<TGameObjectStringParam>("bulletType", this);
    // Stays null until onCreatedFunc resolves "bulletType"; createBullet reports an error while it
    // is null.
    BulletClass_ = nullptr;
}

void TGameObjectShotEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TGameObjectShotEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

TGameDinamicTrigger* TGameObjectShotEffect::TargetHelper() const
{
    return ChildOf(this, TargetHelperLink_, "targetHelper");
}

TBaseGameObjectList* TGameObjectShotEffect::DamageEffects() const
{
    return ChildOf(this, EffectsLink_, "effects");
}

int32_t TGameObjectShotEffect::Link(const char* name) const
{
    // Takes an arbitrary child name and so keeps no link, unlike MainFxLink and the two delay
    // readers below, which are read at each shot.
    return IntOf(this, name);
}

float TGameObjectShotEffect::Number(const char* name) const
{
    return FloatOf(this, name);
}

std::string TGameObjectShotEffect::Text(const char* name) const
{
    return TextOf(this, name);
}

int32_t TGameObjectShotEffect::MainFxLink() const
{
    return IntOf(this, MainFxLink_, "mainFxLink");
}

float TGameObjectShotEffect::ShotMinDelay() const
{
    return FloatOf(this, MinDelayLink_, "shotMinDelay");
}

float TGameObjectShotEffect::ShotMaxDelay() const
{
    return FloatOf(this, MaxDelayLink_, "shotMaxDelay");
}

void TGameObjectShotEffect::ResolveTemplate(const char* nameChild, const char* linkChild)
{
    // Reads an effect's name from one child and writes its template's handle to another. The
    // handle comes as text from the ".hex" field of the effect's Lua entry and is converted to an
    // integer; the message naming this shot and the effect goes along with the conversion.
    const std::string name = TextOf(this, nameChild);
    const std::string context =
        "TGameObjectShotEffect.onCreatedFunc error: (" + GetDebugPath() + ") визуального эффекта " + name + " не существует";
    // The name goes in quoted: any text names one entry and runs nothing.
    SetIntOf(this, linkChild, ads2i(LuaEvalStr(FxEntryExpr(name) + ".hex"), context));
}

void TGameObjectShotEffect::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    // These three effects are looked up whether or not a name is given. The two below are
    // optional: an empty name skips the lookup and leaves the link as it was.
    ResolveTemplate("mainFx", "mainFxLink");
    ResolveTemplate("endFx", "endFxLink");
    ResolveTemplate("startFx", "startFxLink");
    if (!TextOf(this, "defectFx").empty()) ResolveTemplate("defectFx", "defectFxLink");
    if (!TextOf(this, "shieldFx").empty()) ResolveTemplate("shieldFx", "shieldFxLink");
    const std::string type = TextOf(this, "bulletType");
    // The class is found once here, so firing doesn't search by name. An empty or unsuitable type
    // comes to light in createBullet.
    BulletClass_ = type.empty() ? nullptr : GameClassManager().FindClass(type);
    TBaseGameObjectList* effects = DamageEffects();
    // A second damage effect is reported but not removed, and onShotFunc copies it like the first.
    if (effects && effects->Count() > 1)
        ReportError("TGameObjectShotEffect.onCreatedFunc error: в пульке " + GetDebugPath() +
                        " обнаружено два эффекта повреждения ...нахрена такое надо ?! такое делать НЕЛЬЗЯ!",
                    "mhl");
}

TBaseGameSceneObject* TGameObjectShotEffect::createBullet()
{
    TBaseGameSceneObject* projectile = nullptr;
    // Two exact classes are accepted, each drawn from its own pool. They differ in their parent: a
    // bullet is started without one, a rocket goes into the root list "obj".
    if (BulletClass_ && SameGameClass(*BulletClass_, TGameObjectBullet::StaticClass())) {
        TDynamicObjManager* pool = StandardPoolOrMake(TGameObjectBullet::StaticClass(), "TGameObjectBullet");
        projectile = CachedCast<TBaseGameSceneObject>(pool ? pool->getObject() : nullptr);
        if (projectile) projectile->Init("bullet_", nullptr);
    } else if (BulletClass_ && SameGameClass(*BulletClass_, TGameObjectRocket::StaticClass())) {
        TDynamicObjManager* pool = StandardPoolOrMake(TGameObjectRocket::StaticClass(), "TGameObjectRocket");
        projectile = CachedCast<TBaseGameSceneObject>(pool ? pool->getObject() : nullptr);
        if (projectile) projectile->Init("bullet_", GetRootList("obj"));
    } else {
        ReportError("TGameObjectShotEffect.createBullet error: " + GetDebugPath() + " элемент класса " +
                        TextOf(this, "bulletType") + " не может использоваться, как пуля",
                    "mhl");
        return nullptr;
    }
    if (!projectile) return nullptr;
    // Projectiles all start with the same "bullet_" name; the suffix tells them apart.
    projectile->AppendHexToName();
    void* p = nullptr;
    // Settings common to bullets and rockets are copied here. Those that depend on the gun or the
    // moment of firing, such as gun, target and delay, are added by onShotFunc.
    if (projectile->QueryInterface(IID_IGameShot, &p) && p) {
        auto* setUp = static_cast<IGameShot*>(p);
        setUp->SetShieldFxLink(IntOf(this, ShieldFxLink_, "shieldFxLink"));
        setUp->SetDefectFxLink(IntOf(this, DefectFxLink_, "defectFxLink"));
        setUp->SetStartFxLink(IntOf(this, StartFxLink_, "startFxLink"));
        setUp->SetHelperId(TextOf(this, HelperIdLink_, "helperId"));
        setUp->SetLifetime(FloatOf(this, LifetimeLink_, "lifetime"));
    }
    return projectile;
}

// --- TGameShotObject ---------------------------------------------------------------------

bool TGameShotObject::QueryInterface(const TGUID& iid, void** out)
{
    // The cast to IGameShot matters because the result travels as a void pointer and is cast
    // straight back to that interface; the address of the whole object may be a different one.
    if (iid == IID_IGameShot) {
        *out = static_cast<IGameShot*>(this);
        return true;
    }
    return TBaseGameSceneObject::QueryInterface(iid, out);
}

TEngineObject* TGameShotObject::GetCurTarget()
{
    // Shot settings live in child nodes rather than plain fields; each accessor here pairs a
    // remembered link with the child's name, which has to match the one used when the children are
    // made.
    return LinkOf(this, CurTargetLink_, "curTarget");
}

void TGameShotObject::SetCurTarget(TEngineObject* target)
{
    SetLinkOf(this, CurTargetLink_, "curTarget", target);
}

TEngineObject* TGameShotObject::GetGunId()
{
    return LinkOf(this, GunIdLink_, "gunId");
}

void TGameShotObject::SetGunId(TEngineObject* gun)
{
    SetLinkOf(this, GunIdLink_, "gunId", gun);
}

void TGameShotObject::SetStartFxLink(int32_t handle)
{
    SetIntOf(this, StartFxLink_, "startFxLink", handle);
}

void TGameShotObject::SetDefectFxLink(int32_t handle)
{
    SetIntOf(this, DefectFxLink_, "defectFxLink", handle);
}

void TGameShotObject::SetShieldFxLink(int32_t handle)
{
    SetIntOf(this, ShieldFxLink_, "shieldFxLink", handle);
}

void TGameShotObject::SetHelperId(const std::string& helper)
{
    SetTextOf(this, HelperIdLink_, "helperId", helper);
}

void TGameShotObject::SetLifetime(float seconds)
{
    SetFloatOf(this, LifetimeLink_, "lifetime", seconds);
}

TonTick* TGameShotObject::OnTick() const
{
    return ChildOf(EventsList(), OnTickLink_, "onTick");
}

// --- TGameObjectBullet ---------------------------------------------------------------------

void TGameObjectBullet::AddChildren()
{
    // The order of creation matters: RememberChildren expects these children in slots 10 to 20,
    // from mainFx to curDelay. onTick has no slot there because it goes into the event list. A
    // change in the order here belongs in that table too.
    NewGameNode<TGameObjectStringParam>("mainFx", this);
    for (const char* name : {"startFxLink", "mainFxLink", "shieldFxLink", "defectFxLink"})
        NewGameNode<TGameObjectIntParam>(name, this);
    NewGameNode<TGameObjectFreeLink>("gunId", this);
    NewGameNode<TGameObjectFreeLink>("curTarget", this);
    NewGameNode<TGameObjectStringParam>("helperId", this);
    NewGameNode<TGameObjectSubParam>("lifetime", this);
    auto* tick = NewGameNode<TonTick>("onTick", EventsList());
    tick->SetHandler([this](TEngineObject* o, TEngineObject* d) { onTickFunc(o, d); });
    NewGameNode<TGameObjectSubParam>("spawnDelay", this);
    NewGameNode<TGameObjectSubParam>("curDelay", this);
}

void TGameObjectBullet::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameSceneObject::Create(name, parent);
    AddChildren();
    CountBullet(true);
}

void TGameObjectBullet::CreateEmpty()
{
    TBaseGameSceneObject::CreateEmpty();
    AddChildren();
    // Done after the children exist, and only in this path; a bullet made through Create fills its
    // links as they are used.
    RememberChildren();
}

void TGameObjectBullet::RememberChildren()
{
    // Looked up first where a shot, a launch or a delete reads them, the
    // children were scanned by name long after the pool made them, every
    // line cold again; made now they stay current while the list does.
    // A list just made gives each look-up its slot (see ListAsMade).
    static constexpr std::string_view kMade[] = {
        "svitch", "hex", "selectable", "SOClass", "radius", "events", "effects", "spawner", "ph", "location",
        "mainFx", "startFxLink", "mainFxLink", "shieldFxLink", "defectFxLink", "gunId", "curTarget", "helperId",
        "lifetime", "spawnDelay", "curDelay"};
    // When the child list matches the table name for name, each link is taken straight from its
    // position; otherwise each child is searched for by name, which is slower but gives the same
    // links.
    const bool asMade = ListAsMade(*this, kMade);
    const TGameChildList* list = Children();
    auto remember = [&](auto& link, size_t slot) {
        if (asMade)
            RememberAsMade(link, (*list)[slot], ChildGen_);
        else
            LinkedChild(link, kMade[slot].data());
    };
    // The number is a position in kMade and in the child list alike, so inserting a name shifts
    // those after it. For example, gunId is slot 15 because five scene-independent texts and
    // links, 10 to 14, come before it.
    remember(Fixed_.Svitch, 0);
    remember(Fixed_.Hex, 1);
    remember(Fixed_.Selectable, 2);
    remember(SOClassLink_, 3);
    remember(Fixed_.Radius, 4);
    remember(EventsLink_, 5);
    remember(Fixed_.Effects, 6);
    remember(Fixed_.Spawner, 7);
    remember(Fixed_.Ph, 8);
    remember(Fixed_.Location, 9);
    remember(MainFxTextLink_, 10);
    remember(StartFxLink_, 11);
    remember(MainFxLink_, 12);
    remember(ShieldFxLink_, 13);
    remember(DefectFxLink_, 14);
    remember(GunIdLink_, 15);
    remember(CurTargetLink_, 16);
    remember(HelperIdLink_, 17);
    remember(LifetimeLink_, 18);
    remember(SpawnDelayLink_, 19);
    remember(CurDelayLink_, 20);
    if (asMade)
        HexChild_ = {(*list)[1], (*list)[1]->Handle(), ChildGen_};
    else
        CachedChild(HexChild_, "hex");
}

void TGameObjectBullet::Init(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameSceneObject::Init(name, parent);
    // Set again on each reuse, so that the tick event refers to this bullet.
    if (TonTick* tick = OnTick()) tick->SetEventObj(this);
    CountBullet(true);
}

void TGameObjectBullet::Delete()
{
    // Also keeps a delete started from within a delete out, which would take the bullet off the
    // counter twice.
    if (Deleted_ || Deleting_) return;
    CountBullet(false);
    if (tOnCollision* collision = OnCollision()) collision->Deactivate();
    // A pooled bullet will be used again, so nothing of this flight may remain. A curDelay left at
    // 0.3, for instance, would let the next bullet launch 0.3 seconds early.
    if (PoolSlot_) {
        if (TonTick* tick = OnTick()) tick->Deactivate();
        SetTextOf(this, MainFxTextLink_, "mainFx", "");
        SetIntOf(this, StartFxLink_, "startFxLink", 0);
        SetIntOf(this, MainFxLink_, "mainFxLink", 0);
        SetIntOf(this, ShieldFxLink_, "shieldFxLink", 0);
        SetIntOf(this, DefectFxLink_, "defectFxLink", 0);
        SetLinkOf(this, GunIdLink_, "gunId", nullptr);
        SetLinkOf(this, CurTargetLink_, "curTarget", nullptr);
        SetTextOf(this, HelperIdLink_, "helperId", "");
        SetFloatOf(this, LifetimeLink_, "lifetime", 0);
        SetFloatOf(this, SpawnDelayLink_, "spawnDelay", 0);
        SetFloatOf(this, CurDelayLink_, "curDelay", 0);
    }
    // Forgotten before the scene part is deleted, so that a message about the body's end is no
    // longer taken for the loss of a body in flight.
    BodyHandle_ = 0;
    // Its collision event went off above; the resets between run no handler
    // that could switch it on again or hand the body an event.
    DeleteScene(true);
}

void TGameObjectBullet::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The body is recognised by handle. A BodyHandle_ of 0 means the bullet has no body to lose,
    // either because it hasn't launched or because it is being deleted.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && BodyHandle_ && sender->Handle() == BodyHandle_) {
        BodyHandle_ = 0;
        // The body is going: the delete must not release it once more.
        if (TGameObjectFreeLink* hex = HexLink()) hex->SetValue(nullptr);
        // At shut-down the tree (and its list "deleted") may go before the
        // bodies: the pool frees the bullet then, a delete would be refused.
        if (DeletedObjects) Delete();
    }
    TGameShotObject::Message(sender, msg, param);
}

void TGameObjectBullet::SetBRUHex(TBaseRenderUnit* unit)
{
    TGameShotObject::SetBRUHex(unit);
    // Kept beside the link so that Message can tell the body's end from that of other senders; a
    // null unit resets it to 0.
    BodyHandle_ = unit ? unit->Handle() : 0;
}

int32_t TGameObjectBullet::GetInt(const char* name) const
{
    return IntOf(this, name);
}

void TGameObjectBullet::SetMainFxLink(int32_t handle)
{
    SetIntOf(this, MainFxLink_, "mainFxLink", handle);
}

void TGameObjectBullet::SetSpawnDelay(float seconds)
{
    SetFloatOf(this, SpawnDelayLink_, "spawnDelay", seconds);
}

float TGameObjectBullet::SpawnDelay() const
{
    return FloatOf(this, SpawnDelayLink_, "spawnDelay");
}

void TGameObjectBullet::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    // The waiting time starts here and not when the bullet leaves the pool, as the tick event
    // stays off until now.
    if (TonTick* tick = OnTick()) tick->Activate();
}

void TGameObjectBullet::onTickFunc(TEngineObject*, TEngineObject* eventData)
{
    auto* ticked = CachedCast<tTickedObjects>(eventData);
    const float dt = ticked ? ticked->Dt() : 0.0f;
    // The tick's length is in milliseconds, the delays in seconds. With a delay of 0.05 and ticks
    // of 16, the sum runs 0.016, 0.032, 0.048, 0.064, so the launch comes on the fourth tick. A
    // delay of 0 still waits for the first one.
    SetFloatOf(this, CurDelayLink_, "curDelay", FloatOf(this, CurDelayLink_, "curDelay") + dt / 1000.0f);
    if (FloatOf(this, CurDelayLink_, "curDelay") >= SpawnDelay()) Launch();
}

void TGameObjectBullet::Launch()
{
    if (Deleted_) return;
    const int32_t mainLink = IntOf(this, MainFxLink_, "mainFxLink");
    if (mainLink == 0) {
        ReportError("TGameObjectBullet.onCreatedFunc error:" + GetDebugPath() + " mainFxLink.value=0", "mhl");
        return;
    }
    // The ship that fired is gone, so the waiting bullet is dropped without a report.
    if (!Spawner()) {
        Delete();
        return;
    }
    auto* gun = CachedCast<TBaseRenderUnit>(GetGunId());
    TBaseRenderUnit* target = BodyOf(GetCurTarget());
    TBaseRenderUnit* templ = TemplateOf(mainLink);
    IFXConfigBullet* config = FXConfigurator ? FXConfigurator->CreateBulletConfig() : nullptr;
    IFXConfigBase* made = nullptr;
    // The result comes back through made, and the code below treats null as a configuration that
    // can't be used for spawning.
    if (config) config->SetData(gun, TextOf(this, HelperIdLink_, "helperId"), made, target);
    // The gun's body was freed while the bullet waited (a load deletes the
    // items and their bodies): there is no scene left to fly in.
    if (made && !made->GetParent()) {
        // No spawn will follow that could take the configuration, so it has to be released here,
        // before the bullet goes.
        FXConfigObject(made)->Release();
        Delete();
        return;
    }
    TBaseRenderUnit* body = nullptr;
    if (templ && made) {
        body = templ->SpawnEffect2(FXConfigObject(made));
    } else {
        // Nothing to spawn from: the configuration would stay behind.
        if (config) FXConfigObject(config)->Release();
        ReportError("TGameObjectBullet.onCreatedFunc error:" + GetDebugPath() + " mainFxLink.value=" +
                        std::to_string(mainLink) + " names no effect template",
                    "mhl");
        return;
    }
    // A spawn that failed has been reported; a bullet without its effect
    // has nothing to fly with.
    if (!body) {
        Delete();
        return;
    }
    // From here on the bullet owns a body, and Message will delete the bullet if that body
    // disappears.
    SetBRUHex(body);
    // The muzzle effect is extra and is skipped when PoorFx is not 0. The bullet may have been
    // deleted by the time the call returns, hence the test after it.
    if (PoorFx() == 0) SpawnMuzzle(gun, target);
    if (Deleted_) return;
    // Collisions are switched on only once there is a body to collide. Switching the tick off ends
    // the waiting and prevents a second launch.
    if (tOnCollision* collision = OnCollision()) collision->Activate();
    if (TonTick* tick = OnTick()) tick->Deactivate();
}

void TGameObjectBullet::SpawnMuzzle(TBaseRenderUnit* gun, TBaseRenderUnit* target)
{
    const int32_t startLink = IntOf(this, StartFxLink_, "startFxLink");
    TBaseRenderUnit* templ = TemplateOf(startLink);
    // A bullet filled without a muzzle template (not through its shot) has
    // none to show.
    if (!templ) return;
    const std::string helper = TextOf(this, HelperIdLink_, "helperId");
    // A burst template needs a configuration bound to the gun and its helper; other templates go
    // through the general FXSpawn call.
    if (CachedCast<FXBurstClass>(templ)) {
        IFXConfigBurst* config = FXConfigurator ? FXConfigurator->CreateBurstDynamicPosConfig() : nullptr;
        if (!config) return;
        IFXConfigBase* made = nullptr;
        // Without a result no spawn takes the configuration, so it is released by hand.
        config->SetDataDynamicPos(gun, helper, made);
        if (made)
            templ->SpawnEffect2(FXConfigObject(made));
        else
            FXConfigObject(config)->Release();
        return;
    }
    // The arguments are texts: template, gun, helper and target follow the first one in that
    // order, with "0" standing for a missing gun or target.
    FXSpawn({"", IntToStr32(startLink), gun ? std::to_string(gun->Handle()) : "0", helper,
             target ? std::to_string(target->Handle()) : "0"});
}

void TGameObjectBullet::onCollisionFunc(TEngineObject*, TEngineObject* eventData)
{
    if (Deleted_) return;
    TEngineObject* spawner = Spawner();
    // A bullet starts at its own ship's barrel, so touching that ship doesn't end the flight.
    if (eventData == spawner) return;
    auto* other = CachedCast<TBaseGameSceneObject>(eventData);
    // For anything that isn't a ship both flags stay true, and the checks near the end decide
    // which mark appears.
    bool hullMark = true, shieldFlash = true;
    auto* ship = CachedCast<TGameObject>(other);
    if (ship && ship->SOClass() == 2) {
        TGameObjectParams* params = ship->Params();
        TGameObjectParam* shield = params ? params->Param(TGameObjectParams::ShieldParam) : nullptr;
        const float max = shield && shield->Max() ? shield->Max()->GetValue() : 0.0f;
        const float cur = shield && shield->Cur() ? shield->Cur()->GetValue() : 0.0f;
        // At 5 percent of the maximum or less the shield counts as down. With a maximum of 200 a
        // shield of 10 gives a hull mark and one of 11 a shield flash. A ship without a shield
        // compares 0 with 0 and gets the hull mark.
        if (max * 0.05f >= cur)
            shieldFlash = false;
        else
            hullMark = false;
        TPlayer* player = GamePlayer();
        if (player && spawner && player->getShip() == spawner)
            if (TGameStatistics* stats = player->Statistics()) {
                IncIntOf(stats, "primaryDamageCounter");
                // A hit by the player adds to the total and to one of the two sides; a relation of
                // exactly 50 counts as an enemy.
                IncIntOf(stats, PlayerRelationTo(ship) > 50 ? "primaryDamageFriendCounter" : "primaryDamageEnemyCounter");
            }
        // Moving an effect takes it out of this list: the walk is over a copy.
        std::vector<TGameObjectEffect*> moving;
        if (TGameObjectEffectList* mine = Effects()) {
            int32_t it;
            mine->FirstChild(it);
            TBaseGameObject* child;
            while (mine->NextChild(it, child))
                if (auto* effect = CachedCast<TGameObjectEffect>(child)) moving.push_back(effect);
        }
        // Taken before an effect runs, because the ship pointer can't be asked for its handle once
        // the ship has been freed.
        const uint32_t shipId = ship->Handle();
        for (TGameObjectEffect* effect : moving) {
            // An earlier effect may have destroyed and freed the ship.
            if (!FindObjectByHandle(shipId) || ship->IsDeleted()) break;
            // The effect moves to the ship before it is enabled, so it acts from there and isn't
            // lost when the bullet is deleted below.
            effect->SetParent(ship->Effects());
            Fire(effect->OnEnable(), nullptr, ship);
        }
        // The ship was freed by its damage; without this the code below would ask a dead object
        // for its body.
        if (!FindObjectByHandle(shipId)) other = nullptr;
    }
    TBaseRenderUnit* otherBody = other ? other->GetBRU() : nullptr;
    if (otherBody) {
        float r = 0;
        otherBody->GetBounds(nullptr, nullptr, &r);
        // The mark needs a body with a radius above 100; one of exactly 100 gets none. Both
        // effects read the bullet's own body, so they have to come before Delete.
        if (hullMark && GetInt("defectFxLink") != 0 && r > 100) SpawnHitMark(other, otherBody);
        if (shieldFlash && CachedCast<ShipClass>(otherBody)) SpawnShieldFlash(otherBody);
    }
    // Reached for whatever was hit, even when no effect was shown.
    Delete();
}

void TGameObjectBullet::SpawnHitMark(TBaseGameSceneObject* other, TBaseRenderUnit* otherBody)
{
    TBaseRenderUnit* body = GetBRU();
    TBaseRenderUnit* templ = TemplateOf(GetInt("defectFxLink"));
    if (!body || !templ) return;
    void* p = nullptr;
    // The details of the contact come from the bullet's body, not from the object it struck.
    if (!body->QueryInterface(IID_IBRUCollisionInfo, &p) || !p) {
        ReportError("QueryInterface(IID_IBRUCollisionInfo, fCi): " + body->GetObjStrInfo(), "mhl");
        return;
    }
    SpawnDefectAt(templ, other, otherBody, static_cast<IBRUCollisionInfo*>(p));
}

void TGameShotObject::SpawnDefectAt(TBaseRenderUnit* templ, TBaseGameSceneObject* other, TBaseRenderUnit* otherBody,
                                    IBRUCollisionInfo* hit)
{
    // The mark keeps its normal size unless the object hit has a mesh; then the mesh's
    // defectSizeMultiplier sets it, so 2 asks for a mark twice that size.
    float size = 1.0f;
    void* m = nullptr;
    if (other->QueryInterface(IID_IGameMeshedObject, &m) && m)
        if (auto* mesh = CachedCast<TBaseGameObject>(static_cast<IGameMeshedObject*>(m)->GetGameMesh()))
            size = FloatOf(mesh, "defectSizeMultiplier");
    IFXConfigDefect* config = FXConfigurator ? FXConfigurator->CreateDefectConfig() : nullptr;
    if (!config) return;
    IFXConfigBase* made = nullptr;
    config->SetData(otherBody, hit, made, size);
    // Either the spawn takes the configuration or it is released here; it must not be left over.
    if (made)
        templ->SpawnEffect2(FXConfigObject(made));
    else
        FXConfigObject(config)->Release();
}

void TGameObjectBullet::SpawnShieldFlash(TBaseRenderUnit* shipBody)
{
    IGameInterface* ops = shipBody->GetGameOps();
    TEngineObject* shield = nullptr;
    if (ops) ops->GetEllipsoidShield(shield);
    // The shield object is no render unit: the flash is the effect template
    // it names (taking the shield itself spawned nothing, ever).
    void* p = nullptr;
    TBaseRenderUnit* unit = nullptr;
    // The template is asked for only after the shield and its interface are known to exist; a ship
    // lacking one of these simply shows no flash.
    if (!shield || !shield->QueryInterface(IID_IEllipsoidShield, &p) || !p ||
        !static_cast<IEllipsoidShield*>(p)->GetShieldTemplate(unit) || !unit)
        return;
    // The description lives on the stack, so it is valid only during the call. The flash is
    // spawned by the ship's body, with the bullet's body named as the one that caused it.
    FXDescrStruct d;
    d.ShieldBRU = shipBody;
    d.ShieldBRUSpawner = GetBRU();
    shipBody->SpawnEffect(unit, &d);
}
