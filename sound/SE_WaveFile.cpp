#include "sound/SE_WaveFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/Errors.h"
#include "platform/fs.h"

namespace {

constexpr int MaxErrorsInARow = 32;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// size x 1000 / rate, halves to even, in 64 bits: several hundred megabytes
// still give the right value.
int32_t DurationMs(int32_t size, uint32_t bytesPerSecond)
{
    if (bytesPerSecond == 0) return 0;
    const uint64_t n = uint64_t(std::max(size, 0)) * 1000u;
    uint64_t q = n / bytesPerSecond;
    const uint64_t twice = (n % bytesPerSecond) * 2;
    if (twice > bytesPerSecond || (twice == bytesPerSecond && (q & 1))) ++q;
    return static_cast<int32_t>(std::min<uint64_t>(q, std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::string VorbisErrorText(int result)
{
    switch (result) {
    case snd::VORBIS_EVERSION: return "Vorbis version mismatch.";
    case snd::VORBIS_EBADHEADER: return "Invalid Vorbis bitstream header.";
    case snd::VORBIS_ENOTVORBIS: return "Bitstream is not Vorbis data.";
    case snd::VORBIS_EFAULT: return "Internal logic fault; indicates a bug or heap/stack corruption.";
    case snd::VORBIS_EREAD: return "A read from media returned an error.";
    default: return "Vorbis error " + std::to_string(result) + ".";
    }
}

std::string OggTwinName(const std::string& fileName)
{
    if (fileName.size() < 3) return "";
    return fileName.substr(0, fileName.size() - 3) + "ogg";
}

bool SoundExists(const std::string& fileName)
{
    const std::string twin = OggTwinName(fileName);
    return fs::FileExists(fileName) || (!twin.empty() && fs::FileExists(twin));
}

int32_t SoundDuration(const std::string& fileName)
{
    if (!SoundExists(fileName)) {
        ReportError("function SoundDuration fault. File not found - " + fileName, "mhl");
        return 0;
    }
    TWaveFile3 reader;
    reader.LoadHeader(fileName);
    const int32_t duration = reader.GetDuration();
    reader.Close();
    return duration;
}

// --- TWaveFile3 ------------------------------------------------------------------------

void TWaveFile3::Reset(const std::string& fileName)
{
    Close();
    // A reused reader would otherwise keep the last file's format and size.
    Ogg_ = false;
    FileName_ = fileName;
    DataStart_ = 0;
    DataSize_ = 0;
    Format_ = snd::TWaveFormat{0, 0, 0, 0, 0, 0};
    Duration_ = 0;
    FailReason_.clear();
    LeftoverOffset_ = LeftoverCount_ = 0;
    OggEnded_ = false;
}

bool TWaveFile3::Fail(const std::string& reason)
{
    Close();
    FailReason_ = reason;
    DataStart_ = DataSize_ = Duration_ = 0;
    return false;
}

bool TWaveFile3::LoadHeader(const std::string& fileName)
{
    Reset(fileName);
    const std::string twin = OggTwinName(fileName);
    if (!twin.empty() && fs::FileExists(twin)) {
        auto source = snd::OpenFileSource(fs::Resolve(twin));
        if (!source) {
            FileName_ = twin;
            return Fail("cant open");
        }
        return LoadFromSource(twin, std::move(source), true);
    }
    if (fs::FileExists(fileName)) {
        auto source = snd::OpenFileSource(fs::Resolve(fileName));
        if (!source) {
            ReportError("TWaveFile3.LoadHeader: cant open " + fileName, "mhl");
            return Fail("cant open");
        }
        return LoadFromSource(fileName, std::move(source), false);
    }
    ReportError("Sound file not found: \"" + fileName + "\". Check game data.", "mhl");
    return Fail("not found");
}

bool TWaveFile3::LoadFromSource(const std::string& fileName, std::unique_ptr<snd::IByteSource> source, bool ogg,
                                std::unique_ptr<snd::IVorbisDecoder> decoder)
{
    Reset(fileName);
    if (!source) return Fail("cant open");
    if (ogg) return LoadOgg(std::move(source), std::move(decoder));
    Wave_ = std::move(source);
    return LoadWave();
}

bool TWaveFile3::CheckFormat()
{
    const snd::TWaveFormat& f = Format_;
    if (f.FormatTag != snd::WAVE_FORMAT_PCM) return Fail("format tag " + std::to_string(f.FormatTag));
    if (f.Channels != 1 && f.Channels != 2) return Fail(std::to_string(f.Channels) + " channels");
    if (f.BitsPerSample != 8 && f.BitsPerSample != 16) return Fail(std::to_string(f.BitsPerSample) + " bits");
    if (f.SamplesPerSec == 0) return Fail("rate 0");
    if (f.BlockAlign != f.Channels * f.BitsPerSample / 8) return Fail("inconsistent block align");
    // Without this the duration divides by a rate that is not the data's.
    if (f.AvgBytesPerSec != uint64_t(f.BlockAlign) * f.SamplesPerSec) return Fail("inconsistent byte rate");
    return true;
}

bool TWaveFile3::LoadWave()
{
    const int64_t size = Wave_->Size();
    uint8_t header[12];
    if (!Wave_->Seek(0, SEEK_SET) || Wave_->Read(header, 12) != 12 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return Fail("no WAVE mark");

    bool haveFormat = false;
    // Sizes are unsigned and every step moves on by at least the 8 header
    // bytes: read signed, 0xFFFFFFF8 would step back onto the same header
    // for ever.
    int64_t pos = 12;
    while (pos + 8 <= size) {
        uint8_t chunk[8];
        if (!Wave_->Seek(pos, SEEK_SET) || Wave_->Read(chunk, 8) != 8) break;
        const uint32_t chunkSize = Le32(chunk + 4);
        pos += 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t f[16];
            if (chunkSize < 16 || Wave_->Read(f, 16) != 16) return Fail("fmt chunk shorter than 16 bytes");
            Format_.FormatTag = Le16(f);
            Format_.Channels = Le16(f + 2);
            Format_.SamplesPerSec = Le32(f + 4);
            Format_.AvgBytesPerSec = Le32(f + 8);
            Format_.BlockAlign = Le16(f + 12);
            Format_.BitsPerSample = Le16(f + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return Fail("no fmt chunk");
            if (!CheckFormat()) return false;
            if (pos > std::numeric_limits<int32_t>::max()) return Fail("data beyond 2 GB");
            DataStart_ = static_cast<int32_t>(pos);
            // Only the bytes that are there: a truncated file would otherwise
            // never reach its end, and a ring would replay stale halves.
            const int64_t present = size - pos;
            DataSize_ = static_cast<int32_t>(
                std::min<int64_t>({int64_t(chunkSize), present, std::numeric_limits<int32_t>::max()}));
            Duration_ = DurationMs(DataSize_, Format_.AvgBytesPerSec);
            Wave_->Seek(DataStart_, SEEK_SET);
            return true;
        }
        // No pad byte after an odd size: stored files were read this way.
        pos += chunkSize;
    }
    return Fail(haveFormat ? "no data chunk" : "no fmt chunk");
}

bool TWaveFile3::LoadOgg(std::unique_ptr<snd::IByteSource> source, std::unique_ptr<snd::IVorbisDecoder> decoder)
{
    Ogg_ = true;
    Decoder_ = decoder ? std::move(decoder) : snd::CreateVorbisDecoder();
    // The test open is not made: after a full open it answers OV_EINVAL.
    const int r = Decoder_->Open(std::move(source));
    if (r < 0) return Fail(VorbisErrorText(r));  // Fail closes the stream first

    int channels = 0;
    long rate = 0;
    if (!Decoder_->Info(0, channels, rate)) return Fail("no Vorbis stream");
    if (channels < 0 || channels > 0xFFFF || rate < 0 || rate > 0x7FFFFFFF)
        return Fail(std::to_string(channels) + " channels");
    Format_.FormatTag = snd::WAVE_FORMAT_PCM;
    Format_.Channels = static_cast<uint16_t>(channels);
    Format_.SamplesPerSec = static_cast<uint32_t>(rate);
    Format_.BitsPerSample = 16;
    Format_.BlockAlign = static_cast<uint16_t>(Format_.Channels * 2);
    Format_.AvgBytesPerSec = Format_.SamplesPerSec * Format_.BlockAlign;
    if (!CheckFormat()) return false;

    const int64_t samples = Decoder_->PcmTotal(0);
    const int64_t bytes = samples < 0 ? -1 : samples * Format_.BlockAlign;
    if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) return Fail("length out of range");
    DataStart_ = 0;
    DataSize_ = static_cast<int32_t>(bytes);
    Duration_ = DurationMs(DataSize_, Format_.AvgBytesPerSec);
    if (DecodeBuffer_.empty()) DecodeBuffer_.resize(DecodeBufferSize);
    // The open of a chained file leaves the decoder in a later link: it
    // would play the wrong stream, or nothing.
    Decoder_->TimeSeek(0);
    return true;
}

int32_t TWaveFile3::Read(void* destination, int32_t length)
{
    if (!destination || length <= 0) return 0;
    auto* out = static_cast<char*>(destination);
    if (Wave_) {
        const int64_t left = int64_t(DataStart_) + DataSize_ - Wave_->Tell();
        const size_t want = static_cast<size_t>(std::clamp<int64_t>(left, 0, length));
        return static_cast<int32_t>(Wave_->Read(out, want));
    }
    if (!Decoder_) return 0;
    if (LeftoverCount_ < 0) {
        ReportError("oggbufBytesToCopy<0", "mhl");
        return 0;
    }
    // The leftover first; a caller asking for less than it keeps the rest.
    int32_t p = std::min(LeftoverCount_, length);
    std::memcpy(out, DecodeBuffer_.data() + LeftoverOffset_, static_cast<size_t>(p));
    LeftoverOffset_ += p;
    LeftoverCount_ -= p;
    int errors = 0;
    while (p < length && !OggEnded_) {
        int link = 0;
        const long n = Decoder_->Read(DecodeBuffer_.data(), DecodeBufferSize, link);
        if (n == 0) {
            OggEnded_ = true;
            break;
        }
        if (n < 0) {
            // A file that answers every call with an error would otherwise
            // never end.
            if (++errors >= MaxErrorsInARow) OggEnded_ = true;
            continue;
        }
        if (link != 0) {
            // The next link of a chained file is not ours to play.
            OggEnded_ = true;
            break;
        }
        errors = 0;
        const int32_t got = static_cast<int32_t>(std::min<long>(n, DecodeBufferSize));
        const int32_t take = std::min(got, length - p);
        std::memcpy(out + p, DecodeBuffer_.data(), static_cast<size_t>(take));
        p += take;
        LeftoverOffset_ = take;
        LeftoverCount_ = got - take;
    }
    return p;
}

void TWaveFile3::Close()
{
    if (Decoder_) Decoder_->Close();
    Decoder_.reset();
    Wave_.reset();
    LeftoverOffset_ = LeftoverCount_ = 0;
}

void TWaveFile3::Rewind()
{
    if (Wave_) {
        Wave_->Seek(DataStart_, SEEK_SET);
    } else if (Decoder_) {
        LeftoverOffset_ = LeftoverCount_ = 0;
        OggEnded_ = false;
        Decoder_->TimeSeek(0);
    }
}

bool TWaveFile3::IsAtStart()
{
    return Wave_ && Wave_->Tell() == DataStart_;
}

bool TWaveFile3::IsAtEnd()
{
    if (Wave_) return Wave_->Tell() >= int64_t(DataStart_) + DataSize_;
    if (!Decoder_) return true;
    // The raw position says nothing here: the decoder reads pages ahead, and
    // a seek back to the start may leave it at the end of a short file.
    return LeftoverCount_ == 0 && OggEnded_;
}
