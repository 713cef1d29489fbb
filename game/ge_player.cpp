/*
 * Builds the player node with its child nodes and keeps the C++ state, the node tree and the Lua
 * table "player" in step. Scripts come in through the engine functions at the end, which turn a
 * name or a handle into a node and pass it to setShip, setFlyTarget or setCursorObject. Those
 * store it, tell Lua, and for the ship and the selection bring the flight control, heat limits or
 * rocket target up to date. The tick handler then completes the rocket lock and picks the
 * automatic regime from the ship's heat. FlyTarget_ and CursorObject_ are raw pointers kept valid
 * by subscription, and one object may be in both, so each subscribe and unsubscribe looks at the
 * other pointer first.
 */
#include "game/ge_player.h"

#include <cmath>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ai_tasks.h"
#include "game/ge_ai.h"
#include "game/ge_cockpit.h"
#include "game/ge_events.h"
#include "game/ge_followers.h"
#include "game/ge_items.h"
#include "game/ge_objectives.h"
#include "game/ge_objects.h"
#include "game/ge_script.h"
#include "game/ge_settings.h"
#include "game/ge_stat.h"
#include "physics/CA_GameCamera.h"
#include "render/RE_TEngine.h"

YORV_REGISTER_GAME_CLASS(TPlayerSelfShipControl)
YORV_REGISTER_GAME_CLASS(TPlayer)

namespace {

// A null node gives nullptr, so callers can chain lookups without testing in between, as in
// ChildAs<TSlots>(getShip(), "slots") when there is no ship. The const_cast lets const methods use
// Find.
template <class T>
T* ChildAs(const TBaseGameObject* node, const char* name)
{
    return node ? CachedCast<T>(const_cast<TBaseGameObject*>(node)->Find(name)) : nullptr;
}

TBaseGameObject* LinkTarget(const TPlayer& player, const char* name)
{
    auto* link = ChildAs<TGameObjectLinkParam>(&player, name);
    return link ? CachedCast<TBaseGameObject>(link->GetValue()) : nullptr;
}

void Fire(TGameEvent* ev)
{
    if (ev) ev->Event();
}

TGameObjectBaseAIModel* AiOf(TBaseGameObject* ship)
{
    return ChildAs<TGameObjectBaseAIModel>(ship, "ai");
}

// The target goes into the link that the AI holds for its current object. A ship without an AI, or
// an AI without that link, is left as it is.
void SetDefCurObj(TBaseGameObject* ship, TEngineObject* obj)
{
    TGameObjectBaseAIModel* ai = AiOf(ship);
    if (TGameObjectFreeLink* def = ai ? ai->DefCurObj() : nullptr) def->SetValue(obj);
}

void SetRocketTarget(TBaseGameObject* ship, TEngineObject* obj)
{
    if (auto* link = ChildAs<TGameObjectFreeLink>(ship, "rocketTarget")) link->SetValue(obj);
}

TGameObjectParam* Temperature(TBaseGameObject* ship)
{
    auto* params = ChildAs<TGameObjectParams>(ship, "param");
    return params ? params->Param(TGameObjectParams::TemperatureParam) : nullptr;
}

}  // namespace

// --- TPlayerSelfShipControl ------------------------------------------------------------------

void TPlayerSelfShipControl::SetValue(int32_t value)
{
    // The number is stored before the ship is looked for, so it is kept even when there is no ship
    // yet. setShip later stores the same number again to apply it to the new ship.
    TGameObjectIntParam::SetValue(value);
    auto* player = CachedCast<TPlayer>(Parent_);
    auto* ship = player ? CachedCast<TBaseGameSceneObject>(player->getShip()) : nullptr;
    if (!ship) return;
    if (value != 0)
        AiPilot().SetPShipPhType(ship);
    else
        AiPilot().SetNPCPhType(ship);
}

// --- TPlayer: children -----------------------------------------------------------------------

