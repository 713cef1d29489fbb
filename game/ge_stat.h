#pragma once
// The statistics counters.
class TStatictics {
public:
    virtual ~TStatictics() = default;
    // Recomputes the summary values of every counter (at shut-down).
    virtual void Calculate() {}
};

extern TStatictics* Statistics;
