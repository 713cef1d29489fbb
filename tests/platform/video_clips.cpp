// The video library over clips it writes itself: sizes, stop times, the
// picture due at each position, seeking back, and files it must refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl.h"
#include "platform/video.h"
#include "support/TestSupport.h"
#include "tests/render/VideoKit.h"

namespace {

using videokit::Colours;

class VideoClips : public ::testing::TestWithParam<videokit::TKind> {};

TEST_P(VideoClips, PicturesComeDueInOrderAndAgainAfterASeekBack)
{
    const auto kind = GetParam();
    const std::string path = videokit::WriteFlat(yorv_test::MakeTempDir() + "/clip" + kind.Ext, kind.Size);
    std::string why;
    auto v = video::Open(path, 2048, why);
    ASSERT_TRUE(v) << why;
    EXPECT_EQ(v->GetWidth(), kind.Size);
    EXPECT_EQ(v->GetHeight(), kind.Size);
    EXPECT_NEAR(v->GetStopTime(), 1.0, 1e-6);
    EXPECT_FALSE(v->HasPicture());
    EXPECT_EQ(v->GetPicture()[0], 0xFF000000u) << "black before the first picture";
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 10; ++i) {
            v->SetPosition(i * 0.1 + 0.05);
            v->Update();
            ASSERT_TRUE(v->HasPicture());
            EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[i]))
                << "pass " << pass << " picture " << i << std::hex << " got " << v->GetPicture()[0];
        }
}

TEST_P(VideoClips, PlayStateMovesThePositionOnlyWhileRunning)
{
    const auto kind = GetParam();
    const std::string path = videokit::WriteFlat(yorv_test::MakeTempDir() + "/clip" + kind.Ext, kind.Size);
    std::string why;
    auto v = video::Open(path, 2048, why);
    ASSERT_TRUE(v) << why;
    v->Advance(0.3);
    EXPECT_EQ(v->GetPosition(), 0.0) << "not running";
    v->Run();
    v->Advance(0.3);
    EXPECT_NEAR(v->GetPosition(), 0.3, 1e-9);
    v->Pause();
    v->Advance(0.3);
    EXPECT_NEAR(v->GetPosition(), 0.3, 1e-9);
    v->Run();
    v->Advance(5);
    EXPECT_NEAR(v->GetPosition(), 1.0, 1e-9) << "held at the stop time";
    v->Stop();
    EXPECT_EQ(v->GetPosition(), 0.0);
    EXPECT_FALSE(v->IsRunning());
}

TEST_P(VideoClips, TooLargeForTheDeviceIsRefused)
{
    const auto kind = GetParam();
    const std::string path = videokit::WriteFlat(yorv_test::MakeTempDir() + "/clip" + kind.Ext, kind.Size);
    std::string why;
    EXPECT_FALSE(video::Open(path, kind.Size - 1, why));
    EXPECT_NE(why.find("larger than the largest texture"), std::string::npos) << why;
}

TEST_P(VideoClips, AWidthOffTheConvertersBlocksKeepsEveryColumn)
{
    // 36 and 20 pixels are no multiple of the converters' 8- or 16-pixel
    // blocks: the row ends must come out right and nothing written past them.
    const auto kind = GetParam();
    const uint32_t w = kind.Size + 4, h = 10;
    std::vector<uint32_t> picture(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) picture[size_t(y) * w + x] = x < w / 2 ? 0xFF2040E0u : 0xFFE0C020u;
    const std::string path = yorv_test::MakeTempDir() + "/wide" + kind.Ext;
    std::string why;
    ASSERT_TRUE(video::WriteClip(path, w, h, 10, {picture, picture}, 1, why)) << why;
    auto v = video::Open(path, 2048, why);
    ASSERT_TRUE(v) << why;
    ASSERT_EQ(v->GetWidth(), w);
    v->SetPosition(0.05);
    v->Update();
    ASSERT_TRUE(v->HasPicture());
    const std::vector<uint32_t>& got = v->GetPicture();
    ASSERT_EQ(got.size(), picture.size());
    for (uint32_t y = 1; y + 1 < h; ++y)
        for (uint32_t x : {1u, w / 2 - 6, w / 2 + 6, w - 1}) {
            const uint32_t want = picture[size_t(y) * w + x];
            EXPECT_TRUE(videokit::Near(got[size_t(y) * w + x], want, 40))
                << "at " << x << "," << y << std::hex << " got " << got[size_t(y) * w + x];
        }
}

