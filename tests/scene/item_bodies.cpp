// The bodies items make by class name: their registration and kind bits,
// what each loads from a gun model (render objects, helpers, spheres, the
// turret's barrel and turning values), the wing through the ship builder,
// and the fatal texts of models the tables lack.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/eClassManager.h"
#include "render/BRUTestKit.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Shader.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_GameOps.h"
#include "scene/RE_Turret.h"
#include "scene/ShipTestKit.h"

using namespace shiptest;
using yorv_test::Reported;

namespace {

// Writes the gun models and the Lua tables that describe them before each test, and frees the
// bodies listed in Units afterwards. A body attached to another unit is freed with that unit, so
// the test has to take it off the list.
class ItemBodies : public TShipTest {
protected:
    void SetUp() override
    {
        TShipTest::SetUp();
        yorv_test::WriteText(Dir + "/g1.cm", GunModelBytes(false));
        yorv_test::WriteText(Dir + "/g2.cm", GunModelBytes(false));
        yorv_test::WriteText(Dir + "/t1.cm", GunModelBytes(true));
        yorv_test::WriteText(Dir + "/t2.cm", GunModelBytes(true));
        // The entries cover the odd cases: "nomesh" points at a mesh that has no entry, "t1" mixes
        // a number, a number in a string and a plain word among its values, and "t2" has no values
        // at all. The directory is quoted for Lua because a path may hold characters that Lua
        // would read as escapes.
        M.RunCommand("mesh = { guns = { path = " + LuaQuote(Dir) + " }, hc = {} } "
                     "gunmodel = { g1 = { type = 'gun', mesh = 'guns' }, nomesh = { type = 'gun', mesh = 'none' }, "
                     "t1 = { type = 'turret', mesh = 'guns', physic_params = { TurretRotV = 90, "
                     "RighTurretAngle = 45, LefTurretAngle = '-45', UpBurrelAngle = 30, DownBurrelAngle = 'x' } }, "
                     "t2 = { type = 'turret', mesh = 'guns' } }");
    }
    void TearDown() override
    {
        for (TBaseRenderUnit* u : Units) brutest::FreeTree(u);
        TShipTest::TearDown();
    }
    // Made the way items make their bodies: by name, then reset.
    TBaseRenderUnit* Make(const char* cls)
    {
        const TClassRef* ref = ClassManager().LookupClass(cls);
        // The fatal checks of gtest need a function that returns void, so failures here are
        // recorded and null is returned instead.
        EXPECT_NE(ref, nullptr) << cls;
        if (!ref) return nullptr;
        auto* unit = dynamic_cast<TBaseRenderUnit*>(ref->Create());
        EXPECT_NE(unit, nullptr) << cls;
        if (!unit) return nullptr;
        unit->InitBRU(nullptr);
        unit->SetName(std::string("body.") + cls);
        // Listed at once, so the unit is freed even if the test stops at a failed check.
        Units.push_back(unit);
        return unit;
    }
    IItemBodyLoader* Loader(TBaseRenderUnit* unit)
    {
        void* p = nullptr;
        // Null means either no unit or a unit that does not offer the loader; the pointer returned
        // is the unit's own and must not be freed.
        return unit && unit->QueryInterface(IID_IItemBodyLoader, &p) ? static_cast<IItemBodyLoader*>(p) : nullptr;
    }
    static std::vector<std::string> RONames(TBaseRenderUnit* unit)
    {
        std::vector<std::string> names;
        // A unit without a list and one with an empty list both give no names.
        if (unit->GetROList())
            for (TRenderObject* ro : *unit->GetROList()) names.push_back(ro->GetName());
        return names;
    }
    static bool HasShipStates(TRenderObject* ro)
    {
        const auto& set = ro->GetRenderStates()->GetSetStates();
        const auto& restore = ro->GetRenderStates()->GetRestoreStates();
        // Both halves are needed: state 146 is set to 0 for the draw and put back to 2 after it.
        // With the first alone, the value would carry over into whatever is drawn next.
        return std::find(set.begin(), set.end(), TRSType{146, 0, ""}) != set.end() &&
               std::find(restore.begin(), restore.end(), TRSType{146, 2, ""}) != restore.end();
    }
    std::vector<TBaseRenderUnit*> Units;
};

TEST_F(ItemBodies, RegisteredByNameWithTheirKindBitsAndGameOperations)
{
    // The bit lies in the upper half of the flags, so the constant has to be 64 bits wide before
    // the shift.
    const uint64_t high20 = 0x20ull << 32;
    struct Case {
        const char* Name;
        uint64_t Flags;
    };
    const Case cases[] = {
        {"CannonClass", BRU_SOLID | 0x40000 | high20},
        {"TurretClass", BRU_SOLID | BRU_TURRET | high20},
        {"WingClass", BRU_SOLID | 0x40000 | high20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBaseRenderUnit* unit = Make(c.Name);
        ASSERT_NE(unit, nullptr);
        EXPECT_STREQ(unit->ClassName(), c.Name);
        EXPECT_EQ(unit->GetFlags() & c.Flags, c.Flags);
        // The exclusive or leaves those of the listed bits that this class does not expect, and
        // they must be clear: the turret bit for a cannon or a wing, 0x40000 for a turret. It
        // works because each case's flags are a subset of the list.
        EXPECT_EQ(unit->GetFlags() & (c.Flags ^ (BRU_SOLID | BRU_TURRET | 0x40000 | high20)), 0u);
        EXPECT_TRUE(unit->_Is2(0x10));
        EXPECT_TRUE(unit->_Is2(0x1000000));
        EXPECT_NE(dynamic_cast<GameOpsClass*>(unit->FindGameOps()), nullptr);
        EXPECT_NE(Loader(unit), nullptr);
    }
    // The plain mount unit is no item body.
    auto* slot = TurretSlotClass::Class().Init(nullptr);
    Units.push_back(slot);
    EXPECT_EQ(Loader(slot), nullptr);
}

TEST_F(ItemBodies, ACannonLoadsItsGunModelsCannonHelpersAndSpheres)
{
    TBaseRenderUnit* unit = Make("CannonClass");
    ASSERT_TRUE(Loader(unit)->LoadItemModel("g1"));
    EXPECT_EQ(RONames(unit), std::vector<std::string>{"cannon"});
    EXPECT_TRUE(HasShipStates(unit->GetROList()->front()));
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(unit->GetHelper("weapon", h));
    ASSERT_NE(unit->GetBoundingSpheres(), nullptr);
    ASSERT_EQ(unit->GetBoundingSpheres()->size(), 1u);
    EXPECT_FLOAT_EQ((*unit->GetBoundingSpheres())[0]->Radius, 0.5f);
    EXPECT_EQ(unit->GetName(), "body.CannonClass") << "the item's name is kept";
}

TEST_F(ItemBodies, ACannonGivenAMeshLoadsThatFileFromThatMeshesPath)
{
    M.RunCommand("mesh.g2 = { path = " + LuaQuote(Dir) + " }");
    auto* cannon = static_cast<CannonClass*>(Make("CannonClass"));
    // The gun name is in no table, yet the load succeeds: the mesh passed in replaces the table
    // look-up and also names the file, g2.cm.
    EXPECT_EQ(cannon->LoadFromFile("unlisted gun", "g2"), 1);
    EXPECT_EQ(RONames(cannon), std::vector<std::string>{"cannon"});
}

TEST_F(ItemBodies, ModelsTheTablesLackAreFatalAndLoadNothing)
{
    struct Case {
        const char* Class;
        const char* Gun;
        const char* Report;
    };
    // A listed gun whose mesh is missing reports that mesh's name, while an unknown gun has none
    // to report and the text ends after the colon. The third name would end a quoted Lua index and
    // run a call if it were pasted into a script as it is; it must count as just another unknown
    // name.
    const Case cases[] = {
        {"CannonClass", "nomesh", "CannonClass.LoadFromFile: mesh not found: none"},
        {"CannonClass", "no such gun", "CannonClass.LoadFromFile: mesh not found: "},
        {"CannonClass", "\"]..os.exit(3)..[\"", "CannonClass.LoadFromFile: mesh not found: "},
        {"TurretClass", "nomesh", "TurretClass.LoadFromFile: mesh not found: none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Gun);
        // Two cases expect the same text, so a report left over from one could pass for the
        // other's.
        yorv_test::Reports().clear();
        TBaseRenderUnit* unit = Make(c.Class);
        EXPECT_THROW(Loader(unit)->LoadItemModel(c.Gun), EShutdownRequested);
        EXPECT_TRUE(Reported(c.Report));
        EXPECT_TRUE(RONames(unit).empty());
    }
}

TEST_F(ItemBodies, ATurretLoadsItsBaseItsBarrelAndItsTurningValuesInRadians)
{
    auto* turret = static_cast<TurretClass*>(Make("TurretClass"));
    ASSERT_TRUE(Loader(turret)->LoadItemModel("t1"));
    // The turret draws only its base; the model's "cannon" object goes to the barrel, a child part
    // checked below.
    EXPECT_EQ(RONames(turret), std::vector<std::string>{"base"});
    EXPECT_TRUE(HasShipStates(turret->GetROList()->front()));
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(turret->GetHelper("weapon", h));

    MeshClass* barrel = turret->Barrel();
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(turret->FindChildBRU("burel"), barrel);
    EXPECT_EQ(barrel->GetStrID(), "burel");
    EXPECT_EQ(Loader(barrel), nullptr) << "a plain mesh part loads no item";
    EXPECT_EQ(barrel->GetFlags() & (BRU_SOLID | (0x20ull << 32)), BRU_SOLID | (0x20ull << 32));
    // The barrel shares the solid bit with the bodies but not this second flag, which all three
    // body classes carry.
    EXPECT_FALSE(barrel->_Is2(0x10));
    EXPECT_EQ(RONames(barrel), std::vector<std::string>{"cannon"});
    EXPECT_TRUE(HasShipStates(barrel->GetROList()->front()));
    EXPECT_FLOAT_EQ(barrel->GetBaseMatrix()._41, 2.0f) << "placed at its object";

    // Degrees over 57.3; missing and non-numeric values keep the defaults.
    EXPECT_EQ(turret->YawSpeed(), 90 / 57.3f);
    // The table gives no pitch speed, so the default of 50 degrees stands. The tests divide by the
    // same 57.3 as the code, not by the exact 180 / pi, because these comparisons allow no
    // rounding difference.
    EXPECT_EQ(turret->PitchSpeed(), 50 / 57.3f);
    EXPECT_EQ(turret->RightLimit(), 45 / 57.3f);
    // The table holds this value as a string, and it is still taken as a number.
    EXPECT_EQ(turret->LeftLimit(), -45 / 57.3f);
    EXPECT_EQ(turret->UpLimit(), 30 / 57.3f);
    // The table's 'x' is not a number, so the default of 0 remains.
    EXPECT_EQ(turret->DownLimit(), 0.0f);
    // The default limits of -180 and 180 make a full circle, and the answer is not worked out
    // again when the table narrows them to -45 and 45.
    EXPECT_TRUE(turret->FullCircle()) << "judged on the defaults and kept";

    auto* plain = static_cast<TurretClass*>(Make("TurretClass"));
    ASSERT_TRUE(Loader(plain)->LoadItemModel("t2"));
    EXPECT_EQ(plain->YawSpeed(), 50 / 57.3f);
    EXPECT_EQ(plain->RightLimit(), 180 / 57.3f);
    EXPECT_EQ(plain->LeftLimit(), -180 / 57.3f);
    EXPECT_EQ(plain->UpLimit(), 90 / 57.3f);
}

// The slot's scale reaches the muzzles up to the first missing name, from
// their loaded places on every attach; a turret scales its barrel's.
TEST_F(ItemBodies, AttachedMuzzlesTakeTheSlotsScale)
{
    // Makes a slot whose matrices hold nothing but a scale along each axis. It also adds the slot
    // to Units, which matters for the order of the calls below.
    auto slotOf = [&](float sx, float sy, float sz) {
        TBaseRenderUnit* slot = TurretSlotClass::Class().Init(nullptr);
        TD3DXMatrix m = IdentityMatrix;
        m._11 = sx;
        m._22 = sy;
        m._33 = sz;
        slot->SetBaseMatrix(m);
        slot->SetLocalMatrix(m);
        Units.push_back(slot);
        return slot;
    };
    auto at = [](TBaseRenderUnit* holder, const char* name) {
        TBaseRenderUnit* h = nullptr;
        EXPECT_TRUE(holder->GetHelper(name, h)) << name;
        const TD3DXMatrix& m = h->GetLocalMatrix();
        // Reads the helper's place in its holder's space, so a move of the slot itself would not
        // show.
        return std::vector<float>{m._41, m._42, m._43};
    };
    using V = std::vector<float>;
    TBaseRenderUnit* cannon = Make("CannonClass");
    ASSERT_TRUE(Loader(cannon)->LoadItemModel("g1"));
    // This must come before slotOf, which adds the slot at the end of the list; popping later
    // would drop the slot and leave the cannon to be freed twice.
    Units.pop_back();  // freed with its slot
    TBaseRenderUnit* big = slotOf(2, 3, 4);
    big->Attach(cannon);
    // The model puts this muzzle at (0, 0, 3), and the slot's z scale of 4 takes it to 12.
    EXPECT_EQ(at(cannon, "weapon"), (V{0, 0, 12}));
    EXPECT_EQ(at(cannon, "weapon_out"), (V{2, 0, 0}));
    // The names are walked as pairs, weapon and weapon_out, then weapon1 and weapon_out1. This one
    // still comes before the gap and is scaled by 3 in y.
    EXPECT_EQ(at(cannon, "weapon1"), (V{0, 3, 0}));
    EXPECT_EQ(at(cannon, "weapon2"), (V{0, 0, 1})) << "past weapon_out1, which is missing";
    cannon->Detach();
    TBaseRenderUnit* plain = slotOf(1, 1, 1);
    plain->Attach(cannon);
    // Had the scaling been applied to the current place, the 12 from the first slot would have
    // remained; 3 times 1 shows that it starts from the model again.
    EXPECT_EQ(at(cannon, "weapon"), (V{0, 0, 3})) << "a remount scales from the loaded places";

    auto* turret = static_cast<TurretClass*>(Make("TurretClass"));
    ASSERT_TRUE(Loader(turret)->LoadItemModel("t1"));
    Units.pop_back();
    slotOf(2, 2, 2)->Attach(turret);
    // The barrel's muzzle moves from 3 to 6 with the slot's scale of 2.
    EXPECT_EQ(at(turret->Barrel(), "weapon"), (V{0, 0, 6}));
    EXPECT_EQ(at(turret, "weapon"), (V{0, 0, 3})) << "the turret's own helpers stay";

    // Nothing has been loaded into this turret, so it has no "burel" part, and attaching it is
    // fatal.
    auto* bare = static_cast<TurretClass*>(Make("TurretClass"));
    Units.pop_back();
    EXPECT_THROW(slotOf(1, 1, 1)->Attach(bare), EShutdownRequested);
    EXPECT_TRUE(Reported("TurretClass.OnAttach: not FindChildBRU(burel)"));
}

TEST_F(ItemBodies, TheFlightUnitIsTheCarryingShips)
{
    auto* ship = ShipClass::Class().Init(nullptr);
    Units.push_back(ship);
    TEngineObject* flight = TurretSlotClass::Class().Init(nullptr);  // any object stands for the flight unit
    Units.push_back(static_cast<TBaseRenderUnit*>(flight));
    ship->SetBPU(flight);
    TBaseRenderUnit* slot = TurretSlotClass::Class().Init(nullptr);
    // The slot becomes part of the ship's tree and is freed with it, so it is not listed in Units.
    ship->Attach(slot);
    const std::pair<const char*, const char*> cases[] = {
        {"CannonClass", "g1"}, {"TurretClass", "t1"}, {"WingClass", "hc"}};
    for (const auto& [cls, gun] : cases) {
        SCOPED_TRACE(cls);
        TBaseRenderUnit* body = Make(cls);
        ASSERT_TRUE(Loader(body)->LoadItemModel(gun));
        TEngineObject* bpu = nullptr;
        // The body asks the units above it each time, so the same call fails here and succeeds
        // once the slot, which hangs under the ship, takes the body in.
        EXPECT_FALSE(body->GetBPU(bpu)) << "no ship above it yet";
        slot->Attach(body);
        Units.pop_back();  // freed with the ship
        EXPECT_TRUE(body->GetBPU(bpu));
        EXPECT_EQ(bpu, flight);
    }
    ship->SetBPU(nullptr);  // the stand-in is freed on its own
}

TEST_F(ItemBodies, AWingIsBuiltFromItsMeshTableModelAndKeepsItsName)
{
    auto* wing = static_cast<WingClass*>(Make("WingClass"));
    // SetUp gives "hc" an entry among the meshes and none among the gun models, because a wing is
    // looked up by mesh name.
    ASSERT_TRUE(Loader(wing)->LoadItemModel("hc"));
    EXPECT_EQ(wing->MeshName(), "hc");
    // Building goes through the ship's loading, yet the name given by the item must survive it.
    EXPECT_EQ(wing->GetName(), "body.WingClass");
    EXPECT_EQ(RONames(wing), std::vector<std::string>{"base"});
    TBaseRenderUnit* h = nullptr;
    EXPECT_TRUE(wing->GetHelper("nose", h));
    ASSERT_NE(wing->GetBoundingSpheres(), nullptr);
    EXPECT_EQ(wing->GetBoundingSpheres()->size(), 1u);
    std::string file;
    // Asking for the file name is fatal without a tree, so an answer also proves that loading
    // handed the tree over.
    wing->FindGameOps()->GetFileName(file);
    EXPECT_EQ(file, Dir + "/hc_hull.cm") << "its tree is its game operations' tree";
}

}  // namespace
