/*
 * Keeps the place, opacity and blinking of interface nodes in three layers, each handling what it
 * knows and leaving the rest to its base. The setters of place and opacity end in LayoutChanged,
 * which walks down the rect children. Fades and flashes are started by a call and advanced by
 * NodeTick; both go through SetVisible, which ends a running fade at once, so the order of the
 * state writes around it matters.
 */
#include "interface/IE_RectNode.h"

#include <algorithm>

#include "interface/IE_Cursor.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

// --- TRectNode -------------------------------------------------------------------

void TRectNode::WriteProperties(std::string& out, const std::string& indent) const
{
    THotKeyNode::WriteProperties(out, indent);
    // Values equal to the pattern's are left out; without a rect pattern they are compared with 0.
    // With a pattern Left of 10, a node at 10 writes nothing and a node at 0 writes Left=0.
    const auto* pattern = dynamic_cast<const TRectNode*>(GetPattern());
    const struct {
        const char* Key;
        int32_t Mine, Theirs;
    } values[] = {
        {"Left", Left, pattern ? pattern->Left : 0},
        {"Top", Top, pattern ? pattern->Top : 0},
        {"Width", Width, pattern ? pattern->Width : 0},
        {"Height", Height, pattern ? pattern->Height : 0},
    };
    for (const auto& v : values)
        if (v.Mine != v.Theirs) out += indent + v.Key + "=" + rtl::IntToStr(v.Mine) + ";\n";
}

void TRectNode::Assign(TSimpleNode* target)
{
    THotKeyNode::Assign(target);
    auto* t = dynamic_cast<TRectNode*>(target);
    if (!t) return;
    t->SetLeft(Left);
    t->SetTop(Top);
    t->SetWidth(Width);
    t->SetHeight(Height);
}

bool TRectNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TRectNode", *this, k, value, [&] {
        if (k == "LEFT") SetLeft(PropInt(value));
        else if (k == "TOP") SetTop(PropInt(value));
        else if (k == "WIDTH") SetWidth(PropInt(value));
        else if (k == "HEIGHT") SetHeight(PropInt(value));
        else return THotKeyNode::SetProperty(k, value);
        return true;
    });
}

bool TRectNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TRectNode", *this, k, value, [&] {
        if (k == "LEFT") value = rtl::IntToStr(Left);
        else if (k == "TOP") value = rtl::IntToStr(Top);
        else if (k == "WIDTH") value = rtl::IntToStr(Width);
        else if (k == "HEIGHT") value = rtl::IntToStr(Height);
        else return THotKeyNode::GetProperty(k, value);
        return true;
    });
}

namespace {

void SetAndNotify(TRectNode& node, TNoted<int32_t>& field, int32_t v)
{
    if (field == v) return;
    field = v;
    node.LayoutChanged(true);
}

}  // namespace

void TRectNode::SetLeft(int32_t v)
{
    SetAndNotify(*this, Left, v);
}

void TRectNode::SetTop(int32_t v)
{
    SetAndNotify(*this, Top, v);
}

void TRectNode::SetWidth(int32_t v)
{
    SetAndNotify(*this, Width, v);
}

void TRectNode::SetHeight(int32_t v)
{
    SetAndNotify(*this, Height, v);
}

// The parents' corners are added by recursion and the size stays. Left 10, Top 5, 20 x 8 in a
// parent whose absolute corner is (100, 50) gives 110, 55, 130, 63.
TNodeRect TRectNode::GetAbsRect() const
{
    TNodeRect r = GetRect();
    // A hot-key node has no corner of its own: it places its children at 0,
    // where reading it as a rectangle would read past the node.
    if (const TRectNode* parent = Parent ? Parent->AsRect() : nullptr) {
        const TNodeRect p = parent->GetAbsRect();
        r.Left += p.Left;
        r.Right += p.Left;
        r.Top += p.Top;
        r.Bottom += p.Top;
    }
    return r;
}

bool TRectNode::IsMouseOver() const
{
    return GetAbsRect().Contains(ICursor().GetScreenPos());
}

// The size must already be set. Writing the fields directly makes one LayoutChanged do for both
// moves. The half is cut to a whole number: a width of 15 around 100 starts at 93.
void TRectNode::CenterAt(int32_t x, int32_t y)
{
    Top = y - Height / 2;
    Left = x - Width / 2;
    LayoutChanged(true);
}

