/*
 * Drives the ship and target read-outs of the HUD from the game's state. Bind looks the controls
 * up by name and keeps their handles; later code resolves a handle at each use and skips a control
 * that is gone. Tick first compares the ship's layers with the values of the tick before, then
 * UpdateShipInfo refreshes gauges, labels, lamps and sounds and stores the new values, so that
 * order must hold. After that the target panel is either filled by UpdateEnemyShipInfo or put away
 * by HideTargetPanel. Lamps go through the desktop's indicator array, and several effects are sent
 * as Lua commands.
 */
#include "interface/IE_StatusEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "interface/IE_Bars.h"
#include "interface/IE_Counters.h"
#include "interface/IE_Hud.h"
#include "interface/IE_Indicator.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "physics/PE_BaseAIUnit.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"
#include "scene/RE_GameOps.h"
#include "sound/SE_Script.h"

namespace {

// Controls are held as ids, not pointers, because nodes can disappear between ticks. The result
// may be null and has to be tested at each use.
template <class T>
T* Live(uint32_t id)
{
    return LiveNodeById<T>(id);
}

TMegaButton* Button(uint32_t id)
{
    return Live<TMegaButton>(id);
}

// cur / max of a parameter; a maximum of 0 gives 0, not the NaN or
// infinity that would reach the lamps, bars and labels.
float Fraction(float cur, float max)
{
    if (max == 0) return 0;
    // The sign of both values cancels, which the cold side of the temperature bar relies on: -20
    // of a minimum of -80 gives 0.25. The result is not limited to 0..1; callers clamp where they
    // need to.
    const float f = cur / max;
    return std::isfinite(f) ? f : 0.0f;
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. Converting a float outside the int32 range
// is undefined in C++, hence the clamp; 2147483520 is the largest float below 2^31. NaN and
// infinity give 0.
int32_t Trunc(float x)
{
    if (!std::isfinite(x)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(x), -2147483648.0f, 2147483520.0f));
}

// Same limits as Trunc, but to the nearest whole number. In the default rounding mode halves go to
// the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Round(float x)
{
    if (!std::isfinite(x)) return 0;
    return static_cast<int32_t>(std::clamp(std::nearbyint(x), -2147483648.0f, 2147483520.0f));
}

// The zero defaults matter: a parameter the object lacks reads as a maximum of 0, which Fraction
// turns into 0 and UpdateShipInfo treats as a layer not fitted.
struct TValue {
    float Cur = 0, Min = 0, Max = 0;
};

TValue ValueOf(TGameObjectParam* p)
{
    if (!p) return {};
    TValue v;
    if (p->Cur()) v.Cur = p->Cur()->GetValue();
    if (p->Min()) v.Min = p->Min()->GetValue();
    if (p->Max()) v.Max = p->Max()->GetValue();
    return v;
}

// Takes a null object and may return null, which ValueOf accepts, so the two can be chained
// without a test in between.
TGameObjectParam* ParamOf(TGameObject* obj, const char* name)
{
    TGameObjectParams* params = obj ? obj->Params() : nullptr;
    return params ? params->Param(name) : nullptr;
}

// A child of another class counts as missing, just like no child at all.
template <class T>
T* ChildOf(TBaseGameObject* obj, const char* name)
{
    return obj ? dynamic_cast<T*>(obj->Find(name)) : nullptr;
}

// A missing counter reads as 0, so callers cannot tell it from a counter that stands at zero.
int32_t IntOf(TBaseGameObject* obj, const char* name)
{
    auto* p = ChildOf<TGameObjectIntParam>(obj, name);
    return p ? p->GetValue() : 0;
}

// The flight unit of an object's body (the body's own, else the "ph" link).
BaseAIUnitClass* FlightOf(TBaseGameSceneObject* obj)
{
    if (!obj) return nullptr;
    // The link is used when there is no body, when the body gives no unit, or when that unit is
    // not a flight unit. The result can still be null.
    if (TBaseRenderUnit* unit = obj->GetBRU()) {
        TEngineObject* bpu = nullptr;
        if (unit->GetBPU(bpu))
            if (auto* flight = dynamic_cast<BaseAIUnitClass*>(bpu)) return flight;
    }
    return obj->GetPh();
}

// Compares the identity of the class reference, so this is an exact match: a regime of a derived
// class does not count as its base.
bool IsClass(TPlayerShipBaseRegime* regime, const TClassRef& cls)
{
    return regime && &regime->getRegimeClass() == &cls;
}

// Node setters that skip a missing control and leave an unchanged one alone
// (a changed image is rebuilt, a changed text laid out again).
void SetVisible(uint32_t id, bool on)
{
    if (TMegaButton* b = Button(id))
        if (b->Visible != on) b->SetVisible(on);
}

void SetText(uint32_t id, const std::string& text)
{
    if (TMegaButton* b = Button(id)) SetTextIfChanged(*b, text);
}

void SetAlpha(uint32_t id, int32_t percent)
{
    TMegaButton* b = Button(id);
    if (!b) return;
    // A layer above its maximum would give more than 100, which the node
    // refuses as a fault that ends the program.
    uint32_t colour = b->ImageColor;
    // The alpha is applied to a copy first. Comparing whole colours then shows whether this
    // percentage changes anything, and the image is touched only if it does.
    TPolygonNode::SetAlpha(colour, std::clamp(percent, 0, 100));
    if (colour != b->ImageColor) b->SetImageAlpha(std::clamp(percent, 0, 100));
}

void SetImageColor(uint32_t id, uint32_t c)
{
    TMegaButton* b = Button(id);
    // Both colours must match before the call is skipped, since either may have been changed
    // elsewhere on its own.
    if (!b || (b->ImageColor == c && b->BaseImageColor == c)) return;
    b->ImageColor = b->BaseImageColor = c;
    b->ImageDirty = true;
}

enum class TClip : uint8_t { Top, Bottom, Left, Right };

// A clip of an image without size would be the node's fault every tick: a
// control laid out without an image has nothing to clip.
void Clip(uint32_t id, TClip side, int32_t n)
{
    TMegaButton* b = Button(id);
    if (!b) return;
    // Only the dimension being cut has to be non-zero: height for top and bottom, width for left
    // and right.
    const bool vertical = side == TClip::Top || side == TClip::Bottom;
    if ((vertical ? b->ImageHeight : b->ImageWidth) == 0) return;
    switch (side) {
    case TClip::Top: b->SetClipTop(n); break;
    case TClip::Bottom: b->SetClipBottom(n); break;
    case TClip::Left: b->SetClipLeft(n); break;
    case TClip::Right: b->SetClipRight(n); break;
    }
}

void SetBarValue(uint32_t id, float v)
{
    if (auto* bar = Live<TActiveHelperBar>(id)) bar->BarValue = v;
}

// A read-out riding the gauge's curve: h, top of the speed bar.
void Ride(uint32_t id, float f, int32_t h, int32_t top, bool mirrored)
{
    TMegaButton* b = Button(id);
    if (!b) return;
    // The bend is a parabola, 0 at mid-height and 12 pixels at either end. With f = 0.75, h = 200
    // and top = 100, the bend is 0.0625 * 50 = 3.125, cut to 3. The control then sits at top 50 +
    // 100 = 150 and left 63, or 92 when mirrored.
    const int32_t bend = Trunc((f - 0.5f) * (f - 0.5f) * 50);
    b->SetTop(Trunc((1 - f) * static_cast<float>(h)) + top);
    b->SetLeft(mirrored ? 95 - bend : 60 + bend);
}

// Rounds to the nearest step and limits the result to a byte, so 0.5 gives 128 and values outside
// 0..1 end at 0 or 255.
uint8_t Channel(float x)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(x * 255 + 0.5f), 0, 255));
}

