/*
 * Lets Lua scripts drive the game and its interface through one function, engine_Serv, called with
 * a service word, a command word and parameters, all as texts. The call copies them into a shared
 * store, finds the service in a table and runs its handler, which reads the parameters back
 * through P and returns how many result texts it left in Results. An unknown word is reported
 * through ServError and gives no results. A missing target or a malformed number throws instead,
 * and engine_Serv turns that into a "critical error" report. The store is shared by all calls, so
 * a nested call would overwrite the parameters of the outer one.
 */
#include "interface/IE_Serv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/CoreServices.h"
#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_BGU.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "physics/PE_BaseAIUnit.h"
#include "interface/IE_Cursor.h"
#include "interface/IE_GameTimer.h"
#include "interface/IE_Helpers.h"
#include "interface/IE_Indicator.h"
#include "interface/IE_Radar.h"
#include "interface/IE_ShipController.h"
#include "interface/IE_Start.h"
#include "interface/IE_desktop.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

namespace {

// Both stores live for the whole run and are never cleared: a parameter a
// call leaves out reads as what an earlier call put in its slot.
std::array<std::string, ServStoreSize> Args;
// Handlers fill this from slot 0. Only as many slots as the handler's return value are pushed to
// Lua, so old texts further on do no harm.
std::array<std::string, ServStoreSize> Results;
// Counts the service and the command too: a call with "GUNS", "SELECT", "2" gives 3, and P(1) is
// then Args[2], the text "2".
int32_t ArgCount = 0;

const std::string& Service() { return Args[0]; }
const std::string& Command() { return Args[1]; }
// Parameter i (1 = the first after the command).
const std::string& P(int i) { return Args[static_cast<size_t>(i + 1)]; }

// Describes the current call from the shared store, so it has to be called before another call
// replaces the texts. It yields no results by itself: the handlers return 0 after it.
void ServError(const std::string& message)
{
    std::string text = "engine_Serv fault - " + message + "; Service: " + Service() + ", Command: " + Command() +
                       ", ParamCount= " + rtl::IntToStr(ArgCount);
    // Lists what this call passed, not what the handler may have read: a parameter left out keeps
    // its older text in the store, and that text does not show up here.
    if (ArgCount > 2) {
        text += "; Params: ";
        for (int32_t i = 2; i < ArgCount; ++i) text += "\"" + Args[static_cast<size_t>(i)] + "\";";
    }
    ReportError(text, "mhl");
}

// Returns 0, the number of results, so that a handler can end with it in a single return
// statement.
int IncorrectCommand()
{
    ServError("incorrect command (" + Command() + ")");
    return 0;
}

// The Require functions throw instead of returning null, so handlers can use the result directly.
// The exception ends the handler at that point and engine_Serv reports it.
TDeskTop& RequireDesktop()
{
    if (!DeskTop) throw std::runtime_error("no desktop");
    return *DeskTop;
}

TiTools& RequireTools()
{
    if (!iTools) throw std::runtime_error("no interface tools");
    return *iTools;
}

int ServGame()
{
    const std::string& c = Command();
    // Relies on CoreShutdown not coming back: if it did, QUIT would run on through the chain below
    // and be reported as an incorrect command. The shutdown exception passes through engine_Serv
    // for this reason.
    if (c == "QUIT") CoreShutdown(0);
    if (c == "SPEEDUP") {
        // From 1 the steps go to 5, 9, 13 and so on, with no upper limit here. SPEEDDOWN takes a
        // step back only from 5 or more, so a scale of 4.5 stays as it is.
        TimeScale += 4.0f;
    } else if (c == "SPEEDDOWN") {
        // The scale never goes below 1 by this command.
        if (TimeScale - 1.0f >= 4.0f) TimeScale -= 4.0f;
    } else if (c == "TIMEWARPON") {
        RequireTools().FrameTimeCapOn = true;
    } else if (c == "TIMEWARPOFF") {
        RequireTools().FrameTimeCapOn = false;
    } else {
        return IncorrectCommand();
    }
    return 0;
}

int ServCamera()
{
    const std::string& c = Command();
    if (c != "ROTATE" && c != "MODDINGROTATE") return IncorrectCommand();
    // engine_Serv upper-cases only the service and the command, so a handler that compares a
    // parameter with fixed words has to do it for that parameter.
    const std::string p1 = rtl::UpperCase(P(1));
    if (p1 == "ON") RequireDesktop().SetMouseRotate(true);
    else if (p1 == "OFF") RequireDesktop().SetMouseRotate(false);
    else ServError("incorrect subcommand (" + p1 + ")");
    return 0;
}

int ServDesktop()
{
    const std::string& c = Command();
    if (c == "SETCOLOR") {
        // Text that does not parse becomes -1 and is refused below, which means that a literal
        // "-1" is refused too.
        const int32_t index = rtl::ParseInt(P(1)).value_or(-1);
        if (index == -1) {
            ServError("incorrect color index (" + P(1) + ")");
            return 0;
        }
        if (!SysColorTable) throw std::runtime_error("no colour table");
        SysColorTable->SetColorValue(index, P(2));
        return 0;
    }
    if (c == "MODE") {
        // The position decides the mode number, which is the index plus one: IMGAME is 1 and
        // IMHIDEINTERFACE is 9. A new word must go at the place of its number, and the loop bound
        // below must grow with the table.
        static const char* const modes[] = {"IMGAME", "IMSHELL", "IMSHELLOVERCINEMA", "IMBLACK", "IMLOADING",
                                            "IMCINEMA", "IMCUTSCENE", "IMSPACE", "IMHIDEINTERFACE"};
        const std::string p1 = rtl::UpperCase(P(1));
        for (uint8_t i = 0; i < 9; ++i) {
            if (p1 == modes[i]) {
                RequireDesktop().SetMode(static_cast<uint8_t>(i + 1));
                return 0;
            }
        }
        ServError("incorrect interface mode (" + p1 + ")");
        return 0;
    }
    if (c == "PRINTTREE") {
        // In the order of the F_ enumerators in IE_SensNode.cpp, because the index is stored as
        // the filter; the loop bound below is the length of this table.
        static const char* const filters[] = {"ALL", "MOUSEWELL", "KEYBUTTON", "MOUSEBUTTON",
                                              "MOUSEMOVE", "PAINT", "TICK"};
        const std::string p1 = rtl::UpperCase(P(1));
        for (uint8_t i = 0; i < 7; ++i) {
            if (p1 == filters[i]) {
                // Must be set before WriteTree, since the nodes read the filter while they decide
                // whether to be dumped. It keeps this value after the dump.
                RequireTools().TreeDumpFilter = i;
                RequireDesktop().WriteTree(p1);
                return 0;
            }
        }
        ServError("incorrect WriteTree Flag (" + p1 + ")");
        return 0;
    }
    if (c == "PLAYVIDEO") {
        RequireDesktop().PlayVideo(P(1), P(2));
        return 0;
    }
    if (c == "STOPVIDEO") {
        RequireDesktop().StopVideo();
        return 0;
    }
    return IncorrectCommand();
}

// ISEXIST answers "0" for any directive; the parameters are not read.
int ServDirective()
{
    if (Command() != "ISEXIST") return IncorrectCommand();
    Results[0] = "0";
    return 1;
}

int ServInterface()
{
    if (Command() != "RESETINDICATORS") return IncorrectCommand();
    // Before Upload bound the array there is nothing to reset: a fault.
    TIndicator* lamps = RequireDesktop().IndicatorArray();
    if (!lamps) throw std::runtime_error("no indicator array");
    lamps->ResetAll();
    return 0;
}

// The player's ship: the object held by the player's "ship" link; nullptr
// when there is none.
TBaseGameObject* PlayerShip()
{
    TPlayer* player = GamePlayer();
    return player ? player->getShip() : nullptr;
}

// The cheat step on one of the ship's statistics: it stops changing, then
// loses a tenth of its maximum.
void DecreaseShipParam(const char* name)
{
    // Without a ship the step would read through nil, which cannot be
    // caught here: checked, so it ends as the critical error.
    TBaseGameObject* ship = PlayerShip();
    if (!ship) throw std::runtime_error("no player ship");
    // A missing "param" child and one of another class both give nullptr here, and both end in the
    // same error as an unknown parameter name.
    auto* params = dynamic_cast<TGameObjectParams*>(ship->Find("param"));
    TGameObjectParam* param = params ? params->Param(name) : nullptr;
    if (!param) throw std::runtime_error(std::string("the player ship has no parameter ") + name);
    DecreaseRateParam(*param);
}

// SHOW is accepted and does nothing, so scripts that send it get no error report. The three DEC
// commands need a player ship and fail without one.
int ServDebug()
{
    const std::string& c = Command();
    if (c == "SHOW") return 0;
    if (c == "SHOWSOUNDDATA" || c == "HIDESOUNDDATA") {
        // Stores the result of the comparison: true for SHOWSOUNDDATA, false for HIDESOUNDDATA.
        RequireDesktop().SoundOverlay = c == "SHOWSOUNDDATA";
        return 0;
    }
    if (c == "REFRESHTITS") {
        RequireTools().RefreshTextureStats();
        return 0;
    }
    if (c == "DECARMOR") DecreaseShipParam("armor");
    else if (c == "DECSHIELD") DecreaseShipParam("shield");
    else if (c == "DECDURABILITY") DecreaseShipParam("durability");
    else return IncorrectCommand();
    return 0;
}

// TIMER and MISSIONTIMER: the desktop's timer of that service, bound at
// Upload.
int ServTimer(TGameTimer* (TDeskTop::*bound)() const)
{
    const std::string& c = Command();
    // Tested before the timer is looked up, so that a mistyped command is reported as such even
    // when no timer is bound yet.
    if (c != "SET" && c != "STOP" && c != "GET") return IncorrectCommand();
    // Before Upload there is no timer to drive: the call fails, checked
    // here rather than reaching through a null node.
    TGameTimer* timer = (RequireDesktop().*bound)();
    if (!timer) throw std::runtime_error("timer not bound");
    if (c == "SET") {
        // SET insists on an integer and otherwise leaves the timer untouched, since the check
        // comes before SetTime.
        const auto seconds = rtl::ParseInt(P(1));
        if (!seconds) throw std::invalid_argument("not an integer: " + P(1));
        timer->SetTime(*seconds);
        return 0;
    }
    if (c == "STOP") {
        timer->Stop();
        return 0;
    }
    // The seconds go back to Lua as decimal text, like all results of these services.
    Results[0] = rtl::IntToStr(timer->GetSeconds());
    return 1;
}

int ServCountdownTimer()
{
    return ServTimer(&TDeskTop::CountdownTimer);
}

// The names cross over: MISSIONTIMER drives the desktop's GameTimer, while the service called
// TIMER drives its CountdownTimer.
int ServMissionTimer()
{
    return ServTimer(&TDeskTop::GameTimer);
}

int ServCursor()
{
    const std::string& c = Command();
    // The cursor is reached through its own accessor, so these commands do not ask for a desktop.
    TICursor& cursor = ICursor();
    if (c == "INIT") {
        // INIT prepares the cursor and its sequencer together; SHOW and HIDE here act on the
        // cursor alone, and the sequencer has its own service for them.
        cursor.Init();
        CursorSequencer().Init();
    } else if (c == "SHOW") {
        cursor.Show();
    } else if (c == "HIDE") {
        cursor.Hide();
    } else if (c == "CHANGE") {
        cursor.Change(P(1));
    } else if (c == "SETPOS") {
        // A coordinate that does not parse counts as 0 instead of failing the call, unlike the
        // parameters read through IntParam.
        cursor.SetX(rtl::ParseInt(P(1)).value_or(0));
        cursor.SetY(rtl::ParseInt(P(2)).value_or(0));
    } else {
        return IncorrectCommand();
    }
    return 0;
}

int ServSequencer()
{
    const std::string& c = Command();
    if (c == "SHOW") CursorSequencer().Show();
    else if (c == "HIDE") CursorSequencer().Hide();
    else return IncorrectCommand();
    return 0;
}

// An integer parameter: text that is not one fails the call.
int32_t IntParam(int i)
{
    const auto value = rtl::ParseInt(P(i));
    if (!value) throw std::invalid_argument("not an integer: " + P(i));
    return *value;
}

// A number parameter ('.' the decimal point); anything else fails the call
// like the integers do.
float NumberParam(int i)
{
    const auto value = rtl::ParseFloat(P(i));
    if (!value) throw std::invalid_argument("not a number: " + P(i));
    return static_cast<float>(*value);
}

TShipController& RequireShipController()
{
    if (!ShipController) throw std::runtime_error("no ship controller");
    return *ShipController;
}

TPlayer& RequirePlayer()
{
    TPlayer* player = GamePlayer();
    if (!player) throw std::runtime_error("no player");
    return *player;
}

// The flight unit of the player's ship ("ph").
BaseAIUnitClass& RequireFlightUnit()
{
    // No player, no ship and a ship that is not a scene object all give nullptr here, because
    // dynamic_cast passes null through. The single check below covers them together with a missing
    // flight unit.
    auto* ship = dynamic_cast<TBaseGameSceneObject*>(PlayerShip());
    BaseAIUnitClass* ph = ship ? ship->GetPh() : nullptr;
    if (!ph) throw std::runtime_error("the player has no ship with a flight unit");
    return *ph;
}

// Returns false when the word is not a strafe word, which lets both callers in ServPhysics use it
// as the last step before they report an error. The flight unit is asked for only after a word has
// matched.
bool Strafe(const std::string& p1)
{
    if (p1 == "STRAFERIGHT") RequireFlightUnit().StrafeRight();
    else if (p1 == "STRAFELEFT") RequireFlightUnit().StrafeLeft();
    else if (p1 == "STRAFESTOP") RequireFlightUnit().StrafeStop();
    else return false;
    return true;
}

int ServPhysics()
{
    const std::string& c = Command();
    const std::string p1 = rtl::UpperCase(P(1));
    if (c == "SHIP") {
        if (p1 == "ROTATELEFT") RequireFlightUnit().RotateLeft(0.0f);
        else if (p1 == "ROTATERIGHT") RequireFlightUnit().RotateRight(0.0f);
        else if (p1 == "TURNRIGHT") RequireFlightUnit().TurnRight();
        else if (p1 == "TURNLEFT") RequireFlightUnit().TurnLeft();
        else if (p1 == "STOPROTATE") RequireFlightUnit().StopRotate();
        else if (!Strafe(p1)) ServError("incorrect method (" + p1 + ")");
        return 0;
    }
    if (c == "COCKPITCAMERA") {
        // The rotation words turn the cockpit camera, but the strafe words of this command still
        // move the player's ship, through Strafe.
        IPilotLinks& camera = PilotLinks();
        if (p1 == "ROTATELEFT") camera.RotateLeft(1.0f);
        else if (p1 == "ROTATERIGHT") camera.RotateRight(1.0f);
        else if (p1 == "ROTATEUP") camera.RotateUp(1.0f);
        else if (p1 == "ROTATEDOWN") camera.RotateDown(1.0f);
        else if (p1 == "ROTATERESET") camera.RotateReset();
        else if (!Strafe(p1)) ServError("incorrect method (" + p1 + ")");
        return 0;
    }
    return IncorrectCommand();
}

int ServShip()
{
    const std::string& c = Command();
    const std::string p1 = rtl::UpperCase(P(1));
    if (c == "SPEED") {
        // Asked for before the word is looked at, so without a controller even an unknown word
        // ends as a critical error. FORCING and MODE look at the word first.
        TShipController& ctl = RequireShipController();
        if (p1 == "UP") ctl.SpeedUp();
        else if (p1 == "DOWN") ctl.SpeedDown();
        else if (p1 == "MIN") ctl.SpeedMin();
        else if (p1 == "MAX") ctl.SpeedMax();
        else if (p1 == "NORM") ctl.SpeedNorm();
        else if (p1 == "SET") ctl.SetSpeed(IntParam(2));
        else ServError("incorrect parameter (" + p1 + ")");
        return 0;
    }
    if (c == "FORCING") {
        // OFF does not clear the regime but sets TPlayerShipBaseRegime through the same setter.
        if (p1 == "ON") RequirePlayer().setPShipRegimeForsage(TPlayerShipForsageRegime::StaticClass());
        else if (p1 == "OFF") RequirePlayer().setPShipRegimeForsage(TPlayerShipBaseRegime::StaticClass());
        else ServError("incorrect parameter");
        return 0;
    }
    if (c == "MODE") {
        // Two independent groups: ATTACK, DEFEND and NORMAL go to setPShipRegime, the heat and
        // freeze words to setPShipRegime2. NORMAL therefore does not touch the second setting;
        // NOHEATNOFREEZE is the word for that. TURN goes to the ship controller instead of the
        // player.
        if (p1 == "TURN") RequireShipController().ToggleRegime();
        else if (p1 == "ATTACK") RequirePlayer().setPShipRegime(TPlayerShipAttackRegime::StaticClass());
        else if (p1 == "DEFEND") RequirePlayer().setPShipRegime(TPlayerShipDefenceRegime::StaticClass());
        else if (p1 == "NORMAL") RequirePlayer().setPShipRegime(TPlayerShipBaseRegime::StaticClass());
        else if (p1 == "HEAT") RequirePlayer().setPShipRegime2(TPlayerShipHeatRegime::StaticClass());
        else if (p1 == "FREEZE") RequirePlayer().setPShipRegime2(TPlayerShipFreezeRegime::StaticClass());
        else if (p1 == "NOHEATNOFREEZE")
            RequirePlayer().setPShipRegime2(TPlayerShipStabilizationRegime::StaticClass());
        else ServError("incorrect param (" + p1 + ")");
        return 0;
    }
    return IncorrectCommand();
}

int ServMouse()
{
    const std::string& c = Command();
    // The time parameter may be written with a fraction, which is cut off towards zero: "33.9"
    // sets a period of 33.
    if (c == "SETSENSPARAM") RequireShipController().SetSensitivity(NumberParam(1));
    else if (c == "SETTIMEPARAM") RequireShipController().SetSamplePeriod(static_cast<int32_t>(std::trunc(NumberParam(1))));
    else return IncorrectCommand();
    return 0;
}

TAHLayer& RequireMarkerLayer()
{
    TAHLayer* layer = RequireDesktop().SpaceAH();
    if (!layer) throw std::runtime_error("no marker layer");
    return *layer;
}

int ServTarget()
{
    const std::string& c = Command();
    if (c == "MATCHSPEED") {
        RequireShipController().ToggleMatchSpeed();
        return 0;
    }
    if (c == "MATCHTIME") {
        RequireShipController().SetMatchTime(IntParam(1));
        return 0;
    }
    if (c == "GETID") {
        TBaseGameObject* selected = RequirePlayer().getSelected();
        // With nothing selected the result is an empty text, still one value, so the script always
        // gets a string unless the call fails for want of a player.
        Results[0] = selected ? selected->Name() : std::string();
        return 1;
    }
    using TSelect = void (*)(TAHLayer&);
    // The lambdas capture nothing and so convert to plain function pointers. SETID can still read
    // its parameter because P goes to the file-wide store.
    static const std::pair<const char*, TSelect> Selections[] = {
        {"NEXTENEMY", [](TAHLayer& l) { l.NextEnemy(true); }},
        {"NEXTFRIEND", [](TAHLayer& l) { l.NextFriend(); }},
        {"NEARENEMY", [](TAHLayer& l) { l.NearCursorEnemy(); }},
        {"ATTACKINGENEMY", [](TAHLayer& l) { l.AttackingEnemy(); }},
        {"NEARESTENEMY", [](TAHLayer& l) { l.NearestEnemy(); }},
        {"CENTRALENEMY", [](TAHLayer& l) { l.CentralEnemy(); }},
        {"CENTRALOBJECT", [](TAHLayer& l) { l.CentralObject(); }},
        {"OMEGA", [](TAHLayer& l) { l.SelectGroupLeader(); }},
        {"SETID", [](TAHLayer& l) { l.Select(P(1)); }},
    };
    for (const auto& [name, select] : Selections) {
        if (c != name) continue;
        // The layer and the player are required only after a name has matched, so an unknown
        // command is reported as incorrect and not as a critical error.
        TAHLayer& layer = RequireMarkerLayer();
        // The selections write the player's target: without the player they
        // have nothing to write to.
        RequirePlayer();
        select(layer);
        return 0;
    }
    return IncorrectCommand();
}

TGunController& RequireGuns()
{
    TGunController* guns = RequireDesktop().GunController.get();
    if (!guns) throw std::runtime_error("no gun controller");
    return *guns;
}

int ServGunEngine()
{
    const std::string& c = Command();
    if (c == "UPDATE") RequireGuns().Update();
    else if (c == "RESET") RequireGuns().Reset();
    else return IncorrectCommand();
    return 0;
}

int ServGuns()
{
    const std::string& c = Command();
    if (c == "SELECT") RequireGuns().SelectGun(IntParam(1));
    else if (c == "SWITCH") RequireGuns().SwitchGun(IntParam(1));
    else if (c == "SHOOTON") RequireGuns().ShootOn();
    else if (c == "SHOOTOFF") RequireGuns().ShootOff();
    else if (c == "REVOLVE") RequireGuns().RevolveGun();
    else if (c == "PRESET") RequireGuns().PresetGuns(IntParam(1));
    else return IncorrectCommand();
    return 0;
}

// Uses the same controller as ServGuns. SELECT, SWITCH and REVOLVE exist in both services, and
// only the service word tells whether a gun or a rocket is meant.
int ServRockets()
{
    const std::string& c = Command();
    if (c == "SWITCH") RequireGuns().SwitchRocket(IntParam(1));
    else if (c == "SELECT") RequireGuns().SelectRocket(IntParam(1));
    else if (c == "REVOLVE") RequireGuns().RevolveRocket();
    else if (c == "LAUNCH") RequireGuns().LaunchRocket();
    else return IncorrectCommand();
    return 0;
}

// Any command word: the first use slot.
int ServUseSlot()
{
    RequireGuns().UseItem(0);
    return 0;
}

// A game object from a handle parameter. The handle is looked up in the
// handle table: a stale or foreign number names nothing, where taking it as
// an address would reach freed memory, and a deleted object (waiting for
// its end or back in its pool) is no live one; refused, the call fails.
TBaseGameObject* HandleParam(int i)
{
    // The cast turns a negative number into a large unsigned one, -1 into 4294967295, which must
    // then be found in the table like any other handle.
    auto* object = FindObjectByHandleAs<TBaseGameObject>(static_cast<uint32_t>(IntParam(i)));
    if (!object || object->IsDeleted()) throw std::invalid_argument("not a game object handle: " + P(i));
    return object;
}

// The game object of that name in "obj" (a missing one is reported by the
// list).
TBaseGameObject* ObjectByName(const std::string& name)
{
    TBaseGameObject* list = GetRootList("obj");
    if (!list) throw std::runtime_error("no object list");
    return list->Get(name);
}

int ServHelper()
{
    if (Command() != "ADD") return IncorrectCommand();
    const std::string kind = rtl::UpperCase(P(1));
    using TAdd = TAHSelector* (TAHLayer::*)(TBaseGameObject*);
    // Pairs each kind with the layer method that adds its marker. All of them need the same
    // signature, and the selector they return is not used here.
    static const std::pair<const char*, TAdd> Kinds[] = {
        {"ENEMY", &TAHLayer::AddEnemyShip},       {"ENEMYROCKET", &TAHLayer::AddRocket},
        {"FRIEND", &TAHLayer::AddFriendShip},     {"NEUTRAL", &TAHLayer::AddNeutralShip},
        {"WAYPOINT", &TAHLayer::AddWaypoint},     {"WAYPOINTONSHIP", &TAHLayer::AddShipWaypoint},
        {"FRIENDMINE", &TAHLayer::AddMine},
    };
    for (const auto& [name, add] : Kinds) {
        if (kind != name) continue;
        // Reached only for a known kind. The layer is checked before the handle is resolved, so a
        // bad handle throws before anything is added.
        TAHLayer& layer = RequireMarkerLayer();
        (layer.*add)(HandleParam(2));
        return 0;
    }
    ServError("incorrect helper type (" + kind + ")");
    return 0;
}

int ServRadar()
{
    if (Command() != "ADD") return IncorrectCommand();
    TRadar* radar = RequireDesktop().Radar();
    if (!radar) throw std::runtime_error("no radar");
    // Goes from the handle to the name and back to an object through the "obj" list, so the marker
    // follows the object listed there under that name. If the list returns none, no marker is
    // added and the call still succeeds.
    TBaseGameObject* object = ObjectByName(HandleParam(2)->Name());
    if (object) radar->AddMarker(P(1), object, "TRadarNode");
    return 0;
}

int ServMap()
{
    const std::string& c = Command();
    if (c != "ADD" && c != "DEL" && c != "SET") return IncorrectCommand();
    TMap* map = RequireDesktop().Map();
    if (!map) throw std::runtime_error("no map");
    if (c == "ADD") {
        // An empty third parameter means a fixed marker at the coordinates in parameters 4 and 5,
        // where text that does not parse counts as 0; otherwise it names the object to follow. A
        // script must pass the empty text explicitly, because a parameter it leaves out may still
        // hold an older name.
        if (P(3).empty())
            map->AddStaticMarker(P(1), P(2), rtl::ParseInt(P(4)).value_or(0), rtl::ParseInt(P(5)).value_or(0));
        else if (TBaseGameObject* object = ObjectByName(P(3)))
            map->AddObjectMarker(P(1), P(2), object);
    } else if (c == "DEL") {
        map->DeleteChild(P(1));
    } else {
        const int32_t size = IntParam(5);
        // The scale is one over the size: 0 would hand the map an infinite
        // zoom, so it fails the call.
        if (size == 0) throw std::invalid_argument("map size 0");
        // A size of 4 gives a scale of 0.25. The size is read and checked first, and a parameter
        // that is not an integer throws before SetMinimap runs, so a failed call leaves the map
        // unchanged.
        map->SetMinimap(P(1), IntParam(2), IntParam(3), static_cast<float>(IntParam(4)),
                        1.0f / static_cast<float>(size));
    }
    return 0;
}

// The services in the order they are tried.
struct TService {
    const char* Name;
    // Returns the number of texts it left in Results, counted from slot 0.
    int (*Handler)();
};

// Names must be in upper case, because the service word is upper-cased before it is compared, and
// a name in any other form would never match.
constexpr TService Services[] = {
    {"PHYSICS", ServPhysics}, {"SHIP", ServShip},     {"RADAR", ServRadar},        {"HELPER", ServHelper},
    {"MAP", ServMap},       {"DEBUG", ServDebug}, {"TARGET", ServTarget},       {"TIMER", ServCountdownTimer},
    {"MISSIONTIMER", ServMissionTimer}, {"GAME", ServGame}, {"CAMERA", ServCamera},  {"CURSOR", ServCursor},
    {"SEQUENCER", ServSequencer}, {"MOUSE", ServMouse},    {"DESKTOP", ServDesktop}, {"GUNENGINE", ServGunEngine},
    {"GUNS", ServGuns},      {"ROCKETS", ServRockets},  {"USESLOT", ServUseSlot},      {"DIRECTIVE", ServDirective},
    {"INTERFACE", ServInterface},
};

}  // namespace

