/*
 * Keeps a count in milliseconds and writes it into the label on each tick. SetTime loads the count
 * and shows the label, NodeTick moves it by the elapsed time, and a countdown reaching zero goes
 * through Stop, which hides it.
 */
#include "interface/IE_GameTimer.h"

#include <algorithm>
#include <cstdint>

#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

std::string GameTimerText(int32_t ms, bool countdown)
{
    // 65430 ms gives "1:05", or "1:05:43" for a countdown; fractions are cut, not rounded.
    std::string text = rtl::IntToStr(ms / 60000) + ":" + ZeroPad2(rtl::IntToStr(ms / 1000 % 60));
    if (countdown) text += ":" + ZeroPad2(rtl::IntToStr(ms % 1000 / 10));
    return text;
}

void TGameTimer::Assign(TSimpleNode* target)
{
    TLabelNode::Assign(target);
    // Only the direction is copied to the target, not the running count.
    if (auto* t = dynamic_cast<TGameTimer*>(target)) t->Countdown = Countdown;
}

bool TGameTimer::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TGameTimer", *this, k, value, [&] {
        if (k == "COUNTDOWN") Countdown = value == "1";
        else if (k == "TIMER") SetTime(PropInt(value));
        else return TLabelNode::SetProperty(k, value);
        return true;
    });
}

void TGameTimer::ExeMethod(const std::string& name)
{
    if (name == "STOPTIMER") Stop();
    else TLabelNode::ExeMethod(name);
}

void TGameTimer::SetTime(int32_t seconds)
{
    // Kept within the count's range: a larger value would overflow it.
    Value = static_cast<int32_t>(std::clamp<int64_t>(int64_t{seconds} * 1000, INT32_MIN, INT32_MAX));
    SetVisible(true);
}

void TGameTimer::Stop()
{
    Value = 0;
    SetVisible(false);
}

void TGameTimer::ShowText(const std::string& text)
{
    SetText(text);
    SetTop(400);
    SetLeft(15);
}

void TGameTimer::NodeTick(int32_t dt)
{
    TLabelNode::NodeTick(dt);
    if (DeskTop && DeskTop->Paused) return;
    if (!Countdown) {
        // Tested before adding, so the count stops near its limit instead of overflowing.
        if (Value <= INT32_MAX - dt) Value += dt;
        ShowText(GameTimerText(Value, false));
        return;
    }
    // A stopped countdown stays idle until SetTime loads it again.
    if (Value <= 0) return;
    Value -= dt;
    if (Value <= 0) Stop();
    else ShowText(GameTimerText(Value, true));
}