void TPlayer::MakeChildren()
{
    // Runs from both Create and CreateEmpty, after the base class has set the node up. The other
    // methods find these children by name and class, so a renamed or retyped child makes their
    // lookups return nullptr and their work is skipped without a report.
    NewGameNode<TGameObjectIntParam>("isCockpitMode", this);
    NewGameNode<TGameObjectStringParam>("curPartId", this);
    NewGameNode<TGameObjectLink>("ship", this);
    NewGameNode<TBaseGameObjectList>("vars", this);
    auto* cursor = NewGameNode<TBaseGameSceneObject>("cursor", this);
    TBaseRenderUnit* cursorUnit = nullptr;
    // GetCursor answers 0 on success. The unit is only lent to the "hex" link, which is why Delete
    // empties that link before the nodes go.
    if (TEngine && TEngine->GetCursor(cursorUnit) == 0 && cursorUnit)
        if (TGameObjectFreeLink* hex = cursor->LinkChild("hex")) hex->SetValue(cursorUnit);
    NewGameNode<TGameCockpitComponent>("cockpit", this);
    NewGameNode<TGameObjectSubParam>("time", this);
    NewGameNode<TGameObjectSubParam>("count", this);
    auto* events = NewGameNode<TGameEventList>("events", this);
    // Each handler holds the player as a raw pointer. The events are the player's own children, so
    // they must not be handed to another owner that outlives it.
    auto bind = [this](TGameEvent* ev, void (TPlayer::*handler)(TEngineObject*, TEngineObject*)) {
        ev->SetHandler([this, handler](TEngineObject* obj, TEngineObject* data) { (this->*handler)(obj, data); });
    };
    bind(NewGameNode<TonTick>("onTick", events), &TPlayer::onTickFunc);
    bind(NewGameNode<TonCreated>("onCreated", events), &TPlayer::onCreatedFunc);
    bind(NewGameNode<TGameEvent>("onChangeSelect", events), &TPlayer::onChangeSelectFunc);
    bind(NewGameNode<TGameEvent>("onStartShooting", events), &TPlayer::onStartShootingFunc);
    bind(NewGameNode<TGameEvent>("onEndShooting", events), &TPlayer::onEndShootingFunc);
    NewGameNode<TGameObjectLink>("selected", this);
    NewGameNode<TPlayerSelfShipControl>("selfShipControl", this);
    NewGameNode<TGameObjectStringParam>("subsystem", this);
    NewGameNode<TGameObjectStringParam>("location", this);
    // Its entries are string nodes; a load that rebuilt them with the list's
    // class made plain nodes without a value, and the next save ended the game.
    NewGameNode<TBaseGameObjectList>("loadedLocations", this)
        ->SetDefaultChildClass(&TGameObjectStringParam::StaticClass());
    NewGameNode<TGameObjectSubParam>("playerShipMinSpeed", this)->SetValue(2.0f);
    NewGameNode<TGameObjectSubParam>("playerShipForsageOverheat", this)->SetValue(25.0f);
    // The rocket lock: with Max 3.0 and Speed 1.0 the timer has to climb to 3.0 before onTickFunc
    // moves "tmpRocketTarget" into the ship's "rocketTarget".
    auto* rocketTimer = NewGameNode<TGameObjectParam>("rocketTimer", this);
    rocketTimer->Max()->SetValue(3.0f);
    rocketTimer->Speed()->SetValue(1.0f);
    NewGameNode<TGameObjectFreeLink>("tmpRocketTarget", this);
    NewGameNode<TBaseGameObjectList>("itemPool", this);
    for (const char* name : {"res1", "res2", "res3", "res4", "res5"}) NewGameNode<TGameObjectIntParam>(name, this);
    NewGameNode<TGameStatistics>("statistics", this);
    auto* help = NewGameNode<TGameEvent>("sayHelp", this);
    help->SetHandler([this](TEngineObject*, TEngineObject*) { sendCommand("help"); });
    auto* assist = NewGameNode<TGameEvent>("sayAssist", this);
    assist->SetHandler([this](TEngineObject*, TEngineObject*) { sendCommand("assist"); });
    NewGameNode<TGameObjectIntParam>("targetedBullets", this);
    NewGameNode<TGameObjectIntParam>("gObjsNum", this);
    NewGameNode<TGameObjectives>("objectives", this);
    NewGameNode<TFollowerList>("followers", this);
}

void TPlayer::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TPlayer::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

