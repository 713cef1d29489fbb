/*
 * Sets up, for each test, a small world that planet system code can load into, and takes it apart
 * again in a fixed order. TWorldFile chains chunks into CM bytes that are saved under Dir, and
 * entries in the Lua table mesh lead the loading code to them. Code under test reaches the fixture
 * through the global world links, whose lambdas work on PlanetSystem, Deletes and Console. Units
 * are freed before the managers are emptied, and the saved links go back before the fixture ends,
 * because the lambdas hold its address.
 */
#pragma once
// A world to test planet systems in: the root, a recording device, a Lua
// host with the mesh and fx tables, fog templates, CM files written into a
// temp folder, and the world links pointing at the test's planet system.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "render/CMTestKit.h"
#include "render/BRUTestKit.h"
#include "render/DeviceKit.h"
#include "render/RE_FXServices.h"
#include "render/RE_SceneLinks.h"
#include "render/RE_TEngine.h"
#include "render/RootTestKit.h"
#include "render/TextureKit.h"
#include "scene/RE_Environment.h"
#include "scene/RE_Helper.h"
#include "scene/WE_PlanetSystem.h"
#include "support/TestSupport.h"

namespace worldkit {

using cmkit::F;

// A CM file with the records the world reads.
class TWorldFile : public cmkit::TCMFile {
public:
    TWorldFile& Helpers(const std::vector<std::pair<std::string, TD3DXVector3>>& list)
    {
        // The list is bracketed by 0x8000 and 0x10000, which are written even when it is empty.
        // Each helper's position goes in twice, as plain fields and in its matrix, and the two
        // must agree.
        Chunk(0x8000);
        for (const auto& [name, p] : list) {
            std::vector<uint32_t> f = {S(name), 0, F(p.x), F(p.y), F(p.z)};
            for (uint32_t w : cmkit::MatrixWords(p.x, p.y, p.z)) f.push_back(w);
            Chunk(0x800, f);
            Chunk(0x1000);
        }
        // Chunk returns the base type, so the cast restores TWorldFile and the calls can go on
        // chaining. It holds because the object is this one; the other record writers do the same.
        return static_cast<TWorldFile&>(Chunk(0x10000));
    }
    struct TLight {
        std::string Name;
        TD3DXVector3 Position;
        TD3DXColor Colour;
    };
    TWorldFile& Lights(const std::vector<TLight>& list)
    {
        // Same shape as Helpers: an outer pair, 0x40000 and 0x80000, around one 0x100000 and
        // 0x200000 pair for each light.
        Chunk(0x40000);
        for (const auto& l : list) {
            Chunk(0x100000, {S(l.Name), 0, F(l.Position.x), F(l.Position.y), F(l.Position.z), 0, F(l.Colour.r),
                             F(l.Colour.g), F(l.Colour.b), F(l.Colour.a)});
            Chunk(0x200000);
        }
        return static_cast<TWorldFile&>(Chunk(0x80000));
    }
    TWorldFile& Sphere(const std::string& name, const TD3DXVector3& c, float radius)
    {
        // A sphere has no surrounding section and no closing chunk: six words, then the matrix, in
        // a single chunk.
        std::vector<uint32_t> f = {S(name), 0, F(c.x), F(c.y), F(c.z), F(radius)};
        for (uint32_t w : cmkit::MatrixWords(c.x, c.y, c.z)) f.push_back(w);
        return static_cast<TWorldFile&>(Chunk(0x800000, f));
    }
    // An object with a matrix of its own.
    TWorldFile& Object(const std::string& name, std::vector<uint32_t> matrix = cmkit::MatrixWords())
    {
        // The mesh is the same for each object, a right triangle with unit legs in the z = 0 plane
        // and normals along +z; only name and matrix vary.
        ObjectBegin(name, "", std::move(matrix));
        VertexList({{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}});
        IndexList({0, 1, 2});
        return static_cast<TWorldFile&>(End(0x8));
    }
};

// A fog cloud template: an effect unit with a size.
class TFogUnit : public TBaseRenderUnit, public ISize {
    YORV_BRU_CLASS(TFogUnit)
public:
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        // The cast matters: with two bases the ISize part lies at another address than the unit,
        // and the caller reads the void pointer as ISize.
        if (iid == IID_ISize) {
            *out = static_cast<ISize*>(this);
            return true;
        }
        return TBaseRenderUnit::QueryInterface(iid, out);
    }
    void SetSize(float size) override { Size = size; }
    float GetSize() override { return Size; }
    float Size = 0;

protected:
    ~TFogUnit() override = default;
};

// A template without the size interface.
class TSizelessUnit : public TBaseRenderUnit {
    YORV_BRU_CLASS(TSizelessUnit)
protected:
    ~TSizelessUnit() override = default;
};