// A picture large enough to convert in bands on several threads (and a
// width off the converters' blocks): every row comes out, in its colour.
TEST_P(VideoClips, ALargePictureConvertsEveryRow)
{
    const auto kind = GetParam();
    const uint32_t w = 650, h = 370;
    std::vector<uint32_t> picture(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) picture[size_t(y) * w + x] = Colours[(y / 16 + x / 200) % 9];
    const std::string path = yorv_test::MakeTempDir() + "/large" + kind.Ext;
    std::string why;
    ASSERT_TRUE(video::WriteClip(path, w, h, 10, {picture, picture}, 1, why)) << why;
    auto v = video::Open(path, 2048, why);
    ASSERT_TRUE(v) << why;
    v->SetPosition(0.05);
    v->Update();
    ASSERT_TRUE(v->HasPicture());
    const std::vector<uint32_t>& got = v->GetPicture();
    int wrong = 0;
    for (uint32_t y = 0; y < h; ++y) {
        if (y % 16 < 2 || y % 16 > 13) continue;  // colours bleed across a stripe's edge
        for (uint32_t x : {2u, 100u, 300u, w - 3}) {
            const uint32_t want = picture[size_t(y) * w + x];
            if (!videokit::Near(got[size_t(y) * w + x], want, 48) && wrong++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << " got " << got[size_t(y) * w + x] << " want "
                              << want;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoClips, ::testing::ValuesIn(videokit::Kinds),
                         [](const auto& p) { return std::string(p.param.Ext + 1); });

// The ten colours with two reordered pictures between the others (MPEG-4).
std::string WriteReordered()
{
    std::vector<std::vector<uint32_t>> pictures;
    for (uint32_t c : Colours) pictures.emplace_back(size_t(16) * 16, c);
    const std::string path = yorv_test::MakeTempDir() + "/bframes.avi";
    std::string why;
    EXPECT_TRUE(video::WriteClip(path, 16, 16, 10, pictures, 8, why, nullptr, 2)) << why;
    return path;
}

// Reordered pictures: the decoder's first picture comes stamped after the
// clip's start; it must show at once and the rest follow in order.
TEST(VideoFiles, AFirstPictureStampedLateShowsAtTheStart)
{
    std::string why;
    auto v = video::Open(WriteReordered(), 2048, why);
    ASSERT_TRUE(v) << why;
    v->Update();
    ASSERT_TRUE(v->HasPicture()) << "nothing at the start";
    EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[0])) << std::hex << v->GetPicture()[0];
    const uint64_t work = v->GetWorkCount();
    v->Update();
    EXPECT_LT(v->GetWorkCount(), work + 4) << "an update at the start must not seek back every time";
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 10; ++i) {
            v->SetPosition(i * 0.1 + 0.05);
            v->Update();
            EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[i]))
                << "pass " << pass << " picture " << i << std::hex << " got " << v->GetPicture()[0];
        }
}

// Many pictures due at once (a position far ahead of the last update) cost
// one conversion: the shown picture is the one due.
TEST(VideoFiles, PicturesPassedOverInOneUpdateLeaveTheDueOne)
{
    const std::string path = videokit::WriteFlat(yorv_test::MakeTempDir() + "/clip.avi", 16, 20);
    std::string why;
    auto v = video::Open(path, 2048, why);
    ASSERT_TRUE(v) << why;
    v->Update();
    const uint64_t serial = v->GetPictureSerial();
    v->SetPosition(0.85);
    v->Update();
    EXPECT_EQ(v->GetPictureSerial(), serial + 1);
    EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[8])) << std::hex << v->GetPicture()[0];
}

// The game on the clock for the length of a test.
class OnTheClock {
public:
    OnTheClock() { video::SetRealTime(true); }
    ~OnTheClock() { video::SetRealTime(false); }
};

// Waits (by polling, at most 20 s) until the decoding thread has queued n
// pictures since the open.
bool WaitDecoded(const video::IVideo& v, uint64_t n)
{
    for (int i = 0; i < 20000 && v.GetDecodedCount() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return v.GetDecodedCount() >= n;
}

// A decoder held still (as one the machine cannot keep up with): on the
// clock an update keeps the last picture and returns; it would wait for ever
// for the due one otherwise. Pictures decoded since, all due, show only the
// newest: those before it are dropped; the stamps shown only ever rise.
TEST(VideoFiles, OnTheClockAnUpdateNeverWaitsForASlowDecoder)
{
    const std::string path = videokit::WriteFlat(yorv_test::MakeTempDir() + "/slow.avi", 16, 20);
    std::string why;
    auto v = video::Open(path, 2048, why);
    ASSERT_TRUE(v) << why;
    OnTheClock clock;
    v->LimitDecoding(1);
    v->Update();
    ASSERT_TRUE(v->HasPicture()) << "the first picture is waited for on the clock too";
    EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[0]));
    v->Run();
    v->Advance(0.35);
    const auto start = std::chrono::steady_clock::now();
    v->Update();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "waited for the decoder";
    EXPECT_EQ(v->GetPictureSerial(), 1u) << "no picture was decoded: the last one stays";
    EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[0]));
    // Three more pictures (0.1, 0.2 and 0.3 s), all due at 0.35: one conversion, the newest.
    const uint64_t decoded = v->GetDecodedCount();
    v->LimitDecoding(3);
    ASSERT_TRUE(WaitDecoded(*v, decoded + 3));
    v->Update();
    EXPECT_EQ(v->GetPictureSerial(), 2u) << "pictures passed over are dropped, not shown";
    EXPECT_NEAR(v->GetPictureTime(), 0.3, 1e-6);
    EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[3])) << std::hex << v->GetPicture()[0];
    // Let it run free: the rest come in order, one at a time or skipping, never back.
    v->LimitDecoding(-1);
    double last = v->GetPictureTime();
    for (int i = 0; i < 200 && v->GetPosition() < v->GetStopTime(); ++i) {
        v->Advance(0.01);
        v->Update();
        EXPECT_GE(v->GetPictureTime(), last);
        last = v->GetPictureTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    v->Update();
    for (int i = 0; i < 2000 && v->GetPictureTime() < 0.85; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        v->Update();
    }
    EXPECT_NEAR(v->GetPictureTime(), 0.9, 1e-6) << "the last picture at the end";
    EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[9]));
}