// Arguments come as red, green, blue, alpha, but alpha goes into the top byte: (0.5, 0.5, 1, 1)
// packs to 0xFF8080FF.
uint32_t PackColor(float r, float g, float b, float a)
{
    return static_cast<uint32_t>(Channel(a)) << 24 | static_cast<uint32_t>(Channel(r)) << 16 |
           static_cast<uint32_t>(Channel(g)) << 8 | Channel(b);
}

void Fatal(const std::string& text)
{
    ReportError(text, "mhl");
}

}  // namespace

// --- Binding -------------------------------------------------------------------------------

template <class T>
uint32_t TStatusEngine::Find(TWhere where, TSimpleNode* panel, const char* name)
{
    // Failure of any kind gives handle 0, so a layout without some control still binds and the
    // setters pass over it.
    if (!DeskTop) return 0;
    TSimpleNode* node = nullptr;
    int32_t status = 0;
    bool notFound = false;
    switch (where) {
    case TWhere::DeskTree: node = DeskTop->GetChild(notFound, name, true); break;
    case TWhere::DeskChild: node = DeskTop->ChildByName(status, name, true); break;
    case TWhere::Panel: node = panel ? panel->ChildByName(status, name, true) : nullptr; break;
    }
    if (!node) return 0;
    // A control of another class would be driven as this one; it is
    // reported and left out like a missing one.
    auto* typed = dynamic_cast<T*>(node);
    if (!typed) {
        const std::string text = std::string("TStatusEngine.Bind fault: control ") + name + " is a " +
                                 node->ClassName() + ", left out";
        // Binding may run before the interface tools exist; the core's error report is used then.
        if (iTools) iTools->ReportFault(text, 1);
        else ReportError(text, "m");
        return 0;
    }
    return typed->Handle();
}

