// Lives counted down many float steps at once: every count and every value
// the same, bit for bit, as the steps taken one at a time.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fx/FX_Ageing.h"

namespace {

float StepBy(float x, float d, uint64_t k)
{
    for (uint64_t i = 0; i < k; ++i) x = x - d;
    return x;
}

uint64_t StepsByOne(float x, float d, uint64_t limit)
{
    for (uint64_t k = 1; k <= limit; ++k) {
        x = x - d;
        if (!(x > 0)) return k;
    }
    return fxage::Never;
}

// Lives and steps as the jets see them and the awkward ones: powers of two,
// their neighbours, steps falling on half a grid unit, steps too small to move.
struct TCase {
    float X, D;
};

std::vector<TCase> Cases(uint32_t seed, int n)
{
    std::mt19937 rng(seed);
    std::vector<TCase> out;
    std::uniform_real_distribution<float> life(0.0f, 3.0f), ms(0.5f, 40.0f);
    std::uniform_int_distribution<int> kind(0, 7), ex(-8, 3), odd(1, 255), shift(0, 30);
    for (int i = 0; i < n; ++i) {
        float x = life(rng), d = ms(rng) * 0.001f;
        switch (kind(rng)) {
        case 0: x = std::ldexp(1.0f, ex(rng)); break;
        case 1: x = std::nextafter(std::ldexp(1.0f, ex(rng)), 0.0f); break;
        case 2: x = std::nextafter(std::ldexp(1.0f, ex(rng)), 10.0f); break;
        case 3: d = std::ldexp(float(odd(rng)), -shift(rng) - 8); break;  // few mantissa bits: ties
        case 4: d = 16 * 0.001f; break;
        case 5: d = std::ldexp(1.0f, -shift(rng) - 2); break;
        case 6: x = std::bit_cast<float>(std::bit_cast<uint32_t>(x) | 1u); break;  // odd mantissa
        default: break;
        }
        out.push_back({x, d});
    }
    return out;
}

TEST(AgeingSteps, ManyStepsAtOnceMatchSingleSteps)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint64_t> ks(0, 3000);
    for (const TCase& c : Cases(11, 4000)) {
        ASSERT_TRUE(fxage::Steppable(c.D));
        const uint64_t k = ks(rng);
        const float want = StepBy(c.X, c.D, k), got = fxage::Advance(c.X, c.D, k);
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
            << "x " << c.X << " d " << c.D << " k " << k;
    }
}

TEST(AgeingSteps, EveryPrefixOfOneRunMatches)
{
    for (const TCase& c : Cases(23, 300)) {
        float x = c.X;
        for (uint64_t k = 0; k < 400; ++k) {
            ASSERT_EQ(std::bit_cast<uint32_t>(fxage::Advance(c.X, c.D, k)), std::bit_cast<uint32_t>(x))
                << "x " << c.X << " d " << c.D << " k " << k;
            x = x - c.D;
        }
    }
}

TEST(AgeingSteps, TheEndComesOnTheSameStep)
{
    for (const TCase& c : Cases(31, 4000)) {
        constexpr uint64_t limit = 2'000'000;
        const uint64_t want = StepsByOne(c.X, c.D, limit), got = fxage::StepsToEnd(c.X, c.D);
        // Past the limit the single steps did not see the end.
        if (want == fxage::Never && got != fxage::Never) {
            ASSERT_GT(got, limit) << "x " << c.X << " d " << c.D;
            continue;
        }
        ASSERT_EQ(got, want) << "x " << c.X << " d " << c.D;
    }
}

TEST(AgeingSteps, OddValues)
{
    const float inf = INFINITY, nan = NAN;
    EXPECT_EQ(fxage::StepsToEnd(0.0f, 0.016f), 1u);
    EXPECT_EQ(fxage::StepsToEnd(-1.0f, 0.016f), 1u);
    EXPECT_EQ(fxage::StepsToEnd(nan, 0.016f), 1u);
    EXPECT_EQ(fxage::StepsToEnd(1e-40f, 0.016f), 1u);  // subnormal
    EXPECT_EQ(fxage::StepsToEnd(inf, 0.016f), fxage::Never);
    EXPECT_EQ(fxage::StepsToEnd(1e9f, 0.016f), fxage::Never) << "too small a step to move it";
    EXPECT_EQ(fxage::Advance(inf, 0.016f, 10), inf);
    EXPECT_TRUE(std::isnan(fxage::Advance(nan, 0.016f, 10)));
    EXPECT_EQ(fxage::Advance(1e9f, 0.016f, 1'000'000'000'000ull), 1e9f);
    // 2^20 moved by a step that reaches it only below the power of two.
    const float p = std::ldexp(1.0f, 20), d = std::ldexp(1.0f, -5) * 0.75f;
    EXPECT_EQ(std::bit_cast<uint32_t>(fxage::Advance(p, d, 100)), std::bit_cast<uint32_t>(StepBy(p, d, 100)));
    EXPECT_FALSE(fxage::Steppable(0));
    EXPECT_FALSE(fxage::Steppable(-0.016f));
    EXPECT_FALSE(fxage::Steppable(1e-40f));
    EXPECT_FALSE(fxage::Steppable(inf));
    EXPECT_FALSE(fxage::Steppable(nan));
}

}  // namespace
