/*
 * Turns the state of a game object into two-part bars and short number labels. Settings arrive as
 * text through SetProperty; an object handle among them is checked against the handle table and
 * then bound, and later ticks read the bound object afresh. On a bar's tick UpdateValue sets
 * BarValue first, and Layout then splits the width between two child images and colours both by
 * level. The text read-outs run the inherited tick first and rewrite their label only when the
 * text differs. A fault while a property is set is reported by GuardShortFault and goes no
 * further, except for a shutdown request.
 */
#include "interface/IE_Bars.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/Errors.h"
#include "core/misc.h"
#include "game/ge_env.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"
#include "platform/rtl.h"

namespace {

// "$" + text as a 32-bit ARGB word; other text throws.
uint32_t HexColour(const std::string& text)
{
    // The "$" prefix makes the parser read hexadecimal digits, so "FF00FF00" becomes 0xFF00FF00.
    // The throw below is turned into a report by the GuardShortFault around the property setters.
    const auto v = rtl::ParseInt("$" + text);
    if (!v) throw std::invalid_argument("colour");
    return static_cast<uint32_t>(*v);
}

// COLOR and IMAGECOLOR as their properties set them (the blink restores the
// base colours).
void Paint(TImageNode& part, uint32_t c)
{
    // Both the shown and the base colour are compared: during a blink they can differ, and a test
    // of one alone would miss a change. The dirty flag is raised only on a real change, as Layout
    // paints on each tick.
    if (part.FillColor != c || part.BaseFillColor != c) {
        part.FillColor = part.BaseFillColor = c;
        part.FillDirty = true;
    }
    if (part.ImageColor != c || part.BaseImageColor != c) {
        part.ImageColor = part.BaseImageColor = c;
        part.ImageDirty = true;
    }
}

// The node and its image have separate sizes, so both are set; with only one of them changed the
// picture would no longer match its box.
void PlacePart(TImageNode& part, int32_t left, int32_t width, int32_t height)
{
    part.SetWidth(width);
    part.SetImageWidth(width);
    part.SetHeight(height);
    part.SetImageHeight(height);
    part.SetTop(0);
    part.SetLeft(left);
}

// Not limited to 0..1: 150 of 100 gives 1.5. Layout does the clamping when it draws.
float Ratio(float cur, float max)
{
    // A maximum of 0 (a fitting without the quantity) shows an empty bar.
    return max != 0 ? cur / max : 0.0f;
}

// Gives nullptr for a missing object, a missing "param" list, an unknown name or an entry of
// another type. Cur and Max below take that nullptr as 0, so callers can chain the three without
// tests.
TGameObjectParam* ParamOf(TBaseGameObject* object, const char* name)
{
    TBaseGameObject* list = object ? object->Find("param") : nullptr;
    return list ? dynamic_cast<TGameObjectParam*>(list->Find(name)) : nullptr;
}

float Cur(TGameObjectParam* p)
{
    return p && p->Cur() ? p->Cur()->GetValue() : 0.0f;
}

float Max(TGameObjectParam* p)
{
    return p && p->Max() ? p->Max()->GetValue() : 0.0f;
}

}  // namespace

// --- Shared pieces of the read-outs ----------------------------------------------

TBaseGameSceneObject* LiveSceneObject(const std::string& handle, const std::string& context)
{
    const auto id = static_cast<uint32_t>(ads2i(handle, context));
    // Looked up, never taken as an address: a freed, deleted or foreign
    // handle would be read as an object.
    auto* object = FindObjectByHandleAs<TBaseGameSceneObject>(id);
    // An object marked as deleted can still be found in the table, hence the second test.
    return object && !object->IsDeleted() ? object : nullptr;
}

// The unit is fetched again on each call and should not be kept, since the player, the ship or its
// body may be gone by the next tick.
TBaseRenderUnit* PlayerShipUnit()
{
    TPlayer* player = GamePlayer();
    auto* ship = player ? dynamic_cast<TBaseGameSceneObject*>(player->getShip()) : nullptr;
    return ship ? ship->GetBRU() : nullptr;
}

