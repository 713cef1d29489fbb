// Game objects without the body builder: fractions and attitudes, the
// destruction rules, stealth and detection, hull-to-hull ranges, the
// player's collisions, and what physics steps.
#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <utility>

#include "ObjectsKit.h"
#include "platform/rtl.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// The player's ship and Other belong to fraction pf, Target to tf, so one attitude from pf to tf
// governs hits by either of them. Tests change that attitude, call Hit, and read the outcome from
// stats, counters and Lua values. All three ships start with durability 100 of 100 and armor 50 of
// 50.
class Objects : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        ObjectsKit::SetUp();
        Fraction("pf");
        Fraction("tf");
        PShip = Ship("pship", "pf");
        Other = Ship("npc", "pf");
        Target = Ship("t1", "tf");
        Target->StringChild("name")->SetValue("pirate");
        MakePlayerShip(PShip);
        // The creation tick comes before the stats are filled, so nothing it does can overwrite
        // the values below.
        Tick();
        for (TGameObject* o : {PShip, Other, Target}) {
            Stat(o, "durability")->Max()->SetValue(100);
            Stat(o, "durability")->Cur()->SetValue(100);
            Stat(o, "armor")->Max()->SetValue(50);
            Stat(o, "armor")->Cur()->SetValue(50);
        }
    }
    // Durability lowered as the damage would, then "onDamaged" from initiator.
    void Hit(TGameObject* target, TGameObject* initiator)
    {
        // Durability goes to zero first, because the event is what makes the target judge whether
        // it is destroyed. Armor is left at 10, neither empty nor full, so that a later reading
        // tells an untouched stat (10) from a healed one (50).
        Stat(target, "durability")->Cur()->SetValue(0);
        Stat(target, "armor")->Cur()->SetValue(10);
        auto* dmg = NewGameNode<TDamageEffect>("dmg", target->Effects());
        dmg->InitiatorLink()->SetValue(initiator);
        TGameEvent* ev = target->Event("onDamaged");
        ev->SetEventObj(initiator);
        ev->SetEventData(dmg);
        ev->Event();
    }
    // Adds up the counters of all entries under that name, so a name not yet listed gives 0.
    int32_t Kills(const std::string& name)
    {
        int32_t n = 0;
        TBaseGameObject* list = Player->Statistics()->Find("destroyedEnemyes");
        int32_t it;
        list->FirstChild(it);
        TBaseGameObject* c;
        while (list->NextChild(it, c))
            if (c->Find("name")->stringValue() == name) n += static_cast<int32_t>(c->Find("counter")->singleValue());
        return n;
    }

    TGameObject* PShip = nullptr;
    TGameObject* Other = nullptr;
    TGameObject* Target = nullptr;
};

TEST_F(Objects, ANewFractionGetsAttitudesBothWays)
{
    Fraction("late");
    for (const char* from : {"pf", "tf", "late"})
        for (const char* to : {"pf", "tf", "late"}) {
            SCOPED_TRACE(std::string(from) + " -> " + to);
            EXPECT_FLOAT_EQ(GetObjectByPath(std::string("fractions.") + from + ".attitudes." + to)->singleValue(), 50);
        }
}

