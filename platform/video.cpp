#include "platform/video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/fs.h"
#include "platform/gfx.h"
#include "platform/rtl.h"
#include "platform/snd.h"

namespace video {

namespace {

// FFmpeg is opened on the first video or clip, not linked: its hundred-odd
// libraries in the program's scope made every symbol look-up of the GL
// driver loaded at start-up slower, and start-up paid for them without a
// video in sight. The pointers carry the functions' own names, so the
// code below calls them as it would the linked functions.
#define YORV_FFMPEG_FUNCTIONS(X)                                                                                     \
    X(Util, av_frame_alloc) X(Util, av_frame_free) X(Util, av_frame_get_buffer) X(Util, av_frame_make_writable)    \
    X(Util, av_frame_unref) X(Util, av_log_set_level) X(Util, av_strerror) X(Codec, av_packet_alloc)                \
    X(Util, av_frame_move_ref) X(Util, av_log_set_callback) X(Codec, avcodec_get_class)                            \
    X(Codec, av_packet_free) X(Codec, av_packet_rescale_ts) X(Codec, av_packet_unref)     \
    X(Codec, avcodec_alloc_context3) X(Codec, avcodec_find_decoder) X(Codec, avcodec_find_encoder)                  \
    X(Codec, avcodec_find_encoder_by_name) X(Codec, avcodec_flush_buffers) X(Codec, avcodec_free_context)          \
    X(Codec, avcodec_open2) X(Codec, avcodec_parameters_from_context) X(Codec, avcodec_parameters_to_context)      \
    X(Codec, avcodec_receive_frame) X(Codec, avcodec_receive_packet) X(Codec, avcodec_send_frame)                   \
    X(Codec, avcodec_send_packet) X(Format, av_find_best_stream) X(Format, av_interleaved_write_frame)              \
    X(Format, av_read_frame) X(Format, av_seek_frame) X(Format, av_write_trailer) X(Format, avformat_alloc_context) \
    X(Format, avformat_alloc_output_context2) X(Format, avformat_close_input) X(Format, avformat_find_stream_info)  \
    X(Format, avformat_free_context) X(Format, avformat_new_stream) X(Format, avformat_open_input)                  \
    X(Format, avformat_write_header) X(Format, avio_closep) X(Format, avio_open) X(Resample, swr_alloc_set_opts2)  \
    X(Resample, swr_convert) X(Resample, swr_free) X(Resample, swr_get_out_samples) X(Resample, swr_init)          \
    X(Scale, sws_freeContext) X(Scale, sws_getContext) X(Scale, sws_scale) X(Util, av_buffer_create)                \
    X(Util, av_opt_set_int) X(Scale, sws_alloc_context) X(Scale, sws_init_context) X(Scale, sws_scale_frame)

#define YORV_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
YORV_FFMPEG_FUNCTIONS(YORV_FFMPEG_POINTER)
#undef YORV_FFMPEG_POINTER

#define YORV_SONAME(lib, major) "lib" lib ".so." #major
#define YORV_SONAME_OF(lib, major) YORV_SONAME(lib, major)

// Empty when every function is there; the reason otherwise (each later
// call gives the same answer).
const std::string& LoadLibraries()
{
    static const std::string why = [] {
        enum { Util, Codec, Format, Resample, Scale, Count };
        const char* const names[Count] = {
            YORV_SONAME_OF("avutil", LIBAVUTIL_VERSION_MAJOR), YORV_SONAME_OF("avcodec", LIBAVCODEC_VERSION_MAJOR),
            YORV_SONAME_OF("avformat", LIBAVFORMAT_VERSION_MAJOR),
            YORV_SONAME_OF("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
            YORV_SONAME_OF("swscale", LIBSWSCALE_VERSION_MAJOR)};
        void* libs[Count] = {};
        for (int i = 0; i < Count; ++i)
            if (!(libs[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL)))
                return std::string("the FFmpeg library cannot be loaded: ") + dlerror();
        std::string missing;
#define YORV_FFMPEG_LOAD(lib, name)                                          \
    name = reinterpret_cast<decltype(name)>(dlsym(libs[lib], #name));        \
    if (!name) missing += std::string(missing.empty() ? "" : ", ") + #name;
        YORV_FFMPEG_FUNCTIONS(YORV_FFMPEG_LOAD)
#undef YORV_FFMPEG_LOAD
        return missing.empty() ? missing : "the FFmpeg libraries lack " + missing;
    }();
    return why;
}

// Interrupt checks one libavformat call may make before it is ended: a file
// that makes the demuxer spin (a broken index, a looping chain of pages)
// would otherwise hang the frame.
constexpr uint64_t InterruptBudget = 200000;


int DecodeThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return int(std::clamp(n, 1u, 8u));
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Whether frames run on the clock (SetRealTime).
std::atomic<bool> RealTimePlay{false};

// Decoded pictures the decoding thread keeps ready: enough to cover a
// frame's jitter, few enough for 4K pictures (12 MB each).
constexpr size_t QueueDepth = 4;

// Pictures of at least this many pixels convert on several threads.
constexpr size_t ThreadedConversion = 640 * 360;

// Packets the decoding thread reads in one go before it looks at its
// commands (quit, seek, a new request) again.
constexpr int ReadChunk = 8;

// One format context's guard: its work and interrupt checks, and the quit
// that ends a read at once when the file closes.
struct TCallGuard {
    std::atomic<uint64_t>* Work = nullptr;
    const std::atomic<bool>* Quit = nullptr;
    uint64_t Checks = 0;

    void Begin() { Checks = 0; }
    static int Interrupt(void* opaque)
    {
        auto* self = static_cast<TCallGuard*>(opaque);
        ++*self->Work;
        return ++self->Checks > InterruptBudget || self->Quit->load(std::memory_order_relaxed) ? 1 : 0;
    }
};

// Pictures are demuxed and decoded on a thread of the file's own (feeding
// the library's frame and slice threads) into a short queue of decoded
// frames with their stamps; Update takes the one due at the position,
// drops those it passes over unconverted, and converts the one it shows.
// The sound track is read through a second context of the same file on the
// caller's thread, so the ring never waits for pictures.
class TVideoFile final : public IVideo {
public:
    ~TVideoFile() override
    {
        StopDecoding();
        if (Ring_) Ring_->Stop();
        Ring_.reset();
        ClearQueue();
        CloseSound();
        sws_freeContext(Sws_);
        av_frame_free(&Converted_);
        av_packet_free(&Packet_);
        av_frame_free(&Frame_);
        avcodec_free_context(&Decoder_);
        avformat_close_input(&Format_);
    }

    bool Open(const std::string& path, uint32_t maxTextureSize, std::string& why)
    {
        VideoGuard_.Work = SoundGuard_.Work = &Work_;
        VideoGuard_.Quit = SoundGuard_.Quit = &Quit_;
        Format_ = avformat_alloc_context();
        if (!Format_) return Fail(why, "out of memory");
        Format_->interrupt_callback.callback = &TCallGuard::Interrupt;
        Format_->interrupt_callback.opaque = &VideoGuard_;
        VideoGuard_.Begin();
        int rc = avformat_open_input(&Format_, path.c_str(), nullptr, nullptr);
        if (rc < 0) return Fail(why, "cannot read the file: " + AvError(rc));
        VideoGuard_.Begin();
        rc = avformat_find_stream_info(Format_, nullptr);
        if (rc < 0) return Fail(why, "no stream information: " + AvError(rc));
        Stream_ = av_find_best_stream(Format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (Stream_ < 0) return Fail(why, "no video stream");
        AVStream* st = Format_->streams[Stream_];
        const AVCodecParameters* par = st->codecpar;
        if (par->width <= 0 || par->height <= 0) return Fail(why, "no picture size");
        if (uint32_t(par->width) > maxTextureSize || uint32_t(par->height) > maxTextureSize)
            return Fail(why, "picture " + std::to_string(par->width) + " x " + std::to_string(par->height) +
                                 " is larger than the largest texture (" + std::to_string(maxTextureSize) + ")");
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return Fail(why, "no decoder for the video stream");
        Decoder_ = avcodec_alloc_context3(codec);
        if (!Decoder_ || avcodec_parameters_to_context(Decoder_, par) < 0) return Fail(why, "decoder set-up");
        // Pictures decode on the library's own threads too: a large clip on
        // one thread fell behind the clock.
        Decoder_->opaque = &Damaged_;
        Decoder_->thread_count = DecodeThreads();
        Decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        rc = avcodec_open2(Decoder_, codec, nullptr);
        if (rc < 0) return Fail(why, "decoder refused the stream: " + AvError(rc));
        Frame_ = av_frame_alloc();
        Packet_ = av_packet_alloc();
        if (!Frame_ || !Packet_) return Fail(why, "out of memory");
        Width_ = uint32_t(par->width);
        Height_ = uint32_t(par->height);
        TimeBase_ = av_q2d(st->time_base);
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        FrameSeconds_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
        StartPts_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            StopTime_ = double(st->duration) * TimeBase_;
        else if (Format_->duration != AV_NOPTS_VALUE && Format_->duration > 0)
            StopTime_ = double(Format_->duration) / AV_TIME_BASE;
        // A header may claim any length: the stream cannot hold more than a
        // day of pictures, and nobody waits longer for an end event.
        if (!std::isfinite(StopTime_) || StopTime_ < 0) StopTime_ = 0;
        StopTime_ = std::min(StopTime_, 86400.0);
        Picture_.assign(size_t(Width_) * Height_, 0xFF000000u);
        OpenSound(path);
        // The picture context reads pictures only.
        for (unsigned i = 0; i < Format_->nb_streams; ++i)
            if (int(i) != Stream_) Format_->streams[i]->discard = AVDISCARD_ALL;
        Thread_ = std::thread([this] { DecodeLoop(); });
        return true;
    }

    uint32_t GetWidth() const override { return Width_; }
    uint32_t GetHeight() const override { return Height_; }
    void Run() override
    {
        Running_ = true;
        if (Ring_) Ring_->Play(0, 0, snd::DSBPLAY_LOOPING);
    }
    void Pause() override
    {
        Running_ = false;
        if (Ring_) Ring_->Stop();
    }
    void Stop() override
    {
        Pause();
        SetPosition(0);
    }
    bool IsRunning() const override { return Running_; }
    double GetPosition() const override { return Position_; }
    void SetPosition(double seconds) override
    {
        if (!std::isfinite(seconds)) seconds = 0;
        Position_ = std::clamp(seconds, 0.0, StopTime_);
    }
    double GetStopTime() const override { return StopTime_; }
    void Advance(double seconds) override
    {
        if (!Running_ || seconds <= 0) return;
        SetPosition(Position_ + seconds);
        // The ring loops whatever it holds: at the end it must fall silent
        // even when nobody updates the video any more.
        if (Ring_ && Position_ >= StopTime_) Ring_->Stop();
    }

    void Update() override
    {
        const double t = Position_;
        // Back in time, or far ahead: seek rather than decode every picture
        // between. Ahead counts from the last seek too: a clip behind the
        // clock seeks once, not again at each picture before the target.
        const bool seek =
            t + 1e-9 < PicturePts_ || (PicturePts_ >= 0 && t > std::max(PicturePts_, SoughtTo_) + 2.0);
        const bool onTheClock = RealTimePlay.load(std::memory_order_relaxed);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(RealTimeWait);
        TDecoded shown;
        {
            std::unique_lock<std::mutex> lock(Mu_);
            if (seek) AskSeek(t);
            ++Request_;
            Want_ = t;
            WorkCv_.notify_all();
            for (bool last = false;;) {
                // The first picture after the open or a seek shows at once,
                // whatever its stamp: a clip whose first picture is stamped
                // after its start showed nothing until then.
                while (!Queue_.empty() && (PicturePts_ < 0 || Queue_.front().Pts <= t + 1e-9)) {
                    // Passed over: dropped, never converted.
                    av_frame_free(&shown.Frame);
                    shown = Queue_.front();
                    Queue_.pop_front();
                    PicturePts_ = shown.Pts;
                    WorkCv_.notify_all();
                }
                if (last || !Queue_.empty() || QueueEnded_ || GaveUp_ == Request_) break;
                // The first picture of a file is always waited for (a file
                // without one is damaged); on the clock nothing else is, and
                // not even that while the next picture is not due yet.
                if (!onTheClock || (Serial_ == 0 && !shown.Frame)) ReadyCv_.wait(lock);
                else if (PicturePts_ >= 0 && PicturePts_ + FrameSeconds_ > t + 1e-9) break;
                else last = ReadyCv_.wait_until(lock, deadline) == std::cv_status::timeout;
            }
        }
        if (shown.Frame) {
            if (Convert(shown.Frame, Picture_)) ++Serial_;
            av_frame_free(&shown.Frame);
        }
        if (seek) SeekSound(t);
        int budget = PacketBudget;
        FeedSound(t + SoundAhead, budget);
    }

    uint64_t GetDamageCount() const override { return Damaged_; }
    bool HasPicture() const override { return Serial_ > 0; }
    uint64_t GetPictureSerial() const override { return Serial_; }
    double GetPictureTime() const override { return PicturePts_; }

    bool CopyPicture(gfx::ITexture& texture) const override
    {
        gfx::TLockedRect locked;
        if (texture.LockRect(0, locked, nullptr, 0) != 0 || !locked.Bits) return false;
        auto* bits = static_cast<uint8_t*>(locked.Bits);
        for (uint32_t y = 0; y < Height_; ++y)
            std::memcpy(bits + size_t(y) * size_t(locked.Pitch), &Picture_[size_t(Height_ - 1 - y) * Width_],
                        size_t(Width_) * 4);
        texture.UnlockRect(0);
        return true;
    }
    const std::vector<uint32_t>& GetPicture() const override { return Picture_; }
    uint64_t GetWorkCount() const override { return Work_; }
    bool HasSound() const override { return Ring_ != nullptr; }

    void LimitDecoding(int64_t pictures) override
    {
        std::lock_guard<std::mutex> lock(Mu_);
        Gate_ = pictures;
        WorkCv_.notify_all();
    }
    uint64_t GetDecodedCount() const override
    {
        std::lock_guard<std::mutex> lock(Mu_);
        return Decoded_;
    }

private:
    struct TDecoded {
        AVFrame* Frame = nullptr;
        double Pts = 0;  // seconds from the clip's start
    };

    static bool Fail(std::string& why, const std::string& text)
    {
        why = text;
        return false;
    }

    // --- The caller's side ---------------------------------------------------------

    // Mu_ held: the decoding thread seeks to t and starts afresh.
    void AskSeek(double t)
    {
        ++Gen_;
        SeekTarget_ = t;
        ClearQueue();
        QueueEnded_ = false;
        SoughtTo_ = t;
        // The picture on screen stays until the first one after the seek.
        PicturePts_ = -1;
    }

    void ClearQueue()
    {
        for (TDecoded& d : Queue_) av_frame_free(&d.Frame);
        Queue_.clear();
    }

    void StopDecoding()
    {
        {
            std::lock_guard<std::mutex> lock(Mu_);
            Quit_ = true;
        }
        WorkCv_.notify_all();
        if (Thread_.joinable()) Thread_.join();
    }

    bool Convert(const AVFrame* frame, std::vector<uint32_t>& out)
    {
        if (!Sws_ || SwsFormat_ != frame->format) {
            sws_freeContext(Sws_);
            Sws_ = MakeConverter(AVPixelFormat(frame->format));
            SwsFormat_ = frame->format;
        }
        if (!Sws_) return false;
        // The converters write whole blocks of pixels, past a row's end when
        // the width is no multiple of theirs: they get aligned, padded rows of
        // their own, copied out afterwards.
        const size_t stride = (size_t(Width_) * 4 + 63) & ~size_t(63);
        if (!Converted_) {
            Scratch_.resize(stride * (size_t(Height_) + 1) + 128);
            Converted_ = av_frame_alloc();
            if (!Converted_) return false;
            Converted_->format = AV_PIX_FMT_BGRA;
            Converted_->width = int(Width_);
            Converted_->height = int(Height_);
            Converted_->data[0] =
                reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(Scratch_.data()) + 63) & ~uintptr_t(63));
            Converted_->linesize[0] = int(stride);
            // The library takes references to what it writes: a buffer over
            // the rows that frees nothing.
            Converted_->buf[0] =
                av_buffer_create(Scratch_.data(), Scratch_.size(), [](void*, uint8_t*) {}, nullptr, 0);
            if (!Converted_->buf[0]) {
                av_frame_free(&Converted_);
                return false;
            }
        }
        if (sws_scale_frame(Sws_, Converted_, frame) < 0) return false;
        const uint8_t* base = Converted_->data[0];
        out.resize(size_t(Width_) * Height_);
        for (uint32_t y = 0; y < Height_; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(base + y * stride);
            uint32_t* line = &out[size_t(y) * Width_];
            for (uint32_t x = 0; x < Width_; ++x) line[x] = row[x] | 0xFF000000u;
        }
        return true;
    }

    // The colour converter into BGRA, of the picture's size: large pictures
    // are converted in bands on the library's threads (the same pixels; one
    // 4K picture took over 30 ms on one).
    SwsContext* MakeConverter(AVPixelFormat from) const
    {
        SwsContext* sws = sws_alloc_context();
        if (!sws) return nullptr;
        const int threads = size_t(Width_) * Height_ >= ThreadedConversion ? DecodeThreads() : 1;
        const std::pair<const char*, int64_t> options[] = {
            {"srcw", Width_},      {"srch", Height_},         {"src_format", from},   {"dstw", Width_},
            {"dsth", Height_},     {"dst_format", AV_PIX_FMT_BGRA}, {"sws_flags", SWS_POINT}, {"threads", threads}};
        for (const auto& [name, value] : options)
            if (av_opt_set_int(sws, name, value, 0) < 0) {
                sws_freeContext(sws);
                return nullptr;
            }
        if (sws_init_context(sws, nullptr, nullptr) < 0) {
            sws_freeContext(sws);
            return nullptr;
        }
        return sws;
    }

    // --- The decoding thread -------------------------------------------------------

    // Decodes ahead while there is room: always on the clock, otherwise only
    // until the picture after the one asked for is queued (or a packet budget
    // was read for the request without it), so a run without the clock does
    // the same work, in the same order, every time.
    void DecodeLoop()
    {
        uint64_t gen = 0, request = 0;
        int readForRequest = 0;
        std::unique_lock<std::mutex> lock(Mu_);
        for (;;) {
            if (Quit_) return;
            if (gen != Gen_) {
                gen = Gen_;
                const double target = SeekTarget_;
                lock.unlock();
                SeekTo(target);
                lock.lock();
                continue;
            }
            if (request != Request_) {
                request = Request_;
                readForRequest = 0;
            }
            const bool asked = request != 0 && !Satisfied() && GaveUp_ != request;
            if (Ended_ || Queue_.size() >= QueueDepth || !(asked || RealTimePlay.load(std::memory_order_relaxed))) {
                WorkCv_.wait(lock);
                continue;
            }
            int chunk = asked ? std::min(ReadChunk, PacketBudget - readForRequest) : ReadChunk;
            const int read = chunk;
            lock.unlock();
            TDecoded picture;
            const bool got = DecodeNext(chunk, picture);
            lock.lock();
            readForRequest += read - chunk;
            if (got) {
                while (Gate_ == 0 && !Quit_ && gen == Gen_) WorkCv_.wait(lock);
                if (Quit_ || gen != Gen_) {
                    av_frame_free(&picture.Frame);
                    continue;
                }
                if (Gate_ > 0) --Gate_;
                Queue_.push_back(picture);
                ++Decoded_;
            } else if (Ended_ && gen == Gen_) {
                QueueEnded_ = true;
            }
            if (asked && !Satisfied() && readForRequest >= PacketBudget) GaveUp_ = request;
            ReadyCv_.notify_all();
        }
    }

    // Mu_ held: the picture after the one asked for is queued.
    bool Satisfied() const { return !Queue_.empty() && Queue_.back().Pts > Want_ + 1e-9; }

    void Send(const AVPacket* packet)
    {
        const int rc = avcodec_send_packet(Decoder_, packet);
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) ++Damaged_;
    }

    // The next packet of a context into packet; false at its end.
    bool ReadPacket(AVFormatContext* format, AVPacket* packet, TCallGuard& guard, bool& ended, int& budget)
    {
        if (ended) return false;
        --budget;
        ++Work_;
        guard.Begin();
        if (av_read_frame(format, packet) < 0) {
            ended = true;
            return false;
        }
        return true;
    }

    // A context at the key frame at or before ts of stream (its start when
    // there is none).
    void Seek(AVFormatContext* format, int stream, int64_t ts, int64_t start, TCallGuard& guard)
    {
        guard.Begin();
        ++Work_;
        if (av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            guard.Begin();
            av_seek_frame(format, stream, start, AVSEEK_FLAG_BACKWARD);
        }
    }

    // Reads and decodes until one picture comes; false when none came within
    // the budget or the stream has ended.
    bool DecodeNext(int& budget, TDecoded& out)
    {
        while (budget > 0) {
            int rc = avcodec_receive_frame(Decoder_, Frame_);
            if (rc == 0) {
                const bool damaged = Frame_->decode_error_flags != 0 || (Frame_->flags & AV_FRAME_FLAG_CORRUPT);
                // A damaged picture is dropped: the last good one stays on screen.
                if (!damaged && Frame_->width == int(Width_) && Frame_->height == int(Height_)) return Hold(out);
                if (damaged) ++Damaged_;
                av_frame_unref(Frame_);
                continue;
            }
            if (rc == AVERROR_EOF) {
                Ended_ = true;
                return false;
            }
            if (rc != AVERROR(EAGAIN)) {
                // The decoder gave up on its state: start it afresh at the next packet.
                avcodec_flush_buffers(Decoder_);
            }
            if (Draining_) {
                Ended_ = true;
                return false;
            }
            if (!ReadPacket(Format_, Packet_, VideoGuard_, ReadEnded_, budget)) {
                // The end, or a file cut short: drain what the decoder holds.
                Draining_ = true;
                avcodec_send_packet(Decoder_, nullptr);
                continue;
            }
            if (Packet_->stream_index == Stream_) Send(Packet_);
            av_packet_unref(Packet_);
        }
        return false;
    }

    // The decoded frame with its stamp, to wait unconverted until it is due.
    bool Hold(TDecoded& out)
    {
        int64_t pts = Frame_->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = Frame_->pts;
        // The first picture of the file is its time 0: a stream whose first
        // picture comes stamped later (reordered pictures, a late start) would
        // otherwise stay ahead of the position for ever after each seek back.
        if (!HaveOrigin_ && pts != AV_NOPTS_VALUE) {
            HaveOrigin_ = true;
            if (pts > StartPts_) StartPts_ = pts;
        }
        // A picture without a stamp (the last of a reordered stream) follows
        // the one before it by a picture's length.
        if (pts != AV_NOPTS_VALUE) out.Pts = double(pts - StartPts_) * TimeBase_;
        else out.Pts = HeldPts_ >= 0 ? HeldPts_ + FrameSeconds_ : 0.0;
        HeldPts_ = out.Pts;
        out.Frame = av_frame_alloc();
        if (!out.Frame) {
            av_frame_unref(Frame_);
            return false;
        }
        av_frame_move_ref(out.Frame, Frame_);
        return true;
    }

    void SeekTo(double t)
    {
        Seek(Format_, Stream_, StartPts_ + int64_t(t / TimeBase_), StartPts_, VideoGuard_);
        avcodec_flush_buffers(Decoder_);
        HeldPts_ = -1;
        Ended_ = false;
        Draining_ = false;
        ReadEnded_ = false;
    }

    // --- The sound track (the caller's thread) ---------------------------------------

    // The track is read through a context of its own, opened on the file again.
    void OpenSound(const std::string& path)
    {
        std::shared_ptr<snd::IDevice> device = snd::CurrentDevice();
        if (!device) return;
        const int index = av_find_best_stream(Format_, AVMEDIA_TYPE_AUDIO, -1, Stream_, nullptr, 0);
        if (index < 0) return;
        const AVStream* st = Format_->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec || !OpenSoundFormat(path, index, st->codecpar->codec_id)) return;
        SoundDecoder_ = avcodec_alloc_context3(codec);
        SoundFrame_ = av_frame_alloc();
        SoundPacket_ = av_packet_alloc();
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (SoundDecoder_) SoundDecoder_->thread_count = 1;
        if (!SoundDecoder_ || !SoundFrame_ || !SoundPacket_ ||
            avcodec_parameters_to_context(SoundDecoder_, st->codecpar) < 0 ||
            avcodec_open2(SoundDecoder_, codec, nullptr) < 0 ||
            swr_alloc_set_opts2(&Swr_, &stereo, AV_SAMPLE_FMT_S16, int(SoundRate), &SoundDecoder_->ch_layout,
                                SoundDecoder_->sample_fmt, SoundDecoder_->sample_rate, 0, nullptr) < 0 ||
            swr_init(Swr_) < 0) {
            // A track that cannot be decoded: the picture plays silent.
            CloseSound();
            return;
        }
        snd::TWaveFormat format;
        format.Channels = 2;
        format.SamplesPerSec = SoundRate;
        format.BitsPerSample = 16;
        format.BlockAlign = 4;
        format.AvgBytesPerSec = SoundRate * 4;
        snd::TBufferDesc desc;
        desc.Flags = snd::DSBCAPS_CTRLVOLUME;
        desc.BufferBytes = SoundRingBytes;
        desc.Format = &format;
        desc.Streamed = true;
        if (device->CreateSoundBuffer(desc, Ring_) != 0 || !Ring_) {
            Ring_.reset();
            CloseSound();
            return;
        }
        SoundTimeBase_ = av_q2d(st->time_base);
        SoundStartPts_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        SoundStream_ = index;
        ResetRing(0);
    }

    // The second context of the file, reading the track at index only.
    bool OpenSoundFormat(const std::string& path, int index, AVCodecID codec)
    {
        SoundFormat_ = avformat_alloc_context();
        if (!SoundFormat_) return false;
        SoundFormat_->interrupt_callback.callback = &TCallGuard::Interrupt;
        SoundFormat_->interrupt_callback.opaque = &SoundGuard_;
        SoundGuard_.Begin();
        if (avformat_open_input(&SoundFormat_, path.c_str(), nullptr, nullptr) < 0) return false;
        const auto same = [&] {
            return unsigned(index) < SoundFormat_->nb_streams &&
                   SoundFormat_->streams[index]->codecpar->codec_id == codec;
        };
        // Streams a header does not list appear only once probed.
        if (!same()) {
            SoundGuard_.Begin();
            if (avformat_find_stream_info(SoundFormat_, nullptr) < 0 || !same()) {
                avformat_close_input(&SoundFormat_);
                return false;
            }
        }
        for (unsigned i = 0; i < SoundFormat_->nb_streams; ++i)
            if (int(i) != index) SoundFormat_->streams[i]->discard = AVDISCARD_ALL;
        return true;
    }

    void CloseSound()
    {
        swr_free(&Swr_);
        av_frame_free(&SoundFrame_);
        av_packet_free(&SoundPacket_);
        avcodec_free_context(&SoundDecoder_);
        avformat_close_input(&SoundFormat_);
    }

    // The track from t on: its context sought there, the ring emptied.
    void SeekSound(double t)
    {
        if (!Ring_) return;
        Seek(SoundFormat_, SoundStream_, SoundStartPts_ + int64_t(t / SoundTimeBase_), SoundStartPts_, SoundGuard_);
        avcodec_flush_buffers(SoundDecoder_);
        SoundReadEnded_ = false;
        ResetRing(t);
    }

    // An empty ring at its start, holding the sound from t on.
    void ResetRing(double t)
    {
        if (!Ring_) return;
        Ring_->Stop();
        std::vector<uint8_t> zeros(SoundRingBytes);
        WriteOffset_ = 0;
        WriteRing(zeros.data(), SoundRingBytes);
        Ring_->SetCurrentPosition(0);
        WriteOffset_ = 0;
        SoundFrom_ = t;
        SoundWritten_ = 0;
        SoundEnded_ = false;
        if (Running_) Ring_->Play(0, 0, snd::DSBPLAY_LOOPING);
    }

    void WriteRing(const uint8_t* data, uint32_t bytes)
    {
        bytes = std::min(bytes, SoundRingBytes) & ~3u;
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t b1 = 0, b2 = 0;
        if (bytes == 0 || Ring_->Lock(WriteOffset_, bytes, &p1, &b1, &p2, &b2, 0) != 0) return;
        if (p1) std::memcpy(p1, data, b1);
        if (p2) std::memcpy(p2, data + b1, b2);
        Ring_->Unlock(p1, b1, p2, b2);
        WriteOffset_ = (WriteOffset_ + bytes) % SoundRingBytes;
        SoundWritten_ += double(bytes) / (SoundRate * 4);
    }

    // Decodes one packet of the track into the ring; sound from before the
    // last seek's position is dropped.
    void DecodeSound(const AVPacket* packet)
    {
        if (!Ring_ || avcodec_send_packet(SoundDecoder_, packet) < 0) return;
        while (avcodec_receive_frame(SoundDecoder_, SoundFrame_) == 0) {
            int64_t pts = SoundFrame_->best_effort_timestamp;
            const double at = pts == AV_NOPTS_VALUE ? SoundFrom_ + SoundWritten_
                                                    : double(pts - SoundStartPts_) * SoundTimeBase_;
            const double length = double(SoundFrame_->nb_samples) / std::max(1, SoundFrame_->sample_rate);
            if (at + length > SoundFrom_ && SoundFrom_ + SoundWritten_ < Position_ + 1.0) {
                const int room = swr_get_out_samples(Swr_, SoundFrame_->nb_samples);
                if (room > 0) {
                    SoundBuffer_.resize(size_t(room) * 4);
                    uint8_t* out[1] = {SoundBuffer_.data()};
                    const int n = swr_convert(Swr_, out, room, const_cast<const uint8_t**>(SoundFrame_->extended_data),
                                              SoundFrame_->nb_samples);
                    if (n > 0) WriteRing(SoundBuffer_.data(), uint32_t(n) * 4);
                }
            }
            av_frame_unref(SoundFrame_);
        }
    }

    // Keeps the ring written up to `until` seconds; past the track's end it
    // holds silence.
    void FeedSound(double until, int& budget)
    {
        if (!Ring_) return;
        while (SoundFrom_ + SoundWritten_ < until) {
            if (SoundEnded_) {
                std::vector<uint8_t> zeros(size_t((until - SoundFrom_ - SoundWritten_) * SoundRate + 1) * 4);
                WriteRing(zeros.data(), uint32_t(zeros.size()));
                return;
            }
            if (budget <= 0) return;
            if (!ReadPacket(SoundFormat_, SoundPacket_, SoundGuard_, SoundReadEnded_, budget)) {
                SoundEnded_ = true;
                continue;
            }
            if (SoundPacket_->stream_index == SoundStream_) DecodeSound(SoundPacket_);
            av_packet_unref(SoundPacket_);
        }
    }


    // Fixed once open.
    int Stream_ = -1;
    uint32_t Width_ = 0, Height_ = 0;
    double TimeBase_ = 0;
    double StopTime_ = 0;      // seconds
    double FrameSeconds_ = 0;  // one picture's length, 0 when unknown
    std::atomic<uint64_t> Damaged_{0};  // pictures, packets and complaints of the decoder
    std::atomic<uint64_t> Work_{0};
    std::atomic<bool> Quit_{false};

    // The decoding thread's own (the caller's until it starts).
    AVFormatContext* Format_ = nullptr;
    AVCodecContext* Decoder_ = nullptr;
    AVFrame* Frame_ = nullptr;
    AVPacket* Packet_ = nullptr;
    TCallGuard VideoGuard_;
    int64_t StartPts_ = 0;
    bool HaveOrigin_ = false;  // the first picture's stamp is known
    double HeldPts_ = -1;      // seconds: the last picture decoded since the open or seek
    bool Ended_ = false;       // the decoder gives no more pictures
    bool Draining_ = false;
    bool ReadEnded_ = false;   // the demuxer has no more packets
    std::thread Thread_;

    // Between the two, under Mu_.
    mutable std::mutex Mu_;
    std::condition_variable WorkCv_;   // the decoding thread waits for room, a request or a command
    std::condition_variable ReadyCv_;  // Update waits for a picture
    std::deque<TDecoded> Queue_;       // in stamp order
    uint64_t Gen_ = 0;                 // seeks asked for
    double SeekTarget_ = 0;
    uint64_t Request_ = 0;             // updates made
    double Want_ = 0;                  // the last update's position
    uint64_t GaveUp_ = 0;              // the request read a packet budget for without its picture
    bool QueueEnded_ = false;          // no picture comes after the queued ones
    int64_t Gate_ = -1;                // pictures the thread may still queue (tests); -1: any
    uint64_t Decoded_ = 0;

    // The caller's.
    double Position_ = 0;  // seconds
    bool Running_ = false;
    std::vector<uint32_t> Picture_;
    SwsContext* Sws_ = nullptr;
    int SwsFormat_ = -1;            // the pixel format Sws_ converts from
    std::vector<uint8_t> Scratch_;  // the converter's padded rows
    AVFrame* Converted_ = nullptr;  // over Scratch_
    double PicturePts_ = -1;        // seconds; -1: none since the last seek
    double SoughtTo_ = 0;           // the last seek's position
    uint64_t Serial_ = 0;

    AVFormatContext* SoundFormat_ = nullptr;
    TCallGuard SoundGuard_;
    int SoundStream_ = -1;
    AVCodecContext* SoundDecoder_ = nullptr;
    AVFrame* SoundFrame_ = nullptr;
    AVPacket* SoundPacket_ = nullptr;
    SwrContext* Swr_ = nullptr;
    std::shared_ptr<snd::ISoundBuffer> Ring_;
    std::vector<uint8_t> SoundBuffer_;
    double SoundTimeBase_ = 0;
    int64_t SoundStartPts_ = 0;
    uint32_t WriteOffset_ = 0;   // ring bytes
    double SoundFrom_ = 0;       // seconds: what the ring's start holds since the last seek
    double SoundWritten_ = 0;    // seconds written since then
    bool SoundEnded_ = false;
    bool SoundReadEnded_ = false;
};

// ARGB pictures to YUV 4:2:0 frames of an encoder and on into the file.
class TClipWriter {
public:
    ~TClipWriter()
    {
        av_frame_free(&SoundFrame_);
        avcodec_free_context(&SoundEncoder_);
        sws_freeContext(Sws_);
        av_frame_free(&Frame_);
        av_packet_free(&Packet_);
        avcodec_free_context(&Encoder_);
        if (Format_) {
            if (Format_->pb) avio_closep(&Format_->pb);
            avformat_free_context(Format_);
        }
    }

