// Effect configurations and the killer: the turret's "burel", a new source
// per query, bursts that ride on the hit unit or stay where it was hit, the
// owner rules, and a killer that fires once and not after its carrier went.
#include <gtest/gtest.h>

#include <vector>

#include "fx/FX_Config.h"
#include "fx/FX_Particles.h"
#include "fx/FxKit.h"
#include "scene/RE_Collise.h"
#include "scene/RE_DynamicPosition.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Killer.h"

namespace {

using fxkit::TFxTest;

// Checks how effect configurations turn a gun, a carrier or a collision into the position sources
// an effect asks for, and how killers tie one unit's end to another's. A configuration takes its
// data first, then an owner effect, and only then answers queries for initiator or target. Sources
// and hit helpers belong to that owner and go when it is freed, not when the configuration is.
// Tests therefore keep handles for objects that may vanish, and detach a unit from the root before
// freeing its tree.
class TurretClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(TurretClass)
protected:
    ~TurretClass() override = default;
};

// Derives from the turret and adds nothing, to show that the barrel rule asks for the exact class:
// a unit of this class with a "burel" below it stays its own initiator.
class TurretKidClass : public TurretClass {
    YORV_BRU_CLASS(TurretKidClass)
protected:
    ~TurretKidClass() override = default;
};

// A collision that a test fills in by hand. Other left null is a hit that names no unit. The
// defect configuration hands back this very object and not a copy, so it has to outlive the
// configuration that was given it.
class TInfo : public IBRUCollisionInfo {
public:
    void GetPoint(TD3DXVector3& point) override { point = Point; }
    TBaseRenderUnit* GetOtherBRU() override { return Other; }
    void GetNormal(TD3DXVector3& normal) override { normal = {0, 0, 1}; }
    TD3DXVector3 Point{};
    TBaseRenderUnit* Other = nullptr;
};

class FxConfig : public TFxTest {
protected:
    void SetUp() override
    {
        TFxTest::SetUp();
        RE_InstallHelperMakers();
        RE_InstallKillerMaker();
    }
    void Place(TBaseRenderUnit* u, float x)
    {
        // Replaces the whole local matrix, so x is absolute and not added to the last place. The
        // transform from the root then brings the world matrices up to date, which the position
        // sources depend on.
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        u->SetLocalMatrix(m);
        Root->SmartTransform(nullptr);
    }
    float X(void* position)
    {
        TD3DXVector3 p{};
        // A cast from void* adjusts no address, so the pointer must be exactly what a query for an
        // initiator or target returned, not a pointer to the object behind it.
        static_cast<IDynamicTargetPosition*>(position)->GetPosition(p);
        return p.x;
    }
    FXBurstClass* Burst(bool notAttached)
    {
        // Makes the burst straight from its class, without a template. The root holds it from then
        // on, so a test that frees it early must drop it from the root first.
        auto* b = static_cast<FXBurstClass*>(FXBurstClass::Class().Init(Root));
        Root->AddChild(b);
        b->SetNotAttached(notAttached);
        return b;
    }
};

TEST_F(FxConfig, TheBurelRule)
{
    auto* turret = brutest::Make<TurretClass>(Root, "turret");
    // The barrel sits two levels below the turret and is written in capitals, so the search must
    // go deeper than direct children and ignore case.
    TBaseRenderUnit* barrel = brutest::Make(brutest::Make(turret, "base"), "BUREL");
    auto* bare = brutest::Make<TurretClass>(Root, "bare turret");
    auto* kid = brutest::Make<TurretKidClass>(Root, "kid");
    brutest::Make(kid, "burel");
    auto* other = brutest::Make(Root, "cannon");
    brutest::Make(other, "burel");
    struct TCase {
        TBaseRenderUnit* Gun;
        TBaseRenderUnit* Initiator;
    };
    // Only the first gun yields its barrel. The others answer with themselves: one has no barrel,
    // one is of a derived class, and one is no turret at all.
    for (const TCase& c : {TCase{turret, barrel}, TCase{bare, bare}, TCase{kid, kid}, TCase{other, other}}) {
        SCOPED_TRACE(c.Gun->GetName());
        IFXConfigBullet* config = FXConfigurator->CreateBulletConfig();
        IFXConfigBase* out = nullptr;
        config->SetData(c.Gun, "muzzle", out, Root);
        EXPECT_EQ(out, config);
        EXPECT_EQ(static_cast<FXConfigBulletClass*>(config)->GetInitiatorUnit(), c.Initiator);
        EXPECT_EQ(config->GetParent(), Root);
        EXPECT_STREQ(config->GetCreator(), "FXConfiguratorClass");
        // Free belongs to the engine object behind the interface, so the configuration is first
        // turned into that object.
        FXConfigObject(config)->Free();
    }
}