// With false only this node's own look has changed and the children are not told. Children that
// are no rects are skipped together with everything below them.
void TRectNode::LayoutChanged(bool flag)
{
    if (!flag) return;
    for (TSimpleNode* child : Children)
        if (auto* r = dynamic_cast<TRectNode*>(child)) r->LayoutChanged(true);
}

// --- TOpacityNode ----------------------------------------------------------------

void TOpacityNode::Assign(TSimpleNode* target)
{
    TRectNode::Assign(target);
    auto* t = dynamic_cast<TOpacityNode*>(target);
    if (!t) return;
    // The copy takes the opacity as seen, which may be the parent's. SetOpacity also changes the
    // type, so the real type has to follow it.
    t->SetOpacity(GetEffectiveOpacity());
    t->SetOpacityType(OpacityType);
    t->AlphaPause = AlphaPause;
    t->AlphaTime = AlphaTime;
    t->OnFadeInCompleteText = OnFadeInCompleteText;
    t->OnFadeOutCompleteText = OnFadeOutCompleteText;
}

bool TOpacityNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    // OPACITY is in percent, 50 giving 0.5. Unlike SetOpacity it leaves the type alone and calls
    // no LayoutChanged.
    return GuardSetProperty("TOpacityNode", *this, k, value, [&] {
        if (k == "ALPHAPAUSE") AlphaPause = PropInt(value);
        else if (k == "ALPHATIME") AlphaTime = PropInt(value);
        else if (k == "ONFADEINCOMPLETE") OnFadeInCompleteText = value;
        else if (k == "ONFADEOUTCOMPLETE") OnFadeOutCompleteText = value;
        else if (k == "OPACITYTYPE") {
            if (value == "SELF") OpacityType = OT_SELF;
            else if (value == "PARENT") OpacityType = OT_PARENT;
        } else if (k == "OPACITY") Opacity = static_cast<float>(PropInt(value)) / 100.0f;
        else return TRectNode::SetProperty(k, value);
        return true;
    });
}

bool TOpacityNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TOpacityNode", *this, k, value, [&] {
        if (k == "ALPHAPAUSE") value = rtl::IntToStr(AlphaPause);
        else if (k == "ALPHATIME") value = rtl::IntToStr(AlphaTime);
        else return TRectNode::GetProperty(k, value);
        return true;
    });
}

void TOpacityNode::ExeMethod(const std::string& name)
{
    if (name == "FADEIN") FadeIn();
    else if (name == "FADEOUT") FadeOut();
    else TRectNode::ExeMethod(name);
}

void TOpacityNode::SetVisible(bool flag)
{
    TRectNode::SetVisible(flag);
    Opacity = flag ? 1.0f : 0.0f;
    if (!Fading) return;
    // Cleared before the handler runs, so a handler that calls SetVisible does not complete the
    // fade again. The fade's direction, not flag, picks the handler.
    Fading = false;
    OpacityType = OT_PARENT;
    if (FadeDirectionIn) OnFadeInComplete();
    else OnFadeOutComplete();
}

void TOpacityNode::SetOpacity(float x)
{
    if (x == Opacity) return;
    Opacity = x;
    LayoutChanged(true);
    // Full opacity hands the node back to its parent; any other value makes it independent of the
    // parent.
    OpacityType = x == 1.0f ? OT_PARENT : OT_SELF;
}

float TOpacityNode::GetEffectiveOpacity() const
{
    if (OpacityType == OT_PARENT && Parent) {
        // Parents without an opacity of their own show fully.
        if (const auto* p = dynamic_cast<const TOpacityNode*>(Parent.Get())) return p->GetEffectiveOpacity();
        return 1.0f;
    }
    return Opacity;
}

// Leaves the opacity at 1 for the caller to correct. After a fade that ran out FadeRemaining is 0,
// so the new one gets the whole AlphaTime. With AlphaTime 400 and 100 left of a fade-in, at 0.75,
// a fade-out gets 300 and starts at 300 / 400 = 0.75.
void TOpacityNode::StartFade(bool in)
{
    OpacityType = OT_SELF;
    // Must be off during SetVisible, which would otherwise run the old fade's handler and set the
    // type back to PARENT.
    Fading = false;
    SetVisible(true);
    Ticked = true;
    Fading = true;
    FadeDirectionIn = in;
    // A fade the other way that was running continues from where it was.
    FadeRemaining = AlphaTime - FadeRemaining;
}

void TOpacityNode::FadeIn()
{
    if (Visible && !Fading) return;
    StartFade(true);
    SetOpacity(AlphaTime ? 1.0f - static_cast<float>(FadeRemaining) / static_cast<float>(AlphaTime) : 0.0f);
}