void TStatusEngine::Bind()
{
    // Clearing both states makes the next tick treat a burning or badly damaged ship as a fresh
    // change, so the lamp and the alarm are raised again.
    FireState = CriticalState = false;
    using W = TWhere;
    Deflection_ = Find<TMegaButton>(W::DeskTree, nullptr, "Deflection");
    MarkerId_ = Find<TMovingNode>(W::DeskTree, nullptr, "RocketLockAnimPointer");
    BarEnergy_ = Find<TMegaButton>(W::DeskTree, nullptr, "bar_Energy");
    PanelEnergy_ = Find<TMegaButton>(W::DeskTree, nullptr, "panel_Energy");
    MaxEnergy_ = Find<TMegaButton>(W::DeskTree, nullptr, "MaxEnergy");
    MinEnergy_ = Find<TMegaButton>(W::DeskTree, nullptr, "MinEnergy");
    BarSpeed_ = Find<TMegaButton>(W::DeskTree, nullptr, "bar_Speed");
    PointSpeed_ = Find<TMegaButton>(W::DeskTree, nullptr, "point_Speed");
    MaxSpeed_ = Find<TMegaButton>(W::DeskTree, nullptr, "MaxSpeed");
    MinSpeed_ = Find<TMegaButton>(W::DeskTree, nullptr, "MinSpeed");
    PSpeedValue_ = Find<TMegaButton>(W::DeskTree, nullptr, "P_SpeedValue");
    MachSpeedIcon_ = Find<TMegaButton>(W::DeskTree, nullptr, "MachSpeedIcon");
    BarTemperature_ = Find<TMegaButton>(W::DeskTree, nullptr, "bar_Temperature");
    PointMaxSpeed_ = Find<TMegaButton>(W::DeskTree, nullptr, "point_MaxSpeed");
    CurMaxSpeed_ = Find<TMegaButton>(W::DeskTree, nullptr, "cur_MaxSpeed");
    // The two panel handles are needed only during Bind, as the place to look for the controls
    // inside them, and are not kept.
    const uint32_t parameters = Find<TSimpleNode>(W::DeskTree, nullptr, "ParametersPanel");
    CriticalValue_ = Find<TMegaButton>(W::DeskTree, nullptr, "itCriticalDamageValue");
    const uint32_t target = Find<TSimpleNode>(W::DeskTree, nullptr, "TargetPanel");

    PPowerValue_ = Find<TMegaButton>(W::DeskChild, nullptr, "P_PowerValue");
    Overheat_ = Find<TMegaButton>(W::DeskChild, nullptr, "Overheat");
    ForsageTransporant_ = Find<TMegaButton>(W::DeskChild, nullptr, "ForsageTransporant");

    // Without its panel the panel's controls are missing with it (the panel
    // has been reported; Find looks nothing up under a null panel).
    TSimpleNode* p = Live<TSimpleNode>(parameters);
    PBackIcon_ = Find<TMegaButton>(W::Panel, p, "p_back_icon");
    SpIcon_ = Find<TMegaButton>(W::Panel, p, "sp_icon");
    ApIcon_ = Find<TMegaButton>(W::Panel, p, "ap_icon");
    DpIcon_ = Find<TMegaButton>(W::Panel, p, "dp_icon");
    SpLabel_ = Find<TMegaButton>(W::Panel, p, "sp_label");
    ApLabel_ = Find<TMegaButton>(W::Panel, p, "ap_label");
    DpLabel_ = Find<TMegaButton>(W::Panel, p, "dp_label");
    SpBar_ = Find<TActiveHelperBar>(W::Panel, p, "sp_bar");
    ApBar_ = Find<TActiveHelperBar>(W::Panel, p, "ap_bar");
    DpBar_ = Find<TActiveHelperBar>(W::Panel, p, "dp_bar");

    TSimpleNode* t = Live<TSimpleNode>(target);
    TargetViewport_ = Find<TViewportNode>(W::Panel, t, "TargetViewport");
    EnemyShipInfo_ = Find<TMegaButton>(W::Panel, t, "EnemyShipInfo");
    TargetAnimationPanel_ = Find<TMegaButton>(W::Panel, t, "TargetAnimationPanel");
    ShipName_ = Find<TMegaButton>(W::Panel, t, "ShipName");
    SpeedValue_ = Find<TMegaButton>(W::Panel, t, "SpeedValue");
    RangeValue_ = Find<TMegaButton>(W::Panel, t, "RangeValue");
    KillMessage_ = Find<TMegaButton>(W::Panel, t, "KillMessage");
    // Index 0 is durability, 1 armour and 2 shield. UpdateEnemyShipInfo walks the layer names in
    // the same order, so both lists must change together.
    TargetBars_[0] = Find<TAHObjParamBar>(W::Panel, t, "TargetDurabilityBar");
    TargetBars_[1] = Find<TAHObjParamBar>(W::Panel, t, "TargetArmorBar");
    TargetBars_[2] = Find<TAHObjParamBar>(W::Panel, t, "TargetShieldBar");

    // Starting from 0 keeps the first tick after a bind from seeing a drop: a layer at 80 is not
    // below 0. The new target id likewise makes the next target count as a change.
    LastTargetId_ = 0;
    LastShield = LastArmour = LastDurability = 0;
    FlashTimer = 0;
    SetBarValue(SpBar_, 1);
    SetBarValue(ApBar_, 1);
    SetBarValue(DpBar_, 1);
    // Starting the shown values at full means that a ship bound with its shield or armour already
    // gone still counts as crossing the limit, and its "off" lamp is lit on the first update.
    ShownShield_ = ShownArmour_ = 1;
    // 70 percent is the resting brightness of the back icon; Tick raises it to 100 while a hit
    // flash runs.
    SetAlpha(PBackIcon_, 70);
}

// --- Reading the game ----------------------------------------------------------------------

TPlayer* TStatusEngine::Player() const
{
    return GamePlayer();
}

TGameObject* TStatusEngine::Ship() const
{
    TPlayer* player = Player();
    // Null covers every case without a usable ship: no player, no ship, an object of another
    // class, or a ship already marked deleted.
    auto* ship = player ? dynamic_cast<TGameObject*>(player->getShip()) : nullptr;
    return ship && !ship->IsDeleted() ? ship : nullptr;
}

void TStatusEngine::Lamp(int32_t type, bool on)
{
    TIndicator* lamps = DeskTop ? DeskTop->IndicatorArray() : nullptr;
    if (!lamps) return;
    if (on) lamps->TurnOn(type);
    else lamps->TurnOff(type);
}

void TStatusEngine::Run(const std::string& text)
{
    if (LuaMachine) LuaMachine->RunCommand(text);
}

std::string TStatusEngine::RocketDistanceText(int64_t units)
{
    const double km = static_cast<double>(units) / 1000;
    // Four significant digits hold distances below 10000 km only; past that
    // the fixed form turns into exponent form, so it is written plain.
    if (units >= 10000LL * 1000) return rtl::FloatToStrFixed(km, 2);
    return rtl::FloatToStrF(km, 4, 2);
}

std::string TStatusEngine::BlurPowerText(float v)
{
    // Stretches a speed fraction of 0..1 to a blur of 0..5, so half speed gives 2.5. The caller
    // caps the fraction at 1.
    return rtl::FloatToStrDefault(5.0 * static_cast<double>(v));
}

// --- The tick ------------------------------------------------------------------------------

