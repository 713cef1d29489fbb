// One tick of the cockpit read-out (the player's ship with its parameters
// and a flight unit, every control of the read-out and the 35 lamps bound,
// an enemy ship selected) against writing the same values straight into
// the same controls, and against the one Lua call the tick makes. Per tick.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "game/ge_mesh.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_pools.h"
#include "interface/IE_Bars.h"
#include "interface/IE_Counters.h"
#include "interface/IE_Hud.h"
#include "interface/IE_Radar.h"
#include "interface/IE_Indicator.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_Start.h"
#include "interface/IE_StatusEngine.h"
#include "interface/IE_desktop.h"
#include "physics/PE_BaseAIUnit.h"
#include "scene/RE_Ship.h"
#include "tests/interface/NodeAdd.h"

namespace {

// Make adds these straight under the desk. BM_DirectWrites finds many of them again by the same
// spelling and uses the pointers unchecked, so a name changed here has to change there too.
const char* const DeskControls[] = {"Deflection",   "bar_Energy",     "panel_Energy",      "MaxEnergy",
                                    "MinEnergy",    "bar_Speed",      "point_Speed",       "MaxSpeed",
                                    "MinSpeed",     "P_SpeedValue",   "MachSpeedIcon",     "bar_Temperature",
                                    "point_MaxSpeed", "cur_MaxSpeed", "itCriticalDamageValue", "P_PowerValue",
                                    "Overheat",     "ForsageTransporant"};

// Holds one complete cockpit. Make must run before anything else and Free after the last use,
// since there is no destructor to do it. The globals LuaMachine, ShipController and DeskTop point
// into this object meanwhile, so only one may be live at a time and it must not move.
struct TCockpit {
    TLuaMachine M;
    TGameObject* Ship = nullptr;
    TGameObject* Enemy = nullptr;
    TDeskTop* Desk = nullptr;
    TIndicator* Lamps = nullptr;
    TShipController Ctl;
    TShipController* SavedCtl = nullptr;
    // Raw pointers to what Body made, kept so that Free can release the bodies and flight units
    // after the game objects that refer to them.
    std::vector<TBaseRenderUnit*> Units;
    std::vector<BaseAIUnitClass*> Flights;