TPlayer::~TPlayer()
{
    // Whoever is still watched would tell a freed player later.
    if (FlyTarget_) FlyTarget_->RemoveSubscriber(this);
    // When both pointers name the same object there is just one subscription, and the line above
    // has already removed it.
    if (CursorObject_ && CursorObject_ != FlyTarget_) CursorObject_->RemoveSubscriber(this);
}

void TPlayer::Delete()
{
    // The cursor node's body is the engine's cursor unit: deleting the node
    // would release it under the engine.
    if (auto* cursor = ChildAs<TBaseGameSceneObject>(this, "cursor"))
        if (TGameObjectFreeLink* hex = cursor->LinkChild("hex")) hex->SetValue(nullptr);
    TBaseGameObjectList::Delete();
}

void TPlayer::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // The sender may be the target and the cursor object at once, so both pointers are tested.
    // They are cleared without RemoveSubscriber, since the sender is going away, and the message
    // still goes on to the base class.
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS || msg == EM_SENDER_DELETED) {
        if (sender && sender == FlyTarget_) FlyTarget_ = nullptr;
        if (sender && sender == CursorObject_) CursorObject_ = nullptr;
    }
    TBaseGameObjectList::Message(sender, msg, param);
}

TGameEvent* TPlayer::PlayerEvent(const char* name) const
{
    auto* events = ChildAs<TGameEventList>(this, "events");
    return ChildAs<TGameEvent>(events, name);
}

// --- TPlayer: ship, target, cursor -----------------------------------------------------------

TBaseGameObject* TPlayer::getShip() const
{
    // The link node is remembered in ShipLink_ instead of being searched by name on each call. The
    // const_cast is needed because LinkedChild is called on a non-const player, while this getter
    // is const.
    auto* link = const_cast<TPlayer*>(this)->LinkedChild(ShipLink_, "ship");
    return link ? CachedCast<TBaseGameObject>(link->GetValue()) : nullptr;
}

TBaseGameObject* TPlayer::getSelected() const
{
    return LinkTarget(*this, "selected");
}

int32_t TPlayer::SelfShipControl() const
{
    auto* value = ChildAs<TGameObjectIntParam>(this, "selfShipControl");
    return value ? value->GetValue() : 0;
}

TGameStatistics* TPlayer::Statistics() const
{
    return ChildAs<TGameStatistics>(this, "statistics");
}

void TPlayer::setShip(TBaseGameObject* ship)
{
    if (auto* link = ChildAs<TGameObjectLinkParam>(this, "ship")) link->SetValue(ship);
    if (getShip()) {
        // Storing the value over itself looks idle, but SetValue is virtual: the override in
        // TPlayerSelfShipControl runs and gives the new ship the physics type that fits who
        // steers. This must come after the "ship" link is set, because the override reads the ship
        // through getShip.
        if (auto* control = ChildAs<TGameObjectIntParam>(this, "selfShipControl")) control->SetValue(control->GetValue());
        if (TGameObjectParam* t = Temperature(getShip())) {
            // The limits lie evenly around zero: a "t_limit" of 100 gives a range from -100 to
            // 100. onTickFunc measures its heat bands against this Max.
            const float limit = GameConstant("t_limit");
            t->Max()->SetValue(limit);
            t->Min()->SetValue(-limit);
        }
    }
    // Called for a null ship too, so the scripts also hear that the player has lost the ship.
    GameLuaCall("updatePlayerShip()", {}, "TPlayer.setShip error: updatePlayerShip()");
}

bool TPlayer::AssignToLua(const char* field, TEngineObject* obj, const char* who)
{
    // The name travels as the chunk's argument and is not pasted into its text, so quotes or other
    // special characters in a node name cannot break the Lua code. For "selected" the chunk reads:
    // player.selected = ...
    const std::string chunk = std::string("player.") + field + " = ...";
    if (!obj) {
        GameLuaCall(chunk, {std::nullopt}, std::string(who) + " error: player." + field + " = nil");
        return true;
    }
    auto* node = CachedCast<TBaseGameObject>(obj);
    // An object that is no tree node has no name to give to Lua. The false result makes the
    // callers return before they touch their pointers or subscriptions.
    if (!node) {
        ReportError(std::string(who) + ": ( pflyObject as IEngineObject) = nil", "mhl");
        return false;
    }
    GameLuaCall(chunk, {node->Name()}, std::string(who) + " error: player." + field + " = " + node->Name());
    return true;
}

