// The render unit and its tree: flags, life cycle, copies, transforms, ticks,
// searches, effects and components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/BRUTestKit.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"
#include "render/RE_Counters.h"
#include "render/RE_FXServices.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_ObjManager.h"
#include "render/RE_RenderObject.h"
#include "render/RE_Scene.h"
#include "render/RE_Updater.h"
#include "support/GuidText.h"
#include "support/TestSupport.h"

using namespace brutest;

namespace {

using yorv_test::GuidText;

// --- Flags and identifiers ---------------------------------------------------------------

TEST(RenderUnitFlags, NamedBitsHaveTheirNumbers)
{
    // Each row gives a flag with the number of the one bit it must hold. A flag that moves to
    // another bit, or that covers two bits, fails with its name in the message.
    struct Row {
        const char* Name;
        uint64_t Value;
        int Bit;
    };
    const Row rows[] = {
        {"BRU_UNDEFINED", BRU_UNDEFINED, 0}, {"BRU_TURRET", BRU_TURRET, 1},
        {"BRU_SHIP", BRU_SHIP, 2},           {"BRU_LAMP", BRU_LAMP, 4},
        {"BRU_ROOT", BRU_ROOT, 6},           {"BRU_EXTRAORIENT", BRU_EXTRAORIENT, 12},
        {"BRU_DONTCREATECOPY", BRU_DONTCREATECOPY, 13}, {"BRU_SOLID", BRU_SOLID, 19},
        {"BRU_DEAD", BRU_DEAD, 21},          {"BRU_BLENDED", BRU_BLENDED, 23},
        {"BRU_FX", BRU_FX, 31},              {"BRU_VISIBLE", BRU_VISIBLE, 49},
        {"BRU_LENSFLARE", BRU_LENSFLARE, 59}, {"BRU_MULTIROLE", BRU_MULTIROLE, 61},
    };
    // The shift is made on a 64-bit one because the table goes up to bit 61; a plain int could not
    // be shifted that far.
    for (const Row& r : rows) EXPECT_EQ(r.Value, 1ull << r.Bit) << r.Name;
    // Bit 49 is bit 17 of the upper 32 bits, and 1 << 17 is 0x20000. In the same way bit 59
    // becomes bit 27, which is 0x8000000.
    EXPECT_EQ(BRU_VISIBLE >> 32, 0x20000u) << "high half mask";
    EXPECT_EQ(BRU_LENSFLARE >> 32, 0x8000000u);
}

TEST(RenderUnitFlags, InterfaceIdentifiers)
{
    // The identifiers are compared as text, so one wrong field in a definition shows up as a
    // readable difference. Code that asks for an interface by its identifier depends on these
    // exact values.
    struct Row {
        TGUID Id;
        const char* Text;
    };
    const Row rows[] = {
        {IID_ICameraDistance, "{D05B4A1B-3791-4DAD-9328-04EB94A89F04}"},
        {IID_IFlags2, "{950056B4-FE86-48F3-86E7-4F977CA541BD}"},
        {IID_IFlags, "{929587B2-4918-4FF1-8E40-4CB9B3FF9F11}"},
        {IID_ICameraMatrices, "{A4A84C49-EEFC-4BC1-A833-AF21381CBF6F}"},
        {IID_INameInterface, "{C64AB652-663C-4B4F-81E4-FE6531ED07CC}"},
        {IID_IUHelpers, "{07A05A61-F546-4C47-B963-2FF27E27E2D4}"},
        {IID_IHelpers, "{475A9453-242D-4BDD-AA92-EC617345A4DA}"},
        {IID_IScreenOps, "{BFAFFE49-B417-4F04-B05D-3A9163B8BA7E}"},
        {IID_IBRUTransform, "{8E4DE1C6-6473-4177-85F2-788311565BA2}"},
        {IID_IPhysicOps, "{12240449-3425-4E7E-B691-0B4995DD3E4D}"},
        {IID_IDefectTemplate, "{EB66FA2B-ABF5-42A7-82D7-C5A5827CE5F8}"},
        {IID_IGameRaysInit, "{D6B4BADD-7F1A-4FDA-A4CF-04B5E6A5D200}"},
        {IID_IGameRaysController, "{F630CB86-B9AB-4052-87C5-ACB6CFF88F48}"},
        {IID_IRenderPause, "{F544F4CB-D63D-4139-B0B4-3C9765958B14}"},
        {IID_IKeyAnimation, "{094FA673-2B23-4D2D-9DA9-F0D47DFF8905}"},
        {IID_IGameInterface, "{DD653B72-BD60-4D51-B679-46E88A2071B8}"},
        {IID_ILights, "{A67259AA-14EB-4247-BC27-246642AD688F}"},
        {IID_IRenderOps, "{13126C85-F232-472A-B9C7-55B8AFECF152}"},
        {IID_IRotator, "{5A62BFC9-FB18-4069-9195-3AC14B32E6A3}"},
        {IID_ICreateCopy, "{5B198880-E950-4AC8-B348-83AFFE21BECB}"},
        {IID_IFXConfigBase, "{C6064AAF-43F1-496D-A264-658EA2A11605}"},
        {IID_IUpdatableInterface, "{58CF3803-3A37-443F-8EF2-A365DC27F9E1}"},
        {IID_IManagedObjectInitiator, "{F9CB6E76-1B48-4436-807F-F377352B12F7}"},
        {IID_IManagedObjectDeInitiator, "{CE613F65-4C62-4718-8451-BB163D609E21}"},
        {IID_IManagedObjectActioner, "{40D2A274-D88B-46D0-A75C-0BA2CC8C13F7}"},
        {IID_IBRUTickMan, "{4A8572DF-C269-4E3E-B1BE-CF56CC69814D}"},
        {IID_IRenderFrameCounter, "{9F3F3E8A-DA1F-4D6C-B428-1C5AC23B2B43}"},
        {IID_IPerfomanceCounter, "{88B9BB14-D9F4-4B6F-B4CF-F802A05404CF}"},
        {IID_IDebugOps, "{7B505F8B-ADE9-4903-AD88-8B51EA5599E8}"},
    };
    for (const Row& r : rows) EXPECT_EQ(GuidText(r.Id), r.Text);
}

// Follows one unit through both flag words. The steps build on each other: each expectation
// depends on the bits that the earlier calls left set.
TEST(RenderUnitFlags, TestSetClearOnBothWords)
{
    auto* u = Make(nullptr);
    // The test asks whether the mask and the flags share a bit. An empty mask shares none, so the
    // answer is false whatever flags the unit has.
    EXPECT_FALSE(u->_Is(0));
    EXPECT_TRUE(u->_Is(BRU_VISIBLE)) << "InitBRU leaves the unit visible";
    EXPECT_EQ(u->GetFlags(), BRU_VISIBLE);
    EXPECT_EQ(u->GetFlags2(), 0u);
    u->_Set(BRU_SHIP);
    // Of the three bits in the mask just BRU_SHIP is set, and that is enough. A caller that needs
    // several bits at once has to test them one by one.
    EXPECT_TRUE(u->_Is(BRU_TURRET | BRU_SHIP | (1ull << 18))) << "any bit of the mask";
    EXPECT_FALSE(u->_Is(BRU_TURRET | BRU_LAMP));
    u->_Clear(BRU_SHIP | BRU_VISIBLE);
    EXPECT_EQ(u->GetFlags(), 0u);
    // Two bits go into the second word and one is cleared again below, so 0x2000000 must be left:
    // clearing touches just the bits of its mask.
    u->_Set2(0x10000 | 0x2000000);
    EXPECT_TRUE(u->_Is2(0x10000));
    EXPECT_FALSE(u->_Is(0x10000)) << "the words are separate";
    u->_Clear2(0x10000);
    EXPECT_EQ(u->GetFlags2(), 0x2000000u);
    u->SetVisible(true);
    EXPECT_TRUE(u->_Is(BRU_VISIBLE));
    u->SetVisible(false);
    EXPECT_FALSE(u->_Is(BRU_VISIBLE));

    // Discarding resets both words to 1, which in the first word is BRU_UNDEFINED. The object
    // itself still exists until Free, so its flags can be read here.
    ASSERT_TRUE(u->DiscardBRU());
    EXPECT_EQ(u->GetFlags(), 1u);
    EXPECT_EQ(u->GetFlags2(), 1u);
    EXPECT_FALSE(u->_Is(BRU_VISIBLE));
    EXPECT_TRUE(u->_Is(BRU_UNDEFINED));
    u->Free();
}

TEST(RenderUnitFlags, OwnInterfacesAreTheUnit)
{
    auto* u = Make(nullptr, "probe");
    // For these interfaces the pointer that comes back is the address of the unit, so the void
    // pointer is cast straight to the unit class.
    for (const TGUID& iid : {IID_IFlags, IID_IFlags2, IID_IBRUTransform, IID_IScreenOps, IID_ICameraDistance}) {
        void* p = nullptr;
        ASSERT_TRUE(u->QueryInterface(iid, &p));
        EXPECT_EQ(static_cast<TBaseRenderUnit*>(p), u);
    }
    void* p = nullptr;
    ASSERT_TRUE(u->QueryInterface(IID_INameInterface, &p));
    // Here the void pointer is cast to the interface type that was asked for. A cast from void*
    // adjusts nothing, so naming another base class could give a wrong address.
    EXPECT_EQ(static_cast<INameInterface*>(p)->GetName(), "probe");
    ASSERT_TRUE(u->QueryInterface(IID_ICameraMatrices, &p));
    // Starts from zeros, so the identity matrix checked below can only have been written by the
    // call.
    TD3DXMatrix m = ZeroMatrix;
    static_cast<ICameraMatrices*>(p)->GetViewMatrix(m);
    ExpectMatrixNear(m, IdentityMatrix);
    EXPECT_FALSE(u->QueryInterface(IID_IPhysicOps, &p)) << "no physics side in this program";
    EXPECT_FALSE(u->QueryInterface(IID_IRenderPause, &p)) << "the base class does not answer it";
    FreeTree(u);
}

// Pass 2 takes units with BRU_SOLID and pass 1 takes units with BRU_BLENDED. A unit with neither
// flag is skipped in both, and BRU_DEAD overrides the two drawing flags.
TEST(RenderUnitFlags, PassFilter)
{
    struct Case {
        uint64_t Flags;
        uint16_t Pass;
        bool Skipped;
    };
    const Case cases[] = {
        {BRU_SOLID, 2, false},           {BRU_SOLID, 1, true},
        {BRU_BLENDED, 1, false},         {BRU_BLENDED, 2, true},
        {0, 1, true},                    {0, 2, true},
        {BRU_SOLID | BRU_DEAD, 2, true}, {BRU_BLENDED | BRU_DEAD, 1, true},
    };
    auto* u = Make(nullptr);
    for (const Case& c : cases) {
        // _Set only adds bits, so the flags of the previous case, and the BRU_VISIBLE that Make
        // leaves, have to go first.
        u->_Clear(~0ull);
        u->_Set(c.Flags);
        EXPECT_EQ(u->IsSkippedInPass(c.Pass), c.Skipped) << std::hex << c.Flags << " pass " << c.Pass;
    }
    FreeTree(u);
}

// --- Construction --------------------------------------------------------------------------

TEST(RenderUnit, InitWithParentDoesNotAddTheChild)
{
    // Init with a parent sets the child's parent pointer and takes over the viewport, but the
    // parent's child list stays empty. Being listed takes a separate step, such as Attach.
    auto* parent = Make(nullptr, "parent");
    parent->SetViewportID(3);
    auto* child = static_cast<TProbeUnit*>(TProbeUnit::Class().Init(parent));
    TBaseRenderUnit* p = nullptr;
    EXPECT_TRUE(child->GetParent(p));
    EXPECT_EQ(p, parent);
    EXPECT_TRUE(parent->ChildsBRU.empty());
    EXPECT_EQ(child->GetViewportID(), 3) << "inherited from the parent";
    EXPECT_EQ(child->GetOptionBits(), 4);
    EXPECT_EQ(child->GetRenderOrder(), 1.0f);
    EXPECT_EQ(child->GetScreenSize(), 1.0f);
    EXPECT_EQ(child->GetName(), "");
    // The parent does not list this child, so freeing the parent would not reach it. Each of the
    // two is freed by itself.
    FreeTree(child);
    FreeTree(parent);
}

TEST(RenderUnit, InitAndFreeKeepTheLiveCount)
{
    // The counter is global, so the test compares against its value at the start and does not
    // expect it to be zero.
    const int32_t before = LiveBRUCount;
    auto* u = Make(nullptr);
    EXPECT_EQ(LiveBRUCount, before + 1);
    FreeTree(u);
    EXPECT_EQ(LiveBRUCount, before);
}

TEST(RenderUnit, HiddenFramesAndObjectInfo)
{
    auto* root = Make(nullptr, "root");
    auto* child = Make(root, "kid");
    // Each call of CanRenderThisFrame uses up one hidden frame: with a count of 2 the first two
    // calls answer false and the third true. The question changes the unit, so asking twice in a
    // frame would show it too early.
    root->SetHiddenFrames(2);
    EXPECT_FALSE(root->CanRenderThisFrame());
    EXPECT_FALSE(root->CanRenderThisFrame());
    EXPECT_TRUE(root->CanRenderThisFrame());
    // The child has a count of its own. The three calls on the root did not use it up, so the
    // child's first call still answers false.
    EXPECT_FALSE(child->CanRenderThisFrame()) << "the count is set on the descendants too";
    child->SetStrID("id7");
    EXPECT_EQ(child->GetObjStrInfo(), "[TProbeUnit, name: \"kid\", strID: \"id7\"]");
    FreeTree(root);
}

// Name search and sorting of a unit's render objects. The names "Hull" and "HULL" are equal to the
// search, and the sort keys 3, 1 and 2 are given out of order so that sorting must move the
// objects.
TEST(RenderUnit, RenderObjectsByNameAndOrder)
{
    auto* u = Make(nullptr);
    auto* a = new TRenderObject("Hull");
    auto* b = new TRenderObject("HULL");
    auto* c = new TRenderObject("glass");
    a->SortKey = 3;
    b->SortKey = 1;
    c->SortKey = 2;
    for (TRenderObject* ro : {a, b, c}) u->AddRO(ro);
    EXPECT_EQ(u->GetROByName("hull"), b) << "any letter case; the later one wins";
    EXPECT_EQ(u->GetROByName("none"), nullptr);
    u->SortROList();
    // Ascending by SortKey: b has 1, c has 2 and a has 3.
    EXPECT_EQ(*u->GetROList(), (std::vector<TRenderObject*>{b, c, a}));
    u->FlagROList();
    for (TRenderObject* ro : {a, b, c}) EXPECT_TRUE(ro->ROFlags & RO_HIDDEN);
    FreeTree(u);
    // The unit's list does not own the render objects: they are still there after the unit is
    // freed, and the test frees them.
    for (TRenderObject* ro : {a, b, c}) ro->Free();
}

// --- Life cycle ------------------------------------------------------------------------------

class RenderUnitTree : public ::testing::Test {
protected:
    // Builds a root with three children. Make also puts each one into the root's list, so Kids[i]
    // starts out as Root->ChildsBRU[i].
    void SetUp() override
    {
        Root = Make(nullptr, "root");
        for (const char* n : {"a", "b", "c"}) Kids.push_back(Make(Root, n));
    }
    // Frees what still hangs on the root. A test that takes a unit out of the tree must free that
    // unit itself.
    void TearDown() override { FreeTree(Root); }
    TProbeUnit* Root = nullptr;
    // Plain pointers for the tests' use; they own nothing and are not cleared when a unit is
    // freed.
    std::vector<TProbeUnit*> Kids;
};

TEST_F(RenderUnitTree, ReleasedUnitStaysUntilADrawnFrame)
{
    TProbeUnit* b = Kids[1];
    // The handle is kept because the pointer may not be used once the unit is freed. Alive answers
    // from the handle alone.
    const uint32_t id = b->Handle();
    b->ReleaseSelf();
    EXPECT_TRUE(b->_Is(BRU_DEAD));
    b->ReleaseSelf();  // a second call changes nothing
    EXPECT_TRUE(b->_Is(BRU_DEAD));

    Root->SmartTransform(nullptr);
    Root->MakeTicks(16);
    EXPECT_EQ(b->Ticks, 1) << "dead units are still ticked";
    EXPECT_EQ(b->Transforms, 1) << "and transformed";

    UndrawnFrame();
    ASSERT_TRUE(Alive(id)) << "a frame that does not draw discards nothing";
    EXPECT_EQ(Root->ChildsBRU.size(), 3u);
    Root->MakeTicks(16);
    EXPECT_EQ(b->Ticks, 2);

    // Removal goes in three steps that are checked one after the other: this call empties the slot
    // and releases the unit, PackChilds closes the gap in the list, and the destroy manager then
    // frees the object.
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EXPECT_EQ(Root->ChildsBRU[1], nullptr) << "the slot is cleared at once";
    EXPECT_EQ(Root->ChildsBRU.size(), 3u) << "but only packing shortens the list";
    EXPECT_TRUE(Alive(id)) << "released: freed at the end of the frame";
    // The pointer is still good here, because the release has only queued the object for the end
    // of the frame.
    EXPECT_TRUE(b->_Is(BRU_UNDEFINED));
    Root->PackChilds();
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(Root->ChildsBRU, (std::vector<TBaseRenderUnit*>{Kids[0], Kids[2]}));
    Root->MakeTicks(16);
    // Three calls of MakeTicks were made in all. The surviving child got each of them, while b got
    // the first two.
    EXPECT_EQ(Kids[0]->Ticks, 3);
}

TEST_F(RenderUnitTree, CleanUpReachesDeadGrandchildrenAndTheirSubtrees)
{
    // Only deep is released; deeper below it stays alive in its own right. It must go all the
    // same, because its parent goes.
    TProbeUnit* deep = Make(Kids[0], "deep");
    TProbeUnit* deeper = Make(deep, "deeper");
    // Both handles are taken before the frame, since both pointers are invalid after it.
    const uint32_t deepId = deep->Handle(), deeperId = deeper->Handle();
    deep->ReleaseSelf();
    DrawnFrame(Root);
    EXPECT_FALSE(Alive(deepId));
    EXPECT_FALSE(Alive(deeperId)) << "a discarded unit releases its children";
    EXPECT_TRUE(Kids[0]->ChildsBRU.empty());
}

// The root's clean-up walks the tree once: every list loses its dead
// children and its nil slots as the two separate walks would leave them.
TEST_F(RenderUnitTree, OneCleanUpWalkLeavesTheListsOfTwo)
{
    // Builds the same mixture for each tree: dead units at two depths, a nil slot in front of a
    // live child, and the dead placeholder that RemoveChild leaves in the root. The removed unit
    // is returned because it is no longer in the tree and the caller has to free it.
    auto build = [](TProbeUnit* root, std::vector<TProbeUnit*>& kids) {
        TProbeUnit* deep = Make(kids[0], "deep");
        Make(deep, "deeper")->ReleaseSelf();
        Make(deep, "kept");
        Make(kids[0], "gone")->ReleaseSelf();
        // A nil slot as a clean-up without packing leaves one (nothing else
        // writes nil into a list).
        Make(kids[2], "dropped")->ReleaseSelf();
        // Called before "last" is added, so the list of this unit becomes a nil slot followed by a
        // live child, and packing has something to move.
        kids[2]->CleanAndRemoveZeroElementsFromChildsBRUList();
        Make(kids[2], "last");
        root->RemoveChild(kids[1]);
        return kids[1];
    };
    // The shape of a tree: names depth first, "|" closing each list.
    std::function<std::string(const TBaseRenderUnit*)> shape = [&](const TBaseRenderUnit* u) {
        // A nil slot is written as "nil", so one that was left behind changes the text. A unit "c"
        // with the single child "last" gives "c last | |": the first bar closes last, the second
        // c.
        std::string s = u ? u->GetName() : "nil";
        if (u)
            for (const TBaseRenderUnit* c : u->ChildsBRU) s += " " + shape(c);
        return s + " |";
    };
    // A second tree of the same shape: the first gets the combined walk, this one the two separate
    // walks, and the texts of both are compared.
    TProbeUnit* other = Make(nullptr, "root");
    std::vector<TProbeUnit*> otherKids;
    for (const char* n : {"a", "b", "c"}) otherKids.push_back(Make(other, n));
    TProbeUnit* removed = build(Root, Kids);
    TProbeUnit* otherRemoved = build(other, otherKids);

    Root->CleanAndPackChilds();
    other->CleanAndRemoveZeroElementsFromChildsBRUList();
    other->PackChilds();
    EODestroyManager().Process();
    EXPECT_EQ(shape(Root), shape(other));
    // The fixed text guards against both ways being wrong in the same manner. Gone are deeper,
    // gone, dropped and its nil slot, and the placeholder for b.
    EXPECT_EQ(shape(Root), "root a deep kept | | | c last | | |");
    EXPECT_TRUE(yorv_test::Reports().empty());
    FreeTree(other);
    FreeTree(removed);
    FreeTree(otherRemoved);
}

// RemoveChild puts a new unit, already dead, into the slot of the removed one. The list keeps its
// length and later children keep their indexes until the next drawn frame drops the placeholder.
TEST_F(RenderUnitTree, RemoveChildLeavesADeadPlaceholder)
{
    TProbeUnit* b = Kids[1];
    Root->RemoveChild(b);
    ASSERT_EQ(Root->ChildsBRU.size(), 3u);
    TBaseRenderUnit* ph = Root->ChildsBRU[1];
    ASSERT_NE(ph, b);
    EXPECT_TRUE(IsExactClass(ph, MultiroleBRUClass::Class()));
    EXPECT_EQ(ph->GetName(), "null");
    EXPECT_TRUE(ph->_Is(BRU_DEAD));
    EXPECT_EQ(ph->GetParent(), Root);
    EXPECT_FALSE(b->_Is(BRU_DEAD)) << "the removed unit is not changed";
    DrawnFrame(Root);
    EXPECT_EQ(Root->ChildsBRU, (std::vector<TBaseRenderUnit*>{Kids[0], Kids[2]}));
    // DropChild answers false for a unit that is not in the list, where RemoveChild treats the
    // same case as a fatal error.
    EXPECT_FALSE(Root->DropChild(b)) << "no longer a child: false and no report";
    EXPECT_TRUE(yorv_test::Reports().empty());
    // After the removal nothing in the tree holds b, so the fixture's TearDown would not free it.
    FreeTree(b);
}

TEST_F(RenderUnitTree, AttachAndDetach)
{
    // Made with Init and no parent, so that Attach does the whole job: it sets the parent, raises
    // the attach count to 1 and appends to the list.
    auto* u = static_cast<TProbeUnit*>(TProbeUnit::Class().Init(nullptr));
    Root->Attach(u);
    EXPECT_EQ(u->GetAttachCount(), 1);
    EXPECT_EQ(u->GetParent(), Root);
    EXPECT_EQ(Root->ChildsBRU.back(), u);
    // Undoes the count and the parent at once, but not the length of the list: three children and
    // the placeholder make four slots.
    u->Detach();
    EXPECT_EQ(u->GetAttachCount(), 0);
    EXPECT_EQ(u->GetParent(), nullptr);
    EXPECT_EQ(Root->ChildsBRU.size(), 4u) << "the slot holds a placeholder";
    EXPECT_TRUE(Root->ChildsBRU.back()->_Is(BRU_DEAD));
    // Detached, the unit is outside the tree and has to be freed here.
    FreeTree(u);
}

TEST_F(RenderUnitTree, TreeErrorsAreFatal)
{
    struct Case {
        std::function<void()> Call;
        std::string Text;
    };
    // Two units outside the tree: loose is never attached, and twice is attached once with success
    // before its second Attach fails.
    auto* loose = static_cast<TProbeUnit*>(TProbeUnit::Class().Init(nullptr));
    loose->SetName("loose");
    auto* twice = static_cast<TProbeUnit*>(TProbeUnit::Class().Init(nullptr));
    twice->SetName("twice");
    const std::string rootInfo = "[TProbeUnit, name: \"root\", strID: \"\"]";
    const Case cases[] = {
        {[&] { Root->Attach(nullptr); }, "TBaseRenderUnit.Attach: tbru = nil: " + rootInfo},
        {[&] { Root->Attach(twice); Root->Attach(twice); },
         "TBaseRenderUnit[" + rootInfo + "].Attach: [TProbeUnit, name: \"twice\", strID: \"\"] already Attached"},
        {[&] { loose->Detach(); }, "TBaseRenderUnit[[TProbeUnit, name: \"loose\", strID: \"\"]].Detach: already Detached"},
        {[&] { Root->RemoveChild(loose); }, "TBaseRenderUnit.RemoveChild: ChildsBRU.IndexOf(tbru) = -1, " + rootInfo},
        {[&] { loose->RemoveChild(Root); },
         "TBaseRenderUnit.RemoveChild: ChildsBRU<>nil, [TProbeUnit, name: \"loose\", strID: \"\"]"},
    };
    // A fatal error arrives here as an exception after its report is filed, so one test can go
    // through several of them and compare the exact text.
    for (const Case& c : cases) {
        // Emptied for each case, so the count of one below belongs to this call alone. For the
        // double Attach it also shows that the first Attach reported nothing.
        yorv_test::Reports().clear();
        EXPECT_THROW(c.Call(), EShutdownRequested) << c.Text;
        ASSERT_EQ(yorv_test::Reports().size(), 1u) << c.Text;
        EXPECT_EQ(yorv_test::Reports()[0].Message, c.Text);
        EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
    }
    // Only loose is freed here. The unit twice hangs on the root since its first Attach and goes
    // with the tree in TearDown.
    FreeTree(loose);
}

TEST_F(RenderUnitTree, AdoptAndPendingParents)
{
    TProbeUnit* a = Kids[0];
    TProbeUnit* c = Kids[2];
    TProbeUnit* moving = Make(a, "moving");
    // This only notes the new parent. The move is made by ProcessPendingParents on the root, which
    // finds the unit although it lies one level further down.
    moving->SetPendingParent(c);
    Root->ProcessPendingParents();
    EXPECT_EQ(moving->GetParent(), c);
    EXPECT_EQ(c->ChildsBRU, (std::vector<TBaseRenderUnit*>{moving}));
    // The list of the old parent keeps its one slot, as with RemoveChild, so the move does not
    // shorten it.
    ASSERT_EQ(a->ChildsBRU.size(), 1u);
    EXPECT_TRUE(a->ChildsBRU[0]->_Is(BRU_DEAD)) << "the old slot holds a placeholder";
    EXPECT_EQ(moving->GetPendingParent(), nullptr);

    // A pending parent that is freed meanwhile is forgotten.
    TProbeUnit* gone = Make(nullptr, "gone");
    moving->SetPendingParent(gone);
    // Freed between the request and the move. The unit must drop the request and stay under c,
    // since following the old pointer would reach freed memory.
    FreeTree(gone);
    Root->ProcessPendingParents();
    EXPECT_EQ(moving->GetParent(), c);
    EXPECT_EQ(moving->GetPendingParent(), nullptr);

    // Dead units stay where they are.
    moving->SetPendingParent(a);
    // The request is already noted when the unit dies, so it is the processing step that has to
    // look at BRU_DEAD.
    moving->ReleaseSelf();
    Root->ProcessPendingParents();
    EXPECT_EQ(moving->GetParent(), c);
}

TEST_F(RenderUnitTree, SortChildsByRenderOrder)
{
    // Sets up the slots a (3), a placeholder (0.5), c (2), nil and b (-1). Ascending order with
    // nil at the end makes that b, placeholder, c, a, nil.
    Kids[0]->SetRenderOrder(3);
    Kids[1]->SetRenderOrder(-1);
    Kids[2]->SetRenderOrder(2);
    Root->RemoveChild(Kids[1]);
    Root->ChildsBRU[1]->SetRenderOrder(0.5f);
    Root->ChildsBRU.push_back(nullptr);
    // Written straight into the list, without Attach, which gives the sort its smallest key in the
    // last slot. It also puts b back where TearDown finds it.
    Root->ChildsBRU.push_back(Kids[1]);
    Root->SortChilds();
    ASSERT_EQ(Root->ChildsBRU.size(), 5u);
    EXPECT_EQ(Root->ChildsBRU[0], Kids[1]);
    EXPECT_EQ(Root->ChildsBRU[1]->GetRenderOrder(), 0.5f);
    EXPECT_EQ(Root->ChildsBRU[2], Kids[2]);
    EXPECT_EQ(Root->ChildsBRU[3], Kids[0]);
    EXPECT_EQ(Root->ChildsBRU[4], nullptr) << "nil slots go last";
}

// The sort keeps its own copy of the keys: the order, equal keys' too, must
// be the one sorting the units by their keys gives, round after round.
TEST_F(RenderUnitTree, SortChildsOrdersAsASortOfTheUnits)
{
    // 400 further children of the root, from which each round draws a shuffled selection.
    std::vector<TProbeUnit*> pool;
    for (int i = 0; i < 400; ++i) pool.push_back(Make(Root, "u"));
    // Holds the awkward values: the two zeros compare equal, 1.0 is there three times, and NaN
    // cannot be ordered by < at all.
    const float keys[] = {-1.0f, 0.0f, -0.0f, 1.0f, 1.0f, 1.0f, 2.5f, 1e6f, std::nanf(""),
                          std::numeric_limits<float>::infinity()};
    // A nil slot and a NaN order both count as infinity. Without that, comparisons with NaN would
    // break the strict ordering that std::sort requires, and its result would be undefined.
    auto key = [](const TBaseRenderUnit* u) {
        if (!u || std::isnan(u->GetRenderOrder())) return std::numeric_limits<float>::infinity();
        return u->GetRenderOrder();
    };
    // The seed is fixed, so a failing round number means the same list on the next run.
    std::mt19937 rng(41);
    for (int round = 0; round < 300; ++round) {
        std::vector<TBaseRenderUnit*> list(pool.begin(), pool.end());
        std::shuffle(list.begin(), list.end(), rng);
        // Every third round takes up to 400 slots, the others fewer than 40, so both long and
        // short lists are covered. The remainder can be 0, which tests the empty list.
        list.resize(size_t(rng() % (round % 3 ? 40 : 401)));
        for (TBaseRenderUnit*& u : list) {
            // About one slot in seventeen becomes nil. In every fifth round the remaining units
            // keep the orders they have from earlier rounds.
            if (rng() % 17 == 0) u = nullptr;
            // A few distinct keys, so most comparisons meet equal ones.
            else if (round % 5 != 4) u->SetRenderOrder(keys[rng() % std::size(keys)]);
        }
        // The reference result. std::sort does not promise an order for equal keys, but the same
        // algorithm with the same answers to its comparisons moves the elements alike, so the
        // whole lists can be compared and not just their keys.
        std::vector<TBaseRenderUnit*> plain = list;
        std::sort(plain.begin(), plain.end(),
                  [&key](const TBaseRenderUnit* a, const TBaseRenderUnit* b) { return key(a) < key(b); });
        Root->ChildsBRU = list;
        Root->SortChilds();
        ASSERT_EQ(Root->ChildsBRU, plain) << "round " << round << ", " << list.size() << " slots";
        // Sorted again, as every tick does.
        std::sort(plain.begin(), plain.end(),
                  [&key](const TBaseRenderUnit* a, const TBaseRenderUnit* b) { return key(a) < key(b); });
        // Sorting a sorted list can still exchange equal keys, so the reference was sorted a
        // second time too before this comparison.
        Root->SortChilds();
        ASSERT_EQ(Root->ChildsBRU, plain) << "round " << round << " sorted again";
    }
    // The rounds left a random part of the units in the list, perhaps with nil slots. Here each
    // unit is listed exactly once again, so TearDown frees them all.
    Root->ChildsBRU.assign(Kids.begin(), Kids.end());
    Root->ChildsBRU.insert(Root->ChildsBRU.end(), pool.begin(), pool.end());
}

// --- Searches ------------------------------------------------------------------------------------

TEST_F(RenderUnitTree, Searches)
{
    // The child searches share one order, the unit itself first and then its children in depth.
    // Deep lies under b, so it is reached before c.
    TProbeUnit* deep = Make(Kids[1], "Deep");
    deep->SetStrID("Sid");
    deep->_Set(BRU_SHIP);
    Kids[2]->_Set(BRU_TURRET);
    EXPECT_EQ(Root->FindChildBRU("DEEP"), deep) << "any letter case";
    EXPECT_EQ(Root->FindChildBRU("root"), Root) << "the unit itself first";
    EXPECT_EQ(Root->FindChildByStrID("sid"), deep);
    EXPECT_EQ(Root->FindChildBRU("nobody"), nullptr);
    EXPECT_TRUE(Root->ContainsBRU(deep));
    EXPECT_FALSE(Kids[0]->ContainsBRU(deep));
    // The search upwards begins with the unit itself and takes any bit of the mask: deep has
    // BRU_SHIP but not BRU_ROOT and is the answer.
    EXPECT_EQ(deep->FindUpByFlags(BRU_ROOT | BRU_SHIP), deep);
    Root->_Set(BRU_ROOT);
    EXPECT_EQ(Kids[1]->FindUpByFlags(BRU_ROOT), Root);
    EXPECT_EQ(Kids[1]->FindUpByFlags(BRU_LAMP), nullptr);
    // 0x40006 holds bits 1, 2 and 18. Bit 2 matches deep and bit 1 matches c; the root has just
    // bits 6 and 49 and is left out.
    EXPECT_EQ(Root->GetUnitsByFlags(0x40006), (std::vector<TBaseRenderUnit*>{deep, Kids[2]}));

    TBaseRenderUnit* found = nullptr;
    auto* m = Make<MultiroleBRUClass>(Root, "m");
    EXPECT_TRUE(Root->FindChildByClass(MultiroleBRUClass::Class(), found));
    EXPECT_EQ(found, m);
    // No unit in this tree is exactly a TBaseRenderUnit, although each one derives from it, so the
    // search fails.
    EXPECT_FALSE(Root->FindChildByClass(TBaseRenderUnit::Class(), found)) << "exact class only";
    EXPECT_TRUE(GetChildBRU(Root, 1, found));
    EXPECT_EQ(found, Kids[1]);
    EXPECT_FALSE(GetChildBRU(Root, 9, found));

    // A discarded unit is skipped by every search.
    TProbeUnit* loose = Make(nullptr, "Deep");
    // Discarding renames the unit and sets BRU_UNDEFINED. The two searches below ask for just that
    // name and that flag, so they would succeed if discarded units were not passed over.
    loose->DiscardBRU();
    EXPECT_EQ(loose->FindChildBRU("_deleted_Deep"), nullptr);
    EXPECT_EQ(loose->FindUpByFlags(BRU_UNDEFINED), nullptr);
    loose->Free();

    // The callback captures nothing, so the count travels through the data pointer.
    int visited = 0;
    EXPECT_FALSE(Root->ForEach(
        [](TBaseRenderUnit* u, void* data) {
            ++*static_cast<int*>(data);
            return u->GetName() != "Deep";
        },
        &visited));
    // The fourth unit makes the callback answer false. That ends the whole walk and not just this
    // branch, so c and m are not visited.
    EXPECT_EQ(visited, 4) << "root, a, b, Deep: stops at the first false";
    EXPECT_TRUE(Root->CheckTree());
}

TEST(RenderUnitRoot, RootsAndTheirCache)
{
    // Two units with BRU_ROOT, one above the other, and a plain unit below them. All three must
    // name the topmost one.
    auto* world = Make(nullptr, "world");
    world->_Set(BRU_ROOT);
    auto* scene = Make(world, "scene");
    scene->_Set(BRU_ROOT);
    auto* ship = Make(scene, "ship");
    // The calls go from the top down, so the parent's answer is already there when the ship asks
    // for its own.
    EXPECT_EQ(world->GetRoot(), world) << "no parent: itself";
    EXPECT_EQ(scene->GetRoot(), world) << "a root with a parent answers the root above it";
    EXPECT_EQ(ship->GetRoot(), world) << "taken from the parent's cache";

    auto* loose = Make(nullptr, "loose");
    auto* under = Make(loose, "under");
    EXPECT_EQ(loose->GetRoot(), loose);
    // The top unit still answers itself, because it has no parent, but a unit below it gets nil:
    // without BRU_ROOT the top does not count as a root for the others.
    EXPECT_EQ(under->GetRoot(), nullptr) << "a tree without a root unit";

    // Written directly to make a loop that the tree calls would not build. A climb through the
    // parents would not end here, so GetRoot has to notice it and report.
    under->_PParent = under;
    EXPECT_THROW(under->GetRoot(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseRenderUnit.GetRoot: PParent = self, against conception"));
    // Restored so that the tree is sound again before it is freed.
    under->_PParent = loose;
    FreeTree(loose);
    FreeTree(world);
}

// --- Copies --------------------------------------------------------------------------------------

TEST_F(RenderUnitTree, CopySkipsChildrenThatRefuseCopies)
{
    Kids[1]->_Set(BRU_DONTCREATECOPY);  // a helper container
    Make(Kids[0], "grandchild");
    TBaseRenderUnit* copy = Root->CreateCopy(TProbeUnit::Class(), nullptr);
    ASSERT_NE(copy, nullptr);
    // Three children less the one that refuses. The copy has no empty slot in its place: its
    // second child comes from c.
    ASSERT_EQ(copy->ChildsBRU.size(), 2u);
    // A copy is named "_copy_of_", the name of its source, "_" and the copy's own hex text, which
    // keeps two copies of one unit apart.
    EXPECT_EQ(copy->ChildsBRU[0]->GetName(), "_copy_of_a_" + copy->ChildsBRU[0]->GetHex());
    EXPECT_EQ(copy->ChildsBRU[1]->GetName(), "_copy_of_c_" + copy->ChildsBRU[1]->GetHex());
    EXPECT_EQ(copy->ChildsBRU[0]->GetParent(), copy);
    ASSERT_EQ(copy->ChildsBRU[0]->ChildsBRU.size(), 1u) << "the subtree is copied";
    EXPECT_TRUE(IsExactClass(copy->ChildsBRU[0], TProbeUnit::Class()));
    FreeTree(copy);

    // The flag works in two ways: as a child the unit is left out in silence, but a direct request
    // to copy it is fatal.
    EXPECT_THROW(Kids[1]->CreateCopy(TProbeUnit::Class(), Root), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseRenderUnit.CreateCopy: _Is(BRU_DONTCREATECOPY): b, TProbeUnit"));
}

TEST(RenderUnitCopy, NamesGrowWithEachGeneration)
{
    auto* src = Make(nullptr, "laser");
    TBaseRenderUnit* gen1 = src->CreateCopy(TProbeUnit::Class(), nullptr);
    // A copy of a copy puts the prefix in front of the whole earlier name. With the hex texts
    // 00000012 and 00000013 the names are "_copy_of_laser_00000012" and
    // "_copy_of__copy_of_laser_00000012_00000013".
    TBaseRenderUnit* gen2 = gen1->CreateCopy(TProbeUnit::Class(), nullptr);
    EXPECT_EQ(gen1->GetName(), "_copy_of_laser_" + gen1->GetHex());
    EXPECT_EQ(gen2->GetName(), "_copy_of__copy_of_laser_" + gen1->GetHex() + "_" + gen2->GetHex());
    // The copy's string identifier is set to the new name as well, although the source had none.
    EXPECT_EQ(gen2->GetStrID(), gen2->GetName());
    EXPECT_EQ(gen1->GetHex().size(), 8u);
    for (TBaseRenderUnit* u : {gen2, gen1, static_cast<TBaseRenderUnit*>(src)}) FreeTree(u);
}

TEST(RenderUnitCopy, CopiesFieldsAndSharesListsAndTree)
{
    // The table of makers is global, so the guard is declared before the first change to it.
    TMakersGuard guard;
    BRUComponentMakers().Rotator = &MakeTestRotator;
    auto* templ = Make(nullptr, "tmpl");
    auto* src = Make(nullptr, "src");
    src->SetTemplate(templ);
    TD3DXMatrix base = IdentityMatrix;
    // Each matrix gets its mark in a different element, 5 in _41 and 7 in _42, so a copy that
    // mixed up the two matrices would fail.
    base._41 = 5;
    src->SetBaseMatrix(base);
    TD3DXMatrix local = IdentityMatrix;
    local._42 = 7;
    src->SetLocalMatrix(local);
    src->SetViewportID(2);
    src->_Set(BRU_SOLID);
    src->_Set2(BRU2_ENVAMBIENT);
    src->AddOptionBits(0x30);
    src->SetLifeTime(3);
    auto* ro = new TRenderObject("hull");
    src->AddRO(ro);
    src->SetCMTree(std::make_shared<CMTreeClass>("ship.cm"));
    auto* rot = static_cast<TTestRotator*>(src->GetRotator());
    // A mark that a newly made rotator would not have. It shows that the copy's rotator takes over
    // the state and is not merely created.
    rot->Rotation._11 = 2;

    TBaseRenderUnit* copy = src->CreateCopy(TProbeUnit::Class(), nullptr);
    ExpectMatrixNear(copy->GetBaseMatrix(), base);
    ExpectMatrixNear(copy->GetLocalMatrix(), local);
    EXPECT_EQ(copy->GetViewportID(), 2);
    EXPECT_TRUE(copy->_Is(BRU_SOLID));
    EXPECT_TRUE(copy->_Is2(BRU2_ENVAMBIENT));
    EXPECT_TRUE(copy->_Is2(BRU2_SHAREDROLIST));
    EXPECT_TRUE(copy->_Is2(BRU2_SHAREDCMTREE));
    // A new unit starts with option bits 4, and the source added 0x30: together 0x34.
    EXPECT_EQ(copy->GetOptionBits(), 0x34);
    EXPECT_EQ(copy->GetLifeTime(), 0.0f) << "the lifetime is not copied";
    EXPECT_EQ(copy->GetTemplate(), templ);
    EXPECT_EQ(copy->GetROList(), src->GetROList()) << "one list for both";
    EXPECT_EQ(copy->GetCMTree(), src->GetCMTree());
    // Uses FindRotator, which does not create one, so the rotator must come from the copying. The
    // render object list and the tree are shared, but the rotator is a separate object with the
    // copy as its carrier.
    auto* copyRot = static_cast<TTestRotator*>(copy->FindRotator());
    ASSERT_NE(copyRot, nullptr);
    EXPECT_NE(copyRot, rot);
    EXPECT_EQ(copyRot->GetCarrier(), copy);
    EXPECT_EQ(copyRot->Rotation._11, 2.0f);

    // Discarding the source must not pull the list or the tree from under the copy.
    FreeTree(src);
    // The same list object, with its one entry, must still be reachable. The shared marks on the
    // copy do not mean that the list ends with the source.
    ASSERT_NE(copy->GetROList(), nullptr);
    ASSERT_EQ(copy->GetROList()->size(), 1u);
    EXPECT_EQ(copy->GetROByName("hull"), ro);
    ASSERT_NE(copy->GetCMTree(), nullptr);
    EXPECT_EQ(copy->GetCMTree()->GetFileName(), "ship.cm");
    FreeTree(templ);
    EXPECT_EQ(copy->GetTemplate(), nullptr) << "a freed template is not named again";
    FreeTree(copy);
    // Freed last: the shared list only points to the render object.
    ro->Free();
}

// --- Transforms ------------------------------------------------------------------------------------

TEST(RenderUnitTransform, ProductOrderIsLocalThenParent)
{
    auto* parent = Make(nullptr, "parent");
    auto* child = Make(parent, "child");
    auto* grandchild = Make(child, "grandchild");
    TD3DXMatrix rot;
    // A quarter turn about z, which takes the x axis to the y axis. The expected points below are
    // easy to follow because of that.
    D3DXMatrixRotationZ(rot, 1.5707963f);
    TD3DXMatrix move = IdentityMatrix;
    move._41 = 1;
    parent->SetLocalMatrix(rot);
    child->SetLocalMatrix(move);
    grandchild->SetLocalMatrix(move);
    // One call on the top unit updates the world matrices of the whole tree; a null argument means
    // no extra offset.
    parent->SmartTransform(nullptr);

    ExpectMatrixNear(parent->GetWorldMatrix(), rot);
    TD3DXVector3 p;
    child->GetPosition(p);
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, 1, 1e-5) << "moved in the parent's frame, then rotated with it";
    grandchild->GetPosition(p);
    EXPECT_NEAR(p.x, 0, 1e-5);
    // Two moves of 1 along x give (2, 0), and the turn of the topmost unit carries that to (0, 2).
    EXPECT_NEAR(p.y, 2, 1e-5);
    TD3DXMatrix expected;
    // These matrices act on row vectors, so the left factor is applied first: the unit's own move
    // and then the parent's turn. Swapped, the child would stand at (1, 0).
    D3DXMatrixMultiply(expected, move, rot);
    ExpectMatrixNear(child->GetWorldMatrix(), expected);

    TD3DXMatrix offset = IdentityMatrix;
    offset._43 = 10;
    // The argument goes into the world matrix of the unit the call is made on. The turn about z
    // leaves the height alone, so z is simply 10.
    parent->SmartTransform(&offset);
    parent->GetPosition(p);
    EXPECT_NEAR(p.z, 10, 1e-5);

    // With this flag the unit's children start from the identity matrix and not from its world
    // matrix. The grandchild is then left with its own move, without the turn or the first move.
    child->_Set2(BRU2_IDENTITYFORCHILDS);
    parent->SmartTransform(nullptr);
    ExpectMatrixNear(grandchild->GetWorldMatrix(), move);
    FreeTree(parent);
}

TEST(RenderUnitTransform, RotatorTurnsTheUnitInItsOwnSpace)
{
    TMakersGuard guard;
    BRUComponentMakers().Rotator = &MakeTestRotator;
    auto* u = Make(nullptr);
    // Move and turn are chosen so that their order shows. Turned first, the unit stays at (1, 0);
    // turned after the move it would land at (0, 1).
    TD3DXMatrix move = IdentityMatrix;
    move._41 = 1;
    u->SetLocalMatrix(move);
    auto* rot = static_cast<TTestRotator*>(u->GetRotator());
    D3DXMatrixRotationZ(rot->Rotation, 1.5707963f);
    u->SmartTransform(nullptr);
    TD3DXVector3 p;
    u->GetPosition(p);
    EXPECT_NEAR(p.x, 1, 1e-5) << "the turn comes before the move";
    // The position alone would also fit a rotator that is ignored. Here the x axis of the unit
    // must point along y, which proves the turn.
    EXPECT_NEAR(u->GetWorldMatrix()._12, 1, 1e-5);
    FreeTree(u);
}

// A camera whose matrices are the identity except for a rotation that the test can set. It also
// records the units it is asked to remove.
class TTestCamera : public IViewportCamera {
public:
    void GetViewMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetProjectionMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void GetRotationMatrix(TD3DXMatrix& out) override { out = Rotation; }
    void GetInverseViewMatrix(TD3DXMatrix& out) override { out = IdentityMatrix; }
    void RemoveObject(TBaseRenderUnit* unit) override { Removed.push_back(unit); }
    TD3DXMatrix Rotation = IdentityMatrix;
    std::vector<TBaseRenderUnit*> Removed;
};

// Puts a set of viewports with a known camera in place of the global one for the length of a test.
class RenderUnitCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global pointer is saved and put back in TearDown, because the viewports are a member
        // of the fixture and go away with it.
        Saved = RootViewports;
        RootViewports = &Viewports;
        // An entry without a camera takes index 0, so the camera added next belongs to viewport 1,
        // the number the tests give their units.
        Viewports.AddViewport(nullptr, nullptr);
        Viewports.AddViewport(nullptr, &Camera);
    }
    void TearDown() override { RootViewports = Saved; }
    TViewportClass* Saved = nullptr;
    TViewportClass Viewports;
    TTestCamera Camera;
};

TEST_F(RenderUnitCamera, OrientationFacesTheCameraAndKeepsPositionAndScale)
{
    auto* u = Make(nullptr);
    u->SetViewportID(1);
    u->_Set(BRU_EXTRAORIENT);
    TD3DXMatrix world;
    D3DXMatrixRotationX(world, 0.7f);
    // Scales just the 3x3 part, before the position is written, so the position stays 3, 4, 5.
    for (float* f : {&world._11, &world._12, &world._13, &world._21, &world._22, &world._23, &world._31, &world._32,
                     &world._33})
        *f *= 2;  // uniform scale 2
    world._41 = 3;
    world._42 = 4;
    world._43 = 5;
    u->SetLocalMatrix(world);
    D3DXMatrixRotationY(Camera.Rotation, 0.3f);
    Camera.Rotation._41 = 100;  // the camera's position is not taken
    u->SmartTransform(nullptr);

    // The camera's turn about y replaces the unit's own turn about x, while the scale of 2 and the
    // position come from the unit.
    TD3DXMatrix expected;
    D3DXMatrixRotationY(expected, 0.3f);
    for (float* f : {&expected._11, &expected._12, &expected._13, &expected._21, &expected._22, &expected._23,
                     &expected._31, &expected._32, &expected._33})
        *f *= 2;
    expected._41 = 3;
    expected._42 = 4;
    expected._43 = 5;
    ExpectMatrixNear(u->GetOrientationMatrix(), expected, 1e-4f);
    // The direct calculation must agree with the matrix that SmartTransform stored.
    ExpectMatrixNear(u->CalcOrientation(), expected, 1e-4f);
    FreeTree(u);
}

TEST_F(RenderUnitCamera, DiscardTakesSolidUnitsOutOfTheCameraList)
{
    // Both units use the viewport with the camera and differ in BRU_SOLID alone, so it must be the
    // flag that decides about the call to the camera.
    auto* solid = Make(nullptr, "solid");
    solid->SetViewportID(1);
    solid->_Set(BRU_SOLID);
    auto* other = Make(nullptr, "other");
    other->SetViewportID(1);
    FreeTree(solid);
    FreeTree(other);
    // Both units are freed by now. The pointer is compared as an address and not followed.
    EXPECT_EQ(Camera.Removed, (std::vector<TBaseRenderUnit*>{solid}));
}

// --- Ticks -----------------------------------------------------------------------------------------

TEST(RenderUnitTick, LifetimeRunsOutOnTheTickItReachesBelowZero)
{
    // The lifetime is given in seconds and the tick in milliseconds.
    struct Case {
        float Seconds;
        float Dt;
        int DeadAfterTick;
    };
    // A unit dies below zero, not at zero: 2 s at 500 ms stands at exactly 0 after tick 4 and dies
    // on tick 5. For 0.05 s at 16 ms, three ticks leave 2 ms and the fourth goes below.
    const Case cases[] = {{2, 500, 5}, {1, 1000, 2}, {0.05f, 16, 4}, {2, 3000, 1}};
    for (const Case& c : cases) {
        auto* u = Make(nullptr);
        u->SetLifeTime(c.Seconds);
        int deadAt = 0;
        // Stops at the first tick that leaves the unit dead; deadAt stays 0 if that does not
        // happen within ten ticks.
        for (int tick = 1; tick <= 10 && !deadAt; ++tick) {
            u->Tick(c.Dt);
            if (u->_Is(BRU_DEAD)) deadAt = tick;
        }
        EXPECT_EQ(deadAt, c.DeadAfterTick) << c.Seconds << " s at " << c.Dt << " ms";
        FreeTree(u);
    }
    auto* forever = Make(nullptr);
    for (int i = 0; i < 100; ++i) forever->Tick(1000);
    EXPECT_FALSE(forever->_Is(BRU_DEAD)) << "lifetime 0 lives until released";
    FreeTree(forever);
}

// Answers the render-pause interface, as units that stop during a pause do.
class TPausingUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TPausingUnit)
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        // The question is passed on to the global pause object, so the unit itself holds no pause
        // state. Everything else goes to the base class.
        if (iid == IID_IRenderPause) return RenderPause->QueryInterface(iid, out);
        return TBaseRenderUnit::QueryInterface(iid, out);
    }
};

