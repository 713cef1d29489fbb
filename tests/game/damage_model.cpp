// Damage effects: what each kind takes off shield, armour and durability,
// the splash over the targetable ships, the lasting nano and gravity
// damage, pools and copies. 125 ms ticks; values compared bit for bit.
#include "ObjectsKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Measures the result of damage effects on ships whose layers are set to known numbers. Victim
// prepares the layers, Effect creates a configured effect under a parent node, and Enable hands it
// the target and fires it. One hit is then visible at once in the current values, while lasting
// damage lives on as a timed node in the ship's effects and advances with Tick. InSpace adds what
// splash needs: a body, a scene class and the targeted state. Handlers append to the Lua table J
// to show the order of events.
class Damage : public objtest::ObjectsKit {
protected:
    // A ship with every layer between its bounds: shield min -100 lets a
    // shield go below 0.
    TGameObject* Victim(const std::string& name, float shield, float armor, float durability, float defence = 100,
                        float shieldMin = -100)
    {
        TGameObject* s = Ship(name);
        // Created as a plain object: its statistics do not tick.
        Tick();
        struct Row {
            const char* Name;
            float Min, Max, Cur;
        };
        const Row rows[] = {{"shield", shieldMin, 100, shield},    {"armor", 0, 100, armor},
                            {"durability", 0, 100, durability}, {"temperature", 0, 1000, 0},
                            {"defencefactor", 0, 100, defence},   {"p_engine", 0, 100, 80}};
        for (const Row& r : rows) {
            // The bounds are set before the current value, so that the value is held to the new
            // range and not to the old one.
            Stat(s, r.Name)->Min()->SetValue(r.Min);
            Stat(s, r.Name)->Max()->SetValue(r.Max);
            Stat(s, r.Name)->Cur()->SetValue(r.Cur);
        }
        return s;
    }
    // An effect made here does nothing until Enable. The parent is just where the node hangs; the
    // ship to be hit is passed separately.
    TDamageEffect* Effect(const TClassRef& cls, TBaseGameObject* parent, float damage, float shieldDamage,
                          float armorDamage, float heat = 0, float splash = 0, float time = 0)
    {
        auto* e = dynamic_cast<TDamageEffect*>(CreateGameNode(cls, "dmg", parent));
        e->SetDamage(damage);
        e->SetShieldDamage(shieldDamage);
        e->SetArmorDamage(armorDamage);
        e->SetTemperatureEnemy(heat);
        e->SetSplash(splash);
        e->SetTime(time);
        return e;
    }
    void Enable(TGameObjectEffect* e, TEngineObject* target)
    {
        TGameEvent* ev = e->OnEnable();
        // The target travels as the event's data, so it has to be set before the event fires.
        ev->SetEventData(target);
        ev->Event();
    }
    float Cur(TGameObject* s, const char* name) { return Stat(s, name)->Cur()->GetValue(); }
    float Max(TGameObject* s, const char* name) { return Stat(s, name)->Max()->GetValue(); }
    // Targetable ship with a body of radius 10 at x.
    TGameObject* InSpace(const std::string& name, float x, int32_t soClass = 2, float defence = 100)
    {
        // Shield and armour are 0, so plain damage goes straight to durability and one number
        // tells the whole hit.
        TGameObject* s = Victim(name, 0, 0, 100, defence);
        s->SetSOClass(soClass);
        Body(s, 10, {x, 0, 0});
        // Only activated ships count as targetable, and the splash looks among those.
        static_cast<TGameEvent*>(s->Find("isTargeted"))->Activate();
        return s;
    }
    // Counts direct children that are a T or derive from it; nodes of other classes are passed
    // over.
    template <class T>
    int32_t CountIn(TBaseGameObject* list)
    {
        int32_t n = 0, it;
        list->FirstChild(it);
        TBaseGameObject* c;
        while (list->NextChild(it, c))
            if (dynamic_cast<T*>(c)) ++n;
        return n;
    }
};

