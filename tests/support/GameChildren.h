#pragma once
// A game node's children as its own walk gives them, holes left out; and a
// random change of a list's named children, for tests of remembered look-ups.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/ge_BGU.h"

namespace yorv_test {

inline std::vector<TBaseGameObject*> ChildrenOf(const TBaseGameObject* node)
{
    std::vector<TBaseGameObject*> out;
    int32_t it;
    node->FirstChild(it);
    TBaseGameObject* child;
    while (node->NextChild(it, child)) out.push_back(child);
    return out;
}

// Ways of making a child of a name under a list, each with what it is called.
struct TChildMaker {
    const char* What;
    std::function<void(const std::string& name)> Make;
};

// One random change under list: a child made by one of makers, a rename
// (of the name's own child to "spare", or of any child to the name), a
// delete of a child that mayDelete allows (twice as likely), a change done by touch, or none.
// Says what it did.
inline std::string ChangeNamedChildren(TBaseGameObject* list, const std::vector<std::string>& names,
                                       const std::vector<TChildMaker>& makers, std::mt19937& random,
                                       const std::function<bool(TBaseGameObject*)>& mayDelete,
                                       const std::function<void(TBaseGameObject*)>& touch = {})
{
    const std::string& name = names[random() % names.size()];
    std::vector<TBaseGameObject*> now = ChildrenOf(list);
    TBaseGameObject* named = list->Find(name);
    TBaseGameObject* some = now.empty() ? nullptr : now[random() % now.size()];
    if (named && random() % 2) some = named;
    const size_t kind = random() % (makers.size() + 5);
    if (kind < makers.size()) {
        makers[kind].Make(name);
        return std::string(makers[kind].What) + " " + name;
    }
    if (!some) return "nothing";
    switch (kind - makers.size()) {
    case 0: {
        std::string what = "rename " + some->Name() + " to " + name;
        some->SetName(some == named ? std::string("spare") : name);
        return what;
    }
    case 1:
    case 2:
        if (!mayDelete(some)) return "nothing";
        some->Delete();
        return "delete";
    case 3:
        if (touch) touch(some);
        return "touch " + some->Name();
    default:
        return "ask";
    }
}

}  // namespace yorv_test
