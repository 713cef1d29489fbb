// A projectile's and a damage copy's value children are written through
// their remembered look-ups: a child of the plain class takes the plain
// write, a child of another class (a script's replacement) still gets its
// own SetValue, on every write a shot, a launch or a reset makes.
#include <functional>
#include <string>
#include <vector>

#include "GunsKit.h"
#include "game/ge_damage.h"
#include "game/ge_pools.h"

using yorv_test::Reports;

namespace {

// A value class that counts the writes its own SetValue sees.
template <class Base, class V>
class TCounting : public Base {
    YORV_GAME_CLASS(TCounting)
public:
    // Counts only writes that arrive through the virtual call. A write put straight into the
    // stored value as for the plain class would change the value but not the count, and that
    // difference is what the tests look for.
    void SetValue(V v) override
    {
        ++Writes;
        Base::SetValue(v);
    }
    int Writes = 0;

protected:
    ~TCounting() override = default;
};
using TCountingFloat = TCounting<TGameObjectSubParam, float>;
using TCountingInt = TCounting<TGameObjectIntParam, int32_t>;
using TCountingText = TCounting<TGameObjectStringParam, const std::string&>;
using TCountingLink = TCounting<TGameObjectFreeLink, TEngineObject*>;

// A damage effect's numbers: the child, its setter and its getter.
struct TNumberRow {
    // Name is the child as Find knows it, while Set and Get go through the effect's own look-ups,
    // so a test can compare the two ways to one number.
    const char* Name;
    void (TDamageEffect::*Set)(float);
    float (TDamageEffect::*Get)();
};
const std::vector<TNumberRow>& NumberRows()
{
    static const std::vector<TNumberRow> rows{
        {"damage", &TDamageEffect::SetDamage, &TDamageEffect::GetDamage},
        {"splash", &TDamageEffect::SetSplash, &TDamageEffect::GetSplash},
        {"time", &TDamageEffect::SetTime, &TDamageEffect::GetTime},
        {"shieldDamage", &TDamageEffect::SetShieldDamage, &TDamageEffect::GetShieldDamage},
        {"armorDamage", &TDamageEffect::SetArmorDamage, &TDamageEffect::GetArmorDamage},
        {"speedDamage", &TDamageEffect::SetSpeedDamage, &TDamageEffect::GetSpeedDamage},
        {"temperatureEnemy", &TDamageEffect::SetTemperatureEnemy, &TDamageEffect::GetTemperatureEnemy},
        {"temperatureSelf", &TDamageEffect::SetTemperatureSelf, &TDamageEffect::GetTemperatureSelf},
    };
    return rows;
}

// Supplies a bullet that stays in its waiting state and a way to swap a named child for a counting
// one, keeping the old child at hand for comparison.
class ShotValueWrites : public guntest::GunsKit {
protected:
    // The one bullet of a shot, waiting for its launch.
    TGameObjectBullet* WaitingBullet()
    {
        // A long delay against ticks of 0.125, so the bullet does not launch while a test works on
        // it.
        ShotOf(GunItem)->Find("shotMinDelay")->stringUpdate("1000");
        ShotOf(GunItem)->Find("shotMaxDelay")->stringUpdate("1000");
        Pull(GunItem, Target);
        Release(GunItem);
        std::vector<TGameObjectBullet*> waiting = WaitingBullets();
        // Anything but exactly one waiting bullet gives null, which callers have to check.
        return waiting.size() == 1 ? waiting[0] : nullptr;
    }
    // The child name of node replaced by a counting one of class T.
    template <class T>
    T* Replace(TBaseGameObject* node, const std::string& name)
    {
        // The old child is renamed first so that the new one alone answers to the name. It stays
        // under the node as "was_" plus the name, where a test can see whether a write still went
        // to it.
        node->Find(name)->SetName("was_" + name);
        T* made = NewGameNode<T>(name, node);
        made->Writes = 0;  // its own construction's
        return made;
    }
};

TEST_F(ShotValueWrites, ReplacedChildrenGetTheirOwnWritesOnEveryStep)
{
    TGameObjectBullet* bullet = WaitingBullet();
    ASSERT_NE(bullet, nullptr);
    // The order of names in these lists matters: the expected write counts further down are
    // matched to them by index.
    std::vector<TCountingFloat*> floats;
    for (const char* name : {"spawnDelay", "curDelay", "lifetime", "radius"})
        floats.push_back(Replace<TCountingFloat>(bullet, name));
    std::vector<TCountingInt*> ints;
    for (const char* name : {"startFxLink", "mainFxLink", "shieldFxLink", "defectFxLink", "selectable", "SOClass"})
        ints.push_back(Replace<TCountingInt>(bullet, name));
    std::vector<TCountingText*> texts;
    for (const char* name : {"mainFx", "helperId", "location"}) texts.push_back(Replace<TCountingText>(bullet, name));
    std::vector<TCountingLink*> links;
    for (const char* name : {"gunId", "curTarget", "spawner", "ph"}) links.push_back(Replace<TCountingLink>(bullet, name));

    // The shot's own writes, then a delay tick, then the pooled reset.
    bullet->SetSpawnDelay(2);
    bullet->SetMainFxLink(7);
    bullet->SetLifetime(3);
    bullet->SetStartFxLink(5);
    bullet->SetHelperId("muzzle2");
    bullet->SetGunId(GunItem->GetBRU());
    bullet->SetCurTarget(Target);
    // Adds one tick to curDelay, 0 + 0.125, which is still short of the spawn delay of 2, so the
    // bullet goes on waiting.
    Tick();
    EXPECT_EQ(floats[0]->GetValue(), 2.0f);
    EXPECT_EQ(floats[1]->GetValue(), 0.125f) << "the delay tick adds its 125 ms";
    EXPECT_EQ(ints[1]->GetValue(), 7);
    EXPECT_EQ(texts[1]->GetValue(), "muzzle2");
    EXPECT_EQ(links[1]->GetValue(), Target);
    ASSERT_NE(bullet->PoolSlot(), nullptr) << "the reset below is the pooled one";
    bullet->Delete();

    // Every child was written by its own SetValue, and reset like a plain one.
    const std::vector<int> floatWrites{2, 2, 2, 1}, intWrites{2, 2, 1, 1, 1, 1}, textWrites{1, 2, 1};
    // A count of 2 is one setter or tick write plus the reset, and a count of 1 is the reset
    // alone. So spawnDelay, curDelay and lifetime have 2, while radius, which nothing else writes
    // here, has 1.
    for (size_t i = 0; i < floats.size(); ++i) {
        EXPECT_EQ(floats[i]->Writes, floatWrites[i]) << floats[i]->Name();
        EXPECT_EQ(floats[i]->GetValue(), 0.0f) << floats[i]->Name();
    }
    for (size_t i = 0; i < ints.size(); ++i) {
        EXPECT_EQ(ints[i]->Writes, intWrites[i]) << ints[i]->Name();
        EXPECT_EQ(ints[i]->GetValue(), 0) << ints[i]->Name();
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i]->Writes, textWrites[i]) << texts[i]->Name();
        EXPECT_EQ(texts[i]->GetValue(), "") << texts[i]->Name();
    }
    // The links are held to at least one write each; only gunId has its exact count checked,
    // below.
    for (TCountingLink* link : links) {
        EXPECT_GE(link->Writes, 1) << link->Name();
        EXPECT_EQ(link->GetValue(), nullptr) << link->Name();
    }
    EXPECT_EQ(links[0]->Writes, 2) << "gunId: the shot's and the reset's";
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(ShotValueWrites, AFreshPoolBulletFindsChildrenReplacedBeforeItsFirstUse)
{
    // The pool's bullet remembers its children when it is made: replaced
    // before the first shot takes it, the new ones are the ones written.
    TDynamicObjManager* pool = StandardPoolOrMake(TGameObjectBullet::StaticClass(), "TGameObjectBullet");
    ASSERT_NE(pool, nullptr);
    // Taken straight from the pool and not through a shot, so the children can be replaced before
    // anything has used the bullet.
    auto* bullet = dynamic_cast<TGameObjectBullet*>(pool->getObject());
    ASSERT_NE(bullet, nullptr);
    auto* delay = Replace<TCountingFloat>(bullet, "spawnDelay");
    auto* radius = Replace<TCountingFloat>(bullet, "radius");
    auto* soClass = Replace<TCountingInt>(bullet, "SOClass");
    auto* mainFx = Replace<TCountingText>(bullet, "mainFx");
    auto* spawner = Replace<TCountingLink>(bullet, "spawner");
    // Comes after the replacements, as a shot would find them. The counts below leave no room for
    // writes by Init: radius gets a single one, and that is the reset's.
    bullet->Init("bullet_", nullptr);
    bullet->SetSpawnDelay(1.5f);
    EXPECT_EQ(delay->GetValue(), 1.5f);
    EXPECT_EQ(bullet->SpawnDelay(), 1.5f);
    // The renamed child must stay at 0; a 1.5 here would mean the setter still wrote to the child
    // remembered from the bullet's making.
    EXPECT_EQ(static_cast<TGameObjectSubParam*>(bullet->Find("was_spawnDelay"))->GetValue(), 0.0f);
    bullet->Delete();
    EXPECT_EQ(delay->Writes, 2);
    EXPECT_EQ(radius->Writes, 1);
    EXPECT_EQ(soClass->Writes, 1);
    EXPECT_EQ(mainFx->Writes, 1);
    EXPECT_EQ(spawner->Writes, 1);
    EXPECT_EQ(delay->GetValue(), 0.0f);
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(ShotValueWrites, AFreshPoolBulletsLookUpsAnswerAsFindDoes)
{
    // The look-ups a pool's bullet makes from its children's slots read and
    // write the children Find gives, each by name.
    TDynamicObjManager* pool = StandardPoolOrMake(TGameObjectBullet::StaticClass(), "TGameObjectBullet");
    ASSERT_NE(pool, nullptr);
    auto* bullet = dynamic_cast<TGameObjectBullet*>(pool->getObject());
    ASSERT_NE(bullet, nullptr);
    bullet->Init("bullet_", nullptr);
    auto child = [&](const char* name) { return bullet->Find(name); };
    auto value = [&](const char* name) { return child(name)->stringValue(); };
    EXPECT_EQ(bullet->EventsList(), child("events"));
    EXPECT_EQ(bullet->Effects(), child("effects"));
    EXPECT_EQ(bullet->HexLink(), child("hex"));
    EXPECT_EQ(bullet->SpawnerLink(), child("spawner"));
    // First the direction from child to look-up: the value is written as text into the child and
    // read back through the bullet. The rows further down go the other way.
    child("SOClass")->stringUpdate("2");
    EXPECT_EQ(bullet->SOClass(), 2);
    ShipClass* body = RootBody(nullptr, 5, {0, 0, 0});
    static_cast<TGameObjectFreeLink*>(child("hex"))->SetValue(body);
    EXPECT_EQ(bullet->GetBRU(), body);
    // The body is unlinked again, so the delete at the end resets a bullet that has none.
    static_cast<TGameObjectFreeLink*>(child("hex"))->SetValue(nullptr);
    child("spawnDelay")->stringUpdate("0.5");
    EXPECT_EQ(bullet->SpawnDelay(), 0.5f);

    struct TRow {
        const char* Name;
        std::function<void()> Write;
        std::string Written;
    };
    // The expected texts are what stringValue gives: a float in long exponent form with a leading
    // space, an integer in plain digits, and a link as the handle of its object.
    const std::vector<TRow> rows{
        {"spawnDelay", [&] { bullet->SetSpawnDelay(2); }, " 2.00000000000000E+0000"},
        {"lifetime", [&] { bullet->SetLifetime(3); }, " 3.00000000000000E+0000"},
        {"mainFxLink", [&] { bullet->SetMainFxLink(7); }, "7"},
        {"startFxLink", [&] { bullet->SetStartFxLink(5); }, "5"},
        {"shieldFxLink", [&] { bullet->SetShieldFxLink(6); }, "6"},
        {"defectFxLink", [&] { bullet->SetDefectFxLink(8); }, "8"},
        {"helperId", [&] { bullet->SetHelperId("muzzle2"); }, "muzzle2"},
        {"gunId", [&] { bullet->SetGunId(Target); }, std::to_string(Target->Handle())},
        {"curTarget", [&] { bullet->SetCurTarget(Shooter); }, std::to_string(Shooter->Handle())},
    };
    for (const TRow& row : rows) {
        row.Write();
        EXPECT_EQ(value(row.Name), row.Written) << row.Name;
    }
    EXPECT_EQ(bullet->GetGunId(), Target);
    EXPECT_EQ(bullet->GetCurTarget(), Shooter);
    // Fills the children that the rows did not write, so the checks after the delete cannot pass
    // merely because a value was empty from the start.
    for (auto [name, text] : {std::pair{"selectable", "1"}, {"radius", "4"}, {"location", "here"}, {"mainFx", "shot"},
                              {"curDelay", "1"}})
        child(name)->stringUpdate(text);
    static_cast<TGameObjectFreeLink*>(child("spawner"))->SetValue(Shooter);
    static_cast<TGameObjectFreeLink*>(child("ph"))->SetValue(Shooter);
    bullet->Delete();
    // Integers and links can share this check, because a link to nothing reads as "0" just like a
    // zero number.
    for (const char* name : {"selectable", "SOClass", "startFxLink", "mainFxLink", "shieldFxLink", "defectFxLink", "gunId",
                             "curTarget", "spawner", "ph"})
        EXPECT_EQ(value(name), "0") << name;
    for (const char* name : {"location", "mainFx", "helperId"}) EXPECT_EQ(value(name), "") << name;
    // Compared as numbers, since the text of a float zero would be the long exponent form and not
    // "0".
    for (const char* name : {"radius", "lifetime", "spawnDelay", "curDelay"})
        EXPECT_EQ(static_cast<TGameObjectSubParam*>(child(name))->GetValue(), 0.0f) << name;
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(ShotValueWrites, AFreshPoolDamageCopysLookUpsAnswerAsFindDoes)
{
    TDynamicObjManager* pool = StandardPoolOrMake(TDamageEffect::StaticClass(), "TDamageEffect");
    ASSERT_NE(pool, nullptr);
    auto* copy = dynamic_cast<TDamageEffect*>(pool->getObject());
    ASSERT_NE(copy, nullptr);
    copy->Init("dmg_", Shooter->Effects());
    // Each row gets its own value, 1, 2, 3 and so on, so a look-up bound to the wrong child shows
    // up as a wrong number.
    float v = 1;
    for (const TNumberRow& row : NumberRows()) {
        auto* child = static_cast<TGameObjectSubParam*>(copy->Find(row.Name));
        (copy->*row.Set)(v);
        EXPECT_EQ(child->GetValue(), v) << row.Name;
        // Writes past the setter, so the getter has to read the child itself: in the first row the
        // setter leaves 1, the child is then set to 1.5, and 1.5 must come back.
        child->SetValue(v + 0.5f);
        EXPECT_EQ((copy->*row.Get)(), v + 0.5f) << row.Name;
        v += 1;
    }
    copy->SetDamagingObject(Target);
    EXPECT_EQ(static_cast<TGameObjectFreeLink*>(copy->Find("damagingObject"))->GetValue(), Target);
    EXPECT_EQ(copy->GetDamagingObject(), Target);
    copy->Delete();
    // The copy came from the pool, and its children are still read after the delete, which has to
    // clear the link to the target.
    EXPECT_EQ(static_cast<TGameObjectFreeLink*>(copy->Find("damagingObject"))->GetValue(), nullptr);
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(ShotValueWrites, ADamageCopysReplacedNumbersGetTheirOwnWrites)
{
    TDamageEffect* hit = nullptr;
    {
        // Works on the description's own damage effect and not on a pool's copy, so the look-ups
        // are tested on an effect that was made the ordinary way.
        TBaseGameObject* effects = ShotOf(GunItem)->DamageEffects();
        hit = static_cast<TDamageEffect*>(effects->Find("hit"));
    }
    ASSERT_NE(hit, nullptr);
    for (const TNumberRow& row : NumberRows()) {
        (hit->*row.Set)(1.5f);
        // The setter has just used the plain child, so the look-up already knows it when it is
        // replaced. The new child starts at 0, and reading 1.5 next would show that the old one
        // was still in use.
        auto* counting = Replace<TCountingFloat>(hit, row.Name);
        EXPECT_EQ((hit->*row.Get)(), 0.0f) << row.Name << ": the new child is read";
        (hit->*row.Set)(2.5f);
        EXPECT_EQ(counting->Writes, 1) << row.Name;
        EXPECT_EQ((hit->*row.Get)(), 2.5f) << row.Name;
        EXPECT_EQ(static_cast<TGameObjectSubParam*>(hit->Find("was_" + std::string(row.Name)))->GetValue(), 1.5f)
            << row.Name << ": the plain child kept its own write";
    }
    auto* damaging = Replace<TCountingLink>(hit, "damagingObject");
    hit->SetDamagingObject(Target);
    EXPECT_EQ(damaging->Writes, 1);
    EXPECT_EQ(hit->GetDamagingObject(), Target);
    // Clears the link again, so the description does not keep pointing at the target when the test
    // ends.
    hit->SetDamagingObject(nullptr);
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

}  // namespace
