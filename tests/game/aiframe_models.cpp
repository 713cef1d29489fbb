// The AI model frame: the empty ship model's tests and manoeuvre points,
// the idle drift, messages to allies and the model switch.
#include <cmath>
#include <functional>

#include "AiKit.h"
#include "platform/rtl.h"
#include "render/RE_Geometry.h"

namespace {

using aitest::AiKit;

// Tests give an event a piece of Lua code that leaves a mark, fire a model's event by hand and
// compare the marks. Because the marks are joined as the events run, the text shows both which
// events fired and in what order.
class AiFrame : public AiKit {
protected:
    void SetUp() override
    {
        AiKit::SetUp();
        Self = Ship("self", "red");
        M.RunCommand("log = ''");
    }
    // The event's Lua code appends mark to log.
    void Mark(TGameObject* ship, const char* event, const std::string& mark)
    {
        Ai(ship)->AiEvent(event)->SetCode("log = log .. " + LuaQuote(mark));
    }
    std::string Log()
    {
        // Reading also empties the log, so the next check sees just what fired after this one. A
        // test that expects a throw must read it too if marks may have been left.
        const std::string log = LuaEvalStr("log");
        M.RunCommand("log = ''");
        return log;
    }
    void Fire(TGameObject* ship, const char* event) { Ai(ship)->AiEvent(event)->Event(); }
    // The ai_model text without the switch.
    static void SetModelName(TGameObject* ship, const std::string& name)
    {
        // The qualified call goes straight to the string parameter's own SetValue and past any
        // override. An ordinary stringUpdate on this node would replace the whole model and lose
        // the events a test has marked.
        dynamic_cast<TGameObjectStringParam*>(ship->Find("ai_model"))->TGameObjectStringParam::SetValue(name);
    }

    TGameObject* Self = nullptr;
};

TEST_F(AiFrame, ModelHasItsChildrenInOrderWithDefaults)
{
    TGameObjectEmptyShipAIModel* ai = Ai(Self);
    ASSERT_NE(ai, nullptr);
    std::vector<std::string> names;
    int32_t it;
    ai->FirstChild(it);
    TBaseGameObject* child;
    int events = 0;
    while (ai->NextChild(it, child)) {
        names.push_back(child->Name());
        if (dynamic_cast<TGameAiEvent*>(child)) ++events;
    }
    // Stops here if there are fewer than eight names, since the next check takes begin() + 8.
    ASSERT_GE(names.size(), 8u);
    // The order of the first eight is part of the check, so inserting a child among them fails the
    // test even if all names are still present.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8),
              (std::vector<std::string>{"defCurObj", "memory", "onInit", "onShutdown", "onScan", "enemies", "patrols",
                                        "curPatrolPoint"}));
    EXPECT_EQ(names.back(), "onDamaged");
    // An exact count: an event added to the model or taken from it must be counted here too.
    EXPECT_EQ(events, 3 + 29);
    EXPECT_EQ(ai->Int("minManeurAngle")->GetValue(), 20);
    EXPECT_EQ(ai->Int("maxManeurAngle")->GetValue(), 60);
    EXPECT_FLOAT_EQ(ai->Float("maxAttackRange")->GetValue(), 2500);
    EXPECT_FLOAT_EQ(ai->Float("minAttackRange")->GetValue(), 1000);
    EXPECT_FLOAT_EQ(ai->Float("messRadius")->GetValue(), 2000);
    // Events are found by these exact spellings. Correcting one in the model alone would break
    // look-ups such as Fire(Self, "werifyAnchorDistance") below.
    for (const char* spelt : {"searshBestEnemy", "werifyAnchorDistance", "onImLooser", "searshNewPatrolPoint"})
        EXPECT_NE(ai->AiEvent(spelt), nullptr) << spelt;
    EXPECT_NE(dynamic_cast<TCurEnemyLink*>(ai->Find("curEnemy")), nullptr);
}

TEST_F(AiFrame, ModelIsNeverWrittenToLua)
{
    Self->UpdateToScript("J.self");
    // Shows that the ship itself was written; otherwise the missing ai field would prove nothing.
    EXPECT_EQ(LuaEvalStr("type(J.self)"), "table");
    EXPECT_EQ(LuaEvalStr("type(J.self.ai)"), "nil");
}

