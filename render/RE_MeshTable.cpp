/*
 * Reads mesh records and settings through the table the game logic installs, and builds the text
 * of Lua entry names and model file names. The readers test GameMeshTable first, so they may be
 * called before start-up has set it and then give their defaults.
 */
#include "render/RE_MeshTable.h"

#include "core/LuaMachine.h"

IGameMeshTable* GameMeshTable = nullptr;

bool FXPoorEffects()
{
    return GameMeshTable && GameMeshTable->SettingIs("poorfx", "1");
}

std::string MeshChildText(TEngineObject* node, const std::string& name)
{
    if (!GameMeshTable || !node) return {};
    TEngineObject* child = GameMeshTable->GetChild(node, name);
    return child ? GameMeshTable->GetText(child) : std::string();
}

float MeshChildFloat(TEngineObject* node, const std::string& name)
{
    if (!GameMeshTable || !node) return 0;
    TEngineObject* child = GameMeshTable->GetChild(node, name);
    return child ? GameMeshTable->GetFloat(child) : 0.0f;
}

std::string MeshEntryExpr(const std::string& model)
{
    return "mesh[" + LuaQuote(model) + "]";
}

std::string MeshSubObjectsExpr(const std::string& model)
{
    return MeshEntryExpr(model) + ".adsubobjects";
}

std::string FxEntryExpr(const std::string& name)
{
    return "fx[" + LuaQuote(name) + "]";
}

std::string MeshFolderPrefix(const std::string& path) { return path.empty() ? std::string() : path + "/"; }

std::string MeshModelFile(const std::string& path, const std::string& name)
{
    // "ships" and "hull" give "ships/hull.cm"; an empty path gives "hull.cm".
    return MeshFolderPrefix(path) + name + ".cm";
}