// At namespace scope, so the lambda that is set as the pause flag can read it without a capture.
bool Paused = false;

TEST(RenderUnitTick, RotatorTicksUnlessTheUnitReportsAPause)
{
    TMakersGuard guard;
    BRUComponentMakers().Rotator = &MakeTestRotator;
    auto* root = Make(nullptr);
    auto* plain = Make(root);
    auto* pausing = Make<TPausingUnit>(root);
    auto* plainRot = static_cast<TTestRotator*>(plain->GetRotator());
    auto* pausingRot = static_cast<TTestRotator*>(pausing->GetRotator());
    DesktopPauseFlag = [] { return Paused; };
    // First 10 ms with the pause on, then 15 ms with it off. The plain unit's rotator collects 25
    // ms, the pausing one just the 15 ms.
    Paused = true;
    root->MakeTicks(10);
    Paused = false;
    root->MakeTicks(15);
    // The flag function is global and is taken out again so that later tests run without it.
    DesktopPauseFlag = nullptr;
    EXPECT_EQ(plainRot->TickedMs, 25.0f);
    EXPECT_EQ(pausingRot->TickedMs, 15.0f);
    // MakeCoreTicks takes no argument; the time comes from this global. The 7 ms bring the plain
    // rotator from 25 to 32.
    CoreFrameTime = 7;
    root->MakeCoreTicks();
    EXPECT_EQ(plainRot->TickedMs, 32.0f);
    FreeTree(root);
}