TEST_F(Objects, DestructionTable)
{
    struct Case {
        float indestructable;
        bool byPlayer;
        float relation;
        bool destroyed, healed;
        int damageEnemy, damageFriend, destroyedEnemy, failed;
    };
    // In {1, true, 60, ...} the ship would be healed, but the player hit a friend: it is
    // destroyed, durability stays 0 and armor 10, and damageFriend and failed rise by one. With
    // relation 20 the same ship ends at 100 and 50 and only damageEnemy rises.
    const Case cases[] = {
        {0, true, 20, true, false, 1, 0, 1, 0},    {0, true, 50, true, false, 0, 0, 0, 0},
        {0, true, 60, true, false, 0, 1, 0, 1},    {0, true, 50.5f, true, false, 0, 0, 0, 0},
        {0, false, 20, true, false, 0, 0, 0, 0},   {0.5f, true, 20, false, false, 1, 0, 0, 0},
        {0.5f, true, 50, false, false, 0, 0, 0, 0}, {0.5f, true, 60, true, false, 0, 1, 0, 1},
        {0.5f, false, 60, false, false, 0, 0, 0, 0}, {1, true, 20, false, true, 1, 0, 0, 0},
        {1, true, 60, true, false, 0, 1, 0, 1},    {1, false, 20, false, true, 0, 0, 0, 0},
        {1, true, 50, false, true, 0, 0, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "indestructable " << c.indestructable << ", by player " << c.byPlayer
                                        << ", relation " << c.relation);
        Target = Ship("t" + std::to_string(++n), "tf");
        Target->StringChild("name")->SetValue("pirate");
        Tick();
        Stat(Target, "durability")->Max()->SetValue(100);
        Stat(Target, "armor")->Max()->SetValue(50);
        Target->FloatChild("indestructable")->SetValue(c.indestructable);
        SetAttitude("pf", "tf", c.relation);
        // Counters and the Lua value run on over all rows, so each row is judged by the
        // difference.
        const int de = Counter("damageEnemyCounter"), df = Counter("damageFriendCounter"),
                  ke = Counter("destroyedEnemyCounter"), kills = Kills("pirate");
        const float failed = LuaNumber("failed");
        Hit(Target, c.byPlayer ? PShip : Other);
        EXPECT_EQ(Target->IsDestroyed(), c.destroyed);
        EXPECT_FLOAT_EQ(Stat(Target, "durability")->Cur()->GetValue(), c.healed ? 100 : 0);
        EXPECT_FLOAT_EQ(Stat(Target, "armor")->Cur()->GetValue(), c.healed ? 50 : 10);
        EXPECT_EQ(Counter("damageEnemyCounter") - de, c.damageEnemy);
        EXPECT_EQ(Counter("damageFriendCounter") - df, c.damageFriend);
        EXPECT_EQ(Counter("destroyedEnemyCounter") - ke, c.destroyedEnemy);
        EXPECT_EQ(Kills("pirate") - kills, c.destroyedEnemy) << "per-name kills";
        EXPECT_FLOAT_EQ(LuaNumber("failed") - failed, static_cast<float>(c.failed)) << "mission failed";
        if (c.destroyed) {
            EXPECT_FALSE(Target->Find("isTargeted") && static_cast<TGameEvent*>(Target->Find("isTargeted"))->IsActive());
            EXPECT_NE(Target->Effects()->Find("deffect"), nullptr) << "the timer of onDeleted";
        }
    }
}

TEST_F(Objects, ASecondOnDestroyedDoesNothingAndTheWreckGoesOnDeleted)
{
    SetAttitude("pf", "tf", 20);
    Target->Event("onDeleted")->SetCode("J[#J+1] = 'deleted'");
    Hit(Target, PShip);
    ASSERT_TRUE(Target->IsDestroyed());
    TGameEvent* destroyed = Target->OnDestroyed();
    // Fired by hand as if a second killing blow arrived; the counter and the number of timers must
    // stay as the first one left them.
    destroyed->SetEventData(PShip);
    destroyed->Event();
    EXPECT_EQ(Counter("destroyedEnemyCounter"), 1) << "counted once";
    EXPECT_EQ(Target->Effects()->Count(), 2) << "the damage and one timer";
    Tick();  // the timer's creation: no mesh, so no effects to wait for
    Tick();
    EXPECT_FLOAT_EQ(LuaNumber("#J"), 1) << "onDeleted once the effects are over";
}

// Stealth shows only while active. It is full for an undetected enemy of the player (relation 20);
// being detected, or a relation of 50 or 60, makes it half.
TEST_F(Objects, StealthTable)
{
    struct Case {
        int active, detected;
        float relation;
        bool half, full;
    };
    const Case cases[] = {{0, 0, 20, false, false}, {0, 1, 20, false, false}, {1, 1, 20, true, false},
                          {1, 0, 50, true, false},  {1, 0, 60, true, false},  {1, 0, 20, false, true}};
    Target->Event("onTick")->Activate();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << " " << c.detected << " " << c.relation);
        SetAttitude("pf", "tf", c.relation);
        TGameObjectInvisibilityParam* inv = Target->Invisible();
        // From another state first, so that each case is a change.
        inv->Find("active")->stringUpdate(c.active ? "0" : "1");
        Target->ApplyStealthState(0);
        inv->Find("active")->stringUpdate(std::to_string(c.active));
        inv->Find("detected")->stringUpdate(std::to_string(c.detected));
        // The state is passed as bits, active as 1 and detected as 2, so active and detected
        // together give 3.
        Target->ApplyStealthState(c.active + 2 * c.detected);
        EXPECT_EQ(Target->FxList("halfStealthFx")->Shown(), c.half);
        EXPECT_EQ(Target->FxList("fullStealthFx")->Shown(), c.full);
    }
}

