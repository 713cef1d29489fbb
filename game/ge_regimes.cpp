/*
 * Changes values of the player's ship while a regime is on and takes the regime's own share back
 * when it goes off. The usual path is onCreatedFunc, then onEnableFunc, which finds values through
 * ShipValue and changes them with Add, then onDisableFunc, which undoes this with GiveBack from
 * the amounts held in the regime. Some regimes act on the tick instead, or on the damage object of
 * a shot or hit. Changes made with AddTo are not held and stay. Flight control and camera are
 * reached through PilotLinks, whose target can be replaced.
 */
#include "game/ge_regimes.h"

#include <cmath>

#include "core/Errors.h"
#include "game/ge_damage.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_settings.h"
#include "physics/CA_GameCamera.h"
#include "physics/PE_BaseAIUnit.h"
#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "platform/rtl.h"

// In this order at start-up.
YORV_REGISTER_GAME_CLASS(TPlayerShipAttackRegime)
YORV_REGISTER_GAME_CLASS(TPlayerShipBaseRegime)
YORV_REGISTER_GAME_CLASS(TPlayerShipDefenceRegime)
YORV_REGISTER_GAME_CLASS(TPlayerShipHeatRegime)
YORV_REGISTER_GAME_CLASS(TPlayerShipFreezeRegime)
YORV_REGISTER_GAME_CLASS(TPlayerShipStabilizationRegime)
YORV_REGISTER_GAME_CLASS(TPlayerShipStealthRegime)
YORV_REGISTER_GAME_CLASS(TPlayerShipBerserkRegime)
YORV_REGISTER_GAME_CLASS(TPlayerShipForsageRegime)
YORV_REGISTER_GAME_CLASS(TPlayerShipLSFreezeRegime)

// --- The flight control and the camera ------------------------------------------------------

namespace {

class TDefaultPilotLinks : public IPilotLinks {
public:
    IPlayerController* PlayerController(TGameObject* ship) override
    {
        // No ship, no flight unit and a unit without the interface all give null, so callers must
        // test the result.
        BaseAIUnitClass* ph = ship ? ship->GetPh() : nullptr;
        IPlayerController* controller = nullptr;
        if (!ph || !ph->GetPlayerControllerInterface(controller)) return nullptr;
        return controller;
    }
    void StartQuake(float seconds, float amplitude, float frequency) override
    {
        // Without a camera the request is dropped, as in the other camera calls below.
        if (GameCamera) GameCamera->StartQuake(true, seconds, amplitude, frequency);
    }
    void SetCockpitMode(TBaseRenderUnit* body, TBaseRenderUnit* eye, TBaseRenderUnit*, float lateral,
                        float forward) override
    {
        // The camera keeps no direction helper: its third place is unused.
        if (GameCamera) GameCamera->SetCockpitMode(body, eye, 0.0f, lateral, forward);
    }
    void ResetCockpitMode() override
    {
        if (GameCamera) GameCamera->ResetCockpitMode();
    }
    void RotateUp(float amount) override
    {
        if (GameCamera) GameCamera->RotateUp(amount);
    }
    void RotateDown(float amount) override
    {
        if (GameCamera) GameCamera->RotateDown(amount);
    }
    void RotateLeft(float amount) override
    {
        if (GameCamera) GameCamera->RotateLeft(amount);
    }
    void RotateRight(float amount) override
    {
        if (GameCamera) GameCamera->RotateRight(amount);
    }
    void RotateReset() override
    {
        if (GameCamera) GameCamera->RotateReset();
    }
};

TDefaultPilotLinks DefaultPilotLinks;
// Never null: SetPilotLinks puts the default back when given null, so PilotLinks can dereference
// it. The object set is not owned here and must stay alive while it is set.
IPilotLinks* CurrentPilotLinks = &DefaultPilotLinks;

float Bal(const char* name) { return GameConstant(name); }

// Null both for no damage object and for one that does not offer the interface; the shot and hit
// handlers then do nothing.
IDamageEffect* DamageOf(TEngineObject* damage)
{
    void* p = nullptr;
    if (!damage || !damage->QueryInterface(IID_IDamageEffect, &p)) return nullptr;
    return static_cast<IDamageEffect*>(p);
}

float ValueOf(const TGameObjectSubParam* value)
{
    return value ? value->GetValue() : 0.0f;
}

void AddTo(TGameObjectSubParam* value, float amount)
{
    if (value) value->SetValue(value->GetValue() + amount);
}

}  // namespace

