// The sound file readers: damaged and misleading WAVE and Ogg Vorbis files,
// durations, the Ogg twin, formats, the decoder's leftover and reads at the
// end of the data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SoundTestKit.h"
#include "core/Errors.h"
#include "sound/SE_WaveFile.h"
#include "support/TestSupport.h"

namespace {

using namespace snd_test;

// 100 ms of 16-bit mono at 8000 Hz.
const std::string Pcm1600 = Sine16(1, 8000, 440, 0.5, 800);

std::string Damaged(const std::string& bytes, size_t keep)
{
    return bytes.substr(0, std::min(keep, bytes.size()));
}

// Everything a reader delivers from where it stands.
std::string ReadAll(TWaveFile3& r)
{
    std::string all;
    std::vector<char> buf(131072);
    for (int i = 0; i < 10000; ++i) {
        const int32_t n = r.Read(buf.data(), static_cast<int32_t>(buf.size()));
        if (n <= 0) break;
        all.append(buf.data(), static_cast<size_t>(n));
    }
    return all;
}

struct TFileCase {
    const char* Name;
    bool Ogg;
    std::string Bytes;
    bool Result;
    int32_t DataStart, DataSize, Duration;
    const char* Reason;
};
void PrintTo(const TFileCase& c, std::ostream* os) { *os << c.Name; }

std::vector<TFileCase> FileCases()
{
    const std::string fmt = Chunk("fmt ", FmtBody(1, 8000, 16));
    const std::string ogg1 = EncodeOgg(1, 44100, 44100, 1);
    const std::string ogg2 = EncodeOgg(1, 44100, 22050, 2);
    const std::string ogg5 = EncodeOgg(1, 44100, 5 * 44100, 1);
    return {
        {"Fmt18Bytes", false, Riff(Chunk("fmt ", FmtBody(1, 8000, 16, 18)) + Chunk("data", Pcm1600)), true, 46, 1600,
         100, ""},
        {"ListBeforeData", false, Riff(fmt + Chunk("LIST", "INFO") + Chunk("data", Pcm1600)), true, 56, 1600, 100, ""},
        {"NoWaveMark", false, Riff(fmt + Chunk("data", Pcm1600), "WAVX"), false, 0, 0, 0, "no WAVE mark"},
        {"SizeFFFFFFF8", false, Riff(fmt + Chunk("junk", "12345678", 0xFFFFFFF8u) + Chunk("data", Pcm1600)), false, 0,
         0, 0, "no data chunk"},
        {"TruncatedData", false, Damaged(Riff(fmt + Chunk("data", Pcm1600)), 44 + 1000), true, 44, 1000, 62, ""},
        {"NoFmt", false, Riff(Chunk("data", Pcm1600)), false, 0, 0, 0, "no fmt chunk"},
        {"DataBeforeFmt", false, Riff(Chunk("data", Pcm1600) + fmt), false, 0, 0, 0, "no fmt chunk"},
        {"FmtOf14Bytes", false, Riff(Chunk("fmt ", FmtBody(1, 8000, 16).substr(0, 14)) + Chunk("data", Pcm1600)),
         false, 0, 0, 0, "fmt chunk shorter than 16 bytes"},
        {"ThreeChannels", false, Riff(Chunk("fmt ", FmtBody(3, 8000, 16)) + Chunk("data", Pcm1600)), false, 0, 0, 0,
         "3 channels"},
        {"TwelveBits", false, Riff(Chunk("fmt ", FmtBody(1, 8000, 12)) + Chunk("data", Pcm1600)), false, 0, 0, 0,
         "12 bits"},
        {"RateZero", false, Riff(Chunk("fmt ", FmtBody(1, 0, 16)) + Chunk("data", Pcm1600)), false, 0, 0, 0, "rate 0"},
        {"Ogg", true, ogg1, true, 0, 88200, 1000, ""},
        {"ThreeChannelOgg", true, EncodeOgg(3, 44100, 4410), false, 0, 0, 0, "3 channels"},
        {"ChainedOgg", true, ogg1 + ogg2, true, 0, 88200, 1000, ""},
        {"TrailingBytes", true, ogg1 + std::string(3000, 'x'), true, 0, 88200, 1000, ""},
        {"TruncatedOgg", true, Damaged(ogg5, ogg5.size() * 9 / 10), true, 0, 242816, 2753, ""},
        {"NotVorbis", true, std::string(4000, 'x'), false, 0, 0, 0, "Bitstream is not Vorbis data."},
    };
}

class SoundFiles : public ::testing::TestWithParam<TFileCase> {};

TEST_P(SoundFiles, ReadOrRefused)
{
    const TFileCase& c = GetParam();
    const std::string dir = yorv_test::MakeTempDir();
    yorv_test::WriteText(dir + "/s." + (c.Ogg ? "ogg" : "wav"), c.Bytes);
    TWaveFile3 r;
    EXPECT_EQ(r.LoadHeader(dir + "/s.wav"), c.Result) << r.GetFailReason();
    EXPECT_EQ(r.GetFailReason(), c.Reason);
    EXPECT_EQ(r.GetDataStart(), c.DataStart);
    EXPECT_EQ(r.IsOgg(), c.Ogg);
    EXPECT_EQ(r.GetDataSize(), c.DataSize);
    EXPECT_EQ(r.GetDuration(), c.Duration);
    if (!c.Result) {
        EXPECT_EQ(r.GetDuration(), 0);
        return;
    }
    // To the end, and again after a rewind: the same bytes, as many as the
    // header promised (a truncated file promises what it has).
    const std::string first = ReadAll(r);
    EXPECT_TRUE(r.IsAtEnd());
    EXPECT_EQ(first.size(), size_t(c.DataSize));
    r.Rewind();
    EXPECT_FALSE(r.IsAtEnd());
    EXPECT_EQ(ReadAll(r), first);
    EXPECT_TRUE(r.IsAtEnd());
}

INSTANTIATE_TEST_SUITE_P(Table, SoundFiles, ::testing::ValuesIn(FileCases()),
                         [](const ::testing::TestParamInfo<TFileCase>& i) { return std::string(i.param.Name); });

TEST(SoundFile, EightBitMonoDurationsRoundHalvesToEven)
{
    const struct {
        size_t Bytes;
        int32_t Ms;
    } rows[] = {{2, 0}, {6, 2}, {10, 2}, {14, 4}};
    for (const auto& row : rows) {
        TWaveFile3 r;
        const std::string wave = Wave(1, 4000, 8, std::string(row.Bytes, '\x80'));
        ASSERT_TRUE(r.LoadFromSource("m.wav", snd::MemorySource(wave), false));
        EXPECT_EQ(r.GetDuration(), row.Ms) << row.Bytes;
        EXPECT_EQ(r.GetSilenceByte(), 128);
    }
}

TEST(SoundFile, TheOggTwinIsOpened)
{
    const std::string dir = yorv_test::MakeTempDir();
    yorv_test::WriteText(dir + "/Theme.wav", Wave(1, 8000, 16, Pcm1600));
    yorv_test::WriteText(dir + "/Theme.ogg", EncodeOgg(2, 44100, 44100));
    TWaveFile3 r;
    // Names are matched ignoring case, as the data was written for.
    ASSERT_TRUE(r.LoadHeader(dir + "/theme.WAV"));
    EXPECT_TRUE(r.IsOgg());
    EXPECT_EQ(r.GetFileName(), dir + "/theme.ogg");
    EXPECT_TRUE(SoundExists(dir + "/theme.wav"));
    EXPECT_TRUE(SoundExists(dir + "/Theme.xyz"));  // only the twin is there
    EXPECT_FALSE(SoundExists(dir + "/other.wav"));
    EXPECT_EQ(SoundDuration(dir + "/THEME.wav"), 1000);

    // A name too short for a twin is read as it is.
    EXPECT_EQ(OggTwinName("ab"), "");
    EXPECT_EQ(OggTwinName("x.wa"), "xogg");
}

TEST(SoundFile, OggBlockAlignAndRate)
{
    const struct {
        int Channels;
        uint16_t Align;
        uint32_t Rate;
    } rows[] = {{1, 2, 88200}, {2, 4, 176400}};
    for (const auto& row : rows) {
        TWaveFile3 r;
        ASSERT_TRUE(r.LoadFromSource("o.ogg", snd::MemorySource(EncodeOgg(row.Channels, 44100, 44100)), true));
        EXPECT_EQ(r.GetFormat().Channels, row.Channels);
        EXPECT_EQ(r.GetFormat().BlockAlign, row.Align);
        EXPECT_EQ(r.GetFormat().AvgBytesPerSec, row.Rate);
        EXPECT_EQ(r.GetFormat().SamplesPerSec, 44100u);
        EXPECT_EQ(r.GetFormat().BitsPerSample, 16);
        EXPECT_EQ(r.GetDuration(), 1000);
        EXPECT_EQ(r.GetSilenceByte(), 0);
    }
    for (uint16_t channels : {1, 2}) {
        TWaveFile3 r;
        ASSERT_TRUE(r.LoadFromSource("w.wav", snd::MemorySource(Wave(channels, 44100, 16, std::string(
                                                                                          44100u * 2 * channels, '\0'))),
                                     false));
        EXPECT_EQ(r.GetFormat().BlockAlign, 2 * channels);
        EXPECT_EQ(r.GetDuration(), 1000);
    }
}

// Decodes 4096 bytes a call, numbered, three times, then ends.
class TCountingDecoder : public snd::IVorbisDecoder {
public:
    int Open(std::unique_ptr<snd::IByteSource>) override { return 0; }
    bool Info(int, int& channels, long& rate) override
    {
        channels = 2;
        rate = 44100;
        return true;
    }
    int64_t PcmTotal(int) override { return 3 * 4096 / 4; }
    int64_t RawTotal(int) override { return 100; }
    int64_t RawTell() override { return Calls * 10; }
    long Read(char* out, int bytes, int& link) override
    {
        link = 0;
        if (Calls == 3) return 0;
        EXPECT_EQ(bytes, TWaveFile3::DecodeBufferSize);
        for (int i = 0; i < 4096; ++i) out[i] = static_cast<char>((Calls * 4096 + i) % 251);
        ++Calls;
        return 4096;
    }
    int TimeSeek(double) override { return 0; }
    void Close() override {}
    int Calls = 0;
};

TEST(SoundFile, DecodedBytesBeyondARequestWaitForTheNextRead)
{
    TWaveFile3 r;
    auto decoder = std::make_unique<TCountingDecoder>();
    TCountingDecoder* d = decoder.get();
    ASSERT_TRUE(r.LoadFromSource("c.ogg", snd::MemorySource(""), true, std::move(decoder)));
    std::vector<char> out(20000);
    EXPECT_EQ(r.Read(out.data(), 10000), 10000);
    EXPECT_EQ(d->Calls, 3);
    EXPECT_EQ(r.LeftoverCount(), 2288);
    EXPECT_FALSE(r.IsAtEnd());
    EXPECT_EQ(r.Read(out.data() + 10000, 10000), 2288);
    for (int i = 0; i < 12288; ++i) ASSERT_EQ(out[i], static_cast<char>(i % 251)) << i;
    EXPECT_TRUE(r.IsAtEnd());
}

// Errors for ever: a read gives up after 32 in a row, and the stream ends.
class TBrokenDecoder : public TCountingDecoder {
public:
    long Read(char*, int, int& link) override
    {
        link = 0;
        ++Calls;
        return snd::VORBIS_HOLE;
    }
};

TEST(SoundFile, ADecoderGivingOnlyErrorsEndsTheStream)
{
    TWaveFile3 r;
    auto decoder = std::make_unique<TBrokenDecoder>();
    TBrokenDecoder* d = decoder.get();
    ASSERT_TRUE(r.LoadFromSource("b.ogg", snd::MemorySource(""), true, std::move(decoder)));
    std::vector<char> out(1000);
    EXPECT_EQ(r.Read(out.data(), 1000), 0);
    EXPECT_EQ(d->Calls, 32);
    EXPECT_TRUE(r.IsAtEnd());
}

TEST(SoundFile, AWaveReadNeverPassesTheData)
{
    // The data chunk is followed by another chunk, which is not sound.
    const std::string wave = Riff(Chunk("fmt ", FmtBody(1, 8000, 16)) + Chunk("data", Pcm1600) + Chunk("LIST", "xxxx"));
    TWaveFile3 r;
    ASSERT_TRUE(r.LoadFromSource("w.wav", snd::MemorySource(wave), false));
    EXPECT_TRUE(r.IsAtStart());
    std::vector<char> out(4000);
    EXPECT_EQ(r.Read(out.data(), 1000), 1000);
    EXPECT_FALSE(r.IsAtStart());
    EXPECT_EQ(r.Read(out.data(), 4000), 600);
    EXPECT_EQ(std::string(out.data(), 600), Pcm1600.substr(1000));
    EXPECT_TRUE(r.IsAtEnd());
    EXPECT_EQ(r.Read(out.data(), 4000), 0);
    r.Rewind();
    EXPECT_TRUE(r.IsAtStart());
}

TEST(SoundFile, AReusedReaderForgetsTheLastFile)
{
    TWaveFile3 r;
    ASSERT_TRUE(r.LoadFromSource("a.wav", snd::MemorySource(Wave(1, 8000, 16, Pcm1600)), false));
    EXPECT_FALSE(r.LoadFromSource("b.wav", snd::MemorySource(Riff(Chunk("data", Pcm1600))), false));
    EXPECT_EQ(r.GetFormat().Channels, 0);
    EXPECT_EQ(r.GetDataSize(), 0);
    EXPECT_EQ(r.GetDuration(), 0);
    std::vector<char> out(100);
    EXPECT_EQ(r.Read(out.data(), 100), 0);
}

TEST(SoundFile, AMissingFileIsReported)
{
    const std::string dir = yorv_test::MakeTempDir();
    TWaveFile3 r;
    EXPECT_THROW(r.LoadHeader(dir + "/none.wav"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Sound file not found: \"" + dir + "/none.wav\". Check game data."));
    EXPECT_THROW(SoundDuration(dir + "/none.wav"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("function SoundDuration fault. File not found - " + dir + "/none.wav"));
}

}  // namespace