void TStatusEngine::Tick(float dt)
{
    // Kept for UpdateEnemyShipInfo, which passes it on to the ship controller's speed matching.
    LastDt = dt;
    // The countdown runs before the ship is looked up, so a flash still ends after the ship is
    // gone. The negated test also ends it if the timer has become NaN.
    if (FlashTimer > 0) {
        FlashTimer -= dt;
        if (!(FlashTimer > 0)) {
            FlashTimer = 0;
            SetAlpha(PBackIcon_, 70);
        }
    }
    TGameObject* ship = Ship();
    // Without a ship there is nothing to read; the HUD keeps what it shows.
    if (!ship) return;
    // These comparisons need the values of the previous tick, which UpdateShipInfo overwrites
    // below. A shield that went from 80 to 75 sets its flag for this tick only.
    ShieldDropped = ValueOf(ParamOf(ship, "shield")).Cur < LastShield;
    ArmourDropped = ValueOf(ParamOf(ship, "armor")).Cur < LastArmour;
    DurabilityDropped = ValueOf(ParamOf(ship, "durability")).Cur < LastDurability;
    if (ShieldDropped) SetAlpha(SpIcon_, 100);
    if (ArmourDropped) SetAlpha(ApIcon_, 100);
    if (DurabilityDropped) SetAlpha(DpIcon_, 100);
    if (ShieldDropped || ArmourDropped || DurabilityDropped) {
        // Each new hit restarts the full 50, counted in the unit of dt, so steady fire keeps the
        // back icon bright.
        FlashTimer = 50;
        SetAlpha(PBackIcon_, 100);
    }
    UpdateShipInfo();
    TPlayer* player = Player();
    auto* selected = player ? dynamic_cast<TBaseGameSceneObject*>(player->getSelected()) : nullptr;
    // The selection is tested anew each tick; a deleted object or one of another scene class puts
    // the panel away just as no selection does.
    if (selected && !selected->IsDeleted() && selected->SOClass() == 2) UpdateEnemyShipInfo();
    else HideTargetPanel();
}

