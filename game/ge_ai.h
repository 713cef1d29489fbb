#pragma once
// AI models and tasks, in the forms the game objects need so far: the "ai"
// child of every game object (an empty ship model with the events that the
// engine fires on damage), the model switch "ai_model" and the task manager
// "tasks". Choosing targets, queueing task sequences and running tasks come
// with the AI.
#include <string>

#include "game/ge_events.h"
#include "game/ge_param.h"

// Events "onDamage" and "onDamaged"; never written to Lua.
class TGameObjectEmptyShipAIModel : public TGameEventList {
    YORV_GAME_CLASS(TGameObjectEmptyShipAIModel)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void UpdateToScript(const std::string&) override {}
    TGameEvent* OnDamage() const;
    TGameEvent* OnDamaged() const;

protected:
    ~TGameObjectEmptyShipAIModel() override = default;
    void MakeChildren();
};

// The model's name; switching the model by it comes with the AI.
class TGameObjectAiModelLink : public TGameObjectStringParam {
    YORV_GAME_CLASS(TGameObjectAiModelLink)
protected:
    ~TGameObjectAiModelLink() override = default;
};

// "curTask": the running task's name, empty while none runs.
class TGameObjTaskManager : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjTaskManager)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Starting the next task comes with the tasks: no results.
    int Execute(lua_State*) override { return 0; }

protected:
    ~TGameObjTaskManager() override = default;
};
