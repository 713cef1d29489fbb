// Ships drawn through the root render unit, each choosing its level of
// detail from its size on screen, against plain units drawing one render
// object of the same mesh; and one ship's build from a cached CM tree. On an
// OpenGL stand-in device (SDL_VIDEODRIVER=offscreen); skipped without one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/GLBenchKit.h"
#include "core/LuaMachine.h"
#include "core/VarManager.h"
#include "physics/CA_Camera.h"
#include "platform/gfx.h"
#include "platform/gl_baseline.h"
#include "render/RE_Buffers.h"
#include "render/RE_CMTree.h"
#include "render/RE_D3D.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderObject.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Ship.h"

// Mesa's drivers keep allocations past exit.
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer's runtime calls this function at start-up to read its options. The string
    // turns off the leak check alone; the other checks stay on.
    return "detect_leaks=0";
}

namespace {

using namespace gfx;

constexpr int Size = 256;

// The model: "base" (a fan of 64 triangles) and "base_lod_50" (one).
std::string ModelBytes()
{
    // The empty name takes index 0 up front. S then hands out indices in order of first use, so
    // "scene" becomes 1, "base" 2 and "base_lod_50" 3, and a repeated name gets its old index
    // back.
    std::vector<std::string> strings = {""};
    auto S = [&](const std::string& s) {
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == s) return uint32_t(i);
        strings.push_back(s);
        return uint32_t(strings.size() - 1);
    };
    std::string out;
    // Low byte first, whatever the host's byte order: 0x2000 is written as 00 20 00 00.
    auto word = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i) out.push_back(char(w >> (8 * i) & 0xFF));
    };
    auto fl = [&](float x) {
        uint32_t w;
        std::memcpy(&w, &x, 4);
        word(w);
    };
    // A chunk's head is five words, 20 bytes, plus its fields, and the first word counts both: 2
    // fields give 28. Nothing checks the two sizes against what is written next, so a field added
    // to a chunk needs the count in its chunkHead call raised too.
    auto chunkHead = [&](uint32_t kind, uint32_t fields, uint32_t data) {
        word(20 + 4 * fields);
        word(data);
        word(kind);
        word(1);
        word(0);
    };
    auto object = [&](const std::string& name, int triangles) {
        // The sum follows the groups written below: 2 names, 15 floats, 12 floats and 4 zero
        // words, 33 fields together.
        chunkHead(0x4, 2 + 15 + 12 + 4, 0);
        word(S(name));
        word(S(""));
        for (float v : {0.f, 0.f, 0.f, -1.f, -1.f, -1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f}) fl(v);
        for (float v : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f}) fl(v);
        for (int i = 0; i < 4; ++i) word(0);
        // A fan of t triangles needs t + 2 vertices: "base" has 66, at eight floats or 32 bytes
        // each, which makes 2112 bytes of data.
        const uint32_t verts = uint32_t(triangles + 2);
        chunkHead(0x10, 2, verts * 32);
        word(verts);
        word(32);
        for (uint32_t i = 0; i < verts; ++i) {
            const float a = float(i) * 6.2831853f / float(verts);
            for (float v : {std::cos(a), std::sin(a), 0.f, 0.f, 0.f, 1.f, 0.f, 0.f}) fl(v);
        }
        chunkHead(0x80, 2, uint32_t(triangles) * 12);
        word(uint32_t(triangles) * 3);
        word(0);
        // Triangles share vertex 0 and step one along the rim. With 64 triangles the last is 0,
        // 64, 65, and 65 is the highest vertex written above.
        for (int t = 0; t < triangles; ++t) {
            word(0);
            word(uint32_t(t + 1));
            word(uint32_t(t + 2));
        }
        chunkHead(0x8, 0, 0);
    };
    chunkHead(0x20, 10, 0);
    word(S("scene"));
    for (int i = 0; i < 9; ++i) word(0);
    object("base", 64);
    object("base_lod_50", 1);
    chunkHead(0x2000, 0, 0);
    // The names go out after both objects because S still adds to the list while those are
    // written. Their order here is their index, and the size counts the closing zero byte: 5 for
    // "base".
    for (const std::string& s : strings) {
        chunkHead(0x40, 0, uint32_t(s.size() + 1));
        out += s;
        out.push_back('\0');
    }
    chunkHead(0x4000, 0, 0);
    chunkHead(0x400000, 0, 0);
    return out;
}

