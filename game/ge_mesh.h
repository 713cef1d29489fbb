#pragma once
// The mesh table and the space-object patterns.
//
// - TGameMeshTable, the root list "mesh": the description of every ship and
//   space model, mirrored from the script table mesh on first use: a name the
//   tree lacks is asked of the scripts' updateMeshToEngine(<name>) once, then
//   looked for again;
// - TGameMesh, one model record with its values and lists in a fixed order,
//   and the destruction effects it spawns for a dying object;
// - the list entries TGameMeshCilinder, TGameMeshNozzle, TGameMeshFlare and
//   the physics keys TGamePhysicParams;
// - TGameSpaceObjectPattern, the entries of "spaceobj": templates that copy a
//   parent pattern and bind a mesh once they are created;
// - the game's side of the mesh-table seam (render/RE_MeshTable.h), set when
//   the module initialises.
#include <set>
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_script.h"

class TGameMeshTable : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameMeshTable)
public:
    // The inherited look-up; on a miss the scripts' updateMeshToEngine with
    // the name as a quoted literal, then the look-up once more.
    TBaseGameObject* Find(const std::string& name) override;
    TBaseGameObject* FindToKeep(const char* name, bool& keep) override;

protected:
    ~TGameMeshTable() override = default;

private:
    // Names being brought over: a look-up of the same name from inside the
    // scripts' loader finds what is there instead of asking again.
    std::set<std::string> Loading_;
};

class TGameMesh : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameMesh)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Spawns the destruction effects of the dying object (its mesh is read
    // through its IGameMeshedObject; this record when it answers none) and
    // answers the longest delay in seconds, 0 when none or with "poorfx".
    float spawnDestroyFx(TBaseGameObject* object);

protected:
    ~TGameMesh() override = default;
    void MakeChildren();
};

// The fourteen physics keys "ph_..." of a mesh record, in order.
class TGamePhysicParams : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGamePhysicParams)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGamePhysicParams() override = default;
    void MakeChildren();
};

// "mesh", "name", "frequency", "type", "onship_object".
class TGameMeshCilinder : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameMeshCilinder)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameMeshCilinder() override = default;
    void MakeChildren();
};

// "helper_name", "fx_name", "size", "texture", "color", "percents", "frequency".
class TGameMeshNozzle : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameMeshNozzle)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameMeshNozzle() override = default;
    void MakeChildren();
};

// "max_point_name", "texture", "texture_interface", "animation", "phase",
// "dynamic", "frequency", "size".
class TGameMeshFlare : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameMeshFlare)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameMeshFlare() override = default;
    void MakeChildren();
};

// "parent", "mesh", "spacemodel" and the event "onCreatedSO".
class TGameSpaceObjectPattern : public TBaseGameObjectList, public IGameObjectSpawner {
    YORV_GAME_CLASS(TGameSpaceObjectPattern)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    // A pattern makes nothing.
    void Spawn(const std::string& name, TBaseGameObject* parent) override {}
    // Unless "parent" is "default": the pattern of that name in "spaceobj"
    // (missing: fatal) copies itself into this one. Then "mesh" := the mesh
    // named "spacemodel" unless it holds that mesh already.
    void onCreatedSOFunc();

protected:
    ~TGameSpaceObjectPattern() override = default;
    void MakeChildren();
};

// Points the mesh-table seam at the game's table (done when the module
// initialises; tests may call it again).
void GE_InstallMeshTable();
