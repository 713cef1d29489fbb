// Particle templates from the script table fx: keys, frames, meshes, the
// controller, copies and the pool.
#include <gtest/gtest.h>

#include "fx/FX_Particles.h"
#include "fx/SpriteKit.h"
#include "scene/CollisionKit.h"

namespace {

// Writes particle entries into the script tables and checks the templates, copies and reused pool
// units that come of them. Load puts an entry into fx, appends its id to fxorder and runs the
// library load; LoadFails wraps it for entries that must stop the load and hands back the report
// text. Copy spawns from a template under Root. The reuse tests release such a copy, sweep Root's
// child list and run the destroy manager, in that order, before they ask BRUMan for the next unit
// and expect the same slot.
class ParticleLoad : public spritekit::TSpriteTest {
protected:
    // fx[id] = { <fields> } with id and type "particle", then the library.
    FXParticleClass* Load(const std::string& id, const std::string& fields)
    {
        // The fields are pasted into the Lua source as they stand. An empty string leaves a
        // trailing comma before the brace, which Lua allows in a table, so Load("p", "") is a
        // valid call.
        Run("fx[\"" + id + "\"] = { id = \"" + id + "\", type = \"particle\", " + fields + " } table.insert(fxorder, \"" +
            id + "\")");
        LoadFxTemplates();
        // The cast gives null for a template of another class, so a test can assert on the result
        // before using it.
        return dynamic_cast<FXParticleClass*>(Template(id));
    }
    // Runs the load and answers the one report it ends with.
    std::string LoadFails(const std::string& id, const std::string& fields)
    {
        // Older reports are dropped first, so that back() below belongs to this load. An empty
        // answer means the load threw without reporting.
        yorv_test::Reports().clear();
        EXPECT_THROW(Load(id, fields), EShutdownRequested) << id;
        std::string text = yorv_test::Reports().empty() ? "" : yorv_test::Reports().back().Message;
        yorv_test::Reports().clear();
        return text;
    }
    FXParticleClass* Copy(FXParticleClass* templ)
    {
        return static_cast<FXParticleClass*>(Root->SpawnEffect(templ, nullptr));
    }
    void WriteFrames(const std::string& stem, int n)
    {
        for (int i = 0; i < n; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%04d.bmp", stem.c_str(), i);
            Data.Write(std::string("textures/") + name, texkit::Bmp(1, 1, 0xFFFFFFFFu));
        }
    }
};

TEST_F(ParticleLoad, KeysOfATemplate)
{
    Data.Write("textures/fx/glow.bmp", texkit::Bmp(1, 1, 0xFFFFFFFFu));
    FXParticleClass* p = Load("glow", "texture = \"fx/glow\", StartSize = \"2\", EndSize = \"6.5\"");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTextureName(), "fx/glow");
    ASSERT_NE(p->GetTexture(), nullptr);
    EXPECT_EQ(p->GetStartSize(), 2);
    EXPECT_EQ(p->GetEndSize(), 6.5f);
    EXPECT_EQ(p->GetColorController(), nullptr);
    EXPECT_EQ(p->GetFrames(), nullptr);
}

