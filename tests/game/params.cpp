// Parameters: text conversions per class, clamps and rate ticks, change
// handlers, links by name (at once and through "linked"), free links and
// stale handles, the statistics list and the engine-power hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_events.h"
#include "game/ge_param.h"
#include "support/GameChildren.h"
#include "support/TreeElsewhere.h"
#include "support/TestSupport.h"

namespace {

// The fixture builds the global tree, empties its tick lists and hangs test nodes under
// obj.holder. Debug paths run from the node up to the root, so a node x reads as
// ->x->holder->obj->_G in the expected messages.
class Params : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before the global tree is built, so TearDown can demand the same number once the
        // tree is freed again.
        LiveAtStart = LiveObjectCount();
        CreateGlobalObjects();
        CreateGlobalLists();
        // The player's own events and timers are not what these tests count:
        // it goes, and its emptied slots with it.
        GetRootList("player")->Delete();
        for (const char* name : {"created", "ticked"}) {
            auto* list = dynamic_cast<tTickedObjects*>(GetRootList(name));
            // A dt of 0 lets the lists work off what was deleted without moving any value.
            // Clearing the children afterwards makes later Ticked->Count() checks start from 0.
            list->Tick(0);
            list->Tick(0);
            list->MutableChildren()->clear();
        }
        GetRootList("deleted")->Tick(0);
        Obj = GetRootList("obj");
        Holder = NewGameNode<TBaseGameObjectList>("holder", Obj);
        Ticked = dynamic_cast<tTickedObjects*>(GetRootList("ticked"));
        Linked = dynamic_cast<TGameLinkersManager*>(GetRootList("linked"));
        ASSERT_NE(Ticked, nullptr);
        ASSERT_NE(Linked, nullptr);
    }
    void TearDown() override
    {
        // The hooks are global and hold lambdas that refer to a test's own variables. They are
        // dropped before the tree is taken down, so nothing freed there can call into them.
        ParamPhysicsHooks() = {};
        FreeGlobalObjects();
        // Objects waiting for destruction still count as live, so the queue is worked off before
        // the comparison.
        EODestroyManager().Process();
        EXPECT_EQ(LiveObjectCount(), LiveAtStart) << "every node of the tree is freed";
    }
    static std::vector<std::string> ChildNames(const TBaseGameObject* node)
    {
        std::vector<std::string> names;
        // Child lists can hold null slots where a node was taken out. They are shown as "<hole>"
        // so that a wrong order or a gap is visible in a failure.
        for (TBaseGameObject* c : *node->Children()) names.push_back(c ? c->Name() : "<hole>");
        return names;
    }
    // Printed as a signed 32-bit number, the form in which a free link gives its target. A handle
    // with its top bit set comes out negative: 0x80000000 prints as -2147483648.
    static std::string Handle(const TEngineObject* obj) { return std::to_string(static_cast<int32_t>(obj->Handle())); }
    static std::string HexHandle(const TEngineObject* obj)
    {
        char buf[16];
        // The dollar sign is the hexadecimal prefix the integer parser accepts. The longest text
        // is the sign, eight digits and the closing zero, ten bytes of the sixteen.
        std::snprintf(buf, sizeof buf, "$%X", obj->Handle());
        return buf;
    }

    size_t LiveAtStart = 0;
    TBaseGameObject* Obj = nullptr;
    TBaseGameObject* Holder = nullptr;
    tTickedObjects* Ticked = nullptr;
    TGameLinkersManager* Linked = nullptr;
};

// --- Conversions ---------------------------------------------------------------------------

struct TConversionRow {
    std::string Input;
    std::string Value;   // stringValue afterwards
    std::string Report;  // the one report expected; empty: none
};

// One parameter class with the texts it is fed. Make is a function because NewGameNode takes the
// class as a template argument, which a table row cannot carry as data.
struct TConversionClass {
    const char* Name;
    std::function<TBaseGameObject*(TBaseGameObject* parent)> Make;
    std::string Start;  // set before each row
    std::vector<TConversionRow> Rows;
};

TEST_F(Params, ConversionTablePerClass)
{
    const std::string path = "->x->holder->obj->_G";
    const std::string subCtx = "TGameObjectSubParam.stringUpdate error: инициализация обьекта " + path +
                               " неправильным значением";
    // A rate parameter hands its text to its cur child, so its messages name the class of the base
    // float and a path that begins at ->cur.
    const std::string curCtx = "TGameObjectSubParam.stringUpdate error: инициализация обьекта ->cur" + path +
                               " неправильным значением";
    const std::string intCtx = "TGameObjectIntParam.stringUpdate error " + path;
    const std::string invCtx = "TGameObjectInvisibilityParam.stringUpdate error " + path;
    const std::string linkCtx = "TGameObjectFreeLink.stringUpdate error" + path;
    // The printed form keeps one place for the sign, which is a space for positive numbers. The
    // same text must also be accepted as input by the float classes.
    const std::string real50 = " 5.00000000000000E+0001";
    const std::string nine = " 9.00000000000000E+0000";
    TBaseGameObject* target = NewGameNode<TBaseGameObjectList>("target", Obj);

    // Some rows show a rule beyond plain parsing. "$1F" is 31 for an integer but no float, and an
    // invisibility parses it and then refuses anything but 0 or 1. 0.1 prints as
    // 1.00000001490116E-0001 because it is stored as a float. 2147483648 is one above the largest
    // integer. -1e10 is cut to the wide clamp of -1e9, and -5 in a fresh rate parameter is cut to
    // 0.
    const std::vector<TConversionClass> classes = {
        {"TGameObjectSubParam", [](TBaseGameObject* p) { return NewGameNode<TGameObjectSubParam>("x", p); }, "9",
         {{"", nine, "ads2f: _str=" + subCtx},
          {"abc", nine, "Exception ads2f: _str=abc: " + subCtx + "abc"},
          {"$1F", nine, "Exception ads2f: _str=$1F: " + subCtx + "$1F"},
          {real50, real50, ""},
          {"1,5", nine, "Exception ads2f: _str=1,5: " + subCtx + "1,5"},
          {"0.5", " 5.00000000000000E-0001", ""},
          {"-2.25", "-2.25000000000000E+0000", ""},
          {"0.1", " 1.00000001490116E-0001", ""}}},
        {"TGameObjectCurSubParam", [](TBaseGameObject* p) { return NewGameNode<TGameObjectCurSubParam>("x", p); }, "9",
         {{"", nine, "ads2f: _str=" + subCtx},
          {"abc", nine, "Exception ads2f: _str=abc: " + subCtx + "abc"},
          {real50, real50, ""},
          {"1,5", nine, "Exception ads2f: _str=1,5: " + subCtx + "1,5"},
          {"-1e10", "-1.00000000000000E+0009", ""},
          {"1e10", " 1.00000000000000E+0009", ""}}},
        {"TGameObjectIntParam", [](TBaseGameObject* p) { return NewGameNode<TGameObjectIntParam>("x", p); }, "9",
         {{"", "9", "ads2i: _str=\"\": " + intCtx},
          {"abc", "9", "Exception ads2i: _str=abc: " + intCtx},
          {"$1F", "31", ""},
          {real50, "9", "Exception ads2i: _str=" + real50 + ": " + intCtx},
          {"1,5", "9", "Exception ads2i: _str=1,5: " + intCtx},
          {"-12", "-12", ""},
          {"2147483648", "9", "Exception ads2i: _str=2147483648: " + intCtx}}},
        {"TGameObjectStringParam", [](TBaseGameObject* p) { return NewGameNode<TGameObjectStringParam>("x", p); },
         "keep",
         {{"", "", ""},
          {"abc", "abc", ""},
          {"$1F", "$1F", ""},
          {real50, real50, ""},
          {"1,5", "1,5", ""},
          {"a \"quote\" and ]] stay data", "a \"quote\" and ]] stay data", ""}}},
        {"TGameObjectInvisibilityParam",
         [](TBaseGameObject* p) { return NewGameNode<TGameObjectInvisibilityParam>("x", p); }, "1",
         {{"", "1", "ads2i: _str=\"\": " + invCtx},
          {"abc", "1", "Exception ads2i: _str=abc: " + invCtx},
          {"$1F", "1", "TGameObjectInvisibilityParam.setValue error:(_value<>1) and (_value<>0) " + path},
          {real50, "1", "Exception ads2i: _str=" + real50 + ": " + invCtx},
          {"1,5", "1", "Exception ads2i: _str=1,5: " + invCtx},
          {"0", "0", ""}}},
        {"TGameObjectParam", [](TBaseGameObject* p) { return NewGameNode<TGameObjectParam>("x", p); }, "9",
         {{"", nine, "ads2f: _str=" + curCtx},
          {"abc", nine, "Exception ads2f: _str=abc: " + curCtx + "abc"},
          {"$1F", nine, "Exception ads2f: _str=$1F: " + curCtx + "$1F"},
          {real50, real50, ""},
          {"1,5", nine, "Exception ads2f: _str=1,5: " + curCtx + "1,5"},
          {"-5", " 0.00000000000000E+0000", ""}}},
        {"TGameObjectFreeLink", [](TBaseGameObject* p) { return NewGameNode<TGameObjectFreeLink>("x", p); },
         Handle(target),
         {{"", Handle(target), "ads2i: _str=\"\": " + linkCtx},
          {"abc", Handle(target), "Exception ads2i: _str=abc: " + linkCtx},
          {HexHandle(target), Handle(target), ""},
          {real50, Handle(target), "Exception ads2i: _str=" + real50 + ": " + linkCtx},
          {"1,5", Handle(target), "Exception ads2i: _str=1,5: " + linkCtx},
          {"0", "0", ""}}},
    };

    for (const TConversionClass& cls : classes) {
        for (const TConversionRow& row : cls.Rows) {
            SCOPED_TRACE(std::string(cls.Name) + " <- \"" + row.Input + "\"");
            // A fresh node for each row, always named x, so the path in the messages stays the
            // same and no row sees what an earlier one left.
            TBaseGameObject* node = cls.Make(Holder);
            EXPECT_STREQ(node->ClassName(), cls.Name);
            node->stringUpdate(cls.Start);
            yorv_test::Reports().clear();
            if (row.Report.empty()) {
                node->stringUpdate(row.Input);
                EXPECT_TRUE(yorv_test::Reports().empty());
            } else {
                EXPECT_THROW(node->stringUpdate(row.Input), EShutdownRequested);
                ASSERT_EQ(yorv_test::Reports().size(), 1u);
                EXPECT_EQ(yorv_test::Reports()[0].Message, row.Report);
                EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
            }
            EXPECT_EQ(node->stringValue(), row.Value) << "a refused text loses nothing";
            // Deleting the node frees the name x under Holder for the next row.
            node->Delete();
        }
    }
}