void TPlayer::setFlyTarget(TEngineObject* obj)
{
    // Besides saving work, this ends a loop: FlyTarget_ is already set when updateSelectedShip()
    // runs below, so a script that selects the same object again from there returns here.
    if (obj == FlyTarget_) return;
    if (!AssignToLua("selected", obj, "TPlayer.setFlyTarget")) return;
    // The old target stays subscribed while it is still under the cursor. With A as both target
    // and cursor object, selecting B must not stop the messages about A, or CursorObject_ could be
    // left pointing at a freed object.
    if (FlyTarget_ && FlyTarget_ != CursorObject_) FlyTarget_->RemoveSubscriber(this);
    if (obj && !obj->IsSubscriber(this)) obj->AddSubscriber(this);
    FlyTarget_ = obj;
    // Has to be set before "onChangeSelect" fires: onChangeSelectFunc reads the target through
    // this link, not through FlyTarget_, and copies it to the ship's "rocketTarget".
    if (auto* link = ChildAs<TGameObjectLinkParam>(this, "selected")) link->SetValue(obj);
    GameLuaCall("updateSelectedShip()", {}, "TPlayer.setFlyTarget error: updateSelectedShip()");
    Fire(PlayerEvent("onChangeSelect"));
}

void TPlayer::setCursorObject(TEngineObject* obj)
{
    if (obj == CursorObject_) return;
    if (!AssignToLua("cursor", obj, "TPlayer.setCursorObject")) return;
    // The mirror of setFlyTarget: an object that is still the selected target keeps its
    // subscription. No link and no event belong to the cursor object, so nothing follows the
    // pointer change.
    if (CursorObject_ && CursorObject_ != FlyTarget_) CursorObject_->RemoveSubscriber(this);
    if (obj && !obj->IsSubscriber(this)) obj->AddSubscriber(this);
    CursorObject_ = obj;
}

TEngineObject* TPlayer::getPShipTarget()
{
    TBaseGameObject* ship = getShip();
    if (!ship) {
        ReportError("TPlayer.getPShipTarget error: Player.ship=nil", "mhl");
        return nullptr;
    }
    auto* link = ChildAs<TGameObjectFreeLink>(ship, "rocketTarget");
    return link ? link->GetValue() : nullptr;
}

void TPlayer::setPShipTarget(TEngineObject* obj)
{
    TBaseGameObject* ship = getShip();
    if (!ship) return;
    SetRocketTarget(ship, obj);
    SetDefCurObj(ship, obj);
}

// --- TPlayer: regimes ------------------------------------------------------------------------

TBaseGameObject* TPlayer::ShipFor(const char* operation) const
{
    TBaseGameObject* ship = getShip();
    // Menus and the service dispatcher ask with no ship: logged, not fatal.
    if (!ship) ReportError(std::string("TPlayer.") + operation + " error: Player.ship=nil", "l");
    return ship;
}

TPlayerShipBaseRegime* TPlayer::GetRegime(const char* operation, const char* place, const TClassRef& cls)
{
    TBaseGameObject* ship = ShipFor(operation);
    TBaseGameObject* effects = ship ? ship->Find("effects") : nullptr;
    if (!effects) return nullptr;
    // A regime already in the place is returned whatever its class; cls only decides what is made
    // when the place is empty. Use SetRegime to force a class.
    if (auto* regime = CachedCast<TPlayerShipBaseRegime>(effects->Find(place))) return regime;
    return CachedCast<TPlayerShipBaseRegime>(CreateGameNode(cls, place, effects));
}

