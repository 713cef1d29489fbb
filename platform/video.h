#pragma once
// The video library the engine plays its videos through, over FFmpeg
// (libavformat, libavcodec, libswscale): a file opened through the path
// resolver, a play state (run, pause, stop) with a position and a stop time
// in seconds, and the frame due at the position copied into a texture.
//
// Conventions:
// - the position advances only by Advance (the engine's frame time, itself
//   from the `sys` clock or the fixed frame time), so runs repeat exactly;
// - pictures go into an X8R8G8B8 texture of the video's size with their rows
//   bottom first (the screen quad of the video renderer turns them upright);
//   black until the first frame;
// - pictures are demuxed and decoded on a thread of each file's own (and the
//   library's threads) a few pictures ahead, and converted only when shown;
//   those an update passes over are dropped unconverted;
// - an update waits for the due picture, except on the clock (SetRealTime),
//   where it waits at most RealTimeWait and keeps the last picture when the
//   due one is not decoded yet;
// - the first picture of a file shows at its start, whatever its stamp;
// - decoding is bounded: each call reads at most a budget of packets, and
//   libavformat's interrupt callback ends any read that would not return;
//   damaged packets are skipped and the last good picture stays;
// - main thread only (the decoding threads are the files' own).
// Also writes small clips from given pictures (Theora ".ogg", MPEG-4 ".avi"),
// so tests, benchmarks and the demo make their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {
class ITexture;
}

namespace video {

class IVideo {
public:
    virtual ~IVideo() = default;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    // Run: Advance moves the position; Pause and Stop hold it (Stop also
    // goes back to 0).
    virtual void Run() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Seconds; the position stays within 0 .. stop time.
    virtual double GetPosition() const = 0;
    virtual void SetPosition(double seconds) = 0;
    virtual double GetStopTime() const = 0;
    // Moves a running video on by seconds of play.
    virtual void Advance(double seconds) = 0;
    // Takes the picture due at the position from the decoding thread (within
    // the packet budget), and keeps the sound ring fed.
    virtual void Update() = 0;
    // Damaged packets and pictures skipped so far.
    virtual uint64_t GetDamageCount() const = 0;
    // Whether any picture has been decoded since the file was opened.
    virtual bool HasPicture() const = 0;
    // Changes each time the current picture does.
    virtual uint64_t GetPictureSerial() const = 0;
    // The stamp of the picture last taken, seconds from the clip's start; -1
    // before the first and after a seek until the next one comes.
    virtual double GetPictureTime() const = 0;
    // Copies the current picture into level 0 of texture (its size, X8R8G8B8);
    // false when the texture cannot be locked.
    virtual bool CopyPicture(gfx::ITexture& texture) const = 0;
    // The picture as ARGB words, rows top first (tests, the benchmark).
    virtual const std::vector<uint32_t>& GetPicture() const = 0;
    // Packets read and interrupt checks made so far: how much work the file
    // has cost (tests bound it instead of timing it).
    virtual uint64_t GetWorkCount() const = 0;
    // Whether the sound track plays (a ring was made for it).
    virtual bool HasSound() const = 0;
    // Tests: the decoding thread queues at most this many more pictures,
    // then waits (negative, as opened: no limit).
    virtual void LimitDecoding(int64_t pictures) = 0;
    // Tests: pictures the decoding thread has queued since the open.
    virtual uint64_t GetDecodedCount() const = 0;
};

// On the clock (the game's frames measured by the clock): an update waits
// at most RealTimeWait for the decoding thread, so a clip the machine cannot
// decode as fast as it plays never slows the frame; it shows the newest
// picture due and drops those passed over. Off (as started: tests, tools,
// a fixed frame time): an update waits for the due picture, so runs repeat
// exactly. The first picture of a file is waited for either way.
void SetRealTime(bool onTheClock);
inline constexpr double RealTimeWait = 0.002;  // seconds

// Opens name (Windows-1251 bytes; found through the path resolver). Refused,
// with why: a file libavformat cannot read, no video stream, no decoder, a
// size of 0 or above maxTextureSize on either side.
std::unique_ptr<IVideo> Open(const std::string& name, uint32_t maxTextureSize, std::string& why);

// Packets read for one Update at most before it gives up on the due picture
// (the sound track has a budget of its own).
inline constexpr int PacketBudget = 64;

// The sound track plays through the sound device open at Open
// (snd::CurrentDevice: none when sound is off or there is no device) on a
// streamed ring of 16-bit stereo at 44100 Hz, kept about this far ahead of
// the position; it runs, pauses, stops and seeks with the picture. A file
// without a track, or a track that cannot be decoded, plays silent.
inline constexpr double SoundAhead = 0.3;  // seconds
inline constexpr uint32_t SoundRate = 44100;
inline constexpr uint32_t SoundRingBytes = 262144;

// A clip of pictures (ARGB words, rows top first, width x height each) at
// framesPerSecond: Theora in Ogg for ".ogg", MPEG-4 part 2 in AVI for ".avi"
// (by the path's extension). keyInterval: pictures between key frames.
// sound, when given: a mono 16-bit track at SoundRate (Vorbis in Ogg, PCM in
// AVI), as long as it is. bFrames: reordered pictures between the others
// (MPEG-4 only), so the decoder's first picture comes stamped after 0.
bool WriteClip(const std::string& path, uint32_t width, uint32_t height, int framesPerSecond,
               const std::vector<std::vector<uint32_t>>& pictures, int keyInterval, std::string& why,
               const std::vector<int16_t>* sound = nullptr, int bFrames = 0);

}  // namespace video