bool RangeToPlayerText(TBaseGameSceneObject* object, std::string& text)
{
    TBaseRenderUnit* unit = object ? object->GetBRU() : nullptr;
    TBaseRenderUnit* ship = PlayerShipUnit();
    // Without either body there is nothing to measure (the range would be
    // reported as missing every tick).
    if (!unit || !ship) return false;
    // A negative range is shown as 0. On the false return above, text is left as it was, so
    // callers must test the result before they use it.
    text = rtl::IntToStr(std::max(0, GetHexRange(unit, ship)));
    return true;
}

void SetTextIfChanged(TLabelNode& node, const std::string& text)
{
    if (node.Text != text) node.SetText(text);
}

// --- TActiveHelperBar ------------------------------------------------------------

int32_t TActiveHelperBar::Level(float v)
{
    // Both limits belong to the lower level: exactly 0.5 gives 1 and exactly 0.25 gives 2. The
    // result is used as an index into Colors1 and Colors2, so it must stay within 0..2.
    return v > 0.5f ? 0 : v > 0.25f ? 1 : 2;
}

bool GuardShortFault(const char* cls, const std::string& key, const std::string& value,
                     const std::function<bool()>& body)
{
    try {
        // Without a fault the body's own answer is passed on, so a key that the base class does
        // not know is still reported to the caller as such.
        return body();
    } catch (const EShutdownRequested&) {
        // A shutdown request travels as an exception and must pass through; the catch-all below
        // would swallow it and the program would run on.
        throw;
    } catch (...) {
        ReportError(std::string(cls) + ".SetProperty fault: property - " + key + ", value - " + value, "m");
        // A faulty value still counts as a handled property: the key was known, only its value was
        // bad.
        return true;
    }
}

// Copies from this bar into target, and a target of another class gets the inherited part only.
// The part handles and Found_ are not copied, so the copy looks up its own children on its first
// tick instead of driving the parts of the original.
void TActiveHelperBar::Assign(TSimpleNode* target)
{
    TMegaButton::Assign(target);
    auto* t = dynamic_cast<TActiveHelperBar*>(target);
    if (!t) return;
    t->Direction = Direction;
    t->BarValue = BarValue;
    t->Colors1 = Colors1;
    t->Colors2 = Colors2;
}

bool TActiveHelperBar::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardShortFault("TActiveHelperBar", k, value, [&] {
        // The order of the names carries the meaning: the first three go to Colors1, the rest to
        // Colors2, and i % 3 is the index that Level returns. "DCOLOR2_50" is i = 4 and so lands
        // in Colors2[1], the colour for level 1.
        static const char* const colours[] = {"DCOLOR1_100", "DCOLOR1_50", "DCOLOR1_25",
                                              "DCOLOR2_100", "DCOLOR2_50", "DCOLOR2_25"};
        for (int i = 0; i < 6; ++i)
            if (k == colours[i]) {
                (i < 3 ? Colors1 : Colors2)[static_cast<size_t>(i % 3)] = HexColour(value);
                return true;
            }
        if (k == "BARVALUE") {
            BarValue = static_cast<float>(ads2f(value, "TActiveHelperBar.SetProperty: BARVALUE"));
        } else if (k == "BARTYPE") {
            const std::string v = rtl::UpperCase(value);
            if (v == "LEFTRIGHT") Direction = LEFTRIGHT;
            else if (v == "RIGHTLEFT") Direction = RIGHTLEFT;
            else if (v == "UPDOWN") Direction = UPDOWN;
            else if (v == "DOWNUP") Direction = DOWNUP;
            else throw std::invalid_argument("bar type");
        } else
            return TMegaButton::SetProperty(k, value);
        return true;
    });
}

void TActiveHelperBar::NodeTick(int32_t)
{
    if (!Found_) {
        // Set before the search, so the search runs once even if a part is missing. Children added
        // under these names after the first tick are not picked up.
        Found_ = true;
        int32_t status = 0;
        auto* b1 = dynamic_cast<TImageNode*>(ChildByName(status, "Bar_1", false));
        auto* b2 = dynamic_cast<TImageNode*>(ChildByName(status, "Bar_2", false));
        // Handles are kept instead of pointers because a child can be deleted between ticks;
        // Layout then skips that part. 0 stands for a part that was not found.
        Bar1Id_ = b1 ? b1->Handle() : 0;
        Bar2Id_ = b2 ? b2->Handle() : 0;
    }
    // The value must be updated before the layout, or the bar would be drawn one tick behind.
    UpdateValue();
    Layout();
}

