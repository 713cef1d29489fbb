// Cinematic figures loading: the model and its parts, the animation from the
// ".cma" or the scene model, a video instead when one is in "cinematics/",
// the camera adapter, and the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "render/RE_Morph.h"
#include "render/RE_RenderObject.h"
#include "render/RE_UnitLoad.h"
#include "render/RE_Video.h"
#include "render/VideoKit.h"
#include "scene/FigureKit.h"

namespace {

using figurekit::MakerCalls;
using figurekit::TFigureTest;

// The cases share one pattern: write or alter files in the data folder, run Load on a figure, then
// read the figure, the children of Preview and the report list.
class FigureLoad : public TFigureTest {};

TEST_F(FigureLoad, InitSetsKindBitsAndJoinsTheFigureQueue)
{
    TMorphedAnimatedObjClass* f = Make();
    EXPECT_EQ(f->GetName(), "MorphedAnimatedObj");
    EXPECT_TRUE(f->_Is(BRU_SOLID));
    EXPECT_TRUE(f->_Is(1ull << 37));
    EXPECT_TRUE(f->_Is(1ull << 60));
    EXPECT_TRUE(IUpdaterTicks->GetFigureQueue()->Contains(f));
    EXPECT_EQ(f->GetVideoRenderer(), nullptr);
    Preview->AddChild(f);
}

TEST_F(FigureLoad, AModelFigureWithItsParts)
{
    TMorphedAnimatedObjClass* f = Load();
    // An ASSERT rather than an EXPECT: after a failed load the trees read below could be null, and
    // the report text tells more than a crash would.
    ASSERT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    EXPECT_EQ(f->GetName(), "Face");
    EXPECT_EQ(ChildrenNamed(Preview, "Face").size(), 1u);
    ASSERT_TRUE(f->GetModelTree());
    EXPECT_NE(f->GetModelTree()->GetFileName().find("head.cm"), std::string::npos);
    ASSERT_TRUE(f->GetCMTree());
    EXPECT_NE(f->GetCMTree()->GetFileName().find("head.cma"), std::string::npos);
    EXPECT_FLOAT_EQ(f->GetDuration(), 1.0f);

    // The morph render object, bound to the animation's tracks.
    TRenderObject* ro = f->GetROByName("base");
    ASSERT_NE(ro, nullptr);
    EXPECT_TRUE(ro->HasFlags(0x20000000, 0));
    auto* morpher = dynamic_cast<MorpherClass*>(ro->GetMorpher());
    ASSERT_NE(morpher, nullptr);
    VertexStreamDataClass* smile = nullptr;
    // Stream 2 is the morph target's and comes back through the reference. Its name is also the
    // track's name, and a non-null track shows that the animation was bound to it.
    ASSERT_TRUE(morpher->GetVertexData(2u, smile));
    EXPECT_EQ(smile->GetName(), "smile");
    EXPECT_NE(smile->GetTrack(), nullptr);

    // Eyes: the one with a track keeps flag-word-2 bit 4 clear.
    const struct {
        const char* Name;
        bool Figure;
    } eyes[] = {{"eye1", false}, {"eye2", true}};
    for (const auto& e : eyes) {
        // The search is among the figure's own children, not Preview's. The size is asserted
        // before found[0] is read, so a missing eye ends the test instead of indexing an empty
        // list.
        auto found = ChildrenNamed(f, e.Name);
        ASSERT_EQ(found.size(), 1u) << e.Name;
        EXPECT_TRUE(found[0]->_Is(BRU_VISIBLE)) << e.Name;
        EXPECT_TRUE(found[0]->_Is2(BRU2_KEEPLIGHTS)) << e.Name;
        EXPECT_EQ(found[0]->_Is2(BRU2_FIGURE), e.Figure) << e.Name;
    }
    // The headset at the figure's origin.
    auto headset = ChildrenNamed(f, "Headset_a");
    ASSERT_EQ(headset.size(), 1u);
    EXPECT_FLOAT_EQ(headset[0]->GetLocalMatrix()._41, 0);
    // The mixed-case helmet and the decoration: "base" of their own models,
    // placed at their object, with their own models' lamps.
    auto parts = ChildrenNamed(f, "base");
    // Both parts are called "base", so their place in the child list is what tells them apart:
    // parts[0] is the one moved to x 5, z 7.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_FLOAT_EQ(parts[0]->GetLocalMatrix()._41, 5);
    EXPECT_FLOAT_EQ(parts[0]->GetLocalMatrix()._43, 7);
    for (TBaseRenderUnit* p : parts) {
        EXPECT_TRUE(p->_Is2(BRU2_FIGURE | BRU2_KEEPLIGHTS));
        // Each bit is asked for by itself, so the check holds whether a joint mask in _Is2 means
        // any of the bits or all of them.
        EXPECT_TRUE(p->_Is2(BRU2_FIGURE) && p->_Is2(BRU2_KEEPLIGHTS));
        EXPECT_NE(p->GetCMTree(), f->GetModelTree());
    }
    // The lamps of the model go to the preview, with the background and
    // the listed sub-object.
    EXPECT_EQ(ChildrenNamed(Preview, "lamp1").size(), RE_LampClass ? 1u : 0u);
    auto background = ChildrenNamed(Preview, "background");
    ASSERT_EQ(background.size(), 1u);
    EXPECT_TRUE(background[0]->_Is(BRU_VISIBLE));
    EXPECT_EQ(ChildrenNamed(Preview, "ear").size(), 1u);
    // The preview's ambient colour from the model's scene colour.
    EXPECT_EQ(Preview->GetAmbientColor(), f->GetModelTree()->GetSceneColor());
    // The default animation must not bring an adapter: the maker is called for exactly two
    // cameras, as the camera test below shows.
    EXPECT_TRUE(MakerCalls().empty());
}

TEST_F(FigureLoad, WithoutPartsOnlyTheFace)
{
    TMorphedAnimatedObjClass* f = Load("", false);
    ASSERT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    EXPECT_TRUE(f->ChildsBRU.empty());
    EXPECT_TRUE(ChildrenNamed(Preview, "background").empty());
}

TEST_F(FigureLoad, ASceneModelGivesTheAnimationBackgroundAndColour)
{
    // Written with false, the head has no background of its own, so the single one counted below
    // must come from the scene model.
    Save("head.cm", figurekit::HeadFile(false));
    Save("items_scene.cm", figurekit::SceneFile({}));
    // Options 3 is 1 and 2 together. The same scene with 2 alone is fatal, as the "options 2
    // alone" case in Reports shows.
    TMorphedAnimatedObjClass* f = Load("items_scene", true, 3);
    ASSERT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    EXPECT_NE(f->GetCMTree()->GetFileName().find("items_scene.cm"), std::string::npos);
    // One background from the scene model, one as its listed sub-object
    // looked up in the head model, which has none.
    EXPECT_EQ(ChildrenNamed(Preview, "background").size(), 1u);
    EXPECT_TRUE(ChildrenNamed(Preview, "ear").empty());
    // The two models' colours must differ, or the match with the scene's colour below would prove
    // nothing.
    EXPECT_NE(Preview->GetAmbientColor(), f->GetModelTree()->GetSceneColor());
    // The scene is read again into a tree of its own, so the expected colour does not come from
    // the figure under test.
    CMTreeClass scene;
    scene.LoadFromFile(Path("items_scene.cm"));
    EXPECT_EQ(Preview->GetAmbientColor(), scene.GetSceneColor());
}

TEST_F(FigureLoad, AnEmptyPathStaysInTheDataFolder)
{
    // The working folder is the data folder's parent in these tests: the
    // model must be looked for as "head.cm", not "/head.cm".
    Lua.RunCommand("mesh[\"head\"].path = \"\"");
    // The working folder belongs to the whole process, so it is saved here and put back before the
    // ASSERT below, which may leave the function early.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
    TMorphedAnimatedObjClass* f = nullptr;
    // A fatal load throws. Catching it here lets the folder be restored, and f stays null for the
    // ASSERT to report.
    try {
        f = Load();
    } catch (const EShutdownRequested&) {
    }
    std::filesystem::current_path(cwd);
    ASSERT_NE(f, nullptr) << roottest::ReportsText();
    // rfind with position 0 matches at the start alone: "head.cm" gives 0, while "/head.cm" gives
    // npos and fails.
    EXPECT_EQ(f->GetModelTree()->GetFileName().rfind("head.cm", 0), 0u) << f->GetModelTree()->GetFileName();
}

struct TVideoCase {
    // File names put into "cinematics/" before the load. With both kinds there, the .avi is the
    // one expected.
    std::vector<std::string> Files;
    const char* Want;  // ending of the chosen file, "" for a model figure
};

TEST_F(FigureLoad, TheVideoChoice)
{
    const TVideoCase cases[] = {
        {{"head.avi", "head.ogg"}, ".avi"},
        {{"head.ogg"}, ".ogg"},
        {{"head.OGG"}, ".ogg"},  // found by the resolver
        {{}, ""},
    };
    for (const auto& c : cases) {
        // The folder is emptied for each case. Otherwise the first case's head.avi would still be
        // there and win over the .ogg of the second.
        std::filesystem::remove_all(Data.Dir + "cinematics");
        std::filesystem::create_directories(Data.Dir + "cinematics");
        for (const std::string& file : c.Files) {
            // The video library writes the kind its file's ending names.
            const bool ogg = file.find(".ogg") != std::string::npos || file.find(".OGG") != std::string::npos;
            const std::string written =
                videokit::WriteFlat(Data.Dir + "cinematics/tmp" + (ogg ? ".ogg" : ".avi"), ogg ? 32 : 16);
            std::filesystem::rename(written, Data.Dir + "cinematics/" + file);
        }
        // The files were changed directly on disk, so cached lookups from the case before must be
        // dropped before Load searches again.
        fs::FlushCache();
        TMorphedAnimatedObjClass* f = Load();
        VideoRendererClass* v = f->GetVideo();
        if (!*c.Want) {
            EXPECT_EQ(v, nullptr);
            EXPECT_TRUE(f->GetModelTree());
            continue;
        }
        ASSERT_NE(v, nullptr) << c.Want;
        // GetVideoRenderer gives the interface and GetVideo the class. The cast brings both to one
        // pointer type, with any base offset applied, before they are compared.
        EXPECT_EQ(f->GetVideoRenderer(), static_cast<IVideoRenderer*>(v));
        const std::string name = v->FileName;
        // The last four characters are compared as text, case included: for head.OGG on disk the
        // renderer's name must still end in ".ogg".
        EXPECT_EQ(name.substr(name.size() - 4), c.Want);
        // Loaded and waiting: no model, no parts.
        EXPECT_GT(v->GetStopTime(), 0.0);
        EXPECT_FALSE(f->GetModelTree());
        EXPECT_TRUE(f->ChildsBRU.empty());
    }
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

TEST_F(FigureLoad, AReloadedVideoFigureIsListedOnce)
{
    std::filesystem::create_directories(Data.Dir + "cinematics");
    videokit::WriteFlat(Data.Dir + "cinematics/head.avi", 16);
    fs::FlushCache();
    TMorphedAnimatedObjClass* f = Load();
    VideoRendererClass* v = f->GetVideo();
    ASSERT_NE(v, nullptr);
    // A second Load on the same figure takes the new name but must keep the renderer it has and
    // not add the figure to Preview again.
    f->Load("head", "Again", "", "base", true, 0);
    EXPECT_EQ(f->GetName(), "Again");
    EXPECT_EQ(f->GetVideo(), v);
    EXPECT_EQ(std::count(Preview->ChildsBRU.begin(), Preview->ChildsBRU.end(), f), 1);
    // Gone with the figure (the clean-up would free a twice-listed one twice).
    const uint32_t video = v->Handle();
    f->ReleaseSelf();
    Root->CleanAndPackChilds();
    EODestroyManager().Process();
    EXPECT_EQ(FindObjectByHandle(video), nullptr);
}

TEST_F(FigureLoad, AVideoFigurePlaysWhileVisible)
{
    std::filesystem::create_directories(Data.Dir + "cinematics");
    videokit::WriteFlat(Data.Dir + "cinematics/head.avi", 16);
    fs::FlushCache();
    TMorphedAnimatedObjClass* f = Load();
    VideoRendererClass* v = f->GetVideo();
    ASSERT_NE(v, nullptr);
    // Loop and visibility are set on the figure and must reach its renderer, which holds them as 0
    // or 1.
    f->SetLoop(true);
    EXPECT_EQ(v->Loop, 1);
    f->SetVisible(true);
    EXPECT_EQ(v->Visible, 1);
    EXPECT_TRUE(f->_Is(BRU_VISIBLE));
    f->SetVisible(false);
    EXPECT_EQ(v->Visible, 0);
}

TEST_F(FigureLoad, TwoCamerasMakeAnAdapterFreedWithTheFigure)
{
    // One camera and three cameras stand on either side of the single count that makes an adapter,
    // so a test for "two or more" would fail here.
    for (int cameras : {1, 2, 3}) {
        MakerCalls().clear();
        Save("head.cma", figurekit::AnimFile({cameras}));
        // head.cma is rewritten in each round under the same name. Without the clear, the tree
        // kept from the round before could be used again.
        CMTreeManager().Clear();
        TMorphedAnimatedObjClass* f = Load();
        ASSERT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
        if (cameras != 2) {
            EXPECT_TRUE(MakerCalls().empty()) << cameras;
            EXPECT_EQ(f->GetCameraAdapter(), nullptr) << cameras;
            continue;
        }
        ASSERT_EQ(MakerCalls().size(), 1u);
        const figurekit::TMakerCall& call = MakerCalls()[0];
        EXPECT_EQ(call.Carrier, f);
        EXPECT_EQ(call.Camera, f->GetCamera());
        EXPECT_EQ(call.Tree, f->GetCMTree().get());
        // The order of the cameras matters: the first is the eye and the second the target.
        EXPECT_EQ(call.Eye, "cam0");
        EXPECT_EQ(call.Target, "cam1");
        TEngineObject* adapter = f->GetCameraAdapter();
        ASSERT_NE(adapter, nullptr);
        const uint32_t h = adapter->Handle();
        // Release, clean-up and the destroy queue run in this order; the adapter must go with its
        // figure, which the handle taken above then proves.
        f->ReleaseSelf();
        Root->CleanAndPackChilds();
        EODestroyManager().Process();
        EXPECT_EQ(FindObjectByHandle(h), nullptr);
    }
}

TEST_F(FigureLoad, WithoutAMakerNoAdapter)
{
    // Two cameras would call for an adapter, but a null maker is no error: the load goes through
    // without a report.
    RE_SetCameraAdapterMaker(nullptr);
    Save("head.cma", figurekit::AnimFile({2}));
    TMorphedAnimatedObjClass* f = Load();
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
    EXPECT_EQ(f->GetCameraAdapter(), nullptr);
}

TEST_F(FigureLoad, AnAdapterFreedFirstIsForgotten)
{
    Save("head.cma", figurekit::AnimFile({2}));
    TMorphedAnimatedObjClass* f = Load();
    TEngineObject* adapter = f->GetCameraAdapter();
    ASSERT_NE(adapter, nullptr);
    // The adapter goes before its figure here, so the figure must drop its pointer rather than
    // keep one to a freed object.
    adapter->Free();
    EXPECT_EQ(f->GetCameraAdapter(), nullptr);
}

TEST_F(FigureLoad, Reports)
{
    const struct {
        const char* Name;
        const char* File;  // a file written over the good one first
        std::string Bytes;
        std::string Scene;
        uint64_t Options;
        // False makes the figure straight from its class with a null parent, which is the
        // condition the first case needs.
        bool Parent;
        const char* Text;
    } cases[] = {
        {"no parent", "", "", "", 0, false, "TMorphedAnimatedObjClass.Load  AV (1)"},
        {"options 2 alone", "", "", "items_scene", 2, true, "TMorphedAnimatedObjClass.Load  AV (5)"},
        {"helmet without base", "parts/HeLmEt_1.cm", figurekit::PartFile(false), "", 0, true,
         "TMorphedAnimatedObjClass.Load  AV (6): no object \"base\" in "},
        {"no root", "head.cma", figurekit::AnimFile({0, true, false}), "", 0, true, "CMAData.PAnimationRoot=nil"},
    };
    for (const auto& c : cases) {
        // Reports, cached trees and both files are reset for each case, so the damage done by one,
        // such as the helmet without "base", cannot cause the next one's failure.
        yorv_test::Reports().clear();
        CMTreeManager().Clear();
        Save("head.cma", figurekit::AnimFile({}));
        Save("parts/HeLmEt_1.cm", figurekit::PartFile());
        // An empty File leaves the good files as they are; the fault then lies in the parent or
        // the options.
        if (*c.File) Save(c.File, c.Bytes);
        TMorphedAnimatedObjClass* f =
            c.Parent ? Make() : static_cast<TMorphedAnimatedObjClass*>(TMorphedAnimatedObjClass::Class().Init(nullptr));
        EXPECT_TRUE(Fatal([&] { f->Load("head", "Face", c.Scene, "base", true, c.Options); }, c.Text))
            << c.Name << ": " << roottest::ReportsText();
        // With no parent the figure is in no tree that would release it, so the test frees it
        // itself.
        if (!c.Parent) f->Free();
    }
}

TEST_F(FigureLoad, NoPreviewUnitIsFatal)
{
    // The parent is Root instead of Preview, so Load finds no preview unit. Parts are off and the
    // names are good, which leaves that as the one cause.
    auto* f = Make(Root);
    EXPECT_TRUE(Fatal([&] { f->Load("head", "Face", "", "base", false, 0); },
                      "TMorphedAnimatedObjClass.Load: VPCH not found"));
}

TEST_F(FigureLoad, AMissingBaseObjectIsFatal)
{
    auto* f = Make();
    // The fourth argument names the object the face is made from. The head has no "chin", and the
    // report must name what was asked for.
    EXPECT_TRUE(Fatal([&] { f->Load("head", "Face", "", "chin", false, 0); }, "chin"));
}

}  // namespace
