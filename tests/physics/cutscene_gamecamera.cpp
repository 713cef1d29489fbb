// The game camera turns a cinematic point into a shot: the type's bits, the
// keys each type reads, the screen share, the report of an unknown type made
// after the start, and a named object without a body.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>

#include "physics/CA_CutSceneComponent.h"
#include "physics/CA_GameCamera.h"
#include "tests/physics/CameraTestKit.h"

namespace {

using TValue = std::variant<std::string, float, TD3DXVector3, std::vector<std::string>>;

// A point of keys; a missing key or object is reported as the tree does.
class TPoint : public ICinematicPoint {
public:
    // The four readers share As, which notes the key before looking it up, so Read also lists keys
    // that were asked for and not found.
    std::string Text(const std::string& key) override { return As<std::string>(key); }
    float Float(const std::string& key) override { return As<float>(key); }
    TD3DXVector3 Vector(const std::string& key) override { return As<TD3DXVector3>(key); }
    std::vector<std::string> Names(const std::string& key) override { return As<std::vector<std::string>>(key); }
    bool Body(const std::string& name, TBaseRenderUnit*& body) override
    {
        auto it = Bodies.find(name);
        if (it == Bodies.end()) {
            ReportError("no object " + name, "mhl");
            return false;
        }
        // May be null: a known name without a body still returns true, and it is then up to the
        // camera to report it. Only an unknown name is reported here.
        body = it->second;
        return true;
    }

    std::map<std::string, TValue> Keys;
    std::map<std::string, TBaseRenderUnit*> Bodies;
    std::vector<std::string> Read;

private:
    template <class T>
    T As(const std::string& key)
    {
        Read.push_back(key);
        auto it = Keys.find(key);
        if (it == Keys.end()) {
            ReportError("missing key " + key, "mhl");
            return T{};
        }
        // The stored type must be exactly the one asked for; std::get throws
        // std::bad_variant_access otherwise. A number for Float therefore has to be entered as a
        // float, such as 4.0f.
        return std::get<T>(it->second);
    }
};

class CutSceneGameCamera : public camtest::TCameraFixture {
protected:
    void SetUp() override
    {
        TCameraFixture::SetUp();
        // Taken before the camera is created, so that TearDown can put the global back and the
        // next test does not find a pointer to a freed camera.
        SavedViewportCamera_ = RE_GameCamera;
        Game.CreateCamera("generic", 0);
        Near = Unit({0, 0, 0}, 10);
        Far = Unit({300, 0, 0}, 10);
    }
    void TearDown() override
    {
        if (Game.Camera()) Game.Camera()->Free();
        RE_GameCamera = SavedViewportCamera_;
        TCameraFixture::TearDown();
    }
    // Every key any type reads, with the type given.
    TPoint Full(const std::string& type)
    {
        TPoint p;
        // The two inertia parameters are texts that hold numbers, unlike the other amounts, and
        // reach the record as 3.5 and 7. Tests change or erase single entries of this complete
        // set.
        p.Keys = {{"cinematic_type", type},
                  {"use_ori_inertia", std::string("false")},
                  {"use_pos_inertia", std::string("false")},
                  {"inert_ori_param", std::string("3.5")},
                  {"inert_pos_param", std::string("7")},
                  {"far_basis", std::string("auto")},
                  {"velocity", 4.0f},
                  {"far_angle", 30.0f},
                  {"far_from", 2.0f},
                  {"far_to", 3.0f},
                  {"ori", TD3DXVector3{0, 1, 0}},
                  {"near_basis", std::string("other")},
                  {"near_from", TD3DXVector3{-1, 0, 0}},
                  {"near_to", TD3DXVector3{0, 0, 1}},
                  {"near_from_dist", 100.0f},
                  {"near_to_dist", 50.0f},
                  {"camera_angle", 15.0f},
                  {"screen_percent", 20.0f},
                  {"far_obj", std::string("B")},
                  {"near_objs", std::vector<std::string>{"A"}},
                  {"animation_time", 2.0f}};
        p.Bodies = {{"A", Near}, {"B", Far}};
        return p;
    }
    CameraClass& C() { return *Game.Camera(); }
    static bool Has(const TPoint& p, const std::string& key)
    {
        return std::find(p.Read.begin(), p.Read.end(), key) != p.Read.end();
    }

