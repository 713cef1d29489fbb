// The camera's engine functions: argument counts and their texts, numbers in
// the C locale, rounding of the read-back, and what reaches the game camera.
#include <gtest/gtest.h>

#include "core/LuaMachine.h"
#include "physics/CA_GameCamera.h"
#include "physics/PE_Script.h"
#include "render/RE_Viewport.h"
#include "support/TestSupport.h"
#include "tests/physics/CameraTestKit.h"

namespace {

// Runs Lua commands against a real game camera. The engine functions find their camera and machine
// through globals, so the fixture points these at its own members for one test and clears them
// afterwards.
class CameraScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before CreateCamera and put back after the camera is freed, so no later test finds
        // a pointer to this fixture's camera.
        SavedViewportCamera_ = RE_GameCamera;
        Game_.CreateCamera("generic", 0);
        Game_.Links.ConsoleMessage = [this](const std::string& text) { Console.push_back(text); };
        GameCamera = &Game_;
        // The functions are registered before Init, and LuaMachine is set last, once the machine
        // is ready for use.
        PE_RegisterScriptFunctions();
        Lua_.Init();
        Lua_.SetErrorEcho(false);
        LuaMachine = &Lua_;
    }
    void TearDown() override
    {
        // The globals are cleared before the camera is freed, so nothing can reach it through them
        // while it goes away.
        LuaMachine = nullptr;
        GameCamera = nullptr;
        Game_.Camera()->Free();
        RE_GameCamera = SavedViewportCamera_;
    }
    void Run(const std::string& code) { Lua_.RunCommand(code); }
    // LuaEvalStr is given no machine, so it depends on LuaMachine, which SetUp points at Lua_.
    std::string Eval(const std::string& expr) { return LuaEvalStr(expr); }
    CameraClass& C() { return *Game_.Camera(); }

    // Declared before Game_ and therefore destroyed after it: the ConsoleMessage link held by
    // Game_ writes into this vector.
    std::vector<std::string> Console;

private:
    TGameCamera Game_;
    TLuaMachine Lua_;
    IViewportCamera* SavedViewportCamera_ = nullptr;
};

TEST_F(CameraScript, WrongInputEndsTheProgramWithItsText)
{
    // Each command is paired with the text it must report. The texts are fixed as they stand, even
    // where they name another function: engine_CameraSetOri reports as engine_CameraSetPos. The
    // argument count is checked first, so eleven arguments to engine_SetCameraCommand fail on the
    // count, while twelve get through to the game camera, which refuses the command itself.
    const std::pair<const char*, const char*> rows[] = {
        {"engine_CameraSetPos(1, 2)", "engine_CameraSetPos: NumElements<>3"},
        {"engine_CameraSetOri(1, 2, 3, 4)", "engine_CameraSetPos: NumElements<>3"},
        {"engine_CameraSetFOV('')", "engine_CameraSetFOV: _fov = 0"},
        {"engine_CameraSetFOV()", "engine_CameraSetFOV: NumElements<>1"},
        {"engine_CameraSetFOV('wide')", "engine_CameraSetFOV: AV"},
        {"engine_SetCameraCommand(1,2,3,4,5,6,7,8,9,10,11)", "engine_SetCameraCommand: NumElements<>12"},
        {"engine_SetCameraCommand(1,2,3,4,5,6,7,8,9,10,11,12)", "TGameCamera.SetCameraCommand : не поддерживается"},
        {"engine_SetCameraParams('x')", "TGameCamera.SetCameraParams: не поддерживается"},
        {"engine_SetCameraLUAOperateMode()", "engine_SetCameraLUAOperateMode: NumElements<>1"},
        {"engine_SetCameraLUAOperateMode('lua')", "TGameCamera.SetCameraLUAOperateMode : не поддерживается"},
        {"engine_SetCameraAlign(1, 2, 3)", "engine_SetCameraAlign: NumElements<>4"},
        {"engine_SetCameraZoom()", "engine_SetCameraZOOM: NumElements<>1"},
        {"engine_SetCameraZoom('x')", "Exception ads2f: _str=x: engine_SetCameraZoom"},
        {"engine_CameraSetFreeLookMode(1)", "engine_CameraSetFreeLookMode: NumElements<>0"},
        {"engine_CameraResetFreeLookMode(1)", "engine_CameraResetFreeLookMode: NumElements<>0"},
        {"engine_CameraSetFreeLookModeVelocity(1)", "engine_CameraSetFreeLookModeVelocity: NumElements<>3"},
        {"engine_CameraSetFreeLookModeRotVelocity()", "engine_CameraSetFreeLookModeRotVelocity: NumElements<>1"},
        {"engine_CameraSetHelperFromName()", "engine_CameraSetHelperFromName: NumElements<>1"},
        {"engine_CameraSetHelperFromName('')", "engine_CameraSetHelperFromName: helpername = '"},
        {"engine_CameraSetHelperFromName('cam_x')", "engine_CameraSetHelperFromName: AV"},
        {"engine_CameraSetPos('1,5', 0, 0)", "engine_CameraSetPos: '1,5' is not a valid floating point value"},
    };
    for (auto [code, text] : rows) {
        SCOPED_TRACE(code);
        // Without clearing, a report left by an earlier row could satisfy this one, since several
        // rows share a text.
        yorv_test::Reports().clear();
        EXPECT_THROW(Run(code), EShutdownRequested);
        EXPECT_TRUE(yorv_test::Reported(text));
    }
}

