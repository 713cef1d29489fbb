/*
 * Moves a number from BeginValue to EndValue over Time milliseconds and hands it to a property of
 * another node or to the camera. Start loads the counters; each NodeTick turns the remaining time
 * into T, bends it with Shape into Shaped, and calls Apply, which computes Value and which the
 * subclasses extend to pass it on. When the last repeat ends, Complete runs the completion script
 * and starts the next variator. Other nodes are held by handle and looked up at each use, so one
 * that has been deleted is noticed rather than followed.
 */
#include "interface/IE_Variator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/LuaMachine.h"
#include "core/eClassManager.h"
#include "core/misc.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_iTools.h"
#include "physics/CA_GameCamera.h"
#include "platform/rtl.h"

namespace {

// The position in this table is the value stored in Function, so the order has to match the F_
// constants that Shape switches on.
const char* const FunctionNames[TVariator::FunctionCount] = {"EXTERNAL", "LINE", "SQR", "SQRT", "SIN", "LAMBDA"};

void VarFault(const std::string& message)
{
    if (iTools) iTools->ReportFault(message, 2);
}

// Used for properties that take whole numbers: 99.6 becomes 100, where a plain cast would give 99.
int32_t RoundValue(float v)
{
    return static_cast<int32_t>(rtl::Round(v));
}

// The keys the description writer goes over, in its order, with their
// texts at creation (compared with when the node has no pattern).
const struct {
    // Written to the description as spelled here; KeyText ignores the case when looking it up.
    const char* Key;
    const char* Fresh;
} WrittenKeys[] = {{"Control", ""},       {"BeginValue", "0"},     {"EndValue", "100"}, {"Time", "1000"},
                   {"ActivationTime", "0"}, {"Function", "LINE"},  {"ExtFunc", ""},     {"Repeat", "1"},
                   {"Reverse", "0"},      {"NextVar", ""},         {"OnVarComplete", ""}, {"Pause", "0"}};

// The value with the shape of an EXTERNAL variator: vpr holds t while the
// screen's expression runs.
double ExternalShape(double t, const std::string& expr)
{
    // Without a script machine the shape is 0, which keeps the value at BEGINVALUE.
    if (!LuaMachine) return 0;
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, t).ptr;
    // t goes in as an argument, the expression is the screen's own code.
    LuaMachine->DoStringWithArgs("vpr = tonumber((...))", {std::string(buf, end)});
    // The expression reads t from vpr and its result replaces it there: "vpr*vpr" at t = 0.5
    // leaves 0.25. It has to be an expression, not a statement, since it is put after an
    // assignment.
    LuaMachine->RunCommand("vpr=" + expr);
    return ads2f(LuaEvalStr("vpr"), "TVariator.External: " + expr);
}

}  // namespace

TVariator::TVariator()
{
    // A new variator is idle; it does nothing until Start sets Ticked.
    Visible = false;
    Ticked = false;
}

TSimpleNode* TVariator::Control() const
{
    // The handle is resolved at every call, so the result must not be kept across anything that
    // may delete nodes.
    return LiveNodeById<TSimpleNode>(ControlId_);
}

TSimpleNode* TVariator::Target() const
{
    return Control();
}

TVariator* TVariator::NextVar() const
{
    return LiveNodeById<TVariator>(NextVarId_);
}

void TVariator::SetControl(TSimpleNode* node)
{
    // A handle of 0 stands for no control, which NodeTick tells apart from a control that was set
    // and has gone.
    ControlId_ = node ? node->Handle() : 0;
}

