// The timer and the speed ramps: tables of steps and what they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/PE_BasePhysicUnit.h"
#include "render/RE_Geometry.h"
#include "support/TestSupport.h"

namespace {

// Drives the timer, the speed ramp, the combined velocity and the afterburner ramp with fixed time
// steps and checks what each is left holding. The table tests build a new object for every row, so
// no row inherits state from another, and print the row's name on failure. Callbacks report
// through a void pointer to a TFired, which counts the calls; its overshoot starts at -1, so a
// reported 0 can be told from no report.
struct TFired {
    int Count = 0;
    float Overshoot = -1;
};

void CountTimer(void* data, float overshoot)
{
    auto* f = static_cast<TFired*>(data);
    ++f->Count;
    f->Overshoot = overshoot;
}

// Serves the afterburner, whose callback carries no overshoot, so only the count changes.
void CountDone(void* data) { ++static_cast<TFired*>(data)->Count; }

// Steps are fed in order after the optional start; the remaining fields describe the timer after
// the last one.
struct TTimerCase {
    const char* Name;
    float Period;
    bool Start;
    std::vector<float> Steps;
    int Fired;
    float Elapsed;
    float Progress;
    bool Stopped;
};

TEST(NPCRamps, TimerTable)
{
    // In the overshoot row the second step brings 0.6 to 1.2, past the period of 1: the timer
    // fires, holds 1 and stops, so the third step neither adds time nor fires again. Period 0 must
    // give progress 0, not a division by zero.
    const TTimerCase cases[] = {
        {"period 0 fires on the first step", 0, true, {0.01f}, 1, 0, 0, true},
        {"not started counts nothing", 1, false, {0.5f, 0.7f}, 0, 0, 0, true},
        {"half way", 2, true, {0.5f, 0.5f}, 0, 1, 0.5f, false},
        {"overshoot is held at the period", 1, true, {0.6f, 0.6f, 0.6f}, 1, 1, 1, true},
        {"a negative period counts as its size", -2, true, {1, 1}, 1, 2, 1, true},
    };
    for (const TTimerCase& c : cases) {
        TFired fired;
        TPhTimer t(&CountTimer, &fired);
        t.SetPeriod(c.Period);
        if (c.Start) t.Start();
        for (float dt : c.Steps) t.Step(dt);
        EXPECT_EQ(fired.Count, c.Fired) << c.Name;
        EXPECT_FLOAT_EQ(t.Elapsed, c.Elapsed) << c.Name;
        EXPECT_FLOAT_EQ(t.GetProgress(), c.Progress) << c.Name;
        EXPECT_EQ(t.Stopped, c.Stopped) << c.Name;
        // Rows that never fire still hold the initial -1, so the check applies only after a call.
        if (fired.Count) {
            EXPECT_EQ(fired.Overshoot, 0) << c.Name;
        }
    }
}

TEST(NPCRamps, TimerResetStopsAndSetCallbackReplaces)
{
    TFired a, b;
    TPhTimer t(&CountTimer, &a);
    t.SetPeriod(1);
    t.Start();
    t.Step(0.5f);
    t.Reset();
    EXPECT_TRUE(t.Stopped);
    EXPECT_EQ(t.Elapsed, 0);
    // The function and its data pointer are replaced together: the next firing must reach b and
    // leave a at 0.
    t.SetCallback(&CountTimer, &b);
    t.Start();
    t.Step(2);
    EXPECT_EQ(a.Count, 0);
    EXPECT_EQ(b.Count, 1);
    TPhTimer silent;
    silent.Start();
    silent.Step(1);  // no callback: nothing to call
    EXPECT_TRUE(silent.Stopped);
}

// CurMax is the speed aimed for, while Max only sets the rate, Max / AccelerateTime.
struct TRampCase {
    const char* Name;
    float Speed, CurMax, Max, AccelerateTime, Dt;
    float Expect;
};

TEST(NPCRamps, SpeedRampTable)
{
    // With 200 / 2 the rate is 100 per second, so 0.5 s adds 50; from 180 that would give 230,
    // held at 200. Lowering CurMax to 100 keeps this rate, hence 200 to 150.
    const TRampCase cases[] = {
        {"accelerates at max / accelerate time", 0, 200, 200, 2, 0.5f, 50},
        {"stops at the limit", 180, 200, 200, 2, 0.5f, 200},
        {"at the limit keeps the speed", 200, 200, 200, 2, 0.5f, 200},
        {"a lowered limit decelerates at the same rate", 200, 100, 200, 2, 0.5f, 150},
        {"and stops exactly at the new limit", 120, 100, 200, 2, 0.5f, 100},
        {"a negative limit ends at 0", 10, -50, 200, 2, 10, 0},
        {"no accelerate time reaches the limit at once", 0, 120, 200, 0, 0, 120},
    };
    for (const TRampCase& c : cases) {
        TShipPhysicParams p;
        p.CurMaxVelocity = c.CurMax;
        p.MaxVelocity = c.Max;
        p.AccelerateTime = c.AccelerateTime;
        TPhVelocityAbs v(&p);
        v.SetSpeed(c.Speed);
        v.Step(c.Dt);
        EXPECT_FLOAT_EQ(v.GetSpeed(), c.Expect) << c.Name;
        EXPECT_FALSE(std::isnan(v.GetSpeed())) << c.Name;
        EXPECT_EQ(v.StepTime, c.Dt) << c.Name;
    }
    TShipPhysicParams p;
    TPhVelocityAbs v(&p);
    v.SetSpeed(-3);
    EXPECT_EQ(v.GetSpeed(), 0) << "a negative speed is 0";
}

TEST(NPCRamps, VelocityCombinesSpeedAndDirection)
{
    TShipPhysicParams p;
    p.CurMaxVelocity = p.MaxVelocity = 100;
    p.AccelerateTime = 1;
    TPhVelocity v(&p);
    TD3DXVector3 out;
    v.SetSpeed(10);
    v.GetVelocityVector()->GetValue(out);
    EXPECT_FLOAT_EQ(out.x, 10) << "the direction starts at +X";
    v.SetDirection({0, 0, 0});
    v.GetVelocityVector()->GetValue(out);
    EXPECT_FLOAT_EQ(out.x, 10) << "a zero direction changes nothing";
    // The vector's length of 5 must not matter: the speed stays 10 and only turns to +Y.
    v.SetDirection({0, 5, 0});
    v.GetVelocityVector()->GetValue(out);
    EXPECT_NEAR(out.y, 10, 1e-5);
    v.SetVelocity({0, 0, -30});
    v.GetVelocityVector()->GetValue(out);
    EXPECT_NEAR(out.z, -30, 1e-5);
    EXPECT_FLOAT_EQ(v.Abs.GetSpeed(), 30);
    // The rate is 100 / 1, so half a second takes 30 to 80, still along -Z.
    v.Step(0.5f);
    v.GetVelocityVector()->GetValue(out);
    EXPECT_NEAR(out.z, -80, 1e-4) << "the speed ramps toward the limit along the direction";
}

struct TForsageCase {
    const char* Name;
    float Start, Top, Floor, Up, Down;
    int FallAfter;  // steps before StartFalling; -1 never
    int Steps;
    float Dt;
    float Value;
    // As the rows show, 1 is rising, 3 falling and 0 idle.
    int32_t State;
    int Done;
};

TEST(NPCRamps, AfterburnerTable)
{
    // Rising gains 1000 / 2 * 0.5 = 250 a step, falling loses 1000 / 4 * 0.5 = 125. After six
    // falling steps the value is 250; a seventh would give 125, below the floor of 200, so the
    // ramp ends and keeps 250.
    const TForsageCase cases[] = {
        {"rises at top / accel time", 100, 1000, 200, 2, 4, -1, 1, 0.5f, 350, 1, 0},
        {"holds at the top", 100, 1000, 200, 2, 4, -1, 10, 0.5f, 1000, 1, 0},
        {"falls at top / decel time", 100, 1000, 200, 2, 4, 10, 11, 0.5f, 875, 3, 0},
        {"ends once, above the floor, idle", 100, 1000, 200, 2, 4, 10, 30, 0.5f, 250, 0, 1},
        {"zero times: at once", 100, 1000, 200, 0, 0, 1, 3, 0.1f, 1000, 0, 1},
    };
    for (const TForsageCase& c : cases) {
        TFired done;
        TPhForsageVelocityControl f(&CountDone, &done);
        f.Start(c.Start, c.Top, c.Floor, c.Up, c.Down);
        EXPECT_EQ(f.GetTop(), c.Top) << c.Name;
        for (int i = 0; i < c.Steps; ++i) {
            // Called before the step of the same index, so 10 means ten rising steps and the
            // eleventh already falls.
            if (i == c.FallAfter) f.StartFalling();
            f.Step(c.Dt);
        }
        EXPECT_FLOAT_EQ(f.GetValue(), c.Value) << c.Name;
        EXPECT_EQ(f.State, c.State) << c.Name;
        EXPECT_EQ(done.Count, c.Done) << c.Name;
    }
    TPhForsageVelocityControl still;
    still.Start(100, 1000, 50, 0, 0);
    still.Step(0);
    EXPECT_EQ(still.GetValue(), 100) << "zero times and a zero step: no NaN";
    still.StartFalling();
    // A zero step must not finish the fall even with a zero decel time: the value stays and the
    // state remains 3.
    still.Step(0);
    EXPECT_EQ(still.GetValue(), 100);
    EXPECT_EQ(still.State, 3);
    TPhForsageVelocityControl idle;
    idle.Step(1);
    EXPECT_EQ(idle.GetValue(), 0) << "idle does nothing";
    idle.Start(1, 2, 0, 1, 1);
    // Reset must clear the top as well as the state, without a step in between.
    idle.Reset();
    EXPECT_EQ(idle.State, 0);
    EXPECT_EQ(idle.GetTop(), 0);
}

}  // namespace