// The player's side pf decides how the stealth looks, while the hostile detector belongs to a
// third fraction, df. That keeps detection by an enemy of tf apart from the attitude of the
// player's side.
TEST_F(Objects, DetectionOfAStealthedEnemyAndABodilessTargetBesideADetector)
{
    Fraction("df");
    SetAttitude("df", "tf", 10);
    TGameObject* detector = Ship("radar", "df");
    detector->IntChild("isDetector")->SetValue(1);
    detector->FloatChild("detectRange")->SetValue(100);
    Body(detector, 10, {0, 0, 0});
    Body(Target, 10, {150, 0, 0});  // hull to hull 130
    TGameObject* ghost = Ship("ghost", "tf");  // targetable, no body
    Tick();
    for (TGameObject* o : {Target, ghost}) {
        o->SetSOClass(2);
        // The class is set after the creation tick has passed, so onCreated is fired again to run
        // with it in place.
        o->OnCreated()->Event();
        o->Invisible()->setValue(1);
    }
    SetAttitude("pf", "tf", 20);
    Tick();
    EXPECT_EQ(Target->Invisible()->Find("detected")->singleValue(), 0) << "out of range";
    EXPECT_TRUE(Target->FxList("fullStealthFx")->Shown()) << "an enemy sees it fully stealthed";
    // Centres 110 apart less two radii of 10 leave 90, inside the detector's 100.
    Target->GetBRU()->SetPosition({110, 0, 0});
    Target->GetBRU()->SmartTransform(nullptr);
    Tick();
    Tick();
    EXPECT_EQ(Target->Invisible()->Find("detected")->singleValue(), 1) << "within range of a hostile detector";
    EXPECT_TRUE(Target->FxList("halfStealthFx")->Shown());
    EXPECT_FALSE(Target->FxList("fullStealthFx")->Shown());
    EXPECT_EQ(ghost->Invisible()->Find("detected")->singleValue(), 0) << "a bodiless target is passed over";
    // Hull to hull 100.5 rounds to 100, within the range; 101.5 to 102.
    for (const auto& [x, seen] : {std::pair{120.5f, 1}, std::pair{121.5f, 0}, std::pair{120.4f, 1}}) {
        Target->GetBRU()->SetPosition({x, 0, 0});
        Target->GetBRU()->SmartTransform(nullptr);
        Tick();
        Tick();
        EXPECT_EQ(Target->Invisible()->Find("detected")->singleValue(), seen) << x;
    }
    EXPECT_TRUE(Reports().empty());
    // The loop ended with the target in range (120.4 - 20 = 100.4, rounded to 100), so only the
    // detector's switch can turn the answer to 0.
    detector->IntChild("isDetector")->SetValue(0);
    Tick();
    EXPECT_EQ(Target->Invisible()->Find("detected")->singleValue(), 0) << "no detector left";
}

TEST_F(Objects, HexRanges)
{
    ShipClass* a = Body(nullptr, 10, {0, 0, 0});
    // 25 between centres less radii 10 and 20 gives -5: the range is signed and is not cut off at
    // zero.
    ShipClass* b = Body(nullptr, 20, {25, 0, 0});
    ShipClass* c = Body(nullptr, 0.25f, {100.5f, 0, 0});
    ShipClass* d = Body(nullptr, 0.25f, {0, 0, 0});
    EXPECT_EQ(GetHexRange(a, b), -5) << "overlapping spheres";
    EXPECT_EQ(GetHexRange(a, a), -20) << "a unit with itself: minus twice its radius";
    EXPECT_EQ(GetHexRange(c, d), 100) << "100.5 to even";
    EXPECT_EQ(GetHexDistance(a, b), 25);
    EXPECT_TRUE(Reports().empty());
    EXPECT_THROW(GetHexRange(a, nullptr), EShutdownRequested);
    EXPECT_TRUE(Reported("GetHexRange error: AV"));
}