void TActiveHelperBar::Layout()
{
    // A value outside 0..1 (a parameter above its maximum) would give a part
    // of negative width.
    const float v = std::isnan(BarValue) ? 0.0f : std::clamp(BarValue, 0.0f, 1.0f);
    // With Width 200 and a value of 0.3 the split is 60: Bar_1 covers 0 to 60 and Bar_2 the other
    // 140. The level is 1, so both parts take their second colour. NaN was replaced by 0 above
    // because clamp lets it through and its conversion to an integer is undefined.
    const int32_t split = static_cast<int32_t>(std::trunc(static_cast<float>(Width) * v));
    const int32_t level = Level(v);
    if (auto* b1 = LiveNodeById<TImageNode>(Bar1Id_)) {
        PlacePart(*b1, 0, split, Height);
        Paint(*b1, Colors1[static_cast<size_t>(level)]);
    }
    if (auto* b2 = LiveNodeById<TImageNode>(Bar2Id_)) {
        // The rest of the width, not trunc((1 - v) x W): in floats 0.6 gave
        // parts of 60 and 39, a pixel short of the bar.
        PlacePart(*b2, split, Width - split, Height);
        Paint(*b2, Colors2[static_cast<size_t>(level)]);
    }
}

// --- TAHObjParamBar --------------------------------------------------------------

void TAHObjParamBar::Assign(TSimpleNode* target)
{
    // The fields are copied without a call to TryBind; a copy that still has a pending handle
    // binds when it next receives PARAMID or OBJPOINTER.
    TActiveHelperBar::Assign(target);
    auto* t = dynamic_cast<TAHObjParamBar*>(target);
    if (!t) return;
    t->ParamId = ParamId;
    t->PendingHandle = PendingHandle;
}

void TAHObjParamBar::TryBind()
{
    // The two properties may come in either order, so each setter calls this and nothing happens
    // until both are there.
    if (ParamId.empty() || PendingHandle.empty()) return;
    TBaseGameSceneObject* object = LiveSceneObject(PendingHandle, "TAHObjParamBar.SetProperty: OBJPOINTER");
    if (!object) {
        ReportError("TAHObjParamBar.SetProperty: OBJPOINTER: (iobj as IEngineObject)=nil", "mhl");
        return;
    }
    TGameObjectParam* param = ParamOf(object, ParamId.c_str());
    // The handle is still pending at this point, so a later PARAMID with a valid name can try
    // again with the same object. The throw is reported by the guard in SetProperty.
    if (!param) throw std::invalid_argument("no such parameter");
    // Once the handle is cleared, a new PARAMID alone does not move the bar to another parameter;
    // OBJPOINTER has to be set again too.
    PendingHandle.clear();
    BindObject(param);
}

bool TAHObjParamBar::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardShortFault("TAHObjParamBar", k, value, [&] {
        if (k == "PARAMID") {
            ParamId = value;
            TryBind();
        } else if (k == "OBJPOINTER") {
            PendingHandle = value;
            TryBind();
        } else
            return TActiveHelperBar::SetProperty(k, value);
        return true;
    });
}

void TAHObjParamBar::UpdateValue()
{
    // Without a bound parameter BarValue keeps its last value, which may also come from the
    // BARVALUE property.
    if (auto* p = dynamic_cast<TGameObjectParam*>(BoundObject())) BarValue = Ratio(Cur(p), Max(p));
}

// --- TAHObjComplexParamBar -------------------------------------------------------

bool TAHObjComplexParamBar::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardShortFault("TAHObjComplexParamBar", k, value, [&] {
        if (k != "OBJPOINTER") return TActiveHelperBar::SetProperty(k, value);
        // Any engine object would be bound and read as a ship with no
        // condition; a deleted one would be shown to its end.
        TBaseGameSceneObject* object = LiveSceneObject(value, "TAHObjComplexParamBar.SetProperty: OBJPOINTER");
        if (!object) {
            ReportError("TAHObjComplexParamBar.SetProperty: OBJPOINTER: (iobj as IEngineObject)=nil", "mhl");
            return true;
        }
        // The object itself is bound, not one parameter, because UpdateValue reads three of them
        // from it.
        BindObject(object);
        return true;
    });
}

