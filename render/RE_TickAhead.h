#pragma once
// Asking ahead along the order units tick in. Thousands of units of one
// class tick one after another, in the same order every tick, and none of
// the lines a tick reads is cached any more: read one after another, each
// line is one more wait from memory. So every unit notes the unit that
// ticked right after it (its follower) and the addresses its own tick read
// beyond its own lines; ticking, it asks for its follower's lines and
// where that one's last tick read, and for the lines of the unit after
// that (whose notes are then at hand when that one's turn to ask comes).
// Addresses are only fetched, never read through: a stale one costs one
// fetch for nothing. A unit leaves the order before it goes.
//
// T asks for its own lines (void AskForLines() const) and holds its
// TTickAhead<T, N> as TickAhead_; TTickAhead<T, N> is its friend. A T whose
// reads follow from a few of them, or from its own fields, notes only those
// and asks for the rest itself (void AskForReads(const TReads&) const),
// writing and reading fewer notes every tick.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Where field, a member of self, lies in another object of the same class
// (0 for none): for addresses to ask for, never to read through.
template <class U>
uintptr_t FieldIn(const U* other, const U* self, const void* field)
{
    const auto offset = uintptr_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(self));
    return other ? reinterpret_cast<uintptr_t>(other) + offset : 0;
}

template <class T, size_t N>
class TTickAhead {
public:
    using TReads = std::array<uintptr_t, N>;

    TTickAhead() = default;
    TTickAhead(const TTickAhead&) = delete;
    TTickAhead& operator=(const TTickAhead&) = delete;

    // At the start of self's tick.
    void Start(T& self)
    {
        // In step with the order learnt, the unit before has asked for this
        // one's lines and reads and for its follower's lines already.
        const bool inStep = Leader_ && Last == Leader_;
        Note(self);
        if (!inStep) Ask(self, true);
        if (const T* next = Follower_) {
            if (inStep)
                AskReads(*next);
            else
                Ask(*next, true);
            if (const T* after = next->TickAhead_.Follower_) Ask(*after, false);
        }
    }
    // At the end of self's tick, with where it read.
    void End(const TReads& reads)
    {
        if constexpr (N > 0) Reads_ = reads;
    }
    // Before self goes: no unit names it afterwards.
    void Leave(const T& self)
    {
        if (Leader_) Leader_->TickAhead_.Follower_ = nullptr;
        if (Follower_) Follower_->TickAhead_.Leader_ = nullptr;
        Leader_ = Follower_ = nullptr;
        if (Last == &self) Last = nullptr;
    }
    const T* Follower() const { return Follower_; }

private:
    void Note(T& self)
    {
        T* last = Last;
        Last = &self;
        if (!last || last == &self) return;
        TTickAhead& before = last->TickAhead_;
        if (before.Follower_ == &self) return;
        if (before.Follower_) before.Follower_->TickAhead_.Leader_ = nullptr;
        if (Leader_) Leader_->TickAhead_.Follower_ = nullptr;
        before.Follower_ = &self;
        Leader_ = last;
    }
    static void Ask(const T& unit, bool reads)
    {
        unit.AskForLines();
        const TTickAhead& ahead = unit.TickAhead_;
        __builtin_prefetch(&ahead);
        if constexpr (N > 0) __builtin_prefetch(&ahead.Reads_.back());
        if (reads) AskReads(unit);
    }
    static void AskReads(const T& unit)
    {
        const TReads& reads = unit.TickAhead_.Noted();
        if constexpr (requires { unit.AskForReads(reads); })
            unit.AskForReads(reads);
        else
            for (uintptr_t at : reads)
                if (at) __builtin_prefetch(reinterpret_cast<const void*>(at));
    }

    struct TNothingNoted {};
    const TReads& Noted() const
    {
        static constexpr TReads none{};
        if constexpr (N > 0)
            return Reads_;
        else
            return none;
    }

    static inline T* Last = nullptr;  // the unit that ticked last
    T* Follower_ = nullptr;
    T* Leader_ = nullptr;  // the unit whose follower this one is
    // Takes no room while nothing is noted.
    [[no_unique_address]] std::conditional_t<(N > 0), TReads, TNothingNoted> Reads_{};
};