    TGameCamera Game;
    TBaseRenderUnit* Near = nullptr;
    TBaseRenderUnit* Far = nullptr;

private:
    IViewportCamera* SavedViewportCamera_ = nullptr;
};

TEST_F(CutSceneGameCamera, EachTypeSetsItsBitsAndReadsItsKeys)
{
    struct TCase {
        std::string Type, OriInertia, PosInertia;
        uint64_t Mode;
        bool ReadsFar, ReadsNear, ReadsOri, ReadsFarObj;
    };
    // The bits are written as numbers, so a changed constant shows up here. The inertia keys count
    // for move_with_obj alone, adding 32 and 256: the first three rows say "true" without effect.
    // The last row shows that only lower-case "true" is accepted.
    const TCase cases[] = {
        {"far_near_lock", "true", "true", 8, true, true, false, true},
        {"middle_look", "true", "true", 16, false, false, false, true},
        {"move_to_obj", "true", "true", 2 | 4, false, true, true, true},
        {"move_with_obj", "false", "false", 128, true, true, false, false},
        {"move_with_obj", "true", "false", 128 | 32, true, true, false, false},
        {"move_with_obj", "false", "true", 128 | 256, true, true, false, false},
        {"move_with_obj", "True", "TRUE", 128, true, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type + " " + c.OriInertia + " " + c.PosInertia);
        TPoint point = Full(c.Type);
        point.Keys["use_ori_inertia"] = c.OriInertia;
        point.Keys["use_pos_inertia"] = c.PosInertia;
        TCutSceneParams p;
        std::vector<TBaseRenderUnit*> units;
        std::string type;
        ASSERT_TRUE(TGameCamera::ReadCutScene(point, p, units, type));
        EXPECT_EQ(type, c.Type);
        EXPECT_EQ(p.Mode, c.Mode);
        // Without its bit the parameter stays 0, although the point does hold a value for it.
        EXPECT_EQ(p.InertOriParam, (c.Mode & 32) ? 3.5f : 0.0f);
        EXPECT_EQ(p.InertPosParam, (c.Mode & 256) ? 7.0f : 0.0f);
        EXPECT_EQ(Has(point, "velocity"), c.ReadsFar);
        // The counterpart of near_basis: "auto" sets the flag, but only for a type that reads the
        // far keys.
        EXPECT_EQ(p.FarAuto, c.ReadsFar ? 1 : 0);
        EXPECT_EQ(p.FarTo, c.ReadsFar ? 3.0f : 0.0f);
        EXPECT_EQ(Has(point, "near_from"), c.ReadsNear);
        // Not read: the fresh record's 1.
        EXPECT_EQ(p.NearFromDist, c.ReadsNear ? 100.0f : 1.0f);
        EXPECT_EQ(p.NearAuto, 0);  // "other" is not "auto"
        EXPECT_EQ(p.Ori.y, c.ReadsOri ? 1.0f : 0.0f);
        // move_with_obj has no far unit: the point names B, and the record still keeps a null
        // AIMObj.
        EXPECT_EQ(p.AIMObj, c.ReadsFarObj ? Far : nullptr);
        // One field with two sources: camera_angle (15) for the middle look, far_angle (30) for
        // the types that read the far keys, and 0 for move_to_obj, which reads neither.
        EXPECT_EQ(p.Angle, c.Type == "middle_look" ? 15.0f : (c.ReadsFar ? 30.0f : 0.0f));
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0], Near);
        EXPECT_EQ(p.AnimationTime, 2.0f);
    }
}

TEST_F(CutSceneGameCamera, ScreenPercentIsAShareBelowOneHalf)
{
    // The sign is dropped and the percent divided by 100: -30 gives 0.3, while 50 and 75 are both
    // held at 0.49. The share stays under one half because a half on either side would leave no
    // angle between the units.
    for (const auto& [percent, share] : {std::pair{-30.0f, 0.3f}, std::pair{50.0f, 0.49f}, std::pair{75.0f, 0.49f}}) {
        SCOPED_TRACE(percent);
        TPoint point = Full("middle_look");
        point.Keys["screen_percent"] = percent;
        TCutSceneParams p;
        std::vector<TBaseRenderUnit*> units;
        std::string type;
        ASSERT_TRUE(TGameCamera::ReadCutScene(point, p, units, type));
        EXPECT_FLOAT_EQ(p.ScreenPercent, share);
    }
}