TEST_F(ParticleLoad, ConfigurationFaults)
{
    struct TRow {
        const char* Id;
        const char* Fields;
        const char* Text;
    };
    // The two file name rows turn on the character at length - 3, counted from one. In
    // "fx/spark0000.bmp", 16 characters long, place 13 is the dot; with the extra x the length is
    // 17 and place 14 is the b. "bmp" gives place 0, where there is no character, and must be
    // reported as well.
    const TRow rows[] = {
        {"cc", "ColorController = \"Rainbow\"", "FXParticleClass.CreateFromLua: unknown fx[\"cc\"].ColorController: Rainbow"},
        {"cd", "ColorController = \"CameraDist\"",
         "FXParticleClass.CreateFromLua: fx[\"cd\"].CameraDistFactor must be declared"},
        {"ext", "textures = \"fx/spark0000.bmpx\"", "length(str)-3]<>\".\": fx/spark0000.bmpx"},
        {"short", "textures = \"bmp\"", "length(str)-3]<>\".\": bmp"},
    };
    for (const TRow& r : rows) {
        // The faulty entry of the row before is still in fx and fxorder after the throw, and the
        // next load would meet it again. Both tables and the templates therefore start empty for
        // each row.
        FreeTemplates();
        Run("fx = {} fxorder = {}");
        EXPECT_EQ(LoadFails(r.Id, r.Fields), r.Text);
    }
    FreeTemplates();
    Run("fx = {} fxorder = {}");
    EXPECT_NE(LoadFails("sz", "StartSize = \"big\"").find("FXParticleClass.CreateFromLua: StartSize: sz"),
              std::string::npos);
}

TEST_F(ParticleLoad, FramesAreLoadedOnceForAHundredCopies)
{
    WriteFrames("fx/Spark", 3);  // mixed case on disk
    // Four backslashes here are two in the Lua source and one in the string Lua builds, so the
    // lookup has to cope with the separator as well as the upper case.
    FXParticleClass* templ = Load("spark", "textures = \"FX\\\\SPARK0000.bmp\"");
    ASSERT_NE(templ, nullptr);
    ASSERT_NE(templ->GetFrames(), nullptr);
    ASSERT_EQ(templ->GetFrames()->size(), 3u);
    EXPECT_EQ(templ->GetTexture(), templ->GetFrames()->back()) << "the last frame loaded";
    // Counted after the template has loaded its three frames, so a copy that loaded frames of its
    // own would show as a higher count below.
    const size_t textures = TextureManager()->Nodes().size();
    for (int i = 0; i < 100; ++i) {
        FXParticleClass* c = Copy(templ);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetFrames(), templ->GetFrames()) << "shared";
    }
    EXPECT_EQ(TextureManager()->Nodes().size(), textures);
}

TEST_F(ParticleLoad, APatternWithoutTheNumberMarkLoadsOneFrame)
{
    Data.Write("textures/fx/flash.bmp", texkit::Bmp(1, 1, 0xFFFFFFFFu));
    FXParticleClass* p = Load("flash", "textures = \"fx/flash.bmp\"");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetFrames(), nullptr);
    EXPECT_EQ(p->GetFrames()->size(), 1u);
    // The pattern has its number mark but no frame 0000 exists. The template is still made, and
    // its frame list is null, not an empty list.
    FXParticleClass* none = Load("none", "textures = \"fx/missing0000.bmp\"");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetFrames(), nullptr) << "no file, no frames";
}

TEST_F(ParticleLoad, TheControllerTravelsWithCopiesAndNotIntoTheNextUse)
{
    FXParticleClass* templ = Load("fog", "ColorController = \"CameraDist\", CameraDistFactor = \"2.5\"");
    ASSERT_NE(templ, nullptr);
    auto* controller = dynamic_cast<FXCameraDistColorController*>(templ->GetColorController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetFactor(), 2.5f);
    EXPECT_EQ(controller->GetCarrier(), templ);
    FXParticleClass* c = Copy(templ);
    auto* copied = dynamic_cast<FXCameraDistColorController*>(c->GetColorController());
    ASSERT_NE(copied, nullptr);
    // The controller points back at its carrier, so a copy needs one of its own: a shared one
    // would go on naming the template.
    EXPECT_NE(copied, controller);
    EXPECT_EQ(copied->GetCarrier(), c);
    EXPECT_EQ(copied->GetFactor(), 2.5f);
    // The handle is noted while the controller still exists. After the destroy manager has run,
    // the pointer must not be followed, but the handle can still be looked up.
    const uint32_t copiedId = copied->Handle();
    // Back to the pool: the next particle from the slot is a plain one.
    c->ReleaseSelf();
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    EXPECT_EQ(FindObjectByHandle(copiedId), nullptr);
    auto* next = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), Root));
    EXPECT_EQ(next, c) << "the same slot";
    EXPECT_EQ(next->GetColorController(), nullptr);
    next->SetColors(0xFF808080);
    next->SetLifeTime(2);
    next->Step(20);
    EXPECT_NE(next->GetColor() & 0xFFFFFF, 0u);
    // DiscardBRU answers false when it has given the unit back to its pool; a unit outside a pool
    // answers true and must then be freed by the caller.
    if (next->DiscardBRU()) next->Free();
}

