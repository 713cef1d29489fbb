/*
 * Carries the scripts' objective commands to a list of child nodes and to the interface's Lua
 * functions. Execute picks the operation from the action word; an objective's id is both its node
 * name and the key given to Lua. Finishing, failing and clearing call Lua first and delete the
 * nodes afterwards.
 */
#include "game/ge_objectives.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_script.h"

YORV_REGISTER_GAME_CLASS(TGameObjective)
YORV_REGISTER_GAME_CLASS(TGameObjectives)

void TGameObjective::SetValue(const std::string& value)
{
    // An empty text is stored without a Lua call, so blanking an objective announces nothing.
    if (!value.empty())
        GameLuaCall("AddObjectiveReal(...)", {Name_, value}, "TGameObjective.SetValue error: AddObjectiveReal " + Name_);
    TGameObjectStringParam::SetValue(value);
}

void TGameObjectives::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    SetDefaultChildClass(&TGameObjective::StaticClass());
}

void TGameObjectives::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    SetDefaultChildClass(&TGameObjective::StaticClass());
}

int TGameObjectives::Execute(lua_State* L)
{
    const std::string action = LuaArgStr(L, 2);
    if (action == "add") {
        AddObjective(LuaArgStr(L, 3), LuaArgStr(L, 4));
    } else if (action == "done") {
        Done(LuaArgStr(L, 3));
    } else if (action == "failed") {
        Failed(LuaArgStr(L, 3));
    } else if (action == "clear") {
        Clear();
    } else {
        ReportError("TGameObjectives.Execute error: action- \"" + action + "\" не используется", "mhl");
    }
    return 0;
}

void TGameObjectives::AddObjective(const std::string& id, const std::string& text)
{
    TBaseGameObject* objective = Find(id);
    // A known id keeps its node and takes the new text, so repeating an id does not add a second
    // objective.
    if (!objective) objective = NewGameNode<TGameObjective>(id, this);
    objective->stringUpdate(text);
}

void TGameObjectives::Close(const std::string& id, const char* call)
{
    TBaseGameObject* objective = Get(id);
    if (!objective) return;
    // Only the function name becomes chunk text: "DoneObjectiveReal" gives
    // "DoneObjectiveReal(...)", with the id passed separately as its argument.
    GameLuaCall(std::string(call) + "(...)", {id}, "TGameObjectives.Execute error: " + std::string(call) + " " + id);
    objective->Delete();
}

void TGameObjectives::Done(const std::string& id)
{
    Close(id, "DoneObjectiveReal");
}

void TGameObjectives::Failed(const std::string& id)
{
    Close(id, "FailedObjectiveReal");
}

void TGameObjectives::Clear()
{
    GameLuaCall("ClearObjectivesReal()", {}, "TGameObjectives.Clear error: ClearObjectivesReal");
    DeleteAll();
}
