// The physics script functions on real ships of the game-object tree: the
// argument counts and their texts, ranges and their rounding, the
// parameter names, the gun cone, and the orders as the controllers get them.
#include "ObjectsKit.h"

#include "game/ge_phscript.h"
#include "physics/CA_GameCamera.h"
#include "physics/PE_NPCPhysicComponent.h"
#include "physics/PE_PlayerPhysicComponentUnit.h"
#include "render/RE_TEngine.h"
#include "render/RootTestKit.h"
#include "platform/rtl.h"
#include "scene/ShipTestKit.h"

using yorv_test::Reported;
using yorv_test::Reports;

namespace {

// The NPC controller as the orders reach it, one line a call.
class TRecordingNPC : public TNPCPhysicComponent {
public:
    using TNPCPhysicComponent::TNPCPhysicComponent;
    // Orders in the sequence they arrived. Tests compare the whole vector, so an extra, missing or
    // reordered order fails as well as a wrong one.
    std::vector<std::string> Calls;
    // Hundredths as a whole number, so that floats compare as plain text: 12.5 becomes "1250" and
    // 120.5 becomes "12050".
    static std::string F(float v) { return std::to_string(static_cast<int>(std::lround(v * 100))); }
    void ApproachToObjectByName(const std::string& name, const std::string&, const std::string&) override
    {
        Calls.push_back("approach " + name);
    }
    void MoveToPoint(const TD3DXVector3& p, const TD3DXVector3* end, float, float, const std::string&) override
    {
        // Only the presence of an end direction is recorded, not its value, and the two floats and
        // the last string are dropped, so tests on "move" say nothing about them.
        Calls.push_back("move " + F(p.x) + " " + F(p.y) + " " + F(p.z) + (end ? " end" : ""));
    }
    void SetVelocity(float v) override { Calls.push_back("velocity " + F(v)); }
    void FollowByName(const std::string& name, const std::string& text, float d, bool forsage, int32_t kind) override
    {
        // The word "forsage" appears only when the flag is set, while the kind is written every
        // time, so both forms of the order stay distinguishable.
        Calls.push_back("follow " + name + " " + text + " " + F(d) + (forsage ? " forsage" : "") + " kind " +
                        std::to_string(kind));
    }
    void AITeleportToPoint(const TD3DXMatrix& m) override
    {
        // The fourth row of a Direct3D style matrix holds the translation, so these three numbers
        // are the target position; the rotation is not recorded.
        Calls.push_back("teleport " + F(m._41) + " " + F(m._42) + " " + F(m._43));
    }

protected:
    // Being protected, the destructor rules out a recorder on the stack or a plain delete from the
    // fixture; TearDown releases it with Free.
    ~TRecordingNPC() override = default;
};

// Fixture for ships that have both a flight unit and a render unit. It catches console messages,
// supplies a hull model on disk with the Lua function that describes it, and can swap a ship's NPC
// controller for a recorder, undoing every swap in TearDown.
class PhScript : public objtest::BodiesKit {
protected:
    void SetUp() override
    {
        BodiesKit::SetUp();
        // Console lines are kept apart from Reports, which lets a test tell a mere warning from a
        // reported fault.
        Game_.Links.ConsoleMessage = [this](const std::string& text) { Console.push_back(text); };
        // The global points at a member of the fixture, so TearDown has to clear it before the
        // member is destroyed.
        GameCamera = &Game_;
        // The file name must match the "hc_hull" set by updateMeshToEngine below, whose path is
        // this same directory.
        yorv_test::WriteText(Dir + "/hc_hull.cm", shiptest::ShipModelBytes());
        M.RunCommand("function length(t) if t == nil then return 0 end return table.getn(t) end");
        // The directory is quoted for Lua and the raw string starts with a line break, which ends
        // the assignment before the mesh table begins. The function does nothing for mesh names
        // other than "hc", the one ShipAt uses.
        M.RunCommand("meshdir = " + LuaQuote(Dir) + R"lua(
mesh = { hc = { ph = { ph_Type = "small", ph_MaxVelocity = "100" } } }
function updateMeshToEngine(name)
  if name ~= "hc" then return end
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh." .. name .. ".path", meshdir)
  engine_SetVar("mesh." .. name .. ".name", "hc_hull")
  engine_SetVar("mesh." .. name .. ".physic_params.ph_Type", "small")
  engine_SetVar("mesh." .. name .. ".physic_params.ph_MaxVelocity", "100")
end
)lua");
    }
    void TearDown() override
    {
        // The recorder's pointer is taken before the original goes back, or it would be lost. The
        // original must be in place before the base TearDown, and the recorder is freed only once
        // the flight unit no longer points at it.
        for (auto& [flight, original] : Swapped_) {
            TNPCPhysicComponent* rec = flight->NPCComponent;
            flight->NPCComponent = original;
            rec->Free();
        }
        GameCamera = nullptr;
        BodiesKit::TearDown();
    }
    // Creates a named ship with the "hc" mesh, adds it to Env and places it at p. The mesh has to
    // be set before AddObjectAdv, and the flight and render units are used only after that call. A
    // failed add is recorded as a test failure but does not stop the function.
    TGameObject* ShipAt(const std::string& name, const TD3DXVector3& p)
    {
        TGameObject* o = Ship(name);
        o->StringChild("spacemodel")->SetValue("hc");
        o->StringChild("mainClass")->SetValue("TGameObject");
        o->OnCreated()->Deactivate();
        o->Find("mesh")->stringUpdate("hc");
        EXPECT_TRUE(Env.AddObjectAdv(o));
        TD3DXMatrix m = IdentityMatrix;
        m._41 = p.x;
        m._42 = p.y;
        m._43 = p.z;
        // The flight unit gets the position first and the render unit is then synced from it.
        // Moving only one of them would leave the two at different places, and range and cone
        // checks address ships by their render unit handles.
        o->GetPh()->SetMatrix(m);
        o->GetBRU()->SyncFromBPU();
        o->GetBRU()->SmartTransform(nullptr);
        return o;
    }
    // The ship's NPC controller replaced by a recording one.
    TRecordingNPC* Record(TGameObject* o)
    {
        BaseAIUnitClass* flight = o->GetPh();
        // The recorder is built on the flight unit's own parameters and roll component, so it
        // shares them with the original controller instead of having a set of its own.
        auto* rec = new TRecordingNPC(flight, &flight->PhysicParams, flight->RollComponent);
        // The original is remembered before it is overwritten, since this pair is the only way
        // TearDown can find it again.
        Swapped_.push_back({flight, flight->NPCComponent});
        flight->NPCComponent = rec;
        return rec;
    }
    // The handle is written in decimal despite the method's name, and as text, the form the script
    // functions are given here.
    std::string Hex(TGameObject* o) { return std::to_string(o->GetBRU()->Handle()); }
    std::string Eval(const std::string& e) { return LuaEvalStr(e); }

