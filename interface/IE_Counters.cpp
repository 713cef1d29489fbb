/*
 * Shows game state in HUD nodes: cooldowns of follower orders, a marker that flies to a rocket
 * target, and several counters. The nodes keep handles, not pointers, and look their objects up on
 * each tick, so a deleted object simply reads as missing. The counters run the inherited label
 * tick first, then build a text and set it only if it changed. The moving node also acts on the
 * game: SetTarget chooses its marker and launch point, NodeTick flies it there, and on arrival it
 * hands the marker's object to the player as target.
 */
#include "interface/IE_Counters.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/Errors.h"
#include "core/eClassManager.h"
#include "core/misc.h"
#include "game/ge_followers.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_stat.h"
#include "interface/IE_Bars.h"
#include "interface/IE_ObjectNode.h"
#include "interface/IE_Start.h"
#include "platform/rtl.h"

namespace {

// Asked for anew on each tick because the player or the follower list may come and go. Gives
// nullptr if any link is missing, and the panel then stays as it is.
TFollowerCommandList* PlayerOrders()
{
    TPlayer* player = GamePlayer();
    auto* followers = player ? dynamic_cast<TFollowerList*>(player->Find("followers")) : nullptr;
    return followers ? followers->Commands() : nullptr;
}

void SetTextColour(TMegaButton& label, uint32_t c)
{
    // Without this early return the text would be laid out again on each tick, as the panel sets
    // its colours all the time.
    if (label.TextColor == c && label.BaseTextColor == c) return;
    label.TextColor = label.BaseTextColor = c;
    // The laid-out text keeps the colour it was laid out in.
    label.SetText(label.Text);
}

}  // namespace

// --- TCommandPanel ---------------------------------------------------------------

const std::array<const char*, TCommandPanel::OrderCount> TCommandPanel::Orders = {
    "attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape"};

bool TCommandPanel::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardShortFault("TCommandPanel", k, value, [&] {
        if (k == "BARMAXWIDTH") BarMaxWidth = ads2i(value, "TCommandPanel.SetProperty: BARMAXWIDTH");
        else if (k == "BARCOLOR") BarColor = ColorFromText(value);
        else if (k == "TEXTENABLECOLOR") TextEnableColor = ColorFromText(value);
        else if (k == "TEXTDISABLECOLOR") TextDisableColor = ColorFromText(value);
        else return TImageNode::SetProperty(k, value);
        return true;
    });
}

// Expects children named after the order, such as "Command_guardMe" for the label and
// "Command_guardMe_bar" for its bar. The children must exist before this runs; one that is missing
// or of another class is stored as 0, and Tick leaves it out.
void TCommandPanel::Bind()
{
    auto find = [this](const std::string& name) -> uint32_t {
        int32_t status = 0;
        auto* b = dynamic_cast<TMegaButton*>(ChildByName(status, name, false));
        return b ? b->Handle() : 0;
    };
    for (int32_t i = 0; i < OrderCount; ++i) {
        const std::string name = std::string("Command_") + Orders[static_cast<size_t>(i)];
        Buttons[static_cast<size_t>(i)].Label = find(name);
        Buttons[static_cast<size_t>(i)].Bar = find(name + "_bar");
    }
}

