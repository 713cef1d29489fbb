// The object lists: entries stacked from a pattern and closing up when one
// goes, the foot picture on the last, the list stacked over its foot
// control, the head chain, the entry's parts filled from its object, the
// target cycle, and the property faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "GaugesKit.h"
#include "RadarKit.h"
#include "render/TextureKit.h"
#include "core/eClassManager.h"
#include "interface/IE_Bars.h"
#include "interface/IE_Hud.h"
#include "interface/IE_Lists.h"
#include "interface/IE_Start.h"

using yorv_test::Reports;

namespace {

// Drives enemy, friend and target lists the way a screen does, through SetProperty and ExeMethod,
// and then reads back the entries, their geometry and the reports. The fixture puts pictures, a
// device, two named entry patterns and three ships in place first, because ADD takes its entry
// from the pattern and its object by the ship's name. TPlainObject is an engine object that is not
// a node and serves the CHILDCLASS fault, while the recording list keeps the order in which
// SELECTNEXT picks objects. Ships and reports are shared state, so the tests process the destroy
// queue and clear the reports before they check either.
class TPlainObject : public TEngineObject {
protected:
    ~TPlainObject() override = default;
};

// The target list with the marker layer's selection recorded.
class TRecordingTargetList : public TTargetList {
public:
    // Objects in the order they were picked, repeats included, so a full cycle can be compared as
    // one vector. The pointers are not owned.
    std::vector<TBaseGameObject*> Selected;

protected:
    ~TRecordingTargetList() override = default;
    // Replaces the real selection and answers true for any object, so the test sees the order of
    // the cycle without needing a marker layer.
    bool SelectObject(TBaseGameObject* object) override
    {
        Selected.push_back(object);
        return true;
    }
};

class ListsTest : public gauges_test::TGaugesTest {
protected:
    // The order matters: the temporary directory comes first because the pictures are written
    // under relative names, and the pictures exist before the base set-up and any list that names
    // them.
    void SetUp() override
    {
        // The current directory belongs to the whole process, so it is kept here and put back in
        // TearDown; otherwise later tests would run inside this temporary directory.
        OldDir = std::filesystem::current_path();
        std::filesystem::current_path(yorv_test::MakeTempDir());
        // The pictures the entries show, and the stand-in for a missing one.
        std::filesystem::create_directories("textures/general");
        for (const char* name : {"body.bmp", "foot.bmp", "textures/general/checker.bmp"}) {
            const auto bytes = texkit::Bmp(2, 2, 0xFFFFFFFF);
            // Binary mode keeps the bytes as they are; text mode on Windows would widen each
            // line-feed byte and spoil the bitmap.
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
        }
        TGaugesTest::SetUp();
        Dev.Up();
        RegisterDrawingNodeClasses();
        RegisterHudNodeClasses();
        // The entry pattern: a flash panel with the name and the bar inside.
        Pattern = Add<TMegaButton>("EnemyEntry");
        // This height is the step between entries in the tests below: three entries stand at 0, 20
        // and 40.
        Pattern->SetHeight(20);
        auto* flash = Add<TMegaButton>(Pattern, "EnemyFlashPanel");
        Add<TMegaButton>(flash, "EnemyTextPanel");
        // PARAMID names the child of the ship that the bar binds to once an entry has its object,
        // so the bar ends up on the ship's durability and not on the ship itself.
        Add<TAHObjParamBar>(flash, "EnemyDurabilityBar")->SetProperty("PARAMID", "durability");
        auto* tpat = Add<TMegaButton>("TargetEntry");
        tpat->SetHeight(20);
        auto* tflash = Add<TMegaButton>(tpat, "TargetFlashPanel");
        Add<TMegaButton>(tflash, "TargetTextPanel");
        Add<TAHObjComplexParamBar>(tflash, "TargetComplexBar");
        Add<TMegaButton>(tpat, "TargetIcon");
        // The tests index by this order: Ships[0] is a, Ships[1] is b and Ships[2] is c.
        for (const char* n : {"a", "b", "c"}) Ships.push_back(Ship(n));
    }
    // Takes things down in dependency order: the node tree first, then the queued objects, then
    // the device. The base call names ObjectsKit directly, so a TearDown declared by a class in
    // between would be passed over.
    void TearDown() override
    {
        Root->Free();
        EODestroyManager().Process();
        Dev.Down();
        objtest::ObjectsKit::TearDown();
        std::filesystem::current_path(OldDir);
    }
    // Gives each list its own control name but the same pattern, prefix and pictures. With the
    // prefix e_, adding b makes an entry called e_b.
    TEnemyList* EnemyList(const std::string& name = "enemies")
    {
        auto* l = Add<TEnemyList>(name);
        l->SetProperty("CHILDPATTERN", "EnemyEntry");
        l->SetProperty("PREFIX", "e_");
        l->SetProperty("BODYIMAGE", "body.bmp");
        l->SetProperty("FOOTIMAGE", "foot.bmp");
        l->SetProperty("FOOTIMAGEHEIGHT", "7");
        return l;
    }
    // Reads the tops in entry order. Every entry has to be a TRectNode, since the result of the
    // cast is used directly.
    static std::vector<int32_t> Tops(TListNode* l)
    {
        std::vector<int32_t> out;
        for (TSimpleNode* e : l->Entries()) out.push_back(dynamic_cast<TRectNode*>(e)->Top);
        return out;
    }
    static std::vector<std::string> Images(TListNode* l)
    {
        std::vector<std::string> out;
        for (TSimpleNode* e : l->Entries()) out.push_back(dynamic_cast<TImageNode*>(e)->ImageFile);
        return out;
    }