TEST_F(CutSceneGameCamera, SomeTypesNeedFewerKeys)
{
    TPoint moveWith = Full("move_with_obj");
    // The point reports any missing key that is asked for, so the empty report list below proves
    // that the erased ones are not read.
    moveWith.Keys.erase("far_obj");
    TPoint middle = Full("middle_look");
    for (const char* key : {"near_basis", "near_from", "near_to", "near_from_dist", "near_to_dist", "velocity"})
        middle.Keys.erase(key);
    // Both points go to the same camera, so the second start also takes over from a shot that is
    // still running.
    for (TPoint* point : {&moveWith, &middle}) {
        Game.StartCutScene(*point, nullptr);
        EXPECT_TRUE(yorv_test::Reports().empty());
        EXPECT_TRUE(C().TestFlags(CAM_CUTSCENE));
        EXPECT_TRUE(C().GetCutScene().IsRunning());
    }
}

TEST_F(CutSceneGameCamera, UnknownTypeIsReportedAfterTheShotStarted)
{
    TPoint point = Full("orbit");
    // Gives the start something to undo: the quake flag found cleared below shows that the shot
    // really began before the report was thrown.
    C().StartQuake(false, 5, 1, 1);
    EXPECT_THROW(Game.StartCutScene(point, nullptr), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message, "TGameCamera.StartCutScene : unknown cinematic_type = orbit");
    // Started with no bits: quake stopped, bit 2, the shot running.
    EXPECT_TRUE(C().TestFlags(CAM_CUTSCENE));
    EXPECT_FALSE(C().TestFlags(CAM_QUAKE));
    EXPECT_TRUE(C().GetCutScene().IsRunning());
    EXPECT_EQ(C().GetCutScene().GetMode(), 0u);
    // An unknown type still has its near keys, far object, near objects and time read, so such a
    // point needs them all to get as far as this report.
    for (const char* key : {"near_from", "near_to_dist", "far_obj", "near_objs", "animation_time"})
        EXPECT_TRUE(Has(point, key)) << key;
}

TEST_F(CutSceneGameCamera, NamedObjectWithoutABodyIsFatalAndStartsNothing)
{
    struct TCase {
        const char* Key;
        const char* Text;
    };
    for (const TCase c : {TCase{"near_objs", "TGameCamera.StartCutScene : near_objs names the object C, which has no body"},
                          TCase{"far_obj", "TGameCamera.StartCutScene : far_obj names the object C, which has no body"}}) {
        SCOPED_TRACE(c.Key);
        yorv_test::Reports().clear();
        TPoint point = Full("far_near_lock");
        // Known to the point but null, so Body succeeds and the one report comes from the camera
        // and not from the point.
        point.Bodies["C"] = nullptr;
        if (std::string(c.Key) == "near_objs")
            point.Keys["near_objs"] = std::vector<std::string>{"A", "C"};
        else
            point.Keys["far_obj"] = std::string("C");
        EXPECT_THROW(Game.StartCutScene(point, nullptr), EShutdownRequested);
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Text);
        // Both objects are checked before the camera is touched: a valid A ahead of C in near_objs
        // does not start the shot either.
        EXPECT_FALSE(C().TestFlags(CAM_CUTSCENE));
    }
}

TEST_F(CutSceneGameCamera, CameraStepsTheShotInSlicesAndStopsOnEnd)
{
    TPoint point = Full("far_near_lock");
    // A velocity of 4 would set the travel to 4 x 2 = 8 units; with 0 the eye runs the whole way
    // between the two near offsets.
    point.Keys["velocity"] = 0.0f;
    point.Keys["far_from"] = 0.0f;
    point.Keys["far_to"] = 0.0f;
    Game.StartCutScene(point, nullptr);
    Game.Tick(1000);  // 33 slices of 30 ms and one of 10: half the shot
    TD3DXVector3 eye;
    C().GetPosition(eye);
    // Half of the 2 seconds puts the eye midway between (-100, 0, 0) and (0, 0, 50).
    EXPECT_NEAR(eye.x, -50, 1e-2f);
    EXPECT_NEAR(eye.z, 25, 1e-2f);
    {
        camtest::TPauseScope paused(true);
        // Unpaused, these 500 ms would take the eye on to x = -25, far outside the tolerance
        // below.
        Game.Tick(500);
        TD3DXVector3 still;
        C().GetPosition(still);
        EXPECT_NEAR(still.x, eye.x, 1e-4f);
    }
    // Ends the shot with a second still to run, so the flag is cleared by the call and not by the
    // time running out.
    Game.EndCutScene();
    EXPECT_FALSE(C().TestFlags(CAM_CUTSCENE));
}

}  // namespace
