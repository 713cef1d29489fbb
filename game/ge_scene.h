#pragma once
// The world the scripts describe in the tree and the engine loads on request.
//
// - TGameScene ("scene"): its children are planet-system parts;
// - TGameSubsystem: one planet system with its minimap, global helpers and
//   locations; "load" builds it, "unload" takes its locations down;
// - TGameLocation: a region with its model and helpers; "load", "unload",
//   "beginLoad", and the start run by its "onLoad";
// - TGameHelperList: "gen", "trigger", "anchor", "mesh"; an entry is one
//   helper, or a group (class exactly TBaseGameObjectList) whose children
//   stand for the group's name followed by the child's name.
// Every generated Lua call is a fixed chunk whose names arrive as chunk
// arguments: location and helper names come from scripts and save games.
#include <functional>
#include <string>

#include "game/ge_BGU.h"

class TBaseRenderUnit;
class TGameSubsystem;

class TGameScene : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameScene)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameScene() override = default;
};

class TGameMinimap : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameMinimap)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    // The desktop map bound to its picture and given this minimap.
    void ShowOnMap();

protected:
    ~TGameMinimap() override = default;
};

class TGameHelperList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameHelperList)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    // Every helper of the list kind ("gen", "trigger", "anchor", "mesh"):
    // fn(helper name, the entry's own name).
    using TVisit = std::function<void(const std::string& name, const std::string& own)>;
    void ForEach(const char* kind, const TVisit& fn);

protected:
    ~TGameHelperList() override = default;
};

class TGameLocation : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameLocation)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void Load();
    void Unload();
    void BeginLoad();
    // The native handler of "onLoad".
    void Start();
    // The parent of the "locations" list holding this location.
    TGameSubsystem* Subsystem() const;
    // The render unit named by "hex"; nullptr (reported, naming the
    // location) when the text names no live unit.
    TBaseRenderUnit* Unit(const char* operation);

protected:
    ~TGameLocation() override = default;
};

class TGameSubsystem : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameSubsystem)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void Load();
    void Unload();
    TBaseGameObjectList* Locations() const;

protected:
    ~TGameSubsystem() override = default;
};