TPlayerShipBaseRegime* TPlayer::SetRegime(const char* operation, const char* place, const TClassRef& cls)
{
    TBaseGameObject* ship = ShipFor(operation);
    TBaseGameObject* effects = ship ? ship->Find("effects") : nullptr;
    auto* regime = effects ? CachedCast<TPlayerShipBaseRegime>(effects->Find(place)) : nullptr;
    // An empty place returns nullptr here, and a regime of the wanted class is returned untouched.
    // That makes it cheap for the tick to ask for the same class again and again without
    // restarting the running regime.
    if (!regime || SameGameClass(regime->GameClass(), cls)) return regime;
    // The old regime goes before its successor is made under the same name. Pointers to it that
    // callers kept from an earlier get or set must not be used after this.
    regime->Delete();
    return CachedCast<TPlayerShipBaseRegime>(CreateGameNode(cls, place, effects));
}

TPlayerShipBaseRegime* TPlayer::getPShipRegime()
{
    return GetRegime("getPShipRegime", "pshipRegime", TPlayerShipBaseRegime::StaticClass());
}

TPlayerShipBaseRegime* TPlayer::getPShipRegime2()
{
    return GetRegime("getPShipRegime2", "pshipRegime2", TPlayerShipStabilizationRegime::StaticClass());
}

TPlayerShipBaseRegime* TPlayer::getPShipRegimeAuto()
{
    return GetRegime("getPShipRegimeAuto", "pshipRegimeAuto", TPlayerShipBaseRegime::StaticClass());
}

TPlayerShipBaseRegime* TPlayer::getPShipRegimeForsage()
{
    return GetRegime("getPShipRegimeForsage", "pshipRegimeForsage", TPlayerShipBaseRegime::StaticClass());
}

TPlayerShipBaseRegime* TPlayer::setPShipRegime(const TClassRef& cls)
{
    return SetRegime("setPShipRegime", "pshipRegime", cls);
}

TPlayerShipBaseRegime* TPlayer::setPShipRegime2(const TClassRef& cls)
{
    return SetRegime("setPShipRegime2", "pshipRegime2", cls);
}

TPlayerShipBaseRegime* TPlayer::setPShipRegimeAuto(const TClassRef& cls)
{
    return SetRegime("setPShipRegimeAuto", "pshipRegimeAuto", cls);
}

TPlayerShipBaseRegime* TPlayer::setPShipRegimeForsage(const TClassRef& cls)
{
    TBaseGameObject* ship = ShipFor("setPShipRegimeForsage");
    if (!ship) return nullptr;
    TBaseGameObject* effects = ship->Find("effects");
    // Looked at, not made: the tick resets the afterburner on ships that
    // have no automatic regime.
    auto* automatic = effects ? CachedCast<TPlayerShipBaseRegime>(effects->Find("pshipRegimeAuto")) : nullptr;
    // While the automatic regime is stealth, cls is ignored. The getter returns what the place
    // holds and, unlike SetRegime, makes a base regime there if it is empty.
    if (automatic && SameGameClass(automatic->GameClass(), TPlayerShipStealthRegime::StaticClass()))
        return getPShipRegimeForsage();
    return SetRegime("setPShipRegimeForsage", "pshipRegimeForsage", cls);
}

// --- TPlayer: calls, locations, items --------------------------------------------------------

void TPlayer::sendCommand(const std::string& name)
{
    TBaseGameObject* ship = getShip();
    if (name == "help") {
        auto* targeted = ChildAs<TSmartList>(ship, "targeted");
        if (!targeted) return;
        int32_t it;
        targeted->FirstChild(it);
        TEngineObject* attacker = nullptr;
        // The list can yield null entries, so the loop goes on to the first real object. That one
        // becomes the subject of the call for help.
        while (targeted->NextObject(it, attacker))
            if (attacker) break;
        if (!attacker) return;
        // The target is set before the message is sent, so the AI's current object already names
        // the attacker when "help" goes out. "assist" keeps the same order with the selected
        // object.
        SetDefCurObj(ship, attacker);
        SendAiMessage(AiOf(ship), "help");
    } else if (name == "assist") {
        TBaseGameObject* selected = getSelected();
        if (!ship || !selected) return;
        SetDefCurObj(ship, selected);
        SendAiMessage(AiOf(ship), "assist");
    } else {
        ReportError("TPlayer.sendCommand error: команда \"" + name + "\" не поддерживается", "mhl");
    }
}

