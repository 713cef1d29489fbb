// A model's links asked by name: the hot names answer through remembered
// look-ups, and every answer is the one a plain Find gives.
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "AiModelKit.h"
#include "support/GameChildren.h"

namespace {

using aitest::AiModelKit;

// Checks the model's quick look-ups by name against a plain Find while the children of the model
// or its ship are added, renamed and deleted at random. A round makes one or more changes, keeps
// their description in what for the failure text, and then compares the accessors with Find, which
// is the reference. The generators have fixed seeds, so a failing round can be repeated. From time
// to time the "deleted" list is ticked, so that remembered answers are also tested after that.
class ModelLinks : public AiModelKit {};

TEST_F(ModelLinks, LinksByNameGiveWhatFindGivesThroughEveryChangeOfTheModel)
{
    TGameObject* ship = Fighter("f", "red", {0, 0, 0});
    TGameObjectBaseAIModel* ai = Ai(ship);
    ASSERT_NE(ai, nullptr);
    // These names serve twice: ChangeNamedChildren gets them for its changes, and the loop asks
    // for them after the change. The near misses added below would be mistaken for hot names if
    // only eight bytes were compared.
    std::vector<std::string> names(std::begin(TGameObjectBaseAIModel::HotLinkNames),
                                   std::end(TGameObjectBaseAIModel::HotLinkNames));
    // Same first eight bytes as hot names, and a name that is none.
    for (const char* n : {"curAttackTargets", "curAttac", "defCurOb", "spare"}) names.push_back(n);
    // One buffer for every name asked: a pointer seen before may hold
    // another name now.
    std::string asked;
    // The names are shorter than 64 characters, so assigning them does not move the buffer and
    // asked.c_str() stays the same pointer throughout the loop.
    asked.reserve(64);
    // A hot name with more after a zero byte is not the hot name.
    NewGameNode<TGameObjectFreeLink>(std::string("curEnemy\0x", 10), ai);
    // The length of 10 is given because a string built from the bare literal would end at the zero
    // byte and become the hot name itself.
    ASSERT_EQ(ai->GetChild(std::string("curEnemy\0x", 10)), ai->Find(std::string("curEnemy\0x", 10)));
    // Links and numbers are made under the same names, so Find can return a node of the wrong
    // class, for which Link must answer null.
    const std::vector<yorv_test::TChildMaker> makers{
        {"add a link", [&](const std::string& name) { NewGameNode<TGameObjectFreeLink>(name, ai)->SetValue(ship); }},
        {"add a number", [&](const std::string& name) { NewGameNode<TGameObjectIntParam>(name, ai); }},
    };
    std::mt19937 random(93);
    int found = 0, missing = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string what =
            yorv_test::ChangeNamedChildren(ai, names, makers, random, [](TBaseGameObject* some) {
                // Limits the choice to the classes the makers produce, so the model's children of
                // other classes are left alone.
                return CachedCast<TGameObjectFreeLink>(some) || CachedCast<TGameObjectIntParam>(some);
            });
        for (const std::string& n : names) {
            asked = n;
            TBaseGameObject* node = ai->Find(n);
            (node ? found : missing) += 1;
            ASSERT_EQ(ai->Link(asked.c_str()), CachedCast<TGameObjectFreeLink>(node)) << n << " after " << what;
            // Get's answer of any class; a missing child is Get's fault.
            if (node) {
                ASSERT_EQ(ai->GetChild(asked), node) << n << " after " << what;
            } else if (i % 100 == 0) {
                // A missing child is an exception in GetChild but a null in Link. The throw is
                // tried in one round of a hundred.
                ASSERT_THROW(ai->GetChild(asked), EShutdownRequested) << n << " after " << what;
            }
        }
        ASSERT_EQ(ai->DefCurObj(), CachedCast<TGameObjectFreeLink>(ai->Find("defCurObj"))) << what;
        if (i % 40 == 0) GetRootList("deleted")->Tick(0);
    }
    // Without both kinds of answer, the comparisons above could pass while testing just one
    // branch.
    EXPECT_GT(found, 0);
    EXPECT_GT(missing, 0);
}