void TAHObjComplexParamBar::UpdateValue()
{
    auto* object = dynamic_cast<TBaseGameObject*>(BoundObject());
    if (!object) return;
    TGameObjectParam* shield = ParamOf(object, "shield");
    TGameObjectParam* armor = ParamOf(object, "armor");
    TGameObjectParam* durability = ParamOf(object, "durability");
    // The sums are divided, not the single ratios averaged, so a large part weighs more. Shield 50
    // of 100, armour 100 of 100 and durability 150 of 200 give 300 / 400 = 0.75. A part the ship
    // lacks adds 0 to both sums.
    const float v = Ratio(Cur(shield) + Cur(armor) + Cur(durability), Max(shield) + Max(armor) + Max(durability));
    BarValue = v;
    // The shield over its own maximum; a ship without a shield is low.
    Low = Max(shield) <= 0 || Cur(shield) / Max(shield) <= 0.3f;
    // PrevValue starts at -1, so the first reading does not count as a fall. The panel is looked
    // for only if the parent has exactly three children, the last of them being the panel.
    if (v != PrevValue && v < PrevValue && Parent && Parent->ChildCount() == 3)
        if (auto* panel = dynamic_cast<TFlashNode*>(Parent->GetChild(2))) {
            // Low decides the kind of flash: plain flashing for a weak shield, a timed one
            // otherwise. The frequency is set before the flash is started.
            if (Low) {
                panel->FlashFrequency = 300;
                panel->SetFlash(true);
            } else {
                panel->FlashFrequency = 100;
                panel->StartTimedFlash();
            }
        }
    PrevValue = v;
}

// --- TAHSpeed --------------------------------------------------------------------

bool TAHSpeed::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardShortFault("TAHSpeed", k, value, [&] {
        if (k != "OBJPOINTER") return TMegaButton::SetProperty(k, value);
        // The old object is released first, so a bad handle leaves the read-out without an object
        // instead of showing the speed of the previous one.
        BindObject(nullptr);
        TBaseGameSceneObject* object = LiveSceneObject(value, "TAHSpeed.SetProperty: OBJPOINTER");
        if (!object) {
            ReportError("TAHSpeed.SetProperty: OBJPOINTER: (iobj as IEngineObject)=nil", "mhl");
            return true;
        }
        BindObject(object);
        return true;
    });
}

void TAHSpeed::NodeTick(int32_t dt)
{
    TMegaButton::NodeTick(dt);
    auto* object = dynamic_cast<TBaseGameSceneObject*>(BoundObject());
    TBaseRenderUnit* unit = object ? object->GetBRU() : nullptr;
    TEngineObject* bpu = nullptr;
    // Each link may be missing: the object, its body, its physics unit, or a unit of another
    // class. The label then keeps its last text.
    auto* flight = unit && unit->GetBPU(bpu) ? dynamic_cast<BaseAIUnitClass*>(bpu) : nullptr;
    if (flight) SetTextIfChanged(*this, rtl::IntToStr(rtl::Round(flight->GetSpeed())));
}

// --- TAHRange --------------------------------------------------------------------

TBaseGameSceneObject* TAHRange::SecondObject() const
{
    auto* object = SecondId_ ? FindObjectByHandleAs<TBaseGameSceneObject>(SecondId_) : nullptr;
    return object && !object->IsDeleted() ? object : nullptr;
}

bool TAHRange::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    // The range read-out reports in the speed read-out's words.
    return GuardShortFault("TAHSpeed", k, value, [&] {
        if (k != "OBJPOINTER" && k != "OBJPOINTER2") return TMegaButton::SetProperty(k, value);
        TBaseGameSceneObject* object = LiveSceneObject(value, "TAHSpeed.SetProperty: " + k);
        if (!object) {
            ReportError("TAHSpeed.SetProperty: " + k + ": (iobj as IEngineObject)=nil", "mhl");
            return true;
        }
        // OBJPOINTER2 only stores a handle and has no effect on the text shown. A handle that
        // fails the lookup above leaves the earlier objects in place.
        if (k == "OBJPOINTER") BindObject(object);
        else SecondId_ = object->Handle();
        return true;
    });
}

void TAHRange::NodeTick(int32_t dt)
{
    TMegaButton::NodeTick(dt);
    std::string text;
    if (RangeToPlayerText(dynamic_cast<TBaseGameSceneObject*>(BoundObject()), text)) SetTextIfChanged(*this, text);
}