// Beyond must give the same answer as comparing the rounded whole-number range with the limit, not
// the exact one. Units 0 and 4 are 1 apart with radii of 0.25, so hull to hull 0.5, which rounds
// to 0: with a limit of 0.25 that is not beyond, though 0.5 itself would be.
TEST_F(Objects, HexReachAnswersAsTheRoundedRangesDo)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<ShipClass*> units;
    // Centres a quarter apart: every half-way point of the rounding is met.
    for (int i = 0; i <= 40; ++i) units.push_back(Body(nullptr, 0.25f, {0.25f * float(i), 0, 0}));
    units.push_back(Body(nullptr, 3, {3, 4, 0}));
    units.push_back(Body(nullptr, 1, {-1.5f, 0, 0}));
    // From here on the places leave the ordinary range: 3e9 is past what int32_t holds, and the
    // last unit has no valid x at all. Their answers must still match the plain functions.
    units.push_back(Body(nullptr, 1, {3e9f, 0, 0}));
    units.push_back(Body(nullptr, 1, {-3e9f, 2e9f, 0}));
    units.push_back(Body(nullptr, 1, {9.9e8f, 0, 0}));
    units.push_back(Body(nullptr, 1, {nan, 0, 0}));
    // The infinities and NaN are tried as limits too; a comparison with NaN is false, so with that
    // limit nothing may count as beyond.
    const float limits[] = {-inf, -3e9f, -2e6f, -1.5f, -0.5f, -0.25f, 0,      0.25f, 0.5f,      1,    1.5f, 2,
                            2.5f, 3,     4.75f, 9.99f, 10,    999999.9f, 1e6f, 1e7f,  9.9e8f, 3e9f, inf,  nan};
    // Two ordinary units near the origin, then index 43 at 3e9 and index 46 with the NaN place, so
    // the extremes also serve as the starting unit. Units added earlier in the list would shift
    // these indices.
    for (TBaseRenderUnit* from : {units[0], units[7], units[43], units[46]})
        for (float limit : limits) {
            THexReach hull(from, limit, THexReach::TKind::Hull), centres(from, limit, THexReach::TKind::Centres);
            for (size_t i = 0; i < units.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "limit " << limit << ", unit " << i);
                EXPECT_EQ(hull.Beyond(units[i]), GetHexRange(from, units[i]) > limit);
                EXPECT_EQ(centres.Beyond(units[i]), static_cast<float>(GetHexDistance(from, units[i])) > limit);
                // The same with the unit's place read beforehand.
                EXPECT_EQ(hull.Beyond(THexReach::PlaceOf(units[i], THexReach::TKind::Hull)),
                          GetHexRange(from, units[i]) > limit);
                // The place must be read with the kind of the reach that will judge it.
                EXPECT_EQ(centres.Beyond(THexReach::PlaceOf(units[i], THexReach::TKind::Centres)),
                          static_cast<float>(GetHexDistance(from, units[i])) > limit);
            }
        }
    EXPECT_TRUE(Reports().empty());
    THexReach none(units[0], 0, THexReach::TKind::Hull);
    EXPECT_THROW(none.Beyond(nullptr), EShutdownRequested);
    EXPECT_TRUE(Reported("GetHexRange error: AV"));
}

// Many ranges to one unit, against each pair measured by itself.
TEST_F(Objects, HexRangesToOneUnitAreEachPairsOwn)
{
    // Works the range out from the units themselves: distance in double, radii taken off, and only
    // then rounded. Unit 21 at (3, 4) seen from unit 0 gives 5 - 3 - 0.25 = 1.75, so 2.
    auto pair = [](TBaseRenderUnit* a, TBaseRenderUnit* b) {
        TD3DXVector3 pa, pb;
        a->GetPosition(pa);
        b->GetPosition(pb);
        float ra = 0, rb = 0;
        a->GetBounds(nullptr, nullptr, &ra);
        b->GetBounds(nullptr, nullptr, &rb);
        const double dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
        return static_cast<int32_t>(rtl::Round(std::sqrt(dx * dx + dy * dy + dz * dz) - ra - rb));
    };
    std::vector<ShipClass*> units;
    for (int i = 0; i <= 20; ++i) units.push_back(Body(nullptr, 0.25f + 0.5f * float(i % 3), {0.25f * float(i), 0.1f * float(i), 0}));
    units.push_back(Body(nullptr, 3, {3, 4, 0}));
    units.push_back(Body(nullptr, 1, {3e9f, 0, -7}));
    units.push_back(Body(nullptr, 7.3f, {-1e-3f, 2e5f, 13.7f}));
    for (ShipClass* from : {units[0], units[5], units[21], units[23]}) {
        THexRangesTo ranges(from);
        for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(ranges.RangeOf(units[i]), pair(units[i], from)) << i;
        // A moved unit is read again after Forget.
        from->SetPosition({1.5f, -2.25f, 8});
        from->SmartTransform(nullptr);
        // Without this the object could still answer from the place it read before the move. The
        // unit stays moved, so later rounds measure to its new place; pair reads positions anew
        // each time and keeps in step.
        ranges.Forget();
        for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(ranges.RangeOf(units[i]), pair(units[i], from)) << i;
        EXPECT_EQ(ranges.RangeOf(units[3]), GetHexRange(units[3], from));
    }
    EXPECT_TRUE(Reports().empty());
    THexRangesTo none(units[0]);
    EXPECT_THROW(none.RangeOf(nullptr), EShutdownRequested);
    EXPECT_TRUE(Reported("GetHexRange error: AV"));
}