void TPlayer::addLoadedLocation(const std::string& name)
{
    auto* locations = ChildAs<TBaseGameObjectList>(this, "loadedLocations");
    if (!locations) return;
    int32_t it;
    locations->FirstChild(it);
    TBaseGameObject* entry = nullptr;
    // Duplicates are found by the stored string, not by the node's name. removeLoadedLocation
    // compares the same way, so both agree on which entry is meant.
    while (locations->NextChild(it, entry))
        if (entry && entry->stringValue() == name) return;
    NewGameNode<TGameObjectStringParam>(name, locations)->SetValue(name);
}

void TPlayer::removeLoadedLocation(const std::string& name)
{
    auto* locations = ChildAs<TBaseGameObjectList>(this, "loadedLocations");
    if (locations) {
        int32_t it;
        locations->FirstChild(it);
        TBaseGameObject* entry = nullptr;
        while (locations->NextChild(it, entry))
            if (entry && entry->stringValue() == name) {
                // The walk ends right after the deletion, so the iterator is not used on a changed
                // list.
                entry->Delete();
                return;
            }
    }
    ReportError("TPlayer.removeLoadedLocation error: попытка очистки незагруженной локации " + name, "mhl");
}

void TPlayer::stopUsingItems()
{
    if (auto* slots = ChildAs<TSlots>(getShip(), "slots")) slots->EndUse(TSlots::kAnyClass, nullptr);
}

void TPlayer::Cockpit(bool on)
{
    TBaseGameObject* ship = ShipFor(on ? "cockpitOn" : "cockpitOff");
    if (!ship) return;
    // Slots of class 99 are the ones put to use in cockpit mode. A ship without "slots" still
    // changes "isCockpitMode" below, but without a ship the flag stays as it was.
    constexpr int32_t kCockpitClass = 99;
    if (auto* slots = ChildAs<TSlots>(ship, "slots")) {
        if (on)
            slots->StartUse(kCockpitClass, nullptr);
        else
            slots->EndUse(kCockpitClass, nullptr);
    }
    if (auto* mode = ChildAs<TGameObjectIntParam>(this, "isCockpitMode")) mode->SetValue(on ? 1 : 0);
}

int TPlayer::Execute(lua_State* L)
{
    // The action name is argument 2 and its parameters start at 3. The return value is the number
    // of results left on the Lua stack: 1 for "save" and "getNewSaveId", which push an id, and 0
    // for the others. A new action that pushes a result must return 1 as well.
    const std::string action = LuaArgStr(L, 2);
    if (action == "cockpitOff") {
        Cockpit(false);
    } else if (action == "cockpitOn") {
        Cockpit(true);
    } else if (action == "save") {
        LuaPushStr(L, saveGame(LuaArgStr(L, 3)));
        return 1;
    } else if (action == "load") {
        loadGame(LuaArgStr(L, 3));
    } else if (action == "loadCurProfile") {
        tGameIniTable* ini = GameIniTable();
        loadProfile(ini ? ini->Text("playerProfile") : std::string());
    } else if (action == "loadProfile") {
        loadProfile(LuaArgStr(L, 3));
    } else if (action == "saveCurProfile") {
        tGameIniTable* ini = GameIniTable();
        saveProfile(ini ? ini->Text("curPlayerProfile") : std::string());
    } else if (action == "delProfile") {
        deleteProfile(LuaArgStr(L, 3));
    } else if (action == "newProfile") {
        newProfile(LuaArgStr(L, 3), LuaArgStr(L, 4));
    } else if (action == "fastSave") {
        fastSave();
    } else if (action == "getNewSaveId") {
        LuaPushStr(L, getNewSaveId());
        return 1;
    } else {
        ReportError("TPlayer.Execute error: action- \"" + action + "\" не используется", "mhl");
    }
    return 0;
}

// --- TPlayer: events -------------------------------------------------------------------------

void TPlayer::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    // The tick is switched on only from here, so onTickFunc does not start before the player
    // reports itself created.
    if (TGameEvent* tick = PlayerEvent("onTick")) tick->Activate();
}

