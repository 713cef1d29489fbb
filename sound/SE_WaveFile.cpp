#include "sound/SE_WaveFile.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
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
    Source_ = TSource::Pcm;
    SourceSize_ = 0;
    Links_ = 1;
}

bool TWaveFile3::Fail(const std::string& reason)
{
    Close();
    FailReason_ = reason;
    // A file that is there but cannot be played is named for the data's author.
    if (reason != "not found") ReportDamagedFile(FileName_, reason);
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
    // What the mixer plays: 3 or 5 channels have no layout there.
    if (f.Channels == 0 || f.Channels > 8 || f.Channels == 3 || f.Channels == 5)
        return Fail(std::to_string(f.Channels) + " channels");
    if (f.BitsPerSample != 8 && f.BitsPerSample != 16) return Fail(std::to_string(f.BitsPerSample) + " bits");
    if (f.SamplesPerSec == 0) return Fail("rate 0");
    if (f.BlockAlign != f.Channels * f.BitsPerSample / 8) return Fail("inconsistent block align");
    // Without this the duration divides by a rate that is not the data's.
    if (f.AvgBytesPerSec != uint64_t(f.BlockAlign) * f.SamplesPerSec) return Fail("inconsistent byte rate");
    return true;
}

// The "fmt " chunk: Format_ as it is delivered, Source_ as the file holds it.
bool TWaveFile3::ReadFormat(const uint8_t* f, uint32_t size)
{
    uint16_t tag = Le16(f);
    const uint16_t channels = Le16(f + 2);
    const uint32_t rate = Le32(f + 4);
    const uint32_t byteRate = Le32(f + 8);
    const uint16_t align = Le16(f + 12);
    const uint16_t bits = Le16(f + 14);
    constexpr uint16_t Extensible = 0xFFFE, Float = 3, Adpcm = 2;
    if (tag == Extensible) {
        // The sub-format's first two bytes are the plain tag it stands for.
        if (size < 40) return Fail("extensible fmt chunk shorter than 40 bytes");
        tag = Le16(f + 24);
    }
    Format_.FormatTag = snd::WAVE_FORMAT_PCM;
    Format_.Channels = channels;
    Format_.SamplesPerSec = rate;
    Format_.BitsPerSample = bits;
    Format_.BlockAlign = align;
    Format_.AvgBytesPerSec = byteRate;
    SourceBits_ = bits;
    SourceAlign_ = align;
    const bool wide = (tag == snd::WAVE_FORMAT_PCM && (bits == 24 || bits == 32)) ||
                      (tag == Float && (bits == 32 || bits == 64)) || (tag == Adpcm && bits == 4);
    // Plain PCM, and whatever has no usable channels or rate, is judged by
    // CheckFormat at the data chunk, in its order.
    if (tag == snd::WAVE_FORMAT_PCM && !wide) {
        Source_ = TSource::Pcm;
        return true;
    }
    if (wide && (channels == 0 || channels > 8 || rate == 0)) {
        Source_ = TSource::Pcm;
        return true;
    }
    if ((tag == snd::WAVE_FORMAT_PCM && (bits == 24 || bits == 32)) || (tag == Float && (bits == 32 || bits == 64))) {
        if (align != channels * (bits / 8)) return Fail("inconsistent block align");
        Source_ = tag == Float ? TSource::Float : TSource::Int;
    } else if (tag == Adpcm && bits == 4) {
        if (size < 22) return Fail("ADPCM fmt chunk shorter than 22 bytes");
        SamplesPerBlock_ = Le16(f + 18);
        const uint16_t count = Le16(f + 20);
        if (count == 0 || size < 22u + 4u * count) return Fail("ADPCM fmt chunk without its coefficients");
        // Each block: a 7-byte header a channel, then two samples a byte.
        if (align < 7 * channels || SamplesPerBlock_ < 2 ||
            SamplesPerBlock_ != (align - 7 * channels) * 2 / channels + 2)
            return Fail("inconsistent ADPCM block");
        Coefs_.clear();
        for (uint16_t i = 0; i < count * 2; ++i) Coefs_.push_back(static_cast<int16_t>(Le16(f + 22 + 2 * i)));
        Source_ = TSource::Adpcm;
    } else if (tag == Float) {
        return Fail(std::to_string(bits) + " bits");
    } else {
        return Fail("format tag " + std::to_string(tag));
    }
    // Delivered as 16-bit PCM.
    Format_.BitsPerSample = 16;
    Format_.BlockAlign = static_cast<uint16_t>(channels * 2);
    Format_.AvgBytesPerSec = rate * Format_.BlockAlign;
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
            uint8_t f[1024] = {};
            const uint32_t want = std::min<uint32_t>(chunkSize, sizeof f);
            if (chunkSize < 16 || Wave_->Read(f, want) < 16) return Fail("fmt chunk shorter than 16 bytes");
            if (!ReadFormat(f, want)) return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return Fail("no fmt chunk");
            if (!CheckFormat()) return false;
            if (pos > std::numeric_limits<int32_t>::max()) return Fail("data beyond 2 GB");
            DataStart_ = static_cast<int32_t>(pos);
            // Only the bytes that are there: a truncated file would otherwise
            // never reach its end, and a ring would replay stale halves.
            const int64_t present = size - pos;
            SourceSize_ = static_cast<int32_t>(
                std::min<int64_t>({int64_t(chunkSize), present, std::numeric_limits<int32_t>::max()}));
            if (present < int64_t(chunkSize))
                ReportDamagedFile(FileName_, "cut short: " + std::to_string(present) + " of " +
                                                 std::to_string(chunkSize) + " bytes of sound data");
            int64_t delivered = SourceSize_;
            if (Source_ == TSource::Int || Source_ == TSource::Float) {
                delivered = int64_t(SourceSize_ / SourceAlign_) * Format_.BlockAlign;
            } else if (Source_ == TSource::Adpcm) {
                const int64_t blocks = SourceSize_ / SourceAlign_;
                const int64_t rest = SourceSize_ % SourceAlign_;
                const int64_t restSamples = rest >= 7 * Format_.Channels
                                                ? (rest - 7 * Format_.Channels) * 2 / Format_.Channels + 2
                                                : 0;
                delivered = (blocks * SamplesPerBlock_ + restSamples) * Format_.BlockAlign;
            }
            DataSize_ = static_cast<int32_t>(std::min<int64_t>(delivered, std::numeric_limits<int32_t>::max()));
            Duration_ = DurationMs(DataSize_, Format_.AvgBytesPerSec);
            if (Source_ != TSource::Pcm && DecodeBuffer_.empty()) DecodeBuffer_.resize(DecodeBufferSize);
            Wave_->Seek(DataStart_, SEEK_SET);
            return true;
        }
        pos += chunkSize;
        // RIFF pads an odd-sized chunk with one byte; files written without
        // it were read too, so the pad is skipped only where the next chunk
        // does not start at once. (An unpadded walk lost the data chunk.)
        if (chunkSize & 1) {
            uint8_t id[5] = {};
            const auto isId = [](const uint8_t* c) {
                for (int i = 0; i < 4; ++i)
                    if (c[i] < 0x20 || c[i] > 0x7E) return false;
                return true;
            };
            if (Wave_->Seek(pos, SEEK_SET) && Wave_->Read(id, 5) == 5 && !isId(id) && isId(id + 1)) ++pos;
        }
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

    // The links of a chained file that share the first one's format play
    // after it (only the first played, over and over); the first of another
    // format ends the sound.
    int64_t samples = Decoder_->PcmTotal(0);
    Links_ = 1;
    const int links = Decoder_->Links();
    for (int link = 1; samples >= 0 && link < links; ++link) {
        int c = 0;
        long r2 = 0;
        if (!Decoder_->Info(link, c, r2) || c != channels || r2 != rate) break;
        const int64_t more = Decoder_->PcmTotal(link);
        if (more < 0) break;
        samples += more;
        Links_ = link + 1;
    }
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

