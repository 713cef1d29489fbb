// The object tree: child lists with holes, look-up, paths, deletion and
// freeing, pooled nodes, structure copies and the refused re-parentings;
// remembered child look-ups that answer what Find answers whatever the list
// went through (children added, renamed, moved, deleted, packed, a held
// slot emptied through the writable list), and the fixed children of events
// and rate parameters read through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "game/ge_BGU.h"
#include "game/ge_effects.h"
#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_settings.h"
#include "render/RE_ObjManager.h"
#include "support/TestSupport.h"
#include "support/TreeElsewhere.h"

namespace {

// Records every message it is told as "name:code".
class TProbe : public TEngineObject {
public:
    // The journal is borrowed and must outlive the probe. A null journal works only while no
    // message arrives, because Message writes through the pointer unchecked.
    TProbe(std::vector<std::string>* journal, std::string name) : Journal(journal), Name(std::move(name)) {}
    const char* ClassName() const override { return "TProbe"; }
    // The entry is written before the hook runs, so messages that the hook itself sets off land
    // after it and the journal reads in order of arrival. The base class gets the message last,
    // when the hook has already done its work.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override
    {
        Journal->push_back(Name + ":" + std::to_string(msg));
        if (OnMessage) OnMessage(sender, msg);
        TEngineObject::Message(sender, msg, param);
    }
    std::vector<std::string>* Journal;
    std::string Name;
    // Optional reaction to a message, given the sender and the code but not the parameter. Tests
    // use it to delete nodes from inside a notification, which is where deletion and freeing can
    // re-enter themselves.
    std::function<void(TEngineObject*, int32_t)> OnMessage;
};

// Each test gets the whole global tree, built anew, and TearDown demands that the count of live
// objects comes back to where it was. A test that detaches a node, makes a pool or empties a slot
// by hand therefore has to put the node back under the tree or free it itself, or it fails at the
// end even if its own checks pass.
class ObjectTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before anything of the tree exists, so the comparison in TearDown covers the
        // root lists as well as what the test made.
        LiveAtStart = LiveObjectCount();
        CreateGlobalObjects();
        CreateGlobalLists();
        Obj = GetRootList("obj");
        ASSERT_NE(Obj, nullptr);
    }
    void TearDown() override
    {
        // The tree goes first, while the probes still live: nodes tell their subscribers when they
        // are freed, and a probe may still be subscribed to one. The count is compared last, once
        // the probes and the destroy manager's pass are done too.
        FreeGlobalObjects();
        for (TProbe* p : Probes) p->Free();
        EODestroyManager().Process();
        EXPECT_EQ(LiveObjectCount(), LiveAtStart) << "every node of the tree is freed";
    }
    TBaseGameObject* List(const std::string& name, TBaseGameObject* parent)
    {
        return NewGameNode<TBaseGameObjectList>(name, parent);
    }
    // The fixture keeps the probe and frees it in TearDown, so a test must not free it. Probes
    // made here share one journal, which is how a test sees the order of messages across several
    // nodes.
    TProbe* Probe(const std::string& name)
    {
        Probes.push_back(new TProbe(&Journal, name));
        return Probes.back();
    }
    // Reads the raw slots, so a comparison with its result checks positions and holes as well as
    // names. The node must have a child list, since Children() is dereferenced unchecked.
    static std::vector<std::string> ChildNames(const TBaseGameObject* node)
    {
        std::vector<std::string> names;
        for (TBaseGameObject* c : *node->Children()) names.push_back(c ? c->Name() : "<hole>");
        return names;
    }

    size_t LiveAtStart = 0;
    TBaseGameObject* Obj = nullptr;
    std::vector<std::string> Journal;
    std::vector<TProbe*> Probes;
};

// The comparison is of the whole vector: a root list added, dropped or moved in the start-up order
// fails here, and so does a hole among them.
TEST_F(ObjectTree, RootChildrenInStartUpOrder)
{
    EXPECT_EQ(ChildNames(GlobalObjects),
              (std::vector<std::string>{"emptyObjects", "ini", "gameSystem", "bal", "parts", "obj", "fractions", "items",
                                        "deleted", "created", "created2", "packed", "linked", "scene", "sequences",
                                        "mesh", "spaceobj", "cameraPlayer", "ticked", "targetedObjects",
                                        "gameDetectors", "playerSettings", "player"}));
    EXPECT_EQ(GlobalObjects->Parent(), nullptr);
    EXPECT_STREQ(GlobalObjects->Find("emptyObjects")->ClassName(), "TGameObjectMethodParam");
    EXPECT_EQ(GlobalObjects->Find("emptyObjects")->Execute(nullptr), 0) << "bound to a routine that does nothing";
    EXPECT_STREQ(GetRootList("gameSystem")->ClassName(), "TGameSystem");
    EXPECT_STREQ(GetRootList("deleted")->ClassName(), "tDeletedObjects");
    EXPECT_EQ(GetRootList("deleted"), DeletedObjects);
    for (const char* name : {"created", "created2", "ticked"}) EXPECT_STREQ(GetRootList(name)->ClassName(), "tTickedObjects");
    EXPECT_STREQ(GetRootList("linked")->ClassName(), "TGameLinkersManager");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ObjectTree, RootListIsTheStandingOneNotAScriptNamesake)
{
    TBaseGameObject* standing = GetRootList("obj");
    // A second root child of the same name, as a script could make. Find answers the later of two
    // namesakes, so code that wants the engine's own list has to ask GetRootList.
    List("obj", GlobalObjects);
    EXPECT_EQ(GetRootList("obj"), standing);
    EXPECT_NE(GlobalObjects->Find("obj"), standing) << "Find gives the later namesake";
}

// Removal keeps the slots of the siblings and additions fill the lowest hole. With a, b, c in
// slots 0, 1, 2, moving b away leaves slot 1 empty and c still at 2. Then d takes slot 1, and b on
// its return finds no hole and is appended at 3.
TEST_F(ObjectTree, MovedChildLeavesAHoleThatTheNextAdditionTakes)
{
    TBaseGameObject* a = List("a", Obj);
    TBaseGameObject* b = List("b", Obj);
    TBaseGameObject* c = List("c", Obj);
    TBaseGameObject* other = List("other", GlobalObjects);
    EXPECT_EQ(b->IndexInParent(), 1);

    b->SetParent(other);
    EXPECT_EQ(ChildNames(Obj), (std::vector<std::string>{"a", "<hole>", "c"}));
    EXPECT_EQ(c->IndexInParent(), 2) << "the other children keep their indices";
    EXPECT_EQ(b->Parent(), other);
    EXPECT_EQ(b->IndexInParent(), 0);

    TBaseGameObject* d = List("d", Obj);
    EXPECT_EQ(d->IndexInParent(), 1) << "the first hole is reused";
    EXPECT_EQ(ChildNames(Obj), (std::vector<std::string>{"a", "d", "c"}));

    // A null parent detaches: the index becomes -1 and the old list no longer counts the child,
    // though its slot stays behind as a hole.
    b->SetParent(nullptr);
    EXPECT_EQ(b->IndexInParent(), -1);
    EXPECT_EQ(static_cast<TBaseGameObjectList*>(other)->Count(), 0);
    b->SetParent(Obj);
    EXPECT_EQ(b->IndexInParent(), 3) << "no hole left: appended";

    // The child walk skips holes.
    c->SetParent(nullptr);
    std::vector<std::string> walked;
    // The cursor of the walk. FirstChild sets it, so it needs no value here, and NextChild moves
    // it on and returns false at the end.
    int32_t it;
    Obj->FirstChild(it);
    TBaseGameObject* child;
    while (Obj->NextChild(it, child)) walked.push_back(child->Name());
    EXPECT_EQ(walked, (std::vector<std::string>{"a", "d", "b"}));
    EXPECT_EQ(static_cast<TBaseGameObjectList*>(Obj)->Count(), 3);
    // Back under the tree, so that freeing the tree reaches it. A node left without a parent would
    // still be alive when TearDown counts.
    c->SetParent(Obj);
    (void)a;
}

// Where a plain scan from slot 0 puts the next child.
size_t FirstHole(const TBaseGameObject* list)
{
    const TGameChildList& slots = *list->Children();
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i]) return i;
    // Without a hole the answer is the size, which is the index an appended child gets, so callers
    // can compare it with IndexInParent in both cases.
    return slots.size();
}

TEST_F(ObjectTree, EveryAddTakesTheFirstHoleHoweverItWasMade)
{
    // Children added, moved between two lists, moved away, deleted, held
    // by Add and emptied through the writable list, lists packed, the
    // deleted pass run: each add lands where a scan from slot 0 would.
    TBaseGameObject* lists[] = {List("l0", Obj), List("l1", Obj)};
    auto* holder = static_cast<TBaseGameObjectList*>(List("holder", Obj));
    TBaseGameObject* away = List("away", Obj);
    // A fixed seed makes the run repeatable: the step number in a failure message leads to the
    // same state each time.
    std::mt19937 rng(7);
    std::vector<TBaseGameObject*> nodes;
    int made = 0;
    for (int step = 0; step < 3000; ++step) {
        TBaseGameObject* to = lists[rng() % 2];
        // Null until the first node is made, hence the checks in the cases below. The vector holds
        // nodes that are not deleted, so a picked pointer stays valid after the deleted pass has
        // run.
        TBaseGameObject* node = nodes.empty() ? nullptr : nodes[rng() % nodes.size()];
        switch (rng() % 9) {
        case 0:
        case 1: {
            const size_t expected = FirstHole(to);
            nodes.push_back(List("n" + std::to_string(made++), to));
            ASSERT_EQ(static_cast<size_t>(nodes.back()->IndexInParent()), expected) << "step " << step;
            break;
        }
        case 2:
        case 3:
            // A move into the list the node is already in is left out: the expected slot is
            // measured while the node still fills its own, so it says nothing about such a move.
            if (node && node->Parent() != to) {
                const size_t expected = FirstHole(to);
                node->SetParent(to);
                ASSERT_EQ(static_cast<size_t>(node->IndexInParent()), expected) << "step " << step;
            }
            break;
        case 4:
            if (node) node->SetParent(away);
            break;
        case 5:
            if (node) {
                node->Delete();
                // Forgotten at once, because a later step may run the deleted pass and free the
                // memory.
                nodes.erase(std::find(nodes.begin(), nodes.end(), node));
            }
            break;
        case 6: {
            // A hole written straight into the list, where Add then holds one.
            TGameChildList& slots = *to->MutableChildren();
            if (!slots.empty() && rng() % 2) {
                const size_t at = rng() % slots.size();
                // Only a child that the list itself owns is moved out, and this is done while a
                // reference to the writable list is held, so the hole appears after the list was
                // handed out for writing.
                if (slots[at] && slots[at]->Parent() == to) slots[at]->SetParent(away);
            }
            const size_t expected = FirstHole(holder);
            // The same node is held again and again. Add records no parent and does not mind the
            // duplicates, so each call needs one more slot and must return the first free one.
            ASSERT_EQ(static_cast<size_t>(holder->Add(away)), expected) << "step " << step;
            // The holder has at least the slot just filled, so the modulo is never by zero. The
            // slot is emptied without a call that names its index, and the next Add must still
            // find it if it is the lowest.
            if (rng() % 2) (*holder->MutableChildren())[rng() % holder->Children()->size()] = nullptr;
            break;
        }
        case 7:
            if (rng() % 4 == 0) to->PackChildren();
            break;
        case 8:
            if (rng() % 4 == 0)
                for (int i = 0; i < 2; ++i) DeletedObjects->Tick(0);
            break;
        }
    }
    // The holder does not own what it holds. Its slots are emptied before the tree is torn down,
    // so that the node is reached through its own parent alone.
    for (TBaseGameObject*& slot : *holder->MutableChildren()) slot = nullptr;
}

