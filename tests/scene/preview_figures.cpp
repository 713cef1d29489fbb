// The head and item previews and the preview's video end event.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs.h"
#include "render/RE_GameEvent.h"
#include "render/RE_Video.h"
#include "render/VideoKit.h"
#include "scene/FigureKit.h"
#include "scene/RE_PhysicOps.h"
#include "scene/RE_Preview.h"

namespace {

using namespace figurekit;

// An event as the video renderer takes it.
class TEndEvent : public TEngineObject, public IGameEvent {
public:
    const char* ClassName() const override { return "TEndEvent"; }
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        // The pointer goes out as void*, so it has to be the IGameEvent base itself: with two base
        // classes that part can lie at another address than the object, and the receiver could not
        // correct for it.
        if (iid == IID_IGameEvent) {
            *out = static_cast<IGameEvent*>(this);
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    void Event() override {}
};

// The tests look at the preview's own children as well as at the returned pointer, so a figure
// that was built but not attached, or attached twice, is noticed.
class PreviewFigures : public TFigureTest {
protected:
    void SetUp() override
    {
        TFigureTest::SetUp();
        RE_InstallPhysicOpsMakers();  // the rotator component
    }
    // Keeps the order of ChildsBRU and leaves out children of other classes. Index the result only
    // after its size was asserted.
    std::vector<TMorphedAnimatedObjClass*> Figures() const
    {
        std::vector<TMorphedAnimatedObjClass*> out;
        for (TBaseRenderUnit* c : Preview->ChildsBRU)
            if (auto* f = dynamic_cast<TMorphedAnimatedObjClass*>(c)) out.push_back(f);
        return out;
    }
};

TEST_F(PreviewFigures, HeadWithoutBase2IsOneFigure)
{
    TMorphedAnimatedObjClass* head = AddHead(Preview, "head", "vpSelf_Head", "", 3);
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(Figures().size(), 1u);
    EXPECT_EQ(head->GetName(), "vpSelf_Head");
    EXPECT_TRUE(head->_Is2(BRU2_KEEPLIGHTS));
    EXPECT_EQ(head->GetViewportID(), 3);
    EXPECT_EQ(head->GetFollower(), nullptr);
}

// With "base2" the second figure follows the first, loops, and is the answer.
TEST_F(PreviewFigures, HeadWithBase2AnswersTheFollower)
{
    worldkit::TWorldFile f;
    f.Scene("head");
    Face(f, {"base2"});
    f.StringTable().Eof();
    // The model with "base2" has to be saved before AddHead loads "head".
    Save("head.cm", f.Bytes());
    TMorphedAnimatedObjClass* answer = AddHead(Preview, "head", "vpSelf_Head", "", 4);
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(Figures().size(), 2u);
    TMorphedAnimatedObjClass* first = Figures()[0];
    EXPECT_NE(answer, first);
    EXPECT_EQ(first->GetFollower(), answer);
    // Viewport and light flag are checked on the second figure because it is the one the caller
    // gets back.
    EXPECT_EQ(answer->GetViewportID(), 4);
    EXPECT_TRUE(answer->_Is2(BRU2_KEEPLIGHTS));
}

TEST_F(PreviewFigures, ItemIsAddedOnceAndTurns)
{
    Save("items_scene.cm", SceneFile({}));
    TMorphedAnimatedObjClass* item = AddItemPreview(Preview, "head", "vpSelf_Item", "", 2);
    // An item attached twice would appear here twice under the same pointer and give a size of 2.
    ASSERT_EQ(Figures().size(), 1u) << "a child of the preview once";
    EXPECT_EQ(Figures()[0], item);
    EXPECT_EQ(item->GetViewportID(), 2);
    EXPECT_TRUE(item->_Is2(BRU2_KEEPLIGHTS));
    auto* rotator = dynamic_cast<RotatorClass*>(item->FindRotator());
    ASSERT_NE(rotator, nullptr);
    EXPECT_EQ(rotator->AxisFlags, ROT_Z);
}

TEST_F(PreviewFigures, VideoEventWithoutFiguresChangesNothing)
{
    auto* event = new TEndEvent();
    SetPreviewVideoEvent(Preview, event);  // no figure: nothing to give it to
    Load();
    SetPreviewVideoEvent(Preview, event);  // a model figure has no video
    // The event was offered to a preview with no figure and then to one with a figure but no
    // video. Neither call may fail or create a video renderer.
    EXPECT_EQ(Figures()[0]->GetVideoRenderer(), nullptr);
    event->Free();
}

// The first figure's video takes the event as its end event.
TEST_F(PreviewFigures, VideoFigureTakesTheEndEvent)
{
    std::filesystem::create_directories(Data.Dir + "cinematics");
    videokit::WriteFlat(Data.Dir + "cinematics/head.avi", 16);
    // The flush stands between writing the video and Load, so an earlier cached look at the folder
    // can't hide the new file.
    fs::FlushCache();
    TMorphedAnimatedObjClass* f = Load();
    ASSERT_NE(f->GetVideo(), nullptr);
    auto* event = new TEndEvent();
    SetPreviewVideoEvent(Preview, event);
    // The video keeps its end event by handle, so the handles are compared and not the pointers.
    EXPECT_EQ(f->GetVideo()->GetEndEventHandle(), event->Handle());
    event->Free();
}

}  // namespace