IPilotLinks& PilotLinks()
{
    return *CurrentPilotLinks;
}

void SetPilotLinks(IPilotLinks* links)
{
    CurrentPilotLinks = links ? links : &DefaultPilotLinks;
}

// --- TPlayerShipBaseRegime ------------------------------------------------------------------

bool TPlayerShipBaseRegime::QueryInterface(const TGUID& iid, void** out)
{
    // The cast matters: through a void pointer the caller must get the address of the interface
    // part, which can differ from this.
    if (iid == IID_IPlayerShipRegime) {
        *out = static_cast<IPlayerShipRegime*>(this);
        return true;
    }
    return TGameObjectEffect::QueryInterface(iid, out);
}

void TPlayerShipBaseRegime::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    // The tick is started here because the enable handlers below do not do so, and the work of
    // stabilization and LSFreeze is done in their ticks.
    if (TonTick* tick = OnTick()) tick->Activate();
    if (TGameEvent* enable = OnEnable()) enable->Event();
}

TGameObject* TPlayerShipBaseRegime::Ship() const
{
    // The ship is two steps up, the parent of the node the regime hangs in; null when that is no
    // TGameObject.
    return Parent_ ? CachedCast<TGameObject>(Parent_->Parent()) : nullptr;
}

TGameObjectSubParam* TPlayerShipBaseRegime::ShipValue(const char* param, const char* part) const
{
    // The path is walked anew on each call, so no pointer into the ship is kept between events; a
    // missing step gives null.
    TGameObject* ship = Ship();
    TGameObjectParams* params = ship ? ship->Params() : nullptr;
    TGameObjectParam* p = params ? params->Param(param) : nullptr;
    return p ? CachedCast<TGameObjectSubParam>(p->Find(part)) : nullptr;
}

// held is overwritten, not added to, so an earlier share must be given back first. Without a value
// it is left as it was.
void TPlayerShipBaseRegime::Add(TGameObjectSubParam* value, float& held, float amount)
{
    if (!value) return;
    held = amount;
    value->SetValue(value->GetValue() + amount);
}

void TPlayerShipBaseRegime::GiveBack(TGameObjectSubParam* value, float& held)
{
    if (value) value->SetValue(value->GetValue() - held);
    // Cleared even when the value is missing, so a second disable subtracts nothing.
    held = 0;
}

// --- Attack ---------------------------------------------------------------------------------

void TPlayerShipAttackRegime::OnShot(TEngineObject* damage)
{
    IDamageEffect* d = DamageOf(damage);
    if (!d) return;
    // The bonus is half of each damage, and the shield pays twice the Damage_ bonus, that is the
    // full damage before the raise. A shot of 40 becomes 60 and costs 40 of the shield; if that
    // leaves 0 or less, the regime deletes itself.
    Damage_ = d->GetDamage() * 0.5f;
    ShieldDamage_ = d->GetShieldDamage() * 0.5f;
    ArmorDamage_ = d->GetArmorDamage() * 0.5f;
    d->SetDamage(d->GetDamage() + Damage_);
    d->SetShieldDamage(d->GetShieldDamage() + ShieldDamage_);
    d->SetArmorDamage(d->GetArmorDamage() + ArmorDamage_);
    TGameObjectSubParam* shield = ShipValue("shield", "cur");
    if (!shield) return;
    shield->SetValue(shield->GetValue() - 2 * Damage_);
    if (shield->GetValue() <= 0) Delete();
}