void DecreaseRateParam(TGameObjectParam& param)
{
    TGameObjectSubParam* speed = param.Speed();
    TGameObjectCurSubParam* cur = param.Cur();
    TGameObjectMaxSubParam* max = param.Max();
    // All three parts are checked before the first write, so an incomplete parameter is left as it
    // was.
    if (!speed || !cur || !max) throw std::runtime_error("incomplete rate parameter " + param.Name());
    speed->SetValue(0);
    // With a maximum of 500 and a current value of 320 this sets 270. The tenth is taken from the
    // maximum, so each call removes the same amount, and no lower limit is applied here.
    cur->SetValue(cur->GetValue() - max->GetValue() / 10);
}

// Runs one service call and returns the number of values pushed for Lua. Failures inside the
// handler do not become Lua errors: they are reported and the script receives no values.
int engine_Serv(lua_State* L)
{
    int results = 0;
    try {
        // Arguments beyond the store are not kept: it has 101 slots.
        ArgCount = std::min(LuaArgCount(L), ServStoreSize);
        // Parameters a call leaves out keep their old texts, but a call that
        // names no service or command must not run the previous call's.
        Args[0].clear();
        Args[1].clear();
        // Lua counts its arguments from 1, the store from 0.
        for (int32_t i = 0; i < ArgCount; ++i) Args[static_cast<size_t>(i)] = LuaArgStr(L, i + 1);
        // The parameters keep their case, since many are names of objects, markers or files.
        Args[0] = rtl::UpperCase(Args[0]);
        Args[1] = rtl::UpperCase(Args[1]);
        const TService* service = nullptr;
        // The loop does not stop at a match, so if a name were listed twice the later entry would
        // win. The names are all different now.
        for (const auto& s : Services)
            if (Service() == s.Name) service = &s;
        if (!service) {
            ServError("incorrect service");
            return 0;
        }
        results = service->Handler();
    } catch (const EShutdownRequested&) {
        // Has to come before the catch-all, which would otherwise swallow the request to quit and
        // report it as a critical error.
        throw;
    } catch (...) {
        // The message of the caught exception is not part of the report; the service, command and
        // parameters added by ServError are what is left to trace the cause.
        ServError("critical error");
        return 0;
    }
    // Reached only when the handler returned normally, so texts left by a call that threw are not
    // pushed.
    for (int i = 0; i < results; ++i) LuaPushStr(L, Results[static_cast<size_t>(i)]);
    return results;
}