void TStatusEngine::UpdateShipInfo()
{
    TGameObject* ship = Ship();
    TPlayer* player = Player();
    if (!ship || !player) return;
    const TValue S = ValueOf(ParamOf(ship, "shield"));
    const TValue A = ValueOf(ParamOf(ship, "armor"));
    const TValue D = ValueOf(ParamOf(ship, "durability"));
    const TValue temperature = ValueOf(ParamOf(ship, "temperature"));
    const TValue engine = ValueOf(ParamOf(ship, "p_engine"));

    // 1. The layers, never below 0.
    LastShield = std::max(S.Cur, 0.0f);
    LastArmour = std::max(A.Cur, 0.0f);
    LastDurability = std::max(D.Cur, 0.0f);
    const float d = Fraction(LastDurability, D.Max);

    // 2, 3. The shield and armour lamps; the crossing is seen against what
    // the bar showed until now.
    auto* spBar = Live<TActiveHelperBar>(SpBar_);
    auto* apBar = Live<TActiveHelperBar>(ApBar_);
    float s = 0;
    // A maximum below 1 means that the layer is not fitted. The fraction then stays 0 and the
    // "off" lamp is cleared, so only the dismount lamp speaks for it.
    if (S.Max < 1) {
        Lamp(itShieldDismount, true);
        Lamp(itShieldOffPermanent, false);
    } else {
        Lamp(itShieldDismount, false);
        s = Fraction(LastShield, S.Max);
        // The old value has to be read before the bars are written further down. If the bar showed
        // 0.12 and the shield is now at 0.08, the lamp is triggered once; on the next tick the
        // shown value is already 0.08, and only the permanent lamp stays on.
        const float shown = spBar ? spBar->BarValue : ShownShield_;
        if (s < 0.1f && shown >= 0.1f) Lamp(itShieldOff, true);
        Lamp(itShieldOffPermanent, s < 0.1f);
    }
    float a = 0;
    if (A.Max < 1) {
        Lamp(itArmorDismount, true);
        Lamp(itArmorOffPermanent, false);
    } else {
        Lamp(itArmorDismount, false);
        a = Fraction(LastArmour, A.Max);
        const float shown = apBar ? apBar->BarValue : ShownArmour_;
        // Armour has no 10 percent margin like the shield: its lamps react only when it is
        // completely gone.
        if (a == 0 && shown != 0) Lamp(itArmorOff, true);
        Lamp(itArmorOffPermanent, a == 0);
    }
    // 4.
    SetBarValue(ApBar_, a);
    SetBarValue(SpBar_, s);
    SetBarValue(DpBar_, d);
    ShownShield_ = s;
    ShownArmour_ = a;

    // 5. The total; all maxima 0 read as whole.
    float total = (LastShield + LastArmour + LastDurability) / (D.Max + A.Max + S.Max);
    if (std::isnan(total) || total < 0 || total > 1) total = 1;

    // 6. An absolute durability, not a fraction.
    SetCriticalAlarm(LastDurability < 30);

    // 7. Icon brightness, unless the layer fell this tick.
    if (!ShieldDropped) SetAlpha(SpIcon_, Trunc((Fraction(LastShield, S.Max) * 0.75f + 0.05f) * 100));
    if (!ArmourDropped) SetAlpha(ApIcon_, Trunc((Fraction(LastArmour, A.Max) * 0.95f + 0.05f) * 100));
    if (!DurabilityDropped) SetAlpha(DpIcon_, Trunc((Fraction(LastDurability, D.Max) * 0.95f + 0.05f) * 100));

    // 8. Labels.
    SetText(SpLabel_, rtl::IntToStr(Trunc(LastShield)));
    SetText(ApLabel_, rtl::IntToStr(Trunc(LastArmour)));
    SetText(DpLabel_, rtl::IntToStr(Trunc(LastDurability)));
    SetText(CriticalValue_, rtl::IntToStr(Trunc(total * 100)) + "%");

    // 9. Speed.
    BaseAIUnitClass* flight = FlightOf(ship);
    const float speed = flight ? flight->GetSpeed() : 0.0f;
    const float maxVelocity = flight ? flight->GetMaxVelocity() : 0.0f;
    // Without a flight unit the speed read-out keeps its last text, while the gauge below falls to
    // 0.
    if (flight) SetText(PSpeedValue_, rtl::IntToStr(Round(speed)));

    TMegaButton* barSpeed = Button(BarSpeed_);
    // The speed bar's height and top are the scale for the energy read-outs on the other side as
    // well. A layout without this bar gives 0 for both.
    const int32_t H = barSpeed ? barSpeed->ImageHeight : 0;
    const int32_t T = barSpeed ? barSpeed->Top : 0;
    const auto h = static_cast<float>(H);

    // 10. The throttle band, 4 pixels high.
    if (ShipController) {
        float throttle = 0;
        bool known = true;
        try {
            throttle = ShipController->GetThrottle();
        } catch (const std::runtime_error&) {
            // A ship without flight unit or engine has no throttle to show.
            known = false;
        }
        if (known) {
            // Throttle is a percentage and the gauge is measured from its top. At 75 with a bar
            // 200 pixels high, top is 50 and the band covers 50 to 54.
            const int32_t top = Trunc((1 - throttle / 100) * h);
            Clip(PointSpeed_, TClip::Top, top);
            Clip(PointSpeed_, TClip::Bottom, top + 4);
        }
    }

    // 11. The speed blur, every tick.
    const float v = std::min(Fraction(speed, maxVelocity), 1.0f);
    Run("SetPPParam(\"radian_blur\", \"radian_blur_power\", " + BlurPowerText(v) + ")");
    // 12, 13.
    Clip(BarSpeed_, TClip::Top, Trunc((1 - v) * h));
    auto* minSpeedParam = ChildOf<TGameObjectSubParam>(player, "playerShipMinSpeed");
    const float minSpeed = minSpeedParam ? minSpeedParam->GetValue() : 0.0f;
    SetText(MaxSpeed_, rtl::IntToStr(Trunc(maxVelocity)));
    // The minimum speed parameter is a percentage of the maximum velocity: 20 at a maximum of 500
    // shows 100.
    SetText(MinSpeed_, rtl::IntToStr(Trunc(maxVelocity * minSpeed / 100)));

    // 14. The engine limit.
    const float m = engine.Max / 100;
    const int32_t limitTop = Trunc((1 - m) * h);
    Clip(PointMaxSpeed_, TClip::Top, limitTop);
    Clip(PointMaxSpeed_, TClip::Bottom, limitTop + 4);
    SetText(CurMaxSpeed_, rtl::IntToStr(Trunc(engine.Max * maxVelocity / 100)));

    // 15, 16.
    UpdateTemperatureBar(temperature.Cur);
    TPlayerShipBaseRegime* forsage = player->getPShipRegimeForsage();
    // The plain base class stands for "no regime", so the control shows only for a more specific
    // class.
    SetVisible(ForsageTransporant_, forsage && !IsClass(forsage, TPlayerShipBaseRegime::StaticClass()));

    // 17. Speed-side read-outs.
    Ride(PSpeedValue_, v, H, T, false);
    Ride(CurMaxSpeed_, m, H, T, false);
    Ride(MinSpeed_, minSpeed / 100, H, T, false);
    // A fraction of 1 puts the label level with the bar's top, and 0 puts it at the bottom, so
    // each label rides at the height of its own value.
    Ride(MaxSpeed_, 1, H, T, false);

    // 18. Energy.
    const bool locked = RegimeLocked(*player);
    const float e0 = std::clamp(Fraction(temperature.Cur, temperature.Max), 0.0f, 1.0f);
    SetVisible(Overheat_, locked);
    if (locked) {
        // The two bar colours are taken from other controls of the layout, so they can be changed
        // there. If the control is missing, the bar keeps its colour.
        if (TMegaButton* overheat = Button(Overheat_)) SetImageColor(BarEnergy_, overheat->ToggleOnTextColor);
    } else if (TMegaButton* panel = Button(PanelEnergy_)) {
        SetImageColor(BarEnergy_, panel->ImageColor);
    }
    // Energy is the room left below the maximum temperature. At 30 of 120, e0 is 0.25, a quarter
    // of the bar is cut from the top, and e = 0.75 places the read-out.
    const float e = 1 - e0;
    if (TMegaButton* barEnergy = Button(BarEnergy_))
        Clip(BarEnergy_, TClip::Top, Trunc(e0 * static_cast<float>(barEnergy->ImageHeight)));

    // 19. The energy read-out; equal integer parts leave it as it is.
    const float g = temperature.Max - temperature.Cur;
    // At a temperature of 30 with a maximum of 120 this shows 90. Below zero the difference
    // exceeds the maximum, as with -20 giving 140, and the read-out is held at 120.
    if (Trunc(g) < Trunc(temperature.Max)) SetText(PPowerValue_, rtl::IntToStr(Round(g)));
    else if (Trunc(g) > Trunc(temperature.Max)) SetText(PPowerValue_, rtl::IntToStr(Round(temperature.Max)));
    SetText(MaxEnergy_, rtl::IntToStr(Trunc(temperature.Max)));

    // 20. Energy-side read-outs, mirrored.
    Ride(PPowerValue_, e, H, T, true);
    Ride(MinEnergy_, 0, H, T, true);
    Ride(MaxEnergy_, 1, H, T, true);

    // 21.
    SetFireState(ship->DamageFxOn() > 0);

    // 22. Collisions.
    if (tOnCollision* collision = ship->OnCollision(); collision && collision->Fired()) {
        // The flag is taken back here so that one collision lights the lamp and plays its sound
        // once, not on every later tick.
        collision->ClearFired();
        Lamp(itImpact, true);
        Run("play_ex(i_sound.event_collision)");
    }

    // 23. Rockets: the nearest one still flying.
    TBaseRenderUnit* shipUnit = ship->GetBRU();
    if (IntOf(ship, "targetedRocket") != 0) {
        Lamp(itMissileApproach, true);
        Run("play_ex(i_sound.event_incoming_missile)");
        // Serves as "nothing found yet". It stays in place and is shown if the list is missing or
        // no rocket in it has a body.
        int64_t smallest = INT32_MAX;
        if (auto* rockets = ChildOf<TSmartList>(ship, "targetedRocketList")) {
            int32_t at = 0;
            TEngineObject* obj = nullptr;
            while (rockets->NextObject(at, obj)) {
                auto* rocket = dynamic_cast<TBaseGameSceneObject*>(obj);
                TBaseRenderUnit* unit = rocket ? rocket->GetBRU() : nullptr;
                // A rocket without a body has no range to measure.
                if (!unit || !shipUnit) continue;
                // A negative range is counted as 0.
                smallest = std::min<int64_t>(smallest, std::max(0, GetHexRange(unit, shipUnit)));
            }
        }
        Run("showDistanceToRocket(" + LuaQuote(RocketDistanceText(smallest)) + ")");
    } else {
        Lamp(itMissileApproach, false);
    }

    // 24, 25.
    if (IntOf(ship, "targetedMines") != 0) {
        Lamp(itMineField, true);
        Run("play_ex(i_sound.event_mine_field)");
    } else {
        Lamp(itMineField, false);
    }
    Lamp(itRepair, IntOf(ship, "repairedCount") != 0);
    Lamp(itFreez, IntOf(ship, "coolingCount") != 0);

    // 26. Someone has the player as his enemy.
    bool onAim = false;
    if (auto* targeted = ChildOf<TSmartList>(ship, "targeted")) {
        int32_t at = 0;
        TEngineObject* obj = nullptr;
        while (!onAim && targeted->NextObject(at, obj)) onAim = obj != nullptr;
    }
    if (onAim) {
        Lamp(itOnAim, true);
        Run("play_ex(i_sound.event_on_aim)");
    } else {
        Lamp(itOnAim, false);
    }

    // 27.
    if (auto* bullets = ChildOf<TGameObjectIntParam>(player, "targetedBullets"); bullets && bullets->GetValue() > 0) {
        // Reading the count uses it up, so the lamp is triggered again only by new bullets. It is
        // not turned off here.
        bullets->SetValue(0);
        Lamp(itOnGunning, true);
    }

    // 28. The first fitted layer decides.
    bool critical = false;
    // Layers behind the first fitted one are not looked at: a shield at 40 of 100 is critical even
    // with full armour, while a shield at 60 percent hides a durability of 10 percent. Fitted
    // means any maximum above 0 here, not the limit of 1 used for the dismount lamps.
    if (S.Max > 0) critical = S.Cur / S.Max < 0.5f;
    else if (A.Max > 0) critical = A.Cur / A.Max < 0.5f;
    else critical = Fraction(D.Cur, D.Max) < 0.5f;
    if (critical) {
        Lamp(itCriticalDamage, true);
        Run("play_ex(i_sound.event_critical_damage)");
    } else {
        Lamp(itCriticalDamage, false);
    }

    // 29, 30.
    TGameObjectInvisibilityParam* invisible = ship->Invisible();
    // The lamp needs both conditions: invisibility is running and has been seen through. A ship
    // without the parameter reads 0 for both.
    Lamp(itIsDetected, IntOf(invisible, "active") == 1 && IntOf(invisible, "detected") == 1);
    Lamp(itNormalizeMode, locked);

    // 31 to 33.
    UpdateRegimeLamps(*player);
}