// --- Effects -----------------------------------------------------------------------------------------

TEST(RenderUnitEffects, TemplatesByExactName)
{
    // Templates are found by exact name, so "FX_BURST" does not match "fx_burst", unlike the
    // search for children. A name that is not found is a fatal error and not a nil result.
    auto* a = Make(nullptr, "fx_burst");
    auto* b = Make(nullptr, "fx_glow");
    std::vector<TBaseRenderUnit*> list{a, b};
    EXPECT_EQ(TBaseRenderUnit::FindFXTemplate("fx_glow", &list), b);
    FXTemplateList() = list;
    EXPECT_EQ(TBaseRenderUnit::FindFXTemplate("fx_burst", nullptr), a) << "the global list by default";
    EXPECT_THROW(TBaseRenderUnit::FindFXTemplate("FX_BURST", nullptr), EShutdownRequested);
    ASSERT_EQ(yorv_test::Reports().size(), 1u);
    EXPECT_EQ(yorv_test::Reports()[0].Message,
              "TBaseRenderUnit.FindFXTemplate: someone try spawn unregistered fx: \"FX_BURST\" (see "
              "\"data\\fx\\*.lua\")");
    // Emptied before the units are freed, since the global list would otherwise keep pointers to
    // freed units.
    FXTemplateList().clear();
    FreeTree(a);
    FreeTree(b);
}