TEST_F(Objects, PlayerCollisionsDamageBothAndSpawnEffectsOnlyWithoutPoorFx)
{
    auto* amp = NewGameNode<TGameObjectSubParam>("collisionQuakeAmplitude", GetObjectByPath("bal"));
    amp->SetValue(2);
    Stat(PShip, "p_engine")->Max()->SetValue(100);
    Stat(PShip, "p_engine")->Cur()->SetValue(50);
    // A damage effect acts and deletes itself at once: its deliveries count.
    PShip->Event("onDamaged")->SetCode("J[#J+1] = 'p'");
    Other->Event("onDamaged")->SetCode("J[#J+1] = 'o'");
    // J is not emptied between the passes, so the second expects 2 of each letter where the first
    // expects 1.
    for (int poorfx : {1, 0}) {
        SCOPED_TRACE(poorfx);
        GetObjectByPath("ini.poorfx")->stringUpdate(std::to_string(poorfx));
        const int32_t before = static_cast<TBaseGameObjectList*>(GetRootList("obj"))->Count();
        TGameEvent* ev = PShip->OnCollision();
        ev->SetEventData(Other);
        ev->Event();
        const std::string hits = LuaEvalStr("table.concat(J)");
        EXPECT_EQ(std::count(hits.begin(), hits.end(), 'p'), poorfx ? 1 : 2) << "one damage effect each collision";
        EXPECT_EQ(std::count(hits.begin(), hits.end(), 'o'), poorfx ? 1 : 2);
        EXPECT_EQ(static_cast<TBaseGameObjectList*>(GetRootList("obj"))->Count(), before) << "the trigger is gone again; the mesh has no effects";
    }
    EXPECT_TRUE(Reports().empty());
    TGameEvent* npc = Other->OnCollision();
    npc->SetEventData(PShip);
    npc->Event();
    EXPECT_EQ(Other->Find("dmgCollision_"), nullptr) << "only the player's ship reacts";
}

// A flight unit that counts its steps.
class TCountingFlight : public BaseAIUnitClass {
public:
    void Tick(float dt) override
    {
        ++Steps;
        BaseAIUnitClass::Tick(dt);
    }
    int Steps = 0;
};

TEST_F(Objects, TickPhysStepsOnlyTheObjectsOfObj)
{
    TCountingFlight* flights[2];
    TGameObject* ships[2] = {Other, Target};
    for (int i = 0; i < 2; ++i) {
        ShipClass* body = Body(ships[i], 10);
        auto* config = new PhConfigObjClass();
        config->Data.MaxVelocity = 100;
        flights[i] = new TCountingFlight();
        flights[i]->Init(body, config);
        // Init has been given the config by now, so the test drops its own hold on it; the flight
        // unit goes on after this.
        config->Free();
        ships[i]->LinkChild("ph")->SetValue(flights[i]);
    }
    // Both ships were given body and flight unit in the same way above; moving one to another root
    // list is the difference that matters.
    Target->SetParent(GetRootList("items"));
    Env.TickPhys(30);
    Env.TickPhys(30);
    EXPECT_EQ(flights[0]->Steps, 2) << "under obj: stepped";
    EXPECT_EQ(flights[1]->Steps, 0) << "elsewhere: still";
}

// A link that moves its target without a word, as a subclass may.
class TSilentLink : public TGameObjectFreeLink {
    YORV_GAME_CLASS(TSilentLink)
public:
    // Writes the field itself instead of going through SetValue, so an answer kept elsewhere gets
    // no notice of the change.
    void Point(TEngineObject* obj) { Target_ = obj; }
};

template <class T>
T* LinkTarget(TGameObject* o, const char* name)
{
    // Resolves the link afresh by name and serves as the yardstick for the kept answers. A missing
    // child, a child that is no link, an empty link and a target of another type all give nullptr.
    auto* link = dynamic_cast<TGameObjectFreeLink*>(o->Find(name));
    return link ? dynamic_cast<T*>(link->GetValue()) : nullptr;
}