    std::filesystem::path OldDir;
    radartest::TDevice Dev;
    TMegaButton* Pattern = nullptr;
    std::vector<TGameObject*> Ships;
};

TEST_F(ListsTest, EntriesStackAndCloseUpWithTheFootPictureOnTheLast)
{
    TEnemyList* l = EnemyList();
    for (const char* n : {"a", "b", "c"}) l->SetProperty("ADD", n);
    EXPECT_EQ(Tops(l), (std::vector<int32_t>{0, 20, 40}));
    EXPECT_EQ(Images(l), (std::vector<std::string>{"body.bmp", "body.bmp", "foot.bmp"}));
    // The body picture takes the entry's full height of 20, while the last entry shows its foot
    // picture at the 7 given by FOOTIMAGEHEIGHT.
    EXPECT_EQ(dynamic_cast<TImageNode*>(l->Entries()[0])->ImageHeight, 20);
    EXPECT_EQ(dynamic_cast<TImageNode*>(l->Entries()[2])->ImageHeight, 7);
    EXPECT_EQ(l->Entries()[1]->Name, "e_b");

    // (how an entry goes, the tops and pictures of the rest)
    struct Case {
        const char* What;
        std::vector<int32_t> Tops;
        std::vector<std::string> Images;
    };
    // The cases build on each other and must stay in this order. Removing b leaves a and c at 0
    // and 20; deleting the object of c then leaves a alone, which becomes the last entry and swaps
    // its body picture for the foot.
    const Case cases[] = {
        {"remove b", {0, 20}, {"body.bmp", "foot.bmp"}},
        {"object of c deleted", {0}, {"foot.bmp"}},
    };
    for (const Case& c : cases) {
        if (std::string(c.What) == "remove b") l->SetProperty("REMOVE", "b");
        else {
            Ships[2]->Delete();
            // The check waits for the destroy queue, so it only holds the list to having dropped
            // the entry by the end of this pass. No REMOVE is sent: the list has to notice the
            // deleted object by itself.
            EODestroyManager().Process();
        }
        EXPECT_EQ(Tops(l), c.Tops) << c.What;
        EXPECT_EQ(Images(l), c.Images) << c.What;
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ListsTest, AnEntryShowsItsObjectsNameAndBindsItsBar)
{
    // The name is set before ADD because the entry's text is read right after it, with no tick in
    // between.
    Ships[0]->StringChild("name")->SetValue("Raider One");
    TEnemyList* l = EnemyList();
    l->SetProperty("ADD", "a");
    TSimpleNode* entry = l->Entries().front();
    int32_t status = 0;
    // The text panel sits inside the flash panel and not directly under the entry, so this lookup
    // has to search below the first level of children.
    auto* text = dynamic_cast<TLabelNode*>(entry->ChildByName(status, "EnemyTextPanel", false));
    auto* bar = dynamic_cast<TObjectNode*>(entry->ChildByName(status, "EnemyDurabilityBar", false));
    auto* flash = dynamic_cast<TFlashNode*>(entry->ChildByName(status, "EnemyFlashPanel", false));
    ASSERT_TRUE(text && bar && flash);
    EXPECT_EQ(text->GetText(), "Raider One");
    EXPECT_EQ(bar->BoundObject(), Stat(Ships[0], "durability"));
    EXPECT_EQ(dynamic_cast<TObjectNode*>(entry)->BoundObject(), Ships[0]);
    EXPECT_TRUE(flash->Flashing);
    // No ADDTIME was set on this list, so 5000 is the flash time an entry gets without one.
    EXPECT_EQ(dynamic_cast<TFlashNode*>(entry)->FlashTime, 5000);
    EXPECT_TRUE(entry->AsSens()->Ticked);
}

TEST_F(ListsTest, TheTargetIconIsTheObjectsListIconOrQuestionMarks)
{
    auto* l = Add<TTargetList>("targets");
    l->SetProperty("CHILDPATTERN", "TargetEntry");
    l->SetProperty("ICONCOLOR", "FF8000");
    l->SetProperty("ADD", "a");
    int32_t status = 0;
    auto* icon = dynamic_cast<TImageNode*>(l->Entries()[0]->ChildByName(status, "TargetIcon", false));
    ASSERT_NE(icon, nullptr);
    // The ship was given no list icon, so the entry falls back to question marks; the list's
    // ICONCOLOR is applied to that fallback as well.
    EXPECT_EQ(icon->ImageFile, "???");
    EXPECT_EQ(icon->ImageColor, ColorFromText("FF8000"));
}

TEST_F(ListsTest, SelectNextCyclesTheTargetsAndSelectDoesNothingOnObjectLists)
{
    auto* l = Add<TRecordingTargetList>("targets");
    l->SetProperty("CHILDPATTERN", "TargetEntry");
    // A step on an empty list must select nothing, not even a null object, which the recorder
    // would show as an element.
    l->ExeMethod("SELECTNEXT");
    EXPECT_TRUE(l->Selected.empty());
    l->SetProperty("ADD", "a");
    l->SetProperty("ADD", "b");
    // Four steps over two entries wrap once: a, b, a, b.
    for (int i = 0; i < 4; ++i) l->ExeMethod("SELECTNEXT");
    EXPECT_EQ(l->Selected, (std::vector<TBaseGameObject*>{Ships[0], Ships[1], Ships[0], Ships[1]}));
    // An entry gone since the last step: the cycle starts over.
    l->Selected.clear();
    // The cycle last stopped on b, so this step wraps to a. With b then removed, the next step has
    // only a to land on and picks it again.
    l->ExeMethod("SELECTNEXT");
    l->SetProperty("REMOVE", "b");
    l->ExeMethod("SELECTNEXT");
    EXPECT_EQ(l->Selected, (std::vector<TBaseGameObject*>{Ships[0], Ships[0]}));

    // SELECT finds nothing and reports nothing on any object list.
    Reports().clear();
    TEnemyList* e = EnemyList();
    auto* f = Add<TFriendList>("friends");
    for (TListNode* list : std::vector<TListNode*>{e, f, l}) {
        list->SetProperty("SELECT", "a");
        list->SetProperty("SELECT", "nosuch");
        // The target list l still holds an entry for a here, so the null result comes from the
        // lookup on object lists and not from an empty list.
        EXPECT_EQ(list->FindItem("a"), nullptr) << list->ClassName();
    }
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(l->Entries().size(), 1u);
}

TEST_F(ListsTest, SelectNextWithoutAMarkerLayerSelectsNothing)
{
    // The plain class is used on purpose, so its own SelectObject runs instead of the recorder.
    auto* l = Add<TTargetList>("targets");
    l->SetProperty("CHILDPATTERN", "TargetEntry");
    l->SetProperty("ADD", "a");
    l->ExeMethod("SELECTNEXT");
    EXPECT_EQ(l->CycleIndex, 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ListsTest, TheListStacksOverItsFootControl)
{
    // (foot visible, foot's own foot, expected list TOP) with two entries
    // of 20, foot distance 5 and foot picture 7: t - 5 - 7 - 20.
    auto* base = Add<TMegaButton>("base");
    base->SetTop(600);
    struct Case {
        const char* What;
        bool FootVisible;
        bool FootIsList;
        int32_t Top;
    };
    // Two entries take 20 + 7, as the last one counts by its foot picture, and the distance adds
    // 5, which makes 32. A top of 500 therefore gives 468, and the base's 600 gives 568.
    const Case cases[] = {
        {"visible foot", true, false, 500 - 32},
        {"hidden list foot on its own foot", false, true, 600 - 32},
        {"hidden foot that is no list on its own top", false, false, 500 - 32},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Controls of earlier cases stay in the tree, so each case needs names of its own for
        // FOOTCONTROL to find the right one.
        const std::string footName = "foot" + std::to_string(i);
        TLabelNode* foot = nullptr;
        if (c.FootIsList) {
            auto* fl = Add<TEnemyList>(footName);
            fl->SetProperty("FOOTCONTROL", "base");
            foot = fl;
        } else {
            foot = Add<TMegaButton>(footName);
        }
        // The list foot also gets 500 here, yet its case expects 568: once hidden, its own top is
        // ignored and the base under it counts.
        foot->SetTop(500);
        foot->SetVisible(c.FootVisible);
        TEnemyList* l = EnemyList("list" + std::to_string(i));
        l->SetProperty("FOOTCONTROL", footName);
        l->SetProperty("FOOTDISTANCE", "5");
        // Hidden beforehand, so the check on Visible proves that adding entries brings the list
        // back.
        l->SetVisible(false);
        l->SetProperty("ADD", "a");
        l->SetProperty("ADD", "b");
        EXPECT_TRUE(l->Visible) << c.What;
        EXPECT_EQ(l->Top, c.Top) << c.What;
        ++i;
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ListsTest, AHeadChainRefreshesEachListOncePerPass)
{
    // (head of a, head of b, passes of a and b after one refresh of a)
    struct Case {
        const char* HeadA;
        const char* HeadB;
        int32_t A, B;
    };
    // The rows are a plain chain from a to b, a ring of a and b, and a list that names itself as
    // head. The last two would never end if a pass did not stop at a list it has already
    // refreshed.
    const Case cases[] = {{"b", "", 1, 1}, {"b", "a", 1, 1}, {"a", "", 1, 0}};
    for (const Case& c : cases) {
        auto* a = Add<TEnemyList>("a");
        auto* b = Add<TEnemyList>("b");
        a->SetProperty("HEADCONTROL", c.HeadA);
        b->SetProperty("HEADCONTROL", c.HeadB);
        a->ExeMethod("REFRESH");
        EXPECT_EQ(a->Refreshes, c.A) << c.HeadA << "/" << c.HeadB;
        EXPECT_EQ(b->Refreshes, c.B) << c.HeadA << "/" << c.HeadB;
        // Both lists are deleted by name so that the next case starts with new counters and
        // HEADCONTROL cannot find a list from the case before.
        Root->DeleteChild("a");
        Root->DeleteChild("b");
    }
}

TEST_F(ListsTest, ClearReleasesEveryEntry)
{
    TEnemyList* l = EnemyList();
    for (const char* n : {"a", "b", "c"}) l->SetProperty("ADD", n);
    l->ExeMethod("CLEAR");
    EXPECT_TRUE(l->Entries().empty());
    // The cleared entries are gone from the list before this call; processing the queue lets their
    // deletion finish before a is added again, and the new entry must start at 0 with no height
    // left over.
    EODestroyManager().Process();
    l->SetProperty("ADD", "a");
    EXPECT_EQ(Tops(l), (std::vector<int32_t>{0}));
}

TEST_F(ListsTest, FaultsNameTheClassControlPropertyAndValue)
{
    const struct {
        const char* Key;
        const char* Value;
        std::string Message;
    } cases[] = {
        {"ADDTIME", "soon", "TListNode.SetProperty fault: control - enemies, property - ADDTIME, value - soon"},
        {"CHILDCLASS", "TNoSuchClass",
         "TListNode.SetProperty fault: control - enemies, property - CHILDCLASS, value - TNoSuchClass"},
        {"CHILDCLASS", "TRegisteredNoNode",
         "TListNode.SetProperty fault: control - enemies, property - CHILDCLASS, value - TRegisteredNoNode"},
    };
    // This name is known to the class manager but makes an object that is not a node, so it
    // reaches a different refusal than an unknown class name. Both must give the same fault text.
    ClassManager().RegisterClass({"TRegisteredNoNode", []() -> TEngineObject* { return new TPlainObject(); }});
    TEnemyList* l = EnemyList();
    for (const auto& c : cases) {
        Reports().clear();
        // A fault is first reported and then thrown, so the report can still be read after the
        // throw is caught, and the same list goes on to the next case.
        EXPECT_THROW(l->SetProperty(c.Key, c.Value), EShutdownRequested) << c.Key;
        ASSERT_FALSE(Reports().empty()) << c.Key;
        EXPECT_EQ(Reports()[0].Message, c.Message);
        // A refused value leaves the class in use untouched.
        EXPECT_EQ(l->ChildClass, "TMegaButton");
    }
    // A node class is taken.
    EXPECT_TRUE(l->SetProperty("CHILDCLASS", "TEnemyList"));
    EXPECT_EQ(l->ChildClass, "TEnemyList");
}

TEST_F(ListsTest, RemovingWhatIsNoEntryIsReportedAndTouchesNothing)
{
    TEnemyList* l = EnemyList();
    l->SetProperty("ADD", "a");
    Reports().clear();
    // A part inside an entry and the list's own name are no entries.
    for (const char* name : {"nosuch", "EnemyTextPanel"}) {
        // With an empty prefix the name is looked up exactly as given. Under e_ the search would
        // be for e_EnemyTextPanel and would never meet the part inside the entry.
        l->SetProperty("PREFIX", "");
        l->SetProperty("REMOVE", name);
    }
    l->SetProperty("REMOVE", "enemies");
    // One report for each of the three names, which shows that none was dropped silently.
    EXPECT_EQ(Reports().size(), 3u);
    EXPECT_EQ(l->Parent, Root);
    int32_t status = 0;
    EXPECT_NE(l->Entries()[0]->ChildByName(status, "EnemyTextPanel", false), nullptr);
}

}  // namespace