// Keeps the description or configuration it is given, so a test can see which of the two calls
// reached the new effect and with what.
class TDescUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TDescUnit)
    void SetFromDescStruct(const FXDescrStruct* d) override { Desc = d; }
    void SetFromDescStruct2(IFXConfigBase* c) override { Config = c; }
    const FXDescrStruct* Desc = nullptr;
    IFXConfigBase* Config = nullptr;
};

// A configuration object that is both an engine object, with a handle and a deferred release, and
// the interface that the effect code asks for.
class TTestConfig : public TEngineObject, public IFXConfigBase {
public:
    const char* ClassName() const override { return "TTestConfig"; }
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        // The cast before the assignment matters: the interface is the second base and lies at
        // another address than the object, and a void pointer would lose that difference.
        if (iid == IID_IFXConfigBase) {
            *out = static_cast<IFXConfigBase*>(this);
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    const char* GetCreator() override { return "TTestConfig"; }
    // Called with the new effect, which is how the test learns what was spawned.
    void SetOwner(TEngineObject* unit) override { Spawned = unit; }
    // Decides where the effect goes: SpawnEffect2 is called on the template and takes the parent
    // from here.
    TBaseRenderUnit* GetParent() override { return Parent; }
    TEngineObject* Spawned = nullptr;
    TBaseRenderUnit* Parent = nullptr;
};

TEST(RenderUnitEffects, SpawnCopiesTheTemplateUnderTheSpawner)
{
    auto* templ = Make<TDescUnit>(nullptr, "fx_burst");
    auto* ship = Make(nullptr, "ship");
    auto* desc = reinterpret_cast<const FXDescrStruct*>(&ship);  // passed on, never read
    // The template is copied, not used itself. The copy becomes a child of the ship, remembers its
    // template and is handed the description.
    TBaseRenderUnit* fx = ship->SpawnEffect(templ, desc);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(ship->ChildsBRU, (std::vector<TBaseRenderUnit*>{fx}));
    EXPECT_EQ(fx->GetTemplate(), templ);
    // The copy has the class of the template and not that of the spawning unit, so its own
    // SetFromDescStruct is the one that runs.
    EXPECT_TRUE(IsExactClass(fx, TDescUnit::Class()));
    EXPECT_EQ(static_cast<TDescUnit*>(fx)->Desc, desc);

    // Made on the heap because SpawnEffect2 releases it. The test must not free it a second time.
    auto* config = new TTestConfig();
    config->Parent = ship;
    const uint32_t configId = config->Handle();
    TBaseRenderUnit* fx2 = templ->SpawnEffect2(config);
    ASSERT_NE(fx2, nullptr);
    EXPECT_EQ(ship->ChildsBRU.back(), fx2);
    EXPECT_EQ(config->Spawned, fx2);
    // Compared before the destroy manager runs. After that the effect still holds this pointer,
    // but the object behind it is gone.
    EXPECT_EQ(static_cast<TDescUnit*>(fx2)->Config, config);
    EXPECT_TRUE(config->InDestroyList()) << "the configuration is released after use";
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(configId));

