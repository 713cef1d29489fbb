// Object effects: switching, deletion firing "onDisable", pooled reuse, and
// the time effect that fires its link once its time is up.
#include "ObjectsKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Every test starts with one ship and, in that ship's own event list, an event whose handler
// raises Fired. A time effect made by Timer links to that event, so Fired counts expiries, while
// the Lua table J counts runs of onDisable.
class Effects : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        ObjectsKit::SetUp();
        Owner = Ship("ship1");
        Target = NewGameNode<TGameEvent>("target", Owner->EventsList());
        Target->SetHandler([this](TEngineObject*, TEngineObject*) { ++Fired; });
        Tick();  // the owner's own creation tick
    }
    // A pooled object has not been placed yet, so it gets its name and list through Init, which
    // NewGameNode takes care of for a new one. Either way the effect ends up as "deffect" under
    // the owner with the same settings.
    TGameTimeEffect* Timer(float timeMax, TGameTimeEffect* pooled = nullptr)
    {
        TGameTimeEffect* t = pooled ? pooled : NewGameNode<TGameTimeEffect>("deffect", Owner->Effects());
        if (pooled) t->Init("deffect", Owner->Effects());
        t->TimeMax()->SetValue(timeMax);
        t->FuncLink()->SetValue(Target);
        // Each run appends one entry, so the length of J is the number of runs.
        t->OnDisable()->SetCode("J[#J+1] = 'disabled'");
        return t;
    }
    int Disabled() { return static_cast<int>(LuaNumber("#J")); }

    TGameObject* Owner = nullptr;
    TGameEvent* Target = nullptr;
    int Fired = 0;
};

TEST_F(Effects, ChildrenAndTheBaseSwitches)
{
    auto* e = NewGameNode<TGameObjectEffect>("e", Owner->Effects());
    std::vector<std::string> names;
    int32_t it;
    e->FirstChild(it);
    TBaseGameObject* c;
    while (e->NextChild(it, c)) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"events", "initiator", "initiatorLink"}));
    names.clear();
    e->Events()->FirstChild(it);
    while (e->Events()->NextChild(it, c)) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"onEnable", "onDisable", "onTick", "onCreated"}));
    EXPECT_EQ(e->OnEnable()->GetEventObj(), e) << "the events belong to the effect";
    EXPECT_FALSE(e->IsEnabled());
    e->OnEnable()->Event();
    EXPECT_TRUE(e->IsEnabled());
    EXPECT_FALSE(e->OnTick()->IsActive()) << "the base leaves its tick to subclasses";
    e->OnDisable()->Event();
    EXPECT_FALSE(e->IsEnabled());
}

TEST_F(Effects, TimerTable)
{
    struct Case {
        float timeMax;
        // At 0.125 s a tick, a time of 1 is reached at tick 8 (8 * 0.125 = 1) and 0.3 at tick 3,
        // since two ticks make only 0.25. A time of 0 is up in the creation tick itself.
        int ticks;  // 125 ms ticks, the creation tick counted, until it fires
    };
    for (const Case& c : {Case{0, 1}, Case{1, 8}, Case{0.3f, 3}}) {
        SCOPED_TRACE(c.timeMax);
        Fired = 0;
        TGameTimeEffect* t = Timer(c.timeMax);
        // Taken while the effect lives: the firing tick frees it, so afterwards it may only be
        // looked up by handle and t must not be read.
        const uint32_t handle = t->Handle();
        for (int i = 1; i < c.ticks; ++i) {
            Tick();
            EXPECT_TRUE(t->IsEnabled()) << "enabled by its creation tick";
        }
        EXPECT_EQ(Fired, 0) << "not before its time";
        Tick();
        EXPECT_EQ(Fired, 1) << "fired once its time is up";
        EXPECT_EQ(FindObjectByHandle(handle), nullptr) << "deleted and freed in that tick";
        Tick();
        EXPECT_EQ(Fired, 1) << "once only";
    }
    EXPECT_EQ(Disabled(), 3) << "each went off through onDisable";
}

TEST_F(Effects, ANeverEnabledEffectStillFiresOnDisable)
{
    TGameTimeEffect* t = Timer(5);
    EXPECT_FALSE(t->IsEnabled());
    // Deleted before any tick has enabled it; the later tick shows that the link does not fire for
    // it either.
    t->Delete();
    EXPECT_EQ(Disabled(), 1);
    Tick();
    EXPECT_EQ(Fired, 0);
}

TEST_F(Effects, PooledTimerComesBackClean)
{
    auto* first = static_cast<TGameTimeEffect*>(goman->GetObject(TGameTimeEffect::StaticClass()));
    Timer(0, first);
    // Both fields are filled so that the checks on the reused object have something to find if a
    // value were left over.
    first->Initiator()->SetValue("gun");
    first->InitiatorLink()->SetValue(Owner);
    Tick();
    Tick();
    EXPECT_EQ(Fired, 1);
    EXPECT_EQ(first->Parent(), nullptr) << "back in its pool";
    auto* again = static_cast<TGameTimeEffect*>(goman->GetObject(TGameTimeEffect::StaticClass()));
    again->Init("t2", Owner->Effects());
    EXPECT_FALSE(again->IsEnabled());
    EXPECT_EQ(again->Initiator()->GetValue(), "");
    EXPECT_EQ(again->InitiatorLink()->GetValue(), nullptr);
    EXPECT_EQ(again->FuncLink()->GetValue(), nullptr);
    EXPECT_FLOAT_EQ(again->TimeCur()->GetValue(), 0);
    EXPECT_TRUE(again->OnCreated()->IsActive()) << "it starts again with its creation tick";
    again->Delete();
}

TEST_F(Effects, ADeletedPooledEffectIsNotSwitchedOffTwice)
{
    auto* e = static_cast<TGameObjectEffect*>(goman->GetObject(TDamageEffect::StaticClass()));
    e->Init("dmg", Owner->Effects());
    e->OnDisable()->SetCode("J[#J+1] = 'disabled'");
    e->Delete();
    // Repeated with no tick in between; J would grow to two entries if deletion did not notice it
    // had already been done.
    e->Delete();
    EXPECT_EQ(Disabled(), 1);
    EXPECT_NE(e->Events(), nullptr) << "a pooled effect keeps its children";
}

TEST_F(Effects, EffectListSwitchesEveryTick)
{
    auto* a = NewGameNode<TGameObjectEffect>("a", Owner->Effects());
    auto* b = NewGameNode<TGameTimeEffect>("b", Owner->Effects());
    Owner->Effects()->EnableTicks();
    EXPECT_TRUE(a->OnTick()->IsActive());
    EXPECT_TRUE(b->OnTick()->IsActive());
    Owner->Effects()->DisableTicks();
    EXPECT_FALSE(a->OnTick()->IsActive());
    EXPECT_FALSE(b->OnTick()->IsActive());
}

TEST_F(Effects, ALinkHoldingNoEventGetsTheEventGuardsReport)
{
    TGameTimeEffect* t = Timer(0);
    t->FuncLink()->SetValue(Owner);  // a game object, no event
    // With a time of 0 the link fires in the creation tick, so a single tick brings the wrong
    // target to light.
    EXPECT_THROW(Tick(), EShutdownRequested);
    EXPECT_TRUE(Reported("Exception in the event object ->onEndTime->events->deffect->effects->ship1->obj->_G "));
}

}  // namespace
