#pragma once
// Ship assembly in tests: a mesh table of plain nodes, a generated CM model
// ("base" with a level of detail, helpers, slot objects, a light, a sphere),
// an environment behind the render engine's look-ups, and the scene's unit
// classes installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "render/CMTestKit.h"
#include "render/RE_CMTree.h"
#include "render/RE_FXServices.h"
#include "render/RE_MeshTable.h"
#include "render/RE_SceneLinks.h"
#include "scene/RE_Ship.h"
#include "support/TestSupport.h"

namespace shiptest {

class TNode : public TEngineObject {
public:
    std::string Name, Text;
    std::vector<TNode*> Kids;
    TEngineObject* Link = nullptr;
};

// Records by model name; values and lists as child nodes.
class TMeshTable : public IGameMeshTable {
public:
    ~TMeshTable()
    {
        for (TNode* n : Owned_) n->Free();
    }
    TNode* Add(const std::string& model, const std::string& file, const std::string& path)
    {
        TNode* r = New(model, "");
        r->Kids = {New("name", file), New("path", path), New("defect", ""), New("rays", "")};
        Records[model] = r;
        return r;
    }
    // A ray group of model with its strings.
    void AddRays(const std::string& model, const std::string& group, const std::vector<std::string>& rays)
    {
        TNode* list = static_cast<TNode*>(GetChild(Records[model], "rays"));
        TNode* g = New(group, "");
        for (const std::string& s : rays) g->Kids.push_back(New("", s));
        list->Kids.push_back(g);
    }
    // A record of the list key of model (the list made on first use), its
    // values in order.
    TNode* AddRecord(const std::string& model, const std::string& key,
                     const std::vector<std::pair<std::string, std::string>>& values)
    {
        auto* list = static_cast<TNode*>(GetChild(Records[model], key));
        if (!list) {
            list = New(key, "");
            Records[model]->Kids.push_back(list);
        }
        TNode* r = New("r" + std::to_string(list->Kids.size()), "");
        for (const auto& [k, v] : values) r->Kids.push_back(New(k, v));
        list->Kids.push_back(r);
        return r;
    }
    void SetValue(const std::string& model, const std::string& key, const std::string& text)
    {
        static_cast<TNode*>(GetChild(Records[model], key))->Text = text;
    }
    TEngineObject* GetMesh(const std::string& model) override
    {
        auto it = Records.find(model);
        if (it == Records.end()) {
            ReportError("TGameMeshTable.Get: no mesh " + model, "mhl");
            return nullptr;
        }
        return it->second;
    }
    TEngineObject* GetChild(TEngineObject* node, const std::string& name) override
    {
        if (!node) return nullptr;
        for (TNode* k : static_cast<TNode*>(node)->Kids)
            if (k->Name == name) return k;
        return nullptr;
    }
    std::vector<TEngineObject*> GetChildren(TEngineObject* node) override
    {
        auto& kids = static_cast<TNode*>(node)->Kids;
        return {kids.begin(), kids.end()};
    }
    std::string GetNodeName(TEngineObject* node) override { return node ? static_cast<TNode*>(node)->Name : ""; }
    std::string GetNodeClass(TEngineObject*) override { return "TNode"; }
    std::string GetText(TEngineObject* node) override { return static_cast<TNode*>(node)->Text; }
    float GetFloat(TEngineObject* node) override
    {
        return node ? std::strtof(static_cast<TNode*>(node)->Text.c_str(), nullptr) : 0.0f;
    }
    void SetText(TEngineObject* node, const std::string& text) override { static_cast<TNode*>(node)->Text = text; }
    TEngineObject* GetBSContainer(TEngineObject* mesh) override { return static_cast<TNode*>(mesh)->Link; }
    void SetBSContainer(TEngineObject* mesh, TEngineObject* c) override { static_cast<TNode*>(mesh)->Link = c; }
    std::string GetSetting(const std::string& key) override { return Settings[key]; }