TEST_F(ParticleLoad, AMeshParticleReusedForAPlainOne)
{
    const std::string models = Data.Dir + "models";
    std::filesystem::create_directories(models);
    collkit::WriteModel(models + "/rock.cm", {{"rock1", collkit::TriangleAt({0, 0, 0}), {0, 1, 2}}}, {});
    collkit::WriteModel(models + "/empty.cm", {}, {});
    Run("mesh = { rock = { path = " + LuaQuote(models) + ", name = \"rock\" }, empty = { path = " + LuaQuote(models) +
        ", name = \"empty\" } }");
    FXParticleClass* templ = Load("debris", "mesh = \"rock\"");
    ASSERT_NE(templ, nullptr);
    EXPECT_TRUE(templ->_Is(BRU_SOLID));
    EXPECT_FALSE(templ->_Is(BRU_BLENDED));
    ASSERT_EQ(templ->ChildsBRU.size(), 1u);
    FXParticleClass* c = Copy(templ);
    ASSERT_EQ(c->ChildsBRU.size(), 1u) << "the model object copied along";
    EXPECT_TRUE(c->_Is(BRU_SOLID));
    c->ReleaseSelf();
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    auto* next = static_cast<FXParticleClass*>(BRUMan->CreateUnit(FXParticleClass::Class(), Root));
    ASSERT_EQ(next, c);
    // Loading a mesh had added a child and exchanged the blended bit for the solid one. Reuse has
    // to undo both, or a plain particle would carry the rock along.
    EXPECT_TRUE(next->ChildsBRU.empty());
    EXPECT_TRUE(next->_Is(BRU_BLENDED));
    EXPECT_FALSE(next->_Is(BRU_SOLID));
    if (next->DiscardBRU()) next->Free();

    EXPECT_NE(LoadFails("hollow", "mesh = \"empty\"").find("FXParticleClass.LoadMesh: no geometry objects in"),
              std::string::npos);
}

TEST_F(ParticleLoad, ParticlesAnswerTheirInterfaces)
{
    FXParticleClass* p = Load("p", "");
    for (const TGUID* iid : {&IID_IFXColorTarget, &IID_ISize, &IID_ISpriteRender, &IID_ICameraDistance,
                             &IID_IMaterialType}) {
        void* out = nullptr;
        EXPECT_TRUE(p->QueryInterface(*iid, &out));
        EXPECT_NE(out, nullptr);
    }
    void* size = nullptr;
    p->QueryInterface(IID_ISize, &size);
    // The cast from void* is sound because QueryInterface stores the pointer to the ISize part; a
    // pointer to the whole object could have a different address.
    static_cast<ISize*>(size)->SetSize(7);
    EXPECT_EQ(p->GetSize(), 7);
    p->SetColors(0xFF8040FF);
    p->SetColorFactor(0.5f);
    EXPECT_EQ(p->GetColor(), LerpColor(0, 0xFF8040FF, 0.5f));
    void* material = nullptr;
    p->QueryInterface(IID_IMaterialType, &material);
    static_cast<IMaterialType*>(material)->SetMaterialType(4);
    EXPECT_EQ(p->GetMaterialType(), 4);
    EXPECT_EQ(p->GetSprite()->GetMaterialType(), 4);
}

}  // namespace