double TVariator::Shape(double t) const
{
    // Takes t from 0 to 1. At 0.5 SQR gives 0.25 and SQRT about 0.71. SIN makes a full wave: it
    // reaches ENDVALUE at a quarter, swings as far to the other side of BEGINVALUE at three
    // quarters, and ends back at BEGINVALUE. LAMBDA rises slowly, about 0.21 at the middle, and
    // levels off at about 1 at the end. LINE has no case of its own and returns t.
    switch (Function) {
    case F_EXTERNAL: return ExternalShape(t, ExtFunc);
    case F_SQR: return t * t;
    case F_SQRT: return std::sqrt(t);
    case F_SIN: return std::sin(2.0 * 3.14159265358979323846 * t);
    case F_LAMBDA: return 3510.0 * std::pow(t, 8.163) * std::exp(-8.163 * t);
    default: return t;
    }
}

bool TVariator::KeyText(const std::string& key, std::string& value) const
{
    // The one source of a key's text for both GetProperty and WriteProperties. False means the key
    // is not a variator's, and GetProperty then asks the base class.
    const std::string k = rtl::UpperCase(key);
    if (k == "CONTROL") {
        const TSimpleNode* c = Control();
        value = c ? c->Name : std::string();
    } else if (k == "BEGINVALUE") value = rtl::IntToStr(BeginValue);
    else if (k == "ENDVALUE") value = rtl::IntToStr(EndValue);
    else if (k == "TIME") value = rtl::IntToStr(Time);
    else if (k == "ACTIVATIONTIME") value = rtl::IntToStr(ActivationTime);
    else if (k == "FUNCTION") value = Function < FunctionCount ? FunctionNames[Function] : "";
    else if (k == "EXTFUNC") value = ExtFunc;
    else if (k == "REPEAT") value = rtl::IntToStr(Repeat);
    else if (k == "REVERSE") value = BoolToText(Reverse);
    else if (k == "NEXTVAR") {
        // While the next variator is known only by name, that name is given, so the link is not
        // lost from a written description.
        const TVariator* n = NextVar();
        value = n ? n->Name : PendingNextVar_;
    } else if (k == "ONVARCOMPLETE") value = OnVarComplete;
    else if (k == "PAUSE") value = BoolToText(Paused);
    else return false;
    return true;
}

void TVariator::WriteProperties(std::string& out, const std::string& indent) const
{
    TScriptNode::WriteProperties(out, indent);
    // Only differences are written: against the pattern when there is one, otherwise against the
    // creation texts. A Time of 500 without a pattern gives "Time=500;", a Time of 1000 gives
    // nothing.
    const auto* pattern = dynamic_cast<const TVariator*>(GetPattern());
    for (const auto& w : WrittenKeys) {
        std::string mine, other = w.Fresh;
        KeyText(w.Key, mine);
        if (pattern) pattern->KeyText(w.Key, other);
        if (mine != other) out += indent + w.Key + "=" + mine + ";\n";
    }
}

void TVariator::Assign(TSimpleNode* target)
{
    TScriptNode::Assign(target);
    auto* t = dynamic_cast<TVariator*>(target);
    // A target of another class gets only what the base class copies.
    if (!t) return;
    t->ControlId_ = ControlId_;
    t->BeginValue = BeginValue;
    t->EndValue = EndValue;
    t->Time = Time;
    t->ActivationTime = ActivationTime;
    t->Function = Function;
    t->ExtFunc = ExtFunc;
    t->Repeat = Repeat;
    t->Reverse = Reverse;
    t->OnVarComplete = OnVarComplete;
    // The copy must not point at the original's successor, so the link travels as a name. Complete
    // looks it up among the copy's own siblings, which may not exist yet at this moment.
    t->NextVarId_ = 0;
    const TVariator* next = NextVar();
    t->PendingNextVar_ = next ? next->Name : PendingNextVar_;
    t->Paused = Paused;
}

