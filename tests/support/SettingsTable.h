#pragma once
// A mesh table that answers only its settings ("poorfx", "useCollision" ...),
// for tests of code that reads the game's settings through the mesh table.
#include <map>
#include <string>
#include <vector>

#include "render/RE_MeshTable.h"

namespace yorv_test {

class TSettingsTable : public IGameMeshTable {
public:
    TEngineObject* GetMesh(const std::string&) override { return nullptr; }
    TEngineObject* GetChild(TEngineObject*, const std::string&) override { return nullptr; }
    std::vector<TEngineObject*> GetChildren(TEngineObject*) override { return {}; }
    std::string GetNodeName(TEngineObject*) override { return ""; }
    std::string GetNodeClass(TEngineObject*) override { return ""; }
    std::string GetText(TEngineObject*) override { return ""; }
    float GetFloat(TEngineObject*) override { return 0; }
    void SetText(TEngineObject*, const std::string&) override {}
    TEngineObject* GetBSContainer(TEngineObject*) override { return nullptr; }
    void SetBSContainer(TEngineObject*, TEngineObject*) override {}
    // Empty for a setting not given.
    std::string GetSetting(const std::string& key) override
    {
        auto it = Values.find(key);
        return it == Values.end() ? "" : it->second;
    }
    std::map<std::string, std::string> Values;
};

}  // namespace yorv_test
