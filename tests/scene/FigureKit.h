#pragma once
// Cinematic figures to test: a head model with a morph target, eyes, parts,
// a helmet from its own model, a lamp and a background; its animation file
// (weights of the target, an eye track, cameras); a scene model; the preview
// unit the figure is loaded under; a camera-adapter maker that records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/KeyAnimKit.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_Scene.h"
#include "scene/RE_CameraAdapterLink.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/WorldKit.h"
#include "support/SettingsTable.h"

namespace figurekit {

using cmkit::F;
using cmkit::Join;
using cmkit::MatrixWords;
using cmkit::TVertex;
using cmkit::Words;

// A key of a morph target's track: weight in percent.
inline std::string WeightKey(float weight)
{
    return Words(Join({{0, 0, F(weight), 0, 0}, MatrixWords(), {F(1), F(1), F(1), F(1)}, {F(1)}}));
}

// A scene track of keys keys over frames 0 .. keys - 1, weight(i) at key i.
inline void WeightTrack(cmkit::TCMFile& f, const std::string& name, uint32_t keys, float (*weight)(uint32_t))
{
    std::string data;
    for (uint32_t i = 0; i < keys; ++i) data += WeightKey(weight(i));
    f.Chunk(0x20000000, {f.S(name), 0, F(0), F(float(keys - 1)), 0, keys}, data);
    f.End(0x40000000);
}

inline void Quad(cmkit::TCMFile& f, const std::string& name, std::vector<uint32_t> matrix = MatrixWords())
{
    f.ObjectBegin(name, "", std::move(matrix));
    f.VertexList({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}, {1, 1, 0, 0, 0, 1, 1, 1}});
    f.IndexList({0, 1, 2, 1, 3, 2});
    f.End(0x8);
}

// "base" and its target "smile" (three vertices: smile lifts vertex 2 from
// (0, 1) to (0, 2)); then the listed quads.
inline void Face(cmkit::TCMFile& f, const std::vector<std::string>& quads)
{
    f.ObjectBegin("base");
    f.VertexList({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}});
    f.IndexList({0, 1, 2});
    f.End(0x8);
    f.ObjectBegin("smile");
    f.VertexList({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 2, 0, 0, 0, 1, 0, 1}});
    f.IndexList({0, 1, 2});
    f.End(0x8);
    for (const std::string& q : quads)
        Quad(f, q, q == "HeLmEt_1" ? MatrixWords(5, 6, 7) : MatrixWords());
}

// Cameras cam0 .. cam(n - 1).
inline void Cameras(cmkit::TCMFile& f, int n)
{
    if (n == 0) return;
    f.Chunk(0x4000000);
    for (int i = 0; i < n; ++i) {
        const std::string name = "cam" + std::to_string(i);
        f.Chunk(0x1000000, Join({{f.S(name), 0, 0, 0, 0, 0, 0, 0, 0}, MatrixWords(), {0, 0, 0, F(60)}}));
        f.End(0x2000000);
    }
    f.End(0x8000000);
}

struct TAnim {
    int Cameras = 0;
    bool EyeTrack = true;
    bool Root = true;
    uint32_t Keys = 31;  // smile's keys: frames 0 .. Keys - 1, weight ramps 0 .. 100
};

// The scene part of an animation: root, the tracks, the cameras.
inline void AnimationPart(cmkit::TCMFile& f, const TAnim& a)
{
    Cameras(f, a.Cameras);
    f.Chunk(0x40000002);
    if (a.Root) f.Chunk(0x10000000, {f.S("root"), 0, F(0), F(float(a.Keys - 1))});
    // The same ramp for any key count: percent of the way to the last key.
    static uint32_t last = 1;
    last = a.Keys > 1 ? a.Keys - 1 : 1;
    WeightTrack(f, "smile", a.Keys, [](uint32_t i) { return 100.0f * float(i) / float(last); });
    if (a.EyeTrack) keykit::Track(f, "eye1", 0, 30, 31);
}

inline std::string AnimFile(const TAnim& a)
{
    cmkit::TCMFile f;
    f.Scene("anim");
    AnimationPart(f, a);
    f.StringTable().Eof();
    return f.Bytes();
}

// The head: base, smile, eyes, a headset, a helmet and a decoration (their
// own models), a background, a sub-object "ear", the lamp "lamp1".
inline std::string HeadFile(bool background = true)
{
    worldkit::TWorldFile f;
    f.Scene("head", 0.5f, 0.25f, 0, 1);
    std::vector<std::string> quads = {"eye1", "eye2", "Headset_a", "HeLmEt_1", "exp_decor_2", "ear"};
    if (background) quads.push_back("background");
    Face(f, quads);
    f.Lights({{"lamp1", {1, 2, 3}, {1, 1, 1, 1}}});
    f.StringTable().Eof();
    return f.Bytes();
}

