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

// libvorbisenc keeps a block of its set-up for more than two channels: the
// encoder's, not the reader's.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_encode_setup_init\n"; }

namespace {

using namespace snd_test;

// 100 ms of 16-bit mono at 8000 Hz.
const std::string Pcm1600 = Sine16(1, 8000, 440, 0.5, 800);

// Keeps the first bytes and drops the tail, so the sizes written in the headers still promise the
// full length. A keep beyond the end returns the whole string.
std::string Damaged(const std::string& bytes, size_t keep)
{
    return bytes.substr(0, std::min(keep, bytes.size()));
}

// Everything a reader delivers from where it stands.
std::string ReadAll(TWaveFile3& r)
{
    // Reads from the current position, so a caller that wants the whole sound must have just
    // loaded or rewound the reader.
    std::string all;
    std::vector<char> buf(131072);
    // The count is a bound: a reader that kept returning data would fail a size check instead of
    // hanging the test.
    for (int i = 0; i < 10000; ++i) {
        const int32_t n = r.Read(buf.data(), static_cast<int32_t>(buf.size()));
        // Zero and negative results both stop the loop, so a failed read looks like a short sound;
        // callers compare the size or check IsAtEnd to tell them apart.
        if (n <= 0) break;
        all.append(buf.data(), static_cast<size_t>(n));
    }
    return all;
}

// One row of the table: the bytes to write, whether they go under the Ogg extension, and what the
// reader must report. Reason is the exact text expected from GetFailReason, empty when the load
// succeeds.
struct TFileCase {
    const char* Name;
    bool Ogg;
    std::string Bytes;
    bool Result;
    // DataStart is an offset in the file, and 0 for Ogg. DataSize counts the bytes delivered as
    // 16-bit samples, not those stored: Pcm24 stores 2400 bytes and expects 1600. Duration is in
    // milliseconds. Refused files expect 0 in all three.
    int32_t DataStart, DataSize, Duration;
    const char* Reason;
};
// GoogleTest finds this by argument lookup and prints the case name on a failure, in place of a
// dump of the structure.
void PrintTo(const TFileCase& c, std::ostream* os) { *os << c.Name; }

// A "fmt " body of another tag: float (3), or WAVE_FORMAT_EXTENSIBLE over
// a sub-format tag.
std::string FmtOf(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subTag = 0)
{
    std::string s;
    // Bytes per frame. Integer division makes it 0 for 4-bit mono, and the byte rate below then
    // becomes 0 too, so the ADPCM test has to patch the align field afterwards.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    PutLe(s, tag, 2);
    PutLe(s, channels, 2);
    PutLe(s, rate, 4);
    PutLe(s, rate * align, 4);
    PutLe(s, align, 2);
    PutLe(s, bits, 2);
    // The extension brings the body from 16 to 40 bytes: a 2-byte size, then the 22 bytes it
    // announces (2 + 4 + 2 + 14). That is why the extensible cases expect their data at 12 + 8 +
    // 40 + 8 = 68.
    if (tag == 0xFFFE) {
        PutLe(s, 22, 2);
        PutLe(s, bits, 2);
        PutLe(s, channels == 1 ? 4 : 3, 4);
        PutLe(s, subTag, 2);
        // The explicit length is needed because the literal begins with a zero byte; built from
        // the bare literal, the string would end there and add nothing.
        s += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    return s;
}

// frames of 16-bit samples widened to 24 or 32 bits, or written as floats.
std::string Widened(const std::string& pcm16, int bits, bool asFloat)
{
    std::string out;
    // The bound drops an odd last byte instead of reading past the end.
    for (size_t i = 0; i + 1 < pcm16.size(); i += 2) {
        // Joins the low and high byte. The uint8_t casts stop a low byte of 0x80 or more from
        // being sign-extended over the high one.
        const int16_t v = static_cast<int16_t>(uint8_t(pcm16[i]) | uint8_t(pcm16[i + 1]) << 8);
        if (asFloat && bits == 32) {
            // Division by 32767 maps the largest sample to exactly 1.0, while -32768 lands just
            // below -1.0.
            const float f = float(v) / 32767.0f;
            out.append(reinterpret_cast<const char*>(&f), 4);
        } else if (asFloat) {
            const double d = double(v) / 32767.0;
            out.append(reinterpret_cast<const char*>(&d), 8);
        } else {
            // WAVE samples are little-endian, so the filler goes first and the original two bytes
            // become the top of the wider sample. It is one byte for 24 bits and two for 32, and
            // not zero, so that it would show up if the reader kept it.
            out.append(size_t(bits / 8 - 2), '\x5A');  // low bytes the reader drops
            out.append(pcm16, i, 2);
        }
    }
    return out;
}

std::vector<TFileCase> FileCases()
{
    // This chunk takes 24 bytes, so data directly after it starts at 12 + 24 + 8 = 44. A LIST
    // chunk in between moves that by its own length: 12 bytes give 56, 13 unpadded give 57, 14
    // padded give 58.
    const std::string fmt = Chunk("fmt ", FmtBody(1, 8000, 16));
    // One second of mono: 44100 frames of 2 bytes are the 88200 bytes expected below. Chained with
    // the half second of ogg2 it gives 132300 bytes and 1500 ms.
    const std::string ogg1 = EncodeOgg(1, 44100, 44100, 1);
    const std::string ogg2 = EncodeOgg(1, 44100, 22050, 2);
    // Five seconds, later cut to nine tenths of its bytes. The row expects 242816 bytes, which is
    // 121408 frames or 2753 ms, so the share of bytes kept does not carry over to time.
    const std::string ogg5 = EncodeOgg(1, 44100, 5 * 44100, 1);
    // Two durations fall on a half and go to the even number: TruncatedData has 500 samples at
    // 8000 Hz, 62.5 ms, and expects 62; SixChannels has 100 frames, 12.5 ms, and expects 12. In
    // SizeFFFFFFF8 the chunk size plus its 8-byte header is 2^32, which wraps to 0 in 32-bit
    // arithmetic; the walk must still end, with no data chunk found.
    return {
        {"Fmt18Bytes", false, Riff(Chunk("fmt ", FmtBody(1, 8000, 16, 18)) + Chunk("data", Pcm1600)), true, 46, 1600,
         100, ""},
        {"ListBeforeData", false, Riff(fmt + Chunk("LIST", "INFO") + Chunk("data", Pcm1600)), true, 56, 1600, 100, ""},
        // RIFF pads an odd chunk; files written without the pad are read too.
        {"OddChunkPadded", false, Riff(fmt + Chunk("LIST", std::string("INFOx\0", 6), 5) + Chunk("data", Pcm1600)),
         true, 58, 1600, 100, ""},
        {"OddChunkUnpadded", false, Riff(fmt + Chunk("LIST", "INFOx") + Chunk("data", Pcm1600)), true, 57, 1600, 100,
         ""},
        {"Pcm24", false, Riff(Chunk("fmt ", FmtOf(1, 1, 8000, 24)) + Chunk("data", Widened(Pcm1600, 24, false))), true,
         44, 1600, 100, ""},
        {"Pcm32", false, Riff(Chunk("fmt ", FmtOf(1, 1, 8000, 32)) + Chunk("data", Widened(Pcm1600, 32, false))), true,
         44, 1600, 100, ""},
        {"Float32", false, Riff(Chunk("fmt ", FmtOf(3, 1, 8000, 32)) + Chunk("data", Widened(Pcm1600, 32, true))),
         true, 44, 1600, 100, ""},
        {"Float64", false, Riff(Chunk("fmt ", FmtOf(3, 1, 8000, 64)) + Chunk("data", Widened(Pcm1600, 64, true))),
         true, 44, 1600, 100, ""},
        {"ExtensiblePcm16", false, Riff(Chunk("fmt ", FmtOf(0xFFFE, 1, 8000, 16, 1)) + Chunk("data", Pcm1600)), true,
         68, 1600, 100, ""},
        {"ExtensibleFloat", false,
         Riff(Chunk("fmt ", FmtOf(0xFFFE, 1, 8000, 32, 3)) + Chunk("data", Widened(Pcm1600, 32, true))), true, 68, 1600,
         100, ""},
        {"ExtensibleShort", false, Riff(Chunk("fmt ", FmtOf(0xFFFE, 1, 8000, 16, 1).substr(0, 30)) + Chunk("data", Pcm1600)),
         false, 0, 0, 0, "extensible fmt chunk shorter than 40 bytes"},
        {"SixChannels", false, Riff(Chunk("fmt ", FmtBody(6, 8000, 16)) + Chunk("data", std::string(1200, '\0'))), true,
         44, 1200, 12, ""},
        {"MuLaw", false, Riff(Chunk("fmt ", FmtOf(7, 1, 8000, 8)) + Chunk("data", Pcm1600)), false, 0, 0, 0,
         "format tag 7"},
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
        // Two links of one format play one after the other; a link of another
        // format ends the sound.
        {"ChainedOgg", true, ogg1 + ogg2, true, 0, 132300, 1500, ""},
        {"ChainedOggOfTwoFormats", true, ogg1 + EncodeOgg(2, 22050, 22050, 3), true, 0, 88200, 1000, ""},
        {"SixChannelOgg", true, EncodeOgg(6, 44100, 4410), true, 0, 52920, 100, ""},
        {"TrailingBytes", true, ogg1 + std::string(3000, 'x'), true, 0, 88200, 1000, ""},
        {"TruncatedOgg", true, Damaged(ogg5, ogg5.size() * 9 / 10), true, 0, 242816, 2753, ""},
        {"NotVorbis", true, std::string(4000, 'x'), false, 0, 0, 0, "Bitstream is not Vorbis data."},
    };
}

// The fixture holds no state; each row runs as its own test with its own directory and reader.
class SoundFiles : public ::testing::TestWithParam<TFileCase> {};

// Loads one row from disk and compares all that the reader reports; for accepted files it then
// reads the sound twice.
TEST_P(SoundFiles, ReadOrRefused)
{
    const TFileCase& c = GetParam();
    const std::string dir = yorv_test::MakeTempDir();
    // An Ogg row is stored as s.ogg alone, yet the load below asks for s.wav, so these rows also
    // depend on the reader finding the twin.
    yorv_test::WriteText(dir + "/s." + (c.Ogg ? "ogg" : "wav"), c.Bytes);
    TWaveFile3 r;
    // A mismatch prints the reader's own reason. The check is not fatal, so the other fields of
    // the row are still compared.
    EXPECT_EQ(r.LoadHeader(dir + "/s.wav"), c.Result) << r.GetFailReason();
    EXPECT_EQ(r.GetFailReason(), c.Reason);
    EXPECT_EQ(r.GetDataStart(), c.DataStart);
    EXPECT_EQ(r.IsOgg(), c.Ogg);
    EXPECT_EQ(r.GetDataSize(), c.DataSize);
    EXPECT_EQ(r.GetDuration(), c.Duration);
    // A refused file has nothing to read, so the test stops here.
    if (!c.Result) {
        EXPECT_EQ(r.GetDuration(), 0);
        return;
    }
    // To the end, and again after a rewind: the same bytes, as many as the
    // header promised (a truncated file promises what it has).
    const std::string first = ReadAll(r);
    EXPECT_TRUE(r.IsAtEnd());
    EXPECT_EQ(first.size(), size_t(c.DataSize));
    // Rewind has to clear the end state as well as move back; otherwise the second pass would
    // deliver nothing.
    r.Rewind();
    EXPECT_FALSE(r.IsAtEnd());
    EXPECT_EQ(ReadAll(r), first);
    EXPECT_TRUE(r.IsAtEnd());
}

// The generator names each test after its row, so row names must be unique and made of letters and
// digits to be accepted by GoogleTest.
INSTANTIATE_TEST_SUITE_P(Table, SoundFiles, ::testing::ValuesIn(FileCases()),
                         [](const ::testing::TestParamInfo<TFileCase>& i) { return std::string(i.param.Name); });

// At 4000 bytes a second a millisecond is 4 bytes, so the rows are 0.5, 1.5, 2.5 and 3.5 ms.
// Rounding halves up would give 1, 2, 3, 4; to even gives 0, 2, 2, 4.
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
        // 8-bit WAVE samples are unsigned with their middle at 128, so a gap filled with zeros
        // would be a loud offset and not silence.
        EXPECT_EQ(r.GetSilenceByte(), 128);
    }
}

