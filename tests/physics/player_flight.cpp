// The player's flight model: the jet lag of the turn, the strafe slide and
// its bank, the quick reversal, and a ship at rest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "support/TestSupport.h"
#include "tests/physics/PlayerKit.h"

namespace {

using playerkit::TFakeRoll;

// GetValue writes into its argument, so this copies the jet's turn vector out for use inside an
// expression.
TD3DXVector3 OmegaOf(TRotateByJetComponent& jet)
{
    TD3DXVector3 w;
    jet.GetOmega()->GetValue(w);
    return w;
}

// One NaN or infinite component is enough to make the vector fail.
bool Finite(const TD3DXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Each step closes the share step / mass of the gap to the commanded rate: 0.03 / 0.25 = 0.12.
// From rest that gives 0.12, then 0.12 + 0.12 * 0.88 = 0.2256, and after n steps 1 - 0.88^n, which
// is 0.7215 at the tenth.
TEST(PlayerJet, LagsTowardTheCommandedRate)
{
    TFakeRoll roll;
    TRotateByJetComponent jet(&roll, 1, 0.25f);
    jet.SetInput(1, 0);
    const float expected[] = {0.12f, 0.2256f, 0.318528f, 0.40030464f, 0.47226808f,
                              0.53559591f, 0.5913244f, 0.64036547f, 0.68352161f, 0.72149902f};
    for (float want : expected) {
        jet.Step(0.03f);
        const TD3DXVector3 w = OmegaOf(jet);
        // The length and z are both held to the same value, so together they leave no room for a
        // turn about X or Y.
        EXPECT_NEAR(VecLength(w), want, 1e-5f);
        EXPECT_NEAR(w.z, want, 1e-5f) << "about +Z";
    }
    // A right input turns the nose from +X toward -Y: screen right under the
    // mirrored projection.
    TD3DXVector3 nose;
    jet.Rotate({1, 0, 0}, nose);
    EXPECT_LT(nose.y, 0);
    EXPECT_NEAR(VecLength(nose), 1, 1e-6f);
    // The rate about +Z comes back with the opposite sign to the z of the jet's own vector, so the
    // tenth value of the table appears negated.
    EXPECT_NEAR(jet.GetAngleRate({0, 0, 1}), -0.72149902f, 1e-5f);
}

// Two inputs must not add up to a turn sqrt(2) times faster. The length stays that of a single
// input, so y and z each hold about 0.7215 / 1.414 = 0.51 after ten steps.
TEST(PlayerJet, BothInputsCommandTheSameRateOnTheDiagonal)
{
    TFakeRoll roll;
    TRotateByJetComponent single(&roll, 1, 0.25f), both(&roll, 1, 0.25f);
    single.SetInput(1, 0);
    both.SetInput(1, 1);
    for (int i = 0; i < 10; ++i) {
        single.Step(0.03f);
        both.Step(0.03f);
    }
    const TD3DXVector3 w = OmegaOf(both);
    EXPECT_NEAR(VecLength(w), VecLength(OmegaOf(single)), 1e-5f);
    EXPECT_NEAR(w.y, w.z, 1e-6f) << "the diagonal of side and up";
    EXPECT_GT(w.z, 0);
    // Starting from 0 shows that GetInputs really writes both values. They come back as given, 1
    // and 1, not scaled down to the diagonal.
    float h = 0, v = 0;
    both.GetInputs(h, v);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(v, 1);
}

TEST(PlayerJet, WithoutInputTheTurnShrinksByTheLagFactor)
{
    TFakeRoll roll;
    TRotateByJetComponent jet(&roll, 1, 0.25f);
    jet.SetInput(1, 0);
    for (int i = 0; i < 5; ++i) jet.Step(0.03f);
    // Zero input commands a rate of 0; it does not stop the turn at once. The same lag now works
    // downward: 0.4723 becomes 0.4723 * 0.88 = 0.4156 after one step.
    jet.SetInput(0, 0);
    float prev = VecLength(OmegaOf(jet));
    for (int i = 0; i < 5; ++i) {
        jet.Step(0.03f);
        const float now = VecLength(OmegaOf(jet));
        EXPECT_NEAR(now, prev * 0.88f, 1e-6f);
        prev = now;
    }
}

// A mass of 0 divided by zero; a mass under a step overshot the command.
TEST(PlayerJet, SmallMassesReachTheCommandWithoutOvershoot)
{
    // Both masses are shorter than the 0.03 step, so the share is full and the rate must be 1 from
    // step 0 on, not just at the end. Unlimited, 0.03 / 0.01 would move three times the gap.
    for (float mass : {0.0f, 0.01f}) {
        TFakeRoll roll;
        TRotateByJetComponent jet(&roll, 1, mass);
        jet.SetInput(1, 0);
        for (int i = 0; i < 20; ++i) {
            jet.Step(0.03f);
            const TD3DXVector3 w = OmegaOf(jet);
            ASSERT_TRUE(Finite(w)) << "mass " << mass;
            EXPECT_NEAR(VecLength(w), 1, 1e-5f) << "mass " << mass << " step " << i;
        }
    }
}

// A flight component with its surroundings, flying +X at the given speed. Create takes the
// addresses of Params, Roll and Position, so they live here as members and outlast the component.
struct TPlayerScope {
    explicit TPlayerScope(float maxVelocity = 100, float speed = 0)
    {
        Params.MaxVelocity = maxVelocity;
        Params.CurMaxVelocity = speed;
        Params.AccelerateTime = 1;
        Params.MaxRotateVelocity = 1;
        Params.RotateMass = 0.25f;
        Orientation = new MatrixClass();
        Player = new TPlayerPhysicComponent();
        Player->Create(&Roll, &Position, Orientation, &Params);
        Player->Velocity->SetVelocity({speed, 0, 0});
    }
    ~TPlayerScope()
    {
        // The component was given Orientation, so it goes first, while the matrix still exists.
        Player->Free();
        Orientation->Free();
    }
    TShipPhysicParams Params;
    TFakeRoll Roll;
    TVector3d Position;
    MatrixClass* Orientation;
    TPlayerPhysicComponent* Player;
};

double Distance(const TVector3d& a, const TVector3d& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The slide bends the path and adds no speed: a tick at speed 100 covers 100 * 0.02 = 2 units
// however far the strafe has come. Strafe closes a tenth of its gap per tick, so ten ticks give 1
// - 0.9^10 = 0.6513.
TEST(PlayerStrafe, EasesTowardTheInputAndKeepsTheDistancePerStep)
{
    TPlayerScope s(100, 100);
    s.Player->SetStrafe(1);
    for (int i = 0; i < 10; ++i) {
        const TVector3d before = s.Position;
        s.Player->Tick(0.02f);
        EXPECT_NEAR(Distance(before, s.Position), 100 * 0.02, 1e-4) << "step " << i;
    }
    EXPECT_NEAR(s.Player->Strafe, 0.6513f, 1e-4f);
    EXPECT_GT(s.Position.y, 0) << "slides along the side axis";
    s.Player->SetStrafeReverse(1);
    // StrafeInput changes at once, without a tick; Strafe is the eased value that follows it.
    EXPECT_EQ(s.Player->StrafeInput, -1);
    s.Player->StopStrafe();
    EXPECT_EQ(s.Player->StrafeInput, 0);
}

// The strafe's roll rate is scaled by speed / limit, but by no less than 0.4. So 60 of 100 gives
// 0.6, while 30 of 100 would give 0.3 and is raised to 0.4. With a limit of 0, a moving ship takes
// the full share and a resting one the floor.
TEST(PlayerStrafe, BankShareHasAFloorOfFortyPercent)
{
    struct TCase {
        float MaxVelocity, Speed, Share;
    };
    const TCase cases[] = {{100, 100, 1}, {100, 60, 0.6f}, {100, 30, 0.4f}, {100, 0, 0.4f},
                           // A limit of 0 took a NaN or infinite share.
                           {0, 50, 1}, {0, 0, 0.4f}};
    for (const TCase& c : cases) {
        TPlayerScope s(c.MaxVelocity, c.Speed);
        s.Player->SetStrafe(1);
        // StrafeStep is called directly here, without Tick, so the test has to set the step length
        // itself.
        s.Player->StepTime = 0.02f;
        s.Player->StrafeStep();
        // This has to stop the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(s.Roll.Rates.empty());
        const float strafe = s.Player->Strafe;
        EXPECT_NEAR(s.Roll.Rates.back().Rate, c.Share * strafe * 1, 1e-6f) << c.MaxVelocity << " " << c.Speed;
        EXPECT_TRUE(Finite(s.Player->EffectiveVelocity));
    }
}

TEST(PlayerFlight, AtRestNothingChanges)
{
    TPlayerScope s(100, 0);
    const TD3DXMatrix start = s.Orientation->Matrix;
    for (int i = 0; i < 100; ++i) s.Player->Tick(0.02f);
    EXPECT_EQ(s.Position.x, 0);
    EXPECT_EQ(s.Position.y, 0);
    EXPECT_EQ(s.Position.z, 0);
    // A comparison of bytes, not of near values: a hundred idle ticks may not leave even a
    // rounding error in the matrix.
    EXPECT_EQ(std::memcmp(&s.Orientation->Matrix, &start, sizeof start), 0);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The nose and the velocity are read from separate places, so both are checked for the turn. The
// velocity may change only its direction; its length stays 100.
TEST(PlayerFlight, TurnsItsNoseAndItsPathUnderInput)
{
    TPlayerScope s(100, 100);
    s.Player->SetInput(1, 0);
    for (int i = 0; i < 30; ++i) s.Player->Tick(0.03f);
    TD3DXVector3 f, v;
    s.Player->GetForward(f);
    s.Player->Velocity->GetVelocityVector()->GetValue(v);
    EXPECT_LT(f.y, -0.1f) << "a right input: toward -Y";
    EXPECT_LT(v.y, -0.1f);
    EXPECT_NEAR(VecLength(v), 100, 1e-3f);
    EXPECT_TRUE(Finite(f));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST(PlayerFlight, RotationParamsReachBothJets)
{
    TPlayerScope s;
    // Params is changed after Create, and ApplyRotationParams takes no arguments, so the component
    // has to read the new values through the pointer it was given. Both jets must get them, or
    // they would turn at different rates.
    s.Params.MaxRotateVelocity = 2;
    s.Params.RotateMass = 0.5f;
    s.Player->ApplyRotationParams();
    for (TRotateByJetComponent* jet : {s.Player->Rotator->Jet, s.Player->PathJet}) {
        EXPECT_EQ(jet->Traction->Force->MaxRate, 2);
        EXPECT_EQ(jet->Traction->Mass, 0.5f);
    }
}

TEST(PlayerFlight, ForwardWithoutOrientationIsX)
{
    TShipPhysicParams params;
    TFakeRoll roll;
    TVector3d position;
    auto* p = new TPlayerPhysicComponent();
    // With no matrix to read a nose from, GetForward answers the unit +X axis.
    p->Create(&roll, &position, nullptr, &params);
    TD3DXVector3 f;
    p->GetForward(f);
    EXPECT_EQ(f.x, 1);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.z, 0);
    p->Free();
}

// Answers a forward set by the test; records the inputs.
class TFakePlayer : public IPhPlayerPhysicComponent {
public:
    // The horizontal input goes to x and the vertical one to y; z is unused.
    void SetInput(float h, float v) override { Inputs.push_back({h, v, 0}); }
    void GetForward(TD3DXVector3& out) override { out = Forward; }
    TD3DXVector3 Forward{1, 0, 0};
    std::vector<TD3DXVector3> Inputs;
};

// The control compares the present nose with the one given to Start and lets go of the inputs once
// their cosine is down to 0.3, about 72.5 degrees. The rows share one control, so the released row
// has to come last.
TEST(PlayerTurn180, HoldsTheInputsUntilTheNoseIsFarEnough)
{
    TFakePlayer player;
    int done = 0;
    // The callback gets the pointer passed after it, here the counter, so done shows how often the
    // end was announced.
    TPlayerRotate180Control c(&player, [](void* d) { ++*static_cast<int*>(d); }, &done);
    c.Start({1, 0, 0}, 3, 0);
    EXPECT_TRUE(c.IsActive());
    EXPECT_EQ(c.c_HIntensity, 1) << "3 is used as 1";
    c.Start({0, 1, 0}, -1, 0);
    EXPECT_EQ(c.c_HIntensity, 1) << "a restart is ignored";
    EXPECT_EQ(c.StartForward.x, 1);
    struct TCase {
        float Cos;
        bool Released;
    };
    for (TCase k : {TCase{0.9f, false}, TCase{0.31f, false}, TCase{0.3f, true}}) {
        // A unit vector in the XY plane whose cosine with the starting +X is exactly Cos; for 0.9
        // the y is about 0.436.
        player.Forward = {k.Cos, std::sqrt(1 - k.Cos * k.Cos), 0};
        c.Step(0.03f);
        ASSERT_FALSE(player.Inputs.empty());
        if (k.Released) {
            EXPECT_EQ(player.Inputs.back().x, 0);
            EXPECT_EQ(done, 1);
            EXPECT_FALSE(c.IsActive());
        } else {
            EXPECT_EQ(player.Inputs.back().x, 1) << k.Cos;
            EXPECT_EQ(done, 0);
        }
    }
}

// With both intensities 0 the ship would never turn and the control would never end, so Start
// reports it, throws and stays inactive.
TEST(PlayerTurn180, NoInputIsReportedAndStartsNothing)
{
    TFakePlayer player;
    TPlayerRotate180Control c(&player, nullptr, nullptr);
    EXPECT_THROW(c.Start({1, 0, 0}, 0, 0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(
        "TPlayerRotate180Control.CheckIntensity() : (c_HIntensity = 0) and (c_VIntensity = 0)"));
    EXPECT_FALSE(c.IsActive());
}

TEST(PlayerTurn180, TheComponentEndsItsReversal)
{
    TShipPhysicParams params;
    params.MaxRotateVelocity = 3;
    params.RotateMass = 0.25f;
    params.MaxVelocity = params.CurMaxVelocity = 100;
    params.AccelerateTime = 1;
    TFakeRoll roll;
    TVector3d position;
    auto* orientation = new MatrixClass();
    auto* velocity = new TPhVector();
    auto* angular = new TPhVector();
    velocity->SetValue({100, 0, 0});
    auto* p = new TPlayerCollisionPhysicComponent(nullptr, &roll, &position, velocity, angular, orientation, &params);
    p->Turn180(1, 0);
    EXPECT_TRUE(p->Turning180);
    int ticks = 0;
    // The limit of 500 ticks, 15 seconds of flight, keeps a reversal that never ends from hanging
    // the test.
    while (p->Turning180 && ticks < 500) {
        p->Tick(0.03f);
        ++ticks;
    }
    EXPECT_FALSE(p->Turning180);
    TD3DXVector3 f;
    p->GetForward(f);
    EXPECT_LE(f.x, 0.3f);
    // Set to 1 first, so that only a GetInputs that writes the released zeros can pass.
    float h = 1, v = 1;
    p->GetInputs(h, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
    EXPECT_NEAR(velocity->GetLength(), 100, 1e-3f) << "the unit's vector follows";
    EXPECT_GT(angular->GetLength(), 0);
    // The component works on vectors and a matrix that the test created, so it is freed before
    // them and the test frees them itself.
    p->Free();
    velocity->Free();
    angular->Free();
    orientation->Free();
}

// The speed climbs past the usual limit of 100 to the top of 200, and stopping lets it run out
// over later ticks.
TEST(PlayerForsage, RunsItsCurveAndEndsBelowTheLimit)
{
    TShipPhysicParams params;
    params.MaxVelocity = params.CurMaxVelocity = 100;
    params.AccelerateTime = 1;
    TFakeRoll roll;
    TVector3d position;
    auto* orientation = new MatrixClass();
    auto* velocity = new TPhVector();
    velocity->SetValue({100, 0, 0});
    auto* p = new TPlayerCollisionPhysicComponent(nullptr, &roll, &position, velocity, nullptr, orientation, &params);
    p->StopForsage();
    EXPECT_FALSE(p->IsForsage()) << "nothing to stop";
    p->StartForsage(200, 1, 1);
    EXPECT_TRUE(p->IsForsage());
    EXPECT_EQ(p->GetForsageTop(), 200);
    // 60 ticks are 1.2 seconds, enough for the speed to settle at the top.
    for (int i = 0; i < 60; ++i) p->Tick(0.02f);
    EXPECT_NEAR(velocity->GetLength(), 200, 1e-2f);
    p->StopForsage();
    // The forsage may still be on just after StopForsage, so the loop ticks until it ends, for 2
    // seconds at most.
    for (int i = 0; i < 100 && p->IsForsage(); ++i) p->Tick(0.02f);
    EXPECT_FALSE(p->IsForsage());
    p->Free();
    velocity->Free();
    orientation->Free();
}

}  // namespace
