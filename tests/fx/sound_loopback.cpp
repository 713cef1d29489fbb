// Positioned sounds heard through the real sound engine on the loopback
// device: a looped sound on a unit passing the listener from its left to its
// right moves from the left channel to the right; a one-shot beyond its
// maximum range is silent.
#include <gtest/gtest.h>

#include <string>

#include "FxKit.h"
#include "core/VarManager.h"
#include "fx/FX_Sound.h"
#include "sound/SE_Core.h"
#include "sound/SoundTestKit.h"

using namespace snd_test;

namespace {

class FxSoundLoopback : public fxkit::TFxTest {
protected:
    void SetUp() override
    {
        fxkit::TFxTest::SetUp();
        SavedDataPath_ = DataPath;
        DataPath.clear();
        SoundCore = &Core;
        Engine = std::make_unique<TSoundEngine>();
        Engine->SetLogCallback([this](const std::string& line) { Lines += line + "\n"; });
        ASSERT_EQ(Engine->Init(nullptr), 0);
        Dir = yorv_test::MakeTempDir() + "/";
        Engine->SetFileFolder(Dir);
        SoundEngine = Engine.get();
        // The scripts unmute the 3D channel and give it its volume.
        Engine->SetMuteTime(SG_SPACE, 0);
        Engine->SetMute(SG_SPACE, false);
        Engine->SetVolume(SG_SPACE, 1.0f);
        // The listener at the origin looking along +X, as the camera passes it.
        Engine->SetListenerPosition({0, 0, 0});
        Engine->SetListenerOrientation({1, 0, 0}, {0, 0, -1});
        Ship = brutest::Make(Root, "ship");
    }
    void TearDown() override
    {
        // The sounds go before the engine that plays them.
        Ship = nullptr;
        FreeTemplates();
        if (HasFailure()) std::fprintf(stderr, "sound log:\n%s", Lines.c_str());
        if (Root->DiscardBRU()) Root->Free();
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root;
        EODestroyManager().Process();
        SoundEngine = nullptr;
        Engine->StopThread();
        Engine.reset();
        SoundCore = nullptr;
        DataPath = SavedDataPath_;
        fxkit::TFxTest::TearDown();
    }
    void Mono(const std::string& name, double seconds)
    {
        const auto frames = static_cast<uint32_t>(seconds * 44100);
        yorv_test::WriteText(Dir + name, Wave(1, 44100, 16, Sine16(1, 44100, 440, 0.5, frames)));
    }
    // The ship at p, the frame's transform, the 3D channel's step and the
    // commit, then ms of mix.
    TStereo Hear(const TD3DXVector3& p, int ms)
    {
        TStereo all;
        for (int done = 0; done < ms; done += 10) {
            Ship->SetPosition(p);
            Root->SmartTransform(nullptr);
            Engine->SpaceChannel()->Tick(10);
            Core.CommitListener();
            const TStereo s = Render(*Core.Device(), FramesOfMs(10));
            all.Samples.insert(all.Samples.end(), s.Samples.begin(), s.Samples.end());
        }
        return all;
    }
    static double Side(const TStereo& s, int channel) { return Db(Rms(s, channel, s.Frames() / 2, s.Frames())); }

    DeviceKindScope Kind{snd::TDeviceKind::Loopback};
    TSoundCore Core;
    std::unique_ptr<TSoundEngine> Engine;
    std::string Dir;
    std::string Lines;  // the sound log
    TBaseRenderUnit* Ship = nullptr;

private:
    std::string SavedDataPath_;
};

TEST_F(FxSoundLoopback, ALoopedSoundPassingFromLeftToRightMovesBetweenTheChannels)
{
    Mono("hum.wav", 0.5);
    Run("fx.hum = {id = 'hum', type = 'sound', name = 'hum.wav', loop = 1, minrange = '10', maxrange = '10000'} "
        "table.insert(fxorder, 'hum')");
    LoadFxTemplates();
    ASSERT_NE(FXSpawn({"", HandleText(Template("hum")), HandleText(Ship)}), nullptr);
    const TStereo left = Hear({1, 8, 0}, 200);
    EXPECT_GT(Side(left, 0), Side(left, 1) + 3) << "left " << Side(left, 0) << " right " << Side(left, 1);
    EXPECT_GT(Side(left, 0), -60.0);
    const TStereo right = Hear({1, -8, 0}, 200);
    EXPECT_GT(Side(right, 1), Side(right, 0) + 3) << "left " << Side(right, 0) << " right " << Side(right, 1);
    EXPECT_GT(Side(right, 1), -60.0);
}

TEST_F(FxSoundLoopback, AOneShotBeyondItsMaximumRangeIsSilent)
{
    Mono("blip.wav", 0.5);
    Run("fx.blip = {id = 'blip', type = 'sound', name = 'blip.wav', minrange = '10', maxrange = '100'} "
        "table.insert(fxorder, 'blip')");
    LoadFxTemplates();
    const struct {
        float Distance;
        bool Heard;
    } rows[] = {{5, true}, {1000, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Distance);
        Ship->SetPosition({r.Distance, 0, 0});
        Root->SmartTransform(nullptr);
        ASSERT_NE(FXSpawn({"", HandleText(Template("blip")), HandleText(Ship)}), nullptr);
        const TStereo s = Hear({r.Distance, 0, 0}, 200);
        if (r.Heard)
            EXPECT_GT(std::max(Side(s, 0), Side(s, 1)), -60.0);
        else
            EXPECT_LT(std::max(Side(s, 0), Side(s, 1)), -100.0);
        // Its sound plays out before the next row.
        Hear({r.Distance, 0, 0}, 400);
        brutest::DrawnFrame(Root);
    }
}

}  // namespace
