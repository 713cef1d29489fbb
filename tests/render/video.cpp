// The video renderer on the OpenGL device: the texture follows a fixed clock,
// the screen quad shows the picture upright in its rectangle, the play state
// loops or ends with its event, damaged files end at once without ending the
// program, and a material's ".avi" texture plays by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "platform/fs.h"
#include "platform/video.h"
#include "render/RE_D3D.h"
#include "render/RE_GameEvent.h"
#include "render/RE_TextureMan.h"
#include "render/RE_Updater.h"
#include "render/RE_Video.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/TextureKit.h"
#include "tests/render/VideoKit.h"

// Mesa's drivers keep allocations past exit, which the leak checker would
// report against this program (the video library's own tests check leaks).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

using videokit::Colours;

// An end event that counts how often it fired.
class TCountingEvent : public TEngineObject, public IGameEvent {
public:
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        if (iid == IID_IGameEvent) {
            *out = static_cast<IGameEvent*>(this);
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    void Event() override { ++Fired; }
    int Fired = 0;
};

class Video : public devkit::TGLTest {
protected:
    void SetUp() override
    {
        TGLTest::SetUp();
        if (IsSkipped()) return;
        Data.Make();
        Dir = Data.Dir;
    }
    void TearDown() override
    {
        for (VideoRendererClass* v : Renderers) v->Free();
        Renderers.clear();
        for (TCountingEvent* e : Events) e->Free();
        Events.clear();
        Data.Drop();
        TGLTest::TearDown();
    }
    VideoRendererClass* Make(const std::string& file)
    {
        VideoRendererClass* v = VideoRendererClass::Create();
        Renderers.push_back(v);
        v->Load(file);
        return v;
    }
    TCountingEvent* MakeEvent()
    {
        Events.push_back(new TCountingEvent());
        return Events.back();
    }
    // ms of frames of the fixed clock through the updater.
    static void Run(int ms)
    {
        int32_t steps = 0;
        for (int t = 0; t < ms; t += 20) IUpdaterTicks->Tick(steps, 20.0f);
    }
    // Texel (x, y) of a texture, y counted from its first row in memory.
    static uint32_t Texel(const std::shared_ptr<gfx::ITexture>& t, uint32_t x = 0, uint32_t y = 0)
    {
        gfx::TLockedRect lr;
        if (!t || t->LockRect(0, lr, nullptr, gfx::D3DLOCK_READONLY) != gfx::D3D_OK) return 0;
        const uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.Bits) + y * lr.Pitch)[x];
        t->UnlockRect(0);
        return v;
    }
    static size_t LoadReports()
    {
        size_t n = 0;
        for (const TReportRecord& r : yorv_test::Reports())
            if (r.Message.find("VideoRendererClass.Load") != std::string::npos) ++n;
        return n;
    }

    texkit::TDataFolder Data;
    std::string Dir;
    std::vector<VideoRendererClass*> Renderers;
    std::vector<TCountingEvent*> Events;
};

// After Play and t ms of a fixed clock the texture holds the picture due at t.
TEST_F(Video, TextureHoldsThePictureDueAtTheClock)
{
    for (const videokit::TKind& kind : videokit::Kinds) {
        VideoRendererClass* v = Make(videokit::WriteFlat(Dir + "clip" + kind.Ext, kind.Size));
        ASSERT_NE(v->GetVideo(), nullptr) << kind.Ext;
        EXPECT_TRUE(videokit::Near(Texel(v->GetTexture()), Colours[0])) << kind.Ext << ": the first picture at load";
        v->Play();
        int now = 0;
        for (int t : {0, 20, 100, 140, 260, 480, 700, 980}) {
            Run(t - now);
            now = t;
            EXPECT_NEAR(v->GetPosition(), t / 1000.0, 1e-6) << kind.Ext;
            const uint32_t got = Texel(v->GetTexture(), kind.Size / 2, kind.Size / 2);
            EXPECT_TRUE(videokit::Near(got, Colours[t / 100])) << kind.Ext << " at " << t << " ms: " << std::hex << got;
        }
    }
    EXPECT_TRUE(yorv_test::Reports().empty());
}

