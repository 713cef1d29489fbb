// engine_SetTurretParams from Lua: the count, a handle that must name a
// turret of the root's tree, six integer degree values of which empty ones
// keep theirs; and the retired slot and effect rows, each with its report.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/LuaMachine.h"
#include "render/BRUTestKit.h"
#include "render/RootTestKit.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_Ship.h"
#include "scene/RE_Turret.h"
#include "scene/WE_Script.h"
#include "support/TestSupport.h"

namespace {

// Runs the script function against one turret hanging under the root, the tree in which handles
// are looked up.
class TurretScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        RE_InstallSceneUnits();
        WE_RegisterScriptFunctions();
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        Turret = static_cast<TurretClass*>(TurretClass::Class().Init(Root));
        Root->AddChild(Turret);
    }
    void TearDown() override
    {
        // Frees the root with the turret under it, so the turret needs no freeing of its own. The
        // globals are cleared afterwards, as LuaMachine points into this fixture.
        Scope.reset();
        TEngine = nullptr;
        LuaMachine = nullptr;
    }
    void ExpectReport(const std::string& call, const std::string& text)
    {
        // Clearing first keeps a report from an earlier row from passing for this one, since
        // several rows share a text.
        yorv_test::Reports().clear();
        EXPECT_THROW(Lua.RunCommand(call), EShutdownRequested) << call;
        EXPECT_TRUE(yorv_test::Reported(text)) << call << "\n" << roottest::ReportsText();
    }
    // The six values as the turret holds them.
    std::vector<float> Values() const
    {
        // Listed in the order of the script's arguments, so index k here is the k-th value after
        // the handle.
        return {Turret->YawSpeed(), Turret->PitchSpeed(), Turret->RightLimit(),
                Turret->LeftLimit(), Turret->UpLimit(),    Turret->DownLimit()};
    }
    static std::string Id(const TEngineObject* o) { return std::to_string(o->Handle()); }

    TLuaMachine Lua;
    // Must stay declared above Root: members are initialised in order of declaration, and Root
    // reads Scope.
    std::unique_ptr<roottest::TRootScope> Scope = std::make_unique<roottest::TRootScope>();
    TEngineClass* Root = Scope->Root;
    TurretClass* Turret = nullptr;
};

TEST_F(TurretScript, OneGivenValueChangesOnlyItsField)
{
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        std::string args;
        // For i = 2 this builds ", '', '', '90', '', '', ''": always six values, so with the
        // handle the count of seven holds.
        for (int k = 0; k < 6; ++k) args += std::string(", ") + (k == i ? "'90'" : "''");
        // Read anew each round, because the 90 stored by earlier rounds stays in the turret.
        const std::vector<float> prior = Values();
        Lua.RunCommand("engine_SetTurretParams(" + Id(Turret) + args + ")");
        const std::vector<float> now = Values();
        for (int k = 0; k < 6; ++k) EXPECT_EQ(now[k], k == i ? 90 / 57.3f : prior[k]) << "field " << k;
    }
    // Plain numbers are taken as well as strings, negative ones included.
    Lua.RunCommand("engine_SetTurretParams(" + Id(Turret) + ", 10, -20, 30, -40, 50, -5)");
    const std::vector<float> all = Values();
    const float degrees[] = {10, -20, 30, -40, 50, -5};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(all[k], degrees[k] / 57.3f) << k;
    // Limits of 30 and -40 no longer span a circle, yet the answer stands.
    EXPECT_TRUE(Turret->FullCircle()) << "judged once, on the defaults";
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

TEST_F(TurretScript, BadCallsAreReportedAndChangeNothing)
{
    auto* cannon = CannonClass::Class().Init(Root);
    Root->AddChild(cannon);
    auto* plain = brutest::Make<TBaseRenderUnit>(Root);
    // A turret outside the root's tree is no turret of the game.
    auto* loose = TurretClass::Class().Init(nullptr);
    auto* gone = TurretClass::Class().Init(Root);
    Root->AddChild(gone);
    // Taken while the unit lives; asking for its handle after the free would read freed memory.
    const std::string goneId = Id(gone);
    Root->RemoveChild(gone);
    if (gone->DiscardBRU()) gone->Free();
    // Brings the count to seven, so these rows pass the count check and fail on the handle alone.
    const std::string six = ", 1, 2, 3, 4, 5, 6)";
    const std::string refused = "engine_SetTurretParams : not TEngine.FindShipBRU( TBaseRenderUnit(turret))";
    // Each refused call is compared with this one snapshot, so a value that slipped in would also
    // show in the rows after it.
    const std::vector<float> before = Values();
    const std::pair<std::string, std::string> rows[] = {
        {"engine_SetTurretParams()", "engine_SetTurretParams: NumElements<>7"},
        {"engine_SetTurretParams(" + Id(Turret) + ", 1, 2, 3, 4, 5)", "engine_SetTurretParams: NumElements<>7"},
        {"engine_SetTurretParams(" + Id(Turret) + ", 1, 2, 3, 4, 5, 6, 7)",
         "engine_SetTurretParams: NumElements<>7"},
        {"engine_SetTurretParams(" + Id(cannon) + six, refused},
        {"engine_SetTurretParams(" + Id(plain) + six, refused},
        {"engine_SetTurretParams(" + Id(loose) + six, refused},
        {"engine_SetTurretParams(" + goneId + six, refused},
        {"engine_SetTurretParams(0" + six, refused},
    };
    for (const auto& [call, text] : rows) {
        SCOPED_TRACE(call);
        ExpectReport(call, text);
        EXPECT_EQ(Values(), before);
    }
    // A word, a fraction and a number with a tail: the whole text must be an integer. The valid 10
    // and 20 before it show that nothing is stored until every value has been read.
    for (const char* v : {"'fast'", "'12.5'", "'7x'"}) {
        SCOPED_TRACE(v);
        yorv_test::Reports().clear();
        EXPECT_THROW(Lua.RunCommand("engine_SetTurretParams(" + Id(Turret) + ", 10, 20, " + v + ", '', '', '')"),
                     EShutdownRequested);
        EXPECT_NE(roottest::ReportsText().find("engine_SetTurretParams: not an integer"), std::string::npos)
            << roottest::ReportsText();
        EXPECT_EQ(Values(), before) << "nothing stored before the bad value";
    }
    // Outside the root's tree, so freeing the root does not reach it.
    if (loose->DiscardBRU()) loose->Free();
}

TEST_F(TurretScript, RetiredRowsReportThatTheyAreGone)
{
    // The names remain callable from Lua and answer with their own report, whatever number of
    // arguments the rows pass.
    const std::pair<std::string, std::string> rows[] = {
        {"engine_CreateVEffect('a', 'b')", "engine_CreateVEffect: no more supported"},
        {"engine_AddSlot()", "engine_AddSlot: NO MORE SUPPORTED"},
        {"engine_AddTurretToSlot(1, 2)", "engine_AddTurretToSlot: NO MORE SUPPORTED"},
        {"engine_AddGunToSlot('x')", "engine_AddGunToSlot: NO MORE SUPPORTED"},
    };
    for (const auto& [call, text] : rows) {
        SCOPED_TRACE(call);
        ExpectReport(call, text);
    }
}

}  // namespace