// Deriving from TEngineObject lets the table hand nodes out as plain object pointers and cast them
// back in its own methods. The casts are unchecked, so a node passed in must have come from this
// table.
class TNode : public TEngineObject {
public:
    std::string Name, Text;
    std::vector<TNode*> Kids;
};

// One model record, "ship": its file and folder.
class TTable : public IGameMeshTable {
public:
    explicit TTable(const std::string& dir)
    {
        // Kids points at members of this same object. A copied table would still refer to the
        // first one's nodes, so keep it in one place.
        Record.Kids = {&Name, &Path};
        Name.Name = "name";
        Name.Text = "ship";
        Path.Name = "path";
        Path.Text = dir;
    }
    // The name is ignored: whatever mesh is asked for, the one record answers.
    TEngineObject* GetMesh(const std::string&) override { return &Record; }
    TEngineObject* GetChild(TEngineObject* node, const std::string& name) override
    {
        for (TNode* k : static_cast<TNode*>(node)->Kids)
            if (k->Name == name) return k;
        return nullptr;
    }
    std::vector<TEngineObject*> GetChildren(TEngineObject* node) override
    {
        auto& kids = static_cast<TNode*>(node)->Kids;
        return {kids.begin(), kids.end()};
    }
    std::string GetNodeName(TEngineObject* node) override { return static_cast<TNode*>(node)->Name; }
    std::string GetNodeClass(TEngineObject*) override { return "TNode"; }
    std::string GetText(TEngineObject* node) override { return static_cast<TNode*>(node)->Text; }
    float GetFloat(TEngineObject*) override { return 0; }
    void SetText(TEngineObject*, const std::string&) override {}
    TEngineObject* GetBSContainer(TEngineObject*) override { return nullptr; }
    void SetBSContainer(TEngineObject*, TEngineObject*) override {}
    std::string GetSetting(const std::string&) override { return ""; }

    TNode Record, Name, Path;
};

TEnvironmentSet EnvSet;
bool EnvHook(TEnvironmentClass*& env)
{
    // The static byte gives callers a non-null pointer that stays valid as an address, but no
    // TEnvironmentClass lives behind it, so nothing may read through it.
    static char marker;
    env = reinterpret_cast<TEnvironmentClass*>(&marker);
    return true;
}
bool EnvSetHook(TEnvironmentSet*& set)
{
    set = &EnvSet;
    return true;
}

// Lights nothing: no ambient colour and no suns. Draw is the switch behind HasEnvironment, which
// SetScene turns off for one frame while it swaps the units.
class TWorld : public IRenderEnvironment {
public:
    bool HasEnvironment() override { return Draw; }
    bool GetAmbient(TD3DColor&) override { return false; }
    int32_t GetSunCount() override { return 0; }
    void GetSun(int32_t, TD3DXVector3&, TD3DXColor&, TD3DColor&) override {}
    bool Draw = true;
};

// A plain unit drawing its one render object with its world matrix.
class TPlainUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TPlainUnit)
    void RenderSelf() override
    {
        // A hidden unit, or one without render objects, leaves before the count is raised, so it
        // adds nothing to Drawn.
        if (!_Is(BRU_VISIBLE) || !ROList) return;
        d3dd->SetTransform(D3DTS_WORLD, &World_._11);
        for (TRenderObject* ro : *ROList) ro->Render();
        TEngine->IncRenderCount();
    }
};

