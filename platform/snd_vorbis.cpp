/*
 * Decodes Ogg Vorbis to PCM through vorbisfile, reading the compressed bytes from either an open
 * file or a block of memory. Both kinds of source offer the same read, seek and tell calls, and
 * three small callbacks translate vorbisfile's C interface to them. The decoder owns its source
 * from Open until Close, the next Open or its destruction. While nothing is open, its queries
 * return an error code, zero or false instead of reaching the library.
 */
#include "platform/snd_vorbis.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace snd {

namespace {

// Owns the FILE handed to it and closes it on destruction. The size is taken once, at opening, and
// bounds every seek.
class TFileSource : public IByteSource {
public:
    TFileSource(std::FILE* file, int64_t size) : File_(file), Size_(size) {}
    ~TFileSource() override { std::fclose(File_); }
    size_t Read(void* out, size_t bytes) override { return std::fread(out, 1, bytes, File_); }
    bool Seek(int64_t offset, int whence) override
    {
        // Any whence other than SEEK_SET or SEEK_CUR counts from the end. With a size of 100,
        // SEEK_END with -10 goes to 90, while +1 gives 101 and is refused, leaving the position
        // alone.
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? Tell() : Size_;
        const int64_t to = base + offset;
        if (to < 0 || to > Size_) return false;
        return fseeko(File_, static_cast<off_t>(to), SEEK_SET) == 0;
    }
    int64_t Tell() const override { return static_cast<int64_t>(ftello(File_)); }
    int64_t Size() const override { return Size_; }

private:
    std::FILE* File_;
    int64_t Size_;
};

class TMemorySource : public IByteSource {
public:
    explicit TMemorySource(std::string bytes) : Bytes_(std::move(bytes)) {}
    size_t Read(void* out, size_t bytes) override
    {
        // Seek and Read keep Pos_ at or below the size, so the subtraction cannot wrap. With 10
        // bytes and Pos_ at 8, a request for 4 copies 2, and the next one returns 0, which means
        // the end.
        const size_t n = std::min(bytes, Bytes_.size() - Pos_);
        if (n > 0) std::memcpy(out, Bytes_.data() + Pos_, n);
        Pos_ += n;
        return n;
    }
    bool Seek(int64_t offset, int whence) override
    {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? Tell() : Size();
        const int64_t to = base + offset;
        if (to < 0 || to > Size()) return false;
        Pos_ = static_cast<size_t>(to);
        return true;
    }
    int64_t Tell() const override { return static_cast<int64_t>(Pos_); }
    int64_t Size() const override { return static_cast<int64_t>(Bytes_.size()); }

private:
    std::string Bytes_;
    size_t Pos_ = 0;
};

// Follows fread's contract: the result counts items, not bytes, so 10 bytes read as 2-byte items
// give 5. The zero check also prevents a division by zero.
size_t ReadCallback(void* out, size_t size, size_t count, void* source)
{
    if (size == 0) return 0;
    return static_cast<IByteSource*>(source)->Read(out, size * count) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    return static_cast<IByteSource*>(source)->Seek(offset, whence) ? 0 : -1;
}

long TellCallback(void* source)
{
    return static_cast<long>(static_cast<IByteSource*>(source)->Tell());
}

class TVorbisDecoder : public IVorbisDecoder {
public:
    ~TVorbisDecoder() override { Close(); }

    // Takes over the source even when opening fails, and drops whatever was open before. Returns
    // vorbisfile's result, negative on failure; Open_ is set only on success.
    int Open(std::unique_ptr<IByteSource> source) override
    {
        Close();
        if (!source) return VORBIS_EREAD;
        Source_ = std::move(source);
        std::memset(&File_, 0, sizeof File_);
        // The source is ours to close: the decoder gets no close callback.
        const ov_callbacks callbacks = {ReadCallback, SeekCallback, nullptr, TellCallback};
        const int r = ov_open_callbacks(Source_.get(), &File_, nullptr, 0, callbacks);
        if (r < 0) {
            // A failed open has cleared the decoder already.
            Source_.reset();
            return r;
        }
        Open_ = true;
        return r;
    }
    bool Info(int link, int& channels, long& rate) override
    {
        if (!Open_) return false;
        const vorbis_info* info = ov_info(&File_, link);
        if (!info) return false;
        channels = info->channels;
        rate = info->rate;
        return true;
    }
    int64_t PcmTotal(int link) override { return Open_ ? ov_pcm_total(&File_, link) : VORBIS_EINVAL; }
    int64_t RawTotal(int link) override { return Open_ ? ov_raw_total(&File_, link) : VORBIS_EINVAL; }
    int64_t RawTell() override { return Open_ ? ov_raw_tell(&File_) : VORBIS_EINVAL; }
    int Links() override { return Open_ ? int(ov_streams(&File_)) : 0; }
    // Asks for little-endian, 16-bit, signed samples (the 0, 2 and 1). The result is a byte count
    // that may be less than requested, 0 at the end or when closed, and negative on an error. link
    // receives the logical stream the data came from; channels and rate can differ between links,
    // so a change calls for a new Info.
    long Read(char* out, int bytes, int& link) override
    {
        if (!Open_) return 0;
        return ov_read(&File_, out, bytes, 0, 2, 1, &link);
    }
    int TimeSeek(double seconds) override { return Open_ ? ov_time_seek(&File_, seconds) : VORBIS_EINVAL; }
    void Close() override
    {
        // The decoder holds a raw pointer to the source, so it is cleared before the source is
        // freed. Open_ makes a repeated Close harmless.
        if (Open_) ov_clear(&File_);
        Open_ = false;
        Source_.reset();
    }

private:
    OggVorbis_File File_{};
    std::unique_ptr<IByteSource> Source_;
    bool Open_ = false;
};

}  // namespace

std::unique_ptr<IByteSource> OpenFileSource(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    // Seeking to the end and asking for the position gives the size; the file is then rewound for
    // reading. Until a TFileSource owns the file, each failure path has to close it here.
    if (fseeko(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return nullptr;
    }
    const int64_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return std::make_unique<TFileSource>(file, size);
}

std::unique_ptr<IByteSource> MemorySource(std::string bytes)
{
    return std::make_unique<TMemorySource>(std::move(bytes));
}

std::unique_ptr<IVorbisDecoder> CreateVorbisDecoder()
{
    return std::make_unique<TVorbisDecoder>();
}

}  // namespace snd
