// Bodies of game objects built by the root: names from the mesh and a
// counter, then the object's; placements by template with every report;
// containers drifting off; engine_ChangeObjMesh.
#include "ObjectsKit.h"

#include "game/ge_bodies.h"
#include "render/RE_TEngine.h"
#include "render/RootTestKit.h"
#include "render/RE_RenderObject.h"
#include "scene/ShipTestKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// Builds game objects from three mesh descriptions that share one hull model, then checks the
// bodies, their names, their places and the reports of failed placements. Object() only fills in
// the texts of an object, and its body comes later, from a Tick, from engine_AddObj or from
// Env.AddObjectAdv. Built() makes the body at once and is used for the parent ships, which need a
// body by the time something is placed on them.
class Bodies : public objtest::BodiesKit {
protected:
    void SetUp() override
    {
        BodiesKit::SetUp();
        yorv_test::WriteText(Dir + "/hc_hull.cm", shiptest::ShipModelBytes());
        M.RunCommand("function length(t) if t == nil then return 0 end return table.getn(t) end");
        // The mesh names hc, box and ghost all lead to hc_hull in Dir and differ only in their
        // physics texts and the hidden flag. An unknown name returns before engine_AddVar, so
        // nothing is registered for it.
        M.RunCommand("meshdir = " + LuaQuote(Dir) + R"lua(
mesh = { hc = { ph = { ph_Type = "small", ph_MaxVelocity = "100" } },
         box = { ph = { ph_Type = "container", ph_MaxVelocity = "20", ph_AccelerateTime = "4", ph_MaxRotateVelocity = "57.3" } },
         ghost = { ph = { ph_Type = "small" }, hidden = 1 } }
function updateMeshToEngine(name)
  local m = mesh[name]
  if m == nil then return end
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh." .. name .. ".path", meshdir)
  engine_SetVar("mesh." .. name .. ".name", "hc_hull")
  if m.hidden then engine_SetVar("mesh." .. name .. ".dont_use_mesh", "1") end
  for k, v in pairs(m.ph) do engine_SetVar("mesh." .. name .. ".physic_params." .. k, v) end
end
)lua");
    }
    // An object of obj with the texts of one placement template.
    TGameObject* Object(const std::string& name, const std::string& model,
                        const std::vector<std::pair<const char*, std::string>>& texts = {})
    {
        TGameObject* o = Ship(name);
        o->StringChild("spacemodel")->SetValue(model);
        o->StringChild("mainClass")->SetValue("TGameObject");
        for (const auto& [key, value] : texts) o->StringChild(key)->SetValue(value);
        return o;
    }

    // An object whose body is made at once, without a placement.
    TGameObject* Built(const std::string& name, const std::string& model)
    {
        TGameObject* o = Object(name, model);
        // With "onCreated" switched off, a later Tick does not try to place this object, which has
        // no placement texts and would end in the "Wrong parameters template" report.
        o->OnCreated()->Deactivate();
        // The mesh is named by hand because "onCreated" will not run, and it has to be set before
        // AddObjectAdv builds the body.
        o->Find("mesh")->stringUpdate(model);
        EXPECT_TRUE(Env.AddObjectAdv(o));
        return o;
    }
};

