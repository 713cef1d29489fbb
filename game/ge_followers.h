#pragma once
// The player's wingmen and the orders given to them: the player's child
// "followers".
//
// - TFollowerList: "followerList" (one TFollowerImplement per wingman,
//   named "f_" + the wingman's name and valued with it), "commandList" (the
//   five orders) and "enableCommand" (orders go out only while it is 1);
// - TFollowerCommand: an order with its cool-down "timer"; sending it to a
//   wingman calls the Lua function followers.commands[<order>] with the
//   wingman's and the target's names, as an event's code runs (between
//   setHook and emptyHook). The names arrive as chunk arguments, so each
//   order's text compiles once and no name becomes code;
// - the five orders fill in their target in PrepareTarget.
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_param.h"

class TFollowerImplement : public TGameObjectStringParam {
    YORV_GAME_CLASS(TFollowerImplement)
protected:
    ~TFollowerImplement() override = default;
};

class TFollowerCommand : public TBaseGameObjectList {
    YORV_GAME_CLASS(TFollowerCommand)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // "isReady" pushes one boolean.
    int Execute(lua_State* L) override;
    // Clears the target; the orders fill it in from their source (nothing
    // when the source is missing).
    virtual void PrepareTarget();
    // The order to wingman when it is ready and has a target; then the
    // cool-down "f_<order>Delay" of "bal" starts.
    void Send(const std::string& wingman);
    // "timer" "cur" equals its "max".
    bool IsReady() const;

    TGameObjectParam* Timer() const;
    const std::string& LastText() const { return LastText_; }
    const std::string& Target() const { return Target_; }

protected:
    ~TFollowerCommand() override = default;
    void MakeChildren();

    std::string LastText_;
    std::string Target_;
};

class TCommandAttackMyTarget : public TFollowerCommand {
    YORV_GAME_CLASS(TCommandAttackMyTarget)
public:
    // The player's selected target.
    void PrepareTarget() override;

protected:
    ~TCommandAttackMyTarget() override = default;
};

// The class name is spelt so: stored files and scripts name it.
class TCommandaTtackMyAttacker : public TFollowerCommand {
    YORV_GAME_CLASS(TCommandaTtackMyAttacker)
public:
    // The first visible attacker of the player's ship.
    void PrepareTarget() override;

protected:
    ~TCommandaTtackMyAttacker() override = default;
};

class TCommandRocketShot : public TFollowerCommand {
    YORV_GAME_CLASS(TCommandRocketShot)
public:
    // The player's selected target.
    void PrepareTarget() override;

protected:
    ~TCommandRocketShot() override = default;
};

class TCommandGuardMe : public TFollowerCommand {
    YORV_GAME_CLASS(TCommandGuardMe)
public:
    // The player's ship.
    void PrepareTarget() override;

protected:
    ~TCommandGuardMe() override = default;
};

class TCommandEscape : public TFollowerCommand {
    YORV_GAME_CLASS(TCommandEscape)
public:
    // The player's ship.
    void PrepareTarget() override;

protected:
    ~TCommandEscape() override = default;
};

// "attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape".
class TFollowerCommandList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TFollowerCommandList)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TFollowerCommandList() override = default;
    void MakeChildren();
};

class TFollowerList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TFollowerList)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // "sendCommand" (order), "addFollower" / "delFollower" (wingman),
    // "clear"; no Lua results.
    int Execute(lua_State* L) override;
    // While "enableCommand" is 1: wingmen gone from "obj" dropped, then the
    // order (Get: an unknown one is fatal) sent to each in list order.
    void SendCommand(const std::string& order);
    void AddFollower(const std::string& wingman);
    void DelFollower(const std::string& wingman);
    void Clear();

    TBaseGameObjectList* Followers() const;
    TFollowerCommandList* Commands() const;
    TGameObjectIntParam* EnableCommand() const;

protected:
    ~TFollowerList() override = default;
    void MakeChildren();
};