bool TVariator::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    // A key with a bad value is reported and still counts as handled, so it does not go on to the
    // base class and the old setting stays. Colour variators read their two end values as hex
    // digits, which the added "$" marks for PropInt.
    return GuardSetProperty(IsColour() ? "TVarColor" : "TVariator", *this, k, value, [&] {
        if (k == "CONTROL") {
            TSimpleNode* found = FindNode(value, false);
            if (!found) {
                VarFault("TVariator.SetControlName fault: control not found - " + value + ", variation name - " + Name);
                return true;
            }
            SetControl(found);
        } else if (k == "BEGINVALUE") BeginValue = PropInt(IsColour() ? "$" + value : value);
        else if (k == "ENDVALUE") EndValue = PropInt(IsColour() ? "$" + value : value);
        else if (k == "TIME") Time = PropInt(value);
        else if (k == "ACTIVATIONTIME") ActivationTime = PropInt(value);
        else if (k == "FUNCTION") {
            const std::string name = rtl::UpperCase(value);
            const auto* it = std::find(std::begin(FunctionNames), std::end(FunctionNames), name);
            if (it == std::end(FunctionNames)) {
                VarFault("TVariator.SetFunctionName fault: unknow fuinction name - " + value + ", variation name - " +
                         Name);
                return true;
            }
            // The offset in the name table is the function's number.
            Function = static_cast<uint8_t>(it - std::begin(FunctionNames));
        } else if (k == "EXTFUNC") ExtFunc = value;
        else if (k == "REPEAT") Repeat = PropInt(value);
        else if (k == "REVERSE") Reverse = value == "1";
        else if (k == "NEXTVAR") {
            int32_t status = 0;
            // The next variator is searched through the parent, so it has to exist already when
            // the key is set; a node without a parent cannot be linked this way.
            TSimpleNode* found = Parent ? Parent->ChildByName(status, value, true) : nullptr;
            auto* next = dynamic_cast<TVariator*>(found);
            if (!next) {
                VarFault("TVariator.SetNextVarName fault: unknow variation name - " + value + ", variation name - " +
                         Name);
                return true;
            }
            NextVarId_ = next->Handle();
            // The handle now holds the link, so a name left over from Assign must not compete with
            // it.
            PendingNextVar_.clear();
        } else if (k == "ONVARCOMPLETE") OnVarComplete = value;
        else if (k == "PAUSE") SetPaused(PropInt(value) != 0);
        else return TScriptNode::SetProperty(k, value);
        return true;
    });
}

bool TVariator::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TVariator", *this, k, value, [&] {
        if (KeyText(k, value)) return true;
        return TScriptNode::GetProperty(k, value);
    });
}

void TVariator::ExeMethod(const std::string& name)
{
    if (name == "STARTVAR") Start();
    else if (name == "STOPVAR") Stop();
    else TScriptNode::ExeMethod(name);
}

// Restarts from the beginning even in the middle of a run. The control is not touched yet; the
// first value reaches it from NodeTick, after the activation time.
void TVariator::Start()
{
    Forward = true;
    ActivationCountdown = ActivationTime;
    Remaining = Time;
    T = 0;
    RepeatsLeft = Repeat;
    Ticked = true;
}

void TVariator::Stop()
{
    Ticked = false;
    // Clearing Paused makes the stop final: a later PAUSE of 0 finds nothing to resume.
    Paused = false;
}

void TVariator::SetPaused(bool on)
{
    // Only a running variator can be paused and only a paused one resumed, so PAUSE=0 does not
    // start an idle variator. The counters are left alone, and the run goes on where it stood.
    if (on && Ticked) {
        Ticked = false;
        Paused = true;
    } else if (!on && Paused) {
        Ticked = true;
        Paused = false;
    }
}

void TVariator::Apply()
{
    // From 100 to 300 with Shaped 0.25 gives 150. The subtraction is done in double because the
    // difference of two large integers of opposite sign would overflow.
    Value = static_cast<float>(Shaped * (static_cast<double>(EndValue) - BeginValue) + BeginValue);
}