TEST_F(CameraScript, PositionGoesInAndComesBackRounded)
{
    // Both setters move the eye, so the same checks on GetPosition and on both getters hold for
    // either.
    const char* setters[] = {"engine_CameraSetPos", "engine_CameraSetOri"};
    for (const char* f : setters) {
        SCOPED_TRACE(f);
        // Two coordinates are passed as strings and one as a number, because both forms are
        // accepted.
        Run(std::string(f) + "('10.5', '-3.2', 0.4)");
        TD3DXVector3 eye;
        C().GetPosition(eye);
        EXPECT_FLOAT_EQ(eye.x, 10.5f);
        EXPECT_FLOAT_EQ(eye.y, -3.2f);
        Run("x, y, z = engine_CameraGetPos()");
        // The camera keeps the fractions; only the read-back is rounded. 10.5 lies halfway and
        // goes to the even 10, -3.2 goes to -3 and 0.4 to 0.
        EXPECT_EQ(Eval("x .. ' ' .. y .. ' ' .. z"), "10 -3 0") << "halves to even";
        Run("x, y, z = engine_CameraGetOri()");
        EXPECT_EQ(Eval("x .. ' ' .. y .. ' ' .. z"), "10 -3 0");
    }
    // A leading blank and exponents in either case are valid numbers. The halves go to the even
    // neighbour: 2.5 becomes 2 and -1.5 becomes -2.
    Run("engine_CameraSetPos(' 2.5', '-1.5e0', '1E1')");
    Run("x, y, z = engine_CameraGetPos()");
    EXPECT_EQ(Eval("x .. ' ' .. y .. ' ' .. z"), "2 -2 10");
}

