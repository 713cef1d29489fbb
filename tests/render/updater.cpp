// The updater: stepping, class routing, holes left during a pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/RE_Updater.h"
#include "support/TestSupport.h"

namespace {

// Shared by all clients, so that it shows the order of calls between them; the fixtures empty it
// before each test.
std::vector<std::string> Journal;

// A client that records its ticks; its class name picks its queue.
class TClient : public TEngineObject, public IUpdatableInterface {
public:
    // The class name is kept as a pointer, not copied, so it must outlive the client; string
    // literals do.
    explicit TClient(std::string name, const char* cls = "TClient") : Name(std::move(name)), Cls(cls) {}
    const char* ClassName() const override { return Cls; }
    void _Tick(float dt) override
    {
        Ticks.push_back(dt);
        // The time is cut to whole milliseconds in the journal, while Ticks keeps the exact value.
        Journal.push_back(Name + ":" + std::to_string(static_cast<int>(dt)));
        // Runs last, because the callback may free this client and no member may be touched after
        // that.
        if (OnTick) OnTick();
    }
    void AfterTick() override { Journal.push_back(Name + ":after"); }
    TEngineObject* GetClientObject() override { return this; }
    std::string Name;
    const char* Cls;
    std::vector<float> Ticks;
    std::function<void()> OnTick;
};

// Named like a queue's class but a subclass of it in the engine's sense.
class TSubScene : public TClient {
public:
    TSubScene() : TClient("sub", "TSubSceneClass") {}
};

class Updater : public ::testing::Test {
protected:
    void SetUp() override { Journal.clear(); }
    void TearDown() override
    {
        // A test that frees a client itself puts nullptr in its place, so it isn't freed twice.
        // Clients go before the queue, since freeing a queue that still has some is fatal.
        for (TClient* c : Clients)
            if (c) c->Free();
        Queue->Free();
        EODestroyManager().Process();
    }
    TClient* Add(const std::string& name)
    {
        auto* c = new TClient(name);
        Clients.push_back(c);
        Queue->Add(c);
        return c;
    }
    UpdaterClass* Queue = new UpdaterClass();
    std::vector<TClient*> Clients;
};

TEST_F(Updater, SteppedTicksInWholeTwentyMillisecondSteps)
{
    struct Case {
        std::vector<float> Frames;
        std::vector<int32_t> Steps;
        std::vector<int32_t> Remainders;
    };
    // Time below 20 ms is carried to the next frame. With 33 and 33, the first frame gives one
    // step and leaves 13; the second makes 46, which gives two steps and leaves 6. Frames are
    // rounded to whole milliseconds before they are added.
    const Case cases[] = {
        {{19, 1}, {0, 1}, {19, 0}},
        {{33, 33}, {1, 2}, {13, 6}},
        {{0}, {0}, {0}},
        {{100}, {5}, {0}},
        {{10.5f, 9.5f}, {0, 1}, {10, 0}},  // halves to even: 10 and 10
        {{0.5f, 19.5f}, {0, 1}, {0, 0}},   // 0 and 20
        {{2.5f, 17.5f}, {0, 1}, {2, 0}},   // 2 and 18
    };
    for (const Case& c : cases) {
        // A new queue for each case, so that no remainder carries over from the case before.
        auto* q = new UpdaterClass();
        auto* client = new TClient("c");
        q->Add(client);
        for (size_t i = 0; i < c.Frames.size(); ++i) {
            int32_t steps = -1;
            // The result counts clients and not steps: it is 1 even for the 19 ms frame that makes
            // no step.
            EXPECT_EQ(q->TickStepped(steps, c.Frames[i]), 1);
            EXPECT_EQ(steps, c.Steps[i]) << "frame " << i << " of " << c.Frames[i];
        }
        // Just the remainder after the last frame is compared; the earlier ones in the table show
        // the working.
        EXPECT_EQ(q->GetRemainder(), c.Remainders.back());
        int32_t expectedTicks = 0;
        for (int32_t s : c.Steps) expectedTicks += s;
        EXPECT_EQ(static_cast<int32_t>(client->Ticks.size()), expectedTicks);
        // A long frame gives more ticks, not longer ones: 100 ms arrives as five ticks of 20.
        for (float dt : client->Ticks) EXPECT_EQ(dt, 20.0f);
        q->Remove(client);
        client->Free();
        q->Free();
    }
}

TEST_F(Updater, OnceQueueTicksWithTheWholeFrame)
{
    TClient* c = Add("c");
    int32_t steps = -1;
    // A frame of 0 still ticks the client here, whereas TickStepped makes no step of it. The time
    // is passed on without rounding, hence the 33.3 below.
    EXPECT_EQ(Queue->TickOnce(steps, 0), 1);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(Queue->TickOnce(steps, 33.3f), 1);
    EXPECT_EQ(c->Ticks, (std::vector<float>{0.0f, 33.3f}));
}

TEST_F(Updater, AfterTickFollowsEveryStepOfAllClients)
{
    Add("a");
    Add("b");
    int32_t steps = 0;
    Queue->TickStepped(steps, 40);
    // 40 ms makes two steps. Within each step all clients tick before the first AfterTick, and the
    // second step starts after the last one.
    EXPECT_EQ(Journal, (std::vector<std::string>{"a:20", "b:20", "a:after", "b:after", "a:20", "b:20", "a:after",
                                                 "b:after"}));
}

// A client whose engine object lies after another base: its interface is
// at another distance from the object than a plain client's.
struct TLeadingBase {
    virtual ~TLeadingBase() = default;
    // The padding moves the TClient part away from the start of the object, so an offset learnt
    // from a plain client would point to the wrong place.
    double Pad[3] = {};
};
class TShiftedClient : public TLeadingBase, public TClient {
public:
    // ClassName() answers "TClient" for this type too, so that name can't tell the two layouts
    // apart.
    explicit TShiftedClient(std::string name) : TClient(std::move(name)) {}
};

TEST_F(Updater, EachClassOfClientTicksThroughItsOwnInterface)
{
    // The client's interface is remembered by class: clients of two layouts
    // taking turns must each be ticked as themselves.
    for (int round = 0; round < 2; ++round) {
        Add("a" + std::to_string(round));
        auto* shifted = new TShiftedClient("s" + std::to_string(round));
        Clients.push_back(shifted);
        Queue->Add(shifted);
    }
    int32_t steps = 0;
    EXPECT_EQ(Queue->TickOnce(steps, 5), 4);
    EXPECT_EQ(Journal, (std::vector<std::string>{"a0:5", "s0:5", "a1:5", "s1:5", "a0:after", "s0:after", "a1:after",
                                                 "s1:after"}));
}

TEST_F(Updater, RemovalDuringAPassLeavesAHoleTheRestStillRuns)
{
    TClient* a = Add("a");
    TClient* b = Add("b");
    TClient* c = Add("c");
    TClient* d = Add("d");
    // a ticks before b, so b is gone when its turn comes and never ticks at all.
    a->OnTick = [&] { Queue->Remove(b); };
    c->OnTick = [this, c] {
        // The slot is emptied before the client is freed, so that TearDown passes over it.
        Clients[2] = nullptr;
        c->Free();  // freed inside its own tick
    };
    int32_t steps = 0;
    EXPECT_EQ(Queue->TickStepped(steps, 40), 4) << "counted before packing";
    EXPECT_EQ(steps, 2);
    // c ticks once and is then gone, so it has no AfterTick and no part in the second step. d,
    // which stands behind both holes, misses nothing.
    EXPECT_EQ(Journal, (std::vector<std::string>{"a:20", "c:20", "d:20", "a:after", "d:after", "a:20", "d:20",
                                                 "a:after", "d:after"}));
    EXPECT_EQ(Queue->EntryCount(), 2u) << "holes packed after the pass";
    EXPECT_FALSE(Queue->Contains(b));
    EXPECT_TRUE(Queue->Contains(d));
    EXPECT_TRUE(b->Ticks.empty());
    EXPECT_FALSE(b->IsSubscriber(Queue)) << "the link was undone";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Updater, ClientsAddedDuringAPassWaitForTheNext)
{
    TClient* a = Add("a");
    TClient* late = nullptr;
    a->OnTick = [&] {
        // The check keeps the second pass from adding another client, since this callback runs on
        // every tick of a.
        if (!late) late = Add("late");
    };
    int32_t steps = 0;
    Queue->TickOnce(steps, 5);
    EXPECT_TRUE(late->Ticks.empty());
    Queue->TickOnce(steps, 5);
    EXPECT_EQ(late->Ticks.size(), 1u);
}

TEST_F(Updater, FreedClientOutsideAPassIsPackedAtTheNextTick)
{
    Add("a");
    TClient* b = Add("b");
    Clients[1] = nullptr;
    b->Free();
    // Outside a pass the freed client leaves an empty entry that still counts until the next tick
    // packs the list. Contains(nullptr) must not take that entry for a client.
    EXPECT_EQ(Queue->EntryCount(), 2u);
    EXPECT_FALSE(Queue->Contains(nullptr));
    int32_t steps = 0;
    Queue->TickOnce(steps, 1);
    EXPECT_EQ(Queue->EntryCount(), 1u);
}

TEST_F(Updater, FaultsAreFatal)
{
    // A queue that still has clients.
    TClient* a = Add("a");
    // The refused Free leaves the queue working: the rest of the test goes on using it, and
    // TearDown frees it once the clients are gone.
    EXPECT_THROW(Queue->Free(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("UpdaterClass.Free: clientList.Count"));

    // Message 1 from an object that is not a client.
    auto* stranger = new TClient("stranger");
    EXPECT_THROW(Queue->Message(stranger, EM_SENDER_IS_NO_LONGER_EXISTS, 0), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("clientList.IndexOf(_Sender as IEngineObject)=-1"));
    // The stranger never joined Clients, so TearDown would not free it.
    stranger->Free();

    // A client that throws, and an object that is no client at all.
    a->OnTick = [] { throw std::runtime_error("boom"); };
    int32_t steps = 0;
    EXPECT_THROW(Queue->TickOnce(steps, 1), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("UpdaterClass.Tick: AV: classname: TClient"));
    // a is taken out first, so that the next fault can come only from the object added below.
    Queue->Remove(a);
    auto* plain = new UpdaterClass();
    // Add accepts an object without the client interface; the fault appears when the queue first
    // tries to tick it.
    Queue->Add(plain);
    EXPECT_THROW(Queue->TickOnce(steps, 1), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("IUnknown(clientList.Items[i]) as IUpdatableInterface: AV"));
    Queue->Remove(plain);
    plain->Free();
    Queue->Add(a);
    a->OnTick = nullptr;
}

// --- The manager ------------------------------------------------------------------------

class UpdaterManager : public ::testing::Test {
protected:
    void SetUp() override { Journal.clear(); }
    void TearDown() override
    {
        // As with a single queue, the clients are freed before the manager that holds them.
        for (TClient* c : Clients) c->Free();
        Man->Free();
    }
    TClient* Add(const std::string& name, const char* cls)
    {
        auto* c = new TClient(name, cls);
        Clients.push_back(c);
        Man->Add(c);
        return c;
    }
    UpdaterManagerClass* Man = UpdaterManagerClass::Create(nullptr);
    std::vector<TClient*> Clients;
};

TEST_F(UpdaterManager, RoutesByExactClass)
{
    struct Case {
        const char* Class;
        // A pointer to the getter of the queue expected for the class, so that one loop can check
        // them all.
        UpdaterClass* (UpdaterManagerClass::*Queue)() const;
    };
    const Case cases[] = {
        {"FXBulletClass", &UpdaterManagerClass::GetBulletQueue},
        {"SceneClass", &UpdaterManagerClass::GetSceneQueue},
        {"TMorphedAnimatedObjClass", &UpdaterManagerClass::GetFigureQueue},
        {"SimpleKeyAnimationClass", &UpdaterManagerClass::GetKeyAnimationQueue},
        {"FXJetClass", &UpdaterManagerClass::GetGeneralQueue},
        {"TSubSceneClass", &UpdaterManagerClass::GetGeneralQueue},
    };
    for (const Case& c : cases) {
        TClient* client = Add(c.Class, c.Class);
        EXPECT_TRUE((Man->*c.Queue)()->Contains(client)) << c.Class;
        EXPECT_TRUE(Man->Contains(client));
    }
    auto* sub = new TSubScene();
    Clients.push_back(sub);
    Man->Add(sub);
    EXPECT_TRUE(Man->GetGeneralQueue()->Contains(sub)) << "a subclass goes to the general queue";
    // Clients[1] is the SceneClass client. Remove is given only the client, and the manager has to
    // find the queue it is in.
    Man->Remove(Clients[1]);
    EXPECT_FALSE(Man->Contains(Clients[1]));
}

TEST_F(UpdaterManager, TickOrderAndCounts)
{
    Add("gen", "TClient");
    Add("bullet", "FXBulletClass");
    Add("scene", "SceneClass");
    Add("figure", "TMorphedAnimatedObjClass");
    Add("key", "SimpleKeyAnimationClass");
    Add("gen2", "TClient");
    int32_t steps = -1;
    // The result adds up the clients of all the queues, here six.
    EXPECT_EQ(Man->Tick(steps, 25), 6);
    EXPECT_EQ(steps, 1);
    // The order is that of the queues, not of adding: "scene" was added before "figure" but ticks
    // after it. Bullets, scenes and key animations get the whole 25 ms, while the general and
    // figure queues take one step of 20 and keep 5.
    EXPECT_EQ(Journal, (std::vector<std::string>{"gen:20", "gen2:20", "gen:after", "gen2:after", "bullet:25",
                                                 "bullet:after", "figure:20", "figure:after", "scene:25",
                                                 "scene:after", "key:25", "key:after"}));
    Journal.clear();
    Man->Tick(steps, 10);
    EXPECT_EQ(Journal, (std::vector<std::string>{"bullet:10", "bullet:after", "scene:10", "scene:after", "key:10",
                                                 "key:after"}))
        << "the stepped queues kept 5 ms each: 15 ms is no step yet";
    Journal.clear();
    Man->Tick(steps, 5);
    // 15 ms kept and 5 new ones make 20, so the general queue steps again and, being first in
    // order, opens the journal.
    EXPECT_EQ(Journal.front(), "gen:20");
}

}  // namespace