TEST_F(Damage, ApplyTable)
{
    // The first five numbers are the ship before the hit, the next four the effect (damage, shield
    // damage, armour damage, heat), and the last four the ship after it.
    struct Case {
        const char* Kind;
        float Shield, Armor, Durability, Defence, ShieldMin;
        float D, Sd, Ad, Heat;
        float ShieldAfter, ArmorAfter, DurabilityAfter, HeatAfter;
    };
    // In the first row the shield goes 10 - 30 = -20, which is down, so armour takes 20 and is
    // left at 30; it still holds, so durability stays at 100. In the fourth row armour 10 - 20
    // stops at 0, and the 40 then comes off durability. Defence is a percentage let through: at 50
    // the 40 becomes 20.
    const Case cases[] = {
        // The plain chain: a shield emptied lets armour take its share in the same hit.
        {"TDamageEffect", 10, 50, 100, 100, -100, 40, 30, 20, 5, -20, 30, 100, 5},
        {"TDamageEffect", 10, 50, 100, 100, 0, 40, 30, 20, 5, 0, 30, 100, 5},
        {"TDamageEffect", 50, 50, 100, 100, -100, 40, 30, 20, 5, 20, 50, 100, 5},
        {"TDamageEffect", 0, 10, 100, 100, -100, 40, 30, 20, 5, 0, 0, 60, 5},
        {"TDamageEffect", 0, 0, 100, 50, -100, 40, 30, 20, 0, 0, 0, 80, 0},
        {"TDamageEffect", 50, 50, 100, 50, -100, 40, 30, 20, 0, 35, 50, 100, 0},
        {"TDamageRocket", 10, 50, 100, 100, -100, 40, 30, 20, 5, -20, 30, 100, 5},
        {"TDamageDark", 0, 10, 100, 100, -100, 40, 30, 20, 5, 0, 0, 60, 5},
        // Energy: the shield with overflow; heat once the shield is down.
        {"TDamageEnergy", 10, 50, 100, 100, -100, 5, 30, 20, 7, 0, 50, 75, 7},
        {"TDamageEnergy", 50, 50, 100, 100, -100, 5, 30, 20, 7, 20, 50, 95, 0},
        {"TDamageEnergy", 50, 50, 100, 50, -100, 5, 30, 20, 7, 35, 50, 97.5f, 0},
        // Kinetic: the armour with overflow; heat always.
        {"TDamageKinetic", 50, 10, 100, 100, -100, 5, 30, 30, 7, 50, 0, 75, 7},
        {"TDamageKinetic", 50, 50, 100, 100, -100, 5, 30, 30, 7, 50, 20, 95, 7},
        // EMP: the shield only, below 0 within its bounds.
        {"TDamageEMP", 10, 50, 100, 100, -100, 40, 30, 20, 7, -20, 50, 100, 0},
        {"TDamageEMP", 10, 50, 100, 100, -5, 40, 30, 20, 7, -5, 50, 100, 0},
        // Nano: durability now, whatever the layers.
        {"TDamageNano", 50, 50, 100, 100, -100, 40, 30, 20, 7, 50, 50, 60, 0},
        // Gravity: nothing of these.
        {"TDamageGravity", 50, 50, 100, 100, -100, 40, 30, 20, 7, 50, 50, 100, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Kind << " #" << n);
        // The number keeps the names distinct, since the ships of earlier cases stay in the scene.
        TGameObject* s = Victim("s" + std::to_string(++n), c.Shield, c.Armor, c.Durability, c.Defence, c.ShieldMin);
        const TClassRef* cls = GameClassManager().FindClass(c.Kind);
        ASSERT_NE(cls, nullptr);
        // What a layer cannot absorb is added to the plain damage for energy and kinetic hits.
        // Energy 30 against a shield of 10 leaves 20, and 20 + 5 takes durability to 75. Kinetic
        // 30 against armour of 10 gives the same 75.
        Enable(Effect(*cls, s->Effects(), c.D, c.Sd, c.Ad, c.Heat), s);
        EXPECT_EQ(Cur(s, "shield"), c.ShieldAfter);
        EXPECT_EQ(Cur(s, "armor"), c.ArmorAfter);
        EXPECT_EQ(Cur(s, "durability"), c.DurabilityAfter);
        EXPECT_EQ(Cur(s, "temperature"), c.HeatAfter);
        EXPECT_EQ(CountIn<TDamageEffect>(s->Effects()), 0) << "the effect deleted itself";
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Damage, TheKindsAreRegisteredInOrderWithStableIds)
{
    const char* kinds[] = {"TDamageEffect", "TDamageEnergy", "TDamageKinetic", "TDamageRocket",
                           "TDamageNano",   "TDamageDark",   "TDamageEMP",     "TDamageGravity"};
    for (const char* k : kinds) {
        const int32_t id = GameClassManager().IdOf(k);
        EXPECT_NE(id, 0) << k;
        const TClassRef* cls = GameClassManager().ById(id);
        ASSERT_NE(cls, nullptr) << k;
        EXPECT_STREQ(cls->Name, k);
        // An unknown name answers 0, so 0 must not be used as the id of a real class.
        EXPECT_EQ(GameClassManager().IdOf(std::string(k) + "x"), 0);
    }
    EXPECT_EQ(GameClassManager().IdOf("tdamagenano"), GameClassManager().IdOf("TDamageNano")) << "any letter case";
    EXPECT_EQ(GameClassManager().LookupClass("TTimingDamage"), nullptr) << "made only by the kinds";
}

TEST_F(Damage, PoolsInitAndCopies)
{
    // The pools have to exist before the managers of the effects below can be compared with them.
    goman->createStandartManagers();
    // The six values here and the two set below run from 1 to 8. Each field thus has its own
    // number, and two fields swapped in the copy would show up.
    auto* plain = Effect(TDamageEnergy::StaticClass(), Obj, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(plain->GetManager(), StandardPool("TDamageEffect")) << "plain effects copy into plain TDamageEffect";
    auto* pooled = static_cast<TDamageEffect*>(goman->GetObject(TDamageEnergy::StaticClass()));
    // An object taken from the pool gets its name and parent through Init, not through a
    // constructor.
    pooled->Init("copy", Obj);
    EXPECT_EQ(pooled->GetManager(), goman->GetManager(TDamageEnergy::StaticClass()));
    TGameObject* s = Ship("s");
    plain->SetSpeedDamage(7);
    plain->SetTemperatureSelf(8);
    plain->SetDamagingObject(s);
    plain->CopyStructureTo(pooled);
    // The copy takes over the damaged object as well as the numbers.
    EXPECT_EQ(pooled->GetDamagingObject(), s);
    const float got[] = {pooled->GetDamage(),      pooled->GetShieldDamage(),     pooled->GetArmorDamage(),
                         pooled->GetTemperatureEnemy(), pooled->GetSplash(),        pooled->GetTime(),
                         pooled->GetSpeedDamage(), pooled->GetTemperatureSelf()};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], static_cast<float>(i + 1)) << i;
    void* out = nullptr;
    EXPECT_TRUE(pooled->QueryInterface(IID_IPooledObject, &out));
    EXPECT_EQ(static_cast<IPooledObject*>(out), static_cast<IPooledObject*>(pooled));
    // Back to the pool and out again: nothing of the last user.
    pooled->Delete();
    // The link to the damaged ship is gone right after Delete, before the next tick, so a waiting
    // object does not point at a ship that may vanish.
    EXPECT_EQ(pooled->GetDamagingObject(), nullptr);
    Tick();
    auto* again = static_cast<TDamageEffect*>(goman->GetObject(TDamageEnergy::StaticClass()));
    again->Init("again", Obj);
    for (float v : {again->GetDamage(), again->GetShieldDamage(), again->GetArmorDamage(), again->GetSplash(),
                    again->GetTime(), again->GetSpeedDamage(), again->GetTemperatureEnemy(),
                    again->GetTemperatureSelf()})
        EXPECT_EQ(v, 0.0f);
    // Besides the numbers, the tick event must be inactive, or a reused effect would start to act
    // before it is enabled.
    EXPECT_FALSE(again->OnTick()->IsActive());
    again->Delete();
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Damage, ActingWithoutATargetIsReported)
{
    TDamageEffect* e = Effect(TDamageEffect::StaticClass(), Obj, 1, 1, 1);
    EXPECT_THROW(Enable(e, nullptr), EShutdownRequested);
    EXPECT_TRUE(Reported("w4575yfgtyfr"));
}

