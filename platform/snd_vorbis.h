#pragma once
// What the sound files are read through: a byte source (a file, or memory
// for the fuzzers) and an Ogg Vorbis decoder over it. The decoder's calls
// keep libvorbisfile's shape and results; the file readers above hold the
// rules about what to trust.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace snd {

class IByteSource {
public:
    virtual ~IByteSource() = default;
    // Bytes read, fewer at the end.
    virtual size_t Read(void* out, size_t bytes) = 0;
    // whence: SEEK_SET, SEEK_CUR or SEEK_END. False when the position would
    // be outside 0..Size().
    virtual bool Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() const = 0;
    virtual int64_t Size() const = 0;
};

// A file opened for reading, null when it cannot be opened. The path is used
// as given (resolve it first).
std::unique_ptr<IByteSource> OpenFileSource(const std::string& path);
std::unique_ptr<IByteSource> MemorySource(std::string bytes);

// Results of the decoder (libvorbisfile's numbers).
inline constexpr int VORBIS_HOLE = -3;
inline constexpr int VORBIS_EREAD = -128;
inline constexpr int VORBIS_EFAULT = -129;
inline constexpr int VORBIS_EINVAL = -131;
inline constexpr int VORBIS_ENOTVORBIS = -132;
inline constexpr int VORBIS_EBADHEADER = -133;
inline constexpr int VORBIS_EVERSION = -134;

class IVorbisDecoder {
public:
    virtual ~IVorbisDecoder() = default;
    // Opens the stream over source (kept until Close): 0, or a negative result.
    virtual int Open(std::unique_ptr<IByteSource> source) = 0;
    // Channels and rate of logical stream `link`; false when there is none.
    virtual bool Info(int link, int& channels, long& rate) = 0;
    // Samples per channel and raw bytes of logical stream `link` (negative
    // on failure), and the raw read position.
    virtual int64_t PcmTotal(int link) = 0;
    virtual int64_t RawTotal(int link) = 0;
    virtual int64_t RawTell() = 0;
    // Logical streams in the file (the links of a chained file).
    virtual int Links() { return 1; }
    // Decodes 16-bit signed little-endian samples: bytes given, 0 at the end,
    // negative for a hole or an error. link: the logical stream they belong to.
    virtual long Read(char* out, int bytes, int& link) = 0;
    virtual int TimeSeek(double seconds) = 0;
    // Frees the decoder and closes the source; harmless when not open.
    virtual void Close() = 0;
};

std::unique_ptr<IVorbisDecoder> CreateVorbisDecoder();

}  // namespace snd
