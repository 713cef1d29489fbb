#pragma once
// Growing an interface tree by hand, for tests and benchmarks.
#include <string>

#include "interface/IE_SimpleNode.h"

namespace ui_test {

// A node of class T named name, appended to parent's children.
template <class T>
T* AddNode(TSimpleNode* parent, const std::string& name)
{
    auto* n = new T();
    n->Name = name;
    n->Parent = parent;
    parent->AddChild(n, false);
    return n;
}

}  // namespace ui_test
