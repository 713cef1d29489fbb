// Subscriptions, messages, Free/Release and the deferred-destruction queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "support/TestSupport.h"

namespace {

// Checks how engine objects notify subscribers, drop links when freed and wait in the destruction
// queue, using a probe subclass that writes each message and each free as a line of text. The
// lines go through one shared pointer to the running test's log, so a whole sequence of events is
// compared as a list of strings. Probes act from inside their handlers, which lets a list or the
// queue change while it is being walked. The random tests drive a real list and a plain vector
// through the same steps and demand equal answers.
std::vector<std::string>* Journal = nullptr;

// A subscriber that records what it is told and can act inside the handler.
class TProbe : public TEngineObject {
public:
    explicit TProbe(std::string name) : Name(std::move(name)) {}
    const char* ClassName() const override { return "TProbe"; }
    // The journal line is written before the handler runs, so whatever the handler sets off is
    // listed after it. The base call comes last and is not reached when the handler throws.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override
    {
        if (Journal) Journal->push_back(Name + ":" + std::to_string(msg));
        // A copy: the handler may replace itself while it runs.
        if (auto handler = OnMessage) handler(sender, msg);
        TEngineObject::Message(sender, msg, param);
    }
    // Journals first, then runs OnFree, then the base Free, so objects freed from inside OnFree
    // are listed after this one. No member of the probe is touched after the base Free.
    void Free() override
    {
        if (Journal) Journal->push_back("free " + Name);
        if (auto handler = OnFree) handler();
        TEngineObject::Free();
    }
    std::string Name;
    std::function<void(TEngineObject*, int32_t)> OnMessage;
    std::function<void()> OnFree;
};

class EngineObject : public ::testing::Test {
protected:
    void SetUp() override { Journal = &Log; }
    void TearDown() override
    {
        // Empties the queue while Journal still points at Log, so a test that leaves released
        // objects behind cannot pass them on to the next test.
        EODestroyManager().Process();
        Journal = nullptr;
    }
    std::vector<std::string> Log;
};

TEST_F(EngineObject, NotifyTellsEverySubscriberInOrder)
{
    auto* src = new TProbe("src");
    auto* a = new TProbe("a");
    auto* b = new TProbe("b");
    src->AddSubscriber(a);
    src->AddSubscriber(b);
    src->NotifyAllSubscribers(5, 0);
    // Fixes the order as the order of subscribing, and shows that src itself gets no line.
    EXPECT_EQ(Log, (std::vector<std::string>{"a:5", "b:5"}));
    EXPECT_EQ(src->Subscribers().size(), 2u) << "codes other than 1 leave the list alone";
    src->Free();
    a->Free();
    b->Free();
}

TEST_F(EngineObject, NotificationTable)
{
    // Each row: what the second subscriber does while told; what the list is
    // after the pass; who is told in a second pass.
    struct Row {
        const char* name;
        // In the run below self is b, next is c, and late is a probe that has not subscribed yet.
        std::function<void(TEngineObject* src, TProbe* self, TProbe* next, TProbe* late)> act;
        std::vector<std::string> firstPass;
        std::vector<std::string> secondPass;
        size_t countAfter;
    };
    // Removing an entry during a pass must not shift the ones behind it. When b removes itself, c
    // is still told in the same pass, where a plain erase would move c into b's place and skip it.
    // An entry added during the pass waits for the next one.
    const std::vector<Row> rows = {
        {"nothing", [](TEngineObject*, TProbe*, TProbe*, TProbe*) {}, {"a:7", "b:7", "c:7"}, {"a:7", "b:7", "c:7"}, 3},
        {"removes itself", [](TEngineObject* src, TProbe* self, TProbe*, TProbe*) { src->RemoveSubscriber(self); },
         {"a:7", "b:7", "c:7"}, {"a:7", "c:7"}, 2},
        {"removes the next", [](TEngineObject* src, TProbe*, TProbe* next, TProbe*) { src->RemoveSubscriber(next); },
         {"a:7", "b:7"}, {"a:7", "b:7"}, 2},
        {"adds a subscriber", [](TEngineObject* src, TProbe*, TProbe*, TProbe* late) { src->AddSubscriber(late); },
         {"a:7", "b:7", "c:7"}, {"a:7", "b:7", "c:7", "late:7"}, 4},
        {"nested pass", [](TEngineObject* src, TProbe* self, TProbe*, TProbe*) {
             self->OnMessage = nullptr;  // one level deep
             // The inner pass runs to its end inside b's message, telling a, b and c, before the
             // outer pass goes on to c. That gives a, b, then a, b, c, then c: six lines.
             src->NotifyAllSubscribers(7, 0);
         },
         {"a:7", "b:7", "a:7", "b:7", "c:7", "c:7"}, {"a:7", "b:7", "c:7"}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Log.clear();
        auto* src = new TProbe("src");
        auto* a = new TProbe("a");
        auto* b = new TProbe("b");
        auto* c = new TProbe("c");
        auto* late = new TProbe("late");
        src->AddSubscriber(a);
        src->AddSubscriber(b);
        src->AddSubscriber(c);
        // Capturing row by reference is fine because the handler is reset on its first call,
        // within this turn of the loop.
        b->OnMessage = [&row, src, b, c, late](TEngineObject*, int32_t) {
            auto act = row.act;
            // Makes the action happen once, so the second pass shows only what the list has
            // become. The closure being run is the copy held by Message, so it outlives this
            // reset.
            b->OnMessage = nullptr;
            act(src, b, c, late);
        };
        src->NotifyAllSubscribers(7, 0);
        EXPECT_EQ(Log, row.firstPass);
        EXPECT_EQ(src->Subscribers().size(), row.countAfter) << "holes are compacted when the pass ends";
        // The size alone would not reveal a hole that was left in the list, so each entry is
        // looked at too.
        for (auto* s : src->Subscribers()) EXPECT_NE(s, nullptr);
        Log.clear();
        src->NotifyAllSubscribers(7, 0);
        EXPECT_EQ(Log, row.secondPass);
        // Keeps the clean-up out of the log, as each Free would add its own line and src may still
        // tell its subscribers.
        Journal = nullptr;
        for (TProbe* p : {src, a, b, c, late}) p->Free();
        Journal = &Log;
    }
}

TEST_F(EngineObject, RemovalDuringPassKeepsOrderOfOthers)
{
    auto* src = new TProbe("src");
    std::vector<TProbe*> subs;
    for (const char* n : {"a", "b", "c", "d"}) {
        subs.push_back(new TProbe(n));
        src->AddSubscriber(subs.back());
    }
    // Capturing by reference works because the only pass that calls this ends inside the test. The
    // removed probe d stands behind the one being told, so its slot is emptied before the pass
    // gets there.
    subs[1]->OnMessage = [&](TEngineObject*, int32_t) {
        subs[1]->OnMessage = nullptr;
        src->RemoveSubscriber(subs[3]);
    };
    src->NotifyAllSubscribers(2, 0);
    EXPECT_EQ(Log, (std::vector<std::string>{"a:2", "b:2", "c:2"})) << "a slot cleared mid-pass is skipped";
    ASSERT_EQ(src->Subscribers().size(), 3u);
    // The list a, b, c, d became a, b, c and a hole. Closing the hole must leave the other three
    // in their old order.
    EXPECT_EQ(src->Subscribers()[0], subs[0]);
    EXPECT_EQ(src->Subscribers()[1], subs[1]);
    EXPECT_EQ(src->Subscribers()[2], subs[2]);
    Journal = nullptr;
    src->Free();
    for (auto* s : subs) s->Free();
}

TEST_F(EngineObject, LinkThenFreeEitherSideLeavesNoReference)
{
    // The first turn frees b and keeps a, the second frees a and keeps b, so both ends of the link
    // are tried.
    for (int freeFirst = 0; freeFirst < 2; ++freeFirst) {
        auto* a = new TProbe("a");
        auto* b = new TProbe("b");
        a->Link(b);
        EXPECT_TRUE(a->IsSubscriber(b));
        EXPECT_TRUE(b->IsSubscriber(a));
        TProbe* gone = freeFirst ? a : b;
        TProbe* kept = freeFirst ? b : a;
        gone->Free();
        // The kept object must have dropped the freed one by now, or its own Free on the next line
        // would send a message to an object that is gone.
        EXPECT_TRUE(kept->Subscribers().empty());
        kept->Free();
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(EngineObject, FreeWithoutSubscribersSendsNothing)
{
    auto* a = new TProbe("a");
    // The handle is read while the object lives, because the look-up after Free needs the number
    // and the object can no longer be asked for it.
    uint32_t id = a->Handle();
    EXPECT_EQ(FindObjectByHandle(id), a);
    a->Free();
    // With nobody subscribed the only line is the probe's own Free, so the object does not send
    // itself a message either.
    EXPECT_EQ(Log, (std::vector<std::string>{"free a"}));
    EXPECT_EQ(FindObjectByHandle(id), nullptr) << "a freed object leaves the handle table";
}

TEST_F(EngineObject, MessageOneFromUnknownSenderIsHarmless)
{
    auto* a = new TProbe("a");
    auto* stranger = new TProbe("stranger");
    auto* other = new TProbe("other");
    a->AddSubscriber(other);
    // One-way: the stranger's Free tells a, which never subscribed to it.
    stranger->AddSubscriber(a);
    stranger->Free();
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_EQ(a->Subscribers().size(), 1u) << "nothing of a's own list is removed";
    a->Free();
    other->Free();
}

TEST_F(EngineObject, TheHexIsTheHandleInEightUpperCaseDigits)
{
    // Names of copied units are built from it: the text must stay the
    // formatted print's.
    std::vector<TProbe*> made;
    // Handles count upwards, so forty in a row take the last digit through A to F and would show
    // lower-case letters.
    for (int i = 0; i < 40; ++i) made.push_back(new TProbe("p"));
    for (TProbe* p : made) {
        // Eight digits and the closing zero. A handle of 26 gives 0000001A.
        char expected[9];
        std::snprintf(expected, sizeof expected, "%08X", p->Handle());
        EXPECT_EQ(p->GetHex(), expected);
    }
    for (TProbe* p : made) p->Free();
}

TEST_F(EngineObject, HandlesAreNeverReused)
{
    auto* a = new TProbe("a");
    uint32_t first = a->Handle();
    EXPECT_EQ(a->GetHex().size(), 8u);
    a->Free();
    auto* b = new TProbe("b");
    // Greater, not merely different: a new object must not take over a freed handle, or an old
    // handle kept somewhere would find the wrong object.
    EXPECT_GT(b->Handle(), first);
    EXPECT_EQ(FindObjectByHandle(first), nullptr);
    b->Free();
}

TEST_F(EngineObject, ReleaseDefersUntilProcess)
{
    auto* a = new TProbe("a");
    a->Release();
    EXPECT_TRUE(Log.empty()) << "a released object stays usable until the pass";
    // Process returns how many objects it freed itself, which the queue tests below rely on to
    // tell its own frees from frees made by others.
    EXPECT_EQ(EODestroyManager().Process(), 1);
    EXPECT_EQ(Log, (std::vector<std::string>{"free a"}));
}

TEST_F(EngineObject, ReleaseTwiceIsReported)
{
    auto* a = new TProbe("a");
    a->Release();
    // Under the test recorder a report that would halt the program throws EShutdownRequested
    // instead, so the test can go on and look at the state left behind.
    EXPECT_THROW(a->Release(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TEngineObject.Release: already in list:" + a->GetHex() + "_TProbe"));
    // The refused second Release must leave a single entry. With two, the pass would free the same
    // object twice.
    EXPECT_EQ(EODestroyManager().Process(), 1);
}

TEST_F(EngineObject, FreeThatReleasesMoreIsOnePass)
{
    auto* a = new TProbe("a");
    auto* b = new TProbe("b");
    auto* c = new TProbe("c");
    auto* d = new TProbe("d");
    // Runs while the queue is being worked through and appends to it. The queue holds a and d at
    // the start, a's Free adds b and c behind d, and the same pass goes on until all four are
    // freed.
    a->OnFree = [b, c] {
        b->Release();
        c->Release();
    };
    a->Release();
    d->Release();
    EXPECT_EQ(EODestroyManager().Process(), 4);
    EXPECT_EQ(Log, (std::vector<std::string>{"free a", "free d", "free b", "free c"}));
    EXPECT_EQ(EODestroyManager().Count(), 0u);
}

TEST_F(EngineObject, FreeOfReleasedObjectLeavesTheQueue)
{
    auto* a = new TProbe("a");
    auto* b = new TProbe("b");
    a->Release();
    b->Release();
    a->Free();  // early: the pass must not free it again
    EXPECT_EQ(EODestroyManager().Process(), 1);
    EXPECT_EQ(Log, (std::vector<std::string>{"free a", "free b"}));
}

TEST_F(EngineObject, FreeDuringPassOfLaterQueuedObject)
{
    auto* a = new TProbe("a");
    auto* b = new TProbe("b");
    // Here b leaves the queue while the pass stands at a. The pass must notice that, or it would
    // free b a second time.
    a->OnFree = [b] { b->Free(); };
    a->Release();
    b->Release();
    EXPECT_EQ(EODestroyManager().Process(), 1) << "b was freed by a, not by the pass";
    EXPECT_EQ(Log, (std::vector<std::string>{"free a", "free b"}));
}

TEST_F(EngineObject, FaultInSubscriberIsReportedWithClassNames)
{
    auto* src = new TProbe("src");
    auto* bad = new TProbe("bad");
    src->AddSubscriber(bad);
    bad->OnMessage = [](TEngineObject*, int32_t) { throw std::runtime_error("boom"); };
    // The handler's runtime_error does not come out as it is: the notifying object reports it, and
    // the report's halt is what reaches the caller.
    EXPECT_THROW(src->NotifyAllSubscribers(9, 0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(
        "TEngineObject.NotifyAllSubscribers AV: (feo as IEngineObject).Message: self.classname: TProbe, "
        "feo.classname: TProbe"));
    EXPECT_EQ(yorv_test::Reports().back().Flags, "mhl");
    // Freeing src sends bad a last message, and the handler would throw again from there.
    bad->OnMessage = nullptr;
    // The pass was cut short by the throw: balance it before freeing.
    src->EndUseList();
    Journal = nullptr;
    src->Free();
    bad->Free();
}

TEST_F(EngineObject, NilSubscriberEndsTheProcess)
{
    auto* a = new TProbe("a");
    // The null is refused with a report before anything is stored, so a can be freed as usual at
    // the end.
    EXPECT_THROW(a->AddSubscriber(nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TEngineObject.AddSubscriber: _Subscriber=nil: INVALID SUBSCRIBER"));
    EXPECT_THROW(a->RemoveSubscriber(nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TEngineObject.RemoveSubscriber: _Subscriber=nil"));
    a->Free();
}

TEST_F(EngineObject, UnbalancedEndUseListIsShownAndGoesOn)
{
    auto* a = new TProbe("a");
    // An end with no begin before it is reported but does not throw, unlike the null subscriber
    // above.
    a->EndUseList();
    EXPECT_TRUE(yorv_test::Reported("TEngineObject.EndUseList: ListUsersCount<0"));
    // Makes up for the surplus EndUseList before the object is freed.
    a->BeginUseList();
    a->Free();
}

TEST_F(EngineObject, ClearIntfIfSameObject)
{
    auto* a = new TProbe("a");
    auto* b = new TProbe("b");
    TProbe* stored = a;
    EXPECT_FALSE(ClearIntfIfSameObject(b, stored));
    EXPECT_EQ(stored, a);
    EXPECT_TRUE(ClearIntfIfSameObject(a, stored));
    EXPECT_EQ(stored, nullptr);
    // The first match already set the variable to null, so a second call with the same object
    // finds nothing to clear and answers false.
    EXPECT_FALSE(ClearIntfIfSameObject(a, stored));
    a->Free();
    b->Free();
}

// Random adds (repeats too), removals (checked and unchecked), membership
// tests and passes that remove and add must give the lists and the
// notification order a plain list gives. Of each step's choices the first
// addCases add; lists run from a few entries to maxSteps.
void RandomStepsAgainstThePlainList(uint32_t addCases, uint32_t maxSteps, uint32_t seed)
{
    std::vector<TProbe*> pool;
    for (int i = 0; i < 90; ++i) pool.push_back(new TProbe("p" + std::to_string(i)));
    // A small generator whose whole sequence follows from the seed, so a failing run can be
    // repeated. The unsigned arithmetic wraps by definition, and the shift drops the low bits,
    // which repeat after short cycles in a generator of this kind.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 40; ++round) {
        auto* src = new TProbe("src");
        std::vector<TEngineObject*> plain;
        // Removes the first matching entry of the model. During a pass it leaves a null in its
        // place, since the handler's cursor and n are positions in this vector and an erase would
        // shift them.
        auto removePlain = [&plain](TEngineObject* s, bool inPass) {
            auto it = std::find(plain.begin(), plain.end(), s);
            if (it == plain.end()) return false;
            *it = nullptr;
            if (!inPass) std::erase(plain, nullptr);
            return true;
        };
        const uint32_t steps = 20 + next(maxSteps);
        for (uint32_t step = 0; step < steps; ++step) {
            // Odd rounds draw from only 12 probes, so the same one is often added several times.
            // Even rounds draw from all 90.
            TProbe* p = pool[next(round % 2 ? 12 : uint32_t(pool.size()))];
            // With addCases 3 the pick runs from 0 to 5: 0 to 2 add, 3 removes, 4 makes a pass and
            // 5 compares the lists, so half the steps add. With addCases 1 only a quarter do.
            const uint32_t pick = next(addCases + 3);
            if (pick < addCases) {
                src->AddSubscriber(p);
                // A repeated subscriber gets a second entry, and is then told once for each.
                plain.push_back(p);
                continue;
            }
            switch (pick - addCases) {
                case 0: {
                    const bool had = std::find(plain.begin(), plain.end(), p) != plain.end();
                    if (step % 2) {
                        // The single look-up form answers and removes as the pair does.
                        ASSERT_EQ(src->RemoveSubscriberIfPresent(p), had);
                        if (had) removePlain(p, false);
                        break;
                    }
                    ASSERT_EQ(src->IsSubscriber(p), had);
                    if (had) {
                        src->RemoveSubscriber(p);
                        removePlain(p, false);
                    } else {
                        // The unchecked form throws for an absent subscriber, and the later
                        // comparisons show that the list was left as it was.
                        EXPECT_THROW(src->RemoveSubscriber(p), std::out_of_range);
                    }
                    break;
                }
                case 1: {
                    // A pass in which the told remove others and add.
                    // The told must be the plain list's live entries that
                    // were there when the pass began, in order.
                    const size_t n = plain.size();
                    // The position in the model of the next entry due to be told. With a, b, c and
                    // n of 3, if a removes b the model is a, null, c, and the next call steps over
                    // position 1 and expects c at 2.
                    size_t cursor = 0;
                    for (TProbe* q : pool)
                        q->OnMessage = [&, q](TEngineObject*, int32_t) {
                            while (cursor < n && !plain[cursor]) ++cursor;
                            EXPECT_TRUE(cursor < n && plain[cursor] == q);
                            ++cursor;
                            if (next(3) == 0) {
                                TProbe* r = pool[next(uint32_t(pool.size()))];
                                // The first entry of r may lie behind the cursor, ahead of it, or
                                // be the one being told. Each case only leaves a null, and the
                                // cursor never goes back.
                                if (src->IsSubscriber(r)) {
                                    src->RemoveSubscriber(r);
                                    removePlain(r, true);
                                }
                            }
                            if (next(5) == 0) {
                                TProbe* r = pool[next(uint32_t(pool.size()))];
                                src->AddSubscriber(r);
                                // Lands at position n or later, so the model does not expect it to
                                // be told in this pass. Growing the vector does no harm, as the
                                // handlers use positions and not iterators.
                                plain.push_back(r);
                            }
                        };
                    src->NotifyAllSubscribers(7, 0);
                    // The handlers refer to n and cursor, which end with this block, while the
                    // probes live on to be told again in later passes.
                    for (TProbe* q : pool) q->OnMessage = nullptr;
                    while (cursor < n && !plain[cursor]) ++cursor;
                    EXPECT_EQ(cursor, n) << "every live subscriber told";
                    // Closes the model's holes at the moment the real list closes its own, after
                    // the pass.
                    std::erase(plain, nullptr);
                    break;
                }
                default:
                    ASSERT_EQ(src->Subscribers(), plain);
                    break;
            }
        }
        ASSERT_EQ(src->Subscribers(), plain);
        std::vector<TEngineObject*> told;
        for (TProbe* q : pool) q->OnMessage = [&told, q](TEngineObject*, int32_t) { told.push_back(q); };
        src->NotifyAllSubscribers(7, 0);
        // Freeing src below can still message the probes, and the pool outlives told, so no
        // handler may keep its reference.
        for (TProbe* q : pool) q->OnMessage = nullptr;
        EXPECT_EQ(told, plain);
        src->Free();
    }
    for (TProbe* p : pool) p->Free();
}

// Long lists keep an index of their subscribers: lists up to three times
// the index's length.
TEST_F(EngineObject, LongSubscriberListsActAsThePlainList)
{
    // Without a journal the probes skip building a line of text for each message of these long
    // runs.
    Journal = nullptr;
    RandomStepsAgainstThePlainList(3, 400, 12345);
    Journal = &Log;
}

// One or two subscribers sit in the object, more in an array: lists that
// keep crossing between the two, with holes left by passes on either side.
TEST_F(EngineObject, ShortSubscriberListsActAsThePlainList)
{
    Journal = nullptr;
    // Each seed makes 40 lists of 20 to 79 steps, with one step in four adding, so the lists stay
    // short and keep growing and shrinking around two entries.
    for (uint32_t seed = 1; seed <= 60; ++seed) RandomStepsAgainstThePlainList(1, 60, seed);
    Journal = &Log;
}

}  // namespace
