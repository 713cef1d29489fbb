/*
 * Drives captions through their phases with the fade callbacks of the label node instead of a
 * state machine of its own. Show loads AlphaPause and AlphaTime for the fade-in, OnFadeInComplete
 * loads them again for the fade-out, and OnFadeOutComplete puts the title to rest. Active marks a
 * run begun by Show, so other fades pass straight to the label. The typing node hooks into the
 * same callbacks and does its work in NodeTick, while the variator group only passes commands on
 * to its children.
 */
#include "interface/IE_TitleNode.h"

#include <algorithm>

#include "core/eClassManager.h"
#include "interface/IE_TextLayer.h"
#include "interface/IE_Variator.h"
#include "platform/rtl.h"

// --- TTitleNode ------------------------------------------------------------------

bool TTitleNode::SetOwnProperty(const std::string& key, const std::string& value)
{
    if (key == "FADEINTIME") FadeInTime = PropInt(value);
    else if (key == "FADEOUTTIME") FadeOutTime = PropInt(value);
    else if (key == "ACTIVATIONTIME") ActivationTime = PropInt(value);
    else if (key == "SHOWTIME") ShowTime = PropInt(value);
    else return false;
    return true;
}

bool TTitleNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TTitleNode", *this, k, value, [&] {
        // The title's own keys are tried first. This is how the typing node gets hold of TEXT
        // before the label would show it whole.
        return SetOwnProperty(k, value) || TLabelNode::SetProperty(k, value);
    });
}

bool TTitleNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TTitleNode", *this, k, value, [&] {
        if (k == "--") {
            value.clear();
            return true;
        }
        return TLabelNode::GetProperty(k, value);
    });
}

void TTitleNode::ExeMethod(const std::string& name)
{
    if (name == "SHOW") Show();
    else TLabelNode::ExeMethod(name);
}

void TTitleNode::Show()
{
    // A title that stands shown would not fade in, so it would never fade
    // out or run its handlers: it starts from hidden instead.
    if (Visible && !Fading) SetVisible(false);
    // Pause and length have to be in place before FadeIn starts the fade that uses them.
    AlphaPause = ActivationTime;
    AlphaTime = FadeInTime;
    Ticked = true;
    Active = true;
    FadeIn();
    // Children are walked over a snapshot, last one first, so the walk does not depend on the live
    // list staying as it is while Show runs.
    TChildSnapshot kids(*this);
    for (size_t i = kids.Count(); i-- > 0;)
        if (auto* title = dynamic_cast<TTitleNode*>(kids.Live(i))) title->Show();
}

void TTitleNode::OnFadeInComplete()
{
    if (Active) {
        AlphaPause = ShowTime;
        AlphaTime = FadeOutTime;
        FadeOut();
    }
    TLabelNode::OnFadeInComplete();
}

void TTitleNode::OnFadeOutComplete()
{
    if (Active) {
        Active = false;
        Ticked = false;
    }
    TLabelNode::OnFadeOutComplete();
}

// --- TTypeNode -------------------------------------------------------------------

bool TTypeNode::SetOwnProperty(const std::string& key, const std::string& value)
{
    if (key == "TEXT") SetFullText(value);
    else if (key == "TYPETIME") TypeTime = PropInt(value);
    else return TTitleNode::SetOwnProperty(key, value);
    return true;
}

void TTypeNode::SetFullText(const std::string& text)
{
    FullText = text;
    // The decoded letters are kept so that NodeTick can cut the text at any count without decoding
    // it again.
    Letters_ = DecodeInterfaceText(text, false);
}

void TTypeNode::Show()
{
    TTitleNode::Show();
    // Wipes what the previous run typed, so the node fades in without text.
    SetText("");
}

void TTypeNode::OnFadeInComplete()
{
    SetText("");
    // Typing starts together with the ShowTime wait set by the base call below. With 800 ms shown
    // and 100 ms a letter, about eight letters appear before the fade-out begins.
    TypedTime = 0;
    Typing = true;
    StartedThisTick_ = true;
    TTitleNode::OnFadeInComplete();
}

void TTypeNode::NodeTick(int32_t dt)
{
    // The base tick may finish the fade-in and set this flag again; the typing then skips this
    // tick, whose time was spent on the fade.
    StartedThisTick_ = false;
    TTitleNode::NodeTick(dt);
    if (!Typing || StartedThisTick_) return;
    TypedTime += dt;
    // With TypeTime 100 and five letters, 250 ms show two letters and 500 ms show all five and end
    // the typing. A TypeTime of 0 shows the whole text at once.
    const size_t total = Letters_.size();
    // Letters are counted in decoded units, so an '@' group is one letter
    // and is never shown in halves.
    const size_t n = TypeTime > 0 ? std::min(total, static_cast<size_t>(TypedTime / TypeTime)) : total;
    SetText(EncodeInterfaceText(Letters_.substr(0, n)));
    if (n >= total) Typing = false;
}

// --- TVarNode --------------------------------------------------------------------

void TVarNode::ExeMethod(const std::string& name)
{
    if (name != "STARTVAR" && name != "STOPVAR") {
        TScriptNode::ExeMethod(name);
        return;
    }
    const bool start = name == "STARTVAR";
    TChildSnapshot kids(*this);
    for (size_t i = 0; i < kids.Count(); ++i) {
        auto* v = dynamic_cast<TVariator*>(kids.Live(i));
        if (!v) continue;
        if (start) v->Start();
        else v->Stop();
    }
    // The group's ticking follows the command alone: it is set even without variators among the
    // children, and is not cleared here when they finish.
    Ticked = start;
}

void RegisterTitleNodeClasses()
{
    ClassManager().RegisterClass({"TTitleNode", []() -> TEngineObject* { return new TTitleNode(); }});
    ClassManager().RegisterClass({"TTypeNode", []() -> TEngineObject* { return new TTypeNode(); }});
    ClassManager().RegisterClass({"TVarNode", []() -> TEngineObject* { return new TVarNode(); }});
}