// The split picture drawn by SetRect stands upright (red over blue) inside
// its rectangle and nowhere else.
TEST_F(Video, QuadShowsThePictureUprightInItsRectangle)
{
    for (const videokit::TKind& kind : videokit::Kinds) {
        d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        VideoRendererClass* v = Make(videokit::WriteSplit(Dir + "split" + kind.Ext, kind.Size));
        EXPECT_TRUE(videokit::Near(Texel(v->GetTexture(), 0, 0), 0xFF0000FF)) << kind.Ext << ": rows bottom first";
        EXPECT_TRUE(videokit::Near(Texel(v->GetTexture(), 0, kind.Size - 1), 0xFFFF0000)) << kind.Ext;
        v->SetRect(8, 4, 16, 20);
        v->Render();
        const std::vector<uint32_t> got = ReadBack();
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inX = x >= 8 && x < 24, inY = y >= 4 && y < 24;
                // Rows on the split line may blend in the colour conversion.
                if (inX && inY && (y == 13 || y == 14)) continue;
                const uint32_t want = !(inX && inY) ? 0xFF000000 : y < 14 ? 0xFFFF0000 : 0xFF0000FF;
                if (!videokit::Near(got[size_t(y) * W + size_t(x)], want, 40) && wrong++ < 5)
                    ADD_FAILURE() << kind.Ext << " pixel " << x << "," << y << ": " << std::hex
                                  << got[size_t(y) * W + size_t(x)] << " want " << want;
            }
        EXPECT_EQ(wrong, 0) << kind.Ext;
    }
}

TEST_F(Video, InvisibleVideoNeitherUpdatesNorDraws)
{
    VideoRendererClass* v = Make(videokit::WriteFlat(Dir + "clip.avi", 16));
    v->SetVisible(0);
    v->SetRect(0, 0, W, H);
    v->Play();
    Run(500);
    EXPECT_NEAR(v->GetPosition(), 0.5, 1e-6) << "the clock runs on";
    EXPECT_TRUE(videokit::Near(Texel(v->GetTexture()), Colours[0])) << "the texture stays at the first picture";
    v->Render();
    for (uint32_t p : ReadBack()) ASSERT_EQ(p | 0xFF000000u, 0xFF000000u) << "nothing drawn";
    v->SetVisible(1);
    v->Render();
    EXPECT_TRUE(videokit::Near(Texel(v->GetTexture()), Colours[5]));
}

// The play state over the clock: loops, ends, stops and pauses.
TEST_F(Video, PlayStateOverTheClock)
{
    struct TCase {
        const char* Name;
        uint8_t Loop;
        bool WithEvent;
        std::function<void(VideoRendererClass*)> Act;
        int Fired;
        bool Registered;
        double Position;  // seconds
    };
    const TCase cases[] = {
        {"looping restarts at 0 and fires nothing", 1, true, [](VideoRendererClass*) { Run(1040); }, 0, true, 0.04},
        {"non-looping with an event fires once and leaves", 0, true, [](VideoRendererClass*) { Run(1500); }, 1, false,
         1.0},
        {"non-looping without an event stays on its last picture", 0, false, [](VideoRendererClass*) { Run(1500); },
         0, true, 1.0},
        {"SetPosition beyond the stop time sets the stop time", 0, false,
         [](VideoRendererClass* v) {
             v->SetPosition(7.5);
             Run(20);
         },
         0, true, 1.0},
        {"Stop fires the event", 0, true, [](VideoRendererClass* v) {
             Run(300);
             v->Stop();
         },
         1, false, 0.0},
        {"Pause holds the position", 0, true, [](VideoRendererClass* v) {
             Run(300);
             v->Pause();
             Run(400);
         },
         0, true, 0.3},
    };
    const std::string file = videokit::WriteFlat(Dir + "clip.avi", 16);
    for (const TCase& c : cases) {
        VideoRendererClass* v = Make(file);
        TCountingEvent* e = MakeEvent();
        v->SetLoop(c.Loop);
        if (c.WithEvent) v->SetEndEvent(e);
        v->Play();
        c.Act(v);
        EXPECT_EQ(e->Fired, c.Fired) << c.Name;
        EXPECT_EQ(IUpdaterTicks->Contains(v), c.Registered) << c.Name;
        EXPECT_NEAR(v->GetPosition(), c.Position, 1e-6) << c.Name;
        if (c.Position == 1.0 && c.Registered) {
            EXPECT_TRUE(videokit::Near(Texel(v->GetTexture()), Colours[9])) << c.Name << ": the last picture";
        }
        v->Stop();
    }
}