// Vorbis orders the channels of 5.1, 6.1 and 7.1 front left, centre, front
// right, ..., LFE last; the mixer wants WAVE's order (left, right, centre, LFE, ...).
void TWaveFile3::ReorderVorbis(char* data, int32_t bytes) const
{
    static constexpr uint8_t Six[] = {0, 2, 1, 5, 3, 4};
    static constexpr uint8_t Seven[] = {0, 2, 1, 6, 5, 3, 4};
    static constexpr uint8_t Eight[] = {0, 2, 1, 7, 5, 6, 3, 4};
    const int ch = Format_.Channels;
    const uint8_t* map = ch == 6 ? Six : ch == 7 ? Seven : ch == 8 ? Eight : nullptr;
    if (!map) return;
    int16_t frame[8];
    for (int32_t at = 0; at + ch * 2 <= bytes; at += ch * 2) {
        std::memcpy(frame, data + at, size_t(ch) * 2);
        for (int c = 0; c < ch; ++c) std::memcpy(data + at + c * 2, &frame[map[c]], 2);
    }
}

int32_t TWaveFile3::DecodeAdpcmBlock(const uint8_t* block, int32_t bytes, int16_t* out)
{
    static constexpr int Adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                           768, 614, 512, 409, 307, 230, 230, 230};
    const int ch = Format_.Channels;
    if (bytes < 7 * ch) return 0;
    int c1[8], c2[8], delta[8], s1[8], s2[8];
    const size_t pairs = Coefs_.size() / 2;
    for (int c = 0; c < ch; ++c) {
        size_t predictor = block[c];
        if (predictor >= pairs) {
            ReportDamagedFile(FileName_, "ADPCM predictor " + std::to_string(predictor) + " out of range");
            predictor = 0;
        }
        c1[c] = Coefs_[predictor * 2];
        c2[c] = Coefs_[predictor * 2 + 1];
        delta[c] = static_cast<int16_t>(Le16(block + ch + 2 * c));
        s1[c] = static_cast<int16_t>(Le16(block + 3 * ch + 2 * c));
        s2[c] = static_cast<int16_t>(Le16(block + 5 * ch + 2 * c));
    }
    int32_t n = 0;
    for (int c = 0; c < ch; ++c) out[n++] = static_cast<int16_t>(s2[c]);
    for (int c = 0; c < ch; ++c) out[n++] = static_cast<int16_t>(s1[c]);
    const int32_t nibbles = std::min<int32_t>((bytes - 7 * ch) * 2, (SamplesPerBlock_ - 2) * ch);
    for (int32_t i = 0; i < nibbles; ++i) {
        const int c = i % ch;
        const uint8_t byte = block[7 * ch + i / 2];
        const int nibble = (i & 1) ? byte & 15 : byte >> 4;
        const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
        int predicted = (s1[c] * c1[c] + s2[c] * c2[c]) / 256 + signedNibble * delta[c];
        predicted = std::clamp(predicted, -32768, 32767);
        s2[c] = s1[c];
        s1[c] = predicted;
        delta[c] = std::max(16, Adaptation[nibble] * delta[c] / 256);
        out[n++] = static_cast<int16_t>(predicted);
    }
    return n * 2;
}