TEST_F(Bodies, TwoObjectsOfOneMeshGetConsecutiveUnitsThenTheirOwnNames)
{
    // The parent "nobody" does not exist, yet no report is expected: AddObjectAdv builds the body
    // without reading the placement texts, unlike engine_AddObj.
    TGameObject* a = Object("ship_a", "hc", {{"parent_ship_name", "nobody"}});
    TGameObject* b = Object("ship_b", "hc");
    // Taken before the bodies are made, so the check rests on the difference of two and not on
    // where the counter starts.
    const int32_t first = Env.BodyCounter();
    a->Find("mesh")->stringUpdate("hc");
    b->Find("mesh")->stringUpdate("hc");
    ASSERT_TRUE(Env.AddObjectAdv(a));
    ASSERT_TRUE(Env.AddObjectAdv(b));
    EXPECT_EQ(Env.BodyCounter(), first + 2);
    const auto& made = TEngine->GetShipsOps()->GetCreatedShips();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->GetName(), "ship_a") << "the unit takes its object's id";
    EXPECT_EQ(made[1]->GetName(), "ship_b");
    EXPECT_EQ(a->GetBRU(), made[0]);
    ASSERT_NE(a->GetPh(), nullptr);
    EXPECT_EQ(a->GetPh()->GetOwnerBRU(), made[0]);
    EXPECT_GT(a->FloatChild("radius")->GetValue(), 0) << "the body's bounding radius";
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Bodies, PlacementsOnAParentShip)
{
    TGameObject* base = Built("base", "hc");
    TD3DXMatrix m = IdentityMatrix;
    // Scale 2 and x = 100 make the parent's transform visible in the results: a child that kept
    // the scale would show 2 in _11, not 1.
    m._11 = m._22 = m._33 = 2;
    m._41 = 100;
    base->GetPh()->SetMatrix(m);
    // SetMatrix changes the flight unit only. The render unit takes it over here, and the next
    // call recomputes the world matrices; both must come before the Tick that places the children.
    base->GetBRU()->SyncFromBPU();
    base->GetBRU()->SmartTransform(nullptr);
    TGameObject* atHelper = Object("at_nose", "hc", {{"parent_ship_name", "base"}, {"helper_name", "nose"}});
    TGameObject* onShip = Object("on_ship", "hc", {{"parent_ship_name", "base"}, {"location_hex", "7"}});
    Tick();
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
    TD3DXVector3 p;
    atHelper->GetBRU()->GetPosition(p);
    TBaseRenderUnit* nose = nullptr;
    ASSERT_TRUE(base->GetBRU()->GetHelper("nose", nose));
    EXPECT_NEAR(p.x, nose->GetWorldMatrix()._41, 1e-3) << "at the parent's helper";
    // The nose lies ahead of the parent's origin at 100, so this tells a placement at the helper
    // from one at the ship itself.
    EXPECT_GT(p.x, 100);
    onShip->GetBRU()->GetPosition(p);
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(onShip->GetBRU()->GetWorldMatrix()._11, 1, 1e-4) << "the parent's scale removed";
    EXPECT_EQ(atHelper->GetBRU()->GetCollisionEvent(), atHelper->OnCollision()) << "onCollision once the body exists";
}