    // An engine object that does not answer the configuration interface. The failed call neither
    // takes it over nor frees it, so the test does that.
    auto* plain = Make(nullptr, "not a config");
    EXPECT_THROW(templ->SpawnEffect2(plain), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported(
        "TBaseRenderUnit.SpawnEffect2: _fConfig.QueryInterface(IID_IFXConfigBase, fCB)<>S_OK: [TDescUnit"));
    FreeTree(plain);
    FreeTree(ship);
    FreeTree(templ);
}

// Hands out units of its own, as the effect pools do.
class TTestPools : public IBRUUnitMaker {
public:
    // Makes the unit as usual and marks it with layer 7, so a copy shows whether it came through
    // here.
    TBaseRenderUnit* CreateUnit(const TBRUClass& cls, TBaseRenderUnit* parent) override
    {
        ++Made;
        TBaseRenderUnit* u = cls.Init(parent);
        u->SetLayer(7);
        return u;
    }
    int Made = 0;
};

TEST(RenderUnitEffects, CopiesComeFromTheEffectPoolsWhenTheyExist)
{
    TTestPools pools;
    auto* src = Make(nullptr, "fx");
    Make(src, "part");
    // Set after the source tree is built and cleared right after the copy, so exactly the two
    // copied units are counted and no pointer to the local pool stays behind.
    BRUMan = &pools;
    TBaseRenderUnit* copy = src->CreateCopy(TProbeUnit::Class(), nullptr);
    BRUMan = nullptr;
    EXPECT_EQ(pools.Made, 2) << "the unit and its child";
    EXPECT_EQ(copy->GetLayer(), 7);
    FreeTree(copy);
    FreeTree(src);
}

