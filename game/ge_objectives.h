#pragma once
// The mission objectives: the player's child "objectives".
//
// - TGameObjective: one open objective, named by its id, valued with its
//   text; setting a non-empty text announces it to the interface scripts
//   (AddObjectiveReal), so an objective read back from a saved game is shown
//   again;
// - TGameObjectives: "add", "done", "failed" and "clear" from the scripts,
//   each told to Lua (DoneObjectiveReal, FailedObjectiveReal,
//   ClearObjectivesReal). Ids and texts reach Lua as chunk arguments: they
//   come back from save files and may hold anything.
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_param.h"

class TGameObjective : public TGameObjectStringParam {
    YORV_GAME_CLASS(TGameObjective)
public:
    // AddObjectiveReal(id, text) for a non-empty text, then the text stored.
    void SetValue(const std::string& value) override;

protected:
    ~TGameObjective() override = default;
};

class TGameObjectives : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectives)
public:
    // Saved objectives are read back as TGameObjective.
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // "add" (id, text), "done" (id), "failed" (id), "clear"; no Lua results.
    int Execute(lua_State* L) override;
    void AddObjective(const std::string& id, const std::string& text);
    // An unknown id is fatal (Get).
    void Done(const std::string& id);
    void Failed(const std::string& id);
    // ClearObjectivesReal(), then every objective deleted.
    void Clear();

protected:
    ~TGameObjectives() override = default;
    // Lua call (id), then the objective deleted.
    void Close(const std::string& id, const char* call);
};
