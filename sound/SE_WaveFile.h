#pragma once
// Sound file readers.
//
// WaveFileBase: what every reader gives the buffers: the PCM format, the
// data size and start, the duration and the file name.
// TWaveFile3: a name is first tried as its Ogg Vorbis twin (the last three
// characters replaced by "ogg"); only without a twin is the named file read
// as RIFF WAVE. A sound file is untrusted:
// - chunk sizes are unsigned and the chunk walk stops when a skip leaves the
//   file; the data size is clamped to the bytes present;
// - the format is checked (a rate, consistent block align and byte rate, 1,
//   2, 4, 6, 7 or 8 channels: what the mixer plays) before anyone makes a
//   buffer of it; 8- and 16-bit PCM is delivered as it is, 24- and 32-bit
//   PCM, 32- and 64-bit float (plain or WAVE_FORMAT_EXTENSIBLE) and MS-ADPCM
//   are converted to 16-bit PCM as they are read;
// - an odd-sized chunk is followed by its pad byte where the file has one;
// - Ogg: the links of a chained file play one after the other while they
//   share the first one's channels and rate; a read gives up after 32 errors
//   in a row, and the stream then counts as ended; Vorbis' channel order is
//   turned into the mixer's.
// Every false keeps its reason (FailReason) for the caller's log line.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/snd.h"
#include "platform/snd_vorbis.h"

class WaveFileBase {
public:
    WaveFileBase() = default;
    WaveFileBase(const WaveFileBase&) = delete;
    WaveFileBase& operator=(const WaveFileBase&) = delete;
    virtual ~WaveFileBase() = default;

    // Opens the file by name and fills the fields; false when it cannot be
    // played (FailReason says why).
    virtual bool LoadHeader(const std::string& fileName) = 0;
    // Bytes delivered into destination, at most length.
    virtual int32_t Read(void* destination, int32_t length) = 0;
    virtual void Close() = 0;
    virtual void Rewind() = 0;
    virtual bool IsAtStart() = 0;
    virtual bool IsAtEnd() = 0;

    // 128 for 8-bit data, else 0.
    uint8_t GetSilenceByte() const { return Format_.BitsPerSample == 8 ? 128 : 0; }
    int32_t GetDataSize() const { return DataSize_; }
    int32_t GetDataStart() const { return DataStart_; }
    const snd::TWaveFormat& GetFormat() const { return Format_; }
    int32_t GetDuration() const { return Duration_; }  // milliseconds
    // After a successful open of an Ogg twin, the twin's name.
    const std::string& GetFileName() const { return FileName_; }
    // Why the last LoadHeader gave false; empty after a success.
    const std::string& GetFailReason() const { return FailReason_; }

protected:
    std::string FileName_;
    int32_t DataStart_ = 0;  // byte offset of the PCM data in the file (0 for Ogg)
    int32_t DataSize_ = 0;   // bytes of PCM data
    snd::TWaveFormat Format_{0, 0, 0, 0, 0, 0};
    int32_t Duration_ = 0;   // milliseconds
    std::string FailReason_;
};

class TWaveFile3 : public WaveFileBase {
public:
    ~TWaveFile3() override { Close(); }

    bool LoadHeader(const std::string& fileName) override;
    // Reads from a byte source already open (memory for the fuzzers): as
    // Ogg Vorbis when ogg is set, else as WAVE. A decoder may be given in
    // place of the library's own (tests).
    bool LoadFromSource(const std::string& fileName, std::unique_ptr<snd::IByteSource> source, bool ogg,
                        std::unique_ptr<snd::IVorbisDecoder> decoder = nullptr);
    int32_t Read(void* destination, int32_t length) override;
    void Close() override;
    void Rewind() override;
    bool IsAtStart() override;
    bool IsAtEnd() override;

    bool IsOgg() const { return Ogg_; }
    // Decoded bytes kept for the next read.
    int32_t LeftoverCount() const { return LeftoverCount_; }

    static constexpr int32_t DecodeBufferSize = 16384;

private:
    void Reset(const std::string& fileName);
    bool Fail(const std::string& reason);
    bool LoadWave();
    bool LoadOgg(std::unique_ptr<snd::IByteSource> source, std::unique_ptr<snd::IVorbisDecoder> decoder);
    bool CheckFormat();
    bool ReadFormat(const uint8_t* f, uint32_t size);
    int32_t ReadWave(char* out, int32_t length);
    int32_t TakeLeftover(char* out, int32_t length);
    int32_t Deliver(char* out, int32_t got, int32_t room);
    int32_t DecodeWave();
    int32_t DecodeAdpcmBlock(const uint8_t* block, int32_t bytes, int16_t* out);
    void ReorderVorbis(char* data, int32_t bytes) const;

    bool Ogg_ = false;
    std::unique_ptr<snd::IByteSource> Wave_;         // the WAVE file
    std::unique_ptr<snd::IVorbisDecoder> Decoder_;   // the Ogg stream
    std::vector<char> DecodeBuffer_;                 // kept for the reader's life
    int32_t LeftoverOffset_ = 0, LeftoverCount_ = 0; // decoded, not yet delivered
    bool OggEnded_ = false;                          // 0 from the decoder, or a link of another format began
    // WAVE data converted as it is read: what the file holds.
    enum class TSource { Pcm, Int, Float, Adpcm };
    TSource Source_ = TSource::Pcm;
    uint16_t SourceBits_ = 0, SourceAlign_ = 0;      // per sample, per frame (ADPCM: per block)
    uint16_t SamplesPerBlock_ = 0;                   // ADPCM
    std::vector<int16_t> Coefs_;                     // ADPCM predictor pairs
    int32_t SourceSize_ = 0;                         // bytes of data in the file
    std::vector<uint8_t> SourceBuffer_;
    int Links_ = 1;                                  // Ogg links that play
};

// The Ogg twin of a name: its last three characters replaced by "ogg"; empty
// for a name shorter than three characters (it has no twin).
std::string OggTwinName(const std::string& fileName);
// The named file or its Ogg twin exists.
bool SoundExists(const std::string& fileName);
// Milliseconds; 0 (and a fatal report) for a missing file, 0 for one that
// cannot be played.
int32_t SoundDuration(const std::string& fileName);
// The text for a decoder's result at open.
std::string VorbisErrorText(int result);