// Two limits keep a ship near the edge from switching back and forth. With a maximum of 1000, a
// range of 1001 fires "out" even while inside. A ship marked inside stays silent at 700, while one
// marked outside gets "out" at 601 and fires "in" not before 600. Each row sets inAnchorRange
// itself, so no row depends on the state the one before it left.
TEST_F(AiFrame, AnchorTestIsAHysteresis)
{
    TGameObject* anchor = Ship("anchor", "red");
    Body(Self, 10);
    Ai(Self)->Link("curAnchor")->SetValue(anchor);
    Ai(Self)->Float("maxAnchorRange")->SetValue(1000);
    Mark(Self, "onOutFromCurAnchor", "out");
    Mark(Self, "onInToCurAnchor", "in");
    const struct {
        float Range;
        float Inside;
        const char* Fired;
    } rows[] = {{1001, 1, "out"}, {1000, 1, ""},   {1000, 0, "out"}, {601, 0, "out"}, {600, 0, "in"},
                {600, 1, ""},     {700, 1, ""},     {100, 0, "in"},   {100, 1, ""}};
    ShipClass* body = nullptr;
    for (const auto& row : rows) {
        if (body) anchor->SetBRUHex(nullptr);
        // Range is measured between hulls and both radii are 10, so the centres stand 20 further
        // apart: a row of 1001 places the anchor at 1021.
        body = Body(anchor, 10, {row.Range + 20, 0, 0});
        Ai(Self)->Float("inAnchorRange")->SetValue(row.Inside);
        // Checks the distance first, so a wrong range is not mistaken for a wrong event.
        ASSERT_FLOAT_EQ(Ai(Self)->getRangeToObj(anchor), row.Range);
        Fire(Self, "werifyAnchorDistance");
        EXPECT_EQ(Log(), row.Fired) << row.Range << " inside " << row.Inside;
    }
}

// Covers two cases: no anchor linked at all, and an anchor linked that has no body. Neither may
// fire "in" or "out", so a missing anchor does not count as having left it.
TEST_F(AiFrame, AnchorTestWithoutAnchorBodyDoesNothing)
{
    Body(Self, 10);
    Mark(Self, "onOutFromCurAnchor", "out");
    Mark(Self, "onInToCurAnchor", "in");
    Fire(Self, "werifyAnchorDistance");
    Ai(Self)->Link("curAnchor")->SetValue(Ship("bodiless", "red"));
    Fire(Self, "werifyAnchorDistance");
    EXPECT_EQ(Log(), "");
}

// The limit is twice the owner's radius of 10, not the point's radius of 1: at a range of 20 the
// patrol ends, at 21 it goes on.
TEST_F(AiFrame, PatrolRangeTestEndsAtTwiceTheRadius)
{
    Body(Self, 10);
    Mark(Self, "onPatrolEnding", "end");
    Mark(Self, "onPatrolInProcess", "go");
    Fire(Self, "werifyPatrolRange");
    EXPECT_EQ(Log(), "end") << "no point: the patrol ends";
    auto* point = NewGameNode<TBaseGameSceneObject>("patrol1", Obj);
    Ai(Self)->Link("curPatrolPoint")->SetValue(point);
    for (const auto& [range, fired] : std::vector<std::pair<float, std::string>>{{20, "end"}, {21, "go"}}) {
        point->SetBRUHex(nullptr);
        // The 11 is the sum of the radii, 10 for the ship and 1 for the point, so a range of 20
        // needs the centres 31 apart.
        Body(point, 1, {range + 11, 0, 0});
        Fire(Self, "werifyPatrolRange");
        EXPECT_EQ(Log(), fired) << range;
    }
}

// With centres 100 apart and radii 10 and 5 the range is 100 - 10 - 5 = 85. Without bodies the
// answer is 1e10 and not an error, so comparisons with a maximum range simply find the object too
// far away.
TEST_F(AiFrame, EmptyModelRangeIsHullToHullOrFarWithoutBodies)
{
    TGameObject* other = Ship("other", "blue");
    EXPECT_FLOAT_EQ(Ai(Self)->getRangeToObj(other), 1e10f);
    Body(Self, 10);
    Body(other, 5, {100, 0, 0});
    EXPECT_FLOAT_EQ(Ai(Self)->getRangeToObj(other), 85);
}

