#pragma once
// Changes to a game tree away from what a test watches: nodes made, deleted
// and renamed, a free link retargeted. They move the tree's epoch as a
// battle's shots and targets do, and nothing a ticked copy rests on.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "game/ge_BGU.h"
#include "game/ge_param.h"

namespace yorv_test {

class TTreeElsewhere {
public:
    explicit TTreeElsewhere(TBaseGameObject* parent)
        : Root_(NewGameNode<TBaseGameObjectList>("elsewhere", parent)),
          Link_(NewGameNode<TGameObjectFreeLink>("link", Root_))
    {
    }
    TBaseGameObject* Root() const { return Root_; }
    // One change of kind 0-3 (0 and 1 make a node); step names it.
    void Change(int kind, std::mt19937& rng, int round, std::string& step)
    {
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        switch (kind) {
        case 0:
        case 1:
            step = "a node made elsewhere";
            Spare_.push_back(NewGameNode<TBaseGameObjectList>("n" + std::to_string(round), Root_));
            return;
        case 2:
            step = "a node deleted or renamed elsewhere";
            if (Spare_.empty()) return;
            if (const size_t i = pick(Spare_.size()); rng() % 2) {
                Spare_[i]->Delete();
                Spare_.erase(Spare_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                Spare_[i]->SetName("r" + std::to_string(round));
            }
            return;
        default:
            step = "a link elsewhere retargeted";
            Link_->SetValue(Spare_.empty() ? nullptr : Spare_[pick(Spare_.size())]);
            return;
        }
    }

private:
    TBaseGameObject* Root_;
    TGameObjectFreeLink* Link_;
    std::vector<TBaseGameObject*> Spare_;
};

}  // namespace yorv_test
