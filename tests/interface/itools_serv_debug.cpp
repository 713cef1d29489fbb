// The DEBUG service: the overlay switches, the texture refresh, and the
// cheat steps on the player ship's statistics, with and without a ship.
#include <gtest/gtest.h>

#include <functional>

#include "UiTestKit.h"
#include "game/ge_BGU.h"
#include "game/ge_param.h"
#include "interface/IE_Serv.h"
#include "interface/IE_desktop.h"

namespace {

// Runs the DEBUG commands of engine_Serv from script and checks their effect on the desktop, the
// tools and the player ship's parameters. The fixture builds a player with a "ship" link and a
// separate ship holding armor, shield and durability, but leaves the link unset, so a test must
// link the ship before the cheat steps can find it. Each step sets the speed to zero and takes a
// tenth of the maximum from the current value. TRate carries those three numbers between the tests
// and a parameter.
struct TRate {
    float Max, Cur, Speed;
};

class DebugServTest : public ui_test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        // The global objects and lists come first, because GetRootList below looks up the player
        // and object lists in them.
        CreateGlobalObjects();
        CreateGlobalLists();
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Player = GetRootList("player");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // player.
        ASSERT_NE(Player, nullptr);
        ShipLink = dynamic_cast<TGameObjectLinkParam*>(Player->Find("ship"));
        // The cast also gives null when Find returns nothing, so an existing link is reused and
        // otherwise one is made.
        if (!ShipLink) ShipLink = NewGameNode<TGameObjectLink>("ship", Player);
        Ship = NewGameNode<TBaseGameObjectList>("ship1", GetRootList("obj"));
        Params = NewGameNode<TGameObjectParams>("param", Ship);
        for (const char* name : {"armor", "shield", "durability"}) Set(name, {100, 50, 3});
    }
    void TearDown() override
    {
        // The desktop is freed and its global pointer cleared while the global objects still
        // exist.
        Desk->Free();
        DeskTop = nullptr;
        FreeGlobalObjects();
        EODestroyManager().Process();
        TUiTest::TearDown();
    }
    TGameObjectParam& P(const char* name) { return *Params->Param(name); }
    void Set(const char* name, TRate r)
    {
        TGameObjectParam& p = P(name);
        // The limits are set before the current value, which is held within them; the other order
        // could clamp it to the old range.
        p.Min()->SetValue(0);
        p.Max()->SetValue(r.Max);
        p.Cur()->SetValue(r.Cur);
        p.Speed()->SetValue(r.Speed);
    }
    TRate Get(const char* name)
    {
        TGameObjectParam& p = P(name);
        return {p.Max()->GetValue(), p.Cur()->GetValue(), p.Speed()->GetValue()};
    }

    TDeskTop* Desk = nullptr;
    TBaseGameObject* Player = nullptr;
    TGameObjectLinkParam* ShipLink = nullptr;
    TBaseGameObject* Ship = nullptr;
    TGameObjectParams* Params = nullptr;
};