// --- Defence --------------------------------------------------------------------------------

void TPlayerShipDefenceRegime::onEnableFunc(TEngineObject*, TEngineObject*)
{
    // A second enable would add again and lose what the first one holds.
    if (Enabled_) return;
    TGameObjectSubParam* shieldSpeed = ShipValue("shield", "speed");
    const float s = ValueOf(shieldSpeed);
    // Add takes the difference, not the new value: at speed 4 and a coefficient of 150 it is 6 - 4
    // = 2.
    Add(shieldSpeed, Shield_, s * Bal("defenceRegimeRegenKoeff") * 0.01f - s);
    TGameObjectSubParam* tempSpeed = ShipValue("temperature", "speed");
    // The absolute value lets a positive coefficient push upwards even while the speed is
    // negative: at -10 and a coefficient of 50 the change is +5, giving -5.
    Add(tempSpeed, Temperature_, std::fabs(ValueOf(tempSpeed)) * Bal("defenceRegimeOverheatCoeff") * 0.01f);
    // This jump in temperature happens once per enable, and onDisableFunc does not take it back.
    AddTo(ShipValue("temperature", "cur"),
          ValueOf(ShipValue("temperature", "max")) * Bal("defenceRegimeStartOverheat") * 0.01f);
    Enabled_ = 1;
}

void TPlayerShipDefenceRegime::onDisableFunc(TEngineObject*, TEngineObject*)
{
    GiveBack(ShipValue("shield", "speed"), Shield_);
    GiveBack(ShipValue("temperature", "speed"), Temperature_);
    Enabled_ = 0;
}

void TPlayerShipDefenceRegime::OnShot(TEngineObject* damage)
{
    IDamageEffect* d = DamageOf(damage);
    if (!d) return;
    // Just the part beyond 100 percent is added: with a coefficient of 150, a shot with a self
    // temperature of 8 adds 4.
    AddTo(ShipValue("temperature", "cur"),
          d->GetTemperatureSelf() * (Bal("defenceRegimeWeaponOverheatCoeff") - 100) * 0.01f);
}

void TPlayerShipDefenceRegime::OnDamage(TEngineObject* damage)
{
    IDamageEffect* d = DamageOf(damage);
    if (!d) return;
    // The damage object is changed in place, so whoever reads it afterwards sees the scaled hit: a
    // coefficient of 60 turns 50 into 30.
    const float k = Bal("defenceRegimeDamageCoeff") * 0.01f;
    d->SetDamage(d->GetDamage() * k);
    d->SetShieldDamage(d->GetShieldDamage() * k);
    d->SetArmorDamage(d->GetArmorDamage() * k);
}

// --- Heat and freeze ------------------------------------------------------------------------

void TPlayerShipHeatRegime::onEnableFunc(TEngineObject*, TEngineObject*)
{
    if (Enabled_) return;
    // Sign() decides whether t_force is added or taken. The held amount carries the sign, so the
    // undo needs no second case.
    Add(ShipValue("temperature", "speed"), Temperature_, Sign() * Bal("t_force"));
    Enabled_ = 1;
}

void TPlayerShipHeatRegime::onDisableFunc(TEngineObject*, TEngineObject*)
{
    GiveBack(ShipValue("temperature", "speed"), Temperature_);
    Enabled_ = 0;
}

// --- Stabilization --------------------------------------------------------------------------

