/*
 * Builds the planet-system tree the scripts fill in and turns a chosen branch of it into live
 * objects, mostly by running short Lua chunks. Loading a planet system lets go of the player's
 * ship, sets up the system, then loads the locations picked by a saved list or by script flags,
 * and asks for the ship last. A location's load creates its objects and then activates its
 * "onLoad" event, whose handler does the start: camera, ship position and scripts. State passes
 * between these steps through text and int nodes such as "loaded", "hex" and the player's
 * "subsystem", so their order matters.
 */
#include "game/ge_scene.h"

#include <algorithm>
#include <cstdlib>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_camtrack.h"
#include "game/ge_effects.h"
#include "game/ge_events.h"
#include "game/ge_nodevals.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_regimes.h"
#include "game/ge_script.h"
#include "game/ge_settings.h"
#include "physics/CA_GameCamera.h"
#include "render/RE_BaseRenderUnit.h"

YORV_REGISTER_GAME_CLASS(TGameScene)
YORV_REGISTER_GAME_CLASS(TGameMinimap)
YORV_REGISTER_GAME_CLASS(TGameHelperList)
YORV_REGISTER_GAME_CLASS(TGameLocation)
YORV_REGISTER_GAME_CLASS(TGameSubsystem)

using namespace nodevals;

namespace {

// Runs a fixed chunk with args as its "..." values. Names travel as arguments and not as chunk
// text, so a quote inside a name cannot break the Lua source.
void Call(const std::string& chunk, const std::vector<std::optional<std::string>>& args)
{
    // Lua errors in the generated calls go unreported; the load goes on.
    GameLuaCall(chunk, args, "TGameScene error: " + chunk);
}

// The hook is optional. Without one, the calls between the steps of a planet-system load do
// nothing.
void LoadingBar()
{
    if (GameHudLinks().UpdateLoadingBar) GameHudLinks().UpdateLoadingBar();
}

// Gives nullptr until the camera has been created, so one check at the caller covers both a
// missing and an unfinished camera.
TGameCamera* Camera()
{
    return GameCamera && GameCamera->Created() ? GameCamera : nullptr;
}

TBaseRenderUnit* UnitOf(TBaseGameObject* obj)
{
    auto* body = CachedCast<TBaseGameSceneObject>(obj);
    return body ? body->GetBRU() : nullptr;
}

void AddSceneTrigger()
{
    Call("addTrigger({id = \"Scene\", max_name = \"model:player\"})", {});
}

// Follows one or two path steps and gives nullptr when a step is missing or the node found is no
// event. A location keeps "onLoad" inside its "events" list and needs both steps; a planet system
// holds its own directly and needs one.
TGameEvent* EventAt(TBaseGameObject* node, const char* path1, const char* path2 = nullptr)
{
    TBaseGameObject* n = node ? node->Find(path1) : nullptr;
    if (n && path2) n = n->Find(path2);
    return CachedCast<TGameEvent>(n);
}

// The callers pass lambdas holding a raw this, so the method node must not outlive the object it
// is created under.
void NewMethod(const char* name, TBaseGameObject* parent, std::function<void()> fn)
{
    NewGameNode<TGameObjectMethodParam>(name, parent)->SetValue(std::move(fn));
}

}  // namespace

// --- TGameScene -----------------------------------------------------------------------------

void TGameScene::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    SetDefaultChildClass(&TGameSubsystem::StaticClass());
}

// Repeats the child class set in Create, so a scene built either way makes TGameSubsystem children
// by default.
void TGameScene::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    SetDefaultChildClass(&TGameSubsystem::StaticClass());
}

// --- TGameMinimap ---------------------------------------------------------------------------

void TGameMinimap::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    NewGameNode<TGameObjectStringParam>("image", this);
    NewGameNode<TGameObjectIntParam>("dx", this);
    NewGameNode<TGameObjectIntParam>("dy", this);
    NewGameNode<TGameObjectSubParam>("angle", this);
    NewGameNode<TGameObjectSubParam>("scale", this)->SetValue(1000.0f);
}