// Reordered pictures on the clock, played round twice at an uneven frame
// rate: what shows keeps the clip's order, and each picture its colour.
TEST(VideoFiles, OnTheClockReorderedPicturesKeepTheirOrder)
{
    std::string why;
    auto v = video::Open(WriteReordered(), 2048, why);
    ASSERT_TRUE(v) << why;
    OnTheClock clock;
    v->Update();
    ASSERT_TRUE(v->HasPicture());
    v->Run();
    const double steps[] = {0.013, 0.031, 0.007, 0.052};
    for (int pass = 0; pass < 2; ++pass) {
        v->SetPosition(0);
        double last = -1;
        for (int i = 0; v->GetPosition() < v->GetStopTime(); ++i) {
            v->Advance(steps[i % 4]);
            v->Update();
            const double at = v->GetPictureTime();
            if (at < 0) continue;  // sought back: the last picture stays until the first after it
            EXPECT_GE(at, last) << "pass " << pass << " at " << v->GetPosition();
            last = at;
            const int index = int(std::lround(at * 10));
            ASSERT_GE(index, 0);
            ASSERT_LT(index, 10);
            EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[index]))
                << "pass " << pass << " picture " << index << std::hex << " got " << v->GetPicture()[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// Closing a file while its thread decodes, waits at its limit or reads far
// ahead, and seeking about quickly, ends cleanly (the sanitizers watch).
TEST(VideoFiles, ClosingAndSeekingWhileTheThreadDecodes)
{
    const std::string path = videokit::WriteFlat(yorv_test::MakeTempDir() + "/busy.avi", 16, 20);
    OnTheClock clock;
    for (int limit : {-1, 1, 3}) {
        std::string why;
        auto v = video::Open(path, 2048, why);
        ASSERT_TRUE(v) << why;
        v->LimitDecoding(limit);
        v->Run();
        for (int i = 0; i < 20; ++i) {
            v->SetPosition((i * 7 % 10) * 0.1);
            v->Update();
        }
    }
    std::string why;
    auto v = video::Open(path, 2048, why);
    ASSERT_TRUE(v) << why;
    v->Update();
    v->Stop();
    v->Update();
    EXPECT_TRUE(videokit::Near(v->GetPicture()[0], Colours[0]));
}

TEST(VideoFiles, RefusedWithAReason)
{
    const std::string dir = yorv_test::MakeTempDir();
    yorv_test::WriteText(dir + "/text.avi", "this is no video at all\n");
    yorv_test::WriteText(dir + "/empty.ogg", "");
    struct TCase {
        std::string Name;
        std::string Why;
    };
    const TCase cases[] = {{dir + "/text.avi", "cannot read"}, {dir + "/empty.ogg", "cannot read"},
                           {dir + "/missing.avi", "no such file"}};
    for (const TCase& c : cases) {
        std::string why;
        EXPECT_FALSE(video::Open(c.Name, 2048, why)) << c.Name;
        EXPECT_NE(why.find(c.Why), std::string::npos) << c.Name << ": " << why;
    }
}

// The engine's names are Windows-1251 bytes; the file on disk has a UTF-8
// name, found ignoring the case of its folder.
TEST(VideoFiles, NamesAreWindows1251AndResolved)
{
    const std::string dir = yorv_test::MakeTempDir();
    const std::string utf8 = "\xD0\xB7\xD0\xB0\xD1\x81\xD1\x82\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0.avi";  // "заставка.avi"
    std::filesystem::create_directories(dir + "/Movies");
    videokit::WriteFlat(dir + "/Movies/" + utf8, 16);
    std::string why;
    EXPECT_TRUE(video::Open(dir + "/MOVIES/" + rtl::Utf8ToCp1251(utf8), 2048, why)) << why;
}

TEST(VideoFiles, ClipsAreWrittenOnlyAsOggOrAvi)
{
    std::string why;
    EXPECT_FALSE(video::WriteClip(yorv_test::MakeTempDir() + "/clip.mkv", 16, 16, 10, {}, 1, why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
