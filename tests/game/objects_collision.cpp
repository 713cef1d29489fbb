// Game objects colliding: bodies built from a model with a sphere tree, one
// with a collision detector flying into the other; the mover's "onCollision"
// gets the other game object as its data.
#include "ObjectsKit.h"

#include "core/CoreServices.h"
#include "render/RE_Counters.h"
#include "scene/CollisionKit.h"

using yorv_test::Reports;

namespace {

class ObjectsCollide : public objtest::BodiesKit {
protected:
    void SetUp() override
    {
        BodiesKit::SetUp();
        SetCoreDeltaTimeSource([this] { return FrameMs; });
        // A hull of half-size 3 with one sphere of radius 2 at its centre.
        collkit::WriteModel(Dir + "/ball.cm",
                            {{"base", {{-3, -3, -3}, {3, 3, 3}, {0, 0, 0}}, {0, 1, 2}}},
                            {{"core", {0, 0, 0}, 2}});
        M.RunCommand("meshdir = " + LuaQuote(Dir) + R"lua(
hits = {}
mesh = { ball = {} }
function length(t) if t == nil then return 0 end return table.getn(t) end
function updateMeshToEngine(name)
  if name ~= "ball" then return end
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh." .. name .. ".path", meshdir)
  engine_SetVar("mesh." .. name .. ".name", "ball")
  engine_SetVar("mesh." .. name .. ".physic_params.ph_Type", "small")
  engine_SetVar("mesh." .. name .. ".physic_params.ph_MaxVelocity", "2000")
end
)lua");
    }
    void TearDown() override
    {
        SetCoreDeltaTimeSource(nullptr);
        BodiesKit::TearDown();
    }
    // An object placed on base by the templates, its body built by its own
    // "onCreated", then moved to x with the velocity v.
    TGameObject* Ball(const std::string& name, float x, const TD3DXVector3& v)
    {
        TGameObject* o = Ship(name);
        o->StringChild("spacemodel")->SetValue("ball");
        o->StringChild("mainClass")->SetValue("TGameObject");
        o->StringChild("parent_ship_name")->SetValue("base");
        o->StringChild("location_hex")->SetValue("7");
        Tick();
        EXPECT_NE(o->GetPh(), nullptr) << name << " has a flight unit";
        if (!o->GetPh()) return o;
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        o->GetPh()->SetMatrix(m);
        o->GetPh()->SetVelocityVector(v);
        o->GetBRU()->SyncFromBPU();
        return o;
    }
    // One frame as the core runs it: the world transform, the frame
    // counter, the units' ticks.
    void Frame(float dt)
    {
        FrameMs = dt;
        TEngine->SmartTransform(nullptr);
        RenderFrameCounter->IncFrame();
        TEngine->MakeTicks(dt);
    }

    float FrameMs = 10;
};

TEST_F(ObjectsCollide, TheMoverWithADetectorGetsTheOtherObjectAsData)
{
    // The base the two are placed on stays out of their way.
    TGameObject* base = Ship("base");
    base->StringChild("spacemodel")->SetValue("ball");
    base->StringChild("mainClass")->SetValue("TGameObject");
    base->OnCreated()->Deactivate();
    base->Find("mesh")->stringUpdate("ball");
    ASSERT_TRUE(Env.AddObjectAdv(base));
    TD3DXMatrix far = IdentityMatrix;
    far._42 = 1000;
    base->GetPh()->SetMatrix(far);
    base->GetBRU()->SyncFromBPU();

    TGameObject* fast = Ball("fast", 0, {1000, 0, 0});
    // The other drifts a little: units standing still are left out of a
    // mover's test.
    TGameObject* slow = Ball("slow", 30, {0, 1, 0});
    ASSERT_TRUE(Reports().empty()) << roottest::ReportsText();
    ASSERT_NE(fast->GetBRU(), nullptr);
    ASSERT_NE(slow->GetBRU(), nullptr);
    ASSERT_EQ(fast->GetBRU()->GetCollisionEvent(), fast->OnCollision()) << "onCollision once the body exists";
    ASSERT_EQ(slow->GetBRU()->GetCollisionEvent(), slow->OnCollision());
    fast->OnCollision()->Find("event")->stringUpdate("table.insert(hits, tmp[2])");
    slow->OnCollision()->Find("event")->stringUpdate("table.insert(hits, 'slow')");

    // Without a detector nothing collides.
    Frame(20);
    EXPECT_EQ(LuaEvalStr("table.getn(hits)"), "0");
    TD3DXMatrix m = IdentityMatrix;
    fast->GetPh()->SetMatrix(m);
    fast->GetBRU()->SyncFromBPU();

    TEngineObject* detector = nullptr;
    fast->GetBRU()->GetGameOps()->GetCollisionDetector(detector);
    ASSERT_NE(detector, nullptr);
    Frame(20);  // 0 -> 40 through the sphere of radius 2 at 30
    ASSERT_EQ(LuaEvalStr("table.getn(hits)"), "1") << "the mover's event alone";
    EXPECT_EQ(fast->OnCollision()->GetEventData(), slow) << "the other game object as data";
    EXPECT_EQ(LuaEvalStr("hits[1]"), std::to_string(static_cast<int32_t>(slow->Handle())))
        << "the script sees the other object's handle";
    EXPECT_EQ(slow->OnCollision()->GetEventData(), nullptr);
    TD3DXVector3 at;
    fast->GetBRU()->GetPosition(at);
    EXPECT_NEAR(at.x, 28, 1e-3) << "stopped where it entered the sphere";
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

}  // namespace