// The map takes the inverse of the stored scale: the default 1000 is handed over as 0.001. Both
// hooks are optional, and the map is bound before the picture is set.
void TGameMinimap::ShowOnMap()
{
    TGameHudLinks& hud = GameHudLinks();
    if (hud.BindTacticMap) hud.BindTacticMap();
    const float scale = FloatOf(this, "scale");
    // A scale of 0 would hand the map an infinite zoom.
    const float inv = scale != 0.0f ? 1.0f / scale : 0.0f;
    if (hud.SetMinimap)
        hud.SetMinimap(TextOf(this, "image"), IntOf(this, "dx"), IntOf(this, "dy"), FloatOf(this, "angle"), inv);
}

// --- TGameHelperList ------------------------------------------------------------------------

void TGameHelperList::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    for (const char* kind : {"gen", "trigger", "anchor", "mesh"}) NewGameNode<TBaseGameObjectList>(kind, this);
}

// Goes one level deep. A plain entry "gate" gives fn("gate", "gate"); a group "rock" with children
// "01" and "02" gives fn("rock01", "rock") and fn("rock02", "rock"). An empty group gives no call,
// and an unknown kind returns silently.
void TGameHelperList::ForEach(const char* kind, const TVisit& fn)
{
    TBaseGameObject* list = Find(kind);
    if (!list) return;
    int32_t it;
    list->FirstChild(it);
    TBaseGameObject* entry = nullptr;
    while (list->NextChild(it, entry)) {
        if (!entry) continue;
        // Compares the exact class instead of casting, because a class derived from the list would
        // pass a cast and be taken for a group. Such an entry counts as one helper.
        if (&entry->GameClass() != &TBaseGameObjectList::StaticClass()) {
            fn(entry->Name(), entry->Name());
            continue;
        }
        int32_t jt;
        entry->FirstChild(jt);
        TBaseGameObject* child = nullptr;
        while (entry->NextChild(jt, child))
            if (child) fn(entry->Name() + child->Name(), entry->Name());
    }
}

// --- TGameLocation --------------------------------------------------------------------------

void TGameLocation::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    auto* events = NewGameNode<TGameEventList>("events", this);
    // Start is reached through this event and not by a direct call: Load activates it as its last
    // step.
    NewGameNode<TonLoad>("onLoad", events)->SetHandler([this](TEngineObject*, TEngineObject*) { Start(); });
    for (const char* text : {"name", "description", "mesh", "helper"}) NewGameNode<TGameObjectStringParam>(text, this);
    NewGameNode<TGameObjectIntParam>("loaded", this);
    NewGameNode<TGameObjectStringParam>("hex", this);
    NewGameNode<TGameObjectStringParam>("helperHex", this);
    NewGameNode<TGameObjectSubParam>("radius", this);
    NewGameNode<TGameObjectStringParam>("subsystem", this);
    NewGameNode<TGameObjectStringParam>("saveFileName", this);
    NewMethod("load", this, [this] { Load(); });
    NewMethod("unload", this, [this] { Unload(); });
    NewMethod("beginLoad", this, [this] { BeginLoad(); });
    NewGameNode<TGameHelperList>("helpers", this);
    NewGameNode<TGameObjectIntParam>("isCutScene", this);
    NewGameNode<TGameObjectIntParam>("isNormalLocation", this);
    NewGameNode<TGameObjectStringParam>("subtitles", this);
}

// Two steps up, past the "locations" list. The result is nullptr when the location hangs elsewhere
// in the tree, so callers test it before use.
TGameSubsystem* TGameLocation::Subsystem() const
{
    return Parent_ ? CachedCast<TGameSubsystem>(Parent_->Parent()) : nullptr;
}

// The text is read as a decimal number in spite of the node's name. "123" is looked up as handle
// 123; an empty text, "12x", "0", "-5" or anything above 4294967295 is refused before the lookup.
// Unload leaves the text in place, so it can name a unit that no longer exists.
TBaseRenderUnit* TGameLocation::Unit(const char* operation)
{
    const std::string hex = TextOf(this, "hex");
    char* end = nullptr;
    const long long id = std::strtoll(hex.c_str(), &end, 10);
    TBaseRenderUnit* unit = nullptr;
    if (!hex.empty() && end && *end == '\0' && id > 0 && id <= UINT32_MAX)
        unit = FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(id));
    // A stale text would reach a freed or foreign unit.
    if (!unit)
        ReportError(std::string("TGameLocation.") + operation + " error: " + GetDebugPath() + ": hex \"" + hex +
                        "\" names no live render unit",
                    "m");
    return unit;
}

