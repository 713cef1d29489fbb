// The per-unit summary of the flags below each unit, which the ship-list
// walk and the clean-up walk use to pass over subtrees: after random adds,
// moves, releases, flag changes, copies, children listed under another
// parent and clean-ups with and without packing, the flagged walk finds
// exactly what a plain walk finds, in the same order, and a clean-up leaves
// no dead unit and (packing) no nil slot anywhere in the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "render/BRUTestKit.h"
#include "render/RE_BaseRenderUnit.h"

using namespace brutest;

namespace {

// Every unit of the tree, pre-order, as ForEach reaches it.
void Units(TBaseRenderUnit* u, std::vector<TBaseRenderUnit*>& out)
{
    out.push_back(u);
    for (TBaseRenderUnit* c : u->ChildsBRU)
        if (c) Units(c, out);
}

std::vector<TBaseRenderUnit*> PlainByFlags(TBaseRenderUnit* root, uint64_t mask)
{
    std::vector<TBaseRenderUnit*> all, out;
    Units(root, all);
    for (TBaseRenderUnit* u : all)
        if (u->_Is(mask) && !u->_Is(BRU_UNDEFINED)) out.push_back(u);
    return out;
}

// In its parent's own list (a unit listed elsewhere cannot be moved or
// dropped by its parent).
bool Listed(TBaseRenderUnit* u)
{
    TBaseRenderUnit* p = u->GetParent();
    return p && std::find(p->ChildsBRU.begin(), p->ChildsBRU.end(), u) != p->ChildsBRU.end();
}

bool HasNilSlot(TBaseRenderUnit* u)
{
    if (std::find(u->ChildsBRU.begin(), u->ChildsBRU.end(), nullptr) != u->ChildsBRU.end()) return true;
    for (TBaseRenderUnit* c : u->ChildsBRU)
        if (c && HasNilSlot(c)) return true;
    return false;
}

// The summary covers what is really below, wherever it is read.
void ExpectSummariesCover(TBaseRenderUnit* u, const std::string& step)
{
    uint64_t below = 0;
    for (TBaseRenderUnit* c : u->ChildsBRU) {
        if (!c) continue;
        below |= c->GetFlags() | c->GetFlagsBelow();
        ExpectSummariesCover(c, step);
    }
    ASSERT_EQ(below & ~u->GetFlagsBelow(), 0u) << step << ": " << u->GetName();
}

class FlagSummaries : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (TBaseRenderUnit* u : dropped) FreeTree(u);
        if (root) FreeTree(root);
    }

    TBaseRenderUnit* Pick(std::mt19937& rng, bool withRoot = false)
    {
        std::vector<TBaseRenderUnit*> all;
        Units(root, all);
        if (all.size() < 2) all.push_back(Make<TBaseRenderUnit>(root, "refill"));
        return all[std::uniform_int_distribution<size_t>(withRoot ? 0 : 1, all.size() - 1)(rng)];
    }

    TBaseRenderUnit* root = nullptr;
    std::vector<TBaseRenderUnit*> dropped;
    TMakersGuard makers;
};

constexpr uint64_t kBits[] = {BRU_SHIP, BRU_SOLID, BRU_VISIBLE, BRU_SHIP | BRU_SOLID};

