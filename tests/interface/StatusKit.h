/*
 * Puts a test between ship state and screen: it changes statistics, speed or target through
 * SetStat, SetCur, SetSpeed and Select, advances the engine with Step, then reads the result from
 * the controls or the recorded Lua calls. SetUp grows the controls but leaves them unbound, so a
 * test finishes its own changes to the tree and then calls Bind. The names given in BuildHud are
 * the keys by which the reading helpers find controls under Desk. ShipController and the two
 * screen scales are replaced for the test and put back by TearDown, while DeskTop ends as null.
 */
#pragma once
// The status engine over a player ship of parameter nodes with a flight
// unit, and a HUD of the read-out's controls grown by hand under a desktop.
// The Lua calls it makes are recorded in calls; reads of i_sound entries are
// counted in reads.
#include <string>
#include <vector>

#include "core/CoreServices.h"
#include "game/ObjectsKit.h"
#include "interface/IE_Bars.h"
#include "interface/IE_Counters.h"
#include "interface/IE_Hud.h"
#include "interface/IE_Indicator.h"
#include "interface/IE_LabelNode.h"
#include "interface/IE_Radar.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_Start.h"
#include "interface/IE_StatusEngine.h"
#include "interface/IE_desktop.h"
#include "physics/PE_Vectors.h"
#include "NodeAdd.h"

