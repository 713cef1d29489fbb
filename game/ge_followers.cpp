/*
 * Holds the nodes through which Lua scripts manage the player's wingmen and give them orders. A
 * script action enters at TFollowerList::Execute; for an order, SendCommand first drops entries
 * whose ship is gone, then finds the order node by name and passes it the wingmen's names. The
 * order node picks its target, runs a Lua chunk with both names and restarts its timer. Nodes
 * refer to each other by child name, so the names given in the MakeChildren methods must match
 * those looked up later.
 */
#include "game/ge_followers.h"

#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_player.h"
#include "game/ge_script.h"
#include "game/ge_settings.h"

YORV_REGISTER_GAME_CLASS(TFollowerImplement)
YORV_REGISTER_GAME_CLASS(TFollowerCommand)
YORV_REGISTER_GAME_CLASS(TCommandAttackMyTarget)
YORV_REGISTER_GAME_CLASS(TCommandaTtackMyAttacker)
YORV_REGISTER_GAME_CLASS(TCommandRocketShot)
YORV_REGISTER_GAME_CLASS(TCommandGuardMe)
YORV_REGISTER_GAME_CLASS(TCommandEscape)
YORV_REGISTER_GAME_CLASS(TFollowerCommandList)
YORV_REGISTER_GAME_CLASS(TFollowerList)

namespace {

std::string NameOf(TBaseGameObject* obj)
{
    // A missing object becomes an empty name, which Send takes as "no target".
    return obj ? obj->Name() : std::string();
}

TBaseGameObject* PlayerShip()
{
    TPlayer* player = GamePlayer();
    return player ? player->getShip() : nullptr;
}

TBaseGameObject* PlayerSelected()
{
    TPlayer* player = GamePlayer();
    return player ? player->getSelected() : nullptr;
}

}  // namespace

// --- TFollowerCommand ------------------------------------------------------------------------

void TFollowerCommand::MakeChildren()
{
    // Starting values: Send later replaces the maximum with the order's own delay, while the
    // minimum and the speed stay as set here.
    auto* timer = NewGameNode<TGameObjectParam>("timer", this);
    timer->Min()->SetValue(0);
    timer->Max()->SetValue(1.0f);
    timer->Speed()->SetValue(1.0f);
    timer->OnTickEvent()->Activate();
}

void TFollowerCommand::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TFollowerCommand::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    // Both ways of creating the node must add the timer, since without it IsReady stays false and
    // the order can't be sent.
    MakeChildren();
}

TGameObjectParam* TFollowerCommand::Timer() const
{
    return CachedCast<TGameObjectParam>(const_cast<TFollowerCommand*>(this)->Find("timer"));
}

bool TFollowerCommand::IsReady() const
{
    TGameObjectParam* timer = Timer();
    // The comparison is exact. After a send with a delay of 5 the timer stands at 0 of 5 and the
    // order waits; with a delay of 0 it is 0 of 0 and ready at once.
    return timer && timer->Cur()->GetValue() == timer->Max()->GetValue();
}

int TFollowerCommand::Execute(lua_State* L)
{
    const std::string action = LuaArgStr(L, 2);
    if (action == "isReady") {
        lua_pushboolean(L, IsReady() ? 1 : 0);
        return 1;
    }
    ReportError("TFollowerCommand.Execute error: action- \"" + action + "\" не используется", "mhl");
    return 0;
}

void TFollowerCommand::PrepareTarget()
{
    Target_.clear();
}

void TFollowerCommand::Send(const std::string& wingman)
{
    // Both tests come before the timer is touched, so an order without a target costs no
    // cool-down.
    if (!IsReady()) return;
    PrepareTarget();
    if (Target_.empty()) return;
    // The order's name is quoted into the text, the two names come as
    // arguments: a name holding quotes or "]]" stays a name.
    LastText_ = "followers.commands[" + LuaQuote(Name_) + "](yorv_w, yorv_t)";
    // LastText_ goes in twice: quoted as data for setHook, then bare as the code to run. The local
    // names must match those written in LastText_.
    const std::string chunk = "local yorv_path, yorv_w, yorv_t = ... setHook(yorv_path," + LuaQuote(LastText_) +
                              "); " + LastText_ + "\n; emptyHook(); ";
    // The arguments fill the chunk's locals in order: for guardMe sent to "w1" with ship "s1",
    // yorv_path is "guardMe", yorv_w "w1" and yorv_t "s1".
    GameLuaCall(chunk, {Name_, wingman, Target_}, "Exception in object " + Name_ + " in string " + LastText_);
    // Fetched after the script has run, so no pointer is held across a call that can change the
    // tree.
    TGameObjectParam* timer = Timer();
    if (!timer) return;
    // The order's name picks the constant: rocketShot reads f_rocketShotDelay.
    timer->Max()->SetValue(GameConstant(("f_" + Name_ + "Delay").c_str()));
    timer->Cur()->SetValue(0);
}

void TCommandAttackMyTarget::PrepareTarget()
{
    TFollowerCommand::PrepareTarget();
    // With nothing selected the target stays empty and Send stops there.
    Target_ = NameOf(PlayerSelected());
}

void TCommandaTtackMyAttacker::PrepareTarget()
{
    TFollowerCommand::PrepareTarget();
    TBaseGameObject* ship = PlayerShip();
    auto* targeted = ship ? CachedCast<TSmartList>(ship->Find("targeted")) : nullptr;
    if (!targeted) return;
    int32_t it;
    targeted->FirstChild(it);
    TEngineObject* obj = nullptr;
    // The first match in list order wins, not the nearest. An attacker without an invisibility
    // parameter counts as visible; if none qualifies, Target_ keeps the empty value set above.
    while (targeted->NextObject(it, obj)) {
        auto* attacker = CachedCast<TGameObject>(obj);
        if (!attacker || attacker->IsDeleted()) continue;
        TGameObjectInvisibilityParam* invisible = attacker->Invisible();
        if (invisible && invisible->getValue() != 0) continue;
        Target_ = attacker->Name();
        return;
    }
}