TEST_F(CameraScript, ReadingWithoutAGameCameraIsFatal)
{
    TGameCamera* saved = GameCamera;
    GameCamera = nullptr;
    // EXPECT and not ASSERT: a failed ASSERT would return before GameCamera is put back.
    EXPECT_THROW(Run("x = engine_CameraGetPos()"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("engine_CameraGetPos error: AV"));
    GameCamera = saved;
}

TEST_F(CameraScript, GermanLocaleReadsTheSameNumbers)
{
    yorv_test::GermanLocale german;
    if (!german.Active) GTEST_SKIP() << "no German locale";
    // German text uses a decimal comma, so a parser that followed the locale would stop at the
    // point and read 62.
    Run("engine_CameraSetFOV('62.5')");
    EXPECT_EQ(C().GetFOV(), 62.5f);
}

TEST_F(CameraScript, FreeLookFovZoomAndHelper)
{
    Run("engine_CameraSetFreeLookMode()");
    EXPECT_TRUE(C().TestFlags(CAM_FREELOOK));
    // The empty string counts as 0 here, unlike in engine_CameraSetFOV, where the resulting 0 is
    // refused.
    Run("engine_CameraSetFreeLookModeVelocity('1.5', '', -2)");
    EXPECT_EQ(C().GetFreeLookVelocity().x, 1.5f);
    EXPECT_EQ(C().GetFreeLookVelocity().y, 0.0f) << "empty reads as 0";
    EXPECT_EQ(C().GetFreeLookVelocity().z, -2.0f);
    Run("engine_CameraSetFreeLookModeRotVelocity('57.3')");
    // The degrees are divided by 57.3 itself. Multiplying by pi / 180 would give about 1.00007,
    // too far off for this comparison.
    EXPECT_FLOAT_EQ(C().GetFreeLookRotVelocity(), 1.0f);
    Run("engine_CameraResetFreeLookMode()");
    EXPECT_FALSE(C().TestFlags(CAM_FREELOOK));
    Run("engine_CameraSetFOV('60')");
    EXPECT_EQ(C().GetFOV(), 60.0f);
    Run("engine_SetCameraZoom('4')");
    // The zoom divides a fixed 70 degrees, not the 60 just set: 70 / 4 = 17.5, and no zoom gives
    // 70 back.
    EXPECT_EQ(C().GetZoomFov(), 17.5f);
    Run("engine_SetCameraZoom('')");
    EXPECT_EQ(C().GetZoomFov(), 70.0f) << "empty resets the zoom";
    // An empty mode is accepted, whereas 'lua' is refused in the table of wrong inputs.
    Run("engine_SetCameraLUAOperateMode('')");
    Run("engine_SetCameraAlign('', '', '', '')");
    EXPECT_TRUE(C().TestFlags(CAM_ALIGN));
    // Covers the whole test: none of the accepted calls above may have reported anything.
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(CameraScript, ParamsAreEchoedBeforeTheReport)
{
    EXPECT_THROW(Run("engine_SetCameraParams('x', 2)"), EShutdownRequested);
    ASSERT_EQ(Console.size(), 1u);
    // Each argument is followed by a comma and a blank, the last one included, and the line is out
    // before the command is refused.
    EXPECT_EQ(Console[0], "Camera command: x, 2, ");
}

TEST_F(CameraScript, ACaughtFaultNamesTheFunctionAndTheScriptGoesOn)
{
    // pcall stops the error inside Lua, so the statement after it still runs and sets went_on. The
    // shutdown request outlives the pcall all the same, and Run throws once the command has
    // finished.
    EXPECT_THROW(Run("ok, msg = pcall(engine_CameraSetFreeLookModeVelocity, '1,5', '0', '0') went_on = 1"),
                 EShutdownRequested);
    EXPECT_EQ(Eval("tostring(ok)"), "false");
    EXPECT_NE(Eval("msg").find("'1,5' is not a valid floating point value (argument 1 of "
                               "engine_CameraSetFreeLookModeVelocity)"),
              std::string::npos)
        << Eval("msg");
    EXPECT_EQ(Eval("went_on"), "1");
    // Called from a Lua function and not by pcall directly, the message starts with the function's
    // name. The empty second argument passes as 0, so the complaint is about 'x'.
    EXPECT_THROW(Run("ok, msg = pcall(function() engine_CameraSetFreeLookModeVelocity('0', '', 'x') end)"),
                 EShutdownRequested);
    EXPECT_NE(Eval("msg").find("engine_CameraSetFreeLookModeVelocity: 'x' is not"), std::string::npos)
        << Eval("msg");
}

}  // namespace

namespace {

// The camera on an object of the list "obj", found by its name.
TEST_F(CameraScript, CameraOnObjLooksAtTheNamedUnit)
{
    auto* unit = camtest::MakeOrbitUnit({100, 0, 0}, 10);
    // The name leads to an entry of obj, its hex field holds the unit's handle, and the handle
    // leads to the unit the camera then observes.
    Run("obj = {ship = {hex = " + std::to_string(unit->Handle()) + "}}");
    Run("engine_CameraOnObj('ship')");
    ASSERT_EQ(C().GetObjects().size(), 1u);
    EXPECT_EQ(C().GetObjects()[0], unit);
    EXPECT_EQ(C().GetOrbitCentre().x, 100);
    camtest::FreeUnit(unit);
}

TEST_F(CameraScript, CameraOnObjRefusesAnythingButALiveUnit)
{
    auto* gone = camtest::MakeOrbitUnit({0, 0, 0}, 10);
    // The handle is noted while the unit still lives; once the unit is freed, the number must no
    // longer lead to anything.
    const std::string goneId = std::to_string(gone->Handle());
    camtest::FreeUnit(gone);
    // A live object with a valid handle that is not a render unit, so finding the handle alone is
    // not enough.
    auto* plain = new TEngineObject();
    // Two entries hold numbers and two hold strings that are no number, so that both the lookup
    // and the conversion are tried.
    Run("obj = {gone = {hex = " + goneId + "}, plain = {hex = " + std::to_string(plain->Handle()) +
        "}, text = {hex = '12ab'}, empty = {hex = ''}}");
    const char* rows[] = {
        "engine_CameraOnObj('nobody')",                 // no object bears the name
        "engine_CameraOnObj('x or os.exit(3) or x')",   // a name, never code
        "engine_CameraOnObj()",                         // no name at all
        "engine_CameraOnObj('gone')",                   // a freed unit
        "engine_CameraOnObj('plain')",                  // no render unit
        "engine_CameraOnObj('text')",
        "engine_CameraOnObj('empty')",
    };
    // The name is only looked up, never run: were the second row evaluated as Lua, os.exit(3)
    // would end the whole test program.
    for (const char* code : rows) {
        SCOPED_TRACE(code);
        yorv_test::Reports().clear();
        EXPECT_THROW(Run(code), EShutdownRequested);
        EXPECT_TRUE(yorv_test::Reported("engine_CameraOnObj exeption error"));
    }
    // Checked after all rows: a refused call must not leave a unit behind in the camera's list.
    EXPECT_TRUE(C().GetObjects().empty());
    plain->Free();
}

}  // namespace