    bool Write(const std::string& path, uint32_t width, uint32_t height, int fps,
               const std::vector<std::vector<uint32_t>>& pictures, int keyInterval, std::string& why,
               const std::vector<int16_t>* sound, int bFrames)
    {
        const std::string upper = rtl::UpperCase(path);
        const char* format = nullptr;
        const AVCodec* codec = nullptr;
        if (upper.ends_with(".OGG")) {
            format = "ogg";
            codec = avcodec_find_encoder_by_name("libtheora");
        } else if (upper.ends_with(".AVI")) {
            format = "avi";
            codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        } else {
            return Fail(why, "clips are written as .ogg or .avi");
        }
        if (!codec) return Fail(why, "no encoder for " + path);
        if (width == 0 || height == 0 || width % 2 || height % 2 || fps <= 0)
            return Fail(why, "a clip needs an even size and a frame rate");
        for (const auto& p : pictures)
            if (p.size() != size_t(width) * height) return Fail(why, "a picture of the wrong size");
        if (avformat_alloc_output_context2(&Format_, nullptr, format, path.c_str()) < 0 || !Format_)
            return Fail(why, "no output format");
        AVStream* st = avformat_new_stream(Format_, nullptr);
        Encoder_ = avcodec_alloc_context3(codec);
        Frame_ = av_frame_alloc();
        Packet_ = av_packet_alloc();
        if (!st || !Encoder_ || !Frame_ || !Packet_) return Fail(why, "out of memory");
        Encoder_->width = int(width);
        Encoder_->height = int(height);
        Encoder_->time_base = AVRational{1, fps};
        Encoder_->framerate = AVRational{fps, 1};
        Encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        Encoder_->gop_size = std::max(1, keyInterval);
        Encoder_->max_b_frames = std::clamp(bFrames, 0, 4);
        Encoder_->flags |= AV_CODEC_FLAG_QSCALE;
        Encoder_->global_quality = FF_QP2LAMBDA * 2;
        Encoder_->thread_count = 1;
        if (Format_->oformat->flags & AVFMT_GLOBALHEADER) Encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(Encoder_, codec, nullptr);
        if (rc < 0) return Fail(why, "encoder refused: " + AvError(rc));
        avcodec_parameters_from_context(st->codecpar, Encoder_);
        st->time_base = Encoder_->time_base;
        if (sound && !OpenSound(upper.ends_with(".OGG"), why)) return false;
        rc = avio_open(&Format_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) return Fail(why, "cannot write " + path + ": " + AvError(rc));
        rc = avformat_write_header(Format_, nullptr);
        if (rc < 0) return Fail(why, "header: " + AvError(rc));
        Frame_->format = AV_PIX_FMT_YUV420P;
        Frame_->width = int(width);
        Frame_->height = int(height);
        if (av_frame_get_buffer(Frame_, 0) < 0) return Fail(why, "out of memory");
        Sws_ = sws_getContext(int(width), int(height), AV_PIX_FMT_BGRA, int(width), int(height), AV_PIX_FMT_YUV420P,
                              SWS_POINT, nullptr, nullptr, nullptr);
        if (!Sws_) return Fail(why, "no colour conversion");
        Stream_ = st;
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (av_frame_make_writable(Frame_) < 0) return Fail(why, "frame buffer");
            const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(pictures[i].data()), nullptr, nullptr, nullptr};
            const int srcStride[4] = {int(width * 4), 0, 0, 0};
            sws_scale(Sws_, src, srcStride, 0, int(height), Frame_->data, Frame_->linesize);
            Frame_->pts = int64_t(i);
            if (!Send(Encoder_, Stream_, Frame_, why)) return false;
            if (sound && !WriteSound(*sound, double(i + 1) / fps, why)) return false;
        }
        if (sound && !WriteSound(*sound, 1e9, why)) return false;
        if (!Send(Encoder_, Stream_, nullptr, why)) return false;
        if (sound && !Send(SoundEncoder_, SoundStream_, nullptr, why)) return false;
        rc = av_write_trailer(Format_);
        if (rc < 0) return Fail(why, "trailer: " + AvError(rc));
        return true;
    }

private:
    static bool Fail(std::string& why, const std::string& text)
    {
        why = text;
        return false;
    }
    bool OpenSound(bool ogg, std::string& why)
    {
        const AVCodec* codec =
            ogg ? avcodec_find_encoder_by_name("libvorbis") : avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!codec) return Fail(why, "no sound encoder");
        SoundStream_ = avformat_new_stream(Format_, nullptr);
        SoundEncoder_ = avcodec_alloc_context3(codec);
        SoundFrame_ = av_frame_alloc();
        if (!SoundStream_ || !SoundEncoder_ || !SoundFrame_) return Fail(why, "out of memory");
        SoundEncoder_->sample_rate = int(SoundRate);
        SoundEncoder_->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        SoundEncoder_->sample_fmt = ogg ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
        SoundEncoder_->time_base = AVRational{1, int(SoundRate)};
        SoundEncoder_->bit_rate = 64000;
        if (Format_->oformat->flags & AVFMT_GLOBALHEADER) SoundEncoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int rc = avcodec_open2(SoundEncoder_, codec, nullptr);
        if (rc < 0) return Fail(why, "sound encoder refused: " + AvError(rc));
        avcodec_parameters_from_context(SoundStream_->codecpar, SoundEncoder_);
        SoundStream_->time_base = SoundEncoder_->time_base;
        return true;
    }

    // The track's samples up to `until` seconds, in the encoder's frame size.
    bool WriteSound(const std::vector<int16_t>& sound, double until, std::string& why)
    {
        const size_t end = std::min(sound.size(), size_t(until * SoundRate));
        const int frameSize = SoundEncoder_->frame_size > 0 ? SoundEncoder_->frame_size : 1024;
        while (SoundDone_ < end) {
            // A last short frame only at the very end: the encoder takes one.
            if (end - SoundDone_ < size_t(frameSize) && end < sound.size()) break;
            const int n = int(std::min(size_t(frameSize), end - SoundDone_));
            av_frame_unref(SoundFrame_);
            SoundFrame_->nb_samples = n;
            SoundFrame_->format = SoundEncoder_->sample_fmt;
            SoundFrame_->ch_layout = AV_CHANNEL_LAYOUT_MONO;
            SoundFrame_->sample_rate = int(SoundRate);
            if (av_frame_get_buffer(SoundFrame_, 0) < 0) return Fail(why, "out of memory");
            for (int i = 0; i < n; ++i) {
                const int16_t v = sound[SoundDone_ + size_t(i)];
                if (SoundEncoder_->sample_fmt == AV_SAMPLE_FMT_FLTP)
                    reinterpret_cast<float*>(SoundFrame_->data[0])[i] = float(v) / 32768.0f;
                else
                    reinterpret_cast<int16_t*>(SoundFrame_->data[0])[i] = v;
            }
            SoundFrame_->pts = int64_t(SoundDone_);
            SoundDone_ += size_t(n);
            if (!Send(SoundEncoder_, SoundStream_, SoundFrame_, why)) return false;
        }
        return true;
    }

    bool Send(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, std::string& why)
    {
        int rc = avcodec_send_frame(encoder, frame);
        if (rc < 0) return Fail(why, "encoding: " + AvError(rc));
        for (;;) {
            rc = avcodec_receive_packet(encoder, Packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return Fail(why, "encoding: " + AvError(rc));
            av_packet_rescale_ts(Packet_, encoder->time_base, stream->time_base);
            Packet_->stream_index = stream->index;
            rc = av_interleaved_write_frame(Format_, Packet_);
            if (rc < 0) return Fail(why, "writing: " + AvError(rc));
        }
    }

    AVFormatContext* Format_ = nullptr;
    AVCodecContext* Encoder_ = nullptr;
    AVFrame* Frame_ = nullptr;
    AVPacket* Packet_ = nullptr;
    SwsContext* Sws_ = nullptr;
    AVStream* Stream_ = nullptr;
    AVCodecContext* SoundEncoder_ = nullptr;
    AVStream* SoundStream_ = nullptr;
    AVFrame* SoundFrame_ = nullptr;
    size_t SoundDone_ = 0;  // samples written
};