// A location already marked as loaded is logged but still loaded again, so a caller that means a
// first load must clear "loaded" beforehand, as TGameSubsystem::Load does.
void TGameLocation::Load()
{
    if (IntOf(this, "loaded") == 1)
        WriteErrLog("TGameLocation.LoadFunc error: попытка повторной загрузки локации " + GetDebugPath());
    SetIntOf(this, "loaded", 1);
    SetTextOf(this, "helper", "location:" + Name_);
    // The handle text returned by the engine call is kept in the node, where Unit reads it later.
    // The calls below pass it on, so this must come before them.
    SetTextOf(this, "hex", LuaEvalStr("engine_LoadLocation(" + LuaQuote(TextOf(this, "mesh")) + ")"));
    const std::string hex = TextOf(this, "hex");
    Call("loadLocationFiles(...)", {Name_});
    Call("engine_AssignLocationToUHelper(...)", {hex, TextOf(this, "helper")});
    TGameSubsystem* sub = Subsystem();
    Call("updateLocalHelpers(...)", {sub ? sub->Name() : std::string(), Name_, hex});
    // Looked up after updateLocalHelpers has returned, so that helpers it adds are visited too.
    if (auto* helpers = CachedCast<TGameHelperList>(Find("helpers"))) {
        // The model comes from the entry's own name and the id from the full one. Child "01" of
        // group "rock" becomes object "rock01" with spacemodel "rock" and max_name "mesh:rock01",
        // so a group shares one model.
        helpers->ForEach("mesh", [this](const std::string& n, const std::string& own) {
            Call("local id, m, mx, l = ... CreateObj({id = id, class = \"scenic\", spacemodel = m, max_name = mx, "
                 "location = l, selectable = 0, fract_cost = 0, indestructable = 3})",
                 {n, own, "mesh:" + n, Name_});
        });
        helpers->ForEach("gen", [this](const std::string& n, const std::string& own) {
            Call("local id, c, mx, l = ... CreateObj({id = id, class = c, max_name = mx, location = l})",
                 {n, own, "gen:" + n, Name_});
        });
        for (const char* kind : {"trigger", "anchor"}) {
            // Chunk arguments are strings, hence the tonumber in the chunk. Capturing cls by
            // reference holds because ForEach calls back before it returns.
            const std::string cls = kind[0] == 't' ? "12" : "13";
            helpers->ForEach(kind, [this, kind, &cls](const std::string& n, const std::string&) {
                Call("local c, id, mx, l = ... addTrigger({SOClass = tonumber(c), id = id, max_name = mx, "
                     "location = l})",
                     {cls, n, std::string(kind) + ":" + n, Name_});
            });
        }
    }
    // The player's list gets the name before the event is activated, so the start finds this
    // location already recorded.
    if (TPlayer* player = GamePlayer()) player->addLoadedLocation(Name_);
    if (TGameEvent* onLoad = EventAt(this, "events", "onLoad")) onLoad->Activate();
}