void TPlayerShipStabilizationRegime::onTickFunc(TEngineObject*, TEngineObject*)
{
    TGameObjectSubParam* speed = ShipValue("temperature", "speed");
    if (!speed) return;
    const float n = Bal("t_normalize");
    // The push goes against the temperature: with t_normalize at 10 it is -10 above 0 and +10 at 0
    // or below. When cur passes from 5 to -1, the -10 is given back and +10 is added, so the speed
    // rises by 20.
    const float wanted = ValueOf(ShipValue("temperature", "cur")) > 0 ? -n : n;
    // While the wanted push is already held, compared in whole numbers, the speed is not touched.
    if (rtl::Round(Temperature_) == rtl::Round(wanted)) return;
    GiveBack(speed, Temperature_);
    Add(speed, Temperature_, wanted);
}

void TPlayerShipStabilizationRegime::onDisableFunc(TEngineObject*, TEngineObject*)
{
    // The tick is stopped first: another one after the give-back would add the push again.
    if (TonTick* tick = OnTick()) tick->Deactivate();
    GiveBack(ShipValue("temperature", "speed"), Temperature_);
    Enabled_ = 0;
}

// --- Stealth --------------------------------------------------------------------------------

void TPlayerShipStealthRegime::onEnableFunc(TEngineObject*, TEngineObject*)
{
    if (Enabled_) return;
    TGameObject* ship = Ship();
    if (TGameObjectInvisibilityParam* invisible = ship ? ship->Invisible() : nullptr) invisible->setValue(1);
    // The settings are factors, and taking 1 off turns them into changes: 0.6 gives -0.4, so a
    // value of 50 changes by -20.
    const float speed = Bal("t_stealth_speed") - 1, reload = Bal("t_stealth_reload") - 1;
    TGameObjectSubParam* max = ShipValue("p_engine", "max");
    TGameObjectSubParam* cur = ShipValue("p_engine", "cur");
    TGameObjectSubParam* weapon = ship ? ship->FloatChild("weapon_speed_factor") : nullptr;
    // All three are read before the first Add, so the changes are worked out from the values as
    // they were before the regime.
    const float m = ValueOf(max), c = ValueOf(cur), w = ValueOf(weapon);
    Add(max, PowerMax_, speed * m);
    Add(cur, PowerCur_, speed * c);
    Add(weapon, WeaponSpeed_, reload * w);
    Enabled_ = 1;
}

void TPlayerShipStealthRegime::onDisableFunc(TEngineObject*, TEngineObject*)
{
    TGameObject* ship = Ship();
    if (TGameObjectInvisibilityParam* invisible = ship ? ship->Invisible() : nullptr) invisible->setValue(0);
    // The max first: the power given back upwards would otherwise be cut at
    // the lowered max.
    GiveBack(ShipValue("p_engine", "max"), PowerMax_);
    GiveBack(ShipValue("p_engine", "cur"), PowerCur_);
    GiveBack(ship ? ship->FloatChild("weapon_speed_factor") : nullptr, WeaponSpeed_);
    Enabled_ = 0;
}

// --- Berserk --------------------------------------------------------------------------------

void TPlayerShipBerserkRegime::onEnableFunc(TEngineObject*, TEngineObject*)
{
    if (Enabled_) return;
    TGameObject* ship = Ship();
    const float attack = Bal("t_berserker_attack") - 1, drain = Bal("t_berserker_damage"),
                reload = Bal("t_berserker_reload") - 1;
    TGameObjectSubParam* dmgMax = ShipValue("damagefactor", "max");
    TGameObjectSubParam* dmgCur = ShipValue("damagefactor", "cur");
    TGameObjectSubParam* shield = ShipValue("shield", "speed");
    TGameObjectSubParam* weapon = ship ? ship->FloatChild("weapon_speed_factor") : nullptr;
    const float c = ValueOf(dmgCur), m = ValueOf(dmgMax), s = ValueOf(shield), w = ValueOf(weapon);
    Add(dmgMax, DamageMax_, attack * m);
    Add(dmgCur, DamageCur_, attack * c);
    // Whatever the speed was, this brings it to -drain: with s at 5 and drain at 3 the change is
    // -8 and the speed becomes -3. Giving back the -8 leads to 5 again.
    Add(shield, Shield_, -drain - s);
    Add(weapon, WeaponSpeed_, reload * w);
    Enabled_ = 1;
}