TEST_F(Objects, TheBodyAndTheFlightUnitAreTheLinksTargetsThereNow)
{
    // Both answers are kept while nothing in the tree changes, or while
    // their links keep their targets: each step changes what they came from
    // or something else, and both must be the targets of the links Find
    // gives now.
    ShipClass* a = Body(nullptr, 10);
    ShipClass* b = Body(nullptr, 10);
    auto* config = new PhConfigObjClass();
    auto* fa = new BaseAIUnitClass();
    fa->Init(a, config);
    auto* fb = new BaseAIUnitClass();
    fb->Init(b, config);
    config->Free();
    TBaseGameObject* owner = NewGameNode<TBaseGameObjectList>("owner", Obj);
    auto* held = NewGameNode<TGameObjectFreeLink>("x", owner);
    TSilentLink* silent = nullptr;
    auto handleText = [](const TEngineObject* o) { return std::to_string(static_cast<int32_t>(o->Handle())); };
    struct TCase {
        const char* What;
        std::function<void()> Step;
    };
    // The steps run in order on the same ship and build on each other: "moved" and silent are made
    // in one step and used in a later one. A step cannot be moved or dropped on its own.
    const TCase cases[] = {
        {"bound",
         [&] {
             Other->SetBRUHex(a);
             Other->LinkChild("ph")->SetValue(fa);
         }},
        {"bound to others",
         [&] {
             Other->SetBRUHex(b);
             Other->LinkChild("ph")->SetValue(fb);
         }},
        {"the tree changes elsewhere", [&] { NewGameNode<TBaseGameObject>("elsewhere", owner)->SetName("moved"); }},
        {"cleared by a script",
         [&] {
             Other->Find("hex")->stringUpdate("0");
             Other->Find("ph")->stringUpdate("0");
         }},
        {"set by a script",
         [&] {
             Other->Find("hex")->stringUpdate(handleText(a));
             Other->Find("ph")->stringUpdate(handleText(fa));
         }},
        {"renamed away",
         [&] {
             Other->Find("hex")->SetName("wasHex");
             Other->Find("ph")->SetName("wasPh");
         }},
        {"new links",
         [&] {
             NewGameNode<TGameObjectFreeLink>("hex", Other)->SetValue(b);
             NewGameNode<TGameObjectFreeLink>("ph", Other)->SetValue(fb);
         }},
        {"a subclass that moves its target unheard",
         [&] {
             Other->Find("hex")->SetName("wasHex2");
             silent = NewGameNode<TSilentLink>("hex", Other);
             silent->Point(a);
         }},
        {"moved again unheard", [&] { silent->Point(b); }},
        {"a held link renamed into the name by its owner",
         [&] {
             // The link already has its target and its place among Other's children before it
             // takes the name, so the rename is the last change and must be noticed by itself.
             held->SetValue(a);
             Other->Add(held);
             held->SetName("hex");
         }},
        {"renamed back", [&] { held->SetName("x"); }},
        {"plain links to a",
         [&] {
             silent->Point(nullptr);
             silent->SetName("wasHex3");
             NewGameNode<TGameObjectFreeLink>("hex", Other)->SetValue(a);
             Other->LinkChild("ph")->SetValue(fa);
         }},
        {"the tree changes elsewhere again", [&] { owner->Find("moved")->SetParent(Obj); }},
        {"a freed, its flight unit with it",
         [&] {
             // Taken out of the fixture's list first, so that the list does not go on pointing at
             // a freed body.
             Units.erase(std::find(Units.begin(), Units.end(), a));
             if (a->DiscardBRU()) a->Free();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        c.Step();
        // Asked twice, since the first call may work the answer out and the second may return the
        // one kept.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(Other->GetBRU(), LinkTarget<TBaseRenderUnit>(Other, "hex"));
            EXPECT_EQ(Other->GetPh(), LinkTarget<BaseAIUnitClass>(Other, "ph"));
        }
    }
    // The last step freed the unit both links led to, so both answers must have emptied rather
    // than point at freed memory.
    EXPECT_EQ(Other->GetBRU(), nullptr);
    EXPECT_EQ(Other->GetPh(), nullptr);
    // held still sits in Other's children as well as in its owner's. Blanking the slot by
    // reference leaves it in one list only, so that it is not taken down twice.
    for (TBaseGameObject*& slot : *Other->MutableChildren())
        if (slot == held) slot = nullptr;
}

TEST_F(Objects, HeldBodiesAndFlightUnitsFollowTheirLinksThroughRandomSteps)
{
    // Objects outside the pools hold their answers against the body epoch,
    // not the tree's: random steps change the links, the lists they sit in,
    // the units they hold and the tree elsewhere, and every answer must be
    // the target of the link Find gives now.
    auto* config = new PhConfigObjClass();
    std::vector<std::pair<ShipClass*, BaseAIUnitClass*>> bodies;
    auto makeBody = [&] {
        ShipClass* u = Body(nullptr, 10);
        auto* f = new BaseAIUnitClass();
        f->Init(u, config);
        bodies.emplace_back(u, f);
    };
    for (int i = 0; i < 5; ++i) makeBody();
    std::vector<TGameObject*> ships{Other, Target};
    for (int i = 0; i < 3; ++i) ships.push_back(Ship("held" + std::to_string(i)));
    TBaseGameObject* elsewhere = NewGameNode<TBaseGameObjectList>("elsewhere", Obj);
    auto handleText = [](const TEngineObject* o) { return std::to_string(static_cast<int32_t>(o->Handle())); };
    int renamed = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // A fixed seed repeats the same choices, so a failure can be traced by seed and step.
        // Ships and bodies carry over from one seed to the next, so a later seed needs the earlier
        // ones run first.
        std::mt19937 rng(seed);
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        for (int step = 0; step < 60; ++step) {
            TGameObject* ship = ships[pick(ships.size())];
            auto& [unit, flight] = bodies[pick(bodies.size())];
            const bool none = pick(5) == 0;
            const int what = static_cast<int>(pick(8));
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " kind " +
                         std::to_string(what));
            switch (what) {
            case 0: ship->LinkChild("hex")->SetValue(none ? nullptr : unit); break;
            case 1: ship->LinkChild("ph")->SetValue(none ? nullptr : flight); break;
            case 2: ship->Find("hex")->stringUpdate(none ? "0" : handleText(unit)); break;
            case 3:
                // The running number makes each cast-off name unique. A new link is added at once
                // if none is left under the old name, because cases 2 and 6 use what Find gives
                // without checking it.
                ship->Find(pick(2) ? "hex" : "ph")->SetName("was" + std::to_string(renamed++));
                if (!ship->Find("hex")) NewGameNode<TGameObjectFreeLink>("hex", ship)->SetValue(none ? nullptr : unit);
                if (!ship->Find("ph")) NewGameNode<TGameObjectFreeLink>("ph", ship)->SetValue(none ? nullptr : flight);
                break;
            case 4: NewGameNode<TBaseGameObject>("n", elsewhere)->SetName("m" + std::to_string(step)); break;
            case 5: {
                // A freed body takes its flight unit with it.
                ShipClass* gone = unit;
                // unit and flight are references into bodies and no longer name this pair after
                // the erase, which is why the body was copied to gone first.
                bodies.erase(std::find(bodies.begin(), bodies.end(), std::pair{unit, flight}));
                Units.erase(std::find(Units.begin(), Units.end(), gone));
                if (gone->DiscardBRU()) gone->Free();
                makeBody();
                break;
            }
            case 6: ship->Find("ph")->stringUpdate(none ? "0" : handleText(flight)); break;
            default: {
                // A link elsewhere, not marked, moves the tree's epoch only.
                auto* link = static_cast<TGameObjectFreeLink*>(elsewhere->Find("link"));
                if (!link) link = NewGameNode<TGameObjectFreeLink>("link", elsewhere);
                link->SetValue(none ? nullptr : unit);
                break;
            }
            }
            for (TGameObject* o : ships)
                for (int i = 0; i < 2; ++i) {
                    ASSERT_EQ(o->GetBRU(), LinkTarget<TBaseRenderUnit>(o, "hex")) << o->Name();
                    ASSERT_EQ(o->GetPh(), LinkTarget<BaseAIUnitClass>(o, "ph")) << o->Name();
                }
        }
    }
    config->Free();
}

