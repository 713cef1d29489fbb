// Bullets that hit: impact bursts at "coll" helpers with killers, the
// collision event, the invisible flight on, the collision information, the
// trail mesh and the links.
#include <gtest/gtest.h>

#include "fx/BulletKit.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Materials.h"
#include "render/RE_RenderObject.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Killer.h"

namespace {

using bulletkit::TBulletTest;
using bulletkit::TEvent;

// Steps a scripted bullet by hand against a ship and checks what a hit leaves behind. SetUp tells
// the detector at which step to report a hit and which record to hand out; a test then defines a
// bullet, launches it and calls Step until that hit comes. The ship is where the results meet: its
// helper container receives the impact bursts and its event pairs with the bullet's. A bullet's
// definition has to be in Lua before LoadFxTemplates, and the templates have to be loaded before
// Launch.
class FxBulletHit : public TBulletTest {
protected:
    void SetUp() override
    {
        TBulletTest::SetUp();
        RE_InstallHelperMakers();
        RE_InstallKillerMaker();
        Ship = brutest::Make(Root, "ship");
        Ship->_Set(BRU_SHIP);
        // The burst and the sound enter fxorder here, ahead of the bullet a test adds later, so a
        // bullet can name 'hb' or 'snd' in its bursts.
        Run(std::string(fxkit::kEmitterParticle) + "fx.hb = {id = 'hb', type = 'burst', " + fxkit::kEmitterKeys +
            "} fx.snd = {id = 'snd', type = 'sound'} "
            "table.insert(fxorder, 'fxkit_p') table.insert(fxorder, 'hb') table.insert(fxorder, 'snd')");
        Detector->HitAtStep = 2;
        Detector->MakeHit = [this] {
            auto* r = new CollDataClass();
            // The record carries two different points, x 250 here and x 5 in LocalPoint, so a
            // check shows which of them was used: the collision information answers 250, the burst
            // helpers stand at 5.
            const TD3DXVector3 point{250, 0, 0};
            r->Init(Ship, &point, {1, 0, 0}, {0, 0, 0}, {300, 0, 0});
            r->LocalPoint = {5, 6, 7};
            return r;
        };
    }
    void TearDown() override
    {
        // TheHitTable frees its own events and nulls both fields, and NoEventWithoutOneOnEachSide
        // leaves ShipEvent null, so the null test prevents a second free and a call on nothing.
        for (TEvent* e : {BulletEvent, ShipEvent})
            if (e) e->Free();
        TBulletTest::TearDown();
    }
    void Events(FXBulletClass* b)
    {
        // An event on the bullet alone does not fire, so both sides get one. The fixture keeps the
        // pointers, because TearDown frees them.
        BulletEvent = new TEvent();
        ShipEvent = new TEvent();
        ShipEvent->Owner = Ship;
        b->SetCollisionEvent(BulletEvent);
        Ship->SetCollisionEvent(ShipEvent);
    }
    // Helpers named "coll" (the container makes each name unique).
    int CollHelpers()
    {
        int n = 0;
        // Searching back from position 0 matches only at the front of the name, so "coll" plus any
        // suffix counts. Dead helpers can still be in the list and are left out; a ship without a
        // container gives 0.
        if (TBaseRenderUnit* c = Ship->GetHelpersContainer())
            for (TBaseRenderUnit* h : c->ChildsBRU)
                if (h && h->GetName().rfind("coll", 0) == 0 && !h->_Is(BRU_DEAD)) ++n;
        return n;
    }
    TBaseRenderUnit* Ship = nullptr;
    TEvent* BulletEvent = nullptr;
    TEvent* ShipEvent = nullptr;
};

TEST_F(FxBulletHit, TheHitTable)
{
    struct TCase {
        const char* Name;
        const char* Poor;
        int Helpers;
    };
    const TCase cases[] = {{"full effects", "0", 2}, {"poor effects", "1", 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both rows load and launch with full effects. The row's own value is set only after
        // Launch, so it is the hit that meets the poor setting.
        Settings.Values["poorfx"] = "0";
        DefineBullet("b", "bursts = {{id = 'hb', size = '3'}, {id = 'hb', size = '2.6'}}");
        LoadFxTemplates();
        FXBulletClass* b = Launch("b");
        Events(b);
        Settings.Values["poorfx"] = c.Poor;
        // Restarts the count after Launch, so the hit falls on the second Step below: the first
        // leaves Steps at 1, the second reaches HitAtStep, 2.
        Detector->Steps = 0;
        b->Step(500);
        EXPECT_EQ(b->Particle().CurColor, 0xFFFFFFFFu) << "no hit yet";
        EXPECT_EQ(BulletEvent->Fired, 0);
        b->Step(500);
        // Two burst entries give two helpers although both name 'hb'. Poor effects give none, yet
        // the event, the hiding and the record below are expected in both rows.
        EXPECT_EQ(CollHelpers(), c.Helpers);
        if (TBaseRenderUnit* container = Ship->GetHelpersContainer())
            for (TBaseRenderUnit* h : container->ChildsBRU)
                if (h && h->GetName().rfind("coll", 0) == 0) {
                    EXPECT_NE(h->GetKiller(), nullptr) << "dies with its burst";
                    const TD3DXMatrix& m = h->GetLocalMatrix();
                    EXPECT_EQ(m._41, 5.0f) << "at the local point of the hit";
                }
        EXPECT_EQ(BulletEvent->Fired, 1);
        EXPECT_EQ(BulletEvent->Data, Ship) << "the hit unit's event object";
        EXPECT_EQ(b->Particle().CurColor, 0u) << "invisible";
        // After the hit the local matrix holds the hit's local x, 5, while GetPosition goes on
        // with the flight, 250 further per 500 ms step.
        EXPECT_EQ(b->GetLocalMatrix()._41, 5.0f);
        EXPECT_NE(b->GetCollisionRecord(), nullptr);
        TD3DXVector3 p;
        b->GetPosition(p);
        const float x = p.x;
        b->Step(500);
        b->GetPosition(p);
        EXPECT_NEAR(p.x, x + 250.0f, 1e-3f) << "flies on";
        EXPECT_EQ(b->Particle().CurColor, 0u);
        EXPECT_FALSE(b->_Is(BRU_DEAD));
        // Fourth step of 500 ms: the bullet was alive after 1500 ms of stepping and is dead after
        // 2000 ms, with no second event.
        b->Step(500);
        EXPECT_TRUE(b->_Is(BRU_DEAD)) << "released at its end of life";
        EXPECT_EQ(BulletEvent->Fired, 1);

        // Next case from a clean world.
        Ship->SetCollisionEvent(nullptr);
        // Both units let go of their events before these are freed; otherwise they would be left
        // holding pointers to freed objects.
        b->SetCollisionEvent(nullptr);
        BulletEvent->Free();
        ShipEvent->Free();
        BulletEvent = ShipEvent = nullptr;
        if (TBaseRenderUnit* container = Ship->GetHelpersContainer())
            for (TBaseRenderUnit* h : container->ChildsBRU)
                if (h) h->ReleaseSelf();
        // The next row defines 'b' again, so the dead units leave the root's list, the templates
        // and the Lua definition go, and the destroy queue is worked off last.
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        FreeTemplates();
        Run("fx.b = nil");
        EODestroyManager().Process();
    }
}

TEST_F(FxBulletHit, AfterItsHitTheBulletAsksNoMore)
{
    DefineBullet("b", "bursts = {{id = 'hb', size = '3'}}");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    Events(b);
    Detector->Steps = 0;
    b->Step(100);
    b->Step(100);
    ASSERT_EQ(BulletEvent->Fired, 1);
    // Still inside the ship: the detector would answer the next steps too.
    Detector->HitAtStep = 3;
    // HitAtStep moves to the number the next query would reach, 3 and then 4. A bullet that still
    // asked would bring Steps to 4 and be hit again; Steps staying at 2 proves it did not ask.
    b->Step(100);
    Detector->HitAtStep = 4;
    b->Step(100);
    EXPECT_EQ(Detector->Steps, 2) << "not asked after the hit";
    EXPECT_EQ(BulletEvent->Fired, 1);
    EXPECT_EQ(CollHelpers(), 1) << "one burst";
    EXPECT_FALSE(b->_Is(BRU_DEAD)) << "flies on";
}

TEST_F(FxBulletHit, NoEventWithoutOneOnEachSide)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    BulletEvent = new TEvent();
    // Only the bullet has an event here. The hit still takes place, as the colour check shows, but
    // nothing fires.
    b->SetCollisionEvent(BulletEvent);
    b->Step(10);
    b->Step(10);
    EXPECT_EQ(BulletEvent->Fired, 0);
    EXPECT_EQ(b->Particle().CurColor, 0u) << "hidden all the same";
}

TEST_F(FxBulletHit, AnImpactTemplateThatSpawnsNothingReleasesItsHelper)
{
    DefineBullet("b", "bursts = {{id = 'snd', size = '1'}}");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    // With the sound engine off a sound spawns nothing.
    ISoundEngine* saved = SoundEngine;
    SoundEngine = nullptr;
    b->Step(10);
    b->Step(10);
    // The engine pointer is shared beyond this test, so it is put back right after the hit, before
    // any check.
    SoundEngine = saved;
    // A helper normally dies with its burst. Here no effect came to life that could end it, so the
    // hit itself has to release it.
    EXPECT_EQ(CollHelpers(), 0) << "no helper left on the ship for ever";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxBulletHit, TheCollisionInformationIsAnsweredAfterAHit)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    void* p = nullptr;
    EXPECT_FALSE(b->QueryInterface(IID_IBRUCollisionInfo, &p));
    b->Step(10);
    b->Step(10);
    ASSERT_TRUE(b->QueryInterface(IID_IBRUCollisionInfo, &p));
    auto* info = static_cast<IBRUCollisionInfo*>(p);
    TD3DXVector3 point;
    info->GetPoint(point);
    EXPECT_EQ(point.x, 250.0f);
    EXPECT_EQ(info->GetOtherBRU(), Ship);
    void* again = nullptr;
    ASSERT_TRUE(b->QueryInterface(IID_IBRUCollisionInfo, &again));
    EXPECT_EQ(again, p) << "one informator a hit";
}

