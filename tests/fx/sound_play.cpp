// Positioned sounds against a recording sound engine: the template's keys and
// their defaults, the speed heard from a moving carrier, one-shots that play
// on after their release and go when their sound ends, loops that stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FxKit.h"
#include "JetKit.h"
#include "core/VarManager.h"
#include "fx/FX_Sound.h"
#include "support/RecordingSound.h"

namespace {

using jetkit::TFlight;

// Checks positioned sounds through what they tell a recording engine. Define writes a template's
// keys as script, LoadFxTemplates turns them into templates, and Spawn plays one for a target, so
// the three must run in that order. Position and velocity are read from the fake controller after
// Root->SmartTransform. Lifetimes differ by kind: a released one-shot lives until its controller
// goes, while a loop dies when its target or position source is lost.
class FxSound : public fxkit::TFxTest {
protected:
    void SetUp() override
    {
        fxkit::TFxTest::SetUp();
        SoundEngine = &Rec;
        Rec.GiveControllers = true;
        Ship = brutest::Make<brutest::TProbeUnit>(Root, "ship");
    }
    void TearDown() override
    {
        // The ship lets go of the flight unit before that is freed, or it would keep a dangling
        // pointer until the base class tears the tree down.
        if (Ship) Ship->SetBPU(nullptr);
        if (Flight) Flight->Free();
        fxkit::TFxTest::TearDown();
    }
    void Define(const std::string& key, const std::string& extra)
    {
        // The key serves as table entry, id and file name at once, so the key "s" plays "s.wav".
        // Adding it to fxorder puts it among the templates to load.
        Run("fx." + key + " = {id = '" + key + "', type = 'sound', name = '" + key + ".wav'" +
            (extra.empty() ? "" : ", " + extra) + "} table.insert(fxorder, '" + key + "')");
    }
    FXSoundClass* Spawn(const std::string& key, TBaseRenderUnit* target)
    {
        return dynamic_cast<FXSoundClass*>(FXSpawn({"", HandleText(Template(key)), HandleText(target)}));
    }
    void Fly(const TD3DXVector3& v)
    {
        // One flight unit is created on first use and reused, so later calls only change its
        // velocity.
        if (!Flight) Flight = new TFlight();
        Flight->Velocity = v;
        Ship->SetBPU(Flight);
    }
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        // rfind with position 0 matches only at the start of the string, and the comparison adds 1
        // or 0 to the count.
        for (const std::string& c : Rec.Calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }

    yorv_test::TRecordingEngine Rec;
    TBaseRenderUnit* Ship = nullptr;
    TFlight* Flight = nullptr;
};

TEST_F(FxSound, TheHeardSpeedGrowsWithTheRealSpeedAndStaysBelowItsLimit)
{
    Define("s", "loop = 1");
    LoadFxTemplates();
    const struct {
        float Speed, Heard;
    } rows[] = {{0, 0}, {300, 400.2f}, {3000, 749.6f}, {1e9f, 800.4f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Speed);
        EXPECT_NEAR(FXSoundClass::HeardSpeed(r.Speed), r.Heard, 0.05f);
        FXSoundClass* s = Spawn("s", Ship);
        ASSERT_NE(s, nullptr);
        Fly({0, -r.Speed, 0});
        Root->SmartTransform(nullptr);
        // Each row spawns another sound, so the newest controller is the last one.
        yorv_test::TFakeSoundController* c = Rec.Controller(Rec.ControllerHandles.size() - 1);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->Velocity.y, -r.Heard, 0.05f) << "along the carrier's own direction";
        EXPECT_EQ(c->Velocity.x, 0.0f);
        s->ReleaseSelf();
    }
}

TEST_F(FxSound, ASoundUnderTheRootWithOnlyATargetPlaysAtTheTargetAndFollowsIt)
{
    Define("s", "");
    LoadFxTemplates();
    Ship->SetPosition({100, 20, 3});
    Root->SmartTransform(nullptr);
    FXSoundClass* s = Spawn("s", Ship);
    ASSERT_NE(s, nullptr);
    // The sound hangs under Root and inherits nothing from the ship, so its position has to be
    // taken from the target.
    EXPECT_EQ(s->GetParent(), Root);
    Root->SmartTransform(nullptr);
    yorv_test::TFakeSoundController* c = Rec.Controller(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Position.x, 100.0f);
    EXPECT_EQ(c->Position.y, 20.0f);
    Ship->SetPosition({-50, 0, 0});
    Root->SmartTransform(nullptr);
    Root->SmartTransform(nullptr);
    EXPECT_EQ(c->Position.x, -50.0f);
    EXPECT_EQ(c->Velocity.x, 0.0f) << "no flight unit: at rest";
}

TEST_F(FxSound, MissingOrMalformedKeysTakeTheirDefaultsOnTheWayToTheEngine)
{
    const struct {
        const char* Key;
        const char* Extra;
        const char* Add;
        const char* Play;
    } rows[] = {
        {"a", "", ",0,0,,off)", "Play3DSound(7,3,100,1000,1)"},
        {"b", "priority = 'x', minrange = '', maxrange = '1e3'", ",0,0,,off)", "Play3DSound(7,3,100,1000,1)"},
        {"c", "priority = '5', minrange = '10', maxrange = '20', loop = 1", ",0,0,,on)", "Play3DSound(7,3,10,20,5)"},
        {"d", "loop = '2'", ",0,0,,off)", "Play3DSound(7,3,100,1000,1)"},
    };
    for (const auto& r : rows) Define(r.Key, r.Extra);
    LoadFxTemplates();
    // The Add calls are made while the templates load, so they are copied here before each row
    // clears the record to isolate its own play call.
    const std::vector<std::string> loaded = Rec.Calls;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Key);
        const std::string add = "Add(7," + DataPath + r.Key + ".wav" + r.Add;
        EXPECT_NE(std::find(loaded.begin(), loaded.end(), add), loaded.end()) << add;
        Rec.Calls.clear();
        ASSERT_NE(Spawn(r.Key, Ship), nullptr);
        ASSERT_EQ(Rec.Calls.size(), 1u);
        EXPECT_EQ(Rec.Calls[0], r.Play);
    }
}