void TOpacityNode::FadeOut()
{
    if (!Visible) return;
    StartFade(false);
    SetOpacity(AlphaTime ? static_cast<float>(FadeRemaining) / static_cast<float>(AlphaTime) : 1.0f);
}

void TOpacityNode::NodeTick(int32_t dt)
{
    TRectNode::NodeTick(dt);
    if (!Fading) return;
    if (AlphaPause > 0) {
        // The pause is used up in place, so a later fade has none unless it is set again. With 30
        // left and a dt of 50, the full 50 also comes off the fade.
        AlphaPause = std::max(0, AlphaPause - dt);
        // The tick in which the pause runs out already runs fade time.
        if (AlphaPause != 0) return;
    }
    FadeRemaining -= dt;
    if (FadeRemaining <= 0) {
        FadeRemaining = 0;
        // Off before SetVisible(false), which would otherwise run the fade-out handler once more
        // than the call below.
        Fading = false;
        OpacityType = OT_PARENT;
        if (!FadeDirectionIn) SetVisible(false);
        if (FadeDirectionIn) OnFadeInComplete();
        else OnFadeOutComplete();
    }
    if (AlphaTime == 0) Opacity = 1.0f;
    else {
        const float part = static_cast<float>(FadeRemaining) / static_cast<float>(AlphaTime);
        Opacity = FadeDirectionIn ? 1.0f - part : part;
    }
    LayoutChanged(true);
}

// --- TFlashNode ------------------------------------------------------------------

void TFlashNode::Assign(TSimpleNode* target)
{
    TOpacityNode::Assign(target);
    auto* t = dynamic_cast<TFlashNode*>(target);
    if (!t) return;
    t->SetFlash(Flashing);
    t->FlashFrequency = FlashFrequency;
    t->FlashTime = FlashTime;
    t->FlashVisible = FlashVisible;
}

bool TFlashNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    // FLASHVISIBLE has to be set before FLASH for the flash to begin by hiding the node, as
    // SetFlash goes by the mode it finds.
    return GuardSetProperty("TFlashNode", *this, k, value, [&] {
        if (k == "FLASH") SetFlash(value == "1");
        else if (k == "FLASHVISIBLE") FlashVisible = value == "1";
        else if (k == "FLASHTIME") FlashTime = PropInt(value);
        else if (k == "FLASHFREQUENCY") FlashFrequency = PropInt(value);
        else return TOpacityNode::SetProperty(k, value);
        return true;
    });
}

bool TFlashNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TFlashNode", *this, k, value, [&] {
        if (k == "FLASH") value = BoolToText(Flashing);
        else if (k == "FLASHFREQUENCY") value = rtl::IntToStr(FlashFrequency);
        else return TOpacityNode::GetProperty(k, value);
        return true;
    });
}

void TFlashNode::FlashStopped()
{
    LayoutChanged(false);
    if (OnFlashStop) OnFlashStop(this);
}

void TFlashNode::SetFlash(bool flag)
{
    // Repeating the current state changes nothing, so a renewed timed flash keeps its rhythm.
    if (Flashing == flag) return;
    Flashing = flag;
    FlashAccumulated = 0;
    Phase = false;
    // A visibility flash begins hidden and ends shown, without passing through FlashStopped.
    if (FlashVisible) SetVisible(!flag);
    else if (flag) ToggleOn();
    else FlashStopped();
}

void TFlashNode::StartTimedFlash()
{
    FlashRemaining = FlashTime;
    SetFlash(true);
}

void TFlashNode::NodeTick(int32_t dt)
{
    TOpacityNode::NodeTick(dt);
    if (!Flashing) return;
    // At 0 the flash is untimed and blinks until SetFlash(false). The tick that uses up the time
    // stops the flash and makes no further phase change.
    if (FlashRemaining > 0) {
        FlashRemaining -= dt;
        if (FlashRemaining <= 0) {
            FlashRemaining = 0;
            SetFlash(false);
            return;
        }
    }
    FlashAccumulated += static_cast<float>(dt);
    // A tick makes at most one change, and the reset below drops the surplus: at a frequency of
    // 100, ticks of 30 bring the change at 120. A frequency of 0 changes the phase on every tick.
    if (static_cast<float>(FlashFrequency) > FlashAccumulated) return;
    const bool old = Phase;
    Phase = !old;
    if (FlashVisible) SetVisible(!old);
    else if (old) ToggleOff();
    else ToggleOn();
    FlashAccumulated = 0;
}