void TCommandPanel::Tick(int32_t)
{
    ++Ticks;
    TFollowerCommandList* orders = PlayerOrders();
    if (!orders) return;
    for (int32_t i = 0; i < OrderCount; ++i) {
        const TOrder& o = Buttons[static_cast<size_t>(i)];
        auto* order = dynamic_cast<TFollowerCommand*>(orders->Find(Orders[static_cast<size_t>(i)]));
        TGameObjectParam* timer = order ? order->Timer() : nullptr;
        // An order without a complete timer is skipped and its label and bar keep their last look;
        // the other orders are still updated.
        if (!timer || !timer->Cur() || !timer->Max()) continue;
        auto* label = LiveNodeById<TMegaButton>(o.Label);
        auto* bar = LiveNodeById<TMegaButton>(o.Bar);
        const bool ready = order->IsReady();
        if (bar) {
            const float max = timer->Max()->GetValue();
            // A timer without a maximum is ready at once; the width would be
            // divided by 0.
            const float share = max != 0 ? timer->Cur()->GetValue() / max : 0.0f;
            // A ready order has no bar. Otherwise the width is the timer's share of BarMaxWidth:
            // with a maximum width of 80 and a timer at 3 of 12 it is 20.
            bar->SetWidth(ready ? 0 : static_cast<int32_t>(rtl::Round(static_cast<float>(BarMaxWidth) * share)));
        }
        if (label) SetTextColour(*label, ready ? TextEnableColor : TextDisableColor);
    }
}

// --- TMovingNode -----------------------------------------------------------------

TMovingNode::TMovingNode()
{
    // The centre doubles as the sign of a node that has not been launched: SetTarget compares Left
    // and Top with these same truncated values.
    Left = static_cast<int32_t>(CentreX);
    Top = static_cast<int32_t>(CentreY);
}

bool TMovingNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TMovingNode", *this, k, value, [&] {
        // Read as a whole number, in interface units per second, since NodeTick multiplies it by
        // dt / 1000.
        if (k == "SPEED") Speed = static_cast<float>(PropInt(value));
        else if (k == "MINDIST") MinDist = PropInt(value);
        else if (k == "APPROACHDIST") ApproachDist = PropInt(value);
        else return TMegaButton::SetProperty(k, value);
        return true;
    });
}

TObjectNode* TMovingNode::GetTarget() const
{
    return LiveNodeById<TObjectNode>(MarkerId_);
}

// Without a live marker the goal is the centre, so a node whose marker has been deleted flies back
// there.
void TMovingNode::TargetPoint(float& x, float& y) const
{
    if (TObjectNode* marker = GetTarget()) {
        x = static_cast<float>(marker->Left);
        y = static_cast<float>(marker->Top);
        return;
    }
    x = CentreX;
    y = CentreY;
}

void TMovingNode::SetTarget(TObjectNode* marker)
{
    const uint32_t id = marker ? marker->Handle() : 0;
    // Setting the same marker again changes nothing, so a caller may repeat the call without
    // restarting the flight.
    if (id == MarkerId_ && GetTarget() == marker) return;
    MarkerId_ = id;
    // Only a node still at the centre is given a launch point. One already under way keeps its
    // position and just turns towards the new marker.
    if (marker && Left == static_cast<int32_t>(CentreX) && Top == static_cast<int32_t>(CentreY)) {
        float tx = 0, ty = 0;
        TargetPoint(tx, ty);
        const float dx = tx - CentreX, dy = ty - CentreY;
        const float d = std::sqrt(dx * dx + dy * dy);
        // A marker at the centre itself has no direction: the launch starts
        // there (dividing by its zero distance made the position NaN).
        if (d > 0) {
            // The start lies on the line from the centre to the marker, ApproachDist short of the
            // marker. For a marker at (300, 400) from the centre, d is 500; with ApproachDist 100
            // the start is (240, 320) from the centre. An ApproachDist larger than d puts it on
            // the far side of the centre.
            PosX = tx - static_cast<float>(ApproachDist) * dx / d;
            PosY = ty - static_cast<float>(ApproachDist) * dy / d;
        } else {
            PosX = CentreX;
            PosY = CentreY;
        }
        Ticked = true;
        if (!Visible) FadeIn();
        SetLeft(static_cast<int32_t>(std::trunc(PosX)));
        SetTop(static_cast<int32_t>(std::trunc(PosY)));
    }
    if (!Visible) FadeIn();
}