TEST(SoundFile, TheOggTwinIsOpened)
{
    const std::string dir = yorv_test::MakeTempDir();
    // The two files differ on purpose: 100 ms of mono here against one second of stereo in the Ogg
    // file, so a duration of 1000 proves which one was opened.
    yorv_test::WriteText(dir + "/Theme.wav", Wave(1, 8000, 16, Pcm1600));
    yorv_test::WriteText(dir + "/Theme.ogg", EncodeOgg(2, 44100, 44100));
    TWaveFile3 r;
    // Names are matched ignoring case, as the data was written for.
    ASSERT_TRUE(r.LoadHeader(dir + "/theme.WAV"));
    EXPECT_TRUE(r.IsOgg());
    // The reported name is built from the requested one, so it has the small t of the request and
    // not the capital on disk.
    EXPECT_EQ(r.GetFileName(), dir + "/theme.ogg");
    EXPECT_TRUE(SoundExists(dir + "/theme.wav"));
    EXPECT_TRUE(SoundExists(dir + "/Theme.xyz"));  // only the twin is there
    EXPECT_FALSE(SoundExists(dir + "/other.wav"));
    EXPECT_EQ(SoundDuration(dir + "/THEME.wav"), 1000);

    // A name too short for a twin is read as it is.
    EXPECT_EQ(OggTwinName("ab"), "");
    // The last three characters are replaced without looking for a dot: "x.wa" keeps "x" and gains
    // "ogg".
    EXPECT_EQ(OggTwinName("x.wa"), "xogg");
}

