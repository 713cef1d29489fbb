// Lamps from a model: one per flare record of the mesh table (mode words
// exact, placed and coloured by the model's light of their name, the texture
// loaded once and reused by handle, a stale handle loading again), one
// steady lamp per CM light, the helpers' debug lamps, and "poorfx".
#include <gtest/gtest.h>

#include "fx/FX_Particles.h"
#include "fx/SpriteKit.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Helper.h"
#include "scene/RE_Lamp.h"
#include "scene/ShipTestKit.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

class Flares : public spritekit::TSpriteTest {
protected:
    // Builds what the lamp loaders depend on: the lamp class, the helper makers, the lamp's
    // particle template, a texture file and a model. The model must be on disk before GetCMTree
    // reads it. The global mesh table points at this fixture's own Table, so a test changes the
    // loaders' input by editing Table.
    void SetUp() override
    {
        TSpriteTest::SetUp();
        RE_InstallLampClass();
        RE_InstallHelperMakers();
        Run("fx.fx_simple_lamp = {id = 'fx_simple_lamp', type = 'particle'} fxorder = {'fx_simple_lamp'}");
        LoadFxTemplates();
        Data.Write("textures/flare.bmp", texkit::Bmp(2, 2, 0xFFFFFFFF));
        Dir = Data.Dir + "models";
        std::filesystem::create_directories(Dir);
        yorv_test::WriteText(Dir + "/hc_hull.cm", shiptest::ShipModelBytes());
        Table.Add("hc", "hc_hull", Dir);
        Table.Settings["poorfx"] = "0";
        GameMeshTable = &Table;
        Tree = CMTreeManager().GetCMTree(Dir + "/hc_hull.cm");
        Unit = brutest::Make(Root, "unit");
    }
    void TearDown() override
    {
        // The fixture's reference to the tree goes before the manager's cache is cleared, and both
        // go before the base class takes the rest down.
        Tree.reset();
        CMTreeManager().Clear();
        TSpriteTest::TearDown();
        RE_LampClass = nullptr;
    }
    // Adds one flare record and returns it, so that a test can read back what the loader writes
    // into it. Phase, dynamic, frequency and size all have different values, so a loader that
    // mixed two of them up would fail the checks.
    shiptest::TNode* Flare(const std::string& name, const std::string& mode, const std::string& texture = "",
                           const std::string& handle = "")
    {
        return Table.AddRecord("hc", "flares",
                               {{"max_point_name", name},
                                {"texture", texture},
                                {"texture_interface", handle},
                                {"animation", mode},
                                {"phase", "0.5"},
                                {"dynamic", "2"},
                                {"frequency", "3"},
                                {"size", "4"}});
    }
    // Keeps the order of the unit's children, which the tests use to match lamps to records and to
    // find the newest lamp at the end.
    std::vector<TLampClass*> Lamps() const
    {
        std::vector<TLampClass*> out;
        for (TBaseRenderUnit* c : Unit->ChildsBRU)
            if (auto* l = dynamic_cast<TLampClass*>(c)) out.push_back(l);
        return out;
    }
    // The texture sits on the particle below the lamp, not on the lamp itself. Null means either
    // that there is no particle or that the particle has no texture, so tests that expect a
    // texture check for null first.
    static ITexture* TextureOf(TLampClass* lamp)
    {
        for (TBaseRenderUnit* c : lamp->ChildsBRU)
            if (auto* p = dynamic_cast<FXParticleClass*>(c)) return p->GetTexture();
        return nullptr;
    }
    // The "?" for a missing key cannot be taken for a handle, which is written as digits, nor for
    // an empty value.
    static std::string Text(shiptest::TNode* record, const std::string& key)
    {
        for (shiptest::TNode* k : record->Kids)
            if (k->Name == key) return k->Text;
        return "?";
    }
    size_t TextureNodes() const { return TextureManager()->Nodes().size(); }

    std::string Dir;
    shiptest::TMeshTable Table;
    TCMTreeRef Tree;
    TBaseRenderUnit* Unit = nullptr;
};

