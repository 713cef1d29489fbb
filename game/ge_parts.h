#pragma once
// The campaign parts: the root list "parts" and its parts, each naming the
// scene the scripts load for it and its place in the campaign order.
#include <string>

#include "game/ge_BGU.h"

class TGamePart : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGamePart)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;

protected:
    ~TGamePart() override = default;
};

class TGamePartsList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGamePartsList)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // "loadPart" (id), "getCurPartId", "getNextPartId".
    int Execute(lua_State* L) override;
    // Lua loadScene(sceneId, ""), then the player's "curPartId" := id; an
    // unknown id is fatal (Get).
    void LoadPart(const std::string& id);
    std::string CurPartId() const;
    // The part after the current one; after the last a fatal report.
    std::string NextPartId();

protected:
    ~TGamePartsList() override = default;
};