void TMovingNode::NodeTick(int32_t dt)
{
    TPlayer* player = GamePlayer();
    // The rocket-target getter ends the program without a ship.
    if (!player || !player->getShip()) return;
    float tx = 0, ty = 0;
    TargetPoint(tx, ty);
    // With a target already set the node sits on its marker. PosX and PosY follow along, so that a
    // later flight starts from where the node is seen.
    if (player->getPShipTarget()) {
        SetLeft(static_cast<int32_t>(std::trunc(tx)));
        SetTop(static_cast<int32_t>(std::trunc(ty)));
        PosX = tx;
        PosY = ty;
        return;
    }
    SetTextIfChanged(*this, "");
    const float dx = tx - PosX, dy = ty - PosY;
    const float d = std::sqrt(dx * dx + dy * dy);
    TObjectNode* marker = GetTarget();
    // Arrival: the marker's object becomes the player's target and the node hides. When it has
    // flown back to the centre there is no marker, and it only hides. With MinDist at 0 or more, d
    // is above 0 in the other branch, which divides by it.
    if (d <= static_cast<float>(MinDist)) {
        if (marker) player->setPShipTarget(marker->BoundObject());
        SetVisible(false);
    } else {
        Ticked = true;
        // Until Settled is set, a node with a marker first backs away at a fifth of its speed.
        // With Speed 500 and dt 20 that tick moves it 2 units away from the marker, and later
        // ticks move it 10 towards it.
        const float speed = !marker || Settled ? Speed : -0.2f * Speed;
        // Limited to the remaining distance, so a long tick cannot carry the node past its goal.
        const float step = std::min(d, speed * static_cast<float>(dt) / 1000.0f);
        PosX += dx / d * step;
        PosY += dy / d * step;
        // The position is kept in floats and only truncated for display. If it were read back from
        // Left and Top, steps of less than one unit would be lost and a slow node would not move.
        SetLeft(static_cast<int32_t>(std::trunc(PosX)));
        SetTop(static_cast<int32_t>(std::trunc(PosY)));
        TMegaButton::NodeTick(dt);
    }
    Settled = true;
}

// --- Counters --------------------------------------------------------------------

TFragCounterNode::TFragCounterNode()
{
    Enabled = false;
}

void TFragCounterNode::NodeTick(int32_t dt)
{
    TLabelNode::NodeTick(dt);
    TPlayer* player = GamePlayer();
    TGameStatistics* stats = player ? player->Statistics() : nullptr;
    TGameObjectIntParam* kills = stats ? stats->Counter("destroyedEnemyCounter") : nullptr;
    if (!kills) return;
    // The last three digits, also from 1000 kills on.
    const int32_t n = kills->GetValue();
    // 7 is shown as "007" and 1234 as "234"; a negative count is shown as "000". The result has at
    // most three digits and so fits the buffer with its terminator.
    const int32_t last = n < 0 ? 0 : n % 1000;
    char text[8];
    std::snprintf(text, sizeof text, "%03d", static_cast<int>(last));
    SetTextIfChanged(*this, text);
}

TTargetedCounterNode::TTargetedCounterNode()
{
    Enabled = false;
    Ticked = false;
}

void TTargetedCounterNode::NodeTick(int32_t dt)
{
    TLabelNode::NodeTick(dt);
    auto* object = dynamic_cast<TBaseGameObject*>(BoundObject());
    auto* list = object ? dynamic_cast<TSmartList*>(object->Find("targeted")) : nullptr;
    // Without an object or its "targeted" list the label keeps its last text.
    if (!list) return;
    // The cursor is set by FirstChild and moved on by NextObject. Empty entries are not counted,
    // and a count of 0 gives a blank label instead of a "0".
    int32_t n = 0, it = 0;
    list->FirstChild(it);
    TEngineObject* attacker = nullptr;
    while (list->NextObject(it, attacker))
        if (attacker) ++n;
    SetTextIfChanged(*this, n > 0 ? rtl::IntToStr(n) : std::string());
}

TDistanceNode::TDistanceNode()
{
    Enabled = false;
}

