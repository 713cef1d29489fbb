/*
 * Lets a node carry script texts for its mouse, key and tick events and hands them to iTools to
 * run. The texts sit in one array indexed by THandler, filled through SetProperty. A mouse event
 * first gets the base class's reaction, then its script; keys and ticks pass a filter of their own
 * first. All of them end in RunHandler, which drops empty texts and nodes that are being
 * destroyed.
 */
#include "interface/IE_ScriptNode.h"

#include "interface/IE_iTools.h"
#include "platform/rtl.h"

namespace {

// The order must follow THandler, since a handler's value is its index here and in Handlers. An
// entry too few would leave a null pointer for FindHandler to compare with.
constexpr const char* HandlerKeys[TScriptNode::HandlerCount] = {
    "ONMOUSECLICK", "ONMOUSEDBLCLICK", "ONMOUSEDOWN", "ONLMOUSEDOWN", "ONMMOUSEDOWN", "ONRMOUSEDOWN",
    "ONMOUSEUP",    "ONLMOUSEUP",      "ONMMOUSEUP",  "ONRMOUSEUP",  "ONMOUSEOVER",  "ONMOUSEOUT",
    "ONMOUSEWHEELUP", "ONMOUSEWHEELDOWN", "ONMOUSEMOVE", "ONKEYDOWN", "ONKEYUP",     "ONTICK",
};

int FindHandler(const std::string& upperKey)
{
    // Every handler key begins with "ON": others need no search.
    if (upperKey.size() < 2 || upperKey[0] != 'O' || upperKey[1] != 'N') return -1;
    for (int i = 0; i < TScriptNode::HandlerCount; ++i)
        if (upperKey == HandlerKeys[i]) return i;
    return -1;
}

// The handler of a button: left 0, right 1, middle 2.
TScriptNode::THandler ByButton(int32_t button, TScriptNode::THandler left, TScriptNode::THandler middle,
                               TScriptNode::THandler right)
{
    return button == 0 ? left : button == 2 ? middle : right;
}

}  // namespace

const char* TScriptNode::HandlerKey(THandler h)
{
    return HandlerKeys[h];
}

void TScriptNode::Assign(TSimpleNode* target)
{
    TSensNode::Assign(target);
    auto* t = dynamic_cast<TScriptNode*>(target);
    if (!t) return;
    t->Handlers = Handlers;
    t->KeyCode = KeyCode;
    t->KeyModifiers = KeyModifiers;
    t->SetTickTime(TickTime);
}

bool TScriptNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TScriptNode", *this, k, value, [&] {
        // Any text is stored as it comes; an empty one switches the handler off, because
        // RunHandler ignores it.
        if (const int h = FindHandler(k); h >= 0) Handlers[static_cast<size_t>(h)] = value;
        else if (k == "TICKTIME") SetTickTime(PropInt(value));
        else return TSensNode::SetProperty(k, value);
        return true;
    });
}

bool TScriptNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TScriptNode", *this, k, value, [&] {
        if (const int h = FindHandler(k); h >= 0) value = Handlers[static_cast<size_t>(h)];
        else if (k == "TICKTIME") value = rtl::IntToStr(TickTime);
        else return TSensNode::GetProperty(k, value);
        return true;
    });
}

void TScriptNode::RunHandler(const std::string& text)
{
    // A node released by an earlier handler of the same event is gone for
    // the scripts: its remaining handlers would act on a dead control.
    if (text.empty() || InDestroyList() || !iTools) return;
    iTools->RunHandler(Name, text);
}

void TScriptNode::OnMouseOver()
{
    TSensNode::OnMouseOver();
    RunHandler(ONMOUSEOVER);
}

void TScriptNode::OnMouseOut()
{
    TSensNode::OnMouseOut();
    RunHandler(ONMOUSEOUT);
}

void TScriptNode::OnNodeMouseMove(int32_t x, int32_t y)
{
    TSensNode::OnNodeMouseMove(x, y);
    RunHandler(ONMOUSEMOVE);
}

void TScriptNode::OnWheelUp()
{
    TSensNode::OnWheelUp();
    RunHandler(ONMOUSEWHEELUP);
}

void TScriptNode::OnWheelDown()
{
    TSensNode::OnWheelDown();
    RunHandler(ONMOUSEWHEELDOWN);
}

void TScriptNode::OnClick(int32_t x, int32_t y, int32_t button)
{
    TSensNode::OnClick(x, y, button);
    RunHandler(ONMOUSECLICK);
}

void TScriptNode::OnDblClick(int32_t x, int32_t y, int32_t button)
{
    TSensNode::OnDblClick(x, y, button);
    RunHandler(ONMOUSEDBLCLICK);
}

// The general handler runs before the button's own: button 2 gives ONMOUSEDOWN, then ONMMOUSEDOWN.
// If the first releases the node, RunHandler skips the second.
void TScriptNode::OnMouseDown(int32_t x, int32_t y, int32_t button)
{
    TSensNode::OnMouseDown(x, y, button);
    RunHandler(ONMOUSEDOWN);
    RunHandler(ByButton(button, ONLMOUSEDOWN, ONMMOUSEDOWN, ONRMOUSEDOWN));
}

void TScriptNode::OnMouseUp(int32_t x, int32_t y, int32_t button)
{
    TSensNode::OnMouseUp(x, y, button);
    RunHandler(ONMOUSEUP);
    RunHandler(ByButton(button, ONLMOUSEUP, ONMMOUSEUP, ONRMOUSEUP));
}

// One wheel handler is enough to accept both directions.
bool TScriptNode::AcceptsWheel() const
{
    return !Handlers[ONMOUSEWHEELUP].empty() || !Handlers[ONMOUSEWHEELDOWN].empty();
}

bool TScriptNode::TakeKey(int32_t code, THandler h)
{
    if (code != KeyCode || Handlers[h].empty()) return false;
    // The modifiers must match exactly: a node with KeyModifiers 0 does not react while the shift
    // state is anything else. False leaves the key unclaimed, as it does for an empty handler.
    if (KeyModifiers != (iTools ? iTools->GetShiftState() : 0)) return false;
    RunHandler(h);
    return true;
}

bool TScriptNode::OnKeyDown(int32_t code)
{
    return TakeKey(code, ONKEYDOWN);
}

bool TScriptNode::OnKeyUp(int32_t code)
{
    return TakeKey(code, ONKEYUP);
}

void TScriptNode::NodeTick(int32_t dt)
{
    TSensNode::NodeTick(dt);
    // A countdown of 0 runs ONTICK on every tick. From 100 with ticks of 30 it runs on the fourth,
    // at 120, and starts again from the full TickTime without the surplus. The refill comes before
    // the handler, so a countdown changed by the script stands.
    if (TickCountdown > 0) {
        TickCountdown -= dt;
        if (TickCountdown > 0) return;
        TickCountdown = TickTime;
    }
    RunHandler(ONTICK);
}

// The end of the chain: derived classes take the names they know and pass the others down to be
// reported here.
void TScriptNode::ExeMethod(const std::string& name)
{
    if (iTools) iTools->ReportFault("TScriptNode.ExeMethod fault - unknow Method: " + name, 2);
}

void TScriptNode::CallMethod(const std::string& name)
{
    const std::string upper = rtl::UpperCase(name);
    // A name beginning with "ON" runs the text stored under that property, so "OnTick" runs ONTICK
    // at once, whatever the countdown. Such a name never reaches ExeMethod, even when no property
    // has it.
    if (upper.rfind("ON", 0) == 0) {
        std::string text;
        if (GetProperty(upper, text)) RunHandler(text);
        return;
    }
    ExeMethod(upper);
}