    std::map<std::string, TNode*> Records;
    std::map<std::string, std::string> Settings;

private:
    TNode* New(const std::string& name, const std::string& text)
    {
        auto* n = new TNode();
        n->Name = name;
        n->Text = text;
        Owned_.push_back(n);
        return n;
    }
    std::vector<TNode*> Owned_;
};

// The model: "base" and "base_lod_50", helpers "nose" and "tail", slot
// objects "slot01", "mesh:beam02" and "Mesh:laser7", light "lamp1", sphere "bs1".
inline std::string ShipModelBytes()
{
    using cmkit::F;
    using cmkit::Join;
    using cmkit::MatrixWords;
    cmkit::TCMFile f;
    f.Scene("ship");
    f.ObjectBegin("base", "", MatrixWords(), {0, 0, 0, F(-2), F(-1), F(-1), F(2), F(1), F(1)});
    f.VertexList({{-2, -1, -1, 0, 0, 1, 0, 0}, {2, -1, 1, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}});
    f.IndexList({0, 1, 2});
    f.End(0x8);
    f.Triangle("base_lod_50");
    f.ObjectBegin("slot01", "", MatrixWords(5, 0, 0));
    f.End(0x8);
    f.ObjectBegin("mesh:beam02", "", MatrixWords(0, 3, 0));
    f.End(0x8);
    f.ObjectBegin("Mesh:laser7", "", MatrixWords(0, -3, 0));
    f.End(0x8);
    f.Chunk(0x8000);
    f.Chunk(0x800, Join({{f.S("nose"), f.S("nose_2"), F(4), F(0), F(0)}, MatrixWords(4, 0, 0)}), {}, 0);
    f.Chunk(0x1000);
    f.Chunk(0x800, Join({{f.S("tail"), f.S("tail_2"), F(-4), F(0), F(0)}, MatrixWords(-4, 0, 0)}), {}, 0);
    f.Chunk(0x1000);
    f.Chunk(0x10000);
    f.Chunk(0x40000);
    f.Chunk(0x100000, {f.S("lamp1"), f.S("lamp1_2"), F(1), F(2), F(3), 0, F(1), F(1), F(1), F(1)});
    f.End(0x200000);
    f.End(0x80000);
    f.Chunk(0x800000, Join({{f.S("bs1"), f.S("bs1_2"), F(1), F(0), F(0), F(1.5f)}, MatrixWords(1, 0, 0)}));
    f.StringTable().Eof();
    return f.Bytes();
}

// A gun model: "cannon" (or "base" and a "cannon" placed at x = 2), muzzle
// helpers "weapon" (0, 0, 3), "weapon_out" (1, 0, 0), "weapon1" (0, 1, 0)
// and "weapon2" (0, 0, 1) past the gap, one sphere of radius 0.5.
inline std::string GunModelBytes(bool turret)
{
    using cmkit::F;
    using cmkit::Join;
    using cmkit::MatrixWords;
    cmkit::TCMFile f;
    f.Scene("gun");
    if (turret) {
        f.Triangle("base");
        f.ObjectBegin("cannon", "", MatrixWords(2, 0, 0));
        f.VertexList({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}});
        f.IndexList({0, 1, 2});
        f.End(0x8);
    } else {
        f.Triangle("cannon");
    }
    f.Chunk(0x8000);
    const struct {
        const char* Name;
        float X, Y, Z;
    } helpers[] = {{"weapon", 0, 0, 3}, {"weapon_out", 1, 0, 0}, {"weapon1", 0, 1, 0}, {"weapon2", 0, 0, 1}};
    for (const auto& h : helpers) {
        f.Chunk(0x800,
                Join({{f.S(h.Name), f.S(std::string(h.Name) + "_2"), F(h.X), F(h.Y), F(h.Z)},
                      MatrixWords(h.X, h.Y, h.Z)}),
                {}, 0);
        f.Chunk(0x1000);
    }
    f.Chunk(0x10000);
    f.Chunk(0x40000);
    f.End(0x200000);
    f.End(0x80000);
    f.Chunk(0x800000, Join({{f.S("bs1"), f.S("bs1_2"), F(0), F(0), F(0), F(0.5f)}, MatrixWords()}));
    f.StringTable().Eof();
    return f.Bytes();
}

// Builds unit from model with flags through a builder, which is freed also
// when a fatal report throws.
inline void BuildUnit(TBaseRenderUnit* unit, uint32_t flags, const std::string& unitName, const std::string& model)
{
    auto* b = new BRUBuilderClass();
    b->Init(unit, flags, unitName, model);
    try {
        b->Build();
    } catch (...) {
        b->Free();
        throw;
    }
    b->Free();
}

// The environment the builder asks for: black emissive light, no sky.
inline TEnvironmentSet& TestEnvSet()
{
    static TEnvironmentSet set;
    return set;
}
inline bool TestEnv(TEnvironmentClass*& env)
{
    static char marker;
    env = reinterpret_cast<TEnvironmentClass*>(&marker);
    return true;
}
inline bool TestEnvSetHook(TEnvironmentSet*& set)
{
    set = &TestEnvSet();
    return true;
}

// The sprite template the model's lamps copy ("fx_simple_lamp", here a bare
// unit), for the scope's life.
class TLampTemplateScope {
public:
    TLampTemplateScope()
    {
        Template_ = TBaseRenderUnit::Class().Init(nullptr);
        Template_->SetName("fx_simple_lamp");
        FXTemplateList().push_back(Template_);
    }
    ~TLampTemplateScope()
    {
        std::erase(FXTemplateList(), Template_);
        if (Template_->DiscardBRU()) Template_->Free();
    }
    TLampTemplateScope(const TLampTemplateScope&) = delete;
    TLampTemplateScope& operator=(const TLampTemplateScope&) = delete;

private:
    TBaseRenderUnit* Template_;
};

// Lua, the mesh table with model "hc" from a saved model file, the
// environment, and the scene's classes.
class TShipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RE_InstallSceneUnits();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        M.RunCommand("function length(t) if t == nil then return 0 end return table.getn(t) end mesh = {hc = {}}");
        Dir = yorv_test::MakeTempDir();
        yorv_test::WriteText(Dir + "/hc_hull.cm", ShipModelBytes());
        Table.Add("hc", "hc_hull", Dir);
        GameMeshTable = &Table;
        RE_GetEnvironmentHook = &TestEnv;
        RE_GetEnvironmentSetHook = &TestEnvSetHook;
        TestEnvSet() = TEnvironmentSet{};
        Lamps = std::make_unique<TLampTemplateScope>();
    }
    void TearDown() override
    {
        Lamps.reset();
        RE_GetEnvironmentHook = nullptr;
        RE_GetEnvironmentSetHook = nullptr;
        GameMeshTable = nullptr;
        CMTreeManager().Clear();
        EODestroyManager().Process();
        LuaMachine = nullptr;
    }
    std::string Dir;
    TMeshTable Table;
    TLuaMachine M;
    std::unique_ptr<TLampTemplateScope> Lamps;
};

}  // namespace shiptest