TEST_F(Objects, RayGroupsOfABodilessObjectAreRefused)
{
    lua_State* L = M.State();
    lua_settop(L, 0);
    // The call takes its arguments from the Lua stack in order: object path, action, then the
    // action's own argument. The stack is emptied first so that nothing older is read as one of
    // them.
    lua_pushstring(L, "obj.t1");
    lua_pushstring(L, "onRayGroup");
    lua_pushstring(L, "beams");
    EXPECT_THROW(Target->Execute(L), EShutdownRequested);
    EXPECT_TRUE(Reported("engine_Execute error: AV"));
    lua_settop(L, 0);
    lua_pushstring(L, "obj.t1");
    lua_pushstring(L, "spin");
    EXPECT_THROW(Target->Execute(L), EShutdownRequested);
    EXPECT_TRUE(Reported("TBaseGameSceneObject.Execute error:(->t1->obj->_G) action- \"spin\" не используется"));
    lua_settop(L, 0);
}

}  // namespace

namespace {

TEST_F(Objects, DamageEffectsFollowTheirStatisticUnlessPoorFx)
{
    auto* link = NewGameNode<TGameObjectDamageFxLink>("smoke", Target->Find("damageFx"));
    link->Find("param")->stringUpdate("durability");
    link->Find("procent")->stringUpdate("30");
    // The template look-up of the effect table is not what is tested here,
    // nor the spawn.
    static_cast<TGameEvent*>(link->Find("onCreated"))->Deactivate();
    link->Find("fx")->stringUpdate("smoke");
    M.RunCommand("fx = { smoke = { hex = '" + std::to_string(Target->Handle()) + "' } }");
    // The spawner is shared beyond this test, so it is kept here and put back at the end.
    const TGameFxSpawner spawner = GameFxSpawner();
    GameFxSpawner() = [](const std::vector<std::string>&) -> TBaseRenderUnit* { return nullptr; };
    Target->Event("onTick")->Activate();
    struct Step {
        int poorfx;
        float durability;
        bool shown;
        int on;
    };
    // The threshold is 30 percent of a maximum of 100: 50 shows nothing, 20 switches the effect
    // on. With poorfx at 1 the state stays as it was, so 80 keeps it shown and, after it has gone
    // out, 10 does not light it again.
    for (const Step& s : {Step{0, 50, false, 0}, Step{0, 20, true, 1}, Step{1, 80, true, 1}, Step{0, 80, false, 0},
                          Step{1, 10, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "poorfx " << s.poorfx << ", durability " << s.durability);
        GetObjectByPath("ini.poorfx")->stringUpdate(std::to_string(s.poorfx));
        Stat(Target, "durability")->Cur()->SetValue(s.durability);
        Tick();
        EXPECT_EQ(link->Shown(), s.shown);
        EXPECT_EQ(Target->DamageFxOn(), s.on);
    }
    auto* stranger = NewGameNode<TGameObjectFxLink>("stranger", Target->Find("damageFx"));
    static_cast<TGameEvent*>(stranger->Find("onCreated"))->Deactivate();
    // The last row left poorfx at 1, under which the effects did not change, so it is set back
    // before the tick that must meet the foreign link.
    GetObjectByPath("ini.poorfx")->stringUpdate("0");
    EXPECT_THROW(Tick(), EShutdownRequested);
    EXPECT_TRUE(Reported("найден обьект типа TGameObjectFxLink"));
    GameFxSpawner() = spawner;
}

TEST_F(Objects, WithoutASpaceModelATargetableShipHasNoBodyButTicks)
{
    TGameObject* o = Ship("beacon", "tf");
    o->SetSOClass(2);
    Tick();
    EXPECT_EQ(o->GetBRU(), nullptr);
    EXPECT_TRUE(static_cast<TGameEvent*>(o->Find("isTargeted"))->IsActive());
    EXPECT_TRUE(o->Event("onTick")->IsActive());
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Objects, TriggersTakeTheirBodies)
{
    ShipClass* helper = Body(nullptr, 1, {5, 0, 0});
    // The Lua function notes what it was asked and returns the helper's handle, which is how the
    // trigger gets its body.
    M.RunCommand("asked = '' function getHelperHex(h, l) asked = h .. '|' .. l return " +
                 std::to_string(static_cast<int32_t>(helper->Handle())) + " end");
    auto* t = NewGameNode<TGameTrigger>("t1", Obj);
    // The quotes would end a string literal and run the rest if the name were pasted into Lua
    // source. Coming back letter for letter in "asked" shows that it was passed as a value.
    t->StringChild("max_name")->SetValue("dock\" .. os.exit() .. \"");
    t->StringChild("location")->SetValue("outpost");
    Tick();
    EXPECT_EQ(t->GetBRU(), helper);
    EXPECT_EQ(LuaEvalStr("asked"), "dock\" .. os.exit() .. \"|outpost") << "names are data, never code";
    t->Delete();
    EXPECT_FALSE(helper->_Is(BRU_DEAD)) << "the location's helper is let go, not released";
    auto* dyn = NewGameNode<TGameDinamicTrigger>("d1", Obj);
    Tick();
    EXPECT_EQ(dyn->GetBRU(), nullptr) << "no parent ship, no body";
    // Replaces the function for the next trigger; a number that matches no live unit must raise an
    // error instead of giving an empty body.
    M.RunCommand("function getHelperHex(h, l) return 123456789 end");
    NewGameNode<TGameTrigger>("t2", Obj);
    EXPECT_THROW(Tick(), EShutdownRequested);
    EXPECT_TRUE(Reported("TGameTrigger.onCreatedFunc error: ->t2->obj->_G: no live render unit has the handle 123456789"));
}

}  // namespace

namespace {

TEST_F(Objects, BindingTheSameBodyTwiceLinksItOnce)
{
    ShipClass* body = Body(Target, 10);
    // Body has already bound this one to Target, so this is the second time; both sides must still
    // list the other exactly once.
    Target->SetBRUHex(body);
    EXPECT_EQ(std::count(body->Subscribers().begin(), body->Subscribers().end(), Target), 1);
    EXPECT_EQ(std::count(Target->Subscribers().begin(), Target->Subscribers().end(), body), 1);
    // Binding another body replaces the first: its subscription goes and the radius follows the
    // new one, from 10 to 5.
    ShipClass* other = Body(Target, 5);
    EXPECT_EQ(std::count(body->Subscribers().begin(), body->Subscribers().end(), Target), 0) << "the old body let go";
    EXPECT_EQ(Target->GetBRU(), other);
    EXPECT_FLOAT_EQ(Target->FloatChild("radius")->GetValue(), 5);
}

TEST_F(Objects, PhysicsHooksKnowThePlayersShip)
{
    const TParamPhysicsHooks& hooks = ParamPhysicsHooks();
    // Asserted rather than expected, because the lines below call the hooks and an empty one could
    // not be called.
    ASSERT_TRUE(hooks.IsPlayerShip && hooks.ApplyPlayerEnginePower && hooks.ApplyPlayerVersatility &&
                hooks.SetThrottleVelocity);
    EXPECT_TRUE(hooks.IsPlayerShip(PShip));
    EXPECT_FALSE(hooks.IsPlayerShip(Other));
    // Objects without a flight unit are left alone.
    hooks.SetThrottleVelocity(Other, 10);
    hooks.ApplyPlayerEnginePower(PShip, 50, 50);
    hooks.ApplyPlayerVersatility(PShip, 50);
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