namespace status_test {

// rec joins its arguments with spaces, nils included, because select("#") counts them; the extra
// parentheses cut select to one value. i_sound stays empty, so __index fires on every read, counts
// it and returns the key itself: play_ex(i_sound.alarm) records "play alarm" and leaves
// reads.alarm at 1.
inline const char* const LuaRecorder = R"(
calls = {}
reads = {}
local function rec(...)
  local t = {}
  for i = 1, select("#", ...) do t[#t + 1] = tostring((select(i, ...))) end
  calls[#calls + 1] = table.concat(t, " ")
end
i_sound = setmetatable({}, { __index = function(_, k) reads[k] = (reads[k] or 0) + 1 return k end })
function play_ex(s) rec("play", s) end
function SetPPParam(a, b, x) rec("pp", a, b, x) end
function showDistanceToRocket(s) rec("rocket", s) end
iGame = {}
for _, n in ipairs({"StealthModeOn", "StealthModeOff", "CorterModeOn", "CorterModeOff"}) do
  iGame[n] = function() rec(n) end
end
)";

class StatusKit : public objtest::ObjectsKit {
protected:
    void SetUp() override
    {
        IE_RegisterScriptFunctions();
        ObjectsKit::SetUp();
        M.RunCommand(LuaRecorder);
        Fraction("blue");
        Fraction("red");
        PShip = Ship("pship", "blue");
        MakePlayerShip(PShip);
        Body(PShip, 5);
        Tick();
        // The fixture keeps its own pointer to the flight unit besides the ship's "ph" link, and
        // frees it in TearDown.
        Flight = new BaseAIUnitClass();
        TShipPhysicParams p{};
        // With this limit a SetSpeed of 50 is half the top speed.
        p.MaxVelocity = 100;
        Flight->SetPhysicParams(p);
        PShip->LinkChild("ph")->SetValue(Flight);
        SetStat("shield", 100, 100);
        SetStat("armor", 100, 100);
        SetStat("durability", 100, 100);
        // Temperature starts at 0, the middle of its -100 to 100 range; the other statistics start
        // at their maximum.
        SetStat("temperature", 0, 100);
        SetStat("p_engine", 100, 100);
        SavedController = ShipController;
        // Ctl is a member, so the global must be put back before the fixture dies or it would
        // dangle.
        ShipController = &Ctl;
        SavedX = ScreenScaleX;
        SavedY = ScreenScaleY;
        ScreenScaleX = ScreenScaleY = 1;
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Desk->SetMode(IMGAME);
        // A virtual call from SetUp, not from a constructor, so a derived fixture's override is
        // the one that runs. An override that leaves Lamps null must not be combined with Lit.
        BuildHud();
    }
    void TearDown() override
    {
        ScreenScaleX = SavedX;
        ScreenScaleY = SavedY;
        ShipController = SavedController;
        if (HasFailure())
            for (const auto& r : yorv_test::Reports()) std::fprintf(stderr, "report: %s [%s]\n", r.Message.c_str(), r.Flags.c_str());
        // The global is cleared first, so that it doesn't point at the desktop while that is being
        // freed.
        DeskTop = nullptr;
        if (Desk) Desk->Free();
        // Destroys what Free released while the objects of the base fixture still stand.
        EODestroyManager().Process();
        ObjectsKit::TearDown();
        // Comes after the base tear-down because the ship's "ph" link refers to the unit until
        // then. The null check covers a set-up that stopped early.
        if (Flight) Flight->Free();
    }

    template <class T>
    T* Add(TSimpleNode* parent, const std::string& name)
    {
        return ui_test::AddNode<T>(parent, name);
    }
    // Every control of the read-out; images H = 200 high and 100 wide.
    virtual void BuildHud()
    {
        Lamps = Add<TIndicator>(Desk, "IndicatorArray");
        // Each lamp starts hidden, so Lit is false until something shows it.
        for (const auto name : IndicatorTypeNames) Add<TMegaButton>(Lamps, std::string(name))->SetVisible(false);
        Lamps->Init();
        // These get a picture size, which ClipPixels needs to turn a clip fraction into pixels.
        for (const char* name : {"Deflection", "bar_Energy", "panel_Energy", "MaxEnergy", "MinEnergy", "bar_Speed",
                                 "point_Speed", "MaxSpeed", "MinSpeed", "P_SpeedValue", "MachSpeedIcon",
                                 "bar_Temperature", "point_MaxSpeed", "cur_MaxSpeed", "itCriticalDamageValue",
                                 "P_PowerValue", "Overheat", "ForsageTransporant"})
            Image(Add<TMegaButton>(Desk, name));
        Add<TMovingNode>(Desk, "RocketLockAnimPointer");
        auto* params = Add<TMegaButton>(Desk, "ParametersPanel");
        for (const char* name : {"p_back_icon", "sp_icon", "ap_icon", "dp_icon", "sp_label", "ap_label", "dp_label"})
            Add<TMegaButton>(params, name);
        for (const char* name : {"sp_bar", "ap_bar", "dp_bar"}) Add<TActiveHelperBar>(params, name);
        auto* target = Add<TMegaButton>(Desk, "TargetPanel");
        Add<TViewportNode>(target, "TargetViewport");
        for (const char* name : {"EnemyShipInfo", "TargetAnimationPanel", "ShipName", "SpeedValue", "RangeValue",
                                 "KillMessage"})
            Add<TMegaButton>(target, name);
        for (const char* name : {"TargetDurabilityBar", "TargetArmorBar", "TargetShieldBar"})
            Add<TAHObjParamBar>(target, name);
        // A top other than 0 tells a position taken from the bar apart from one taken from the
        // screen edge; the picture spans 300 to 500.
        Control("bar_Speed")->SetTop(300);
        // What the desktop's Upload binds besides.
        Add<TAHLayer>(Desk, "spaceAH");
        Add<TCommandPanel>(Desk, "CommandPanel");
        Add<TMap>(Desk, "Map");
        Add<TVarFOV>(Desk, "FOVVariator");
        Add<TRadar>(Desk, "Radar");
        Add<TGameTimer>(Desk, "CountdownTimer");
        Add<TGameTimer>(Desk, "GameTimer");
        auto* cursor = Add<TMegaButton>(Desk, "CursorLayer");
        Add<TMegaButton>(cursor, "CursorArrow");
        Add<TMegaButton>(cursor, "CursorCentre");
    }
    static void Image(TMegaButton* b)
    {
        b->SetImageHeight(200);
        b->SetImageWidth(100);
    }
    void Bind() { Desk->Upload(); }
    // Dereferenced without a check, so the desktop must already have its status engine.
    TStatusEngine& Status() { return *Desk->StatusEngine; }
    // Advances the status engine alone; the game objects don't move on with it.
    void Step(float dt = 16) { Status().Tick(dt); }

    // A rate statistic of the player's ship as cur / max (min -max).
    void SetStat(const char* name, float cur, float max)
    {
        TGameObjectParam* p = Stat(PShip, name);
        // The limits go in before the current value, so it is never paired with the old range.
        // SetStat("armor", 50, 200) gives 50 within -200 to 200.
        p->Max()->SetValue(max);
        p->Min()->SetValue(-max);
        p->Cur()->SetValue(cur);
    }
    // Leaves the limits alone: after SetUp, SetCur("shield", 25) means 25 of 100.
    void SetCur(const char* name, float cur) { Stat(PShip, name)->Cur()->SetValue(cur); }
    static void SetSpeed(BaseAIUnitClass* ph, float speed)
    {
        // The vector is made on first use. The whole speed lies on z, so the vector's length is
        // the absolute value of speed.
        if (!ph->VelocityVector) ph->VelocityVector = new TPhVector();
        ph->SetVelocityVector({0, 0, speed});
    }
    void Select(TBaseGameObject* obj)
    {
        // The cast is unchecked and relies on "selected" being a link parameter.
        static_cast<TGameObjectLinkParam*>(Player->Find("selected"))->SetValue(obj);
    }

    // Null when the name is missing or the node is of another class. Text, Alpha and ClipPixels
    // use the result unchecked, so they need a name that exists.
    TMegaButton* Control(const std::string& name)
    {
        bool notFound = false;
        return dynamic_cast<TMegaButton*>(Desk->GetChild(notFound, name, false));
    }
    // For nodes read through another class, such as ControlAs<TActiveHelperBar>("sp_bar"); null on
    // a class mismatch.
    template <class T>
    T* ControlAs(const std::string& name)
    {
        bool notFound = false;
        return dynamic_cast<T*>(Desk->GetChild(notFound, name, false));
    }
    bool Lit(int32_t type) { return Lamps->Lamp(type)->Visible; }
    std::string Text(const std::string& name) { return Control(name)->GetText(); }
    // The percentage the image's alpha was set from.
    int32_t Alpha(const std::string& name)
    {
        const uint32_t a = Control(name)->ImageColor >> 24;
        // Inverts SetAlpha by trying each percentage and comparing the top byte, so the rounding
        // is the same as in the real conversion. The lowest match wins, and -1 means no percentage
        // gives this alpha.
        for (int32_t p = 0; p <= 100; ++p) {
            uint32_t c = 0;
            TPolygonNode::SetAlpha(c, p);
            if (c >> 24 == a) return p;
        }
        return -1;
    }
    // An image clip in image pixels (of 200 or 100).
    int32_t ClipPixels(const std::string& name, float TImageNode::* clip)
    {
        TMegaButton* b = Control(name);
        // Top and bottom clips scale with the height, the others with the width: 0.25 is 50 pixels
        // of 200, or 25 of 100. Rounding to nearest absorbs float error that a plain cast would
        // turn into one pixel less.
        const bool vertical = clip == &TImageNode::ClipTop || clip == &TImageNode::ClipBottom;
        return static_cast<int32_t>(std::lround((b->*clip) * static_cast<float>(vertical ? b->ImageHeight : b->ImageWidth)));
    }
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        const int n = static_cast<int>(LuaNumber("#calls"));
        // Lua arrays count from 1, hence the inclusive bound.
        for (int i = 1; i <= n; ++i) out.push_back(LuaEvalStr("calls[" + std::to_string(i) + "]"));
        return out;
    }
    // The calls beginning with prefix.
    std::vector<std::string> CallsOf(const std::string& prefix)
    {
        std::vector<std::string> out;
        // rfind from position 0 can match only at the start, so this is a prefix test; order is
        // kept.
        for (const auto& c : Calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // The recorders look up calls and reads as globals at each call, so they fill the new tables.
    void ClearCalls() { M.RunCommand("calls = {} reads = {}"); }
    // A key that was never read is nil and counts as 0. The key is pasted into Lua source, so it
    // must be a valid identifier.
    int Reads(const std::string& key) { return static_cast<int>(LuaNumber("reads." + key + " or 0")); }

    TGameObject* PShip = nullptr;
    BaseAIUnitClass* Flight = nullptr;
    TDeskTop* Desk = nullptr;
    TIndicator* Lamps = nullptr;
    TShipController Ctl;
    TShipController* SavedController = nullptr;
    float SavedX = 1, SavedY = 1;
};

}  // namespace status_test