TEST_F(DebugServTest, Commands)
{
    ShipLink->SetValue(Ship);
    // Before adjusts the state that the loop has just reset, and Check looks at it after the call.
    // The mixed spellings show that the case of service and command is ignored.
    const struct {
        const char* Call;
        std::function<void()> Before;
        std::function<void()> Check;
    } cases[] = {
        {"engine_Serv('DEBUG', 'SHOWSOUNDDATA')", [] {}, [&] { EXPECT_TRUE(Desk->SoundOverlay); }},
        {"engine_Serv('debug', 'show')", [&] { Desk->SoundOverlay = true; },
         [&] { EXPECT_TRUE(Desk->SoundOverlay); }},
        {"engine_Serv('DEBUG', 'HideSoundData')", [&] { Desk->SoundOverlay = true; },
         [&] { EXPECT_FALSE(Desk->SoundOverlay); }},
        {"engine_Serv('DEBUG', 'REFRESHTITS')", [] { iTools->InterfaceTextureBytes = 7; },
         [] { EXPECT_EQ(iTools->InterfaceTextureBytes, 0u); }},
        {"engine_Serv('DEBUG', 'DECSHIELD')", [] {},
         [&] {
             // 50 - 100 / 10 = 40, and the other two parameters keep their values.
             const TRate s = Get("shield");
             EXPECT_EQ(s.Speed, 0.0f);
             EXPECT_EQ(s.Cur, 40.0f);
             EXPECT_EQ(s.Max, 100.0f);
             EXPECT_EQ(Get("armor").Cur, 50.0f);
             EXPECT_EQ(Get("durability").Speed, 3.0f);
         }},
        {"engine_Serv('DEBUG', 'decarmor')", [] {},
         [&] {
             EXPECT_EQ(Get("armor").Cur, 40.0f);
             EXPECT_EQ(Get("armor").Speed, 0.0f);
             EXPECT_EQ(Get("shield").Cur, 50.0f);
         }},
        {"engine_Serv('DEBUG', 'DECDURABILITY')", [&] { Set("durability", {30, 10, -2}); },
         [&] {
             // The step follows the maximum, not the current value: 10 - 30 / 10 = 7. The
             // comparison allows for float rounding.
             EXPECT_FLOAT_EQ(Get("durability").Cur, 7.0f);
             EXPECT_EQ(Get("durability").Speed, 0.0f);
         }},
        // "cur" keeps to its clamp.
        {"engine_Serv('DEBUG', 'DECSHIELD')", [&] { Set("shield", {100, 4, 1}); },
         [&] { EXPECT_EQ(Get("shield").Cur, 0.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        // Every row starts from the same numbers; otherwise the armor row would find the shield at
        // the 40 left by an earlier row.
        for (const char* name : {"armor", "shield", "durability"}) Set(name, {100, 50, 3});
        Desk->SoundOverlay = false;
        c.Before();
        M.RunCommand(c.Call);
        c.Check();
        EXPECT_TRUE(yorv_test::Reports().empty());
    }
}

TEST_F(DebugServTest, WithoutAPlayerShipACriticalError)
{
    // The link is there but holds nothing.
    for (const char* command : {"DECARMOR", "DECSHIELD", "DECDURABILITY"}) {
        // SetUp never gave the link a value, so the command finds no ship. ParamCount includes the
        // service and the command names, hence 2.
        EXPECT_EQ(FailingCall(std::string("engine_Serv('DEBUG', '") + command + "')"),
                  std::string("engine_Serv fault - critical error; Service: DEBUG, Command: ") + command +
                      ", ParamCount= 2");
    }
    EXPECT_EQ(Get("shield").Cur, 50.0f);
    // A ship without statistics, and a player without the link.
    ShipLink->SetValue(NewGameNode<TBaseGameObjectList>("bare", GetRootList("obj")));
    // This ship is linked but has no "param" node.
    EXPECT_NE(FailingCall("engine_Serv('DEBUG', 'DECSHIELD')").find("critical error"), std::string::npos);
    EXPECT_EQ(Get("shield").Cur, 50.0f);
    // A ship that was deleted: the link has let it go.
    auto* gone = NewGameNode<TBaseGameObjectList>("gone", GetRootList("obj"));
    // Given statistics of its own, so that the failure below comes from the emptied link and not
    // from a missing "param".
    NewGameNode<TGameObjectParams>("param", gone);
    ShipLink->SetValue(gone);
    gone->Delete();
    EODestroyManager().Process();
    EXPECT_NE(FailingCall("engine_Serv('DEBUG', 'DECSHIELD')").find("critical error"), std::string::npos);
    // Last case: the player no longer has a "ship" node at all.
    ShipLink->Delete();
    EODestroyManager().Process();
    EXPECT_NE(FailingCall("engine_Serv('DEBUG', 'DECSHIELD')").find("critical error"), std::string::npos);
}

TEST_F(DebugServTest, AnUnknownCommandIsNamed)
{
    // Parameters after the command are listed in quotes, and ParamCount rises to 3 with the "x".
    EXPECT_EQ(FailingCall("engine_Serv('DEBUG', 'HIDE', 'x')"),
              "engine_Serv fault - incorrect command (HIDE); Service: DEBUG, Command: HIDE, ParamCount= 3; "
              "Params: \"x\";");
}

TEST_F(DebugServTest, TheRateStepOnAParameterOfItsOwn)
{
    auto* p = NewGameNode<TGameObjectParam>("rate", GetRootList("obj"));
    p->Max()->SetValue(100);
    p->Cur()->SetValue(50);
    p->Speed()->SetValue(3);
    DecreaseRateParam(*p);
    EXPECT_EQ(p->Speed()->GetValue(), 0.0f);
    EXPECT_EQ(p->Cur()->GetValue(), 40.0f);
    // The second step again takes 10, a tenth of the maximum; a tenth of the remaining 40 would
    // leave 36.
    DecreaseRateParam(*p);
    EXPECT_EQ(p->Cur()->GetValue(), 30.0f);
}

}  // namespace