// A part's own model: "base" (or not) and the light "partlamp".
inline std::string PartFile(bool base = true)
{
    worldkit::TWorldFile f;
    f.Scene("part");
    Quad(f, base ? "base" : "other");
    f.Lights({{"partlamp", {0, 0, 1}, {1, 0, 0, 1}}});
    f.StringTable().Eof();
    return f.Bytes();
}

// A scene model: its own colour, a background, and the animation.
inline std::string SceneFile(const TAnim& a)
{
    cmkit::TCMFile f;
    f.Scene("items_scene", 0, 0, 1, 1);
    Quad(f, "background");
    AnimationPart(f, a);
    f.StringTable().Eof();
    return f.Bytes();
}

// What the camera-adapter maker was given.
struct TMakerCall {
    IViewportCamera* Camera = nullptr;
    TBaseRenderUnit* Carrier = nullptr;
    CMTreeClass* Tree = nullptr;
    std::string Eye, Target;
};

class TFakeAdapter : public TEngineObject {
public:
    const char* ClassName() const override { return "TFakeAdapter"; }
};

inline std::vector<TMakerCall>& MakerCalls()
{
    static std::vector<TMakerCall> calls;
    return calls;
}

inline TEngineObject* FakeMaker(IViewportCamera* camera, TBaseRenderUnit* carrier, const TCMTreeRef& tree,
                                const std::string& eye, const std::string& target)
{
    MakerCalls().push_back({camera, carrier, tree.get(), eye, target});
    return new TFakeAdapter();
}

class TFigureTest : public worldkit::TWorldTest {
public:
    void SetUp() override
    {
        worldkit::TWorldTest::SetUp();
        Settings.Values["poorfx"] = "0";
        GameMeshTable = &Settings;
        MakerCalls().clear();
        RE_SetCameraAdapterMaker(&FakeMaker);
        std::filesystem::create_directories(Dir + "/parts");
        Lua.RunCommand("mesh[\"head\"] = { path = " + LuaQuote(Dir) +
                       ", name = \"head\", adsubobjects = { \"ear\" } }\n"
                       "mesh[\"items_scene\"] = { path = " + LuaQuote(Dir) +
                       ", name = \"items_scene\", adsubobjects = { \"background\" } }\n"
                       "mesh[\"HeLmEt_1\"] = { path = " + LuaQuote(Dir + "/parts") + " }\n"
                       "mesh[\"exp_decor_2\"] = { path = " + LuaQuote(Dir + "/parts") + " }");
        Save("head.cm", HeadFile());
        Save("head.cma", AnimFile({}));
        Save("parts/HeLmEt_1.cm", PartFile());
        Save("parts/exp_decor_2.cm", PartFile());
        AddTemplate("fx_simple_lamp");
        Preview = static_cast<MultiroleBRUClass*>(MultiroleBRUClass::Class().Init(Root));
        Root->AddChild(Preview);
        Preview->_Set(BRU_MR_VIEWPORT);
    }
    void TearDown() override
    {
        RE_SetCameraAdapterMaker(nullptr);
        GameMeshTable = nullptr;
        DesktopPauseFlag = nullptr;
        worldkit::TWorldTest::TearDown();
    }
    void Save(const std::string& file, const std::string& bytes)
    {
        std::ofstream out(Path(file), std::ios::binary);
        out << bytes;
    }
    TMorphedAnimatedObjClass* Make(TBaseRenderUnit* parent = nullptr)
    {
        return static_cast<TMorphedAnimatedObjClass*>(
            TMorphedAnimatedObjClass::Class().Init(parent ? parent : Preview));
    }
    TMorphedAnimatedObjClass* Load(const std::string& scene = "", bool parts = true, uint64_t options = 0)
    {
        TMorphedAnimatedObjClass* f = Make();
        f->Load("head", "Face", scene, "base", parts, options);
        return f;
    }
    // True when the reporter ended the call with text.
    template <class F>
    bool Fatal(F&& f, const std::string& text)
    {
        try {
            f();
        } catch (const EShutdownRequested&) {
            return yorv_test::Reported(text);
        }
        return false;
    }
    std::vector<TBaseRenderUnit*> ChildrenNamed(TBaseRenderUnit* u, const std::string& name) const
    {
        std::vector<TBaseRenderUnit*> out;
        for (TBaseRenderUnit* c : u->ChildsBRU)
            if (c && c->GetName() == name) out.push_back(c);
        return out;
    }

    yorv_test::TSettingsTable Settings;
    MultiroleBRUClass* Preview = nullptr;
};

}  // namespace figurekit