    std::vector<std::string> Console;

private:
    TGameCamera Game_;
    std::vector<std::pair<BaseAIUnitClass*, TNPCPhysicComponent*>> Swapped_;
};

// The literal is UTF-8 while the console text is in code page 1251, so it is converted once here
// to let the tests compare bytes.
const std::string TooFew = rtl::Utf8ToCp1251("Achtung!!! Мало параметров для ");

TEST_F(PhScript, TooFewArguments)
{
    ShipAt("a", {0, 0, 0});
    // Each call is one argument or more short; engine_PhGunGetting, for one, gets five of its six.
    // Counting with select tells a function that returns nothing at all from one that returns nil.
    M.RunCommand("r1 = engine_PhRange('1') r2 = engine_PhGunGetting('1', 'a', 'b', 5, '2') "
                 "n3 = select('#', engine_PhSetObjParam('a', 'p1'))");
    EXPECT_EQ(Eval("r1"), "-1");
    EXPECT_EQ(Eval("r2"), "-1");
    EXPECT_EQ(Eval("n3"), "0");
    const std::vector<std::string> want = {TooFew + "engine_PhRange()", TooFew + "engine_PhGunGetting()",
                                           TooFew + "engine_PhSetObjParam()"};
    EXPECT_EQ(Console, want);
    EXPECT_TRUE(Reports().empty());
    // This function treats a wrong count as fatal, unlike the three above, which write to the
    // console and let the script go on.
    EXPECT_THROW(M.RunCommand("engine_PhDotRangeHex('1')"), EShutdownRequested);
    EXPECT_TRUE(Reported("engine_PhDotRangeHex: n <> 2"));
}

TEST_F(PhScript, RangesRoundHalvesToEven)
{
    TGameObject* a = ShipAt("a", {0, 0, 0});
    // Ship a stands at the origin, so the distance equals x. Rounding halves up would turn 2.5
    // into 3, while 3.5 gives 4 under either rule; 2.4999 shows that values below the half still
    // go down. The float in the name keeps the two ships that expect "2" apart.
    for (const auto& [x, want] : std::vector<std::pair<float, std::string>>{{2.5f, "2"}, {3.5f, "4"}, {2.4999f, "2"}}) {
        TGameObject* b = ShipAt("b" + want + std::to_string(x), {x, 0, 0});
        M.RunCommand("r = engine_PhRange(" + LuaQuote(Hex(a)) + ", " + LuaQuote(Hex(b)) + ") h = engine_PhDotRangeHex(" +
                     LuaQuote(Hex(a)) + ", " + LuaQuote(Hex(b)) + ")");
        EXPECT_EQ(Eval("r"), want) << x;
        EXPECT_EQ(Eval("h"), want) << x;
    }
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(PhScript, AGoneShipIsAScriptErrorNamingTheFunction)
{
    TGameObject* a = ShipAt("a", {0, 0, 0});
    // The handle is above 2147483647, the largest signed 32-bit value, so the message also shows
    // that it is not turned into a negative number. The assignment after pcall proves that the
    // script continues.
    M.RunCommand("ok, msg = pcall(engine_PhRange, " + LuaQuote(Hex(a)) + ", '4000000000') went_on = 1");
    EXPECT_EQ(Eval("tostring(ok)"), "false");
    EXPECT_NE(Eval("msg").find("engine_PhRange: no render unit with the handle 4000000000"), std::string::npos)
        << Eval("msg");
    EXPECT_EQ(Eval("went_on"), "1");
    EXPECT_TRUE(Reports().empty()) << "a script error is no fault";
    // An empty id is a different case from an unknown handle: it is reported and shuts down, and
    // the text quotes both ids.
    EXPECT_THROW(M.RunCommand("engine_PhRange('', '1')"), EShutdownRequested);
    EXPECT_TRUE(Reported("function engine_PhRange(L: lua_State): Integer; cdecl; id1=\"\" or id2=\"1\""));
}

TEST_F(PhScript, TheParameterNames)
{
    TGameObject* a = ShipAt("a", {0, 0, 0});
    // The values from before the calls are the reference for the fields that the unknown name
    // "nonsense" must leave alone.
    TShipPhysicParams before;
    a->GetPh()->GetPhysicParams(before);
    M.RunCommand("engine_PhSetObjParam('a', 'P1', '300') engine_PhSetObjParam('a', 'ph_maxrollangle', '57.3') "
                 "engine_PhSetObjParam('a', 'ph_StartMoveAngle', '60') engine_PhSetObjParam('a', 'p4', '2.5') "
                 "engine_PhSetObjParam('a', 'nonsense', '7')");
    TShipPhysicParams p;
    a->GetPh()->GetPhysicParams(p);
    // One name can write two fields: P1 sets both the maximum velocity and the current one.
    EXPECT_FLOAT_EQ(p.MaxVelocity, 300);
    EXPECT_FLOAT_EQ(p.CurMaxVelocity, 300);
    // Angles arrive in degrees and are divided by 57.3, so 57.3 becomes exactly 1 radian.
    EXPECT_NEAR(p.MaxRollAngle, 1.0f, 1e-6f);
    // The start angle is stored as a cosine. With the divisor 57.3, 60 degrees gives about
    // 0.50007, and the tolerance is tight enough to tell that from an exact 0.5.
    EXPECT_NEAR(p.StartMoveCos, std::cos(60 / 57.3f), 1e-6f);
    EXPECT_FLOAT_EQ(p.RotateFading, 2.5f);
    EXPECT_FLOAT_EQ(p.AccelerateTime, before.AccelerateTime);
    EXPECT_FLOAT_EQ(p.RollFading, before.RollFading);
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
    const std::pair<const char*, const char*> bad[] = {
        {"engine_PhSetObjParam('', 'p1', '1')", "engine_PhSetObjParam: id=\"\""},
        {"engine_PhSetObjParam('a', 'p1', '')", "engine_PhSetObjParam: p2=', id=a"},
    };
    for (const auto& [code, text] : bad) {
        // Cleared for each row, so that a report left by the row before cannot satisfy this one.
        Reports().clear();
        EXPECT_THROW(M.RunCommand(code), EShutdownRequested) << code;
        EXPECT_TRUE(Reported(text)) << roottest::ReportsText();
    }
}

TEST_F(PhScript, TheGunConeIsStrict)
{
    TGameObject* gun = ShipAt("gun", {0, 0, 0});
    TGameObject* target = ShipAt("target", {500, 0, 0});
    // The barrel runs from g1 to g2, along +x, and the target lies on that same axis, so the angle
    // off the barrel is 0. A cone of 1 contains it; a cone of 0 does not, because an angle equal
    // to the limit counts as outside.
    gun->GetBRU()->AddHelper("g1", {0, 0, 0});
    gun->GetBRU()->AddHelper("g2", {10, 0, 0});
    target->GetBRU()->AddHelper("t", {0, 0, 0});
    gun->GetBRU()->SmartTransform(nullptr);
    target->GetBRU()->SmartTransform(nullptr);
    const std::string call = "engine_PhGunGetting(" + LuaQuote(Hex(gun)) + ", 'g1', 'g2', %s, " +
                             LuaQuote(Hex(target)) + ", 't')";
    auto run = [&](const char* angle) {
        std::string c = call;
        // The angle goes into the script unquoted, as a Lua number, while the other arguments are
        // strings.
        c.replace(c.find("%s"), 2, angle);
        M.RunCommand("r = " + c);
        return Eval("r");
    };
    EXPECT_EQ(run("1"), "1");
    EXPECT_EQ(run("0"), "0");
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(PhScript, TheOrdersAsTheControllerGetsThem)
{
    TGameObject* a = ShipAt("a", {0, 0, 0});
    TGameObject* helper = ShipAt("spot", {7, 8, 9});
    TRecordingNPC* rec = Record(a);
    // The sphere belongs to the ordered ship a. Its world radius is expected on top of the
    // distance given to followToObj, so 100 becomes 100 plus the radius.
    BoundingSphereStruct sphere;
    a->GetPh()->GetBoundingSphere(sphere);
    // Twelve commands go in and ten lines come out. The "circle" manoeuvre gives no order, and
    // neither does "GoToPoint" with a capital G, since command names are matched by case. A
    // "follow" without a distance uses 300, and a trailing '1' on followToObj turns on forsage. X
    // and Y need not exist, as the recorder only notes the names.
    M.RunCommand("engine_PhCommand('a', 'stop') engine_PhCommand('a', 'stop', '', '12.5') "
                 "engine_PhCommand('a', 'maneur', 'txt', 'follow', 'X') "
                 "engine_PhCommand('a', 'maneur', 'txt', 'follow', 'X', '120.5') "
                 "engine_PhCommand('a', 'maneur', 'txt', 'circle', 'X') "
                 "engine_PhCommand('a', 'followToObj', 'txt', 'X', '100') "
                 "engine_PhCommand('a', 'followToObj', 'txt', 'X', '100', '', '1') "
                 "engine_PhCommand('a', 'goToPoint', '', '1.5', '2', '3') "
                 "engine_PhCommand('a', 'GoToPoint', '', '1', '2', '3') "
                 "engine_PhCommand('a', 'teleport', '', " + LuaQuote(Hex(helper)) + ") "
                 "engine_PhCommand('a', 'goToHelperHex', '', " + LuaQuote(Hex(helper)) + ") "
                 "engine_PhCommand('a', 'approachToObj', '', 'Y')");
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
    // The same helper formats the expected text, so both sides round alike.
    const std::string withRadius = TRecordingNPC::F(100 + sphere.WorldRadius);
    const std::vector<std::string> want = {
        "velocity 0",
        "velocity 1250",
        "follow X txt 30000 kind 0",
        "follow X txt 12050 kind 0",
        "follow X txt " + withRadius + " kind 2",
        "follow X txt " + withRadius + " forsage kind 2",
        "move 150 200 300",
        "teleport 700 800 900",
        "move 700 800 900",
        "approach Y",
    };
    EXPECT_EQ(rec->Calls, want);
    // With a radius of 0 the expected lines would also match code that leaves the radius out.
    EXPECT_GT(sphere.WorldRadius, 0);
}

TEST_F(PhScript, OrdersByNameReachTheNamedShip)
{
    // The real controllers: the orders find the leader by its object's name.
    TGameObject* leader = ShipAt("leader", {0, 0, 0});
    TGameObject* wing = ShipAt("wing", {600, 0, 0});
    TGameObject* escort = ShipAt("escort", {0, 600, 0});
    TGameObject* scout = ShipAt("scout", {0, -600, 0});
    EXPECT_EQ(leader->GetBRU()->GetStrID(), "leader");
    M.RunCommand("engine_PhCommand('wing', 'maneur', '', 'follow', 'leader', '10') "
                 "engine_PhCommand('escort', 'followToObj', '', 'leader', '100') "
                 "engine_PhCommand('scout', 'approachToObj', '', 'leader')");
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
    TNPCPhysicComponent* lead = leader->GetPh()->NPCComponent;
    // Followers are listed in the order the commands were given, wing before escort; the scout
    // only approaches and is not among them.
    const std::vector<BasePhysicUnitClass*> followers = {wing->GetPh()->NPCComponent, escort->GetPh()->NPCComponent};
    EXPECT_EQ(lead->Followers, followers);
    // Both ships follow the leader, but only followToObj puts its ship in the formation; the
    // "follow" manoeuvre does not.
    EXPECT_EQ(lead->Formation, std::vector<BasePhysicUnitClass*>{escort->GetPh()->NPCComponent});
    for (TGameObject* o : {wing, escort, scout}) {
        TNPCPhysicComponent* npc = o->GetPh()->NPCComponent;
        // The state depends on the order, yet all three ships end up with a move point that
        // targets the leader's render unit.
        EXPECT_TRUE(npc->IsState(o == scout ? DOMOVETOPOINT : DOFOLLOWTOOBJECT)) << o->Name();
        TBaseRenderUnit* target = nullptr;
        EXPECT_TRUE(npc->MovePoint->GetTarget(target)) << o->Name();
        EXPECT_EQ(target, leader->GetBRU()) << o->Name();
    }
}

TEST_F(PhScript, GoToPointOnThePlayersShipUnderSelfControlSteers)
{
    TGameObject* ship = ShipAt("playership1", {0, 0, 0});
    TRecordingNPC* rec = Record(ship);
    Player->Find("selfShipControl")->stringUpdate("1");
    // While the player steers, the first two numbers become the pilot's horizontal and vertical
    // inputs and the recorder sees no move. Once selfShipControl is back at 0, the same command is
    // an ordinary point to fly to.
    M.RunCommand("engine_PhCommand('playership1', 'goToPoint', '', '0.25', '-0.5', '9')");
    IPlayerController* pilot = nullptr;
    ASSERT_TRUE(ship->GetPh()->GetPlayerControllerInterface(pilot));
    float h = 0, v = 0;
    pilot->GetInputs(h, v);
    EXPECT_FLOAT_EQ(h, 0.25f);
    EXPECT_FLOAT_EQ(v, -0.5f);
    EXPECT_TRUE(rec->Calls.empty());
    Player->Find("selfShipControl")->stringUpdate("0");
    M.RunCommand("engine_PhCommand('playership1', 'goToPoint', '', '1', '2', '3')");
    EXPECT_EQ(rec->Calls, std::vector<std::string>{"move 100 200 300"});
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
}

TEST_F(PhScript, OrderFaults)
{
    ShipAt("a", {0, 0, 0});
    // For followToObj the target name is the first extra argument, so the missing distance is read
    // as an empty sa[1] and is fatal.
    const std::pair<const char*, const char*> bad[] = {
        {"engine_PhCommand('', 'stop')", "engine_PhCommand: id=\"\""},
        {"engine_PhCommand('a', 'followToObj', '', 'X')", "phCommand: \"followToObj\" sa[1]=\"\""},
        {"engine_GetStringPhParams('1')", "engine_GetStringPhParams: Env.GetPlanetSystem(psys)=false"},
    };
    for (const auto& [code, text] : bad) {
        Reports().clear();
        EXPECT_THROW(M.RunCommand(code), EShutdownRequested) << code;
        EXPECT_TRUE(Reported(text)) << roottest::ReportsText();
    }
    Reports().clear();
    // An unknown handle in an order is an ordinary Lua error that pcall can catch, with nothing
    // reported, unlike the fatal rows above.
    M.RunCommand("ok, msg = pcall(engine_PhCommand, 'a', 'teleport', '', '99999999')");
    EXPECT_TRUE(Reports().empty()) << roottest::ReportsText();
    EXPECT_NE(Eval("msg").find("engine_PhCommand: no render unit with the handle"), std::string::npos) << Eval("msg");
}

}  // namespace