TEST(RenderUnitEffects, SphereContainerIsReplacedOnce)
{
    // Both containers are made with Init and are not yet in the list, so it is SetBSphereOps that
    // adds them.
    auto* u = Make(nullptr);
    auto* first = static_cast<TProbeUnit*>(TProbeUnit::Class().Init(u));
    auto* second = static_cast<TProbeUnit*>(TProbeUnit::Class().Init(u));
    u->SetBSphereOps(first);
    u->SetBSphereOps(first);
    EXPECT_EQ(u->ChildsBRU.size(), 1u) << "the same container is kept, not added again";
    // The old container is marked dead but stays in the list until a drawn frame. That is why the
    // new one is looked for at the back.
    u->SetBSphereOps(second);
    EXPECT_TRUE(first->_Is(BRU_DEAD)) << "the old container is released";
    EXPECT_EQ(u->GetBSphereOps(), second);
    EXPECT_EQ(u->ChildsBRU.back(), second);
    FreeTree(u);
}

// --- Components ----------------------------------------------------------------------------------------

class TPlainComponent : public ClamClass {
public:
    using ClamClass::ClamClass;
    const char* ClassName() const override { return "TPlainComponent"; }
    // Counts the calls, so a test can check that the loss of the carrier is announced exactly
    // once.
    void OnCarrierLost() override { ++Lost; }
    int Lost = 0;
};