void TCommandRocketShot::PrepareTarget()
{
    TFollowerCommand::PrepareTarget();
    Target_ = NameOf(PlayerSelected());
}

void TCommandGuardMe::PrepareTarget()
{
    TFollowerCommand::PrepareTarget();
    Target_ = NameOf(PlayerShip());
}

void TCommandEscape::PrepareTarget()
{
    TFollowerCommand::PrepareTarget();
    // Same target as guardMe: the two differ in the order's name, and so in the Lua function
    // called.
    Target_ = NameOf(PlayerShip());
}

// --- TFollowerCommandList --------------------------------------------------------------------

void TFollowerCommandList::MakeChildren()
{
    // Each name serves three times: as the key for SendCommand, as the index into
    // followers.commands and within the delay constant's name. Renaming a node means changing the
    // other two as well.
    NewGameNode<TCommandAttackMyTarget>("attackMyTarget", this);
    NewGameNode<TCommandaTtackMyAttacker>("attackMyAttacker", this);
    NewGameNode<TCommandRocketShot>("rocketShot", this);
    NewGameNode<TCommandGuardMe>("guardMe", this);
    NewGameNode<TCommandEscape>("escape", this);
}

void TFollowerCommandList::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TFollowerCommandList::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

// --- TFollowerList ---------------------------------------------------------------------------

void TFollowerList::MakeChildren()
{
    auto* followers = NewGameNode<TBaseGameObjectList>("followerList", this);
    // Saved wingmen are read back as what they were.
    followers->SetDefaultChildClass(&TFollowerImplement::StaticClass());
    NewGameNode<TFollowerCommandList>("commandList", this);
    // Orders are allowed from the start; SendCommand accepts exactly 1, so another non-zero value
    // blocks them too.
    NewGameNode<TGameObjectIntParam>("enableCommand", this)->SetValue(1);
}

void TFollowerList::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TFollowerList::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

TBaseGameObjectList* TFollowerList::Followers() const
{
    return CachedCast<TBaseGameObjectList>(const_cast<TFollowerList*>(this)->Find("followerList"));
}

TFollowerCommandList* TFollowerList::Commands() const
{
    return CachedCast<TFollowerCommandList>(const_cast<TFollowerList*>(this)->Find("commandList"));
}

TGameObjectIntParam* TFollowerList::EnableCommand() const
{
    return CachedCast<TGameObjectIntParam>(const_cast<TFollowerList*>(this)->Find("enableCommand"));
}

int TFollowerList::Execute(lua_State* L)
{
    const std::string action = LuaArgStr(L, 2);
    if (action == "sendCommand") {
        SendCommand(LuaArgStr(L, 3));
    } else if (action == "addFollower") {
        AddFollower(LuaArgStr(L, 3));
    } else if (action == "delFollower") {
        DelFollower(LuaArgStr(L, 3));
    } else if (action == "clear") {
        Clear();
    } else {
        ReportError("TFollowerList.Execute error: action- \"" + action + "\" не используется", "mhl");
    }
    return 0;
}

void TFollowerList::SendCommand(const std::string& order)
{
    TGameObjectIntParam* enable = EnableCommand();
    TBaseGameObjectList* followers = Followers();
    TFollowerCommandList* commands = Commands();
    if (!enable || enable->GetValue() != 1 || !followers || !commands) return;
    TBaseGameObject* objects = GetRootList("obj");
    // By handle: a script run by one order may delete the next wingman.
    std::vector<uint32_t> wingmen;
    int32_t it;
    followers->FirstChild(it);
    TBaseGameObject* child = nullptr;
    while (followers->NextChild(it, child)) {
        if (!child) continue;
        // The entry's value is looked up, not its name: entry "f_w1" holds "w1", the name used in
        // "obj". Without an "obj" list the entries are all dropped.
        if (!objects || !objects->Find(child->stringValue()))
            child->Delete();
        else
            wingmen.push_back(child->Handle());
    }
    auto* command = CachedCast<TFollowerCommand>(commands->Get(order));
    if (!command) return;
    for (uint32_t handle : wingmen) {
        auto* wingman = FindObjectByHandleAs<TBaseGameObject>(handle);
        // The handle may no longer resolve, or the entry may be marked deleted or moved to another
        // parent by a script; in these cases it is passed over.
        if (wingman && !wingman->IsDeleted() && wingman->Parent() == followers) command->Send(wingman->stringValue());
    }
}

void TFollowerList::AddFollower(const std::string& wingman)
{
    TBaseGameObjectList* followers = Followers();
    // Adding the same wingman twice leaves one entry, because the name built from it is already
    // taken.
    if (!followers || followers->Find("f_" + wingman)) return;
    NewGameNode<TFollowerImplement>("f_" + wingman, followers)->SetValue(wingman);
}

void TFollowerList::DelFollower(const std::string& wingman)
{
    TBaseGameObjectList* followers = Followers();
    if (TBaseGameObject* entry = followers ? followers->Find("f_" + wingman) : nullptr) entry->Delete();
}

void TFollowerList::Clear()
{
    // Empties the entries but leaves the orders, their timers and enableCommand, which are
    // separate children.
    if (TBaseGameObjectList* followers = Followers()) followers->DeleteAll();
}
