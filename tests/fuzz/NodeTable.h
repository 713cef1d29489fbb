#pragma once
// A mesh table over a tree of named nodes with texts, which a fuzz target
// fills from its input: every mesh is Mesh, every setting answers Setting.
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "render/RE_MeshTable.h"

namespace fuzzkit {

class TNode : public TEngineObject {
public:
    std::string Name, Text;
    std::vector<TNode*> Kids;
};

class TNodeTable : public IGameMeshTable {
public:
    TEngineObject* GetMesh(const std::string&) override { return &Mesh; }
    TEngineObject* GetChild(TEngineObject* node, const std::string& name) override
    {
        if (!node) return nullptr;
        for (TNode* k : static_cast<TNode*>(node)->Kids)
            if (k->Name == name) return k;
        return nullptr;
    }
    std::vector<TEngineObject*> GetChildren(TEngineObject* node) override
    {
        auto& kids = static_cast<TNode*>(node)->Kids;
        return {kids.begin(), kids.end()};
    }
    std::string GetNodeName(TEngineObject* node) override { return node ? static_cast<TNode*>(node)->Name : ""; }
    std::string GetNodeClass(TEngineObject*) override { return "TNode"; }
    std::string GetText(TEngineObject* node) override { return static_cast<TNode*>(node)->Text; }
    float GetFloat(TEngineObject* node) override
    {
        return static_cast<float>(std::strtod(static_cast<TNode*>(node)->Text.c_str(), nullptr));
    }
    void SetText(TEngineObject* node, const std::string& text) override { static_cast<TNode*>(node)->Text = text; }
    TEngineObject* GetBSContainer(TEngineObject*) override { return nullptr; }
    void SetBSContainer(TEngineObject*, TEngineObject*) override {}
    std::string GetSetting(const std::string&) override { return Setting; }

    // A new node, the last kid of parent (nodes keep their places as more come).
    TNode& Add(TNode& parent, const std::string& name, const std::string& text = "")
    {
        TNode& n = Nodes.emplace_back();
        n.Name = name;
        n.Text = text;
        parent.Kids.push_back(&n);
        return n;
    }

    TNode Mesh;
    std::deque<TNode> Nodes;
    std::string Setting;
};

}  // namespace fuzzkit