// Fills the decode buffer with the next converted piece of WAVE data; the
// bytes made (0 at the end).
int32_t TWaveFile3::DecodeWave()
{
    const int64_t left = int64_t(DataStart_) + SourceSize_ - Wave_->Tell();
    if (left <= 0) return 0;
    if (Source_ == TSource::Adpcm) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(left, SourceAlign_));
        SourceBuffer_.resize(size_t(SourceAlign_));
        const int32_t got = static_cast<int32_t>(Wave_->Read(SourceBuffer_.data(), size_t(want)));
        const size_t need = size_t(SamplesPerBlock_) * Format_.BlockAlign;
        if (DecodeBuffer_.size() < need) DecodeBuffer_.resize(need);
        return DecodeAdpcmBlock(SourceBuffer_.data(), got, reinterpret_cast<int16_t*>(DecodeBuffer_.data()));
    }
    const int32_t frames = static_cast<int32_t>(
        std::min<int64_t>(left / SourceAlign_, int64_t(DecodeBuffer_.size()) / Format_.BlockAlign));
    if (frames <= 0) return 0;
    SourceBuffer_.resize(size_t(frames) * SourceAlign_);
    const int32_t got = static_cast<int32_t>(Wave_->Read(SourceBuffer_.data(), SourceBuffer_.size()));
    const int32_t samples = got / (SourceBits_ / 8);
    auto* out = reinterpret_cast<int16_t*>(DecodeBuffer_.data());
    const uint8_t* in = SourceBuffer_.data();
    for (int32_t i = 0; i < samples; ++i) {
        const uint8_t* p = in + size_t(i) * (SourceBits_ / 8);
        int v = 0;
        if (Source_ == TSource::Int) {
            // The top 16 bits of a 24- or 32-bit sample.
            v = SourceBits_ == 24 ? static_cast<int16_t>(Le16(p + 1)) : static_cast<int16_t>(Le16(p + 2));
        } else {
            double x = 0;
            if (SourceBits_ == 32) {
                float f;
                std::memcpy(&f, p, 4);
                x = f;
            } else {
                std::memcpy(&x, p, 8);
            }
            if (!(x == x)) x = 0;  // NaN
            v = static_cast<int>(std::lround(std::clamp(x, -1.0, 1.0) * 32767.0));
        }
        out[i] = static_cast<int16_t>(v);
    }
    return samples / Format_.Channels * Format_.BlockAlign;
}

