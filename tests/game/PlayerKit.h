#pragma once
// The player node with its ship, a recording flight unit (the AI pilot),
// "bal" constants set by the test and Lua stand-ins that record every call
// the player makes into the table calls (125 ms ticks).
#include <string>

#include "AiKit.h"
#include "game/ge_followers.h"
#include "game/ge_objectives.h"
#include "game/ge_player.h"

namespace playertest {

class PlayerKit : public aitest::AiKit {
protected:
    void SetUp() override
    {
        GE_RegisterScriptFunctions();
        AiKit::SetUp();
        M.RunCommand(R"(
            calls = {}
            local function rec(...)
              local t = {}
              for i = 1, select("#", ...) do t[#t + 1] = tostring((select(i, ...))) end
              calls[#calls + 1] = table.concat(t, " ")
            end
            player = {}
            function updatePlayerShip() rec("updatePlayerShip") end
            function updateSelectedShip() rec("updateSelectedShip", player.selected) end
            function AddObjectiveReal(id, text) rec("add", id, text) end
            function DoneObjectiveReal(id) rec("done", id) end
            function FailedObjectiveReal(id) rec("failed", id) end
            function ClearObjectivesReal() rec("clear") end
            followers = { commands = {} }
            for _, order in ipairs({"attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape"}) do
              followers.commands[order] = function(w, t) rec(order, w, t) end
            end
        )");
        SetBal("t_limit", 200);
        PShip = Ship("pship", "blue");
        Body(PShip, 5);
        Player->setShip(PShip);
        // Drops what setShip caused; calls made during the tick that follows stay in the table.
        ClearCalls();
        Tick();
    }
    void SetBal(const char* name, float v)
    {
        static_cast<TGameObjectSubParam*>(GetObjectByPath("bal")->Get(name))->SetValue(v);
    }
    // The recorded Lua calls, "|" between them.
    std::string Calls() { return LuaEvalStr("table.concat(calls, '|')"); }
    void ClearCalls() { M.RunCommand("calls = {}"); }
    TGameObjectParam* Temperature() { return Stat(PShip, "temperature"); }
    TFollowerList* FollowerList() { return dynamic_cast<TFollowerList*>(Player->Find("followers")); }
    TGameObjectives* ObjectiveList() { return dynamic_cast<TGameObjectives*>(Player->Find("objectives")); }
    TEngineObject* RocketTarget() { return PShip->LinkChild("rocketTarget")->GetValue(); }
    TEngineObject* DefCurObj() { return Ai(PShip)->DefCurObj()->GetValue(); }
    // engine_Execute(path, action, ...) with the arguments quoted.
    void Execute(const std::string& path, const std::string& action, const std::string& a = "",
                 const std::string& b = "")
    {
        // Lua receives four arguments whatever the caller gives: an omitted a or b arrives as an
        // empty string, not as nil.
        M.RunCommand("engine_Execute(" + LuaQuote(path) + ", " + LuaQuote(action) + ", " + LuaQuote(a) + ", " +
                     LuaQuote(b) + ")");
    }

    TGameObject* PShip = nullptr;
};

}  // namespace playertest
