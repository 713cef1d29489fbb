#pragma once
// TIndicator: the HUD's lamp array (the control "IndicatorArray").
// - binds one lamp control per lamp type, each the descendant named after
//   its type (INIT), and holds it by handle: a deleted lamp reads as none;
// - switches lamps on and off by type number or name, one by one, all at
//   once, or through the active type (ACTIVEINDICATOR, TURNON, TURNOFF);
// - lets a lamp go out by itself after its type's auto-off time;
// - the test mode runs one light through all lamps, half a second each.
#include <array>
#include <cstdint>
#include <string>

#include "interface/IE_IndicatorTypes.h"
#include "interface/IE_RectNode.h"

class TMegaButton;

class TIndicator : public TOpacityNode {
public:
    struct TLamp {
        uint32_t Id = 0;          // the lamp control's handle; 0 before INIT or when missing
        int32_t AutoOffTime = 0;  // ms; 0 stays on
        int32_t Remaining = 0;    // ms left before it goes out
    };

    TIndicator() = default;
    const char* ClassName() const override { return "TIndicator"; }

    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    void ExeMethod(const std::string& name) override;
    // The opacity tick; then the test light and the auto-off countdowns,
    // both held while all lamps are on.
    void NodeTick(int32_t dt) override;

    // INIT: each type's lamp by name (a missing one is reported).
    void Init();
    void TurnOn(int32_t type);
    void TurnOff(int32_t type);
    // An unknown name is a fatal fault of the array.
    void TurnOnByName(const std::string& name);
    void TurnOffByName(const std::string& name);
    void TurnOnAll();
    void TurnOffAll();
    // INTERFACE RESETINDICATORS: all-on off, every lamp off.
    void ResetAll();
    // The type of that name; an unknown one is reported (fatal) and gives -1.
    int32_t StrToIndicatorType(const std::string& name);
    // Lamp t's control, nullptr when unbound or gone.
    TMegaButton* Lamp(int32_t type) const;

    bool TestMode = false;
    uint8_t TestCurrent = 0;    // the lamp the test lights next
    uint8_t TestPrevious = 34;  // the lamp it puts out then
    bool AllOn = false;
    int32_t TestTime = 0;       // ms since the test's last step
    std::array<TLamp, IndicatorTypeCount> Lamps{};
    uint8_t ActiveType = 0;     // what TURNON, TURNOFF and AUTOOFFTIME address

protected:
    ~TIndicator() override = default;
};