// The leftover first; a caller asking for less than it keeps the rest.
int32_t TWaveFile3::TakeLeftover(char* out, int32_t length)
{
    const int32_t p = std::min(LeftoverCount_, length);
    std::memcpy(out, DecodeBuffer_.data() + LeftoverOffset_, static_cast<size_t>(p));
    LeftoverOffset_ += p;
    LeftoverCount_ -= p;
    return p;
}

// Copies what fits of the `got` decoded bytes; the rest waits as the leftover.
int32_t TWaveFile3::Deliver(char* out, int32_t got, int32_t room)
{
    const int32_t take = std::min(got, room);
    std::memcpy(out, DecodeBuffer_.data(), static_cast<size_t>(take));
    LeftoverOffset_ = take;
    LeftoverCount_ = got - take;
    return take;
}

int32_t TWaveFile3::ReadWave(char* out, int32_t length)
{
    if (Source_ == TSource::Pcm) {
        const int64_t left = int64_t(DataStart_) + SourceSize_ - Wave_->Tell();
        const size_t want = static_cast<size_t>(std::clamp<int64_t>(left, 0, length));
        return static_cast<int32_t>(Wave_->Read(out, want));
    }
    int32_t p = TakeLeftover(out, length);
    while (p < length) {
        const int32_t got = DecodeWave();
        if (got <= 0) break;
        p += Deliver(out + p, got, length - p);
    }
    return p;
}

int32_t TWaveFile3::Read(void* destination, int32_t length)
{
    if (!destination || length <= 0) return 0;
    auto* out = static_cast<char*>(destination);
    if (Wave_) return ReadWave(out, length);
    if (!Decoder_) return 0;
    if (LeftoverCount_ < 0) {
        ReportError("oggbufBytesToCopy<0", "mhl");
        return 0;
    }
    int32_t p = TakeLeftover(out, length);
    int errors = 0;
    while (p < length && !OggEnded_) {
        int link = 0;
        const long n = Decoder_->Read(DecodeBuffer_.data(), DecodeBufferSize, link);
        if (n == 0) {
            OggEnded_ = true;
            break;
        }
        if (n < 0) {
            ReportDamagedFile(FileName_, "damaged Vorbis data (a hole in the stream)");
            // A file that answers every call with an error would otherwise
            // never end.
            if (++errors >= MaxErrorsInARow) OggEnded_ = true;
            continue;
        }
        if (link >= Links_) {
            // A link of another format is not ours to play.
            OggEnded_ = true;
            break;
        }
        errors = 0;
        const int32_t got = static_cast<int32_t>(std::min<long>(n, DecodeBufferSize));
        ReorderVorbis(DecodeBuffer_.data(), got);
        p += Deliver(out + p, got, length - p);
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
        LeftoverOffset_ = LeftoverCount_ = 0;
        Wave_->Seek(DataStart_, SEEK_SET);
    } else if (Decoder_) {
        LeftoverOffset_ = LeftoverCount_ = 0;
        OggEnded_ = false;
        Decoder_->TimeSeek(0);
    }
}

bool TWaveFile3::IsAtStart()
{
    return Wave_ && Wave_->Tell() == DataStart_ && LeftoverCount_ == 0;
}

bool TWaveFile3::IsAtEnd()
{
    if (Wave_) return Wave_->Tell() >= int64_t(DataStart_) + SourceSize_ && LeftoverCount_ == 0;
    if (!Decoder_) return true;
    // The raw position says nothing here: the decoder reads pages ahead, and
    // a seek back to the start may leave it at the end of a short file.
    return LeftoverCount_ == 0 && OggEnded_;
}