class TWorldTest : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the rest of this fixture lives
        // inside it.
        devkit::TRecordTest::SetUp();
        RE_InstallHelperMakers();
        WE_InstallEnvironmentHooks();
        Data.Make();
        Data.Write("textures/Stars/skystar.bmp", texkit::Bmp(2, 2, 0xFFFFFFFF));
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root;
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        // Here length counts by pairs, so entries with string keys count too; table.getn would
        // miss them. Both tables start empty and tests fill them.
        Lua.RunCommand("function length(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end "
                       "mesh = {} fx = {}");
        // Inside the data folder: a second temp folder of the test would empty it.
        Dir = Data.Dir + "world";
        std::filesystem::create_directories(Dir);
        auto& links = WorldLinks();
        // links is a reference to the global object, so a copy is kept to put back in TearDown.
        Saved = links;
        // Without a planet system the out pointer becomes null and the answer is false.
        links.GetPlanetSystem = [this](WEPlanetSystemClass*& p) {
            p = PlanetSystem;
            return p != nullptr;
        };
        // The old system goes first. The new one is stored before LoadFromFile, so code that asks
        // for the planet system during loading already finds it.
        links.LoadPlanetSystem = [this](const std::string& path) {
            UnloadPlanetSystem();
            PlanetSystem = static_cast<WEPlanetSystemClass*>(WEPlanetSystemClass::Class().Init(nullptr));
            PlanetSystem->LoadFromFile(path);
        };
        links.UnloadPlanetSystem = [this] { UnloadPlanetSystem(); };
        links.DeleteGameObjects = [this] { ++Deletes; };
        links.ConsoleMessage = [this](const std::string& t) { Console.push_back(t); };
    }
    void TearDown() override
    {
        if (HasFailure()) std::fprintf(stderr, "reports:\n%s", roottest::ReportsText().c_str());
        // The planet system goes while Root, Lua and the links still stand, since freeing it may
        // call on them.
        UnloadPlanetSystem();
        for (TBaseRenderUnit* t : Templates) {
            // A template leaves the global list before it is discarded, so the list never holds a
            // dead pointer. Free is called only where DiscardBRU returns true.
            std::erase(FXTemplateList(), t);
            if (t->DiscardBRU()) t->Free();
        }
        if (Root->DiscardBRU()) Root->Free();
        TEngine = nullptr;
        EODestroyManager().Process();
        CMTreeManager().Clear();
        Data.Drop();
        // Drops the lambdas that captured this fixture; left in place they would point to a dead
        // object in the next test.
        WorldLinks() = Saved;
        LuaMachine = nullptr;
        devkit::TRecordTest::TearDown();
    }
    void UnloadPlanetSystem()
    {
        if (!PlanetSystem) return;
        // The member is cleared before Free, so a look-up during destruction finds no system and a
        // nested unload returns at once.
        WEPlanetSystemClass* p = PlanetSystem;
        PlanetSystem = nullptr;
        p->Free();
    }
    template <class T = TFogUnit>
    T* AddTemplate(const std::string& name)
    {
        auto* t = static_cast<T*>(T::Class().Init(nullptr));
        t->SetName(name);
        // The global list makes the template findable; Templates remembers it so that TearDown can
        // take it out and discard it.
        FXTemplateList().push_back(t);
        Templates.push_back(t);
        return t;
    }
    std::string Path(const std::string& name) const { return Dir + "/" + name; }
    // The sky model every environment here draws: base, skytops, one star.
    void SaveSkyModel(const std::string& name = "skymodel.cm")
    {
        TWorldFile f;
        f.Scene("skymodel");
        f.Object("base").Object("skytops").Object("STAR_1");
        f.StringTable().Eof();
        f.Save(Path(name));
    }
    // A planet system file: a sky object, its entry in mesh, and more.
    void SetSkyEntry(const std::string& sky, const std::string& extra = "")
    {
        // sky and Dir are quoted for Lua, but extra goes in as raw Lua fields: "size = 2" gives {
        // path = ..., name = "skymodel.cm", size = 2 }. The fixed file name matches the default of
        // SaveSkyModel, and a second call for the same sky replaces the whole entry.
        Lua.RunCommand("mesh[" + LuaQuote(sky) + "] = { path = " + LuaQuote(Dir) +
                       ", name = \"skymodel.cm\"" + (extra.empty() ? "" : ", " + extra) + " }");
    }
    std::vector<TBaseRenderUnit*> RootChildren(const TBRUClass& cls) const
    {
        std::vector<TBaseRenderUnit*> out;
        // The child list may hold null entries, which are skipped. Only the exact class counts;
        // units of derived classes are left out.
        for (TBaseRenderUnit* c : Root->ChildsBRU)
            if (c && IsExactClass(c, cls)) out.push_back(c);
        return out;
    }

    TEngineClass* Root = nullptr;
    texkit::TDataFolder Data;
    TLuaMachine Lua;
    std::string Dir;
    WEPlanetSystemClass* PlanetSystem = nullptr;
    std::vector<TBaseRenderUnit*> Templates;
    std::vector<std::string> Console;
    int Deletes = 0;
    TWorldLinks Saved;
};

}  // namespace worldkit