TEST_F(Params, PrintingThenParsingGivesTheSameValue)
{
    auto* f = NewGameNode<TGameObjectSubParam>("f", Holder);
    for (float v : {0.1f, -3.75f, 1e-7f, 123456.789f, 3.4e38f, -1.17549435e-38f, 0.0f}) {
        f->SetValue(v);
        const std::string text = f->stringValue();
        // The length is fixed: sign, one digit, the point, fourteen decimals, E, the exponent's
        // sign and four exponent digits make 1 + 1 + 1 + 14 + 1 + 1 + 4 = 23. Fifteen significant
        // digits are more than the nine a float needs to come back exactly.
        EXPECT_EQ(text.size(), 23u) << text;
        // Overwritten on purpose, so that a parse which did nothing would be caught. The integers
        // below use 5 and the free link uses null in the same way.
        f->SetValue(42);
        f->stringUpdate(text);
        EXPECT_EQ(f->GetValue(), v) << text;
        EXPECT_FLOAT_EQ(f->singleValue(), v);
    }
    auto* i = NewGameNode<TGameObjectIntParam>("i", Holder);
    for (int32_t v : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, -1, 31}) {
        i->SetValue(v);
        const std::string text = i->stringValue();
        i->SetValue(5);
        i->stringUpdate(text);
        EXPECT_EQ(i->GetValue(), v) << text;
        // Compared after the same conversion, since the largest integer has no exact float and
        // becomes 2147483648.
        EXPECT_FLOAT_EQ(i->singleValue(), static_cast<float>(v));
    }
    auto* free = NewGameNode<TGameObjectFreeLink>("free", Holder);
    free->SetValue(Holder);
    const std::string handle = free->stringValue();
    free->SetValue(nullptr);
    free->stringUpdate(handle);
    EXPECT_EQ(free->GetValue(), Holder);

    auto* link = NewGameNode<TGameObjectLink>("link", Holder);
    link->stringUpdate("holder");
    EXPECT_EQ(link->GetValue(), Holder);
    // The text of a named link is its target's name, so feeding it back resolves the same object
    // again through the link's table.
    link->stringUpdate(link->stringValue());
    EXPECT_EQ(link->GetValue(), Holder);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Params, ValuesOnPooledReuse)
{
    auto* i = NewGameNode<TGameObjectIntParam>("i", Holder);
    auto* f = NewGameNode<TGameObjectSubParam>("f", Holder);
    auto* s = NewGameNode<TGameObjectStringParam>("s", Holder);
    auto* free = NewGameNode<TGameObjectFreeLink>("l", Holder);
    auto* inv = NewGameNode<TGameObjectInvisibilityParam>("inv", Holder);
    auto* rate = NewGameNode<TGameObjectParam>("rate", Holder);
    i->SetValue(3);
    f->SetValue(2.5f);
    s->SetValue("text");
    free->SetValue(Obj);
    inv->setValue(1);
    rate->stringUpdate("4");
    // Taking a node out of its parent and calling Init again stands for a trip through the pool.
    // Integers, texts, links, the invisibility and the cur of a rate parameter come back empty.
    // The plain float is the exception and still holds 2.5.
    for (TBaseGameObject* n : std::initializer_list<TBaseGameObject*>{i, f, s, free, inv, rate}) {
        n->SetParent(nullptr);
        n->Init(n->Name(), Holder);
    }
    EXPECT_EQ(i->GetValue(), 0);
    EXPECT_FLOAT_EQ(f->GetValue(), 2.5f) << "a float keeps its value";
    EXPECT_EQ(s->GetValue(), "");
    EXPECT_EQ(free->GetValue(), nullptr);
    EXPECT_EQ(inv->getValue(), 0);
    EXPECT_FLOAT_EQ(rate->Cur()->GetValue(), 0);
}

// --- Clamps, change handlers, rate ticks ----------------------------------------------------

TEST_F(Params, RateParameterChildrenAndClamps)
{
    auto* p = NewGameNode<TGameObjectParam>("durability", Holder);
    // The order of the children is part of the check. "onTick" sits between speed and the bounds.
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"cur", "speed", "onTick", "min", "max"}));
    EXPECT_STREQ(p->Find("onTick")->ClassName(), "TGameObjectParamTick");
    EXPECT_FLOAT_EQ(p->Cur()->LowClamp(), 0);
    EXPECT_FLOAT_EQ(p->Cur()->HighClamp(), 1e9f);

    p->Cur()->SetValue(-1);
    EXPECT_FLOAT_EQ(p->Cur()->GetValue(), 0) << "a fresh rate parameter stays at or above 0";
    p->Cur()->SetValue(5);
    // Writing a bound only moves the clamp. The cur keeps 5 under a maximum of 3 until it is
    // written again, and then 4 is cut to 3.
    p->Max()->SetValue(3);
    EXPECT_FLOAT_EQ(p->Cur()->GetValue(), 5) << "not re-clamped until the next change";
    p->Cur()->SetValue(4);
    EXPECT_FLOAT_EQ(p->Cur()->GetValue(), 3);
    // The default low bound is 0. Writing min replaces it, so a cur of -7 now stops at -5.
    p->Min()->SetValue(-5);
    p->Cur()->SetValue(-7);
    EXPECT_FLOAT_EQ(p->Cur()->GetValue(), -5);
    EXPECT_FLOAT_EQ(p->Min()->GetValue(), -5);

    // The same class outside a rate parameter starts with bounds of plus and minus 1e9. The low
    // bound of 0 comes from the parent.
    auto* cur = NewGameNode<TGameObjectCurSubParam>("loose", Holder);
    EXPECT_FLOAT_EQ(cur->LowClamp(), -1e9f) << "outside a rate parameter the clamps are wide";
    auto* min = NewGameNode<TGameObjectMinSubParam>("min", Holder);
    min->SetValue(2);
    EXPECT_FLOAT_EQ(min->GetValue(), 2) << "without a sibling cur it only stores";
}