TEST_F(Video, AFreedEventIsNeverFired)
{
    VideoRendererClass* v = Make(videokit::WriteFlat(Dir + "clip.avi", 16));
    auto* e = new TCountingEvent();
    v->SetEndEvent(e);
    v->Play();
    e->Free();
    Run(1500);
    EXPECT_FALSE(IUpdaterTicks->Contains(v)) << "it ends all the same";
}

TEST_F(Video, AMissingFileIsFatal)
{
    VideoRendererClass* v = VideoRendererClass::Create();
    Renderers.push_back(v);
    EXPECT_THROW(v->Load(Dir + "none.avi"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("VideoRendererClass.Load: not FileExists(" + Dir + "none.avi)"));
}

// Damaged files: one report at most, a black texture or the last good
// picture, an end within a bounded amount of work, and the game goes on.
TEST_F(Video, DamagedFilesEndAtOnceWithoutEndingTheGame)
{
    enum class TDamage { CutAfterHeader, CutMidStream, FlippedBytes, ZeroBytes, TextFile, HugeSize };
    struct TCase {
        const char* Name;
        TDamage Damage;
        bool Reports;  // refused at load
    };
    // The picture data flipped from its middle on: the first pictures stay good.
    const TCase cases[] = {
        {"cut after the header", TDamage::CutAfterHeader, true},
        {"cut mid-stream", TDamage::CutMidStream, false},
        {"flipped bytes in the picture data", TDamage::FlippedBytes, false},
        {"zero bytes", TDamage::ZeroBytes, true},
        {"a text file with a video name", TDamage::TextFile, true},
        {"a header claiming a huge size", TDamage::HugeSize, true},
    };
    for (const videokit::TKind& kind : videokit::Kinds) {
        const bool ogg = std::string(kind.Ext) == ".ogg";
        const std::string good = yorv_test::ReadText(videokit::WriteFlat(Dir + "good" + kind.Ext, kind.Size));
        const size_t header = videokit::HeaderEnd(good, ogg);
        ASSERT_LT(header, good.size());
        for (const TCase& c : cases) {
            std::string bytes = good;
            switch (c.Damage) {
            case TDamage::CutAfterHeader: bytes.resize(header); break;
            case TDamage::CutMidStream: bytes.resize(header + (good.size() - header) / 2); break;
            case TDamage::FlippedBytes:
                for (size_t i = header + (good.size() - header) / 2; i < good.size() - 8; i += 7) bytes[i] = char(bytes[i] ^ 0x5A);
                break;
            case TDamage::ZeroBytes: bytes.clear(); break;
            case TDamage::TextFile: bytes = "Just a note that happens to be named like a video.\n"; break;
            case TDamage::HugeSize:
                if (ogg) {
                    // The Theora identification header: width and height in 16-pixel blocks.
                    const size_t at = bytes.find("\x80theora");
                    ASSERT_NE(at, std::string::npos);
                    bytes[at + 10] = bytes[at + 11] = bytes[at + 12] = bytes[at + 13] = char(0xFF);
                } else {
                    // The stream format's picture width.
                    const size_t at = bytes.find("strf");
                    ASSERT_NE(at, std::string::npos);
                    bytes[at + 12] = bytes[at + 13] = bytes[at + 14] = char(0x7F);
                }
                break;
            }
            const std::string name = Dir + "damaged" + kind.Ext;
            yorv_test::WriteText(name, bytes);
            fs::FlushCache();
            yorv_test::Reports().clear();
            VideoRendererClass* v = Make(name);
            TCountingEvent* e = MakeEvent();
            // The MPEG-4 stream carries its own size, which the decoder trusts
            // over the AVI header's: such a file plays at its true size.
            if (c.Damage == TDamage::HugeSize && !ogg) {
                EXPECT_EQ(LoadReports(), 0u);
                gfx::TSurfaceDesc desc;
                v->GetTexture()->GetLevelDesc(0, desc);
                EXPECT_EQ(desc.Width, kind.Size) << "the true size";
            } else {
                EXPECT_EQ(LoadReports(), c.Reports ? 1u : 0u) << kind.Ext << ": " << c.Name;
            }
            for (const TReportRecord& r : yorv_test::Reports())
                EXPECT_EQ(r.Flags, "m") << kind.Ext << ": " << c.Name << ": the game goes on";
            const uint32_t first = Texel(v->GetTexture());
            if (LoadReports()) {
                EXPECT_EQ(first | 0xFF000000u, 0xFF000000u) << kind.Ext << ": " << c.Name << ": black";
                EXPECT_EQ(v->GetStopTime(), 0.0) << kind.Ext << ": " << c.Name;
            }
            v->SetEndEvent(e);
            v->Play();
            Run(3000);
            EXPECT_EQ(e->Fired, 1) << kind.Ext << ": " << c.Name << ": it ends";
            if (video::IVideo* vi = v->GetVideo()) {
                EXPECT_LT(vi->GetWorkCount(), 20000u) << kind.Ext << ": " << c.Name;
                bool known = false;
                for (uint32_t col : Colours) known = known || videokit::Near(Texel(v->GetTexture()), col, 60);
                EXPECT_TRUE(known) << kind.Ext << ": " << c.Name << ": a good picture stays";
            }
            EXPECT_LE(LoadReports(), 1u) << kind.Ext << ": " << c.Name << ": reported once";
        }
    }
}

// A clip whose picture data is damaged names itself at most once on stderr;
// a clip that is not one is named when refused.
TEST_F(Video, DamagedClipsAreNamed)
{
    for (const videokit::TKind& kind : videokit::Kinds) {
        const bool ogg = std::string(kind.Ext) == ".ogg";
        std::string bytes = yorv_test::ReadText(videokit::WriteFlat(Dir + "good" + kind.Ext, kind.Size));
        const size_t header = videokit::HeaderEnd(bytes, ogg);
        for (size_t i = header + (bytes.size() - header) / 2; i < bytes.size() - 8; i += 7) bytes[i] = char(bytes[i] ^ 0x5A);
        const std::string flipped = Dir + "flipped" + kind.Ext, text = Dir + "text" + kind.Ext;
        yorv_test::WriteText(flipped, bytes);
        yorv_test::WriteText(text, "Just a note named like a video.\n");
        fs::FlushCache();
        testing::internal::CaptureStderr();
        VideoRendererClass* v = Make(flipped);
        v->Play();
        Run(3000);
        Make(text);
        const std::string err = testing::internal::GetCapturedStderr();
        // Whether the decoder's threads meet the damage depends on how far
        // they ran ahead: the claim is at most one line for the clip.
        (void)ogg;
        EXPECT_EQ(err.find(flipped + ": damaged", err.find(flipped) + 1), std::string::npos) << "once: " << err;
        EXPECT_NE(err.find(text + ": cannot read"), std::string::npos) << err;
    }
}

// A material texture "clip.avi" plays by itself: its colour changes frame by frame.
TEST_F(Video, MaterialTextureChangesColourFrameByFrame)
{
    std::filesystem::create_directories(Dir + "textures/screens");
    videokit::WriteFlat(Dir + "textures/screens/clip.avi", 16);
    fs::FlushCache();
    ::ITexture* node = TextureManager()->GetTexture("screens/clip", 0, true);
    EXPECT_EQ(node->GetMipLevels(), 1u);
    ASSERT_NE(node->GetD3DTexture(), nullptr);
    EXPECT_EQ(node->GetSurfaceDesc().Width, 16u);
    for (int i = 0; i < 25; ++i) {
        EXPECT_TRUE(videokit::Near(Texel(node->GetD3DTexture()), Colours[i % 10]))
            << "picture " << i << std::hex << ": " << Texel(node->GetD3DTexture());
        Run(100);
    }
    node->Reload();
    EXPECT_TRUE(videokit::Near(Texel(node->GetD3DTexture()), Colours[5])) << "never reloaded";
    EXPECT_TRUE(yorv_test::Reports().empty());
}

}  // namespace