TEST_F(ObjectTree, AnAddToALongListTakesTheFirstHoleWhereverItLies)
{
    // The scan for a hole reads the slots in blocks: one hole or two at
    // every place of a list of 70, across the blocks' edges and in the
    // tail past the last whole block.
    constexpr size_t kSize = 70;
    TBaseGameObject* away = List("away", Obj);
    int made = 0;
    for (size_t first = 0; first < kSize; ++first)
        for (size_t second : {first, first + 1, first + 7, first + 8, first + 9, kSize - 1}) {
            if (second >= kSize || second < first) continue;
            TBaseGameObject* list = List("long", Obj);
            std::vector<TBaseGameObject*> nodes;
            for (size_t i = 0; i < kSize; ++i) nodes.push_back(List("n" + std::to_string(made++), list));
            // The higher slot is emptied first, so the lower hole appears after it. A list that
            // kept to the first hole it had noticed would put the next child in the wrong one.
            // When both are the same slot, the second move finds the node already there.
            nodes[second]->SetParent(away);
            nodes[first]->SetParent(away);
            TBaseGameObject* one = List("one", list);
            ASSERT_EQ(static_cast<size_t>(one->IndexInParent()), first) << first << " " << second;
            TBaseGameObject* two = List("two", list);
            // With one hole the first addition fills the list, so the second is appended at index
            // 70. With two it goes into the higher one.
            ASSERT_EQ(static_cast<size_t>(two->IndexInParent()), first == second ? kSize : second)
                << first << " " << second;
            list->Delete();
            nodes[first]->Delete();
            // When both indices are equal this is a second Delete of one node, which is left
            // alone. The memory is still there, since the pass runs only on the next line.
            nodes[second]->Delete();
            DeletedObjects->Tick(0);
        }
}

// The deleted list starts empty here, so the four fillers take slots 0 to 3, "later" takes 4 and
// "first" takes 5. The probe hears of the freeing of "later" in the middle of the pass and deletes
// the victim there, while lower slots are already empty and a further node still waits to be
// freed.
TEST_F(ObjectTree, ANodeDeletedWhileTheDeletedPassFreesTakesTheFirstHole)
{
    // The pass empties slots as it frees: a node deleted by a freed node's
    // subscriber goes into the first of them, as a scan from slot 0 finds.
    for (int i = 0; i < 2; ++i) DeletedObjects->Tick(0);
    TBaseGameObject* first = List("first", Obj);
    TBaseGameObject* later = List("later", Obj);
    TBaseGameObject* victim = List("victim", Obj);
    for (int i = 0; i < 4; ++i) List("filler" + std::to_string(i), Obj)->Delete();
    later->Delete();
    first->Delete();
    TProbe* probe = Probe("probe");
    size_t expected = 0;
    probe->OnMessage = [&](TEngineObject*, int32_t msg) {
        // The victim pointer doubles as the flag that this has not happened yet. It is cleared
        // before the deletion, so the hook acts once, and the test reads it afterwards as proof
        // that the hook ran.
        if (msg != EM_SENDER_IS_NO_LONGER_EXISTS || !victim) return;
        expected = FirstHole(DeletedObjects);
        TBaseGameObject* v = victim;
        victim = nullptr;
        v->Delete();
        const TGameChildList& slots = *DeletedObjects->Children();
        ASSERT_LT(expected, slots.size());
        EXPECT_EQ(slots[expected], v) << "the first hole, not past the slots the pass emptied";
    };
    later->AddSubscriber(probe);
    DeletedObjects->Tick(0);
    EXPECT_EQ(victim, nullptr) << "the subscriber was told";
    // Slot 4 belongs to the node being freed, so the first hole lies there or below it. The
    // deleted list had six entries, and an index of 5 or more would mean that the emptied slots
    // were passed over.
    EXPECT_LT(expected, 5u);
    for (int i = 0; i < 2; ++i) DeletedObjects->Tick(0);
}

TEST_F(ObjectTree, AnAddAtTheDeletedListsEndMovesTheTreeOnAsEveryAdd)
{
    // An add at the list's end moves its generation and the tree's epoch on
    // as every add does (the node's old list moves them once more), and the
    // node is found there by the name it got.
    for (int i = 0; i < 2; ++i) DeletedObjects->Tick(0);
    // Deleted without a pass in between, so the list is full up to its end and the next deletion
    // has to append.
    for (int i = 0; i < 20; ++i) List("filler" + std::to_string(i), Obj)->Delete();
    for (int round = 0; round < 3; ++round) {
        TBaseGameObject* node = List("node" + std::to_string(round), Obj);
        // The name the node will have once deleted, asked for while it still has its parent: for
        // the first round "_->node0->obj->_G". Afterwards the path could no longer be built from
        // the parents.
        const std::string deletedName = node->GetDebugPath("_");
        ASSERT_EQ(DeletedObjects->Find(deletedName), nullptr);
        const uint64_t epoch = TBaseGameObject::TreeEpoch();
        node->Delete();
        EXPECT_EQ(TBaseGameObject::TreeEpoch() - epoch, 2u) << round;
        EXPECT_EQ(DeletedObjects->Find(deletedName), node) << round;
        EXPECT_EQ(DeletedObjects->Children()->back(), node) << round;
    }
    for (int i = 0; i < 2; ++i) DeletedObjects->Tick(0);
}

// Holding and owning are separate: Add returns the slot it used and leaves the node's parent as it
// was. The slot is emptied by hand at the end because the node belongs to another list, which
// frees it.
TEST_F(ObjectTree, ListAddHoldsWithoutAdopting)
{
    TBaseGameObject* node = List("n", Obj);
    auto* holder = static_cast<TBaseGameObjectList*>(List("holder", GlobalObjects));
    EXPECT_EQ(holder->Add(node), 0);
    EXPECT_EQ(node->Parent(), Obj) << "Add keeps the node's own parent";
    (*holder->MutableChildren())[0] = nullptr;
}

// The search prefers the last child of a name. Deleting that one uncovers the earlier namesake,
// which both the look-up by name and the one by path must then give, with nothing remembered from
// before.
TEST_F(ObjectTree, DuplicateNamesFindTheLaterThenTheEarlier)
{
    TBaseGameObject* first = List("x", Obj);
    List("y", Obj);
    TBaseGameObject* second = List("x", Obj);
    EXPECT_EQ(Obj->Find("x"), second);
    EXPECT_EQ(Obj->Get("x"), second);
    EXPECT_EQ(Obj->Find("X"), nullptr) << "names are case-sensitive";

    second->Delete();
    EXPECT_EQ(Obj->Find("x"), first);
    EXPECT_EQ(GetObjectByPath("obj.x"), first);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Two forms of path. GetPath runs from the root list down with dots and leaves the global root
// out, so it can be given back to GetObjectByPath. GetDebugPath runs from the node up and ends
// with the root's own "_G", and it is the form that the error reports use.
TEST_F(ObjectTree, PathsAndDebugPaths)
{
    TBaseGameObject* ship = List("ship1", Obj);
    TBaseGameObject* gun = List("gun", ship);
    EXPECT_EQ(ship->GetPath(), "obj.ship1");
    EXPECT_EQ(gun->GetPath(), "obj.ship1.gun");
    EXPECT_EQ(Obj->GetPath(), "obj") << "a root child's path is its name";
    EXPECT_EQ(gun->GetDebugPath(), "->gun->ship1->obj->_G");
    EXPECT_EQ(GlobalObjects->GetDebugPath(), "->_G");

    EXPECT_EQ(GetObjectByPath("obj.ship1.gun"), gun);
    EXPECT_EQ(FindObjectByPath("obj.ship1.gun"), gun);
    EXPECT_EQ(FindObjectByPath("obj.ship1.nope"), nullptr);
    EXPECT_EQ(FindObjectByPath("obj.nope.gun"), nullptr);
    EXPECT_TRUE(yorv_test::Reports().empty()) << "Find walks report nothing";
}

// Get walks throw where Find walks return null. The report names the deepest node that was reached
// and the part it lacks: "obj.nope.gun" stops in obj at "nope" and never asks for "gun". An empty
// path asks the root for a child with an empty name, and a trailing dot asks the last node for
// one.
TEST_F(ObjectTree, MissingPathPartIsFatal)
{
    List("ship1", Obj);
    struct Case {
        const char* Path;
        const char* Report;
    } cases[] = {
        {"obj.nope.gun", "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент nope"},
        {"obj.ship1.gun", "TBaseGameObject.Get error: в элементе ->ship1->obj->_G не найден элемент gun"},
        {"", "TBaseGameObject.Get error: в элементе ->_G не найден элемент "},
        {"obj.", "TBaseGameObject.Get error: в элементе ->obj->_G не найден элемент "},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because reports pile up and the check below wants exactly one.
        yorv_test::Reports().clear();
        EXPECT_THROW(GetObjectByPath(c.Path), EShutdownRequested) << c.Path;
        ASSERT_EQ(yorv_test::Reports().size(), 1u) << c.Path;
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Report);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    }
}

// Deletion works from the parent down and in two stages. Delete renames, detaches and announces
// each node with code 3, and the memory stays until the deleted pass, which announces code 1 and
// frees. Until that pass the three pointers can still be read, and after it they must not be.
TEST_F(ObjectTree, DeletingASubtreeRenamesDetachesAndTellsSubscribers)
{
    TBaseGameObject* ship = List("ship1", Obj);
    TBaseGameObject* gun = List("gun", ship);
    TBaseGameObject* barrel = List("barrel", gun);
    ship->AddSubscriber(Probe("ship"));
    gun->AddSubscriber(Probe("gun"));
    barrel->AddSubscriber(Probe("barrel"));

    ship->Delete();
    EXPECT_EQ(ship->Name(), "_->ship1->obj->_G");
    // The new name is "_" plus the debug path at that moment. The ship has no parent by then but
    // carries its old path in its own name, so the gun's path reads "->gun->" followed by
    // "_->ship1->obj->_G".
    EXPECT_EQ(gun->Name(), "_->gun->_->ship1->obj->_G") << "deleted after its parent was detached";
    EXPECT_EQ(barrel->Name(), "_->barrel->_->gun->_->ship1->obj->_G");
    for (TBaseGameObject* n : {ship, gun, barrel}) {
        EXPECT_TRUE(n->IsDeleted());
        EXPECT_EQ(n->Parent(), nullptr);
        EXPECT_EQ(n->IndexInParent(), -1);
    }
    EXPECT_EQ(Obj->Find("ship1"), nullptr);
    EXPECT_EQ(ChildNames(DeletedObjects),
              (std::vector<std::string>{ship->Name(), gun->Name(), barrel->Name()}));
    EXPECT_EQ(Journal, (std::vector<std::string>{"ship:3", "gun:3", "barrel:3"}));

    ship->Delete();
    EXPECT_EQ(DeletedObjects->Count(), 3) << "a deleted node is left alone";

    // Taken after Delete and before the pass, so the difference of three shows that the pass does
    // the freeing and Delete does not.
    const size_t live = LiveObjectCount();
    DeletedObjects->Tick(16);
    EXPECT_EQ(Journal, (std::vector<std::string>{"ship:3", "gun:3", "barrel:3", "ship:1", "gun:1", "barrel:1"}));
    EXPECT_EQ(DeletedObjects->Count(), 0);
    EXPECT_TRUE(DeletedObjects->Children()->empty()) << "the pass removes its holes";
    EXPECT_EQ(LiveObjectCount(), live - 3);
    EXPECT_FLOAT_EQ(DeletedObjects->LastDt(), 16);
}

// The subscriber of a deletes b while a is being freed. The node b is added to the list that the
// pass is walking, yet it must come out of this pass alive and with its slot kept, while the slot
// of a is packed away. The second tick frees it.
TEST_F(ObjectTree, NodeDeletedDuringTheFreePassWaitsForTheNext)
{
    TBaseGameObject* a = List("a", Obj);
    TBaseGameObject* b = List("b", Obj);
    TProbe* probe = Probe("a");
    a->AddSubscriber(probe);
    probe->OnMessage = [b](TEngineObject*, int32_t msg) {
        if (msg == EM_SENDER_IS_NO_LONGER_EXISTS) b->Delete();
    };
    a->Delete();
    DeletedObjects->Tick(0);
    EXPECT_EQ(ChildNames(DeletedObjects), (std::vector<std::string>{"_->b->obj->_G"}));
    probe->OnMessage = nullptr;
    DeletedObjects->Tick(0);
    EXPECT_EQ(DeletedObjects->Count(), 0);
}

// The node has to count as deleted before its subscribers hear of it, so that the inner call
// returns at once. A second round would show in two places: another entry in the deleted list and
// one more "_->" at the front of the name.
TEST_F(ObjectTree, DeleteInsideItsOwnNotificationHappensOnce)
{
    TBaseGameObject* a = List("a", Obj);
    TProbe* probe = Probe("a");
    a->AddSubscriber(probe);
    probe->OnMessage = [a](TEngineObject*, int32_t msg) {
        if (msg == EM_SENDER_DELETED) a->Delete();
    };
    a->Delete();
    EXPECT_EQ(DeletedObjects->Count(), 1) << "a second entry would be freed twice";
    EXPECT_EQ(a->Name(), "_->a->obj->_G");
    probe->OnMessage = nullptr;
}