TEST_F(FlagSummaries, RandomStepsFindWhatAPlainWalkFindsAndCleanEverythingDead)
{
    std::mt19937 rng(78);
    root = Make<TBaseRenderUnit>(nullptr, "root");
    for (int i = 0; i < 30; ++i) {
        TBaseRenderUnit* group = Make<TBaseRenderUnit>(root, "group" + std::to_string(i));
        for (int k = 0; k < 3; ++k) Make<TBaseRenderUnit>(group, "part")->SetName("part" + std::to_string(k));
    }
    const char* names[] = {"add",        "adopt",   "release",      "set ship",   "clear ship", "set solid",
                           "drop",       "copy",    "foreign add",  "own again",  "remove",     "nothing"};
    for (int step = 0; step < 1500; ++step) {
        const int changes = std::uniform_int_distribution<int>(0, 4)(rng);
        std::string what;
        for (int c = 0; c < changes; ++c) {
            TBaseRenderUnit* u = Pick(rng);
            const int kind = std::uniform_int_distribution<int>(0, 11)(rng);
            what += std::string(names[kind]) + " " + u->GetName() + "; ";
            switch (kind) {
            case 0: Make<TBaseRenderUnit>(u, "added" + std::to_string(step)); break;
            case 1: {
                TBaseRenderUnit* to = Pick(rng, true);
                if (!u->ContainsBRU(to) && Listed(u) && !u->_Is(BRU_DEAD)) to->AdoptChild(u, nullptr);
                break;
            }
            case 2: u->ReleaseSelf(); break;
            case 3: u->_Set(BRU_SHIP); break;
            case 4: u->_Clear(BRU_SHIP); break;
            case 5: u->_Set(BRU_SOLID); break;
            case 6:
                if (Listed(u) && u->ChildsBRU.empty() && u->GetParent()->DropChild(u)) dropped.push_back(u);
                break;
            case 7:
                if (!u->_Is(BRU_DEAD))
                    if (TBaseRenderUnit* copy = u->CreateCopy(TBaseRenderUnit::Class(), Pick(rng, true))) {
                        copy->SetName("copy" + std::to_string(step));
                        copy->GetParent()->AddChild(copy);
                    }
                break;
            case 8: {
                // Listed here, its parent the root: its marks pass the lister by.
                TBaseRenderUnit* stray = TBaseRenderUnit::Class().Init(root);
                stray->SetName("stray" + std::to_string(step));
                stray->_Set(kBits[step % 4]);
                u->AddChild(stray);
                break;
            }
            case 9:
                // A child made with another parent becomes the lister's own.
                for (TBaseRenderUnit* child : u->ChildsBRU)
                    if (child && child->GetParent() != u) child->_PParent = u;
                break;
            case 10:
                if (Listed(u) && u->GetParent()->DropChild(u)) dropped.push_back(u);
                break;
            default: break;
            }
        }
        // Units below a stray: their marks go up a chain the lister is not on.
        if (step % 7 == 3) Pick(rng)->_Set(kBits[step % 4]);
        ExpectSummariesCover(root, "step " + std::to_string(step) + ": " + what);
        for (uint64_t mask : kBits)
            ASSERT_EQ(root->GetUnitsByFlags(mask), PlainByFlags(root, mask)) << "step " << step << ": " << what;
        // From a unit below too: a walk that starts where nothing below has
        // the mask reads no list further down.
        TBaseRenderUnit* from = Pick(rng);
        for (uint64_t mask : kBits)
            ASSERT_EQ(from->GetUnitsByFlags(mask), PlainByFlags(from, mask))
                << "step " << step << " from " << from->GetName() << ": " << what;
        if (step % 5 == 4) {
            const bool pack = step % 10 == 9;
            if (pack)
                root->CleanAndPackChilds();
            else
                root->CleanAndRemoveZeroElementsFromChildsBRUList();
            EXPECT_TRUE(PlainByFlags(root, BRU_DEAD).empty()) << "step " << step << ": " << what;
            if (pack) EXPECT_FALSE(HasNilSlot(root)) << "step " << step << ": " << what;
        }
    }
}

// A unit whose parent link is not the list it sits in must not hide what
// is below it: its bits go up its parent's chain, not the lister's.
TEST_F(FlagSummaries, AChildListedUnderAnotherParentIsAlwaysLookedInto)
{
    root = Make<TBaseRenderUnit>(nullptr, "root");
    TBaseRenderUnit* lister = Make<TBaseRenderUnit>(root, "lister");
    TBaseRenderUnit* elsewhere = Make<TBaseRenderUnit>(root, "elsewhere");
    TBaseRenderUnit* stray = TBaseRenderUnit::Class().Init(elsewhere);
    lister->AddChild(stray);
    TBaseRenderUnit* deep = Make<TBaseRenderUnit>(stray, "deep");
    root->CleanAndPackChilds();
    deep->_Set(BRU_SHIP);
    const std::vector<TBaseRenderUnit*> expected = {deep};
    EXPECT_EQ(root->GetUnitsByFlags(BRU_SHIP), expected);
    deep->ReleaseSelf();
    root->CleanAndPackChilds();
    EXPECT_TRUE(stray->ChildsBRU.empty());
    EXPECT_TRUE(root->GetUnitsByFlags(BRU_SHIP).empty());
}

// A clean-up without packing leaves nil slots; the next packing one finds
// them though nothing below is dead any more.
TEST_F(FlagSummaries, NilSlotsLeftByACleanUpArePackedByTheNext)
{
    root = Make<TBaseRenderUnit>(nullptr, "root");
    TBaseRenderUnit* group = Make<TBaseRenderUnit>(root, "group");
    TBaseRenderUnit* inner = Make<TBaseRenderUnit>(group, "inner");
    Make<TBaseRenderUnit>(inner, "keep");
    Make<TBaseRenderUnit>(inner, "gone")->ReleaseSelf();
    root->CleanAndRemoveZeroElementsFromChildsBRUList();
    ASSERT_EQ(inner->ChildsBRU.size(), 2u);
    EXPECT_EQ(inner->ChildsBRU[1], nullptr);
    root->CleanAndPackChilds();
    EXPECT_EQ(inner->ChildsBRU.size(), 1u);
    EXPECT_FALSE(HasNilSlot(root));
}

// Subtrees without the bits are passed over, and bits that went away stop
// bringing the walks in after the next clean-up.
TEST_F(FlagSummaries, SummariesShrinkAfterACleanUp)
{
    root = Make<TBaseRenderUnit>(nullptr, "root");
    TBaseRenderUnit* group = Make<TBaseRenderUnit>(root, "group");
    TBaseRenderUnit* ship = Make<TBaseRenderUnit>(group, "ship");
    ship->_Set(BRU_SHIP);
    EXPECT_TRUE(group->GetFlagsBelow() & BRU_SHIP);
    ship->ReleaseSelf();
    EXPECT_TRUE(group->GetFlagsBelow() & BRU_DEAD);
    root->CleanAndPackChilds();
    EXPECT_EQ(group->GetFlagsBelow(), 0u);
    EXPECT_EQ(root->GetFlagsBelow(), group->GetFlags());
}

}  // namespace
