// Ship assembly's helper sounds: the model's list "helpersound" spawns each
// sound at the ship's helper of its name, or on the ship, and nothing when
// the ship configuration or the sound engine says no.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fx/FX_Sound.h"
#include "render/BRUTestKit.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Ship.h"
#include "scene/ShipTestKit.h"
#include "support/RecordingSound.h"

namespace {

// Builds a ship through BRUBuilderClass with a "helpersound" list added to the model's record and
// checks which unit each sound ends up under. SetUp registers one sound template per name and
// swaps in a recording engine, and TearDown takes all of it out again. A sound's parent shows the
// outcome: the helper of its name, or the ship when the model has no such helper.
class FxHelperSounds : public shiptest::TShipTest {
protected:
    void SetUp() override
    {
        shiptest::TShipTest::SetUp();
        FX_InstallShipSounds();
        SavedSound_ = SoundEngine;
        SoundEngine = &Rec;
        Rec.GiveControllers = true;
        // "nose" names a helper of the model, "hum" none.
        for (const char* name : {"nose", "hum"}) {
            // The templates have no parent, so the fixture keeps its own list of them to free in
            // TearDown.
            TBaseRenderUnit* t = FXSoundClass::Class().Init(nullptr);
            t->SetName(name);
            FXTemplateList().push_back(t);
            Templates.push_back(t);
        }
        List = new shiptest::TNode();
        List->Name = "helpersound";
        for (const char* name : {"nose", "hum"}) {
            auto* n = new shiptest::TNode();
            n->Text = name;
            List->Kids.push_back(n);
        }
        // Build passes the same "hc" to the builder, which is how the list reaches the ship.
        Table.Records["hc"]->Kids.push_back(List);
    }
    void TearDown() override
    {
        // The ship goes first, while the templates of its sounds and the recording engine are
        // still there.
        if (Ship) brutest::FreeTree(Ship);
        for (TBaseRenderUnit* t : Templates) {
            std::erase(FXTemplateList(), t);
            if (t->DiscardBRU()) t->Free();
        }
        // The list is unhooked from the record before it is freed, so the record never holds a
        // dangling node.
        std::erase(Table.Records["hc"]->Kids, List);
        for (shiptest::TNode* n : List->Kids) n->Free();
        List->Free();
        SoundEngine = SavedSound_;
        ShipBuildHooks().HelperSounds = nullptr;
        shiptest::TShipTest::TearDown();
    }
    void Build(ShipConfigClass* config)
    {
        Ship = static_cast<ShipClass*>(ShipClass::Class().Init(nullptr));
        auto* b = new BRUBuilderClass();
        // The helpers are created along with the sounds, since "nose" can only be matched if that
        // helper exists.
        b->Init(Ship, BRUB_CREATE_HELPERS | BRUB_CREATE_HELPERSOUNDS, "unit1", "hc");
        if (config) b->SetShipConfig(config);
        b->Build();
        b->Free();
    }
    static std::vector<FXSoundClass*> SoundsUnder(TBaseRenderUnit* unit)
    {
        std::vector<FXSoundClass*> out;
        for (TBaseRenderUnit* c : unit->ChildsBRU)
            if (auto* s = dynamic_cast<FXSoundClass*>(c)) out.push_back(s);
        return out;
    }

    yorv_test::TRecordingEngine Rec;
    std::vector<TBaseRenderUnit*> Templates;
    shiptest::TNode* List = nullptr;
    ShipClass* Ship = nullptr;

private:
    ISoundEngine* SavedSound_ = nullptr;
};

TEST_F(FxHelperSounds, EachSoundPlaysAtItsHelperOrOnTheShip)
{
    Build(nullptr);
    TBaseRenderUnit* nose = nullptr;
    ASSERT_TRUE(Ship->GetHelper("nose", nose));
    const std::vector<FXSoundClass*> atNose = SoundsUnder(nose);
    ASSERT_EQ(atNose.size(), 1u);
    // Templates follow the order of SetUp's names: index 0 is "nose" and index 1 is "hum".
    EXPECT_EQ(atNose[0]->GetTemplate(), Templates[0]);
    EXPECT_EQ(atNose[0]->GetTargetUnit(), Ship) << "it follows the ship's speed";
    const std::vector<FXSoundClass*> onShip = SoundsUnder(Ship);
    ASSERT_EQ(onShip.size(), 1u);
    EXPECT_EQ(onShip[0]->GetTemplate(), Templates[1]);
    EXPECT_EQ(Rec.ControllerHandles.size(), 2u);
    // The nose helper sits at x = 4 on the ship.
    TD3DXMatrix at = IdentityMatrix;
    at._41 = 100;
    Ship->SetLocalMatrix(at);
    Ship->SmartTransform(nullptr);
    Ship->SmartTransform(nullptr);
    ASSERT_NE(Rec.Controller(0), nullptr);
    // The ship's x of 100 plus the helper's offset of 4 gives 104.
    EXPECT_FLOAT_EQ(Rec.Controller(0)->Position.x, 104.0f);
}

TEST_F(FxHelperSounds, NoneWithTheConfigurationsFlagFalseOrTheEngineOff)
{
    // Each pass has a single reason for silence: first a configuration with its flag false and the
    // engine on, then no configuration and the engine off.
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "flag false" : "engine off");
        ShipConfigClass* config = nullptr;
        if (c == 0) {
            config = ShipConfigClass::Create();
            config->SetFlag(false);
        }
        Rec.Enabled = c != 0 ? false : true;
        Build(config);
        TBaseRenderUnit* nose = nullptr;
        ASSERT_TRUE(Ship->GetHelper("nose", nose));
        EXPECT_TRUE(SoundsUnder(nose).empty());
        EXPECT_TRUE(SoundsUnder(Ship).empty());
        EXPECT_TRUE(Rec.Calls.empty());
        brutest::FreeTree(Ship);
        // Clearing the pointer keeps TearDown from freeing the same ship again.
        Ship = nullptr;
    }
}

}  // namespace