// The first matching case decides camera and control: station, then background, then cut scene,
// then normal location. A location with none of these flags changes neither, yet the teleport, the
// scene trigger and the scripts below still run for it.
void TGameLocation::Start()
{
    // Off its manager before the subsystem's "onLoad" joins the same pass:
    // left on until the handler returns, the start ran again on the next pass.
    if (TGameEvent* own = EventAt(this, "events", "onLoad")) own->Deactivate();
    TPlayer* player = GamePlayer();
    TGameSubsystem* sub = Subsystem();
    if (auto* tracks = CachedCast<TCameraPlayer>(GetRootList("cameraPlayer"))) tracks->Clear();
    Call("engine_Execute(\"cameraPlayer\", \"newTrack\", \"track2\")", {});
    TBaseGameObject* ship = player ? player->getShip() : nullptr;
    if (sub && IntOf(sub, "isInstation") == 1) {
        if (player) SetIntOf(player, "selfShipControl", 0);
        if (TGameCamera* cam = Camera(); cam && UnitOf(ship)) cam->SetObjectViewMode(UnitOf(ship), 400, 300, 90);
    } else if (sub && (IntOf(sub, "isBackgroundRoot") == 1 || IntOf(sub, "isBackgroundCredits") == 1)) {
        if (player) SetIntOf(player, "selfShipControl", 0);
    } else if (IntOf(this, "isCutScene") == 1) {
        Call("toBlack(\"toWideScreen()\", {NoMute = 1})", {});
        const std::string subtitles = TextOf(this, "subtitles");
        if (!subtitles.empty()) Call("iSubtitles:Start(paths.data .. ...)", {subtitles});
    } else if (IntOf(this, "isNormalLocation") == 1) {
        // The object view left over from a station is reset before the camera is put on the ship.
        // Ship control, switched off by the planet system's load, comes back on only in this
        // branch and only when a ship exists.
        if (TGameCamera* cam = Camera()) {
            cam->ResetFreeLookMode();
            cam->ResetObjectViewMode();
        }
        if (ship) {
            if (TGameCamera* cam = Camera(); cam && UnitOf(ship)) cam->CameraOnObj(UnitOf(ship));
            Call("camera.fluctuation()", {});
            SetIntOf(player, "selfShipControl", 1);
            if (auto* map = CachedCast<TGameMinimap>(sub ? sub->Find("minimap") : nullptr)) map->ShowOnMap();
        }
    }
    if (ship && UnitOf(ship)) {
        // The location of that name in the current planet system.
        TBaseGameObject* scene = GetRootList("scene");
        // Goes by the player's "subsystem" text and not by Subsystem(). TGameSubsystem::Load
        // writes that text before it loads locations; if it names another system without a
        // location of this name, the ship is not teleported.
        TBaseGameObject* current = scene && player ? scene->Find(TextOf(player, "subsystem")) : nullptr;
        auto* cur = CachedCast<TGameSubsystem>(current);
        auto* loc = CachedCast<TGameLocation>(cur && cur->Locations() ? cur->Locations()->Find(Name_) : nullptr);
        TBaseRenderUnit* unit = loc ? loc->Unit("Start") : nullptr;
        TBaseRenderUnit* helper = nullptr;
        // The ship is moved only when the location's model has a "mission:start" helper; otherwise
        // it stays where it is.
        if (unit && unit->GetUHelper("mission:start", helper) && helper)
            Call("engine_PhCommand(...)", {ship->Name(), std::string("teleport"), std::string(),
                                           std::to_string(static_cast<int32_t>(helper->Handle()))});
    }
    // The trigger is replaced only if one exists, and the old one is deleted first because the new
    // one takes the same id, "Scene".
    if (TBaseGameObject* obj = GetRootList("obj"))
        if (TBaseGameObject* scene = obj->Find("Scene")) {
            scene->Delete();
            AddSceneTrigger();
        }
    // For a location "port" this calls loc["port_npc"] and then loc["port_startscript"], so the
    // start script runs after the one for the characters.
    Call("local n = ... loc[n]()", {Name_ + "_npc"});
    Call("local n = ... loc[n]()", {Name_ + "_startscript"});
    // Runs once per started location, not once per planet system: two loaded locations activate
    // the system's "onLoad" twice.
    if (TGameEvent* onLoad = EventAt(sub, "onLoad")) onLoad->Activate();
}

// Stations and backgrounds are left alone here. A cut scene or normal location is handed to the
// Lua function realLoadLocation, and a location with neither flag loads at once. For the cut scene
// the call itself is passed as Lua source, so the name has to be quoted inside it; the normal case
// passes the bare name.
void TGameLocation::BeginLoad()
{
    TGameSubsystem* sub = Subsystem();
    if (sub && (IntOf(sub, "isInstation") == 1 || IntOf(sub, "isBackgroundRoot") == 1 ||
                IntOf(sub, "isBackgroundCredits") == 1))
        return;
    if (IntOf(this, "isCutScene") == 1)
        Call("toBlack(...)", {"realLoadLocation(" + LuaQuote(Name_) + ")"});
    else if (IntOf(this, "isNormalLocation") == 1)
        Call("realLoadLocation(...)", {Name_});
    else
        Load();
}

