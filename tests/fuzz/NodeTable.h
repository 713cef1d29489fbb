#pragma once
// A mesh table over a tree of named nodes with texts, which a fuzz target
// fills from its input: every mesh is Mesh, every setting answers Setting.
#include <cstdlib>
#include <deque>
#include <string>

#include "tests/support/NodeTree.h"

namespace fuzzkit {

using TNode = yorv_test::TTreeNode;

class TNodeTable : public yorv_test::TTreeTable {
public:
    TEngineObject* GetMesh(const std::string&) override { return &Mesh; }
    float GetFloat(TEngineObject* node) override
    {
        return static_cast<float>(std::strtod(static_cast<TNode*>(node)->Text.c_str(), nullptr));
    }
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