TEST_F(FxSound, AReleasedOneShotPlaysOnAndGoesByTheFrameItsSoundEnds)
{
    Define("s", "");
    LoadFxTemplates();
    FXSoundClass* s = Spawn("s", Ship);
    ASSERT_NE(s, nullptr);
    // The handle outlives the object, so it can still be asked about after the sound has been
    // freed.
    const uint32_t h = s->Handle();
    s->ReleaseSelf();
    s->Message(Root, 2, 0);
    brutest::DrawnFrame(Root);
    ASSERT_TRUE(brutest::Alive(h)) << "a one-shot is never stopped by its release";
    yorv_test::TFakeSoundController* c = Rec.Controller(0);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->SourceGone);
    // The channel lets the controller go once the sound has played out.
    c->Release();
    brutest::DrawnFrame(Root);
    brutest::DrawnFrame(Root);
    EXPECT_FALSE(brutest::Alive(h));
}

TEST_F(FxSound, AThousandSpawnsKeepTheRootsChildCountBounded)
{
    Define("s", "");
    LoadFxTemplates();
    // The second pass gives out no controllers, so those sounds must go without one to signal
    // their end.
    for (bool device : {true, false}) {
        SCOPED_TRACE(device);
        Rec.GiveControllers = device;
        size_t most = 0;
        for (int i = 0; i < 1000; ++i) {
            FXSpawn({"", HandleText(Template("s")), HandleText(Ship)});
            if (i % 10 == 9) {
                // Every sound of these ten frames has ended.
                for (size_t n = 0; n < Rec.ControllerHandles.size(); ++n)
                    if (auto* c = Rec.Controller(n); c && !c->InDestroyList()) c->Release();
                brutest::DrawnFrame(Root);
                brutest::DrawnFrame(Root);
            }
            // The count is taken after each tenth spawn's clean-up, so it should peak at about
            // nine unfinished sounds plus the ship. Sounds that stayed behind would soon push it
            // past 12.
            most = std::max(most, Root->ChildsBRU.size());
        }
        EXPECT_LE(most, 12u);
    }
}

TEST_F(FxSound, ALoopStopsOnTargetLostAndItsControllerHearsTheEnd)
{
    Define("s", "loop = 1");
    LoadFxTemplates();
    FXSoundClass* s = Spawn("s", Ship);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->IsLooped()) << "the copy keeps the loop flag";
    const uint32_t h = s->Handle();
    s->Message(Ship, EM_TARGET_LOST, 0);
    // The lost target marks the loop dead at once, but the object is freed only by the next drawn
    // frame.
    EXPECT_TRUE(s->_Is(BRU_DEAD));
    brutest::DrawnFrame(Root);
    EXPECT_FALSE(brutest::Alive(h));
    yorv_test::TFakeSoundController* c = Rec.Controller(0);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->SourceGone) << "the link stops a looped buffer when its source goes";
}

TEST_F(FxSound, APositionSourceIsFollowedAndDroppedWhenItIsLost)
{
    Define("s", "loop = 1");
    LoadFxTemplates();
    TFXPositionSource holder;
    holder.Bind(Root, Ship, "");
    TEngineObject* source = holder.Object();
    FXDescrStruct d;
    // Only the position source is set and no target, so the z of 9 read below must have come
    // through the source.
    d.SoundPosition = source;
    Ship->SetPosition({7, 8, 9});
    Root->SmartTransform(nullptr);
    auto* s = dynamic_cast<FXSoundClass*>(Root->SpawnEffect(Template("s"), &d));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPositionSource(), source);
    Root->SmartTransform(nullptr);
    ASSERT_NE(Rec.Controller(0), nullptr);
    EXPECT_EQ(Rec.Controller(0)->Position.z, 9.0f);
    s->Message(source, EM_TARGET_LOST, 0);
    EXPECT_EQ(s->GetPositionSource(), nullptr);
    EXPECT_TRUE(s->_Is(BRU_DEAD));
    holder.Drop();
}

TEST_F(FxSound, NothingIsCopiedOrPlayedWhileTheSoundEngineIsOff)
{
    Define("s", "");
    LoadFxTemplates();
    // The engine is switched off after loading, so the template exists and it is the copy that is
    // refused.
    Rec.Enabled = false;
    Rec.Calls.clear();
    const size_t before = Root->ChildsBRU.size();
    EXPECT_EQ(Template("s")->CreateCopy(FXSoundClass::Class(), Root), nullptr);
    FXDescrStruct d;
    d.SoundTargetBRU = Ship;
    EXPECT_EQ(Root->SpawnEffect(Template("s"), &d), nullptr);
    // Both a direct copy and a spawn return null, and an unchanged child count shows that neither
    // left a half-made sound under Root.
    EXPECT_EQ(Root->ChildsBRU.size(), before);
    EXPECT_EQ(Count("Play3DSound"), 0u);
}

}  // namespace