// A pool of plain list nodes, as the pool manager builds them.
class TNodePool : public AbstractObjManagerClass {
public:
    const char* ClassName() const override { return "TNodePool"; }
    bool InitObject(ManagedObjectClass* slot) override
    {
        // Made without a name or a parent, so the node waits in the deleted state until a user of
        // the slot calls Init on it.
        auto* node = new TBaseGameObjectList();
        node->CreateEmpty();
        slot->SetData(node);
        return true;
    }
    bool DeInitObject(ManagedObjectClass* slot) override
    {
        auto* node = slot->GetObjectAs<TBaseGameObject>();
        // The tie to the slot is cut before Free, so the node is released as an ordinary one. A
        // node that still has its slot goes back to the pool when it is freed.
        node->SetPoolSlot(nullptr);
        node->Free();
        return true;
    }
    // Taking and returning a slot does no work of its own here: the test sets the slot and calls
    // Init by hand.
    void OnGetObj(ManagedObjectClass*) override {}
    void OnFreeObj(ManagedObjectClass*) override {}
};

// A pooled node goes through the same deletion as any other, with the same name change and
// messages, but the pass returns it to its slot and its memory stays. The children it was given
// are plain nodes and are freed for good, so a user who takes the node again has to build them
// anew.
TEST_F(ObjectTree, PooledNodeGoesBackToItsSlotAndStaysAllocated)
{
    auto* pool = new TNodePool();
    pool->Create(2, 2, "TBaseGameObjectList_m");
    ManagedObjectClass* slot = nullptr;
    pool->GetObj(slot);
    auto* node = slot->GetObjectAs<TBaseGameObject>();
    EXPECT_TRUE(node->IsDeleted()) << "a pool node waits deleted and parentless";
    EXPECT_EQ(node->Parent(), nullptr);
    EXPECT_EQ(node->Name(), "");
    // Set before the node enters the tree, so that whenever it is deleted it already knows where
    // to return. The pass clears it on the way back, and that is why the second use below sets it
    // again.
    node->SetPoolSlot(slot);
    node->Init("bullet", Obj);
    // The handle is kept instead of the pointer, because the child is freed with the pass and a
    // handle can still be looked up afterwards, with null as the answer.
    const uint32_t part = List("part", node)->Handle();
    EXPECT_FALSE(node->IsDeleted());
    EXPECT_EQ(Obj->Find("bullet"), node);
    EXPECT_EQ(pool->GetPool()->GetCount(), 1);
    node->AddSubscriber(Probe("bullet"));

    node->Delete();
    DeletedObjects->Tick(0);
    EXPECT_EQ(pool->GetPool()->GetCount(), 0) << "the slot is free again";
    EXPECT_EQ(node->PoolSlot(), nullptr);
    EXPECT_EQ(FindObjectByHandle(node->Handle()), node) << "the node keeps its memory";
    EXPECT_EQ(Journal, (std::vector<std::string>{"bullet:3", "bullet:1"}));
    EXPECT_EQ(FindObjectByHandle(part), nullptr) << "a plain child was freed in the same pass";

    // Taken again: a new name and parent.
    ManagedObjectClass* again = nullptr;
    pool->GetObj(again);
    EXPECT_EQ(again, slot);
    node->SetPoolSlot(again);
    node->Init("bullet2", Obj);
    EXPECT_EQ(node->GetPath(), "obj.bullet2");
    EXPECT_FALSE(node->IsDeleted());
    node->Delete();
    DeletedObjects->Tick(0);
    // The pool is freed once its node has come back. It is not part of the tree, so the nodes it
    // keeps would otherwise still be alive at the count in TearDown.
    pool->Free();
}

// Children are matched by name. The target's own "speed" takes the value 1.5 and stays the same
// object in slot 0, "extra" has no counterpart and stays as it is, and "inner" and "label" are
// missing, so they are made and appended in the template's order. Nested children such as "count"
// are made the same way.
TEST_F(ObjectTree, CopyStructureAddsAndCopiesButRemovesNothing)
{
    TBaseGameObject* tpl = List("tpl", Obj);
    NewGameNode<TGameObjectSubParam>("speed", tpl)->SetValue(1.5f);
    TBaseGameObject* inner = List("inner", tpl);
    NewGameNode<TGameObjectIntParam>("count", inner)->SetValue(7);
    NewGameNode<TGameObjectStringParam>("label", tpl)->SetValue("hello");

    TBaseGameObject* target = List("target", Obj);
    auto* ownSpeed = NewGameNode<TGameObjectSubParam>("speed", target);
    NewGameNode<TGameObjectStringParam>("extra", target)->SetValue("kept");

    tpl->CopyStructureTo(target);
    EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"speed", "extra", "inner", "label"}));
    EXPECT_EQ(target->Find("speed"), ownSpeed) << "an existing child is copied into, not replaced";
    EXPECT_FLOAT_EQ(ownSpeed->GetValue(), 1.5f);
    EXPECT_STREQ(target->Find("inner")->ClassName(), "TBaseGameObjectList");
    EXPECT_EQ(GetObjectByPath("obj.target.inner.count")->stringValue(), "7");
    EXPECT_EQ(target->Find("label")->stringValue(), "hello");
    EXPECT_EQ(target->Find("extra")->stringValue(), "kept");
    EXPECT_EQ(ChildNames(tpl), (std::vector<std::string>{"speed", "inner", "label"})) << "the template is untouched";

    // A value is copied only onto a child of a compatible class.
    TBaseGameObject* other = List("other", Obj);
    // The same name but a text where the template has a number: the child is neither overwritten
    // nor replaced, and that counts as no error.
    NewGameNode<TGameObjectStringParam>("speed", other)->SetValue("text");
    tpl->CopyStructureTo(other);
    EXPECT_EQ(other->Find("speed")->stringValue(), "text");
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// A copy into a descendant would keep adding to the tree it is reading from, so it is refused
// before anything is added, and the descendant stays empty. Copying a node onto itself is allowed,
// because each child is then found under its own name.
TEST_F(ObjectTree, CopyIntoOwnSubtreeIsRefused)
{
    TBaseGameObject* tpl = List("tpl", Obj);
    TBaseGameObject* copy = List("copy", tpl);
    EXPECT_THROW(tpl->CopyStructureTo(copy), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseGameObject.CopyStructureTo error: ->tpl->obj->_G cannot be copied into its "
                                    "own subtree ->copy->tpl->obj->_G"));
    EXPECT_TRUE(copy->Children()->empty());
    yorv_test::Reports().clear();
    tpl->CopyStructureTo(tpl);
    EXPECT_EQ(ChildNames(tpl), (std::vector<std::string>{"copy"})) << "onto itself: nothing to add";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// A parent from the node's own subtree would close a loop cut off from the root, and walks up
