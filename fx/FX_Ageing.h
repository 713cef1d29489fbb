#pragma once
// A life counted down by the same float step every tick (x := x - d, rounded
// each time), k ticks at once, with exactly the rounding of k single steps.
// Within one binade of x the grid is fixed, so every step that stays in it
// moves x by the same whole number of grid units (after at most one step when
// d falls on half a unit, which rounds to even): those steps are taken as one
// multiplication, and only the steps that cross into the next binade down are
// done as plain float subtractions. Costs one pass per binade crossed.
#include <bit>
#include <cstdint>
#include <limits>

namespace fxage {

inline constexpr uint64_t Never = std::numeric_limits<uint64_t>::max();

// d for which the closed steps hold: positive, finite and not subnormal.
inline bool Steppable(float d)
{
    return d >= std::numeric_limits<float>::min() && d <= std::numeric_limits<float>::max();
}

namespace detail {

// One binade of a positive normal x against a Steppable d: x = M * unit with
// 2^23 <= M < 2^24. Regular steps (x - d exactly at or above the binade's
// floor) take M to M - Step; Run is how many of them in a row are regular
// from M (0: the next step leaves the binade, do it in float); Stuck: regular
// steps that do not move x.
struct TBinade {
    uint32_t Bits;
    int64_t M;
    int64_t Step;
    uint64_t Run;
    bool Stuck;
};

inline void Plan(TBinade& b, uint32_t dBits)
{
    const int32_t ex = int32_t(b.Bits >> 23), ed = int32_t(dBits >> 23);
    const int64_t md = int64_t((dBits & 0x7FFFFFu) | 0x800000u);
    const int64_t q = b.M - (int64_t(1) << 23);
    b.Run = 0;
    b.Stuck = false;
    // d / unit = md / 2^r; with r <= 0 it is at least 2^23, more than q can be.
    const int32_t r = ex - ed;
    if (r <= 0) return;
    int64_t fl = 0, frac = 0, half = 0, one = 0;
    if (r < 40) {
        one = int64_t(1) << r;
        fl = md >> r;
        frac = md & (one - 1);
        half = one >> 1;
    } else {
        fl = 0;
        frac = 1;  // below half a unit, never a tie
        half = 2;
    }
    const int64_t ceilD = fl + (frac > 0 ? 1 : 0);
    if (q < ceilD) return;
    int64_t step = frac < half ? fl : fl + 1;
    if (frac == half) {
        // A tie rounds to an even M: from an odd M the first step is the
        // odd one, after it M stays even.
        const int64_t even = (fl & 1) == 0 ? fl : fl + 1;
        if (((b.M - even) & 1) != 0) {
            b.Step = even == fl ? fl + 1 : fl;
            b.Run = 1;
            return;
        }
        step = even;
    }
    b.Step = step;
    if (step == 0) {
        b.Stuck = true;
        b.Run = 1;
        return;
    }
    b.Run = uint64_t((q - ceilD) / step) + 1;
}

inline bool Normal(uint32_t bits)
{
    const uint32_t e = bits >> 23;
    return e != 0 && e < 255;  // positive (sign clear), normal, finite
}

}  // namespace detail

// x after k steps of x := x - d (float), for Steppable d.
inline float Advance(float x, float d, uint64_t k)
{
    const uint32_t dBits = std::bit_cast<uint32_t>(d);
    while (k > 0) {
        const uint32_t bits = std::bit_cast<uint32_t>(x);
        if (detail::Normal(bits)) {
            detail::TBinade b{bits, int64_t((bits & 0x7FFFFFu) | 0x800000u), 0, 0, false};
            detail::Plan(b, dBits);
            if (b.Stuck) return x;
            if (b.Run > 0) {
                const uint64_t n = b.Run < k ? b.Run : k;
                const int64_t m = b.M - int64_t(n) * b.Step;
                x = std::bit_cast<float>((bits & 0xFF800000u) | (uint32_t(m) & 0x7FFFFFu));
                k -= n;
                continue;
            }
        }
        const float next = x - d;
        // A fixed point (+inf, or a value d is too small to move) or NaN stays.
        if (next == x || next != next) return next;
        x = next;
        --k;
    }
    return x;
}

// The number of steps of x := x - d after which x is first not above 0
// (at least 1), or Never; for Steppable d.
inline uint64_t StepsToEnd(float x, float d)
{
    const uint32_t dBits = std::bit_cast<uint32_t>(d);
    uint64_t k = 0;
    for (;;) {
        const uint32_t bits = std::bit_cast<uint32_t>(x);
        if (detail::Normal(bits)) {
            detail::TBinade b{bits, int64_t((bits & 0x7FFFFFu) | 0x800000u), 0, 0, false};
            detail::Plan(b, dBits);
            if (b.Stuck) return Never;
            if (b.Run > 0) {
                // Regular steps stay in the binade: x stays above 0.
                const int64_t m = b.M - int64_t(b.Run) * b.Step;
                x = std::bit_cast<float>((bits & 0xFF800000u) | (uint32_t(m) & 0x7FFFFFu));
                k += b.Run;
                continue;
            }
        }
        const float next = x - d;
        ++k;
        if (!(next > 0)) return k;
        if (next == x) return Never;
        x = next;
    }
}

}  // namespace fxage