void TPlayer::onTickFunc(TEngineObject*, TEngineObject* eventData)
{
    auto* ticked = CachedCast<tTickedObjects>(eventData);
    const float dt = ticked ? ticked->Dt() : 0.0f;
    // Dt() is scaled by 0.001 before it is added: a Dt() of 20 moves "time" on by 0.02. Event data
    // of another class counts as a step of 0, so the clock stands still.
    if (auto* time = ChildAs<TGameObjectSubParam>(this, "time")) time->SetValue(time->GetValue() + dt * 0.001f);
    TBaseGameObject* ship = getShip();
    auto* rocketTimer = ChildAs<TGameObjectParam>(this, "rocketTimer");
    TGameObjectParamTick* lockTick = rocketTimer ? rocketTimer->OnTickEvent() : nullptr;
    // The lock completes only while the timer runs and Cur has reached Max. Deactivating the timer
    // below makes this happen once per lock, even when there is no ship to receive the target.
    if (lockTick && lockTick->IsActive() && rocketTimer->Cur()->GetValue() >= rocketTimer->Max()->GetValue()) {
        auto* pending = ChildAs<TGameObjectFreeLink>(this, "tmpRocketTarget");
        if (ship) SetRocketTarget(ship, pending ? pending->GetValue() : nullptr);
        lockTick->Deactivate();
    }
    TGameObjectParam* t = ship ? Temperature(ship) : nullptr;
    if (!t) return;
    const float cur = t->Cur()->GetValue(), max = t->Max()->GetValue(), min = t->Min()->GetValue();
    // At either heat limit the afterburner falls back to the base regime. This comes before the
    // automatic regime is chosen, so the stealth test inside setPShipRegimeForsage still sees the
    // regime from the previous tick.
    if (cur == max || cur == min) setPShipRegimeForsage(TPlayerShipBaseRegime::StaticClass());
    // Three bands around zero, as shares of Max. With a Max of 100, a heat of -40 gives stealth, 0
    // the base regime and 40 berserk. The lower edge itself belongs to stealth and the upper edge
    // to berserk. SetRegime swaps the regime only when the band changes.
    if (cur <= -0.35f * max)
        setPShipRegimeAuto(TPlayerShipStealthRegime::StaticClass());
    else if (cur < 0.35f * max)
        setPShipRegimeAuto(TPlayerShipBaseRegime::StaticClass());
    else
        setPShipRegimeAuto(TPlayerShipBerserkRegime::StaticClass());
}

void TPlayer::onChangeSelectFunc(TEngineObject*, TEngineObject*)
{
    if (TBaseGameObject* ship = getShip()) SetRocketTarget(ship, getSelected());
}

void TPlayer::onStartShootingFunc(TEngineObject*, TEngineObject*)
{
    auto* ship = CachedCast<TGameObject>(getShip());
    // Shooting needs the value to be exactly 1, while TPlayerSelfShipControl hands over the
    // controls for any non-zero value.
    if (!ship || SelfShipControl() != 1) return;
    TGameEvent* shot = ship->Event("onShipBeginShot");
    if (!shot) return;
    // The cursor node is the event's data and has to be in place before Event() runs the handlers,
    // which can take their aim from it.
    shot->SetEventData(ChildAs<TBaseGameSceneObject>(this, "cursor"));
    shot->Event();
}

void TPlayer::onEndShootingFunc(TEngineObject*, TEngineObject*)
{
    // Control is not checked here, unlike at the start, so a burst begun by the player can still
    // be ended after the ship has gone back to the NPC physics.
    if (auto* ship = CachedCast<TGameObject>(getShip())) Fire(ship->Event("onShipEndShot"));
}

TPlayer* GamePlayer()
{
    // Every shot and hit asks: the root list is remembered.
    thread_local TRootListLink link;
    return LinkedRootList<TPlayer>(link, "player");
}

TGameHudLinks& GameHudLinks()
{
    // Made empty on first use and shared by all callers. A hook may be unset, so test it before
    // the call, as engine_UpdatePlayerShip does with ConsoleMessage.
    static TGameHudLinks links;
    return links;
}

// --- Script functions ------------------------------------------------------------------------