TEST_F(FxBulletHit, ABulletWithATrailMeshDrawsNoQuad)
{
    Run("fx.trail = {id = 'trail', type = 'directed_mesh', LifeTime = '1', meshname = 'model'} "
        "table.insert(fxorder, 'trail')");
    DefineBullet("b", "mesh = 'trail'");
    LoadFxTemplates();
    auto* target = brutest::Make(Root, "target");
    auto* config = new bulletkit::TFixedConfig();
    config->TargetUnit = target;
    // Counted after the target joined the root, so the one child more is the bullet; a trail hung
    // under the root would make it two.
    const size_t children = Root->ChildsBRU.size();
    FXBulletClass* b = Launch("b", config);
    EXPECT_EQ(b->GetTrailTemplate(), Template("trail"));
    EXPECT_EQ(static_cast<FXBulletClass*>(Template("b"))->GetTrailTemplate(), Template("trail")) << "cached";
    EXPECT_EQ(Root->ChildsBRU.size(), children + 1) << "the trail is the bullet's child";
    // Drops what set-up and launch logged, so the zero below speaks of this one RenderSelf.
    Log->Clear();
    b->RenderSelf();
    EXPECT_EQ(CountPrefix("DrawPrimitive"), 0u);
}

TEST_F(FxBulletHit, AnUnknownTrailMeshIsFatalAtTheFirstCopy)
{
    DefineBullet("b", "mesh = 'nothing'");
    LoadFxTemplates();
    // Loading accepts the unknown name; the trail is looked up only when the first bullet is made,
    // so the error comes out of Launch.
    EXPECT_THROW(Launch("b"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("nothing"));
}

TEST_F(FxBulletHit, TheLinksSpawnUnderTheRootAtTheInitiatorsUnitAndNotUnderPoorEffects)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    const int32_t burst = static_cast<int32_t>(Template("hb")->Handle());
    const size_t before = Root->ChildsBRU.size();
    b->SetLinkA(burst);
    EXPECT_EQ(Root->ChildsBRU.size(), before + 1);
    // The setting counts at the moment of the call, not at launch: the handle that just spawned a
    // child now spawns none through the next three calls.
    Settings.Values["poorfx"] = "1";
    b->SetLinkB(burst);
    b->SetLinkC(burst);
    b->SetLinks(burst, burst, burst);
    EXPECT_EQ(Root->ChildsBRU.size(), before + 1);
}

TEST_F(FxBulletHit, ALostTargetIsDropped)
{
    DefineBullet("b");
    LoadFxTemplates();
    FXBulletClass* b = Launch("b");
    auto* target = dynamic_cast<TEngineObject*>(b->GetTarget());
    ASSERT_NE(target, nullptr);
    // The message must clear the target and leave the initiator alone. Only after that is the
    // target freed, so the bullet no longer refers to it.
    b->Message(target, EM_TARGET_LOST, 0);
    EXPECT_EQ(b->GetTarget(), nullptr);
    EXPECT_NE(b->GetInitiator(), nullptr);
    target->Free();
}

}  // namespace