bool TStatusEngine::RegimeLocked(TPlayer& player) const
{
    return IntOf(&player, "regimeLock") != 0;
}

void TStatusEngine::UpdateRegimeLamps(TPlayer& player)
{
    if (TPlayerShipBaseRegime* regime = player.getPShipRegimeAuto()) {
        const TClassRef& cls = regime->getRegimeClass();
        // This slot also runs scripts, so it acts only when the class changes. The new class is
        // stored before it is examined, so an unknown one is reported once and not on every tick.
        if (&cls != LastAutoRegime_) {
            LastAutoRegime_ = &cls;
            if (&cls == &TPlayerShipBaseRegime::StaticClass()) {
                Lamp(itBerserkMode, false);
                Lamp(itStealthMode, false);
                // The script mode being left is switched off before the other one is switched on,
                // in the stealth and berserk branches alike.
                Run("iGame.CorterModeOff()");
                Run("iGame.StealthModeOff()");
            } else if (&cls == &TPlayerShipStealthRegime::StaticClass()) {
                Lamp(itBerserkMode, false);
                Lamp(itStealthMode, true);
                Run("iGame.CorterModeOff()");
                Run("iGame.StealthModeOn()");
            } else if (&cls == &TPlayerShipBerserkRegime::StaticClass()) {
                Lamp(itBerserkMode, true);
                Lamp(itStealthMode, false);
                Run("iGame.StealthModeOff()");
                Run("iGame.CorterModeOn()");
            } else {
                Fatal("TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegimeAuto.getRegimeClass");
                // Leaves the whole method, so the lamps of the other two slots are not updated in
                // this tick.
                return;
            }
        }
    }
    // This slot and the next only set lamps and can do so on every tick. Each known class sets
    // both lamps of its pair, so a direct switch never leaves the old one lit.
    if (TPlayerShipBaseRegime* regime = player.getPShipRegime2()) {
        const TClassRef& cls = regime->getRegimeClass();
        // Stabilization has no lamp in this pair and is shown like no regime.
        if (&cls == &TPlayerShipBaseRegime::StaticClass() || &cls == &TPlayerShipStabilizationRegime::StaticClass()) {
            Lamp(itFreezeMode, false);
            Lamp(itHeatMode, false);
        } else if (&cls == &TPlayerShipHeatRegime::StaticClass()) {
            Lamp(itFreezeMode, false);
            Lamp(itHeatMode, true);
        } else if (&cls == &TPlayerShipFreezeRegime::StaticClass()) {
            Lamp(itFreezeMode, true);
            Lamp(itHeatMode, false);
        } else {
            Fatal("TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegime2.getRegimeClass");
            return;
        }
    }
    if (TPlayerShipBaseRegime* regime = player.getPShipRegime()) {
        const TClassRef& cls = regime->getRegimeClass();
        if (&cls == &TPlayerShipBaseRegime::StaticClass()) {
            Lamp(itDefendMode, false);
            Lamp(itAttackMode, false);
        } else if (&cls == &TPlayerShipAttackRegime::StaticClass()) {
            Lamp(itDefendMode, false);
            Lamp(itAttackMode, true);
        } else if (&cls == &TPlayerShipDefenceRegime::StaticClass()) {
            Lamp(itDefendMode, true);
            Lamp(itAttackMode, false);
        } else {
            Fatal("TStatusEngine.UpdateShipInfo fault: unknow value of Player.getPShipRegime.getRegimeClass");
        }
    }
}