namespace {

// The live tree node behind a handle; 0 (or no argument) is no object.
// Scripts keep handles: the number is looked up, never taken as the node.
bool NodeOfHandle(uint32_t handle, const std::string& text, const char* function, TBaseGameObject*& node)
{
    // The result and the node say different things: true with a null node means that no object is
    // wanted, and the callers then clear the target or cursor. False means a bad handle, already
    // reported, and the callers leave everything as it was.
    node = nullptr;
    if (handle == 0) return true;
    node = CachedCast<TBaseGameObject>(FindObjectByHandle(handle));
    // A node that can still be found but is marked deleted counts as gone, so a script with an old
    // handle cannot select it.
    if (node && !node->IsDeleted()) return true;
    node = nullptr;
    ReportError(std::string(function) + " error: no live game object has the handle " + text, "mhl");
    return false;
}

template <class Body>
int Guarded(const char* fault, Body body)
{
    try {
        // A shutdown request must pass through, so it is caught and thrown on before the
        // catch-all. Other exceptions end here as a report. The script gets no results in either
        // case.
        body();
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError(fault, "mhl");
    }
    return 0;
}

int engine_UpdatePlayerShip(lua_State*)
{
    return Guarded("engine_UpdatePlayerShip fault", [] {
        if (GameHudLinks().ConsoleMessage) GameHudLinks().ConsoleMessage("PlayerShip updated");
        // Here Lua leads: the name in player.ship is looked up in the "obj" list. A name that is
        // not found returns early and keeps the present ship and camera.
        const std::string id = LuaEvalStr("player.ship");
        TBaseGameObject* objects = GetRootList("obj");
        TPlayer* player = GamePlayer();
        if (!objects || !player) return;
        TBaseGameObject* ship = objects->Get(id);
        if (!ship) return;
        player->setShip(ship);
        auto* scene = CachedCast<TBaseGameSceneObject>(ship);
        TBaseRenderUnit* unit = scene ? scene->GetBRU() : nullptr;
        if (GameCamera && unit) GameCamera->CameraOnObj(unit);
    });
}

int engine_UpdateSelectedShip(lua_State* L)
{
    return Guarded("engine_UpdateSelectedShip fault", [L] {
        const std::string text = LuaArgStr(L, 1);
        // The handle arrives as text. An empty one becomes 0, which clears the selection instead
        // of being parsed as a number.
        const uint32_t handle =
            text.empty() ? 0u : static_cast<uint32_t>(ads2i(text, "engine_UpdateSelectedShip error:"));
        TBaseGameObject* node = nullptr;
        if (!NodeOfHandle(handle, text, "engine_UpdateSelectedShip", node)) return;
        if (TPlayer* player = GamePlayer()) player->setFlyTarget(node);
    });
}

int engine_SetCursorObj(lua_State* L)
{
    return Guarded("engine_SetCursorObj fault", [L] {
        const double number = LuaArgNum(L, 1);
        // Fractions are cut off: 5.9 looks up handle 5, and -0.5 becomes zero, which means no
        // object. NaN, infinities, -1 and numbers above 4294967295, the largest 32-bit value, are
        // refused below.
        const double whole = std::trunc(number);
        // Outside the handles' range the cast would be undefined.
        if (!std::isfinite(whole) || whole < 0 || whole > 4294967295.0) {
            ReportError("engine_SetCursorObj error: no live game object has the handle " + LuaArgStr(L, 1), "mhl");
            return;
        }
        TBaseGameObject* node = nullptr;
        if (!NodeOfHandle(static_cast<uint32_t>(whole), LuaArgStr(L, 1), "engine_SetCursorObj", node)) return;
        if (TPlayer* player = GamePlayer()) player->setCursorObject(node);
    });
}

}  // namespace

void GE_RegisterPlayerFunctions()
{
    // The names must match those the scripts call. Each function is registered through the LuaSafe
    // wrapper, not as a bare pointer.
    SetEngineFunction("engine_UpdatePlayerShip", LuaSafe<engine_UpdatePlayerShip>);
    SetEngineFunction("engine_UpdateSelectedShip", LuaSafe<engine_UpdateSelectedShip>);
    SetEngineFunction("engine_SetCursorObj", LuaSafe<engine_SetCursorObj>);
}
