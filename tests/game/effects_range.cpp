// Range effects and the magnet: who counts as within reach, when the
// universal range effect reports (once) and when it keeps counting, and
// which rockets and mines the magnet sets off. 125 ms ticks.
#include "ObjectsKit.h"
#include "game/ge_magnet.h"
#include "game/ge_rangefx.h"

using yorv_test::Reports;

namespace {

// Hits are observed through the Lua global fired: a thing made by Thing() appends its name when
// its destroyed event runs. The string therefore shows which things were set off, in what order
// and how often.
class RangeEffects : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        ObjectsKit::SetUp();
        M.RunCommand("fired = ''");
        Holder = Ship("holder");
        Tick();
    }
    // With body false the radius and position are ignored, and the object exists in the tree
    // without a place in space.
    TBaseGameSceneObject* Thing(const std::string& name, int32_t soClass, float r, const TD3DXVector3& p,
                                bool body = true)
    {
        auto* obj = NewGameNode<TBaseGameSceneObject>(name, Obj);
        obj->SetSOClass(soClass);
        if (body) Body(obj, r, p);
        obj->OnDestroyed()->SetCode("fired = fired .. '" + name + " '");
        return obj;
    }
    // The link carries the name of its object, so a test can find it in the list by that name. A
    // radius of 0 asks the effect to take the radius from the object's body.
    TGameObjectRangedLink* Entry(TGameObjsLinksList* list, TBaseGameObject* obj, float radius)
    {
        auto* e = NewGameNode<TGameObjectRangedLink>(obj->Name(), list);
        e->Obj()->SetValue(obj);
        e->Radius()->SetValue(radius);
        return e;
    }
    // The effect is enabled while its lists are still empty. Nothing is counted until the next
    // tick, so entries added before that tick are in the first count.
    TGameUniversalRangeEffect* Universal()
    {
        auto* fx = NewGameNode<TGameUniversalRangeEffect>("range", Holder->Effects());
        fx->OnEnable()->Event();
        return fx;
    }
    TGameEvent* Ev(TGameObjectEffect* fx, const char* name)
    {
        return static_cast<TGameEvent*>(fx->Events()->Find(name));
    }
    std::string Fired() { return LuaEvalStr("fired"); }

    TGameObject* Holder = nullptr;
};

// The distance is rounded, the two radii are subtracted, the result is rounded again and must be
// below 0. A distance of 3 with radii 0 and 4 gives -1 and is in; two points at the same place
// with no radius give 0 and are out.
TEST_F(RangeEffects, TouchRule)
{
    struct Case {
        float Distance, R1, R2;
        bool In;
    };
    const Case cases[] = {
        {10, 5, 5, false},     // 10 - 10 = 0: not below 0
        {10, 5, 4.6f, false},  // 0.4 rounds to 0
        {10, 5, 5.6f, true},   // -0.6 rounds to -1
        {10.4f, 5, 5.5f, false},  // the distance rounds to 10 first: -0.5 rounds to 0 (halves to even)
        {10.6f, 5, 5.6f, false},  // 11 - 10.6 = 0.4 -> 0
        {0, 0, 0, false},
        {3, 0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Distance << " " << c.R1 << "+" << c.R2);
        EXPECT_EQ(RangedTouch({0, 0, 0}, c.R1, {c.Distance, 0, 0}, c.R2), c.In);
    }
}