void TStatusEngine::UpdateTemperatureBar(float t)
{
    TGameObject* ship = Ship();
    TMegaButton* bar = Button(BarTemperature_);
    if (!ship || !bar) return;
    const TValue temperature = ValueOf(ParamOf(ship, "temperature"));
    const auto w = static_cast<float>(bar->ImageWidth);
    if (t < 0) {
        // Both numbers are negative here, so f grows from 0 toward 1 as the ship gets colder.
        const float f = Fraction(t, temperature.Min);
        // Zero degrees lies at the middle of the image. With a width of 200, a temperature of -20
        // and a minimum of -80, the edges are 100 and 75, so the strip grows from the middle to
        // the left and its blue rises to 0.625.
        Clip(BarTemperature_, TClip::Left, Trunc(w * 0.5f));
        Clip(BarTemperature_, TClip::Right, Trunc((1 - f) * w * 0.5f));
        SetImageColor(BarTemperature_, PackColor(0.5f, 0.5f, 0.5f * f + 0.5f, 1));
    } else {
        const float f = Fraction(t, temperature.Max);
        // The warm side grows to the right: at 50 of 100 with a width of 200 the edges are 150 and
        // 100. Red rises to 0.75, which packs to 0xFFBF8080.
        Clip(BarTemperature_, TClip::Left, Trunc((1 + f) * w * 0.5f));
        Clip(BarTemperature_, TClip::Right, Trunc(w * 0.5f));
        SetImageColor(BarTemperature_, PackColor(0.5f * f + 0.5f, 0.5f, 0.5f, 1));
    }
}

void TStatusEngine::SetCriticalAlarm(bool on)
{
    // Called on every tick; only a change starts or stops the sound, otherwise it would be started
    // again each time.
    if (on == CriticalState) return;
    CriticalState = on;
    // The sound is asked from the scripts for stopping as well, so the entry has to stay the same
    // while the alarm is on.
    const std::string sound = LuaMachine ? LuaEvalStr("i_sound.event_critical_damage") : std::string();
    if (on) PlayInterfaceSound(sound, true);
    else StopInterfaceSound(sound);
}

void TStatusEngine::SetFireState(bool on)
{
    if (on == FireState) return;
    // Going out is recorded too, though no lamp is touched, so that the next fire counts as a
    // change and lights the lamp again.
    FireState = on;
    // Put out by the lamp array's own times, never here.
    if (on) Lamp(itFire, true);
}

// --- The target panel ----------------------------------------------------------------------

void TStatusEngine::ShowTargetModel(TBaseGameObject* target)
{
    // The mode has to be set before the source, because it decides how the source is loaded.
    auto* viewport = Live<TViewportNode>(TargetViewport_);
    if (!viewport) return;
    // A screen may have shown a head under the ship's name: kept, it would
    // stay a head, so the switch to ship mode loads the source anew.
    if (!viewport->ShipMode) {
        viewport->ShipMode = true;
        viewport->SetSource("");
    }
    // Every tick: the node keeps the source it has and hides on an empty one.
    auto* model = ChildOf<TGameObjectStringParam>(target, "spacemodel");
    viewport->SetSource(model ? model->GetValue() : std::string());
}