// Of four ships only "a" may be remembered: Self is the scanner, "bodiless" has no body, and
// "crate" was not given class 2 although it is the nearest.
TEST_F(AiFrame, ScanRemembersShipsWithBodiesButNotItself)
{
    Self->SetSOClass(2);
    Body(Self, 10);
    TGameObject* a = Ship("a", "blue");
    a->SetSOClass(2);
    Body(a, 5, {100, 0, 0});
    Ship("bodiless", "blue")->SetSOClass(2);
    TGameObject* crate = Ship("crate", "blue");
    Body(crate, 5, {50, 0, 0});
    Fire(Self, "onScan");
    // The second scan must find the existing node again, so the count stays 1.
    Fire(Self, "onScan");
    TGameObjectMemory* memory = Ai(Self)->Memory();
    EXPECT_EQ(memory->Count(), 1);
    auto* node = dynamic_cast<TGameObjectMemoryNode*>(memory->Find("a"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Obj()->GetValue(), a);
    EXPECT_FLOAT_EQ(node->Range()->GetValue(), 85);
}

// Unlike the empty ship model, which answers 1e10, the base model reports the missing body and
// throws.
TEST_F(AiFrame, BaseModelRangeToABodilessObjectIsFatal)
{
    auto* base = NewGameNode<TGameObjectBaseAIModel>("base", Self);
    EXPECT_THROW(base->getRangeToObj(Ship("x", "red")), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameObjectTurretAIModel.getRangeToObj ["));
    EXPECT_TRUE(yorv_test::Reported(" - _obj.hex=nil"));
}

// One tick is 0.125 s. The second start repeats the drift order, but the time still runs from the
// first one.
TEST_F(AiFrame, DriftStartsAndItsCounterEndsItAfterFiveSeconds)
{
    Fire(Self, "enableFluctuationMove");
    Step(2);
    Fire(Self, "enableFluctuationMove");  // no second counter
    EXPECT_EQ(Pilot.Orders, (std::vector<std::string>{"drift self 1.2 30 40 200", "drift self 1.2 30 40 200"}));
    ASSERT_NE(Ai(Self)->FluctuationCounter(), nullptr);
    // 2 + 36 = 38 ticks make 4.75 s, so the drift must still be on. The six ticks after that reach
    // 5.5 s, so the stop has to fall in between.
    Step(36);
    EXPECT_EQ(Pilot.Orders.size(), 2u) << "still drifting after 4.75 s";
    Step(6);
    ASSERT_EQ(Pilot.Orders.size(), 3u);
    EXPECT_EQ(Pilot.Orders.back(), "nodrift self");
    // The tolerance is just over two ticks (0.25 s), which leaves room for the tick on which the
    // counter is made and the one on which it ends.
    EXPECT_NEAR(Pilot.Ticks.back() * 0.125, 5.0, 0.26);
    EXPECT_EQ(Ai(Self)->FluctuationCounter(), nullptr);
}

// Both starting and stopping the drift throw without the component, and the empty order list shows
// that nothing was sent before the throw.
TEST_F(AiFrame, DriftWithoutComponentIsReported)
{
    Pilot.Component = false;
    EXPECT_THROW(Fire(Self, "enableFluctuationMove"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameObjectEmptyShipAIModel.enableFluctuationMoveFunc error: TNPCPhysicComponent=nil"));
    EXPECT_THROW(Fire(Self, "disableFluctuationMove"), EShutdownRequested);
    EXPECT_TRUE(Pilot.Orders.empty());
}

// Placing a manoeuvre point creates a scene object with a body, so these tests need a render root
// besides the AI kit.
class ManeurPoints : public AiKit {
protected:
    void SetUp() override
    {
        GE_RegisterScriptFunctions();
        AiKit::SetUp();
        Scope = std::make_unique<roottest::TRootScope>();
        Self = Ship("self", "red");
        Target = Ship("target", "blue");
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the objects go while the scene root that may hold their bodies
        // still exists, then the root, then the global engine pointer, and the base kit last.
        FreeGlobalObjects();
        Scope.reset();
        TEngine = nullptr;
        AiKit::TearDown();
    }
    TBaseGameObject* Point() const
    {
        // Gives nullptr when no point is linked. After a new request, a pointer taken earlier
        // refers to the old, deleted point.
        return dynamic_cast<TBaseGameObject*>(Ai(Self)->Link("curManeurPoint")->GetValue());
    }
    // The angle at the target between the owner-target direction and the
    // direction to the point, degrees.
    double AngleOfPoint()
    {
        // Needs a placed point, bodies on both ships, and no two of the compared positions equal,
        // since the lengths are divided by. With the owner at 0, the target at (500, 0, 0) and the
        // point at (500, 500, 0) the directions are (500, 0, 0) and (0, 500, 0), which gives 90.
        // An angle of 0 would lie straight beyond the target.
        auto* trigger = dynamic_cast<TBaseGameSceneObject*>(Point());
        TD3DXVector3 p{}, t{}, h{};
        Self->GetBRU()->GetPosition(p);
        Target->GetBRU()->GetPosition(t);
        trigger->GetBRU()->GetPosition(h);
        const double d[3] = {t.x - p.x, t.y - p.y, t.z - p.z};
        const double r[3] = {h.x - t.x, h.y - t.y, h.z - t.z};
        const double dot = d[0] * r[0] + d[1] * r[1] + d[2] * r[2];
        const double ld = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double lr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        return std::acos(dot / ld / lr) * 180.0 / 3.14159265358979;
    }

    std::unique_ptr<roottest::TRootScope> Scope;
    TGameObject* Self = nullptr;
    TGameObject* Target = nullptr;
};

// With the default angles 20 and 60 the range runs from 60 up to 2 * 60 - 20 = 100. The largest
// angle expected is 99, as a whole-number draw of 0 to 39 added to 60 would give. The 0.1 allows
// for rounding in the positions.
TEST_F(ManeurPoints, AnglesLieBetweenTheMaximumAndTwiceItLessTheMinimum)
{
    Body(Self, 10, {0, 0, 0});
    Body(Target, 10, {1000, 200, -300});
    Ai(Self)->DefCurObj()->SetValue(Target);
    double low = 1e9, high = -1e9;
    for (uint32_t seed : {1u, 2u, 3u}) {
        // Fixed seeds make the 180 draws the same on every run.
        rtl::Randomize(seed);
        for (int i = 0; i < 60; ++i) {
            TBaseGameObject* before = Point();
            Ai(Self)->AiEvent("newRndPoint")->Event();
            ASSERT_NE(Point(), nullptr);
            ASSERT_NE(Point(), before);
            // Null just on the very first pass; the last point of one seed is the first "before"
            // of the next.
            if (before) {
                // Reading the old point here relies on deletion marking an object and not freeing
                // it at once. No tick runs inside this loop.
                EXPECT_TRUE(before->IsDeleted()) << "the old point goes";
            }
            const double a = AngleOfPoint();
            EXPECT_GE(a, 60 - 0.1);
            EXPECT_LE(a, 99 + 0.1);
            low = std::min(low, a);
            high = std::max(high, a);
        }
    }
    // The bounds above would also hold for a constant angle, so these two require draws within six
    // degrees of either end.
    EXPECT_LT(low, 66);
    EXPECT_GT(high, 93);
    // A result of 0 from rfind with start 0 means that the name begins with "ap_".
    EXPECT_EQ(Point()->Name().rfind("ap_", 0), 0u);
    EXPECT_EQ(Point()->Parent(), Obj);
}

// Here 45 - 70 is negative, so there is nothing to draw from, and five requests in a row must give
// the maximum itself, 45.
TEST_F(ManeurPoints, NoSpreadWhenTheMaximumIsNotAboveTheMinimum)
{
    Body(Self, 10, {0, 0, 0});
    Body(Target, 10, {500, 0, 0});
    Ai(Self)->DefCurObj()->SetValue(Target);
    Ai(Self)->Int("minManeurAngle")->SetValue(70);
    Ai(Self)->Int("maxManeurAngle")->SetValue(45);
    for (int i = 0; i < 5; ++i) {
        Ai(Self)->AiEvent("newRndPoint")->Event();
        EXPECT_NEAR(AngleOfPoint(), 45, 0.1);
    }
}

// A request that cannot be met still takes the old point away: the link becomes empty and the
// point is deleted, so the ship does not keep flying to an outdated place. The last request has a
// default object again, but one without a body.
TEST_F(ManeurPoints, WithoutDefaultObjectOrBodiesNoPointIsPlaced)
{
    Body(Self, 10, {0, 0, 0});
    Body(Target, 10, {500, 0, 0});
    Ai(Self)->DefCurObj()->SetValue(Target);
    Ai(Self)->AiEvent("newRndPoint")->Event();
    TBaseGameObject* old = Point();
    ASSERT_NE(old, nullptr);
    Ai(Self)->DefCurObj()->SetValue(nullptr);
    Ai(Self)->AiEvent("newRndPoint")->Event();
    EXPECT_EQ(Point(), nullptr);
    EXPECT_TRUE(old->IsDeleted());
    Ai(Self)->DefCurObj()->SetValue(Ship("bodiless", "blue"));
    Ai(Self)->AiEvent("newRndPoint")->Event();
    EXPECT_EQ(Point(), nullptr);
}

class Messages : public AiFrame {
protected:
    // Builds a ship that can receive messages: class 2, a body, a model name that is not empty,
    // and a "help" event that logs the ship's name. The name is set without the switch, so the
    // model that Ship made stays and keeps its mark.
    TGameObject* Ally(const std::string& name, const std::string& fraction, const TD3DXVector3& at)
    {
        TGameObject* ship = Ship(name, fraction);
        ship->SetSOClass(2);
        Body(ship, 10, at);
        SetModelName(ship, "fighter");
        Mark(ship, "help", name + " ");
        return ship;
    }
};

// All three allies are in reach and friendly, so just the limit of two recipients keeps "c" out.
TEST_F(Messages, ReachTwoAlliesOfThree)
{
    Body(Self, 10);
    Ai(Self)->DefCurObj()->SetValue(Self);
    SetAttitude("red", "red", 75);
    TGameObject* a = Ally("a", "red", {100, 0, 0});
    Ally("b", "red", {200, 0, 0});
    Ally("c", "red", {300, 0, 0});
    SendAiMessage(Ai(Self), "help");
    EXPECT_EQ(Log(), "a b ");
    EXPECT_EQ(Ai(a)->AiEvent("help")->GetEventObj(), Self);
    EXPECT_EQ(Ai(a)->AiEvent("help")->GetEventData(), Self);
}

// Each ship but one fails a single test. "far" is 3000 - 20 = 2980 away with a message radius of
// 2000, and "nomodel" is near and friendly but has an empty model name. The attitude is rounded
// and must then exceed 50: 50.4 gives 50, 50.5 also gives 50 because halves go to the even number,
// and 50.6 gives 51.
TEST_F(Messages, SkipFarShipsShipsWithoutModelAndUnfriendlyRoundedAttitudes)
{
    Body(Self, 10);
    for (const char* f : {"f504", "f505", "f506"}) Fraction(f);
    SetAttitude("red", "f504", 50.4f);
    SetAttitude("red", "f505", 50.5f);
    SetAttitude("red", "f506", 50.6f);
    SetAttitude("red", "red", 75);
    Ally("far", "red", {3000, 0, 0});
    SetModelName(Ally("nomodel", "red", {100, 0, 0}), "");
    Ally("a504", "f504", {100, 0, 0});
    Ally("a505", "f505", {100, 0, 0});
    Ally("a506", "f506", {100, 0, 0});
    SendAiMessage(Ai(Self), "help");
    EXPECT_EQ(Log(), "a506 ");
}

// Each send finds the allies' events, models and model names as they are
// then: the remembered look-ups follow every change between two sends.
TEST_F(Messages, EachSendSeesTheAlliesAsTheyAreNow)
{
    Body(Self, 10);
    SetAttitude("red", "red", 75);
    TGameObject* a = Ally("a", "red", {100, 0, 0});
    TGameObject* b = Ally("b", "red", {200, 0, 0});
    TGameObject* c = Ally("c", "red", {300, 0, 0});
    // The changes add up from row to row, so the order of the rows matters. When "b" loses its
    // model name in the third row, "c" moves up into the second place; in the fourth "a" drops out
    // too and "c" is left alone. A null Log means that the send must throw.
    const struct {
        const char* What;
        std::function<void()> Change;
        const char* Log;
    } rows[] = {
        {"as made", [] {}, "a b "},
        {"a's help renamed, its assist renamed to help",
         [&] {
             Mark(a, "assist", "a2 ");
             Ai(a)->AiEvent("help")->SetName("was");
             Ai(a)->AiEvent("assist")->SetName("help");
         },
         "a2 b "},
        {"b without a model name", [&] { SetModelName(b, ""); }, "a2 c "},
        {"a's model name replaced by a list",
         [&] {
             a->Find("ai_model")->SetName("old_model");
             NewGameNode<TBaseGameObjectList>("ai_model", a);
         },
         "c "},
        {"a's model name back, c's model renamed, a plain list as c's ai",
         [&] {
             // The list from the row before has to give up the name "ai_model" before the real
             // parameter takes it back.
             a->Find("ai_model")->Delete();
             a->Find("old_model")->SetName("ai_model");
             // With its model renamed, "c" is reached through whatever child is called "ai" now,
             // even a plain list that is no AI model, as long as it has a "help" event.
             Ai(c)->SetName("c_ai");
             auto* plain = NewGameNode<TBaseGameObjectList>("ai", c);
             NewGameNode<TGameAiEvent>("help", plain)->SetHandler(
                 [this](TEngineObject*, TEngineObject*) { M.RunCommand("log = log .. 'plain '"); });
         },
         "a2 plain "},
        {"c's plain list loses its event", [&] { c->Find("ai")->Find("help")->SetName("none"); }, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        row.Change();
        if (!row.Log) {
            EXPECT_THROW(SendAiMessage(Ai(Self), "help"), EShutdownRequested) << row.What;
            // Throws away marks that "a" may have left before the send failed at "c".
            Log();
            continue;
        }
        SendAiMessage(Ai(Self), "help");
        EXPECT_EQ(Log(), row.Log) << row.What;
    }
}

// An ally's reply may move the sender: the next ally is measured from where
// the sender is then.
TEST_F(Messages, AReplyThatMovesTheSenderIsSeenByTheNextRange)
{
    ShipClass* body = Body(Self, 10);
    SetAttitude("red", "red", 75);
    TGameObject* a = Ally("a", "red", {100, 0, 0});
    Ally("b", "red", {200, 0, 0});
    Ally("c", "red", {4900, 0, 0});
    // After this reply the sender stands at 5000. "b" at 200 is then 4780 away, beyond the radius
    // of 2000, and "c" at 4900 is 80 away. With the starting position the log would read "a b ".
    // The mark of "a" still appears, so the handler runs beside the event's Lua code and does not
    // replace it.
    Ai(a)->AiEvent("help")->SetHandler([body](TEngineObject*, TEngineObject*) {
        body->SetPosition({5000, 0, 0});
        body->SmartTransform(nullptr);
    });
    SendAiMessage(Ai(Self), "help");
    EXPECT_EQ(Log(), "a c ");
}

// The message goes out when Next starts the queued task, and its text parameter names the event
// fired on the ally.
TEST_F(Messages, SendMessageTaskUsesTheOwnersModel)
{
    Body(Self, 10);
    SetAttitude("red", "red", 75);
    Ally("a", "red", {100, 0, 0});
    auto* task = Queue<TTasksendMessage>(Tasks(Self), "m", Self);
    SetText(task, "messageId", "help");
    Tasks(Self)->Next();
    EXPECT_EQ(Log(), "a ");
}

class ModelSwitch : public AiFrame {
protected:
    void SetUp() override
    {
        AiFrame::SetUp();
        // The switch looks up the model name in the Lua table ai and creates the class named by
        // engineType. setAi logs the object's path and the name, as in "obj.self|dummy;".
        M.RunCommand("function length(t) if type(t) ~= 'table' then return 0 end local n = 0 "
                     "for _ in pairs(t) do n = n + 1 end return n end "
                     "ai = { dummy = { engineType = 'TGameObjectEmptyShipAIModel' } } "
                     "setAiLog = '' function setAi(p, n) setAiLog = setAiLog .. p .. '|' .. n .. ';' end");
    }
};

// An empty name falls back to "dummy", and that name is written back to ai_model. The anchor and
// its range pass to the new model, but the enemy does not, so the ship must also leave the enemy's
// "targeted" list or it would go on counting as an attacker.
TEST_F(ModelSwitch, EmptyNameInstallsDummyKeepingTheAnchorAndLeavingTheEnemy)
{
    TGameObject* anchor = Ship("anchor", "red");
    TGameObject* enemy = Ship("enemy", "blue");
    TGameObjectEmptyShipAIModel* old = Ai(Self);
    old->Link("curAnchor")->SetValue(anchor);
    old->Float("maxAnchorRange")->SetValue(300);
    old->Link("curEnemy")->SetValue(enemy);
    EXPECT_EQ(LiveAttackers(enemy), 1);
    // Set on the old model, so the mark shows that its shutdown event ran during the switch.
    Mark(Self, "onShutdown", "shutdown");
    Self->Find("ai_model")->stringUpdate("");
    TGameObjectEmptyShipAIModel* now = Ai(Self);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old);
    EXPECT_TRUE(old->IsDeleted());
    EXPECT_EQ(Log(), "shutdown");
    EXPECT_EQ(now->Link("curAnchor")->GetValue(), anchor);
    EXPECT_FLOAT_EQ(now->Float("maxAnchorRange")->GetValue(), 300);
    EXPECT_EQ(now->Link("curEnemy")->GetValue(), nullptr);
    EXPECT_EQ(LuaEvalStr("setAiLog"), "obj.self|dummy;");
    EXPECT_EQ(dynamic_cast<TBaseGameObjectList*>(enemy->Find("targeted"))->Count(), 0)
        << "the old model left the enemy's list";
    EXPECT_EQ(Self->Find("ai_model")->stringValue(), "dummy");
    // A tick passes before the new model picks the same enemy; the count must then be 1 again.
    Step();
    now->Link("curEnemy")->SetValue(enemy);
    EXPECT_EQ(LiveAttackers(enemy), 1) << "the new model may choose the enemy again";
}

TEST_F(ModelSwitch, CurEnemyMovesTheOwnerBetweenTargetedLists)
{
    TGameObject* a = Ship("a", "blue");
    TGameObject* b = Ship("b", "blue");
    TGameObjectFreeLink* enemy = Ai(Self)->Link("curEnemy");
    enemy->SetValue(a);
    // Choosing the same enemy again must not add a second entry.
    enemy->SetValue(a);
    EXPECT_EQ(LiveAttackers(a), 1);
    enemy->SetValue(b);
    EXPECT_EQ(LiveAttackers(a), 0);
    EXPECT_EQ(dynamic_cast<TBaseGameObjectList*>(a->Find("targeted"))->Count(), 0);
    EXPECT_EQ(LiveAttackers(b), 1);
}

// The quote would end a quoted Lua string and the brackets would end a long one, so this name
// works only if the switch passes it to Lua properly escaped.
TEST_F(ModelSwitch, ANameWithAQuoteAndBracketsWorks)
{
    const std::string name = "odd\"name]]x";
    M.RunCommand("ai[" + LuaQuote(name) + "] = { engineType = 'TGameObjectBaseAIModel' }");
    Self->Find("ai_model")->stringUpdate(name);
    auto* model = dynamic_cast<TGameObjectBaseAIModel*>(Self->Find("ai"));
    ASSERT_NE(model, nullptr);
    // The entry asks for the base class, so a model of the derived class here would mean that
    // engineType was ignored.
    EXPECT_EQ(dynamic_cast<TGameObjectEmptyShipAIModel*>(model), nullptr);
    EXPECT_EQ(LuaEvalStr("setAiLog"), "obj.self|" + name + ";");
    EXPECT_EQ(Self->Find("ai_model")->stringValue(), name);
}

// Two separate failures: a name with no entry in ai, and an entry whose class the engine does not
// know. Both throw and do not fall back to "dummy", which is kept for the empty name.
TEST_F(ModelSwitch, AMissingEntryOrClassIsFatal)
{
    EXPECT_THROW(Self->Find("ai_model")->stringUpdate("nope"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TGameObjectAiModelLink.setValue error ai[\"nope\"]== nil\""));
    M.RunCommand("ai.bad = { engineType = 'TNoSuchModel' }");
    EXPECT_THROW(Self->Find("ai_model")->stringUpdate("bad"), EShutdownRequested);
}

}  // namespace