    template <class T>
    T* Add(TSimpleNode* parent, const std::string& name)
    {
        return ui_test::AddNode<T>(parent, name);
    }
    // Gives a ship its body, placed at x on the X axis, and a flight unit linked under "ph". Apart
    // from MaxVelocity the physical parameters keep their value-initialised state.
    void Body(TBaseGameSceneObject* obj, float x)
    {
        auto* u = new ShipClass();
        u->InitBRU(nullptr);
        TD3DXMatrix m = IdentityMatrix;
        m._41 = x;
        u->SetBaseMatrix(m);
        u->SmartTransform(nullptr);
        Units.push_back(u);
        obj->SetBRUHex(u);
        auto* ph = new BaseAIUnitClass();
        TShipPhysicParams p{};
        p.MaxVelocity = 100;
        ph->SetPhysicParams(p);
        obj->LinkChild("ph")->SetValue(ph);
        Flights.push_back(ph);
    }
    // The limits go in before the current value, so the value is set against its final range: cur
    // 60 and max 100 give 60 within -100 to 100.
    void Param(TGameObject* obj, const char* name, float cur, float max)
    {
        TGameObjectParam* p = obj->Params()->Param(name);
        p->Max()->SetValue(max);
        p->Min()->SetValue(-max);
        p->Cur()->SetValue(cur);
    }
    void Make()
    {
        IE_RegisterScriptFunctions();
        GE_InstallMeshTable();
        RE_InstallSceneUnits();
        M.Init();
        M.SetErrorEcho(false);
        // The global has to name this machine before objects and controls are made, as code
        // outside this struct reaches Lua through it.
        LuaMachine = &M;
        // Stubs for the names that scripts call. SetPPParam has an empty body, so BM_BlurCall
        // measures running the command and not the work of an effect.
        M.RunCommand("i_sound = { event_critical_damage = 'c' } function play_ex(s) end "
                     "function SetPPParam(a, b, x) end J = {} function setHook(p, c) end function emptyHook() end");
        CreateObjManagers();
        CreateGlobalObjects();
        CreateGlobalLists();
        // The fractions exist before the ships because each ship names its own by text. Two
        // different ones put the player and the enemy on separate sides.
        for (const char* f : {"blue", "red"}) NewGameNode<TFraction>(f, GetRootList("fractions"));
        Ship = NewGameNode<TGameObject>("s", GetRootList("obj"));
        Ship->Find("fraction")->stringUpdate("blue");
        Enemy = NewGameNode<TGameObject>("e", GetRootList("obj"));
        Enemy->Find("fraction")->stringUpdate("red");
        GamePlayer()->Find("ship")->stringUpdate("s");
        // One pass of 125 ms over the object lists, in this order, takes the new ships through
        // their creation before bodies and parameters are attached. A list that does not exist is
        // skipped.
        for (const char* list : {"created", "linked", "created2", "ticked", "deleted"})
            if (TBaseGameObject* l = GetRootList(list)) l->Tick(125);
        Body(Ship, 0);
        Body(Enemy, 800);
        Enemy->SetSOClass(2);
        // Both ships get 60 of 100 in the three bars' parameters; temperature and engine power are
        // set for the player's ship alone.
        for (TGameObject* o : {Ship, Enemy})
            for (const char* name : {"shield", "armor", "durability"}) Param(o, name, 60, 100);
        Param(Ship, "temperature", 20, 100);
        Param(Ship, "p_engine", 50, 100);
        // The cast is unchecked, so "selected" must be a link parameter. Without this target the
        // tick would have no enemy to show in the target panel.
        static_cast<TGameObjectLinkParam*>(GamePlayer()->Find("selected"))->SetValue(Enemy);
        // The former controller is remembered because Free has to put it back before Ctl goes away
        // with this struct.
        SavedCtl = ShipController;
        ShipController = &Ctl;

        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Desk->SetMode(IMGAME);
        Lamps = Add<TIndicator>(Desk, "IndicatorArray");
        for (const auto name : IndicatorTypeNames) Add<TMegaButton>(Lamps, std::string(name));
        // Init comes after the lamp buttons have been added, one for each entry of
        // IndicatorTypeNames, so that it can find them among its children.
        Lamps->Init();
        for (const char* name : DeskControls) {
            auto* b = Add<TMegaButton>(Desk, name);
            // A known image size for every control; the clip rows 80 and 84 written by
            // BM_DirectWrites lie inside the height of 200.
            b->SetImageHeight(200);
            b->SetImageWidth(100);
        }
        Add<TMovingNode>(Desk, "RocketLockAnimPointer");
        auto* params = Add<TMegaButton>(Desk, "ParametersPanel");
        for (const char* name : {"p_back_icon", "sp_icon", "ap_icon", "dp_icon", "sp_label", "ap_label", "dp_label"})
            Add<TMegaButton>(params, name);
        for (const char* name : {"sp_bar", "ap_bar", "dp_bar"}) Add<TActiveHelperBar>(params, name);
        auto* target = Add<TMegaButton>(Desk, "TargetPanel");
        Add<TViewportNode>(target, "TargetViewport");
        for (const char* name :
             {"EnemyShipInfo", "TargetAnimationPanel", "ShipName", "SpeedValue", "RangeValue", "KillMessage"})
            Add<TMegaButton>(target, name);
        // BM_DirectWrites casts these and the three panel bars alike to TActiveHelperBar, so both
        // bar types must remain convertible to it.
        for (const char* name : {"TargetDurabilityBar", "TargetArmorBar", "TargetShieldBar"})
            Add<TAHObjParamBar>(target, name);
        Add<TAHLayer>(Desk, "spaceAH");
        Add<TCommandPanel>(Desk, "CommandPanel");
        Add<TMap>(Desk, "Map");
        Add<TVarFOV>(Desk, "FOVVariator");
        Add<TRadar>(Desk, "Radar");
        Add<TGameTimer>(Desk, "CountdownTimer");
        Add<TGameTimer>(Desk, "GameTimer");
        Add<TMegaButton>(Add<TMegaButton>(Desk, "CursorLayer"), "CursorArrow");
        // Upload runs once the tree is complete, so it covers every control added above.
        Desk->Upload();
    }
    // Also asked for controls nested in panels, such as "sp_icon" inside "ParametersPanel". The
    // result is null when the node is not a TMegaButton, and callers do not test for it.
    TMegaButton* Control(const char* name)
    {
        bool notFound = false;
        return dynamic_cast<TMegaButton*>(Desk->GetChild(notFound, name, false));
    }
    // Takes down in dependency order: the globals are reset first, then the desk and game objects
    // go, then the bodies, the managers and the queued destructions. The flight units follow once
    // no ship links to them, and LuaMachine is cleared last so that the earlier steps still have a
    // machine.
    void Free()
    {
        ShipController = SavedCtl;
        DeskTop = nullptr;
        Desk->Free();
        FreeGlobalObjects();
        // DiscardBRU tells whether the body may be freed here; when it returns false the body is
        // left alone.
        for (TBaseRenderUnit* u : Units)
            if (u->DiscardBRU()) u->Free();
        FreeObjManagers();
        EODestroyManager().Process();
        for (BaseAIUnitClass* ph : Flights) ph->Free();
        LuaMachine = nullptr;
    }
};

void BM_StatusTick(benchmark::State& state)
{
    TCockpit c;
    c.Make();
    // Only the tick is timed. The loop changes no parameter or position itself, so the figure is
    // for a read-out whose inputs stay the same from tick to tick.
    for (auto _ : state) {
        c.Desk->StatusEngine->Tick(16);
        benchmark::DoNotOptimize(c.Desk->StatusEngine->LastShield);
    }
    c.Free();
}
BENCHMARK(BM_StatusTick)->Unit(benchmark::kMicrosecond);

// The values the tick writes, written straight into controls held by
// pointer: no reading of the game, no lookups, no Lua.
void BM_DirectWrites(benchmark::State& state)
{
    TCockpit c;
    c.Make();
    // The lists overlap on purpose of the work they stand for: "P_SpeedValue" is in labels and in
    // riders, so it gets a text and a position in each iteration.
    std::vector<TMegaButton*> labels, images;
    for (const char* n : {"sp_label", "ap_label", "dp_label", "itCriticalDamageValue", "P_SpeedValue", "MaxSpeed",
                          "MinSpeed", "cur_MaxSpeed", "P_PowerValue", "MaxEnergy", "ShipName", "SpeedValue",
                          "RangeValue"})
        labels.push_back(c.Control(n));
    for (const char* n : {"point_Speed", "bar_Speed", "point_MaxSpeed", "bar_Energy", "bar_Temperature"})
        images.push_back(c.Control(n));
    std::vector<TActiveHelperBar*> bars;
    for (const char* n : {"sp_bar", "ap_bar", "dp_bar", "TargetDurabilityBar", "TargetArmorBar", "TargetShieldBar"})
        bars.push_back(dynamic_cast<TActiveHelperBar*>(c.Control(n)));
    std::vector<TMegaButton*> riders;
    for (const char* n : {"P_SpeedValue", "cur_MaxSpeed", "MinSpeed", "MaxSpeed", "P_PowerValue", "MinEnergy",
                          "MaxEnergy"})
        riders.push_back(c.Control(n));
    TMegaButton* icons[] = {c.Control("sp_icon"), c.Control("ap_icon"), c.Control("dp_icon")};
    for (auto _ : state) {
        for (TActiveHelperBar* b : bars) b->BarValue = 0.6f;
        // The text is "60" every time, so from the second iteration on the labels already hold it.
        for (TMegaButton* b : labels) SetTextIfChanged(*b, "60");
        for (TMegaButton* b : icons) b->SetImageAlpha(50);
        for (TMegaButton* b : images) {
            b->SetClipTop(80);
            b->SetClipBottom(84);
        }
        for (TMegaButton* b : riders) {
            b->SetTop(380);
            b->SetLeft(61);
        }
        // Indices 0 to 25 of the 35 lamps, so the index stays within the array.
        for (int32_t t = 0; t < 26; ++t) c.Lamps->TurnOff(t);
        benchmark::DoNotOptimize(bars.front()->BarValue);
    }
    c.Free();
}
BENCHMARK(BM_DirectWrites)->Unit(benchmark::kMicrosecond);

// The speed blur's call, which the tick makes every time.
void BM_BlurCall(benchmark::State& state)
{
    TCockpit c;
    c.Make();
    // The command string is built inside the timed loop, so formatting the power and joining the
    // text count towards the result as well as the Lua run.
    for (auto _ : state)
        c.M.RunCommand("SetPPParam(\"radian_blur\", \"radian_blur_power\", " + TStatusEngine::BlurPowerText(0.6f) +
                       ")");
    c.Free();
}
BENCHMARK(BM_BlurCall)->Unit(benchmark::kMicrosecond);

}  // namespace