TEST_F(Params, RateTicks)
{
    struct Case {
        const char* Name;
        float Speed;
        // NaN marks a bound the case does not set. Zero could not serve, because 0 is a real bound
        // and writing it would differ from leaving it alone.
        float Min;  // NaN: left alone
        float Max;
        int Ticks;
        float Expected;
    } cases[] = {
        {"rises by speed x dt / 1000", 10, NAN, NAN, 1, 5},
        {"two ticks", 10, NAN, NAN, 2, 10},
        {"stops at max", 10, NAN, 3, 1, 3},
        {"stays at max", 10, NAN, 3, 3, 3},
        {"a fresh one never goes below 0", -10, NAN, NAN, 2, 0},
        {"min -5 lets it go down to -5", -10, -5, NAN, 1, -5},
        {"and keeps it there", -10, -5, NAN, 3, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* p = NewGameNode<TGameObjectParam>("rate", Holder);
        p->Speed()->SetValue(c.Speed);
        if (!std::isnan(c.Min)) p->Min()->SetValue(c.Min);
        if (!std::isnan(c.Max)) p->Max()->SetValue(c.Max);
        p->OnTickEvent()->Activate();
        // Each tick adds speed x 500 / 1000. A speed of 10 gives 5 after one tick and 10 after
        // two, a maximum of 3 cuts that to 3, and a speed of -10 from 0 would give -5 but for the
        // low bound.
        for (int i = 0; i < c.Ticks; ++i) Ticked->Tick(500);
        EXPECT_FLOAT_EQ(p->Cur()->GetValue(), c.Expected);
        EXPECT_TRUE(p->OnTickEvent()->Fired());
        p->Delete();
        EXPECT_EQ(Ticked->Count(), 0) << "a deleted parameter leaves the ticked list";
    }
    // An inactive tick does nothing.
    auto* idle = NewGameNode<TGameObjectParam>("idle", Holder);
    idle->Speed()->SetValue(10);
    Ticked->Tick(500);
    EXPECT_FLOAT_EQ(idle->Cur()->GetValue(), 0);
}

// The plain cur's step, as Step and the plain cur's clamps make it.
float PlainStep(float cur, float speed, float low, float high, double dt)
{
    // The sum is made in double and rounded to float once at the end. Doing the steps in float
    // could differ in the last bit, and the tests that use this compare bits.
    const auto next = static_cast<float>(static_cast<double>(cur) + static_cast<double>(speed) * dt * 0.001);
    // The high bound is tested first, so with bounds that cross it wins: low 5, high 0 and a value
    // of 3 give 0. A NaN fails both comparisons and passes through unclamped. A value equal to a
    // bound is returned as itself, which matters for the sign of a zero.
    return next > high ? high : next < low ? low : next;
}

bool SameBits(float a, float b)
{
    // Bytes are compared because == calls -0 and +0 equal and a NaN unequal to itself. Here the
    // first pair must differ and an unchanged NaN must match.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// StepLeaves is a promise in one direction: when it says yes, a step with any dt that StillDt
// accepts must return the cur bit for bit. When it says no, the step is simply carried out, so the
// sweep checks nothing for it.
TEST_F(Params, AStepTakenAsStillChangesNothingForAnyDtItIsTakenFor)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float big = std::numeric_limits<float>::max();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<float> values{0.0f, -0.0f, 1.0f, -1.0f, 5.0f, 100.0f, tiny, -tiny, 1e-30f, 1e30f, big, -big,
                                    inf, -inf, NAN};
    const std::vector<double> dts{0.0, TGameObjectParam::kStillDtMin, 16.0, 100.0, 1e30, static_cast<double>(big)};
    int still = 0;
    // The loops cover 15 curs x 15 speeds x 8 low bounds x 8 high bounds, 14400 combinations,
    // including crossed bounds, infinities and both zeros.
    for (float cur : values)
        for (float speed : values)
            for (float low : {-inf, -1.0f, -0.0f, 0.0f, tiny, 1.0f, 5.0f, inf})
                for (float high : {-inf, -tiny, -0.0f, 0.0f, 1.0f, 5.0f, 100.0f, inf}) {
                    if (!TGameObjectParam::StepLeaves(cur, speed, low, high)) continue;
                    ++still;
                    for (double dt : dts) {
                        ASSERT_TRUE(TGameObjectParam::StillDt(dt));
                        ASSERT_TRUE(SameBits(PlainStep(cur, speed, low, high, dt), cur))
                            << "cur " << cur << " speed " << speed << " low " << low << " high " << high << " dt "
                            << dt;
                    }
                }
    // Guards the sweep itself: a StepLeaves that always said no would pass the loops without
    // checking a single step.
    EXPECT_GT(still, 100);
    // Those the pass must still step, and those it may pass over.
    const struct {
        const char* What;
        float Cur, Speed, Low, High;
        bool Still;
    } rows[] = {
        {"at rest inside its bounds", 5, 0, 0, 100, true},
        {"at rest, a speed of -0", 5, -0.0f, 0, 100, true},
        {"at rest at a bound", 100, 0, 0, 100, true},
        {"at rest outside its bounds", 200, 0, 0, 100, false},
        {"a cur of -0 comes back +0", -0.0f, 0, -1, 1, false},
        {"pushed against its high bound", 100, 3, 0, 100, true},
        {"pushed against its low bound", 0, -3, 0, 100, true},
        {"moving away from its high bound", 100, -3, 0, 100, false},
        {"moving away from its low bound", 0, 3, 0, 100, false},
        {"moving between its bounds", 50, 3, 0, 100, false},
        {"a tiny speed rounds away only at some dt", 50, tiny, 0, 100, false},
        {"an infinite speed times a dt of 0", 100, inf, 0, 100, false},
        {"a NaN speed", 100, NAN, 0, 100, false},
        {"a NaN cur", NAN, 0, 0, 100, false},
        {"at a high bound below its low one", 0, 3, 5, 0, false},
        {"pushed against a low bound of 0", 0, -1e-20f, 0, 100, true},
        {"pushed against a low bound of 0 by a tiny speed", 0, -1e-35f, 0, 100, false},
        {"pushed against a high bound of -0", 0, 3, -5, -0.0f, false},
        {"pushed against a low bound of -0", 0, -3, -0.0f, 5, false},
    };
    // The rows turn on float details. A cur of 200 at rest over a bound of 100 is cut, so it is
    // not still. -0 plus +0 gives +0, which changes the bits. An infinite speed times a dt of 0 is
    // NaN. A push of -1e-35 from 0 can round to -0 at a small dt; that is not below 0, so the
    // clamp does not restore +0.
    for (const auto& r : rows) {
        EXPECT_EQ(TGameObjectParam::StepLeaves(r.Cur, r.Speed, r.Low, r.High), r.Still) << r.What;
        // A refused row is not stepped, since some dt might leave its cur alone and others would
        // not.
        if (!r.Still) continue;
        for (double dt : dts) EXPECT_TRUE(SameBits(PlainStep(r.Cur, r.Speed, r.Low, r.High, dt), r.Cur)) << r.What;
    }
    // Of these only -0.0 compares equal to 0.0, so it alone is accepted. A negative dt, one below
    // the minimum but above 0, one too large for a float such as 1e39, an infinity and a NaN are
    // all refused.
    for (double dt : {-1.0, -0.0, 1e-300, TGameObjectParam::kStillDtMin / 2, 1e39,
                      std::numeric_limits<double>::infinity(), static_cast<double>(NAN)})
        EXPECT_EQ(TGameObjectParam::StillDt(dt), dt == 0.0) << dt;
}

TEST_F(Params, StillStepsAreTakenAgainAfterEveryWriteOfWhatTheyRestOn)
{
    // Rate parameters in the ticked pass, mostly at rest or held at a bound
    // (steps the pass passes over), and random writes through every way a
    // cur, a speed or a clamp is written: each tick must step every cur as
    // a firing through the nodes does, bit for bit.
    TBaseGameObject* ship = NewGameNode<TBaseGameObjectList>("ship", Obj);
    TBaseGameObject* stats = NewGameNode<TBaseGameObjectList>("param", ship);
    // The engine parameter looks up the ship's physics table when it applies a changed cur.
    // Without this node its tick would end in a fatal report.
    NewGameNode<TGameObjectStringParam>("ph_MaxVelocity", NewGameNode<TBaseGameObjectList>("physic_params", ship))
        ->SetValue("200");
    bool playerShip = false;
    // All three applying hooks share one counter. The check compares how many calls a tick makes,
    // while LastApplied covers the value.
    int hookCalls = 0;
    ParamPhysicsHooks().IsPlayerShip = [&](TBaseGameObject*) { return playerShip; };
    ParamPhysicsHooks().SetThrottleVelocity = [&](TBaseGameObject*, float) { ++hookCalls; };
    ParamPhysicsHooks().ApplyPlayerEnginePower = [&](TBaseGameObject*, float, float) { ++hookCalls; };
    ParamPhysicsHooks().ApplyPlayerVersatility = [&](TBaseGameObject*, float) { ++hookCalls; };
    constexpr int kParams = 6;
    std::vector<TGameObjectParam*> params(kParams);
    // The index decides the class: 1 is the engine, 2 the versatility, 3 the IncDec kind and 0, 4
    // and 5 are plain. Making a parameter again under its old index therefore keeps its class. The
    // maximum comes before the cur, which starts at ten times the index.
    auto make = [&](int i) {
        const std::string name = "p" + std::to_string(i);
        TGameObjectParam* p = i == 1   ? NewGameNode<TGameObjectParamP_engine>(name, stats)
                              : i == 2 ? NewGameNode<TGameObjectParamP_versatility>(name, stats)
                              : i == 3 ? NewGameNode<TGameObjectIncDecParam>(name, stats)
                                       : NewGameNode<TGameObjectParam>(name, stats);
        p->Max()->SetValue(100);
        p->Cur()->SetValue(static_cast<float>(10 * i));
        p->OnTickEvent()->Activate();
        params[static_cast<size_t>(i)] = p;
    };
    for (int i = 0; i < kParams; ++i) make(i);
    auto* source = NewGameNode<TGameObjectSubParam>("source", Holder);
    TGameObjectSubParam* loose = nullptr;  // a speed taken out of its parameter
    yorv_test::TTreeElsewhere elsewhere(Obj);
    // A fixed seed makes each run take the same path, so a failing round can be repeated.
    std::mt19937 rng(97);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    // Zero is listed twice beside -0, so about three writes in eight bring a parameter to rest.
    // Without that, few steps would be passed over and there would be little to test.
    const std::vector<float> speeds{0.0f, -0.0f, 0.0f, 7.5f, -7.5f, 1e6f, -1e6f, 0.001f};
    const std::vector<float> curs{0.0f, -0.0f, 10.0f, 100.0f, 55.5f, 1e9f, -5.0f};
    auto value = [&](const std::vector<float>& from) { return from[pick(from.size())]; };
    // Gives the last value handed to a physics hook. The other classes hand nothing over and count
    // as 0 on both sides of the comparison.
    auto applied = [](TGameObjectParam* p) {
        if (auto* e = dynamic_cast<TGameObjectParamP_engine*>(p)) return e->LastApplied();
        if (auto* v = dynamic_cast<TGameObjectParamP_versatility*>(p)) return v->LastApplied();
        return 0.0f;
    };
    int stillSeen = 0;
    // The prediction is made first from the nodes as they are, then the real pass runs, then both
    // are compared. Every tick must go through here, or the expected number of hook calls would
    // fall behind.
    auto expectTick = [&](const std::string& step, double dt) {
        std::vector<float> next(kParams), nextApplied(kParams);
        int calls = hookCalls;
        for (size_t i = 0; i < kParams; ++i) {
            TGameObjectParam* p = params[i];
            // The nodes are looked up by name each time, so the prediction follows the tree even
            // after a cur or a speed was replaced, independently of whatever the parameter
            // remembers.
            auto* cur = CachedCast<TGameObjectCurSubParam>(p->Find("cur"));
            auto* speed = CachedCast<TGameObjectSubParam>(p->Find("speed"));
            next[i] = cur->GetValue();
            nextApplied[i] = applied(p);
            if (!p->OnTickEvent()->IsActive()) continue;
            // The dt goes through float and back because Tick takes a float. Predicting with the
            // unrounded double could differ in the last bit.
            next[i] = PlainStep(cur->GetValue(), speed->GetValue(), cur->LowClamp(), cur->HighClamp(),
                                static_cast<double>(static_cast<float>(dt)));
            const bool engine = i == 1, versatility = i == 2;
            // An engine applies a changed cur for any ship, a versatility only for the player's.
            // The comparison is with the last value applied, not the last cur, so a versatility
            // that changed while the ship was not the player's is applied on the first tick after
            // it becomes so.
            if ((engine || (versatility && playerShip)) && !(next[i] == nextApplied[i])) {
                nextApplied[i] = next[i];
                ++calls;
            }
            // Read before the tick: a cell marked still now means this tick may pass the step
            // over. The count later shows that the shortcut was really exercised.
            if (cur->StillCell() && TStillSteps::Is(cur->StillCell())) ++stillSeen;
        }
        Ticked->Tick(static_cast<float>(dt));
        for (size_t i = 0; i < kParams; ++i) {
            const float got = params[i]->Cur()->GetValue();
            EXPECT_TRUE(SameBits(got, next[i])) << step << ", parameter " << i << ": " << got << ", not " << next[i];
            EXPECT_TRUE(SameBits(applied(params[i]), nextApplied[i])) << step << ", parameter " << i;
        }
        EXPECT_EQ(hookCalls, calls) << step;
    };
    // Each round makes one random change and one tick. The draw has 22 outcomes and only 20 are
    // named cases, so the last two change nothing and give steps a chance to settle into being
    // still.
    for (int round = 0; round < 2500; ++round) {
        TGameObjectParam* p = params[pick(kParams)];
        // Fetched anew in each round, because earlier rounds may have deleted, moved or replaced
        // these nodes.
        TGameObjectCurSubParam* cur = p->Cur();
        TGameObjectSubParam* speed = p->Speed();
        std::string step;
        double dt = 100;
        switch (pick(22)) {
        case 0: step = "speed written"; speed->SetValue(value(speeds)); break;
        // The qualified call bypasses virtual dispatch, so a write that does not pass through an
        // override has to wake the step as well. Case 5 does the same for a cur.
        case 1: step = "speed written through its own class"; speed->TGameObjectSubParam::SetValue(value(speeds)); break;
        case 2: step = "speed read from text"; speed->stringUpdate(rng() % 2 ? "0" : "-3"); break;
        case 3:
            step = "speed copied onto";
            source->SetValue(value(speeds));
            source->CopyStructureTo(speed);
            break;
        case 4: step = "cur written"; cur->SetValue(value(curs)); break;
        case 5: step = "cur written through its own class"; cur->TGameObjectCurSubParam::SetValue(value(curs)); break;
        case 6: step = "cur read from text"; cur->stringUpdate(rng() % 2 ? "100" : "0"); break;
        // Half the time the maximum is put exactly on the cur, which creates a parameter resting
        // on its bound. Case 8 does so with the minimum.
        case 7: step = "max written"; p->Max()->SetValue(rng() % 2 ? 100.0f : cur->GetValue()); break;
        case 8: step = "min written"; p->Min()->SetValue(rng() % 2 ? 0.0f : cur->GetValue()); break;
        case 9:
            step = "clamps set";
            if (rng() % 2)
                cur->SetHighClamp(rng() % 2 ? cur->GetValue() : 100.0f);
            else
                cur->SetLowClamp(rng() % 2 ? cur->GetValue() : -10.0f);
            break;
        case 10: {
            step = "bounds opened for a read";
            const TGameObjectParam::TReadBounds bounds = p->OpenBoundsForRead();
            // Half the time a value far above the usual maximum of 100 is written while the bounds
            // are open. The bounds handed out must go back to CloseBoundsAfterRead in either case.
            if (rng() % 2) cur->SetValue(1e9f);
            p->CloseBoundsAfterRead(bounds);
            break;
        }
        case 11:
            step = "reused from a pool";
            p->Init(p->Name(), stats);
            break;
        case 12: {
            // The cur of another parameter, maybe still under its cell,
            // comes to this one; that one gets a fresh cur.
            step = "cur taken from another parameter";
            TGameObjectParam* from = params[pick(kParams)];
            if (from == p) break;
            TGameObjectCurSubParam* moved = from->Cur();
            // The parameter's own cur is deleted before the other one moves in, so that the name
            // "cur" is free in it. The donor then gets a new cur with the high clamp of 100 that
            // make gives through the maximum.
            cur->Delete();
            moved->SetParent(p);
            NewGameNode<TGameObjectCurSubParam>("cur", from)->SetHighClamp(100);
            break;
        }
        case 13:
            step = "speed replaced";
            // At most one loose speed is kept, so the previous one goes first. Renaming the old
            // speed and moving it to Holder takes it out of the parameter, and case 14 then writes
            // it to show that such a write no longer reaches the parameter's step.
            if (loose) loose->Delete();
            speed->SetName("loose");
            speed->SetParent(Holder);
            loose = speed;
            NewGameNode<TGameObjectSubParam>("speed", p)->SetValue(value(speeds));
            break;
        case 14:
            step = "the loose speed written";
            if (loose) loose->SetValue(value(speeds));
            break;
        case 15: {
            // Its cell goes back and may be taken by the next one made.
            step = "a parameter made again";
            // The index is found while the pointer is still in the list. make needs it to choose
            // the class and to store the new parameter in the same place.
            const auto i = static_cast<size_t>(std::find(params.begin(), params.end(), p) - params.begin());
            p->Delete();
            make(static_cast<int>(i));
            break;
        }
        case 16:
            step = "deactivated or activated";
            if (p->OnTickEvent()->IsActive())
                p->OnTickEvent()->Deactivate();
            else
                p->OnTickEvent()->Activate();
            break;
        case 17:
            step = "another dt";
            // The odd values of dt include a negative one and an infinite one, for which a
            // passed-over step would be wrong. A speed of 0 times infinity is NaN, so the cur can
            // become NaN as well, which is why the results are compared by bits.
            dt = std::vector<double>{0.0, -50.0, 16.0, 1e30, std::numeric_limits<double>::infinity()}[pick(5)];
            break;
        case 18: step = "the player's ship or not"; playerShip = !playerShip; break;
        case 19: elsewhere.Change(static_cast<int>(pick(4)), rng, round, step); break;
        default: step = "nothing"; break;
        }
        SCOPED_TRACE(round);
        expectTick(step, dt);
        // Deleted nodes are left to gather for up to 200 rounds and then worked off, so the ticks
        // run both with and without them around.
        if (round % 200 == 0) GetRootList("deleted")->Tick(0);
    }
    EXPECT_GT(stillSeen, 1000) << "steps were passed over";
    // At rest, every one but the versatility of a ship that is not the
    // player's (it keeps asking) is passed over.
    playerShip = false;
    for (TGameObjectParam* p : params) {
        p->Speed()->SetValue(0);
        p->Cur()->SetValue(50);
        if (!p->OnTickEvent()->IsActive()) p->OnTickEvent()->Activate();
    }
    // A step is found still after one that left its cur as it was; a cur
    // moved from another parameter may still name that one's cell, which
    // its first write clears: at most one more step each.
    for (int i = 0; i < 4; ++i) expectTick("at rest", 100);
    // A settled parameter has a cell that is marked still and that its cur and its speed both
    // name. Index 2, the versatility, is expected to fail this because the ship is not the
    // player's.
    for (size_t i = 0; i < kParams; ++i) {
        const uint32_t cell = params[i]->Cur()->StillCell();
        EXPECT_EQ(cell && TStillSteps::Is(cell) && params[i]->Speed()->StillCell() == cell, i != 2) << i;
    }
    // The ticks are switched off while the local variables used by the hooks still exist.
    for (TGameObjectParam* p : params) p->OnTickEvent()->Deactivate();
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Params, IntChangeHandlerRunsOnEverySet)
{
    auto* p = NewGameNode<TGameObjectIntParam>("isDetector", Holder);
    std::vector<int32_t> seen;
    // The handler records each value it gets, so both a missed call and a surplus one show up in
    // the list.
    p->SetChangeHandler([&](int32_t v) { seen.push_back(v); });
    p->stringUpdate("12");
    p->stringUpdate("12");
    EXPECT_EQ(p->GetValue(), 12);
    EXPECT_EQ(seen, (std::vector<int32_t>{12, 12})) << "the same value again calls it again";
    p->Inc();
    EXPECT_EQ(p->GetValue(), 13);
    EXPECT_EQ(seen.size(), 2u) << "Inc does not call it";
    auto* copy = NewGameNode<TGameObjectIntParam>("copy", Holder);
    std::vector<int32_t> copySeen;
    copy->SetChangeHandler([&](int32_t v) { copySeen.push_back(v); });
    // The source stands at 13 after Inc, though its own handler saw only the two 12s. Copying sets
    // the target's value in the ordinary way and so runs the target's handler once.
    p->CopyStructureTo(copy);
    EXPECT_EQ(copySeen, (std::vector<int32_t>{13})) << "a copy sets the target's value";
}

TEST_F(Params, StatisticsListAndItsTicks)
{
    auto* params = NewGameNode<TGameObjectParams>("param", Holder);
    EXPECT_EQ(ChildNames(params),
              (std::vector<std::string>{"durability", "armor", "versatility", "power", "p_engine", "force_charge",
                                        "sensibility", "invisibility", "damagefactor", "defencefactor", "capacity",
                                        "shield", "temperature"}));
    EXPECT_STREQ(params->Find("versatility")->ClassName(), "TGameObjectParamP_versatility");
    EXPECT_STREQ(params->Find("p_engine")->ClassName(), "TGameObjectParamP_engine");
    EXPECT_STREQ(params->Find("force_charge")->ClassName(), "TGameObjectIncDecParam");
    EXPECT_STREQ(params->Find("shield")->ClassName(), "TGameObjectParam");
    // An IncDec parameter has the five children of a rate parameter followed by its two extra
    // speeds, so code that finds the common ones by name works for both.
    EXPECT_EQ(ChildNames(params->Find("force_charge")),
              (std::vector<std::string>{"cur", "speed", "onTick", "min", "max", "incSpeed", "decSpeed"}));
    EXPECT_EQ(Ticked->Count(), 0) << "no tick is active at construction";

    params->ActivateTicks();
    std::vector<std::string> ticking;
    // The ticked list holds the "onTick" events, so the parameter's name is found one level up.
    // Null slots are skipped.
    for (TBaseGameObject* ev : *Ticked->Children())
        if (ev) ticking.push_back(ev->Parent()->Name());
    // The order of ticking is not the order of the children: versatility comes first. Sensibility,
    // invisibility, damagefactor, defencefactor and capacity do not tick, which leaves 8 of the
    // 13.
    EXPECT_EQ(ticking, (std::vector<std::string>{"versatility", "durability", "armor", "power", "p_engine",
                                                 "force_charge", "shield", "temperature"}));
    params->ActivateTicks();
    EXPECT_EQ(Ticked->Count(), 8) << "activating twice registers once";
}

// --- Links by name -------------------------------------------------------------------------

TEST_F(Params, LinkResolvesAtOnceOrInTheNextLinkedPass)
{
    // The object link comes with its table, the "obj" list, and one child that carries the request
    // for the "linked" pass.
    auto* link = NewGameNode<TGameObjectLink>("target", Holder);
    EXPECT_EQ(link->Table(), Obj);
    EXPECT_EQ(ChildNames(link), (std::vector<std::string>{"linker"}));

    link->stringUpdate("holder");
    EXPECT_EQ(link->GetValue(), Holder) << "a name that exists resolves at once";

    // No such object exists yet. The link keeps its old target and activates its linker's event,
    // so an object made later in the same tick can still be found.
    link->stringUpdate("ship2");
    EXPECT_EQ(link->GetValue(), Holder) << "deferred: the target is unchanged";
    EXPECT_TRUE(link->Linker()->OnLink()->IsActive());
    TBaseGameObject* ship2 = NewGameNode<TBaseGameObjectList>("ship2", Obj);  // later in the same tick
    // The pass resolves the name and takes the request off the list, which is why the event is
    // inactive and the count is 0 afterwards.
    Linked->Tick(16);
    EXPECT_EQ(link->GetValue(), ship2);
    EXPECT_EQ(link->stringValue(), "ship2");
    EXPECT_FALSE(link->Linker()->OnLink()->IsActive());
    EXPECT_EQ(Linked->Count(), 0);

    link->stringUpdate("");
    EXPECT_EQ(link->GetValue(), nullptr);
    EXPECT_EQ(link->stringValue(), "");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// A missing name is no error when it is written, since the object may still be created before the
// pass. Only the pass decides, and then it is fatal.
TEST_F(Params, LinkToANameNeverCreatedIsReportedAtThePass)
{
    auto* link = NewGameNode<TGameObjectLink>("target", Holder);
    link->stringUpdate("ghost");
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_THROW(Linked->Tick(16), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент ghost");
}

// Both links ask for an object that does not exist. If either request survived the empty text or
// the deletion, the pass would throw as it does for a name never created.
TEST_F(Params, PendingRequestIsVoidedByEmptyTextOrDeletion)
{
    auto* a = NewGameNode<TGameObjectLink>("a", Holder);
    a->stringUpdate("ghost");
    a->stringUpdate("");
    auto* b = NewGameNode<TGameObjectLink>("b", Holder);
    b->stringUpdate("ghost");
    b->Delete();
    Linked->Tick(16);
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_EQ(a->GetValue(), nullptr);
}

TEST_F(Params, DelayedLinkAlwaysWaitsForThePass)
{
    auto* link = NewGameNode<TGameObjectDelayedLinkParam>("d", Holder);
    EXPECT_THROW(link->stringUpdate("holder"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameObjectDelayedLinkParam.stringUpdate error: в ссылке ->d->holder->obj->_G не "
                                    "указана ассоциативная таблица"));
    yorv_test::Reports().clear();
    // This class has no table of its own, so one must be set before the first text. Even then a
    // name that already exists is not looked up until the pass.
    link->SetTable(Obj);
    link->stringUpdate("holder");
    EXPECT_EQ(link->GetValue(), nullptr);
    Linked->Tick(16);
    EXPECT_EQ(link->GetValue(), Holder);
    // Empty text acts twice: the target is dropped now, and the request still goes through the
    // next pass, where it must leave the link empty.
    link->stringUpdate("");
    EXPECT_EQ(link->GetValue(), nullptr) << "empty text clears at once";
    EXPECT_TRUE(link->Linker()->OnLink()->IsActive()) << "and is still deferred";
    Linked->Tick(16);
    EXPECT_EQ(link->GetValue(), nullptr);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Text and pointer are both refused. Even a live object passed to SetValue is not taken, and each
// message names the method that refused it.
TEST_F(Params, LinkWithoutTableIsRefused)
{
    auto* link = NewGameNode<TGameObjectLinkParam>("l", Holder);
    const std::string tail = " error: в ссылке ->l->holder->obj->_G не указана ассоциативная таблица";
    EXPECT_THROW(link->stringUpdate("holder"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameObjectLinkParam.stringUpdate" + tail));
    EXPECT_THROW(link->SetValue(Holder), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameObjectLinkParam.setValue" + tail));
    EXPECT_EQ(link->GetValue(), nullptr);
}

TEST_F(Params, LinkTablesOfTheSubclasses)
{
    EXPECT_EQ(NewGameNode<TFractionLink>("f", Holder)->Table(), GetRootList("fractions"));
    EXPECT_EQ(NewGameNode<TGameMeshLink>("m", Holder)->Table(), GetRootList("mesh"));
    EXPECT_EQ(NewGameNode<TGameObjectLink>("o", Holder)->Table(), GetRootList("obj"));
}

TEST_F(Params, LinksDropADeletedOrFreedTarget)
{
    TBaseGameObject* ship = NewGameNode<TBaseGameObjectList>("ship", Obj);
    auto* link = NewGameNode<TGameObjectLink>("link", Holder);
    auto* free = NewGameNode<TGameObjectFreeLink>("free", Holder);
    link->stringUpdate("ship");
    free->SetValue(ship);
    // Delete only marks the ship and tells its subscribers. The links are empty already while the
    // handle still finds the object, so no link is left holding it when it is freed later.
    ship->Delete();
    EXPECT_EQ(link->GetValue(), nullptr) << "cleared on message 3, before the target is freed";
    EXPECT_EQ(free->GetValue(), nullptr);
    EXPECT_EQ(free->stringValue(), "0");
    EXPECT_EQ(FindObjectByHandle(ship->Handle()), ship);

    // A target that is freed outright.
    auto* loose = NewGameNode<TBaseGameObjectList>("loose", nullptr);
    free->SetValue(loose);
    loose->Free();
    EXPECT_EQ(free->GetValue(), nullptr);

    // Re-targeting drops the old subscription both ways.
    TBaseGameObject* a = NewGameNode<TBaseGameObjectList>("a", Obj);
    free->SetValue(a);
    free->SetValue(Holder);
    // The subscription is mutual, so both directions are checked. A leftover on either side would
    // have the old target or the link notified about the other.
    EXPECT_FALSE(a->IsSubscriber(free));
    EXPECT_FALSE(free->IsSubscriber(a));
}

TEST_F(Params, AFreeLinkMovesTheEpochOnlyWhenItsTargetChanges)
{
    // Copies checked against the tree's epoch follow every change of a free
    // link's target; setting the target it holds changes nothing they read
    // and leaves both sides' subscriptions where they were.
    TBaseGameObject* a = NewGameNode<TBaseGameObjectList>("a", Obj);
    TBaseGameObject* b = NewGameNode<TBaseGameObjectList>("b", Obj);
    auto* free = NewGameNode<TGameObjectFreeLink>("free", Holder);
    auto* other = NewGameNode<TGameObjectFreeLink>("other", Holder);
    free->SetValue(a);
    // The second link subscribes after the first. If setting the same target again unsubscribed
    // and subscribed, the first link would move behind this one and the order compared below would
    // change.
    other->SetValue(a);
    const std::vector<TEngineObject*> subscribers = a->Subscribers();
    uint64_t epoch = TBaseGameObject::TreeEpoch();
    free->SetValue(a);
    EXPECT_EQ(TBaseGameObject::TreeEpoch(), epoch);
    EXPECT_EQ(a->Subscribers(), subscribers) << "not moved to the end of the target's list";
    // The targets run from one object to another, to null and back, and each change must raise the
    // epoch. The casts give the list one element type.
    for (TEngineObject* next : {static_cast<TEngineObject*>(b), static_cast<TEngineObject*>(nullptr),
                                static_cast<TEngineObject*>(a)}) {
        free->SetValue(next);
        EXPECT_GT(TBaseGameObject::TreeEpoch(), epoch);
        EXPECT_EQ(free->GetValue(), next);
        epoch = TBaseGameObject::TreeEpoch();
    }
    // Null to null is a repeat like any other: the first call may change the target, the second
    // must not move the epoch.
    free->SetValue(nullptr);
    epoch = TBaseGameObject::TreeEpoch();
    free->SetValue(nullptr);
    EXPECT_EQ(TBaseGameObject::TreeEpoch(), epoch);
}

TEST_F(Params, LinkCopyTakesTableAndTarget)
{
    auto* tpl = NewGameNode<TGameObjectLink>("link", Holder);
    tpl->stringUpdate("holder");
    // The copy is of the base class, which starts without a table and refuses values. It can hold
    // the target only because the table comes over with it.
    auto* copy = NewGameNode<TGameObjectLinkParam>("copy", Holder);
    tpl->CopyStructureTo(copy);
    EXPECT_EQ(copy->Table(), Obj);
    EXPECT_EQ(copy->GetValue(), Holder);
    // The template's linker child must not be added beside the one the copy already has.
    EXPECT_EQ(ChildNames(copy), (std::vector<std::string>{"linker"}));
}

// --- Free links ----------------------------------------------------------------------------

TEST_F(Params, FreeLinkTakesOnlyLiveHandles)
{
    auto* link = NewGameNode<TGameObjectFreeLink>("l", Holder);
    EXPECT_EQ(link->stringValue(), "0");
    link->stringUpdate(Handle(Obj));
    EXPECT_EQ(link->GetValue(), Obj);
    EXPECT_EQ(link->stringValue(), Handle(Obj));

    // The handle is remembered as text, then its object is freed. A handle once valid and a number
    // that is merely made up must be refused alike, each with one report, and the old target
    // stays.
    auto* gone = NewGameNode<TBaseGameObjectList>("gone", nullptr);
    const std::string stale = Handle(gone);
    gone->Free();
    for (const std::string& text : {stale, std::string("123456789")}) {
        yorv_test::Reports().clear();
        EXPECT_THROW(link->stringUpdate(text), EShutdownRequested);
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message,
                  "TGameObjectFreeLink.stringUpdate error->l->holder->obj->_G: no live object has the handle " + text);
        EXPECT_EQ(link->GetValue(), Obj) << "the old target stays";
    }
    yorv_test::Reports().clear();
    link->stringUpdate("0");
    EXPECT_EQ(link->GetValue(), nullptr);

    // Never mirrored.
    link->UpdateToEngine("anything");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Params, MethodNode)
{
    auto* m = NewGameNode<TGameObjectMethodParam>("m", Holder);
    // Executing a node without a procedure is fatal. With one set, Execute runs it once and
    // returns 0.
    EXPECT_THROW(m->Execute(nullptr), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(
        "TGameObjectMethodParam.Execute error: обьекту ->m->holder->obj->_G не назначена исполняеммая процедура"));
    int calls = 0;
    m->SetValue([&] { ++calls; });
    EXPECT_EQ(m->Execute(nullptr), 0);
    EXPECT_EQ(calls, 1);
}

// --- Lists of values -------------------------------------------------------------------------

TEST_F(Params, VectorsAndMinMaxPairs)
{
    auto* v = NewGameNode<TGameObjectVectorParam>("position", Holder);
    EXPECT_EQ(ChildNames(v), (std::vector<std::string>{"x", "y", "z"}));
    v->SetValue(TD3DXVector3{1.5f, -2, 3});
    // Read by path and not through the vector, to show that the three numbers live in child nodes
    // that others can reach by name.
    EXPECT_EQ(GetObjectByPath("obj.holder.position.y")->stringValue(), "-2.00000000000000E+0000");
    const TD3DXVector3 back = v->GetValue();
    EXPECT_FLOAT_EQ(back.x, 1.5f);
    EXPECT_FLOAT_EQ(back.y, -2);
    EXPECT_FLOAT_EQ(back.z, 3);

    EXPECT_EQ(ChildNames(NewGameNode<TGameMinMaxParam>("mm", Holder)), (std::vector<std::string>{"min", "max"}));
    auto* phys = NewGameNode<TGameMinMaxPhysicParams>("minmax_ph_param", Holder);
    EXPECT_EQ(ChildNames(phys), (std::vector<std::string>{"rollForceMultiply", "rollFading", "rollAngle",
                                                          "rotateVelocity", "rotateMass", "maxVelocity",
                                                          "accelerateTime"}));
    // Each physical value is itself a pair, so a limit lies two levels down, for example
    // maxVelocity and then min.
    EXPECT_EQ(ChildNames(phys->Find("maxVelocity")), (std::vector<std::string>{"min", "max"}));
}

TEST_F(Params, InvisibilityStateGoesToTheOwnerOnChange)
{
    auto* inv = NewGameNode<TGameObjectInvisibilityParam>("invisible", Holder);
    std::vector<int32_t> states;
    // The handler gets the state as active + 2 x detected. Active alone gives 1, and with detected
    // also set it gives 3, although getValue then returns 0. Update calls it only when the state
    // differs from the one applied last, so the second Update adds nothing.
    inv->SetStateHandler([&](int32_t s) { states.push_back(s); });
    inv->Update();
    EXPECT_TRUE(states.empty()) << "state 0 is already applied";
    inv->setValue(1);
    inv->Update();
    inv->Update();
    dynamic_cast<TGameObjectIntParam*>(inv->Find("detected"))->SetValue(1);
    EXPECT_EQ(inv->getValue(), 0) << "a detected object is not invisible";
    inv->Update();
    EXPECT_EQ(states, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(inv->AppliedState(), 3);
}

// The kept value of an invisibility against its children as Find gives them
// now, through every kind of write and every change of the list.
TEST_F(Params, InvisibilityValueKeptThroughEveryWrite)
{
    // The reference answer, worked out from the children on each call. A detected value of exactly
    // 1 hides the active one. A child that is missing or of another class counts as absent, which
    // makes the result 0 when it is "active".
    auto plain = [](TGameObjectInvisibilityParam* inv) {
        auto* detected = CachedCast<TGameObjectIntParam>(inv->Find("detected"));
        if (detected && detected->GetValue() == 1) return 0;
        auto* active = CachedCast<TGameObjectIntParam>(inv->Find("active"));
        return active ? active->GetValue() : 0;
    };
    // Update's state: active + 2 x detected.
    auto plainState = [](TGameObjectInvisibilityParam* inv) {
        auto* active = CachedCast<TGameObjectIntParam>(inv->Find("active"));
        auto* detected = CachedCast<TGameObjectIntParam>(inv->Find("detected"));
        return (active ? active->GetValue() : 0) + 2 * (detected ? detected->GetValue() : 0);
    };
    auto* source = NewGameNode<TGameObjectIntParam>("source", Holder);
    // Each write once, right after a check kept the value.
    const std::vector<std::pair<const char*, std::function<void(TGameObjectInvisibilityParam*, TGameObjectIntParam*)>>>
        writes{
            {"SetValue", [](auto*, TGameObjectIntParam* c) { c->SetValue(1); }},
            {"Inc", [](auto*, TGameObjectIntParam* c) { c->Inc(); }},
            {"stringUpdate", [](auto*, TGameObjectIntParam* c) { c->stringUpdate("1"); }},
            {"copy", [&](auto*, TGameObjectIntParam* c) { source->SetValue(1); source->CopyStructureTo(c); }},
            {"setValue", [](TGameObjectInvisibilityParam* i, auto*) { i->setValue(1); }},
            {"renewed, then SetValue", [](TGameObjectInvisibilityParam* i, TGameObjectIntParam* c) {
                 i->RenewHandle();
                 c->SetValue(1);
             }},
        };
    for (const auto& [what, write] : writes)
        for (const char* name : {"active", "detected"}) {
            auto* fresh = NewGameNode<TGameObjectInvisibilityParam>("fresh", Holder);
            // The value is set and then read so that the object has something kept. The child is
            // set to 0 and read again, and only then comes the write under test: a write that
            // failed to void the kept value would show the old one.
            fresh->setValue(1);
            ASSERT_EQ(fresh->getValue(), 1);
            auto* child = CachedCast<TGameObjectIntParam>(fresh->Find(name));
            child->SetValue(0);
            // Clearing "active" gives 0. Clearing "detected" changes nothing, so the 1 set above
            // remains.
            ASSERT_EQ(fresh->getValue(), name == std::string("active") ? 0 : 1);
            write(fresh, child);
            EXPECT_EQ(fresh->getValue(), plain(fresh)) << what << " " << name;
            fresh->Update();
            EXPECT_EQ(fresh->AppliedState(), plainState(fresh)) << what << " " << name;
            fresh->Delete();
        }
    auto* inv = NewGameNode<TGameObjectInvisibilityParam>("invisible", Holder);
    auto* other = NewGameNode<TGameObjectInvisibilityParam>("other", Holder);
    const std::vector<std::string> names{"active", "detected"};
    // The makers put children of different classes under the two known names. The float is the odd
    // one: it has the right name but no integer value, so the invisibility must treat it as
    // absent.
    const std::vector<yorv_test::TChildMaker> makers{
        {"int", [&](const std::string& n) { NewGameNode<TGameObjectIntParam>(n, inv)->SetValue(1); }},
        {"unsaved int", [&](const std::string& n) { NewGameNode<TGameObjectIntNonSavedParam>(n, inv)->SetValue(1); }},
        {"float", [&](const std::string& n) { NewGameNode<TGameObjectSubParam>(n, inv)->SetValue(1); }},
    };
    std::mt19937 random(77);
    auto touch = [&](TBaseGameObject* child) {
        // A child of another class has no integer to write and is left alone. Otherwise the change
        // is one of four writes, a move to either invisibility, or an Init as on reuse.
        auto* value = CachedCast<TGameObjectIntParam>(child);
        if (!value) return;
        const int32_t v = static_cast<int32_t>(random() % 3);
        switch (random() % 6) {
        case 0: value->SetValue(v); break;
        case 1: value->Inc(); break;
        case 2: value->stringUpdate(std::to_string(v)); break;
        case 3: source->SetValue(v); source->CopyStructureTo(value); break;
        case 4: value->SetParent(random() % 2 ? other : inv); break;
        default: value->Init(value->Name(), inv); break;
        }
    };
    for (int step = 0; step < 3000; ++step) {
        std::string what;
        switch (random() % 8) {
        case 0:
            what = "setValue";
            inv->setValue(static_cast<int32_t>(random() % 2));
            break;
        case 1:
            what = "renew handle";
            inv->RenewHandle();
            break;
        case 2:
            what = "write other";
            if (auto* o = CachedCast<TGameObjectIntParam>(other->Find(names[random() % 2]))) o->SetValue(1);
            break;
        default:
            what = yorv_test::ChangeNamedChildren(
                inv, names, makers, random, [](TBaseGameObject*) { return true; }, touch);
        }
        ASSERT_EQ(inv->getValue(), plain(inv)) << step << ": " << what;
        // The second invisibility is checked as well because children move over to it. A kept
        // value must follow a child's new parent, not only the one it left.
        ASSERT_EQ(other->getValue(), plain(other)) << step << ": " << what;
        inv->Update();
        ASSERT_EQ(inv->AppliedState(), plainState(inv)) << step << ": " << what;
        if (step % 100 == 0) GetRootList("deleted")->Tick(0);
    }
}

// --- Engine power and versatility -------------------------------------------------------------

class ParamsPhysics : public Params {
protected:
    // The base SetUp must come first, since it builds the tree this one adds to. Each hook records
    // a line of text, so a test compares kind, ship and numbers at once. Player is null until a
    // test sets it, and until then no ship counts as the player's.
    void SetUp() override
    {
        Params::SetUp();
        Ship = NewGameNode<TBaseGameObjectList>("ship", Obj);
        Stats = NewGameNode<TGameObjectParams>("param", Ship);
        TBaseGameObject* physic = NewGameNode<TBaseGameObjectList>("physic_params", Ship);
        NewGameNode<TGameObjectStringParam>("ph_MaxVelocity", physic)->SetValue("200");
        ParamPhysicsHooks().IsPlayerShip = [this](TBaseGameObject* obj) { return obj == Player; };
        ParamPhysicsHooks().SetThrottleVelocity = [this](TBaseGameObject* obj, float v) {
            Calls.push_back("velocity " + obj->Name() + " " + std::to_string(v));
        };
        ParamPhysicsHooks().ApplyPlayerEnginePower = [this](TBaseGameObject* obj, float power, float cur) {
            Calls.push_back("power " + obj->Name() + " " + std::to_string(power) + " " + std::to_string(cur));
        };
        ParamPhysicsHooks().ApplyPlayerVersatility = [this](TBaseGameObject* obj, float v) {
            Calls.push_back("versatility " + obj->Name() + " " + std::to_string(v));
        };
    }
    TBaseGameObject* Ship = nullptr;
    TGameObjectParams* Stats = nullptr;
    TBaseGameObject* Player = nullptr;
    std::vector<std::string> Calls;
};

// Half a second at a speed of 10 brings the cur to 5, and 0.01 x 5 x 200 makes the 10 in the call.
// The 200 comes from "ph_MaxVelocity", which SetUp stores as text.
TEST_F(ParamsPhysics, EnginePowerSetsTheCruiseVelocityWhenCurChanges)
{
    TGameObjectParam* engine = Stats->Param("p_engine");
    engine->Speed()->SetValue(10);
    engine->OnTickEvent()->Activate();
    Ticked->Tick(500);
    EXPECT_EQ(Calls, (std::vector<std::string>{"velocity ship 10.000000"})) << "0.01 x cur 5 x 200";
    engine->Speed()->SetValue(0);
    Ticked->Tick(500);
    EXPECT_EQ(Calls.size(), 1u) << "an unchanged cur applies nothing";
}

TEST_F(ParamsPhysics, EnginePowerOfThePlayersShip)
{
    // For the player's ship the same change goes to another hook, which gets the maximum of 80 and
    // the new cur of 10. The single expected call shows that the cruise velocity is not set as
    // well.
    Player = Ship;
    TGameObjectParam* engine = Stats->Param("p_engine");
    engine->Max()->SetValue(80);
    engine->Speed()->SetValue(10);
    engine->OnTickEvent()->Activate();
    Ticked->Tick(1000);
    EXPECT_EQ(Calls, (std::vector<std::string>{"power ship 80.000000 10.000000"}));
}

TEST_F(ParamsPhysics, EnginePowerNeedsTheObjectsPhysicsTable)
{
    // The rest of the ship is intact. Only the table with the maximum velocity is gone, and the
    // failure appears in the tick that first has a changed cur to apply.
    Ship->Find("physic_params")->Delete();
    TGameObjectParam* engine = Stats->Param("p_engine");
    engine->Speed()->SetValue(10);
    engine->OnTickEvent()->Activate();
    EXPECT_THROW(Ticked->Tick(500), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseGameObject.Get error: в элементе ->ship->obj->_G не найден элемент physic_params"));
}

// The first tick brings the cur to 2 and calls nothing. Once the ship is the player's, the next
// tick reaches 4 and applies it. The last one has a dt of 0, so the cur stays the same and no
// second call follows.
TEST_F(ParamsPhysics, VersatilityOnlyForThePlayersShip)
{
    TGameObjectParam* vers = Stats->Param("versatility");
    vers->Speed()->SetValue(4);
    vers->OnTickEvent()->Activate();
    Ticked->Tick(500);
    EXPECT_TRUE(Calls.empty());
    Player = Ship;
    Ticked->Tick(500);
    Ticked->Tick(0);
    EXPECT_EQ(Calls, (std::vector<std::string>{"versatility ship 4.000000"}));
}

// --- Copies and the Lua read-back ---------------------------------------------------------------

TEST_F(Params, RateParameterCopyIsInactive)
{
    auto* tpl = NewGameNode<TGameObjectParam>("tpl", Holder);
    // The bounds are written before the cur. A target has to end up with the same bounds and a cur
    // of 7 that fits between them.
    tpl->Min()->SetValue(-1);
    tpl->Max()->SetValue(9);
    tpl->Cur()->SetValue(7);
    tpl->Speed()->SetValue(2);
    tpl->OnTickEvent()->Activate();
    auto* copy = NewGameNode<TGameObjectParam>("copy", Holder);
    // The target ticks before the copy is made, so the copy has to switch it off actively; a
    // target that was idle already would prove nothing. The template's own tick goes on.
    copy->OnTickEvent()->Activate();
    tpl->CopyStructureTo(copy);
    EXPECT_FLOAT_EQ(copy->Speed()->GetValue(), 2);
    EXPECT_FLOAT_EQ(copy->Min()->GetValue(), -1);
    EXPECT_FLOAT_EQ(copy->Max()->GetValue(), 9);
    EXPECT_FLOAT_EQ(copy->Cur()->GetValue(), 7);
    EXPECT_FALSE(copy->OnTickEvent()->IsActive());
    EXPECT_TRUE(tpl->OnTickEvent()->IsActive());
    EXPECT_EQ(Ticked->Count(), 1) << "the copy left the ticked list";
    copy->OnTickEvent()->Activate();
    EXPECT_EQ(Ticked->Count(), 2);
}

TEST_F(Params, ValuesReadBackFromLua)
{
    TLuaMachine machine;
    machine.Init();
    machine.SetErrorEcho(false);
    // The global pointer is aimed at a local machine for this test only and must be cleared at the
    // end, before that machine is destroyed.
    LuaMachine = &machine;
    // The integer is stored as a Lua string, so reading it also runs a text conversion. The long
    // brackets let the text hold quotes.
    machine.RunCommand("t={f=2.5, i=\"12\", s=[[a \"b\"]]}");
    auto* f = NewGameNode<TGameObjectSubParam>("f", Holder);
    auto* i = NewGameNode<TGameObjectIntParam>("i", Holder);
    auto* s = NewGameNode<TGameObjectStringParam>("s", Holder);
    auto* hidden = NewGameNode<TGameObjectIntNonSavedParam>("active", Holder);
    f->UpdateToEngine("t.f");
    i->UpdateToEngine("t.i");
    s->UpdateToEngine("t.s");
    hidden->SetValue(1);
    hidden->UpdateToEngine("t.i");
    EXPECT_FLOAT_EQ(f->GetValue(), 2.5f);
    EXPECT_EQ(i->GetValue(), 12);
    EXPECT_EQ(s->GetValue(), "a \"b\"");
    EXPECT_EQ(hidden->GetValue(), 1) << "never read from Lua";
    // A missing Lua value reaches the parameters as empty text. For a string that is a valid value
    // and replaces the old one, while a float cannot convert it, throws and keeps its 2.5.
    s->UpdateToEngine("t.missing");
    EXPECT_EQ(s->GetValue(), "");
    EXPECT_THROW(f->UpdateToEngine("t.missing"), EShutdownRequested) << "a missing float is a failed conversion";
    EXPECT_FLOAT_EQ(f->GetValue(), 2.5f);
    LuaMachine = nullptr;
}

}  // namespace
