#pragma once
// A small repeatable random source for the physics tests' random steps.
#include <cstdint>

namespace phystest {

struct TRandom {
    uint32_t Seed;
    uint32_t Next(uint32_t n)
    {
        Seed = Seed * 1664525u + 1013904223u;
        return (Seed >> 8) % n;
    }
    float Coord(float span) { return (float(Next(1u << 20)) / float(1u << 20) - 0.5f) * span; }
};

}  // namespace phystest
