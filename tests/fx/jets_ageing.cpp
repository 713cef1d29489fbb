// Trail points aged between reads: over long random runs (steady and changing
// tick lengths, lifetimes scaled with thrust, colour changes, sources at rest,
// reads near and far apart, strips built), every point's remaining life and
// colour and the trail's length are those of ageing every point every tick.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "core/misc.h"
#include "fx/JetKit.h"

namespace {

using jetkit::TJetTest;

// The ageing every tick, as the trail did it: colour from the life before
// the tick, then the tick off the life, then the dead ones out.
struct TReferenceTrail {
    struct TPoint {
        float LifeTime, Remaining;
        uint32_t Color;
    };
    std::vector<TPoint> Points;

    void Age(float dt, uint32_t color)
    {
        const float alpha = float(color >> 24) / 255.0f;
        for (TPoint& p : Points) {
            p.Color = ScaleColorRGB(color, alpha * FXBaseClass::LifeFraction(p.LifeTime, p.Remaining));
            p.Remaining -= dt * 0.001f;
        }
        std::erase_if(Points, [](const TPoint& p) { return !(p.Remaining > 0); });
    }
    // One point laid at the source: age 0 while it moves, its whole life at rest.
    bool Emit(float lifeTime, uint32_t color, bool moving)
    {
        if (Points.size() >= FXJetClass::MaxPoints) return false;
        Points.push_back({lifeTime, lifeTime - (moving ? 0.0f : lifeTime), Points.empty() ? (color & 0x00FFFFFFu) : color});
        return true;
    }
};

class JetAgeing : public TJetTest {
protected:
    void Compare(FXJetClass* jet, const TReferenceTrail& ref, int step)
    {
        ASSERT_EQ(jet->GetPointCount(), ref.Points.size()) << "step " << step;
        for (size_t i = 0; i < ref.Points.size(); ++i) {
            const FXJetPointRec& p = jet->GetPoint(i);
            ASSERT_EQ(std::bit_cast<uint32_t>(p.Remaining), std::bit_cast<uint32_t>(ref.Points[i].Remaining))
                << "step " << step << " point " << i << ": " << p.Remaining << " against " << ref.Points[i].Remaining;
            ASSERT_EQ(std::bit_cast<uint32_t>(p.LifeTime), std::bit_cast<uint32_t>(ref.Points[i].LifeTime));
            ASSERT_EQ(p.Color, ref.Points[i].Color) << "step " << step << " point " << i;
        }
    }
    // The end the ageing goes by is the one each point shows.
    void CompareEnds(const FXJetClass* jet, int step)
    {
        for (size_t i = 0; i < jet->GetPointCount(); ++i) {
            const FXJetPointRec& p = jet->GetPoint(i);
            ASSERT_EQ(jet->GetKeptEnd(i), uint64_t(p.End[0]) | uint64_t(p.End[1]) << 32)
                << "step " << step << " point " << i;
        }
    }
    void RandomRun(uint32_t seed, int steps)
    {
        std::mt19937 rng(seed);
        auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
        std::uniform_real_distribution<float> anyMs(0.5f, 45.0f), factor(0.02f, 2.5f);
        Flight->Velocity = {1000, 0, 0};
        const int32_t pooled = TrailPointPool()->GetPool()->GetCount();
        FXJetClass* jet = Spawn("rj");
        ASSERT_NE(jet, nullptr);
        TReferenceTrail ref;
        float dt = 16;
        int readEvery = 1;
        float x = 0;
        for (int step = 0; step < steps; ++step) {
            if (chance(0.02)) dt = anyMs(rng);           // a new steady length
            else if (chance(0.03)) dt = chance(0.5) ? 16.0f : 33.333f;
            const float thisDt = chance(0.05) ? anyMs(rng) : chance(0.01) ? 0.0f : dt;  // one odd tick
            if (chance(0.03)) jet->ScaleLifeTime(factor(rng));
            if (chance(0.01)) jet->SetColor(0x10000000u * uint32_t(rng() % 16) | (rng() & 0xFFFFFFu));
            const bool moving = !chance(0.02);
            Flight->Velocity = moving ? TD3DXVector3{1000, 0, 0} : TD3DXVector3{};
            x += 20;
            MoveShip({x, 0, 0});

            const uint64_t emitted = jet->GetEmittedCount();
            jet->Tick(thisDt);
            ref.Age(thisDt, jet->GetColor());
            const bool laid = ref.Emit(jet->GetJetLifeTime(), jet->GetColor(), moving);
            ASSERT_EQ(jet->GetEmittedCount() - emitted, laid ? 1u : 0u) << "step " << step;
            ASSERT_EQ(jet->GetPointCount(), ref.Points.size()) << "step " << step;
            // The points live in the jet, but each still holds one slot of the pool.
            ASSERT_EQ(TrailPointPool()->GetPool()->GetCount() - pooled, int32_t(jet->GetPointCount()))
                << "step " << step;

            if (chance(0.01)) readEvery = chance(0.3) ? 1 : int(rng() % 400) + 2;
            if (step % readEvery == 0) Compare(jet, ref, step);
            CompareEnds(jet, step);
            if (chance(0.02)) {
                jet->BuildStrip(IdentityMatrix);
                jet->ReleaseStrip();
            }
            if (HasFatalFailure()) return;
        }
        Compare(jet, ref, steps);
    }
};

TEST_F(JetAgeing, LongRandomRunsAgeAsEveryTick)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        RandomRun(seed, 6000);
        if (HasFatalFailure()) return;
    }
}

// A source at rest lays a point that ends at the next tick: the emptied trail
// lays the next one where the last one lay (one line a tick), the same points.
TEST_F(JetAgeing, AnEmptiedTrailStartsAgainAtItsFirstEntry)
{
    Flight->Velocity = {};
    FXJetClass* jet = Spawn("rj");
    jet->ScaleLifeTime(0.05f);  // 0.1 s: a moving trail dies out in seven ticks
    TReferenceTrail ref;
    const FXJetPointRec* first = nullptr;
    for (int step = 0; step < 200; ++step) {
        if (step == 100) Flight->Velocity = {1000, 0, 0};
        if (step == 150) Flight->Velocity = {};
        MoveShip({float(step) * 20, 0, 0});
        jet->Tick(16);
        ref.Age(16, jet->GetColor());
        ref.Emit(jet->GetJetLifeTime(), jet->GetColor(), step >= 100 && step < 150);
        Compare(jet, ref, step);
        if (HasFatalFailure()) return;
        if (!first) first = &jet->GetPoint(0);
        if (step < 100 || step >= 160) ASSERT_EQ(&jet->GetPoint(0), first) << "step " << step;
    }
}

TEST_F(JetAgeing, ASteadyTickEndsEachPointOnItsOwnTick)
{
    // Lifetimes scaled every tick, so the ends are out of order along the trail.
    Flight->Velocity = {1000, 0, 0};
    FXJetClass* jet = Spawn("rj");
    TReferenceTrail ref;
    for (int step = 0; step < 2000; ++step) {
        jet->ScaleLifeTime(0.05f + 0.4f * float((step * 7919) % 13) / 13.0f);
        MoveShip({float(step) * 20, 0, 0});
        jet->Tick(16);
        ref.Age(16, jet->GetColor());
        ref.Emit(jet->GetJetLifeTime(), jet->GetColor(), true);
        ASSERT_EQ(jet->GetPointCount(), ref.Points.size()) << "step " << step;
        if (step % 97 == 0) Compare(jet, ref, step);
        CompareEnds(jet, step);
        if (HasFatalFailure()) return;
    }
    Compare(jet, ref, 2000);
}

}  // namespace