// The three records name the same light and differ only in their mode word, so lamp i must show
// the bit of case i and otherwise the same settings. The model's light stands at (1, 2, 3), of
// which x and z are checked here.
TEST_F(Flares, ModeWordsPickTheModeAndTheRecordItsSettings)
{
    struct Case {
        const char* mode;
        uint64_t bit;
    };
    const Case cases[] = {{"SINUS", LAMP_SINUS}, {"BLINK", LAMP_BLINK}, {"STATIC", LAMP_STATIC}};
    for (const Case& c : cases) Flare("lamp1", c.mode);
    Unit->AddLampsFromMesh(Tree, "hc");
    const std::vector<TLampClass*> lamps = Lamps();
    ASSERT_EQ(lamps.size(), 3u);
    for (size_t i = 0; i < lamps.size(); ++i) {
        SCOPED_TRACE(cases[i].mode);
        TLampClass* l = lamps[i];
        EXPECT_EQ(l->GetName(), "lamp1");
        EXPECT_TRUE(l->_Is(cases[i].bit));
        EXPECT_EQ(l->_Is(LAMP_SINUS | LAMP_BLINK | LAMP_STATIC | LAMP_RANDOM), true);
        EXPECT_FLOAT_EQ(l->GetPhase(), 0.5f);
        EXPECT_FLOAT_EQ(l->GetFrequency(), 3);
        EXPECT_FLOAT_EQ(l->GetDynamicRange(), 2);
        EXPECT_FLOAT_EQ(l->GetCurSize(), 4);
        EXPECT_EQ(l->GetColor(), 0xFFFFFFFFu) << "the CM light's colour";
        EXPECT_FLOAT_EQ(l->GetLocalMatrix()._41, 1);
        EXPECT_FLOAT_EQ(l->GetLocalMatrix()._43, 3) << "at the CM light";
        EXPECT_EQ(TextureOf(l), nullptr) << "no texture named";
    }
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

TEST_F(Flares, WithoutATreeTheLampsStayAtTheOrigin)
{
    Flare("nowhere", "BLINK");
    // Without a tree there is no light to take a place from, yet the record still yields its lamp
    // and nothing is reported.
    Unit->AddLampsFromMesh(nullptr, "hc");
    ASSERT_EQ(Lamps().size(), 1u);
    EXPECT_FLOAT_EQ(Lamps()[0]->GetLocalMatrix()._41, 0);
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// Mode words are compared with their case, and an unknown word stops the load instead of falling
// back to some default mode.
TEST_F(Flares, AModeWordInAnotherCaseIsFatal)
{
    Flare("lamp1", "sinus");
    EXPECT_THROW(Unit->AddLampsFromMesh(Tree, "hc"), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_EQ(yorv_test::Reports().back().Message, "Unknown lamp mode: sinus");
}

// Three steps share one texture: the first lamp loads the file, the second lamp gets the same
// object, and a second unit finds the handle stored in the records. The node count therefore rises
// by one in the first call and stays there in the second.
TEST_F(Flares, TwoLampsLoadTheirTextureOnce)
{
    shiptest::TNode* a = Flare("lamp1", "SINUS", "flare.bmp");
    shiptest::TNode* b = Flare("lamp1", "BLINK", "flare.bmp");
    const size_t before = TextureNodes();
    Unit->AddLampsFromMesh(Tree, "hc");
    EXPECT_EQ(TextureNodes(), before + 1);
    const std::vector<TLampClass*> lamps = Lamps();
    ASSERT_EQ(lamps.size(), 2u);
    ITexture* t = TextureOf(lamps[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TextureOf(lamps[1]), t);
    // The record holds the handle as decimal text. ITexture does not offer the handle itself here,
    // so the object is reached by a cast across to TEngineObject.
    const std::string handle = std::to_string(dynamic_cast<TEngineObject*>(t)->Handle());
    EXPECT_EQ(Text(a, "texture_interface"), handle) << "kept as the texture's handle id";
    EXPECT_EQ(Text(b, "texture_interface"), handle);
    // A second model of the same mesh reuses the stored handle as well.
    TBaseRenderUnit* second = brutest::Make(Root, "second");
    second->AddLampsFromMesh(Tree, "hc");
    EXPECT_EQ(TextureNodes(), before + 1);
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

TEST_F(Flares, AStaleTextureHandleLoadsTheFileAgain)
{
    // A handle of no texture: a freed one, another kind of object, text that
    // is no number at all (the scripts can write the table).
    ITexture* gone = TextureManager()->GetTexture("general/checker.bmp", 0, true);
    ASSERT_NE(gone, nullptr);
    // The handle is read before the manager is reset, because the texture must not be touched
    // afterwards.
    const std::string goneHandle = std::to_string(dynamic_cast<TEngineObject*>(gone)->Handle());
    RE_ResetTextureManager();
    // In order: a freed texture, a live object that is no texture, digits followed by letters, a
    // negative number, and a number too large for a 32-bit handle. In each case the loader must
    // fall back to the file name and replace the stored text.
    const std::string cases[] = {goneHandle, std::to_string(Unit->Handle()), "12abc", "-5", "99999999999999"};
    for (const std::string& stale : cases) {
        SCOPED_TRACE(stale);
        shiptest::TNode* f = Flare("lamp1", "STATIC", "flare.bmp", stale);
        Unit->AddLampsFromMesh(Tree, "hc");
        // The lamps of earlier rounds stay on the unit, so the one just made is the last.
        TLampClass* lamp = Lamps().back();
        ITexture* t = TextureOf(lamp);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetName(), TextureManagerClass::KeyOf("flare.bmp"));
        EXPECT_EQ(Text(f, "texture_interface"), std::to_string(dynamic_cast<TEngineObject*>(t)->Handle()))
            << "the live texture written back";
        // Drops this round's record, so that the next call sees one flare only and makes one lamp.
        Table.Records["hc"]->Kids.pop_back();
    }
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

// These lamps come straight from the model's lights and need no flare record: the table has none
// here. The one light gives one lamp with its name, colour and place, and a small fixed size of
// 0.01.
TEST_F(Flares, EachCMLightGivesASteadyLampThatLightsItsUnit)
{
    Unit->AddLampsFromCM(Tree);
    const std::vector<TLampClass*> lamps = Lamps();
    ASSERT_EQ(lamps.size(), 1u);
    TLampClass* l = lamps[0];
    EXPECT_EQ(l->GetName(), "lamp1");
    EXPECT_TRUE(l->_Is(LAMP_STATIC));
    EXPECT_TRUE(l->_Is(BRU_VISIBLE));
    EXPECT_FLOAT_EQ(l->GetCurSize(), 0.01f);
    EXPECT_FLOAT_EQ(l->GetDynamicValue(), 1.0f);
    EXPECT_EQ(l->GetColor(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(l->GetLocalMatrix()._42, 2);
    Unit->AddLampsFromCM(nullptr);
    EXPECT_EQ(Lamps().size(), 1u) << "no tree, no lamps";
}

// The helper units must exist before ShowHelperLamps, which hangs one lamp on each. The lamps are
// numbered in helper order, hl0 for "nose" and hl1 for "tail", and the argument becomes their
// size.
TEST_F(Flares, HelperLampsMarkEveryHelper)
{
    Unit->AddHelpersFromCM(Tree);
    Unit->ShowHelperLamps(3);
    for (const char* name : {"nose", "tail"}) {
        TBaseRenderUnit* h = nullptr;
        ASSERT_TRUE(Unit->GetHelper(name, h));
        ASSERT_EQ(h->ChildsBRU.size(), 1u) << name;
        auto* lamp = dynamic_cast<TLampClass*>(h->ChildsBRU[0]);
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->GetName(), std::string(name) == "nose" ? "hl0" : "hl1");
        EXPECT_FLOAT_EQ(lamp->GetCurSize(), 3);
        EXPECT_FLOAT_EQ(lamp->GetLocalMatrix()._41, 0) << "at the helper itself";
    }
}

// With "poorfx" on, both loaders still create their lamps, one from the record and one from the
// model's light, but mark them dead straight away. They stay among the unit's children until the
// clean-up below runs, so a caller may still meet them in that time.
TEST_F(Flares, PoorEffectsReleaseEveryLampAtOnce)
{
    Table.Settings["poorfx"] = "1";
    Flare("lamp1", "SINUS", "flare.bmp");
    Unit->AddLampsFromMesh(Tree, "hc");
    Unit->AddLampsFromCM(Tree);
    const std::vector<TLampClass*> lamps = Lamps();
    ASSERT_EQ(lamps.size(), 2u);
    for (TLampClass* l : lamps) EXPECT_TRUE(l->_Is(BRU_DEAD));
    Root->CleanAndRemoveZeroElementsFromChildsBRUList();
    EODestroyManager().Process();
    // The children are listed afresh because the pointers gathered above are no longer valid after
    // the destroy pass.
    EXPECT_TRUE(Lamps().empty());
    EXPECT_TRUE(yorv_test::Reports().empty()) << roottest::ReportsText();
}

}  // namespace
