/*
 * Switches lamps by showing and hiding child controls, and runs their countdowns. Init has to come
 * first: it turns type names into handles, which Lamp resolves afresh at each use. TurnOn loads a
 * lamp's countdown, NodeTick runs it down and hides the control at the end, and TurnOff clears it.
 * Names go through StrToIndicatorType, whose -1 TurnOn and TurnOff ignore. AllOn freezes the
 * countdowns and the test light until TurnOffAll.
 */
#include "interface/IE_Indicator.h"

#include <algorithm>

#include "core/Errors.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

namespace {

bool ValidType(int32_t t)
{
    return t >= 0 && t < IndicatorTypeCount;
}

}  // namespace

TMegaButton* TIndicator::Lamp(int32_t type) const
{
    return ValidType(type) ? LiveNodeById<TMegaButton>(Lamps[static_cast<size_t>(type)].Id) : nullptr;
}

void TIndicator::Init()
{
    // A control of another class under the right name fails the cast and counts as missing.
    // Running this again rebinds every type, so a lamp that has gone drops back to 0.
    for (int32_t t = 0; t < IndicatorTypeCount; ++t) {
        int32_t status = 0;
        TSimpleNode* node = ChildByName(status, std::string(IndicatorTypeNames[static_cast<size_t>(t)]), true);
        auto* lamp = dynamic_cast<TMegaButton*>(node);
        Lamps[static_cast<size_t>(t)].Id = lamp ? lamp->Handle() : 0;
    }
}

// Unbound lamps (no INIT, or one the screen lacks) are skipped: the status
// engine switches lamps every tick, and a missing one would be written
// through nothing.
void TIndicator::TurnOn(int32_t type)
{
    if (!ValidType(type)) return;
    TLamp& lamp = Lamps[static_cast<size_t>(type)];
    TMegaButton* control = Lamp(type);
    if (!control) return;
    control->SetVisible(true);
    // Lighting a lit lamp starts its time afresh. With an AutoOffTime of 0 or less NodeTick has
    // nothing to count, so the lamp stays on.
    lamp.Remaining = lamp.AutoOffTime;
}

void TIndicator::TurnOff(int32_t type)
{
    if (!ValidType(type)) return;
    TLamp& lamp = Lamps[static_cast<size_t>(type)];
    // Cleared before the control is looked up, so an unbound lamp keeps no countdown either.
    lamp.Remaining = 0;
    if (TMegaButton* control = Lamp(type)) control->SetVisible(false);
}

// The name is looked up among the types themselves, so a lamp the screen
// lacks is no fault here; only a name that is no lamp type is.
int32_t TIndicator::StrToIndicatorType(const std::string& name)
{
    if (auto t = IndicatorTypeByName(name)) return *t;
    const std::string text = "TIndicator.StrToIndicatorType fault: control - " + Name + ", value - " + name;
    if (iTools) iTools->ReportFault(text, 2);
    else ReportError(text, "mh");
    return -1;
}

void TIndicator::TurnOnByName(const std::string& name)
{
    TurnOn(StrToIndicatorType(name));
}

void TIndicator::TurnOffByName(const std::string& name)
{
    TurnOff(StrToIndicatorType(name));
}

// The countdowns hold while every lamp is on.
void TIndicator::TurnOnAll()
{
    AllOn = true;
    for (int32_t t = 0; t < IndicatorTypeCount; ++t)
        if (TMegaButton* control = Lamp(t)) control->SetVisible(true);
}

void TIndicator::TurnOffAll()
{
    AllOn = false;
    for (int32_t t = 0; t < IndicatorTypeCount; ++t) TurnOff(t);
}

void TIndicator::ResetAll()
{
    TurnOffAll();
}

bool TIndicator::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TIndicator", *this, k, value, [&] {
        if (k == "ACTIVEINDICATOR") {
            const int32_t t = StrToIndicatorType(value);
            // An unknown name keeps the former ActiveType. It must stay below IndicatorTypeCount,
            // as it indexes Lamps and the names unchecked.
            if (ValidType(t)) ActiveType = static_cast<uint8_t>(t);
        } else if (k == "AUTOOFFTIME") {
            // Goes to the type the last ACTIVEINDICATOR chose, so that key must be set first. A
            // countdown already running keeps its old length.
            Lamps[ActiveType].AutoOffTime = PropInt(value);
        } else
            return TOpacityNode::SetProperty(k, value);
        return true;
    });
}

bool TIndicator::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TIndicator", *this, k, value, [&] {
        if (k == "ACTIVEINDICATOR") value = std::string(IndicatorTypeNames[ActiveType]);
        else if (k == "AUTOOFFTIME") value = rtl::IntToStr(Lamps[ActiveType].AutoOffTime);
        else return TOpacityNode::GetProperty(k, value);
        return true;
    });
}

void TIndicator::ExeMethod(const std::string& name)
{
    if (name == "INIT") Init();
    else if (name == "TURNON") TurnOn(ActiveType);
    else if (name == "TURNOFF") TurnOff(ActiveType);
    else if (name == "TURNONALL") TurnOnAll();
    else if (name == "TURNOFFALL") TurnOffAll();
    else if (name == "TESTON") {
        TestMode = true;
        TestCurrent = 0;
    } else if (name == "TESTOFF") TestMode = false;
    else TOpacityNode::ExeMethod(name);
}

void TIndicator::NodeTick(int32_t dt)
{
    TOpacityNode::NodeTick(dt);
    if (AllOn) return;
    if (TestMode) {
        TestTime += dt;
        // With ticks of 100 ms the fifth brings the sum to 500, which is not enough; the sixth, at
        // 600, moves the light on.
        if (TestTime > 500) {
            TestTime = 0;
            TurnOn(TestCurrent);
            TurnOff(TestPrevious);
            TestPrevious = TestCurrent;
            // After type 34, (34 + 1) % 35 gives 0 and the round starts again.
            TestCurrent = static_cast<uint8_t>((TestCurrent + 1) % IndicatorTypeCount);
        }
    }
    for (int32_t t = 0; t < IndicatorTypeCount; ++t) {
        TLamp& lamp = Lamps[static_cast<size_t>(t)];
        if (lamp.Remaining <= 0) continue;
        // With 40 ms left and a tick of 100 the result is clamped to 0, and the lamp goes out in
        // this tick.
        lamp.Remaining = std::max(lamp.Remaining - dt, 0);
        if (lamp.Remaining == 0)
            if (TMegaButton* control = Lamp(t)) control->SetVisible(false);
    }
}