void TPlayerShipBerserkRegime::onDisableFunc(TEngineObject*, TEngineObject*)
{
    TGameObject* ship = Ship();
    // The max first, as in stealth.
    GiveBack(ShipValue("damagefactor", "max"), DamageMax_);
    GiveBack(ShipValue("damagefactor", "cur"), DamageCur_);
    GiveBack(ShipValue("shield", "speed"), Shield_);
    GiveBack(ship ? ship->FloatChild("weapon_speed_factor") : nullptr, WeaponSpeed_);
    Enabled_ = 0;
}

// --- Afterburner ----------------------------------------------------------------------------

namespace {

float ForsageOverheat()
{
    TPlayer* player = GamePlayer();
    TBaseGameObject* value = player ? player->Find("playerShipForsageOverheat") : nullptr;
    // Without a player, or without that node in the player, the overheat is 25.
    return value ? value->singleValue() : 25.0f;
}

}  // namespace

void TPlayerShipForsageRegime::onEnableFunc(TEngineObject*, TEngineObject*)
{
    if (Enabled_) return;
    TGameObject* ship = Ship();
    Add(ShipValue("temperature", "speed"), Temperature_, ForsageOverheat());
    BaseAIUnitClass* ph = ship ? ship->GetPh() : nullptr;
    // Without a flight unit or a player control there is nothing to speed
    // up; the heat stays the regime's own.
    IPlayerController* controller = ph ? PilotLinks().PlayerController(ship) : nullptr;
    if (controller) {
        // The engine's max is used as a percentage of the unit's top velocity: max 80, velocity
        // 200 and a coefficient of 1.5 give 0.8 * 200 * 1.5 = 240. ph cannot be null here, since a
        // controller is asked for only when there is one.
        const float v = ValueOf(ShipValue("p_engine", "max")) / 100 * ph->GetMaxVelocity() *
                        Bal("forsageMaxSpeedCoefficient");
        controller->StartForsage(v, Bal("forsageAccselerationTime"), Bal("forsageDecelerationTime"));
        Started_ = true;
    }
    // A shake of no time is none: the camera would end the program over it.
    if (const float seconds = Bal("forsageQuakeTime"); seconds > 0)
        PilotLinks().StartQuake(seconds, Bal("forsageQuakeAmplitude"), Bal("forsageQuakeFrequency"));
    Enabled_ = 1;
}

void TPlayerShipForsageRegime::onDisableFunc(TEngineObject*, TEngineObject*)
{
    GiveBack(ShipValue("temperature", "speed"), Temperature_);
    // StopForsage is called only after a StartForsage. The controller is not kept from the enable
    // but asked for again, and the flag is cleared even when none is found.
    if (Started_) {
        Started_ = false;
        if (IPlayerController* controller = PilotLinks().PlayerController(Ship())) controller->StopForsage();
    }
    Enabled_ = 0;
}

// --- LSFreeze -------------------------------------------------------------------------------

void TPlayerShipLSFreezeRegime::onTickFunc(TEngineObject*, TEngineObject* eventData)
{
    auto* ticked = CachedCast<tTickedObjects>(eventData);
    const float dt = ticked ? ticked->Dt() : 0.0f;
    const float max = ValueOf(ShipValue("p_engine", "max"));
    // No engine power to compare with: the share would be a division by 0.
    if (max == 0) return;
    // An engine share above t_freeze warms the ship and one below cools it, in proportion to dt:
    // cur 20, max 100, t_freeze 0.5 and dt 500 give (0.2 - 0.5) * 500 / 1000 = -0.15. Without tick
    // data dt is 0 and nothing is added.
    AddTo(ShipValue("temperature", "cur"),
          (ValueOf(ShipValue("p_engine", "cur")) / max - Bal("t_freeze")) * dt / 1000);
}