// through the parents would not end. The cases cover the node itself, its child, its grandchild,
// and a start below the top. Each refusal must leave the tree as it was, since the next case goes
// on with the same nodes.
TEST_F(ObjectTree, ReparentingIntoItsOwnSubtreeIsRefused)
{
    TBaseGameObject* a = List("a", Obj);
    TBaseGameObject* b = List("b", a);
    TBaseGameObject* c = List("c", b);
    struct Case {
        TBaseGameObject* Node;
        TBaseGameObject* NewParent;
        const char* Report;
    } cases[] = {
        {a, a, "TBaseGameObject.SetParent error: ->a->obj->_G cannot move under ->a->obj->_G, which lies in its own subtree"},
        {a, b, "TBaseGameObject.SetParent error: ->a->obj->_G cannot move under ->b->a->obj->_G, which lies in its own "
               "subtree"},
        {a, c, "TBaseGameObject.SetParent error: ->a->obj->_G cannot move under ->c->b->a->obj->_G, which lies in its "
               "own subtree"},
        {b, c, "TBaseGameObject.SetParent error: ->b->a->obj->_G cannot move under ->c->b->a->obj->_G, which lies in "
               "its own subtree"},
    };
    for (const Case& k : cases) {
        yorv_test::Reports().clear();
        EXPECT_THROW(k.Node->SetParent(k.NewParent), EShutdownRequested);
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, k.Report);
    }
    EXPECT_EQ(a->Parent(), Obj);
    EXPECT_EQ(b->Parent(), a);
    EXPECT_EQ(c->Parent(), b);
    EXPECT_EQ(c->GetPath(), "obj.a.b.c") << "paths still end at the root";
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"b"}));

    // Moving downwards elsewhere, or up, is fine.
    yorv_test::Reports().clear();
    // From the grandparent's point of view this is a move up: a is an ancestor of c but does not
    // lie in its subtree, so the check lets it pass.
    c->SetParent(a);
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The new parent is checked before the node leaves its old one, so after the refusal the node
// still sits under Obj.
TEST_F(ObjectTree, ParentWithoutChildListRefusesTheChild)
{
    auto* value = NewGameNode<TGameObjectSubParam>("speed", Obj);
    TBaseGameObject* a = List("a", Obj);
    EXPECT_THROW(a->SetParent(value), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseGameObject.SetParent error: ->speed->obj->_G has no child list for ->a->obj->_G"));
    EXPECT_EQ(a->Parent(), Obj);
    EXPECT_FALSE(value->HasChildList());

    // Created under it: refused the same way, the node stays parentless.
    auto* orphan = new TBaseGameObjectList();
    EXPECT_THROW(orphan->Create("orphan", value), EShutdownRequested);
    EXPECT_EQ(orphan->Parent(), nullptr);
    // Create threw before the node had a parent, so no list owns it and it has to be freed here.
    orphan->Free();
}

// Deletion is final for a plain node. It already stands in the deleted list and will be freed by
// the next pass, so a new parent would be left with a slot pointing at freed memory.
TEST_F(ObjectTree, DeletedNodeCannotGetAParent)
{
    TBaseGameObject* a = List("a", Obj);
    a->Delete();
    EXPECT_THROW(a->SetParent(Obj), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseGameObject.SetParent error: ->_->a->obj->_G is deleted and cannot get a parent"));
    EXPECT_EQ(a->Parent(), nullptr);
}

// The refusal comes before any change: the list keeps its parent and does not count as deleted.
// The text looked for starts at the dot, so one string serves lists of different classes.
TEST_F(ObjectTree, EngineListsRefuseDeletion)
{
    for (const char* name : {"deleted", "ticked", "created", "linked"}) {
        yorv_test::Reports().clear();
        TBaseGameObject* list = GetRootList(name);
        EXPECT_THROW(list->Delete(), EShutdownRequested) << name;
        EXPECT_TRUE(yorv_test::Reported(std::string(".Delete error: the engine list ->") + name +
                                        "->_G cannot be deleted"));
        EXPECT_EQ(list->Parent(), GlobalObjects);
        EXPECT_FALSE(list->IsDeleted());
    }
}

// Packing goes through the whole subtree. Obj holds a hole, b, c and becomes b, c, while c holds
// inner, a hole, y and becomes inner, y. The stored indices have to move with the slots: c goes
// from 2 to 1, and with the old index its later removal would miss its own slot.
TEST_F(ObjectTree, PackTreeRemovesHolesAndRenumbers)
{
    TBaseGameObject* a = List("a", Obj);
    TBaseGameObject* b = List("b", Obj);
    TBaseGameObject* c = List("c", Obj);
    TBaseGameObject* inner = List("inner", c);
    TBaseGameObject* x = List("x", c);
    List("y", c);
    a->SetParent(nullptr);
    x->SetParent(nullptr);
    Obj->PackTree();
    EXPECT_EQ(ChildNames(Obj), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(ChildNames(c), (std::vector<std::string>{"inner", "y"}));
    EXPECT_EQ(c->IndexInParent(), 1);
    // Detaching a moved child clears its own new slot, not a neighbour's.
    c->SetParent(nullptr);
    EXPECT_EQ(ChildNames(Obj), (std::vector<std::string>{"b", "<hole>"}));
    EXPECT_EQ(b->Parent(), Obj);
    // The detached nodes are put back so that they are freed with the tree.
    for (TBaseGameObject* n : {a, x, c}) n->SetParent(Obj);
    (void)inner;
}

// The search starts at the parent: leaf is itself a plain list, yet the answer for that class is
// the list above it. The nearest ancestor of the class wins, the global root can be an answer too,
// and no match is an error, not null.
TEST_F(ObjectTree, ParentByExactClass)
{
    auto* event = NewGameNode<TGameEvent>("ev", Obj);
    TBaseGameObject* list = List("list", event);
    TBaseGameObject* leaf = List("leaf", list);
    EXPECT_EQ(leaf->getParentByClass(TGameEvent::StaticClass()), event);
    EXPECT_EQ(leaf->getParentByClass(TBaseGameObjectList::StaticClass()), list);
    EXPECT_EQ(leaf->getParentByClass(TGlobalObjects::StaticClass()), GlobalObjects);
    EXPECT_THROW(leaf->getParentByClass(TGameObjectParam::StaticClass()), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseGameObject.getParentByClass error: у обьекта ->leaf->list->ev->obj->_G не "
                                    "обнаружено предков класса TGameObjectParam"));
}

// Operations that a plain list does not support throw instead of returning a default. They sit in
// closures because their signatures differ, and each is run on the same node, so a failed call
// must leave it usable for the next.
TEST_F(ObjectTree, BaseOperationsReportTheirClass)
{
    TBaseGameObject* node = List("n", Obj);
    struct Case {
        std::function<void()> Call;
        const char* Report;
    } cases[] = {
        {[&] { node->Execute(nullptr); },
         "TBaseGameObject.Execute error: ->n->obj->_G ,класс TBaseGameObjectList - попытка запустить не перегруженный "
         "Execute"},
        {[&] { node->stringUpdate("1"); },
         "TBaseGameObject.stringUpdate error: попытка инициализации обьекта ->n->obj->_G ,класса TBaseGameObjectList "
         ",без переопределения процедуры апдейта"},
        {[&] { node->stringValue(); },
         "TBaseGameObject.stringValue error: попытка запроса данных обьекта ->n->obj->_G ,класса TBaseGameObjectList "
         ",без переопределения процедуры запроса"},
        {[&] { node->singleValue(); },
         "TBaseGameObject.singleValue error: обьект ->n->obj->_G класса TBaseGameObjectList не поддерживает этот метод!"},
    };
    for (const Case& c : cases) {
        yorv_test::Reports().clear();
        EXPECT_THROW(c.Call(), EShutdownRequested);
        ASSERT_EQ(yorv_test::Reports().size(), 1u);
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Report);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    }
}

// Class names are looked up without regard to case, unlike the names of nodes.
TEST_F(ObjectTree, ClassesByNameAndGeneratedNames)
{
    const TClassRef* cls = GameClassManager().FindClass("tbasegameobjectlist");
    ASSERT_NE(cls, nullptr);
    TBaseGameObject* node = CreateGameNode(*cls, "dmgCollision_", Obj);
    EXPECT_STREQ(node->ClassName(), "TBaseGameObjectList");
    EXPECT_TRUE(node->HasChildList());
    node->AppendHexToName();
    // Despite its name, AppendHexToName appends the handle in decimal and as a signed number:
    // handle 300 makes "dmgCollision_300", and one of 2^31 or more would appear with a minus sign.
    EXPECT_EQ(node->Name(), "dmgCollision_" + std::to_string(static_cast<int32_t>(node->Handle())));

    // The plain base class has no child list. Find on it simply answers null, so callers need not
    // ask HasChildList first.
    TBaseGameObject* plain = CreateGameNode(*GameClassManager().FindClass("TBaseGameObject"), "plain", Obj);
    EXPECT_FALSE(plain->HasChildList());
    EXPECT_EQ(plain->Find("x"), nullptr);

    // Not registered: scripts cannot name them.
    for (const char* name : {"TGameObjectFreeLink", "TGameObjectParams", "tDeletedObjects", "TGameObjectLinkParam"})
        EXPECT_EQ(GameClassManager().LookupClass(name), nullptr) << name;

    // A class of another subsystem is no tree class.
    const TClassRef probeClass{"TProbe", []() -> TEngineObject* { return new TProbe(nullptr, "x"); }};
    EXPECT_THROW(CreateGameNode(probeClass, "p", Obj), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("CreateGameNode error: the class TProbe is not a class of the object tree"));
}

// Remembered child look-ups against Find after each change of the list.
class ChildLinks : public ObjectTree {
protected:
    // The remembered answer, Find's and a plain scan's, for each name, after
    // each step.
    void ExpectSame(TBaseGameObject* node, const std::string& step)
    {
        // The links live in the fixture and keep what they learned in earlier steps, so each call
        // tests whether an old answer is dropped when it no longer holds. The plain scan is there
        // as the independent judge: LinkedChild and Find could otherwise agree on the same stale
        // answer.
        for (size_t i = 0; i < Names.size(); ++i) {
            EXPECT_EQ(node->LinkedChild(Links[i], Names[i].c_str()), node->Find(Names[i]))
                << "name " << Names[i] << " after " << step;
            EXPECT_EQ(node->Find(Names[i]), Scan(node, Names[i])) << "name " << Names[i] << " after " << step;
        }
    }
    // The reference for look-ups: from the last slot to the first, skipping holes, so the later of
    // two namesakes wins. A node without a child list counts as empty and gives null.
    static TBaseGameObject* Scan(const TBaseGameObject* node, const std::string& name)
    {
        const TGameChildList* list = node->Children();
        for (size_t i = list ? list->size() : 0; i-- > 0;)
            if ((*list)[i] && (*list)[i]->Name() == name) return (*list)[i];
        return nullptr;
    }
    // A list long enough that Find keeps its answers.
    TBaseGameObject* LongList(const std::string& name)
    {
        TBaseGameObject* node = NewGameNode<TBaseGameObjectList>(name, Obj);
        // The filler names f0 to f19 do not occur in Names, so they lengthen the list without
        // changing any expected answer.
        for (int i = 0; i < 20; ++i) NewGameNode<TBaseGameObjectList>("f" + std::to_string(i), node);
        return node;
    }
    std::vector<std::string> Names{"a", "b", "c", "d", "e", "x"};
    // One link for each entry of Names, by the same index, so both have to grow together.
    std::vector<TBaseGameObject::TChildLink<TBaseGameObject>> Links{6};
};

// The steps are plain function pointers, so they capture nothing and get what they work on as
// arguments: the list under test, and a second list that takes children moved away and owns the
// held ones.
struct TStep {
    const char* What;
    void (*Do)(TBaseGameObject* node, TBaseGameObject* other);
};

// Steps look up their child by name and do nothing if there is none, so they can run in any order
// and any number of times. This is Find itself, which means that the steps also use and fill
// whatever Find remembers.
TBaseGameObject* Nth(TBaseGameObject* node, const char* name) { return node->Find(name); }

const TStep kSteps[] = {
    {"adding a", [](TBaseGameObject* n, TBaseGameObject*) { NewGameNode<TBaseGameObjectList>("a", n); }},
    {"adding b", [](TBaseGameObject* n, TBaseGameObject*) { NewGameNode<TBaseGameObjectList>("b", n); }},
    {"renaming a to c",
     [](TBaseGameObject* n, TBaseGameObject*) {
         // The renamed node may meet a namesake already in the list. Which of the two is then
         // found depends on their slots and not on the time of the renaming.
         if (TBaseGameObject* c = Nth(n, "a")) c->SetName("c");
     }},
    {"renaming c to d",
     [](TBaseGameObject* n, TBaseGameObject*) {
         if (TBaseGameObject* c = Nth(n, "c")) c->SetName("d");
     }},
    {"deleting b",
     [](TBaseGameObject* n, TBaseGameObject*) {
         if (TBaseGameObject* c = Nth(n, "b")) c->Delete();
     }},
    {"moving d away",
     [](TBaseGameObject* n, TBaseGameObject* other) {
         if (TBaseGameObject* c = Nth(n, "d")) c->SetParent(other);
     }},
    {"moving a d back",
     [](TBaseGameObject* n, TBaseGameObject* other) {
         if (TBaseGameObject* c = Nth(other, "d")) c->SetParent(n);
     }},
    {"packing", [](TBaseGameObject* n, TBaseGameObject*) { n->PackChildren(); }},
    {"re-initialising c under its parent",
     [](TBaseGameObject* n, TBaseGameObject*) {
         // Init on a node that already sits under this parent gives it a new name. A remembered
         // "c" must be forgotten, and a remembered "a" may now have a later namesake.
         if (TBaseGameObject* c = Nth(n, "c")) c->Init("a", n);
     }},
    {"appending the handle to a",
     [](TBaseGameObject* n, TBaseGameObject*) {
         if (TBaseGameObject* c = Nth(n, "a")) c->AppendHexToName();
     }},
    // Held, not owned (as a manager list holds its events); no other step
    // touches an "e", whose deletion would leave the holder a dangling slot.
    {"holding a foreign e",
     [](TBaseGameObject* n, TBaseGameObject* other) {
         // The new node belongs to the second list and takes a slot in the first. The first list
         // is then answerable for finding it by name, although its name can change without the
         // list hearing of it.
         static_cast<TBaseGameObjectList*>(n)->Add(NewGameNode<TBaseGameObjectList>("e", other));
     }},
    // Its owner renames it: the holder's generation stays.
    {"renaming a held e to x and back",
     [](TBaseGameObject*, TBaseGameObject* other) {
         // Looked up in the owner, and swapped between the two names, so that repeated steps keep
         // going back and forth. Both names are in Names, and the links are thus checked for the
         // name lost and for the name gained.
         if (TBaseGameObject* e = Nth(other, "e"))
             e->SetName("x");
         else if (TBaseGameObject* x = Nth(other, "x"))
             x->SetName("e");
     }},
    {"emptying e's slot through the writable list",
     [](TBaseGameObject* n, TBaseGameObject*) {
         // Both names are cleared, since the step before may have left the held nodes under
         // either. Only the slots are emptied: the nodes stay with their owner, which frees them.
         for (TBaseGameObject*& slot : *n->MutableChildren())
             if (slot && (slot->Name() == "e" || slot->Name() == "x")) slot = nullptr;
     }},
};

TEST_F(ChildLinks, EveryStepInTurnLeavesTheSameAnswersAsFind)
{
    for (bool longList : {false, true}) {
        SCOPED_TRACE(longList ? "a long list" : "a short list");
        TBaseGameObject* node = longList ? LongList("long") : NewGameNode<TBaseGameObjectList>("node", Obj);
        TBaseGameObject* other = NewGameNode<TBaseGameObjectList>("other", Obj);
        // Fresh links for each list. A plain link does not know whose child it remembers, and two
        // lists with the same history can have equal generations, so a link carried over could
        // give the first list's child for the second.
        Links.assign(Names.size(), {});
        ExpectSame(node, "nothing");
        for (const TStep& step : kSteps) {
            step.Do(node, other);
            ExpectSame(node, step.What);
        }
    }
}

// The fixed order of the test above cannot show what depends on repetition: several namesakes,
// holes filled again, a held node renamed while others come and go. After each of the 2000 steps
// the answers are compared, and a tick every 50 steps frees the deleted nodes, so a link that kept
// one would point at freed memory.
TEST_F(ChildLinks, ARandomRunOfStepsLeavesTheSameAnswersAsFind)
{
    for (bool longList : {false, true}) {
        SCOPED_TRACE(longList ? "a long list" : "a short list");
        TBaseGameObject* node = longList ? LongList("long") : NewGameNode<TBaseGameObjectList>("node", Obj);
        TBaseGameObject* other = NewGameNode<TBaseGameObjectList>("other", Obj);
        Links.assign(Names.size(), {});
        std::mt19937 random(77);
        for (int i = 0; i < 2000; ++i) {
            const TStep& step = kSteps[random() % std::size(kSteps)];
            step.Do(node, other);
            ExpectSame(node, step.What);
            // One wrong answer tends to bring many more, so the run stops at the first step that
            // shows a difference.
            if (HasFailure()) break;
            // The deleted wait for the list's pass, as in the game's tick.
            if (i % 50 == 0) GetRootList("deleted")->Tick(0);
        }
    }
}

// Names that differ in any one byte, or only in length, are told apart in
// short lists and long ones alike; each answer is the plain scan's.
TEST_F(ChildLinks, FindTellsNamesApartByEveryByte)
{
    // The variants change the first, a middle or the last byte of "item1", shorten or lengthen it,
    // or put a zero byte inside. The length is given for that one, because the constructor from a
    // C string would stop at the zero.
    const std::vector<std::string> names{"",      "i",     "item1", "item2", "jtem1", "itam1",
                                         "item",  "item12", std::string("it\0m1", 5), "item1 "};
    for (size_t size : {size_t{4}, size_t{40}}) {
        SCOPED_TRACE(size);
        TBaseGameObject* node = NewGameNode<TBaseGameObjectList>("names" + std::to_string(size), Obj);
        // The index i % 3 + 2 picks "item1", "item2" and "jtem1" in turn, so both lists begin with
        // many near matches and the remaining names are asked for while they are absent.
        for (size_t i = 0; i < size; ++i) NewGameNode<TBaseGameObjectList>(names[i % 3 + 2], node);
        for (const std::string& name : names) EXPECT_EQ(node->Find(name), Scan(node, name)) << name;
        // Added after the first round of questions, so a remembered "not found" has to give way to
        // the new child.
        for (const std::string& name : names) NewGameNode<TBaseGameObjectList>(name, node);
        for (const std::string& name : names) {
            EXPECT_EQ(node->Find(name), Scan(node, name)) << name;
            ASSERT_NE(node->Find(name), nullptr) << name;
            EXPECT_EQ(node->Find(name)->Name(), name);
        }
    }
}

// FindToKeep against a plain scan: the last child of the name, and whether
// every node the scan met up to it is the list's own.
TEST_F(ChildLinks, FindToKeepIsTheScansAnswerAndWhetherItMetOwnChildrenOnly)
{
    // Says whether an answer may be kept. A held node can be renamed by its owner without this
    // list noticing, so an answer is lasting only if no such node was met before it. With a held e
    // in the last slot nothing may be kept. With e in slot 0 and an own a in slot 1, "a" may be
    // kept, but a miss for "b" may not, because the scan for it reaches e.
    auto ownOnly = [](const TBaseGameObject* node, const std::string& name) {
        const TGameChildList* list = node->Children();
        for (size_t i = list ? list->size() : 0; i-- > 0;) {
            const TBaseGameObject* child = (*list)[i];
            if (!child) continue;
            if (child->Parent() != node) return false;
            if (child->Name() == name) return true;
        }
        // The scan met no foreign node at all, so even "not found" may be kept: a child of that
        // name could appear only through a change of this list.
        return true;
    };
    for (bool longList : {false, true}) {
        SCOPED_TRACE(longList ? "a long list" : "a short list");
        TBaseGameObject* node = longList ? LongList("long") : NewGameNode<TBaseGameObjectList>("node", Obj);
        TBaseGameObject* other = NewGameNode<TBaseGameObjectList>("other", Obj);
        std::mt19937 random(78);
        int kept = 0, notKept = 0;
        for (int i = 0; i < 2000; ++i) {
            const TStep& step = kSteps[random() % std::size(kSteps)];
            step.Do(node, other);
            // Asked twice: the second may answer from the memo the first left.
            for (int ask = 0; ask < 2; ++ask)
                for (const std::string& name : Names) {
                    bool keep = false;
                    TBaseGameObject* found = node->FindToKeep(name.c_str(), keep);
                    ASSERT_EQ(found, Scan(node, name)) << name << " after " << step.What;
                    ASSERT_EQ(keep, ownOnly(node, name)) << name << " after " << step.What;
                    // MayRemember answers the same question for a result that is already known,
                    // and the two must not drift apart.
                    ASSERT_EQ(keep, node->MayRemember(name.c_str(), node->Find(name))) << name << " after " << step.What;
                    (keep ? kept : notKept) += 1;
                }
            if (i % 50 == 0) GetRootList("deleted")->Tick(0);
        }
        // Both outcomes have to occur during the run, or the comparisons above would have tested
        // just one side.
        EXPECT_GT(kept, 0);
        EXPECT_GT(notKept, 0);
    }
}

TEST_F(ChildLinks, FindKeepsNoAnswerPastANodeFreedAndMadeAgain)
{
    // Long lists freed and made again, likely at the same addresses: an
    // answer kept for the old one must not be taken for the new one.
    for (int round = 0; round < 20; ++round) {
        TBaseGameObject* node = LongList("long");
        // The child is there in odd rounds and missing in even ones, so an answer carried over
        // from the round before is wrong each time, be it a pointer or a null.
        TBaseGameObject* a = round % 2 ? NewGameNode<TBaseGameObjectList>("a", node) : nullptr;
        EXPECT_EQ(node->Find("a"), a);
        EXPECT_EQ(node->Find("f3"), Scan(node, "f3"));
        node->Delete();
        GetRootList("deleted")->Tick(0);
    }
}

// The event reads and writes its data through whichever child is called "eventData" at the moment.
// A second one shadows the fixed one, renaming it brings the fixed one back with its old value,
// and with that deleted the answer is null, not an error.
TEST_F(ChildLinks, AnEventFiresWithTheEventDataChildThatIsThereNow)
{
    auto* ev = NewGameNode<TGameEvent>("ev", Obj);
    TBaseGameObject* first = NewGameNode<TBaseGameObjectList>("x", Obj);
    TBaseGameObject* second = NewGameNode<TBaseGameObjectList>("y", Obj);
    ev->SetEventData(first);
    EXPECT_EQ(ev->GetEventData(), first);
    // A script's own "eventData" added after the fixed one is the one Find
    // answers.
    auto* mine = NewGameNode<TGameObjectFreeLink>("eventData", ev);
    mine->SetValue(second);
    EXPECT_EQ(ev->GetEventData(), second);
    mine->SetName("other");
    EXPECT_EQ(ev->GetEventData(), first);
    ev->Find("eventData")->Delete();
    EXPECT_EQ(ev->GetEventData(), nullptr);
}

// The handler takes the elapsed time from the list it is given, in milliseconds, and the speed
// counts per second. The first call comes before any tick and adds nothing, and after Tick(500) it
// adds 1000 * 500 * 0.001 = 500. The event is not activated here, so the list's own tick moves
// nothing.
TEST_F(ChildLinks, ARateParameterTicksTheCurAndSpeedThatAreThereNow)
{
    auto* p = NewGameNode<TGameObjectParam>("p", Obj);
    p->Speed()->SetValue(1000);
    TBaseGameObject* ticked = GetRootList("ticked");
    p->OnTick(ticked);
    ticked->Tick(500);
    p->OnTick(ticked);
    EXPECT_FLOAT_EQ(p->Cur()->GetValue(), 500);
    TGameObjectCurSubParam* old = p->Cur();
    old->SetName("was");
    EXPECT_EQ(p->Cur(), nullptr);
    auto* fresh = NewGameNode<TGameObjectCurSubParam>("cur", p);
    EXPECT_EQ(p->Cur(), fresh);
    p->OnTick(ticked);
    // The new child starts from zero and takes the step, and the renamed one keeps its 500: a step
    // through a remembered pointer would have raised the old one to 1000.
    EXPECT_FLOAT_EQ(fresh->GetValue(), 500);
    EXPECT_FLOAT_EQ(old->GetValue(), 500);
    p->Find("speed")->Delete();
    EXPECT_EQ(p->Speed(), nullptr);
}

// Children of classes whose setters do more than the plain ones: the ticked
// pass takes the plain setters' short cuts only for the plain classes.
class TCountingCur : public TGameObjectCurSubParam {
    YORV_GAME_CLASS(TCountingCur)
public:
    // Stores one more than it was asked to, so a short cut past this setter shows in the value as
    // well as in the count. The clamps of the base class apply to the raised value.
    void SetValue(float value) override
    {
        ++Sets;
        TGameObjectCurSubParam::SetValue(value + 1);
    }
    int Sets = 0;
};

class TCountingLink : public TGameObjectFreeLink {
    YORV_GAME_CLASS(TCountingLink)
public:
    // Counts the calls and otherwise behaves as its base. Even setting the same target again must
    // come through here, and that is visible only in the count.
    void SetValue(TEngineObject* obj) override
    {
        ++Sets;
        TGameObjectFreeLink::SetValue(obj);
    }
    int Sets = 0;
};

// Ticks of 500 ms at speed 1000 add 500 each. The plain child reaches 500, and its replacement
// starts at zero and gets 501 through its own setter. The plain one, put back with a clamp of 600,
// goes from 500 to 600 instead of 1000, and with the clamp lifted it reaches 1100.
TEST_F(ChildLinks, ARateParameterTicksThroughTheSetterOfTheCurThereNow)
{
    auto* p = NewGameNode<TGameObjectParam>("p", Obj);
    p->Speed()->SetValue(1000);
    auto* ticked = static_cast<tTickedObjects*>(GetRootList("ticked"));
    p->OnTickEvent()->Activate();
    ticked->Tick(500);
    EXPECT_FLOAT_EQ(p->Cur()->GetValue(), 500);
    TGameObjectCurSubParam* plain = p->Cur();
    plain->SetName("was");
    auto* counting = NewGameNode<TCountingCur>("cur", p);
    // Clamps belong to the child, so a new "cur" starts with those of its class and needs room for
    // the values to come.
    counting->SetHighClamp(1e6f);
    ticked->Tick(500);
    EXPECT_EQ(counting->Sets, 1);
    EXPECT_FLOAT_EQ(counting->GetValue(), 501) << "its own setter ran";
    EXPECT_FLOAT_EQ(plain->GetValue(), 500);
    counting->Delete();
    plain->SetName("cur");
    plain->SetHighClamp(600);
    ticked->Tick(500);
    EXPECT_FLOAT_EQ(plain->GetValue(), 600) << "the plain one clamps";
    // The owner link is not what a rate parameter's tick reads.
    p->OnTickEvent()->Find("eventObj")->Delete();
    plain->SetHighClamp(1e6f);
    ticked->Tick(500);
    EXPECT_FLOAT_EQ(plain->GetValue(), 1100);
    p->OnTickEvent()->Deactivate();
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// What a rate parameter's tick makes of its "cur" as the nodes now stand,
// dt 100 ms.
float NextCur(TGameObjectParam* p)
{
    auto* cur = CachedCast<TGameObjectCurSubParam>(p->Find("cur"));
    auto* speed = CachedCast<TGameObjectSubParam>(p->Find("speed"));
    // Added in double and narrowed once at the end, so that rounding does not set the prediction
    // apart from the tick it is compared with.
    float next = static_cast<float>(static_cast<double>(cur->GetValue()) +
                                    static_cast<double>(speed->GetValue()) * 100.0 * 0.001);
    // The counting class adds its one before the base class clamps, so it is added here before the
    // clamps too.
    if (dynamic_cast<TCountingCur*>(cur)) next += 1;
    return next > cur->HighClamp() ? cur->HighClamp() : next < cur->LowClamp() ? cur->LowClamp() : next;
}

TEST_F(ChildLinks, ARateParameterTicksFromThePassCopyOnlyWhileItHolds)
{
    // The ticked pass keeps its own copy of what a rate parameter's firing
    // reads and, while nothing in the tree changes, reads only the values:
    // each step changes one thing the copy was made from, and every tick
    // after it must do what a firing through the nodes does.
    auto* ticked = static_cast<tTickedObjects*>(GetRootList("ticked"));
    // The second parameter stands by with its own values. A copy made for the wrong parameter
    // would move q instead of p, or both, so both are compared after each tick.
    auto* p = NewGameNode<TGameObjectParam>("p", Obj);
    auto* q = NewGameNode<TGameObjectParam>("q", Obj);
    for (TGameObjectParam* x : {p, q}) {
        x->Speed()->SetValue(1000);
        x->Cur()->SetHighClamp(1e6f);
    }
    TGameObjectParamTick* tick = p->OnTickEvent();
    tick->Activate();
    TBaseGameObject* other = NewGameNode<TBaseGameObjectList>("other", Obj);
    int handled = 0;
    TCountingLink* countingLink = nullptr;
    // Whose cur a tick moves: p's, q's or neither (the handler runs).
    enum TTicks { P, Q, Handler };
    // The cases build on one another and run in this order: several undo what the one before did,
    // and "the old speed written" needs the child that "speed replaced" left behind. A new case
    // has to leave the parameter in a state from which the following ones can go on.
    struct TCase {
        const char* What;
        std::function<void()> Step;
        TTicks Ticks;
    };
    const TCase cases[] = {
        {"nothing", [] {}, P},
        {"speed written", [&] { p->Speed()->SetValue(2500); }, P},
        {"speed written through its own class", [&] { p->Speed()->TGameObjectSubParam::SetValue(2400); }, P},
        {"speed read from text", [&] { p->Speed()->stringUpdate("1750"); }, P},
        {"speed copied onto", [&] { q->Speed()->CopyStructureTo(p->Speed()); }, P},
        {"clamped", [&] { p->Cur()->SetHighClamp(p->Cur()->GetValue() + 120); }, P},
        {"unclamped", [&] { p->Cur()->SetHighClamp(1e6f); }, P},
        {"eventData pointed elsewhere", [&] { tick->SetEventData(other); }, P},
        {"a handler", [&] { tick->SetHandler([&](TEngineObject*, TEngineObject*) { ++handled; }); }, Handler},
        {"the handler taken away", [&] { tick->SetHandler(nullptr); }, P},
        {"speed replaced",
         [&] {
             // Renamed and not deleted, so the old child stays alive under the same parent. A tick
             // that still read it would use its speed instead of 300, and a later case writes to
             // it to see that nothing follows from that.
             p->Find("speed")->SetName("oldSpeed");
             NewGameNode<TGameObjectSubParam>("speed", p)->SetValue(300);
         },
         P},
        {"the new speed written", [&] { p->Speed()->SetValue(700); }, P},
        {"the old speed written", [&] { static_cast<TGameObjectSubParam*>(p->Find("oldSpeed"))->SetValue(9); }, P},
        {"cur replaced by a subclass",
         [&] {
             p->Find("cur")->SetName("oldCur");
             NewGameNode<TCountingCur>("cur", p)->SetHighClamp(1e6f);
         },
         P},
        {"the plain cur back",
         [&] {
             p->Find("cur")->Delete();
             // The old child comes back with the value it had when it was replaced, and the next
             // prediction is read from it.
             p->Find("oldCur")->SetName("cur");
         },
         P},
        {"eventData replaced by a subclass",
         [&] {
             tick->Find("eventData")->Delete();
             countingLink = NewGameNode<TCountingLink>("eventData", tick);
         },
         P},
        {"the plain eventData back",
         [&] {
             countingLink->Delete();
             countingLink = nullptr;
             NewGameNode<TGameObjectFreeLink>("eventData", tick);
         },
         P},
        {"another parameter's tick", [&] { tick->SetParam(q); }, Q},
        {"its own again", [&] { tick->SetParam(p); }, P},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        c.Step();
        // Three ticks after each change: the first has to notice that the old copy no longer
        // holds, and the later ones may work from a new copy while the tree stands still.
        for (int i = 0; i < 3; ++i) {
            // Predicted from the nodes before the tick. A parameter whose turn it is not must keep
            // its value exactly.
            const float pNext = c.Ticks == P ? NextCur(p) : p->Cur()->GetValue();
            const float qNext = c.Ticks == Q ? NextCur(q) : q->Cur()->GetValue();
            const int handledBefore = handled;
            const int sets = countingLink ? countingLink->Sets : 0;
            ticked->Tick(100);
            EXPECT_FLOAT_EQ(p->Cur()->GetValue(), pNext) << "tick " << i;
            EXPECT_FLOAT_EQ(q->Cur()->GetValue(), qNext) << "tick " << i;
            EXPECT_EQ(handled, handledBefore + (c.Ticks == Handler ? 1 : 0)) << "tick " << i;
            EXPECT_TRUE(tick->Fired());
            // Each firing points the data at the ticking list, whatever an earlier step had put
            // there, and this holds when a handler runs in place of the parameter's step too.
            EXPECT_EQ(tick->GetEventData(), ticked) << "tick " << i;
            if (countingLink) EXPECT_EQ(countingLink->Sets, sets + 1) << "its setter is called every tick";
        }
    }
    tick->Deactivate();
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ChildLinks, HeldTickCopiesLetGoWhenTheirNodesOrSlotsChangeAndOnlyThen)
{
    // Random steps over a few rate parameters whose ticks are in the pass,
    // with changes elsewhere in the tree (the tree's epoch moves, the ticked
    // copies' one need not) between changes of what the copies rest on:
    // every tick must do what firings through the nodes do.
    auto* ticked = static_cast<tTickedObjects*>(GetRootList("ticked"));
    // The engine's and the versatility's own ticks: they keep what they
    // applied (every object is the player's here, so both apply it).
    ParamPhysicsHooks().IsPlayerShip = [](TBaseGameObject*) { return true; };
    constexpr int kParams = 5;
    std::vector<TGameObjectParam*> params;
    for (int i = 0; i < kParams; ++i) {
        const std::string name = "p" + std::to_string(i);
        TGameObjectParam* p = i == 1   ? NewGameNode<TGameObjectParamP_engine>(name, Obj)
                              : i == 2 ? NewGameNode<TGameObjectParamP_versatility>(name, Obj)
                              : i == 3 ? NewGameNode<TGameObjectIncDecParam>(name, Obj)
                                       : NewGameNode<TGameObjectParam>(name, Obj);
        // Speeds of 100, 137, 174, 211 and 248, all different, so a step taken with the speed of
        // another parameter shows in the result.
        p->Speed()->SetValue(100.0f + 37.0f * static_cast<float>(i));
        p->Cur()->SetHighClamp(1e9f);
        params.push_back(p);
    }
    // Per event: whose cur its firing steps, its handler's count.
    struct TModel {
        TGameObjectParamTick* Tick = nullptr;
        // An index into params. It starts as the event's own position but need not stay so: after
        // a few steps two events may tick one parameter and none another.
        int Param = 0;
        bool Handler = false;
        int Handled = 0;
    };
    std::vector<TModel> events;
    for (int i = 0; i < kParams; ++i) {
        events.push_back({params[static_cast<size_t>(i)]->OnTickEvent(), i});
        events.back().Tick->Activate();
    }
    yorv_test::TTreeElsewhere elsewhere(Obj);
    std::mt19937 rng(20261225);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The two classes that keep the value they last applied, and zero for the others, so that the
    // comparison can run over all parameters alike.
    auto applied = [&](int i) {
        if (auto* e = dynamic_cast<TGameObjectParamP_engine*>(params[static_cast<size_t>(i)])) return e->LastApplied();
        if (auto* v = dynamic_cast<TGameObjectParamP_versatility*>(params[static_cast<size_t>(i)]))
            return v->LastApplied();
        return 0.0f;
    };
    // Works out what a firing through the nodes would do, then ticks and compares. The events are
    // taken one after the other on a running value, so two events on one parameter add up: from 10
    // at speed 100, the first makes 20 and the second 30. The orphan is the index of an event that
    // is active but has no slot in the list, and -1 means none.
    auto expectTick = [&](const std::string& step, int orphan = -1) {
        std::vector<float> next(kParams), nextApplied(kParams);
        for (int i = 0; i < kParams; ++i) {
            next[static_cast<size_t>(i)] = params[static_cast<size_t>(i)]->Cur()->GetValue();
            nextApplied[static_cast<size_t>(i)] = applied(i);
        }
        std::vector<int> handled;
        for (size_t e = 0; e < events.size(); ++e) {
            const TModel& m = events[e];
            handled.push_back(m.Handled);
            if (!m.Tick->IsActive() || static_cast<int>(e) == orphan) continue;
            if (m.Handler) {
                ++handled.back();
                continue;
            }
            TGameObjectParam* p = params[static_cast<size_t>(m.Param)];
            float& cur = next[static_cast<size_t>(m.Param)];
            const double speed = p->Speed()->GetValue();
            // The product and the sum are made in double and narrowed after each firing. The
            // comparison below is exact, so another order of rounding would make it fail.
            cur = static_cast<float>(static_cast<double>(cur) + speed * 100.0 * 0.001);
            // No clamp is modelled: the children here get a high clamp of 1e9, which is far above
            // what 600 ticks can reach.
            if (dynamic_cast<TCountingCur*>(p->Cur())) cur += 1;
            if (m.Param == 1 || m.Param == 2) nextApplied[static_cast<size_t>(m.Param)] = cur;
        }
        ticked->Tick(100);
        for (int i = 0; i < kParams; ++i) {
            EXPECT_EQ(params[static_cast<size_t>(i)]->Cur()->GetValue(), next[static_cast<size_t>(i)])
                << step << ", parameter " << i;
            EXPECT_EQ(applied(i), nextApplied[static_cast<size_t>(i)]) << step << ", parameter " << i;
        }
        for (size_t e = 0; e < events.size(); ++e) {
            EXPECT_EQ(events[e].Handled, handled[e]) << step << ", event " << e;
            // Checked only for events that step a parameter: with a handler set, this test leaves
            // the data open.
            if (events[e].Tick->IsActive() && static_cast<int>(e) != orphan && !events[e].Handler)
                EXPECT_EQ(events[e].Tick->GetEventData(), ticked) << step << ", event " << e;
        }
    };
    for (int round = 0; round < 600; ++round) {
        std::string step;
        int orphan = -1;
        TModel& m = events[static_cast<size_t>(pick(static_cast<int>(events.size())))];
        // Kinds 4 to 11 touch the ticks themselves. The others, 0 to 3, go to the default case and
        // change the tree elsewhere, which the copies should outlive.
        const int kind = pick(12);
        switch (kind) {
        case 4:
            step = "speed written";
            params[static_cast<size_t>(pick(kParams))]->Speed()->SetValue(static_cast<float>(pick(900)) + 0.25f);
            break;
        case 5:
            step = "eventData pointed elsewhere";
            m.Tick->SetEventData(rng() % 2 ? elsewhere.Root() : nullptr);
            break;
        case 6:
            step = "a handler set or taken away";
            if (m.Handler) {
                m.Tick->SetHandler(nullptr);
                m.Handler = false;
            } else {
                // The handler keeps a pointer to the model. The vector is filled before the loop
                // and does not grow afterwards, so the pointer stays good.
                TModel* self = &m;
                m.Tick->SetHandler([self](TEngineObject*, TEngineObject*) { ++self->Handled; });
                m.Handler = true;
            }
            break;
        case 7:
            step = "another parameter ticked";
            m.Param = pick(kParams);
            m.Tick->SetParam(params[static_cast<size_t>(m.Param)]);
            break;
        case 8: {
            step = "cur replaced";
            TGameObjectParam* p = params[static_cast<size_t>(pick(kParams))];
            // The value is carried over to the new child, so the run of numbers goes on and the
            // model needs no special case for the replacement.
            const float value = p->Cur()->GetValue();
            p->Cur()->Delete();
            // Now and then one whose setter does more.
            TGameObjectCurSubParam* cur = rng() % 3 ? NewGameNode<TGameObjectCurSubParam>("cur", p)
                                                    : NewGameNode<TCountingCur>("cur", p);
            cur->SetHighClamp(1e9f);
            // The base class setter is called by name, so a counting child starts with the exact
            // value and without a call counted. The clamp is raised on the line above, since the
            // value might not fit under the class's own.
            cur->TGameObjectCurSubParam::SetValue(value);
            break;
        }
        case 9:
            step = "deactivated or activated";
            if (m.Tick->IsActive())
                m.Tick->Deactivate();
            else
                m.Tick->Activate();
            break;
        case 10: {
            // A slot written past Add and ClearSlot: the event stays active
            // in name, but the pass finds no event there.
            step = "a slot emptied past ClearSlot";
            if (!m.Tick->IsActive()) break;
            const auto index = static_cast<size_t>(m.Tick->ManagedIndex());
            (*ticked->MutableChildren())[index] = nullptr;
            // The event's index, from its place in the vector, tells expectTick to expect no step
            // from an event that still calls itself active.
            orphan = static_cast<int>(&m - events.data());
            expectTick(step, orphan);
            (*ticked->MutableChildren())[index] = m.Tick;
            // The slot was filled again just before, so that leaving the pass finds the list as
            // Deactivate expects it. The tick has been checked already, and so the shared check at
            // the end of the loop is skipped.
            m.Tick->Deactivate();
            continue;
        }
        case 11:
            step = "nothing";
            break;
        default:
            elsewhere.Change(kind, rng, round, step);
            break;
        }
        SCOPED_TRACE(round);
        expectTick(step, orphan);
    }
    for (TModel& m : events) m.Tick->Deactivate();
    // The hook is reset so that later tests do not find each object taken for the player's ship.
    ParamPhysicsHooks().IsPlayerShip = nullptr;
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Classes that override the tick must have their own work done even when the pass steps from its
// copy. LastApplied shows this for the engine, at 100 for each tick of 100 ms at speed 1000.
TEST_F(ChildLinks, RateParametersOfTheirOwnTickTickThroughItFromThePassCopy)
{
    auto* ticked = static_cast<tTickedObjects*>(GetRootList("ticked"));
    // The engine's tick reads its owner's top speed.
    TBaseGameObject* ship = List("ship", Obj);
    NewGameNode<TGameObjectSubParam>("ph_MaxVelocity", List("physic_params", ship));
    TBaseGameObject* stats = List("param", ship);
    auto* engine = NewGameNode<TGameObjectParamP_engine>("p_engine", stats);
    auto* charge = NewGameNode<TGameObjectIncDecParam>("force_charge", stats);
    for (TGameObjectParam* x : {static_cast<TGameObjectParam*>(engine), static_cast<TGameObjectParam*>(charge)}) {
        x->Speed()->SetValue(1000);
        x->Cur()->SetHighClamp(1e6f);
        x->OnTickEvent()->Activate();
    }
    for (int i = 1; i <= 4; ++i) {
        ticked->Tick(100);
        EXPECT_FLOAT_EQ(engine->Cur()->GetValue(), 100.0f * i);
        EXPECT_FLOAT_EQ(engine->LastApplied(), 100.0f * i) << "its own tick ran";
        EXPECT_FLOAT_EQ(charge->Cur()->GetValue(), 100.0f * i);
    }
    // A tick whose own work points the link elsewhere: each firing sets it
    // to the list again first.
    TBaseGameObject* other = List("other", Obj);
    std::vector<TEngineObject*> seen;
    // Called from within the engine's tick. It notes where the event data points and then moves it
    // away, so the next firing finds it wrong and has to set it again before the work starts. Four
    // ticks must give the list four times.
    ParamPhysicsHooks().SetThrottleVelocity = [&](TBaseGameObject*, float) {
        seen.push_back(engine->OnTickEvent()->GetEventData());
        engine->OnTickEvent()->SetEventData(other);
    };
    for (int i = 0; i < 4; ++i) ticked->Tick(100);
    // Taken away before the test goes on, since the closure refers to local variables of this
    // test.
    ParamPhysicsHooks().SetThrottleVelocity = nullptr;
    EXPECT_EQ(seen, std::vector<TEngineObject*>(4, ticked));
    // A "cur" whose setter does more: the engine's tick goes through it.
    const float before = engine->Cur()->GetValue();
    engine->Cur()->SetName("plainCur");
    auto* counting = NewGameNode<TCountingCur>("cur", engine);
    counting->SetHighClamp(1e6f);
    // Starts from the old value without the extra one and without a counted call, so that each
    // tick below adds exactly 100 + 1 and raises the count by one.
    counting->TGameObjectCurSubParam::SetValue(before);
    for (int i = 1; i <= 4; ++i) {
        ticked->Tick(100);
        EXPECT_FLOAT_EQ(counting->GetValue(), before + 101.0f * static_cast<float>(i));
        EXPECT_EQ(counting->Sets, i);
        EXPECT_FLOAT_EQ(engine->LastApplied(), counting->GetValue());
    }
    engine->OnTickEvent()->Deactivate();
    charge->OnTickEvent()->Deactivate();
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(ChildLinks, AnEventsDataIsSetThroughTheSetterOfTheLinkThereNow)
{
    auto* ev = NewGameNode<TGameEvent>("ev", Obj);
    TBaseGameObject* first = NewGameNode<TBaseGameObjectList>("x", Obj);
    ev->SetEventData(first);
    ev->SetEventData(first);
    EXPECT_EQ(ev->GetEventData(), first);
    // Setting the same target twice must leave the link subscribed to it. Were the subscription
    // lost, the deletion of the target would go unheard and the link would keep a pointer to a
    // freed node.
    EXPECT_TRUE(first->IsSubscriber(ev->Find("eventData"))) << "linked once, still linked";
    ev->Find("eventData")->Delete();
    // For a class with a setter of its own, the "nothing changed" short cut does not apply,
    // because the setter may do work that the event knows nothing of.
    auto* counting = NewGameNode<TCountingLink>("eventData", ev);
    ev->SetEventData(first);
    ev->SetEventData(first);
    EXPECT_EQ(counting->Sets, 2) << "a setter that is not the plain one is called every time";
    EXPECT_EQ(ev->GetEventData(), first);
    first->Delete();
    EXPECT_EQ(ev->GetEventData(), nullptr) << "the link heard its target go";
}

TEST_F(ChildLinks, AnOwnChildsSlotEmptiedThroughTheWritableListIsLookedUpAgain)
{
    TBaseGameObject* node = NewGameNode<TBaseGameObjectList>("node", Obj);
    TBaseGameObject* a = NewGameNode<TBaseGameObjectList>("a", node);
    TBaseGameObject::TChildLink<TBaseGameObject> link;
    ASSERT_EQ(node->LinkedChild(link, "a"), a);
    (*node->MutableChildren())[static_cast<size_t>(a->IndexInParent())] = nullptr;
    EXPECT_EQ(node->Find("a"), nullptr);
    EXPECT_EQ(node->LinkedChild(link, "a"), nullptr) << "the list's generation moved on";
    // No slot leads to this node any more, so freeing the tree would miss it. Delete moves it to
    // the deleted list, which frees it.
    a->Delete();
}

// An active event is held by the ticked list while Obj stays its owner, so it can be found by name
// in both. Leaving the pass has to count as a change of the ticked list, or the link would go on
// giving an event that is no longer there.
TEST_F(ChildLinks, ADeactivatedEventLeavesTheLookUpsOfItsManager)
{
    auto* ticked = static_cast<TBaseGameObjectList*>(GetRootList("ticked"));
    auto* ev = NewGameNode<TonTick>("probeTick", Obj);
    ev->SetHandler([](TEngineObject*, TEngineObject*) {});
    ev->Activate();
    TBaseGameObject::TChildLink<TBaseGameObject> link;
    ASSERT_EQ(ticked->LinkedChild(link, "probeTick"), ev);
    ev->Deactivate();
    EXPECT_EQ(ticked->LinkedChild(link, "probeTick"), nullptr);
    EXPECT_EQ(ticked->Find("probeTick"), nullptr);
}

TEST_F(ChildLinks, TheTickedPassLooksAheadOnlyThroughCurrentLookUps)
{
    // Enough ticking parameters that the pass looks ahead at the last ones.
    std::vector<TGameObjectParam*> params;
    for (int i = 0; i < 12; ++i) {
        auto* p = NewGameNode<TGameObjectParam>("p" + std::to_string(i), Obj);
        p->Speed()->SetValue(1000);
        p->OnTickEvent()->Activate();
        params.push_back(p);
    }
    TBaseGameObject* ticked = GetRootList("ticked");
    ticked->Tick(100);
    // The last ones lose their "cur", "speed" and "eventData", freed by the
    // deleted pass, while their events stay in the pass.
    for (size_t i = 8; i < params.size(); ++i) {
        // The last four events stay active while the children they work on are deleted, and the
        // tick of the deleted list below frees the memory. A pass that read ahead through pointers
        // kept from the first tick would touch freed nodes.
        params[i]->Find("cur")->Delete();
        params[i]->Find("speed")->Delete();
        params[i]->OnTickEvent()->Find("eventData")->Delete();
    }
    GetRootList("deleted")->Tick(0);
    ticked->Tick(100);
    // Two ticks of 100 ms at speed 1000: the parameters that kept their children are not disturbed
    // by the broken ones after them.
    EXPECT_FLOAT_EQ(params[0]->Cur()->GetValue(), 200);
    EXPECT_EQ(params[11]->Cur(), nullptr);
}

// The range is found by name and class and not kept as a fixed member: once it is renamed the ship
// has none, although the object itself is still alive, and a new child of the name takes its
// place.
TEST_F(ChildLinks, TheDetectRangeIsTheOneThereNow)
{
    auto* ship = NewGameNode<TGameObject>("ship", Obj);
    TGameObjectSubParam* range = ship->DetectRange();
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range, ship->FloatChild("detectRange"));
    range->SetName("was");
    EXPECT_EQ(ship->DetectRange(), nullptr);
    auto* mine = NewGameNode<TGameObjectSubParam>("detectRange", ship);
    EXPECT_EQ(ship->DetectRange(), mine);
    EXPECT_EQ(ship->Invisible()->DetectedParam(), ship->Invisible()->Find("detected"));
}

TEST_F(ChildLinks, AHeldNodeRenamedIntoAFixedChildsNameIsTheOneFound)
{
    auto* ship = NewGameNode<TGameObject>("ship", Obj);
    TGameObjectInvisibilityParam* own = ship->Invisible();
    ASSERT_NE(own, nullptr);
    TBaseGameObject* owner = List("owner", Obj);
    auto* held = NewGameNode<TGameObjectInvisibilityParam>("other", owner);
    // Held in a slot after the ship's own children, so it comes first in the search from the end
    // as soon as it has the right name. From here on, an answer remembered by the ship cannot rest
    // on the state of its list alone.
    ship->Add(held);
    EXPECT_EQ(ship->Invisible(), own);
    // Its owner renames it: the holder's list is not told, yet Find now
    // answers the held node, the later one of the name.
    held->SetName("invisible");
    ASSERT_EQ(ship->Find("invisible"), held);
    EXPECT_EQ(ship->Invisible(), held);
    held->SetName("other");
    EXPECT_EQ(ship->Invisible(), own);
    // Its own renamed away: no child of the name is left.
    own->SetName("was");
    EXPECT_EQ(ship->Invisible(), nullptr);
    own->SetName("invisible");
    EXPECT_EQ(ship->Invisible(), own);
    // Its slot emptied before the owner frees it.
    for (TBaseGameObject*& slot : *ship->MutableChildren())
        if (slot == held) slot = nullptr;
}

TEST_F(ChildLinks, RootListsFollowTheirNodes)
{
    TBaseGameObject* obj = GetRootList("obj");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(GetRootList(std::string("obj")), obj);
    EXPECT_EQ(GetRootList("nothing"), nullptr);
    EXPECT_EQ(obj->Name(), "obj");
    // Deleted by a script and freed by the pass: simply gone.
    GetRootList("items")->Delete();
    // After the pass the memory is gone, so the root look-up must have let go of its pointer: it
    // answers null and reports nothing.
    GetRootList("deleted")->Tick(0);
    EXPECT_EQ(GetRootList("items"), nullptr);
}

TEST_F(ChildLinks, ALinkOfAnotherNodesChildFollowsTheNodeInItsPlace)
{
    // Two lists made alike have alike generations: only the owner's handle
    // tells the second from the first.
    auto make = [&](const std::string& name) {
        // Both lists are built by the same calls in the same order, with x in the same slot.
        TBaseGameObject* list = NewGameNode<TBaseGameObjectList>(name, Obj);
        NewGameNode<TBaseGameObjectList>("y", list);
        NewGameNode<TBaseGameObjectList>("x", list);
        return list;
    };
    TBaseGameObject* first = make("first");
    TBaseGameObject* second = make("second");
    // Unlike a plain link, this one also remembers whose child it holds, so one link can be used
    // for changing owners. It is asked in turn for the first, the second and again the first, and
    // a null owner gives null.
    TOwnedChildLink<TBaseGameObject> link;
    EXPECT_EQ(LinkedChildOf(first, link, "x"), first->Find("x"));
    EXPECT_EQ(LinkedChildOf(second, link, "x"), second->Find("x"));
    EXPECT_EQ(LinkedChildOf(first, link, "x"), first->Find("x"));
    EXPECT_EQ(LinkedChildOf<TBaseGameObject>(nullptr, link, "x"), nullptr);
    first->Find("x")->SetName("was");
    EXPECT_EQ(LinkedChildOf(first, link, "x"), nullptr);
}

// The remembered root lists against the plain look-up while objects are
// made and freed around them and the lists themselves are freed.
TEST_F(ChildLinks, RootListsRememberedGiveWhatTheLookUpGivesWhileObjectsComeAndGo)
{
    std::mt19937 random(95);
    std::vector<TBaseGameObject*> made;
    int live = 0, gone = 0;
    for (int i = 0; i < 600; ++i) {
        std::string what;
        // Making, freeing and just asking are mixed, so the questions fall at different distances
        // from the last change. The deleted pass runs right after each deletion, which lets new
        // nodes take over freed addresses.
        switch (random() % 8) {
        case 0:
        case 1:
        case 2:
            what = "make";
            made.push_back(NewGameNode<TBaseGameObjectList>("n" + std::to_string(i), Obj));
            break;
        case 3:
        case 4:
            if (made.empty()) break;
            what = "free one made";
            {
                const size_t k = random() % made.size();
                made[k]->Delete();
                made.erase(made.begin() + static_cast<std::ptrdiff_t>(k));
                GetRootList("deleted")->Tick(0);
            }
            break;
        case 5:
            // The settings tables are spared for the first 300 steps, so that both phases occur:
            // tables present, then gone. The counts at the end confirm it for "ini".
            if (i < 300) break;
            what = "free a settings table";
            if (TBaseGameObject* list = GetRootList(random() % 2 ? "ini" : "bal")) {
                list->Delete();
                GetRootList("deleted")->Tick(0);
            }
            break;
        default:
            what = "ask";
            break;
        }
        // Asked twice, since the first answer may come from a look-up and the second from memory.
        for (int ask = 0; ask < 2; ++ask) {
            ASSERT_EQ(GameIniTable(), dynamic_cast<tGameIniTable*>(GetRootList("ini"))) << what;
            ASSERT_EQ(GameConstants(), dynamic_cast<TGameConstants*>(GetRootList("bal"))) << what;
        }
        (GameIniTable() ? live : gone) += 1;
    }
    EXPECT_GT(live, 0);
    EXPECT_GT(gone, 0);
}

TEST_F(ChildLinks, TheSettingsTablesAndThePlayerAreTheRootListsThereNow)
{
    // The second round runs on a tree made anew in the same process. Pointers remembered from the
    // first tree are dangling by then, and the accessors must give the new nodes.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "the tree made again" : "the first tree");
        TBaseGameObject* ini = GetRootList("ini");
        ASSERT_NE(ini, nullptr);
        EXPECT_EQ(GameIniTable(), ini);
        EXPECT_EQ(GameConstants(), GetRootList("bal"));
        TPlayer* player = GamePlayer();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player, dynamic_cast<TPlayer*>(GetRootList("player")));
        EXPECT_EQ(GameIniTable()->TurretsEnabledValue(), ini->Find("turretsEnabled"));
        auto* mine = NewGameNode<TGameObjectIntParam>("turretsEnabled", ini);
        EXPECT_EQ(GameIniTable()->TurretsEnabledValue(), mine);
        mine->SetName("other");
        EXPECT_EQ(GameIniTable()->TurretsEnabledValue(), ini->Find("turretsEnabled"));
        EXPECT_NE(GameIniTable()->TurretsEnabledValue(), nullptr);
        // Renamed by a script, it is still the standing list; a script's own
        // "ini" is not.
        ini->SetName("was");
        // A namesake of the right class among the root's children. It must not be taken for the
        // settings table, neither now nor after the real one is deleted, when the answer has to be
        // null.
        NewGameNode<tGameIniTable>("ini", GlobalObjects);
        EXPECT_EQ(GameIniTable(), ini);
        ini->Delete();
        GetRootList("deleted")->Tick(0);
        EXPECT_EQ(GetRootList("ini"), nullptr);
        EXPECT_EQ(GameIniTable(), nullptr);
        GetRootList("bal")->Delete();
        // Deleted but not yet freed: no particular answer is demanded, just the same one from both
        // ways of asking. After the pass below it has to be null.
        EXPECT_EQ(GameConstants(), GetRootList("bal"));
        player->SetName("was");
        NewGameNode<TPlayer>("player", GlobalObjects);
        EXPECT_EQ(GamePlayer(), player);
        player->Delete();
        GetRootList("deleted")->Tick(0);
        EXPECT_EQ(GameConstants(), nullptr);
        EXPECT_EQ(GamePlayer(), nullptr);
        FreeGlobalObjects();
        EXPECT_EQ(GameIniTable(), nullptr);
        EXPECT_EQ(GamePlayer(), nullptr);
        CreateGlobalObjects();
        CreateGlobalLists();
        // The fixture's pointer belonged to the tree that was just freed. TearDown then frees the
        // new tree as usual.
        Obj = GetRootList("obj");
    }
}

// Three values that are put together from named children. Stealth reads 1 while "active" is set
// and "detected" is not, a missing child counts as not set, and a ship without a fraction link
// gets the neutral attitude of 50 in both directions.
TEST_F(ChildLinks, StealthDestructionAndFractionReadTheChildrenThatAreThereNow)
{
    auto* ship = NewGameNode<TGameObject>("ship", Obj);
    TGameObjectInvisibilityParam* inv = ship->Invisible();
    ASSERT_NE(inv, nullptr);
    inv->setValue(1);
    EXPECT_EQ(inv->getValue(), 1);
    inv->Find("active")->SetName("was");
    EXPECT_EQ(inv->getValue(), 0) << "no child named active";
    NewGameNode<TGameObjectIntParam>("active", inv)->SetValue(1);
    EXPECT_EQ(inv->getValue(), 1);
    static_cast<TGameObjectIntParam*>(inv->Find("detected"))->SetValue(1);
    EXPECT_EQ(inv->getValue(), 0) << "detected";

    // The ship's own state is recorded and not assumed, so the later check means "as before"
    // whatever a new ship starts with.
    const bool destroyed = ship->IsDestroyed();
    auto* mine = NewGameNode<TGameObjectIntParam>("isDestroyed", ship);
    mine->SetValue(1);
    EXPECT_TRUE(ship->IsDestroyed()) << "the last child of the name, as Find answers";
    mine->SetName("other");
    EXPECT_EQ(ship->IsDestroyed(), destroyed);

    auto* other = NewGameNode<TGameObject>("other", Obj);
    TBaseGameObject* fraction = ship->Fraction();
    ship->Find("fraction")->SetName("gone");
    EXPECT_EQ(ship->Fraction(), nullptr);
    EXPECT_EQ(FractionAttitude(ship, other), 50.0f) << "without a fraction link nobody's foe";
    EXPECT_EQ(FractionAttitude(other, ship), 50.0f);
    ship->Find("gone")->SetName("fraction");
    EXPECT_EQ(ship->Fraction(), fraction);
}

// What Find answers (cast) for the events list and each fixed event, asked
// first through the remembered look-ups, then by name.
void ExpectFixedEvents(TBaseGameSceneObject* obj, TGameObjectEffect* fx, const std::string& step)
{
    // The expected side goes by name from the object down at each call, so it keeps nothing. The
    // cast matters as much as the name: a child called "onCollision" that is a plain event counts
    // as no collision event, and the remembered look-up has to answer null for it too.
    auto events = [](TBaseGameObject* n) { return n ? n->Find("events") : nullptr; };
    auto event = [&](TBaseGameObject* n, const char* name) {
        TBaseGameObject* list = events(n);
        return list ? list->Find(name) : nullptr;
    };
    EXPECT_EQ(obj->EventsList(), dynamic_cast<TGameEventList*>(events(obj))) << step;
    EXPECT_EQ(obj->OnCreated(), dynamic_cast<TonCreated*>(event(obj, "onCreated"))) << step;
    EXPECT_EQ(obj->OnDestroyed(), dynamic_cast<TGameEvent*>(event(obj, "onDestroyed"))) << step;
    EXPECT_EQ(obj->OnCollision(), dynamic_cast<tOnCollision*>(event(obj, "onCollision"))) << step;
    EXPECT_EQ(fx->Events(), dynamic_cast<TGameEventList*>(events(fx))) << step;
    EXPECT_EQ(fx->OnEnable(), dynamic_cast<TGameEvent*>(event(fx, "onEnable"))) << step;
    EXPECT_EQ(fx->OnDisable(), dynamic_cast<TGameEvent*>(event(fx, "onDisable"))) << step;
    EXPECT_EQ(fx->OnTick(), dynamic_cast<TonTick*>(event(fx, "onTick"))) << step;
    EXPECT_EQ(fx->OnCreated(), dynamic_cast<TonCreated*>(event(fx, "onCreated"))) << step;
    EXPECT_EQ(fx->Initiator(), dynamic_cast<TGameObjectStringParam*>(fx->Find("initiator"))) << step;
    EXPECT_EQ(fx->InitiatorLink(), dynamic_cast<TGameObjectFreeLink*>(fx->Find("initiatorLink"))) << step;
}

TEST_F(ChildLinks, FixedEventsAndTheInitiatorAreTheOnesThereNow)
{
    auto* obj = NewGameNode<TGameObject>("obj", Obj);
    auto* fx = NewGameNode<TGameObjectEffect>("fx", Obj);
    ExpectFixedEvents(obj, fx, "made");
    // Both objects are checked after each change to either one, so an answer that slips from one
    // owner to the other is caught as well.
    for (TBaseGameObject* owner : {static_cast<TBaseGameObject*>(obj), static_cast<TBaseGameObject*>(fx)}) {
        TBaseGameObject* list = owner->Find("events");
        ASSERT_NE(list, nullptr);
        for (const char* name : {"onCreated", "onTick", "onCollision", "onEnable"})
            if (TBaseGameObject* ev = list->Find(name)) ev->SetName(std::string(name) + "Was");
        ExpectFixedEvents(obj, fx, "events renamed");
        NewGameNode<TonCreated>("onCreated", list);
        NewGameNode<TonTick>("onTick", list);
        // Deliberately of the plain class: found by name, but null for the accessor that wants a
        // collision event.
        NewGameNode<TGameEvent>("onCollision", list);
        ExpectFixedEvents(obj, fx, "events added anew");
        if (TBaseGameObject* ev = list->Find("onDisable")) ev->Delete();
        ExpectFixedEvents(obj, fx, "an event deleted");
        // The answers for the single events hang on two look-ups, the list and the event in it.
        // With the list renamed they must all become null, though no event has changed.
        list->SetName("eventsWas");
        ExpectFixedEvents(obj, fx, "the list renamed");
        auto* again = NewGameNode<TGameEventList>("events", owner);
        NewGameNode<TonCreated>("onCreated", again);
        NewGameNode<TGameEvent>("onDestroyed", again);
        ExpectFixedEvents(obj, fx, "another list");
        again->Delete();
        ExpectFixedEvents(obj, fx, "that list deleted");
    }
    fx->Find("initiator")->SetName("was");
    ExpectFixedEvents(obj, fx, "initiator renamed");
    NewGameNode<TGameObjectStringParam>("initiator", fx);
    fx->Find("initiatorLink")->Delete();
    ExpectFixedEvents(obj, fx, "initiator anew, link deleted");
    GetRootList("deleted")->Tick(0);
    ExpectFixedEvents(obj, fx, "the deleted freed");
}

TEST_F(ChildLinks, AShipsFixedStatisticsAreTheOnesThereNow)
{
    auto* ship = NewGameNode<TGameObject>("ship", Obj);
    TGameObjectParams* params = ship->Params();
    ASSERT_NE(params, nullptr);
    const std::pair<TGameObjectParams::TFixedParam, const char*> fixed[] = {
        {TGameObjectParams::DamageFactorParam, "damagefactor"},
        {TGameObjectParams::TemperatureParam, "temperature"},
        {TGameObjectParams::ShieldParam, "shield"}};
    // The numbered way of asking remembers, the one by name searches, and all three statistics are
    // compared after a change to one of them.
    auto expectSame = [&](const char* step) {
        for (const auto& [which, name] : fixed) EXPECT_EQ(params->Param(which), params->Param(name)) << step;
    };
    expectSame("made");
    for (const auto& [which, name] : fixed) {
        // The old child is renamed, a new one is made and then deleted, so each statistic ends up
        // missing, and null must be the answer both ways, even after the memory has been freed.
        if (TBaseGameObject* p = params->Find(name)) p->SetName("was");
        expectSame(name);
        NewGameNode<TGameObjectParam>(name, params);
        expectSame("made anew");
        params->Find(name)->Delete();
        expectSame("deleted");
    }
    GetRootList("deleted")->Tick(0);
    expectSame("the deleted freed");
}

}  // namespace
