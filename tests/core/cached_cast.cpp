// The remembered cast answers as dynamic_cast does: down, across to an
// interface, failing, from a base held twice in one object, from null, and
// over more classes than it keeps answers for, in random order.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "core/eClasses.h"

namespace {

// Unrelated to TBase, so a cast from a TBase pointer has to go across through the object's real
// class.
struct IFace {
    virtual ~IFace() = default;
    int Tag = 7;
};
struct IOther {
    virtual ~IOther() = default;
};
struct TBase {
    virtual ~TBase() = default;
    int Base = 1;
};
struct TLeft : TBase {
    int Left = 2;
};
struct TRight : TBase {
    int Right = 3;
};
// Two TBase parts: which one a TBase* names decides the answer.
struct TBoth : TLeft, TRight, IFace {
    int Both = 4;
};
// Each N makes a distinct class. Pad grows with it (5 ints for N = 4, 10 for N = 9), which in
// usual layouts puts the IFace part of TManyFace at different distances from the start. An offset
// remembered for one class would then be wrong for another.
template <int N>
struct TMany : TBase, IOther {
    int Pad[N + 1] = {};
};
template <int N>
struct TManyFace : TMany<N>, IFace {};

// U is deduced, so the pointer's static type takes part in the question. The second call repeats
// it at once, when the answer may come from memory instead of a fresh cast.
template <class T, class U>
void ExpectSame(U* p, const char* what)
{
    EXPECT_EQ(CachedCast<T>(p), dynamic_cast<T*>(p)) << what;
    EXPECT_EQ(CachedCast<T>(p), dynamic_cast<T*>(p)) << what << ", asked again";
}

TEST(CachedCast, AnswersAsDynamicCast)
{
    TBoth both;
    // A direct conversion from TBoth to TBase is ambiguous, hence the step through TLeft or
    // TRight. Both pointers name the same object at different addresses, so the real class alone
    // does not settle the offset to add.
    TBase* asLeft = static_cast<TLeft*>(&both);
    TBase* asRight = static_cast<TRight*>(&both);
    TLeft left;
    TBase* plain = &left;
    // The second round asks everything again after the other answers have been stored in between.
    for (int round = 0; round < 2; ++round) {
        ExpectSame<TBoth>(asLeft, "down from the left base");
        ExpectSame<TBoth>(asRight, "down from the right base");
        ExpectSame<TLeft>(asLeft, "to the left part");
        ExpectSame<TLeft>(asRight, "to the left part from the right");
        ExpectSame<TRight>(asLeft, "to the right part from the left");
        ExpectSame<IFace>(asLeft, "across from the left");
        ExpectSame<IFace>(asRight, "across from the right");
        // A TLeft has no IFace part. The failure must come back as null when repeated, not as a
        // pointer moved by some offset.
        ExpectSame<IFace>(plain, "across, failing");
        ExpectSame<TBoth>(plain, "down, failing");
        ExpectSame<const TLeft>(static_cast<const TBase*>(plain), "const");
    }
    EXPECT_EQ(CachedCast<TBoth>(static_cast<TBase*>(nullptr)), nullptr);
    // Reading Tag shows that the pointer really lands on the IFace part; a merely non-null result
    // would not.
    EXPECT_EQ(CachedCast<IFace>(asRight)->Tag, 7);
}

TEST(CachedCast, ManyClassesInRandomOrder)
{
    // Twelve classes with mixed answers: TMany has IOther but no IFace, TManyFace has both, and
    // TLeft and TRight have neither.
    std::vector<std::unique_ptr<TBase>> objects;
    objects.push_back(std::make_unique<TMany<0>>());
    objects.push_back(std::make_unique<TMany<1>>());
    objects.push_back(std::make_unique<TMany<2>>());
    objects.push_back(std::make_unique<TMany<3>>());
    objects.push_back(std::make_unique<TManyFace<4>>());
    objects.push_back(std::make_unique<TManyFace<5>>());
    objects.push_back(std::make_unique<TManyFace<6>>());
    objects.push_back(std::make_unique<TManyFace<7>>());
    objects.push_back(std::make_unique<TManyFace<8>>());
    objects.push_back(std::make_unique<TManyFace<9>>());
    objects.push_back(std::make_unique<TLeft>());
    objects.push_back(std::make_unique<TRight>());
    // The fixed seed gives the same order in every run, so a failing i can be reproduced.
    std::mt19937 random(77);
    for (int i = 0; i < 20000; ++i) {
        TBase* p = objects[random() % objects.size()].get();
        ASSERT_EQ(CachedCast<IFace>(p), dynamic_cast<IFace*>(p)) << i;
        ASSERT_EQ(CachedCast<IOther>(p), dynamic_cast<IOther*>(p)) << i;
        ASSERT_EQ(CachedCast<TLeft>(p), dynamic_cast<TLeft*>(p)) << i;
        // Asks for IFace again from another static type, where the distance to it differs. TLeft
        // and TRight give null here and are skipped.
        IOther* other = dynamic_cast<IOther*>(p);
        if (other) ASSERT_EQ(CachedCast<IFace>(other), dynamic_cast<IFace*>(other)) << i;
    }
}

}  // namespace