// Ogg sound is described as 16-bit PCM: a frame is 2 bytes per channel and the byte rate is that
// times 44100, so stereo gives 4 and 176400.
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
    // The same second as plain WAVE must give the same block sizes and duration, so both kinds
    // look alike to a caller.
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
    // Accepts any source without reading it, which lets the tests pass an empty one.
    int Open(std::unique_ptr<snd::IByteSource>) override { return 0; }
    bool Info(int, int& channels, long& rate) override
    {
        channels = 2;
        rate = 44100;
        return true;
    }
    // Three blocks of 4096 bytes at 4 bytes a stereo frame: 3072 frames, in agreement with what
    // Read hands out.
    int64_t PcmTotal(int) override { return 3 * 4096 / 4; }
    int64_t RawTotal(int) override { return 100; }
    // After the three blocks this stands at 30 of 100, so the raw position alone does not show the
    // end of the stream; the 0 returned by Read does.
    int64_t RawTell() override { return Calls * 10; }
    long Read(char* out, int bytes, int& link) override
    {
        link = 0;
        if (Calls == 3) return 0;
        // The reader must ask for its whole decode buffer on each call, however few bytes its own
        // caller still wants.
        EXPECT_EQ(bytes, TWaveFile3::DecodeBufferSize);
        // 251 does not divide 4096, so each block starts at another place in the pattern (0, then
        // 80, then 160). A block lost, repeated or swapped would break the sequence.
        for (int i = 0; i < 4096; ++i) out[i] = static_cast<char>((Calls * 4096 + i) % 251);
        ++Calls;
        return 4096;
    }
    int TimeSeek(double) override { return 0; }
    void Close() override {}
    int Calls = 0;
};