TEST_F(Bodies, TemplateReports)
{
    struct Case {
        std::vector<std::pair<const char*, std::string>> texts;
        const char* report;
    };
    // The first three cases match no template, and their report lists the texts in a fixed order:
    // max_name comes first, helper_name fourth and position fifth. The other five match a template
    // and fail later, at the planet system, the parent's unit or the position text.
    const Case cases[] = {
        {{{"max_name", "h1"}, {"helper_name", "nose"}},
         "engine_AddObj: Wrong parameters template: h1, , , nose, "},
        {{}, "engine_AddObj: Wrong parameters template: , , , , "},
        {{{"max_name", "h1"}, {"position", "1,2,3"}}, "engine_AddObj: Wrong parameters template: h1, , , , 1,2,3"},
        {{{"max_name", "h1"}}, "engine_AddObj: not env.GetPlanetSystem(psys)"},
        {{{"max_name", "h1"}, {"location_hex", "12"}}, "engine_AddObj: not env.GetPlanetSystem(psys), psys: 0"},
        {{{"parent_ship_name", "nobody"}, {"helper_name", "nose"}}, "engine_AddObj: bru=nil (3)"},
        {{{"parent_ship_name", "nobody"}}, "engine_AddObj: bru=nil (43)"},
        {{{"position", "1,2,3"}}, "BaseAIUnitClass.LoadFromString - не риализована"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // Reports pile up otherwise, and a text left by an earlier case could satisfy this one.
        Reports().clear();
        // Each case gets a fresh name, o1 to o8, so no object left by a failed placement is used
        // again.
        TGameObject* o = Object("o" + std::to_string(++n), "hc", c.texts);
        o->Find("mesh")->stringUpdate("hc");
        EXPECT_THROW(engine_AddObj(o), EShutdownRequested);
        EXPECT_TRUE(Reported(c.report)) << roottest::ReportsText();
    }
    Reports().clear();
    // The parent now has a body, so the placement gets past the "bru=nil" reports and fails at the
    // missing helper "wing".
    Built("base", "hc");
    TGameObject* o = Object("lost", "hc", {{"parent_ship_name", "base"}, {"helper_name", "wing"}});
    o->Find("mesh")->stringUpdate("hc");
    EXPECT_THROW(engine_AddObj(o), EShutdownRequested);
    EXPECT_TRUE(Reported("engine_AddObj: not bru[base].GetHelper(\"wing\",uhelper) for add \"lost\""))
        << roottest::ReportsText();
}

TEST_F(Bodies, AContainerDriftsAndAHiddenMeshKeepsItsBody)
{
    // The crate may name its parent before that parent exists, since the texts are first read in
    // the Tick below, after Built() has made the base.
    TGameObject* box = Object("crate", "box", {{"parent_ship_name", "base"}});
    Built("base", "ghost");
    Object("hidden", "ghost", {{"parent_ship_name", "base"}});
    Tick();
    ASSERT_TRUE(Reports().empty()) << roottest::ReportsText();
    ASSERT_NE(box->GetPh(), nullptr);
    EXPECT_EQ(box->GetPh()->GetMovementType(), MT_CONTAINER);
    TD3DXVector3 p0, p1;
    box->GetPh()->GetPosition(p0);
    for (int i = 0; i < 10; ++i) Env.TickPhys(30);
    box->GetPh()->GetPosition(p1);
    // The length over all three axes is compared, so the check does not depend on which way the
    // container drifts.
    const float dx = p1.x - p0.x, dy = p1.y - p0.y, dz = p1.z - p0.z;
    EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f) << "the container tumbles off";
    // A hidden mesh: drawn nowhere, still a body.
    auto* hidden = static_cast<TGameObject*>(Obj->Find("hidden"));
    ASSERT_NE(hidden->GetBRU(), nullptr);
    std::vector<TRenderObject*>* list = hidden->GetBRU()->GetROList();
    ASSERT_NE(list, nullptr);
    if (list)
        for (TRenderObject* ro : *list)
            if (ro) {
                EXPECT_TRUE((ro->ROFlags & RO_HIDDEN) != 0);
            }
}

TEST_F(Bodies, ChangeObjMesh)
{
    Built("base", "hc");
    M.RunCommand("engine_ChangeObjMesh('base', 'hc')");
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
    // This object exists but never gets a body, while 'nobody' below is no object at all. Both end
    // in the same report, which is why the reports are cleared between them.
    Object("bodiless", "");
    EXPECT_THROW(M.RunCommand("engine_ChangeObjMesh('bodiless', 'hc')"), EShutdownRequested);
    EXPECT_TRUE(Reported("engine_ChangeObjMesh fault..."));
    Reports().clear();
    EXPECT_THROW(M.RunCommand("engine_ChangeObjMesh('nobody', 'hc')"), EShutdownRequested);
    EXPECT_TRUE(Reported("engine_ChangeObjMesh fault..."));
}

}  // namespace

namespace {

TEST_F(Bodies, ManoeuvreHelpersLieAtTheirDistanceFromTheTarget)
{
    for (float angle : {0.0f, 0.5f, 1.2f}) {
        SCOPED_TRACE(angle);
        TBaseRenderUnit* h = SpawnAsmHelper({0, 0, 0}, {100, 0, 0}, 30, angle);
        ASSERT_NE(h, nullptr);
        // rfind with position 0 tests the prefix only, so the rest of the name is left open.
        EXPECT_EQ(h->GetName().rfind("asmhelper", 0), 0u) << "the root's helper, named by it";
        TD3DXVector3 p;
        h->SmartTransform(nullptr);
        h->GetPosition(p);
        const float dx = p.x - 100, d = std::sqrt(dx * dx + p.y * p.y + p.z * p.z);
        EXPECT_NEAR(d, 30, 1e-3) << "a from the target point";
        // The direction from p to t is +x, so dx / d is the cosine of the angle. At angle 0 the
        // helper lies at x = 130, beyond the target; at 0.5 dx is about 30 * 0.878 = 26.3.
        EXPECT_NEAR(dx / d, std::cos(angle), 1e-3) << "at the angle from the direction p -> t";
    }
}

}  // namespace
