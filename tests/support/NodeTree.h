#pragma once
// The tree half of a test mesh table: named nodes holding texts, children
// found by name. Meshes, floats and settings are left to the table using it.
#include <string>
#include <vector>

#include "render/RE_MeshTable.h"

namespace yorv_test {

class TTreeNode : public TEngineObject {
public:
    std::string Name, Text;
    std::vector<TTreeNode*> Kids;
};

class TTreeTable : public IGameMeshTable {
public:
    TEngineObject* GetChild(TEngineObject* node, const std::string& name) override
    {
        if (!node) return nullptr;
        for (TTreeNode* k : static_cast<TTreeNode*>(node)->Kids)
            if (k->Name == name) return k;
        return nullptr;
    }
    std::vector<TEngineObject*> GetChildren(TEngineObject* node) override
    {
        auto& kids = static_cast<TTreeNode*>(node)->Kids;
        return {kids.begin(), kids.end()};
    }
    std::string GetNodeName(TEngineObject* node) override { return node ? static_cast<TTreeNode*>(node)->Name : ""; }
    std::string GetNodeClass(TEngineObject*) override { return "TNode"; }
    std::string GetText(TEngineObject* node) override { return static_cast<TTreeNode*>(node)->Text; }
    void SetText(TEngineObject* node, const std::string& text) override { static_cast<TTreeNode*>(node)->Text = text; }
    TEngineObject* GetBSContainer(TEngineObject*) override { return nullptr; }
    void SetBSContainer(TEngineObject*, TEngineObject*) override {}
};

}  // namespace yorv_test