// Events, the message radius and the owner's model name asked by name: each
// answer is Find's, and a missing child is Get's fault where Get is asked.
TEST_F(ModelLinks, EventsAndMessageKeysGiveWhatFindGivesThroughEveryChangeOfTheModel)
{
    TGameObject* ship = Fighter("f", "red", {0, 0, 0});
    TGameObjectBaseAIModel* ai = Ai(ship);
    ASSERT_NE(ai, nullptr);
    // "messRadius" is added to the names so that the child behind MessRadius changes too during
    // the run.
    std::vector<std::string> names(std::begin(TGameObjectBaseAIModel::AiEventNames),
                                   std::end(TGameObjectBaseAIModel::AiEventNames));
    // Same first eight bytes as event names, and names that are none.
    for (const char* n : {"onPatrol", "onAttackedX", "onAttac", "helpX", "messRadius", "spare"}) names.push_back(n);
    std::string asked;
    asked.reserve(64);
    // The last two makers ignore the name and put "ai_model" on the ship, once as a string and
    // once as a list. For the list, OwnerModelName must answer null.
    const std::vector<yorv_test::TChildMaker> makers{
        {"add an event", [&](const std::string& name) { NewGameNode<TGameAiEvent>(name, ai); }},
        {"add a number", [&](const std::string& name) { NewGameNode<TGameObjectSubParam>(name, ai); }},
        {"add a model name", [&](const std::string&) { NewGameNode<TGameObjectStringParam>("ai_model", ship); }},
        {"add a list as model name", [&](const std::string&) { NewGameNode<TBaseGameObjectList>("ai_model", ship); }},
    };
    auto mayDelete = [](TBaseGameObject* some) {
        return CachedCast<TGameEvent>(some) || CachedCast<TGameObjectSubParam>(some);
    };
    std::mt19937 random(95);
    int found = 0, missing = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string what = yorv_test::ChangeNamedChildren(ai, names, makers, random, mayDelete);
        // The owner's list changes too: its "ai_model" renamed, deleted or made.
        if (random() % 4 == 0) {
            std::vector<std::string> shipNames{"ai_model"};
            // The model is itself a child of the ship. It is excluded here because ai is used
            // until the end of the test and must not be deleted or renamed.
            what += ", ship: " + yorv_test::ChangeNamedChildren(ship, shipNames, {}, random, [&](TBaseGameObject* some) {
                        return some != ai && (some->Name() == "ai_model" || some->Name() == "spare");
                    });
        }
        for (const std::string& n : names) {
            asked = n;
            TBaseGameObject* node = ai->Find(n);
            (node ? found : missing) += 1;
            ASSERT_EQ(ai->AiEvent(asked.c_str()), CachedCast<TGameEvent>(node)) << n << " after " << what;
            if (node) {
                // A child of another class gives null here, as in AiEvent; the exception is kept
                // for a name without a child.
                ASSERT_EQ(ai->GetEvent(asked), CachedCast<TGameEvent>(node)) << n << " after " << what;
            } else if (i % 100 == 0) {
                ASSERT_THROW(ai->GetEvent(asked), EShutdownRequested) << n << " after " << what;
            }
        }
        if (TBaseGameObject* radius = ai->Find("messRadius")) {
            ASSERT_EQ(ai->MessRadius(), radius) << what;
        } else if (i % 100 == 0) {
            ASSERT_THROW(ai->MessRadius(), EShutdownRequested) << what;
        }
        ASSERT_EQ(ai->OwnerModelName(), CachedCast<TGameObjectStringParam>(ship->Find("ai_model"))) << what;
        if (i % 40 == 0) GetRootList("deleted")->Tick(0);
    }
    EXPECT_GT(found, 0);
    EXPECT_GT(missing, 0);
}

// Besides models, plain lists take the name "ai", so a child can be found and still be no model.
// The ship's first model is not in made: it can be renamed but not deleted, and once renamed it
// does not become "ai" again.
TEST_F(ModelLinks, AShipsModelIsWhatFindGivesThroughEveryChangeOfTheShip)
{
    TGameObject* ship = Fighter("f", "red", {0, 0, 0});
    ASSERT_NE(ship->AiModel(), nullptr);
    // A failed ASSERT leaves just this lambda, so the loop goes on with the next round.
    auto expect = [&](const std::string& what) {
        ASSERT_EQ(ship->AiModel(), CachedCast<TGameObjectBaseAIModel>(ship->Find("ai"))) << what;
    };
    std::mt19937 random(94);
    // Nodes that may still be renamed or deleted. A deleted one is erased from here at once, so no
    // later round touches it.
    std::vector<TBaseGameObject*> made;
    int found = 0, missing = 0;
    for (int i = 0; i < 400; ++i) {
        const char* name = random() % 3 ? "ai" : "was";
        TBaseGameObject* current = ship->Find("ai");
        std::string what;
        switch (random() % 5) {
        case 0:
            what = std::string("add a model ") + name;
            made.push_back(NewGameNode<TGameObjectEmptyShipAIModel>(name, ship));
            break;
        case 1:
            what = std::string("add a list ") + name;
            made.push_back(NewGameNode<TBaseGameObjectList>(name, ship));
            break;
        case 2:
            // With nothing to change, what stays empty and the round simply asks again.
            if (!current) break;
            what = "rename the current one";
            current->SetName(random() % 2 ? "was" : "ai2");
            break;
        case 3:
            if (made.empty()) break;
            what = "rename one made to " + std::string(name);
            made[random() % made.size()]->SetName(name);
            break;
        default:
            if (made.empty()) break;
            what = "delete one made";
            {
                const size_t k = random() % made.size();
                made[k]->Delete();
                made.erase(made.begin() + static_cast<std::ptrdiff_t>(k));
            }
            break;
        }
        (CachedCast<TGameObjectBaseAIModel>(ship->Find("ai")) ? found : missing) += 1;
        expect(what);
        // The second question comes with no change in between, when the answer may already be a
        // remembered one.
        expect(what + ", asked again");
        if (i % 40 == 0) GetRootList("deleted")->Tick(0);
    }
    EXPECT_GT(found, 0);
    EXPECT_GT(missing, 0);
}

}  // namespace