void TStatusEngine::UpdateEnemyShipInfo()
{
    TPlayer* player = Player();
    auto* target = player ? dynamic_cast<TBaseGameSceneObject*>(player->getSelected()) : nullptr;
    TGameObject* ship = Ship();
    if (!target || !ship) return;
    SetVisible(EnemyShipInfo_, true);
    SetVisible(TargetAnimationPanel_, false);
    if (TMegaButton* face = Button(TargetAnimationPanel_)) face->Ticked = false;
    // The kill message is taken down only for a target with a new handle. HideTargetPanel leaves
    // LastTargetId_ alone, so selecting the same object again does not clear it.
    if (target->Handle() != LastTargetId_) {
        SetVisible(KillMessage_, false);
        LastTargetId_ = target->Handle();
    }
    if (auto* name = ChildOf<TGameObjectStringParam>(target, "name")) SetText(ShipName_, name->GetValue());
    // A target that is not a TGameObject has no layers to read, and its three bars show 0.
    auto* targetObj = dynamic_cast<TGameObject*>(target);
    const char* layers[3] = {"durability", "armor", "shield"};
    for (int i = 0; i < 3; ++i) {
        const TValue p = ValueOf(ParamOf(targetObj, layers[i]));
        SetBarValue(TargetBars_[i], Fraction(p.Cur, p.Max));
    }
    if (auto* viewport = Live<TViewportNode>(TargetViewport_))
        if (!viewport->Visible) viewport->SetVisible(true);
    ShowTargetModel(target);

    // What went through the catch-all before: each missing piece is named.
    BaseAIUnitClass* flight = FlightOf(target);
    // Everything above is already on screen at this point; speed, range and lead point need the
    // flight unit or the bodies, so they come after these tests.
    if (!flight) {
        Fatal("Какая-то лажа при вызове TStatusEngine.UpdateEnemyShipInfo");
        return;
    }
    const int32_t speed = Round(flight->GetSpeed());
    SetText(SpeedValue_, rtl::IntToStr(speed));
    // The visible icon acts as the switch for speed matching: while it is hidden, the controller
    // is not ticked from here.
    if (TMegaButton* icon = Button(MachSpeedIcon_); icon && icon->Visible && ShipController)
        ShipController->MatchSpeedTick(LastDt);

    TBaseRenderUnit* unit = target->GetBRU();
    TBaseRenderUnit* shipUnit = ship->GetBRU();
    if (!unit || !shipUnit) {
        Fatal("TStatusEngine.UpdateEnemyShipInfo: AV");
        return;
    }
    const int32_t range = std::max(0, GetHexRange(unit, shipUnit));
    SetText(RangeValue_, rtl::IntToStr(range));

    // The lead point in interface units.
    bool onScreen = false;
    int32_t x = 0, y = 0;
    IGameInterface* ops = unit->GetGameOps();
    TEngineObject* object = nullptr;
    // The pointer stays null if there are no ops or nothing is handed back; the cast below then
    // gives null as well and the lead point counts as off screen.
    if (ops) ops->GetTargetOps(object);
    auto* targetOps = dynamic_cast<ITargetOps*>(object);
    IScreenOps* screen = nullptr;
    if (targetOps && targetOps->GetTargetScreenOps(shipUnit, screen) && screen) {
        // The screen data is refreshed before the position is read; keep the two calls in this
        // order.
        screen->UpdateScreenData();
        TD3DXVector3 at{};
        screen->GetScreenPos(at);
        // A scale not yet set would divide by zero, so 1 is used instead. With a scale of 1.5, a
        // screen x of 960 becomes 640 in interface units.
        const float sx = ScreenScaleX > 0 ? ScreenScaleX : 1.0f;
        const float sy = ScreenScaleY > 0 ? ScreenScaleY : 1.0f;
        x = Round(at.x / sx);
        y = Round(at.y / sy);
        onScreen = true;
    }
    auto* deflection = Button(Deflection_);
    if (!deflection) return;
    // The attitude is passed as a function, not a value, so that it is worked out only if all the
    // cheaper tests have passed.
    const bool show =
        onScreen && DeflectionShown(range, speed, x, y, [&] { return FractionAttitude(ship, target); });
    if (show) {
        if (!deflection->Visible) deflection->SetVisible(true);
        deflection->CenterAt(x, y);
    } else if (deflection->Visible) {
        deflection->SetVisible(false);
    }
}

bool TStatusEngine::DeflectionShown(int32_t range, int32_t speed, int32_t x, int32_t y,
                                    const std::function<float()>& attitude)
{
    // The limits are exclusive: range up to 4999, x from 1 to 1022, y from 1 to 766. The speed
    // arrives rounded, so a target moving at 0.4 counts as standing still and gets no lead point.
    return range < 5000 && speed != 0 && x > 0 && x < 1023 && y > 0 && y < 767 && attitude() < 50;
}

void TStatusEngine::HideTargetPanel()
{
    // Undoes what UpdateEnemyShipInfo shows, and runs on every tick without a target, so the
    // visibility calls do nothing once the panel is hidden. KillMessage_ is left as it is, so the
    // message can outlast the lost target.
    SetVisible(EnemyShipInfo_, false);
    SetVisible(TargetAnimationPanel_, true);
    if (TMegaButton* face = Button(TargetAnimationPanel_)) face->Ticked = true;
    if (auto* viewport = Live<TViewportNode>(TargetViewport_))
        if (viewport->Visible) viewport->SetVisible(false);
    SetVisible(Deflection_, false);
    if (TMovingNode* marker = MovingMarker()) marker->SetTarget(nullptr);
}

void TStatusEngine::OnSelectedTargetLost(const std::string&)
{
    // Reached through the link installed by IE_LinkHud. The destroyer's name is not used; the
    // message is shown and speed matching ends, since there is no longer a target to follow.
    ++TargetLostCount;
    SetVisible(KillMessage_, true);
    if (ShipController) ShipController->MatchSpeedOff();
}

// --- The match-speed icon and the pointer --------------------------------------------------

void TStatusEngine::ShowMatchSpeedIcon()
{
    SetVisible(MachSpeedIcon_, true);
}

void TStatusEngine::HideMatchSpeedIcon()
{
    // Hiding the icon also stops the MatchSpeedTick calls made from UpdateEnemyShipInfo.
    SetVisible(MachSpeedIcon_, false);
}

void TStatusEngine::SetMatchSpeedIconFlash(bool on)
{
    if (TMegaButton* icon = Button(MachSpeedIcon_)) icon->SetFlash(on);
}

TMovingNode* TStatusEngine::MovingMarker() const
{
    // Resolved from the handle on each call, so it gives null when the layout has no pointer or
    // the node is gone.
    return Live<TMovingNode>(MarkerId_);
}

void TStatusEngine::ResetMovingMarker()
{
    // Counts every request, including those made while there is no pointer to reset.
    ++MarkerResets;
    if (TMovingNode* marker = MovingMarker()) marker->ClearSettled();
}

void TStatusEngine::SetMovingMarkerTicked(bool on)
{
    if (TMovingNode* marker = MovingMarker()) marker->Ticked = on;
}