void TDistanceNode::NodeTick(int32_t dt)
{
    TLabelNode::NodeTick(dt);
    auto* object = dynamic_cast<TBaseGameSceneObject*>(BoundObject());
    if (!object) {
        // Only a missing object shows this text. An object for which no range can be measured
        // leaves the last number standing.
        SetTextIfChanged(*this, "GameObj=nil");
        return;
    }
    std::string text;
    if (RangeToPlayerText(object, text)) SetTextIfChanged(*this, text);
}

TGamePropertyNode::TGamePropertyNode()
{
    Enabled = false;
}

// Called after either property changes, so PARAMID and OBJPOINTER may come in any order. If one is
// missing or the name is unknown the handle becomes 0, which also drops a parameter found earlier.
void TGamePropertyNode::Resolve()
{
    auto* object = dynamic_cast<TBaseGameObject*>(BoundObject());
    TBaseGameObject* list = object ? object->Find("param") : nullptr;
    auto* param = list && !ParamId.empty() ? dynamic_cast<TGameObjectParam*>(list->Find(ParamId)) : nullptr;
    ParamHandle_ = param ? param->Handle() : 0;
}

bool TGamePropertyNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TGamePropertyNode", *this, k, value, [&] {
        if (k == "PARAMID") {
            ParamId = value;
            Resolve();
        } else if (k == "OBJPOINTER") {
            // Looked up in the handle table: the text is no address.
            auto* object = FindObjectByHandleAs<TBaseGameSceneObject>(static_cast<uint32_t>(PropInt(value)));
            // Thrown before the new object is bound, so a bad handle leaves the earlier object and
            // parameter in use.
            if (!object || object->IsDeleted()) throw std::invalid_argument("no game object");
            BindObject(object);
            Resolve();
        } else if (k == "VISUALMODE") {
            const std::string v = rtl::UpperCase(value);
            if (v == "DIGIT") VisualMode = DIGIT;
            else if (v == "PERCENT") VisualMode = PERCENT;
            else throw std::invalid_argument("visual mode");
        } else
            return TLabelNode::SetProperty(k, value);
        return true;
    });
}

void TGamePropertyNode::NodeTick(int32_t dt)
{
    TLabelNode::NodeTick(dt);
    // The parameter is found by its own handle, which saves the search by name on each tick and
    // gives nullptr once it is gone.
    auto* param = ParamHandle_ ? FindObjectByHandleAs<TGameObjectParam>(ParamHandle_) : nullptr;
    if (!param || !param->Cur() || !param->Max()) {
        SetTextIfChanged(*this, "ParamObj=nil");
        return;
    }
    const float cur = param->Cur()->GetValue(), max = param->Max()->GetValue();
    if (VisualMode == DIGIT) {
        // Negative values are shown as 0 and fractions are cut off: 12.9 reads "12".
        SetTextIfChanged(*this, rtl::IntToStr(rtl::Trunc(std::max(cur, 0.0f))));
        return;
    }
    // A maximum of 0 shows 0 % rather than a division by it.
    const int64_t percent = max != 0 ? rtl::Trunc(cur / max * 100.0f) : 0;
    SetTextIfChanged(*this, rtl::IntToStr(percent) + "%");
}

void RegisterCounterNodeClasses()
{
    // The makers capture nothing and so convert to the plain function pointers that reg takes. A
    // new counter class needs its own entry here under its class name; TCommandPanel and
    // TMovingNode are not registered by this function.
    auto reg = [](const char* name, TEngineObject* (*make)()) { ClassManager().RegisterClass({name, make}); };
    reg("TFragCounterNode", []() -> TEngineObject* { return new TFragCounterNode(); });
    reg("TTargetedCounterNode", []() -> TEngineObject* { return new TTargetedCounterNode(); });
    reg("TDistanceNode", []() -> TEngineObject* { return new TDistanceNode(); });
    reg("TGamePropertyNode", []() -> TEngineObject* { return new TGamePropertyNode(); });
}