// Two blocks give 8192 bytes, too few for 10000, so a third is decoded and 12288 - 10000 = 2288
// bytes are left over.
TEST(SoundFile, DecodedBytesBeyondARequestWaitForTheNextRead)
{
    TWaveFile3 r;
    auto decoder = std::make_unique<TCountingDecoder>();
    // Taken before the move, because the reader owns the decoder afterwards; the pointer is good
    // only while the reader holds it.
    TCountingDecoder* d = decoder.get();
    ASSERT_TRUE(r.LoadFromSource("c.ogg", snd::MemorySource(""), true, std::move(decoder)));
    std::vector<char> out(20000);
    EXPECT_EQ(r.Read(out.data(), 10000), 10000);
    EXPECT_EQ(d->Calls, 3);
    EXPECT_EQ(r.LeftoverCount(), 2288);
    // The decoder has nothing more to give, but the leftover still has to be delivered, so this is
    // not yet the end.
    EXPECT_FALSE(r.IsAtEnd());
    EXPECT_EQ(r.Read(out.data() + 10000, 10000), 2288);
    for (int i = 0; i < 12288; ++i) ASSERT_EQ(out[i], static_cast<char>(i % 251)) << i;
    EXPECT_TRUE(r.IsAtEnd());
}

// Errors for ever: a read gives up after 32 in a row, and the stream ends.
class TBrokenDecoder : public TCountingDecoder {
public:
    // Opening still succeeds through the inherited methods; only reading fails. Calls is counted
    // so that the test can see where the reader gives up.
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

// The chunk holds 1600 bytes: the first read takes 1000, and the second gets the remaining 600
// although it asks for 4000. Bytes of the LIST chunk would show up as a larger count.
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

// The second load fails for want of a fmt chunk. The format, size and duration of the first file
// must be gone by then, and a read must return 0 instead of old sound.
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

// A missing file raises the shutdown exception, unlike a damaged one, for which LoadHeader returns
// false with a reason. SoundDuration reports it in a text of its own.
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

namespace {

// The index counts samples, not bytes, over all channels; the caller must keep 2 * index + 1
// inside the string.
int16_t SampleAt(const std::string& pcm, size_t index)
{
    return static_cast<int16_t>(uint8_t(pcm[2 * index]) | uint8_t(pcm[2 * index + 1]) << 8);
}

// An MS-ADPCM encoder of the decoder's own arithmetic: the first predictor
// pair (256, 0), each nibble the nearest step.
std::string EncodeAdpcm(const std::string& pcm16, uint16_t samplesPerBlock, uint16_t& blockAlign)
{
    // Step factors in 256ths, indexed by the nibble as an unsigned code: small nibbles shrink the
    // step to about 0.9, and code 8, which is -8, triples it.
    static constexpr int Adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                           768, 614, 512, 409, 307, 230, 230, 230};
    // Seven header bytes carry the first two samples, and the others take half a byte each: 500
    // samples give 7 + 249 = 256 bytes.
    blockAlign = static_cast<uint16_t>(7 + (samplesPerBlock - 2) / 2);
    const size_t count = pcm16.size() / 2;
    std::string out;
    for (size_t at = 0; at < count; at += samplesPerBlock) {
        std::string block(blockAlign, '\0');
        // Positions past the end read as zero, so a last, partly filled block is still written at
        // full length.
        auto sample = [&](size_t i) { return at + i < count ? SampleAt(pcm16, at + i) : int16_t(0); };
        // The header stores the second sample before the first, so s1 is the newer one.
        int delta = 16, s2 = sample(0), s1 = sample(1);
        block[0] = 0;
        block[1] = char(delta & 255);
        block[2] = char(delta >> 8);
        block[3] = char(s1 & 255);
        block[4] = char((s1 >> 8) & 255);
        block[5] = char(s2 & 255);
        block[6] = char((s2 >> 8) & 255);
        for (size_t i = 2; i < samplesPerBlock; ++i) {
            // The pair (256, 0) reduces the prediction to the previous decoded sample; s2 has no
            // weight.
            const int predicted = s1 * 256 / 256;
            // Adding half a step in the direction of the difference rounds to the nearest step,
            // since integer division cuts toward zero: a difference of 25 at step 16 gives 33 / 16
            // = 2, not 1.
            int nibble = (sample(i) - predicted + (delta / 2) * ((sample(i) >= predicted) ? 1 : -1)) / delta;
            nibble = std::clamp(nibble, -8, 7);
            const int value = std::clamp(predicted + nibble * delta, -32768, 32767);
            const int code = nibble & 15;
            s2 = s1;
            // The history keeps the decoded value and not the original sample, so encoder and
            // decoder stay in step and errors do not pile up.
            s1 = value;
            delta = std::max(16, Adaptation[code] * delta / 256);
            const size_t k = 7 + (i - 2) / 2;
            // The earlier sample of each pair goes in the high half of the byte.
            block[k] = char(uint8_t(block[k]) | ((i - 2) % 2 == 0 ? code << 4 : code));
        }
        out += block;
    }
    return out;
}

std::string ReadWhole(const std::string& name, const std::string& bytes, TWaveFile3& r)
{
    EXPECT_TRUE(r.LoadFromSource(name, snd::MemorySource(bytes), false)) << r.GetFailReason();
    return ReadAll(r);
}

}  // namespace