TEST_F(Damage, DeliveryFiresOnDamagedThenTheInitiatorsOnDamage)
{
    TGameObject* s = Victim("s", 0, 0, 100);
    TGameObject* shooter = Victim("shooter", 0, 0, 100);
    s->Event("onDamaged")->SetCode("J[#J+1] = 'damaged'");
    shooter->Event("onDamage")->SetCode("J[#J+1] = 'damage'");
    TDamageEffect* e = Effect(TDamageEffect::StaticClass(), s->Effects(), 10, 0, 0);
    // The shooter is known to the effect only through this link; without it there is no one whose
    // onDamage could be fired.
    e->InitiatorLink()->SetValue(shooter);
    Enable(e, s);
    EXPECT_EQ(LuaEvalStr("table.concat(J, ',')"), "damaged,damage");
    EXPECT_EQ(Cur(s, "durability"), 90.0f);
}

TEST_F(Damage, SplashOverTheTargetableShips)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "list reversed" : "list in order");
        // The second pass takes place 100000 units away, far beyond the splash of 100, so the
        // ships left from the first pass cannot be hit again.
        const float x0 = reversed ? 100000.0f : 0.0f;
        const std::string p = reversed ? "r" : "f";
        struct Place {
            const char* Name;
            float X;
            int32_t SOClass;
            float Defence, Indestructable, DurabilityAfter;
        };
        // Target: radius 10 at x0, defence 50, so its numbers halve before
        // the splash; hull distance to a ship at x0 + x is x - 20.
        const Place places[] = {
            {"in", 70, 2, 100, 0, 85},        // d 50: f 0.75 of 20
            {"at", 120, 2, 100, 0, 100},      // d 100: f 0
            {"beyond", 121, 2, 100, 0, 100},  // d 101
            {"overlap", 15, 2, 100, 0, 80},   // d -5 counts as 0
            {"half", 70, 2, 100, 0.5f, 100},  // indestructable 0.5
            {"other", 70, 3, 100, 0, 100},    // another scene class
            {"weak", 70, 2, 50, 0, 92.5f},    // f 0.75 x 0.5
        };
        // The target takes 40 x 0.5 = 20, and the splash goes on from that 20. The factors fit 1 -
        // (d / splash)^2: at 50 of 100 it is 0.75, so "in" loses 15, and at 100 it is 0. The ship
        // "weak" applies its own defence too: 20 x 0.75 x 0.5 = 7.5.
        TGameObject* target = InSpace(p + "target", x0, 2, 50);
        std::vector<TGameObject*> ships(std::size(places));
        for (size_t k = 0; k < std::size(places); ++k) {
            // Reverses the order of creation while ships[i] still matches places[i], so the
            // results can be checked the same way in both passes.
            const size_t i = reversed ? std::size(places) - 1 - k : k;
            const Place& pl = places[i];
            ships[i] = InSpace(p + pl.Name, x0 + pl.X, pl.SOClass, pl.Defence);
            ships[i]->FloatChild("indestructable")->SetValue(pl.Indestructable);
        }
        M.RunCommand("J = {}");
        // Index 1 is the ship exactly at the splash distance: it loses nothing, but its onDamaged
        // still fires.
        ships[1]->Event("onDamaged")->SetCode("J[#J+1] = 'at'");
        Enable(Effect(TDamageEffect::StaticClass(), target->Effects(), 40, 0, 0, 0, 100), target);
        EXPECT_EQ(Cur(target, "durability"), 80.0f) << "hit once, with its own factor";
        for (size_t i = 0; i < std::size(places); ++i)
            EXPECT_EQ(Cur(ships[i], "durability"), places[i].DurabilityAfter) << places[i].Name;
        EXPECT_EQ(LuaEvalStr("table.concat(J, ',')"), "at") << "a ship at the splash distance still hears of it";
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Damage, AnObjectThatIsNoGameObjectTakesOnlyTheSplash)
{
    TGameObject* near = InSpace("near", 70);
    // This object has a body but none of a ship's layers, so no defence factor reduces the 40
    // before it spreads.
    auto* rocket = NewGameNode<TBaseGameSceneObject>("rocket", Obj);
    Body(rocket, 10, {0, 0, 0});
    Enable(Effect(TDamageEffect::StaticClass(), Obj, 40, 0, 0, 0, 100), rocket);
    EXPECT_EQ(Cur(near, "durability"), 70.0f) << "unscaled 40 x 0.75";
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Damage, NanoTimeline)
{
    TGameObject* s = Victim("s", 0, 0, 100);
    Enable(Effect(TDamageNano::StaticClass(), s->Effects(), 10, 0, 0, 0, 0, 1), s);
    EXPECT_EQ(Cur(s, "durability"), 90.0f);
    ASSERT_EQ(CountIn<TTimingDamage>(s->Effects()), 1);
    // The first hit takes 10 at once. After that the same 10 is spread per second, 1.25 in a tick
    // of 125 ms, for eight ticks. The repeated 80 is a ninth tick that must change nothing.
    const float expect[] = {88.75f, 87.5f, 86.25f, 85, 83.75f, 82.5f, 81.25f, 80, 80};
    for (float e : expect) {
        Tick(125);
        EXPECT_EQ(Cur(s, "durability"), e);
    }
    EXPECT_EQ(CountIn<TTimingDamage>(s->Effects()), 0) << "its time ran out";
    // Lasting damage follows the plain chain: a shield up takes it instead.
    TGameObject* shielded = Victim("shielded", 50, 0, 100);
    Enable(Effect(TDamageNano::StaticClass(), shielded->Effects(), 10, 0, 0, 0, 0, 1), shielded);
    for (int i = 0; i < 8; ++i) Tick(125);
    // The first 10 bypasses the shield. The lasting part does not, and as this effect has no
    // shield damage it then takes nothing from either layer.
    EXPECT_EQ(Cur(shielded, "durability"), 90.0f);
    EXPECT_EQ(Cur(shielded, "shield"), 50.0f);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Damage, ASplashedNanoLandsOnTheSplashedShip)
{
    TGameObject* target = InSpace("target", 0);
    TGameObject* near = InSpace("near", 70);
    Enable(Effect(TDamageNano::StaticClass(), target->Effects(), 8, 0, 0, 0, 100, 0.5f), target);
    EXPECT_EQ(Cur(target, "durability"), 92.0f);
    // At distance 50 the factor is 0.75, so 8 arrives as 6. The lasting damage is built from that
    // reduced 6 as well.
    EXPECT_EQ(Cur(near, "durability"), 94.0f);
    EXPECT_EQ(CountIn<TTimingDamage>(target->Effects()), 1);
    EXPECT_EQ(CountIn<TTimingDamage>(near->Effects()), 1) << "the splashed ship keeps its own lasting damage";
    // Four ticks of 125 ms cover the whole half second: 8 x 0.5 = 4 more for the target and 6 x
    // 0.5 = 3 for its neighbour.
    for (int i = 0; i < 4; ++i) Tick(125);
    EXPECT_EQ(Cur(target, "durability"), 88.0f) << "8 per second for half a second";
    EXPECT_EQ(Cur(near, "durability"), 91.0f) << "6 per second for half a second";
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Damage, GravityTimelineAndEarlyDeletion)
{
    auto gravity = [&](TGameObject* s) {
        TDamageEffect* e = Effect(TDamageGravity::StaticClass(), s->Effects(), 0, 0, 0, 0, 0, 0.5f);
        e->SetSpeedDamage(30);
        Enable(e, s);
    };
    TGameObject* s = Victim("s", 50, 50, 100);
    // Victim leaves the engine at 80 of 100. Raising it to the maximum makes a wrong order of
    // giving back visible.
    Stat(s, "p_engine")->Cur()->SetValue(100);
    gravity(s);
    EXPECT_EQ(Cur(s, "p_engine"), 70.0f);
    // The maximum falls along with the current value, so the engine cannot recover above 70 while
    // the effect lasts.
    EXPECT_EQ(Max(s, "p_engine"), 70.0f);
    EXPECT_EQ(Cur(s, "shield"), 50.0f);
    for (int i = 0; i < 3; ++i) {
        Tick(125);
        EXPECT_EQ(Cur(s, "p_engine"), 70.0f);
    }
    // The fourth tick completes the 0.5 s. Were the current value given back before the maximum,
    // it would be held at 70.
    Tick(125);
    EXPECT_EQ(Max(s, "p_engine"), 100.0f);
    EXPECT_EQ(Cur(s, "p_engine"), 100.0f) << "the bound first: cur is not clipped at the lowered max";
    EXPECT_EQ(CountIn<TTimingGravDamage>(s->Effects()), 0);
    // Deleted before its time, alone or with its ship: the power comes back.
    gravity(s);
    Tick(125);
    int32_t it;
    TBaseGameObject* c = nullptr;
    s->Effects()->FirstChild(it);
    // The empty loop stops with c on the timed node. If there is none, c ends on some other child
    // or null, which the assertion after it catches.
    while (s->Effects()->NextChild(it, c) && !dynamic_cast<TTimingGravDamage*>(c)) {}
    ASSERT_NE(dynamic_cast<TTimingGravDamage*>(c), nullptr);
    // Delete gives the power back at once; no tick is needed before the values are checked.
    c->Delete();
    EXPECT_EQ(Cur(s, "p_engine"), 100.0f);
    EXPECT_EQ(Max(s, "p_engine"), 100.0f);
    gravity(s);
    // Deleted nodes lose their names: the values are kept by pointer.
    TGameObjectSubParam* max = Stat(s, "p_engine")->Max();
    TGameObjectSubParam* cur = Stat(s, "p_engine")->Cur();
    // Deleting the ship takes the effect with it, and the effect must still reach the engine
    // values to restore them.
    s->Delete();
    EXPECT_EQ(max->GetValue(), 100.0f);
    EXPECT_EQ(cur->GetValue(), 100.0f);
    Tick();
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Damage, ATimedEffectNeverEnabledGivesNothingBack)
{
    TGameObject* s = Victim("s", 0, 0, 100);
    auto* timed = NewGameNode<TTimingGravDamage>("g", s->Effects());
    timed->Find("speedDmg")->stringUpdate("30");
    timed->Delete();
    // Nothing was taken, so nothing may be returned: giving back 30 regardless would raise the
    // maximum to 130.
    EXPECT_EQ(Cur(s, "p_engine"), 80.0f);
    EXPECT_EQ(Max(s, "p_engine"), 100.0f);
}

TEST_F(Damage, AStrayDamageClassIdIsReported)
{
    TGameObject* s = Victim("s", 0, 0, 100);
    auto* timed = NewGameNode<TTimingDamage>("t", s->Effects());
    // The id is valid but belongs to a class that is no damage effect, so the lookup by id
    // succeeds and the kind of class has to be checked as well.
    timed->Find("dmgType")->stringUpdate(std::to_string(GameClassManager().IdOf("TGameObjectSubParam")));
    timed->Find("time")->stringUpdate("1");
    Enable(timed, s);
    // Enabling passes without complaint; the wrong class comes to light on the first tick, when
    // the damage is due.
    EXPECT_THROW(Tick(125), EShutdownRequested);
    EXPECT_TRUE(Reported("is no damage class"));
}

}  // namespace
