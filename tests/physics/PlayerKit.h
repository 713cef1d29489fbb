#pragma once
// A roll component whose level axes are the world's; it records every bank
// request. For the player flight's tests.
#include <vector>

#include "physics/PE_BaseAIUnit.h"

namespace playerkit {

class TFakeRoll : public IRollComponent {
public:
    void SetTurnRate(float stepTime, float turnRate) override { Rates.push_back({stepTime, turnRate}); }
    void GetMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetAxes(TD3DXVector3* f, TD3DXVector3* s, TD3DXVector3* u) override
    {
        if (f) *f = {1, 0, 0};
        if (s) *s = {0, 1, 0};
        if (u) *u = {0, 0, 1};
    }
    float GetRollRate() override { return 0; }
    float GetRollAngle() override { return 0; }
    void Reset() override {}
    struct TRate {
        float StepTime, Rate;
    };
    std::vector<TRate> Rates;
};

}  // namespace playerkit