void TVariator::NodeTick(int32_t dt)
{
    TScriptNode::NodeTick(dt);
    if (!Target()) {
        // A control that was set and has gone since would be written through
        // freed memory: the variator stops instead.
        if (ControlId_) Stop();
        return;
    }
    if (ActivationCountdown != 0) {
        // The tick that ends the wait does not move the value, and its surplus time is dropped: a
        // wait of 50 ms with 30 ms ticks takes two ticks, and the run starts on the third.
        ActivationCountdown = std::max(0, ActivationCountdown - dt);
        return;
    }
    // A run of no length would divide by zero: it lands on ENDVALUE at once.
    if (Time <= 0) {
        // Shaped is set directly, past Shape, so even SIN ends on ENDVALUE here. The repeat count
        // is ignored too: the variator completes at once.
        Remaining = 0;
        T = 1;
        Shaped = 1;
        Apply();
        Complete();
        return;
    }
    // Stopping at 0 makes the last step land exactly on the end of the run, however long the tick
    // was.
    Remaining = std::max(0, Remaining - dt);
    // With Time 1000 and 750 ms remaining, part is 0.75: T is 0.25 on the way forward and 0.75 on
    // the way back.
    const float part = static_cast<float>(Remaining) / static_cast<float>(Time);
    T = Forward ? 1.0f - part : part;
    Shaped = Shape(T);
    Apply();
    if (Remaining != 0) return;
    // REPEAT 0 runs until stopped. REPEAT 3 counts 3, 2, 1 and completes after the third run. With
    // REVERSE each direction is a run of its own, so there and back takes REPEAT 2.
    if (Repeat != 0 && RepeatsLeft < 2) {
        Complete();
        return;
    }
    --RepeatsLeft;
    Remaining = Time;
    if (Reverse) Forward = !Forward;
    T = Forward ? 0.0f : 1.0f;
}

void TVariator::Complete()
{
    // Stopping comes before the script, so a script that starts this same variator again is not
    // undone by it.
    Stop();
    if (!OnVarComplete.empty() && iTools) iTools->RunLua(OnVarComplete);
    // The completion text may have deleted this node or its group.
    if (InDestroyList()) return;
    TVariator* next = NextVar();
    // A copied variator has only the successor's name; the first completion finds it among the
    // siblings and keeps the handle for later ones.
    if (!next && !PendingNextVar_.empty() && Parent) {
        int32_t status = 0;
        next = dynamic_cast<TVariator*>(Parent->ChildByName(status, PendingNextVar_, false));
        if (next) NextVarId_ = next->Handle();
    }
    if (next) next->Start();
}

// --- The subclasses -------------------------------------------------------------

namespace {

// The control as T, or nullptr when it is of another class (then the value
// has nowhere to go).
template <class T>
T* ControlAs(const TVariator& v)
{
    return dynamic_cast<T*>(v.Control());
}

}  // namespace

// Builds an Apply that computes Value in the base class first and then runs Statement with c as
// the control. A control that is not a Node is passed over, with no report.
#define YORV_GIVE(Class, Node, Statement)                 \
    void Class::Apply()                                   \
    {                                                     \
        TVariator::Apply();                               \
        if (auto* c = ControlAs<Node>(*this)) Statement;  \
    }

// Begin and end values are whole numbers, so properties needing fractions are scaled: 50 becomes
// an opacity of 0.5 and 1500 an angle of 1.5. Positions and sizes are rounded instead.
YORV_GIVE(TVarTop, TRectNode, c->SetTop(RoundValue(Value)))
YORV_GIVE(TVarLeft, TRectNode, c->SetLeft(RoundValue(Value)))
YORV_GIVE(TVarWidth, TRectNode, c->SetWidth(RoundValue(Value)))
YORV_GIVE(TVarHeight, TRectNode, c->SetHeight(RoundValue(Value)))
YORV_GIVE(TVarOpacity, TOpacityNode, c->SetOpacity(Value / 100.0f))
YORV_GIVE(TVarAngle, TTransformNode, c->SetAngle(Value / 1000.0f))
YORV_GIVE(TVarImageTop, TImageNode, c->SetImageTop(RoundValue(Value)))
YORV_GIVE(TVarImageLeft, TImageNode, c->SetImageLeft(RoundValue(Value)))
YORV_GIVE(TVarImageWidth, TImageNode, c->SetImageWidth(RoundValue(Value)))
YORV_GIVE(TVarImageHeight, TImageNode, c->SetImageHeight(RoundValue(Value)))
YORV_GIVE(TVarFontSize, TLabelNode, c->FontSize = RoundValue(Value))