TEST_F(FxConfig, EveryQueryMakesANewSourceTiedToTheOwner)
{
    auto* gun = brutest::Make(Root, "gun");
    auto* target = brutest::Make(Root, "target");
    Place(target, 40);
    IFXConfigBullet* config = FXConfigurator->CreateBulletConfig();
    IFXConfigBase* out = nullptr;
    config->SetData(gun, "", out, target);
    TEngineObject* obj = FXConfigObject(config);
    void* p = nullptr;
    // Without an owner nothing would own the new source, so the query is fatal instead of making
    // one.
    EXPECT_THROW(obj->QueryInterface(IID_IFXInitiator, &p), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXConfigBase.GetOwner: Owner = nil: use set owner"));
    yorv_test::Reports().clear();

    FXBurstClass* effect = Burst(false);
    config->SetOwner(effect);
    void *a = nullptr, *b = nullptr, *t = nullptr;
    ASSERT_TRUE(obj->QueryInterface(IID_IFXInitiator, &a));
    ASSERT_TRUE(obj->QueryInterface(IID_IFXInitiator, &b));
    ASSERT_TRUE(obj->QueryInterface(IID_IFXTarget, &t));
    EXPECT_NE(a, b) << "two queries, two sources";
    auto* pa = dynamic_cast<DynamicPositionClass*>(static_cast<IDynamicTargetPosition*>(a));
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa->GetLink(), effect);
    EXPECT_FLOAT_EQ(X(t), 40);
    // The sources are the effect's: they go with it.
    const uint32_t ida = pa->Handle();
    ASSERT_TRUE(obj->QueryInterface(IID_IFXConfigBase, &p));
    obj->Free();
    // The root lets go of the effect first; freeing it while still listed would leave the root
    // with a pointer to a freed child.
    ASSERT_TRUE(Root->DropChild(effect));
    brutest::FreeTree(effect);
    EXPECT_FALSE(brutest::Alive(ida));
}