TEST(RenderUnitComponents, CarrierLifetime)
{
    auto* unit = Make(nullptr);
    auto* comp = new TPlainComponent(unit);
    const uint32_t compId = comp->Handle();
    auto* other = Make(nullptr);
    // The message says that its sender is gone. A component acts on it when the sender is its own
    // carrier; from another object it must change nothing.
    comp->Message(other, EM_SENDER_IS_NO_LONGER_EXISTS, 0);
    EXPECT_FALSE(comp->InDestroyList()) << "message 1 from another object";
    EXPECT_EQ(comp->GetCarrier(), unit);

    FreeTree(unit);  // frees the carrier and ends the frame
    EXPECT_FALSE(Alive(compId)) << "the component let go of itself";

    // No carrier is not the same as a lost one: neither the message nor the end of the other unit
    // touches this component, so the test has to free it.
    auto* orphan = new TPlainComponent(nullptr);
    orphan->Message(other, EM_SENDER_IS_NO_LONGER_EXISTS, 0);
    FreeTree(other);
    EXPECT_EQ(orphan->GetCarrier(), nullptr);
    EXPECT_FALSE(orphan->InDestroyList()) << "without a carrier nothing releases it";
    orphan->Free();

    // The plain constructor function has no way to name a carrier and is refused with a fatal
    // report.
    EXPECT_THROW(ClamClass::Create(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("ClamClass.Create: use Init(_carrier) instead"));
}

TEST(RenderUnitComponents, ComponentOutlivesItsCarrierUntilTheFrameEnds)
{
    auto* unit = Make(nullptr);
    auto* comp = new TPlainComponent(unit);
    const uint32_t compId = comp->Handle();
    // Discards and frees the unit without ending the frame, which makes the state in between
    // visible. The component has dropped its carrier and is queued, but its memory is still valid.
    unit->DiscardBRU();
    unit->Free();
    ASSERT_TRUE(Alive(compId));
    EXPECT_EQ(comp->GetCarrier(), nullptr);
    EXPECT_EQ(comp->Lost, 1);
    EXPECT_TRUE(comp->InDestroyList());
    EODestroyManager().Process();
    EXPECT_FALSE(Alive(compId));
}

TEST(RenderUnitComponents, ComponentFreedFirstIsForgotten)
{
    TMakersGuard guard;
    BRUComponentMakers().Rotator = &MakeTestRotator;
    auto* unit = Make(nullptr);
    auto* rot = static_cast<TTestRotator*>(unit->GetRotator());
    // The first call makes the rotator with the registered maker and the unit keeps it; later
    // calls return the same one. FindRotator just looks and answers nil when there is none.
    EXPECT_EQ(unit->GetRotator(), rot) << "made once";
    // The opposite order to the tests above: the component goes first, and the unit must clear its
    // own pointer.
    rot->Free();
    EXPECT_EQ(unit->FindRotator(), nullptr);
    unit->SmartTransform(nullptr);  // would call through a freed rotator
    unit->Tick(10);
    FreeTree(unit);
}

TEST(RenderUnitComponents, MissingMakerIsFatal)
{
    TMakersGuard guard;
    // Empties the whole table, so GetRotator has nothing to call. It reports that as fatal and
    // does not return nil, so callers get either a rotator or an exception.
    BRUComponentMakers() = {};
    auto* unit = Make(nullptr);
    EXPECT_THROW(unit->GetRotator(), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseRenderUnit.GetRotator: no maker for RotatorClass"));
    FreeTree(unit);
}

TEST(RenderUnitComponents, KillerOnlyOnce)
{
    TMakersGuard guard;
    // The maker ignores its second argument, the linked object. The test needs just some component
    // that the unit can hold as its killer.
    BRUComponentMakers().Killer = [](TBaseRenderUnit* carrier, TEngineObject*) -> TEngineObject* {
        return new TPlainComponent(carrier);
    };
    auto* unit = Make(nullptr, "victim");
    auto* link = Make(nullptr, "link");
    unit->AttachKiller(link);
    ASSERT_NE(unit->GetKiller(), nullptr);
    // The second call fails and does not replace the first killer. Its report names both the unit
    // and the link, in that order.
    EXPECT_THROW(unit->AttachKiller(link), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TBaseRenderUnit.AttachKiller: killer already attached, [TProbeUnit, name: "
                                    "\"victim\", strID: \"\"], [TProbeUnit, name: \"link\", strID: \"\"]"));
    FreeTree(unit);
    FreeTree(link);
}

// --- Discard -----------------------------------------------------------------------------------------------

class TFlightUnit : public TEngineObject, public IBRUFlightUnit {
public:
    const char* ClassName() const override { return "TFlightUnit"; }
    void ForgetOwnerUnit() override { ++Forgot; }
    void CopyMatrixToOwnerUnit() override { ++Synced; }
    // Static because it is read after the discard has freed the object. Synced is read while the
    // object lives and can be an ordinary member.
    static inline int Forgot = 0;
    int Synced = 0;
};

TEST(RenderUnitDiscard, TearsTheUnitDown)
{
    auto* unit = Make(nullptr, "hull");
    unit->SetStrID("s");
    auto* bpu = new TFlightUnit();
    const uint32_t bpuId = bpu->Handle();
    unit->SetBPU(bpu);
    // The call is passed on to the attached flight unit, which is asked to copy its matrix to the
    // unit.
    unit->SyncFromBPU();
    EXPECT_EQ(bpu->Synced, 1);
    TEngineObject* got = nullptr;
    EXPECT_TRUE(unit->GetBPU(got));

    ManagedObjectClass* slot = nullptr;
    auto* tickMan = new BRUTickManClass();
    tickMan->Create(4, 2, "test pool");
    // Takes one slot from the pool; the pool's count of 1 below is this slot.
    tickMan->GetObj(slot);
    unit->SetManagedObject(slot);
    EXPECT_EQ(tickMan->GetPool()->GetCount(), 1);

    Make(unit, "kid");
    TFlightUnit::Forgot = 0;
    // One call undoes what was set up above: the flight unit is told and freed, the slot goes
    // back, the names get a prefix, and children and parent are let go.
    ASSERT_TRUE(unit->DiscardBRU());
    EXPECT_EQ(TFlightUnit::Forgot, 1);
    EXPECT_FALSE(Alive(bpuId)) << "the flight unit is freed with the unit";
    EXPECT_FALSE(unit->GetBPU(got));
    EXPECT_EQ(tickMan->GetPool()->GetCount(), 0) << "the slot went back to its pool";
    // The unit is discarded but not yet freed, so its fields can still be read up to the call of
    // Free below.
    EXPECT_EQ(unit->GetName(), "_deleted_hull");
    EXPECT_EQ(unit->GetStrID(), "_deleted_s");
    EXPECT_TRUE(unit->ChildsBRU.empty());
    EXPECT_EQ(unit->GetParent(), nullptr);
    unit->Free();
    EODestroyManager().Process();
    // The tick manager goes last, because the pool it holds had to take back the slot during the
    // discard.
    tickMan->Free();
}

}  // namespace