#undef YORV_GIVE

void TVarFOV::Apply()
{
    // The value goes to the game camera, not to a control, and is dropped while there is no
    // camera.
    TVariator::Apply();
    if (GameCamera) GameCamera->SetFOV(Value);
}

uint32_t BlendColor(uint32_t from, uint32_t to, double f)
{
    uint32_t out = 0;
    // Each of the four bytes is blended by itself, alpha included, so no channel carries into its
    // neighbour. Halfway from 0 to 255 is 127.5, which becomes 128.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const double a = static_cast<double>((from >> shift) & 0xFF) / 255.0;
        const double b = static_cast<double>((to >> shift) & 0xFF) / 255.0;
        const double c = a + f * (b - a);
        // The clamp is needed because f may leave 0 to 1, as with SIN or a script expression; an
        // unclamped result would spill into other channels.
        const double packed = std::clamp(std::trunc(c * 255.0 + 0.5), 0.0, 255.0);
        out |= static_cast<uint32_t>(packed) << shift;
    }
    return out;
}

void TVarColor::Apply()
{
    TVariator::Apply();
    // Blends by Shaped instead of using Value, since a straight line between two packed colours
    // would run through unrelated ones.
    Color = BlendColor(static_cast<uint32_t>(BeginValue), static_cast<uint32_t>(EndValue), Shaped);
    if (TSimpleNode* c = Control()) GiveColor(*c, Color);
}

// The last step of the colour variators, which differ in the setter they call and the node class
// it needs. For a control of another class nothing happens.
void TVarColor::GiveColor(TSimpleNode& control, uint32_t c)
{
    if (auto* p = dynamic_cast<TPolygonNode*>(&control)) p->SetColor(c);
}

void TVarFrameColor::GiveColor(TSimpleNode& control, uint32_t c)
{
    if (auto* p = dynamic_cast<TPolygonNode*>(&control)) p->SetFrameColor(c);
}

void TVarImageColor::GiveColor(TSimpleNode& control, uint32_t c)
{
    if (auto* p = dynamic_cast<TImageNode*>(&control)) p->SetImageColor(c);
}

void TVarTextColor::GiveColor(TSimpleNode& control, uint32_t c)
{
    if (auto* p = dynamic_cast<TLabelNode*>(&control)) p->SetTextColor(c);
}

void RegisterVariatorClasses()
{
    RegisterClassAs<TVarTop>("TVarTop");
    RegisterClassAs<TVarLeft>("TVarLeft");
    RegisterClassAs<TVarWidth>("TVarWidth");
    RegisterClassAs<TVarHeight>("TVarHeight");
    RegisterClassAs<TVarOpacity>("TVarOpacity");
    RegisterClassAs<TVarAngle>("TVarAngle");
    RegisterClassAs<TVarImageTop>("TVarImageTop");
    RegisterClassAs<TVarImageLeft>("TVarImageLeft");
    RegisterClassAs<TVarImageWidth>("TVarImageWidth");
    RegisterClassAs<TVarImageHeight>("TVarImageHeight");
    RegisterClassAs<TVarColor>("TVarColor");
    RegisterClassAs<TVarFrameColor>("TVarFrameColor");
    RegisterClassAs<TVarImageColor>("TVarImageColor");
    RegisterClassAs<TVarTextColor>("TVarTextColor");
    RegisterClassAs<TVarFontSize>("TVarFontSize");
}
