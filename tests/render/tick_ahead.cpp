// Asking ahead along the tick order: each unit learns the one that ticked
// after it, follows a changed order, and a unit that leaves is named by no
// other (under the address sanitizer, a unit freed while still named would
// be read on the next tick).
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "render/RE_TickAhead.h"

namespace {

struct TUnit {
    using TAhead = TTickAhead<TUnit, 2>;
    friend class TTickAhead<TUnit, 2>;
    void AskForLines() const { __builtin_prefetch(this); }
    void Tick()
    {
        TickAhead_.Start(*this);
        TickAhead_.End({reinterpret_cast<uintptr_t>(this), 0});
    }
    ~TUnit() { TickAhead_.Leave(*this); }
    const TUnit* Follower() const { return TickAhead_.Follower(); }
    TAhead TickAhead_;
};

std::vector<std::unique_ptr<TUnit>> Units(size_t n)
{
    std::vector<std::unique_ptr<TUnit>> v;
    for (size_t i = 0; i < n; ++i) v.push_back(std::make_unique<TUnit>());
    return v;
}

TEST(TickAhead, EachUnitLearnsTheOneTickedAfterIt)
{
    auto u = Units(3);
    for (int pass = 0; pass < 2; ++pass)
        for (auto& x : u) x->Tick();
    EXPECT_EQ(u[0]->Follower(), u[1].get());
    EXPECT_EQ(u[1]->Follower(), u[2].get());
    EXPECT_EQ(u[2]->Follower(), u[0].get()) << "the next pass starts with the first";

    // Another order: every link follows it, none is left twice.
    for (size_t i : {2u, 1u, 0u}) u[i]->Tick();
    EXPECT_EQ(u[2]->Follower(), u[1].get());
    EXPECT_EQ(u[1]->Follower(), u[0].get());
    EXPECT_EQ(u[0]->Follower(), nullptr) << "its follower leads another now";
    u[2]->Tick();
    EXPECT_EQ(u[0]->Follower(), u[2].get());
    EXPECT_EQ(u[1]->Follower(), u[0].get());
}

TEST(TickAhead, AUnitThatGoesIsNamedByNone)
{
    // Goes in the middle, last, and first of the order, then the rest tick on.
    for (size_t gone : {1u, 3u, 0u}) {
        auto u = Units(4);
        for (int pass = 0; pass < 2; ++pass)
            for (auto& x : u) x->Tick();
        const TUnit* leader = gone ? u[gone - 1].get() : u[3].get();
        ASSERT_EQ(leader->Follower(), u[gone].get());
        u[gone].reset();
        EXPECT_EQ(leader->Follower(), nullptr) << gone;
        for (int pass = 0; pass < 2; ++pass)
            for (auto& x : u)
                if (x) x->Tick();
        for (auto& x : u)
            if (x) EXPECT_NE(x->Follower(), nullptr) << gone;
    }
}

TEST(TickAhead, TheLastTickedGoingLeavesNoTrace)
{
    auto u = Units(2);
    u[0]->Tick();
    u[1]->Tick();
    u[1].reset();  // the unit that ticked last
    u[0]->Tick();  // would name the gone one as its leader
    u.push_back(std::make_unique<TUnit>());
    u[2]->Tick();
    EXPECT_EQ(u[0]->Follower(), u[2].get());
}

}  // namespace

// A unit that asks for its reads itself is handed its own notes, as they
// were at the end of its last tick; with no notes, it is still asked.
struct TAskingUnit {
    using TAhead = TTickAhead<TAskingUnit, 1>;
    friend class TTickAhead<TAskingUnit, 1>;
    void AskForLines() const {}
    void AskForReads(const TAhead::TReads& noted) const { Asked.push_back({this, noted[0]}); }
    void Tick(uintptr_t note)
    {
        TickAhead_.Start(*this);
        TickAhead_.End({note});
    }
    ~TAskingUnit() { TickAhead_.Leave(*this); }
    TAhead TickAhead_;
    static inline std::vector<std::pair<const TAskingUnit*, uintptr_t>> Asked;
};

struct TUnnotedUnit {
    using TAhead = TTickAhead<TUnnotedUnit, 0>;
    friend class TTickAhead<TUnnotedUnit, 0>;
    void AskForLines() const {}
    void AskForReads(const TAhead::TReads&) const { ++Asked; }
    void Tick()
    {
        TickAhead_.Start(*this);
        TickAhead_.End({});
    }
    ~TUnnotedUnit() { TickAhead_.Leave(*this); }
    TAhead TickAhead_;
    static inline int Asked = 0;
};

TEST(TickAhead, AUnitAskingForItsReadsGetsItsNotes)
{
    TAskingUnit u[3];
    for (int pass = 0; pass < 3; ++pass)
        for (uintptr_t i = 0; i < 3; ++i) u[i].Tick(10 * uintptr_t(pass) + i);
    // In step, each unit asks for its follower's reads before that one ticks.
    TAskingUnit::Asked.clear();
    for (uintptr_t i = 0; i < 3; ++i) u[i].Tick(30 + i);
    ASSERT_EQ(TAskingUnit::Asked.size(), 3u);
    EXPECT_EQ(TAskingUnit::Asked[0], std::make_pair(static_cast<const TAskingUnit*>(&u[1]), uintptr_t(21)));
    EXPECT_EQ(TAskingUnit::Asked[1], std::make_pair(static_cast<const TAskingUnit*>(&u[2]), uintptr_t(22)));
    EXPECT_EQ(TAskingUnit::Asked[2], std::make_pair(static_cast<const TAskingUnit*>(&u[0]), uintptr_t(30)))
        << "the first's notes from this pass";

    TUnnotedUnit v[2];
    for (int pass = 0; pass < 2; ++pass)
        for (auto& x : v) x.Tick();
    EXPECT_GT(TUnnotedUnit::Asked, 0);
}