TEST_F(RangeEffects, CountsAndTheEventsFiredOnce)
{
    struct Case {
        const char* What;
        // The centre and the entries have radius 5, so an entry at 8 gives 8-10 = -2 and is in,
        // while one at 100 gives 90 and is out.
        std::vector<float> Objs2At;  // x of each entry of objs2; < -500: no body
        // Just this one event gets code. In the last case the outcome is "all" but the text
        // belongs to "one", so nothing fires and the effect stays.
        const char* Event;          // the event given text
        const char* Fired;          // "" keeps counting
        int32_t In, Out;
    };
    const Case cases[] = {
        {"none: objs2 empty", {}, "onNoneInRange", "none ", 0, 0},
        {"all in reach", {8, -8}, "onAllInRange", "all ", 2, 0},
        {"one of two", {8, 100}, "onOneInRange", "one ", 1, 1},
        {"none of two", {100, 200}, "onNoneInRange", "none ", 0, 2},
        {"a bodiless object is out", {8, -1000}, "onOneInRange", "one ", 1, 1},
        {"all in, but only 'one' has text", {8, -8}, "onOneInRange", "", 2, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        M.RunCommand("fired = ''");
        // Things stay in the tree after their case, so their names carry the case number to keep
        // them apart.
        TBaseGameSceneObject* centre = Thing("c" + std::to_string(++n), 2, 5, {0, 0, 0});
        // The plain range effect shows the counts; the universal one, given
        // the same entries, reports from them and may be gone after the tick.
        auto* counter = NewGameNode<TGameRangeEffect>("counter", Holder->Effects());
        counter->OnEnable()->Event();
        TGameUniversalRangeEffect* fx = Universal();
        // The effect may be freed during the tick, after which its pointer must not be used. A
        // handle can still be asked about: it then finds no object.
        const uint32_t handle = fx->Handle();
        for (TGameRangeEffect* e : {static_cast<TGameRangeEffect*>(counter), static_cast<TGameRangeEffect*>(fx)})
            Entry(e->Objs1(), centre, 5);
        int k = 0;
        for (float x : c.Objs2At) {
            const std::string name = "o" + std::to_string(n) + "_" + std::to_string(++k);
            // The value -1000 is a marker, not a place: the test x > -500 turns it into an object
            // without a body.
            TBaseGameSceneObject* obj = Thing(name, 2, 5, {x, 0, 0}, x > -500);
            Entry(counter->Objs2(), obj, 5);
            Entry(fx->Objs2(), obj, 5);
        }
        const std::string event = c.Event;
        const char* word = event == "onAllInRange" ? "all" : event == "onOneInRange" ? "one" : "none";
        Ev(fx, c.Event)->SetCode(std::string("fired = fired .. '") + word + " '");
        Tick();
        EXPECT_EQ(counter->InRadiusAll(), c.In);
        EXPECT_EQ(counter->OutRadiusAll(), c.Out);
        EXPECT_EQ(Fired(), c.Fired);
        EXPECT_EQ(FindObjectByHandle(handle) == nullptr, *c.Fired != 0) << "reported and gone";
        Tick();
        EXPECT_EQ(Fired(), c.Fired) << "once";
        EXPECT_EQ(FindObjectByHandle(handle) == nullptr, *c.Fired != 0) << "a silent one keeps counting";
        // Only an effect that stayed silent still exists here; one that reported has already
        // removed itself. The tick below lets the deletions take effect before the next case.
        if (*c.Fired == 0) fx->Delete();
        counter->Delete();
        Tick();
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(RangeEffects, WithoutTextItKeepsCountingAndDropsEmptyLinks)
{
    TGameUniversalRangeEffect* fx = Universal();
    TBaseGameSceneObject* a = Thing("a", 2, 5, {0, 0, 0});
    // Radius 0 on purpose: the first tick replaces it with the radius of the body. With it b at 8
    // is within reach and the thing at 50 is not, which gives the counts 1 and 1.
    Entry(fx->Objs1(), a, 0);
    TGameObjectRangedLink* gone = Entry(fx->Objs2(), Thing("b", 2, 5, {8, 0, 0}), 5);
    Entry(fx->Objs2(), Thing("far", 2, 5, {50, 0, 0}), 5);
    for (int i = 0; i < 3; ++i) {
        Tick();
        EXPECT_EQ(fx->InRadiusAll(), 1);
        EXPECT_EQ(fx->OutRadiusAll(), 1);
    }
    float r = 0;
    a->GetBRU()->GetBounds(nullptr, nullptr, &r);
    auto* first = static_cast<TGameObjectRangedLink*>(fx->Objs1()->Find("a"));
    EXPECT_EQ(first->Radius()->GetValue(), r) << "radius 0 takes the body's, stored back";
    // The handle is read while the link exists, since the tick below frees it.
    const uint32_t goneHandle = gone->Handle();
    gone->Obj()->SetValue(nullptr);
    Tick();
    EXPECT_EQ(FindObjectByHandle(goneHandle), nullptr) << "the empty link deleted";
    // The slot itself is gone from the list, not merely set to null, so one child remains and only
    // the far thing is counted.
    EXPECT_EQ(fx->Objs2()->Children()->size(), 1u) << "packed";
    EXPECT_EQ(fx->InRadiusAll(), 0);
    EXPECT_EQ(fx->OutRadiusAll(), 1);
    EXPECT_FALSE(fx->IsDeleted());
    fx->OnDisable()->Event();
    Tick();
    EXPECT_EQ(fx->OutRadiusAll(), 1) << "no tick while disabled";
    EXPECT_TRUE(Reports().empty());
}

// The centre has radius 10 and the others 5. A thing at 15 just touches and is set off, although
// RangedTouch would call a gap of 0 out of reach. The one of class 2 at the same place is passed
// over, and so is the one without a body.
TEST_F(RangeEffects, MagnetWithSplashZeroSetsOffOnlyTouchingRocketsAndMines)
{
    TBaseGameSceneObject* centre = Thing("centre", 2, 10, {0, 0, 0});
    Thing("touching", 3, 5, {15, 0, 0});
    Thing("overlapping", 14, 5, {0, 12, 0});
    Thing("apart", 3, 5, {16, 0, 0});
    Thing("mineApart", 14, 5, {0, 0, -16});
    Thing("ship", 2, 5, {15, 0, 0});
    Thing("bodiless", 3, 5, {}, false);
    auto* magnet = NewGameNode<TMagnitEffect>("magnet", Holder->Effects());
    void* p = nullptr;
    ASSERT_TRUE(magnet->QueryInterface(IID_IMagnitEffect, &p));
    static_cast<IMagnitEffect*>(p)->SetSplash(0);
    // The object to measure from is handed over as the event's data, so it has to be set before
    // the enable event fires.
    magnet->OnEnable()->SetEventData(centre);
    magnet->OnEnable()->Event();
    EXPECT_EQ(magnet->DamagingObject()->GetValue(), centre);
    Tick();
    EXPECT_EQ(Fired(), "touching overlapping ");
    // Splash widens the reach: at 16 the gap is 16-15 = 1, which splash 0 leaves out and splash 1
    // takes in.
    static_cast<IMagnitEffect*>(p)->SetSplash(1);
    Tick();
    // The things outlive being set off, because their destroyed event only runs code here. The
    // first two therefore appear again, followed by the two that the splash has added, in the
    // order they were made.
    EXPECT_EQ(Fired(), "touching overlapping touching overlapping apart mineApart ") << "every tick";
    magnet->OnDisable()->Event();
    Tick();
    EXPECT_EQ(Fired(), "touching overlapping touching overlapping apart mineApart ");
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
