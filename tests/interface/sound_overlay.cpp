// The desktop's sound overlay: DEBUG SHOWSOUNDDATA puts the 3D play count
// and the 3D channel's ranking under the frame-rate lines.
#include <gtest/gtest.h>

#include <memory>

#include "../sound/SoundTestKit.h"
#include "TextTestKit.h"
#include "interface/IE_desktop.h"
#include "sound/SE_SoundEngine.h"
#include "support/TestSupport.h"

namespace {

// Plays one 3D sound through a loopback device and reads the text lines the desktop draws about
// it. SetUp builds from the bottom up, sound core, sound engine, then desktop, and fills the
// globals on the way; TearDown undoes this in reverse. The test switches ShowFPS and SoundOverlay
// in turn and compares the lines with what the engine itself reports.
class SoundOverlayTest : public text_test::TTextTest {
protected:
    void SetUp() override
    {
        text_test::TTextTest::SetUp();
        SoundCore = &Core;
        Engine = std::make_unique<TSoundEngine>();
        ASSERT_EQ(Engine->Init(nullptr), 0);
        SoundEngine = Engine.get();
        Desk = new TDeskTop();
        Desk->Create();
        DeskTop = Desk;
        Desk->Ready = true;
        Desk->Standalone = false;
    }
    void TearDown() override
    {
        Desk->Free();
        DeskTop = nullptr;
        SoundEngine = nullptr;
        Engine.reset();
        Core.Close();
        SoundCore = nullptr;
        text_test::TTextTest::TearDown();
    }
    // Draws once and returns plain pointers to the lines; the text layer still owns them, so they
    // must not be deleted or kept beyond its lifetime.
    std::vector<const TALine*> Drawn()
    {
        Desk->Draw();
        std::vector<const TALine*> out;
        for (const auto& l : TextLayer->Lines()) out.push_back(l.get());
        return out;
    }

    // Declared ahead of Core and Engine, so the device kind is set before they are constructed and
    // given back after they are destroyed.
    snd_test::DeviceKindScope Kind{snd::TDeviceKind::Loopback};
    TSoundCore Core;
    std::unique_ptr<TSoundEngine> Engine;
    TDeskTop* Desk = nullptr;
};

TEST_F(SoundOverlayTest, PlayCountAndRankingUnderTheFrameRate)
{
    const std::string dir = yorv_test::MakeTempDir() + "/";
    yorv_test::WriteText(dir + "hum.wav", snd_test::Wave(1, 44100, 16, snd_test::Sine16(1, 44100, 440, 0.5, 44100)));
    Engine->SetFileFolder(dir);
    const int32_t number = Engine->Add(SG_SPACE, "hum.wav", 0, 0, "", true);
    ASSERT_GE(number, 0);
    ISoundObjectController* controller = nullptr;
    Engine->Play3DSound(SG_SPACE, number, 10, 1000, 1, nullptr, controller);
    Engine->Tick(10);
    std::vector<std::string> ranking;
    Engine->Enum(SG_SPACE, ranking);
    // With an empty ranking the loop further down would check nothing and the test would still
    // pass.
    ASSERT_FALSE(ranking.empty());

    Desk->ShowFPS = true;
    EXPECT_EQ(Drawn().size(), 2u) << "the overlay waits for SHOWSOUNDDATA";

    Desk->SoundOverlay = true;
    const auto lines = Drawn();
    // Two frame-rate lines, one play count, then one line for each ranking entry.
    ASSERT_EQ(lines.size(), 3 + ranking.size());
    std::string count;
    Engine->GetPlayCountText(count);
    EXPECT_EQ(lines[2]->Text, std::u16string(count.begin(), count.end()));
    EXPECT_EQ(lines[2]->X, 2);
    EXPECT_EQ(lines[2]->Y, 30);
    EXPECT_EQ(lines[2]->Colour, 0x8FFFFFFFu);
    EXPECT_EQ(lines[2]->Size, 15.0f);
    for (size_t i = 0; i < ranking.size(); ++i) {
        EXPECT_EQ(lines[3 + i]->Text, DecodeInterfaceText(ranking[i], false));
        // Ranking lines start at 50 and are 15 apart, so the second one is at 65.
        EXPECT_EQ(lines[3 + i]->Y, 50 + 15 * int32_t(i));
    }

    // Without the frame-rate lines the overlay stays hidden too.
    Desk->ShowFPS = false;
    EXPECT_TRUE(Drawn().empty());
    Desk->ShowFPS = true;
    Desk->SoundOverlay = false;
    EXPECT_EQ(Drawn().size(), 2u);
}

}  // namespace