// Works from the "loaded" flag, so a second call only logs. Objects belong to the location by
// their "location" text, not by their place in the tree.
void TGameLocation::Unload()
{
    if (IntOf(this, "loaded") == 0) {
        WriteErrLog("TGameLocation.UnloadFunc error: попытка выгрузки незагруженной локации " + GetDebugPath());
        return;
    }
    SetIntOf(this, "loaded", 0);
    TPlayer* player = GamePlayer();
    TBaseGameObject* ship = player ? player->getShip() : nullptr;
    if (TBaseGameObject* obj = GetRootList("obj")) {
        // Collected first and deleted afterwards, so that the walk over the list is not disturbed.
        // The player's ship is spared even when its "location" text matches.
        std::vector<TBaseGameObject*> doomed;
        int32_t it;
        obj->FirstChild(it);
        TBaseGameObject* child = nullptr;
        while (obj->NextChild(it, child))
            if (child && child != ship && TextOf(child, "location") == Name_) doomed.push_back(child);
        for (TBaseGameObject* d : doomed) d->Delete();
    }
    if (player) player->removeLoadedLocation(Name_);
}

// --- TGameSubsystem -------------------------------------------------------------------------

void TGameSubsystem::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    NewMethod("load", this, [this] { Load(); });
    NewMethod("unload", this, [this] { Unload(); });
    NewGameNode<TBaseGameObjectList>("locations", this);
    NewGameNode<TGameHelperList>("helpers", this);
    NewGameNode<TGameObjectStringParam>("mesh", this);
    for (const char* flag : {"isInstation", "isBackgroundRoot", "isBackgroundCredits"})
        NewGameNode<TGameObjectIntParam>(flag, this);
    // Its native handler does nothing; scripts give it code.
    NewGameNode<TonLoad>("onLoad", this)->SetHandler([](TEngineObject*, TEngineObject*) {});
    NewGameNode<TGameMinimap>("minimap", this);
}

TBaseGameObjectList* TGameSubsystem::Locations() const
{
    return CachedCast<TBaseGameObjectList>(const_cast<TGameSubsystem*>(this)->Find("locations"));
}

