#pragma once
// TGameTimer: a label that counts time up or down and shows it as minutes
// and seconds (hundredths too while counting down). The desktop binds two
// of them, "CountdownTimer" and "GameTimer", which the TIMER and
// MISSIONTIMER services drive. A countdown that runs out hides itself.
#include <cstdint>
#include <string>

#include "interface/IE_LabelNode.h"

class TGameTimer : public TLabelNode {
public:
    TGameTimer() = default;
    const char* ClassName() const override { return "TGameTimer"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    // STOPTIMER.
    void ExeMethod(const std::string& name) override;
    // The label's tick, then the count (nothing while the desktop pauses).
    void NodeTick(int32_t dt) override;

    // Starts from seconds and shows the timer.
    void SetTime(int32_t seconds);
    // Back to 0, hidden.
    void Stop();
    int32_t GetSeconds() const { return Value / 1000; }

    int32_t Value = 0;      // ms
    bool Countdown = false;

protected:
    ~TGameTimer() override = default;

private:
    void ShowText(const std::string& text);
};

// The text of a count: "m:ss", or "m:ss:hh" for a countdown.
std::string GameTimerText(int32_t ms, bool countdown);
