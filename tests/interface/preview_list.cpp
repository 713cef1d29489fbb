// The preview viewport list: the preload words and their reports, one
// viewport a name, the renamed ship viewport, the index checks, releases by
// prefix, and released slots that read as empty once the unit is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "interface/IE_ViewPortList.h"
#include "physics/CA_Camera.h"
#include "render/RE_MultiroleBRU.h"
#include "scene/FigureKit.h"
#include "scene/RE_Preview.h"
#include "support/TestSupport.h"

namespace {

using namespace figurekit;

class PreviewList : public TFigureTest {
protected:
    void SetUp() override
    {
        TFigureTest::SetUp();
        Save("items_scene.cm", SceneFile({}));
        // A second model, "other", for a second figure viewport.
        Lua.RunCommand("mesh[\"other\"] = { path = " + LuaQuote(Dir) + ", name = \"other\" }");
        Save("other.cm", HeadFile());
        Save("other.cma", AnimFile({}));
        List = new TViewPortList();
    }
    void TearDown() override
    {
        delete List;
        TFigureTest::TearDown();
    }
    MultiroleBRUClass* Unit(int32_t i) { return List->GetViewPort(i); }
    // The figures directly under a viewport's unit.
    std::vector<TMorphedAnimatedObjClass*> Figures(int32_t i)
    {
        std::vector<TMorphedAnimatedObjClass*> out;
        for (TBaseRenderUnit* c : Unit(i)->ChildsBRU)
            if (auto* f = dynamic_cast<TMorphedAnimatedObjClass*>(c)) out.push_back(f);
        return out;
    }
    void Clean()
    {
        Root->CleanUp();
        EODestroyManager().Process();
    }
    TViewPortList* List = nullptr;
};

struct TWordCase {
    const char* Object;
    const char* Class;
    const char* Report;  // nullptr: accepted
};

TEST_F(PreviewList, PreloadWords)
{
    EXPECT_THROW(List->PreloadMesh("head", "x", "head"), EShutdownRequested);
    EXPECT_EQ(List->Count(), 0) << "a wrong word makes nothing";
    // Accepted words all name "head": after the first it is found, so the
    // kind does not load anything more.
    const TWordCase cases[] = {
        {"self", "head", nullptr},
        {"ext", "item", nullptr},
        {"self", "ship", nullptr},
        {"ext", "video", nullptr},
        {"Self", "head", "procedure TViewPortList.PreloadMesh fault: wrong param _Object: Self"},
        {"", "head", "procedure TViewPortList.PreloadMesh fault: wrong param _Object: "},
        {"self", "HEAD", "procedure TViewPortList.PreloadMesh fault: wrong param _Class: HEAD"},
        {"ext", "figure", "procedure TViewPortList.PreloadMesh fault: wrong param _Class: figure"},
    };
    for (const TWordCase& c : cases) {
        yorv_test::Reports().clear();
        bool fatal = false;
        try {
            List->PreloadMesh("head", c.Object, c.Class);
        } catch (const EShutdownRequested&) {
            fatal = true;
        }
        SCOPED_TRACE(std::string(c.Object) + "/" + c.Class);
        if (c.Report) {
            EXPECT_TRUE(fatal);
            ASSERT_EQ(yorv_test::Reports().size(), 1u);
            EXPECT_EQ(yorv_test::Reports()[0].Message, c.Report);
            EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
        } else {
            EXPECT_FALSE(fatal);
            EXPECT_TRUE(yorv_test::Reports().empty());
        }
        EXPECT_EQ(List->Count(), 1);
    }
}

// The head mesh loads under its unit as "vpSelf_Head", hidden, at the 1 x 1
// rectangle at (1, 1); a second preload only puts it back there.
TEST_F(PreviewList, SameNameTwiceIsOneViewport)
{
    List->PreloadMesh("head", "self", "head");
    ASSERT_EQ(List->Count(), 1);
    MultiroleBRUClass* unit = Unit(0);
    EXPECT_EQ(unit->GetName(), "head");
    EXPECT_TRUE(unit->_Is(BRU_MR_VIEWPORT));
    ASSERT_EQ(Figures(0).size(), 1u);
    EXPECT_EQ(Figures(0)[0]->GetName(), "vpSelf_Head");
    EXPECT_EQ(Figures(0)[0]->GetViewportID(), unit->GetViewportID());
    CameraClass* camera = List->GetCamera(0);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetName(), "head_" + std::to_string(unit->GetViewportID()));
    EXPECT_EQ(RootViewports->GetViewportCamera(unit->GetViewportID()), camera);
    EXPECT_FLOAT_EQ(camera->GetFOV(), 75.0f);