// The order carries the load: the old ship is released, the player's "subsystem" is set, the
// planet system is created, helpers are updated, locations are loaded and addPlayerShip comes
// last. Unload is not called from here, so locations of a previous system are not taken down by
// this method.
void TGameSubsystem::Load()
{
    TPlayer* player = GamePlayer();
    if (player) {
        SetIntOf(player, "selfShipControl", 0);
        if (TBaseGameObject* ship = player->getShip()) {
            if (TBaseGameObject* effects = ship->Find("effects")) {
                // Gathered before deletion, since deleting an effect changes the list being
                // walked.
                std::vector<TBaseGameObject*> all;
                int32_t it;
                effects->FirstChild(it);
                TBaseGameObject* e = nullptr;
                while (effects->NextChild(it, e))
                    if (e) all.push_back(e);
                for (TBaseGameObject* d : all) d->Delete();
            }
            // Only the links are cleared; the slots and the items they pointed to are not deleted
            // here.
            if (TBaseGameObject* slots = ship->Find("slots")) {
                int32_t it;
                slots->FirstChild(it);
                TBaseGameObject* slot = nullptr;
                while (slots->NextChild(it, slot))
                    if (auto* link = ChildOf<TGameObjectLinkParam>(slot, "item"); link && link->GetValue())
                        link->SetValue(nullptr);
            }
        }
        player->setShip(nullptr);
    }
    LoadingBar();
    if (auto* tracks = CachedCast<TCameraPlayer>(GetRootList("cameraPlayer"))) tracks->StopTrack();
    if (auto* map = CachedCast<TGameMinimap>(Find("minimap"))) map->ShowOnMap();
    LoadingBar();
    // Written twice, to the player's node and to the Lua table. TGameLocation::Start reads the
    // node, so it must be set before the locations load.
    if (player) SetTextOf(player, "subsystem", Name_);
    Call("player.subsystem = ...", {Name_});
    LoadingBar();
    Call("engine_CreatePlanetSystem(...)", {TextOf(this, "mesh")});
    LoadingBar();
    Call("updateLocSpheres(...)", {Name_});
    Call("updateGlobalHelpers(...)", {Name_});
    LoadingBar();
    AddSceneTrigger();
    LoadingBar();
    tGameIniTable* ini = GameIniTable();
    // These objects are made without a location, so the location match in TGameLocation::Unload is
    // not set up for them here.
    if (ini && IntOf(ini, "loadGlobalObjects") != 0)
        if (auto* helpers = CachedCast<TGameHelperList>(Find("helpers")))
            helpers->ForEach("mesh", [](const std::string& n, const std::string& own) {
                Call("local id, m, mx = ... createGlobalObj({id = id, class = \"planet\", spacemodel = m, "
                     "max_name = mx, selectable = 0, indestructable = 3})",
                     {n, own, "mesh:" + n});
            });
    LoadingBar();
    // A save game's list decides; a new game goes by the flags the scripts set.
    TBaseGameObject* saved = player ? player->Find("loadedLocations") : nullptr;
    // The names are copied out, because loading a location reports back to the player through
    // addLoadedLocation. An empty saved list counts as none: with "port" saved, only "port" loads
    // even if "dock" has its flag set; with nothing saved, "dock" loads by its flag. A saved name
    // without a location is ignored.
    std::vector<std::string> names;
    if (saved) {
        int32_t it;
        saved->FirstChild(it);
        TBaseGameObject* e = nullptr;
        while (saved->NextChild(it, e))
            if (e) names.push_back(e->stringValue());
    }
    // The choice is complete before the first load, as Load sets "loaded" and runs scripts that
    // could otherwise affect the walk.
    std::vector<TGameLocation*> toLoad;
    if (TBaseGameObjectList* locations = Locations()) {
        int32_t it;
        locations->FirstChild(it);
        TBaseGameObject* e = nullptr;
        while (locations->NextChild(it, e)) {
            auto* loc = CachedCast<TGameLocation>(e);
            if (!loc) continue;
            const bool pick = names.empty() ? IntOf(loc, "loaded") == 1
                                            : std::find(names.begin(), names.end(), loc->Name()) != names.end();
            if (pick) toLoad.push_back(loc);
        }
    }
    for (TGameLocation* loc : toLoad) {
        // The flag may be 1 here merely as the scripts' request. Left so, Load would log a
        // repeated loading.
        SetIntOf(loc, "loaded", 0);
        loc->Load();
        LoadingBar();
    }
    Call("addPlayerShip()", {});
    LoadingBar();
}

// With a ship present, its three regimes go back to the base class before any location is taken
// down. The planet system and its global objects are not removed here.
void TGameSubsystem::Unload()
{
    if (TPlayer* player = GamePlayer(); player && player->getShip()) {
        player->setPShipRegime(TPlayerShipBaseRegime::StaticClass());
        player->setPShipRegime2(TPlayerShipBaseRegime::StaticClass());
        player->setPShipRegimeForsage(TPlayerShipBaseRegime::StaticClass());
    }
    // Collects the locations marked as loaded before unloading them, so TGameLocation::Unload
    // never meets its "not loaded" case through a flag that was 0 from the start.
    std::vector<TGameLocation*> loaded;
    if (TBaseGameObjectList* locations = Locations()) {
        int32_t it;
        locations->FirstChild(it);
        TBaseGameObject* e = nullptr;
        while (locations->NextChild(it, e))
            if (auto* loc = CachedCast<TGameLocation>(e); loc && IntOf(loc, "loaded") == 1) loaded.push_back(loc);
    }
    for (TGameLocation* loc : loaded) loc->Unload();
}