// libavformat's own messages would fill stderr for every damaged file; our
// report names the file once.
// The library prints nothing; its decoders' complaints about damaged data
// count against the file they decode (their threads' copies of a decoder
// carry its opaque pointer).
void LibraryLog(void* object, int level, const char*, va_list)
{
    if (level > AV_LOG_ERROR || !object) return;
    const AVClass* cls = *static_cast<const AVClass* const*>(object);
    if (cls != avcodec_get_class()) return;
    if (auto* counter = static_cast<std::atomic<uint64_t>*>(static_cast<AVCodecContext*>(object)->opaque)) ++*counter;
}

void QuietLibrary()
{
    static const bool once = [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(&LibraryLog);
        return true;
    }();
    (void)once;
}

}  // namespace

void SetRealTime(bool onTheClock)
{
    RealTimePlay = onTheClock;
}

std::unique_ptr<IVideo> Open(const std::string& name, uint32_t maxTextureSize, std::string& why)
{
    if (!LoadLibraries().empty()) {
        why = LoadLibraries();
        return nullptr;
    }
    QuietLibrary();
    const std::string path = fs::Resolve(rtl::Cp1251ToUtf8(name));
    if (!fs::FileExists(path)) {
        why = "no such file";
        return nullptr;
    }
    auto file = std::make_unique<TVideoFile>();
    if (!file->Open(path, maxTextureSize, why)) return nullptr;
    return file;
}

bool WriteClip(const std::string& path, uint32_t width, uint32_t height, int framesPerSecond,
               const std::vector<std::vector<uint32_t>>& pictures, int keyInterval, std::string& why,
               const std::vector<int16_t>* sound, int bFrames)
{
    if (!LoadLibraries().empty()) {
        why = LoadLibraries();
        return false;
    }
    QuietLibrary();
    TClipWriter writer;
    return writer.Write(path, width, height, framesPerSecond, pictures, keyInterval, why, sound, bFrames);
}

}  // namespace video