// What a converted file delivers: the 16-bit samples it was made from.
TEST(SoundFile, WideAndFloatSamplesAreDeliveredAs16Bits)
{
    const std::string pcm = Sine16(2, 8000, 440, 0.8, 3000);
    const struct {
        const char* Name;
        std::string Fmt, Data;
        // The widened integers keep the original two bytes and must match exactly; the floats pass
        // through a scaling and may be off by one.
        int Tolerance;
    } rows[] = {
        {"24", FmtOf(1, 2, 8000, 24), Widened(pcm, 24, false), 0},
        {"32", FmtOf(1, 2, 8000, 32), Widened(pcm, 32, false), 0},
        {"float", FmtOf(3, 2, 8000, 32), Widened(pcm, 32, true), 1},
        {"double", FmtOf(3, 2, 8000, 64), Widened(pcm, 64, true), 1},
        {"extensible 24", FmtOf(0xFFFE, 2, 8000, 24, 1), Widened(pcm, 24, false), 0},
    };
    for (const auto& row : rows) {
        TWaveFile3 r;
        // Small reads cross the converter's pieces.
        ASSERT_TRUE(r.LoadFromSource("w.wav", snd::MemorySource(Riff(Chunk("fmt ", row.Fmt) + Chunk("data", row.Data))),
                                     false))
            << row.Name << ": " << r.GetFailReason();
        EXPECT_EQ(r.GetFormat().BitsPerSample, 16) << row.Name;
        EXPECT_EQ(r.GetFormat().BlockAlign, 4) << row.Name;
        // The size is that of the converted sound: 12000 bytes, whether the file stores 18000 as
        // 24-bit or 48000 as double.
        EXPECT_EQ(r.GetDataSize(), int32_t(pcm.size())) << row.Name;
        std::string got;
        char buf[1000];
        for (int32_t n; (n = r.Read(buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
        ASSERT_EQ(got.size(), pcm.size()) << row.Name;
        EXPECT_TRUE(r.IsAtEnd()) << row.Name;
        for (size_t i = 0; i < pcm.size() / 2; ++i)
            ASSERT_NEAR(SampleAt(got, i), SampleAt(pcm, i), row.Tolerance) << row.Name << " sample " << i;
    }
}

TEST(SoundFile, MsAdpcmDecodesToTheWaveItWasMadeFrom)
{
    const std::string pcm = Sine16(1, 8000, 300, 0.5, 4000);
    uint16_t align = 0;
    const uint16_t perBlock = 500;
    const std::string data = EncodeAdpcm(pcm, perBlock, align);
    std::string fmt = FmtOf(2, 1, 8000, 4);
    // Offset 12 is the align field, after the tag, channels, rate and byte rate. FmtOf left it 0
    // for 4 bits; the encoder's 256 goes in, low byte first.
    fmt.replace(12, 2, std::string{char(align & 255), char(align >> 8)});
    // The extension is 32 bytes: two 2-byte counts and seven pairs of 2-byte coefficients. The
    // first pair is the one that the blocks select with index 0.
    PutLe(fmt, 32, 2);
    PutLe(fmt, perBlock, 2);
    PutLe(fmt, 7, 2);
    for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) PutLe(fmt, uint16_t(c), 2);
    TWaveFile3 r;
    const std::string got = ReadWhole("a.wav", Riff(Chunk("fmt ", fmt) + Chunk("data", data)), r);
    ASSERT_EQ(got.size(), pcm.size());
    EXPECT_EQ(r.GetDataSize(), int32_t(pcm.size()));
    EXPECT_EQ(r.GetDuration(), 500);
    // The coding is lossy, so the energy of the difference is compared with that of the original
    // instead of the samples themselves.
    double error = 0, level = 0;
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        error += std::pow(SampleAt(got, i) - SampleAt(pcm, i), 2);
        level += std::pow(SampleAt(pcm, i), 2);
    }
    EXPECT_LT(error / level, 0.01) << "the decoded wave is more than 1% noise";
    r.Rewind();
    EXPECT_EQ(ReadAll(r), got);
}

// Vorbis' 5.1 order (front left, centre, front right, rear left, rear right,
// LFE) reaches the mixer in WAVE's (left, right, centre, LFE, rear left, rear right).
TEST(SoundFile, FivePointOneOggIsInTheMixersChannelOrder)
{
    // Each channel has its own level, so a peak tells where it came from: the front right, third
    // here at 0.3, must come out second, and the LFE, sixth at 0.6, must come out fourth.
    const std::vector<double> gains = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const std::string dir = yorv_test::MakeTempDir();
    yorv_test::WriteText(dir + "/six.ogg", EncodeOgg(6, 44100, 8820, 1, 80, 1.0, gains));
    TWaveFile3 r;
    ASSERT_TRUE(r.LoadHeader(dir + "/six.ogg")) << r.GetFailReason();
    ASSERT_EQ(r.GetFormat().Channels, 6);
    const std::string got = ReadAll(r);
    double peak[6] = {};
    for (size_t i = 0; i < got.size() / 2; ++i)
        peak[i % 6] = std::max(peak[i % 6], std::abs(SampleAt(got, i) / 32768.0));
    // The coder shapes the LFE channel: the levels' order is the claim.
    const double want[6] = {0.1, 0.3, 0.2, 0.6, 0.4, 0.5};
    // Compares each pair of channels with different expected levels by order alone, so the exact
    // peaks may drift.
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            if (want[a] < want[b]) EXPECT_LT(peak[a], peak[b]) << "channels " << a << " and " << b;
}