TEST_F(FxConfig, ABurstRidesOnTheHitUnitUnlessNotAttached)
{
    auto* ship = brutest::Make(Root, "ship");
    Place(ship, 100);
    TInfo info;
    info.Point = {110, 0, 0};
    info.Other = ship;
    struct TCase {
        bool NotAttached;
        bool NamesHitUnit;
        float After;  // x of the source once the ship moved on by 100
        const char* Helper;
    };
    // The hit lies at x 110 on a ship at 100, an offset of 10. Riding along, the source reads 210
    // once the ship is at 200; otherwise it stays at 110. The third row is attached but has no hit
    // unit to ride on, so it stays as well.
    for (const TCase& c : {TCase{false, true, 210, "attached"}, TCase{true, true, 110, "!attached"},
                           TCase{false, false, 110, "!attached"}}) {
        SCOPED_TRACE(c.Helper);
        // The previous row left the ship at 200, so it goes back to 100 before the next hit.
        Place(ship, 100);
        info.Other = c.NamesHitUnit ? ship : nullptr;
        IFXConfigBurst* config = FXConfigurator->CreateBurstConfig();
        IFXConfigBase* out = nullptr;
        config->SetDataCollise(ship, &info, out);
        EXPECT_EQ(config->GetParent(), Root);
        FXBurstClass* burst = Burst(c.NotAttached);
        config->SetOwner(burst);
        void* p = nullptr;
        ASSERT_TRUE(FXConfigObject(config)->QueryInterface(IID_IFXInitiator, &p));
        TBaseRenderUnit* helper = nullptr;
        ASSERT_TRUE(static_cast<IDynamicTargetPosition*>(p)->GetHelperBRU(helper));
        // The match is at the front of the name, so "attached" does not accept "!attached" and the
        // two kinds of helper stay distinct.
        EXPECT_EQ(helper->GetName().rfind(c.Helper, 0), 0u) << helper->GetName();
        EXPECT_FLOAT_EQ(X(p), 110);
        Place(ship, 200);
        EXPECT_FLOAT_EQ(X(p), c.After);
        FXConfigObject(config)->Free();
        // The helper goes with the burst: hits do not pile helpers up.
        EXPECT_NE(helper->GetKiller(), nullptr);
        // Freeing the burst sets off the helper's killer, which only marks the helper dead. That
        // is why it can still be read in the next check, before the lists are cleaned.
        ASSERT_TRUE(Root->DropChild(burst));
        brutest::FreeTree(burst);
        EXPECT_TRUE(helper->_Is(BRU_DEAD));
        // The helper may hang under the root or under the ship, depending on the row, so both are
        // cleaned before the queue is worked off.
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        ship->CleanAndRemoveZeroElementsFromChildsBRUList();
        EODestroyManager().Process();
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(FxConfig, ABurstOnACarrierFollowsItsHelper)
{
    auto* ship = brutest::Make(Root, "ship");
    ship->AddHelper("nose", {5, 0, 0});
    Place(ship, 100);
    IFXConfigBurst* config = FXConfigurator->CreateBurstDynamicPosConfig();
    IFXConfigBase* out = nullptr;
    config->SetDataDynamicPos(ship, "nose", out);
    config->SetOwner(Burst(false));
    void* p = nullptr;
    ASSERT_TRUE(FXConfigObject(config)->QueryInterface(IID_IFXInitiator, &p));
    // The helper's offset of 5 on top of the ship's 100.
    EXPECT_FLOAT_EQ(X(p), 105);
    // Both burst configurations share one interface, but this kind takes its place from a carrier,
    // so giving it a collision is fatal.
    EXPECT_THROW(config->SetDataCollise(ship, nullptr, out), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("FXConfigBurstDynamicPosClass.SetDataCollise: not supported"));
    FXConfigObject(config)->Free();
}

TEST_F(FxConfig, AnOwnerThatIsNoBurstIsFatal)
{
    auto* ship = brutest::Make(Root, "ship");
    TInfo info;
    info.Other = ship;
    IFXConfigBurst* config = FXConfigurator->CreateBurstConfig();
    IFXConfigBase* out = nullptr;
    config->SetDataCollise(ship, &info, out);
    // SetOwner takes any unit without complaint. The owner's class matters only when a source is
    // asked for, and there the error names the class it found.
    config->SetOwner(ship);
    void* p = nullptr;
    EXPECT_THROW(FXConfigObject(config)->QueryInterface(IID_IFXInitiator, &p), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("owner is no burst: TProbeUnit"));
    FXConfigObject(config)->Free();
}

TEST_F(FxConfig, TheDefectCarriesItsCollision)
{
    TInfo info;
    IFXConfigDefect* config = FXConfigurator->CreateDefectConfig();
    IFXConfigBase* out = nullptr;
    config->SetData(Root, &info, out, 2.5f);
    void* p = nullptr;
    ASSERT_TRUE(FXConfigObject(config)->QueryInterface(IID_IBRUCollisionInfo, &p));
    EXPECT_EQ(p, &info);
    EXPECT_EQ(config->GetSize(), 2.5f);
    EXPECT_EQ(config->GetParent(), Root);
    FXConfigObject(config)->Free();
}

TEST_F(FxConfig, AKillerFiresOnceAndNotAfterItsCarrierWent)
{
    auto* victim = brutest::Make(Root, "victim");
    auto* link = brutest::Make(nullptr, "link");
    victim->AttachKiller(link);
    ASSERT_NE(victim->GetKiller(), nullptr);
    // Freeing the link is the trigger: the victim is marked dead, not freed, so it can still be
    // asked.
    brutest::FreeTree(link);
    EXPECT_TRUE(victim->_Is(BRU_DEAD));

    auto* carrier = brutest::Make(nullptr, "carrier");
    auto* link2 = brutest::Make(nullptr, "link2");
    carrier->AttachKiller(link2);
    const uint32_t killer = carrier->GetKiller()->Handle();
    // Now the other order: the carrier goes first and must take its killer along, or freeing link2
    // would set off a killer aimed at a freed unit.
    brutest::FreeTree(carrier);
    EXPECT_FALSE(brutest::Alive(killer)) << "the killer goes with its carrier";
    brutest::FreeTree(link2);  // nothing left to release, nothing read
    EXPECT_TRUE(yorv_test::Reports().empty());

    // A killer with no unit to end is refused when it is constructed.
    EXPECT_THROW(new KillerClass(nullptr, Root), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("KillerClass.Init: bruToKill = nil"));
}

TEST_F(FxConfig, APooledEffectGivenBackLeavesNoArmedKiller)
{
    auto* link = brutest::Make(nullptr, "link");
    TBaseRenderUnit* p = BRUMan->CreateUnit(FXParticleClass::Class(), Root);
    p->AttachKiller(link);
    // Here false means that the unit was kept for reuse, which the next CreateUnit confirms by
    // returning the same address.
    ASSERT_FALSE(p->DiscardBRU());
    EODestroyManager().Process();
    TBaseRenderUnit* again = BRUMan->CreateUnit(FXParticleClass::Class(), Root);
    // The test rests on this: only if the same unit comes back could a killer left from its first
    // use strike the second one.
    ASSERT_EQ(again, p);
    brutest::FreeTree(link);
    EXPECT_FALSE(again->_Is(BRU_DEAD)) << "the old killer must not end the unit's next use";
    EXPECT_FALSE(again->DiscardBRU());
}

// The remembered cast from a configuration to its object answers what the
// plain cast answers, for every kind taken in turn and asked again.
TEST(FxConfigObject, AnswersThePlainCastForEveryKind)
{
    FXConfiguratorClass configurator;
    std::vector<IFXConfigBase*> configs = {configurator.CreateBulletConfig(), configurator.CreateBurstConfig(),
                                           configurator.CreateBurstDynamicPosConfig(),
                                           configurator.CreateDefectConfig()};
    // The first round meets the four kinds for the first time, and the later ones ask again after
    // other kinds came between. An answer remembered for the wrong kind would differ from
    // dynamic_cast.
    for (int round = 0; round < 3; ++round)
        for (IFXConfigBase* config : configs) {
            ASSERT_NE(config, nullptr);
            EXPECT_EQ(FXConfigObject(config), dynamic_cast<TEngineObject*>(config));
        }
    // Null must give null, as dynamic_cast does.
    EXPECT_EQ(FXConfigObject(nullptr), nullptr);
    for (IFXConfigBase* config : configs) FXConfigObject(config)->Free();
}

}  // namespace