    TViewPortRect shown{100, 100, 300, 250};
    EXPECT_EQ(List->SetViewPort("head", shown, true, 0, 0, true), 0) << "a known name answers its index";
    EXPECT_TRUE(unit->_Is(BRU_VISIBLE));
    EXPECT_EQ(Figures(0).size(), 1u) << "the figure untouched";
    List->PreloadMesh("head", "self", "head");
    EXPECT_EQ(List->Count(), 1);
    EXPECT_FALSE(unit->_Is(BRU_VISIBLE));
    EXPECT_FALSE(Figures(0)[0]->_Is(BRU_VISIBLE)) << "hidden with its subtree";
    TD3DViewport9 rect{};
    ASSERT_TRUE(RootViewports->GetViewportRect(unit->GetViewportID(), rect));
    TD3DViewport9 expected{};
    RootViewports->SetViewportRect(0, 1, 1, 1, 1);  // what (1, 1) .. (2, 2) scales to
    RootViewports->GetViewportRect(0, expected);
    EXPECT_EQ(rect.X, expected.X);
    EXPECT_EQ(rect.Width, expected.Width);
}

TEST_F(PreviewList, NewNameAnswersTheCountBefore)
{
    EXPECT_EQ(List->SetViewPort("v1", {}, false, 3, 0, false), 0);
    EXPECT_EQ(List->SetViewPort("v2", {}, false, 3, 0, false), 1);
    EXPECT_EQ(List->SetViewPort("v1", {}, false, 3, 0, false), 0);
    EXPECT_EQ(List->Count(), 2);
    // A video loads nothing and keeps the camera to itself.
    EXPECT_TRUE(Unit(1)->ChildsBRU.empty());
    EXPECT_EQ(RootViewports->GetViewportCamera(Unit(1)->GetViewportID()), nullptr);
}

TEST_F(PreviewList, ItemLoopsWhateverTheCallerAsked)
{
    EXPECT_EQ(List->SetViewPort("head", {}, false, 1, 1, true), 0);
    ASSERT_EQ(Figures(0).size(), 1u);
    TMorphedAnimatedObjClass* item = Figures(0)[0];
    EXPECT_EQ(item->GetName(), "vpExt_Item");
    EXPECT_TRUE(item->_Is2(BRU2_KEEPLIGHTS));
}

TEST_F(PreviewList, IndexChecks)
{
    List->PreloadMesh("v", "self", "video");
    for (int32_t bad : {-1, 1}) {
        yorv_test::Reports().clear();
        EXPECT_THROW(List->GetViewPort(bad), EShutdownRequested);
        EXPECT_TRUE(yorv_test::Reported("TViewPortList.GetViewPort fault - wrong viewport index: " +
                                        std::to_string(bad)));
    }
    yorv_test::Reports().clear();
    List->HideViewPort(-1);
    List->SetViewPortRect(-1, {0, 0, 10, 10});
    EXPECT_TRUE(yorv_test::Reports().empty()) << "-1 does nothing";
}

// Kind 0 takes the "vpSelf_" units, kind 1 the "vpExt_" ones, others none.
TEST_F(PreviewList, ReleaseByPrefix)
{
    List->PreloadMesh("head", "self", "head");
    List->SetViewPort("other", {}, true, 1, 1, false);
    List->PreloadMesh("v", "ext", "video");
    List->ReleaseViewports(2);
    EXPECT_FALSE(Unit(0)->_Is(BRU_DEAD));
    EXPECT_FALSE(Unit(1)->_Is(BRU_DEAD));
    List->ReleaseViewports(1);
    EXPECT_FALSE(Unit(0)->_Is(BRU_DEAD));
    EXPECT_THROW(Unit(1), EShutdownRequested) << "released: its slot reads as empty";
    EXPECT_FALSE(Unit(2)->_Is(BRU_DEAD)) << "a video has no figure to tell its kind";
    List->ReleaseViewports(0);
    EXPECT_THROW(Unit(0), EShutdownRequested);
}

// A released unit is freed by the clean-up; its slot stays, empty: the name
// search passes it by, the index checks refuse it, and nothing reads the
// freed memory (ASan).
TEST_F(PreviewList, ReleasedSlotIsEmptyAfterTheCleanUp)
{
    List->PreloadMesh("head", "self", "head");
    const uint32_t handle = Unit(0)->Handle();
    List->ReleaseViewports(0);
    Clean();
    EXPECT_EQ(FindObjectByHandle(handle), nullptr) << "freed";
    EXPECT_EQ(List->Count(), 1) << "the slot stays";
    List->HideViewPort(0);
    List->SetViewPortRect(0, {0, 0, 10, 10});
    EXPECT_THROW(List->GetViewPort(0), EShutdownRequested);
    EXPECT_EQ(List->SetViewPort("head", {}, true, 0, 0, false), 1) << "a new viewport, not the freed one";
}

}  // namespace
