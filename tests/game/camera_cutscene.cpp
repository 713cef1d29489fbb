// The camera player's cut-scene: its cinematic point read from the tree
// (texts, floats, vectors, list names, bodies), startTask starting the shot
// with newCallback as its done event, that event running camera.callback,
// and endTasks ending it.
#include "ObjectsKit.h"

#include "game/ge_camtrack.h"
#include "physics/CA_Camera.h"
#include "physics/CA_CutSceneComponent.h"
#include "physics/CA_GameCamera.h"

using yorv_test::Reported;

namespace {

// Runs a scripted cut-scene on a real camera. SetUp publishes the test's own TGameCamera through
// the global GameCamera and looks up the player and its doTask point. Lock then fills that point
// through the engine's script functions, as a game script would. The tests read the values back
// through the point, or start the shot and tick the camera until the callback has counted its end.
class CameraCutScene : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        GE_RegisterScriptFunctions();
        ObjectsKit::SetUp();
        Game_.CreateCamera("generic", 0);
        GameCamera = &Game_;
        Player = dynamic_cast<TCameraPlayer*>(GetRootList("cameraPlayer"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Player
        // and Point without checks.
        ASSERT_NE(Player, nullptr);
        Point = dynamic_cast<TCameraTaskPoint2*>(Player->Find("doTask"));
        ASSERT_NE(Point, nullptr);
        M.RunCommand("calls = 0 camera = { callback = function() calls = calls + 1 end }");
    }
    void TearDown() override
    {
        // The global is cleared before the camera is freed, so that nothing run later in the
        // tear-down finds a dead camera through it.
        GameCamera = nullptr;
        Game_.Camera()->Free();
        ObjectsKit::TearDown();
    }
    void Lua(const std::string& code) { M.RunCommand(code); }
    // The far-near lock on A looking at B, 0.1 s.
    void Lock()
    {
        Body(Ship("A"), 10, {0, 0, 0});
        Body(Ship("B"), 10, {300, 0, 0});
        // add creates a child of the given class under doTask and sets it when a value is given.
        // Lists and vectors get no value there; their members are set by a longer path, such as
        // near_from.x.
        Lua(R"(
            local t = "cameraPlayer.doTask"
            local function add(k, c, v) engine_AddVar(t, k, c) if v then engine_SetVar(t .. "." .. k, v) end end
            add("cinematic_type", "TGameObjectStringParam", "far_near_lock")
            add("near_objs", "TBaseGameObjectList")
            engine_AddVar(t .. ".near_objs", "n1", "TGameObjectStringParam")
            engine_SetVar(t .. ".near_objs.n1", "A")
            add("far_obj", "TGameObjectStringParam", "B")
            add("near_basis", "TGameObjectStringParam", "none")
            add("near_from", "TGameObjectVectorParam")
            engine_SetVar(t .. ".near_from.x", "-1")
            add("near_to", "TGameObjectVectorParam")
            engine_SetVar(t .. ".near_to.z", "1")
            add("near_from_dist", "TGameObjectSubParam", "100")
            add("near_to_dist", "TGameObjectSubParam", "50")
            add("far_basis", "TGameObjectStringParam", "none")
            for _, k in ipairs({ "velocity", "far_angle", "far_from", "far_to" }) do add(k, "TGameObjectSubParam", "0") end
            add("animation_time", "TGameObjectSubParam", "0.1")
        )");
    }
    CameraClass& Cam() { return *Game_.Camera(); }

    TCameraPlayer* Player = nullptr;
    TCameraTaskPoint2* Point = nullptr;
    TGameCamera Game_;
};

TEST_F(CameraCutScene, PointAnswersItsKeysFromTheTree)
{
    Lock();
    EXPECT_EQ(Point->Text("cinematic_type"), "far_near_lock");
    EXPECT_EQ(Point->Float("near_from_dist"), 100);
    const TD3DXVector3 v = Point->Vector("near_from");
    EXPECT_EQ(v.x, -1);
    EXPECT_EQ(Point->Names("near_objs"), std::vector<std::string>{"A"});
    TBaseRenderUnit* body = nullptr;
    EXPECT_TRUE(Point->Body("B", body));
    EXPECT_EQ(body, dynamic_cast<TGameObject*>(Obj->Find("B"))->GetBRU());
    // A ship without a body is still a success with a null result. True therefore means the name
    // was found, and callers have to check the pointer too.
    Ship("bare");
    EXPECT_TRUE(Point->Body("bare", body));
    EXPECT_EQ(body, nullptr);
}

TEST_F(CameraCutScene, WrongKindsAndMissingNamesAreFatal)
{
    Lock();
    EXPECT_THROW(Point->Vector("far_obj"), EShutdownRequested);
    EXPECT_TRUE(Reported("is no vector (class TGameObjectStringParam)"));
    EXPECT_THROW(Point->Text("no_such_key"), EShutdownRequested);
    EXPECT_TRUE(Reported("не найден элемент no_such_key"));
    TBaseRenderUnit* body = nullptr;
    EXPECT_THROW(Point->Body("nobody", body), EShutdownRequested);
    EXPECT_TRUE(Reported("не найден элемент nobody"));
}

TEST_F(CameraCutScene, StartTaskRunsTheShotAndItsEndRunsTheCallbackOnce)
{
    Lock();
    Lua("engine_Execute('cameraPlayer.startTask')");
    ASSERT_TRUE(Cam().TestFlags(CAM_CUTSCENE));
    EXPECT_EQ(Cam().GetCutScene().GetMode(), CA_CUTMODE_FARNEARLOCK);
    // The done event is held as a handle, so the node's handle is compared and not its address.
    EXPECT_EQ(Cam().GetCutScene().DoneEvent(), Player->Find("newCallback")->Handle());
    // Ten ticks run well past the 0.1 s shot, so a count of 1 also shows that the later ticks do
    // not run the callback again.
    for (int i = 0; i < 10; ++i) Game_.Tick(30);
    EXPECT_EQ(LuaEvalStr("calls"), "1");
    TD3DXVector3 eye;
    Cam().GetPosition(eye);
    // The shot ends at the near ship: A at the origin plus near_to (0, 0, 1) times near_to_dist 50
    // gives (0, 0, 50).
    EXPECT_NEAR(eye.x, 0, 1e-3f);
    EXPECT_NEAR(eye.z, 50, 1e-3f);
    Lua("engine_Execute('cameraPlayer.endTasks')");
    EXPECT_FALSE(Cam().TestFlags(CAM_CUTSCENE));
}

}  // namespace