class TBench {
public:
    bool Init()
    {
        // Without an adapter Init ends here, before it points any global at this object.
        benchkit::AskDevice(Size, Size);
        if (!benchkit::HasGLAdapter()) return false;
        RE_InstallSceneUnits();
        Lua_.Init();
        LuaMachine = &Lua_;
        // The script side needs a length function that takes nil as 0, and a mesh table with an
        // entry for "ship", the name SetScene loads.
        Lua_.RunCommand("function length(t) if t == nil then return 0 end return table.getn(t) end mesh = {ship = {}}");
        Dir_ = "/tmp/yorv_bench_ship";
        std::system(("mkdir -p " + Dir_).c_str());
        // The stream is a temporary, closed at the end of this statement, so the model is fully on
        // disk before anything loads it.
        std::ofstream(Dir_ + "/ship.cm", std::ios::binary) << ModelBytes();
        Table_ = new TTable(Dir_);
        GameMeshTable = Table_;
        RE_GetEnvironmentHook = &EnvHook;
        RE_GetEnvironmentSetHook = &EnvSetHook;

        if (!(Root_ = benchkit::StartRoot())) return false;
        Camera_ = benchkit::NewCamera({0, 0, 0}, {1, 0, 0});
        benchkit::ShowThrough(Root_, Camera_);
        RenderEnvironment = &World_;
        return true;
    }
    // n units of one kind in a grid in front of the camera, near and far, so
    // both levels of detail are drawn.
    void SetScene(int n, bool ships)
    {
        // Clears the last run's units so that scenes do not add up. The cursor stays, and empty
        // slots in the child list are skipped.
        for (TBaseRenderUnit* unit : Root_->ChildsBRU)
            if (unit && unit->GetName() != "cursor") unit->ReleaseSelf();
        World_.Draw = false;
        DrawFrame();
        World_.Draw = true;
        EODestroyManager().Process();
        for (int i = 0; i < n; ++i) {
            TD3DXMatrix m = IdentityMatrix;
            // Ten depths from 4 to 364 along the camera's axis, on a 32 by 32 grid across it. Unit
            // 35 lands at 204, -13, -15; up to 1000 units no two share a place.
            m._41 = 4 + float(i % 10) * 40;
            m._42 = float(i % 32) - 16;
            m._43 = float(i / 32 % 32) - 16;
            TBaseRenderUnit* unit = nullptr;
            if (ships) {
                unit = ShipClass::Class().Init(Root_);
                unit->LoadModel("ship", "ship", nullptr);
            } else {
                unit = TPlainUnit::Class().Init(Root_);
                unit->_Set(BRU_SOLID);
                // Takes "base" by name, so a plain unit draws the 64-triangle mesh at any
                // distance, from the same file the ships load.
                unit->AddRO(CMTreeManager().GetCMTree(Dir_ + "/ship.cm")->CreateRO("base", 0, 0));
            }
            unit->SetLocalMatrix(m);
            Root_->AddChild(unit);
        }
        Root_->SmartTransform(nullptr);
    }
    void DrawFrame()
    {
        Root_->BeginScene();
        // World matrices must be current before RenderFrame, since TPlainUnit hands World_ to the
        // device as it stands.
        Root_->SmartTransform(nullptr);
        Root_->RenderFrame();
        Root_->EndScene();
        Root_->Present();
        glbase::FinishCurrentContext();
    }
    int32_t Drawn() const { return Root_->GetRenderCount(); }
    TBaseRenderUnit* Root() const { return Root_; }

private:
    // Init gives out the addresses of Lua_ and World_ through the globals LuaMachine and
    // RenderEnvironment, so this object must stay where it is for as long as those are used.
    TLuaMachine Lua_;
    std::string Dir_;
    TTable* Table_ = nullptr;
    TEngineClass* Root_ = nullptr;
    CameraClass* Camera_ = nullptr;
    TWorld World_;
};

void Draw(benchmark::State& state, bool ships)
{
    TBench* b = benchkit::WorldOrSkip<TBench>(state, "no OpenGL device (run with SDL_VIDEODRIVER=offscreen)");
    if (!b) return;
    b->SetScene(int(state.range(0)), ships);
    // One frame outside the timing takes the new scene's first-draw costs.
    b->DrawFrame();
    for (auto _ : state) b->DrawFrame();
    state.counters["drawn"] = b->Drawn();
    // The rate divides by the benchmark's measured time, which is processor time here because real
    // time is not asked for: 10 ms a frame shows as 100.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ShipsWithLevelsOfDetail(benchmark::State& state)
{
    Draw(state, true);
}
void BM_PlainUnitsOneRenderObject(benchmark::State& state)
{
    Draw(state, false);
}
BENCHMARK(BM_ShipsWithLevelsOfDetail)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUnitsOneRenderObject)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The tree is cached after the first build: every later build reads no file.
void BM_ShipBuildFromCachedTree(benchmark::State& state)
{
    TBench* b = benchkit::WorldOrSkip<TBench>(state, "no OpenGL device (run with SDL_VIDEODRIVER=offscreen)");
    if (!b) return;
    for (auto _ : state) {
        // The ship names the root as its parent but is not passed to AddChild, and no frame is
        // drawn. The time covers both the build and the discard.
        TBaseRenderUnit* ship = ShipClass::Class().Init(b->Root());
        ship->LoadModel("ship", "ship", nullptr);
        if (ship->DiscardBRU()) ship->Free();
    }
    // Runs once after the loop, so work left to the destroy manager stays out of the timing.
    EODestroyManager().Process();
}
BENCHMARK(BM_ShipBuildFromCachedTree)->Unit(benchmark::kMicrosecond);

}  // namespace
